/*
 * Checks how shortcuts are stored as desktop entry files: writing and reading back, the quoting of
 * the Exec line, starting through pkexec, and the errors for missing or unsuitable files. The
 * tests work in a temporary folder, mostly writing with WriteDesktopLink and reading back with
 * ReadDesktopLink. Some also look at the raw text, since a round trip alone would not show a
 * mistake made the same way on both sides. The last test covers RenameDesktopEntryPaths, which
 * edits an existing entry and has to leave unrelated lines as they were.
 */
#include "platform/desktop_links.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

using namespace corvasta;

TEST(DesktopLinks, RoundTripKeepsEveryField)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("Daily backup.desktop"));

    // In an Exec line a bare "%f" is a field code that a launcher replaces, so the argument "%f"
    // survives only if its percent sign is doubled on writing. The empty argument survives only if
    // it is written as a pair of quotes.
    const struct {
        QString target;
        QStringList arguments;
        bool runAsAdmin;
    } cases[] = {
        {QStringLiteral("/usr/bin/corvasta"), {QStringLiteral("/force")}, false},
        {QStringLiteral("/opt/My Programs/corvasta"),
         {QStringLiteral("/home/me/My Tasks/daily.buj"), QStringLiteral("/force"), QStringLiteral("/end:2")},
         true},
        // Characters the Exec rules quote or escape, and an empty argument.
        {QStringLiteral("/usr/bin/corvasta"),
         {QStringLiteral("100% \"sure\""), QStringLiteral("$HOME\\x"), QStringLiteral("a`b"), QString(),
          QStringLiteral("%f")},
         false},
    };
    // The same file is used for each case, so from the second on the write also replaces an
    // existing entry.
    for (const auto& c : cases) {
        DesktopLink link;
        link.name = QStringLiteral("Daily backup");
        link.target = c.target;
        link.arguments = c.arguments;
        link.workDir = QStringLiteral("/home/me/work dir");
        // A raw line break would end the key's line, so it has to be escaped, and the backslash
        // too, or the reader could not tell the two apart.
        link.description = QStringLiteral("Line one\nline two with \\ backslash");
        link.icon = QStringLiteral("/usr/share/icons/corvasta.png");
        link.iconIndex = 2;
        link.runAsAdmin = c.runAsAdmin;
        ASSERT_EQ(WriteDesktopLink(file, link), 0u);
        EXPECT_TRUE(QFileInfo(file).isExecutable());

        DesktopLink back;
        ASSERT_EQ(ReadDesktopLink(file, back), 0u);
        EXPECT_EQ(back.name, link.name);
        // With runAsAdmin the written command begins with pkexec, yet the program itself must come
        // back as the target.
        EXPECT_EQ(back.target, link.target);
        EXPECT_EQ(back.arguments, link.arguments);
        EXPECT_EQ(back.workDir, link.workDir);
        EXPECT_EQ(back.description, link.description);
        EXPECT_EQ(back.icon, link.icon);
        EXPECT_EQ(back.iconIndex, 2);
        EXPECT_EQ(back.runAsAdmin, c.runAsAdmin);
    }
}

TEST(DesktopLinks, TheRunAsMarkerStartsTheProgramThroughPkexec)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("admin.desktop"));
    DesktopLink link;
    link.name = QStringLiteral("admin");
    link.target = QStringLiteral("/usr/bin/corvasta");
    link.arguments = {QStringLiteral("/force")};
    link.runAsAdmin = true;
    ASSERT_EQ(WriteDesktopLink(file, link), 0u);
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(f.readAll());
    // The line breaks at both ends of the searched text pin the whole line: nothing may stand
    // before Exec or after /force.
    EXPECT_TRUE(text.contains(QStringLiteral("\nExec=pkexec /usr/bin/corvasta /force\n"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("\nX-Corvasta-RunAsAdmin=true\n")));
    EXPECT_TRUE(text.startsWith(QStringLiteral("[Desktop Entry]\nType=Application\n")));
}

TEST(DesktopLinks, ExecLinesWrittenByOthersAreRead)
{
    // A field code is dropped, and its word with it if nothing else is left: "%F" yields no word,
    // while "--file=%f" yields "--file=". "%%" stands for one percent sign, so "50%%" gives "50%".
    // The C++ literal puts two backslashes between x and y in the quoted word, which are read as
    // one. Runs of blanks separate words without making empty ones.
    const struct {
        const char* exec;
        QStringList command;
    } cases[] = {
        {"corvasta %F", {QStringLiteral("corvasta")}},
        {"corvasta --file=%f /force", {QStringLiteral("corvasta"), QStringLiteral("--file="), QStringLiteral("/force")}},
        {"\"/opt/a b/c\" \"x\\\\y\" 50%%", {QStringLiteral("/opt/a b/c"), QStringLiteral("x\\y"), QStringLiteral("50%")}},
        {"  spaced   out  ", {QStringLiteral("spaced"), QStringLiteral("out")}},
        {"", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(ParseDesktopExecLine(QString::fromLatin1(c.exec)), c.command) << c.exec;
}

TEST(DesktopLinks, MissingAndForeignFiles)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    DesktopLink link;
    // Filled in beforehand, so the check after the failed read shows that the link is reset and
    // keeps nothing of its earlier content.
    link.name = QStringLiteral("keep?");
    EXPECT_EQ(ReadDesktopLink(dir.filePath(QStringLiteral("none.desktop")), link), ERROR_FILE_NOT_FOUND);
    EXPECT_TRUE(link.name.isEmpty());

    // Each file lacks one thing a shortcut needs: the type Application, a command, or the [Desktop
    // Entry] group. The third has both keys, but under another group, where they do not count.
    const struct {
        const char* name;
        const char* text;
    } foreign[] = {
        {"link.desktop", "[Desktop Entry]\nType=Link\nURL=https://example.org\nName=x\n"},
        {"noexec.desktop", "[Desktop Entry]\nType=Application\nName=x\n"},
        {"other.desktop", "[Other Group]\nType=Application\nExec=/bin/true\n"},
    };
    for (const auto& f : foreign) {
        const QString path = dir.filePath(QString::fromLatin1(f.name));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(f.text);
        file.close();
        EXPECT_EQ(ReadDesktopLink(path, link), ERROR_FILE_CORRUPT) << f.name;
    }

    // A missing parent folder is reported, not created.
    EXPECT_EQ(WriteDesktopLink(dir.filePath(QStringLiteral("no/such/folder/x.desktop")), link), ERROR_PATH_NOT_FOUND);
}

// A shortcut made where a link of the same name stands replaces the link:
// what it leads to is neither read nor written.
TEST(DesktopLinks, AShortcutReplacesALinkAtItsNameAndLeavesWhatItLedTo)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString secret = dir.filePath(QStringLiteral("secret.txt"));
    QFile f(secret);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("keep me");
    f.close();
    const QString file = dir.filePath(QStringLiteral("backup.desktop"));
    ASSERT_TRUE(QFile::link(secret, file));
    DesktopLink link;
    link.name = QStringLiteral("Backup");
    link.target = QStringLiteral("/usr/bin/corvasta");
    ASSERT_EQ(WriteDesktopLink(file, link), 0u);
    EXPECT_FALSE(QFileInfo(file).isSymLink());
    DesktopLink back;
    ASSERT_EQ(ReadDesktopLink(file, back), 0u);
    EXPECT_EQ(back.target, link.target);
    // f still names the file the link led to, so this reads that file and not the new shortcut.
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("keep me"));
    // The two entries are secret.txt and backup.desktop. Hidden and system files are counted as
    // well, so a temporary file left behind by the write would show.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System).size(), 2);
}

// A shortcut written over an older file of its name is a new entry: made
// executable, as desktops want it to run it, whatever rights the old file had.
TEST(DesktopLinks, AShortcutWrittenOverAFileIsExecutable)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("backup.desktop"));
    QFile old(file);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("[Desktop Entry]\nType=Application\nExec=/bin/false\n");
    old.close();
    // No execute right is given to anyone here, so those found below must come from the write.
    ASSERT_TRUE(old.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
                                   QFileDevice::ReadOther));
    DesktopLink link;
    link.name = QStringLiteral("Backup");
    link.target = QStringLiteral("/usr/bin/corvasta");
    ASSERT_EQ(WriteDesktopLink(file, link), 0u);
    EXPECT_TRUE(QFileInfo(file).isExecutable());
    // isExecutable answers for the current user only; this asks for owner, group and others.
    EXPECT_TRUE(QFile::permissions(file).testFlags(QFileDevice::ExeOwner | QFileDevice::ExeGroup | QFileDevice::ExeOther));
}

// A moved folder in an entry: the command's words and the working folder
// below it name the new one, read back as written (blanks, quotes and "%"
// in the name, running as administrator); every other line, the user's and
// the desktop's keys, translations and other groups, stays byte for byte.
TEST(DesktopLinks, PathsBelowAMovedFolderFollowItAndNothingElseChanges)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The old path looks different in the two keys: Exec quotes it and doubles its percent sign,
    // Path does not. A plain search and replace over the file's bytes would miss one of them.
    const QString from = QStringLiteral("/home/me/My \"100%\" Tasks");
    const QString to = QStringLiteral("/home/me/.local/share/corvasta");
    // Returns the new path for the folder itself or anything below it, and an empty string to
    // leave a path alone. The slash in the prefix keeps out the neighbour whose name merely begins
    // the same: from + "-2/x.buj" stays. For from + "/daily.buj", mid() keeps "/daily.buj", which
    // is then put after the new folder.
    const auto rename = [&](const QString& path) {
        if (path == from) return to;
        return path.startsWith(from + QLatin1Char('/')) ? to + path.mid(from.size()) : QString();
    };
    DesktopLink link;
    link.name = QStringLiteral("Qx-Bu-daily");
    link.target = QStringLiteral("/opt/corvasta/corvasta");
    link.arguments = {from + QStringLiteral("/daily.buj"), from + QStringLiteral("-2/x.buj"), QStringLiteral("/force")};
    link.workDir = from;
    link.runAsAdmin = true;
    const QString file = dir.filePath(QStringLiteral("Qx-Bu-daily.desktop"));
    ASSERT_EQ(WriteDesktopLink(file, link), 0u);
    QByteArray text;
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        text = f.readAll();
    }
    // The two escaped bytes are one letter in UTF-8, so a rewrite that passed through another
    // encoding would show.
    const QByteArray foreign = "Name[de]=T\xC3\xA4glich\nHidden=true\nX-GNOME-Autostart-enabled=false\n";
    // The added group's command names the old folder, quoted and escaped as an Exec line needs it,
    // so it would be renamed too if groups were not told apart.
    text += foreign + "\n[Desktop Action other]\nExec=/opt/corvasta/corvasta \"" + from.toUtf8().replace("%", "%%").replace("\"", "\\\"") +
            "/daily.buj\"\n";
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }

    bool changed = false;
    ASSERT_EQ(RenameDesktopEntryPaths(file, rename, changed), 0u);
    EXPECT_TRUE(changed);
    DesktopLink back;
    ASSERT_EQ(ReadDesktopLink(file, back), 0u);
    EXPECT_EQ(back.arguments,
              (QStringList{to + QStringLiteral("/daily.buj"), from + QStringLiteral("-2/x.buj"), QStringLiteral("/force")}));
    EXPECT_EQ(back.workDir, to);
    EXPECT_TRUE(back.runAsAdmin);
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray after = f.readAll();
    EXPECT_TRUE(after.contains(foreign)) << after.toStdString();
    // Another group's command is no command of the entry.
    EXPECT_TRUE(after.endsWith(text.mid(text.indexOf("\n[Desktop Action other]")))) << after.toStdString();
    // Comparing by position also shows that no line was added, dropped or moved. Exec and Path
    // lines are skipped here because the checks above cover them, the other group's command
    // included.
    QList<QByteArray> before = text.split('\n'), now = after.split('\n');
    ASSERT_EQ(before.size(), now.size());
    for (qsizetype i = 0; i < before.size(); ++i) {
        if (!before[i].startsWith("Exec=") && !before[i].startsWith("Path=")) {
            EXPECT_EQ(now[i], before[i]);
        }
    }

    // Nothing of the folder left: nothing written.
    ASSERT_EQ(RenameDesktopEntryPaths(file, rename, changed), 0u);
    // changed was still true from the first call, so this also shows that the function sets it
    // back.
    EXPECT_FALSE(changed);
}
