#pragma once
// The scan of a backup before a restore: which roots are restored where,
// and every candidate of them in a candidate list, with the copy it comes
// from and the place it goes to. Compressed, encrypted and zipped copies
// get their names back from their headers; the file-name filter, the age
// window, the overwrite rule and the security copies decide what is taken;
// of several copies of one file the newest stays.
//
// Names taken from archives and headers never lead out of the folder they
// are restored to: a header name counts by its last part only, and the zip
// reader refuses entry names with ".." or absolute parts.
#include "run/run_interfaces.h"
#include "tools/file_transfer_list.h"
#include "tools/password_loop.h"
#include "tools/restore_rules.h"
#include "tools/restore_task.h"

#include <QSet>
#include <QString>

#include <functional>
#include <vector>

namespace corvasta {

// One restored tree: the backup folder it comes from and the folder it goes
// to. The synchronisation acts on these pairs only.
struct TRestoreRoot {
    QString Backup;
    QString Dest;
};

class TRestoreScanner {
public:
    // Today: the local date at 00:00 the age window counts from.
    TRestoreScanner(const TRestoreTask& task, TFileTransferList& list, TDateTime today, TRunControl* control);

    // Who is asked for the password of archives with encrypted names
    // (empty: only the task's fixed password reads them); title: the
    // asking window's caption.
    void SetPasswordAsk(TRunInteraction* ask, const QString& title);
    // Who is told what the scan found so far (may be empty).
    void SetProgress(class TToolProgress* progress) { progress_ = progress; }
    // Where the scan hands the entries whose choice is final, with the
    // failures met since the last hand-over, while it goes on (the list
    // keeps only what was not handed over yet). A false answer stops the
    // scan. A file's choice is final once its folder is read, unless
    // security-copy folders fold into the folders they lie in or the
    // backup goes to the places of origin, or an archive layout is read:
    // then all of it is handed over at the end. Empty: the list grows to
    // the whole backup.
    using THandOver = std::function<bool(std::vector<TFileTransferList::Line>&& lines, const QStringList& failures)>;
    void SetHandOver(THandOver handOver) { handOver_ = std::move(handOver); }

    const TAgeSelection& Age() const { return age_; }
    int Count() const { return count_; }
    // Copies the backup holds, whatever the selection: none means the
    // backup folder holds no backup, which is no "nothing matched".
    int Seen() const { return seen_; }
    const std::vector<TRestoreRoot>& Roots() const { return roots_; }
    // A password an archive's names needed, for the copy pass.
    const QString& CryptPwd() const { return cryptPwd_; }
    int KeyMode() const { return keyMode_; }
    // Archives whose directory could not be read and copies that cannot be
    // read as what they claim to be: each one failed file of the run.
    const QStringList& Failures() const { return failures_; }

    // Scans the task's roots. Result: the number of roots scanned (0 when
    // the place of origin cannot be derived), -1 when no archive was found.
    // Tells the progress what was found in all at the end.
    int ScanRoots(const QString& backupFolder, const QString& zipMask);

    void ScanSeparatedFiles(const QString& source, const QString& dest, const QString& subDir);
    void ScanZipPerDir(const QString& source, const QString& zipMask, const QString& dest, const QString& subDir);
    void ScanSingleZip(const QString& source, const QString& zipName, const QString& dest);
    void SelectNewestZipEntries();
    // Files at the destination the backup does not hold (for deletion),
    // leaving out those in Restored (this run's restored destinations). A
    // backup folder that cannot be trusted to show what the backup holds
    // (see FolderDoubt) stops the scan: SyncDoubt says why, and nothing
    // may be deleted.
    void ScanForSync(const QString& backupRoot, const QString& destRoot, const QString& subDir,
                     const QSet<QString>& restored);
    const QString& SyncDoubt() const { return doubt_; }

    // 3 no archive, 1 ready (names readable), 0 encrypted names without a
    // password that could read them.
    int CheckZipPassword(const QString& dir, const QString& zipMask);

private:
    bool Stopped() const { return refused_ || !doubt_.isEmpty() || (control_ && control_->Stopped()); }
    int ScanEachRoot(const QString& backupFolder, const QString& zipMask);
    // The security copies whose folders fold into the folders they lie in;
    // null when none do.
    const TSecSettings* FoldedCopies() const;
    void HandOver();
    void TakeCandidate(TFileTransferInfo candidate, bool ageOk);
    bool ReadArchive(class TZipRead& zip, const QString& mask);
    // An entry whose name would lead outside the folder it is restored to
    // is never restored, and never passed over in silence.
    void RefuseEntryName(const QString& name, const QString& archive);

    const TRestoreTask& task_;
    TFileTransferList& list_;
    TRunControl* control_;
    TAgeSelection age_;
    TRestoreSecRules sec_;
    TTextFilter filter_{true, true};
    class TToolProgress* progress_ = nullptr;
    int count_ = 0;
    int seen_ = 0;
    bool junctions_ = false;
    QString cryptPwd_;
    int keyMode_ = 0;
    TPasswordLoop passwords_;
    std::vector<TRestoreRoot> roots_;
    QStringList failures_;
    QString doubt_;
    THandOver handOver_;
    bool perFolder_ = false;   // handed over folder by folder
    bool refused_ = false;     // the hand-over wants no more
    qsizetype handedFailures_ = 0;
};

}  // namespace corvasta
