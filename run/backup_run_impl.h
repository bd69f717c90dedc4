#pragma once
// The state and steps of one backup run (see run/backup_run.h). Only the
// run's own sources include this header.
#include "engine/aes_stream.h"
#include "engine/file_copy_worker.h"
#include "foundation/deletion_guard.h"
#include "foundation/destinations.h"
#include "foundation/file_search.h"
#include "foundation/file_times.h"
#include "foundation/folder_link_guard.h"
#include "platform/posix_file.h"
#include "platform/snapshot_job.h"
#include "run/backup_run.h"
#include "run/copy_rules.h"
#include "run/external_programs.h"
#include "run/folder_reader.h"
#include "run/security_copies.h"
#include "services/ftp_backup_target.h"

#include <QHash>
#include <QTemporaryDir>
#include <QSet>
#include <QString>
#include <QStringList>

#include <atomic>
#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace corvasta {

struct TSyncEnv;

// A copy started and not yet finished by the run.
class TBackupRun;
class TZipDestination;

struct TCopyProps {
    QString SName;   // source file
    QString RName;   // file read
    QString DName;   // destination without type extension
    QString EName;   // destination with type extension
    QString TName;   // name the worker writes
    QString DDir;    // destination folder
    QString DestRoot; // destination folder of the source being walked
    QString RelName; // source file below the source root, for the log
    QString ErrMsg;
    TFileInfo SInfo;
    TFileTimestamps Timestamps;
    bool DExist = false;
    bool Valid = false;
    FILETIME LwTime = 0;
    int CRatio = -1;
    bool Compressed = false;
    // The source's status as the scan read it (regular files only).
    std::optional<TPosixStat> SStatus;
    // TName was not in the folder when the copy was decided on.
    bool TNameFree = false;
    // The worker put the copy in place of the old one (EName) itself.
    bool Replaced = false;
    // The scan left the source's archive mark unread: the worker reads it
    // of the file it opens.
    bool MarkUnread = false;
    // The worker stamps the copy's times itself, before it puts it in place.
    bool WorkerStamps = false;
    // The permission bits the worker gave the copy, where it could.
    std::optional<uint32_t> CopyMode;
    // The folder of TName and EName held open from the start of the copy:
    // the copy is made, renamed and finished through it (see HeldName).
    TFolderHandlePtr Folder;
    QString FolderPath;
    // The flag of the source folder the file is in: set when the file keeps
    // its archive mark (see TBackupRun::folderKeptArchive_).
    std::shared_ptr<bool> FolderKeptArchive;
};

// The tie between a copy worker's progress reports and the run: the run
// cuts it when it lets the worker go, and the worker's thread never touches
// the run after that.
struct TProgressLink {
    std::mutex Mutex;
    bool Detached = false;
    TBackupRun* Run = nullptr;
    // The copy's latest sign of life (run clock, ms): its own time-out.
    std::atomic<int64_t> LastProgressMs{0};
    // The item being worked on: its size, and the count and time of the
    // last report the speed was measured at (LastTick < 0: none yet).
    int64_t ItemSize = 0;
    int64_t LastCount = 0;
    int64_t LastTick = -1;
};

// A copy on its way: the worker and what the run needs to finish it.
struct TCopyInFlight {
    TCopyProps Props;
    std::unique_ptr<TFileCopyWorker> Thread;
    std::shared_ptr<TProgressLink> Link;
};

// Per call of the directory engine.
struct TDirLevel {
    QString SrcRoot;      // root of the walk on the source side
    QString DestRoot;     // destination folder of SrcRoot
    QString SubDir;       // below SrcRoot, without leading or trailing "/"
    QString LastLink;     // the folder the latest followed link pointed to
    QString RealDir;      // the folder itself with followed links resolved
    TFileTimestamps DirTimes;
    uint32_t DirAttr = faDirectory;
    bool Selected = false;
};

// A folder the walk has been through, as its end (attributes, times,
// removal) sees it once the copies into it are in place.
struct TWalkedFolder {
    TDirLevel Level;
    QString SrcDir;
    QString DestDir;
    bool Entered = false;
    bool IsLink = false;
    bool ArchivePerSource = false;
    // Set while a file of the folder keeps its archive mark.
    std::shared_ptr<bool> KeptArchive;
};

class TBackupRun {
    // The zip archive destinations (run/zip_destination.h) work on the
    // run's state.
    friend class TZipDestination;

public:
    TBackupRun(const TRunRequest& request, const TRunServices& services);
    ~TBackupRun();
    TRunOutcome Run();

private:
    // --- whole run ---
    void RunSteps();
    // The steps of RunSteps: those before the sources are read, and the
    // backup onto a server or into a local folder.
    bool CheckConfiguration();
    bool PrepareRun();
    bool TakeCommandLineTimeSlot();
    void BackupToServer();
    void BackupToFolder();
    QString Title() const;
    bool AskPassword();
    void LogHeaderLines();
    void LogSettingsLines();
    void DetermineBackupMode();
    void ApplyRunMode();
    void EndPhase();
    // After a stop on a full volume: the files of the task's whole
    // selection, for the counts the run reports.
    void CountTaskSelection();
    // "N files not copied: the destination volume is full".
    QString NotCopiedText() const;
    void FinalReport();
    void SyncDestination();
    void FinishDestination();
    // Ends the share connections this run made with an account, and says so.
    void DisconnectShares();
    void Release();
    void SetExitCode(int code);
    void ReportEvent(uint32_t id, const QString& text);

    // --- destination ---
    bool PrepareDestination();
    // FTP destinations (run/ftp_backup.cpp).
    // Connecting and entering the server's folder (run/ftp_prepare.cpp).
    bool PrepareFtpDestination();
    void LogFtpConnection(const TFtpParams& par);
    bool MakeFtpBaseFolder(const QString& relDir);
    void ProcessFtpSources();
    void BackupFtpDirectory(const QString& srcDir, const QString& destRel, const QString& subDir, bool parentSelected,
                            const TExtensionList& list);
    void BackupFtpFiles(const QString& srcDir, const QString& destRel, const QString& subDir,
                        const std::vector<TScanEntry>& files, const TExtensionList& list);
    void FinishFtpDestination();
    bool StageFtpArchives();
    // Why a run stopped on a full volume: the destination's, or the local
    // staging folder of an FTP run's archives, named, since the server may
    // have room to spare.
    QString FullVolumeText() const;
    void UploadFtpArchives();
    // Puts a staged archive with its segments into its server folder and
    // removes the surplus segments of a longer set there (run/ftp_zip_dirs.cpp).
    bool UploadFtpZipSet(const QString& archive);
    // Reports a staged archive the server did not get and, for the task's
    // one archive in a window run, offers to keep a copy of it
    // (run/ftp_zip_rescue.cpp).
    void FtpArchiveNotUploaded(const QString& archive, const QString& name, int parts, int64_t bytes);
    // A path in the staging folder of an FTP run as the server path it
    // stands for; any other path as it is.
    QString ShownDestPath(const QString& path) const;
    void FtpConnectionLost(const QString& error);
    // Logs the reconnects the uploads made since the last call.
    void LogFtpReconnects();
    // Clearing, synchronisation and empty folders on FTP (run/ftp_sync.cpp).
    void FtpSourceBefore(int index, const QString& sourceDir, const QString& destRel);
    void FtpSourceAfter(int index, const QString& sourceDir, const QString& destRel);
    void SyncFtpStep(int index, const QString& sourceDir, const QString& destRel);
    bool ClearFtpDestFolder(int index, const QString& destRel);
    // What becomes of one file of a folder on the server: its copy's names,
    // whether one is there and whether it is to be uploaded.
    struct TFtpFilePlan {
        QString EName;   // the copy's name with its type extension
        QString Listed;  // EName as the server lists it
        QString TName;   // the name it is uploaded to
        bool DExist = false;
        int64_t RemoteSize = 0;
        FILETIME DestTime = 0;
        TChangeDecision Dec;
    };
    TFtpFilePlan FtpPlanFile(const TFileInfo& info, const QString& destName, bool compressed,
                             const QHash<QString, TFtpTargetEntry>& server);
    // The upload of a planned file as Send takes it.
    TFtpSendItem FtpSendItem(const QString& sName, const TFtpFilePlan& plan, bool compressed);
    // One file of a folder on the server (run/ftp_transfer.cpp); server is
    // the folder's listing, kept up to date. sent: the result of its upload
    // where it went up together with others of its folder before.
    void FtpFile(const QString& srcDir, const QString& destRel, const QString& rel, const TScanEntry& entry,
                 const TFileInfo& info, const QString& destName, bool compressed,
                 QHash<QString, TFtpTargetEntry>& server, const TFtpFilePlan& plan,
                 const TFtpSendResult* sent);
    // The steps of FtpFile: a copy found up to date, why a copy is made,
    // the new copy given its name (false when it keeps its temporary one;
    // result then says why), and the other forms of the copy let go.
    void FtpFileUpToDate(const QString& sName, const QString& rel, const QString& destRel, const TFileInfo& info,
                         const QString& destName, const QString& typeExt, QHash<QString, TFtpTargetEntry>& server,
                         const TFtpFilePlan& plan);
    void LogFtpCopyReason(const QString& rel, const TFileInfo& info, bool compressed, const TFtpFilePlan& plan);
    bool FtpNameCopy(const QString& destName, const QString& typeExt, const QString& tName, const QString& eName,
                     QString& error, int& result);
    void FtpRemoveOtherForms(const QString& destName, const TFileInfo& info, bool compressed, const QString& eName,
                             QHash<QString, TFtpTargetEntry>& server);
    // The steps of BackupFtpFiles (run/ftp_backup.cpp): a file's copy name
    // on the server (destName without, the result with its type
    // extension), the exact times of copies a coarse listing cannot judge,
    // and the plans of the folder's files with the uploads that go up
    // together.
    QString FtpCopyName(const TSearchRec& sr, const QString& ext, QString& destName, bool& compressed) const;
    void AskFtpExactTimes(const QString& srcDir, const std::vector<TScanEntry>& files, const TExtensionList& list,
                          const QHash<QString, TFtpTargetEntry>& server);
    struct TFtpFolderUploads {
        std::vector<std::optional<TFtpFilePlan>> Plans;
        std::vector<TFtpSendResult> Sent;  // empty: each file goes up on its own
        std::vector<int> SendIndex;        // a file's index in Sent, or -1
    };
    void SendFtpFilesTogether(const QString& srcDir, const QString& destRel, const std::vector<TScanEntry>& files,
                              const TExtensionList& list, const QHash<QString, TFtpTargetEntry>& server,
                              const QSet<QString>& claimed, QString& error, TFtpFolderUploads& up);
    // Whether a copy's listed time is too coarse to judge it by (a listing
    // without seconds), so that the server's exact time is needed.
    bool FtpTimeIsCoarse(TDateTime listed, const TFileInfo& info) const;
    bool WriteFtpLinkFile(const QString& destName, const QString& target, int linkType);
    // A source folder that is a link: recorded by a link file or left out
    // (true), or to be walked like a folder (false).
    bool FtpLinkFolder(const QString& linkDir, const QString& parentRel, const QString& destName,
                       bool parentSelected, const TExtensionList& list);
    // Moves the replaced server copy eName to its security copy
    // (run/ftp_security_copies.cpp); the copy's name, empty when it stays.
    QString KeepFtpSecurityCopy(const QString& dName, const QString& eName, const QString& ext);
    // For a file found up to date on the server: removes its security
    // copies past the age limit, as for a local destination.
    void RemoveAgedFtpCopies(const QString& dName, const QString& ext, const QString& destRel,
                             QHash<QString, TFtpTargetEntry>& server);
    SysError TestDestWrite(const QString& dest, const QString& firstSource);

    // --- sources ---
    void ProcessSources();
    // The lines that open a source in the log and the mail, and the line of
    // its destination, after which the log's lines carry their time.
    void LogSourceLines(int ordinal, const TExtensionList& src, const QString& sourceDir, const QString& relPath);
    void LogDestLine(const QString& shownDest);
    // A source of the list before it is read: not selected (logged), to be
    // read (sourceDir and the parts of its path set), missing (reported;
    // a window run is asked for a missing medium first), or a run the user
    // stopped at that question.
    enum TSourceCheck { scSkip, scReady, scMissing, scStop };
    TSourceCheck CheckSource(int i, QString& sourceDir, QString& drive, QString& relPath);
    int CheckSourceDir(const TExtensionList& src, bool prompt, QString& sourceDir, QString& drive, QString& relPath);
    QString SourceDestFolder(const QString& drive, const QString& relPath) const;
    bool ClearDestFolder(int index, const QString& folder);
    void SyncStep(int index, const QString& sourceDir, const QString& destFolder);
    // Keeps what a synchronisation examined for the task file.
    void NoteSyncCount(int index, int examined);
    // The run's counters before a source is backed up, and the end of its
    // backup on any destination: its outcome recorded and its status logged.
    struct TSourceMark {
        int ProcessedFiles = 0;
        int64_t ProcessedBytes = 0;
        int CopiedFiles = 0;
        int ErrorCount = 0;
    };
    TSourceMark MarkSource() const;
    void EndSource(int index, const TSourceMark& mark);
    // The "Status: " line after a source, with the copies and errors since
    // the counts given.
    void LogSourceStatus(int copiedBefore, int errorsBefore);
    // Removes a source folder that moving emptied (DeleteDirs), and says so.
    void RemoveEmptiedSourceDir(const QString& dir, uint32_t attr, const QString& indent);
    void TidyDestFolder(const QString& sourceDir, const QString& destFolder, const QString& relPath,
                        const TFileTimestamps& times, uint32_t attr);

    // --- directory engine ---
    void BackupDirectory(TDirLevel level, const TExtensionList& list);
    // The steps of a folder's walk. A link to a folder: false when the
    // walk of the folder ends with it (left out, recorded, or walked as the
    // folder it leads to).
    bool WalkFolderLink(TDirLevel& level, const TExtensionList& list, const QString& curSrcDir,
                        const QString& curDestDir, bool entered, bool& isLink);
    // Says which folder the walk is in and makes its destination folder;
    // false when its files are not to be read.
    bool EnterFolder(const TDirLevel& level, const TExtensionList& list, const QString& curSrcDir,
                     const QString& curDestDir, bool entered, bool archivePerSource);
    TScanOptions FolderScanOptions(const TExtensionList& list) const;
    // The folder's listing, read ahead or now; false when it cannot be read
    // (reported).
    bool ReadWalkedFolder(const TDirLevel& level, const QString& curSrcDir, TScanOptions scan, TFolderListing& listing);
    void BackupSubFolders(const TDirLevel& level, const TExtensionList& list, const QString& curSrcDir,
                          const std::vector<TScanEntry>& dirs, TScanOptions scan);
    void BackupFolderFiles(const TDirLevel& level, const TExtensionList& list, const QString& curSrcDir,
                           const QString& curDestDir, TFolderListing& listing);
    void EndFolder(const TWalkedFolder& folder);
    void EndDestFolder(const TWalkedFolder& folder);
    // A reader for the walk of one source; the destination folders its
    // files were compared in are counted from there.
    void StartReadingAhead();
    // Drops what was read of the destination ahead of the walk.
    void ForgetDestListings();
    // Asks the reader for the subfolders of a folder just read that the
    // walk will read.
    void ReadAhead(const TDirLevel& level, const QString& curSrcDir, const std::vector<TScanEntry>& dirs,
                   const TExtensionList& list, TScanOptions scan);
    void ProcessFile(const TDirLevel& level, const QString& curSrcDir, const QString& curDestDir,
                     const TScanEntry& entry, const TExtensionList& list, QSet<QString>& claimed);
    void LocalFile(const TDirLevel& level, const QString& curSrcDir, const QString& curDestDir,
                   const TScanEntry& entry, TFileInfo info, const TFileTimestamps& times, const QString& destName,
                   bool compressed);
    // The entry of a file's copy in its destination folder (DestNames):
    // false when there is none.
    bool DestEntry(const QString& destName, const QString& typeExt, TFindData& dd) const;
    // What the change test of a file with a local copy looks at; eName
    // gives the copy's name, read only where the test needs its contents.
    TChangeInput LocalChangeInput(const TFileInfo& info, const TFindData& dd, bool dExist, bool compressed,
                                  const std::function<const QString&()>& eName) const;
    QStringList OldCopyForms(const QString& dName, const QString& sourceName, bool compressed,
                             const QSet<QString>& destNames);
    void FileUpToDate(const TFileInfo& info, const TFindData& dd, const TChangeDecision& dec,
                      const std::function<const QString&()>& sName, const std::function<const QString&()>& rel);
    void LogCopyReason(const TFileInfo& info, const TFindData& dd, const TChangeDecision& dec, const QString& rel,
                       const QString& tName, bool compressed);
    // A source file not copied because another of its folder is copied
    // under the same destination name.
    void NameTaken(const QString& destPath, const QString& rel, int64_t size);
    // The source names of the folder whose files are being copied.
    const QSet<QString>& FolderNames();
    // Whether destName is the name another source file of the folder than
    // sourceName is copied under (its type extension aside).
    bool IsFolderFileCopy(const QString& destName, const QString& sourceName);
    // The names in a destination folder, read once per folder.
    const QSet<QString>& DestNames(const QString& dir);
    // Removes the temporaries a killed run left in a destination folder
    // (run/stale_temporaries.cpp).
    void RemoveStaleTemporaries(const QString& destDir);
    // The status of the entry name in the folder of DestNames (links not
    // followed); false when it is not there.
    bool DestStatus(const QString& name, TPosixStat& st) const;
    bool StartCopy();
    // Starts the copy of pending_ and leaves it in flight.
    void LaunchCopy();
    // How many copies may be in flight at once.
    size_t CopiesInFlightLimit() const;
    // Before a copy that touches names is started: copies in flight that
    // write one of those names are finished first, and the oldest when the
    // limit is reached.
    void MakeRoomForCopy(const QStringList& names);
    // Finishes every copy in flight, oldest first, and the ends of folders
    // waiting for them.
    void FinishPending();
    // A folder's end, run once the copies launched before it are accounted
    // (RunDueFolderEnds); a stopped run drops the ends still waiting.
    void DeferFolderEnd(std::function<void()> end);
    bool CopiesInFlightInto(const QString& destDir) const;
    void RunDueFolderEnds();
    void FinishOldestCopy();
    void AbandonCopies();
    int FinishLocalCopy();
    int CompleteLocalCopy(EngineError code);
    int AccountCopyResult(int result);
    // The accounting's texts of a copied file.
    const QStringList& CopiedTexts();
    // The status line of the copies so far, where a window shows it.
    void ShowCopiedStatus();
    // A file of the folder whose files are walked now keeps its archive
    // mark, or was not backed up: the folder keeps its own.
    void KeepFolderArchive()
    {
        if (folderKeptArchive_) *folderKeptArchive_ = true;
    }
    // The archive mark of a source folder every file of which was backed up
    // and lost its own; a failure is an error of the run.
    void ClearSourceFolderMark(const QString& dir);
    void ShowTotalProgress();
    void WriteLinkFile(const QString& destPath, const QString& target, int linkType);
    // srcTimes: the times of curSrcDir when the scan has them.
    bool StampUpward(const QString& curDestDir, const QString& curSrcDir, const TFileTimestamps* srcTimes);
    std::optional<int64_t> StoredFileSize(const QString& eName, int64_t destSize, bool compressed) const;

    // --- destination file operations ---
    // Shown: the names the log gives, when the names renamed are those of
    // a held folder.
    int RenameWithRetry(const QString& oldName, const QString& newName, QString& errText, int level, int attr,
                        bool replace, const QString& shownOld = QString(), const QString& shownNew = QString());
    // A name of the folder the pending copy writes to, reached through that
    // folder held open; the name itself where the destination has no
    // guarded root (an FTP run's staging). Empty for a name elsewhere, or
    // when the folder could not be held: nothing is then done by its path.
    QString HeldName(const QString& path) const;
    // Removes the destination folder dir when it is empty, by its name in
    // the folder above held open: neither the look nor the removal passes a
    // link swapped in on the way. ERROR_DIR_NOT_EMPTY when something is in
    // it.
    SysError RemoveEmptyDestDir(const QString& dir);
    // The destination (or the volume holding it) went away during the run:
    // the run ends as one whose drive is not ready, writing nothing more.
    void DestinationGone();
    // With srcDir (the source folder dir is the copy of), the folders made
    // get the rights of their source folders.
    bool ForceDestDir(const QString& dir, const QString& group, bool asSubDir, const QString& srcDir = QString());
    // Whether dir is reached from the destination without a symbolic link
    // planted on the way; such a link is reported (once) and left alone,
    // and nothing is written or deleted through it.
    bool DestFolderSafe(const QString& dir);
    // Gives the copy of a folder the rights of its source folder.
    void KeepDestDirMode(const QString& destDir, const QString& srcDir);
    SysError SetDestAttributes(const QString& path, int attr, bool quiet, const QString& group,
                               const QString& shown = QString());
    int WaitMs() const;
    void Sleep(int ms) const;

    // --- security copies, synchronisation, programs before and after ---
    TSecurityCopies& SecCopies();
    QString KeepReplacedCopy();
    bool IsSourceCopyName(const QString& path) const;
    std::unique_ptr<IDestinationSync> MakeDestinationSync();
    TSyncEnv SyncEnv();
    TProgramEnv ProgramEnv();
    bool MailProgramOutcome(const TProgramResult& result);
    bool RunProgramBefore();
    void RunProgramAfter();

    // --- snapshot of the first source's volume (run/backup_snapshot.cpp) ---
    void TakeSnapshot();
    // The descriptor of the snapshot beside the backup of the last source.
    void CopySnapshotDescriptor();
    // The same on an FTP server (separate copies; an archive holds it).
    void UploadSnapshotDescriptor();
    void ReleaseSnapshot();
    // The file as the run reads it: through the snapshot where one is used.
    QString ReadName(const QString& path) const;
    // A file or folder made after the snapshot: the snapshot lacks it.
    bool MissingFromSnapshot(const QString& path) const;

    // --- copy supervision ---
    EngineError WaitForCopyThread(QString& errText, int& ratio);
    // Ties a worker about to start to the run: its progress to the display,
    // the speed limit and the time-out, the run's pause and cancel to it.
    void WatchWorker(TCopyThread& worker);
    // What the watched copy has left of the task's time-out (ms; the
    // largest value without one); a pause holds the clock.
    int64_t CopyTimeLeftMs();
    // The same watch over the transfers of the FTP target.
    TFtpTransferWatch FtpTransferWatch();
    static void ProgressHandler(const std::shared_ptr<TProgressLink>& link, TFileAction action, int64_t count,
                                bool speedLimit);
    void CopyProgress(TFileAction action, int64_t count, bool speedLimit, std::unique_lock<std::mutex>& lock,
                      std::unique_lock<std::mutex>& turn, TProgressLink& link);
    void CutProgressLink();
    void CountTimeOut(int number);

    // --- log helpers ---
    void Log(int level, const QString& text);
    void LogMail(int level, const QString& text);
    // Sends the run's report; what goes wrong on the way is logged.
    void SendReport(TDateTime end, const QString& body, const QString& status, bool isError);
    void Error(const QString& group, const QString& text, SysError code, int level = lmShort);
    void ErrorText(const QString& group, const QString& text, const QString& detail, int level = lmShort);
    QString Rel(const QString& path) const;
    bool Stopped() const { return control_->Stopped(); }
    // Stopped before the backup was whole: a stop after the run's archive
    // took its place has nothing left to stop, and the run is complete.
    bool StoppedShort() const { return Stopped() && !whole_; }
    TDateTime Now() const;

    // --- inputs ---
    TRunRequest req_;
    TTaskSettings& task_;
    TLogService& log_;
    TRunObserver* observer_;
    TRunInteraction* interaction_;
    TEndOfRunPresenter* presenter_;
    TRunControl* control_;
    IDestinationSync* sync_;
    IRunMailReport* mail_;
    TDestinationEnv destEnv_;
    std::function<void(uint32_t, const QStringList&)> event_;
    std::function<void(int)> sleep_;
    // Defaults when the caller gives none.
    std::unique_ptr<TRunObserver> ownObserver_;
    std::unique_ptr<TRunInteraction> ownInteraction_;
    std::unique_ptr<TEndOfRunPresenter> ownPresenter_;
    std::unique_ptr<TRunControl> ownControl_;
    std::unique_ptr<IDestinationSync> ownSync_;
    std::unique_ptr<IRunMailReport> ownMail_;

    // --- run state ---
    TRunOutcome out_;
    TRunCounters& c_;
    int exitCode_ = 0;
    int ownExitCode_ = 0;
    bool errorPrompts_ = false;
    bool mediumPrompts_ = false;
    int waitValue_ = 0;
    bool syncApplies_ = false;
    int modeIndex_ = 0;
    QString modeText_;
    QString heading_;
    QString title_;
    TDateTime startTime_ = 0;
    TDateTime endTime_ = 0;
    TDateTime heute_ = 0;
    TSelectionContext selCtx_;
    // Copies the full destination volume ended.
    int fullFailed_ = 0;
    QString actPwd_;
    bool encrypt_ = false;
    std::shared_ptr<TEncryption> encryption_;
    bool lockCreated_ = false;
    bool keptAwake_ = false;
    TBuStatus buStatus_ = bsOK;
    QString baseDest_;
    QString destPath_;        // the destination after BuDir, before a cycle subfolder
    QString baseDir_;
    QString curDir_;
    TFolderLinkGuard destLinks_;  // a local destination's folders, as written to
    bool destGone_ = false;
    // The run's archive stands in its place: the backup is complete.
    bool whole_ = false;
    QString cycleText_;
    TFileSystem targetType_ = fsNotAvail;
    bool destFineTimes_ = false;  // a local destination that keeps times as fine as the source's
    TFileSystem sourceType_ = fsNotAvail;
    int dstIgnore_ = 0;
    std::atomic<int64_t> totalSize_{0};
    int timeOutCount_ = 0;
    int timeOutNumber_ = 0;  // the engine number of the time-out that stopped the run
    TDateTime lastTsTime_ = 0;
    QString finalText_;
    // The same said as a code and its values, for the task's record; kept
    // only while finalText_ is what it says.
    TRunReason finalReason_;
    void SetFinal(const TRunReason& reason)
    {
        finalReason_ = reason;
        finalText_ = reason.Text();
    }
    // Why the FTP connection broke for good, for the error log.
    QString lostCause_;
    bool syncError_ = false;
    bool destAvailable_ = false;
    bool reachedReport_ = false;
    int closingCode_ = mrActionNone;
    int lastSourceIndex_ = -1;
    QString lastSourceDest_;
    QStringList processedDestFolders_;
    // Keeps every delete of the run away from the sources while it lasts.
    std::unique_ptr<TDeletionGuardScope> deletionGuard_;
    // The system clock at the start (ns since 1970): a temporary older than
    // this is no copy of this run.
    int64_t runStartNs_ = 0;
    QString curSrcRoot_;      // ASrcRoot of the source being walked, for relative names
    QString sourceName_;      // the task file name without folder and extension
    QSet<QString> noCompress_;  // upper-case extensions never compressed

    // --- zip archive destinations (layouts 4 to 7) ---
    std::unique_ptr<TZipDestination> zip_;
    std::unique_ptr<IFtpBackupTarget> ftp_;
    std::unique_ptr<QTemporaryDir> ftpStage_;  // where archives for the server are made
    QString ftpStagePath_;  // its name, kept for the end report after it is gone
    // The security subfolder listed last for the ageing of copies of
    // up-to-date files (relative to the base), and its files.
    QString ftpAgedRel_;
    QHash<QString, TFtpTargetEntry> ftpAgedFiles_;
    // Server folders (as listed, below the base) that more than one source
    // folder is copied into, and the file names their copies took there.
    QSet<QString> ftpSharedDirs_;
    QHash<QString, QSet<QString>> ftpSharedClaims_;
    // The exact server times of the current folder's copies by listed name
    // (0: the server did not tell).
    QHash<QString, TDateTime> ftpExactTimes_;

    // --- the copies in progress ---
    // The copy being started or finished.
    TCopyProps pending_;
    std::unique_ptr<TFileCopyWorker> copyThread_;
    // The worker of the copy finished last, freed when the next one is: by
    // then its thread has long let go of it, so freeing never waits.
    std::unique_ptr<TFileCopyWorker> retiredCopy_;
    std::shared_ptr<TProgressLink> progressLink_;
    // Copies running while the run goes on, oldest first, and the
    // destination names they write.
    std::deque<TCopyInFlight> inFlight_;
    QSet<QString> inFlightNames_;
    // Copies launched so far, and the ends of folders waiting for the
    // copies launched before them (oldest first).
    struct TFolderEnd {
        uint64_t AfterCopies = 0;
        std::function<void()> Run;
    };
    uint64_t launchedCopies_ = 0;
    std::deque<TFolderEnd> folderEnds_;
    // Progress reports of copies running at the same time take turns.
    std::mutex progressMutex_;
    // Whether a file of the folder whose files are walked now kept its
    // archive mark: the folder then keeps its own, which tells that not all
    // of it is backed up. Shared with the copies of its files still in
    // flight, which may end once the walk is in the next folder.
    std::shared_ptr<bool> folderKeptArchive_;
    bool folderFailed_ = false;
    // Folders of the source being walked, read ahead on helper threads.
    std::unique_ptr<TFolderReader> reader_;
    // The destination folder read with the source folder whose files come
    // next, taken by DestNames when it asks for that folder.
    std::optional<TDestListing> readDest_;
    QString destNamesDir_;
    QSet<QString> destNames_;
    bool destNamesValid_ = false;
    TPosixDir destDir_;  // the folder of destNames_, open unless destListed_
    // destNames_ came from a listing read ahead, with the status of each
    // entry; names this run's copies have written or removed since are
    // looked at again.
    bool destListed_ = false;
    QHash<QString, TPosixStat> destStatus_;
    QSet<QString> destTouched_;
    // The destination folders (device, inode) whose files this walk has
    // compared.
    QSet<QPair<uint64_t, uint64_t>> destSeen_;
    // The source names of the folder whose files are being copied: names a
    // security copy must never take.
    QSet<QString> folderNames_;
    // The same names as the destination names them (case changed,
    // characters replaced), to the source names; made when first needed.
    std::optional<QMultiHash<QString, QString>> folderCopyNames_;
    QString folderNamesDir_;
    // The folder's entries while their names are not gathered yet.
    const std::vector<TScanEntry>* folderFiles_ = nullptr;
    std::unique_ptr<TSecurityCopies> secCopies_;
    bool programFailed_ = false;
    std::unique_ptr<TSnapshotJob> snapshot_;
    QString snapshotDrive_;
    QString snapshotDoc_;  // the saved descriptor, empty when none

    // --- copy supervision (written by the worker's thread) ---
    std::atomic<int64_t> lastProgressMs_{0};
    int64_t copyVol_ = 0;
    int64_t copyTime_ = 0;
    std::atomic<int64_t> copySpeed_{0};
    std::chrono::steady_clock::time_point runClock_;
    QStringList copiedTexts_;  // the accounting's texts of a copied file
    bool statusShown_ = false;  // a window shows the run's status lines
    int64_t ClockMs() const;
};

}  // namespace corvasta
