// What the start makes of its command line and environment: option files,
// the portable folders and the locale's date forms.
#include "e2e_support.h"

#include <gtest/gtest.h>

#include <QDirIterator>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringDecoder>

#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <thread>
#include "support/build_paths.h"

using namespace corvasta;
using namespace corvasta::testing;

namespace {

class StartOptionsE2E : public ::testing::Test, public ProgramFixture {
protected:
    void SetUp() override
    {
        Write(QStringLiteral("src/a.txt"), "alpha");
        dst = Path(QStringLiteral("dst"));
    }

    QString DefaultLogText() const
    {
        return QString::fromUtf8(Read(QStringLiteral("home/.local/state/corvasta/corvasta.log")));
    }

    QString dst;
};

// The copy priority reaches the threads that copy: a lower one is their
// nice value; a higher one, which needs rights the program does not ask
// for, is said on standard error and in the log rather than passed over.
TEST_F(StartOptionsE2E, TheCopyPriorityIsTheCopyThreadsNiceValueOrSaidToBeUnavailable)
{
    // A copy slowed to about three seconds, long enough to be looked at.
    Write(QStringLiteral("src/big.bin"), QByteArray(300 * 1024, 'b'));
    TTaskSettings t = Task(dst, {Path(QStringLiteral("src"))});
    t.Speed = 100;
    const QString task = Save(t);
    const QString refused = QStringLiteral("A copy priority above normal is not available");
    // The program starts at the test's own nice value; it only ever lowers it.
    errno = 0;
    const int base = getpriority(PRIO_PROCESS, 0);
    ASSERT_EQ(errno, 0);
    const struct {
        const char* option;
        int niceSeen;  // the highest nice value of the program's threads
        bool saysRefused;
    } cases[] = {{"", base, false}, {"/speed:slow", std::max(base, 10), false}, {"/speed:fast", base, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.option);
        QDir(dst).removeRecursively();
        QFile::remove(Path(QStringLiteral("task.log")));
        QStringList args{QStringLiteral("/force"), task};
        if (*c.option) args << QString::fromLatin1(c.option);
        // Watched beside the run until its process is gone.
        std::atomic<int> highest{-100};
        std::thread watch;
        const SplitRun run = RunSplit(args, Environment(), [&](QProcess& p) {
            const QString tasks = QStringLiteral("/proc/%1/task").arg(p.processId());
            watch = std::thread([tasks, &highest] {
                while (QFileInfo::exists(tasks)) {
                    for (const QString& tid : QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
                        QFile stat(tasks + QLatin1Char('/') + tid + QStringLiteral("/stat"));
                        if (!stat.open(QIODevice::ReadOnly)) continue;
                        const QByteArray line = stat.readAll();
                        // After the name in parentheses: state is field 3, nice field 19.
                        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
                        if (fields.size() > 16) highest = std::max(highest.load(), fields[16].toInt());
                    }
                    QThread::msleep(50);
                }
            });
        });
        if (watch.joinable()) watch.join();
        ASSERT_EQ(run.ExitCode, 0) << Show(run);
        EXPECT_EQ(ReadFile(dst + Path(QStringLiteral("src/big.bin"))).size(), 300 * 1024);
        EXPECT_EQ(highest.load(), c.niceSeen);
        EXPECT_EQ(run.Err.contains(refused), c.saysRefused) << Show(run);
        EXPECT_EQ(Log().contains(refused), c.saysRefused);
    }
}

// A missing option file may have held the option that made the start
// unattended: whatever else the command line says, the start ends with the
// message and exit code 1, runs nothing and leaves an entry in the log.
TEST_F(StartOptionsE2E, AMissingOptionFileEndsEveryStart)
{
    const QString task = Save(Task(dst, {Path(QStringLiteral("src"))}));
    const QString missing = Path(QStringLiteral("none.txt"));
    const QString message = QStringLiteral("File \"") + missing + QStringLiteral("\" not found!");
    const struct {
        const char* what;
        QStringList args;
    } cases[] = {
        {"alone", {QStringLiteral("@") + missing}},
        {"with a task file", {QStringLiteral("@") + missing, task}},
        {"with /force", {QStringLiteral("/force"), QStringLiteral("@") + missing, task}},
    };
    for (const auto& c : cases) {
        const ProgramRun run = RunProgram(c.args);
        EXPECT_EQ(run.ExitCode, 1) << c.what << ": " << run.Output.toStdString();
        EXPECT_TRUE(run.Output.contains(message)) << c.what << ": " << run.Output.toStdString();
    }
    EXPECT_FALSE(QFileInfo::exists(dst)) << "a backup ran";
    EXPECT_TRUE(DefaultLogText().contains(message)) << DefaultLogText().toStdString();

    // One that is there is read and acted on.
    Write(QStringLiteral("opts.txt"), ("/force\n; the daily one\n" + task + " ; remark\n").toUtf8());
    const ProgramRun run = RunProgram({QStringLiteral("@") + Path(QStringLiteral("opts.txt"))});
    EXPECT_EQ(run.ExitCode, 0) << run.Output.toStdString() << Log().toStdString();
    EXPECT_EQ(ReadFile(dst + Path(QStringLiteral("src/a.txt"))), QByteArray("alpha"));
}

// A portable program keeps its log and task folders beside itself, wherever
// it is started from.
TEST_F(StartOptionsE2E, PortableKeepsLogsAndTasksBesideTheProgram)
{
    const QString built = QFileInfo(ProgramFile()).path();
    const QString bin = Path(QStringLiteral("stick/bin"));
    ASSERT_TRUE(QDir().mkpath(bin + QStringLiteral("/tasks")));
    ASSERT_TRUE(QFile::copy(ProgramFile(), bin + QStringLiteral("/corvasta")));
    ASSERT_TRUE(QFile::copy(built + QStringLiteral("/libcorvasta-core.so"), bin + QStringLiteral("/libcorvasta-core.so")));

    // The task is named relative to the task folder; its log goes to the
    // default log of the log folder.
    TTaskSettings t = Task(dst, {Path(QStringLiteral("src"))});
    t.LogName.clear();
    WriteTaskFile(bin + QStringLiteral("/tasks/daily.buj"), t);
    const ProgramRun run = RunProgramAs(bin + QStringLiteral("/corvasta"), Environment(),
                                        {QStringLiteral("/portable"), QStringLiteral("/force"), QStringLiteral("daily")});
    EXPECT_EQ(run.ExitCode, 0) << run.Output.toStdString();
    EXPECT_EQ(ReadFile(dst + Path(QStringLiteral("src/a.txt"))), QByteArray("alpha"));

    const QStringList logs = QDir(bin + QStringLiteral("/logs")).entryList({QStringLiteral("*.log")}, QDir::Files);
    EXPECT_FALSE(logs.isEmpty()) << "no log beside the program";
    QDirIterator it(Path(QString()), QDir::Dirs | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) EXPECT_FALSE(it.next().contains(QLatin1Char('%'))) << it.filePath().toStdString();
}

// Dates in the log follow the locale's form (the program's own tables, so
// no system locale needs to be installed); the task file keeps its fixed
// form.
TEST_F(StartOptionsE2E, LogDatesFollowTheLocale)
{
    TTaskSettings t = Task(dst, {Path(QStringLiteral("src"))});
    t.LogFile = 0x01;  // short log, so the task file's warnings do not count
    const QString task = Save(t);
    const auto runIn = [&](const char* locale) {
        QProcessEnvironment env = Environment();
        for (const char* name : {"LC_ALL", "LC_TIME", "LANG"}) env.remove(QString::fromLatin1(name));
        env.insert(QStringLiteral("LC_ALL"), QString::fromLatin1(locale));
        QFile::remove(Path(QStringLiteral("task.log")));
        return RunProgramAs(ProgramFile(), env, {QStringLiteral("/force"), task});
    };
    const QRegularExpression german(QStringLiteral("  ==> Start: \\d\\d\\.\\d\\d\\.\\d{2,4} \\d\\d:\\d\\d"));
    const QRegularExpression american(QStringLiteral("  ==> Start: \\d\\d?/\\d\\d?/\\d{2,4} \\d\\d?:\\d\\d"));

    ProgramRun run = runIn("de_DE.UTF-8");
    ASSERT_EQ(run.ExitCode, 0) << run.Output.toStdString();
    QString log = Log();
    EXPECT_TRUE(log.contains(german)) << log.toStdString();
    const QString stored = QStringDecoder(QStringDecoder::Utf16LE).decode(Read(QStringLiteral("daily.buj")));
    EXPECT_TRUE(stored.contains(QRegularExpression(QStringLiteral("LastBackup=\\d{4}-\\d\\d-\\d\\d"))))
        << stored.toStdString();

    run = runIn("en_US.UTF-8");
    ASSERT_EQ(run.ExitCode, 0) << run.Output.toStdString();
    log = Log();
    EXPECT_TRUE(log.contains(american)) << log.toStdString();
}

}  // namespace

namespace {

// A slot left open on the command line is asked for by the start itself; a
// run with no window to ask in says so instead of reporting a cancel nobody
// made, and backs up nothing.
TEST_F(StartOptionsE2E, AnOpenTimeSlotWithoutAWindowIsNoCancel)
{
    const QString task = Save(Task(dst, {Path(QStringLiteral("src"))}));
    const ProgramRun run = RunProgram({QStringLiteral("/force"), task, QStringLiteral("/timeslot:X")});
    EXPECT_EQ(run.ExitCode, 4) << run.Output.toStdString();
    EXPECT_TRUE(Log().contains(QStringLiteral("The time slot cannot be asked for in a run without a window!")))
        << Log().toStdString();
    EXPECT_FALSE(Log().contains(QStringLiteral("Canceled by user"))) << Log().toStdString();
    EXPECT_FALSE(QFileInfo::exists(dst + QStringLiteral("/a.txt")));
}

}  // namespace
