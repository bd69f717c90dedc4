// The FTP settings through the built program: the folder browser of the
// settings window lists the test server's folders, the one chosen goes
// into the task file's [Ftp] section on OK, and "corvasta /force" of that
// file uploads into it; the password typed into "Specify password" is the
// one the run logs on with.
#include "e2e/net/ftp_e2e_support.h"
#include "foundation/forms/gui_helpers.h"
#include "foundation/unicode_ini_file.h"
#include "services/forms/ftp_dialog.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

namespace corvasta::testing {
namespace {

// Each test saves a task file, reads its FTP section into a record, lets the settings window
// change that record inside the test process, writes it back and then starts the program on the
// same file. The two halves share nothing but that file, so a choice made in the window counts
// only once it has been stored. Handlers for a window are registered before the call that opens
// it, because that call returns only after the window has been answered.
class FtpSettingsE2E : public FtpE2EFixture<> {};

TEST_F(FtpSettingsE2E, TheFolderChosenInTheBrowserIsWhereTheProgramUploads)
{
    PyFtpServer server({});
    ASSERT_GT(server.Port(), 0);
    // Two sibling folders: the upload has to land in the one picked, and the other has to be still
    // empty at the end.
    for (const char* d : {"remote/chosen", "remote/other"})
        ASSERT_TRUE(QDir().mkpath(server.Root() + QLatin1Char('/') + QLatin1String(d)));
    Write("src/notes.txt", "notes\n");
    Write("src/sub/data.bin", Pattern(20000));
    TTaskSettings task = FtpTask(server.Port());
    // Relative on purpose: the browser starts in this folder and hands back the full path, so
    // "remote" becomes "/remote/chosen" in the file.
    task.FtpPar.Directory = QStringLiteral("remote");
    const QString file = Save(task);

    // The task editor's part: the [Ftp] section through the window.
    TMemIniFile ini(file);
    TSecretMemo memo;
    TFtpParams par;
    ReadFtpParams(ini, QStringLiteral("Ftp"), par, &memo);
    QStringList listed;
    TFtpDialog dialog;
    WhenShown(QStringLiteral("FtpDialog"), [&](QWidget* w) {
        WhenShown(QStringLiteral("FtpDirDialog"), [&, w](QWidget* browser) {
            auto* tree = browser->findChild<QTreeWidget*>(QStringLiteral("tvSubDirs"));
            for (int i = 0; i < tree->topLevelItemCount(); ++i) listed << tree->topLevelItem(i)->text(0);
            for (int i = 0; i < tree->topLevelItemCount(); ++i)
                if (tree->topLevelItem(i)->text(0) == QLatin1String("chosen")) tree->setCurrentItem(tree->topLevelItem(i));
            browser->findChild<QPushButton*>(QStringLiteral("OKBtn"))->click();
            // The browser is still inside its own handler here and the settings window has yet to
            // take over the folder, so OK waits for a later turn of the event loop. With w as the
            // context the click is dropped if that window is gone by then.
            QTimer::singleShot(0, w, [w] { w->findChild<QPushButton*>(QStringLiteral("OKBtn"))->click(); });
        });
        w->findChild<QPushButton*>(QStringLiteral("btnDir"))->click();
    });
    ASSERT_TRUE(dialog.Execute(par, true, 0));
    // Sorted first, so the check does not depend on the order in which the server lists its
    // folders.
    listed.sort();
    EXPECT_EQ(listed, QStringList({"chosen", "other"}));
    WriteFtpParams(ini, QStringLiteral("Ftp"), par, &memo);
    ini.UpdateFile();

    // Read afresh from disk, so this checks what UpdateFile stored and not what ini still holds in
    // memory.
    TMemIniFile saved(file);
    EXPECT_EQ(saved.ReadString(QStringLiteral("Ftp"), QStringLiteral("SubDir"), QString()),
              QStringLiteral("/remote/chosen"));

    const ProgramRun run = RunProgram({QStringLiteral("/force"), file});
    ASSERT_EQ(run.ExitCode, 0) << run.Output.toStdString() << Log().toStdString();
    const QString copies = server.Root() + QStringLiteral("/remote/chosen/src");
    EXPECT_EQ(ReadAll(copies + QStringLiteral("/notes.txt")), QByteArray("notes\n"));
    EXPECT_EQ(ReadAll(copies + QStringLiteral("/sub/data.bin")), Pattern(20000));
    EXPECT_TRUE(QDir(server.Root() + QStringLiteral("/remote/other")).isEmpty());
}

TEST_F(FtpSettingsE2E, ThePasswordTypedInTheWindowIsTheOneTheRunLogsOnWith)
{
    PyFtpServer server({});
    ASSERT_GT(server.Port(), 0);
    Write("src/notes.txt", "notes\n");
    TTaskSettings task = FtpTask(server.Port());
    task.FtpPar.Password = QStringLiteral("wrong");
    const QString file = Save(task);

    // With the wrong password the run is refused: what follows is the
    // password's doing.
    const ProgramRun refused = RunProgram({QStringLiteral("/force"), file});
    ASSERT_NE(refused.ExitCode, 0) << refused.Output.toStdString();
    // Nothing may be there yet; otherwise the file found after the second run would prove nothing
    // about the new password.
    ASSERT_FALSE(QFile::exists(server.Root() + QStringLiteral("/backup/src/notes.txt")));

    TMemIniFile ini(file);
    TSecretMemo memo;
    TFtpParams par;
    ReadFtpParams(ini, QStringLiteral("Ftp"), par, &memo);
    TFtpDialog dialog;
    WhenShown(QStringLiteral("FtpDialog"), [&](QWidget* w) {
        WhenShown(QStringLiteral("PasswordDialog"), [](QWidget* p) {
            auto* edit = p->findChild<QLineEdit*>(QStringLiteral("edtPwd"));
            ASSERT_TRUE(edit);
            QTest::keyClicks(edit, QStringLiteral("s3cret"));
            PressKey(edit, Qt::Key_Return);
        });
        // The click returns once the password window is closed, so OK can follow directly and
        // stores the password just typed.
        w->findChild<QPushButton*>(QStringLiteral("bbPassword"))->click();
        w->findChild<QPushButton*>(QStringLiteral("OKBtn"))->click();
    });
    ASSERT_TRUE(dialog.Execute(par, true, 0));
    WriteFtpParams(ini, QStringLiteral("Ftp"), par, &memo);
    ini.UpdateFile();

    const ProgramRun run = RunProgram({QStringLiteral("/force"), file});
    ASSERT_EQ(run.ExitCode, 0) << run.Output.toStdString() << Log().toStdString();
    EXPECT_EQ(ReadAll(server.Root() + QStringLiteral("/backup/src/notes.txt")), QByteArray("notes\n"));
}

}  // namespace
}  // namespace corvasta::testing
