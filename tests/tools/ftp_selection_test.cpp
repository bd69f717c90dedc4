// What a restore or verify from a server downloads before its list or
// walk: never less than its scan will read, as a stand-in left in place of
// a file it reads would be restored or compared as zeros.
#include "tools/ftp_selection.h"

#include "foundation/date_format.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QFile>
#include <QTemporaryDir>

using namespace corvasta;

namespace {

const TDateTime Today = EncodeDate(2024, 3, 1);

// A stand-in named name whose time lies daysBack days before Today, noon.
QFileInfo StandIn(const QTemporaryDir& dir, const QString& name, int daysBack)
{
    const QString path = dir.filePath(name);
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.setFileTime(QDateTime(QDate(2024, 3, 1).addDays(-daysBack), QTime(12, 0)), QFileDevice::FileModificationTime);
    f.close();
    return QFileInfo(path);
}

}  // namespace

// Before its list a restore reads only what the list's names and times
// come from: a plain copy, whatever the selection makes of it, waits for
// the list (the person may untick it).
TEST(FtpFetchSelection, RestoreReadsBeforeItsListOnlyWhatNamesTheList)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const struct {
        const char* what;
        int ageMode, count;
        TFilterMode filterMode;
        const char* filter;
        bool gzUnpack;
        const char* name;
        int daysBack;
        bool needed;
    } cases[] = {
        {"all files", 0, 1, fmOff, "*", true, "a.dat", 500, false},
        {"since 10 days: newer file", 4, 10, fmOff, "*", true, "a.dat", 1, false},
        {"filter takes", 0, 1, fmInclude, "*.txt", true, "a.txt", 1, false},
        // Names and times of these come from their headers.
        {"gzip copy, name from the header", 4, 10, fmInclude, "*.txt", true, "a.dat.gz", 100, true},
        {"encrypted copy", 4, 10, fmInclude, "*.txt", true, "a.dat.enc", 100, true},
        {"link file", 0, 1, fmInclude, "*.txt", true, "a.dat.qxlink", 1, true},
        {"gzip name, not unpacked", 0, 1, fmInclude, "*.txt", false, "a.dat.gz", 1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TRestoreTask task;
        task.AgeMode = c.ageMode;
        task.TimeCount = c.count;
        task.Date = Today;
        task.FilterMode = c.filterMode;
        task.Filter = QString::fromLatin1(c.filter);
        task.GzUnpack = c.gzUnpack;
        const TFtpNeedsData needs = RestoreFetchSelection(task, Today);
        EXPECT_EQ(needs(StandIn(dir, QString::fromLatin1(c.name), c.daysBack)), c.needed);
    }
}

// A verify has no list: it reads before its walk what the walk compares,
// and leaves out only what the walk passes over.
TEST(FtpFetchSelection, VerifyLeavesOutOnlyWhatItsWalkPassesOver)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const struct {
        const char* what;
        int ageMode, count;
        int dateBack;  // the picked day, days before Today
        TFilterMode filterMode;
        const char* filter;
        const char* name;
        int daysBack;
        bool needed;
    } cases[] = {
        {"all files", 0, 1, 0, fmOff, "*", "a.dat", 500, true},
        {"since 10 days: older file", 4, 10, 0, fmOff, "*", "a.dat", 100, false},
        {"since 10 days: newer file", 4, 10, 0, fmOff, "*", "a.dat", 1, true},
        // "Older than" counts from the run's day: a file left out now could
        // be in the window when the walk's day is the next one.
        {"older than 10 days moves with the day", 3, 10, 0, fmOff, "*", "a.dat", 1, true},
        {"older than a picked day: newer file", 1, 1, 30, fmOff, "*", "a.dat", 1, false},
        {"older than a picked day: older file", 1, 1, 30, fmOff, "*", "a.dat", 60, true},
        {"filter rejects", 0, 1, 0, fmInclude, "*.txt", "a.dat", 1, false},
        {"filter takes", 0, 1, 0, fmInclude, "*.txt", "a.txt", 1, true},
        {"excluded", 0, 1, 0, fmExclude, "*.txt", "a.txt", 1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TVerifyTask task;
        task.AgeMode = c.ageMode;
        task.TimeCount = c.count;
        task.Date = Today - c.dateBack;
        task.FilterMode = c.filterMode;
        task.Filter = QString::fromLatin1(c.filter);
        const TFtpNeedsData needs = VerifyFetchSelection(task, Today);
        EXPECT_EQ(needs(StandIn(dir, QString::fromLatin1(c.name), c.daysBack)), c.needed);
    }
}

TEST(FtpFetchSelection, VerifyJudgesByItsOwnFilterAndUnpacking)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    TVerifyTask task;
    task.FilterMode = fmInclude;
    task.Filter = QStringLiteral("*.txt");
    task.AgeMode = 4;
    task.TimeCount = 10;
    const TFtpNeedsData needs = VerifyFetchSelection(task, Today);
    EXPECT_TRUE(needs(StandIn(dir, QStringLiteral("n.txt"), 1)));
    EXPECT_FALSE(needs(StandIn(dir, QStringLiteral("o.txt"), 100)));
    EXPECT_FALSE(needs(StandIn(dir, QStringLiteral("n.dat"), 1)));
    EXPECT_TRUE(needs(StandIn(dir, QStringLiteral("n.dat.gz"), 100)));
    task.UnCompress = false;
    EXPECT_FALSE(VerifyFetchSelection(task, Today)(StandIn(dir, QStringLiteral("m.dat.gz"), 1)));
}
