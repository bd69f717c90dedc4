/*
 * Tests the desktop helpers on real files in temporary directories: shortcut files, command line
 * quoting, program detection, copying, deleting and folder lookup. Shortcuts are written and read
 * back through the same .lnk name, although a .desktop file is what lands on disk. File operations
 * are judged by their result code and by what is left on disk. Tests that depend on the XDG
 * folders redirect them first, which keeps the user's own trash and configuration out of it.
 */
#include "foundation/shell_utils.h"

#include "support/env_override.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

using namespace corvasta;
using corvasta::testing::EnvOverride;

namespace {

// Creates or overwrites a test file. ASSERT_TRUE needs a function returning void and leaves only
// this helper, so a failed open is recorded but the calling test runs on.
void Write(const QString& path, const QByteArray& data, bool executable = false)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(data);
    file.close();
    // Adds the owner's execute bit and keeps the other permissions.
    if (executable) file.setPermissions(file.permissions() | QFileDevice::ExeOwner);
}

}  // namespace

TEST(ShellLinks, RoundTripThroughALinkName)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString linkName = dir.filePath(QStringLiteral("Qx-Rest-daily.lnk"));
    // Quotes, a space inside a path and several switches together check that the argument text
    // survives storage unchanged.
    const QString args = QStringLiteral("\"/home/me/My Tasks/daily.rsj\" /restore /end:2");
    // The second pass writes to the same name, so it also shows that an existing link is replaced
    // and its admin flag updated.
    for (bool runAsAdmin : {false, true}) {
        ASSERT_EQ(CreateShellLink(linkName, QStringLiteral("/opt/corvasta/bin/corvasta"), args,
                                  QStringLiteral("/home/me/My Tasks"), QStringLiteral("Restore daily"), runAsAdmin),
                  S_OK);
        EXPECT_TRUE(QFileInfo::exists(dir.filePath(QStringLiteral("Qx-Rest-daily.desktop"))));
        QString target, readArgs, workDir, description;
        // Starts with the opposite of the expected value, so the check fails if the reader never
        // sets it.
        bool readRunAs = !runAsAdmin;
        ASSERT_EQ(ReadShellLinkEx(linkName, target, readArgs, workDir, description, readRunAs), S_OK);
        EXPECT_EQ(target, QStringLiteral("/opt/corvasta/bin/corvasta"));
        EXPECT_EQ(readArgs, args);
        EXPECT_EQ(workDir, QStringLiteral("/home/me/My Tasks"));
        EXPECT_EQ(description, QStringLiteral("Restore daily"));
        EXPECT_EQ(readRunAs, runAsAdmin);
    }
}

TEST(ShellLinks, MissingLinkClearsTheOutputs)
{
    // Filled beforehand so that the test can tell cleared outputs from untouched ones.
    QString target = QStringLiteral("x"), args = QStringLiteral("x"), workDir = QStringLiteral("x"),
            description = QStringLiteral("x");
    bool runAs = true;
    // The reader returns the plain code 2 here, not the wrapped form the delete and copy functions
    // give for a missing file.
    EXPECT_EQ(ReadShellLinkEx(QStringLiteral("/no/such/link.lnk"), target, args, workDir, description, runAs), 2);
    EXPECT_TRUE(target.isEmpty() && args.isEmpty() && workDir.isEmpty() && description.isEmpty());
    EXPECT_FALSE(runAs);
    EXPECT_FALSE(ReadShellLink(QStringLiteral("/no/such/link.lnk"), target, args, workDir, description));
    // Failure codes of this kind are negative, so the check accepts any of them without fixing the
    // exact reason.
    EXPECT_LT(CreateShellLink(QStringLiteral("/no/such/folder/x.lnk"), QStringLiteral("/bin/true"), QString(), QString(),
                              QString(), false),
              0);
}

TEST(ShellLinks, CommandLineSplitAndJoin)
{
    // Runs of blanks separate arguments, quotes may start in the middle of a word, a doubled quote
    // inside quotes is a literal one, and "" is an empty argument. Joining quotes only where
    // needed, so the text can differ from the input: x"y z" is split into xy z and comes back as
    // "xy z".
    const struct {
        const char* line;
        QStringList arguments;
        const char* joined;
    } cases[] = {
        {"a b  c", {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}, "a b c"},
        {"\"a b\" c", {QStringLiteral("a b"), QStringLiteral("c")}, "\"a b\" c"},
        {"x\"y z\"", {QStringLiteral("xy z")}, "\"xy z\""},
        {"\"say \"\"hi\"\"\"", {QStringLiteral("say \"hi\"")}, "\"say \"\"hi\"\"\""},
        {"\"\" b", {QString(), QStringLiteral("b")}, "\"\" b"},
        {"  ", {}, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SplitCommandLine(QString::fromLatin1(c.line)), c.arguments) << c.line;
        EXPECT_EQ(JoinCommandLine(c.arguments), QString::fromLatin1(c.joined)) << c.line;
    }
}

TEST(ShellUtils, ExecutableKinds)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    Write(dir.filePath(QStringLiteral("script")), "#!/bin/sh\necho\n", true);
    Write(dir.filePath(QStringLiteral("script-no-x")), "#!/bin/sh\necho\n");
    Write(dir.filePath(QStringLiteral("data-x")), "plain text", true);
    Write(dir.filePath(QStringLiteral("a.desktop")), "[Desktop Entry]\n");
    // A script needs both the execute bit and a recognised start such as #!, so having one without
    // the other gives 0. A .desktop file gives 1 without the execute bit, and a missing file or a
    // folder gives 0.
    const struct {
        QString file;
        int type;
    } cases[] = {
        {QStringLiteral("/bin/sh"), 5},
        {dir.filePath(QStringLiteral("script")), 5},
        {dir.filePath(QStringLiteral("script-no-x")), 0},
        {dir.filePath(QStringLiteral("data-x")), 0},
        {dir.filePath(QStringLiteral("a.desktop")), 1},
        {dir.filePath(QStringLiteral("missing")), 0},
        {dir.path(), 0},
    };
    for (const auto& c : cases) EXPECT_EQ(GetExeType(c.file), c.type) << c.file.toStdString();
    EXPECT_TRUE(IsConsoleProgram(QStringLiteral("/bin/sh")));
}

TEST(ShellUtils, DeletingATreeNeverFollowsLinks)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QDir(dir.path()).mkpath(QStringLiteral("outside"));
    Write(dir.filePath(QStringLiteral("outside/keep.txt")), "keep");
    QDir(dir.path()).mkpath(QStringLiteral("tree/sub"));
    Write(dir.filePath(QStringLiteral("tree/sub/a.txt")), "a");
    // The link sits inside the tree but points to a folder beside it. Deleting must remove the
    // link itself and leave keep.txt alone.
    ASSERT_TRUE(QFile::link(dir.filePath(QStringLiteral("outside")), dir.filePath(QStringLiteral("tree/sub/link"))));

    // The third argument chooses the trash; false deletes for good. The trailing slash on the
    // folder name is accepted.
    EXPECT_EQ(ShellDeleteDir(0, dir.filePath(QStringLiteral("tree/")), false, true), S_OK);
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("tree"))));
    EXPECT_TRUE(QFileInfo::exists(dir.filePath(QStringLiteral("outside/keep.txt"))));

    // The tree is already gone, so this gives system error 3, path not found. A missing file gives
    // 2, and a folder passed to the file function gives 5, access denied, and isn't deleted.
    EXPECT_EQ(ShellDeleteDir(0, dir.filePath(QStringLiteral("tree")), false, true), HResultFromSysError(3));
    EXPECT_EQ(ShellDeleteFile(0, dir.filePath(QStringLiteral("none.txt")), false, true), HResultFromSysError(2));
    EXPECT_EQ(ShellDeleteFile(0, dir.filePath(QStringLiteral("outside")), false, true), HResultFromSysError(5));
}

TEST(ShellUtils, CopyReplacesTheDestinationWhole)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    Write(dir.filePath(QStringLiteral("a.txt")), "new contents");
    Write(dir.filePath(QStringLiteral("b.txt")), "old");
    EXPECT_EQ(ShellCopyFile(0, dir.filePath(QStringLiteral("a.txt")), dir.filePath(QStringLiteral("b.txt")), true), S_OK);
    // Reads the destination back, since a success code alone wouldn't prove that its contents were
    // replaced.
    QFile copy(dir.filePath(QStringLiteral("b.txt")));
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    EXPECT_EQ(copy.readAll(), QByteArray("new contents"));
    EXPECT_EQ(ShellCopyFile(0, dir.filePath(QStringLiteral("none.txt")), dir.filePath(QStringLiteral("c.txt")), true),
              HResultFromSysError(2));
}

TEST(ShellUtils, RecycleGoesToTheTrash)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Must be in place before the deletions, because the trash folder is looked up below
    // XDG_DATA_HOME.
    EnvOverride data("XDG_DATA_HOME", dir.filePath(QStringLiteral("data")));
    Write(dir.filePath(QStringLiteral("old.txt")), "old");
    QDir(dir.path()).mkpath(QStringLiteral("olddir/sub"));

    EXPECT_EQ(ShellDeleteFile(0, dir.filePath(QStringLiteral("old.txt")), true, true), S_OK);
    EXPECT_EQ(ShellDeleteDir(0, dir.filePath(QStringLiteral("olddir/")), true, true), S_OK);
    EXPECT_TRUE(QFileInfo::exists(dir.filePath(QStringLiteral("data/Trash/files/old.txt"))));
    // The folder moves as a whole, so its subfolder is found below the trashed copy.
    EXPECT_TRUE(QFileInfo::exists(dir.filePath(QStringLiteral("data/Trash/files/olddir/sub"))));
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("old.txt"))));
}

TEST(ShellUtils, FoldersFollowTheXdgSettings)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    EnvOverride config("XDG_CONFIG_HOME", dir.filePath(QStringLiteral("config")));
    EnvOverride data("XDG_DATA_HOME", dir.filePath(QStringLiteral("data")));
    EXPECT_EQ(GetSpecialFolder(CSIDL_APPDATA), dir.filePath(QStringLiteral("config")));
    EXPECT_EQ(GetSpecialFolder(CSIDL_LOCAL_APPDATA), dir.filePath(QStringLiteral("data")));
    EXPECT_EQ(GetSpecialFolder(CSIDL_STARTUP), dir.filePath(QStringLiteral("config/autostart")));
    // The test never makes this folder, so the lookup itself has created it.
    EXPECT_TRUE(QFileInfo(dir.filePath(QStringLiteral("config/autostart"))).isDir());
    // Folder kinds without a counterpart here give an empty path, so callers have to check for
    // that before adding a file name.
    EXPECT_TRUE(GetSpecialFolder(CSIDL_FAVORITES).isEmpty());
    EXPECT_TRUE(GetKnownFolder(TKnownFolder::SavedGames).isEmpty());
    EXPECT_FALSE(GetProgramFilesByKind(0).isEmpty());
    EXPECT_EQ(GetProgramFilesByKind(2), GetProgramFilesByKind(0));

    QStringList folders;
    // An unsupported library is reported by false, with the list left empty.
    EXPECT_FALSE(GetLibraryFolders(QStringLiteral("Contacts"), folders));
    EXPECT_TRUE(folders.isEmpty());
}
