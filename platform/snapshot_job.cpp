/*
 * Runs a snapshot provider on a worker thread and lets callers wait for it, read files through the
 * snapshot and get rid of it. Start hands the provider to the worker, which stores the outcome in
 * a shared TState and sets done last; Wait, Success and MapPath read that outcome under
 * resultMutex. A snapshot still held is released by Release, by the destructor, or by the worker
 * itself when nobody waits any more, and the released flag makes these exclude each other. The
 * records at the end keep one small file per snapshot, naming the owning process, so that a later
 * start can clear what a dead process left.
 */
#include "platform/snapshot_job.h"

#include "platform/btrfs_snapshot.h"
#include "platform/process.h"
#include "platform/sys_errors.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QXmlStreamWriter>

#include <chrono>
#include <condition_variable>
#include <thread>

#include <optional>

#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

namespace corvasta {

namespace {

// The index is the status number used by Status and by providers, so entries must keep their
// places. 17 and 18 carry a %s that Status fills in.
const char* const StatusTexts[] = {
    "Snapshots are not available on this system!",
    "Initializing IVssBackupComponents Interface ...",
    "Initialize writer metadata ...",
    "Gathering writer metadata ...",
    "Gathering writer status ...",
    "Discover directly excluded components ...",
    "Discover components that reside outside the snapshot set ...",
    "Discover all excluded components ...",
    "Discover excluded writers ...",
    "Discover explicitly included components ...",
    "Select explicitly included components ...",
    "Saving the backup components document ...",
    "Add volumes to snapshot set ...",
    "Preparing for backup ...",
    "Creating the snapshot ...",
    "Snapshot successfully created",
    "Querying all snapshots on the system ...",
    "Querying all snapshots of the set %s ...",
    "Creating snapshot set {%s} ...",
    "Completing the backup ...",
};

}  // namespace

QString SnapshotStatusText(int number)
{
    // Numbers outside 0 to 19 give a null string instead of reading past the table.
    if (number < 0 || number >= static_cast<int>(std::size(StatusTexts))) return QString();
    return QString::fromLatin1(StatusTexts[number]);
}

QString SnapshotStatusLogText(int number)
{
    if (number == 8) return QStringLiteral("Discover excluded writes ...");
    return SnapshotStatusText(number);
}

// The code goes to the log alone; the exception carries label and text, so label "start(x)" with
// text "Broken pipe." throws "start(x) (Broken pipe.)". An empty log function skips the lines but
// still throws.
void RaiseSnapshotError(const TSnapshotLogLine& log, const QString& label, int code, const QString& text)
{
    const QString name = label.isEmpty() ? QStringLiteral("<unknown>") : label;
    if (log) {
        log(QStringLiteral("ERROR : Call \"%1\" failed.").arg(name));
        log(QStringLiteral("- Returned code = %1").arg(code));
        log(QStringLiteral("- Error text: %1").arg(text));
    }
    throw ESnapshotError(name + QLatin1String(" (") + text + QLatin1Char(')'));
}

void ExecuteSnapshotCommand(const QString& command, const QStringList& parameters, const TSnapshotLogLine& log)
{
    // Calling an empty std::function throws, so every line goes through this test.
    const std::function<void(const QString&)> line = [&log](const QString& text) {
        if (log) log(text);
    };
    const QString dashes(53, QLatin1Char('-'));
    // Quotes are for the reader of the log: the parameters "a b" and "" show with quotes around
    // them, while the process gets the untouched list in request.arguments.
    QStringList shown{command};
    for (const QString& p : parameters)
        shown << (p.contains(QLatin1Char(' ')) || p.isEmpty() ? QLatin1Char('"') + p + QLatin1Char('"') : p);
    const QString commandLine = shown.join(QLatin1Char(' '));
    line(dashes);
    line(QStringLiteral("- Executing command \"%1\" ...").arg(commandLine));
    // The closing dash line is written however the command ended.
    struct Closing {
        // Holds references, so it must be declared after line and dashes and is destroyed before
        // them. It also runs while an exception unwinds, hence the log function must not throw
        // here.
        const std::function<void(const QString&)>& line;
        const QString& dashes;
        ~Closing() { line(dashes); }
    } closing{line, dashes};
    SpawnRequest request;
    request.arguments = QStringList{command} + parameters;
    request.standardOutput = ChildOutput::Inherit;
    request.standardError = ChildOutput::Inherit;
    SysError error = 0;
    std::unique_ptr<ChildProcess> child = ChildProcess::Start(request, error);
    // RaiseSnapshotError does not return, so child is set from here on. SysErrorText can have no
    // text for a code, which is why there is a fallback.
    if (!child)
        RaiseSnapshotError(log, QStringLiteral("start(%1)").arg(commandLine), static_cast<int>(error),
                           SysErrorText(error).value_or(QStringLiteral("cannot start ") + command));
    // No cancel flag reaches this function: a command that hangs holds the calling thread, and the
    // bound on an unattended run comes from TSnapshotJob::Wait on another thread.
    child->Wait(-1);
    line(QStringLiteral("- Command completed."));
    if (child->ExitCode() != 0) {
        line(QStringLiteral("ERROR : Command line \"%1\" failed!").arg(commandLine));
        line(QStringLiteral("- Returned error code: %1").arg(child->ExitCode()));
        // Thrown directly because the log lines above are already written; RaiseSnapshotError
        // would add its own three.
        throw ESnapshotError(QStringLiteral("Command line \"%1\" failed with exit code %2").arg(commandLine).arg(child->ExitCode()));
    }
}

// A nullptr result may be passed on to TSnapshotJob: its worker then fails with status text 0 in
// the log.
std::unique_ptr<ISnapshotProvider> SnapshotProviderFor(const QString& path, const QString& settingsDir)
{
    if (BtrfsSnapshotProvider::Fits(path)) return std::make_unique<BtrfsSnapshotProvider>(settingsDir);
    return nullptr;
}

// Shared with the worker, which may outlive the job when it is abandoned.
struct TSnapshotJob::TState {
    std::unique_ptr<ISnapshotProvider> provider;
    // Create gets a reference to this flag, so the state has to live until Create returns, even
    // when the job is gone.
    std::atomic<bool> cancel{false};
    // Set under resultMutex after the results are stored; being atomic, it can also be read
    // without the lock.
    std::atomic<bool> done{false};
    std::atomic<bool> abandoned{false};
    // Joinable from Start until Release or the destructor joins or detaches it; Start uses that to
    // refuse a second run.
    std::thread worker;

    // Guards logFile and logFileName. It is not held together with resultMutex anywhere, and
    // keeping it so rules out a deadlock between the two.
    mutable std::mutex logMutex;
    QString logFileName = QDir::tempPath() + QStringLiteral("/VssUtils.log");
    std::unique_ptr<QFile> logFile;
    // Read without a lock on the worker, so it has to be set before Start.
    std::function<void(const QString&)> onStatus;

    // Guards the results below and the released flag.
    mutable std::mutex resultMutex;
    std::condition_variable doneChanged;
    bool success = false;
    // Set once, by whoever releases first; from then on Success is false and MapPath returns live
    // paths.
    bool released = false;
    QString volumeRoot;
    QString snapshotRoot;
    QString createdAt;
    // Stays empty when the volume root could not be examined; MapPath then leaves out its test for
    // other file systems.
    std::optional<dev_t> volumeDevice;

    void WriteLine(const QString& line)
    {
        std::lock_guard<std::mutex> lock(logMutex);
        if (!logFile) return;
        logFile->write(line.toUtf8() + "\r\n");
        // Flushed per line, so what was logged before a crash of the program is already with the
        // system.
        logFile->flush();
    }

    // The caller holds logMutex and has closed any earlier log. On failure logFile stays null, and
    // WriteLine drops its lines.
    bool OpenLog()
    {
        auto f = std::make_unique<QFile>(logFileName);
        const bool existed = f->exists();
        // The log folder is made when first written to, by whichever log
        // comes first.
        if (!existed) QDir().mkpath(QFileInfo(logFileName).path());
        if (!f->open(QIODevice::WriteOnly | QIODevice::Append)) return false;
        if (existed) f->write("\r\n");
        f->flush();
        logFile = std::move(f);
        return true;
    }

    // Runs on the worker during Create, but on the caller's thread from SaveDescriptor and
    // Release, so a handler must cope with both. For example, number 18 with argument "ab" gives
    // "Creating snapshot set {ab} ...".
    void Status(int number, const QString& argument)
    {
        QString text = SnapshotStatusText(number);
        QString logText = SnapshotStatusLogText(number);
        if (number == 17 || number == 18) {
            text = text.replace(QLatin1String("%s"), argument);
            logText = logText.replace(QLatin1String("%s"), argument);
        }
        if (onStatus) onStatus(text);
        WriteLine(logText);
    }

    // The flag is claimed under the lock before the provider is called, so when worker and
    // destructor arrive together one of them does the work and the other returns.
    void ReleaseSnapshot()
    {
        {
            std::lock_guard<std::mutex> lock(resultMutex);
            if (released || !provider) return;
            released = true;
        }
        // Runs unlocked, since removing a snapshot can take long and Success or Wait would block
        // meanwhile. Errors end in the log because the destructor calls this and must not throw; a
        // failed release is not tried again.
        try {
            provider->Release([this](const QString& l) { WriteLine(l); });
        } catch (const ESnapshotError& e) {
            WriteLine(QStringLiteral("ERROR : ") + e.Message());
        }
    }
};

TSnapshotJob::TSnapshotJob(std::unique_ptr<ISnapshotProvider> provider) : s_(std::make_shared<TState>())
{
    s_->provider = std::move(provider);
}

TSnapshotJob::~TSnapshotJob()
{
    // Never started, or already joined by Release; in the latter case the released flag turns the
    // call into nothing.
    if (!s_->worker.joinable()) {
        if (s_->provider) s_->ReleaseSnapshot();
        return;
    }
    s_->cancel = true;
    if (s_->done) {
        // The worker has stored its results and has at most its own last steps left, so this join
        // is not a wait for Create.
        s_->worker.join();
        s_->ReleaseSnapshot();
    } else {
        // The worker releases what it made once its provider returns.
        s_->abandoned = true;
        // Destroying a joinable std::thread ends the program, so it is let go; the worker's own
        // shared_ptr keeps the state alive.
        s_->worker.detach();
        // Closes a gap: the worker sets done and then reads abandoned, while this side sets
        // abandoned and then reads done. If the worker read abandoned too early, done is seen here
        // and the release happens here; if both see each other, released decides.
        std::unique_lock<std::mutex> lock(s_->resultMutex);
        if (s_->done && !s_->released) {
            // ReleaseSnapshot locks the same mutex, which is not recursive.
            lock.unlock();
            s_->ReleaseSnapshot();
        }
    }
}

void TSnapshotJob::SetLogFileName(const QString& name)
{
    std::lock_guard<std::mutex> lock(s_->logMutex);
    // Reopening the same file would add another empty line to it.
    if (name == s_->logFileName) return;
    const bool open = s_->logFile != nullptr;
    s_->logFile.reset();
    s_->logFileName = name;
    // When the new file cannot be opened, logging stays off and WriteLog says so.
    if (open) s_->OpenLog();
}

QString TSnapshotJob::LogFileName() const
{
    std::lock_guard<std::mutex> lock(s_->logMutex);
    return s_->logFileName;
}

void TSnapshotJob::SetWriteLog(bool on)
{
    std::lock_guard<std::mutex> lock(s_->logMutex);
    if (on == (s_->logFile != nullptr)) return;
    // A failure to open is not reported here; WriteLog tells whether the log is really on.
    if (on) s_->OpenLog();
    else s_->logFile.reset();
}

bool TSnapshotJob::WriteLog() const
{
    std::lock_guard<std::mutex> lock(s_->logMutex);
    return s_->logFile != nullptr;
}

void TSnapshotJob::SetOnStatusMessage(std::function<void(const QString&)> handler)
{
    s_->onStatus = std::move(handler);
}

void TSnapshotJob::Start(const QString& path)
{
    if (s_->worker.joinable()) return;
    // The worker captures this copy and not the job, so it can go on after the job is destroyed.
    std::shared_ptr<TState> s = s_;
    s->worker = std::thread([s, path] {
        const TSnapshotLogLine log = [s](const QString& l) { s->WriteLine(l); };
        QString volume;
        QString root;
        bool ok = false;
        // An exception leaving a thread's function ends the program, so failures become log lines
        // and ok stays false. ESnapshotError is caught first because it derives from
        // std::exception and its text is UTF-8, not the local encoding.
        try {
            log(QStringLiteral("Starting snapshot creation for \"%1\"").arg(path));
            if (!s->provider) RaiseSnapshotError(log, QStringLiteral("Snapshot provider"), 0, SnapshotStatusText(0));
            s->provider->Create(path, s->cancel, log,
                                [s](int n, const QString& a) { s->Status(n, a); }, volume, root);
            ok = true;
        } catch (const ESnapshotError& e) {
            log(QStringLiteral("ERROR : ") + e.Message());
        } catch (const std::exception& e) {
            log(QStringLiteral("ERROR : ") + QString::fromLocal8Bit(e.what()));
        }
        bool releaseNow = false;
        {
            std::lock_guard<std::mutex> lock(s->resultMutex);
            // A snapshot that came too late is of no use to anyone.
            if (ok && s->cancel) releaseNow = true;
            s->success = ok && !s->cancel;
            s->volumeRoot = volume;
            s->snapshotRoot = root;
            struct stat st {};
            if (ok && lstat(QFile::encodeName(volume).constData(), &st) == 0) s->volumeDevice = st.st_dev;
            s->createdAt = QDateTime::currentDateTimeUtc().toString(Qt::ISODate);
            // Set last and under the lock, so a waiter that sees done also sees the results, and
            // the notification cannot fall between its test and its wait.
            s->done = true;
        }
        s->doneChanged.notify_all();
        // Needs the mutex free. After a failed Create nothing is released here unless the job was
        // abandoned; Release or the destructor does it.
        if (releaseNow || s->abandoned) s->ReleaseSnapshot();
    });
}

bool TSnapshotJob::Done() const { return s_->done; }

// A time-out of 0 still asks cancelled once and looks at done twice. The return can come somewhat
// after the deadline, by one 20 ms sleep and the time cancelled takes.
bool TSnapshotJob::Wait(int timeoutMs, const std::function<bool()>& cancelled)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    std::unique_lock<std::mutex> lock(s_->resultMutex);
    while (!s_->done) {
        // The caller's test runs unlocked: it may well ask the job itself.
        lock.unlock();
        const bool stop = (cancelled && cancelled()) || std::chrono::steady_clock::now() >= deadline;
        lock.lock();
        // The worker may have finished while the lock was open; its result then counts even if the
        // time has just run out.
        if (s_->done) break;
        if (stop) {
            // Set under the mutex with which the worker judges its result: a snapshot finishing
            // later sees cancel, is not reported as a success and is released.
            s_->cancel = true;
            return false;
        }
        // Sleeps in short steps because nothing signals a change in what cancelled returns.
        s_->doneChanged.wait_for(lock, std::chrono::milliseconds(20));
    }
    return s_->success;
}

bool TSnapshotJob::Success() const
{
    std::lock_guard<std::mutex> lock(s_->resultMutex);
    return s_->done && s_->success && !s_->released;
}

QString TSnapshotJob::SnapshotRoot() const
{
    std::lock_guard<std::mutex> lock(s_->resultMutex);
    return s_->success ? s_->snapshotRoot : QString();
}

QString TSnapshotJob::VolumeRoot() const
{
    std::lock_guard<std::mutex> lock(s_->resultMutex);
    return s_->success ? s_->volumeRoot : QString();
}

// With volume "/home" and root "/s/1", "/home/a/b" becomes "/s/1/a/b". The slash in prefix keeps
// "/homework/x" out, and a volume "/" is not given a second one.
QString TSnapshotJob::MapPath(const QString& path) const
{
    if (!Success()) return path;
    const QString volume = VolumeRoot();
    const QString root = SnapshotRoot();
    if (path == volume) return root;
    const QString prefix = volume.endsWith(QLatin1Char('/')) ? volume : volume + QLatin1Char('/');
    if (!path.startsWith(prefix)) return path;
    // A subvolume or a file system mounted inside the volume is not in the
    // snapshot (it shows as an empty folder there): read live.
    std::optional<dev_t> device;
    {
        std::lock_guard<std::mutex> lock(s_->resultMutex);
        device = s_->volumeDevice;
    }
    struct stat st {};
    // A path that no longer exists live fails lstat and is still mapped, since the snapshot may
    // hold it. A link is judged by its own device, not its target's.
    if (device && lstat(QFile::encodeName(path).constData(), &st) == 0 && st.st_dev != *device) return path;
    return root + QLatin1Char('/') + path.mid(prefix.size());
}

void TSnapshotJob::WriteLineToLog(const QString& line) { s_->WriteLine(line); }

bool TSnapshotJob::SaveDescriptor(const QString& fileName)
{
    if (!Success()) return false;
    s_->Status(11, QString());
    // QSaveFile puts the new content in place at commit, so an earlier descriptor survives a
    // failed write.
    QSaveFile f(fileName);
    if (!f.open(QIODevice::WriteOnly)) return false;
    QXmlStreamWriter xml(&f);
    xml.setAutoFormatting(true);
    xml.writeStartDocument();
    xml.writeStartElement(QStringLiteral("Snapshot"));
    xml.writeAttribute(QStringLiteral("provider"), s_->provider->Name());
    {
        std::lock_guard<std::mutex> lock(s_->resultMutex);
        xml.writeTextElement(QStringLiteral("Volume"), s_->volumeRoot);
        xml.writeTextElement(QStringLiteral("SnapshotRoot"), s_->snapshotRoot);
        xml.writeTextElement(QStringLiteral("Created"), s_->createdAt);
    }
    xml.writeEndElement();
    xml.writeEndDocument();
    return f.commit();
}

void TSnapshotJob::Release()
{
    // While the worker is busy this does nothing, for instance after a Wait that timed out; the
    // destructor takes care of that case.
    if (!s_->done) return;
    if (s_->worker.joinable()) s_->worker.join();
    // Announced before the release, because Success is false afterwards.
    if (Success()) s_->Status(19, QString());
    s_->ReleaseSnapshot();
}

// --- records of the snapshots in use ---

namespace {

// The start time of a process in clock ticks since boot (field 22 of
// /proc/<pid>/stat); empty when it is gone.
QByteArray ProcessStartTime(qint64 pid)
{
    QFile f(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!f.open(QIODevice::ReadOnly)) return QByteArray();
    const QByteArray stat = f.readAll();
    // The name in parentheses may hold blanks; the fields count from after it.
    const qsizetype close = stat.lastIndexOf(')');
    if (close < 0) return QByteArray();
    // Skipping ") " makes the state, field 3, index 0, so field 22 is index 19. value gives an
    // empty array when the line is too short.
    const QList<QByteArray> fields = stat.mid(close + 2).split(' ');
    return fields.value(19);
}

}  // namespace

TSnapshotRecords::TSnapshotRecords(QString settingsDir)
    // Without a settings folder there is nowhere to record: never the
    // current folder.
    : dir_(settingsDir.isEmpty() ? QString() : QDir(settingsDir).filePath(QStringLiteral("Snapshots")))
{
}

// Built from the last part of the path alone, so "/v/x1" is recorded as "x1.snapshot"; snapshots
// in use at the same time need different names.
QString TSnapshotRecords::RecordName(const QString& snapshotPath) const
{
    return dir_ + QLatin1Char('/') + QFileInfo(snapshotPath).fileName() + QStringLiteral(".snapshot");
}

bool TSnapshotRecords::Add(const QString& snapshotPath)
{
    if (dir_.isEmpty() || !QDir().mkpath(dir_)) return false;
    QSaveFile f(RecordName(snapshotPath));
    if (!f.open(QIODevice::WriteOnly)) return false;
    // Three lines: process number, path, start time. InUse and RemoveStale read them by position.
    f.write(QByteArray::number(getpid()) + '\n' + QFile::encodeName(snapshotPath) + '\n' +
            ProcessStartTime(getpid()) + '\n');
    return f.commit();
}

void TSnapshotRecords::Remove(const QString& snapshotPath) { QFile::remove(RecordName(snapshotPath)); }

namespace {

// Whether the process that made a record still runs: the same number and
// the same start time (a number reused by a later process is no owner).
bool OwnerAlive(qint64 pid, const QByteArray& startTime)
{
    // kill takes 0 and negative numbers as process groups, which would make a damaged record look
    // alive.
    if (pid <= 0) return false;
    // Signal 0 only tests. Other errors, such as EPERM for a process of another user, mean that it
    // exists.
    if (kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH) return false;
    // Without a recorded start time the number alone decides.
    return startTime.isEmpty() || ProcessStartTime(pid) == startTime;
}

}  // namespace

bool TSnapshotRecords::InUse(const QString& snapshotPath) const
{
    if (dir_.isEmpty()) return false;
    QFile f(RecordName(snapshotPath));
    if (!f.open(QIODevice::ReadOnly)) return false;
    const QList<QByteArray> lines = f.readAll().split('\n');
    bool ok = false;
    const qint64 pid = lines.value(0).trimmed().toLongLong(&ok);
    return ok && OwnerAlive(pid, lines.value(2).trimmed());
}

QStringList TSnapshotRecords::RemoveStale(const std::function<bool(const QString&)>& remove)
{
    QStringList removed;
    if (dir_.isEmpty()) return removed;
    const QDir dir(dir_);
    // Listed with the system's own calls: every start looks here, and Qt's
    // folder listing and its wildcards would be loaded for this alone.
    QStringList names;
    // The names are gathered first, so that removing records does not disturb the listing; a
    // folder that cannot be opened gives none.
    if (DIR* d = opendir(QFile::encodeName(dir_).constData())) {
        while (const dirent* e = readdir(d)) {
            const QString name = QFile::decodeName(e->d_name);
            if (!name.startsWith(QLatin1Char('.')) && name.endsWith(QLatin1String(".snapshot")) &&
                QFileInfo(dir.filePath(name)).isFile())
                names << name;
        }
        closedir(d);
    }
    names.sort();
    for (const QString& name : std::as_const(names)) {
        QFile f(dir.filePath(name));
        if (!f.open(QIODevice::ReadOnly)) continue;
        const QList<QByteArray> lines = f.readAll().split('\n');
        f.close();
        bool ok = false;
        const qint64 pid = lines.value(0).trimmed().toLongLong(&ok);
        // Not trimmed like the other lines, because blanks can belong to a path.
        const QString path = QFile::decodeName(lines.value(1));
        if (ok && OwnerAlive(pid, lines.value(2).trimmed())) continue;
        // A record of a snapshot never made (a crash in between) just goes;
        // one whose snapshot cannot be removed stays for the next start.
        const bool present = !path.isEmpty() && QFileInfo::exists(path);
        // The answer of remove is checked against the disk, so the record is kept as long as the
        // snapshot is still there.
        if (present && (!remove(path) || QFileInfo::exists(path))) continue;
        // The record goes after its snapshot: a crash in between leaves a record without a
        // snapshot, which the next start just deletes.
        f.remove();
        if (present) removed << path;
    }
    return removed;
}

void RemoveStaleSnapshots(const QString& settingsDir)
{
    TSnapshotRecords records(settingsDir);
    records.RemoveStale([](const QString& path) { return BtrfsSnapshotProvider::DeleteSnapshot(path, {}); });
}

}  // namespace corvasta
