// One interactive instance per user, through the built program: the first
// interactive start (with windows, here on the offscreen platform behind an
// unreachable display) waits for work; a second start, without a display,
// hands it its task file and ends, and the first runs the task.
#include "e2e_support.h"

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QLocalSocket>
#include <QThread>

#include <fcntl.h>
#include <unistd.h>
#include "support/build_paths.h"

using namespace corvasta;
using namespace corvasta::testing;

namespace {

class SingleInstanceE2E : public ::testing::Test, public ProgramFixture {
protected:
    void SetUp() override { Write(QStringLiteral("src/a.txt"), "alpha"); }
    void TearDown() override
    {
        for (auto& p : firsts) {
            p->kill();
            p->waitForFinished(5000);
        }
    }

    QString SocketName() const
    {
        return RuntimePath() + QStringLiteral("/corvasta/Corvasta-") + QString::number(getuid());
    }

    bool Listening() const
    {
        QLocalSocket probe;
        probe.connectToServer(SocketName());
        return probe.waitForConnected(200);
    }

    // Starts an interactive instance with windows; it stays running.
    QProcess& StartFirst()
    {
        QProcessEnvironment env = Environment();
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        env.insert(QStringLiteral("DISPLAY"), QStringLiteral(":4711"));
        firsts.push_back(std::make_unique<QProcess>());
        QProcess& p = *firsts.back();
        p.setProcessEnvironment(env);
        p.setWorkingDirectory(Path(QStringLiteral("home")));
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(ProgramFile(), {});
        p.waitForStarted(10000);
        return p;
    }


    // The copy of src/a.txt that a backup to dest made.
    QByteArray CopyIn(const QString& dest) const { return ReadFile(Path(dest) + Path(QStringLiteral("src/a.txt"))); }

    std::vector<std::unique_ptr<QProcess>> firsts;
};

// The second start names its task relatively (from its own folder), by a
// name far longer than 255 characters; a batch start meanwhile runs by
// itself.
TEST_F(SingleInstanceE2E, ASecondStartHandsItsTaskToTheFirstAndEnds)
{
    QString folder = QStringLiteral("tasks");
    for (int i = 0; i < 5; ++i) folder += QLatin1Char('/') + QString(60, QChar(u'a' + i));
    ASSERT_TRUE(QDir().mkpath(Path(folder)));
    const QString relative = folder + QStringLiteral("/handed.buj");
    ASSERT_GT(Path(relative).size(), 300);
    Save(Task(Path(QStringLiteral("handed")), {Path(QStringLiteral("src"))}), relative);
    const QString batch = Save(Task(Path(QStringLiteral("batch")), {Path(QStringLiteral("src"))}), QStringLiteral("batch.buj"));

    QProcess& first = StartFirst();
    ASSERT_TRUE(WaitFor([&] { return Listening(); })) << first.readAll().toStdString();

    const ProgramRun second = RunProgram({relative});
    EXPECT_EQ(second.ExitCode, 0) << second.Output.toStdString();
    EXPECT_FALSE(second.Output.contains(QStringLiteral("Corvasta (Version"))) << "the second start went on by itself";

    const ProgramRun alongside = RunProgram({QStringLiteral("/force"), batch});
    EXPECT_EQ(alongside.ExitCode, 0) << alongside.Output.toStdString();
    EXPECT_EQ(CopyIn(QStringLiteral("batch")), QByteArray("alpha"));

    EXPECT_TRUE(WaitFor([&] { return CopyIn(QStringLiteral("handed")) == "alpha"; }))
        << "the first instance did not run the task handed to it\n" << first.readAll().toStdString();
    // The run has ended once its end-of-run line is out; a signal before
    // would cancel it.
    QByteArray said;
    EXPECT_TRUE(WaitFor([&] {
        first.waitForReadyRead(50);
        said += first.readAll();
        return said.contains("Status:");
    })) << said.toStdString();
    EXPECT_EQ(first.state(), QProcess::Running);

    first.terminate();
    ASSERT_TRUE(first.waitForFinished(15000));
    EXPECT_EQ(first.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(first.exitCode(), 0) << said.toStdString() << first.readAll().toStdString();
}

// An instance killed outright leaves its socket behind: the next
// interactive start becomes the first instance all the same and serves the
// starts after it.
TEST_F(SingleInstanceE2E, AKilledInstanceDoesNotBlockTheNextStart)
{
    const QString task = Save(Task(Path(QStringLiteral("after")), {Path(QStringLiteral("src"))}));
    QProcess& killed = StartFirst();
    ASSERT_TRUE(WaitFor([&] { return Listening(); }));
    killed.kill();
    ASSERT_TRUE(killed.waitForFinished(5000));
    ASSERT_TRUE(QFileInfo::exists(SocketName())) << "nothing was left behind to take over";
    ASSERT_FALSE(Listening());

    QProcess& next = StartFirst();
    ASSERT_TRUE(WaitFor([&] { return Listening(); })) << next.readAll().toStdString();
    const ProgramRun handing = RunProgram({task});
    EXPECT_EQ(handing.ExitCode, 0) << handing.Output.toStdString();
    EXPECT_TRUE(WaitFor([&] { return CopyIn(QStringLiteral("after")) == "alpha"; })) << next.readAll().toStdString();
    EXPECT_EQ(next.state(), QProcess::Running);
}

// An instance that holds the lock but does not answer (hung, or its
// socket gone): the task file of a second start is not handed to anyone,
// and the start says so rather than ending as if it had been.
TEST_F(SingleInstanceE2E, ATaskNobodyTookIsNoSuccess)
{
    const QString task = Save(Task(Path(QStringLiteral("dst")), {Path(QStringLiteral("src"))}));
    const QString folder = Path(QStringLiteral("runtime/corvasta"));
    ASSERT_TRUE(QDir().mkpath(folder));
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    const int fd = open(QFile::encodeName(folder + QStringLiteral("/instance.lock")).constData(), O_RDWR | O_CREAT, 0600);
    ASSERT_GE(fd, 0);
    struct flock whole{};
    whole.l_type = F_WRLCK;
    whole.l_whence = SEEK_SET;
    ASSERT_EQ(fcntl(fd, F_OFD_SETLK, &whole), 0);

    const ProgramRun second = RunProgram({task});
    close(fd);
    EXPECT_EQ(second.ExitCode, 1) << second.Output.toStdString();
    EXPECT_TRUE(second.Output.contains(QStringLiteral("does not answer"))) << second.Output.toStdString();
    EXPECT_EQ(CopyIn(QStringLiteral("dst")), QByteArray("<missing>"));
}

}  // namespace
