#include "tools/ftp_fetch.h"

#include "foundation/ext_file_stream.h"
#include "foundation/safe_format.h"
#include "platform/translation.h"
#include "services/ftp_connection.h"
#include "services/ftp_listing.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cmath>
#include <fcntl.h>
#include <functional>
#include <sys/stat.h>

namespace corvasta {

namespace {

QDateTime FromUtcDays(TDateTime days)
{
    return QDateTime(QDate(1899, 12, 30), QTime(0, 0), Qt::UTC)
        .addMSecs(static_cast<qint64>(std::llround(days * 86400000.0)));
}

// A listed name that could leave the folder it was listed in.
bool UnsafeName(const QString& name)
{
    return name.isEmpty() || name == QStringLiteral(".") || name == QStringLiteral("..") ||
           name.contains(QLatin1Char('/')) || name.contains(QChar(0));
}

bool IsWholeMinute(TDateTime t)
{
    const double secs = (t - std::floor(t)) * 86400.0;
    return std::fabs(std::remainder(secs, 60.0)) < 0.5;
}

// The listed moment: in UTC where the server gave it.
TDateTime ListedTime(const TFtpFileInfo& info)
{
    return info.FModifiedDateGMT >= 0.1 ? info.FModifiedDateGMT : info.FModifiedDate;
}

QString ReasonOf(TExtFtp& ftp)
{
    const QString text = ftp.IndyError();
    return text.isEmpty() ? ftp.LastResponseString().trimmed() : text;
}

QString Under(const QString& dir, const QString& name)
{
    return JoinFtpPath(ExcludeTrailingSlash(dir), name);
}

// The task's folder as the client names it: a path the server reported is
// in the server's spelling, which the client's name changes (lower case)
// would alter.
QString BaseOf(const TFtpParams& ftpPar, TExtFtp& ftp)
{
    const QString dir = ftpPar.Directory.trimmed();
    return dir.isEmpty() ? ftp.CurrentDir() : IncludeLeadingSlash(MakeFtpPath(dir));
}

// Connected and standing in the task's folder, which must be there: a
// backup is read or pruned, never made where there was none.
std::unique_ptr<TExtFtp> Open(const TFtpParams& ftpPar, QString& error)
{
    TFtpOpenOptions options;  // a batch run asks nobody
    TFtpParams atLogin = ftpPar;
    atLogin.Directory.clear();
    auto ftp = OpenFtpConnection(atLogin, options, error);
    if (!ftp) {
        if (error.isEmpty()) error = Tr("Connection to FTP server failed");
        return nullptr;
    }
    const QString dir = ftpPar.Directory.trimmed();
    if (!dir.isEmpty() && !ftp->ChangeToDir(BaseOf(ftpPar, *ftp))) {
        error = SafeFormat(Tr("Could not find directory: \"%s\""), dir) + QStringLiteral(" - ") + ReasonOf(*ftp);
        ftp->Disconnect();
        return nullptr;
    }
    return ftp;
}

class TTreeFetch {
public:
    TTreeFetch(TExtFtp& ftp, bool withData, const TFtpNeedsData& needsData, TRunControl* control)
        : ftp_(ftp), withData_(withData), needsData_(needsData), control_(control)
    {
    }

    bool Walk(const QString& serverDir, const QString& localDir, QString& error)
    {
        if (control_ && control_->Stopped()) {
            error = Tr("Canceled by user");
            return false;
        }
        // Everything below is read by name in this folder: a change that
        // did not happen would read another folder's files.
        if (!ftp_.ChangeToDir(serverDir)) {
            error = SafeFormat(Tr("Could not find directory: \"%s\""), serverDir) + QStringLiteral(" - ") + ReasonOf(ftp_);
            return false;
        }
        TFileList files, dirs;
        if (!ftp_.GetFileList(&files) || !ftp_.GetDirList(&dirs)) {
            error = SafeFormat(Tr("Error reading directory: \"%s\""), serverDir) + QStringLiteral(" - ") + ReasonOf(ftp_);
            return false;
        }
        for (int i = 0; i < files.Count(); ++i) {
            if (control_ && control_->Stopped()) {
                error = Tr("Canceled by user");
                return false;
            }
            const QString name = files.Strings(i);
            if (UnsafeName(name)) continue;
            const TFtpFileInfo& info = files.Info(i);
            const QString local = localDir + QLatin1Char('/') + name;
            const TDateTime t = ExactTime(name, ListedTime(info));
            // The stand-in first: the selection judges it by what the run
            // will see of the copy (name, size, time). Without a listed time
            // there is nothing to judge its age by, so the data comes.
            const bool judged = withData_ && needsData_ && t >= 0.1;
            if (!FetchFile(name, local, info.FSize, withData_ && !judged, false, error)) {
                error = Under(serverDir, name) + QStringLiteral(": ") + error;
                return false;
            }
            SetTime(local, t);
            if (judged && needsData_(QFileInfo(local))) {
                if (!FetchFile(name, local, info.FSize, true, true, error)) {
                    error = Under(serverDir, name) + QStringLiteral(": ") + error;
                    return false;
                }
                SetTime(local, t);
            }
        }
        for (int i = 0; i < dirs.Count(); ++i) {
            const QString name = dirs.Strings(i);
            if (UnsafeName(name)) continue;
            const QString local = localDir + QLatin1Char('/') + name;
            if (!QDir().mkdir(local)) {
                error = SafeFormat(Tr("Could not create directory: \"%s\""), local);
                return false;
            }
            if (!Walk(Under(serverDir, name), local, error)) return false;
            // After its contents, which change it: root folders are
            // selected by this time.
            SetDirTime(local, ListedTime(dirs.Info(i)));
        }
        return true;
    }

private:
    // A listing without seconds (or without any time) is read in the
    // client's zone, while many servers list in UTC: the copy's time would
    // be off by the zone's offset, and age windows and newer-than checks
    // would judge wrongly. MDTM is UTC on every server.
    TDateTime ExactTime(const QString& name, TDateTime listed)
    {
        if (listed >= 0.1 && !IsWholeMinute(listed)) return listed;
        const TDateTime local = ftp_.GetModTime(ftp_.MakeQuotedPath(ftp_.ModifyName(name)));
        return local > 1.0 ? LocalToUtcDateTime(local) : listed;
    }

    static void SetTime(const QString& local, TDateTime t)
    {
        QFile f(local);
        if (t >= 0.1 && f.open(QIODevice::ReadWrite)) f.setFileTime(FromUtcDays(t), QFileDevice::FileModificationTime);
    }

    static void SetDirTime(const QString& local, TDateTime t)
    {
        if (t < 0.1) return;
        const qint64 ms = FromUtcDays(t).toMSecsSinceEpoch();
        const qint64 secs = ms >= 0 ? ms / 1000 : -((-ms + 999) / 1000);
        const struct timespec times[2] = {{0, UTIME_OMIT},
                                          {static_cast<time_t>(secs), static_cast<long>((ms - secs * 1000) * 1000000)}};
        ::utimensat(AT_FDCWD, QFile::encodeName(local).constData(), times, AT_SYMLINK_NOFOLLOW);
    }

    // withData false: a sparse stand-in of the listed size. replace: the
    // data takes the place of this run's own stand-in.
    bool FetchFile(const QString& name, const QString& local, int64_t size, bool withData, bool replace,
                   QString& error)
    {
        try {
            TExtFileStream out(local, replace ? fmCreate : fmCreate | fmExclusive);
            if (!withData) {
                out.SetSize(size);
                return true;
            }
            if (ftp_.Fill(name, out) != 0) {
                error = ReasonOf(ftp_);
                return false;
            }
            return true;
        } catch (const std::exception& e) {
            error = QString::fromUtf8(e.what());
            return false;
        }
    }

    TExtFtp& ftp_;
    bool withData_;
    const TFtpNeedsData& needsData_;
    TRunControl* control_;
};

}  // namespace

bool FetchFtpTree(const TFtpParams& ftpPar, const QString& localDir, bool withData, const TFtpNeedsData& needsData,
                  TRunControl* control, QString& error)
{
    auto ftp = Open(ftpPar, error);
    if (!ftp) return false;
    TTreeFetch fetch(*ftp, withData, needsData, control);
    const bool ok = fetch.Walk(BaseOf(ftpPar, *ftp), localDir, error);
    ftp->Disconnect();
    return ok;
}

bool DeleteFtpFiles(const TFtpParams& ftpPar, const QStringList& relPaths, bool folders, QStringList& deleted,
                    QStringList& failed, QString& error)
{
    auto ftp = Open(ftpPar, error);
    if (!ftp) return false;
    const QString root = BaseOf(ftpPar, *ftp);
    for (const QString& rel : relPaths) {
        // The full path names the entry itself, whatever folder the client
        // stands in after an earlier failure. A folder goes only when the
        // server finds it empty.
        const QString path = Under(root, rel);
        if (folders ? ftp->DeleteDir(path) : ftp->DeleteFile(path, true)) deleted << rel;
        else failed << rel + QStringLiteral(": ") + ReasonOf(*ftp);
    }
    ftp->Disconnect();
    return true;
}

bool DeleteFtpTrees(const TFtpParams& ftpPar, const QStringList& relPaths, bool deleteSelf, TRunControl* control,
                    QStringList& deleted, QStringList& failed, int& files, QString& error)
{
    auto ftp = Open(ftpPar, error);
    if (!ftp) return false;
    const QString root = BaseOf(ftpPar, *ftp);
    for (const QString& rel : relPaths) {
        if (control && control->Stopped()) break;
        // The tree is entered by its full path, each level below by a
        // checked change, and left by name: whatever went wrong before,
        // nothing outside it is touched.
        int n = 0;
        const bool ok = ftp->DeleteTree(Under(root, rel), deleteSelf, n);
        files += n;
        if (ok) deleted << rel;
        else failed << rel + QStringLiteral(": ") + ReasonOf(*ftp);
    }
    ftp->Disconnect();
    return true;
}

}  // namespace corvasta
