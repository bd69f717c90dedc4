/*
 * Checks a list of recently used texts: its order and length, its storage in ini files, a second
 * list kept in step with it, and the captions of its menu. Entries are added one at a time and the
 * newest goes to the front, so a helper fills a list backwards to let the tests write the expected
 * order directly. Adding, removing and clearing also update the mirror list and send a notice,
 * while loading, assigning and shortening touch only the entries.
 */
#include "foundation/history_list.h"

#include "foundation/qstring_print.h"
#include "support/file_fixtures.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace corvasta;
using namespace corvasta::testing;

namespace {

QString Entry(const char* text)
{
    return QString::fromUtf8(text);
}

QStringList L(std::initializer_list<const char*> items)
{
    QStringList list;
    for (const char* item : items) list << Entry(item);
    return list;
}

void Fill(THistoryList& list, std::initializer_list<const char*> newestFirst)
{
    QStringList items = L(newestFirst);
    // Runs from the last item to the first, since each AddString goes to the front.
    for (qsizetype i = items.size() - 1; i >= 0; --i) list.AddString(items[i]);
}

}  // namespace

TEST(HistoryList, MostRecentFirst)
{
    THistoryList list;
    Fill(list, {"x", "ABC", "y"});
    // Case is ignored by default, so this replaces "ABC", moves to the front and brings its own
    // spelling. An empty text is not added.
    list.AddString(Entry("abc"));
    EXPECT_EQ(list.Strings(), L({"abc", "x", "y"}));
    list.AddString(QString());
    EXPECT_EQ(list.Count(), 3);
    list.RemString(Entry("X"));
    EXPECT_EQ(list.Strings(), L({"abc", "y"}));
    list.RemString(Entry("none"));
    EXPECT_EQ(list.Count(), 2);

    int tag = 0;
    list.AddStringObject(Entry("y"), &tag);
    EXPECT_EQ(list.Object(0), &tag);
    EXPECT_EQ(list.IndexOf(Entry("ABC")), 1);

    // File names: a different case is a different entry.
    THistoryList files;
    files.SetCaseSensitive(true);
    Fill(files, {"Daily.buj", "daily.buj"});
    EXPECT_EQ(files.Count(), 2);
    files.RemString(Entry("DAILY.buj"));
    EXPECT_EQ(files.Count(), 2);
}

TEST(HistoryList, MaximumLength)
{
    THistoryList list;
    EXPECT_EQ(list.MaxLen(), 15);
    // The sixteenth entry pushes out the oldest, "1", which leaves "2" at the end.
    for (int i = 1; i <= 16; ++i) list.AddString(QString::number(i));
    EXPECT_EQ(list.Count(), 15);
    EXPECT_EQ(list[0], Entry("16"));
    EXPECT_EQ(list[14], Entry("2"));

    // The maximum runs from 1 to 100. Values outside are refused, not brought to the nearest
    // limit, so 15 stays.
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
    const QString file = tmp.filePath(Entry("history.ini"));
    // The numbering has a gap at 1 and an empty value at 3; loading has to pass over both.
    ASSERT_TRUE(WriteBytes(file, "[Recent]\nHistory0=a\nHistory2=b\nHistory3=\nOther=keep\n"));
    THistoryList list;
    list.LoadFromIni(file, Entry("Recent"));
    EXPECT_EQ(list.Strings(), L({"a", "b"}));
    // A missing section or file empties the list instead of keeping the earlier entries.
    list.LoadFromIni(file, Entry("Missing"));
    EXPECT_EQ(list.Count(), 0);
    list.LoadFromIni(tmp.filePath(Entry("none.ini")), Entry("Recent"));
    EXPECT_EQ(list.Count(), 0);

    // A single blank travels as "?".
    Fill(list, {"/data", " ", "/old"});
    TMemIniFile ini;
    list.SaveToIni(ini, Entry("Section"), true);
    EXPECT_EQ(ini.ReadSectionValues(Entry("Section")), L({"History0=/data", "History1=?", "History2=/old"}));
    // Only the stored form is changed; the list itself keeps its blank.
    EXPECT_EQ(list[1], Entry(" "));
    THistoryList back;
    back.LoadFromIni(ini, Entry("Section"));
    EXPECT_EQ(back.Strings(), L({"/data", " ", "/old"}));

    // Saving a shorter list without erasing: the old entries do not come back,
    // the section's other keys stay.
    ini.WriteString(Entry("Section"), Entry("Other"), Entry("keep"));
    ini.WriteString(Entry("Section"), Entry("History9"), Entry("stale"));
    list.RemString(Entry("/old"));
    list.RemString(Entry(" "));
    // With false, only the list's own keys are replaced, even the stray History9; with true, as
    // further down, the whole section goes first, Other included.
    list.SaveToIni(ini, Entry("Section"), false);
    back.LoadFromIni(ini, Entry("Section"));
    EXPECT_EQ(back.Strings(), L({"/data"}));
    EXPECT_EQ(ini.ReadString(Entry("Section"), Entry("Other"), QString()), Entry("keep"));
    list.SaveToIni(ini, Entry("Section"), true);
    EXPECT_FALSE(ini.ValueExists(Entry("Section"), Entry("Other")));

    // Loading reads no more than the maximum.
    list.SetMaxLen(1);
    list.LoadFromIni(file, Entry("Recent"));
    EXPECT_EQ(list.Strings(), L({"a"}));
}

TEST(HistoryList, FilesKeepTheirEncoding)
{
    QTemporaryDir tmp;
    THistoryList list;
    Fill(list, {"eins", "zwei"});

    const QString fresh = tmp.filePath(Entry("new.ini"));
    list.SaveToIni(fresh, Entry("H"), false);
    // A new file is written as UTF-16 with its byte order mark, while an existing file without one
    // stays as it is.
    EXPECT_TRUE(ReadBytes(fresh).startsWith(QByteArray("\xFF\xFE", 2)));

    const QString plain = tmp.filePath(Entry("plain.ini"));
    ASSERT_TRUE(WriteBytes(plain, "[Other]\nKey=1\n"));
    list.SaveToIni(plain, Entry("H"), true);
    const QByteArray bytes = ReadBytes(plain);
    EXPECT_FALSE(bytes.startsWith(QByteArray("\xFF\xFE", 2)));
    EXPECT_TRUE(bytes.contains("History1=zwei"));
    // Erasing is limited to the list's own section.
    EXPECT_TRUE(bytes.contains("Key=1"));

    THistoryList back;
    back.LoadFromIni(fresh, Entry("H"));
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
    // The entries follow the lines the mirror already had, which stay untouched. Attaching sends
    // no notice.
    EXPECT_EQ(mirror, L({"own 1", "own 2", "b", "a"}));
    list.AddString(Entry("a"));
    EXPECT_EQ(mirror, L({"own 1", "own 2", "a", "b"}));
    list.RemString(Entry("b"));
    EXPECT_EQ(mirror, L({"own 1", "own 2", "a"}));
    EXPECT_EQ(changes, 4);

    // Loading and a new maximum change the entries only.
    list.AssignList(L({"x", "y"}));
    list.SetMaxLen(1);
    EXPECT_EQ(mirror, L({"own 1", "own 2", "a"}));
    EXPECT_EQ(changes, 4);

    QStringList other = L({"mine"});
    list.SetStrList(&other);
    // The list now holds "x", yet "a" leaves the old mirror: what is taken out is what was put
    // there, not the current entries.
    EXPECT_EQ(mirror, L({"own 1", "own 2"}));
    EXPECT_EQ(other, L({"mine", "x"}));
    list.ClearAll();
    EXPECT_EQ(other, L({"mine"}));
    EXPECT_EQ(list.Count(), 0);
    // Clearing sends a single notice, however many entries there were.
    EXPECT_EQ(changes, 5);
    list.SetStrList(nullptr);
    EXPECT_EQ(other, L({"mine"}));
}

TEST(HistoryList, MenuCaptions)
{
    // The number is the index plus one in hexadecimal: 14 gives F, 15 gives 10 and 16 gives 11.
    // With false, an ampersand is doubled so that a menu shows it instead of taking it as an
    // access key mark.
    EXPECT_EQ(HistoryMenuCaption(0, Entry("R&D"), false), Entry("1 R&&D"));
    EXPECT_EQ(HistoryMenuCaption(0, Entry("R&D"), true), Entry("1 R&D"));
    EXPECT_EQ(HistoryMenuCaption(14, Entry("x"), true), Entry("F x"));
    EXPECT_EQ(HistoryMenuCaption(15, Entry("x"), true), Entry("10 x"));
    EXPECT_EQ(HistoryMenuCaption(16, Entry("x y"), true), Entry("11 x y"));

    // Ampersands inside the number are skipped, since a menu may have added its own marks. A
    // number of 0, a first word that is not hexadecimal and an empty caption give -1.
    const struct {
        const char* caption;
        int index;
    } clicks[] = {{"11 x y", 16}, {"&11 x", 16}, {"1&1 x", 16}, {"F R&&D", 14}, {"1 a", 0}, {"0 x", -1}, {"x y", -1}, {"", -1}};
    for (const auto& c : clicks) EXPECT_EQ(HistoryIndexFromCaption(Entry(c.caption)), c.index) << c.caption;
    // Goes up to 99, the last index at the greatest maximum length, whose number is 64 in
    // hexadecimal.
    for (int i = 0; i < 100; ++i) EXPECT_EQ(HistoryIndexFromCaption(HistoryMenuCaption(i, Entry("a & b"), false)), i);
}
