// What a backup leaves out without being asked to: FIFOs, sockets and
// device nodes (never opened) and folder links it does not follow. Each is
// named in the log, so that nobody takes its absence from the backup for a
// loss.
#include "e2e_support.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

using namespace corvasta;
using namespace corvasta::testing;

namespace {

class SkippedEntriesE2E : public ::testing::Test, public ProgramFixture {
protected:
    void SetUp() override
    {
        Write(QStringLiteral("src/a.txt"), "alpha");
        Write(QStringLiteral("elsewhere/b.txt"), "bravo");
        src = Path(QStringLiteral("src"));
        names << QStringLiteral("a.fifo") << QStringLiteral("a.socket") << QStringLiteral("linked");
        ASSERT_EQ(mkfifo(Local("src/a.fifo").constData(), 0600), 0);
        socket_ = socket(AF_UNIX, SOCK_STREAM, 0);
        ASSERT_GE(socket_, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray path = Local("src/a.socket");
        ASSERT_LT(static_cast<size_t>(path.size()), sizeof(address.sun_path));
        memcpy(address.sun_path, path.constData(), static_cast<size_t>(path.size()));
        ASSERT_EQ(bind(socket_, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
        // Device nodes only where this user may make them.
        if (mknod(Local("src/a.device").constData(), S_IFCHR | 0600, makedev(1, 3)) == 0)
            names << QStringLiteral("a.device");
        ASSERT_TRUE(QFile::link(Path(QStringLiteral("elsewhere")), Path(QStringLiteral("src/linked"))));
    }
    void TearDown() override
    {
        if (socket_ >= 0) close(socket_);
    }

    QByteArray Local(const char* relative) const { return QFile::encodeName(Path(QLatin1String(relative))); }

    QString src;
    QStringList names;
    int socket_ = -1;
};

TEST_F(SkippedEntriesE2E, EachIsNamedInTheLongLogAndWhereWarningsAreAsked)
{
    const struct {
        TDestMode mode;
        int logFile;  // level and the bit for warnings in a short log
        bool named;
    } cases[] = {
        {dmOrigin, 0x82, true}, {dmOneZip, 0x82, true}, {dmOrigin, 0x85, true},
        {dmOneZip, 0x85, true}, {dmOrigin, 0x81, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "mode " << c.mode << ", log " << c.logFile);
        const QString dst = Path(QStringLiteral("dst"));
        QDir(dst).removeRecursively();
        QFile::remove(Path(QStringLiteral("task.log")));
        TTaskSettings t = Task(dst, {src});
        t.DestMode = c.mode;
        t.ZipName = QStringLiteral("Backup");
        t.LogFile = c.logFile;
        const ProgramRun run = RunProgram({QStringLiteral("/force"), Save(t)});
        const QString log = Log();
        EXPECT_EQ(run.ExitCode, 0) << run.Output.toStdString() << log.toStdString();
        for (const QString& name : names)
            EXPECT_EQ(log.contains(name), c.named) << name.toStdString() << "\n" << log.toStdString();
    }
}

}  // namespace
