#pragma once
// The FTP servers of the tests: pyftpdlib (tests/servers/ftp_server.py) on
// 127.0.0.1 with a throw-away CA and server certificate made by openssl, so
// that the client's certificate check is the real one.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <memory>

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
    QTemporaryDir dir;
    QString ca, serverCert, serverKey, rogueCert, rogueKey, clientCert, clientKey;
    bool ok = false;

    TestCertificates()
    {
        const QString d = dir.path();
        QFile ext(d + "/ext.cnf");
        ext.open(QIODevice::WriteOnly);
        ext.write("subjectAltName=DNS:localhost,IP:127.0.0.1\n");
        ext.close();
        ok = RunOpenssl({"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", "ca.key", "-out", "ca.pem", "-days",
                         "2", "-subj", "/CN=Corvasta Test CA"},
                        d) &&
             RunOpenssl({"req", "-newkey", "rsa:2048", "-nodes", "-keyout", "server.key", "-out", "server.csr", "-subj",
                         "/CN=localhost"},
                        d) &&
             RunOpenssl({"x509", "-req", "-in", "server.csr", "-CA", "ca.pem", "-CAkey", "ca.key", "-CAcreateserial",
                         "-out", "server.pem", "-days", "2", "-extfile", "ext.cnf"},
                        d) &&
             RunOpenssl({"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", "rogue.key", "-out", "rogue.pem",
                         "-days", "2", "-subj", "/CN=localhost", "-addext", "subjectAltName=IP:127.0.0.1"},
                        d) &&
             RunOpenssl({"req", "-x509", "-newkey", "rsa:2048", "-passout", "pass:KeyPw", "-keyout", "client.key", "-out",
                         "client.pem", "-days", "2", "-subj", "/CN=client"},
                        d);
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

class PyFtpServer {
public:
    explicit PyFtpServer(const QStringList& options)
    {
        root_ = dir_.path() + "/root";
        QDir().mkpath(root_);
        QStringList args{QStringLiteral(CORVASTA_SOURCE_DIR "/tests/servers/ftp_server.py"), "--root", root_,
                         "--once-file", dir_.path() + "/once"};
        args += options;
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process_.start(QString::fromLatin1(Python), args);
        if (!process_.waitForStarted(10000)) return;
        QByteArray out;
        while (!out.contains('\n') && process_.waitForReadyRead(10000)) out += process_.readAllStandardOutput();
        if (out.startsWith("PORT ")) port_ = out.mid(5).trimmed().toInt();
    }
    ~PyFtpServer()
    {
        process_.closeWriteChannel();
        if (!process_.waitForFinished(3000)) {
            process_.kill();
            process_.waitForFinished(3000);
        }
    }
    int Port() const { return port_; }
    QString Root() const { return root_; }

private:
    QTemporaryDir dir_;
    QString root_;
    QProcess process_;
    int port_ = 0;
};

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
