#pragma once
// The look for a newer version of the program on the download server: the
// version file, the location file naming the installer, and the download
// of the installer with its published digest.
//
// Everything goes over Qt Network with the server's certificate and host
// name verified: the installer fetched here is run afterwards, so a
// server that cannot prove who it is is never believed.
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

class QObject;

namespace corvasta {

enum TUpdateStatus : int { usNotAvail = 0, usAvail = 1, usCancel = 2, usNoServer = 3 };

// The version file in the download folder; its location file has the same
// name with the extension "loc".
inline constexpr char UpdateVersionFile[] = "qx-setup-x64-6.ver";
// Parts of a version that are compared.
inline constexpr int UpdateVersionLevels = 4;
// A request that receives nothing for this long has failed.
inline constexpr int UpdateReadTimeoutMs = 10000;

struct THttpProxyParams {
    bool UseProxy = false;
    QString Server;
    QString Username;
    QString Password;
    int Port = 80;
};

// The TLS files beside the program: Path + Root holds CA certificates
// trusted besides the system's; Path + Cert and Path + Key a client
// certificate, presented when both exist (its key under CertPwd).
struct THttpSSLParams {
    QString Path;
    QString Root;
    QString Cert;
    QString Key;
    QByteArray CertPwd;
};

// The program folder's TLS files, as the FTP client uses them.
THttpSSLParams ProgramSslParams();

// True when NewVer is newer than OldVer in their first Levels dot-separated
// parts, each counted base 100 (a part that is not a number counts 0, a
// missing one 0: 6.2 equals 6.2.0.0).
bool IsNewerVersion(const QString& OldVer, const QString& NewVer, int Levels);

// Whether Text is a version as the server publishes it: one to four
// dot-separated numbers.
bool IsVersionText(const QString& Text);

// One HTTP client for the requests of one thread. Abort may be called from
// any thread: the running request and every later one fail at once.
class TExtHttp {
public:
    TExtHttp(const THttpProxyParams& Proxy, const THttpSSLParams& Ssl, int ReadTimeoutMs);
    ~TExtHttp();
    TExtHttp(const TExtHttp&) = delete;
    TExtHttp& operator=(const TExtHttp&) = delete;

    // The body of Url as text (UTF-8); false and Error on any failure
    // (refused certificate, HTTP status, time-out, abort).
    bool GetText(const QString& Url, QString& Text, QString& Error);

    // The body of Url, piece by piece, to Sink (false from it stops the
    // transfer with Error := its reason); Progress gets received and
    // expected bytes (expected -1 when unknown).
    bool Get(const QString& Url, const std::function<bool(const QByteArray& piece, QString& error)>& Sink,
             const std::function<void(qint64 received, qint64 expected)>& Progress, QString& Error);

    void Abort() { aborted_ = true; }
    bool Aborted() const { return aborted_; }

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
    std::atomic<bool> aborted_{false};
};

// The location file: its first field is the installer's name in the base
// folder, or a base address and the name separated by "|". The texts are
// made one line first. False when no name is found.
bool ParseLocation(const QString& Text, const QString& Base, QString& Url, QString& Name);

// The check for a newer version, on a thread of its own (an empty AUrl:
// usNoServer, "Invalid IP Address"). The termination
// handler runs on the thread that created the check (which must run an
// event loop), never after the check object is gone; destroying the check
// aborts its request and waits for its thread.
class TUpdateThread {
public:
    TUpdateThread(const QString& AUrl, const QString& AVerName, const QString& AVersion,
                  const THttpProxyParams& AProxyPar, const THttpSSLParams& ASSLParams, int ALevel,
                  std::function<bool()> AOnTermCheck, std::function<void(TUpdateThread&)> AOnTerminate,
                  bool AShowFault, int ReadTimeoutMs = UpdateReadTimeoutMs);
    ~TUpdateThread();
    TUpdateThread(const TUpdateThread&) = delete;
    TUpdateThread& operator=(const TUpdateThread&) = delete;

    void Start();
    // Marks the check cancelled and breaks its request off.
    void Cancel();
    // Waits until the thread has ended (its handler may still be queued).
    void Wait();
    bool Finished() const { return finished_; }

    // The installer's address and name from the location file; false with
    // ErrorMsg when there is none. Runs on the caller's thread.
    bool GetDownloadInfo(QString& AUrl, QString& AName, const QString& AltUrl);

    TUpdateStatus UpdateStatus() const { return FUpdateStatus; }
    QString Version() const { return FVersion; }
    QString ErrorMsg() const { return FErrorMsg; }
    // Why a text from the server was not taken for a version (empty: it was).
    QString Note() const { return FNote; }
    bool ShowFault() const { return FShowFault; }

private:
    void Execute();

    QString FUrl, FVerName, FVersion, FErrorMsg, FNote;
    int FLevel;
    THttpProxyParams proxy_;
    THttpSSLParams ssl_;
    int timeoutMs_;
    std::function<bool()> FOnTermCheck;
    std::function<void(TUpdateThread&)> FOnTerminate;
    bool FShowFault;
    std::atomic<bool> FCancelled{false};
    std::atomic<bool> finished_{false};
    TUpdateStatus FUpdateStatus = usNoServer;
    std::unique_ptr<QObject> owner_;  // the termination handler's context
    std::atomic<TExtHttp*> http_{nullptr};
    std::thread thread_;
};

enum THashCheck : int { hcNone = 0, hcMD5 = 1, hcSHA256 = 2 };

// Downloads Url into AFilename: the data goes to a temporary name beside it
// and takes the real name only once complete and, with CheckHash 1 (MD5) or
// 2 (SHA-256), matching the digest in Url with the extension "md5" or
// "sha256". Started gets the client before the transfer begins, so that a
// window can break it off (Abort) while it runs. Otherwise the partial or unverified download is deleted, a file
// already under the real name is left as it was, and ErrorMsg says why.
bool DownloadUpdate(const QString& AUrl, const QString& AFilename, const THttpProxyParams& AProxyPar,
                    const THttpSSLParams& ASSLParams, int CheckHash, QString& ErrorMsg,
                    const std::function<void(int percent)>& Progress = {},
                    int ReadTimeoutMs = UpdateReadTimeoutMs,
                    const std::function<void(TExtHttp& client)>& Started = {});

// Hands the downloaded installer to the desktop (xdg-open). False when it
// cannot be started.
bool StartInstaller(const QString& FileName);

}  // namespace corvasta
