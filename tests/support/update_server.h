#pragma once
// The update server of the tests: python3's http.server with ssl
// (tests/servers/update_server.py) on 127.0.0.1, with a certificate from a
// throw-away CA made by openssl, so that the program's certificate and host
// name checks are the real ones. A second certificate from the same CA
// names another host.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include "support/build_paths.h"
#include "support/shared_certificates.h"

namespace corvasta::testing {

inline bool RunUpdateOpenssl(const QStringList& args, const QString& dir)
{
    QProcess p;
    p.setWorkingDirectory(dir);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral("openssl"), args);
    return p.waitForFinished(30000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

struct UpdateCertificates {
    QString ca, cert, key, otherCert, otherKey;
    bool ok = false;

    UpdateCertificates()
    {
        // Kept with the build, so valid for years rather than days.
        const QString d = SharedCertificates(QStringLiteral("update-1"), [](const QString& d) {
            const auto extFile = [&d](const char* name, const char* san) {
                QFile f(d + QLatin1Char('/') + QLatin1String(name));
                return f.open(QIODevice::WriteOnly) && f.write(QByteArray("subjectAltName=") + san + "\n") > 0;
            };
            const auto sign = [&d](const char* name, const char* cn, const char* ext) {
                const QString n = QString::fromLatin1(name);
                return RunUpdateOpenssl({"req", "-newkey", "rsa:2048", "-nodes", "-keyout", n + ".key", "-out",
                                         n + ".csr", "-subj", QStringLiteral("/CN=") + QLatin1String(cn)},
                                        d) &&
                       RunUpdateOpenssl({"x509", "-req", "-in", n + ".csr", "-CA", "ca.pem", "-CAkey", "ca.key",
                                         "-CAcreateserial", "-out", n + ".pem", "-days", "3650", "-extfile",
                                         QString::fromLatin1(ext)},
                                        d);
            };
            return extFile("local.cnf", "DNS:localhost,IP:127.0.0.1") &&
                   extFile("other.cnf", "DNS:updates.example.org") &&
                   RunUpdateOpenssl({"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", "ca.key", "-out",
                                     "ca.pem", "-days", "3650", "-subj", "/CN=Corvasta Update Test CA"},
                                    d) &&
                   sign("server", "localhost", "local.cnf") && sign("other", "updates.example.org", "other.cnf");
        });
        ok = !d.isEmpty();
        ca = d + QStringLiteral("/ca.pem");
        cert = d + QStringLiteral("/server.pem");
        key = d + QStringLiteral("/server.key");
        otherCert = d + QStringLiteral("/other.pem");
        otherKey = d + QStringLiteral("/other.key");
    }

    static UpdateCertificates& Get()
    {
        static UpdateCertificates certs;
        return certs;
    }
};

class UpdateServer {
public:
    // Serves a folder of its own over HTTPS with the given certificate (by
    // default the one for 127.0.0.1); /stall/ paths keep silent for
    // stallSeconds.
    explicit UpdateServer(bool otherHost = false, int stallSeconds = 60)
    {
        const UpdateCertificates& certs = UpdateCertificates::Get();
        root_ = dir_.path() + QStringLiteral("/root");
        QDir().mkpath(root_);
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process_.start(QStringLiteral("/usr/bin/python3"),
                       {(SourceDir() + QStringLiteral("/tests/servers/update_server.py")), QStringLiteral("--root"),
                        root_, QStringLiteral("--cert"), otherHost ? certs.otherCert : certs.cert,
                        QStringLiteral("--key"), otherHost ? certs.otherKey : certs.key, QStringLiteral("--requests"),
                        RequestsFile(), QStringLiteral("--stall"), QString::number(stallSeconds)});
        if (!process_.waitForStarted(10000)) return;
        QByteArray out;
        while (!out.contains('\n') && process_.waitForReadyRead(10000)) out += process_.readAllStandardOutput();
        if (out.startsWith("PORT ")) port_ = out.mid(5).trimmed().toInt();
    }
    ~UpdateServer()
    {
        process_.closeWriteChannel();
        if (!process_.waitForFinished(3000)) {
            process_.kill();
            process_.waitForFinished(3000);
        }
    }

    int Port() const { return port_; }
    QString Url(const QString& path = QString()) const
    {
        return QStringLiteral("https://127.0.0.1:%1/").arg(port_) + path;
    }
    void Publish(const QString& name, const QByteArray& data) const
    {
        const QString file = root_ + QLatin1Char('/') + name;
        QDir().mkpath(QFileInfo(file).path());
        QFile f(file);
        if (f.open(QIODevice::WriteOnly)) f.write(data);
    }
    // The paths asked for so far, in order.
    QStringList Requests() const
    {
        QFile f(RequestsFile());
        if (!f.open(QIODevice::ReadOnly)) return {};
        return QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

private:
    QString RequestsFile() const { return dir_.path() + QStringLiteral("/requests.txt"); }

    QTemporaryDir dir_;
    QString root_;
    QProcess process_;
    int port_ = 0;
};

// The HTTP proxy of the tests (tests/servers/http_proxy.py) on 127.0.0.1:
// CONNECT tunnels to 127.0.0.1 only, with basic authentication by User and
// Password when User is given.
class HttpProxy {
public:
    explicit HttpProxy(const QString& User = QString(), const QString& Password = QString())
    {
        QStringList args{SourceDir() + QStringLiteral("/tests/servers/http_proxy.py"), QStringLiteral("--requests"),
                         RequestsFile()};
        if (!User.isEmpty()) args << QStringLiteral("--user") << User << QStringLiteral("--password") << Password;
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process_.start(QStringLiteral("/usr/bin/python3"), args);
        if (!process_.waitForStarted(10000)) return;
        QByteArray out;
        while (!out.contains('\n') && process_.waitForReadyRead(10000)) out += process_.readAllStandardOutput();
        if (out.startsWith("PORT ")) port_ = out.mid(5).trimmed().toInt();
    }
    ~HttpProxy()
    {
        process_.closeWriteChannel();
        if (!process_.waitForFinished(3000)) {
            process_.kill();
            process_.waitForFinished(3000);
        }
    }
    int Port() const { return port_; }
    // "<host:port> <user>" for each tunnel made ("-" without an account),
    // "<host:port> refused" for each refused.
    QStringList Requests() const
    {
        QFile f(RequestsFile());
        if (!f.open(QIODevice::ReadOnly)) return {};
        return QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

private:
    QString RequestsFile() const { return dir_.path() + QStringLiteral("/proxied.txt"); }

    QTemporaryDir dir_;
    QProcess process_;
    int port_ = 0;
};

// Skips a test that needs the server when python3 or openssl is missing.
#define REQUIRE_UPDATE_SERVER(server)                                                        \
    do {                                                                                     \
        if (!QFile::exists(QStringLiteral("/usr/bin/python3")) || !UpdateCertificates::Get().ok) \
            GTEST_SKIP() << "python3 or openssl is not available";                         \
        ASSERT_GT((server).Port(), 0) << "the update server did not start";                  \
    } while (0)

}  // namespace corvasta::testing
