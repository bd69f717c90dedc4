/*
 * Deletes this program's log files in one folder that were last modified before a computed moment,
 * and turns the outcome into report lines or a summary. DeleteOldLogsOnFirstShow calls
 * DeleteOldLogsAtStart, which checks the stored settings and hands over to DeleteOldLogs; that
 * takes its limit from OldLogLimit and fills a TOldLogsResult. The on-demand selection comes from
 * OnDemandLogSelection instead. File access goes through one open folder descriptor, so the names
 * checked and unlinked belong to the same folder even if its path is renamed meanwhile.
 */
#include "app/old_logs.h"

#include "foundation/date_format.h"
#include "foundation/safe_format.h"
#include "foundation/settings_folder.h"
#include "foundation/side_failures.h"
#include "foundation/string_utils.h"
#include "platform/sys_errors.h"
#include "platform/translation.h"
#include "run/log_service.h"

#include <QDir>
#include <atomic>

#include <cerrno>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace corvasta {

namespace {

QString ErrnoText(int errnoValue)
{
    return SysErrorText(ErrnoToSysError(errnoValue)).value_or(QString::fromLocal8Bit(strerror(errnoValue)));
}

// A file descriptor closed on every way out.
class TFd {
public:
    explicit TFd(int fd) : fd_(fd) {}
    ~TFd()
    {
        if (fd_ >= 0) ::close(fd_);
    }
    TFd(const TFd&) = delete;
    TFd& operator=(const TFd&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

bool HasLogExtension(const QString& name)
{
    // The length check leaves out a file named just ".log"; "a.log" with its five characters
    // passes, and so does "A.LOG".
    return name.size() > 4 && name.endsWith(QLatin1String(".log"), Qt::CaseInsensitive);
}

// The beginning of the file Name in the folder, read without following a
// link; empty when it cannot be read (it then is not shown to be ours).
QByteArray ReadHead(int dirFd, const QByteArray& name, const struct stat& seen)
{
    // O_NONBLOCK keeps the open from hanging when the name has become a FIFO; the S_ISREG check
    // below then turns it away.
    TFd fd(::openat(dirFd, name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (fd.get() < 0) return {};
    struct stat st {};
    // Another file put in its place since the folder was read is not judged
    // by this one's age.
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_dev != seen.st_dev || st.st_ino != seen.st_ino)
        return {};
    QByteArray head(static_cast<qsizetype>(LogHeadBytes), '\0');
    qsizetype got = 0;
    // read may deliver less than asked for, so the loop goes on until the buffer is full or the
    // file ends; a file shorter than LogHeadBytes yields a shorter head.
    while (got < head.size()) {
        const ssize_t n = ::read(fd.get(), head.data() + got, static_cast<size_t>(head.size() - got));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += n;
    }
    head.truncate(got);
    return head;
}

QDateTime ModifiedAt(const struct stat& st)
{
    return QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000);
}

}  // namespace

QDateTime OldLogLimit(const TDateSelection& selection, const QDateTime& now)
{
    if (selection.Mode == 0) return QDateTimeFromDateTime(selection.Date);
    if (selection.Count < 1) return {};
    // A day is counted as 86400 seconds, while the other modes step through the calendar. Count 2
    // with Mode 2 gives now less 14 days, and Count 2 with Mode 4 now less 24 months.
    switch (selection.Mode) {
    case 1: return now.addSecs(-86400LL * selection.Count);
    case 2: return now.addDays(-7LL * selection.Count);
    case 3: return now.addMonths(-selection.Count);
    case 4: return now.addMonths(-12 * selection.Count);
    default: return {};
    }
}

TOldLogsResult DeleteOldLogs(const QString& folder, const TDateSelection& selection, const QDateTime& now)
{
    TOldLogsResult result;
    result.Folder = folder;
    const QDateTime limit = OldLogLimit(selection, now);
    // An invalid limit ends the call before the folder is touched; the result then has Folder set,
    // no entries and Ok() true.
    if (!limit.isValid() || folder.isEmpty()) return result;

    const QByteArray path = QFile::encodeName(QDir::cleanPath(folder));
    // The folder itself is opened without following a link: a log folder
    // that points elsewhere would let the deletion reach another folder.
    TFd dirFd(::open(path.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (dirFd.get() < 0) {
        // Saved at once, since the lstat below may change errno.
        const int err = errno;
        if (err == ENOENT) return result;
        struct stat st {};
        if (::lstat(path.constData(), &st) == 0 && S_ISLNK(st.st_mode))
            result.FolderError = SafeFormat(Tr("The log folder \"%s\" is a link: no old logs were deleted"), folder);
        else
            result.FolderError = SafeFormat(Tr("The log folder \"%s\" could not be read: %s"), folder, ErrnoText(err));
        return result;
    }
    // closedir also closes the descriptor the stream was made from, so the stream gets a duplicate
    // and dirFd stays usable for the calls by name below.
    DIR* dir = ::fdopendir(::dup(dirFd.get()));
    if (!dir) {
        result.FolderError = SafeFormat(Tr("The log folder \"%s\" could not be read: %s"), folder, ErrnoText(errno));
        return result;
    }
    // The names are gathered before anything is deleted, because POSIX leaves open what readdir
    // returns for entries removed during the scan.
    QList<QByteArray> names;
    while (const dirent* entry = ::readdir(dir)) names.append(QByteArray(entry->d_name));
    ::closedir(dir);

    for (const QByteArray& name : names) {
        const QString shown = QDir(folder).filePath(QFile::decodeName(name));
        if (!HasLogExtension(QFile::decodeName(name))) continue;
        struct stat st {};
        if (::fstatat(dirFd.get(), name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) continue;
        // A file modified exactly at the limit stays. This check comes before ReadHead, so that
        // only files old enough are opened.
        if (!(ModifiedAt(st) < limit)) continue;
        if (!HasProgramLogHeader(ReadHead(dirFd.get(), name, st))) continue;
        if (::unlinkat(dirFd.get(), name.constData(), 0) == 0)
            result.Deleted.append(shown);
        // Gone meanwhile: another instance starting at the same time (the
        // parallel runs of a task list) deleted it.
        else if (errno != ENOENT)
            result.Failed.append(shown + QStringLiteral(": ") + ErrnoText(errno));
    }
    result.Deleted.sort();
    result.Failed.sort();
    return result;
}

TDateSelection OnDemandLogSelection(const TDateSelection& stored, const QDateTime& now)
{
    // Mode, Count and Auto are taken over unchanged; just Date is preset, which OldLogLimit reads
    // for Mode 0 alone.
    TDateSelection selection = stored;
    QDateTime preset;
    switch (stored.Mode) {
    case 1: preset = now.addSecs(-168LL * 3600); break;
    case 2: preset = now.addDays(-28); break;
    case 4: preset = now.addMonths(-12); break;
    default: preset = now.addMonths(-6); break;
    }
    selection.Date = DateTimeFromQDateTime(preset);
    return selection;
}

TOldLogsResult DeleteOldLogsAtStart(const TQxSettings& settings, const QString& logFolder, const QDateTime& now)
{
    const TDateSelection& selection = settings.LogSettings.LogDelSettings;
    // Mode 0 has to be turned away here, since OldLogLimit would accept it and use its Date.
    if (selection.Auto != 2 || selection.Mode < 1 || selection.Mode > 4) return {};
    return DeleteOldLogs(logFolder, selection, now);
}

QStringList OldLogsReport(const TOldLogsResult& result)
{
    QStringList lines;
    if (!result.FolderError.isEmpty()) lines.append(result.FolderError);
    for (const QString& name : result.Deleted) lines.append(SafeFormat(Tr("Old log deleted: %s"), name));
    for (const QString& failure : result.Failed) lines.append(SafeFormat(Tr("Old log could not be deleted: %s"), failure));
    return lines;
}

TOldLogsResult DeleteOldLogsOnFirstShow(const QDateTime& now)
{
    static std::atomic_bool done{false};
    // exchange sets the flag and returns its previous value in one step, so of two simultaneous
    // calls only one goes on.
    if (done.exchange(true)) return {};
    const TOldLogsResult result = DeleteOldLogsAtStart(ProgramSettings, GetLogDir(), now);
    for (const QString& line : OldLogsReport(result)) std::fprintf(stderr, "%s\n", line.toUtf8().constData());
    std::fflush(stderr);
    if (!result.Ok()) NoteSideFailure();
    return result;
}

QString OldLogsSummary(const TOldLogsResult& result)
{
    return result.Folder + QLatin1Char('\n') +
           FormatCountText(Tr("No files deleted"), Tr("1 file deleted"), Tr("%u files deleted"),
                           result.Deleted.size(), true);
}

}  // namespace corvasta
