// A task that counts its sources before each run, started with windows on
// a large source (40 million files as the count sees them): the built program under a real X server and window
// manager shows the count in "Corvasta - Scanning directories", and its
// Cancel ends the start there: nothing is copied, the task keeps its last
// backup, and the log and the exit code say it was cancelled.
#include "journey_support.h"
#include "support/external_tool.h"
#include "support/x_session.h"

#include <gtest/gtest.h>

#include <QProcess>

#include <fcntl.h>
#include <unistd.h>

using namespace corvasta;
using namespace corvasta::testing;

namespace {

class SourceCountJourney : public ::testing::Test, public JourneyFixture {
protected:
    // A source that takes long to count on any machine, so that the count
    // is still under way when Cancel reaches it: its folders link to one
    // shared tree many times over, and with links allowed each of them is
    // counted (and would be backed up) in full.
    void MakeLargeSource(const QString& source, int links, int folders, int files) const
    {
        const QString shared = Path(QStringLiteral("shared"));
        for (int d = 0; d < folders; ++d) {
            const QString dir = shared + QStringLiteral("/d%1").arg(d);
            ASSERT_TRUE(QDir().mkpath(dir));
            const QByteArray base = QFile::encodeName(dir) + "/f";
            for (int f = 0; f < files; ++f) {
                const QByteArray name = base + QByteArray::number(f) + ".txt";
                const int fd = ::open(name.constData(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
                ASSERT_GE(fd, 0) << name.constData();
                ::close(fd);
            }
        }
        ASSERT_TRUE(QDir().mkpath(source));
        for (int l = 0; l < links; ++l)
            ASSERT_TRUE(QFile::link(shared, source + QStringLiteral("/l%1").arg(l)));
    }
};

TEST_F(SourceCountJourney, CancelWhileTheSourcesAreCountedRunsNothing)
{
    for (const char* tool : {"Xvfb", "jwm", "xdotool", "xprop"}) CORVASTA_REQUIRE_TOOL(tool);
    const QString src = Path(QStringLiteral("src"));
    ASSERT_NO_FATAL_FAILURE(MakeLargeSource(src, 2000, 20, 1000));
    TTaskSettings t = Task(Path(QStringLiteral("dst")), {src});
    t.ScanDirectories = true;
    t.IgnoreJunctions = false;
    t.AllowJunctions = true;
    const QString task = Save(t);

    TXSession x;
    QProcess program;
    ASSERT_NO_FATAL_FAILURE(StartInSession(x, program, {QStringLiteral("/force"), task}));

    const QString status = x.WaitForWindow(QStringLiteral("^Corvasta - Scanning directories$"), 60000);
    ASSERT_FALSE(status.isEmpty()) << program.readAll().toStdString() << Log().toStdString();
    ASSERT_TRUE(x.Keys(status, {QStringLiteral("Escape")}));

    const bool ended = program.waitForFinished(60000);
    const QString output = QString::fromUtf8(program.readAll());
    if (!ended) program.kill();
    ASSERT_TRUE(ended) << output.toStdString();
    EXPECT_EQ(program.exitCode(), 5) << output.toStdString() << Log().toStdString();
    EXPECT_FALSE(QFileInfo::exists(Path(QStringLiteral("dst")))) << "nothing was run";
    EXPECT_TRUE(Log().contains(QStringLiteral("*** Canceled by user"))) << Log().toStdString();
    TTaskSettings after;
    ASSERT_TRUE(ReadTaskFile(task, after).Ok);
    EXPECT_EQ(after.LastBackup, 0.0);
    EXPECT_EQ(after.BackupCount, t.BackupCount);
}

}  // namespace
