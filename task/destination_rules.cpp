#include "task/destination_rules.h"

#include "foundation/destinations.h"
#include "foundation/number_texts.h"
#include "platform/translation.h"

#include <algorithm>

namespace corvasta {

namespace {

// The file systems that can carry extended attributes, where the streams
// and the document summary of a file are kept. An unknown file system
// (destination away) restricts nothing.
bool KeepsStreams(TFileSystem fs)
{
    return fs == fsNotAvail || fs == fsNtfs || fs == fsReFS || fs == fsBTRFS || fs == fsExt4;
}

// The file systems that keep owners and modes; the native ones count here,
// since they are where most destinations of this system lie.
bool KeepsPermissions(TFileSystem fs)
{
    return fs == fsNotAvail || fs == fsNtfs || fs == fsLtfs || fs == fsRemote || fs == fsReFS || fs == fsBTRFS ||
           fs == fsExt4;
}

// The file systems whose deleted files can go to a trash folder. An
// unknown one offers no trash.
bool KeepsTrash(TFileSystem fs)
{
    return fs == fsNtfs || fs == fsReFS || fs == fsBTRFS || fs == fsExt4;
}

// Snapshots of the sources are made of a btrfs subvolume.
bool TakesSnapshots(const TModeInputs& inputs)
{
    return inputs.SingleSourceVolume && inputs.SourceType == fsBTRFS;
}

int SourceCount(const TTaskSettings& task)
{
    return static_cast<int>(task.Sources.size());
}

// The layout writes every source into one folder, where only one source
// can be updated.
bool OneDirOfSeveral(const TTaskSettings& task)
{
    return task.DestMode == dmOneDir && SourceCount(task) > 1;
}

constexpr int64_t KiB = 1024;
constexpr int64_t MiB = KiB * 1024;
constexpr int64_t GiB = MiB * 1024;

}  // namespace

TModeInputs ModeInputsFor(const TTaskSettings& task, const TDriveQuery& drives)
{
    TModeInputs in;
    if (!task.FtpBackup && !task.Destination.isEmpty())
        in.TargetType = drives.FileSystem(drives.ResolveVolumePath(task.Destination));
    if (!task.Sources.empty()) in.SingleSourceVolume = IsSingleSourceVolume(task, drives, &in.SourceType);
    return in;
}

int ShownBackupMode(const TTaskSettings& task)
{
    if (IsZipDestMode(task.DestMode)) return bmFull;
    if (OneDirOfSeveral(task)) return bmUpdate;
    return BackupModeIndex(task.ClearDest, task.ArchBit, task.UseArch);
}

bool IsSyncableLayout(const TTaskSettings& task)
{
    const bool layout = task.DestMode == dmDrives || task.DestMode == dmOrigin || task.DestMode == dmRoot ||
                        (task.DestMode == dmOneDir && SourceCount(task) <= 1);
    return layout && ShownBackupMode(task) == bmUpdate;
}

TModeControls DeriveControlState(const TTaskSettings& task, const TModeInputs& inputs)
{
    TModeControls c;
    const bool zip = IsZipDestMode(task.DestMode);
    const bool local = !zip && !task.FtpBackup;
    const bool encrypt = task.Encrypt != 0;
    c.ZipPage = zip;
    c.FtpPage = task.FtpBackup;
    c.BackupMode = ShownBackupMode(task);

    // Backup mode and archive bit
    c.BuModeCB.Enabled = !zip && !OneDirOfSeveral(task);
    if (c.BackupMode != bmUpdate && !zip) {
        c.UseArchivCB.Enabled = c.ResArchivCB.Enabled = false;
        c.cbArchFile.Visible = c.btnCompare.Visible = false;
    } else {
        c.ResArchivCB.Visible = task.UseArch || zip;
        c.btnCompare.Visible = !task.UseArch && !zip;
        c.cbArchFile.Visible = !zip;
    }

    // Miscellaneous: nothing of it but the check of copies, the drive
    // identifier and the removal of empty folders reaches an FTP server.
    c.laDrvId.Visible = task.DestMode == dmDrives || task.DestMode == dmZipDir;
    c.cbCopySummary.Enabled = local && KeepsStreams(inputs.TargetType) && !encrypt && !task.Compress;
    // Files here carry no document summary: the option could never act, so
    // it is not offered (a task file's value stays as it is).
    c.cbCopySummary.Visible = false;
    c.cbAltStreams.Enabled = local && KeepsStreams(inputs.TargetType) && !task.Compress;
    c.cbCopyPerms.Enabled = local && KeepsPermissions(inputs.TargetType);
    c.cbSourceDelete.Enabled = !task.UseVss;
    c.cbCreationTime.Enabled = local;

    // File processing
    const bool cryptFree = !task.CopySummary;
    c.cbEncrypt.Enabled = cryptFree;
    c.cbFixPwd.Enabled = cryptFree && encrypt;
    c.btnCryptPassword.Enabled = cryptFree && encrypt && task.FixPassword;
    c.pnZipEnc.Visible = encrypt;
    c.cbEncNames.Enabled = zip;
    c.pnZip.Visible = zip;
    // An encrypted zip archive is always compressed; a copy compressed as
    // zip is not encrypted on top.
    c.cbCompress.Enabled = zip ? !encrypt : !(task.CompressAsZip && encrypt);
    c.cbZipCompress.Visible = !zip && task.Compress;
    c.NoCompList.Visible = task.Compress && c.cbCompress.Enabled;
    c.ZipNameEdit.Visible = c.PhZipBtn.Visible = zip;
    c.ZipNameEdit.Enabled = task.DestMode != dmZipRoot;
    c.RootZipName = task.DestMode == dmZipRoot;

    c.cbUseVss.Enabled = TakesSnapshots(inputs);

    const bool syncable = IsSyncableLayout(task);
    const bool syncing = task.SyncMode != syOff;
    c.gbReplMode.Visible = !task.FtpBackup;
    c.gbSync.Enabled = c.gbSecure.Enabled = syncable;
    c.cbFollowJunction.Enabled = (task.DestMode == dmDrives || task.DestMode == dmZipDir) && !task.FtpBackup;
    c.cbNoAttributes.Visible = local;
    // One unsplit archive on a local destination can keep its old copy.
    c.KeepBakCB.Enabled = syncable || (task.DestMode == dmOneZip && task.ZipSize == 0 && !task.FtpBackup);
    c.KeepSyncCB.Enabled = syncable && syncing;
    c.cbSyncRecycle.Enabled = !task.FtpBackup && syncing && !task.SyncFiles && KeepsTrash(inputs.TargetType);
    c.BakNameBtn.Enabled = task.BakFiles && c.KeepBakCB.Enabled;
    c.SyncNameBtn.Enabled = task.SyncFiles && c.KeepSyncCB.Enabled;
    c.rbSyncBefore.Enabled = syncing;
    c.PreviewItems = (task.UseArch && (task.OnlyArch || task.ClearDest)) || zip;
    return c;
}

void ApplyForcedValues(TTaskSettings& task, const TModeInputs& inputs)
{
    const bool zip = IsZipDestMode(task.DestMode);
    if (zip) {
        task.CompressAsZip = false;
        if (task.Encrypt != 0) task.Compress = true;
    } else if (!OneDirOfSeveral(task)) {
        // "Update" is what a cleared destination without any archive-bit
        // option shows; the task says so too.
        task.ClearDest = ShownBackupMode(task) != bmUpdate;
    }
    if (!task.UseArch) task.OnlyArch = false;
    if (task.Encrypt == 0) task.FixPassword = false;
    if (task.Encrypt == 0 || !zip) task.EncryptFilenames = false;
    if (!IsSyncableLayout(task)) task.SyncMode = syOff;

    // A box that ends disabled ends unchecked; a change of one may disable
    // another (the document summary holds encryption off), so twice.
    for (int pass = 0; pass < 2; ++pass) {
        const TModeControls c = DeriveControlState(task, inputs);
        if (!c.cbCopySummary.Enabled) task.CopySummary = false;
        if (!c.cbAltStreams.Enabled) task.CopyAltStreams = false;
        if (!c.cbCopyPerms.Enabled) task.CopyPermissions = false;
        if (!c.cbCreationTime.Enabled) task.CreationTime = false;
        if (!c.cbUseVss.Enabled) task.UseVss = false;
        if (!c.cbSourceDelete.Enabled) task.DeleteFile = false;
        if (!c.cbFollowJunction.Enabled) task.FollowJunctions = false;
        if (!c.KeepBakCB.Enabled) task.BakFiles = false;
        if (!c.KeepSyncCB.Enabled) task.SyncFiles = false;
        // Whether a destination that is away has a trash cannot be told.
        if (!c.cbSyncRecycle.Enabled && inputs.TargetType != fsNotAvail) task.UseRecycler = false;
    }
}

void ChooseDestMode(TTaskSettings& task, int destMode, const TModeInputs& inputs, const TDriveQuery& drives,
                    QString* error)
{
    const int oldMode = task.DestMode;
    task.DestMode = static_cast<TDestMode>(std::clamp(destMode, 0, 7));
    const TCheckResult check = CheckSourceDrives(task, drives);
    if (!check.Ok) {
        task.DestMode = IsZipDestMode(task.DestMode) ? dmZipDir : dmDrives;
        if (error) *error = check.Message;
    }
    // The root-directory layout names its archives after the folders; the
    // name typed for the other layouts waits in ZipDefault meanwhile.
    if (task.DestMode == dmZipRoot && oldMode != dmZipRoot) {
        if (!task.ZipName.isEmpty() && !task.ZipName.startsWith(QLatin1Char('-'))) task.ZipDefault = task.ZipName;
        task.ZipName.clear();
    } else if (task.DestMode != dmZipRoot && oldMode == dmZipRoot) {
        task.ZipName = task.ZipDefault.isEmpty() ? DefaultZipName() : task.ZipDefault;
    }
    // One folder for several sources can only be filled anew file by file.
    if (OneDirOfSeveral(task)) task.ClearDest = false;
    // Archives are new files: a choice of zip drops the security copies,
    // even where the one archive could keep its old copy.
    if (IsZipDestMode(task.DestMode)) {
        task.BakFiles = false;
        task.SyncFiles = false;
    }
    ApplyForcedValues(task, inputs);
}

void ChooseBackupMode(TTaskSettings& task, int index, const TModeInputs& inputs)
{
    if (IsZipDestMode(task.DestMode) || OneDirOfSeveral(task)) return;
    index = std::clamp(index, 0, 3);
    task.UseArch = (index & 2) != 0;
    task.ArchBit = (index & 1) != 0;
    task.ClearDest = index != bmUpdate;
    ApplyForcedValues(task, inputs);
}

void SetUseArchiveBit(TTaskSettings& task, bool use, const TModeInputs& inputs)
{
    task.UseArch = use;
    if (!use) task.ArchBit = false;
    ApplyForcedValues(task, inputs);
}

void SetResetArchiveBit(TTaskSettings& task, bool reset, const TModeInputs& inputs)
{
    task.ArchBit = reset;
    ApplyForcedValues(task, inputs);
}

void SetOnlyArchiveFiles(TTaskSettings& task, bool only, const TModeInputs& inputs)
{
    task.OnlyArch = only;
    ApplyForcedValues(task, inputs);
}

void SetEncryption(TTaskSettings& task, int encrypt, const TModeInputs& inputs)
{
    task.Encrypt = std::clamp(encrypt, 0, 3);
    // Encrypted copies differ in size from their source.
    if (task.Encrypt != 0 && task.FtpBackup && task.Compress && task.CompareMode > cmExact)
        task.CompareMode = cmNewer;
    ApplyForcedValues(task, inputs);
}

QStringList ZipSizeItems()
{
    return {Tr("unlimited"),         QStringLiteral("10 MiB"),  QStringLiteral("100 MiB"),
            QStringLiteral("250 MiB"), QStringLiteral("650 MiB"), QStringLiteral("2 GiB")};
}

QString ZipSizeText(int64_t size)
{
    if (size <= 0) return Tr("unlimited");
    // Exact texts, so that a size read back from the box is the size shown.
    if (size % GiB == 0) return QStringLiteral("%1 GiB").arg(size / GiB);
    if (size % MiB == 0) return QStringLiteral("%1 MiB").arg(size / MiB);
    if (size % KiB == 0) return QStringLiteral("%1 KiB").arg(size / KiB);
    return QStringLiteral("%1 B").arg(size);
}

bool SetZipSizeText(TTaskSettings& task, const QString& text)
{
    const QString t = text.trimmed();
    if (t.compare(Tr("unlimited"), Qt::CaseInsensitive) == 0 ||
        t.compare(QLatin1String("unlimited"), Qt::CaseInsensitive) == 0) {
        task.ZipSize = 0;
        return true;
    }
    int64_t size = 0;
    if (!TryStrToByteSize(t, size) || size < MinZipSegmentSize) {
        task.ZipSize = 0;
        return false;
    }
    task.ZipSize = size;
    return true;
}

QString NormalizedDriveId(const QString& driveId)
{
    return driveId.contains(QLatin1Char('?')) ? driveId : driveId + QLatin1Char('?');
}

void SwitchDestination(TTaskSettings& task, bool ftp, const TQxSettings& settings)
{
    if (task.FtpBackup == ftp) return;
    task.FtpBackup = ftp;
    const int from = ftp ? settings.CopySettings.BufferSize : settings.CopySettings.FTPBufferSize;
    const int to = ftp ? settings.CopySettings.FTPBufferSize : settings.CopySettings.BufferSize;
    if (task.BufferSize == from) task.BufferSize = to;
}

bool SourceDeletionAsksAboutSync(const TTaskSettings& task)
{
    return task.SyncMode != syOff;
}

void SwitchOnSourceDeletion(TTaskSettings& task, bool confirmed, int deleteDirs, bool syncGivenUp)
{
    if (!confirmed || (SourceDeletionAsksAboutSync(task) && !syncGivenUp)) {
        task.DeleteFile = false;
        task.DeleteDirs = 0;
        return;
    }
    task.DeleteFile = true;
    task.DeleteDirs = deleteDirs & (dsSubDirs | dsRootDirs);
    task.Verify = true;
    task.SyncMode = syOff;
}

}  // namespace corvasta
