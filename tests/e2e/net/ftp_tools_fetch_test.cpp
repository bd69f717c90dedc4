// A backup on an FTP server read for restore and verify: the files' data
// comes over several connections at once. What arrives is what the server
// holds, a file that cannot be read is named while the others still come,
// a cancel leaves nothing half written, and a server that takes one login
// at a time serves the same result.
#include "../restore_support.h"
#include "../../services/ftp_test_support.h"
#include "run/run_interfaces.h"
#include "tools/ftp_fetch.h"

#include <gtest/gtest.h>

#include <QDirIterator>

#include <algorithm>
#include <numeric>
#include <atomic>
#include <chrono>
#include <csignal>
#include <thread>

using namespace corvasta;
using namespace corvasta::testing;

namespace {

// A tree of many small files in folders, some empty, one large; every
// byte non-zero, so that a stand-in (all zeros) is told from data.
std::map<QString, QByteArray> LayTree(const QString& root, int files, int large)
{
    std::map<QString, QByteArray> laid;
    for (int i = 0; i < files; ++i) {
        const QString rel = QStringLiteral("d%1/s%2/f%3.bin").arg(i % 7).arg(i % 3).arg(i);
        laid[rel] = Contents(i, i % 11 == 0 ? 0 : 100 + (i * 397) % 9000);
    }
    laid[QStringLiteral("d3/large.bin")] = Contents(99, large);
    for (const auto& [rel, data] : laid) {
        const QString path = root + QLatin1Char('/') + rel;
        QDir().mkpath(QFileInfo(path).path());
        WriteAll(path, data);
    }
    return laid;
}

QStringList PartFiles(const QString& root)
{
    QStringList parts;
    QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString f = it.next();
        if (f.endsWith(QLatin1String(".part"))) parts << f;
    }
    return parts;
}

TFtpParams Settings(int port, const QString& dir)
{
    TFtpParams par;
    par.Host = QStringLiteral("127.0.0.1");
    par.Port = port;
    par.Username = QStringLiteral("anna");
    par.Password = QStringLiteral("s3cret");
    par.Directory = dir;
    par.ConnTimeout = 5000;
    par.ResponseTimeOut = 5000;
    return par;
}

class FtpFetchTree : public ::testing::Test {
protected:
    void SetUp() override { REQUIRE_SERVERS(); }

    QTemporaryDir local;
};

}  // namespace

// Through the built program: a restore of a tree of many files from the
// server gives the source, each file downloaded once, also where the server
// refuses a second login (the work then stays on one connection).
class FtpParallelRestoreE2E : public RestoreE2E {
protected:
    void SetUp() override
    {
        REQUIRE_SERVERS();
        RestoreE2E::SetUp();
    }
};

TEST_F(FtpParallelRestoreE2E, ATreeOfManyFilesComesWholeOnceEachAlsoFromAOneLoginServer)
{
    const std::map<QString, QByteArray> laid = LayTree(src + "/many", 300, 3 << 20);
    Backup([](TTaskSettings&) {});
    const struct {
        const char* what;
        QStringList options;
    } servers[] = {{"several logins", {}}, {"one login at a time", {"--max-logins", "1"}}};
    int n = 0;
    for (const auto& s : servers) {
        SCOPED_TRACE(s.what);
        const QString retrLog = Path(QStringLiteral("retr%1.log").arg(++n));
        PyFtpServer server(s.options + QStringList{"--retr-log", retrLog});
        ASSERT_GT(server.Port(), 0);
        ASSERT_EQ(QProcess::execute(QStringLiteral("cp"), {"-a", bk, server.Root() + "/bk"}), 0);
        const QString dest = Path(QStringLiteral("out%1").arg(n));
        const ProgramRun run = Restore(RestoreTask(
            QStringLiteral("DestDir=%1\nFtpBackup=1\nOverwrite=0\n[Ftp]\nHost=127.0.0.1\nPort=%2\nUsername=anna\n"
                           "Password=%3\nSubDir=/bk%4\nChangeNames=0\n")
                .arg(dest)
                .arg(server.Port())
                .arg(Stored(QStringLiteral("s3cret")), src)));
        ASSERT_EQ(run.ExitCode, 0) << run.Output.toStdString() << RestoreLog().toStdString();
        const auto want = Tree(src);
        ASSERT_NO_FATAL_FAILURE(ExpectContentsAndTimes(Tree(dest), want));
        QStringList fetched = QString::fromUtf8(ReadFile(retrLog)).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        const qsizetype all = fetched.size();
        fetched.removeDuplicates();
        EXPECT_EQ(all, fetched.size()) << "a file was downloaded twice";
        EXPECT_EQ(static_cast<qsizetype>(want.size()), all);
    }
}

// The tools through the built program with a temporary folder of the
// test's choosing, where the copy of the server's folder is made.
class FtpPooledToolsE2E : public FtpParallelRestoreE2E {
protected:
    void SetUp() override
    {
        FtpParallelRestoreE2E::SetUp();
        temp = Path(QStringLiteral("temp"));
        QDir().mkpath(temp);
    }

    QString FtpSection(int port, const QString& user = QStringLiteral("anna"), const QString& more = {}) const
    {
        return QStringLiteral("[Ftp]\nHost=127.0.0.1\nPort=%1\nUsername=%2\nPassword=%3\nSubDir=/bk%4\n"
                              "ChangeNames=0\n")
                   .arg(port)
                   .arg(user, Stored(QStringLiteral("s3cret")), src) +
               more;
    }

    ProgramRun Tool(const QString& verb, const QString& task, const std::function<void(QProcess&)>& started = {})
    {
        QFile::remove(Path(QStringLiteral("tool.log")));
        return RunProgram({QStringLiteral("/tempdir:") + temp, verb, task}, started);
    }
    QString ToolLog() const { return QString::fromUtf8(ReadFile(Path(QStringLiteral("tool.log")))); }

    QString RestoreInto(const QString& dest, const QString& ftp)
    {
        return ToolTask(QStringLiteral("Restore"), 131, QStringLiteral("tool.log"),
                        QStringLiteral("DestDir=%1\nFtpBackup=1\nOverwrite=0\n").arg(dest) + ftp,
                        QStringLiteral("r.rsj"));
    }
    QString VerifyAgainstSource(const QString& ftp)
    {
        return ToolTask(QStringLiteral("Verify"), 131, QStringLiteral("tool.log"),
                        QStringLiteral("FtpBackup=1\nOrigin=0\nDestDir=%1\n").arg(src) + ftp,
                        QStringLiteral("v.vfj"));
    }

    // The copies of server folders the runs left in the temporary folder.
    QStringList Stages() const
    {
        return QDir(temp).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).filter("ftp-");
    }

    QString temp;
};

// Several files are in flight at once (their part files seen side by side
// in the private copy), and the verify's verdicts are those of the data:
// the intact backup passes, exactly the files changed on the server fail.
TEST_F(FtpPooledToolsE2E, AVerifyReadsSeveralFilesAtOnceAndFindsExactlyTheChangedOnes)
{
    LayTree(src + "/many", 300, 0);
    QDir().mkpath(src + "/slow");
    for (int i = 0; i < 6; ++i) WriteAll(src + QStringLiteral("/slow/s%1.bin").arg(i), Contents(500 + i, 300000));
    Backup([](TTaskSettings&) {});
    PyFtpServer server({"--retr-rate", "300000"});
    ASSERT_GT(server.Port(), 0);
    ASSERT_EQ(QProcess::execute(QStringLiteral("cp"), {"-a", bk, server.Root() + "/bk"}), 0);
    const QString task = VerifyAgainstSource(FtpSection(server.Port()));

    int mostAtOnce = 0;
    int stageMode = -1;
    ProgramRun run = Tool(QStringLiteral("/verify"), task, [&](QProcess&) {
        WaitFor([&] {
            const QStringList stages = Stages();
            if (!stages.isEmpty() && stageMode < 0) stageMode = Mode(temp + "/" + stages.first()) & 0777;
            mostAtOnce = std::max(mostAtOnce, static_cast<int>(PartFiles(temp).size()));
            return mostAtOnce >= 2;
        });
    });
    EXPECT_EQ(run.ExitCode, 0) << run.Output.toStdString() << ToolLog().toStdString();
    EXPECT_GE(mostAtOnce, 2) << "one file at a time";
    EXPECT_EQ(stageMode, 0700);
    EXPECT_TRUE(Stages().isEmpty()) << Stages().join(' ').toStdString();

    // Same size and time, other bytes: only the data tells them apart.
    const QStringList changed{QStringLiteral("many/d2/s0/f9.bin"), QStringLiteral("slow/s4.bin")};
    for (const QString& rel : changed) {
        const QString copy = server.Root() + "/bk" + src + "/" + rel;
        const int64_t time = MTime(copy);
        QByteArray data = ReadAll(copy);
        data[data.size() / 2] = static_cast<char>(data[data.size() / 2] ^ 0x5a);
        WriteAll(copy, data);
        SetMTime(copy, time);
    }
    run = Tool(QStringLiteral("/verify"), task);
    EXPECT_EQ(run.ExitCode, 4) << ToolLog().toStdString();
    const QString log = ToolLog();
    for (const QString& rel : changed)
        EXPECT_TRUE(log.contains(QStringLiteral("Verification failed: ") + rel)) << log.toStdString();
    // Each error once in the run's lines; the summary repeats them.
    EXPECT_EQ(log.count(QStringLiteral("*** (")), 2) << log.toStdString();
}

// vsftpd over explicit TLS, as a user's server would be: a restore and a
// verify of a few hundred files give the source and no difference.
TEST_F(FtpPooledToolsE2E, FromVsftpdOverTlsARestoreGivesTheSourceAndAVerifyPasses)
{
    ASSERT_TRUE(TestCertificates::Get().ok);
    LayTree(src + "/many", 300, 2 << 20);
    Backup([](TTaskSettings&) {});
    TlsVsFtpServer server;
    if (!server.SkipReason().isEmpty()) GTEST_SKIP() << server.SkipReason().toStdString();
    ASSERT_GT(server.Port(), 0);
    ASSERT_EQ(QProcess::execute(QStringLiteral("cp"), {"-a", bk, server.Root() + "/bk"}), 0);
    server.Adopt(server.Root() + "/bk");
    const QString ftp = FtpSection(server.Port(), server.User(),
                                   QStringLiteral("UseFTPS=2\nFingerprint=%1\n").arg(TlsVsFtpServer::Pin()));

    const QString dest = Path(QStringLiteral("out"));
    ProgramRun run = Tool(QStringLiteral("/restore"), RestoreInto(dest, ftp));
    ASSERT_EQ(run.ExitCode, 0) << run.Output.toStdString() << ToolLog().toStdString();
    ASSERT_NO_FATAL_FAILURE(ExpectContentsAndTimes(Tree(dest), Tree(src)));
    run = Tool(QStringLiteral("/verify"), VerifyAgainstSource(ftp));
    EXPECT_EQ(run.ExitCode, 0) << run.Output.toStdString() << ToolLog().toStdString();
    EXPECT_TRUE(Stages().isEmpty()) << Stages().join(' ').toStdString();
}

// A copy the server will not give among many fetched at once: the run
// says which and why where the user sees it, restores the others, and
// leaves no copy of the server's folder behind.
TEST_F(FtpPooledToolsE2E, ACopyTheServerRefusesIsNamedWithItsReplyWhereTheUserSeesIt)
{
    LayTree(src + "/many", 300, 0);
    Backup([](TTaskSettings&) {});
    PyFtpServer server({"--fault", "no-retr:f150.bin"});
    ASSERT_GT(server.Port(), 0);
    ASSERT_EQ(QProcess::execute(QStringLiteral("cp"), {"-a", bk, server.Root() + "/bk"}), 0);
    const QString dest = Path(QStringLiteral("out"));
    const ProgramRun run = Tool(QStringLiteral("/restore"), RestoreInto(dest, FtpSection(server.Port())));
    EXPECT_EQ(run.ExitCode, 4) << run.Output.toStdString();
    EXPECT_TRUE(ToolLog().contains(QStringLiteral("(304 files restored)"))) << ToolLog().toStdString();
    const QString named = QStringLiteral("/bk%1/many/d3/s0/f150.bin: ").arg(src);
    for (const QString& told : {run.Output, ToolLog()}) {
        EXPECT_TRUE(told.contains(named)) << told.toStdString();
        EXPECT_TRUE(told.contains(QStringLiteral("Permission denied"))) << told.toStdString();
    }
    EXPECT_TRUE(Stages().isEmpty()) << Stages().join(' ').toStdString();
}

// A stop while files are coming ends the run as cancelled at once: no
// restored file, no copy of the server's folder left.
TEST_F(FtpPooledToolsE2E, AStopWhileFilesAreComingCancelsTheRestore)
{
    QDir().mkpath(src + "/big");
    for (int i = 0; i < 8; ++i) WriteAll(src + QStringLiteral("/big/b%1.bin").arg(i), Contents(700 + i, 400000));
    Backup([](TTaskSettings&) {});
    PyFtpServer server({"--retr-rate", "100000"});
    ASSERT_GT(server.Port(), 0);
    ASSERT_EQ(QProcess::execute(QStringLiteral("cp"), {"-a", bk, server.Root() + "/bk"}), 0);
    const QString dest = Path(QStringLiteral("out"));
    bool sawData = false;
    const ProgramRun run = Tool(QStringLiteral("/restore"), RestoreInto(dest, FtpSection(server.Port())), [&](QProcess& p) {
        sawData = WaitFor([&] {
            for (const QString& part : PartFiles(temp))
                if (QFileInfo(part).size() > 0) return true;
            return false;
        });
        WaitFor([&] { return CatchesSignal(p.processId(), SIGTERM); });
        ::kill(static_cast<pid_t>(p.processId()), SIGTERM);
    });
    ASSERT_TRUE(sawData);
    EXPECT_EQ(run.ExitCode, 5) << run.Output.toStdString() << ToolLog().toStdString();
    EXPECT_TRUE(ToolLog().contains(QStringLiteral("Canceled by user"))) << ToolLog().toStdString();
    EXPECT_FALSE(QFileInfo::exists(dest));
    EXPECT_TRUE(Stages().isEmpty()) << Stages().join(' ').toStdString();
}

// A file the server will not give, in the middle of the list: it is named
// with the server's reason, not as a lost connection, and loses its
// stand-in (nothing may take its zeros for data), while every other file
// still arrives whole; nothing under a part name stays. Whoever watches is
// told of every file as it ends, the refused one too, by its address.
TEST_F(FtpFetchTree, AFileTheServerRefusesIsNamedAndTheOthersArrive)
{
    PyFtpServer server({"--fault", "no-retr:f150.bin"});
    ASSERT_GT(server.Port(), 0);
    const auto laid = LayTree(server.Root() + "/t", 300, 1 << 20);
    TFtpOutcome outcome;
    std::vector<int> dones, totals;
    QStringList told;
    const TFtpFetchProgress progress = [&](int done, int total, const QString& address) {
        dones.push_back(done);
        totals.push_back(total);
        if (!address.isEmpty()) told << address;
    };
    EXPECT_TRUE(FetchFtpTree(Settings(server.Port(), "/t"), local.path(), true, {}, nullptr, outcome, progress))
        << outcome.Error.toStdString();
    std::vector<int> counted(laid.size() + 1);
    std::iota(counted.begin(), counted.end(), 0);
    EXPECT_EQ(dones, counted);
    EXPECT_EQ(totals, std::vector<int>(laid.size() + 1, static_cast<int>(laid.size())));
    QStringList addresses;
    for (const auto& [rel, data] : laid)
        addresses << QStringLiteral("ftp://127.0.0.1:%1/t/%2").arg(server.Port()).arg(rel);
    told.sort();
    addresses.sort();
    EXPECT_EQ(told, addresses);
    EXPECT_FALSE(outcome.Lost);
    ASSERT_EQ(outcome.Refused.size(), 1u);
    EXPECT_EQ(outcome.Refused[0].Local, local.filePath(QStringLiteral("d3/s0/f150.bin")));
    EXPECT_TRUE(outcome.Refused[0].Text.startsWith(QStringLiteral("/t/d3/s0/f150.bin: ")))
        << outcome.Refused[0].Text.toStdString();
    EXPECT_TRUE(outcome.Refused[0].Text.contains(QStringLiteral("Permission denied")))
        << outcome.Refused[0].Text.toStdString();
    for (const auto& [rel, data] : laid) {
        const QString path = local.filePath(rel);
        if (rel.endsWith(QLatin1String("/f150.bin"))) EXPECT_FALSE(QFileInfo::exists(path)) << "its stand-in stayed";
        else EXPECT_EQ(data, ReadAll(path)) << rel.toStdString();
    }
    EXPECT_TRUE(PartFiles(local.path()).isEmpty()) << PartFiles(local.path()).join(' ').toStdString();
}

// A cancel while files are coming cuts them: the fetch says so, no part
// file stays, and every file is either whole or still its stand-in, never
// the start of its data.
TEST_F(FtpFetchTree, ACancelMidWayLeavesNoPartFileAndNoHalfFile)
{
    PyFtpServer server({"--retr-rate", "200000"});
    ASSERT_GT(server.Port(), 0);
    std::map<QString, QByteArray> laid;
    for (int i = 0; i < 10; ++i) {
        const QString rel = QStringLiteral("big%1.bin").arg(i);
        laid[rel] = Contents(i, 400000 + i * 1000);
    }
    QDir().mkpath(server.Root() + "/t");
    for (const auto& [rel, data] : laid) WriteAll(server.Root() + "/t/" + rel, data);
    TRunControl control;
    std::atomic<bool> stop{false}, sawPart{false};
    std::thread canceller([&] {
        // Once some data is on its way.
        while (!stop.load()) {
            for (const QString& part : PartFiles(local.path()))
                if (QFileInfo(part).size() > 0) sawPart.store(true);
            if (sawPart.load()) {
                control.Cancel();
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });
    TFtpOutcome outcome;
    const auto started = std::chrono::steady_clock::now();
    const bool fetched = FetchFtpTree(Settings(server.Port(), "/t"), local.path(), true, {}, &control, outcome);
    const auto took = std::chrono::steady_clock::now() - started;
    stop.store(true);
    canceller.join();
    ASSERT_TRUE(sawPart.load());
    EXPECT_FALSE(fetched);
    EXPECT_FALSE(outcome.Lost);
    EXPECT_EQ("Canceled by user", outcome.Error.toStdString());
    // At the server's pace the whole would take several seconds.
    EXPECT_LT(took, std::chrono::seconds(3));
    EXPECT_TRUE(PartFiles(local.path()).isEmpty()) << PartFiles(local.path()).join(' ').toStdString();
    int standIns = 0;
    for (const auto& [rel, data] : laid) {
        const QByteArray got = ReadAll(local.filePath(rel));
        if (got == QByteArray(data.size(), '\0')) ++standIns;
        else EXPECT_EQ(data, got) << rel.toStdString();
    }
    EXPECT_GT(standIns, 0);
}
