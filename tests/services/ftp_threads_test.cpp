/*
 * Runs the upload, download and compare threads against live FTP servers on this machine and
 * checks their error codes, the bytes they produce and the files they leave behind. A test writes
 * a source with WriteFile, gets a client from Connected and lends it to one worker after another.
 * RunWorker starts each, waits, and hands back its code. What reached the server is read straight
 * from its root folder on disk, so a mistake in the client cannot hide itself. Only the parallel
 * test runs two workers at once, and there each has a client of its own.
 */
#include "services/ftp_threads.h"

#include "engine/restore_threads.h"
#include "ftp_test_support.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>

#include <sys/stat.h>
#include <utime.h>

using namespace corvasta;
using namespace corvasta::testing;

namespace {

constexpr int Block = 64 * 1024;
constexpr uint32_t SourceTime = 1600000000;  // 2020-09-13

// Bytes deflate cannot shrink: packed copies stay as large as the file.
QByteArray PatternOf(int size, int seed = 0)
{
    // The generator is seeded with a fixed number, so a size and seed give the same bytes on every
    // run, and files with different seeds can be told apart.
    QRandomGenerator random(static_cast<quint32>(seed + 1));
    QByteArray b(size, '\0');
    for (int i = 0; i < size; ++i) b[i] = static_cast<char>(random.bounded(256));
    return b;
}

std::shared_ptr<TEncryption> Password(const char* text = "correct horse")
{
    // Each call builds a new object, so a reader given its own Password() can only succeed from
    // the text and the copy, not from state the writer left behind.
    return std::make_shared<TEncryption>(PasswordBytes(QString::fromUtf8(text)), 3, Block);
}

std::unique_ptr<TExtFtp> Connected(int port, const QString& user = "anna", int secure = 0)
{
    auto ftp = TestFtpClient(port, secure, user);
    // The result is not looked at here. A test that needs the connection asserts Connected()
    // itself.
    ftp->DoConnect(1);
    return ftp;
}

void WriteFile(const QString& path, const QByteArray& data, uint32_t unixTime = SourceTime)
{
    WriteAll(path, data);
    // The time is set after WriteAll has closed the file, because a later write would replace it
    // with the current time.
    const utimbuf times{static_cast<time_t>(unixTime), static_cast<time_t>(unixTime)};
    utime(path.toLocal8Bit().constData(), &times);
}

EngineError RunWorker(TCopyThread& worker)
{
    worker.Start();
    EXPECT_TRUE(worker.WaitUntilDone());
    return worker.ErrorCode();
}

QStringList FilesIn(const QString& dir)
{
    // Hidden and system files are listed too, so a leftover under a dot name is seen. Folders are
    // not. The list comes sorted by name, and the expected lists rely on that order.
    return QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::System);
}

// One way of storing a copy. The name becomes part of the test's name, so it must be unique and
// hold only letters, digits and underscores. The password is a field of its own because the
// options do not say whether a copy is encrypted.
struct Form {
    const char* name;
    TCopyOptions options;
    bool password;
};

}  // namespace

enum class ThreadServer { pyftpdlib, vsftpdTls };

class FtpThreadForms : public ::testing::TestWithParam<std::tuple<Form, ThreadServer>> {};

// Each form goes up (read back), comes down and compares; the server copy is
// the same format a local backup holds, so the local restore reads it too.
TEST_P(FtpThreadForms, UploadDownloadCompare)
{
    REQUIRE_SERVERS();
    const Form f = std::get<0>(GetParam());
    // coCompress means gzip only without coZipCompress. With both set, as in zip_deflated, gzip is
    // false and zip is true.
    const bool gzip = f.options.Contains(coCompress) && !f.options.Contains(coZipCompress);
    const bool zip = f.options.Contains(coZipCompress);
    std::unique_ptr<ScriptFtpServer> started;
    if (std::get<1>(GetParam()) == ThreadServer::pyftpdlib)
        started = std::make_unique<PyFtpServer>(QStringList{});
    else
        started = std::make_unique<VsFtpServer>(QStringList{"--cert", TestCertificates::Get().serverCert, "--key",
                                                            TestCertificates::Get().serverKey});
    const ScriptFtpServer& server = *started;
    // Only a server that gave a reason skips the test. One that failed to start has no reason and
    // port 0, so the connection check below fails instead.
    if (!server.SkipReason().isEmpty()) GTEST_SKIP() << server.SkipReason().toStdString();
    // TLS with the session reused on every data connection where the
    // server offers it.
    auto ftp = Connected(server.Port(), server.User(), started->User() == "anna" ? 0 : 2);
    ASSERT_TRUE(ftp->Connected()) << ftp->IndyError().toStdString();
    // The downloads and compares below name just "copy", so they need the client's current folder
    // to be /backup by then.
    ASSERT_TRUE(ftp->ForceDir("backup"));
    QTemporaryDir local;
    const QString source = local.filePath("source.bin");
    // Above the limit where downloaded packed copies are staged in files.
    const QByteArray data = PatternOf(1500000);
    // 1500000 bytes are 22 blocks of 65536 and a rest of 58208, so the size is not a multiple of
    // Block.
    WriteFile(source, data);
    const auto enc = f.password ? Password() : nullptr;

    TWriteFtpThread up(*ftp, source, "/backup", "copy", enc, f.options + coVerify, Block);
    // The staging folder is the one holding the source and the results, so the listing at the end
    // of the test shows any staged file that was not removed.
    up.SetTempDir(local.filePath("."));
    int64_t reported = 0;
    // Keeps the last positive count reported for acFtpWrite; reports of other actions, such as
    // reading back, do not overwrite it.
    up.SetOnProgress([&](TFileAction a, int64_t n, bool) {
        if (a == acFtpWrite && n > 0) reported = n;
    });
    ASSERT_EQ(0, RunWorker(up)) << std::hex << up.ErrorCode() << " " << up.SysErrorMsg().toStdString();
    const QByteArray onServer = ReadAll(server.Root() + "/backup/copy");
    // A zip upload gives the unpacked size, 1500000, as DestSize, the other forms the size of the
    // copy on the server. The progress count is the stored size in every form.
    EXPECT_EQ(zip ? data.size() : onServer.size(), up.DestSize());
    EXPECT_EQ(onServer.size(), reported);
    // Only the plain form has neither options nor a password, so only its copy must equal the
    // source byte for byte.
    if (f.options.Bits == 0 && !f.password) EXPECT_EQ(data, onServer);
    else EXPECT_NE(data, onServer);
    EXPECT_EQ(QStringList{"copy"}, FilesIn(server.Root() + "/backup"));

    // The same bytes through the local restore.
    const QString viaDisk = local.filePath("restored-locally");
    std::unique_ptr<TCopyThread> reader;
    // The order matters: the zip and gzip readers take the password themselves, so TDecryptThread
    // is left for copies that are encrypted but not packed. A plain copy gets no reader.
    if (zip) reader = std::make_unique<TUnZipThread>(server.Root() + "/backup/copy", viaDisk, enc ? Password() : nullptr, Block);
    else if (gzip) reader = std::make_unique<TGUnZipThread>(server.Root() + "/backup/copy", viaDisk, enc ? Password() : nullptr, Block);
    else if (f.password) reader = std::make_unique<TDecryptThread>(server.Root() + "/backup/copy", viaDisk, Password(), Block);
    if (reader) {
        EXPECT_EQ(0, RunWorker(*reader)) << std::hex << reader->ErrorCode();
        EXPECT_EQ(data, ReadAll(viaDisk));
    }

    // Down again over an older file of the same name.
    const QString dest = local.filePath("restored.bin");
    WriteAll(dest, "older contents");
    TReadFtpThread down(*ftp, "copy", dest, onServer.size(), enc ? Password() : nullptr, gzip, zip, Block);
    down.SetTempDir(local.filePath("."));
    ASSERT_EQ(0, RunWorker(down)) << std::hex << down.ErrorCode() << " " << down.SysErrorMsg().toStdString();
    EXPECT_EQ(data, ReadAll(dest));
    // The time comes out of the copy itself. Gzip and encrypted copies give back the exact second;
    // a plain one has no place for it and gives 0.
    if (zip) EXPECT_NEAR(SourceTime, down.ModTime(), 2);  // DOS time: two seconds
    else if (gzip || f.password) EXPECT_EQ(SourceTime, down.ModTime());
    else EXPECT_EQ(0u, down.ModTime());

    TCompareFtpThread same(*ftp, "copy", source, onServer.size(), enc ? Password() : nullptr, gzip, zip, Block);
    EXPECT_EQ(0, RunWorker(same)) << std::hex << same.ErrorCode();
    QByteArray changed = data;
    // One bit changes at offset 700000, in the eleventh block. Length and file time stay the same,
    // so only comparing the contents can find it.
    changed[700000] = static_cast<char>(changed[700000] ^ 1);
    WriteFile(source, changed);
    TCompareFtpThread other(*ftp, "copy", source, onServer.size(), enc ? Password() : nullptr, gzip, zip, Block);
    EXPECT_EQ(errContent, RunWorker(other) & errNumberMask) << std::hex << other.ErrorCode();
    // The first 1000 bytes still match, so the difference to be told is the length.
    WriteFile(source, data.left(1000));
    TCompareFtpThread shorter(*ftp, "copy", source, onServer.size(), enc ? Password() : nullptr, gzip, zip, Block);
    EXPECT_EQ(errSize, RunWorker(shorter) & errNumberMask) << std::hex << shorter.ErrorCode();

    // Nothing staged is left behind, and the client is the owner's again.
    QStringList expected{"restored.bin", "source.bin"};
    // '-' sorts before '.', so restored-locally comes first. The plain form had no local reader
    // and never made that file.
    if (reader) expected.prepend("restored-locally");
    EXPECT_EQ(expected, FilesIn(local.path()));
    EXPECT_TRUE(ftp->GetFileList());
}

// Seven forms on two servers make 14 tests, named for example gzip and gzip_vsftpd_tls.
INSTANTIATE_TEST_SUITE_P(Forms, FtpThreadForms,
                         ::testing::Combine(::testing::Values(Form{"plain", {}, false},
                                           Form{"gzip", {coCompress}, false},
                                           Form{"gzip_encrypted", {coCompress}, true},
                                           Form{"encrypted", {}, true},
                                           Form{"zip_stored", {coZipCompress}, false},
                                           Form{"zip_deflated", {coZipCompress, coCompress}, false},
                                           Form{"zip_encrypted", {coZipCompress}, true}),
                                            ::testing::Values(ThreadServer::pyftpdlib, ThreadServer::vsftpdTls)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) +
                                    (std::get<1>(info.param) == ThreadServer::pyftpdlib ? "" : "_vsftpd_tls");
                         });

// A download that fails or is cancelled leaves the file that was there as it
// was, and nothing under another name beside it.
TEST(FtpThreadFaults, FailedAndCancelledDownloadsKeepTheLocalFile)
{
    REQUIRE_SERVERS();
    PyFtpServer server({});
    auto ftp = Connected(server.Port());
    ASSERT_TRUE(ftp->Connected());
    QTemporaryDir local;
    const QString source = local.filePath("source.bin");
    WriteFile(source, PatternOf(200000));
    TWriteFtpThread gze(*ftp, source, "/", "copy.gze", Password(), {coCompress}, Block);
    ASSERT_EQ(0, RunWorker(gze));
    TWriteFtpThread enc(*ftp, source, "/", "copy.enc", Password(), {}, Block);
    ASSERT_EQ(0, RunWorker(enc));
    // Put on the server's disk directly, as this test needs no upload of it.
    WriteAll(server.Root() + "/big.bin", PatternOf(30000000, 3));

    QTemporaryDir target;
    const QString keep = target.filePath("keep.bin");
    const QByteArray old("the file the user has");
    WriteAll(keep, old);
    const auto code = [&](TReadFtpThread& t) {
        // Staging goes to another folder than the target, so the last listing of target shows only
        // what was put beside keep.bin.
        t.SetTempDir(local.path());
        return RunWorker(t);
    };
    TReadFtpThread missing(*ftp, "none.bin", keep, -1, nullptr, false, false, Block);
    EXPECT_TRUE(IsEngineError(code(missing))) << std::hex << missing.ErrorCode();
    TReadFtpThread wrongPassword(*ftp, "copy.enc", keep, -1, Password("wrong"), false, false, Block);
    EXPECT_EQ(errDecrypt, code(wrongPassword) & 0xFF) << std::hex << wrongPassword.ErrorCode();
    TReadFtpThread gzWrongPassword(*ftp, "copy.gze", keep, -1, Password("wrong"), true, false, Block);
    EXPECT_EQ(errDecrypt, code(gzWrongPassword) & 0xFF) << std::hex << gzWrongPassword.ErrorCode();
    // An encrypted gzip copy with no password object at all.
    TReadFtpThread noPassword(*ftp, "copy.gze", keep, -1, nullptr, true, false, Block);
    EXPECT_EQ(EngineError(errActGunzip | errError) | errDecrypt, code(noPassword)) << std::hex << noPassword.ErrorCode();
    // The server's file is not what it listed.
    TReadFtpThread shortened(*ftp, "big.bin", keep, 30000001, nullptr, false, false, Block);
    // The size given is 30000001 while the file has 30000000 bytes; a single missing byte must be
    // an error.
    EXPECT_EQ(EngineError(errActCopy | errError) | errSize, code(shortened)) << std::hex << shortened.ErrorCode();

    TReadFtpThread cancelled(*ftp, "big.bin", keep, 30000000, nullptr, false, false, Block);
    cancelled.SetOnProgress([&](TFileAction a, int64_t n, bool) {
        // Cancels from inside the transfer after some 2 of 30 million bytes, when most of the file
        // is still to come.
        if (a == acFtpRead && n > 2000000) cancelled.Cancel();
    });
    EXPECT_TRUE(IsUserBreak(code(cancelled))) << std::hex << cancelled.ErrorCode();

    // Checked once after all six downloads, each of which had keep.bin as its destination.
    EXPECT_EQ(old, ReadAll(keep));
    EXPECT_EQ(QStringList{"keep.bin"}, FilesIn(target.path()));
    // The client serves the owner again after all that.
    TMemoryStream back;
    EXPECT_EQ(0, ftp->Fill("copy.enc", back)) << ftp->IndyError().toStdString();
}

TEST(FtpThreadFaults, CancelledAndUnconnectedUploads)
{
    REQUIRE_SERVERS();
    QTemporaryDir local;
    const QString source = local.filePath("source.bin");
    WriteFile(source, PatternOf(30000000, 5));
    {
        PyFtpServer server({});
        auto ftp = Connected(server.Port());
        TWriteFtpThread up(*ftp, source, "/", "copy.bin", nullptr, {}, Block);
        up.SetOnProgress([&](TFileAction a, int64_t n, bool) {
            if (a == acFtpWrite && n > 2000000) up.Cancel();
        });
        // A cancel carries the action without errError, while the failed upload below carries
        // both.
        EXPECT_EQ(EngineError(errActCopy) | errUserBreak, RunWorker(up)) << std::hex << up.ErrorCode();
        EXPECT_EQ(QStringList(), FilesIn(server.Root()));
    }
    // The server went away for good: the gzip upload says so.
    std::unique_ptr<TExtFtp> ftp;
    {
        // Leaving this block ends the server process, as its destructor waits for the exit or
        // kills it. The client is declared outside and so outlives its server.
        PyFtpServer server({});
        ftp = Connected(server.Port());
        ASSERT_TRUE(ftp->Connected());
    }
    WriteFile(source, PatternOf(1000));
    TWriteFtpThread up(*ftp, source, "/", "copy.gz", nullptr, {coCompress}, Block);
    EXPECT_EQ(EngineError(errActGzip | errError) | errFtpConnect, RunWorker(up)) << std::hex << up.ErrorCode();
}

// Parallel transfers with one temporary folder each stage their own data.
TEST(FtpThreadFaults, ParallelDownloadsShareNoStaging)
{
    REQUIRE_SERVERS();
    PyFtpServer server({});
    QTemporaryDir local, temp;
    std::vector<QByteArray> data;
    for (int i = 0; i < 2; ++i) {
        // Seeds 11 and 12 give different data, so mixed-up staging would show in the contents. The
        // bytes do not shrink, which keeps the packed copies above the limit for staging in files.
        data.push_back(PatternOf(2500000, 11 + i));
        const QString name = local.filePath(QStringLiteral("s%1").arg(i));
        WriteFile(name, data.back());
        auto ftp = Connected(server.Port());
        TWriteFtpThread up(*ftp, name, "/", QStringLiteral("c%1.gz").arg(i), nullptr, {coCompress}, Block);
        ASSERT_EQ(0, RunWorker(up));
    }
    auto a = Connected(server.Port());
    auto b = Connected(server.Port());
    const auto sizeOf = [&](int i) { return QFileInfo(server.Root() + QStringLiteral("/c%1.gz").arg(i)).size(); };
    TReadFtpThread ra(*a, "c0.gz", local.filePath("r0"), sizeOf(0), nullptr, true, false, Block);
    TReadFtpThread rb(*b, "c1.gz", local.filePath("r1"), sizeOf(1), nullptr, true, false, Block);
    // Both are started before either is waited for; RunWorker would run them one after the other.
    for (TReadFtpThread* t : {&ra, &rb}) {
        t->SetTempDir(temp.path());
        t->SetSynchronizedProgress(false);  // both run at once
        t->Start();
    }
    ASSERT_TRUE(ra.WaitUntilDone());
    ASSERT_TRUE(rb.WaitUntilDone());
    EXPECT_EQ(0, ra.ErrorCode());
    EXPECT_EQ(0, rb.ErrorCode());
    EXPECT_EQ(data[0], ReadAll(local.filePath("r0")));
    EXPECT_EQ(data[1], ReadAll(local.filePath("r1")));
    // The results went to local, so whatever is found in temp would be a staged file left over.
    EXPECT_EQ(QStringList(), FilesIn(temp.path()));
}
