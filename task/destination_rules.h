#pragma once
// How the destination, the layout, the backup mode and the file processing
// options of a task depend on each other: which controls of the editor are
// enabled or shown for a task, and what a choice of the user changes in the
// task besides the value chosen. The editor's pages only apply what these
// functions say.
//
// Values are forced (a box unchecked because it ends disabled) only by the
// choices below, never when a task is merely shown: a task opened while its
// destination drive is away must not lose its options by being saved.
#include "foundation/program_vocabulary.h"
#include "task/task_checks.h"
#include "task/task_settings.h"

#include <QString>

#include <cstdint>

namespace corvasta {

// What the rules need to know about the system besides the task.
struct TModeInputs {
    // The file system of the local destination; fsNotAvail when it cannot
    // be told (not mounted, not yet chosen), which disables nothing.
    TFileSystem TargetType = fsNotAvail;
    // All sources lie on one volume, and that volume's file system.
    bool SingleSourceVolume = false;
    TFileSystem SourceType = fsNotAvail;
};

// The inputs of the running system for task.
TModeInputs ModeInputsFor(const TTaskSettings& task, const TDriveQuery& drives);

struct TControlState {
    bool Enabled = true;
    bool Visible = true;
    bool operator==(const TControlState&) const = default;
};

// The backup mode list: "Update", "Full (new)", "Differential", "Incremental".
enum TBackupModeIndex : uint8_t { bmUpdate, bmFull, bmDifferential, bmIncremental };

// The state of every control of the destination panel and of the "Task
// settings" page that depends on other values.
struct TModeControls {
    // The page of the zip layouts is shown (else the separate files').
    bool ZipPage = false;
    // The FTP page of the destination panel is shown.
    bool FtpPage = false;
    // The item the backup mode list shows.
    int BackupMode = bmUpdate;
    TControlState BuModeCB, UseArchivCB, ResArchivCB, cbArchFile, btnCompare;
    TControlState laDrvId, cbCreationTime, cbCopySummary, cbSourceDelete, cbDelDir, cbVerify, cbCopyPerms,
        cbAltStreams;
    TControlState cbEncrypt, cbFixPwd, btnCryptPassword, pnZipEnc, cbEncNames;
    TControlState cbCompress, cbZipCompress, NoCompList, pnZip, ZipNameEdit, PhZipBtn;
    TControlState cbUseVss;
    // The name edit shows the fixed text of the root-directory layout.
    bool RootZipName = false;

    // Controls of the options page that follow the destination and the
    // layout: the synchronisation and security-copy groups, the
    // replacement of illegal characters, junction paths, attributes.
    TControlState gbReplMode, gbSync, gbSecure, cbFollowJunction, cbNoAttributes;
    TControlState KeepBakCB, KeepSyncCB, cbSyncRecycle, BakNameBtn, SyncNameBtn, rbSyncBefore;
    // The menu items that preview the files to be backed up ("Show all
    // files to be backed up ...") are offered: the selection depends on
    // the archive bit, or the layout writes archives anew.
    bool PreviewItems = false;
};

// One function from the task's values to the controls' state.
TModeControls DeriveControlState(const TTaskSettings& task, const TModeInputs& inputs);

// The item of the backup mode list a task shows: a zip layout is always
// "Full (new)"; a set ClearDest shows its archive-bit mode, and with neither
// archive-bit option it is "Update".
int ShownBackupMode(const TTaskSettings& task);

// The layout can be synchronised: a layout of separate files that keeps
// source paths apart, and the backup mode "Update".
bool IsSyncableLayout(const TTaskSettings& task);

// Unchecks what ends disabled under the rules and checks what a rule
// holds on (an encrypted zip archive is always compressed). Called after
// every choice of the user.
void ApplyForcedValues(TTaskSettings& task, const TModeInputs& inputs);

// The user chose layout destMode (0 to 7). When the sources do not fit it,
// the layout falls back to "Separate folders per volume" (separate
// files) or "Separated by volume and subfolder" (zip) and error receives
// the check's text. The options the layout cannot have are switched off.
// The root-directory layout keeps the zip name of the others in ZipDefault
// and gives it back when it is left.
void ChooseDestMode(TTaskSettings& task, int destMode, const TModeInputs& inputs, const TDriveQuery& drives,
                    QString* error = nullptr);

// The user chose an item of the backup mode list.
void ChooseBackupMode(TTaskSettings& task, int index, const TModeInputs& inputs);

// The archive-bit boxes "Use", "Reset" and "Only files with archive bit set".
void SetUseArchiveBit(TTaskSettings& task, bool use, const TModeInputs& inputs);
void SetResetArchiveBit(TTaskSettings& task, bool reset, const TModeInputs& inputs);
void SetOnlyArchiveFiles(TTaskSettings& task, bool only, const TModeInputs& inputs);

// "Encrypt files" or its key length chosen: encrypt is the Encrypt value
// (0 off, 1 automatic, 2 AES-128, 3 AES-256). An encrypted FTP backup of
// compressed files cannot compare sizes, so such a comparison falls back to
// "newer".
void SetEncryption(TTaskSettings& task, int encrypt, const TModeInputs& inputs);

// Deleting the source files after the backup, switched on: the user
// confirms it with the folder flags (dsSubDirs, dsRootDirs) and, while the
// destination is synchronised, gives the synchronisation up, since a
// mirror would delete the copies of what the source no longer holds.
// Confirmed, the copies are verified (only a copy read back lets its source
// go) and synchronisation is off; declined, deletion stays off and the
// flags are cleared.
inline constexpr int dsSubDirs = 1;
inline constexpr int dsRootDirs = 2;
bool SourceDeletionAsksAboutSync(const TTaskSettings& task);
void SwitchOnSourceDeletion(TTaskSettings& task, bool confirmed, int deleteDirs, bool syncGivenUp);

// The text of the segment size box: "unlimited" (in any letter case, in
// the current language or not) or a byte size above 65535 bytes. False for
// anything else, which makes the size unlimited.
bool SetZipSizeText(TTaskSettings& task, const QString& text);
// The items of the segment size box; the first means no limit.
QStringList ZipSizeItems();
// The text the box shows for a size.
QString ZipSizeText(int64_t size);

// The drive identifier as stored: one "?" is appended when it has none.
QString NormalizedDriveId(const QString& driveId);

// The destination switched between a folder and an FTP server: a buffer
// size left at the default of the one becomes the default of the other.
void SwitchDestination(TTaskSettings& task, bool ftp, const TQxSettings& settings = ProgramSettings);

}  // namespace corvasta
