#pragma once
// The walk of a verification: each backed-up file or archive entry that
// the selection takes is paired with its reference file, compared in full
// and its result logged and counted. Damaged or unreadable archives and
// unreachable reference folders are errors, never silently passed over.
#include "engine/restore_threads.h"
#include "run/log_service.h"
#include "run/run_interfaces.h"
#include "tools/password_loop.h"
#include "tools/restore_rules.h"
#include "tools/verify_task.h"

#include <QSet>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <memory>
#include <utility>
#include <vector>

namespace corvasta {

class TPosixDir;
class TZipRead;
class TPkHeader;

class TVerifyWalk {
public:
    // Today: the local date at 00:00 the age selection counts from. Ask:
    // who gives the password of encrypted copies when the task holds none
    // (title: the asking window's caption); empty: such copies fail.
    TVerifyWalk(const TVerifyTask& task, TLogService& log, IRunMailReport& mail, TRunControl* control,
                TDateTime today, TRunInteraction* ask = nullptr, const QString& title = QString());
    ~TVerifyWalk();
    TVerifyWalk(const TVerifyWalk&) = delete;
    TVerifyWalk& operator=(const TVerifyWalk&) = delete;

    const TAgeSelection& Age() const { return age_; }
    uint32_t Count = 0;  // files examined
    int NotFound = 0;    // without reference, or skipped for lack of a password
    // The log lines of the first of those NotFound files, each naming its
    // file, for whoever reads only the end of the run; NotFoundUnlisted
    // counts the lines left out. A walk against the wrong folder finds
    // every file missing: the list would grow with the backup.
    static constexpr int MaxNotFoundLines = 100;
    QStringList NotFoundLines;
    int NotFoundUnlisted = 0;
    int Errors = 0;      // failed comparisons, unreadable archives, unreachable references

    // Cancelled, or no more data comes (see TFeed).
    bool Stopped() const { return cancelled_ || !feedError_.isEmpty() || (control_ && control_->Stopped()); }

    // A backup whose copies' data comes as the walk reaches them (a copy of
    // a server's folder with stand-ins in place of the data).
    struct TFeed {
        // Brings the data of these copies. Each one it would not give is
        // named with the server's word in refused (by its copy's path) and
        // is not compared. False with the reason when nothing more can be
        // read: the walk ends there.
        // drain: finishes the compares under way, whose data is let go of.
        std::function<bool(const QStringList& copies, std::vector<std::pair<QString, QString>>& refused,
                           QString& error, const std::function<void()>& drain)>
            Fetch;
        // The walk is done with the data of that copy.
        std::function<void(const QString& copy)> Release;
    };
    void SetFeed(TFeed feed) { feed_ = std::move(feed); }
    // Why the feed brought no more data; empty when it brought all.
    QString FeedError() const { return feedError_; }

    bool SkipsDir(const QString& name) const { return sec_.SkipsDir(name); }

    // Who is told how far the walk has come (may be empty).
    void SetProgress(class TToolProgress* progress) { progress_ = progress; }
    // The backup is a local copy of a server's folder: a copy's password is
    // asked for by its place on the server.
    void SetShownPlace(const TShownPlace& place) { passwords_.ShowPlace(place); }
    // The copies below backupDir the walk will examine, for the total of
    // the progress: the same folders, security copies, filter and age.
    int CountSeparatedFiles(const QString& backupDir, const QString& subDir = QString());
    // The entries of the archives named zipName in backupDir and below that
    // the walk will examine. An archive whose names need a password is
    // added to the total when the walk reads it.
    int CountZipEntries(const QString& backupDir, const QString& zipName, const QString& subDir = QString());

    void WriteCompareHeader(const QString& compare, const QString& with);
    // False (with an error line, Errors + 1) when the folder is not there.
    bool CheckReferenceDir(const QString& dir);

    // Plain copies are compared several at a time; every result is logged
    // and counted, in the order of the walk, before this returns.
    void VerifySeparatedFiles(const QString& backupDir, const QString& refDir, const QString& subDir);
    // The archive named zipName in every folder below backupDir, its root
    // entries compared with the same folder below refDir.
    void VerifyZipPerDir(const QString& backupDir, const QString& zipName, const QString& refDir,
                         const QString& subDir);
    // Every entry of one archive, by its full name below refDir.
    void VerifySingleZip(const QString& archive, const QString& refDir);

private:
    enum : int { resSkipped = -2, resMissing = -1 };
    // Compares of plain copies under way on one worker, and the names their
    // result lines give (below the compared folder).
    struct TCompareInFlight {
        std::unique_ptr<TCompareListThread> Thread;
        QStringList Names;
    };
    void WalkSeparatedFiles(const QString& backupDir, const QString& refDir, const QString& subDir);
    // One file of an open backup folder (links not followed: entry is what
    // the folder's listing says it is).
    void VerifySeparatedFile(const TPosixDir& dir, const QByteArray& rawName, const QString& name,
                             const QString& folder, const QString& refFolder, const QString& subDir);
    // The compare of a plain copy (size: of the copy; -1 not known), started
    // with a few others on one worker.
    void LaunchCompare(const QString& bakFile, const QString& refFile, const QString& name, int64_t size);
    // Starts the compares gathered so far once there is room for them.
    void StartBatch();
    // The data of these copies there (see TFeed); those that would not come
    // are told, counted as errors and taken off.
    void Feed(std::vector<TCompareListThread::TItem>& items, QStringList& names);
    void FinishOldestCompare();
    // Every compare gathered or under way, finished and logged in the order
    // of the walk.
    void FinishCompares();
    // A compare of a separated copy; the engine's code, its system text.
    // pwd: the password of an encrypted copy; none for a plain one.
    int CompareCopy(const QString& bakFile, const QString& refFile, bool compressed, bool zip,
                    const std::optional<QString>& pwd, QString& sysMsg);
    // The compare of an encrypted copy (or entry) with the run's password:
    // asked when none is known, reused for the next copy, asked again after
    // a wrong one. resSkipped when the user gave none (or cancelled, which
    // ends the run); missingCode (with sysMsg) when nobody can be asked.
    // compare(pwd) runs one comparison and gives its code.
    int CompareWithPassword(const QString& shownName, int missingCode, QString& sysMsg,
                            const std::function<int(const QString& pwd)>& compare);
    // Until worker is done; while the run is paused, in the pause's own
    // wait (see TRunControl::Held).
    void WaitForCompare(TCopyThread& worker);
    // The user's answer Cancel ends the run.
    void Cancelled();
    void ListNotFound(const QString& line);
    void LogResult(int result, const QString& name, const QString& refFile, int64_t size, int missingCode,
                   int failedCode, const QString& sysMsg, bool entry);
    void ArchiveError(const QString& archive, int code, const QString& detail);
    // The archive with its directory read; empty after an error line.
    std::unique_ptr<TZipRead> OpenArchive(const QString& archive);
    // Entry i of an archive against its reference file: counted, compared
    // and logged under name.
    void VerifyZipEntry(TZipRead& zip, int i, const QString& name, const QString& refFile);

    // A separated copy the selection takes: what it is compared as.
    struct TSelectedCopy {
        QString BakFile;
        QString RefName;  // the reference's name in the same folder
        int64_t Size = -1;
        bool Encrypted = false;
        bool Compressed = false;
        bool Zip = false;
    };
    // Empty for a file the walk passes over (links, the time stamp,
    // security copies, filter and age).
    std::optional<TSelectedCopy> SelectSeparatedCopy(const TPosixDir& dir, const QByteArray& rawName,
                                                     const QString& name, const QString& folder) const;
    // An entry the selection takes (by its file name and time); a root
    // entry for the archives per folder.
    bool SelectsEntry(const TPkHeader& h, const QString& name) const;
    bool SelectsRootEntry(const TPkHeader& h, const QString& name) const;
    int SelectedEntries(const TZipRead& zip, bool rootOnly) const;
    // The archive of one folder in the per-folder layout.
    static QString FolderArchive(const QString& folder, const QString& zipName);

    class TToolProgress* progress_ = nullptr;
    int resultsLogged_ = 0;
    const TVerifyTask& task_;
    TLogService& log_;
    IRunMailReport& mail_;
    TRunControl* control_;
    TAgeSelection age_;
    TRestoreSecRules sec_;
    TTextFilter filter_{true, true};
    TPasswordLoop passwords_;
    QString zipPwd_;  // the password the open archive reads with
    bool cancelled_ = false;
    QSet<QString> countedArchives_;  // their entries are in the total
    std::deque<TCompareInFlight> inFlight_;  // oldest first
    std::vector<TCompareListThread::TItem> batch_;
    QStringList batchNames_;
    int64_t batchBytes_ = 0;
    TFeed feed_;
    QString feedError_;
};

}  // namespace corvasta
