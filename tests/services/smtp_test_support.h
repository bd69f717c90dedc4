#pragma once
// The SMTP server of the tests: aiosmtpd (tests/servers/smtp_server.py) on
// 127.0.0.1, plain, with STARTTLS or with implicit TLS under the throw-away
// CA of the FTP tests. Received messages are read back with Python's email
// package (tests/servers/read_mail.py).
#include "tests/services/ftp_test_support.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QThread>
#include "support/build_paths.h"

namespace corvasta::testing {

inline bool AiosmtpdAvailable()
{
    static const int ok = [] {
        if (!QFile::exists(QString::fromLatin1(Python))) return 0;
        return QProcess::execute(QString::fromLatin1(Python), {"-c", "import aiosmtpd"}) == 0 ? 1 : 0;
    }();
    return ok != 0;
}

// A message file as Python's email package reads it.
inline QJsonObject ParsedMail(const QString& file)
{
    QProcess p;
    p.start(QString::fromLatin1(Python), {(SourceDir() + QStringLiteral("/tests/servers/read_mail.py")), file});
    p.waitForFinished(30000);
    return QJsonDocument::fromJson(p.readAllStandardOutput()).object();
}

class SmtpServer {
public:
    // Options of smtp_server.py besides --out (and the certificate with a TLS mode).
    explicit SmtpServer(QStringList options)
    {
        if (options.contains("starttls") || options.contains("starttls-required") || options.contains("implicit"))
            options += {"--cert", TestCertificates::Get().serverCert, "--key", TestCertificates::Get().serverKey};
        QStringList args{(SourceDir() + QStringLiteral("/tests/servers/smtp_server.py")), "--out", dir_.path()};
        args += options;
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process_.start(QString::fromLatin1(Python), args);
        if (!process_.waitForStarted(10000)) return;
        QByteArray out;
        while (!out.contains('\n') && process_.waitForReadyRead(15000)) out += process_.readAllStandardOutput();
        if (out.startsWith("PORT ")) port_ = out.mid(5).trimmed().toInt();
    }
    ~SmtpServer()
    {
        process_.closeWriteChannel();
        if (!process_.waitForFinished(5000)) {
            process_.kill();
            process_.waitForFinished(3000);
        }
    }
    int Port() const { return port_; }
    QString Dir() const { return dir_.path(); }

    // Messages received so far.
    int Count() const { return static_cast<int>(QDir(dir_.path()).entryList({"*.eml"}, QDir::Files).size()); }
    // "MECH login" per AUTH attempt ("-" for a refused one).
    QStringList AuthLines() const
    {
        return QString::fromUtf8(ReadAll(dir_.path() + "/auth.txt")).split('\n', Qt::SkipEmptyParts);
    }
    QJsonObject Envelope(int n) const
    {
        return QJsonDocument::fromJson(ReadAll(dir_.path() + QStringLiteral("/%1.json").arg(n))).object();
    }
    QByteArray Raw(int n) const { return ReadAll(dir_.path() + QStringLiteral("/%1.eml").arg(n)); }
    // The message as Python's email package reads it.
    QJsonObject Parsed(int n) const { return ParsedMail(dir_.path() + QStringLiteral("/%1.eml").arg(n)); }

private:
    QTemporaryDir dir_;
    QProcess process_;
    int port_ = 0;
};

}  // namespace corvasta::testing
