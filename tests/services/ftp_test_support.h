#pragma once
// The FTP servers of the tests: pyftpdlib (tests/servers/ftp_server.py) on
// 127.0.0.1 with a throw-away CA and server certificate made by openssl, so
// that the client's certificate check is the real one.
#include "services/ext_ftp.h"
#include "support/not_applicable.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <memory>
#include "support/build_paths.h"
#include "support/shared_certificates.h"

namespace corvasta::testing {

inline const char* Python = "/usr/bin/python3";

inline bool PyFtpdlibAvailable()
{
    static const int ok = [] {
        if (!QFile::exists(QString::fromLatin1(Python))) return 0;
        return QProcess::execute(QString::fromLatin1(Python), {"-c", "import pyftpdlib"}) == 0 ? 1 : 0;
    }();
    return ok != 0;
}

inline bool RunOpenssl(const QStringList& args, const QString& dir)
{
    QProcess p;
    p.setWorkingDirectory(dir);
    p.start(QStringLiteral("openssl"), args);
    return p.waitForFinished(30000) && p.exitCode() == 0;
}

// A CA, a "localhost"/127.0.0.1 server certificate it signed, a second
// self-signed one nobody trusts, and a client certificate with a key under
// a password.
struct TestCertificates {
    QString ca, serverCert, serverKey, rogueCert, rogueKey, clientCert, clientKey;
    bool ok = false;

    TestCertificates()
    {
        // Kept with the build, so valid for years rather than days.
        const QString d = corvasta::testing::SharedCertificates(QStringLiteral("ftp-1"), [](const QString& d) {
            QFile ext(d + "/ext.cnf");
            if (!ext.open(QIODevice::WriteOnly) || ext.write("subjectAltName=DNS:localhost,IP:127.0.0.1\n") < 0)
                return false;
            ext.close();
            return RunOpenssl({"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", "ca.key", "-out", "ca.pem",
                               "-days", "3650", "-subj", "/CN=Corvasta Test CA"},
                              d) &&
                   RunOpenssl({"req", "-newkey", "rsa:2048", "-nodes", "-keyout", "server.key", "-out", "server.csr",
                               "-subj", "/CN=localhost"},
                              d) &&
                   RunOpenssl({"x509", "-req", "-in", "server.csr", "-CA", "ca.pem", "-CAkey", "ca.key",
                               "-CAcreateserial", "-out", "server.pem", "-days", "3650", "-extfile", "ext.cnf"},
                              d) &&
                   RunOpenssl({"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", "rogue.key", "-out",
                               "rogue.pem", "-days", "3650", "-subj", "/CN=localhost", "-addext",
                               "subjectAltName=IP:127.0.0.1"},
                              d) &&
                   RunOpenssl({"req", "-x509", "-newkey", "rsa:2048", "-passout", "pass:KeyPw", "-keyout", "client.key",
                               "-out", "client.pem", "-days", "3650", "-subj", "/CN=client"},
                              d);
        });
        ok = !d.isEmpty();
        ca = d + "/ca.pem";
        serverCert = d + "/server.pem";
        serverKey = d + "/server.key";
        rogueCert = d + "/rogue.pem";
        rogueKey = d + "/rogue.key";
        clientCert = d + "/client.pem";
        clientKey = d + "/client.key";
    }

    static TestCertificates& Get()
    {
        static TestCertificates certs;
        return certs;
    }
};

// The FTP client's tests need the script server and the certificates its
// TLS uses (without them the tests fail, support/not_applicable.h).
#define REQUIRE_SERVERS()                                                  \
    CORVASTA_REQUIRE(PyFtpdlibAvailable(), "python3-pyftpdlib");           \
    CORVASTA_REQUIRE(TestCertificates::Get().ok, "openssl for the test certificates")

// A test server started by a script of tests/servers that prints
// "PORT <n>" once it listens ("SKIP <reason>" where it cannot run) and
// serves until its standard input closes.
class ScriptFtpServer {
public:
    ScriptFtpServer(const char* script, const QStringList& options, const QString& user)
        : user_(user)
    {
        root_ = dir_.path() + "/root";
        QDir().mkpath(root_);
        QStringList args{(SourceDir() + QStringLiteral("/tests/servers/")) + QLatin1String(script), "--root",
                         root_};
        args += options;
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process_.start(QString::fromLatin1(Python), args);
        if (!process_.waitForStarted(10000)) return;
        QByteArray out;
        while (!out.contains('\n') && process_.waitForReadyRead(10000)) out += process_.readAllStandardOutput();
        if (out.startsWith("PORT ")) port_ = out.mid(5).trimmed().toInt();
        if (out.startsWith("SKIP ")) skip_ = QString::fromUtf8(out.mid(5).trimmed());
    }
    virtual ~ScriptFtpServer()
    {
        process_.closeWriteChannel();
        if (!process_.waitForFinished(3000)) {
            process_.kill();
            process_.waitForFinished(3000);
        }
    }
    ScriptFtpServer(const ScriptFtpServer&) = delete;
    ScriptFtpServer& operator=(const ScriptFtpServer&) = delete;

    int Port() const { return port_; }
    QString Root() const { return root_; }
    QString User() const { return user_; }
    // Why the server cannot run here; empty when it runs or failed.
    QString SkipReason() const { return skip_; }
    // Files the test puts under Root() behind the server's back, handed to
    // the account the server works as.
    virtual void Adopt(const QString& /*path*/) const {}

protected:
    QString WorkDir() const { return dir_.path(); }

private:
    QTemporaryDir dir_;
    QString root_, user_, skip_;
    QProcess process_;
    int port_ = 0;
};

class PyFtpServer : public ScriptFtpServer {
public:
    explicit PyFtpServer(const QStringList& options)
        : ScriptFtpServer("ftp_server.py", options + QStringList{"--once-file", OnceFile()}, "anna")
    {
    }

private:
    // One per server process, beside nothing else of the test's.
    static QString OnceFile()
    {
        static QTemporaryDir dir;
        static int n = 0;
        return dir.path() + "/once" + QString::number(++n);
    }
};

// A relay in front of a test server that breaks or stalls connections at
// chosen points (tests/servers/cut_relay.py tells the options).
class CutRelay : public ScriptFtpServer {
public:
    CutRelay(int targetPort, const QStringList& options)
        : ScriptFtpServer("cut_relay.py", QStringList{"--target-port", QString::number(targetPort)} + options,
                          QString())
    {
    }
};

// vsftpd works as a system account the starter made for it alone; files
// the test writes are given to that account, as the root folder is, so the
// server may change and delete them.
class VsFtpServer : public ScriptFtpServer {
public:
    explicit VsFtpServer(const QStringList& options)
        : ScriptFtpServer("vsftpd_server.py", options + QStringList{"--work", WorkDirFor()}, "corvasta-ftp")
    {
    }
    void Adopt(const QString& path) const override
    {
        QProcess::execute(QStringLiteral("chown"), {"-R", "--reference=" + Root(), path});
    }

private:
    static QString WorkDirFor()
    {
        static QTemporaryDir dir;
        static int n = 0;
        const QString d = dir.path() + "/vsftpd" + QString::number(++n);
        QDir().mkpath(d);
        return d;
    }
};

// A certificate's SHA-256 fingerprint as a task stores a pinned one; empty
// when openssl cannot read it.
inline QString CertificatePin(const QString& certificate)
{
    QProcess fp;
    fp.start(QStringLiteral("openssl"), {"x509", "-noout", "-fingerprint", "-sha256", "-in", certificate});
    if (!fp.waitForFinished(10000) || fp.exitCode() != 0) return QString();
    return QString::fromLatin1(fp.readAllStandardOutput()).section(QLatin1Char('='), 1).trimmed();
}

// vsftpd speaking TLS with the test server certificate, which nobody
// vouches for but the pin Pin() gives.
class TlsVsFtpServer : public VsFtpServer {
public:
    // More options go after the certificate's.
    explicit TlsVsFtpServer(const QStringList& more = {})
        : VsFtpServer(QStringList{"--cert", TestCertificates::Get().serverCert, "--key",
                                  TestCertificates::Get().serverKey} +
                      more)
    {
    }
    static QString Pin() { return CertificatePin(TestCertificates::Get().serverCert); }
};

// A client of the test servers: user "anna" (password "s3cret") unless
// another is given, the test CA trusted, short time-outs; not connected yet.
inline std::unique_ptr<TExtFtp> TestFtpClient(int port, int secure = 0, const QString& user = QStringLiteral("anna"))
{
    auto ftp = std::make_unique<TExtFtp>();
    TFtpParams par;
    par.Host = QStringLiteral("127.0.0.1");
    par.Port = port;
    par.Username = user;
    par.SecureMode = secure;
    par.ConnTimeout = 5000;
    par.ResponseTimeOut = 5000;
    ftp->SetParams(par);
    ftp->SetPassword(QStringLiteral("s3cret"));
    TTlsOptions tls;
    tls.CaFile = TestCertificates::Get().ca;
    ftp->SetTls(tls);
    return ftp;
}

// size bytes that differ from file to file (by i) and within a file, none
// of them zero: no stretch of it reads like a hole or a file cut short.
inline QByteArray Contents(int i, int size)
{
    QByteArray b(size, '\0');
    for (int k = 0; k < size; ++k) b[k] = static_cast<char>((k * 31 + i * 7 + k / 5) | 1);
    return b;
}

inline QByteArray ReadAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline void WriteAll(const QString& path, const QByteArray& data)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(data);
}

}  // namespace corvasta::testing
