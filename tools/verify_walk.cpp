#include "tools/verify_walk.h"

#include "engine/aes_stream.h"
#include "engine/copy_error_msg.h"
#include "engine/copy_formats.h"
#include "engine/restore_threads.h"
#include "engine/workers_in_flight.h"
#include "engine/zip_archive_files.h"
#include "engine/zip_read.h"
#include "foundation/display_texts.h"
#include "foundation/file_times.h"
#include "foundation/path_names.h"
#include "foundation/safe_format.h"
#include "platform/folder_listing.h"
#include "platform/posix_file.h"
#include "platform/translation.h"
#include "run/link_files.h"
#include "run/time_stamp_file.h"
#include "task/sec_copy_settings.h"
#include "tools/backup_walk_parts.h"
#include "tools/local_verify.h"
#include "tools/tool_log_groups.h"
#include "tools/tool_progress.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <vector>

namespace corvasta {

namespace {

// The subfolders of dir by name, links left out.
QStringList SubFolders(const QString& dir)
{
    QStringList names;
    for (const TFolderEntry& e : FolderEntries(dir))
        if (e.St.IsDirectory()) names << e.Name;
    names.sort();
    return names;
}

// What is at path, links followed (followLinks) or not; false when nothing.
bool StatOf(const QString& path, bool followLinks, TPosixStat& st)
{
    return PosixStat(path, followLinks, st) == ERROR_SUCCESS;
}

// A folder that is no link.
bool IsPlainFolder(const QString& path)
{
    TPosixStat st;
    return StatOf(path, false, st) && st.IsDirectory();
}

}  // namespace

TVerifyWalk::TVerifyWalk(const TVerifyTask& task, TLogService& log, IRunMailReport& mail, TRunControl* control,
                         TDateTime today, TRunInteraction* ask, const QString& title)
    : task_(task), log_(log), mail_(mail), control_(control), passwords_(task.DefPwd, ask, title)
{
    // Ages 0-10: the restore's "only this date" is no choice here.
    age_ = GetAgeSelection(task.AgeMode >= 0 && task.AgeMode <= 10 ? task.AgeMode : 0, task.TimeCount, task.Date,
                           today);
    // Both kinds of security copies are always left out of a verification.
    TSecSettings bak = task.BakSec;
    TSecSettings sync = task.SyncSec;
    bak.Selection = {};
    sync.Selection = {};
    sec_ = BuildRestoreSecRules(true, bak, sync);
    if (!sync.DirPrefix.isEmpty()) sec_.SyncDirMask = BakSuffixToMask(sync.DirPrefix) + QStringLiteral("*");
    filter_.SetRegular(task.FilterRegular);
    filter_.SetMode(task.FilterMode);
    try {
        filter_.SetFilter(task.Filter);
    } catch (const Exception&) {
        // The filter keeps its match-all text.
    }
}

void TVerifyWalk::WriteCompareHeader(const QString& compare, const QString& with)
{
    for (const QString& line : {QStringLiteral("  ") + Tr("Compare: ") + compare,
                                QStringLiteral("  ") + Tr("With: ") + with}) {
        mail_.AddToMail(line);
        log_.WriteToLog(lmShort, line);
    }
    // The window's "Compare to:" is the place this comparison reads.
    if (progress_ && progress_->Observer()) progress_->Observer()->Destination(with);
}

bool TVerifyWalk::CheckReferenceDir(const QString& dir)
{
    if (TPosixStat st; StatOf(dir, true, st) && st.IsDirectory()) return true;
    // Errors without a reason are no help in a short log.
    log_.WriteErrorToLog(lmShort, kVerifyLogGroup, SafeFormat(Tr("Directory \"%s\" not found!"), dir));
    ++Errors;
    return false;
}

int TVerifyWalk::CompareCopy(const QString& bakFile, const QString& refFile, bool compressed, bool zip,
                             const std::optional<QString>& pwd, QString& sysMsg)
{
    const std::shared_ptr<TEncryption> key =
        pwd ? std::make_shared<TEncryption>(PasswordBytes(*pwd), 0, CopyBufferSize()) : nullptr;
    // A paused run starts no new comparison.
    if (control_) control_->WaitWhilePaused();
    auto worker = std::make_unique<TCompareThread>(bakFile, refFile, key, compressed, zip, CopyBufferSize());
    if (progress_) {
        worker->SetSynchronizedProgress(false);
        worker->SetOnProgress(progress_->WorkerHandler());
    }
    if (control_) control_->AttachWorker(worker.get());
    worker->Start();
    WaitForCompare(*worker);
    if (control_) control_->DetachWorker(worker.get());
    const int code = worker->ErrorCode();
    if (code != 0) sysMsg = worker->SysErrorMsg();
    return code;
}

void TVerifyWalk::WaitForCompare(TCopyThread& worker)
{
    // A pause holds the compare at its next block. The walk then waits for
    // the pause itself, not for the compare: a compare that had ended is
    // reported before, and none after, so that a run that holds shows
    // nothing new until it goes on.
    const auto paused = [this] { return control_ && control_->Paused() && !control_->Stopped(); };
    while (!worker.WaitUntilDone(paused)) control_->WaitWhilePaused();
}

void TVerifyWalk::Cancelled()
{
    cancelled_ = true;
    if (control_) control_->Cancel();
}

int TVerifyWalk::CompareWithPassword(const QString& shownName, int missingCode, QString& sysMsg,
                                     const std::function<int(const QString& pwd)>& compare)
{
    for (;;) {
        QString pwd;
        switch (passwords_.Need(shownName, Tr("To verify encrypted file:\r\n%s\r\nrequires a password!"), pwd)) {
        case TPasswordAnswer::Missing:
            // Nobody is asked in a run without a window: the copy cannot be
            // verified, and that is not a success.
            sysMsg = Tr("A password is required");
            return missingCode;
        case TPasswordAnswer::Cancel: Cancelled(); return resSkipped;
        case TPasswordAnswer::Stored: return resSkipped;
        case TPasswordAnswer::Use: break;
        }
        const int result = compare(pwd);
        // A wrong fixed password fails each copy at once: nobody is asked
        // about a password the task holds.
        if ((result & 0xFF) != errDecrypt || Stopped() || !passwords_.Rejected()) return result;
    }
}

void TVerifyWalk::ListNotFound(const QString& line)
{
    if (NotFoundLines.size() < MaxNotFoundLines) NotFoundLines << line;
    else ++NotFoundUnlisted;
}

void TVerifyWalk::LogResult(int result, const QString& name, const QString& refFile, int64_t size, int missingCode,
                            int failedCode, const QString& sysMsg, bool entry)
{
    if (progress_) {
        progress_->FilesDone(++resultsLogged_);
        // The counts are those of the results shown: compares gathered or
        // under way have no result yet.
        const QString hint = result == 0              ? Tr("was verified")
                             : result == resMissing   ? Tr("not verified - reference file not found")
                             : result == resSkipped   ? Tr("was skipped")
                             : IsUserBreak(result)    ? QString()
                                                      : Tr("verification failed");
        progress_->Handled(name, hint, size, VerifiedText(static_cast<uint32_t>(resultsLogged_)),
                           VerifyCountText(NotFound, Errors));
    }
    if (result == 0) {
        // A short log takes none of these: their texts are not even made,
        // which a verify of many small files would notice.
        if (log_.CurrentLogMode() < lmLong) return;
        log_.WriteToLog(lmLong, QStringLiteral("      ") + Tr("Verified: ") + name + QStringLiteral(" (") +
                                    SizeStr(size) + QStringLiteral(")"));
        log_.WriteToLog(lmVerbose, QStringLiteral("      => ") + Tr("Reference file: ") + refFile);
    } else if (result == resMissing) {
        // Counted as not found, so named at every level: a count alone
        // leaves the person searching for the file.
        const QString line = GetCopyErrorMsg(missingCode) + QStringLiteral(": ") + name + NotFoundMark;
        ListNotFound(line);
        log_.WriteToLog(lmShort, QStringLiteral("   *** ") + line);
        log_.WriteToLog(lmLong, QStringLiteral("      => ") + Tr("Reference file not found: ") + refFile);
    } else if (result == resSkipped) {
        const QString line = Tr("Skipped: ") + name;
        ListNotFound(line);
        log_.WriteToLog(lmShort, QStringLiteral("      ") + line);
    } else if (IsUserBreak(result)) {
        // A comparison the user ended says nothing about the file.
    } else if (entry) {
        log_.WriteErrorToLog(lmShort, kVerifyLogGroup, GetCopyErrorMsg(result) + QStringLiteral(": ") + name);
        log_.WriteToLog(lmLong, QStringLiteral("      => ") + Tr("Difference to reference file: ") + refFile +
                                    DifferenceMark);
    } else {
        log_.WriteErrorToLog(lmShort, kVerifyLogGroup, GetCopyErrorMsg(failedCode) + QStringLiteral(": ") + name +
                                                 DifferenceMark);
        QString reason = GetCopyErrorMsg(result & 0xFF);
        if (!sysMsg.isEmpty()) reason += QStringLiteral(" (") + sysMsg + QStringLiteral(")");
        log_.WriteToLog(lmLong, QStringLiteral("      => ") + reason + QStringLiteral(" - ") + Tr("Reference file: ") +
                                    refFile);
    }
}

namespace {

// Plain copies handed to one worker at a time: enough that waking the
// worker costs little beside the compares of small files, few enough that
// the workers share a folder between them.
constexpr size_t ComparesPerWorker = 16;
// The bytes of small files handed to one worker at most; a file of this
// size or more is compared on a worker of its own.
constexpr int64_t SmallFilesPerWorker = 1 << 20;

// An entry of a backup folder the walk goes on with: a regular file or a
// folder, never a link. What the listing says it is, or one status where
// the file system does not say.
struct TListedEntry {
    QByteArray RawName;
    QString Name;
};

// The files and folders of a backup folder, each sorted by name; false when
// the folder cannot be opened (or is a link: nothing in a backup is read
// through one).
bool ListBackupFolder(TPosixDir& dir, const QString& folder, std::vector<TListedEntry>& files,
                      std::vector<TListedEntry>& dirs)
{
    if (dir.Open(folder, false) != ERROR_SUCCESS) return false;
    TPosixDirEntry entry;
    SysError error = ERROR_SUCCESS;
    while (dir.Next(entry, error)) {
        TPosixEntryType type = entry.Type;
        if (type == peUnknown) {
            TPosixStat st;
            if (dir.StatAt(entry.RawName, false, st) != ERROR_SUCCESS) continue;
            type = st.IsRegular() ? peFile : (st.IsDirectory() ? peDirectory : peOther);
        }
        if (type == peFile) files.push_back({entry.RawName, entry.Name});
        else if (type == peDirectory) dirs.push_back({entry.RawName, entry.Name});
    }
    const auto byName = [](const TListedEntry& a, const TListedEntry& b) { return a.Name < b.Name; };
    std::sort(files.begin(), files.end(), byName);
    std::sort(dirs.begin(), dirs.end(), byName);
    return true;
}

}  // namespace

TVerifyWalk::~TVerifyWalk()
{
    // Left early (an exception): the workers still under way are stopped.
    for (TCompareInFlight& c : inFlight_) {
        if (control_) control_->DetachWorker(c.Thread.get());
        c.Thread.reset();
    }
}

void TVerifyWalk::VerifySeparatedFiles(const QString& backupDir, const QString& refDir, const QString& subDir)
{
    WalkSeparatedFiles(backupDir, refDir, subDir);
    FinishCompares();
}

void TVerifyWalk::WalkSeparatedFiles(const QString& backupDir, const QString& refDir, const QString& subDir)
{
    if (Stopped()) return;
    const QString refFolder = JoinName(refDir, subDir);
    const QString folder = JoinName(backupDir, subDir);
    std::vector<TListedEntry> files, dirs;
    {
        TPosixDir dir;
        if (!ListBackupFolder(dir, folder, files, dirs)) return;
        for (const TListedEntry& f : files) {
            if (Stopped()) return;
            VerifySeparatedFile(dir, f.RawName, f.Name, folder, refFolder, subDir);
        }
    }
    for (const TListedEntry& sub : dirs) {
        if (Stopped()) return;
        if (SkipsDir(sub.Name)) continue;
        WalkSeparatedFiles(backupDir, refDir, JoinName(subDir, sub.Name));
    }
}

std::optional<TVerifyWalk::TSelectedCopy> TVerifyWalk::SelectSeparatedCopy(const TPosixDir& dir,
                                                                             const QByteArray& rawName,
                                                                             const QString& name,
                                                                             const QString& folder) const
{
    if (IsLinkFile(name) || name.compare(QLatin1String(TimeStampFileName), Qt::CaseInsensitive) == 0) return {};
    TSelectedCopy copy;
    copy.BakFile = JoinName(folder, name);
    const QFileInfo fi(name);  // the name's parts only: nothing is looked up
    const QString ext = fi.suffix().toLower();
    const bool packed = task_.UnCompress &&
                        (ext == QLatin1String("gz") || ext == QLatin1String("gze") || ext == QLatin1String("zip"));
    copy.Encrypted = !packed && ext == QLatin1String("enc") && !task_.NoDecrypt;
    // One status of the copy gives its size, which decides how its compare
    // is shared out, and its time, in UTC (a local time would look the time
    // zone up for every file). A copy that cannot be looked at is still
    // compared, and its open says why.
    TPosixStat bakStat;
    const bool bakKnown = dir.StatAt(rawName, false, bakStat) == ERROR_SUCCESS;
    copy.Size = bakKnown ? bakStat.Size : -1;
    int64_t time = bakKnown ? bakStat.WriteTimeSeconds() : 0;
    copy.RefName = copy.Encrypted ? fi.completeBaseName() : name;
    if (packed) {
        TGzFileInfo info;
        try {
            if (ext == QLatin1String("zip") ? GetZipFileInfo(copy.BakFile, info) == 0
                                            : GetGzFileInfo(copy.BakFile, info)) {
                copy.RefName = CopyHeaderName(info.Filename, fi.completeBaseName());
                time = info.UnixTime;
                copy.Size = info.USize;
                copy.Encrypted = info.Encrypted;
                copy.Compressed = true;
                copy.Zip = ext == QLatin1String("zip");
            }
        } catch (const Exception&) {
            // An unreadable header: the copy is compared as it is.
        }
    }
    if (!MatchesAgeWindow(age_.Compare, time, age_.Limit) || !filter_.MatchesFilter(copy.RefName) ||
        (sec_.Active && !sec_.FFilter.MatchesFilter(name)))
        return {};
    return copy;
}

void TVerifyWalk::VerifySeparatedFile(const TPosixDir& dir, const QByteArray& rawName, const QString& name,
                                      const QString& folder, const QString& refFolder, const QString& subDir)
{
    const std::optional<TSelectedCopy> selected = SelectSeparatedCopy(dir, rawName, name, folder);
    if (!selected) return;
    const QString& bakFile = selected->BakFile;
    const QString& refName = selected->RefName;
    const int64_t size = selected->Size;
    const bool encrypted = selected->Encrypted;
    bool compressed = selected->Compressed, zip = selected->Zip;
    ++Count;
    const QString relName = JoinName(subDir, name);
    if (!compressed && !encrypted) {
        // The compare itself finds a missing reference.
        LaunchCompare(bakFile, JoinName(refFolder, name), relName, size);
        return;
    }
    // Unpacking and decrypting copies are compared one at a time (a
    // password may have to be asked for), after everything started before.
    FinishCompares();
    if (Stopped()) return;
    QString refFile = JoinName(refFolder, refName);
    // One look at the reference answers both questions below.
    TPosixStat refStat;
    bool refExists = PosixStat(refFile, true, refStat) == ERROR_SUCCESS;
    if (!refExists) {
        const QString plain = JoinName(refFolder, name);
        if (PosixStat(plain, true, refStat) == ERROR_SUCCESS) {
            refFile = plain;
            refExists = true;
            compressed = zip = false;
        }
    }
    const int missingCode = compressed ? 0x320C : (encrypted ? 0x620C : 0x020C);
    const int failedCode = compressed ? 0x310C : (encrypted ? 0x610C : 0x010C);
    int result = 0;
    QString sysMsg;
    if (refExists && refStat.IsRegular() && feed_.Fetch) {
        std::vector<TCompareListThread::TItem> one(1);
        one[0].Copy = bakFile;
        QStringList names{relName};
        Feed(one, names);
        if (Stopped() || one.empty()) return;
    }
    if (!refExists || !refStat.IsRegular()) {
        result = resMissing;
        ++NotFound;
    } else if (encrypted) {
        result = CompareWithPassword(bakFile, failedCode, sysMsg, [&](const QString& pwd) {
            return CompareCopy(bakFile, refFile, compressed, zip, pwd, sysMsg);
        });
        if (result == resSkipped) {
            if (Stopped()) return;  // a cancelled prompt: neither counted nor reported
            ++NotFound;
        } else if (result != 0 && !IsUserBreak(result)) {
            ++Errors;
        }
    } else {
        result = CompareCopy(bakFile, refFile, compressed, zip, std::nullopt, sysMsg);
        if (result != 0 && !IsUserBreak(result)) ++Errors;
    }
    if (feed_.Release) feed_.Release(bakFile);
    LogResult(result, relName, refFile, std::max<int64_t>(size, 0), missingCode, failedCode, sysMsg, false);
}

void TVerifyWalk::LaunchCompare(const QString& bakFile, const QString& refFile, const QString& name, int64_t size)
{
    // A large file (or one of unknown size) has a worker of its own: small
    // files behind it would wait for it, and large ones next to each other
    // would be read one after the other.
    const bool large = size < 0 || size >= SmallFilesPerWorker;
    if (large) StartBatch();
    TCompareListThread::TItem item;
    item.Copy = bakFile;
    item.Reference = refFile;
    batch_.push_back(std::move(item));
    batchNames_ << name;
    batchBytes_ += std::max<int64_t>(size, 0);
    if (large || batch_.size() >= ComparesPerWorker || batchBytes_ >= SmallFilesPerWorker) StartBatch();
}

void TVerifyWalk::StartBatch()
{
    if (batch_.empty()) return;
    MakeRoomInFlight(
        inFlight_, WorkersInFlightLimit(), [](const auto& c) { return c.Thread->Done(); },
        [this] { FinishOldestCompare(); }, [this] { return Stopped(); });
    // A paused run starts no new comparison.
    if (control_) control_->WaitWhilePaused();
    std::vector<TCompareListThread::TItem> items = std::move(batch_);
    QStringList names = std::move(batchNames_);
    batch_.clear();
    batchNames_.clear();
    batchBytes_ = 0;
    if (!Stopped()) Feed(items, names);
    if (Stopped() || items.empty()) return;
    auto worker = std::make_unique<TCompareListThread>(std::move(items), CopyBufferSize());
    if (progress_) {
        worker->SetSynchronizedProgress(false);
        worker->SetOnProgress(progress_->WorkerHandler());
    }
    if (control_) control_->AttachWorker(worker.get());
    worker->Start();
    inFlight_.push_back(TCompareInFlight{std::move(worker), std::move(names)});
}

void TVerifyWalk::Feed(std::vector<TCompareListThread::TItem>& items, QStringList& names)
{
    if (!feed_.Fetch) return;
    QStringList copies;
    for (const TCompareListThread::TItem& item : items) copies << item.Copy;
    std::vector<std::pair<QString, QString>> refused;
    QString error;
    const auto drain = [this] {
        while (!inFlight_.empty()) FinishOldestCompare();
    };
    if (!feed_.Fetch(copies, refused, error, drain))
        feedError_ = error.isEmpty() ? Tr("Connection to FTP server failed") : error;
    // Not examined: an error of its own, as a file the listing could not
    // give.
    for (const auto& [copy, text] : refused) {
        log_.WriteErrorToLog(lmShort, kVerifyLogGroup, text, QString());
        ++Errors;
        --Count;
        for (size_t i = 0; i < items.size(); ++i)
            if (QDir::cleanPath(items[i].Copy) == QDir::cleanPath(copy)) {
                items.erase(items.begin() + static_cast<std::ptrdiff_t>(i));
                names.removeAt(static_cast<qsizetype>(i));
                break;
            }
    }
}

void TVerifyWalk::FinishOldestCompare()
{
    TCompareInFlight c = std::move(inFlight_.front());
    inFlight_.pop_front();
    // A run that stops lets no compare go on; those that completed before
    // are logged as they would have been.
    if (Stopped()) c.Thread->Cancel();
    WaitForCompare(*c.Thread);
    if (control_) control_->DetachWorker(c.Thread.get());
    const std::vector<TCompareListThread::TItem>& items = c.Thread->Items();
    for (size_t i = 0; i < items.size(); ++i) {
        const TCompareListThread::TItem& item = items[i];
        int result = item.Code;
        if (result == EngineCode(errError, errNotFound) || result == EngineCode(errError, errOpen)) {
            // The reference could not be opened: a name that is not there,
            // or is no file (a folder, a link that leads nowhere), is a
            // missing reference; anything else an error of its own.
            TPosixStat refStat;
            if (PosixStat(item.Reference, true, refStat) != ERROR_SUCCESS || !refStat.IsRegular())
                result = resMissing;
        }
        if (feed_.Release) feed_.Release(item.Copy);
        if (result == resMissing) ++NotFound;
        else if (result != 0 && !IsUserBreak(result)) ++Errors;
        LogResult(result, c.Names[static_cast<qsizetype>(i)], item.Reference, item.Size, 0x020C, 0x010C,
                  item.SysErrorMsg, false);
    }
}

void TVerifyWalk::FinishCompares()
{
    StartBatch();
    while (!inFlight_.empty()) FinishOldestCompare();
}

void TVerifyWalk::ArchiveError(const QString& archive, int code, const QString& detail)
{
    QString text = GetCopyErrorMsg(code) + QStringLiteral(": ") + archive;
    if (!detail.isEmpty()) text += QStringLiteral(" (") + detail + QStringLiteral(")");
    log_.WriteErrorToLog(lmShort, kVerifyLogGroup, text);
    ++Errors;
}

std::unique_ptr<TZipRead> TVerifyWalk::OpenArchive(const QString& archive)
{
    int32_t keyMode = 0;
    bool namesEncrypted = false;
    try {
        namesEncrypted = ZipHasEncryptedNames(archive, keyMode);
    } catch (const Exception&) {
        keyMode = 0;  // the directory read says what is wrong with it
    }
    const QString shown = ExtractFileName(archive);
    // The names are read with the password: asked for when none is known,
    // asked again after a wrong one. No answer leaves the archive as an
    // error; a cancel ends the run.
    QString pwd = task_.DefPwd.isEmpty() ? passwords_.Current() : task_.DefPwd;
    if (namesEncrypted) {
        const TPasswordAnswer answer = passwords_.Need(
            shown, Tr("The zip archive \"%s\" \r\nhas encrypted filenames and\r\nrequires a password to read the directory!"),
            pwd);
        if (answer == TPasswordAnswer::Cancel) {
            Cancelled();
            return nullptr;
        }
        if (answer != TPasswordAnswer::Use) {
            log_.WriteErrorToLog(
                lmShort, kVerifyLogGroup,
                SafeFormat(Tr("The zip archive \"%s\" \r\nhas encrypted filenames and\r\nrequires a password to read the directory!"),
                           archive)
                    .simplified());
            ++Errors;
            return nullptr;
        }
    }
    for (;;) {
        std::unique_ptr<TZipRead> zip;
        try {
            zip = std::make_unique<TZipRead>(archive, PasswordBytes(pwd), keyMode > 0 ? keyMode : 0, CopyBufferSize());
            zipPwd_ = pwd;
            zip->ReadDirectory();
            return zip;
        } catch (const EZipError& e) {
            const bool wrongPassword = namesEncrypted && (e.ZipError & 0xFF) == errDecrypt;
            if (wrongPassword && !Stopped() && passwords_.Rejected()) {
                const TPasswordAnswer answer = passwords_.Need(shown, QString(), pwd);
                if (answer == TPasswordAnswer::Use) continue;
                if (answer == TPasswordAnswer::Cancel) {
                    Cancelled();
                    return nullptr;
                }
            }
            ArchiveError(archive, e.ZipError != 0 ? e.ZipError : 0x4104,
                         e.SysErrorMsg.isEmpty() ? e.Message() : e.SysErrorMsg);
        } catch (const Exception& e) {
            ArchiveError(archive, 0x4104, e.Message());
        }
        return nullptr;
    }
}

void TVerifyWalk::VerifyZipEntry(TZipRead& zip, int i, const QString& name, const QString& refFile)
{
    // A paused run reads no further entry; what it compared before is
    // logged, and a cancel during the pause ends the walk here.
    if (control_) control_->WaitWhilePaused();
    if (Stopped()) return;
    const TPkHeader& h = zip.Entry(i);
    ++Count;
    int result = 0;
    if (h.NameRefused) {
        // A forged name is never joined to the reference folder.
        result = 0x4000 | errError | errNotFound;
    } else if (TPosixStat st; !StatOf(refFile, true, st) || !st.IsRegular()) {
        result = resMissing;
    } else if (h.IsEncrypted()) {
        QString sysMsg;  // an entry's line names no system text
        result = CompareWithPassword(name, 0x4000 | errError | errDecrypt, sysMsg, [&](const QString& pwd) {
            try {
                if (pwd != zipPwd_) {
                    zip.InitEncryption(PasswordBytes(pwd), 0);
                    zipPwd_ = pwd;
                }
                zip.CompareToFile(i, refFile);
                return 0;
            } catch (const EZipError& e) {
                return e.ZipError != 0 ? e.ZipError : (0x4000 | errError | errVerify);
            }
        });
        if (result == resSkipped && Stopped()) {
            --Count;  // a cancelled prompt: neither counted nor reported
            return;
        }
    } else {
        // An empty entry is compared too: it verifies only an empty
        // reference.
        try {
            zip.CompareToFile(i, refFile);
        } catch (const EZipError& e) {
            result = e.ZipError != 0 ? e.ZipError : (0x4000 | errError | errVerify);
        }
    }
    if (result == resMissing || result == resSkipped) ++NotFound;
    else if (result != 0 && !IsUserBreak(result)) ++Errors;
    LogResult(result, name, refFile, h.USize, 0x420C, 0, QString(), true);
}

int TVerifyWalk::CountSeparatedFiles(const QString& backupDir, const QString& subDir)
{
    // The walk's own choice of folders and files: the bar ends at its end.
    if (Stopped()) return 0;
    const QString folder = JoinName(backupDir, subDir);
    std::vector<TListedEntry> files, dirs;
    int n = 0;
    {
        TPosixDir dir;
        if (!ListBackupFolder(dir, folder, files, dirs)) return 0;
        for (const TListedEntry& f : files)
            if (SelectSeparatedCopy(dir, f.RawName, f.Name, folder)) ++n;
    }
    for (const TListedEntry& sub : dirs) {
        if (Stopped()) break;
        if (SkipsDir(sub.Name)) continue;
        n += CountSeparatedFiles(backupDir, JoinName(subDir, sub.Name));
    }
    return n;
}

bool TVerifyWalk::SelectsEntry(const TPkHeader& h, const QString& name) const
{
    if (h.IsDir) return false;
    const int64_t t = h.LastWriteUnixTime();
    return filter_.MatchesFilter(name.mid(name.lastIndexOf(QLatin1Char('/')) + 1)) &&
           MatchesAgeWindow(age_.Compare, t, age_.Limit);
}

bool TVerifyWalk::SelectsRootEntry(const TPkHeader& h, const QString& name) const
{
    return !name.contains(QLatin1Char('/')) && SelectsEntry(h, name);
}

int TVerifyWalk::SelectedEntries(const TZipRead& zip, bool rootOnly) const
{
    int n = 0;
    for (int i = 0; i < zip.Count(); ++i) {
        const QString name = zip.EntryName(i);
        if (rootOnly ? SelectsRootEntry(zip.Entry(i), name) : SelectsEntry(zip.Entry(i), name)) ++n;
    }
    return n;
}

QString TVerifyWalk::FolderArchive(const QString& folder, const QString& zipName)
{
    return JoinName(folder, QFileInfo(zipName).completeBaseName() + QStringLiteral(".zip"));
}

int TVerifyWalk::CountZipEntries(const QString& backupDir, const QString& zipName, const QString& subDir)
{
    // The walk's own choice of folders, archives and entries.
    if (Stopped()) return 0;
    const QString folder = JoinName(backupDir, subDir);
    if (!IsPlainFolder(folder)) return 0;
    int n = 0;
    const QString archive = FolderArchive(folder, zipName);
    if (TPosixStat st; StatOf(archive, false, st) && st.IsRegular()) {
        try {
            int32_t keyMode = 0;
            // Names that need a password are counted by the walk, which
            // asks for it.
            if (!ZipHasEncryptedNames(archive, keyMode)) {
                TZipRead zip(archive);
                zip.ReadDirectory();
                n += SelectedEntries(zip, true);
                countedArchives_.insert(archive);
            }
        } catch (const Exception&) {
            // The walk reports what is wrong with it.
        }
    }
    for (const QString& sub : SubFolders(folder)) {
        if (Stopped()) break;
        if (SkipsDir(sub)) continue;
        n += CountZipEntries(backupDir, zipName, JoinName(subDir, sub));
    }
    return n;
}

void TVerifyWalk::VerifyZipPerDir(const QString& backupDir, const QString& zipName, const QString& refDir,
                                  const QString& subDir)
{
    if (Stopped()) return;
    const QString refFolder = JoinName(refDir, subDir);
    const QString folder = JoinName(backupDir, subDir);
    if (!IsPlainFolder(folder)) return;
    const QString archive = FolderArchive(folder, zipName);
    if (TPosixStat st; StatOf(archive, false, st) && st.IsRegular()) {
        if (std::unique_ptr<TZipRead> zip = OpenArchive(archive)) {
            // An archive the count could not read (its names wanted the
            // password asked for only now) joins the total here.
            if (progress_ && !countedArchives_.contains(archive))
                progress_->SetTotal(progress_->Total() + SelectedEntries(*zip, true));
            for (int i = 0; i < zip->Count() && !Stopped(); ++i) {
                const QString entry = zip->EntryName(i);
                if (!SelectsRootEntry(zip->Entry(i), entry)) continue;
                VerifyZipEntry(*zip, i, JoinName(subDir, entry), JoinName(refFolder, entry));
            }
        }
    }
    for (const QString& sub : SubFolders(folder)) {
        if (Stopped()) return;
        if (SkipsDir(sub)) continue;
        VerifyZipPerDir(backupDir, zipName, refDir, JoinName(subDir, sub));
    }
}

void TVerifyWalk::VerifySingleZip(const QString& archive, const QString& refDir)
{
    const std::unique_ptr<TZipRead> zip = OpenArchive(archive);
    if (!zip) return;
    if (progress_) progress_->SetTotal(SelectedEntries(*zip, false));
    for (int i = 0; i < zip->Count() && !Stopped(); ++i) {
        const QString name = zip->EntryName(i);
        if (!SelectsEntry(zip->Entry(i), name)) continue;
        VerifyZipEntry(*zip, i, name, JoinName(refDir, name));
    }
}

}  // namespace corvasta
