/*
 * Turns the path texts of a task into places on mounted volumes, lays source folders out below a
 * destination and decides whether a destination can be used. GetPathDrive splits a path into root,
 * drive text and remainder, from which GetDestDir builds the target folder. The status and access
 * checks resolve a label path first, then classify the result; the access check passes a network
 * path on to the share service. The installed services sit in one mutex-guarded holder and are
 * handed out as shared pointers.
 */
#include "foundation/destinations.h"

#include "foundation/display_texts.h"
#include "foundation/drive_info.h"
#include "foundation/path_names.h"
#include "foundation/safe_format.h"
#include "foundation/string_utils.h"
#include "foundation/translation_setup.h"
#include "platform/mount_table.h"
#include "platform/posix_file.h"
#include "platform/translation.h"

#include <QDir>
#include <QFileInfo>

#include <mutex>

namespace corvasta {

namespace {

// Asks nobody: every question is answered as Cancel would answer it.
class TNoPrompts : public IDestinationPrompts {
public:
    bool CanAsk() const override { return false; }
    bool RetryOrCancel(const QString&) override { return false; }
    bool AskPassword(const QString&, const QString&, QString&) override { return false; }
    void ShowError(const QString&) override {}
};

struct InstalledServices {
    std::mutex lock;
    std::shared_ptr<IShareService> shares = std::make_shared<TMountedShareService>();
    std::shared_ptr<IDestinationPrompts> prompts = std::make_shared<TNoPrompts>();
};

InstalledServices& Installed()
{
    // A function-local static is built at its first use, so an install made during static
    // initialisation already finds the defaults in place.
    static InstalledServices services;
    return services;
}

VolumeResolver VolumesOf(const TDestinationEnv& env)
{
    // A resolver is fetched at every call and not kept, which lets the retry loops below see a
    // medium inserted in the meantime.
    return env.Volumes ? env.Volumes() : VolumeResolver::Live();
}

int KindOfDriveType(int driveType)
{
    // The results are the numbers of TPathDrive::Kind; a drive type not listed here counts as not
    // mounted.
    switch (driveType) {
    case DRIVE_FIXED:
    case DRIVE_RAMDISK: return 1;
    case DRIVE_REMOVABLE:
    case DRIVE_CDROM: return 3;
    case DRIVE_REMOTE: return 4;
    default: return 0;
    }
}

QString WithSlash(const QString& folder)
{
    return folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
}

// The path below root; both absolute and clean.
QString Below(const QString& path, const QString& root)
{
    // The root "/" needs its own case: the general cut of root.size() + 1 would take two
    // characters and turn "/home" into "ome". The result is empty both for the root itself and for
    // a path outside it, so a caller that must tell them apart has to check first.
    if (root == QLatin1String("/")) return path.mid(1);
    if (path == root) return QString();
    return IsPathAtOrBelow(path, root) ? path.mid(root.size() + 1) : QString();
}

QString AbsoluteClean(const QString& path)
{
    return QDir::cleanPath(QDir(QDir::currentPath()).absoluteFilePath(path));
}

// A folder name made of a label: a "/" in it would open a subfolder.
QString LabelFolder(const QString& label)
{
    QString name = label.trimmed();
    name.replace(QLatin1Char('/'), QLatin1Char('_'));
    return name;
}

QString SpaceText(const QString& path, const VolumeResolver& volumes)
{
    return QStringLiteral(" (") + SizeStr(GetDiskFreeBytes(path, volumes)) + Tr(" free of ") +
           SizeStr(GetDiskTotalBytes(path, volumes)) + QLatin1Char(')');
}

}  // namespace

// --- Services -------------------------------------------------------------------------

int TMountedShareService::ConnectToShare(const QString& Path, const QString&, bool NoWriteTest, bool)
{
    // The mount check comes before the write test, as a probe file could otherwise land in the
    // empty folder of an unmounted volume.
    if (IsNetworkPathText(Path) || !IsPathVolumeMounted(Path)) return ERROR_BAD_NETPATH;
    if (NoWriteTest) return 0;
    int fd = -1;
    QString probe;
    // Creating a real file also finds a read-only mount, which permission bits do not show. Every
    // failure of it is reported as access denied, whatever the cause.
    if (PosixCreateTempFile(Path, QStringLiteral("test"), fd, probe) != 0) return ERROR_ACCESS_DENIED;
    PosixClose(fd);
    PosixUnlink(probe);
    return 0;
}

bool TMountedShareService::CanReconnectPath(const QString&)
{
    return false;
}

void TMountedShareService::SetDefaultAccount(const QString&, const QString&) {}

void InstallShareService(std::shared_ptr<IShareService> Service)
{
    auto& s = Installed();
    std::lock_guard guard(s.lock);
    // A null service brings the default back, so the holder is never without one.
    s.shares = Service ? std::move(Service) : std::make_shared<TMountedShareService>();
}

void InstallDestinationPrompts(std::shared_ptr<IDestinationPrompts> Prompts)
{
    auto& s = Installed();
    std::lock_guard guard(s.lock);
    s.prompts = Prompts ? std::move(Prompts) : std::make_shared<TNoPrompts>();
}

TDestinationEnv DefaultDestinationEnv()
{
    auto& s = Installed();
    std::lock_guard guard(s.lock);
    // The pointers are copied under the lock: an environment keeps the services it was made with
    // alive even when others are installed later. The volumes are a function, not a value, so they
    // can be read again.
    return TDestinationEnv{[] { return VolumeResolver::Live(); }, s.shares, s.prompts};
}

// --- Drives and layouts -----------------------------------------------------------------

TPathDrive GetPathDrive(const QString& Path, const VolumeResolver& Volumes)
{
    TPathDrive d;
    if (Path.isEmpty()) return d;
    if (IsNetworkPathText(Path)) {
        // "//server/share/rest" or "smb://server/share/rest".
        const QString text = Path.startsWith(QLatin1String("//")) ? Path.mid(2) : Path.mid(6);
        const QStringList parts = text.split(QLatin1Char('/'), Qt::SkipEmptyParts);
        d.Kind = 4;
        d.Drive = QStringLiteral("//") + parts.mid(0, 2).join(QLatin1Char('/'));
        d.Root = d.Drive + QLatin1Char('/');
        d.Rel = parts.mid(2).join(QLatin1Char('/'));
        return d;
    }

    const QString textual = AbsoluteClean(Path);
    const VolumeInfo v = Volumes.VolumeOf(Path);
    d.Kind = v.mounted ? KindOfDriveType(v.driveType) : 0;
    switch (d.Kind) {
    case 3:
    case 4: {
        d.Root = WithSlash(v.root);
        d.Rel = Below(v.path, v.root);
        if (d.Kind == 3) {
            d.Drive = LabelFolder(v.label);
            // A volume without a label mounted at "/media/u/Stick" is named "Stick".
            if (d.Drive.isEmpty()) d.Drive = LabelFolder(QFileInfo(v.root).fileName());
        } else if (v.share) {
            d.Drive = QStringLiteral("//") + v.share->server +
                      (v.share->share.isEmpty() ? QString() : QLatin1Char('/') + v.share->share);
        } else {
            d.Drive = LabelFolder(QFileInfo(v.root).fileName());
        }
        break;
    }
    case 0:
        // With "/media/u/Stick" missing, "/media/u/Stick/docs" gives Root "/media/u/Stick/", Drive
        // "Stick" and Rel "docs". Kind stays 0, by which callers can tell it from a mounted
        // volume. Without a usable mount point the path is laid out as part of the local tree,
        // still with Kind 0.
        if (!v.missingMountPoint.isEmpty() && v.missingMountPoint != QLatin1String("/")) {
            d.Root = WithSlash(v.missingMountPoint);
            d.Drive = LabelFolder(QFileInfo(v.missingMountPoint).fileName());
            d.Rel = Below(textual, v.missingMountPoint);
            break;
        }
        [[fallthrough]];
    default:
        // The root is "/" even when a fixed volume is mounted deeper: with "/home" on a disk of
        // its own, "/home/u" still gives Rel "home/u", so the layout does not depend on how the
        // disks are divided.
        d.Root = QStringLiteral("/");
        d.Drive = QStringLiteral("/");
        d.Rel = textual.mid(1);
        break;
    }
    return d;
}

QString GetPathRoot(const QString& Path, const VolumeResolver& Volumes)
{
    // Relative paths are turned away here, because GetPathDrive would resolve them against the
    // current folder and return a root for them.
    if (Path.isEmpty() || (!Path.startsWith(QLatin1Char('/')) && !IsNetworkPathText(Path))) return QString();
    return GetPathDrive(Path, Volumes).Root;
}

QString DriveIdText(const QString& Mask)
{
    // The example is made by the layout routine itself, so the text shown cannot drift from the
    // folders created. The chop removes the trailing slash, which DriveFolderName always adds to a
    // drive text that is not empty.
    QString root = DriveFolderName(Mask, QStringLiteral("/"));
    root.chop(1);
    return SafeFormat(Tr("Folder name per volume: %s (\"%s\" for /)"), Mask, root);
}

QString DefaultDriveId()
{
    const QString code = CurrentLangCode.isEmpty() ? EnvironmentLanguageCode() : CurrentLangCode;
    return code.compare(QLatin1String("de"), Qt::CaseInsensitive) == 0 ? QStringLiteral("Lw?") : QStringLiteral("Drv?");
}

QString DriveFolderName(const QString& Mask, const QString& Drive)
{
    if (Drive.isEmpty()) return QString();
    // The mask is not applied to a share; its server and share names become two nested folders.
    if (Drive.startsWith(QLatin1String("//"))) {
        QString share = Drive.mid(2);
        while (share.endsWith(QLatin1Char('/'))) share.chop(1);
        return share + QLatin1Char('/');
    }
    QString id;
    if (Drive == QLatin1String("/")) {
        id = QString::fromLatin1(LocalTreeDriveId);
    } else if (Drive.size() >= 2 && Drive[1] == QLatin1Char(':') && Drive[0].unicode() < 128 && Drive[0].isLetter()) {
        id = Drive[0].toUpper();
    } else {
        return WithSlash(Drive);
    }
    QString name = Mask;
    // "Drv?" with the id "Root" gives "DrvRoot", and so does the mask "Drv", to which the id is
    // appended.
    if (name.contains(QLatin1Char('?'))) name.replace(QLatin1Char('?'), id);
    else name += id;
    return name + QLatin1Char('/');
}

QChar DriveLetterFromId(const QString& Name, const QString& Mask)
{
    const qsizetype q = Mask.indexOf(QLatin1Char('?'));
    // For the mask "Drv?" the position is 3: "DrvC" gives "C", and "DrvRoot" gives just "R".
    // DriveIdFromFolderName is the one that returns the whole id.
    if (q < 0 || q >= Name.size()) return QChar();
    return Name[q];
}

QString DriveIdFromFolderName(const QString& Name, const QString& Mask)
{
    QString name = Name;
    while (name.endsWith(QLatin1Char('/'))) name.chop(1);
    const qsizetype q = Mask.indexOf(QLatin1Char('?'));
    const QString prefix = q < 0 ? Mask : Mask.left(q);
    const QString suffix = q < 0 ? QString() : Mask.mid(q + 1);
    // The length test asks for at least one character of id and keeps prefix and suffix from
    // overlapping in a short name: "Drv" with the mask "Drv?" gives an empty text.
    if (name.size() <= prefix.size() + suffix.size() || !name.startsWith(prefix) || !name.endsWith(suffix))
        return QString();
    return name.mid(prefix.size(), name.size() - prefix.size() - suffix.size());
}

QString GetDestDir(int Mode, const QString& Mask, const QString& Dest, const QString& Source,
                   const VolumeResolver& Volumes)
{
    const QString base = AddPathDelimiter(Dest);
    // Mode 2 returns before the source is looked at, so it needs no volume lookup.
    if (Mode == 2) return base;
    const TPathDrive drive = GetPathDrive(Source, Volumes);
    QString rel = drive.Rel;
    // Splitting the path dropped the source's trailing slash, so it is put back. An empty Rel gets
    // none, as base and the drive folder already end with a slash and it would be doubled.
    if (!rel.isEmpty() && Source.endsWith(QLatin1Char('/'))) rel += QLatin1Char('/');
    switch (Mode) {
    case 3: return base + GetLastDirName(rel);
    case 1:
    case 7: return base + rel;
    // For the local source "/home/u", the destination "/backup" and the mask "Drv?", mode 0 gives
    // "/backup/DrvRoot/home/u", where mode 1 gives "/backup/home/u".
    default: return base + DriveFolderName(Mask, drive.Drive) + rel;
    }
}

QString ReplaceDrive(const QString& Path, const QString& Replacement)
{
    const qsizetype eq = Replacement.indexOf(QLatin1Char('='));
    // This covers a missing "=" as well as an empty old part. The first "=" separates, so the new
    // part may contain further ones.
    if (eq <= 0) return Path;
    const QString oldRoot = Replacement.left(eq).trimmed();
    const QString newRoot = Replacement.mid(eq + 1).trimmed();
    if (newRoot.isEmpty()) return Path;

    const bool letter = (oldRoot.size() == 1 || (oldRoot.size() == 2 && oldRoot[1] == QLatin1Char(':'))) &&
                        oldRoot[0].unicode() < 128 && oldRoot[0].isLetter();
    if (letter) {
        if (Path.size() < 2 || Path[1] != QLatin1Char(':') ||
            Path[0].toUpper() != oldRoot[0].toUpper())
            return Path;
        // "C=/data" applied to "c:\Docs\a" leaves "Docs/a" to be joined to "/data". The leading
        // slashes go so that the rest is a relative path; for "C:" alone nothing is left and the
        // new root is returned.
        QString rest = Path.mid(2);
        rest.replace(QLatin1Char('\\'), QLatin1Char('/'));
        while (rest.startsWith(QLatin1Char('/'))) rest.remove(0, 1);
        return rest.isEmpty() ? newRoot : JoinPath(newRoot, rest);
    }

    if (!oldRoot.startsWith(QLatin1Char('/')) || !Path.startsWith(QLatin1Char('/'))) return Path;
    const QString from = QDir::cleanPath(oldRoot);
    const QString path = QDir::cleanPath(Path);
    // Without this test Below would return an empty text for an unrelated path, and that path
    // would be replaced by the new root.
    if (!IsPathAtOrBelow(path, from)) return Path;
    QString rest = Below(path, from);
    // cleanPath has removed the trailing slash; it is restored when something follows the old
    // root. An exact match returns the new root as written.
    if (!rest.isEmpty() && Path.endsWith(QLatin1Char('/'))) rest += QLatin1Char('/');
    return rest.isEmpty() ? newRoot : JoinPath(newRoot, rest);
}

// --- Volume-label paths ---------------------------------------------------------------------

bool SplitVolumePath(const QString& Path, QString& Label, QString& Rest)
{
    Label.clear();
    Rest.clear();
    if (!Path.startsWith(QLatin1Char(':'))) return false;
    const qsizetype close = Path.indexOf(QLatin1Char(':'), 1);
    // Without a second colon all the text is the label: ":Stick" gives "Stick" and an empty rest,
    // where ":Stick:/a/b" gives "Stick" and "a/b". The label may be empty although the result is
    // true, so callers test it before they search.
    if (close < 0) {
        Label = Trim(Path.mid(1));
        return true;
    }
    Label = Trim(Path.mid(1, close - 1));
    Rest = Path.mid(close + 1);
    if (Rest.startsWith(QLatin1Char('/')) || Rest.startsWith(QLatin1Char('\\'))) Rest.remove(0, 1);
    return true;
}

int CheckVolumePath(QString& Path, QString& Label, bool Prompt, const TDestinationEnv& Env)
{
    Label.clear();
    QString label, rest;
    if (Path.isEmpty() || !SplitVolumePath(Path, label, rest)) return 0;
    QString root;
    for (;;) {
        // An empty label is not searched for; root then stays empty and the result is 2.
        if (!label.isEmpty()) root = FindDriveByLabel(label, VolumesOf(Env));
        // The loop goes round again only after a Retry. A volume found, no wish to prompt or
        // nobody to ask ends it, so a silent run makes one pass.
        if (!root.isEmpty() || !Prompt || !Env.Prompts || !Env.Prompts->CanAsk()) break;
        const QString message =
            SafeFormat(Tr("Volume %s not found!\r\nPlease insert medium!"), QLatin1Char('"') + label + QLatin1Char('"'));
        if (!Env.Prompts->RetryOrCancel(message)) break;
    }
    if (root.isEmpty()) return 2;
    // Path and Label are set only here, so a failed search leaves the caller's path as it was.
    // Nothing is put between the two parts: the root has to end with a slash.
    Path = root + rest;
    Label = label;
    return 1;
}

QString ResolveVolumePath(const QString& Path, bool Prompt, const TDestinationEnv& Env)
{
    QString path = Path, label;
    return CheckVolumePath(path, label, Prompt, Env) == 1 ? path : Path;
}

bool IsVolumeAvailable(const QString& Path, const VolumeResolver& Volumes)
{
    QString label, rest;
    if (!SplitVolumePath(Path, label, rest)) return true;
    return !label.isEmpty() && !FindDriveByLabel(label, Volumes).isEmpty();
}

QString DriveRootOf(const QString& id)
{
    if (id == QLatin1String(LocalTreeDriveId)) return QStringLiteral("/");
    // A removable volume is named by its label: its folder stands for where
    // that volume is mounted now, and for nothing when it is not.
    const QString volumePath = QStringLiteral(":") + id + QStringLiteral(":/");
    if (!IsVolumeAvailable(volumePath)) return QString();
    const QString mounted = ResolveVolumePath(volumePath, false);
    // The volume may vanish between the two lookups. ResolveVolumePath then hands its argument
    // back, and the comparison turns that into an empty text instead of passing a label path off
    // as a folder.
    return mounted == volumePath ? QString() : AddPathDelimiter(mounted);
}

namespace {

// ":Label:/rest" of a path on the mounted volume v.
QString LabelForm(const QString& Path, const QString& label, const VolumeInfo& v)
{
    QString rest = Below(v.path, v.root);
    // At the volume's root nothing is added, because ":/" already ends with the slash: ":Stick:/".
    if (!rest.isEmpty() && Path.endsWith(QLatin1Char('/'))) rest += QLatin1Char('/');
    return QLatin1Char(':') + label + QStringLiteral(":/") + rest;
}

}  // namespace

QString MakeVolumePath(const QString& Path, const TDestinationEnv& Env)
{
    QString path = Path, label;
    // A label path is converted to its mounted form and is done; only result 0, an ordinary path,
    // goes on to the opposite conversion.
    switch (CheckVolumePath(path, label, true, Env)) {
    case 1: return path;
    case 2: return QString();
    default: break;
    }
    const VolumeInfo v = VolumesOf(Env).VolumeOf(Path);
    const int kind = v.mounted ? KindOfDriveType(v.driveType) : 0;
    const QString volumeLabel = v.label.trimmed();
    if ((kind == 1 || kind == 3) && v.readable && !volumeLabel.isEmpty()) return LabelForm(Path, volumeLabel, v);
    if (Env.Prompts) {
        // The message names the most exact place known: the volume's root, else the mount point
        // that is missing, else the path itself.
        const QString drive = v.root.isEmpty() ? (v.missingMountPoint.isEmpty() ? Path : v.missingMountPoint) : v.root;
        Env.Prompts->ShowError(Tr("No volume name available for ") + drive);
    }
    return QString();
}

QString SetPathVolume(const QString& Path, const QString& Label, const VolumeResolver& Volumes)
{
    if (Label.isEmpty()) return Path;
    const VolumeInfo v = Volumes.VolumeOf(Path);
    const int kind = v.mounted ? KindOfDriveType(v.driveType) : 0;
    if (kind != 1 && kind != 3) return Path;
    // The label given is used as it is, without comparing it with the one the volume carries.
    return LabelForm(Path, Label, v);
}

QString PathBelowLabelledVolume(const QString& Path, const QString& Label, const VolumeResolver& Volumes)
{
    const VolumeInfo v = Volumes.VolumeOf(Path);
    const bool onMount = v.mounted && v.hasMount && !v.root.isEmpty() && v.root != QLatin1String("/");
    // A matching label settles it first, as then the mount point is certain to belong to the
    // wanted volume. The later cases work from the recorded text or from a mount whose label
    // differs.
    if (onMount && v.label.compare(Label.trimmed(), Qt::CaseInsensitive) == 0) return Below(v.path, v.root);
    const QString textual = AbsoluteClean(Path);
    if (!v.mounted && !v.missingMountPoint.isEmpty() && v.missingMountPoint != QLatin1String("/"))
        return Below(textual, v.missingMountPoint);
    const QString labelFolder = LabelFolder(Label);
    const QStringList parts = textual.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    // For the label "Stick", "/run/media/u/Stick/docs/a" gives "docs/a". The first folder that
    // matches wins, compared without regard to case; an empty label skips the search.
    for (qsizetype i = 0; i < parts.size() && !labelFolder.isEmpty(); ++i)
        if (parts[i].compare(labelFolder, Qt::CaseInsensitive) == 0) return parts.mid(i + 1).join(QLatin1Char('/'));
    if (onMount) return Below(v.path, v.root);
    return textual.mid(1);
}

bool IsRemovableDrive(const QString& Path, const VolumeResolver& Volumes)
{
    const int type = DriveTypeOfPath(Path, Volumes);
    return type == DRIVE_REMOVABLE || type == DRIVE_CDROM || type == DRIVE_NO_ROOT_DIR;
}

// --- File system and status --------------------------------------------------------------

TFileSystem GetFileSystem(const QString& Path, const VolumeResolver& Volumes)
{
    QString path = Path;
    QString label, rest;
    // An empty label or a missing volume leaves path empty, which the next line reports as not
    // available.
    if (SplitVolumePath(Path, label, rest)) path = label.isEmpty() ? QString() : FindDriveByLabel(label, Volumes);
    if (path.isEmpty()) return fsNotAvail;
    // The drive class is settled before the file system is asked for, so a network mount is
    // fsRemote whatever its file system kind would be.
    switch (ClassifyPathDrive(path, Volumes)) {
    case 4: return fsRemote;
    case 0: return fsNotAvail;
    default: break;
    }
    // There is no default on purpose of the listing: an FsKind added later and not listed here
    // would end as fsFat below.
    switch (GetFileSystemKind(path, Volumes)) {
    case FsKind::Ext:
    case FsKind::NativePosix: return fsExt4;
    case FsKind::Btrfs: return fsBTRFS;
    case FsKind::Ntfs: return fsNtfs;
    case FsKind::ExFat: return fsExtFat;
    case FsKind::Remote: return fsRemote;
    case FsKind::Cryptomator: return fsCryptomat;
    case FsKind::Unknown: return fsNotAvail;
    case FsKind::Fat:
    case FsKind::Other: return fsFat;
    }
    return fsFat;
}

QString FileSystemName(TFileSystem FS)
{
    switch (FS) {
    case fsNotAvail: return QStringLiteral("n/a");
    case fsNtfs: return QStringLiteral("NTFS");
    case fsExtFat: return QStringLiteral("exFAT");
    case fsLtfs: return QStringLiteral("LTFS");
    case fsRemote: return QStringLiteral("Remote");
    case fsReFS: return QStringLiteral("ReFS");
    case fsBTRFS: return QStringLiteral("BTRFS");
    case fsCryptomat: return QStringLiteral("CryptomatorFS");
    case fsExt4: return QStringLiteral("Ext4");
    default: return QStringLiteral("FAT/FAT32");
    }
}

QString DestinationStatus(const QString& Path, int& Status, const TDestinationEnv& Env)
{
    Status = 0;
    QString path = Path, label;
    const int labelResult = CheckVolumePath(path, label, false, Env);
    if (labelResult == 2) {
        Status = 2;
        return Tr("Backup destination not available");
    }
    VolumeResolver volumes = VolumesOf(Env);
    // A resolved label path is reported as a local drive together with its mounted form, which
    // shows where the volume was found.
    if (labelResult == 1)
        return Tr("Backup destination on local drive") + QLatin1Char(' ') + path + SpaceText(path, volumes);

    int kind = ClassifyPathDrive(path, volumes);
    if (kind == 0) {
        // The answer is not used: the volumes are read again either way, and the new
        // classification decides.
        if (Env.Shares) Env.Shares->CanReconnectPath(path);
        volumes = VolumesOf(Env);
        kind = ClassifyPathDrive(path, volumes);
    }
    switch (kind) {
    case 4: Status = 1; return Tr("Backup destination on server");
    case 0: Status = 2; return Tr("Backup destination not available");
    default: break;
    }
    // The space of the volume that holds the path: on the local tree a
    // destination may lie on any of its volumes.
    const QString measured = kind == 2 ? QDir::currentPath() : path;
    // Kind 2 stands for an empty path, for which the current folder is measured. Removable drives
    // are reported as local ones too.
    return Tr("Backup destination on local drive") + SpaceText(measured, volumes);
}

QString DestinationStatusText(const QString& Path, const TDestinationEnv& Env)
{
    int status = 0;
    return DestinationStatus(Path, status, Env);
}

bool CheckDestinationAccess(const QString& Title, const QString& User, const QString& Password, QString& Path,
                            bool Silent, const TDestinationEnv& Env, int* ShareError)
{
    // Cleared at the start, so that a return before the connection does not leave an earlier error
    // behind.
    if (ShareError) *ShareError = 0;
    // Without anybody to ask the check runs as a silent one.
    const bool silent = Silent || !Env.Prompts || !Env.Prompts->CanAsk();
    QString label;
    // On success Path already holds the mounted form, and everything below works on that.
    if (CheckVolumePath(Path, label, !silent, Env) == 2) return false;
    VolumeResolver volumes = VolumesOf(Env);
    int kind = ClassifyPathDrive(Path, volumes);
    bool reconnected = false;
    if (kind == 0 && Env.Shares && Env.Shares->CanReconnectPath(Path)) {
        // The flag keeps the request for a medium from coming up after a reconnection. If the path
        // is still not mounted then, the switch below returns false.
        reconnected = true;
        volumes = VolumesOf(Env);
        kind = ClassifyPathDrive(Path, volumes);
    }
    // A drive that is not ready: whoever is there is asked for the medium
    // until it is or they give up.
    if (kind == 0 && !reconnected && !silent) {
        const QString message = SafeFormat(Tr("Drive \"%s\" not ready!\r\nPlease insert medium!"), Path);
        // Prompts can be used without a null test here, because silent is true when there are
        // none.
        while (kind == 0 && Env.Prompts->RetryOrCancel(message)) {
            volumes = VolumesOf(Env);
            kind = ClassifyPathDrive(Path, volumes);
        }
    }
    switch (kind) {
    case 0: return false;
    case 4: {
        if (!Env.Shares) return false;
        // An unattended run must never stop at a dialog nobody answers: it
        // tries the connection with what it has.
        QString password = Password;
        // The dialog appears only when a user is named without a password and someone can answer.
        // Cancelling it fails the check before a connection is tried.
        if (!User.isEmpty() && Password.isEmpty() && !silent) {
            const QString prompt =
                SafeFormat(Tr("Network connection to \"%s\" for user \"%s\" requires a password!"), Path, User);
            if (!Env.Prompts->AskPassword(Title, prompt, password)) return false;
        }
        // The connection is made without a write test, so success does not show that the share can
        // be written to. Path is replaced only after success; a failure leaves the form it had.
        const int err = Env.Shares->ConnectToShareEx(Path, CurrentUser, User, password, true, !silent);
        if (ShareError) *ShareError = err;
        if (err != 0) return false;
        Path = Env.Shares->LocalPath(Path);
        return true;
    }
    case 3: {
        QString volumeLabel;
        // Reading the label serves as the test that a medium is present; its text is dropped.
        return GetVolumeLabel(Path, volumeLabel, volumes);
    }
    default: return true;
    }
}

bool CheckDestination(const QString& Title, QString& Path, bool Silent, const TDestinationEnv& Env)
{
    // With an empty user the password dialog cannot come up, and a failed connection shows only as
    // false.
    return CheckDestinationAccess(Title, QString(), QString(), Path, Silent, Env);
}

// --- Free space worker -------------------------------------------------------------------

TNetGetVolThread::TNetGetVolThread(const QString& ANetPath, TTerminateHandler AOnTerminate)
    : fPath(ANetPath), onTerminate_(std::move(AOnTerminate))
{
    // The object belongs to the creating thread, so the handler runs there.
    QObject::connect(this, &QThread::finished, this, [this] {
        // The handler may be empty. It receives the object itself, whose results are complete once
        // the thread has finished.
        if (onTerminate_) onTerminate_(this);
    });
    // Started last: the path, the handler and the connection must be in place before the thread
    // can run and finish.
    start();
}

TNetGetVolThread::~TNetGetVolThread()
{
    // run() writes to members of this object, so it must have ended before they go. The wait
    // covers what is left of the pause and a lookup that may be slow; a handler call still queued
    // is dropped with the object.
    wait();
}

void TNetGetVolThread::run()
{
    QThread::msleep(200);
    const SpaceInfo space = VolumeResolver::Live().SpaceOf(fPath);
    // On failure both sizes stay 0, and fSuccess tells that apart from a volume that is full.
    fSuccess = space.ok;
    if (space.ok) {
        nFree = space.freeBytes;
        nTotal = space.totalBytes;
    }
}

}  // namespace corvasta
