#include "engine/engine_codes.h"
#include "foundation/date_format.h"
#include "foundation/stream.h"
#include "services/ext_ftp.h"
#include "ftp_test_support.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFileInfo>

using namespace corvasta;
using namespace corvasta::testing;

namespace {

struct Mode {
    const char* name;
    int secure;       // client's SecureTransfer
    bool serverTls;   // server offers TLS
    bool passive;
};

QByteArray Pattern(int size)
{
    QByteArray b(size, '\0');
    for (int i = 0; i < size; ++i) b[i] = static_cast<char>((i * 131 + i / 7) & 0xFF);
    return b;
}

std::unique_ptr<TExtFtp> Client(int port, int secure, const QString& log = {})
{
    auto ftp = std::make_unique<TExtFtp>();
    TFtpParams par;
    par.Host = "127.0.0.1";
    par.Port = port;
    par.Username = "anna";
    par.SecureMode = secure;
    par.ConnTimeout = 5000;
    par.ResponseTimeOut = 5000;
    ftp->SetParams(par);
    ftp->SetPassword("s3cret");
    TTlsOptions tls;
    tls.CaFile = TestCertificates::Get().ca;
    ftp->SetTls(tls);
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

#define REQUIRE_SERVERS()                                                                        \
    if (!PyFtpdlibAvailable()) GTEST_SKIP() << "python3-pyftpdlib is not installed (scripts/deps test)"; \
    if (!TestCertificates::Get().ok) GTEST_SKIP() << "openssl could not make the test certificates"

}  // namespace

class FtpModes : public ::testing::TestWithParam<Mode> {};

// The whole round of operations a backup, restore and clean-up make, in
// every TLS mode the server side can offer and both data connection modes.
TEST_P(FtpModes, FoldersListingsTransfersTimes)
{
    REQUIRE_SERVERS();
    const Mode m = GetParam();
    PyFtpServer server(ServerOptions(m.serverTls));
    ASSERT_GT(server.Port(), 0);
    QTemporaryDir tmp;
    const QString logName = tmp.filePath("QxFtp.log");
    auto ftp = Client(server.Port(), m.secure, logName);
    ftp->SetPassive(m.passive);
    ASSERT_TRUE(ftp->DoConnect(1)) << ftp->IndyError().toStdString();
    EXPECT_EQ(m.serverTls && m.secure > 0, ftp->IsTls());
    EXPECT_EQ(ftp->IsTls(), ftp->DataProtected());
    EXPECT_EQ("/", ftp->RemoteDir());

    // Folders: a three-level path, created where missing, and back up.
    QDir().mkpath(server.Root() + "/a");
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
                                           Mode{"if_available_with_tls", 1, true, true}),
                         [](const auto& info) { return std::string(info.param.name); });
