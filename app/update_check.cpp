/*
 * Fetches a version text from a server, compares it with a given version and, when asked, finds
 * and downloads the installer. TUpdateThread does the comparison on a thread of its own; its
 * GetDownloadInfo then reads the location file and DownloadUpdate stores the file named there,
 * both on the caller's thread. All of them send requests through TExtHttp, whose Get blocks in a
 * local event loop until the reply ends or is broken off. Failures come back as translated texts.
 * Cancel reaches the check's client through http_, which is handed over under httpLock.
 */
#include "app/update_check.h"

#include "foundation/program_identity.h"
#include "foundation/safe_format.h"
#include "foundation/string_utils.h"
#include "platform/process.h"
#include "platform/translation.h"

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QObject>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSslConfiguration>
#include <QSslKey>
#include <QThread>
#include <QTimer>
#include <QUrl>

#include <mutex>

namespace corvasta {

namespace {

// Looks at the scheme alone; whether the rest is a usable address is found out by TExtHttp::Get.
bool IsHttps(const QString& url)
{
    return url.startsWith(QLatin1String("https://"), Qt::CaseInsensitive);
}

// The client certificate's key password, the same as the FTP client's.
constexpr char ClientKeyPassword[] = "QuillanderMoss";

// Url with its last extension replaced (added when it has none).
QString UrlWithExtension(const QString& url, const QString& ext)
{
    const qsizetype slash = url.lastIndexOf(QLatin1Char('/'));
    const qsizetype dot = url.lastIndexOf(QLatin1Char('.'));
    // Only a dot after the last slash starts an extension, so one in a host or folder name is left
    // alone: "a.b/setup.exe" with "md5" gives "a.b/setup.md5", while "a.b/setup" gives
    // "a.b/setup.md5" by appending.
    return (dot > slash ? url.left(dot) : url) + QLatin1Char('.') + ext;
}

// Packs the first levels parts into one number, two decimal digits for each step: 6.2 at four
// levels goes 6, 602, 60200, 6020000.
qint64 VersionNumber(const QString& version, int levels)
{
    qint64 n = 0;
    QString rest = version;
    int i = 0;
    for (; i < levels && !rest.isEmpty(); ++i) n = n * 100 + ReadNextToken(rest, QLatin1Char('.')).trimmed().toInt();
    // Missing parts still move the number up, or 6.2 would stay at 602 and compare as older than
    // 6.1.0.0.
    for (; i < levels; ++i) n *= 100;
    return n;
}

QSslKey LoadKey(const QString& file, const QByteArray& password)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) return {};
    const QByteArray pem = f.readAll();
    // QSslKey has to be told the algorithm, which the file name does not show, so RSA is tried
    // first and then EC. A file that is neither, or a wrong password, ends in a null key, which
    // the TExtHttp constructor takes as no client certificate.
    for (QSsl::KeyAlgorithm algorithm : {QSsl::Rsa, QSsl::Ec}) {
        QSslKey key(pem, algorithm, QSsl::Pem, QSsl::PrivateKey, password);
        if (!key.isNull()) return key;
    }
    return {};
}

}  // namespace

// Only names the files; the TExtHttp constructor looks whether they exist and goes on without
// those that do not.
THttpSSLParams ProgramSslParams()
{
    return {ProgramFolder(), QStringLiteral("quorvelroot.pem"), QStringLiteral("quorvel.crt"),
            QStringLiteral("quorvel.key"), QByteArray(ClientKeyPassword)};
}

bool IsNewerVersion(const QString& OldVer, const QString& NewVer, int Levels)
{
    // Strictly less, so an equal version is not offered: 6.9 counts 6090000 and 6.10 counts
    // 6100000, which makes 6.10 newer, though it would sort lower as text.
    return VersionNumber(OldVer, Levels) < VersionNumber(NewVer, Levels);
}

bool IsVersionText(const QString& Text)
{
    // Nine digits at most keep each part within an int, so toInt in VersionNumber cannot overflow
    // and turn a part into 0.
    static const QRegularExpression version(QStringLiteral("^\\d{1,9}(\\.\\d{1,9}){0,3}$"));
    return version.match(Text).hasMatch();
}

// --- The HTTP client --------------------------------------------------------------

struct TExtHttp::Impl {
    // A network manager belongs to the thread that creates it, so a client is built and used on
    // one thread; only Abort crosses threads.
    QNetworkAccessManager manager;
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    int timeoutMs = UpdateReadTimeoutMs;
};

TExtHttp::TExtHttp(const THttpProxyParams& Proxy, const THttpSSLParams& Ssl, int ReadTimeoutMs)
    : impl_(std::make_unique<Impl>())
{
    impl_->timeoutMs = ReadTimeoutMs;
    // Basic authentication only with both user name and password, as the
    // proxy dialog stores them.
    if (Proxy.UseProxy && !Proxy.Server.isEmpty()) {
        QNetworkProxy proxy(QNetworkProxy::HttpProxy, Proxy.Server, static_cast<quint16>(Proxy.Port));
        if (!Proxy.Username.isEmpty() && !Proxy.Password.isEmpty()) {
            proxy.setUser(Proxy.Username);
            proxy.setPassword(Proxy.Password);
        }
        impl_->manager.setProxy(proxy);
    } else {
        // Set explicitly, because a manager without a proxy of its own would follow the
        // application's proxy settings.
        impl_->manager.setProxy(QNetworkProxy::NoProxy);
    }
    QSslConfiguration& tls = impl_->tls;
    tls.setPeerVerifyMode(QSslSocket::VerifyPeer);
    // Path and file name are joined as they stand, so Path has to end with a separator. The
    // certificates are added to the default ones and do not replace them.
    if (!Ssl.Root.isEmpty() && QFileInfo::exists(Ssl.Path + Ssl.Root))
        tls.addCaCertificates(QSslCertificate::fromPath(Ssl.Path + Ssl.Root, QSsl::Pem));
    if (!Ssl.Cert.isEmpty() && !Ssl.Key.isEmpty() && QFileInfo::exists(Ssl.Path + Ssl.Cert) &&
        QFileInfo::exists(Ssl.Path + Ssl.Key)) {
        const auto certs = QSslCertificate::fromPath(Ssl.Path + Ssl.Cert, QSsl::Pem);
        const QSslKey key = LoadKey(Ssl.Path + Ssl.Key, Ssl.CertPwd);
        // Certificate and key are set together or not at all; an unreadable one leaves the
        // connection without a client certificate and reports nothing here.
        if (!certs.isEmpty() && !key.isNull()) {
            tls.setLocalCertificate(certs.first());
            tls.setPrivateKey(key);
        }
    }
}

TExtHttp::~TExtHttp() = default;

bool TExtHttp::Get(const QString& Url, const std::function<bool(const QByteArray&, QString&)>& Sink,
                   const std::function<void(qint64, qint64)>& Progress, QString& Error)
{
    Error.clear();
    const QUrl url(Url);
    if (!url.isValid() || url.host().isEmpty()) {
        Error = SafeFormat(Tr("Invalid address \"%s\""), Url);
        return false;
    }
    // The flag is never reset: once aborted, a client refuses each later request before anything
    // is sent.
    if (aborted_) {
        Error = Tr("Cancelled");
        return false;
    }
    QNetworkRequest request(url);
    // Never from https to plain http on the way.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setSslConfiguration(impl_->tls);
    QNetworkReply* reply = impl_->manager.get(request);

    // The wait handles this thread's events, so on a window's thread other handlers can run in the
    // middle of Get.
    QEventLoop loop;
    QElapsedTimer quiet;
    quiet.start();
    bool timedOut = false;
    bool sinkFailed = false;
    // Passes on whatever has arrived. After the sink has refused once it gets nothing more, and
    // the abort ends the loop through the finished signal.
    const auto take = [&] {
        quiet.restart();
        const QByteArray piece = reply->readAll();
        if (!piece.isEmpty() && !sinkFailed && !Sink(piece, Error)) {
            sinkFailed = true;
            reply->abort();
        }
    };
    QObject::connect(reply, &QNetworkReply::readyRead, &loop, take);
    QObject::connect(reply, &QNetworkReply::metaDataChanged, &loop, [&] { quiet.restart(); });
    QObject::connect(reply, &QNetworkReply::downloadProgress, &loop, [&](qint64 received, qint64 total) {
        quiet.restart();
        if (Progress) Progress(received, total);
    });
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // Cancels come from other threads and the time-out counts from the last
    // sign of life: both are looked at here.
    QTimer watch;
    watch.setInterval(50);
    QObject::connect(&watch, &QTimer::timeout, &loop, [&] {
        // Checked every 50 ms, so a cancel or time-out takes effect with about that delay. An
        // abort wins over a time-out, so that the message below says "Cancelled".
        if (aborted_ || quiet.elapsed() > impl_->timeoutMs) {
            timedOut = !aborted_;
            reply->abort();
        }
    });
    watch.start();
    // A quit sent before exec would be lost and the loop would never end, so a reply that is
    // already finished skips it.
    if (!reply->isFinished()) loop.exec();
    watch.stop();
    // Collects what is left after the last readyRead. The sink can still refuse here, so
    // sinkFailed is looked at only afterwards.
    if (reply->error() == QNetworkReply::NoError) take();

    bool ok = false;
    // The order matters: a refusing sink, a time-out and a cancel all end in reply->abort(), so
    // the reply's own error would hide the real reason if it were asked first.
    if (sinkFailed) {
        // Error holds the sink's reason.
    } else if (timedOut) {
        // Rounds up to whole seconds: 10000 ms gives 10, 1500 ms gives 2.
        Error = SafeFormat(Tr("The server did not answer within %d seconds"), (impl_->timeoutMs + 999) / 1000);
    } else if (aborted_) {
        Error = Tr("Cancelled");
    } else if (reply->error() != QNetworkReply::NoError) {
        Error = reply->errorString();
    } else {
        ok = true;
    }
    delete reply;
    return ok;
}

bool TExtHttp::GetText(const QString& Url, QString& Text, QString& Error)
{
    QByteArray body;
    const bool ok = Get(
        Url,
        [&body](const QByteArray& piece, QString& error) {
            // The texts of the server are a line or two; anything large is
            // not one of them.
            if (body.size() + piece.size() > (1 << 20)) {
                error = Tr("The server's answer is too long");
                return false;
            }
            body += piece;
            return true;
        },
        {}, Error);
    // Decoded only once complete, since a piece may end inside a multi-byte UTF-8 character. After
    // a failure the text is empty, never a part of the answer.
    Text = ok ? QString::fromUtf8(body) : QString();
    return ok;
}

bool ParseLocation(const QString& Text, const QString& Base, QString& Url, QString& Name)
{
    QString line = MakeSingleLine(Text, QLatin1Char('|'));
    QString base = Base;
    QString name = ReadNextToken(line, QLatin1Char('|')).trimmed();
    // Something left after the first field means that field was the base address: "a/|b.exe" gives
    // "a/b.exe", while "b.exe" alone is put behind Base. Neither form adds a slash, so the base
    // must end with one.
    if (!line.isEmpty()) {
        base = name;
        name = ReadNextToken(line, QLatin1Char('|')).trimmed();
    }
    // The name becomes a file name on this machine: no folder may come with it.
    if (base.isEmpty() || name.isEmpty() || name.contains(QLatin1Char('/')) || name == QLatin1String("..") ||
        name == QLatin1String("."))
        return false;
    Url = base + name;
    Name = name;
    return true;
}

// --- The check thread ---------------------------------------------------------------

namespace {
// One lock serves all checks. It is held just while http_ is set, cleared or used by Cancel, never
// during a request, so Cancel does not wait for the network.
std::mutex httpLock;  // guards the handover of a thread's client to Cancel
}

TUpdateThread::TUpdateThread(const QString& AUrl, const QString& AVerName, const QString& AVersion,
                             const THttpProxyParams& AProxyPar, const THttpSSLParams& ASSLParams, int ALevel,
                             std::function<bool()> AOnTermCheck, std::function<void(TUpdateThread&)> AOnTerminate,
                             bool AShowFault, int ReadTimeoutMs)
    : FUrl(AUrl), FVerName(AVerName), FVersion(AVersion), FLevel(ALevel), proxy_(AProxyPar), ssl_(ASSLParams),
      timeoutMs_(ReadTimeoutMs), FOnTermCheck(std::move(AOnTermCheck)), FOnTerminate(std::move(AOnTerminate)),
      FShowFault(AShowFault), owner_(std::make_unique<QObject>())
{
}

TUpdateThread::~TUpdateThread()
{
    // The thread uses this object's members, so it has to end before they go; cancelling first
    // keeps the wait from lasting as long as the request.
    Cancel();
    Wait();
    // With the context gone, a handler still queued is dropped.
    owner_.reset();
}

void TUpdateThread::Start()
{
    // A thread stays joinable until Wait has joined it, so a second Start before that does
    // nothing.
    if (!thread_.joinable()) thread_ = std::thread([this] { Execute(); });
}

void TUpdateThread::Cancel()
{
    // Set before the lock is taken: either http_ is already there and is aborted below, or Execute
    // publishes its client later and finds the flag set.
    FCancelled = true;
    std::lock_guard guard(httpLock);
    if (TExtHttp* http = http_.load()) http->Abort();
}

void TUpdateThread::Wait()
{
    // Returns at once when the check was never started or has been joined before.
    if (thread_.joinable()) thread_.join();
}

void TUpdateThread::Execute()
{
    // Stands for each path that gets no answer: a missing or refused address as well as a failed
    // request.
    FUpdateStatus = usNoServer;
    if (FUrl.isEmpty()) {
        // There is no built-in server: without a configured address there
        // is nowhere to ask.
        FErrorMsg = Tr("Invalid IP Address");
    } else if (!IsHttps(FUrl)) {
        // What is found there may end up being run: only a server that
        // proves who it is will do.
        FErrorMsg = SafeFormat(Tr("The update source is no https address: \"%s\""), FUrl);
    } else {
        QString text;
        bool fetched = false;
        {
            TExtHttp http(proxy_, ssl_, timeoutMs_);
            {
                std::lock_guard guard(httpLock);
                http_ = &http;
                if (FCancelled) http.Abort();
            }
            fetched = http.GetText(FUrl + FVerName, text, FErrorMsg);
            // Clears the pointer before http is destroyed at the end of this block, so Cancel
            // never calls Abort on a client that is gone.
            std::lock_guard guard(httpLock);
            http_ = nullptr;
        }
        if (fetched) {
            QString line = MakeSingleLine(text, QLatin1Char('|'));
            const QString version = ReadNextToken(line, QLatin1Char('|')).trimmed();
            // What is no version (an error page, a damaged file) offers nothing,
            // but is worth a word.
            if (!text.trimmed().isEmpty() && !version.isEmpty() && !IsVersionText(version))
                FNote = SafeFormat(Tr("The version file holds no version: \"%s\""), version.left(60));
            // The note has to block the comparison: "7.x" would count as 7000000 and pass for
            // newer than 6.2 with 6020000. An empty answer leaves no note, counts 0 and so is not
            // newer.
            if (FNote.isEmpty() && IsNewerVersion(FVersion, version, FLevel)) {
                FUpdateStatus = usAvail;
                // From here Version() gives the offered version; with any other status it is still
                // the one passed to the constructor.
                FVersion = version;
            } else {
                FUpdateStatus = usNotAvail;
            }
        }
    }
    // A cancel overrides whatever was found. Otherwise the loop below holds the result back,
    // asking FOnTermCheck on this thread every 200 ms until it agrees or the check is cancelled.
    if (FCancelled) FUpdateStatus = usCancel;
    while (FOnTermCheck && !FCancelled && !FOnTermCheck()) QThread::msleep(200);
    finished_ = true;
    // owner_ was made in the constructor, so the queued call runs on that thread. The destructor
    // joins this thread and then deletes owner_, which is why the lambda may hold this.
    if (FOnTerminate && !FCancelled)
        QMetaObject::invokeMethod(owner_.get(), [this] { FOnTerminate(*this); }, Qt::QueuedConnection);
}

// Writes FErrorMsg without a lock, as Execute does, so call it only after the check has finished.
bool TUpdateThread::GetDownloadInfo(QString& AUrl, QString& AName, const QString& AltUrl)
{
    if (FUrl.isEmpty()) {
        FErrorMsg = Tr("Invalid IP Address");
        return false;
    }
    if (!IsHttps(FUrl)) {
        FErrorMsg = SafeFormat(Tr("The update source is no https address: \"%s\""), FUrl);
        return false;
    }
    // Without AltUrl the version file's own address is used, its "ver" replaced by "loc".
    const QString location = UrlWithExtension(AltUrl.isEmpty() ? FUrl + FVerName : AltUrl, QStringLiteral("loc"));
    TExtHttp http(proxy_, ssl_, timeoutMs_);
    QString text;
    if (!http.GetText(location, text, FErrorMsg)) return false;
    if (!ParseLocation(text, FUrl, AUrl, AName)) {
        FErrorMsg = SafeFormat(Tr("The location file names no installer: \"%s\""), location);
        return false;
    }
    // The installer is run afterwards: it comes over a verified connection
    // or not at all.
    if (!IsHttps(AUrl)) {
        FErrorMsg = SafeFormat(Tr("The installer's address is not secure: \"%s\""), AUrl);
        return false;
    }
    return true;
}

// --- The download ---------------------------------------------------------------------

bool DownloadUpdate(const QString& AUrl, const QString& AFilename, const THttpProxyParams& AProxyPar,
                    const THttpSSLParams& ASSLParams, int CheckHash, QString& ErrorMsg,
                    const std::function<void(int percent)>& Progress, int ReadTimeoutMs,
                    const std::function<void(TExtHttp& client)>& Started)
{
    ErrorMsg.clear();
    if (!IsHttps(AUrl)) {
        ErrorMsg = SafeFormat(Tr("The installer's address is not secure: \"%s\""), AUrl);
        return false;
    }
    // Written beside the real name and renamed at the end: until the whole
    // file is there and verified nothing is under the real name, and a
    // failure leaves no part of it behind.
    QSaveFile out(AFilename);
    if (!out.open(QIODevice::WriteOnly)) {
        ErrorMsg = out.errorString();
        return false;
    }
    // Fed while the data is written, so the file need not be read again. Without a check the
    // digest is computed but not used.
    QCryptographicHash digest(CheckHash == hcMD5 ? QCryptographicHash::Md5 : QCryptographicHash::Sha256);
    TExtHttp http(AProxyPar, ASSLParams, ReadTimeoutMs);
    // The client lives only as long as this call, so the receiver must let go of it when
    // DownloadUpdate returns.
    if (Started) Started(http);
    if (Progress) Progress(0);
    const bool loaded = http.Get(
        AUrl,
        [&](const QByteArray& piece, QString& error) {
            if (out.write(piece) != piece.size()) {
                error = out.errorString();
                return false;
            }
            digest.addData(piece);
            return true;
        },
        [&](qint64 received, qint64 expected) {
            // An unknown size comes as -1 and gives no percentage; 512 of 2048 bytes gives 25.
            if (Progress && expected > 0) Progress(static_cast<int>(qRound64(received * 100.0 / expected)));
        },
        ErrorMsg);
    if (!loaded) {
        out.cancelWriting();
        return false;
    }
    if (Progress) Progress(100);

    if (CheckHash == hcMD5 || CheckHash == hcSHA256) {
        const bool md5 = CheckHash == hcMD5;
        const QString name = md5 ? QStringLiteral("MD5") : QStringLiteral("SHA256");
        QString expected;
        QString hashError;
        // Asked through the same client, so an Abort from the window breaks this request off too.
        // A digest that cannot be fetched rejects the download just as a wrong one does.
        if (!http.GetText(UrlWithExtension(AUrl, md5 ? QStringLiteral("md5") : QStringLiteral("sha256")), expected,
                          hashError))
            expected.clear();
        expected = expected.trimmed();
        if (expected.isEmpty()) {
            ErrorMsg = SafeFormat(TrDomain("dialogs", "%s hash file not found!"), name);
            out.cancelWriting();
            return false;
        }
        // The whole trimmed text is compared, so the file must hold the hex digest alone, without
        // a file name behind it; upper or lower case does not matter.
        if (expected.compare(QString::fromLatin1(digest.result().toHex()), Qt::CaseInsensitive) != 0) {
            ErrorMsg = SafeFormat(TrDomain("dialogs", "%s verification failed!"), name);
            out.cancelWriting();
            return false;
        }
    }
    // Only here does the data take the real name, after any digest check has passed.
    if (!out.commit()) {
        ErrorMsg = out.errorString();
        return false;
    }
    return true;
}

bool StartInstaller(const QString& FileName)
{
    // Runs in the installer's own folder. True means that xdg-open was started, not that the
    // installer ran.
    return StartDetachedProcess({QStringLiteral("xdg-open"), FileName}, QFileInfo(FileName).path()) == 0;
}

}  // namespace corvasta
