#pragma once
// What the verify and clean-up windows decide without a widget: which
// controls a task shows, the texts they show, the question before a changed
// task is dropped, and what a change of mode does to the task. The windows
// only bind these to their controls.
#include "foundation/program_vocabulary.h"
#include "tools/cleanup_task.h"
#include "tools/verify_task.h"

#include <QString>

namespace corvasta {

// "none", or the folder prefix and the file suffix taken as security
// copies, one per line.
QString SecCopiesSummary(const TSecSettings& sec);

// The window's caption: the program (with its version when asked), the
// action, the task file's name without folder and extension when there is
// one, the user.
QString ToolWindowCaption(const QString& action, const QString& taskFile, bool withVersion = true);

// The progress window's title of a tool's run names its task as a backup's
// names its own: the kind of task and the task file's name ("Verify task:
// weekly.vfj"); a task without file by the window's action.
QString ToolProgressTitle(const QString& taskKind, const QString& action, const QString& taskFile);

// The question before a changed task is dropped; saveText names the
// action ("Save verify task") for a task without file.
QString SaveChangedQuestion(const QString& taskFile, const QString& saveText);

// The drive identifier as entered, with its "?" for the drive.
QString DriveIdHint(const QString& driveIdent);

// --- Verify ---

struct TVerifyView {
    bool ZipModesEnabled = true;  // the archive layouts (not for a server)
    bool FtpEnabled = true;       // a server only holds separate copies
    bool ReferenceChoice = true;  // "source directory" is no choice for one archive
    bool SeparatedOptions = true; // unpacking, decryption and security copies
    bool FtpPage = false;
    bool SelectionPage = false;   // the chosen reference folder, not the origin
    bool AgeCount = false;        // the count beside an age in days..years
    bool AgeDate = false;         // the date beside "before" and "since"
};
TVerifyView VerifyViewOf(const TVerifyTask& task);

// A new layout of the backup: the archive layouts compare with a chosen
// folder; separate copies take the folder of an archive named before. True
// when the layout needs an archive and none is named yet.
bool SetVerifyLayout(TVerifyTask& task, int mode);

// --- Clean-up ---

struct TCleanupView {
    bool FtpPage = false;
    bool RootDirs = false;        // the root folders are deleted: no types, options or kept copies
    bool SecCopiesOnly = false;
    bool TypesGroup = true;
    bool OptionsPages = true;
    bool SecGroup = true;         // which security copies are kept (or deleted)
    bool AgeGroup = true;
    bool RetainEmptyDirs = true;
    bool RetainEmptyRootEnabled = true;
    bool LocalOnly = true;        // trash and free space: not on a server
    bool TypesEditEnabled = false;
    bool SyncFolder = false;      // the chosen folder to synchronise with
    bool SyncOrigin = false;
    bool AgeCount = false;
    bool AgeDate = false;
};
TCleanupView CleanupViewOf(const TCleanupTask& task);

// Security copies deleted by their own date are chosen by that alone: the
// age of the files no longer selects (all ages).
void ChooseSecCopyAge(TCleanupTask& task, bool on);

// The captions that follow the subject.
QString CleanupAgeCaption(const TCleanupTask& task);
QString CleanupFilterCaption(const TCleanupTask& task);
QString CleanupStartCaption(const TCleanupTask& task);
QString CleanupSecGroupCaption(const TCleanupTask& task);

// The clean-up window's refusal before a run: empty when it may start.
QString CleanupStartProblem(const TCleanupTask& task);
// Whether the size to free, as typed in the clean-up window, can be read
// for a run that frees space: the text shown for the stored size
// (shownSize) or a byte size above 0. A run never frees some other amount
// in its place.
bool CleanupSpaceSizeReadable(const QString& text, int64_t shownSize);

}  // namespace corvasta
