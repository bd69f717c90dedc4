// Deleting old logs: which age makes a log old for each unit, that only the
// program's own logs at the top of the log folder go, and a log folder that
// is missing or a link.
#include "app/old_logs.h"
#include "foundation/date_format.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <thread>
#include <vector>

using namespace corvasta;

namespace {

const QByteArray OwnLog("\xEF\xBB\xBF" "Corvasta - 64-bit (Version 6.0.0.1) [01] - Data backup\r\nline\r\n");
const QByteArray ForeignLog("2026-03-01 12:00:00 another program's line\n");

// Noon, so that a count of days never meets a change of the clock.
const QDateTime Moment(QDate(2026, 3, 31), QTime(12, 0));

TDateSelection Selection(int mode, int count, int automatic = 1)
{
    TDateSelection s;
    s.Mode = mode;
    s.Count = count;
    s.Auto = automatic;
    return s;
}

class OldLogsTest : public ::testing::Test {
protected:
    QString Path(const QString& name) const { return dir_.filePath(name); }
    QString Put(const QString& name, const QByteArray& data, const QDateTime& modified) const
    {
        const QString path = Path(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
        f.write(data);
        // Written out first, or the close would make the file new again.
        EXPECT_TRUE(f.flush());
        EXPECT_TRUE(f.setFileTime(modified, QFileDevice::FileModificationTime));
        f.close();
        return path;
    }
    bool Exists(const QString& name) const { return QFileInfo::exists(Path(name)); }

    QTemporaryDir dir_;
};

// Each unit with a log just inside its age (kept) and one just beyond it
// (deleted): months count calendar months (31 March less one month is
// 28 February), years twelve of them.
TEST_F(OldLogsTest, EachUnitDeletesOnlyLogsBeyondItsAge)
{
    struct Row {
        TDateSelection Sel;
        QDateTime Young;
        QDateTime Old;
    };
    const std::vector<Row> rows = {
        {Selection(1, 3), Moment.addSecs(-3 * 86400 + 60), Moment.addSecs(-3 * 86400 - 60)},
        {Selection(2, 2), Moment.addDays(-13), Moment.addDays(-15)},
        {Selection(3, 1), QDateTime(QDate(2026, 2, 28), QTime(12, 1)), QDateTime(QDate(2026, 2, 28), QTime(11, 59))},
        {Selection(4, 2), QDateTime(QDate(2024, 3, 31), QTime(12, 1)), QDateTime(QDate(2024, 3, 31), QTime(11, 59))},
        // A fixed date (the on-demand command's choice).
        {[] {
             TDateSelection s = Selection(0, 0);
             s.Date = DateTimeFromQDateTime(QDateTime(QDate(2026, 1, 10), QTime(0, 0)));
             return s;
         }(),
         QDateTime(QDate(2026, 1, 10), QTime(0, 1)), QDateTime(QDate(2026, 1, 9), QTime(23, 59))},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Sel.Mode);
        const QString young = Put(QStringLiteral("young.log"), OwnLog, row.Young);
        const QString old = Put(QStringLiteral("old.log"), OwnLog, row.Old);
        const TOldLogsResult r = DeleteOldLogs(dir_.path(), row.Sel, Moment);
        EXPECT_TRUE(r.Ok()) << r.FolderError.toStdString() << r.Failed.join(u'\n').toStdString();
        EXPECT_EQ(r.Deleted, QStringList{old});
        EXPECT_TRUE(QFileInfo::exists(young));
        EXPECT_FALSE(QFileInfo::exists(old));
        QFile::remove(young);
    }
}

// A damaged selection makes nothing old: an unknown unit, or a count of
// none, would otherwise put the limit at now and take every log.
TEST_F(OldLogsTest, UnknownUnitOrNoCountDeletesNothing)
{
    Put(QStringLiteral("a.log"), OwnLog, Moment.addYears(-5));
    for (const TDateSelection& sel : {Selection(5, 3), Selection(-1, 3), Selection(1, 0), Selection(3, -2)}) {
        SCOPED_TRACE(sel.Mode * 100 + sel.Count);
        EXPECT_FALSE(OldLogLimit(sel, Moment).isValid());
        EXPECT_TRUE(DeleteOldLogs(dir_.path(), sel, Moment).Deleted.isEmpty());
    }
    EXPECT_TRUE(Exists(QStringLiteral("a.log")));
}

// Only regular files at the top of the folder, named "*.log" and beginning
// with the program's header, go; everything else of the same age stays.
TEST_F(OldLogsTest, OnlyTheProgramsOwnLogsGo)
{
    const QDateTime old = Moment.addYears(-2);
    Put(QStringLiteral("own.log"), OwnLog, old);
    Put(QStringLiteral("OWN2.LOG"), OwnLog, old);
    Put(QStringLiteral("foreign.log"), ForeignLog, old);
    Put(QStringLiteral("empty.log"), QByteArray(), old);
    Put(QStringLiteral("own.txt"), OwnLog, old);
    Put(QStringLiteral(".log"), OwnLog, old);
    ASSERT_TRUE(QDir(dir_.path()).mkpath(QStringLiteral("sub")));
    Put(QStringLiteral("sub/nested.log"), OwnLog, old);
    ASSERT_TRUE(QDir(dir_.path()).mkpath(QStringLiteral("folder.log")));
    // A link to an old own log elsewhere: neither the link nor its target.
    QTemporaryDir elsewhere;
    const QString target = elsewhere.filePath(QStringLiteral("target.log"));
    {
        QFile f(target);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(OwnLog);
        ASSERT_TRUE(f.flush());
        ASSERT_TRUE(f.setFileTime(old, QFileDevice::FileModificationTime));
    }
    ASSERT_TRUE(QFile::link(target, Path(QStringLiteral("link.log"))));

    const TOldLogsResult r = DeleteOldLogs(dir_.path(), Selection(1, 1), Moment);
    EXPECT_TRUE(r.Ok());
    EXPECT_EQ(r.Deleted, (QStringList{Path(QStringLiteral("OWN2.LOG")), Path(QStringLiteral("own.log"))}));
    for (const char* kept : {"foreign.log", "empty.log", "own.txt", ".log", "sub/nested.log", "folder.log"})
        EXPECT_TRUE(Exists(QLatin1String(kept))) << kept;
    EXPECT_TRUE(QFileInfo(Path(QStringLiteral("link.log"))).isSymLink());
    EXPECT_TRUE(QFileInfo::exists(target));
}

// A missing log folder has nothing to delete and is no failure; a log
// folder that is a link is refused and said so, its target untouched.
TEST_F(OldLogsTest, MissingOrLinkedFolder)
{
    const TOldLogsResult missing = DeleteOldLogs(Path(QStringLiteral("none")), Selection(1, 1), Moment);
    EXPECT_TRUE(missing.Ok());
    EXPECT_TRUE(missing.Deleted.isEmpty());
    EXPECT_TRUE(OldLogsReport(missing).isEmpty());

    ASSERT_TRUE(QDir(dir_.path()).mkpath(QStringLiteral("real")));
    Put(QStringLiteral("real/own.log"), OwnLog, Moment.addYears(-2));
    ASSERT_TRUE(QFile::link(Path(QStringLiteral("real")), Path(QStringLiteral("linked"))));
    for (const QString& folder : {Path(QStringLiteral("linked")), Path(QStringLiteral("linked/"))}) {
        const TOldLogsResult linked = DeleteOldLogs(folder, Selection(1, 1), Moment);
        EXPECT_FALSE(linked.Ok());
        EXPECT_TRUE(linked.FolderError.contains(QStringLiteral("link"))) << linked.FolderError.toStdString();
        EXPECT_EQ(OldLogsReport(linked), QStringList{linked.FolderError});
        EXPECT_TRUE(Exists(QStringLiteral("real/own.log")));
    }
}

// The start deletes only with the automatic deletion set and an age to go
// by; the fixed date of the on-demand command never acts by itself.
TEST_F(OldLogsTest, AtStartOnlyWhenAutomatic)
{
    Put(QStringLiteral("own.log"), OwnLog, Moment.addYears(-2));
    struct Row {
        TDateSelection Sel;
        bool Deletes;
    };
    TDateSelection fixed = Selection(0, 1, 2);
    fixed.Date = DateTimeFromQDateTime(Moment);
    for (const Row& row : {Row{Selection(1, 1, 1), false}, Row{fixed, false}, Row{Selection(9, 1, 2), false},
                           Row{Selection(4, 1, 2), true}}) {
        SCOPED_TRACE(row.Sel.Mode * 10 + row.Sel.Auto);
        TQxSettings settings;
        settings.LogSettings.LogDelSettings = row.Sel;
        const TOldLogsResult r = DeleteOldLogsAtStart(settings, dir_.path(), Moment);
        EXPECT_EQ(r.Deleted.size(), row.Deletes ? 1 : 0);
        EXPECT_EQ(Exists(QStringLiteral("own.log")), !row.Deletes);
        if (row.Deletes) {
            EXPECT_EQ(OldLogsReport(r).size(), 1);
            EXPECT_TRUE(OldLogsSummary(r).startsWith(dir_.path() + QLatin1Char('\n')));
        }
    }
}

// Several deletions over the same folder at once (another instance, the
// on-demand command): one deletes a log, the others find it gone, which is
// no failure; every log goes exactly once.
TEST_F(OldLogsTest, DeletionsTogetherReportNoFailure)
{
    for (int i = 0; i < 200; ++i) Put(QStringLiteral("old %1.log").arg(i), OwnLog, Moment.addYears(-2));
    std::vector<TOldLogsResult> results(6);
    std::vector<std::thread> threads;
    for (TOldLogsResult& r : results)
        threads.emplace_back([&r, this] { r = DeleteOldLogs(dir_.path(), Selection(1, 1), Moment); });
    for (std::thread& t : threads) t.join();
    qsizetype deleted = 0;
    for (const TOldLogsResult& r : results) {
        EXPECT_TRUE(r.Ok()) << r.Failed.join(QLatin1Char('\n')).toStdString();
        deleted += r.Deleted.size();
    }
    EXPECT_EQ(deleted, 200);
    EXPECT_TRUE(QDir(dir_.path()).entryList(QDir::Files).isEmpty());
}

// The on-demand command's preset date per unit; the stored selection's
// unit, count and automatic flag come along unchanged.
TEST(OldLogSelection, OnDemandPresetsTheDatePerUnit)
{
    struct Row {
        int Mode;
        QDateTime Expected;
    };
    for (const Row& row : {Row{1, Moment.addDays(-7)}, Row{2, Moment.addDays(-28)}, Row{3, Moment.addMonths(-6)},
                           Row{4, Moment.addMonths(-12)}, Row{0, Moment.addMonths(-6)}, Row{7, Moment.addMonths(-6)}}) {
        SCOPED_TRACE(row.Mode);
        const TDateSelection stored = Selection(row.Mode, 5, 2);
        const TDateSelection offered = OnDemandLogSelection(stored, Moment);
        EXPECT_EQ(offered.Mode, row.Mode);
        EXPECT_EQ(offered.Count, 5);
        EXPECT_EQ(offered.Auto, 2);
        EXPECT_EQ(QDateTimeFromDateTime(offered.Date).toSecsSinceEpoch(), row.Expected.toSecsSinceEpoch());
    }
}

}  // namespace
