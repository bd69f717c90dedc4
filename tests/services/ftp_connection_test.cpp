#include "services/ftp_connection.h"

#include "foundation/qstring_print.h"
#include "ftp_test_support.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>

using namespace corvasta;
using namespace corvasta::testing;

namespace {

TFtpParams Params(int port)
{
    TFtpParams p;
    p.Host = QStringLiteral("127.0.0.1");
    p.Port = port;
    p.Username = QStringLiteral("anna");
    p.Password = QStringLiteral("s3cret");
    p.ConnTimeout = 5000;
    p.ResponseTimeOut = 5000;
    return p;
}

TFtpOpenOptions Options(const QString& log)
{
    TFtpOpenOptions o;
    o.CaFile = TestCertificates::Get().ca;
    o.LogName = log;
    return o;
}

}  // namespace

TEST(FtpConnection, FingerprintForm)
{
    const QString hex = QStringLiteral("0123456789abcdef0123456789ABCDEF0123456789abcdef0123456789abcdef");
    QString pairs;
    for (int i = 0; i < hex.size(); i += 2) pairs += (i ? ":" : "") + hex.mid(i, 2);
    EXPECT_TRUE(IsValidFingerprint(QString()));
    EXPECT_TRUE(IsValidFingerprint(hex));
    EXPECT_TRUE(IsValidFingerprint(pairs));
    EXPECT_FALSE(IsValidFingerprint(hex.left(62)));                  // a shorter digest
    EXPECT_FALSE(IsValidFingerprint(pairs.left(pairs.size() - 3)));  // SHA-1 sized or cut
    EXPECT_FALSE(IsValidFingerprint(QString(hex).replace(0, 1, "g")));
}

// What fails before any server is asked: the reason reaches the caller, and
// the password prompt decides whether a password-less task goes on.
TEST(FtpConnection, RefusalsAndPasswordPrompts)
{
    REQUIRE_SERVERS();
    PyFtpServer server({});
    ASSERT_GT(server.Port(), 0);
    QTemporaryDir tmp;
    const QString log = tmp.filePath("QxFtp.log");
    QString error;

    TFtpParams noHost = Params(server.Port());
    noHost.Host.clear();
    EXPECT_EQ(nullptr, OpenFtpConnection(noHost, Options(log), error));
    EXPECT_FALSE(error.isEmpty());

    TFtpParams badPin = Params(server.Port());
    badPin.Fingerprint = QStringLiteral("AB:CD");
    EXPECT_EQ(nullptr, OpenFtpConnection(badPin, Options(log), error));
    EXPECT_TRUE(error.contains("AB:CD")) << error.toStdString();

    TFtpParams noPassword = Params(server.Port());
    noPassword.Password.clear();
    EXPECT_EQ(nullptr, OpenFtpConnection(noPassword, Options(log), error));  // batch: nobody to ask
    EXPECT_TRUE(error.contains("password", Qt::CaseInsensitive)) << error.toStdString();
    TFtpOpenOptions cancelled = Options(log);
    QString prompt;
    cancelled.AskPassword = [&](const QString&, const QString& text, QString&) {
        prompt = text;
        return false;
    };
    EXPECT_EQ(nullptr, OpenFtpConnection(noPassword, cancelled, error));
    EXPECT_EQ(QStringLiteral("Connection to FTP server: 127.0.0.1:%1\r\nfor user: anna\r\nrequires a password!")
                  .arg(server.Port()),
              prompt);
    EXPECT_FALSE(QFileInfo::exists(log));  // not one of them connected

    // The password given serves the connection; the record keeps none.
    TFtpOpenOptions asking = Options(log);
    asking.AskPassword = [](const QString&, const QString&, QString& pw) {
        pw = QStringLiteral("s3cret");
        return true;
    };
    noPassword.Directory = QStringLiteral("backup/today");
    auto ftp = OpenFtpConnection(noPassword, asking, error);
    ASSERT_NE(nullptr, ftp) << error.toStdString();
    EXPECT_EQ(QString(), noPassword.Password);
    EXPECT_EQ(QStringLiteral("/backup/today"), ftp->CurrentDir());
    EXPECT_TRUE(QFileInfo(server.Root() + "/backup/today").isDir());

    // A refused login: the server's reason, not just a failure.
    TFtpParams wrong = Params(server.Port());
    wrong.Password = QStringLiteral("wrong");
    EXPECT_EQ(nullptr, OpenFtpConnection(wrong, Options(log), error));
    EXPECT_TRUE(error.contains("530")) << error.toStdString();
}

// The task's pinned fingerprint admits a certificate the CA store does not
// vouch for; a pin of another certificate fails a batch run before the
// password is sent.
TEST(FtpConnection, PinnedFingerprintFromTheSettings)
{
    REQUIRE_SERVERS();
    const auto& certs = TestCertificates::Get();
    PyFtpServer server({"--cert", certs.rogueCert, "--key", certs.rogueKey, "--tls-required"});
    ASSERT_GT(server.Port(), 0);
    QTemporaryDir tmp;
    QString error;

    // Learn the certificate's fingerprint as a window would show it.
    TFtpParams p = Params(server.Port());
    p.SecureMode = 2;
    QString seen;
    TFtpOpenOptions confirming = Options(tmp.filePath("confirm.log"));
    confirming.ConfirmCertificate = [&](const TCertificateInfo& info) {
        seen = info.Fingerprint;
        return true;
    };
    ASSERT_NE(nullptr, OpenFtpConnection(p, confirming, error)) << error.toStdString();
    ASSERT_TRUE(IsValidFingerprint(seen));
    ASSERT_FALSE(seen.isEmpty());

    // Stored in the task file, read back, used.
    TMemIniFile ini;
    p.Fingerprint = seen;
    WriteFtpParams(ini, "Ftp", p);
    TFtpParams stored;
    ReadFtpParams(ini, "Ftp", stored);
    stored.ConnTimeout = stored.ResponseTimeOut = 5000;
    EXPECT_NE(nullptr, OpenFtpConnection(stored, Options(tmp.filePath("pinned.log")), error)) << error.toStdString();

    TFtpParams other = stored;
    other.Fingerprint = QString(64, QLatin1Char('0'));
    other.WriteLog = true;
    const QString log = tmp.filePath("other.log");
    EXPECT_EQ(nullptr, OpenFtpConnection(other, Options(log), error));
    EXPECT_TRUE(error.contains("certificate", Qt::CaseInsensitive)) << error.toStdString();
    EXPECT_FALSE(ReadAll(log).contains("PASS"));
    EXPECT_TRUE(ReadAll(log).contains("Connection to FTP server"));
}
