#pragma once
// Synchronisation of a local destination folder with its source folder:
// what the destination holds but the source no longer has (or, in the
// "selected files" modes, no longer selects) is deleted, moved to the
// trash, or kept as a synchronisation security copy under a changed name or
// in a separate folder.
//
// What is never taken for a leftover: the program's own files, link files,
// the security copies of the backup itself while their file is still at the
// source, and the copy of a source file whose name merely looks like a
// security copy ("database.bak"). Nothing is deleted when the source folder
// cannot be read, nothing on another volume mounted inside the destination,
// and a trash that cannot take a file is an error, never a permanent delete.
#include "platform/folder_handles.h"
#include "platform/volume_info.h"
#include "run/log_service.h"
#include "run/read_ahead.h"
#include "run/run_interfaces.h"

#include <QElapsedTimer>
#include <QHash>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace corvasta {

// Values of the run known once its destination is ready.
struct TSyncRunState {
    QString BaseDir;                // the run's destination base folder
    bool Encrypting = false;        // the run writes encrypted copies
    QSet<QString> NoCompress;       // upper-case extensions copied without compression
    TSelectionContext Selection;    // the run's dates for the source's file selection
    TDateTime StartTime = 0;
};

struct TSyncEnv {
    TLogService* Log = nullptr;     // required
    TRunObserver* Observer = nullptr;
    TRunControl* Control = nullptr;
    std::function<void(const QString& line)> Mail;
    std::function<TSyncRunState()> State;
    std::function<TDateTime()> Now;                     // local time; empty: the clock
    // The run's time so far (ms) by its steady clock, as its other reports
    // tell it; empty: the local time since StartTime.
    std::function<int64_t()> ElapsedMs;
    std::function<SysError(const QString& path)> Trash;  // empty: the user's trash
    std::function<void()> CountError;                   // one failed operation
    TQxSecCopySettings Defaults;                        // the program's prefixes and suffixes
    // A source folder that cannot be trusted to show what exists there (its
    // volume is not mounted, it cannot be listed: see FolderDoubt) stopped
    // the step; why. Empty: only the log says so.
    std::function<void(const QString& why)> SourceDoubt;
    // A folder of the destination held open (made first, with its missing
    // levels, with make), for a deletion, rename or removal in it that no
    // link swapped in on the way can send elsewhere. Null with err: it
    // cannot be held, and nothing is done there; null with ERROR_SUCCESS
    // (or no function): the folder is reached by its path.
    std::function<TFolderHandlePtr(const QString& dir, bool make, SysError& err, bool* made)> Hold;
};

// The name a destination file stands for, by its name alone: the type
// extension of a compressed, zipped or encrypted copy removed as the task's
// settings say.
struct TDerivedName {
    QString Name;        // without the type extension
    QString TypeExt;     // what was removed (".zip", ".gz", ".gze", ".enc") or empty
    bool Zip = false;
    bool Gz = false;
    bool Enc = false;
};
TDerivedName DeriveSourceName(const QString& destName, const TTaskSettings& task);

// Whether the synchronisation removes a destination file. stray: a copy of
// a kind this task no longer makes (a plain file in an encrypted backup);
// sourceMissing: no source file stands for it; selected: the source takes
// the file's name (and, where it exists, the file); force: the whole folder
// goes.
bool SyncRemovesFile(const TTaskSettings& task, const TExtensionList& source, bool stray, bool sourceMissing,
                     bool selected, bool top, bool force);

// What the synchronisation does with a destination folder whose source
// folder exists or not and is listed in the source's folder list or not.
struct TSyncDirDecision {
    bool Recurse = false;
    bool Remove = false;
    bool Selected = true;          // the files of the recursed folder are examined
    bool RemoveIfLeafAfter = false;  // removed after the walk when it has no subfolders
};
TSyncDirDecision DecideSyncDir(const TTaskSettings& task, const TExtensionList& source, bool exists, bool listed,
                               bool parentSelected);

class TDestinationSync : public IDestinationSync {
public:
    explicit TDestinationSync(TSyncEnv env);

    // One synchronisation step for a source: its lines in the log and the
    // mail, the count for the progress, the walk. False when anything
    // failed or the run was cancelled.
    bool SyncSource(const TTaskSettings& task, int sourceIndex, const QString& sourceDir, const QString& destDir,
                    int& deleted) override;
    int Examined() const override { return lastExamined_; }

    // The destination files a synchronisation of the source would examine.
    int CountSyncFiles(const TTaskSettings& task, const TExtensionList& source, const QString& destDir);

protected:
    struct TSourceFolder {
        QHash<QString, QString> Files;  // destination name -> source name
        QHash<QString, QString> Dirs;   // destination folder name -> source folder name
    };
    struct TLevel {
        QString SrcDir;     // source folder, without trailing "/"
        QString DstDir;     // its destination folder
        QString DstSub;     // DstDir below the source's destination folder
        bool Top = false;
        bool Selected = false;
        bool Force = false;
    };
    // How source names become destination names; what a reading of
    // folders on a helper thread holds of the step (it may outlive it: a
    // read that hangs is let go).
    struct TNaming {
        bool AllowJunctions = false;
        std::function<QString(const QString&)> FileName, DirName;
    };

    // The walk of one step from its top, and the count shown before it;
    // another kind of destination walks its own way.
    virtual bool SyncTop(const TLevel& top, int& deleted, int& examined) { return SyncDir(top, deleted, examined); }
    virtual int CountForStep(const TTaskSettings& task, const TExtensionList& source, const QString& destDir)
    {
        return CountSyncFiles(task, source, destDir);
    }

    bool SyncDir(const TLevel& level, int& deleted, int& examined);
    // A level's two folders as the walk needs them, read in this order:
    // whether the source folder may be trusted, the source folder whole,
    // then the destination folder. A step stops at the first that fails.
    struct TLevelRead {
        QString Doubt;                     // why the source folder is not trusted
        SysError SrcErr = ERROR_SUCCESS;
        TSourceFolder Src;
        SysError DstOpenErr = ERROR_SUCCESS;
        SysError DstListErr = ERROR_SUCCESS;
        std::vector<QString> Dirs, Files, LeftAlone, Unnamed;
    };
    // Reads nothing but the file system (it runs on the read-ahead's
    // threads too): the walk acts on what it gives.
    struct TLevelReading {
        TNaming Naming;
        VolumeResolver Volumes;
    };
    static void ReadLevel(const TLevelReading& how, const TLevel& level, TLevelRead& out);
    class TLevelJob;
    std::shared_ptr<const TLevelReading> reading_;  // of the local walk under way
    // The level read ahead, or read now when it was not.
    std::shared_ptr<const TLevelRead> TakeLevel(const TLevel& level);
    // A link, or what is a folder no more, where the copy of a source
    // folder belongs: skipped, and reported.
    void FolderLeftAlone(const QString& path);
    bool ExamineFile(const TLevel& level, const TSourceFolder& src, const QString& name, int& deleted,
                     int& examined);
    QString SourceNameFor(const TSourceFolder& src, const QString& name, const TDerivedName& derived) const;
    bool RemoveFile(const TLevel& level, const TSourceFolder& src, const QString& name, const TDerivedName& derived,
                    int& deleted);
    bool RemoveDir(const TLevel& level, const TSourceFolder& src, const QString& name, int& deleted, int& examined);
    void RemoveBakCopies(const TLevel& level, const QString& fname);
    void RemoveEmptyBakFolders(const TLevel& level);
    bool IsBakSecurityFolderName(const QString& name) const;
    bool IsSyncSecurityFolderName(const QString& name) const;
    QString SyncSecurityFolder(const TLevel& level) const;
    SysError ReadSourceFolder(const QString& dir, TSourceFolder& out) const;
    static SysError ReadSourceFolder(const QString& dir, const TNaming& naming, TSourceFolder& out);
    // The level's source folder read into src; a value where the level ends
    // before its destination is looked at: the level's result.
    std::optional<bool> ReadLevelSource(const TLevel& level, TSourceFolder& src);
    // What a level's source read with srcErr means for the walk: nothing
    // (go on, its folder logged), true (a vanished subfolder: nothing to
    // compare) or false (the step fails, the reason told).
    std::optional<bool> JudgeLevelSource(const TLevel& level, SysError srcErr);
    // Whether a source folder may be taken for what it lists (or, missing,
    // for gone); otherwise the step stops with the reason and deletes no
    // more.
    // knownDoubt: the answer of a look already taken (empty: trusted).
    bool SourceTrusted(const QString& srcDir, const QString* knownDoubt = nullptr);
    // The names a source file or folder has in the destination's listings.
    virtual QString DestFileName(const QString& sourceName) const;
    virtual QString DestDirName(const QString& sourceName) const;
    bool Selects(const QString& srcDir, const QString& name, bool exists) const;
    // Whether the selected-files modes count a destination file as the
    // source's (every file counts in the other modes).
    bool SyncSelects(const TLevel& level, const TDerivedName& derived, const QString& srcName) const;
    // The lines of a file that stays, and of a folder moved to its
    // synchronisation security copy.
    void LogExistingSource(const TLevel& level, const QString& srcName, bool verbose) const;
    void LogDirRenamed(const QString& path, const QString& target, int files) const;
    int CountDir(const QString& dir, bool top, bool selected);
    // Deletes a folder tree (never following links, never entering another
    // volume), counting and logging the files; true when all went.
    bool DeleteTree(const QString& dir, const QString& shownRoot, bool deleteRoot, bool noLog, int& count);
    bool DeleteTreeAt(const QString& dir, const QString& shownRoot, bool deleteRoot, bool noLog, int& count);
    SysError Discard(const QString& path);
    // The folder dir held open (see TSyncEnv::Hold); made by its path when
    // the run holds no folder there.
    TFolderHandlePtr HeldDir(const QString& dir, bool make, SysError& err, bool* made = nullptr);
    // Path reached through its folder, held in held while it is used; empty
    // when the folder cannot be held (err says why).
    QString Reached(const QString& path, TFolderHandlePtr& held, SysError& err);

    void Log(int level, const QString& text) const;
    void Failed(const QString& text, SysError code);
    void FailedText(const QString& text, const QString& detail);
    void LogDeleted(const QString& format, const QString& path, int files = -1) const;
    bool Stopped() const;
    void Progress(int examined);

    TSyncEnv env_;
    const TTaskSettings* task_ = nullptr;
    const TExtensionList* source_ = nullptr;
    TSyncRunState state_;
    TSelectionContext selection_;
    QString destRoot_;
    int syncCount_ = 0;
    int lastExamined_ = -1;
    QElapsedTimer progressClock_;  // started by the first report of a step
    int64_t lastProgressMs_ = 0;
    int lastPercent_ = -1;
    bool failed_ = false;
    QString doubt_;
    // The mount table of the step, read at its first source folder.
    std::optional<VolumeResolver> volumes_;
    // The levels of a local destination's walk read ahead of it.
    std::unique_ptr<TReadAhead> reader_;
};

}  // namespace corvasta
