#include "services/ext_ftp.h"

#include "foundation/path_names.h"

#include "engine/engine_codes.h"
#include "foundation/date_format.h"
#include "foundation/ext_file_stream.h"
#include "foundation/file_times.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTcpServer>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <utility>

namespace corvasta {

namespace {

// Keeps the descriptor of an accepted connection for a TLS-capable socket.
class TDataListener : public QTcpServer {
public:
    qintptr Descriptor = -1;

protected:
    void incomingConnection(qintptr handle) override
    {
        if (Descriptor < 0)
            Descriptor = handle;
        else
            ::close(static_cast<int>(handle));
    }
};

constexpr int TransferBlock = 64 * 1024;

// How long a passive port asked for ahead is taken for a data connection:
// servers close listeners nobody connects to.
constexpr auto PreparedPortLife = std::chrono::milliseconds(2000);

// The port of a PASV or EPSV reply; -1 when it names none. The address in
// a PASV reply is ignored: a server behind NAT gives a wrong one, and a
// hostile one could aim us elsewhere.
int PassivePortOf(const TServerReply& r, bool extended)
{
    if (r.Code >= 300) return -1;
    int port = -1;
    if (extended) {
        static const QRegularExpression re(QStringLiteral("\\((.)\\1\\1(\\d+)\\1\\)"));
        const auto m = re.match(r.FirstLine());
        if (m.hasMatch()) port = m.captured(2).toInt();
    } else {
        static const QRegularExpression re(QStringLiteral("(\\d+),(\\d+),(\\d+),(\\d+),(\\d+),(\\d+)"));
        const auto m = re.match(r.FirstLine());
        if (m.hasMatch()) port = m.captured(5).toInt() * 256 + m.captured(6).toInt();
    }
    return port > 0 && port <= 65535 ? port : -1;
}

constexpr int FtpCode(int32_t number)
{
    return static_cast<int32_t>(errError) | number;
}

}  // namespace

// One data connection: opened (passive) or listening (active) before the
// transfer command, ready for data after its preliminary reply.
class TFtpDataChannel {
public:
    explicit TFtpDataChannel(TExtFtp& ftp) : ftp_(ftp), session_(nullptr)
    {
        session_.ShareCancel(ftp.control_);
        session_.SetConnectTimeout(ftp.connectTimeout_);
        session_.SetReadTimeout(ftp.readTimeout_);
        session_.SetIPv6(ftp.ipv6_);
    }

    void Open()
    {
        if (ftp_.passive_) {
            QString host = ftp_.control_.PeerAddress().toString();
            const int prepared = ftp_.TakePreparedPort();
            if (prepared > 0) {
                try {
                    session_.Connect(host, static_cast<quint16>(prepared), false);
                    return;
                } catch (const ELineSession& e) {
                    // A listener the server gave up on: a port is asked for now.
                    if (e.ErrorKind() == ELineSession::Cancelled) throw;
                }
            }
            const TServerReply r = ftp_.Expect(ftp_.useExtsNow_ ? QStringLiteral("EPSV") : QStringLiteral("PASV"));
            const int port = PassivePortOf(r, ftp_.useExtsNow_);
            if (port < 0) throw EFtpReply(r);
            session_.Connect(host, static_cast<quint16>(port), false);
        } else {
            const QHostAddress local = ftp_.control_.LocalAddress();
            if (!listener_.listen(local, 0))
                throw ELineSession(ELineSession::Socket, listener_.errorString());
            const int port = listener_.serverPort();
            if (local.protocol() == QAbstractSocket::IPv6Protocol || ftp_.useExtsNow_) {
                const int af = local.protocol() == QAbstractSocket::IPv6Protocol ? 2 : 1;
                ftp_.Expect(QStringLiteral("EPRT |%1|%2|%3|").arg(af).arg(local.toString()).arg(port));
            } else {
                const QString a = local.toString().replace(QLatin1Char('.'), QLatin1Char(','));
                ftp_.Expect(QStringLiteral("PORT %1,%2,%3").arg(a).arg(port / 256).arg(port % 256));
            }
        }
    }

    // After the preliminary reply of the transfer command.
    void Ready()
    {
        if (!ftp_.passive_) {
            int waited = 0;
            while (listener_.Descriptor < 0) {
                if (session_.IsCancelled()) throw ELineSession(ELineSession::Cancelled, QStringLiteral("Operation cancelled"));
                if (waited > ftp_.readTimeout_)
                    throw ELineSession(ELineSession::ReadTimeout, QStringLiteral("No data connection from the server"));
                listener_.waitForNewConnection(100);
                waited += 100;
            }
            session_.Adopt(listener_.Descriptor);
            listener_.close();
        }
        if (ftp_.protData_) session_.StartTlsLike(ftp_.control_);
    }

    TLineSession& Session() { return session_; }

private:
    TExtFtp& ftp_;
    TLineSession session_;
    TDataListener listener_;
};

// ---- listing -------------------------------------------------------------------------

void TExtFtp::ReadListing(std::vector<TFtpListItem>& items)
{
    if (HasFeature(QStringLiteral("MLST"))) {
        ListOnce(QStringLiteral("MLSD"), true, items);
        return;
    }
    // A plain LIST leaves names that begin with "." out on many Unix
    // servers (vsftpd): a backup would upload them again each time, and a
    // restore or verify would miss them without a word. "-a" asks for them;
    // a server that does not take it is told, not trusted.
    if (listsHidden_ > 0) {
        ListOnce(QStringLiteral("LIST -a"), false, items);
        return;
    }
    bool shownDots = false;
    try {
        shownDots = ListOnce(QStringLiteral("LIST -a"), false, items);
    } catch (const EFtpReply& refused) {
        // A data connection that failed says nothing about the option.
        if (refused.Reply().Code != 450 && refused.Reply().Code < 500) throw;
        // Either the server refuses the option, or the folder cannot be
        // listed at all: the plain command tells which.
        std::vector<TFtpListItem> plain;
        try {
            ListOnce(QStringLiteral("LIST"), false, plain);
        } catch (const EFtpReply&) {
            throw refused;
        }
        throw Exception(QStringLiteral("The FTP server cannot list hidden files (names beginning with \".\"): "
                                       "it refused \"LIST -a\" with \"%1\"")
                            .arg(refused.Reply().CodeAndFirstLine()));
    }
    // "." and ".." are what "ls -a" adds; entries at all show that the
    // server listed this folder, not a file named "-a".
    if (shownDots || !items.empty()) {
        listsHidden_ = 1;
        return;
    }
    // Nothing listed: an empty folder, or a server that took "-a" for a
    // name that is not there.
    std::vector<TFtpListItem> plain;
    ListOnce(QStringLiteral("LIST"), false, plain);
    if (!plain.empty())
        throw Exception(QStringLiteral("The FTP server cannot list hidden files (names beginning with \".\"): "
                                       "it takes \"LIST -a\" for the name \"-a\""));
}

bool TExtFtp::ListOnce(const QString& cmd, bool mlsd, std::vector<TFtpListItem>& items)
{
    TFtpDataChannel data(*this);
    data.Open();
    control_.SendLine(Encode(cmd), cmd);
    // The preliminary reply; protected data starts its handshake only then.
    TServerReply r = ReadReply();
    if (r.Code >= 400) throw EFtpReply(r);
    data.Ready();
    QByteArray raw;
    char buf[TransferBlock];
    for (;;) {
        const qint64 n = data.Session().ReadSome(buf, sizeof buf);
        if (n <= 0) break;
        raw.append(buf, n);
        // Listings larger than any real folder's are refused.
        if (raw.size() > 256 * 1024 * 1024) throw ELineSession(ELineSession::BadReply, QStringLiteral("Listing too long"));
    }
    data.Session().Close();
    if (r.Code < 200) {
        r = ReadReply();
        if (r.Code >= 400) throw EFtpReply(r);
    }
    items.clear();
    bool dots = false;
    const TDateTime now = FileTimeToDateTime(CurrentFileTime());
    const TDateTime localNow = UtcToLocalDateTime(now);
    for (const QByteArray& line : raw.split('\n')) {
        QByteArray l = line;
        if (l.endsWith('\r')) l.chop(1);
        if (l.isEmpty()) continue;
        TFtpListItem item;
        const QString text = Decode(l);
        const TListLine kind = mlsd ? ParseMlsdLine(text, item) : ParseListLine(text, item, localNow);
        if (kind == TListLine::Entry) items.push_back(item);
        else if (!mlsd && kind == TListLine::Skip && item.Kind == TFtpEntryKind::Folder &&
                 (item.Name == QLatin1String(".") || item.Name == QLatin1String("..")))
            dots = true;
    }
    return dots;
}

// ---- transfers -------------------------------------------------------------------------

void TExtFtp::DropControlAfterBrokenTransfer()
{
    // The server's answer to the broken transfer is still under way; a
    // command sent now would be paired with it. A fresh connection is the
    // only state both sides agree on.
    control_.Abort();
}

void TExtFtp::UploadOnce(TStream& source, const QString& serverName, bool append, const QString& stampCommand,
                         bool& stamped, const QString& modeCommand, int& modeReply)
{
    stamped = false;
    modeReply = 0;
    TFtpDataChannel data(*this);
    data.Open();
    control_.SendLine(Encode((append ? QStringLiteral("APPE ") : QStringLiteral("STOR ")) + serverName),
                      (append ? QStringLiteral("APPE ") : QStringLiteral("STOR ")) + serverName);
    TServerReply r = ReadReply();
    if (r.Code >= 400) throw EFtpReply(r);
    int64_t done = 0;
    try {
        data.Ready();
        source.SetPosition(0);
        std::vector<char> buf(TransferBlock);
        for (;;) {
            const int64_t n = source.Read(buf.data(), TransferBlock);
            if (n <= 0) break;
            data.Session().WriteAll(buf.data(), n);
            done += n;
            if (onWork_) onWork_(done);
        }
        data.Session().Close();
        if (r.Code < 200) r = ReadReply();
    } catch (...) {
        DropControlAfterBrokenTransfer();
        throw;
    }
    if (r.Code >= 400) throw EFtpReply(r);
    if (append) return;
    QStringList commands{QStringLiteral("SIZE ") + serverName};
    if (!stampCommand.isEmpty()) commands.append(stampCommand);
    if (!modeCommand.isEmpty()) commands.append(modeCommand);
    const std::vector<TServerReply> replies = Pipeline(commands);
    stamped = !stampCommand.isEmpty() && replies.size() > 1 && replies[1].Code < 400;
    if (!modeCommand.isEmpty() && replies.size() == static_cast<size_t>(commands.size()))
        modeReply = replies.back().Code;
    CheckStoredSize(replies[0], done);
}

void TExtFtp::CheckStoredSize(const TServerReply& r, int64_t sent)
{
    // A data connection cut on the way looks to the server like the end of
    // the file, and it confirms the shorter file as complete. Only the size
    // it holds tells; a server without SIZE leaves us the transfer's word.
    if (r.Code != 213) return;
    bool ok = false;
    const int64_t held = r.FirstLine().trimmed().toLongLong(&ok);
    if (ok && held != sent)
        throw ELineSession(ELineSession::Closed,
                           QStringLiteral("The server holds %1 of %2 bytes sent").arg(held).arg(sent));
}

void TExtFtp::DownloadOnce(const QString& serverName, TStream& dest, int64_t offset, int64_t limit)
{
    TFtpDataChannel data(*this);
    data.Open();
    if (offset > 0) {
        const TServerReply rest = Command(QStringLiteral("REST ") + QString::number(offset));
        if (rest.Code >= 400) throw EFtpReply(rest);
    }
    control_.SendLine(Encode(QStringLiteral("RETR ") + serverName), QStringLiteral("RETR ") + serverName);
    TServerReply r = ReadReply();
    if (r.Code >= 400) throw EFtpReply(r);
    bool cut = false;
    try {
        data.Ready();
        std::vector<char> buf(TransferBlock);
        int64_t done = 0;
        for (;;) {
            const int64_t want = limit < 0 ? TransferBlock : std::min<int64_t>(TransferBlock, limit - done);
            if (want <= 0) {
                cut = true;
                break;
            }
            const qint64 n = data.Session().ReadSome(buf.data(), want);
            if (n <= 0) break;
            dest.WriteBuffer(buf.data(), n);
            done += n;
            if (onWork_) onWork_(done);
        }
        // Dropped without a word: the server's next write fails, and its
        // one answer to the RETR tells that (or that it had sent all).
        if (cut) data.Session().Abort();
        else data.Session().Close();
        if (r.Code < 200) r = ReadReply();
    } catch (...) {
        DropControlAfterBrokenTransfer();
        throw;
    }
    if (r.Code >= 400 && !cut) throw EFtpReply(r);
}

int TExtFtp::TransferError(const std::exception& e, bool upload, bool& stop)
{
    RecordException(e);
    if (const auto* s = dynamic_cast<const ELineSession*>(&e)) {
        switch (s->ErrorKind()) {
        case ELineSession::ReadTimeout: return FtpCode(errFtpTimeout);
        case ELineSession::Socket:
        case ELineSession::Closed: return FtpCode(errFtpClosed);
        case ELineSession::Cancelled: stop = true; return FtpCode(errUserBreak);
        default: stop = true; return FtpCode(upload ? errFtpWrite : errFtpRead);
        }
    }
    stop = true;
    if (const auto* r = dynamic_cast<const EFtpReply*>(&e)) {
        if (upload && r->Reply().Code == 425) return FtpCode(errFtpData);
        // A server that cannot open the data connection now may well later;
        // a lost data connection ("426") is repaired like a lost control one.
        if (r->Reply().Code == 426) {
            stop = false;
            return FtpCode(errFtpClosed);
        }
    }
    return FtpCode(upload ? errFtpWrite : errFtpRead);
}

QString TExtFtp::StagingName(const QString& destFile) const
{
    // Beside the target, unique per upload, and never a name a backup uses.
    const QString dir = ExtractFtpDir(destFile);
    const QString name = ExtractFtpName(QStringLiteral("/"), destFile);
    const QString tmp = PartNameFor(name);
    return dir.isEmpty() ? tmp : dir + QLatin1Char('/') + tmp;
}

bool TExtFtp::ServerKeptName(const QString& name)
{
    // Only a name with bytes that are not UTF-8 can come back changed from
    // a server that takes UTF-8 (one that reads the command as UTF-8 puts
    // "?" or U+FFFD in their place); only a listing shows it.
    const bool raw = std::any_of(name.cbegin(), name.cend(), [](QChar c) {
        return c.unicode() >= 0xDC80 && c.unicode() <= 0xDCFF;
    });
    if (!raw || name.contains(QLatin1Char('/'))) return true;
    validListing_ = false;
    if (!RefreshListing()) return true;
    return std::any_of(listing_.cbegin(), listing_.cend(),
                       [&name](const TFtpListItem& it) { return it.Kind != TFtpEntryKind::Folder && it.Name == name; });
}

void TExtFtp::RemoveRenamedStaging(const QString& staged)
{
    // A server that changes names on upload (a leading blank made "_")
    // stored the staged file under a name of its own, which the rename
    // could not find. The random part of the staged name finds it: no
    // other file carries it.
    constexpr qsizetype mark = 22;  // ".<16 hex digits>.part"
    if (staged.size() <= mark || staged.contains(QLatin1Char('/'))) return;
    const QString suffix = staged.right(mark);
    // A listing read before the upload cannot show what the upload left:
    // every run would leave one more behind.
    validListing_ = false;
    TFileList list;
    if (!GetFileList(&list)) return;
    for (int i = 0; i < list.Count(); ++i) {
        const QString name = list.Strings(i);
        if (name != staged && name.endsWith(suffix)) Command(QStringLiteral("DELE ") + MakeQuotedPath(name));
    }
    validListing_ = false;
}

int TExtFtp::TakePreparedPort()
{
    const int port = preparedPort_;
    preparedPort_ = -1;
    if (port < 0 || std::chrono::steady_clock::now() - preparedAt_ > PreparedPortLife) return -1;
    return port;
}

int TExtFtp::Flush(TStream& source, const QString& destFile, bool append)
{
    bool stamped = false;
    return FlushAs(source, destFile, append, nullptr, stamped);
}

int TExtFtp::Flush(TStream& source, const QString& destFile, TDateTime stamp, bool& stamped)
{
    return FlushAs(source, destFile, false, &stamp, stamped);
}

int TExtFtp::FlushAs(TStream& source, const QString& destFile, bool append, const TDateTime* stamp, bool& stamped)
{
    stamped = false;
    // The cause told for a failed upload is this upload's, not a refusal
    // left from an earlier command (a folder probed before it was made).
    error_.clear();
    if (!ReConnect(currentDir_, true, true)) return FtpCode(errFtpConnect);
    aborted_.store(false);
    control_.ResetCancel();
    control_.SetKeepAlive(keepAlive_);
    const QString finalName = MakeQuotedPath(ModifyName(destFile));
    // Appending adds to what is there, so it cannot go through another
    // name, and a repeat after data went out would add it twice.
    const QString staged = append ? QString() : StagingName(ModifyName(destFile));
    const QString target = append ? finalName : MakeQuotedPath(staged);
    // The staged file is stamped with its size check, one round trip for
    // both, where a rename on this server is known (or yet to be shown) to
    // keep the time.
    const QString stampStaged =
        stamp && renameKeepsTime_ >= 0 ? TimeStampCommand(target, *stamp) : QString();
    bool stagedStamped = false;
    // The staged file gets the mode: a rename keeps it.
    const int mode = std::exchange(nextMode_, -1);
    const QString modeStaged = !append && mode >= 0 && chmodKept_ >= 0 && !chmodRefusedHere_
                                   ? QStringLiteral("SITE CHMOD %1 ").arg(mode & 0777, 3, 8, QLatin1Char('0')) + target
                                   : QString();
    int modeReply = 0;
    int result = 0;
    bool keepStaged = false;
    for (int attempt = 1;; ++attempt) {
        bool stop = false;
        try {
            UploadOnce(source, target, append, stampStaged, stagedStamped, modeStaged, modeReply);
            result = 0;
        } catch (const std::exception& e) {
            result = TransferError(e, true, stop);
        }
        if (result == 0 || stop || append || aborted_.load() || attempt >= MaxAttempts) break;
        LogRetry();
        if (onUploadReconnect_) onUploadReconnect_(false, currentDir_);
        Pause(RetryDelayMs);
        if (!ReConnect(currentDir_, false, true)) {
            result = FtpCode(errFtpConnect);
            break;
        }
        if (onUploadReconnect_) onUploadReconnect_(true, currentDir_);
    }
    control_.SetKeepAlive(false);
    // Not understood or not there: the server has no such command. Refused
    // (550 "Permission denied"): it is not this account's to change, for
    // any file of this connection.
    if (modeReply == 500 || modeReply == 502 || modeReply == 504) {
        chmodKept_ = -1;
    } else if (modeReply >= 400) {
        chmodRefusedHere_ = true;
        log_.Status(QStringLiteral("The server refuses SITE CHMOD: the files uploaded on this connection keep the "
                                   "modes it gives them"));
    } else if (modeReply > 0) {
        chmodKept_ = 1;
    }
    if (aborted_.load() && result != 0) result = FtpCode(errUserBreak);
    control_.ResetCancel();
    if (result == 0 && !append) {
        // The complete upload takes the real name; an old file of that name
        // stays until then.
        bool renamed = false;
        // Once the old file is gone, the staged one is the only copy left.
        bool oldDeleted = false;
        QString why;
        try {
            // RNTO goes with RNFR: a refused RNFR leaves nothing for it to
            // act on, and the server refuses it as out of sequence.
            // The next data connection's passive port is asked for with
            // them: uploads of many files wait one round trip less each.
            QStringList commands{QStringLiteral("RNFR ") + target, QStringLiteral("RNTO ") + finalName};
            const bool prepare = passive_;
            if (prepare) commands.append(useExtsNow_ ? QStringLiteral("EPSV") : QStringLiteral("PASV"));
            const std::vector<TServerReply> rename = Pipeline(commands);
            if (prepare) {
                preparedPort_ = PassivePortOf(rename[2], useExtsNow_);
                preparedAt_ = std::chrono::steady_clock::now();
            }
            if (rename[0].Code != 350) {
                last_ = rename[0];
            } else {
                renamed = rename[1].Code < 400;
                if (!renamed) {
                    // Servers that do not rename over a file: the old one
                    // goes first. Only a refused target earns that; a
                    // refused source says nothing about the old file.
                    // A reply lost with the line may hide a deletion.
                    oldDeleted = true;
                    oldDeleted = Command(QStringLiteral("DELE ") + finalName).Code < 400;
                    if (Command(QStringLiteral("RNFR ") + target).Code == 350)
                        renamed = Command(QStringLiteral("RNTO ") + finalName).Code < 400;
                }
            }
        } catch (const std::exception& e) {
            const auto* ex = dynamic_cast<const Exception*>(&e);
            why = ex ? ex->Message() : QStringLiteral("Unknown/unspecified error");
        }
        if (renamed && !ServerKeptName(ModifyName(destFile))) {
            // What the server keeps under another name is no copy of this
            // file: it would be uploaded again at every run and restored
            // under that other name.
            try {
                Command(QStringLiteral("DELE ") + finalName);
            } catch (const std::exception&) {
            }
            renamed = false;
            // Shown with its bytes: a log would show them as "?".
            QString shown;
            for (const QChar c : ModifyName(destFile)) {
                if (c.unicode() >= 0xDC80 && c.unicode() <= 0xDCFF)
                    shown += QStringLiteral("\\x") + QString::number(c.unicode() - 0xDC00, 16).toUpper();
                else
                    shown += c;
            }
            why = QStringLiteral("The server does not keep the name \"%1\", whose bytes are not UTF-8").arg(shown);
        }
        if (renamed && stamp) stamped = StampAfterRename(finalName, *stamp, stagedStamped);
        if (!renamed) {
            if (why.isEmpty()) why = last_.CodeAndFirstLine();
            // The user must learn where the only copy stands.
            keepStaged = oldDeleted;
            if (keepStaged) why += QStringLiteral(" (the new file is kept as ") + target + QLatin1Char(')');
            RecordError(why);
            result = FtpCode(errFtpWrite);
        }
    }
    if (result != 0 && !append && !keepStaged && ReConnect(currentDir_, true, false)) {
        try {
            if (Command(QStringLiteral("DELE ") + target).Code >= 400) RemoveRenamedStaging(staged);
        } catch (const std::exception&) {
        }
    }
    validListing_ = false;
    if (result == 0 && !ReConnect(currentDir_, true, true)) result = FtpCode(errFtpClosed);
    return result;
}

int TExtFtp::Fill(const QString& sourceFile, TStream& dest)
{
    return Fill(sourceFile, dest, 0, -1);
}

int TExtFtp::Fill(const QString& sourceFile, TStream& dest, int64_t offset, int64_t limit)
{
    if (!ReConnect(currentDir_, true, true)) return FtpCode(errFtpConnect);
    aborted_.store(false);
    control_.ResetCancel();
    control_.SetKeepAlive(keepAlive_);
    const QString name = MakeQuotedPath(ModifyName(sourceFile));
    const int64_t start = dest.Position();
    int result = 0;
    for (int attempt = 1;; ++attempt) {
        bool stop = false;
        try {
            // Each attempt writes from the start again, and nothing of a
            // failed one stays behind.
            dest.SetSize(start);
            dest.SetPosition(start);
            DownloadOnce(name, dest, offset, limit);
            dest.SetPosition(start);
            result = 0;
        } catch (const std::exception& e) {
            result = TransferError(e, false, stop);
            if (result == (FtpCode(errFtpData))) result = FtpCode(errFtpRead);
        }
        if (attempt == 1) control_.SetKeepAlive(false);
        if (result == 0 || stop || aborted_.load() || attempt >= MaxAttempts) break;
        LogRetry();
        if (onUploadReconnect_) onUploadReconnect_(false, currentDir_);
        Pause(RetryDelayMs);
        if (!ReConnect(currentDir_, false, true)) {
            result = FtpCode(errFtpConnect);
            break;
        }
        if (onUploadReconnect_) onUploadReconnect_(true, currentDir_);
    }
    control_.SetKeepAlive(false);
    if (aborted_.load() && result != 0) result = FtpCode(errUserBreak);
    control_.ResetCancel();
    if (result == 0 && !ReConnect(currentDir_, true, true)) result = FtpCode(errFtpClosed);
    return result;
}

int TExtFtp::CopyFile(const QString& sourceFile, const QString& destFile)
{
    if (!QFileInfo(sourceFile).isFile()) return FtpCode(errOpen);
    if (destFile.isEmpty()) return FtpCode(errCreate);
    QFile file(sourceFile);
    if (!file.open(QIODevice::ReadOnly)) return FtpCode(errOpen);
    class TQFileStream : public TStream {
    public:
        explicit TQFileStream(QFile& f) : f_(f) {}
        int64_t Read(void* b, int64_t n) override { return f_.read(static_cast<char*>(b), n); }
        int64_t Write(const void*, int64_t) override { return 0; }
        int64_t Seek(int64_t off, TSeekOrigin o) override
        {
            const int64_t base = o == TSeekOrigin::soBeginning ? 0 : o == TSeekOrigin::soCurrent ? f_.pos() : f_.size();
            f_.seek(base + off);
            return f_.pos();
        }
        int64_t Size() override { return f_.size(); }

    private:
        QFile& f_;
    } stream(file);
    return Flush(stream, destFile, false);
}

// ---- files ----------------------------------------------------------------------------

bool TExtFtp::DeleteFile(const QString& name, bool initListing)
{
    if (initListing) validListing_ = false;
    return WithReconnect([&] { Expect(QStringLiteral("DELE ") + MakeQuotedPath(ModifyName(name))); }, false, true);
}

int TExtFtp::DeleteExistingFile(const QString& name)
{
    if (!FtpFileExists(name)) return 0;
    return DeleteFile(name, true) ? 1 : -1;
}

int TExtFtp::DeleteSubDirFile(const QString& dir, const QString& name)
{
    const QString former = currentDir_;
    int result = 0;
    if (ChangeToDir(dir)) {
        TFileList list;
        validListing_ = false;
        if (GetFileList(&list)) {
            int i = 0;
            if (!FindListed(&list, name, i))
                result = 2;
            else if (DeleteFile(name, true))
                result = 1;
        }
    }
    // Whatever happened in there, the client goes back where it was.
    if (!ChangeToDir(former)) ChangeToDir(former);
    return result;
}

bool TExtFtp::RenameFile(const QString& oldName, const QString& newName, bool initListing)
{
    if (initListing) validListing_ = false;
    const QString from = MakeQuotedPath(ModifyName(oldName));
    const QString to = MakeQuotedPath(ModifyName(newName));
    for (int attempt = 1;; ++attempt) {
        try {
            if (!Connected()) throw ELineSession(ELineSession::Closed, QStringLiteral("FTP connection lost!"));
            const TServerReply r = Command(QStringLiteral("RNFR ") + from);
            if (r.Code != 350) throw EFtpReply(r);
            Expect(QStringLiteral("RNTO ") + to);
            validListing_ = false;
            return true;
        } catch (const ELineSession& e) {
            RecordException(e);
            if (!e.IsConnectionLost() || attempt >= MaxAttempts) return false;
        } catch (const std::exception& e) {
            RecordException(e);
            return false;
        }
        LogRetry();
        Pause(RetryDelayMs);
        if (!ReConnect(currentDir_, false, true)) return false;
        // The rename may have reached the server before the connection broke.
        validListing_ = false;
        if (FtpFileExists(newName) && !FtpFileExists(oldName)) return true;
    }
}

// ---- sizes and times ---------------------------------------------------------------------

int64_t TExtFtp::GetSize(const TFileList* list, const QString& name)
{
    int i = 0;
    return FindListed(list, name, i) ? list->Info(i).FSize : 0;
}

TDateTime TExtFtp::GetTimeStamp(const TFileList* list, const QString& name)
{
    int i = 0;
    if (!FindListed(list, name, i)) return 0;
    const TDateTime t = list->Info(i).FModifiedDate;
    if (features_.isEmpty() || !HasFeature(QStringLiteral("MLST")) || t < 1.0)
        return GetModTime(MakeQuotedPath(ModifyName(name)));
    return t;
}

TDateTime TExtFtp::GetModTime(const QString& serverName)
{
    try {
        TDateTime t = 0;
        return ParseModTime(Command(QStringLiteral("MDTM ") + serverName), t) ? t : 0;
    } catch (const std::exception& e) {
        RecordException(e);
        return 0;
    }
}

bool TExtFtp::ParseModTime(const TServerReply& reply, TDateTime& localTime) const
{
    TDateTime t = 0;
    if (reply.Code != 213 || !ParseFtpTimeValue(reply.FirstLine().trimmed(), t)) return false;
    // The reply is UTC (RFC 3659), also from servers whose feature list
    // does not say so (vsftpd); SetTimeStamp sends UTC as well.
    localTime = FromServerTime(UtcToLocalDateTime(t));
    return true;
}

void TExtFtp::GetModTimes(const QStringList& serverNames, std::vector<TDateTime>& times)
{
    // A folder's worth of round trips is what a run without changes spends
    // its time on where the listing has no seconds. Batches stay small
    // enough that neither side's socket buffer fills while the other writes.
    constexpr qsizetype Batch = 64;
    times.assign(static_cast<size_t>(serverNames.size()), 0);
    for (qsizetype from = 0; from < serverNames.size(); from += Batch) {
        QStringList commands;
        for (qsizetype i = from; i < std::min(from + Batch, serverNames.size()); ++i)
            commands.append(QStringLiteral("MDTM ") + serverNames[i]);
        try {
            const std::vector<TServerReply> replies = Pipeline(commands);
            for (size_t i = 0; i < replies.size(); ++i) {
                TDateTime t = 0;
                if (ParseModTime(replies[i], t)) times[static_cast<size_t>(from) + i] = t;
            }
        } catch (const std::exception& e) {
            // The rest stay unknown, as a failed single query leaves them.
            RecordException(e);
            return;
        }
    }
}

int TExtFtp::CheckTimeStamp(const QString& name, TDateTime tm, int delta, TDateTime& fdt)
{
    fdt = GetTimeStamp(name);
    if (fdt <= 1.0) return 0;
    const TDateTime d = delta / 86400.0;
    // A hair of slack for the rounding of days as doubles.
    const TDateTime eps = 0.0005 / 86400.0;
    if (fdt < tm - d - eps) return 1;
    if (fdt > tm + d + eps) return 3;
    return 2;
}

TDateTime TExtFtp::FromServerTime(TDateTime t) const
{
    // Times are put on the server with the offset added; read back without
    // it, a copy has its source's time again and is not taken for changed.
    if (t <= 1.0) return t;
    return t - timeOffset_ / 1440.0;
}

QString TExtFtp::TimeStampCommand(const QString& serverName, TDateTime localTime) const
{
    const TDateTime utc = LocalToUtcDateTime(localTime + timeOffset_ / 1440.0);
    TDateTimeParts p;
    if (!DecodeDateTime(utc, p)) return QString();
    const QString stamp = QStringLiteral("%1%2%3%4%5%6")
                              .arg(p.Year, 4, 10, QLatin1Char('0'))
                              .arg(p.Month, 2, 10, QLatin1Char('0'))
                              .arg(p.Day, 2, 10, QLatin1Char('0'))
                              .arg(p.Hour, 2, 10, QLatin1Char('0'))
                              .arg(p.Minute, 2, 10, QLatin1Char('0'))
                              .arg(p.Second, 2, 10, QLatin1Char('0'));
    return (HasFeature(QStringLiteral("MFMT")) ? QStringLiteral("MFMT ") : QStringLiteral("MDTM ")) + stamp +
           QLatin1Char(' ') + serverName;
}

bool TExtFtp::SetTimeStamp(const QString& name, TDateTime localTime)
{
    const QString command = TimeStampCommand(MakeQuotedPath(ModifyName(name)), localTime);
    if (command.isEmpty()) return false;
    try {
        Expect(command);
        validListing_ = false;
        return true;
    } catch (const std::exception& e) {
        RecordException(e);
        return false;
    }
}

bool TExtFtp::StampAfterRename(const QString& finalName, TDateTime localTime, bool stagedStamped)
{
    try {
        if (stagedStamped && renameKeepsTime_ > 0) return true;
        if (stagedStamped) {
            // The first stamped upload shows whether renames keep the time
            // (a server that copies on rename gives the copy a new one).
            TDateTime held = 0;
            const bool known = ParseModTime(Command(QStringLiteral("MDTM ") + finalName), held);
            if (known && std::fabs(held - localTime) * 86400.0 < 1.0) {
                renameKeepsTime_ = 1;
                return true;
            }
            renameKeepsTime_ = -1;
        }
        const QString command = TimeStampCommand(finalName, localTime);
        return !command.isEmpty() && Command(command).Code < 400;
    } catch (const std::exception& e) {
        RecordException(e);
        return false;
    }
}

TDateTime TExtFtp::StampTimeOf(const QString& sourceFile, bool checkTime)
{
    TDateTime t = GetFileAge(sourceFile);
    if (t < 0) t = 0;
    const TDateTime now = UtcToLocalDateTime(FileTimeToDateTime(CurrentFileTime()));
    if (checkTime && t > now + 1.0) t = now;
    return t;
}

bool TExtFtp::SetTimeStampFromFile(const QString& sourceFile, const QString& name, bool checkTime)
{
    return SetTimeStamp(name, StampTimeOf(sourceFile, checkTime));
}

}  // namespace corvasta
