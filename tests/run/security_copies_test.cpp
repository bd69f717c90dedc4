// Security copies of replaced files: their names and places, history
// rotation and ageing, in runs of the headless engine.
#include "run/run_fixture.h"

#include "foundation/date_format.h"
#include "run/security_copies.h"
#include "task/sec_copy_settings.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>

namespace corvasta::testing {
namespace {

// Starts from the defaults and overrides the five fields these tests vary; other settings, such as
// the folder name behind "~bak", are not set here. Sec(sdNone, "bak-#", 4, 2, 2) reads as at most
// four copies, two of them kept whatever their age, and an age limit of two weeks.
TSecSettings Sec(TSecDirMode mode, const QString& fileSuffix = QStringLiteral("bak"), int maxHist = 1,
                 int minHist = 1, int weeks = 0)
{
    TSecSettings s;
    SetDefaultBakSec(s);
    s.DirMode = mode;
    s.FileSuffix = fileSuffix;
    s.MaxHist = maxHist;
    s.MinHist = minHist;
    s.AgeInWeeks = weeks;
    return s;
}

TEST(SecurityCopyNames, FolderOfEachMode)
{
    // The day is passed in rather than read from the clock, so the dated folder names can be
    // written out as constants.
    TDateTime day = 0;
    ASSERT_TRUE(TryEncodeDate(2024, 5, 31, day));
    const QString base = QStringLiteral("/b");
    const QString root = QStringLiteral("/b/src");
    const QString deep = QStringLiteral("/b/src/sub/deep");
    // The modes differ in where the security folder is put into the path. sdSubDir adds it at the
    // end of the file's folder, sdSepDir sets it between root and the rest, and sdRootDir sets it
    // under base. For deep the rest is "sub/deep" below root but "src/sub/deep" below base.
    // sdRootDate takes the place of sdSepDir and adds the day to the name.
    const struct {
        TSecDirMode mode;
        QString dir;
        QString expected;
    } cases[] = {
        {sdNone, deep, deep},
        {sdSubDir, deep, QStringLiteral("/b/src/sub/deep/~bak")},
        {sdSepDir, deep, QStringLiteral("/b/src/~bak/sub/deep")},
        {sdRootDir, deep, QStringLiteral("/b/~bak/src/sub/deep")},
        {sdRootDate, deep, QStringLiteral("/b/src/~bak-2024-05-31/sub/deep")},
        {sdRootDrive, deep, QStringLiteral("/b/src/~bak/sub/deep")},
        // The top of a one-folder layout.
        {sdRootDate, base, QStringLiteral("/b/~bak-2024-05-31")},
        {sdSepDir, root, QStringLiteral("/b/src/~bak")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(BakSecurityFolder(Sec(c.mode), c.dir, root, base, day), c.expected)
            << int(c.mode) << " " << c.dir.toStdString();
}

TEST(SecurityCopyNames, NumberedNamesAndTheFilesTheyBelongTo)
{
    // The mark goes in before the file's extension and "#" gives way to the number. The fourth
    // argument is the width, filled up with zeros: 3 at width 2 becomes "03". The compression
    // extension follows the file's own.
    EXPECT_EQ(NumberedCopyName(QStringLiteral("report.txt"), QStringLiteral(".bak-#"), 3, 1, QString()),
              QStringLiteral("report.bak-3.txt"));
    EXPECT_EQ(NumberedCopyName(QStringLiteral("report.txt"), QStringLiteral(".bak-#"), 3, 2, QStringLiteral(".gz")),
              QStringLiteral("report.bak-03.txt.gz"));

    // What a name may be the security copy of; a name that merely holds the
    // suffix's letters is none.
    const struct {
        const char* name;
        const char* suffix;
        // What is left of the name once the mark is taken out, or an empty list if it holds no
        // mark. Upper and lower case count as the same ("README.BAK"), "#" takes one or two digits
        // but not three, and %bdate% needs a full date, so "bak-2024-05" gives nothing.
        QStringList originals;
    } cases[] = {
        {"report.bak.txt", "bak", {QStringLiteral("report.txt")}},
        {"README.BAK", "bak", {QStringLiteral("README")}},
        {".bak.profile", "bak", {QStringLiteral(".profile")}},
        {"a.b.bak.c", "bak", {QStringLiteral("a.b.c")}},
        {"notes.backup.txt", "bak", {}},
        {"report.txt", "bak", {}},
        {"report.bak-2024-05-31.txt", "bak-%bdate%", {QStringLiteral("report.txt")}},
        {"report.bak-2024-05.txt", "bak-%bdate%", {}},
        {"report.bak-3.txt", "bak-#", {QStringLiteral("report.txt")}},
        {"report.bak-12.txt", "bak-#", {QStringLiteral("report.txt")}},
        {"report.bak-123.txt", "bak-#", {}},
        {"x.bak", "", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(BakCopyOriginals(QLatin1String(c.name), QLatin1String(c.suffix)), c.originals) << c.name;

    // The endings a copy may have after its own name: none, or ".gz" when compressed. ".zip" is
    // not among them, so the last check below fails although the rest of the name fits.
    const QStringList exts{QString(), QStringLiteral(".gz")};
    const QString report = QStringLiteral("report.txt");
    const QString bak = QStringLiteral(".bak");
    EXPECT_TRUE(IsBakCopyOf(QStringLiteral("report.bak.txt.gz"), report, bak, exts));
    // Without a suffix the copy bears the file's own name, as it does inside a security folder.
    EXPECT_TRUE(IsBakCopyOf(report, report, QString(), exts));
    // The date in a copy's name is not known beforehand, so the placeholder is first turned into a
    // mask that fits a date with hours and minutes.
    EXPECT_TRUE(IsBakCopyOf(QStringLiteral("report.bak-2023-11-14-22-13.txt"), report,
                            BakSuffixToMask(QStringLiteral(".bak-%fdate%")), exts));
    EXPECT_FALSE(IsBakCopyOf(QStringLiteral("other.bak.txt"), report, bak, exts));
    EXPECT_FALSE(IsBakCopyOf(QStringLiteral("report.bak.txt.zip"), report, bak, exts));
}

class SecurityCopyRunTest : public RunFixture {
protected:
    // BakFiles makes the run keep what it replaces. With dmOneDir the file lands directly in dst,
    // which is why the tests can name "report.txt" there.
    TTaskSettings Task(const TSecSettings& sec)
    {
        TTaskSettings t = NewTask(dmOneDir);
        t.BakFiles = true;
        t.BakSec = sec;
        return t;
    }
    // A run after the source file got new content (and a newer time).
    TRunOutcome Replace(const TTaskSettings& task, const QByteArray& content)
    {
        // The counter rises before it is used, so the first call stamps 1700000100 and the second
        // 1700000200. The later time marks the source as newer than the stored file; the file date
        // expected in the naming test rests on the first value.
        MakeFile(QStringLiteral("report.txt"), content, ++version_ * 100 + 1700000000);
        // Emptied here so that a test looking into the log sees the messages of the run that
        // follows, not those of earlier ones.
        ClearLog();
        return Run(task);
    }
    // Gives paths relative to the folder, such as "~bak/report.txt". Hidden files are included so
    // that an unexpected one fails the comparison too.
    QStringList DestFiles(const QString& dir = QString()) const
    {
        QStringList r;
        QDirIterator it(dir.isEmpty() ? dst : dir, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        const QString base = (dir.isEmpty() ? dst : dir) + QLatin1Char('/');
        while (it.hasNext()) r << it.next().mid(base.size());
        // QDirIterator promises no order, and the tests compare whole lists.
        r.sort();
        return r;
    }
    // Counts the calls of Replace. Tests that empty dst between cases set it back to 0, so the
    // file times start at 1700000100 again.
    int version_ = 0;
};

TEST_F(SecurityCopyRunTest, AReplacedFileLeavesItsCopyUnderTheRightName)
{
    // %fdate% is the time of the version being replaced, here the one from the first Replace, not
    // that of the new file. It is formatted in local time, so a fixed string would hold in some
    // time zones and fail in others.
    const QString fdate =
        QDateTime::fromSecsSinceEpoch(1700000100).toString(QStringLiteral("yyyy-MM-dd-HH-mm"));
    const QString today = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
    const struct {
        const char* what;
        TSecSettings sec;
        bool compress;
        QString copy;
    } cases[] = {
        {"beside, default suffix", Sec(sdNone), false, QStringLiteral("report.bak.txt")},
        {"beside, empty suffix takes the default", Sec(sdNone, QString()), false, QStringLiteral("report.bak.txt")},
        {"beside, file date", Sec(sdNone, QStringLiteral("bak-%fdate%")), false,
         QStringLiteral("report.bak-") + fdate + QStringLiteral(".txt")},
        {"subfolder, plain name", Sec(sdSubDir, QString()), false, QStringLiteral("~bak/report.txt")},
        {"dated root folder", Sec(sdRootDate, QString()), false,
         QStringLiteral("~bak-") + today + QStringLiteral("/report.txt")},
        {"compressed copy", Sec(sdNone), true, QStringLiteral("report.bak.txt.gz")},
    };
    for (const auto& c : cases) {
        // A copy left by the case before would turn up in DestFiles, so each case starts without a
        // destination and the first run makes it again.
        QDir(dst).removeRecursively();
        version_ = 0;
        TTaskSettings task = Task(c.sec);
        task.Compress = c.compress;
        // This run has nothing to replace and just stores "old"; the security copy comes from the
        // second run.
        ASSERT_EQ(Replace(task, "old").ExitCode, 0) << c.what << LogText().toStdString();
        const TRunOutcome o = Replace(task, "new");
        EXPECT_EQ(o.ExitCode, 0) << c.what << LogText().toStdString();
        // With compression the current file and its copy both end in ".gz". Their bytes are then
        // not the plain text, so the contents are compared in the uncompressed cases alone.
        const QString ext = c.compress ? QStringLiteral(".gz") : QString();
        QStringList expected{c.copy, QStringLiteral("report.txt") + ext};
        expected.sort();
        EXPECT_EQ(DestFiles(), expected) << c.what;
        if (!c.compress) {
            EXPECT_EQ(ReadBytes(dst + QLatin1Char('/') + c.copy), QByteArray("old")) << c.what;
            EXPECT_EQ(ReadBytes(dst + QLatin1String("/report.txt")), QByteArray("new")) << c.what;
        }
    }
}

TEST_F(SecurityCopyRunTest, HistoryRotatesAndTheOldestBeyondTheLimitGoes)
{
    const TTaskSettings task = Task(Sec(sdNone, QStringLiteral("bak-#"), 3));
    // The replaced file becomes number 1 and the existing copies move up by one. After four runs
    // v3, v2 and v1 hold 1, 2 and 3, which just fills the limit.
    for (const char* v : {"v1", "v2", "v3", "v4"}) ASSERT_EQ(Replace(task, v).ExitCode, 0) << LogText().toStdString();
    EXPECT_EQ(ReadBytes(dst + QLatin1String("/report.txt")), QByteArray("v4"));
    EXPECT_EQ(ReadBytes(dst + QLatin1String("/report.bak-1.txt")), QByteArray("v3"));
    EXPECT_EQ(ReadBytes(dst + QLatin1String("/report.bak-2.txt")), QByteArray("v2"));
    EXPECT_EQ(ReadBytes(dst + QLatin1String("/report.bak-3.txt")), QByteArray("v1"));

    // Now v4 takes 1, v3 moves to 2 and v2 to 3, and v1 has no number left.
    ASSERT_EQ(Replace(task, "v5").ExitCode, 0);
    EXPECT_EQ(ReadBytes(dst + QLatin1String("/report.bak-3.txt")), QByteArray("v2"));
    EXPECT_EQ(DestFiles(), (QStringList{QStringLiteral("report.bak-1.txt"), QStringLiteral("report.bak-2.txt"),
                                        QStringLiteral("report.bak-3.txt"), QStringLiteral("report.txt")}))
        << "v1 is gone";
}

TEST_F(SecurityCopyRunTest, AChangedHistoryLimitRenumbersOrDropsCopies)
{
    // The run stores "current" without making a copy. The copies are then written by hand under
    // one-digit names, as a history with a limit below ten has them, each with its number as
    // content so that a move can be followed.
    auto prepare = [&](int copies) {
        QDir(dst).removeRecursively();
        version_ = 0;
        ASSERT_EQ(Replace(Task(Sec(sdNone)), "current").ExitCode, 0);
        for (int n = 1; n <= copies; ++n)
            WriteBytes(dst + QStringLiteral("/report.bak-%1.txt").arg(n), QByteArray("copy") + QByteArray::number(n));
    };

    // Raised from 5 to 12: the one-digit names move to two digits.
    prepare(5);
    ASSERT_EQ(Replace(Task(Sec(sdNone, QStringLiteral("bak-#"), 12)), "next").ExitCode, 0) << LogText().toStdString();
    EXPECT_EQ(ReadBytes(dst + QLatin1String("/report.bak-01.txt")), QByteArray("current"));
    // "current" was replaced and took 01, so copy n is found at n + 1 with two digits: copy1 in
    // "02", copy5 in "06".
    for (int n = 1; n <= 5; ++n)
        EXPECT_EQ(ReadBytes(dst + QStringLiteral("/report.bak-%1.txt").arg(n + 1, 2, 10, QLatin1Char('0'))),
                  QByteArray("copy") + QByteArray::number(n));
    // The current file and copies 01 to 06. A higher count would mean that a one-digit name was
    // left behind.
    EXPECT_EQ(DestFiles().size(), 7);

    // Lowered from 5 to 3: copies 4 and 5 go.
    prepare(5);
    ASSERT_EQ(Replace(Task(Sec(sdNone, QStringLiteral("bak-#"), 3)), "next").ExitCode, 0) << LogText().toStdString();
    EXPECT_EQ(DestFiles(), (QStringList{QStringLiteral("report.bak-1.txt"), QStringLiteral("report.bak-2.txt"),
                                        QStringLiteral("report.bak-3.txt"), QStringLiteral("report.txt")}));
    // "current" takes 1 and pushes copy1 to 2 and copy2 to 3, so the former copy 3 drops out along
    // with 4 and 5.
    EXPECT_EQ(ReadBytes(dst + QLatin1String("/report.bak-3.txt")), QByteArray("copy2"));
}

TEST_F(SecurityCopyRunTest, AgedCopiesGoButTheNewestMinimumStays)
{
    const int64_t now = QDateTime::currentSecsSinceEpoch();
    // A hundred days lies well beyond both limits used below, two weeks and one week.
    const int64_t old = now - 100 * 86400;
    // A history of four, two of them kept whatever their age; the source is
    // unchanged, so the run only ages.
    MakeFile(QStringLiteral("report.txt"), "current", 1700000000);
    ASSERT_EQ(Run(Task(Sec(sdNone))).ExitCode, 0);
    for (int n = 1; n <= 4; ++n) {
        const QString p = dst + QStringLiteral("/report.bak-%1.txt").arg(n);
        WriteBytes(p, "copy");
        // Copy 3 is the one recent file. Its number is above the minimum of two, so its age alone
        // must save it.
        SetMtime(p, n == 3 ? now - 86400 : old);
    }
    ClearLog();
    TRunOutcome o = Run(Task(Sec(sdNone, QStringLiteral("bak-#"), 4, 2, 2)));
    ASSERT_EQ(o.ExitCode, 0) << LogText().toStdString();
    EXPECT_EQ(DestFiles(), (QStringList{QStringLiteral("report.bak-1.txt"), QStringLiteral("report.bak-2.txt"),
                                        QStringLiteral("report.bak-3.txt"), QStringLiteral("report.txt")}))
        << "1 and 2 are the minimum, 3 is young, 4 is too old";

    // Single dated copies: only the old ones of this file go.
    QDir(dst).removeRecursively();
    ASSERT_EQ(Run(Task(Sec(sdNone))).ExitCode, 0);
    // Both names carry a date from 2020, but the file times set below decide: the young one stays
    // in spite of its name.
    const QString aged = dst + QLatin1String("/report.bak-2020-01-01.txt");
    const QString young = dst + QLatin1String("/report.bak-2020-01-02.txt");
    const QString other = dst + QLatin1String("/other.bak-2020-01-01.txt");
    for (const QString& p : {aged, young, other}) WriteBytes(p, "copy");
    SetMtime(aged, old);
    SetMtime(young, now);
    SetMtime(other, old);
    o = Run(Task(Sec(sdNone, QStringLiteral("bak-%bdate%"), 1, 1, 1)));
    ASSERT_EQ(o.ExitCode, 0) << LogText().toStdString();
    EXPECT_FALSE(Exists(aged));
    EXPECT_TRUE(Exists(young));
    EXPECT_TRUE(Exists(other)) << "a copy of another file is not this file's to age";
}

TEST_F(SecurityCopyRunTest, DatedFoldersOlderThanTheLimitGo)
{
    const QString today = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
    MakeFile(QStringLiteral("report.txt"), "current");
    // Both folders are made during the test, so their file times do not tell them apart. The date
    // in the folder's name decides here, unlike the single copies above, which go by file time.
    QDir().mkpath(dst + QLatin1String("/~bak-2020-01-01/sub"));
    WriteBytes(dst + QLatin1String("/~bak-2020-01-01/sub/x.txt"), "old");
    QDir().mkpath(dst + QLatin1String("/~bak-") + today);
    WriteBytes(dst + QLatin1String("/~bak-") + today + QLatin1String("/y.txt"), "young");
    const TRunOutcome o = Run(Task(Sec(sdRootDate, QString(), 1, 1, 1)));
    ASSERT_EQ(o.ExitCode, 0) << LogText().toStdString();
    EXPECT_FALSE(Exists(dst + QLatin1String("/~bak-2020-01-01")));
    EXPECT_TRUE(Exists(dst + QLatin1String("/~bak-") + today + QLatin1String("/y.txt")));
    EXPECT_TRUE(LogText().contains(QStringLiteral("Delete directories with security backups older than 1 weeks")));
}

TEST_F(SecurityCopyRunTest, TheCopyOfASourceFileIsNeverTakenForASecurityCopy)
{
    // "report.bak.txt" is a real file of the source: the old version of
    // "report.txt" cannot take that name, and the backup of the real file
    // stays as it is.
    MakeFile(QStringLiteral("report.bak.txt"), "real file", 1700000000);
    const TTaskSettings task = Task(Sec(sdNone));
    ASSERT_EQ(Replace(task, "old").ExitCode, 0);
    const TRunOutcome o = Replace(task, "new");
    // The run finishes with a warning. Neither stored file is overwritten: "old" stays in place
    // and the new content goes to "report-dup.txt".
    EXPECT_EQ(o.ExitCode, 4) << LogText().toStdString();
    EXPECT_EQ(o.Counters.WarningCount, 1);
    EXPECT_EQ(ReadBytes(dst + QLatin1String("/report.bak.txt")), QByteArray("real file"));
    EXPECT_EQ(ReadBytes(dst + QLatin1String("/report.txt")), QByteArray("old"));
    EXPECT_EQ(ReadBytes(dst + QLatin1String("/report-dup.txt")), QByteArray("new"));
    EXPECT_TRUE(LogText().contains(QStringLiteral("Copying to replacement file")));
}

TEST_F(SecurityCopyRunTest, AnOccupiedCopyNameIsReplacedAndAMissingFolderKeepsTheOldCopy)
{
    // An older copy of the same name gives way.
    const TTaskSettings beside = Task(Sec(sdNone));
    ASSERT_EQ(Replace(beside, "v1").ExitCode, 0);
    ASSERT_EQ(Replace(beside, "v2").ExitCode, 0);
    // v2 moves to the name that held v1. Without a number in the suffix there is one name for the
    // copy, so one older version survives.
    ASSERT_EQ(Replace(beside, "v3").ExitCode, 0);
    EXPECT_EQ(ReadBytes(dst + QLatin1String("/report.bak.txt")), QByteArray("v2"));

    // A security folder that cannot be made (a file has its name): the old
    // copy stays and the new one is stored beside it.
    WriteBytes(dst + QLatin1String("/~bak"), "in the way");
    // "report.txt" holds v3 from the runs above. It cannot be moved away, so v4 must not overwrite
    // it.
    const TRunOutcome o = Replace(Task(Sec(sdSubDir, QString())), "v4");
    EXPECT_EQ(o.ExitCode, 4) << LogText().toStdString();
    EXPECT_EQ(ReadBytes(dst + QLatin1String("/report.txt")), QByteArray("v3"));
    EXPECT_EQ(ReadBytes(dst + QLatin1String("/report-dup.txt")), QByteArray("v4"));
    EXPECT_TRUE(LogText().contains(QStringLiteral("Could not create directory")));
}

}  // namespace
}  // namespace corvasta::testing
