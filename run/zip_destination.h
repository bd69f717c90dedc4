#pragma once
// Zip archives as the destination of a backup run: one archive for the
// whole task (layout 4), one per source folder (5), or one in every folder
// of the drive or origin layout (6, 7).
//
// An archive is always written under a temporary name beside its final
// name ("Backup.tmp.zip" for "Backup.zip"), its central directory written,
// read back when asked, and only then put in place over the previous
// archive; a failed or cancelled archive is deleted with all its segments
// and the previous archive stays as it was.
//
// What a backup does to its sources (resetting their archive bits, moving
// them to the trash, removing their emptied folders) waits for the archive
// that holds them: it is done once that archive is in place, and dropped
// when the archive fails. A file deleted at its source is never trusted to
// an archive that was not read back.
#include "engine/zip_archive_files.h"
#include "foundation/file_times.h"
#include "foundation/time_types.h"
#include "platform/sys_errors.h"
#include "run/zip_replace.h"
#include "task/zip_name.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <deque>
#include <memory>
#include <utility>
#include <vector>
#include <vector>

namespace corvasta {

class TBackupRun;
class TZipWrite;
struct TDirLevel;
struct TProgressLink;
struct TSearchRec;

// --- Names ------------------------------------------------------------------------


// The archive of one source folder (layout 5): the last folder name of the
// source's path below its drive (relPath), or for a drive root the drive's
// folder name (driveFolder, without its trailing "/"), followed by the
// task's archive name from its first "-" on, expanded; ".zip" appended.
QString ZipRootArchiveName(const QString& ZipText, const QString& RelPath, const QString& DriveFolder,
                           const QString& Volume, int BackupCount);

// The name an archive is written under until it is complete: ".tmp"
// before the extension ("Backup.tmp.zip").
QString TemporaryZipName(const QString& Archive);
// The temporary name of this process's run: the process id after ".tmp"
// ("Backup.tmp-4711.zip"), so two runs never write one file.
QString RunTemporaryZipName(const QString& Archive);
// Removes what runs that died left under temporary names of the archive
// (their own and the older shared one). Only for the holder of the
// destination's lock: no living run writes them then.
void DeleteStaleTemporaries(const QString& Archive);

// --- Archive files ------------------------------------------------------------------

// Deletes an archive file and every segment file beside it ("z01", "z02"
// ... as long as they follow one another), also those of an archive left
// unfinished; the first failure stops it and is returned.
SysError DeleteZipFiles(const QString& Archive);

// --- The run's archives ---------------------------------------------------------------

// A step at a source that waits for its archive.
struct TZipSourceAction {
    QString Path;
    bool Folder = false;    // remove the emptied folder; else reset / delete the file
    bool Mark = false;      // with Folder: reset the folder's archive mark instead
    uint32_t Attr = 0;      // folder attributes, for the log
    int64_t Size = 0;       // the file as it was added
    FILETIME Time = 0;
};

// The zip side of one backup run; the run's source loop and directory
// engine call it at their zip steps. It works on the run's state.
class TZipDestination {
public:
    explicit TZipDestination(TBackupRun& run);
    ~TZipDestination();
    TZipDestination(const TZipDestination&) = delete;
    TZipDestination& operator=(const TZipDestination&) = delete;

    // Layouts 4 and 5 (archives per run or per source), as against 6 and 7.
    bool SourceArchives() const;
    // The archive name the run was given, with its ".zip".
    const QString& ZipName() const { return zipName_; }
    // The archive the programs before and after the run are told about: the
    // run's, or in layout 5 the archive of the source begun last (before
    // the first, the first selected source's).
    QString ProgramZipName() const;

    // --- source loop (layouts 4 and 5) ---
    // Opens the archive of a source (layout 4: only for the first source)
    // and writes the source's destination lines. False when the archive
    // cannot be created: the source loop ends.
    bool BeginSource(const QString& SourceDir, const QString& Drive, const QString& RelPath);
    // Layout 5: finishes the source's archive.
    void EndSource();
    // Layout 4, at the end of the run: finishes the one archive.
    void FinishRun();
    // The run's one archive took its place: the backup is whole, whatever
    // stop comes after.
    bool RunArchivePlaced() const { return runPlaced_; }
    // Removing an emptied source folder waits for the archive (layouts 4, 5).
    void DeferRemoveDir(const QString& Dir, uint32_t Attr);

    // --- directory engine ---
    // An entered folder: its folder entry (layouts 4 and 5).
    void EnterFolder(const QString& CurSrcDir, const QString& SubDir);
    // Before the folder's files (always called, files or not).
    void BeginFolderFiles();
    // Layouts 6 and 7: the folder's archive; false when it could not be
    // created (the folder's files are skipped).
    bool OpenFolderArchive(const QString& CurSrcDir, const QString& CurDestDir, const QString& SubDir);
    // A selected file into the open archive, with its accounting. False when
    // the walk must stop.
    bool AddFile(const TDirLevel& Level, const QString& CurSrcDir, const TFileInfo& Info, const TSearchRec& Sr,
                 const QString& DestName, bool Compressed);
    // A folder whose files could not be listed: what the previous archive
    // holds below it is carried over (layouts 4, 5; in 6 and 7 its archives
    // are not replaced at all).
    void FolderUnreadable(const QString& SubDir);
    // Layout 4: a source that is not available (RelPath: its path below its
    // drive); what the previous archive holds of it is carried over.
    void SourceUnavailable(const QString& RelPath);
    // End of an entered folder: an empty folder entry removed (layouts 4,
    // 5 with EmptyDirs), the folder's archive finished (6, 7).
    void EndFolder(const QString& SubDir);
    // The archive mark of a source folder whose files all went into the
    // archive being written: reset once the archive holding them is in
    // place, unless one of them kept its own mark there. Kept: the folder's
    // flag (see TBackupRun::KeepFolderArchive), read once the adds still
    // under way are accounted.
    void DeferFolderMark(const QString& CurSrcDir, const bool& Kept);

    // Frees an open archive and deletes it (a run that ends early).
    void Abort();
    // Lets go of the destination once no archive is written any more.
    void ReleaseDestination();
    // FTP, layouts 4 and 5: an archive staged for the server (its final
    // staging path) went up whole, or did not. The archive bits and moves
    // of its sources wait for this and are dropped when it failed.
    void ArchiveUploaded(const QString& path, bool uploaded);

private:
    // The archive being written and where it goes.
    struct TArchive {
        std::unique_ptr<TZipWrite> Writer;
        QString Path;         // final name
        QString Temp;         // written under this name
        QString Shown;        // in messages
        bool Failed = false;  // a write failed or the volume is full
        std::vector<TZipSourceAction> Actions;
        // Entries of files that could not be added: their backup in the
        // previous archive is carried over.
        QStringList Missing;
        QStringList MissingFolders;  // entry names of folders, "" for all
        // The files counted as copied into it: backed up only once it is in
        // place.
        int CopiedFiles = 0;
        int64_t CopiedBytes = 0;
        // The permission bits of the finished archive files (see
        // TZipWrite::ArchiveMode).
        uint32_t Mode = 0600;
    };

    // The archive is read back: when asked, and always when sources are
    // deleted after their backup.
    bool ReadBack() const;
    // Takes the destination for this run: a second run of it would write
    // and replace the same archives. False (with the reason) while another
    // run holds it.
    bool LockDestination(QString& failure);
    bool Create(TArchive& a, const QString& baseDir, QString& failure, int& code);
    // Writes the directory and reads the archive back when asked: 0, or the
    // engine code of the failure (logged; wholeRun adds the name to the
    // lines and the mail).
    int Complete(TArchive& a, const QString& shownName, bool wholeRun, bool& empty);
    // Takes the entries of the files that could not be added over from the
    // previous archive. False when one of them could not be: the previous
    // archive must then stay.
    bool CarryOver(TArchive& a);
    // The archive entry of a file (its path below the source).
    QString EntryOfFile(const QString& rel) const;
    // Puts the archive in place and then does what waited for it.
    bool PutInPlace(TArchive& a);
    // Frees the writer and deletes the temporary archive; what waited for
    // it is dropped.
    SysError Discard(TArchive& a);
    // The files of an archive that was not put in place count as failed
    // files, no longer as copied ones.
    void Uncount(TArchive& a);
    // Layout 4: the file lies in a source the archive took in before the
    // current one (overlapping sources).
    bool InEarlierSource(const QString& path) const;
    void ApplyActions(std::vector<TZipSourceAction>& actions);
    void DropActions(TArchive& a);
    int AccountAdd(TArchive& a, int result, const QString& sName, const QString& rel, int64_t size, int ratio,
                   const QString& errMsg, FILETIME time);
    // The writer's question between checks of its worker: cancel, pause and
    // the task's time-out.
    bool WorkerGivesUp();
    void StatusLine();
    QString EntryName(const QString& subDir, const QString& name) const;
    // The accounting of one add: result as the writer raised it.
    int AccountResult(TArchive& a, int32_t code, const QString& message, const QString& sysMessage,
                      const QString& sName, const QString& rel, int64_t size, int ratio, FILETIME time);
    // Accounts the entries added ahead whose results are known (waitAll:
    // all of them, in a stopped run after dropping what still waits). False
    // when the walk must stop.
    bool Settle(bool waitAll);
    // Before anything else touches the archive: every pending add accounted.
    void Drain() { Settle(true); }

    TBackupRun& r_;
    QString zipText_;      // the name pattern of the run
    QString volume_;
    QString zipName_;
    QString sourceZipName_;  // layout 5: the archive of the source begun last
    TArchive run_;         // layouts 4 and 5
    TArchive folder_;      // layouts 6 and 7
    TArchive* current_ = nullptr;
    QString entryPrefix_;  // layout 4: the source's path below its drive
    QStringList sourcesIn_;  // layout 4: the source folders begun in the archive
    QStringList unavailable_;  // layout 4: entry names of sources not available
    bool createError_ = false;
    bool runPlaced_ = false;
    QString lockPath_;
    int lockFd_ = -1;
    bool lockRefused_ = false;
    // FTP, layouts 4 and 5: what waits for an archive's upload, by the
    // archive's staging path.
    std::vector<std::pair<QString, std::vector<TZipSourceAction>>> awaitingUpload_;
    int addedInFolder_ = 0;
    std::shared_ptr<TProgressLink> link_;
    bool cancelSent_ = false;
    bool suspended_ = false;

    // Files added ahead and not yet accounted, in order.
    struct TPendingAdd {
        int Id = 0;
        TArchive* Archive = nullptr;
        QString SName;
        QString Rel;
        int64_t Size = 0;
        FILETIME Time = 0;
    };
    std::deque<TPendingAdd> pending_;
    bool settling_ = false;
    // A stopped run accounts one cut-off add, as if it had been the one in
    // hand; the adds after it never happened.
    bool cutOffAccounted_ = false;
};

}  // namespace corvasta
