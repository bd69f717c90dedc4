#pragma once
// The checks a task passes before it is saved or started, and whenever a
// source is added or the destination layout changes: do the sources, the
// destination and the layout fit together, and does the user accept the
// options that delete files. They are functions of the task value and of
// what the system says about drives; the windows show their messages and
// ask their questions.
//
// "Drive" here is the volume a path lies on: the local tree is one drive
// with the root "/", a removable or network volume is its mount point.
#include "platform/volume_info.h"
#include "task/task_settings.h"

#include <QString>

#include <functional>

namespace corvasta {

// What the checks ask about drives.
class TDriveQuery {
public:
    virtual ~TDriveQuery() = default;
    // The root of the drive the path lies on, with a trailing "/"; empty
    // when it cannot be told.
    virtual QString DriveRoot(const QString& path) const = 0;
    // A volume-label path (":LABEL:/rest") with the label replaced by the
    // mount point of that volume; any other path, or one whose volume is
    // not mounted, unchanged.
    virtual QString ResolveVolumePath(const QString& path) const = 0;
    virtual TFileSystem FileSystem(const QString& path) const = 0;
};

// The running system (or a fixture resolver).
class TVolumeDriveQuery : public TDriveQuery {
public:
    explicit TVolumeDriveQuery(VolumeResolver resolver = VolumeResolver::Live()) : resolver_(std::move(resolver)) {}
    QString DriveRoot(const QString& path) const override;
    QString ResolveVolumePath(const QString& path) const override;
    TFileSystem FileSystem(const QString& path) const override;

private:
    VolumeResolver resolver_;
};

// A check that failed carries the text of its error box.
struct TCheckResult {
    bool Ok = true;
    QString Message;
};

// The destination text as a user may type it: no element with a control
// character or one of " * : < > ? \ |; a volume label (":LABEL:") is one
// element; "//server/share" and "smb://server/share" are accepted.
bool IsLegalDestination(const QString& path);

// Trailing blanks of every folder name removed, an empty name in the
// middle becomes "NewDir", a trailing "/" is dropped; a leading "/", "//",
// "smb://" or ":LABEL:" stays as it is.
QString MakeValidDestPath(const QString& path);

// All sources on one drive, or on drives that carry the same volume label.
// sourceType, when given, receives the file system of the first source.
bool IsSingleSourceVolume(const TTaskSettings& task, const TDriveQuery& drives, TFileSystem* sourceType = nullptr);

// Layout dmRoot, or dmZipRoot with two or more sources: two sources end in
// the same folder name (compared without regard to case, as the
// destination may be a file system that ignores it).
bool HasDuplicateRootNames(const TTaskSettings& task);

// Whether the sources fit the layout, with newPath (and its volume label
// newLabel) added and the source at leaveOut (-1 none) left out.
TCheckResult CheckSourceDrives(const TTaskSettings& task, const TDriveQuery& drives, const QString& newPath = QString(),
                               const QString& newLabel = QString(), int leaveOut = -1);

// A local destination that is the bare root of a drive holding a source,
// in a layout that does not separate drives.
bool IsDestOnSourceRoot(const TTaskSettings& task, const TDriveQuery& drives);
// Its error text.
QString DestOnSourceRootMessage();

enum class TDestVerdict {
    Ok,
    Error,            // Message says why
    AskFtpSettings,   // Message asks for them (OK opens the FTP settings)
    AskDestination,   // Message asks for a folder (OK opens the folder browser)
};
struct TDestCheck {
    TDestVerdict Verdict = TDestVerdict::Ok;
    QString Message;
};

// A usable destination is set. A local destination text is replaced by its
// normalised form; it must not lie in a source folder (a files source
// excepted) and, unless the layout separates drives (0) or writes one
// archive (4), no source may lie in it.
TDestCheck CheckTaskDestination(TTaskSettings& task, const TDriveQuery& drives);
// That a source and the destination overlap, naming both.
QString OverlapText(const QString& source, const QString& destination);

// The first folder source (other than leaveOut) that holds path; failing
// that and with containing, the first source (of any kind) inside path;
// else -1.
int FindSourceIndex(const TTaskSettings& task, const QString& path, bool containing, int leaveOut);
int FindOverlappingSource(const TTaskSettings& task, const QString& path, int leaveOut);

// Asks a Yes/No question; true for Yes.
using TAskFunc = std::function<bool(const QString& text)>;

// The warnings of the options that delete files (deletion at the source; a
// destination cleared before the backup), each followed by question.
bool ConfirmTaskOptions(const TTaskSettings& task, const QString& question, const TAskFunc& ask);

// The whole validation before saving or starting, first failure wins:
// legal destination, destination on a source root, sources against the
// layout, the destination, the confirmations. A declined confirmation
// gives TDestVerdict::Error with an empty message (nothing to show).
TDestCheck ValidateTask(TTaskSettings& task, const TDriveQuery& drives, const QString& question, const TAskFunc& ask);

}  // namespace corvasta
