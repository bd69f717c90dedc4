// A test program killed as ctest kills one at its time-out leaves nothing
// it started or made (support/leftover_guard.h): not a server that left its
// process tree, not its home, not what a test had to undo outside the home.
#include "support/leftover_guard.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <signal.h>

namespace {

constexpr const char* kReport = "CORVASTA_LEFTOVER_REPORT";
constexpr const char* kUndone = "CORVASTA_LEFTOVER_UNDONE";

// Gone, or a zombie nobody reaps any more.
bool ProcessGone(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) return true;
    const QByteArray line = stat.readAll();
    const qsizetype end = line.lastIndexOf(')');
    return end < 0 || line.mid(end + 2, 1) == "Z";
}

// Run by the test below in a test program of its own, which it kills: a
// server in a session of its own whose starter is gone, and a command that
// undoes something outside the home.
TEST(LeftoverGuardChild, DISABLED_LeavesAServerAndACommandAndWaits)
{
    const QString report = qEnvironmentVariable(kReport);
    const QString undone = qEnvironmentVariable(kUndone);
    const QString home = qEnvironmentVariable("CORVASTA_TEST_HOME");
    ASSERT_FALSE(report.isEmpty() || undone.isEmpty() || home.isEmpty());
    qint64 server = 0;
    ASSERT_TRUE(QProcess::startDetached(QStringLiteral("/bin/sleep"), {QStringLiteral("600")}, QString(), &server));
    ASSERT_TRUE(QDir().mkpath(home + QLatin1String(corvasta::testing::kLeftoversFolder)));
    QFile command(home + QLatin1String(corvasta::testing::kLeftoversFolder) + QStringLiteral("/undo"));
    ASSERT_TRUE(command.open(QIODevice::WriteOnly));
    command.write("touch '" + QFile::encodeName(undone) + "'\n");
    command.close();
    QFile out(report + QStringLiteral(".part"));
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(QByteArray::number(server) + '\n' + QFile::encodeName(home) + '\n');
    out.close();
    ASSERT_TRUE(QFile::rename(out.fileName(), report));
    QThread::sleep(600);
}

TEST(LeftoverGuard, AKilledTestProgramLeavesNothingItStartedOrMade)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString report = dir.filePath(QStringLiteral("report"));
    const QString undone = dir.filePath(QStringLiteral("undone"));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("CORVASTA_TEST_HOME"));  // a program of its own, not one a test started
    // The checking build runs this program in shards: the child runs its one
    // test whatever shard its parent was given.
    env.remove(QStringLiteral("GTEST_TOTAL_SHARDS"));
    env.remove(QStringLiteral("GTEST_SHARD_INDEX"));
    env.insert(QString::fromLatin1(kReport), report);
    env.insert(QString::fromLatin1(kUndone), undone);
    QProcess child;
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_also_run_disabled_tests"),
                 QStringLiteral("--gtest_filter=LeftoverGuardChild.DISABLED_LeavesAServerAndACommandAndWaits")});
    ASSERT_TRUE(child.waitForStarted());
    const QDeadlineTimer ready(60000);
    while (!QFileInfo::exists(report) && !ready.hasExpired() && child.state() == QProcess::Running) QThread::msleep(20);
    QFile in(report);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly)) << "the child never got to its end";
    const QList<QByteArray> lines = in.readAll().split('\n');
    ASSERT_GE(lines.size(), 2);
    const qint64 server = lines[0].toLongLong();
    const QString home = QFile::decodeName(lines[1]);
    ASSERT_GT(server, 0);
    ASSERT_TRUE(QFileInfo::exists(home));
    ASSERT_FALSE(ProcessGone(server));

    child.kill();  // as ctest ends a test at its time-out: no clean-up of its own
    child.waitForFinished();

    const QDeadlineTimer cleaned(20000);
    while (!(ProcessGone(server) && !QFileInfo::exists(home) && QFileInfo::exists(undone)) && !cleaned.hasExpired())
        QThread::msleep(20);
    EXPECT_TRUE(ProcessGone(server)) << "the server the killed program started runs on";
    EXPECT_FALSE(QFileInfo::exists(home)) << "the killed program's home is left: " << home.toStdString();
    EXPECT_TRUE(QFileInfo::exists(undone)) << "the killed program's leftover command was not run";
    if (!ProcessGone(server)) ::kill(static_cast<pid_t>(server), SIGKILL);
}

}  // namespace
