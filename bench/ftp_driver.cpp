// Moves whole trees to and from an FTP server with the program's client, for
// bench/run-peers, because no backup run writes to an FTP destination yet.
//
//   bench_ftp_driver --upload LOCAL REMOTE CONNECTION
//       every file under LOCAL to the same place under the server folder
//       REMOTE (created where missing), folder by folder, several files of
//       a folder at once on connections of their own
//   bench_ftp_driver --download REMOTE LOCAL CONNECTION
//       every file under the server folder REMOTE (listed folder by folder)
//       to the same place under LOCAL, several files at once on connections
//       of their own
//   CONNECTION: --port N --user NAME --password TEXT --ca FILE
// The server is 127.0.0.1, the login explicit TLS (required) with protected
// data connections in passive mode, checked against the CA FILE. A run
// prints the files and bytes it moved on stderr; any failure exits 1.
#include "foundation/ext_file_stream.h"
#include "services/ext_ftp.h"
#include "services/ftp_transfer_pool.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QMap>

#include <cstdio>
#include <memory>
#include <vector>

using namespace corvasta;

namespace {

// Files in flight at once, each on a connection of its own.
constexpr int DownloadConnections = FtpTransferConnections;
constexpr int UploadConnections = FtpTransferConnections;

struct TConnection {
    int Port = 0;
    QString User, Password, Ca;
};

struct TTally {
    int64_t Files = 0;
    int64_t Bytes = 0;
};

std::unique_ptr<TExtFtp> Connect(const TConnection& c)
{
    auto ftp = std::make_unique<TExtFtp>();
    TFtpParams par;
    par.Host = QStringLiteral("127.0.0.1");
    par.Port = c.Port;
    par.Username = c.User;
    par.SecureMode = 2;
    par.Passive = true;
    par.ConnTimeout = 30000;
    par.ResponseTimeOut = 60000;
    ftp->SetParams(par);
    ftp->SetPassword(c.Password);
    TTlsOptions tls;
    tls.CaFile = c.Ca;
    ftp->SetTls(tls);
    if (!ftp->DoConnect(1)) throw Exception(QStringLiteral("connect: ") + ftp->IndyError());
    return ftp;
}

// New connections for a pool, each with the reason it could not be made.
TFtpClientMaker Maker(const TConnection& c)
{
    return [c](QString& error) -> std::unique_ptr<TExtFtp> {
        try {
            return Connect(c);
        } catch (const Exception& e) {
            error = e.Message();
            return nullptr;
        }
    };
}

[[noreturn]] void Failed(TExtFtp& ftp, const QString& what)
{
    throw Exception(what + QStringLiteral(": ") + ftp.IndyError());
}

QString Joined(const QString& folder, const QString& name)
{
    return folder.endsWith(QLatin1Char('/')) ? folder + name : folder + QLatin1Char('/') + name;
}

int Upload(const QString& local, const QString& remote, const TConnection& c)
{
    // Grouped by folder, so that each server folder is entered once.
    QMap<QString, QStringList> byFolder;
    QDirIterator it(local, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString rel = QDir(local).relativeFilePath(path);
        const QString folder = QFileInfo(rel).path();
        byFolder[folder == QLatin1String(".") ? QString() : folder].append(QFileInfo(rel).fileName());
    }
    auto ftp = Connect(c);
    // As a backup run uploads: the folder is made on the main connection,
    // its files go up several at a time, the main connection taking part.
    TFtpTransferPool pool(Maker(c), UploadConnections);
    pool.KeepConnections();
    TTally tally;
    for (auto f = byFolder.cbegin(); f != byFolder.cend(); ++f) {
        const QString target = f.key().isEmpty() ? remote : Joined(remote, f.key());
        if (!ftp->ForceDir(target)) Failed(*ftp, QStringLiteral("folder ") + target);
        const QString dir = ftp->CurrentDir();
        const QString localDir = f.key().isEmpty() ? local : Joined(local, f.key());
        const QStringList& names = f.value();
        const std::vector<TFtpTransferResult> results = pool.RunEach(
            static_cast<size_t>(names.size()),
            [&](TExtFtp& client, size_t i) {
                TFtpTransferResult r;
                r.Done = true;
                if (client.CurrentDir() != dir && !client.ChangeToDir(dir)) {
                    r.Code = -1;
                    r.Error = client.IndyError();
                    return r;
                }
                try {
                    TExtFileStream source(Joined(localDir, names[static_cast<qsizetype>(i)]),
                                          fmOpenRead | fmShareDenyNone);
                    r.Code = client.Flush(source, names[static_cast<qsizetype>(i)], false);
                    r.Bytes = source.Size();
                    if (r.Code != 0) r.Error = client.IndyError();
                } catch (const Exception& e) {
                    // Nothing leaves a connection's thread.
                    r.Code = -1;
                    r.Error = e.Message();
                }
                return r;
            },
            ftp.get());
        for (size_t i = 0; i < results.size(); ++i) {
            if (!results[i].Done || results[i].Code != 0)
                throw Exception(QStringLiteral("upload ") + Joined(localDir, names[static_cast<qsizetype>(i)]) +
                                QStringLiteral(": ") + results[i].Error);
            ++tally.Files;
            tally.Bytes += results[i].Bytes;
        }
    }
    ftp->Disconnect();
    std::fprintf(stderr, "%lld files, %lld bytes uploaded\n", static_cast<long long>(tally.Files),
                 static_cast<long long>(tally.Bytes));
    return 0;
}

// The files of the server folder remote and below it, listed on one
// connection; the local folders are made on the way.
void ListFolder(TExtFtp& ftp, const QString& remote, const QString& local, std::vector<TFtpDownloadItem>& items)
{
    if (!ftp.ChangeToDir(remote)) Failed(ftp, QStringLiteral("folder ") + remote);
    TFileList files, folders;
    if (!ftp.GetFileList(&files) || !ftp.GetDirList(&folders)) Failed(ftp, QStringLiteral("listing ") + remote);
    if (!QDir().mkpath(local)) throw Exception(QStringLiteral("cannot make ") + local);
    for (int i = 0; i < files.Count(); ++i)
        items.push_back(TFtpDownloadItem{ftp.CurrentDir(), files.Strings(i), Joined(local, files.Strings(i))});
    for (int i = 0; i < folders.Count(); ++i) {
        const QString name = folders.Strings(i);
        if (name == QLatin1String(".") || name == QLatin1String("..")) continue;
        ListFolder(ftp, Joined(remote, name), Joined(local, name), items);
    }
}

int Download(const QString& remote, const QString& local, const TConnection& c)
{
    std::vector<TFtpDownloadItem> items;
    {
        auto ftp = Connect(c);
        ListFolder(*ftp, remote, local, items);
        ftp->Disconnect();
    }
    TFtpTransferPool pool(Maker(c), DownloadConnections);
    const std::vector<TFtpTransferResult> results = pool.Run(items);
    TTally tally;
    for (size_t i = 0; i < results.size(); ++i) {
        if (!results[i].Done || results[i].Code != 0)
            throw Exception(QStringLiteral("download ") + items[i].LocalPath + QStringLiteral(": ") + results[i].Error);
        ++tally.Files;
        tally.Bytes += results[i].Bytes;
    }
    std::fprintf(stderr, "%lld files, %lld bytes downloaded\n", static_cast<long long>(tally.Files),
                 static_cast<long long>(tally.Bytes));
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.size() != 11) {
        std::fprintf(stderr, "usage: see the head of bench/ftp_driver.cpp\n");
        return 2;
    }
    TConnection c;
    for (int i = 3; i + 1 < args.size(); i += 2) {
        if (args[i] == QLatin1String("--port")) c.Port = args[i + 1].toInt();
        else if (args[i] == QLatin1String("--user")) c.User = args[i + 1];
        else if (args[i] == QLatin1String("--password")) c.Password = args[i + 1];
        else if (args[i] == QLatin1String("--ca")) c.Ca = args[i + 1];
        else {
            std::fprintf(stderr, "unknown option %s\n", qPrintable(args[i]));
            return 2;
        }
    }
    try {
        if (args[0] == QLatin1String("--upload")) return Upload(args[1], args[2], c);
        if (args[0] == QLatin1String("--download")) return Download(args[1], args[2], c);
    } catch (const Exception& e) {
        std::fprintf(stderr, "%s\n", qPrintable(e.Message()));
        return 1;
    }
    std::fprintf(stderr, "usage: see the head of bench/ftp_driver.cpp\n");
    return 2;
}
