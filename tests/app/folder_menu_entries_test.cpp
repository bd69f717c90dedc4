// The folder menu entries of the file managers: which are served, what is
// written for each (and that it starts the program on the folder chosen),
// and that the user's own entries and files are never touched.
#include "app/folder_menu_entries.h"

#include "platform/desktop_links.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>

using namespace corvasta;

namespace {

// Also the file name of the scripts for Nautilus and Caja, so it must not hold a slash.
const QString Caption = QStringLiteral("Backup this folder using Corvasta ..");

// Puts the data, config and system folders into a temporary folder, so the real ones of whoever
// runs the tests stay out of it. No file manager folder exists at first; each test makes those it
// needs.
class FolderMenuEntries : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir_.isValid());
        places_.DataHome = dir_.filePath(QStringLiteral("data"));
        places_.ConfigHome = dir_.filePath(QStringLiteral("config"));
        places_.SystemDataFolders = {dir_.filePath(QStringLiteral("system"))};
    }

    // A failed ASSERT in a helper leaves only the helper, not the test that called it; the test
    // goes on and is marked as failed.
    void Make(const QString& folder) { ASSERT_TRUE(QDir().mkpath(dir_.filePath(folder))); }
    void MakeAll()
    {
        // One folder for each of the five file managers. Dolphin is found here by data/dolphin
        // although its entry goes to data/kio/servicemenus, which is not made beforehand.
        for (const char* f : {"data/dolphin", "data/nautilus", "config/caja", "data/nemo", "config/Thunar"})
            Make(QString::fromLatin1(f));
    }
    // A missing file reads as empty, like an empty one; where the difference matters, the tests
    // ask for existence.
    QByteArray Read(const QString& relative) const
    {
        QFile f(dir_.filePath(relative));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // Replaces what the file held. The folder must exist already, so Make comes first where
    // needed.
    void Write(const QString& relative, const QByteArray& text)
    {
        QFile f(dir_.filePath(relative));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }
    // The program file the entries start: a script that writes down what it
    // was given, one argument a line.
    QString RecordingProgram()
    {
        // The blank and the apostrophe in the path break any entry that does not quote the
        // program.
        const QString program = dir_.filePath(QStringLiteral("bin dir/cor'vasta"));
        EXPECT_TRUE(QDir().mkpath(QFileInfo(program).path()));
        QFile f(program);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        // Appends, so a second start would show as extra lines. The quoted "$@" keeps an argument
        // with blanks on one line.
        f.write("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done >> \"$RECORD\"\n");
        f.close();
        // EXPECT rather than ASSERT, since ASSERT cannot be used in a function that returns a
        // value.
        EXPECT_TRUE(f.setPermissions(f.permissions() | QFile::ExeOwner));
        return program;
    }

    QTemporaryDir dir_;
    TFolderMenuPlaces places_;
};

}  // namespace

TEST_F(FolderMenuEntries, OnlyTheFileManagersWhoseFoldersTheUserHasAreServed)
{
    const struct {
        const char* folder;
        const char* served;
    } cases[] = {
        {"", ""},
        {"data/kio", "Dolphin"},
        {"config/nautilus", "Nautilus"},
        {"config/caja", "Caja"},
        {"data/nemo", "Nemo"},
        {"config/Thunar", "Thunar"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folder);
        // A new home for each row; in a shared one the folders of earlier rows would be served as
        // well.
        QTemporaryDir home;
        TFolderMenuPlaces places{home.filePath(QStringLiteral("data")), home.filePath(QStringLiteral("config")), {}};
        if (*c.folder) {
            ASSERT_TRUE(QDir().mkpath(home.filePath(QString::fromLatin1(c.folder))));
        }
        // The names are joined, so a second file manager served by mistake would make the
        // comparison fail.
        EXPECT_EQ(FolderMenuFileManagers(places).join(QLatin1Char(',')), QString::fromLatin1(c.served));
        const TFolderMenuBox box = FolderMenuBoxState(places, QString());
        EXPECT_EQ(box.Enabled, *c.served != 0);
        EXPECT_FALSE(box.Checked);
        EXPECT_TRUE(box.Tip.contains(*c.served ? QLatin1String(c.served) : QLatin1String("No file manager")))
            << box.Tip.toStdString();
    }
}

// Each entry, read back as its file manager reads it, starts the program
// as "program /hide /dir:<folder>" on the folder chosen, whatever blanks
// and quotes the program's path and the folder's name hold.
TEST_F(FolderMenuEntries, EveryEntryStartsTheProgramOnTheFolderChosen)
{
    MakeAll();
    const QString program = RecordingProgram();
    // The first argument is false to write the entries and true to remove them. An empty result
    // means success, otherwise it is the reason.
    ASSERT_EQ(SetFolderContextMenu(false, places_, program, Caption), QString());

    // The launchers put the folder, quoted for their shell, in the place of
    // %f and split the line as a shell does.
    const QString record = dir_.filePath(QStringLiteral("record"));
    // Holds a blank, double quotes, a dollar sign and an apostrophe. Inside double quotes the
    // shell would replace $folder by a variable's value, so wrong quoting changes the recorded
    // path.
    const QString chosen = dir_.filePath(QStringLiteral("My \"odd\" $folder's"));
    ASSERT_TRUE(QDir().mkpath(chosen));
    const auto launch = [&](QString command) {
        // The program appends to the record, so the one of the launch before must go.
        QFile::remove(record);
        QString quoted = chosen;
        // Inside single quotes the shell takes everything literally but the apostrophe itself.
        // Each one therefore ends the quotes, adds an escaped apostrophe and opens them again:
        // folder's becomes 'folder'\''s'.
        command.replace(QStringLiteral("%f"), QLatin1Char('\'') + quoted.replace(QLatin1Char('\''), QStringLiteral("'\\''")) +
                                                  QLatin1Char('\''));
        QProcess run;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("RECORD"), record);
        run.setProcessEnvironment(env);
        run.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), command});
        EXPECT_TRUE(run.waitForFinished(30000));
        return QString::fromUtf8(Read(QStringLiteral("record")));
    };
    // Two lines exactly: had the shell split the folder's name at its blank, there would be a
    // third.
    const QString expected = QStringLiteral("/hide\n/dir:") + chosen + QLatin1Char('\n');
    for (const char* file : {"data/kio/servicemenus/corvasta-backup-folder.desktop",
                             "data/nemo/actions/corvasta-backup-folder.nemo_action"}) {
        SCOPED_TRACE(file);
        QSettings entry(dir_.filePath(QString::fromLatin1(file)), QSettings::IniFormat);
        const bool dolphin = QString::fromLatin1(file).endsWith(QLatin1String(".desktop"));
        entry.beginGroup(dolphin ? QStringLiteral("Desktop Action corvastaBackupFolder") : QStringLiteral("Nemo Action"));
        EXPECT_EQ(entry.value(QStringLiteral("Name")).toString(), Caption);
        // The command is cut from the raw text, because QSettings would interpret quotes and
        // backslashes in the value before the shell sees them. The 5 drops "Exec=".
        const QString exec = QString::fromUtf8(Read(QString::fromLatin1(file))).split(QLatin1Char('\n')).filter(QStringLiteral("Exec=")).value(0).mid(5);
        // Parsed without a folder, the line must end in a bare /dir: and give the program's path
        // as one argument in spite of its blank and apostrophe.
        EXPECT_EQ(ParseDesktopExecLine(exec), (QStringList{program, QStringLiteral("/hide"), QStringLiteral("/dir:")}));
        EXPECT_EQ(launch(exec), expected) << exec.toStdString();
    }
    EXPECT_TRUE(QFileInfo(dir_.filePath(QStringLiteral("data/kio/servicemenus/corvasta-backup-folder.desktop")))
                    .isExecutable())
        << "Dolphin runs no service menu that may not be run";
    const QString actions = QString::fromUtf8(Read(QStringLiteral("config/Thunar/uca.xml")));
    // The 9 is the length of the opening tag. The text between the tags goes to the shell without
    // decoding XML entities, so the check holds only while the command needs none.
    const qsizetype from = actions.indexOf(QStringLiteral("<command>")) + 9;
    EXPECT_EQ(launch(actions.mid(from, actions.indexOf(QStringLiteral("</command>")) - from)), expected) << actions.toStdString();

    // The scripts folders: started in the folder shown with the names
    // selected, or with none for the folder itself.
    const QString shown = dir_.filePath(QStringLiteral("shown"));
    ASSERT_TRUE(QDir().mkpath(shown + QStringLiteral("/My \"odd\" $folder")));
    Write(QStringLiteral("shown/a file"), "x");
    for (const char* scripts : {"data/nautilus/scripts/", "config/caja/scripts/"}) {
        SCOPED_TRACE(scripts);
        const QString script = dir_.filePath(QString::fromLatin1(scripts) + Caption);
        ASSERT_TRUE(QFileInfo(script).isExecutable());
        // First a folder and a file selected together, where only the folder may be passed on;
        // then nothing selected, where the folder shown is meant.
        for (const QStringList& args : {QStringList{QStringLiteral("My \"odd\" $folder"), QStringLiteral("a file")},
                                         QStringList{}}) {
            QFile::remove(record);
            QProcess run;
            // The selected names are relative, so the script has to build the full path from its
            // working directory.
            run.setWorkingDirectory(shown);
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(QStringLiteral("RECORD"), record);
            run.setProcessEnvironment(env);
            // Started directly, not through a shell, so the script needs its own interpreter line
            // besides the right to be executed.
            run.start(script, args);
            ASSERT_TRUE(run.waitForFinished(30000));
            EXPECT_EQ(run.exitCode(), 0);
            const QString folder = args.isEmpty() ? shown : shown + QStringLiteral("/My \"odd\" $folder");
            EXPECT_EQ(QString::fromUtf8(Read(QStringLiteral("record"))),
                      QStringLiteral("/hide\n/dir:") + folder + QLatin1Char('\n'))
                << "a file is no folder to back up";
        }
    }
    EXPECT_TRUE(FolderMenuEntryExists(places_));

    ASSERT_EQ(SetFolderContextMenu(true, places_, program, Caption), QString());
    EXPECT_FALSE(FolderMenuEntryExists(places_));
    for (const char* gone : {"data/kio/servicemenus/corvasta-backup-folder.desktop",
                             "data/nemo/actions/corvasta-backup-folder.nemo_action"})
        EXPECT_FALSE(QFileInfo::exists(dir_.filePath(QString::fromLatin1(gone)))) << gone;
    EXPECT_TRUE(QDir(dir_.filePath(QStringLiteral("data/nautilus/scripts"))).isEmpty());
    EXPECT_TRUE(QDir(dir_.filePath(QStringLiteral("config/caja/scripts"))).isEmpty());
}

// Thunar keeps the user's own actions in the same list: they stay as they
// are written, and removing the program's entry gives the list back byte for
// byte. A list that cannot be read is left alone, with the reason.
TEST_F(FolderMenuEntries, TheUsersOwnActionsAndFilesStay)
{
    Make(QStringLiteral("config/Thunar"));
    // Tabs, empty elements and line breaks are part of the check: a list parsed and written out
    // anew could differ in them.
    const QByteArray own = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<actions>\n<action>\n\t<icon>utilities-terminal</icon>"
                           "\n\t<name>Open Terminal Here</name>\n\t<unique-id>1500000000000000-1</unique-id>\n\t"
                           "<command>exo-open --working-directory %f --launch TerminalEmulator</command>\n\t"
                           "<patterns>*</patterns>\n\t<startup-notify/>\n\t<directories/>\n</action>\n</actions>\n";
    Write(QStringLiteral("config/Thunar/uca.xml"), own);
    ASSERT_EQ(SetFolderContextMenu(false, places_, QStringLiteral("/usr/bin/corvasta"), Caption), QString());
    const QByteArray both = Read(QStringLiteral("config/Thunar/uca.xml"));
    // Everything before the closing tag must be unchanged, so the program's entry comes after the
    // user's own.
    EXPECT_TRUE(both.startsWith(own.left(own.indexOf("</actions>")))) << both.constData();
    EXPECT_TRUE(both.contains("<unique-id>corvasta-backup-folder</unique-id>"));
    // Written twice, it is there once.
    ASSERT_EQ(SetFolderContextMenu(false, places_, QStringLiteral("/usr/bin/corvasta"), Caption), QString());
    EXPECT_EQ(Read(QStringLiteral("config/Thunar/uca.xml")).count("corvasta-backup-folder"), 1);
    ASSERT_EQ(SetFolderContextMenu(true, places_, QStringLiteral("/usr/bin/corvasta"), Caption), QString());
    EXPECT_EQ(Read(QStringLiteral("config/Thunar/uca.xml")), own);

    // A list kept elsewhere behind a link is written where it leads, in
    // its own rights, and the link stays.
    Make(QStringLiteral("dotfiles"));
    Write(QStringLiteral("dotfiles/uca.xml"), own);
    ASSERT_TRUE(QFile::setPermissions(dir_.filePath(QStringLiteral("dotfiles/uca.xml")),
                                      QFile::ReadOwner | QFile::WriteOwner));
    ASSERT_TRUE(QFile::remove(dir_.filePath(QStringLiteral("config/Thunar/uca.xml"))));
    // The target is relative to the link's folder: two levels up from config/Thunar is the
    // temporary folder. Replacing the file at this path instead of writing through it would
    // destroy the link.
    ASSERT_TRUE(QFile::link(QStringLiteral("../../dotfiles/uca.xml"), dir_.filePath(QStringLiteral("config/Thunar/uca.xml"))));
    ASSERT_EQ(SetFolderContextMenu(false, places_, QStringLiteral("/usr/bin/corvasta"), Caption), QString());
    EXPECT_TRUE(QFileInfo(dir_.filePath(QStringLiteral("config/Thunar/uca.xml"))).isSymLink());
    EXPECT_TRUE(Read(QStringLiteral("dotfiles/uca.xml")).contains("<unique-id>corvasta-backup-folder</unique-id>"));
    // The mask keeps the owner, group and other bits and drops the 0x0700 ones, which Qt fills in
    // for the current user. What remains must be read and write for the owner alone.
    EXPECT_EQ(QFileInfo(dir_.filePath(QStringLiteral("dotfiles/uca.xml"))).permissions() & QFile::Permissions(0x7077),
              QFile::ReadOwner | QFile::WriteOwner);
    ASSERT_EQ(SetFolderContextMenu(true, places_, QStringLiteral("/usr/bin/corvasta"), Caption), QString());
    EXPECT_EQ(Read(QStringLiteral("dotfiles/uca.xml")), own);
    // Removes the link, not its target; otherwise the next Write would go through it into
    // dotfiles.
    ASSERT_TRUE(QFile::remove(dir_.filePath(QStringLiteral("config/Thunar/uca.xml"))));

    // Both tags are left open, so this is no complete XML.
    Write(QStringLiteral("config/Thunar/uca.xml"), "<actions><action>");
    const QString error = SetFolderContextMenu(false, places_, QStringLiteral("/usr/bin/corvasta"), Caption);
    EXPECT_TRUE(error.contains(dir_.filePath(QStringLiteral("config/Thunar/uca.xml")))) << error.toStdString();
    EXPECT_EQ(Read(QStringLiteral("config/Thunar/uca.xml")), QByteArray("<actions><action>"));

    // A script of the user's own under the entry's name.
    Make(QStringLiteral("data/nautilus/scripts"));
    Write(QStringLiteral("data/nautilus/scripts/") + Caption, "#!/bin/sh\necho mine\n");
    // The broken Thunar list is still in place and may add its own reason, so the text is only
    // searched for the script's path.
    const QString refused = SetFolderContextMenu(false, places_, QStringLiteral("/usr/bin/corvasta"), Caption);
    EXPECT_TRUE(refused.contains(QStringLiteral("data/nautilus/scripts/") + Caption)) << refused.toStdString();
    // The result is not looked at; what counts is that removing also spares a script that has the
    // entry's name but not its content.
    SetFolderContextMenu(true, places_, QStringLiteral("/usr/bin/corvasta"), Caption);
    EXPECT_EQ(Read(QStringLiteral("data/nautilus/scripts/") + Caption), QByteArray("#!/bin/sh\necho mine\n"));
}

// The box: ticked only with the user's entry and the default task there;
// an entry for all users greys it, and is never written or removed.
TEST_F(FolderMenuEntries, TheBoxFollowsTheEntriesAndTheDefaultTask)
{
    Make(QStringLiteral("data/nemo"));
    const QString task = dir_.filePath(QStringLiteral("daily.buj"));
    Write(QStringLiteral("daily.buj"), "x");
    // The task exists but no entry does; the two checks after the entry is written vary the task
    // instead.
    EXPECT_FALSE(FolderMenuBoxState(places_, task).Checked);
    ASSERT_EQ(SetFolderContextMenu(false, places_, QStringLiteral("/usr/bin/corvasta"), Caption), QString());
    EXPECT_TRUE(FolderMenuBoxState(places_, task).Checked);
    EXPECT_FALSE(FolderMenuBoxState(places_, task + QStringLiteral(".gone")).Checked);

    Make(QStringLiteral("system/nemo/actions"));
    Write(QStringLiteral("system/nemo/actions/corvasta-backup-folder.nemo_action"), "[Nemo Action]\n");
    // The user's own entry and the task are both still there, yet the box must show unticked.
    const TFolderMenuBox box = FolderMenuBoxState(places_, task);
    EXPECT_FALSE(box.Enabled);
    EXPECT_FALSE(box.Checked);
    EXPECT_TRUE(box.Tip.contains(QLatin1String("all users"))) << box.Tip.toStdString();
}
