// The built program deleting old logs at its start: with the automatic
// deletion set the old logs it wrote go and are named on standard error,
// while another program's file and the new logs stay; without it nothing
// goes; a linked log folder is refused and said so.
#include "slot_support.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>

#include <memory>
#include <vector>
#include "support/build_paths.h"

using namespace corvasta;
using namespace corvasta::testing;

namespace {

const QByteArray OwnLog("\xEF\xBB\xBFVellbrin - 64-bit (Version 6.0.0.1) [01] - Data backup\r\nline\r\n");

class OldLogsE2E : public ::testing::Test, public SlotFixture {
protected:
    QString LogDir() const { return Path(QStringLiteral("home/.local/state/Vellbrin6/")); }
    void Settings(const QString& protocolDelete, const QString& logDir = QString()) const
    {
        QDir().mkpath(QFileInfo(SettingsFile()).path());
        TUnicodeIniFile ini = TUnicodeIniFile::CreateForWrite(SettingsFile(), true);
        ini.WriteString(QStringLiteral("Config"), QStringLiteral("ProtocolDelete"), protocolDelete);
        if (!logDir.isEmpty()) ini.WriteString(QStringLiteral("Config"), QStringLiteral("ProtDir"), logDir);
        ini.UpdateFile();
    }
    QString PutLog(const QString& folder, const QString& name, const QByteArray& data, int ageDays) const
    {
        QDir().mkpath(folder);
        const QString path = QDir(folder).filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(data);
        EXPECT_TRUE(f.flush());
        EXPECT_TRUE(f.setFileTime(QDateTime::currentDateTime().addDays(-ageDays), QFileDevice::FileModificationTime));
        return path;
    }
};

TEST_F(OldLogsE2E, StartDeletesOnlyOldOwnLogsWhenSet)
{
    const QString oldOwn = PutLog(LogDir(), QStringLiteral("Old task.log"), OwnLog, 10);
    const QString newOwn = PutLog(LogDir(), QStringLiteral("New task.log"), OwnLog, 1);
    const QString foreign = PutLog(LogDir(), QStringLiteral("other.log"), "another program's log\n", 10);

    // On demand only (3 days): the start leaves everything.
    Settings(QStringLiteral("$1003"));
    const SplitRun demand = RunSplit({});
    EXPECT_EQ(demand.ExitCode, 0) << demand.Err.toStdString();
    EXPECT_TRUE(QFileInfo::exists(oldOwn));
    EXPECT_FALSE(demand.Err.contains(QStringLiteral("Old log"))) << demand.Err.toStdString();

    // Automatically (3 days).
    Settings(QStringLiteral("$11003"));
    const SplitRun automatic = RunSplit({});
    EXPECT_EQ(automatic.ExitCode, 0) << automatic.Err.toStdString();
    EXPECT_FALSE(QFileInfo::exists(oldOwn));
    EXPECT_TRUE(QFileInfo::exists(newOwn)) << "a new log went";
    EXPECT_TRUE(QFileInfo::exists(foreign)) << "another program's file went";
    EXPECT_TRUE(automatic.Err.contains(QStringLiteral("Old log deleted: ") + oldOwn)) << automatic.Err.toStdString();
    EXPECT_FALSE(automatic.Err.contains(newOwn));
}

// A log folder that is a link could lead the deletion anywhere: it is
// refused with its reason on standard error, and its target keeps its logs.
TEST_F(OldLogsE2E, LinkedLogFolderIsRefused)
{
    const QString target = PutLog(Path(QStringLiteral("real")), QStringLiteral("Old task.log"), OwnLog, 10);
    ASSERT_TRUE(QFile::link(Path(QStringLiteral("real")), Path(QStringLiteral("linked"))));
    Settings(QStringLiteral("$11003"), Path(QStringLiteral("linked")));
    const SplitRun run = RunSplit({});
    EXPECT_TRUE(QFileInfo::exists(target));
    EXPECT_TRUE(run.Err.contains(Path(QStringLiteral("linked"))) && run.Err.contains(QStringLiteral("link")))
        << run.Err.toStdString();
}

// Instances starting together (the parallel runs of a task list) each go
// through the same old logs: one deletes a log, the others find it gone,
// which is no failure.
TEST_F(OldLogsE2E, InstancesStartingTogetherReportNoFailure)
{
    for (int i = 0; i < 200; ++i) PutLog(LogDir(), QStringLiteral("Old %1.log").arg(i), OwnLog, 10);
    Settings(QStringLiteral("$11003"));
    std::vector<std::unique_ptr<QProcess>> processes;
    for (int i = 0; i < 6; ++i) {
        auto p = std::make_unique<QProcess>();
        p->setProcessEnvironment(Environment());
        p->start(ProgramFile(), QStringList{});
        processes.push_back(std::move(p));
    }
    int deleted = 0;
    for (auto& p : processes) {
        ASSERT_TRUE(p->waitForFinished(60000));
        EXPECT_EQ(p->exitCode(), 0);
        const QString err = QString::fromUtf8(p->readAllStandardError());
        EXPECT_FALSE(err.contains(QStringLiteral("could not be deleted"))) << err.toStdString();
        deleted += static_cast<int>(err.count(QStringLiteral("Old log deleted: ")));
    }
    EXPECT_EQ(deleted, 200);
    EXPECT_TRUE(QDir(LogDir()).entryList(QDir::Files).isEmpty());
}

}  // namespace
