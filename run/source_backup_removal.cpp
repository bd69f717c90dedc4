/*
 * Works out which folder below a task's destination is the backup of one source, and deletes that
 * folder locally or on an FTP server. FindSourceBackup lays out the folder of the source, compares
 * it with those of the other sources and fills a TSourceBackup, setting Offer only once its checks
 * have passed. DeleteSourceBackup takes that plan, possibly much later, and goes by its Ftp flag
 * to DeleteFtp or DeleteLocal. The local way checks the folder anew through StillThisBackup before
 * deleting; the FTP way first lists it.
 */
#include "run/source_backup_removal.h"

#include "foundation/drive_info.h"
#include "foundation/file_attributes.h"
#include "foundation/links_and_folders.h"
#include "foundation/path_names.h"
#include "foundation/placeholders.h"
#include "foundation/safe_format.h"
#include "foundation/string_utils.h"
#include "platform/folder_links.h"
#include "platform/translation.h"
#include "run/backup_cycle.h"
#include "run/copy_rules.h"
#include "run/external_programs.h"
#include "services/certificate_trust.h"
#include "services/ftp_backup_target.h"

#include <QDir>
#include <QFileInfo>

#include <optional>

namespace corvasta {

namespace {

// The folder of a source below the destination's base, as the run lays it
// out; none when the source's drive cannot be told (its medium is away
// and the layout names folders after the drive).
std::optional<QString> RelativeBackupFolder(const TTaskSettings& task, const TExtensionList& src,
                                            const VolumeResolver& volumes)
{
    QString drive, rel;
    if (!src.VName.isEmpty() && !task.NoVolumeCheck) {
        rel = PathBelowLabelledVolume(src.SPath, src.VName, volumes);
        // This layout takes the label itself as the drive, so no drive has to be found for it.
        if (task.DestMode == dmDrives) {
            drive = src.VName;
        } else {
            drive = FindDriveByLabel(src.VName, volumes);
            // With rel empty, only the drive is left to name the folder in this layout, so an
            // unknown drive means no answer. In the other cases an empty drive is passed on.
            if (drive.isEmpty() && task.DestMode == dmRoot && rel.isEmpty()) return std::nullopt;
        }
    } else {
        const TPathDrive d = GetPathDrive(src.SPath, volumes);
        drive = d.Drive;
        rel = d.Rel;
    }
    // The layout is worked out for a base of "/" and the leading slashes are then taken off, which
    // leaves a path to join to the real base: "/docs" becomes "docs". A bare "/" becomes empty,
    // which FindSourceBackup turns down because it would mean the base itself.
    QString folder = SourceDestFolder(task.DestMode, QStringLiteral("/"), task.DriveId, drive, rel, task.ChangeNames);
    while (folder.startsWith(QLatin1Char('/'))) folder.remove(0, 1);
    return folder;
}

// Two folders below one base where deleting one takes (part of) the
// other. Compared without regard to case: the destination may ignore it.
bool FoldersMeet(const QString& a, const QString& b)
{
    // The delimiter at the end makes the comparison go by whole folder names: "Docs/" and
    // "docs/work/" meet, "docs/" and "docs2/" do not.
    const QString x = AddPathDelimiter(a).toCaseFolded();
    const QString y = AddPathDelimiter(b).toCaseFolded();
    return x.startsWith(y) || y.startsWith(x);
}

QString DeletedText(const QString& folder, int files)
{
    return SafeFormat(Tr("Directory was deleted: \"%s\""), folder) + QLatin1String("\r\n") +
           FormatCountText(Tr("No files deleted"), Tr("1 file deleted"), Tr("%u files deleted"), files, true);
}

QString NotThisSourceText(const QString& folder)
{
    return SafeFormat(Tr("The directory was not deleted, since it is not the backup of this source alone:\r\n%s"),
                      folder);
}

QString FtpShown(const TFtpParams& par, const QString& base, const QString& folder)
{
    QString dir = base;
    if (!dir.startsWith(QLatin1Char('/'))) dir.prepend(QLatin1Char('/'));
    if (!dir.endsWith(QLatin1Char('/'))) dir += QLatin1Char('/');
    // dir and folder go in through one arg call, so a "%4" inside dir is not taken for a
    // placeholder. An empty base is shown as "/".
    return QStringLiteral("ftp://%1:%2%3%4").arg(par.Host).arg(par.Port).arg(dir, folder);
}

// The local folder still is what the plan said: below the mounted and
// readable destination without a link or another volume on the way, and
// holding no source of the task.
bool StillThisBackup(const TTaskSettings& task, const TSourceBackup& backup, const VolumeResolver& volumes,
                     QString& message)
{
    // Each refusal in this function leaves its text in message, which DeleteLocal hands back as
    // the Message of its result.
    if (!IsPathVolumeMounted(backup.Base, QString(), nullptr, volumes) || !CanAccessDirectory(backup.Base)) {
        message = SafeFormat(Tr("Directory \"%s\" not found!"), backup.Base);
        return false;
    }
    TPosixStat st;
    if (PosixStat(backup.Folder, false, st) != ERROR_SUCCESS) {
        message = SafeFormat(Tr("Directory \"%s\" not found!"), backup.Folder);
        return false;
    }
    QString linkAt;
    // The folder itself must be a real directory on the same volume, and CheckFolderBelow then
    // looks at the way to it from the base.
    if (!st.IsDirectory() || st.IsSymlink() || st.MountRoot ||
        CheckFolderBelow(backup.Base, backup.Folder, linkAt) != ERROR_SUCCESS) {
        message = NotThisSourceText(backup.Folder);
        return false;
    }
    // canonicalFilePath resolves links and gives an empty text for a path that does not exist, so
    // a folder or base gone by now is refused. SameDir keeps the destination as a whole from being
    // deleted.
    const QString real = QFileInfo(backup.Folder).canonicalFilePath();
    const QString realBase = QFileInfo(backup.Base).canonicalFilePath();
    if (real.isEmpty() || realBase.isEmpty() || SameDir(real, realBase) || !IsInDir(realBase, real)) {
        message = NotThisSourceText(backup.Folder);
        return false;
    }
    // Both directions matter: deleting a folder that contains a source destroys the source, and
    // deleting one inside a source removes part of it. A source whose path does not exist now
    // resolves to an empty text and is passed over.
    for (const TExtensionList& s : task.Sources) {
        const QString src = QFileInfo(s.SPath).canonicalFilePath();
        if (!src.isEmpty() && (IsInDir(real, src) || IsInDir(src, real))) {
            message = NotThisSourceText(backup.Folder);
            return false;
        }
    }
    return true;
}

TRemovalResult DeleteLocal(const TTaskSettings& task, const TSourceBackup& backup, const TDestinationEnv& env)
{
    TRemovalResult r;
    QString base = backup.Base;
    int shareError = 0;
    // Taken from the planned text, before CheckDestinationAccess can put another path into base.
    const bool network = IsNetworkPathText(base) || ClassifyPathDrive(base, env.Volumes()) == 4;
    if (!CheckDestinationAccess(Tr("Remove"), task.UserAccount.Username, task.UserAccount.Password, base, false, env,
                                &shareError)) {
        r.Message = SafeFormat(Tr("Directory \"%s\" not found!"), backup.Base);
        return r;
    }
    // A share text becomes the place its files lie once it is connected.
    TSourceBackup here = backup;
    // Moves the folder over to the new base. With Base "//nas/bak", Folder "//nas/bak/docs" and
    // base now "/mnt/bak", the first 10 characters are cut off and "docs" is joined to give
    // "/mnt/bak/docs".
    if (base != backup.Base && IsInDir(backup.Base, backup.Folder))
        here.Folder = JoinPath(base, backup.Folder.mid(AddPathDelimiter(backup.Base).size()));
    here.Base = base;
    if (StillThisBackup(task, here, env.Volumes(), r.Message)) {
        const TTreeDeletion done = DeleteDirectory(here.Folder, true);
        // Files is filled in on failure too, since part of the tree may be gone by then. The texts
        // name backup.Folder, the path of the plan, and not the place it was reached at.
        r.Deleted = done.Done();
        r.Files = done.Files;
        r.Message = r.Deleted ? DeletedText(backup.Folder, done.Files)
                              : SafeFormat(Tr("Error deleting directory: \"%s\""), backup.Folder) +
                                    QStringLiteral(" (") + done.FirstFailure + QLatin1Char(')');
    }
    // Runs after a deletion, a failed deletion and a refusal by StillThisBackup alike.
    if (network && env.Shares) {
        QString share, user;
        env.Shares->DisconnectShareEx(share, user);
    }
    return r;
}

TRemovalResult DeleteFtp(const TTaskSettings& task, const TSourceBackup& backup, const TDestinationEnv& env)
{
    TRemovalResult r;
    // A copy, so that the expanded directory set here does not get into the task's own settings.
    TFtpParams par = task.FtpPar;
    par.Directory = backup.Base;
    const std::shared_ptr<IDestinationPrompts> prompts = env.Prompts;
    const bool canAsk = prompts && prompts->CanAsk();
    TFtpOpenOptions options;
    // Set even when nobody can be asked: canAsk is tested first, so a null prompts is not touched
    // and the answer is false. The captures by reference hold because options and ftp are
    // destroyed before canAsk and prompts.
    options.AskPassword = [&](const QString& title, const QString& prompt, QString& password) {
        return canAsk && prompts->AskPassword(title, prompt, password);
    };
    if (canAsk)
        options.ConfirmCertificate = [prompts](const TCertificateInfo& cert) {
            return prompts->YesOrNo(FtpCertificateQuestion(cert));
        };
    QString error;
    std::unique_ptr<IFtpBackupTarget> ftp = OpenFtpBackupTarget(par, options, error);
    if (!ftp) {
        r.Message = Tr("Connection to FTP server failed");
        return r;
    }
    QStringList dirs;
    QHash<QString, TFtpTargetEntry> files;
    // Only the success of the listing counts here: it tells a folder that cannot be reached from
    // one that cannot be deleted. The names it returns are not used.
    if (!ftp->ListDirAt(backup.Folder, dirs, files, error)) {
        r.Message = SafeFormat(Tr("Could not change to directory: \"%s\""), backup.Shown);
        return r;
    }
    int count = 0;
    r.Deleted = ftp->DeleteTreeAt(backup.Folder, false, count, error);
    r.Files = count;
    r.Message = r.Deleted ? DeletedText(backup.Shown, count)
                          : SafeFormat(Tr("Error deleting directory: \"%s\""), backup.Shown);
    return r;
}

}  // namespace

TSourceBackup FindSourceBackup(const TTaskSettings& task, int index, const TDestinationEnv& env)
{
    TSourceBackup b;
    // Each refusal below returns b before Offer is set.
    if (index < 0 || index >= static_cast<int>(task.Sources.size())) return b;
    // Archives hold every source together; a destination cleared before
    // each backup keeps nothing to take along; and with one folder for all
    // sources that folder is every source's backup.
    if (IsZipDestMode(task.DestMode) || task.ClearDest || task.DestMode == dmOneDir) return b;
    const TExtensionList& src = task.Sources[static_cast<size_t>(index)];
    const VolumeResolver volumes = env.Volumes();
    const std::optional<QString> folder = RelativeBackupFolder(task, src, volumes);
    // An empty folder would be the whole destination, and one that climbs out would lie outside
    // it.
    if (!folder || folder->isEmpty() || ClimbsOutOfFolder(*folder, true)) return b;
    for (size_t i = 0; i < task.Sources.size(); ++i) {
        if (static_cast<int>(i) == index) continue;
        const std::optional<QString> other = RelativeBackupFolder(task, task.Sources[i], volumes);
        // One other source is enough to refuse, also when its folder cannot be told, because then
        // nothing shows that the two are apart.
        if (!other || FoldersMeet(*folder, *other)) return b;
    }

    const QString volume = GetSourceVolume(task);
    // From here on a refusal can return b with Folder filled in, so a caller has to go by Offer
    // and not by Folder.
    b.Folder = *folder;
    if (task.FtpBackup) {
        // For FTP, Folder stays relative to Base, and DeleteFtp makes Base the directory of its
        // connection. The local plan below holds the full path in Folder instead.
        b.Ftp = true;
        b.Base = ExpandNamePlaceholders(task.FtpPar.Directory, volume, task.BackupCount);
        b.Shown = FtpShown(task.FtpPar, b.Base, b.Folder);
        b.Offer = true;
        return b;
    }
    QString base = ExpandNamePlaceholders(ReplaceModePlaceholder(task.Destination, bmUpdate), volume,
                                          task.BackupCount);
    if (base.isEmpty()) return b;
    QString label;
    if (CheckVolumePath(base, label, true, env) == 2) return b;
    // A relative destination is taken from the current directory, so that the plan still names the
    // same folder if that directory changes later. A share text is left out, since these calls
    // would treat it as a local path.
    if (!IsNetworkPathText(base)) base = QDir::cleanPath(QDir::current().absoluteFilePath(base));
    base = ExcludeTrailingPathDelimiter(base);
    // A destination inside the source is never deleted this way.
    if (IsInDir(src.SPath, base)) return b;
    b.Base = base;
    b.Folder = JoinPath(base, *folder);
    b.Shown = b.Folder;
    b.Offer = true;
    return b;
}

TRemovalResult DeleteSourceBackup(const TTaskSettings& task, const TSourceBackup& backup, const TDestinationEnv& env)
{
    // A plan without an offer ends here with an empty result, before any connection is made or any
    // path looked at.
    if (!backup.Offer) return {};
    return backup.Ftp ? DeleteFtp(task, backup, env) : DeleteLocal(task, backup, env);
}

}  // namespace corvasta
