/*
 * Checks the folder browser's rules as plain functions, with no dialog open: the history of chosen
 * folders, the settings kept in an ini file, the names and folders that are refused, and the
 * places and free space on offer. Tests that need files make them in a QTemporaryDir, which is
 * removed when the test ends. No state passes from one test to the next, so their order doesn't
 * matter.
 */
#include "foundation/folder_browser_rules.h"

#include "foundation/qstring_print.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace corvasta;

TEST(FolderBrowserRules, HistoryKeepsFifteenNewestFirst)
{
    QStringList history;
    // Sixteen folders go into a history that holds fifteen: /d16 ends up on top and /d1, the
    // oldest, falls off, which leaves /d2 last.
    for (int i = 1; i <= 16; ++i) AddDirToHistory(history, QStringLiteral("/d%1").arg(i));
    EXPECT_EQ(history.size(), 15);
    EXPECT_EQ(history.first(), QStringLiteral("/d16"));
    EXPECT_EQ(history.last(), QStringLiteral("/d2"));
    // A folder already in the history moves to the top and isn't entered twice.
    AddDirToHistory(history, QStringLiteral("/d9"));
    EXPECT_EQ(history.first(), QStringLiteral("/d9"));
    EXPECT_EQ(history.count(QStringLiteral("/d9")), 1);
    AddDirToHistory(history, QStringLiteral("/D9"));  // another folder on Linux
    EXPECT_EQ(history.size(), 15);
    EXPECT_EQ(history[1], QStringLiteral("/d9"));
    // An empty name is ignored, so /D9 keeps the first place.
    AddDirToHistory(history, QString());
    EXPECT_EQ(history.first(), QStringLiteral("/D9"));
}

TEST(FolderBrowserRules, SettingsRoundTripAndDamagedEntriesDropAlone)
{
    QTemporaryDir dir;
    const QString ini = dir.filePath(QStringLiteral("settings.ini"));
    TDirDialogSettings none;
    // The ini file doesn't exist yet; the 7 shows that a failed load leaves the caller's values
    // alone.
    none.Left = 7;
    EXPECT_FALSE(LoadDirDialogSettings(ini, QStringLiteral("Directories"), none));
    EXPECT_EQ(none.Left, 7);

    TDirDialogSettings saved;
    saved.History = {QStringLiteral("/a"), QStringLiteral("/b"), QStringLiteral("/c")};
    saved.Top = 40;
    saved.Left = 30;
    saved.Height = 500;
    saved.DirWidth = 300;
    saved.FileWidth = 200;
    saved.FileView = true;
    SaveDirDialogSettings(ini, QStringLiteral("Directories"), saved);
    {
        TMemIniFile file(ini);
        // Entries count from 0, so this blanks /b, the middle one. Reading goes on past the gap
        // and still finds /c.
        file.WriteString(QStringLiteral("Directories"), QStringLiteral("History1"), QStringLiteral("   "));
        file.WriteString(QStringLiteral("Directories"), QStringLiteral("Height"), QStringLiteral("tall"));
        file.UpdateFile();
    }
    TDirDialogSettings back;
    // Differs from the saved 500, so the check below can tell a kept value from a loaded one.
    back.Height = 333;
    ASSERT_TRUE(LoadDirDialogSettings(ini, QStringLiteral("Directories"), back));
    EXPECT_EQ(back.History, (QStringList{"/a", "/c"}));
    EXPECT_EQ(back.Top, 40);
    EXPECT_EQ(back.Height, 333);  // unreadable: the current value stays
    EXPECT_EQ(back.DirWidth, 300);
    EXPECT_TRUE(back.FileView);

    // A shorter history later leaves no key of the longer one behind.
    saved.History = {QStringLiteral("/z")};
    SaveDirDialogSettings(ini, QStringLiteral("Directories"), saved);
    ASSERT_TRUE(LoadDirDialogSettings(ini, QStringLiteral("Directories"), back));
    EXPECT_EQ(back.History, QStringList{QStringLiteral("/z")});
}

TEST(FolderBrowserRules, NamesAndFoldersThatMayNotBeTouched)
{
    for (const char* bad : {"", ".", "..", "a/b", "../x"}) EXPECT_FALSE(ValidNewFolderName(QString::fromLatin1(bad)));
    EXPECT_TRUE(ValidNewFolderName(QStringLiteral("new folder")));

    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("work/sub")));
    ASSERT_TRUE(QFile::link(dir.filePath(QStringLiteral("work")), dir.filePath(QStringLiteral("link"))));
    EXPECT_TRUE(FolderMayBeDeleted(dir.filePath(QStringLiteral("work/sub"))));
    // A link to a folder may be deleted although its target has content.
    EXPECT_TRUE(FolderMayBeDeleted(dir.filePath(QStringLiteral("link"))));
    // Refused although the path leads to work, a folder that exists.
    EXPECT_FALSE(FolderMayBeDeleted(dir.filePath(QStringLiteral("work/sub/.."))));
    EXPECT_FALSE(FolderMayBeDeleted(dir.filePath(QStringLiteral("missing"))));
    EXPECT_FALSE(FolderMayBeDeleted(QStringLiteral("/")));
    EXPECT_FALSE(FolderMayBeDeleted(QDir::homePath()));
    EXPECT_FALSE(FolderMayBeDeleted(QStringLiteral("relative/path")));
}

TEST(FolderBrowserRules, PlacesAndFreeSpace)
{
    const QList<TUserPlace> places = UserPlaces();
    ASSERT_GE(places.size(), 2);
    EXPECT_EQ(places.first().Path, QDir::homePath());
    bool root = false;
    for (const TUserPlace& p : places) root = root || p.Path == QLatin1String("/");
    EXPECT_TRUE(root);
    EXPECT_TRUE(FreeSpaceText(QDir::tempPath()).contains(QStringLiteral(" free of ")));
    // A folder that doesn't exist gives an empty text, not an error message.
    EXPECT_EQ(FreeSpaceText(QStringLiteral("/no/such/folder")), QString());
}
