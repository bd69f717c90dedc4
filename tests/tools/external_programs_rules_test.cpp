// Which options a chosen compare program brings, where choosing starts and
// what counts as a program.
#include "tools/external_programs_rules.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace corvasta;

namespace {

// Checks the path rules for external programs without starting any: WinMerge is known by its file
// name in either spelling, while another program, or none, brings no options.
TEST(ExternalPrograms, CompareOptionsFollowTheProgram)
{
    const struct {
        const char* program;
        const char* options;
    } cases[] = {
        {"/opt/WinMerge/WinMergeU", "/e /x /s /u /wl /wr"},
        {"/usr/local/bin/winmerge", "/e /x /s /u /wl /wr"},
        {"/usr/bin/meld", ""},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CompareOptionsFor(QString::fromUtf8(c.program)), QString::fromUtf8(c.options)) << c.program;
}

TEST(ExternalPrograms, StartFolderAndRunnableFiles)
{
    // With no program chosen yet there is no folder to derive, so choosing starts at a fixed one.
    EXPECT_EQ(ProgramStartFolder(QString()), QStringLiteral("/usr/bin"));
    EXPECT_EQ(ProgramStartFolder(QStringLiteral("/opt/tools/view")), QStringLiteral("/opt/tools"));

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString plain = dir.filePath(QStringLiteral("notes.txt")), tool = dir.filePath(QStringLiteral("tool"));
    for (const QString& p : {plain, tool}) {
        QFile f(p);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    // Both files are empty and differ only in this execute bit, so it alone decides the next two
    // results.
    ASSERT_TRUE(QFile::setPermissions(tool, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    EXPECT_TRUE(IsRunnableProgram(tool));
    EXPECT_FALSE(IsRunnableProgram(plain));
    // A folder normally carries execute bits too, so permissions alone must not decide.
    EXPECT_FALSE(IsRunnableProgram(dir.path()));
    EXPECT_FALSE(IsRunnableProgram(dir.filePath(QStringLiteral("missing"))));
}

}  // namespace
