#include "foundation/history_list.h"

#include "foundation/qstring_print.h"
#include "support/file_fixtures.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace corvasta;
using namespace corvasta::testing;

namespace {

QString S(const char* text)
{
    return QString::fromUtf8(text);
}

QStringList L(std::initializer_list<const char*> items)
{
    QStringList list;
    for (const char* item : items) list << S(item);
    return list;
}

void Fill(THistoryList& list, std::initializer_list<const char*> newestFirst)
{
    QStringList items = L(newestFirst);
    for (qsizetype i = items.size() - 1; i >= 0; --i) list.AddString(items[i]);
}

}  // namespace

TEST(HistoryList, MostRecentFirst)
{
    THistoryList list;
    Fill(list, {"x", "ABC", "y"});
    list.AddString(S("abc"));
    EXPECT_EQ(list.Strings(), L({"abc", "x", "y"}));
    list.AddString(QString());
    EXPECT_EQ(list.Count(), 3);
    list.RemString(S("X"));
    EXPECT_EQ(list.Strings(), L({"abc", "y"}));
    list.RemString(S("none"));
    EXPECT_EQ(list.Count(), 2);

    int tag = 0;
    list.AddStringObject(S("y"), &tag);
    EXPECT_EQ(list.Object(0), &tag);
    EXPECT_EQ(list.IndexOf(S("ABC")), 1);

    // File names: a different case is a different entry.
    THistoryList files;
    files.SetCaseSensitive(true);
    Fill(files, {"Daily.buj", "daily.buj"});
    EXPECT_EQ(files.Count(), 2);
    files.RemString(S("DAILY.buj"));
    EXPECT_EQ(files.Count(), 2);
}

TEST(HistoryList, MaximumLength)
{
    THistoryList list;
    EXPECT_EQ(list.MaxLen(), 15);
    for (int i = 1; i <= 16; ++i) list.AddString(QString::number(i));
    EXPECT_EQ(list.Count(), 15);
    EXPECT_EQ(list[0], S("16"));
    EXPECT_EQ(list[14], S("2"));

    list.SetMaxLen(0);
    list.SetMaxLen(101);
    EXPECT_EQ(list.MaxLen(), 15);
    EXPECT_EQ(list.Count(), 15);
    list.SetMaxLen(5);
    EXPECT_EQ(list.Strings(), L({"16", "15", "14", "13", "12"}));
    list.SetMaxLen(100);
    EXPECT_EQ(list.MaxLen(), 100);

    list.SetMaxLen(2);
    list.AssignList(L({"a", "b", "c"}));
    EXPECT_EQ(list.Strings(), L({"a", "b"}));
}

TEST(HistoryList, IniSections)
{
    QTemporaryDir tmp;
    const QString file = tmp.filePath(S("history.ini"));
    ASSERT_TRUE(WriteBytes(file, "[Recent]\nHistory0=a\nHistory2=b\nHistory3=\nOther=keep\n"));
    THistoryList list;
    list.LoadFromIni(file, S("Recent"));
    EXPECT_EQ(list.Strings(), L({"a", "b"}));
    list.LoadFromIni(file, S("Missing"));
    EXPECT_EQ(list.Count(), 0);
    list.LoadFromIni(tmp.filePath(S("none.ini")), S("Recent"));
    EXPECT_EQ(list.Count(), 0);

    // A single blank travels as "?".
    Fill(list, {"/data", " ", "/old"});
    TMemIniFile ini;
    list.SaveToIni(ini, S("Section"), true);
    EXPECT_EQ(ini.ReadSectionValues(S("Section")), L({"History0=/data", "History1=?", "History2=/old"}));
    EXPECT_EQ(list[1], S(" "));
    THistoryList back;
    back.LoadFromIni(ini, S("Section"));
    EXPECT_EQ(back.Strings(), L({"/data", " ", "/old"}));

    // Saving a shorter list without erasing: the old entries do not come back,
    // the section's other keys stay.
    ini.WriteString(S("Section"), S("Other"), S("keep"));
    ini.WriteString(S("Section"), S("History9"), S("stale"));
    list.RemString(S("/old"));
    list.RemString(S(" "));
    list.SaveToIni(ini, S("Section"), false);
    back.LoadFromIni(ini, S("Section"));
    EXPECT_EQ(back.Strings(), L({"/data"}));
    EXPECT_EQ(ini.ReadString(S("Section"), S("Other"), QString()), S("keep"));
    list.SaveToIni(ini, S("Section"), true);
    EXPECT_FALSE(ini.ValueExists(S("Section"), S("Other")));

    // Loading reads no more than the maximum.
    list.SetMaxLen(1);
    list.LoadFromIni(file, S("Recent"));
    EXPECT_EQ(list.Strings(), L({"a"}));
}

TEST(HistoryList, FilesKeepTheirEncoding)
{
    QTemporaryDir tmp;
    THistoryList list;
    Fill(list, {"eins", "zwei"});

    const QString fresh = tmp.filePath(S("new.ini"));
    list.SaveToIni(fresh, S("H"), false);
    EXPECT_TRUE(ReadBytes(fresh).startsWith(QByteArray("\xFF\xFE", 2)));

    const QString plain = tmp.filePath(S("plain.ini"));
    ASSERT_TRUE(WriteBytes(plain, "[Other]\nKey=1\n"));
    list.SaveToIni(plain, S("H"), true);
    const QByteArray bytes = ReadBytes(plain);
    EXPECT_FALSE(bytes.startsWith(QByteArray("\xFF\xFE", 2)));
    EXPECT_TRUE(bytes.contains("History1=zwei"));
    EXPECT_TRUE(bytes.contains("Key=1"));

    THistoryList back;
    back.LoadFromIni(fresh, S("H"));
    EXPECT_EQ(back.Strings(), L({"eins", "zwei"}));
}

TEST(HistoryList, MirrorListAndChangeNotices)
{
    THistoryList list;
    int changes = 0;
    list.OnChanged = [&](const THistoryList&) { ++changes; };
    QStringList mirror = L({"own 1", "own 2"});
    Fill(list, {"b", "a"});
    EXPECT_EQ(changes, 2);
    list.SetStrList(&mirror);
    EXPECT_EQ(mirror, L({"own 1", "own 2", "b", "a"}));
    list.AddString(S("a"));
    EXPECT_EQ(mirror, L({"own 1", "own 2", "a", "b"}));
    list.RemString(S("b"));
    EXPECT_EQ(mirror, L({"own 1", "own 2", "a"}));
    EXPECT_EQ(changes, 4);

    // Loading and a new maximum change the entries only.
    list.AssignList(L({"x", "y"}));
    list.SetMaxLen(1);
    EXPECT_EQ(mirror, L({"own 1", "own 2", "a"}));
    EXPECT_EQ(changes, 4);

    QStringList other = L({"mine"});
    list.SetStrList(&other);
    EXPECT_EQ(mirror, L({"own 1", "own 2"}));
    EXPECT_EQ(other, L({"mine", "x"}));
    list.ClearAll();
    EXPECT_EQ(other, L({"mine"}));
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(changes, 5);
    list.SetStrList(nullptr);
    EXPECT_EQ(other, L({"mine"}));
}

TEST(HistoryList, MenuCaptions)
{
    EXPECT_EQ(HistoryMenuCaption(0, S("R&D"), false), S("1 R&&D"));
    EXPECT_EQ(HistoryMenuCaption(0, S("R&D"), true), S("1 R&D"));
    EXPECT_EQ(HistoryMenuCaption(14, S("x"), true), S("F x"));
    EXPECT_EQ(HistoryMenuCaption(15, S("x"), true), S("10 x"));
    EXPECT_EQ(HistoryMenuCaption(16, S("x y"), true), S("11 x y"));

    const struct {
        const char* caption;
        int index;
    } clicks[] = {{"11 x y", 16}, {"&11 x", 16}, {"1&1 x", 16}, {"F R&&D", 14}, {"1 a", 0}, {"0 x", -1}, {"x y", -1}, {"", -1}};
    for (const auto& c : clicks) EXPECT_EQ(HistoryIndexFromCaption(S(c.caption)), c.index) << c.caption;
    for (int i = 0; i < 100; ++i) EXPECT_EQ(HistoryIndexFromCaption(HistoryMenuCaption(i, S("a & b"), false)), i);
}
