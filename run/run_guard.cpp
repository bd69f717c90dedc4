#include "run/run_guard.h"

#include "foundation/safe_format.h"
#include "foundation/system_errors.h"
#include "platform/file_locks.h"
#include "platform/runtime_folder.h"
#include "platform/translation.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>

#include <mutex>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace corvasta {

namespace {

// The guards this process holds, for MarkTaskRunEnded.
std::mutex heldMutex;
std::vector<TRunGuard*> heldGuards;

const QByteArray EndedMark = QByteArrayLiteral("ended");

// The holder writes into its lock who it is, so that a start turned away
// can say which run has the task, and whether that run has ended.
void WriteHolder(int fd, bool ended = false)
{
    const QByteArray record = QByteArray::number(static_cast<qint64>(getpid())) + '\n' +
                              qgetenv("XDG_RUNTIME_DIR") + '\n' + qgetenv("HOME") + '\n' +
                              (ended ? EndedMark + '\n' : QByteArray());
    if (ftruncate(fd, 0) == 0) {
        [[maybe_unused]] const ssize_t written = pwrite(fd, record.constData(), static_cast<size_t>(record.size()), 0);
    }
}

QString ReadHolder(const QString& path, bool& ended)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return QString();
    const QList<QByteArray> lines = file.read(8192).split('\n');
    ended = lines.value(3) == EndedMark;
    bool isPid = false;
    const qint64 pid = lines.value(0).toLongLong(&isPid);
    if (!isPid || pid <= 0) return QString();
    QString text = SafeFormat(Tr("process %s"), QString::number(pid));
    if (!lines.value(1).isEmpty())
        text += QLatin1String(", ") + SafeFormat(Tr("runtime folder %s"), QFile::decodeName(lines.value(1)));
    if (!lines.value(2).isEmpty())
        text += QLatin1String(", ") + SafeFormat(Tr("home %s"), QFile::decodeName(lines.value(2)));
    return QLatin1String(" (") + text + QLatin1Char(')');
}

}  // namespace

TRunGuard::TRunGuard(const QString& name, TReach reach) : TRunGuard(QStringList{name}, reach) {}

TRunGuard::TRunGuard(const QStringList& names, TReach reach)
{
    const QString folder = PrivateRuntimeFolder();
    if (folder.isEmpty()) {
        error_ = Tr("no private runtime folder: XDG_RUNTIME_DIR is unset or not the user's own, and the user's cache "
                    "folder is missing or writable by others");
        return;
    }
    state_ = TakeAll(folder, names);
    if (state_ != rgHeld || reach == grSession) return;
    // The session's lock alone where the account has no home at all: it
    // still keeps the session's own starts apart. Where it has one but the
    // lock folder cannot be had there, a start from another session would
    // not be seen: the run is refused, and says where and why.
    QString failedAt;
    int cause = 0;
    const QString account = AccountLockFolder(&failedAt, &cause);
    if (account.isEmpty() && !failedAt.isEmpty()) {
        ReleaseAll();
        state_ = rgUnavailable;
        error_ = failedAt + QLatin1String(": ") +
                 (cause ? SystemErrorMessage(ErrnoToSysError(cause))
                        : Tr("not a folder of the user's own that only the user can enter"));
        return;
    }
    if (account.isEmpty() || account == folder) return;
    const TState taken = TakeAll(account, names);
    if (taken != rgHeld) {
        ReleaseAll();
        state_ = taken;
    }
}

TRunGuard::TState TRunGuard::TakeAll(const QString& folder, const QStringList& names)
{
    for (const QString& name : names) {
        const TState state = Take(folder, name);
        if (state != rgHeld) {
            ReleaseAll();
            return state;
        }
    }
    return rgHeld;
}

TRunGuard::TState TRunGuard::Take(const QString& folder, const QString& name)
{
    TLock lock;
    lock.Path = folder + QLatin1Char('/') + name;
    const SysError err = PosixHoldLockFile(lock.Path, lock.Fd);
    if (err == ERROR_SUCCESS) {
        WriteHolder(lock.Fd);
        const std::lock_guard listed(heldMutex);
        locks_.push_back(lock);
        if (locks_.size() == 1) heldGuards.push_back(this);
        return rgHeld;
    }
    if (err == ERROR_LOCK_VIOLATION) {
        holder_ = ReadHolder(lock.Path, holderEnded_);
        return rgBusy;
    }
    error_ = lock.Path + QLatin1String(": ") + SystemErrorMessage(err);
    return rgUnavailable;
}

void TRunGuard::ReleaseAll()
{
    const std::lock_guard lock(heldMutex);
    std::erase(heldGuards, this);
    while (!locks_.empty()) {
        PosixReleaseLockFile(locks_.back().Path, locks_.back().Fd);
        locks_.pop_back();
    }
}

TRunGuard::~TRunGuard() { ReleaseAll(); }

void MarkTaskRunEnded(const QString& name, bool ended)
{
    const QString suffix = QLatin1Char('/') + name;
    const std::lock_guard lock(heldMutex);
    for (TRunGuard* guard : heldGuards)
        for (const TRunGuard::TLock& held : guard->locks_)
            if (held.Path.endsWith(suffix)) WriteHolder(held.Fd, ended);
}

void MarkTaskRunEnded(const QStringList& names, bool ended)
{
    for (const QString& name : names) MarkTaskRunEnded(name, ended);
}

QStringList TaskGuardNames(const QString& taskFile)
{
    const QFileInfo info(taskFile);
    const QString canonical = info.canonicalFilePath();
    const QString key = canonical.isEmpty() ? info.absoluteFilePath() : canonical;
    const auto named = [](const QByteArray& key) {
        return QStringLiteral("task-") +
               QString::fromLatin1(QCryptographicHash::hash(key, QCryptographicHash::Sha256).toHex()) +
               QStringLiteral(".lock");
    };
    QStringList names{named(QFile::encodeName(key))};
    struct stat st {};
    if (::stat(QFile::encodeName(taskFile).constData(), &st) == 0)
        names << named("file:" + QByteArray::number(static_cast<qulonglong>(st.st_dev)) + ':' +
                       QByteArray::number(static_cast<qulonglong>(st.st_ino)));
    return names;
}

QString TaskAlreadyRunningText(const QString& taskFile, const QString& holder, bool ended)
{
    if (ended)
        return SafeFormat(Tr("The last run of the task \"%s\"%s has ended, but its window still waits to be closed "
                             "with Done"),
                          taskFile, holder);
    // A run holds its task until its window is closed (the task's record is
    // written then): a run that has ended may still hold it. holder names
    // the run when that is known.
    return SafeFormat(Tr("The task \"%s\" is already running%s, or the window of its last run still waits to be "
                         "closed"),
                      taskFile, holder);
}

QString RunNotGuardedText(const QString& error)
{
    return SafeFormat(Tr("The run is refused: no lock against a second start of the task can be taken (%s)"), error);
}

}  // namespace corvasta
