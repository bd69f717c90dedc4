#pragma once
// The copy pass of a restore: folders, files and links of a confirmed
// candidate list, each file with the worker that fits its copy. A file is
// written under a temporary name and takes the place of an existing one
// only when complete, so a failed, cancelled or wrong-password restore
// leaves every existing file as it was. Links are made last, so no file of
// the run is written through a link the run created.
#include "foundation/folder_link_guard.h"
#include "run/log_service.h"
#include "run/run_interfaces.h"
#include "tools/file_transfer_list.h"
#include "tools/password_loop.h"
#include "tools/restore_task.h"

#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

namespace corvasta {

struct TRestoreCounts {
    int Done = 0;      // files and links handled, failed ones included
    int Errors = 0;
    int Warnings = 0;
};

class TRestoreCopier {
public:
    // Ask: who is asked for the password of encrypted copies (empty: only
    // the task's fixed password opens them); title: the asking window's.
    TRestoreCopier(const TRestoreTask& task, TLogService& log, TRunControl* control, TRunObserver* observer,
                   TRunInteraction* ask = nullptr, const QString& title = QString());

    // The password that read the archives' names, when the scan needed one.
    void SetArchivePassword(const QString& password, int keyMode);
    // A restore to the places of origin writes below these folders only
    // (where the backup's folders are restored to): a link found where the
    // backup holds a folder is named and left alone, as in a restore folder.
    void SetOriginRoots(const QStringList& roots);
    // Where a link left alone is told besides the log (a start without
    // windows: the error output).
    void SetConsole(std::function<void(const QString& text)> console) { console_ = std::move(console); }
    // The backup is a local copy of a server's folder: its files are named
    // by their place on the server.
    void SetShownPlace(const TShownPlace& place)
    {
        place_ = place;
        passwords_.ShowPlace(place);
    }
    // The server folder (a path from the server's root) that copy is of:
    // the verbose log follows the pass through the server's folders, as a
    // run reading the server folder by folder would.
    void SetServerFolder(const QString& folder) { serverFolder_ = folder; }
    // Deletes a file of the restore folder (the synchronisation) through
    // its folder held, never through a link on the way.
    SysError DeleteFile(const QString& path);
    // Who is told how far the pass has come (may be empty).
    void SetProgress(class TToolProgress* progress) { progress_ = progress; }
    // Where the entries come from that a scan still going on finds: more
    // appends them to the list, waiting a little when none came, and is
    // false once none will come. The total the progress shows is known
    // then.
    using TMoreEntries = std::function<bool(TFileTransferList& list)>;
    // A backup whose files' data comes as the pass reaches them (a copy of
    // a server's folder with stand-ins in place of the data).
    struct TFeed {
        // Brings the data of the selected file at index (and of a few after
        // it, as it sees fit). Each file it would not give is taken off the
        // list (no longer selected) with the server's word in refused. False
        // with the reason when nothing more can be read: the pass ends there.
        // drain: finishes the copies under way, whose data is let go of then.
        std::function<bool(TFileTransferList& list, int index, QStringList& refused, QString& error,
                           const std::function<void()>& drain)>
            Fetch;
        // The pass is done with the data of the file at source.
        std::function<void(const QString& source)> Release;
    };
    void SetFeed(TFeed feed) { feed_ = std::move(feed); }
    // Why the feed brought no more data (the pass ended early); empty when
    // it brought all.
    QString FeedError() const { return feedError_; }
    // Works through the list in its order; with more, also through what
    // comes after it.
    void RestoreFiles(TFileTransferList& list, TRestoreCounts& counts, const TMoreEntries& more = {});
    // The destinations written by this run, for a synchronisation (which
    // keeps them).
    const QSet<QString>& Restored() const { return restored_; }
    // Removes the folders below root (root itself stays) that hold nothing
    // but folders removed this way. A link counts as an entry and is never
    // followed. True when root's subtree went entirely.
    bool RemoveEmptyDirs(const QString& root, const QString& subDir = QString());
    // Whether dir is reached from the restore folder without a symbolic link
    // planted on the way: nothing is written or deleted through one. Such a
    // link is named in the log (once) and left alone. A restore to the
    // places of origin is judged below the places its folders go to.
    bool FolderSafe(const QString& dir);
    // The restore folder (or a place of origin) went away during the run:
    // its volume was unmounted. Nothing more is written; the run ends as
    // one whose drive is not ready.
    bool Gone() const { return gone_; }
    QString GoneRoot() const { return links_.GoneRoot(); }

private:
    // 0 restored, 1 skipped, else the engine's error code.
    // Dest is the file's name as told, writeAt the name it is written
    // under (in the folder held for it); both get the stored form's ending.
    int RestoreFile(const TFileTransferInfo& e, class TZipRead* zip, QString& dest, QString writeAt,
                    QString& errMsg);
    int CopyOne(const TFileTransferInfo& e, class TZipRead* zip, bool encrypted, bool compressed, const QString& pwd,
                const QString& dest, const QString& writeAt, QString& errMsg);
    // The result of a file's restore (RestoreFile's code) in the counts
    // and the log.
    void Account(const TFileTransferInfo& e, int code, const QString& dest, const QString& errMsg,
                 TRestoreCounts& counts);
    // A folder entry of the list made (or found), when it is one to make.
    void MakeFolder(const TFileTransferInfo& e, TRestoreCounts& counts);
    // One entry of a run of the list: the next archive's name ends the run;
    // folders are made and links kept for the end at once; rsFile leaves a
    // selected file to the caller.
    enum TRunStep { rsEndOfRun, rsHandled, rsFile };
    TRunStep StepOver(const TFileTransferInfo& e, int index, std::vector<int>& links, TRestoreCounts& counts);
    // The folder of a file made (or found) safe before it is written; an
    // error (in the counts and the log) when it cannot be.
    // With a folder guard the folder is held (held) and writeAt names the
    // file in it; else writeAt is dest.
    bool PrepareFolder(const QString& dest, QString& madeFolder, TRestoreCounts& counts, TFolderHandlePtr& held,
                       QString& writeAt, const QString& backupDir = QString());
    // Dir held open below its root, made first with make; null (told in the
    // log) when it cannot be. A folder made pairs with the backup's folder
    // backupDir (the one holding the entry's copy) and takes its rights.
    TFolderHandlePtr HoldFolder(const QString& dir, bool make, const QString& backupDir = QString());
    // The backup's folder that holds the entry's copy, where its folders
    // are the backed-up folders themselves (not in an archive, not on a
    // server); empty elsewhere.
    QString BackupFolderOf(const TFileTransferInfo& e, bool isFolder = false) const;
    void DestinationGone();
    // Whether the list has an entry at index, taking what a scan still
    // going on found when it has not yet.
    bool Has(TFileTransferList& list, int index, const TRestoreCounts& counts);
    // Takes what the scan found since (waiting a little when nothing came),
    // letting go of the list's lines before done.
    void TakeMore(TFileTransferList& list, const TRestoreCounts& counts, int done);
    // The files of the whole list as the total of the progress.
    void ShowTotal(const TFileTransferList& list, int done);
    // The counts in the progress and the status line.
    void ShowCounts(const TRestoreCounts& counts);
    // An entry of the open archive that no password opens (told once for
    // the archive when it was opened): counted as an error, without a
    // password asked for or a message of its own.
    bool SkipsForeignEncryption(const TFileTransferInfo& e, const class TZipRead* zip, TRestoreCounts& counts);
    // The entries of the open archive from first on, extracted several at
    // once, their results in list order. Stops before a folder of another
    // archive, an entry that is no entry of it, and an encrypted one whose
    // password must be asked for. The index of the first entry not
    // handled.
    int RestoreZipRun(TFileTransferList& list, int first, class TZipRead& zip, std::vector<int>& links,
                      QString& madeFolder, TRestoreCounts& counts);
    // The same for the plain and compressed copies of a folder backup, as
    // many at once as the machine takes.
    int RestoreCopyRun(TFileTransferList& list, int first, std::vector<int>& links, QString& madeFolder,
                       TRestoreCounts& counts);
    // The worker that turns the copy back into dest.
    // DestAsSeen: dest is the name the scan saw free.
    std::unique_ptr<class TCopyThread> MakeWorker(const TFileTransferInfo& e, bool encrypted, bool compressed,
                                                  const QString& pwd, const QString& dest, bool destAsSeen);
    bool CreateLink(const QString& linkFile, const QString& linkPath, const QString& writeAt);
    // Whether e is a symbolic link an archive made on Unix holds.
    static bool IsArchiveLink(const TFileTransferInfo& e, const class TZipRead& zip);
    // Reads the target of such a link while its archive is open and keeps
    // it for the links made last; one that may not be made (see
    // ArchiveLinkRefusal) is told and counted as an error at once.
    void TakeArchiveLink(const TFileTransferInfo& e, class TZipRead& zip, TRestoreCounts& counts);
    // Makes the archive links kept, as the links of a folder backup are.
    void MakeArchiveLinks(TRestoreCounts& counts);
    void Error(const QString& text, const QString& detail);
    // The verbose log's lines of a file about to be restored into dest
    // (none when the log takes no such line): how it is restored from where
    // to where, then the copy's attributes and time against those of the
    // file it replaces, taken before that is written.
    QStringList ActionLines(const TFileTransferInfo& e, bool compressed, bool encrypted, const QString& dest) const;
    void WriteLines(const QStringList& lines);
    // The server's folder of a folder entry of the copy, in the verbose log.
    void NoteServerFolder(const TFileTransferInfo& e);
    // A link in place of a folder, named the first time it is met.
    void LinkLeftAlone(const QString& message);
    bool Stopped() const { return cancelled_ || gone_ || (control_ && control_->Stopped()); }
    // Stopped, or the feed brought no more.
    bool Ending() const { return Stopped() || !feedError_.isEmpty(); }
    // The data of entry index there (see TFeed); false when the entry is
    // no longer selected or the pass ends.
    bool Fed(TFileTransferList& list, int index, TRestoreCounts& counts, const std::function<void()>& drain = {});

    const TRestoreTask& task_;
    TLogService& log_;
    TRunControl* control_;
    TRunObserver* observer_;
    class TToolProgress* progress_ = nullptr;
    TPasswordLoop passwords_;
    TShownPlace place_;
    QString serverFolder_;  // empty: the backup is no copy of a server's folder
    QString cryptPwd_;  // the password the zip reader of the pass was opened with
    int keyMode_ = 0;
    bool cancelled_ = false;
    // The key of the separated copies, made again only for a new password.
    std::shared_ptr<class TEncryption> key_;
    QString keyPwd_;
    QSet<QString> restored_;  // kept for a synchronisation only
    int releasedFiles_ = 0;   // files of lines the list let go
    TFolderLinkGuard links_;
    bool gone_ = false;
    std::function<void(const QString& text)> console_;
    TMoreEntries more_;  // empty: the list is whole
    TFeed feed_;
    QString feedError_;
    struct TArchiveLink {
        TFileTransferInfo Entry;
        QString Target;
    };
    std::vector<TArchiveLink> archiveLinks_;  // made after every file
};

}  // namespace corvasta
