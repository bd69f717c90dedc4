#include "engine/engine_codes.h"
#include "foundation/date_format.h"
#include "foundation/stream.h"
#include "services/ext_ftp.h"
#include "ftp_test_support.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFileInfo>

#include <iostream>

using namespace corvasta;
using namespace corvasta::testing;

namespace {

enum class Server { pyftpdlib, vsftpd };

struct Mode {
    const char* name;
    int secure;       // client's SecureTransfer
    bool serverTls;   // server offers TLS
    bool passive;
    Server server = Server::pyftpdlib;
    bool clientCertificate = false;  // the server demands one, with its key under a password
};

int Code(int32_t number)
{
    return static_cast<int32_t>(errError) | number;
}

QByteArray Pattern(int size)
{
    QByteArray b(size, '\0');
    for (int i = 0; i < size; ++i) b[i] = static_cast<char>((i * 131 + i / 7) & 0xFF);
    return b;
}

std::unique_ptr<TExtFtp> Client(int port, int secure, const QString& log = {}, const QString& user = "anna")
{
    auto ftp = TestFtpClient(port, secure, user);
    if (!log.isEmpty()) {
        ftp->SetLogname(log);
        ftp->SetWriteLogFile(true);
    }
    return ftp;
}

QStringList ServerOptions(bool tls, bool required = true)
{
    if (!tls) return {};
    QStringList o{"--cert", TestCertificates::Get().serverCert, "--key", TestCertificates::Get().serverKey};
    if (required) o << "--tls-required";
    return o;
}

std::unique_ptr<ScriptFtpServer> StartServer(const Mode& m)
{
    if (m.server == Server::pyftpdlib) return std::make_unique<PyFtpServer>(ServerOptions(m.serverTls));
    const auto& certs = TestCertificates::Get();
    QStringList o;
    if (m.serverTls) o << "--cert" << certs.serverCert << "--key" << certs.serverKey;
    if (m.secure == 3) o << "--implicit";
    if (m.clientCertificate) o << "--client-ca" << certs.clientCert;
    return std::make_unique<VsFtpServer>(o);
}

}  // namespace

class FtpModes : public ::testing::TestWithParam<Mode> {};

// The whole round of operations a backup, restore and clean-up make, in
// every TLS mode the server side can offer and both data connection modes.
TEST_P(FtpModes, FoldersListingsTransfersTimes)
{
    REQUIRE_SERVERS();
    const Mode m = GetParam();
    const auto started = StartServer(m);
    const ScriptFtpServer& server = *started;
    if (!server.SkipReason().isEmpty()) GTEST_SKIP() << server.SkipReason().toStdString();
    ASSERT_GT(server.Port(), 0);
    QTemporaryDir tmp;
    const QString logName = tmp.filePath("QxFtp.log");
    // The protocol log tells what a server did not like.
    const std::shared_ptr<void> showLog(nullptr, [&](void*) {
        if (HasFailure()) std::cerr << ReadAll(logName).toStdString();
    });
    auto ftp = Client(server.Port(), m.secure, logName, server.User());
    ftp->SetPassive(m.passive);
    if (m.clientCertificate) {
        TTlsOptions tls;
        tls.CaFile = TestCertificates::Get().ca;
        tls.CertFile = TestCertificates::Get().clientCert;
        tls.KeyFile = TestCertificates::Get().clientKey;
        tls.KeyPassword = "KeyPw";
        ftp->SetTls(tls);
    }
    ASSERT_TRUE(ftp->DoConnect(1)) << ftp->IndyError().toStdString();
    EXPECT_EQ(m.serverTls && m.secure > 0, ftp->IsTls());
    EXPECT_EQ(ftp->IsTls(), ftp->DataProtected());
    EXPECT_EQ("/", ftp->RemoteDir());

    // Folders: a three-level path, created where missing, and back up.
    QDir().mkpath(server.Root() + "/a");
    server.Adopt(server.Root() + "/a");
    ASSERT_TRUE(ftp->ForceDir("a/b/c"));
    EXPECT_EQ(3, ftp->DCount());
    EXPECT_EQ("/a/b/c", ftp->CurrentDir());
    EXPECT_TRUE(QFileInfo(server.Root() + "/a/b/c").isDir());

    // Upload, non-ASCII name included, and list with sizes and times.
    const QByteArray data = Pattern(300000);
    for (const QString& name : {QStringLiteral("data.bin"), QStringLiteral("Grüße ÄÖ.txt")}) {
        TMemoryStream src(data);
        ASSERT_EQ(0, ftp->Flush(src, name, false)) << name.toStdString() << " " << ftp->IndyError().toStdString();
        EXPECT_EQ(data, ReadAll(server.Root() + "/a/b/c/" + name)) << name.toStdString();
    }
    // Nothing of the staging names stays behind.
    EXPECT_EQ(2u, QDir(server.Root() + "/a/b/c").entryList(QDir::Files | QDir::Hidden).size());
    ASSERT_TRUE(ftp->GetFileList());
    EXPECT_EQ(300000, ftp->GetSize("data.bin"));
    EXPECT_EQ(300000, ftp->GetSize(QStringLiteral("Grüße ÄÖ.txt")));
    const TDateTime listed = ftp->GetTimeStamp("data.bin");
    const TDateTime now = UtcToLocalDateTime(QDateTime::currentSecsSinceEpoch() / 86400.0 + 25569.0);
    EXPECT_NEAR(now, listed, 120.0 / 86400);

    // Times set and read back (MFMT; MDTM read with the UTC rule).
    const TDateTime stamp = EncodeDateTime(2021, 6, 15, 10, 30, 0, 0);
    ASSERT_TRUE(ftp->SetTimeStamp("data.bin", stamp)) << ftp->IndyError().toStdString();
    EXPECT_NEAR(stamp, ftp->GetModTime("data.bin"), 1.5 / 86400);
    ftp->GetFileList();
    EXPECT_EQ(2, ftp->CheckTimeStamp("data.bin", stamp, 2));

    // Download into a stream that already holds something: the file's data
    // follows it, and the stream stands at the start of the download.
    TMemoryStream dest(QByteArray("head"));
    dest.SetPosition(4);
    ASSERT_EQ(0, ftp->Fill("data.bin", dest));
    EXPECT_EQ(QByteArray("head") + data, dest.Data());
    EXPECT_EQ(4, dest.Position());

    // Rename and delete.
    ASSERT_TRUE(ftp->RenameFile("data.bin", "renamed.bin", true));
    EXPECT_TRUE(QFile::exists(server.Root() + "/a/b/c/renamed.bin"));
    EXPECT_EQ(0, ftp->DeleteExistingFile("missing.bin"));
    EXPECT_EQ(1, ftp->DeleteExistingFile("renamed.bin"));
    EXPECT_FALSE(QFile::exists(server.Root() + "/a/b/c/renamed.bin"));

    // Tree delete from the login folder.
    ASSERT_TRUE(ftp->ForceDirUp());
    EXPECT_EQ("/", ftp->CurrentDir());
    int files = 0;
    ASSERT_TRUE(ftp->DeleteTree("a", true, files));
    EXPECT_EQ(1, files);
    EXPECT_FALSE(QFileInfo::exists(server.Root() + "/a"));
    EXPECT_EQ("/", ftp->CurrentDir());
    ftp->Disconnect();

    const QByteArray log = ReadAll(logName);
    EXPECT_TRUE(log.contains("Connection to FTP server: 127.0.0.1"));
    EXPECT_TRUE(log.contains("PASS ***"));
    EXPECT_FALSE(log.contains("s3cret"));
}

INSTANTIATE_TEST_SUITE_P(Servers, FtpModes,
                         ::testing::Values(Mode{"plain", 0, false, true}, Mode{"plain_active", 0, false, false},
                                           Mode{"if_available_without_tls", 1, false, true},
                                           Mode{"explicit_required", 2, true, true},
                                           Mode{"explicit_active", 2, true, false},
                                           Mode{"if_available_with_tls", 1, true, true},
                                           Mode{"vsftpd_implicit", 3, true, true, Server::vsftpd},
                                           Mode{"vsftpd_explicit_reuse", 2, true, true, Server::vsftpd},
                                           Mode{"vsftpd_explicit_active", 2, true, false, Server::vsftpd},
                                           Mode{"vsftpd_client_certificate", 2, true, true, Server::vsftpd, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// Faults of the server side: what each ends with, and that no truncated
// file is left under the real name.
TEST(FtpFaults, TransfersRepairOrReportAndLeaveNothingTruncated)
{
    REQUIRE_SERVERS();
    const QByteArray data = Pattern(2000000);
    {
        // The data connection breaks in the middle of the upload: repeated,
        // and the server file holds the whole stream.
        PyFtpServer server({"--fault", "drop-upload"});
        auto ftp = Client(server.Port(), 0);
        ASSERT_TRUE(ftp->DoConnect(1));
        TMemoryStream src(data);
        EXPECT_EQ(0, ftp->Flush(src, "big.bin", false)) << ftp->IndyError().toStdString();
        EXPECT_EQ(data, ReadAll(server.Root() + "/big.bin"));
        EXPECT_EQ(QStringList{"big.bin"}, QDir(server.Root()).entryList(QDir::Files | QDir::Hidden));
    }
    {
        // The same for a download: exactly the file's data after the retry,
        // which goes on in the folder the client was in.
        PyFtpServer server({"--fault", "drop-download"});
        QDir().mkpath(server.Root() + "/sub");
        WriteAll(server.Root() + "/sub/big.bin", data);
        auto ftp = Client(server.Port(), 0);
        ASSERT_TRUE(ftp->DoConnect(1));
        ASSERT_TRUE(ftp->ChangeToDir("sub"));
        TMemoryStream dest;
        EXPECT_EQ(0, ftp->Fill("big.bin", dest)) << ftp->IndyError().toStdString();
        EXPECT_EQ(data, dest.Data());
    }
    {
        // 425 on an upload: no retry, the data-connection code, the old file
        // under the name untouched.
        PyFtpServer server({"--fault", "425-upload"});
        WriteAll(server.Root() + "/keep.bin", "old contents");
        auto ftp = Client(server.Port(), 0);
        ASSERT_TRUE(ftp->DoConnect(1));
        TMemoryStream src(data);
        EXPECT_EQ(Code(errFtpData), ftp->Flush(src, "keep.bin", false));
        EXPECT_EQ(QByteArray("old contents"), ReadAll(server.Root() + "/keep.bin"));
        EXPECT_EQ(QStringList{"keep.bin"}, QDir(server.Root()).entryList(QDir::Files | QDir::Hidden));
    }
    {
        // A server that stalls past the read time-out.
        PyFtpServer server({"--fault", "stall-retr"});
        WriteAll(server.Root() + "/f.bin", "x");
        // Short waits: the stall is three seconds.
        auto quick = Client(server.Port(), 0);
        TFtpParams p2;
        p2.Host = "127.0.0.1";
        p2.Port = server.Port();
        p2.Username = "anna";
        p2.ResponseTimeOut = 700;
        p2.ConnTimeout = 2000;
        quick->SetParams(p2);
        quick->SetPassword("s3cret");
        ASSERT_TRUE(quick->DoConnect(1));
        TMemoryStream dest;
        const int code = quick->Fill("f.bin", dest);
        EXPECT_TRUE(code == Code(errFtpTimeout) || code == Code(errFtpConnect)) << std::hex << code;
    }
}

// The complete upload takes the real name by a rename; however the server
// refuses it, one whole copy, old or new, stays on the server.
TEST(FtpFaults, RefusedRenameNeverLosesBothOldAndNewFile)
{
    REQUIRE_SERVERS();
    struct Case {
        const char* fault;
        int result;
        const char* atName;     // what "keep.bin" holds afterwards; nullptr: gone
        bool stagedKept;        // the new contents stay under the staging name
    };
    const Case cases[] = {
        // Renames over a file refused: the old one goes first, then the new one takes its name.
        {"rnto-no-overwrite", 0, "new contents", false},
        // A refused source says nothing about the old file: it stays.
        {"no-rnfr", Code(errFtpWrite), "old contents", false},
        // The old file went and the new one cannot take its name: the new one stays as it is.
        {"no-rnto", Code(errFtpWrite), nullptr, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault);
        PyFtpServer server({"--fault", c.fault});
        WriteAll(server.Root() + "/keep.bin", "old contents");
        auto ftp = Client(server.Port(), 0);
        ASSERT_TRUE(ftp->DoConnect(1));
        TMemoryStream src(QByteArray("new contents"));
        EXPECT_EQ(c.result, ftp->Flush(src, "keep.bin", false)) << ftp->IndyError().toStdString();
        if (c.atName)
            EXPECT_EQ(QByteArray(c.atName), ReadAll(server.Root() + "/keep.bin"));
        else
            EXPECT_FALSE(QFile::exists(server.Root() + "/keep.bin"));
        QStringList staged = QDir(server.Root()).entryList(QDir::Files | QDir::Hidden);
        staged.removeAll("keep.bin");
        if (!c.stagedKept) {
            EXPECT_TRUE(staged.isEmpty()) << staged.join(' ').toStdString();
            continue;
        }
        ASSERT_EQ(1, staged.size());
        EXPECT_EQ(QByteArray("new contents"), ReadAll(server.Root() + "/" + staged[0]));
        EXPECT_TRUE(ftp->IndyError().contains(staged[0])) << ftp->IndyError().toStdString();
    }
}

TEST(FtpFaults, CancelledUploadLeavesNoFileUnderTheRealName)
{
    REQUIRE_SERVERS();
    PyFtpServer server({});
    auto ftp = Client(server.Port(), 0);
    ASSERT_TRUE(ftp->DoConnect(1));
    TMemoryStream src(Pattern(8000000));
    ftp->SetOnWork([&](int64_t done) {
        if (done > 1000000) ftp->AbortTransfer();
    });
    EXPECT_EQ(Code(errUserBreak), ftp->Flush(src, "part.bin", false));
    EXPECT_FALSE(QFile::exists(server.Root() + "/part.bin"));
    // The client is still usable.
    ftp->SetOnWork({});
    TMemoryStream small(QByteArray("ok"));
    EXPECT_EQ(0, ftp->Flush(small, "after.bin", false)) << ftp->IndyError().toStdString();
    EXPECT_EQ(QStringList{"after.bin"}, QDir(server.Root()).entryList(QDir::Files | QDir::Hidden));
}

TEST(FtpFaults, HostileDosListingNamesAreNoEntries)
{
    REQUIRE_SERVERS();
    PyFtpServer server({"--fault", "dos-list", "--no-mlsd"});
    auto ftp = Client(server.Port(), 0);
    ASSERT_TRUE(ftp->DoConnect(1));
    TFileList files, dirs;
    ASSERT_TRUE(ftp->GetFileList(&files));
    ASSERT_TRUE(ftp->GetDirList(&dirs));
    EXPECT_EQ(QStringList{"report.txt"}, files.Names());
    EXPECT_EQ(QStringList{"Sub Folder"}, dirs.Names());
    EXPECT_EQ(1234, files.Info(0).FSize);
    EXPECT_DOUBLE_EQ(EncodeDateTime(2023, 12, 31, 23, 59, 0, 0), files.Info(0).FModifiedDate);
}

TEST(FtpFaults, ProxySiteLogon)
{
    REQUIRE_SERVERS();
    PyFtpServer server({"--fault", "proxy-site"});
    auto ftp = Client(server.Port(), 0);
    TFtpProxyParams proxy;
    proxy.Mode = fpcmSite;
    proxy.Server = "127.0.0.1";
    proxy.Port = server.Port();
    proxy.Username = "fw";
    proxy.Password = "fwpw";
    ftp->SetProxy(proxy);
    EXPECT_TRUE(ftp->DoConnect(1)) << ftp->IndyError().toStdString();
    proxy.Password = "wrong";
    auto refused = Client(server.Port(), 0);
    refused->SetProxy(proxy);
    EXPECT_FALSE(refused->DoConnect(1));
    EXPECT_TRUE(refused->IndyError().startsWith("Reported error: 530"));
}

// A certificate nobody vouches for: a batch client (no confirmation) refuses
// it before the password goes out; a pinned fingerprint or a confirmation
// lets it through, and the fingerprint is there to pin.
TEST(FtpCertificates, UnknownCertificateRefusedInBatchAcceptedWhenPinned)
{
    REQUIRE_SERVERS();
    const auto& certs = TestCertificates::Get();
    PyFtpServer server({"--cert", certs.rogueCert, "--key", certs.rogueKey, "--tls-required"});
    QTemporaryDir tmp;
    auto batch = Client(server.Port(), 2, tmp.filePath("QxFtp.log"));
    EXPECT_FALSE(batch->DoConnect(1));
    EXPECT_TRUE(batch->IndyError().contains("certificate", Qt::CaseInsensitive));
    EXPECT_FALSE(ReadAll(tmp.filePath("QxFtp.log")).contains("PASS"));

    QString seen;
    auto asking = Client(server.Port(), 2);
    TTlsOptions tls;
    tls.CaFile = certs.ca;
    tls.Confirm = [&](const TCertificateInfo& info) {
        seen = info.Fingerprint;
        return true;
    };
    asking->SetTls(tls);
    ASSERT_TRUE(asking->DoConnect(1)) << asking->IndyError().toStdString();
    EXPECT_TRUE(asking->CertificateConfirmed());
    EXPECT_EQ(seen, asking->Fingerprint());
    ASSERT_TRUE(asking->GetFileList());  // protected data under the same certificate

    auto pinned = Client(server.Port(), 2);
    TTlsOptions pin;
    pin.CaFile = certs.ca;
    pin.PinnedFingerprint = seen.toLower();
    pinned->SetTls(pin);
    EXPECT_TRUE(pinned->DoConnect(1)) << pinned->IndyError().toStdString();

    // Explicit TLS required against a server without TLS: no login at all.
    PyFtpServer plain({});
    auto required = Client(plain.Port(), 2);
    EXPECT_FALSE(required->DoConnect(1));
}
