/*
 * Checks the version texts, the program title and the folders that identify the program.
 * InitProgramInfo fills the global ProgramVersionInfo, which GetVersionText then reads, so the
 * title test needs that order and clears the global at its end. The folder test points
 * XDG_CONFIG_HOME at a temporary folder and puts the old value back.
 */
#include "foundation/program_identity.h"

#include "corvasta_version.h"

#include "foundation/program_vocabulary.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

using namespace corvasta;

TEST(ProgramIdentity, VersionTextByLevels)
{
    // The level count is held between one and the parts present: 0 still gives "Version 6", 9
    // gives all four parts, and "6" with 3 levels is not padded.
    const struct {
        const char* version;
        int levels;
        const char* text;
    } cases[] = {
        {"6.2.37.0", 3, "Version 6.2.37"}, {"6.2.37.0", 2, "Version 6.2"}, {"6.2.37.0", 4, "Version 6.2.37.0"},
        {"6.2.37.0", 1, "Version 6"},      {"6.2.37.0", 0, "Version 6"},   {"6.2.37.0", 9, "Version 6.2.37.0"},
        {"6", 3, "Version 6"},             {"", 3, "Version "},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatVersionText(QString::fromLatin1(c.version), c.levels), QString::fromLatin1(c.text))
            << c.version << " " << c.levels;
}

TEST(ProgramIdentity, TitleFromTheCompiledVersion)
{
    // Every program file built here carries the compiled-in version data.
    QString title, dateText;
    // The name and version passed here differ from the compiled-in ones, so the expectations show
    // that the compiled data wins over them.
    InitProgramInfo(QStringLiteral("Other"), QStringLiteral("1.2.3.4"), QStringLiteral("(c)"), 3, title, dateText);
    EXPECT_EQ(title, QStringLiteral("Corvasta (Version ") + QString::fromLatin1(VersionText) + QLatin1Char(')'));
    EXPECT_EQ(ProgramVersionInfo.Version, QString::fromLatin1(VersionText) + QStringLiteral(".0"));
    EXPECT_EQ(GetVersionText(4, QStringLiteral("1.0.0.0")),
              QStringLiteral("Version ") + QString::fromLatin1(VersionText) + QStringLiteral(".0"));
    EXPECT_EQ(dateText.size(), 10);  // the default date format, yyyy-mm-dd
    // The global outlives this test, so it is emptied for whichever test runs next in the process.
    ProgramVersionInfo = TFileVersionInfo{};
}

TEST(ProgramIdentity, FolderAndApplicationData)
{
    EXPECT_TRUE(ProgramFolder().endsWith(QLatin1Char('/')));
    EXPECT_EQ(QFileInfo(ProgramFolder() + QStringLiteral("test_foundation")).isFile(), true);
    // The running file is test_foundation, yet the base name stays corvasta: it does not follow
    // the executable's name.
    EXPECT_EQ(ProgramBaseName(), QStringLiteral("corvasta"));

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QByteArray saved = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", dir.filePath(QStringLiteral("config")).toLocal8Bit());
    EXPECT_EQ(GetAppDataDir(), dir.filePath(QStringLiteral("config")));
    EXPECT_EQ(GetAppDataSubDir(QStringLiteral("corvasta"), true), dir.filePath(QStringLiteral("config/corvasta")));
    EXPECT_TRUE(QFileInfo(dir.filePath(QStringLiteral("config/corvasta"))).isDir());
    // A folder that cannot be made gives the program folder.
    QFile blocker(dir.filePath(QStringLiteral("config/file")));
    // A plain file stands where a parent folder would be needed, so making file/sub fails even for
    // the superuser. The config folder it lies in exists only because of the earlier call with
    // true.
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    EXPECT_EQ(GetAppDataSubDir(QStringLiteral("file/sub"), true), ProgramFolder());
    EXPECT_EQ(GetAppDataSubDir(QStringLiteral("file/sub"), false), dir.filePath(QStringLiteral("config/file/sub")));
    if (saved.isNull()) qunsetenv("XDG_CONFIG_HOME");
    else qputenv("XDG_CONFIG_HOME", saved);
}
