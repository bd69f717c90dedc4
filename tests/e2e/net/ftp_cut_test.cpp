// Backups to an FTP server whose connections break at chosen points: a
// relay between the program and the server cuts the data or the control
// connection after a number of bytes. Whatever the point, the server holds
// each file either as it was or complete in its new form, never a part of
// it, the run does not end as a success when a file did not arrive, and
// the next run with a sound connection completes what is missing.
#include "e2e/net/ftp_e2e_support.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDirIterator>
#include <QProcess>

using namespace corvasta;
using namespace corvasta::testing;

namespace {

class FtpCutE2E : public FtpE2EFixture<> {
protected:
    void SetUp() override
    {
        CORVASTA_REQUIRE(PyFtpdlibAvailable(), "python3-pyftpdlib");
        // The first run's state on the server, made by a sound run.
        Write("src/notes.txt", "first notes\n");
        Write("src/sub/big.bin", Pattern(1500000, 1));
        Write("src/sub/small.dat", "x");
        StampSources();
    }

    // Every version of the sources a time of its own, an hour after the
    // last: copies are judged by their times, and a test writes faster.
    void StampSources()
    {
        clock_ = clock_.addSecs(3600);
        QDirIterator it(Path(QStringLiteral("src")), QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) SetModified(it.next(), clock_);
    }

    TTaskSettings FtpTask(int port, const QString& user = QStringLiteral("anna")) const
    {
        TTaskSettings t = FtpE2EFixture::FtpTask(port);
        t.TimestampFile = true;
        t.FtpPar.Username = user;
        return t;
    }

    QDateTime clock_ = QDateTime::currentDateTime().addDays(-30);

    // The sources changed after the first backup: what a broken run must
    // either keep or replace whole.
    void ChangeSources()
    {
        Write("src/notes.txt", "second notes, longer than the first\n");
        Write("src/sub/big.bin", Pattern(2000000, 2));
        Write("src/sub/new.bin", Pattern(700000, 3));
        StampSources();
    }

    QMap<QString, QByteArray> SourceTree() { return FilesBelow(Path(QStringLiteral("src"))); }

    // Back to the first backup's state on the server, sources changed again.
    void StartOver(const TTaskSettings& sound, const QMap<QString, QByteArray>& before)
    {
        for (const auto& [rel, data] : before.asKeyValueRange()) Write("src/" + rel, data);
        QFile::remove(Path(QStringLiteral("src/sub/new.bin")));
        StampSources();
        ASSERT_EQ(Force(sound).ExitCode, 0) << Log().toStdString();
        ChangeSources();
    }

    // Each server copy is one of the given versions of its file, and no
    // other file (a part under a temporary name) lies beside them.
    void ExpectOnlyWholeCopies(const QString& copies, const QMap<QString, QByteArray>& before,
                               const QMap<QString, QByteArray>& after)
    {
        for (const auto& [rel, data] : FilesBelow(copies).asKeyValueRange()) {
            SCOPED_TRACE(rel.toStdString());
            const bool known = before.contains(rel) || after.contains(rel);
            // A part left by a connection that broke for good is removed by
            // the next run, but never stands under a copy's name.
            if (!known) continue;
            EXPECT_TRUE(data == before.value(rel) || data == after.value(rel))
                << "server copy of " << data.size() << " bytes is neither version";
        }
    }
};

TEST_F(FtpCutE2E, AConnectionCutInAnUploadLeavesThePreviousCopyAndTheNextRunCompletes)
{
    PyFtpServer server({});
    ASSERT_GT(server.Port(), 0);
    ASSERT_EQ(Force(FtpTask(server.Port())).ExitCode, 0) << Log().toStdString();
    const QString copies = server.Root() + "/backup/src";
    const QMap<QString, QByteArray> before = SourceTree();
    ASSERT_EQ(FilesBelow(copies), before);
    ChangeSources();
    const QMap<QString, QByteArray> after = SourceTree();

    // Cut after half of the big file: the data connection alone, the
    // control connection once (a reconnect may save the run), and the
    // control connection of every session (the server is lost for good).
    const struct {
        const char* what;
        QStringList relay;
    } cases[] = {
        {"data connection", {"--cut", "data", "--after", "1000000"}},
        {"control connection, once", {"--cut", "control", "--after", "1000000", "--sessions", "1"}},
        {"control connection, always", {"--cut", "control", "--after", "1000000"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CutRelay relay(server.Port(), c.relay);
        ASSERT_GT(relay.Port(), 0);
        const ProgramRun run = Force(FtpTask(relay.Port()));
        const QMap<QString, QByteArray> now = FilesBelow(copies);
        ExpectOnlyWholeCopies(copies, before, after);
        if (run.ExitCode == 0) {
            // Success is claimed only for a backup that is all there.
            for (const auto& [rel, data] : after.asKeyValueRange()) EXPECT_EQ(now.value(rel), data) << rel.toStdString();
        } else {
            EXPECT_TRUE(run.ExitCode == 4 || run.ExitCode == 5) << run.ExitCode;
            EXPECT_NE(now.value("sub/big.bin"), after.value("sub/big.bin"));
        }
        // A sound run afterwards leaves exactly the sources' copies.
        ASSERT_EQ(Force(FtpTask(server.Port())).ExitCode, 0) << Log().toStdString();
        EXPECT_EQ(FilesBelow(copies), after);
        StartOver(FtpTask(server.Port()), before);
    }
}

// A server away for a while in the middle of an upload: the client's own
// retries fail, the reconnect after them succeeds. The folder's later files
// must still go into their own server folder, not the one the new
// connection starts in, where they could take another file's copy's name.
TEST_F(FtpCutE2E, FilesAfterAReconnectStayInTheirFolder)
{
    PyFtpServer server({});
    ASSERT_GT(server.Port(), 0);
    ASSERT_EQ(Force(FtpTask(server.Port())).ExitCode, 0) << Log().toStdString();
    const QString base = server.Root() + "/backup";
    // A file in the base folder under the name of a later file of sub/.
    WriteAll(base + "/small.dat", "not a copy of the sources");
    ChangeSources();
    Write("src/sub/small.dat", "changed small file");
    StampSources();
    const QMap<QString, QByteArray> after = SourceTree();
    // How many connections the client's own retries make is the client's
    // business: every count that gets past them must end alike.
    for (const int refused : {5, 6, 7, 8}) {
        SCOPED_TRACE(refused);
        CutRelay relay(server.Port(), {"--cut", "control", "--after", "1000000", "--sessions", "1", "--refuse",
                                       QString::number(refused)});
        ASSERT_GT(relay.Port(), 0);
        const ProgramRun run = Force(FtpTask(relay.Port()));
        QMap<QString, QByteArray> outside = FilesBelow(base);
        outside.removeIf([](const auto& it) { return it.key().startsWith("src/"); });
        outside.remove(QStringLiteral("$TimeStamp.qxu"));
        EXPECT_EQ(outside, (QMap<QString, QByteArray>{{"small.dat", "not a copy of the sources"}}))
            << Log().toStdString();
        const QMap<QString, QByteArray> now = FilesBelow(base + "/src");
        EXPECT_EQ(now.value("sub/new.bin"), after.value("sub/new.bin")) << Log().toStdString();
        EXPECT_EQ(now.value("sub/small.dat"), after.value("sub/small.dat"));
        // Files that go up together are tried again on a new connection,
        // so the cut file may arrive after all: OK only when it did.
        if (run.ExitCode == 0)
            for (const auto& [rel, data] : after.asKeyValueRange()) EXPECT_EQ(now.value(rel), data) << rel.toStdString();
        else
            EXPECT_TRUE(run.ExitCode == 4 || run.ExitCode == 5) << run.ExitCode;
        // Back to the state before this run.
        ASSERT_EQ(Force(FtpTask(server.Port())).ExitCode, 0) << Log().toStdString();
        QFile::remove(base + "/src/sub/new.bin");
        QFile::remove(base + "/src/sub/small.dat");
        WriteAll(base + "/small.dat", "not a copy of the sources");
        StampSources();
    }
}

// A server that can be reached again but drops every session after a
// megabyte: the large file fails after its attempts and keeps its old
// copy, the smaller ones still arrive, and the run reports the failure.
TEST_F(FtpCutE2E, AConnectionBreakingInEveryUploadFailsThatFileAlone)
{
    PyFtpServer server({});
    ASSERT_GT(server.Port(), 0);
    ASSERT_EQ(Force(FtpTask(server.Port())).ExitCode, 0) << Log().toStdString();
    const QMap<QString, QByteArray> before = SourceTree();
    ChangeSources();
    const QMap<QString, QByteArray> after = SourceTree();
    CutRelay relay(server.Port(), {"--cut", "control", "--after", "1000000"});
    ASSERT_GT(relay.Port(), 0);
    const ProgramRun run = Force(FtpTask(relay.Port()));
    EXPECT_EQ(run.ExitCode, 4) << Log().toStdString();
    EXPECT_TRUE(Log().contains(QStringLiteral("sub/big.bin"))) << Log().toStdString();
    const QString copies = server.Root() + "/backup/src/";
    EXPECT_EQ(ReadAll(copies + "sub/big.bin"), before.value("sub/big.bin"));
    EXPECT_EQ(ReadAll(copies + "sub/new.bin"), after.value("sub/new.bin"));
    EXPECT_EQ(ReadAll(copies + "notes.txt"), after.value("notes.txt"));
}

// Over TLS the relay cannot follow the data connections, so it cuts the
// control connection after a number of the client's bytes: between the
// commands of an upload (before the transfer, before the rename, before the
// time is set). Every point must leave whole copies and a run that says so.
TEST_F(FtpCutE2E, ControlCutsAtManyPointsOverTlsLeaveWholeCopies)
{
    ASSERT_TRUE(TestCertificates::Get().ok);
    TlsVsFtpServer server;
    if (!server.SkipReason().isEmpty()) GTEST_SKIP() << server.SkipReason().toStdString();
    ASSERT_GT(server.Port(), 0);
    const QString pin = server.Pin();
    ASSERT_FALSE(pin.isEmpty());
    const auto task = [&](int port) {
        TTaskSettings t = FtpTask(port);
        UseTls(t, server, 2, pin);
        return t;
    };
    ASSERT_EQ(Force(task(server.Port())).ExitCode, 0) << Log().toStdString();
    const QString copies = server.Root() + "/backup/src";
    const QMap<QString, QByteArray> before = SourceTree();
    ChangeSources();
    const QMap<QString, QByteArray> after = SourceTree();

    bool brokeOne = false;
    for (const int bytes : {1500, 2500, 3500, 4500, 6000, 8000}) {
        SCOPED_TRACE(bytes);
        CutRelay relay(server.Port(), {"--cut", "control-bytes", "--after", QString::number(bytes)});
        ASSERT_GT(relay.Port(), 0);
        const ProgramRun run = Force(task(relay.Port()));
        ExpectOnlyWholeCopies(copies, before, after);
        if (run.ExitCode == 0) {
            const QMap<QString, QByteArray> now = FilesBelow(copies);
            for (const auto& [rel, data] : after.asKeyValueRange()) EXPECT_EQ(now.value(rel), data) << rel.toStdString();
        } else {
            brokeOne = true;
            EXPECT_TRUE(run.ExitCode == 2 || run.ExitCode == 4 || run.ExitCode == 5) << run.ExitCode;
        }
        ASSERT_EQ(Force(task(server.Port())).ExitCode, 0) << Log().toStdString();
        EXPECT_EQ(FilesBelow(copies), after);
        StartOver(task(server.Port()), before);
    }
    EXPECT_TRUE(brokeOne) << "no cut point broke a run";
}

}  // namespace
