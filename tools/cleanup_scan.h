#pragma once
// The scan of a clean-up: walks the backup folder (never through a link,
// never onto another volume) and lists the files, or the root folders, the
// task's rules select.
#include "platform/posix_file.h"
#include "platform/volume_info.h"
#include "run/run_interfaces.h"
#include "tools/cleanup_rules.h"
#include "tools/cleanup_task.h"
#include "tools/file_transfer_list.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <QHash>
#include <QSet>

#include <functional>
#include <optional>

#include <sys/types.h>

namespace corvasta {

enum TCleanFolderKind : uint8_t { fkNormal = 0, fkBakCopies = 1, fkSyncCopies = 2, fkExpired = 3 };

// The names a stored file may have had at the source: the copy forms
// (".gz", ".gze", single-file ".zip", ".enc") undone by their header where
// it can be read and by the name without the copy extension, and the
// stored name itself. Rules is the name the selection rules test.
struct TStoredName {
    QString Rules;
    QStringList SourceNames;
    bool Compressed = false;
    bool ZipCompressed = false;
    bool Encrypted = false;
};
TStoredName DeriveStoredName(const QString& folder, const QString& storedName, bool examineCompressed,
                             bool secCopiesOnly);

class TCleanupScanner {
public:
    TCleanupScanner(const TCleanupTask& task, TFileTransferList& list, TDateTime today, TRunControl* control);

    // Told each time the files a folder holds were listed, before the scan
    // goes into its subfolders: the list then ends with a whole folder, and
    // what it holds may be acted on and let go. False stops the scan.
    // Empty: nobody.
    std::function<bool()> FolderListed;

    // Scans Root (the clean-up folder or a drive folder in it); SyncRoot is
    // the source folder that corresponds to it, empty without
    // synchronisation.
    void ScanDirectory(const QString& Root, const QString& SyncRoot);
    // The folders directly inside Root, for the subject "root folders".
    void ScanRootDirs(const QString& Root);

    int Count() const { return count_; }
    const TAgeSelection& Age() const { return age_; }
    // Folders of the backup that could not be read: nothing in them was
    // selected.
    const QStringList& Failures() const { return failures_; }
    // Why the scan stopped because a source folder could not be trusted
    // (its volume not mounted, the folder or a file's presence unreadable):
    // then nothing may be deleted. Empty otherwise.
    const QString& SourceDoubt() const { return doubt_; }

private:
    // Dir: the folder Root/SubPath, opened.
    void ScanFolder(TPosixDir& dir, const QString& Root, const QString& SyncRoot, const QString& SubPath,
                    TCleanFolderKind Kind);
    // Whether a listed entry is a folder of the backup's own volume.
    bool EntersFolder(const TPosixStat& st) const;
    bool SelectFile(const TStoredName& n, const QString& SyncRoot, const QString& SubPath, TCleanFolderKind Kind,
                    int64_t mtime);
    bool SourceFileMissing(const QString& SyncRoot, const QString& SubPath, const QString& Name);
    // The source folder of SubPath is what it lists (see FolderDoubt);
    // otherwise the doubt is recorded and the scan stops.
    bool SourceFolderTrusted(const QString& SyncRoot, const QString& SubPath);
    // Whether the path of parts below dir names a source file once each of
    // its names is put in the given case; nullopt when a folder on the way
    // cannot be read.
    std::optional<bool> FoundInCase(const QString& dir, const QStringList& parts, TTextChange change);
    bool Stopped() const { return !doubt_.isEmpty() || handOverStopped_ || (control_ && control_->Stopped()); }

    const TCleanupTask& task_;
    TFileTransferList& list_;
    TRunControl* control_;
    TAgeSelection age_;
    int64_t secLimit_ = 0;
    TCleanSecRules sec_;
    TTextFilter filter_{true, true};
    QStringList types_;
    int count_ = 0;
    uint64_t device_ = 0;
    QStringList failures_;
    QString doubt_;
    bool handOverStopped_ = false;
    // Read once, at the first source folder checked.
    std::optional<VolumeResolver> volumes_;
    QSet<QString> trusted_;
    // The source folders read to find names in another case.
    QHash<QString, QStringList> sourceNames_;
};

}  // namespace corvasta
