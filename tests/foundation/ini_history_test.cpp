/*
 * Checks how string lists are stored as numbered keys in an ini section and read back. An empty
 * key prefix stands for "History", so the first entry lies under History0, while a prefix such as
 * "Cmd" gives Cmd0 and lets two lists share a section. The tests look at the raw keys as well as
 * the loaded list, because a stale key can bring an old entry back at a later load. The last test
 * goes through a real file, whose encoding has to survive the save.
 */
#include "foundation/ini_history.h"

#include "foundation/qstring_print.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

using namespace corvasta;

namespace {

const QString kFolders = QStringLiteral("Folders");

TEST(IniHistoryTest, LoadSkipsGapsAndLeavesTheListWithoutSection)
{
    TMemIniFile ini;
    ini.WriteString(kFolders, QStringLiteral("History0"), QStringLiteral("/home/a"));
    // History1 is missing and History3 is empty. Loading skips both but goes on past the gap, so
    // History2 still becomes the second entry.
    ini.WriteString(kFolders, QStringLiteral("History2"), QStringLiteral("/home/c"));
    ini.WriteString(kFolders, QStringLiteral("History3"), QString());
    ini.WriteString(kFolders, QStringLiteral("Other"), QStringLiteral("x"));
    QStringList list{QStringLiteral("old")};
    LoadHistory(ini, kFolders, QString(), list, false);
    EXPECT_EQ(list, (QStringList{"/home/a", "/home/c"}));

    QStringList untouched{QStringLiteral("keep")};
    LoadHistory(ini, QStringLiteral("Absent"), QString(), untouched, false);
    EXPECT_EQ(untouched, QStringList{QStringLiteral("keep")});

    // The last argument caps the list: with 1, the two entries loaded above shrink to the first.
    LoadHistory(ini, kFolders, QString(), list, false, 1);
    EXPECT_EQ(list, QStringList{QStringLiteral("/home/a")});
}

TEST(IniHistoryTest, QuoteCodeRoundTrip)
{
    TMemIniFile ini;
    const QStringList list{QStringLiteral("run \"my tool\" -x"), QStringLiteral("plain")};
    SaveHistory(ini, kFolders, QStringLiteral("Cmd"), false, list, true);
    EXPECT_EQ(ini.ReadString(kFolders, QStringLiteral("Cmd0"), QString()), QStringLiteral("run #my tool# -x"));
    QStringList back;
    LoadHistory(ini, kFolders, QStringLiteral("Cmd"), back, true);
    EXPECT_EQ(back, list);
    // A "#" typed by the user comes back as a double quote.
    SaveHistory(ini, kFolders, QStringLiteral("Cmd"), false, {QStringLiteral("#1")}, true);
    // One entry was saved over two, so this load also shows that Cmd1 with "plain" is gone.
    LoadHistory(ini, kFolders, QStringLiteral("Cmd"), back, true);
    EXPECT_EQ(back, QStringList{QStringLiteral("\"1")});
}

TEST(IniHistoryTest, SaveLimitsEraseAndDropsStaleEntries)
{
    TMemIniFile ini;
    ini.WriteString(kFolders, QStringLiteral("Top"), QStringLiteral("10"));
    QStringList many;
    for (int i = 0; i < 60; ++i) many << QStringLiteral("entry %1").arg(i);
    // Without a limit argument 50 entries are kept: "entry 0" to "entry 49" are stored and the
    // last ten are dropped.
    SaveHistory(ini, kFolders, QString(), false, many, false);
    EXPECT_TRUE(ini.ValueExists(kFolders, QStringLiteral("History49")));
    EXPECT_FALSE(ini.ValueExists(kFolders, QStringLiteral("History50")));

    // A shorter list later: the entries taken out must not come back.
    SaveHistory(ini, kFolders, QString(), false, {QStringLiteral("a"), QStringLiteral("b")}, false);
    QStringList back;
    LoadHistory(ini, kFolders, QString(), back, false);
    EXPECT_EQ(back, (QStringList{"a", "b"}));
    EXPECT_EQ(ini.ReadString(kFolders, QStringLiteral("Top"), QString()), QStringLiteral("10"));

    // The erase flag clears the whole section first, so "Top", which the saves above left alone,
    // goes as well.
    SaveHistory(ini, kFolders, QString(), true, {QStringLiteral("c")}, false, 5);
    EXPECT_EQ(ini.ReadSectionValues(kFolders), QStringList{QStringLiteral("History0=c")});
    SaveHistory(ini, kFolders, QString(), false, many, false, 3);
    EXPECT_EQ(ini.ReadSection(kFolders), (QStringList{"History0", "History1", "History2"}));
}

TEST(IniHistoryTest, ShorterSaveRemovesKeysPastAGap)
{
    // A damaged or hand-edited section: keys 0, 1 and 3, one of another list
    // and a key that only looks numbered.
    TMemIniFile ini;
    for (const char* key : {"History0", "History1", "History3"})
        ini.WriteString(kFolders, QString::fromLatin1(key), QString::fromLatin1(key));
    ini.WriteString(kFolders, QStringLiteral("Cmd7"), QStringLiteral("other list"));
    ini.WriteString(kFolders, QStringLiteral("History2x"), QStringLiteral("not an entry"));
    // Clearing must not stop at the first missing number: that would leave History3 behind the gap
    // at 2, and loading, which skips gaps, would bring it back.
    SaveHistory(ini, kFolders, QString(), false, {QStringLiteral("only")}, false);
    QStringList back;
    LoadHistory(ini, kFolders, QString(), back, false);
    EXPECT_EQ(back, QStringList{QStringLiteral("only")});
    EXPECT_EQ(ini.ReadSection(kFolders), (QStringList{"History0", "Cmd7", "History2x"}));
    // The prefix matches in either case, and the digits after it are the index. A prefix without
    // digits gives -1.
    EXPECT_EQ(HistoryKeyIndex(QStringLiteral("history12"), QStringLiteral("History")), 12);
    EXPECT_EQ(HistoryKeyIndex(QStringLiteral("History"), QStringLiteral("History")), -1);
}

TEST(IniHistoryTest, AddAndRemove)
{
    QStringList list{QStringLiteral("/a"), QStringLiteral("/b"), QStringLiteral("/c"), QStringLiteral("/Data"),
                     QStringLiteral("/e")};
    // Entries are matched without regard to case. The match moves to the front and takes the new
    // spelling, so the size stays 5.
    AddToHistory(list, QStringLiteral("/DATA"));
    EXPECT_EQ(list, (QStringList{"/DATA", "/a", "/b", "/c", "/e"}));
    AddToHistory(list, QStringLiteral("/data"));
    EXPECT_EQ(list, (QStringList{"/data", "/a", "/b", "/c", "/e"}));
    AddToHistory(list, QString());
    EXPECT_EQ(list.size(), 5);

    QStringList full;
    for (int i = 0; i < 50; ++i) full << QStringLiteral("e%1").arg(i);
    // At the limit of 50 the new entry pushes out the oldest, e49.
    AddToHistory(full, QStringLiteral("new"));
    EXPECT_EQ(full.size(), 50);
    EXPECT_EQ(full.front(), QStringLiteral("new"));
    EXPECT_EQ(full.back(), QStringLiteral("e48"));
    // "E10" takes the place of e10, so a full list loses no other entry here.
    AddToHistory(full, QStringLiteral("E10"));
    EXPECT_EQ(full.size(), 50);
    EXPECT_EQ(full.front(), QStringLiteral("E10"));

    RemoveFromHistory(full, QStringLiteral("NEW"));
    EXPECT_EQ(full.size(), 49);
    EXPECT_FALSE(full.contains(QStringLiteral("new")));
}

TEST(IniHistoryTest, FileFormsKeepTheFilesEncoding)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("settings.ini"));
    {
        // The ini object has to write the file and go out of scope first, so that the save below
        // meets an existing file whose encoding it must keep.
        auto ini = TUnicodeIniFile::CreateForWrite(path, true);
        ini.UpdateFile();
    }
    const QStringList list{QStringLiteral("/home/j\u00F6rg"), QStringLiteral("/srv/\u6587\u66F8")};
    SaveHistoryToFile(path, kFolders, QString(), true, list, false);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // FF FE is the UTF-16LE byte order mark. It is checked on the raw bytes, since decoded text
    // would not show it.
    EXPECT_TRUE(f.readAll().startsWith("\xFF\xFE"));
    QStringList back;
    LoadHistoryFromFile(path, kFolders, QString(), back, false);
    EXPECT_EQ(back, list);
    // Erasing was on for the save, yet this key remains: the erase is confined to the section
    // being saved.
    EXPECT_EQ(TUnicodeIniFile::CreateForRead(path).ReadString(QStringLiteral("Unicode"), QStringLiteral("Encoding"), QString()),
              QStringLiteral("UTF-16LE"));

    QStringList unchanged{QStringLiteral("x")};
    LoadHistoryFromFile(dir.filePath(QStringLiteral("missing.ini")), kFolders, QString(), unchanged, false);
    EXPECT_EQ(unchanged, QStringList{QStringLiteral("x")});

    EXPECT_THROW(SaveHistoryToFile(dir.filePath(QStringLiteral("no/dir/x.ini")), kFolders, QString(), false, list, false),
                 EIniWriteError);
}

}  // namespace
