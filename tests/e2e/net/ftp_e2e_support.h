#pragma once
// What the tests of the built program against the FTP test servers share:
// a backup task aimed at a server, runs of it, sources and server copies
// with chosen times.
#include "e2e/e2e_support.h"
#include "foundation/upload_parts.h"
#include "services/ftp_test_support.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QMap>
#include <QProcess>

#include <sys/stat.h>

namespace corvasta::testing {

// Contents that no compression squeezes much, different for each seed.
inline QByteArray Pattern(int size, int seed = 1)
{
    QByteArray b(size, '\0');
    uint32_t x = static_cast<uint32_t>(seed) * 2654435761u;
    for (int i = 0; i < size; ++i) {
        x = x * 1103515245u + 12345u;
        b[i] = static_cast<char>(x >> 24);
    }
    return b;
}

// Uploads go through another name, so a copy uploaded again gets another
// inode: a test of what a run left alone.
inline uint64_t Inode(const QString& path)
{
    struct stat st{};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_ino : 0;
}

inline void SetModified(const QString& file, const QDateTime& time)
{
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_TRUE(f.setFileTime(time, QFileDevice::FileModificationTime));
}

// The files directly in a folder, sorted.
inline QStringList FilesIn(const QString& dir)
{
    QStringList files = QDir(dir).entryList(QDir::Files | QDir::Hidden);
    files.sort();
    return files;
}

// Every file below root, relative name to contents.
inline QMap<QString, QByteArray> FilesBelow(const QString& root)
{
    QMap<QString, QByteArray> files;
    QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        files.insert(path.mid(root.size() + 1), ReadAll(path));
    }
    return files;
}

// t's backup goes to the folder "backup" of the test server on 127.0.0.1
// at port, as user (password "s3cret"), names unchanged, short time-outs.
inline void AimAtFtpServer(TTaskSettings& t, int port, const QString& user)
{
    t.DestMode = dmRoot;
    t.FtpBackup = true;
    t.FtpPar.Host = QStringLiteral("127.0.0.1");
    t.FtpPar.Port = port;
    t.FtpPar.Username = user;
    t.FtpPar.Password = QStringLiteral("s3cret");
    t.FtpPar.Directory = QStringLiteral("backup");
    t.FtpPar.CaseMode = TTextChange::tcNone;
    t.FtpPar.ResponseTimeOut = 5000;
    t.FtpPar.ConnTimeout = 5000;
}

// Fixture is ProgramFixture or a fixture built on it.
template <class Fixture = ProgramFixture>
class FtpE2EFixture : public ::testing::Test, public Fixture {
protected:
    void SetUp() override
    {
        CORVASTA_REQUIRE(PyFtpdlibAvailable(), "python3-pyftpdlib");
    }

    // The folder src backed up to a test server as user "anna", as
    // AimAtFtpServer sets it.
    TTaskSettings FtpTask(int port) const
    {
        TTaskSettings t = this->Task(QString(), {this->Path(QStringLiteral("src"))});
        AimAtFtpServer(t, port, QStringLiteral("anna"));
        return t;
    }

    // pyftpdlib or vsftpd started with options; nullptr after the test was
    // skipped (which fails it unless it may skip) or failed for want of it.
    std::unique_ptr<ScriptFtpServer> StartServer(bool vsftpd, const QStringList& options = {})
    {
        std::unique_ptr<ScriptFtpServer> server;
        if (vsftpd) server = std::make_unique<VsFtpServer>(options);
        else server = std::make_unique<PyFtpServer>(options);
        if (!server->SkipReason().isEmpty()) {
            Skip(server->SkipReason());
            return nullptr;
        }
        EXPECT_GT(server->Port(), 0);
        return server->Port() > 0 ? std::move(server) : nullptr;
    }

    static void Skip(const QString& reason) { GTEST_SKIP() << reason.toStdString(); }

    // FtpTask aimed at server as its own user.
    TTaskSettings TaskFor(const ScriptFtpServer& server) const
    {
        TTaskSettings t = FtpTask(server.Port());
        t.FtpPar.Username = server.User();
        return t;
    }

    // The task over explicit TLS (secureMode 1 or 2) to server, its
    // certificate let through by the pin, as a user would have accepted it.
    static void UseTls(TTaskSettings& t, const ScriptFtpServer& server, int secureMode, const QString& pin)
    {
        t.FtpPar.Username = server.User();
        t.FtpPar.SecureMode = secureMode;
        t.FtpPar.Fingerprint = pin;
    }

    ProgramRun Force(const TTaskSettings& t, const QStringList& more = {})
    {
        return this->RunProgram(QStringList{QStringLiteral("/force"), this->Save(t)} + more);
    }

    // The temporary name an upload of the program's for name would stand
    // under, marked with the key the program's runs in this test use.
    QString OwnPartName(const QString& name) const
    {
        const QByteArray key = PartMarkKeyIn(this->Path(QStringLiteral("home/.local/state/corvasta/")), true);
        EXPECT_FALSE(key.isEmpty());
        return PartNameFor(name, key);
    }

    // A fixed moment far more than a week before the runs.
    static QDateTime Base() { return QDateTime(QDate(2026, 3, 14), QTime(10, 30, 0)); }

    // A source file with a given time, seconds from Base().
    void WriteSource(const QString& rel, const QByteArray& data, qint64 secs)
    {
        this->Write(QStringLiteral("src/") + rel, data);
        SetModified(this->Path(QStringLiteral("src/") + rel), Base().addSecs(secs));
    }

    // A file put on the server behind its back.
    static void WriteServer(const QString& file, const QByteArray& data, const QDateTime& time)
    {
        QDir().mkpath(QFileInfo(file).path());
        WriteAll(file, data);
        SetModified(file, time);
    }
};

}  // namespace corvasta::testing
