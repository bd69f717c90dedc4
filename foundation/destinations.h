#pragma once
// Where backups go and how their sources are laid out there: volume-label
// paths, the drive folders that stand for source drives inside a
// destination, the destination folder of a source by the task's layout, the
// file system and a status line of a destination, and the check that makes a
// destination usable before a run.
//
// The drive model (binding for every backup layout and for the restore):
// - The local tree is one drive. Every path on a fixed or RAM volume
//   belongs to it, whatever volume holds it; its root is "/" and its drive
//   text is "/", which a drive-folder mask turns into "<mask>Root" ("Drv?"
//   gives "DrvRoot"); the restore maps that folder back to "/".
// - A removable volume is a drive of its own, rooted at its mount point and
//   named by its label (by its mount folder's name when it has none).
// - A network volume is rooted at its mount point (or at the share text
//   "//server/share/") and named by its server and share ("//server/share",
//   which becomes the folder "server/share/").
// - Volume-label paths ":Label:/rest" stand for "rest" on the mounted
//   volume carrying that label, wherever it is mounted.
//
// What the checks need from other parts of the program comes through two
// interfaces: the network-share service (mounting a share, reconnecting a
// path) and the prompts (insert a medium, a password, an error box). The
// defaults ask nobody and mount nothing, so that every routine works in a
// run without a display; the windows and the network service install theirs
// at start. No routine here raises.
#include "foundation/program_vocabulary.h"
#include "platform/volume_info.h"

#include <QObject>
#include <QString>
#include <QThread>

#include <cstdint>
#include <functional>
#include <memory>

namespace corvasta {

// --- Services from outside --------------------------------------------------------

// Network shares. Results are system error codes; 0 means usable.
class IShareService {
public:
    virtual ~IShareService() = default;
    // Connects the share behind Path (with the default account when one was
    // set, else as UserName without password); Interactive allows asking
    // for a logon.
    virtual int ConnectToShare(const QString& Path, const QString& UserName, bool NoWriteTest, bool Interactive) = 0;
    // Whether the connection behind Path can be made again with the current
    // credentials.
    virtual bool CanReconnectPath(const QString& Path) = 0;
    // The account every later ConnectToShare uses.
    virtual void SetDefaultAccount(const QString& User, const QString& Password) = 0;
    // Connects with the account User/Password when User is not empty, else
    // as ConnectToShare does.
    virtual int ConnectToShareEx(const QString& Path, const QString& UserName, const QString& User,
                                 const QString& Password, bool NoWriteTest, bool Interactive)
    {
        if (!User.isEmpty()) SetDefaultAccount(User, Password);
        return ConnectToShare(Path, UserName, NoWriteTest, Interactive);
    }
    // Where the files of a connected share text lie; other paths as they are.
    virtual QString LocalPath(const QString& Path) { return Path; }
    // The share of the last connection and the account it was made with
    // (empty unless an account was used).
    virtual QString GetConnectedShare() { return QString(); }
    virtual bool GetConnectedUser(QString& User)
    {
        User.clear();
        return false;
    }
    // Ends a connection made with an account: 0 or the error of ending it;
    // -1 when there is none left. Share and User name it; the connection is
    // forgotten.
    virtual int DisconnectShareEx(QString& Share, QString& User)
    {
        Share = GetConnectedShare();
        GetConnectedUser(User);
        return -1;
    }
};

// Questions to the user. The default implementation has nobody to ask: the
// checks then behave as in a silent run.
class IDestinationPrompts {
public:
    virtual ~IDestinationPrompts() = default;
    // False when there is nobody to answer (no display).
    virtual bool CanAsk() const { return true; }
    // Retry and Cancel (Retry the default), centred; true for Retry.
    virtual bool RetryOrCancel(const QString& Message) = 0;
    // The password dialog, centred, Title as its caption; true for OK, and
    // Password then holds the text entered.
    virtual bool AskPassword(const QString& Title, const QString& Prompt, QString& Password) = 0;
    // Yes and No (No the default), centred; true for Yes. Nobody to ask
    // answers No.
    virtual bool YesOrNo(const QString& Message)
    {
        (void)Message;
        return false;
    }
    // A folder choice, Title as its caption, opened in StartDir; true with
    // Folder set when one was chosen. Nobody to ask chooses none.
    virtual bool ChooseFolder(const QString& Title, const QString& StartDir, QString& Folder)
    {
        (void)Title;
        (void)StartDir;
        (void)Folder;
        return false;
    }
    // An error box at the mouse position.
    virtual void ShowError(const QString& Message) = 0;
};

// Without a network service of its own the program takes a network path as
// usable when it is a mounted path (mount presence checked); share texts
// ("//server/share", "smb://...") cannot be connected (53), nothing can be
// reconnected, and an account is only remembered.
class TMountedShareService : public IShareService {
public:
    int ConnectToShare(const QString& Path, const QString& UserName, bool NoWriteTest, bool Interactive) override;
    bool CanReconnectPath(const QString& Path) override;
    void SetDefaultAccount(const QString& User, const QString& Password) override;
};

// The installed services; the program start replaces the defaults.
void InstallShareService(std::shared_ptr<IShareService> Service);
void InstallDestinationPrompts(std::shared_ptr<IDestinationPrompts> Prompts);

// What the routines below read and whom they ask. Volumes is called anew
// whenever the system may have changed (after a retry or a reconnection);
// tests give fixtures and fakes.
struct TDestinationEnv {
    std::function<VolumeResolver()> Volumes;
    std::shared_ptr<IShareService> Shares;
    std::shared_ptr<IDestinationPrompts> Prompts;
};
// The running system with the installed services.
TDestinationEnv DefaultDestinationEnv();

// --- Drives and layouts -----------------------------------------------------------------

// The drive-folder token of the local tree: "Drv?" becomes "DrvRoot".
inline constexpr const char* LocalTreeDriveId = "Root";

// The drive a path belongs to in the layouts (see the drive model above).
struct TPathDrive {
    int Kind = 2;    // as ClassifyPathDrive: 0 not mounted, 1 local, 3 removable, 4 network; 2 for an empty path
    QString Root;    // where the drive begins, with a trailing "/"; empty for a relative path
    QString Drive;   // what DriveFolderName takes: "/", a label, "//server/share"
    QString Rel;     // the path below Root, without leading "/"
};
// A relative path is taken against the current folder. A volume that is
// expected but not mounted is taken for a removable drive named after its
// mount folder (callers check availability before they lay anything out).
TPathDrive GetPathDrive(const QString& Path, const VolumeResolver& Volumes = VolumeResolver::Live());

// The Root of GetPathDrive: "/" for the local tree, "/media/u/Stick/",
// "//server/share/"; empty for a relative or empty path.
QString GetPathRoot(const QString& Path, const VolumeResolver& Volumes = VolumeResolver::Live());

// "Lw?" when the user interface speaks German, else "Drv?".
QString DefaultDriveId();

// The folder name per volume as a person reads it, with what it makes of
// the root file system: "Folder name per volume: Drv? ("DrvRoot" for /)".
// The mask alone says nothing to whoever never met drive letters.
QString DriveIdText(const QString& Mask);

// The folder that stands for a source drive, always with a trailing "/":
// for "/" (the local tree) the mask with every "?" replaced by "Root" (or
// "Root" appended when it has none); for a drive letter "c:" of a stored
// task the same with the upper-case letter; for a share "//srv/data" the
// folder "srv/data/"; any other drive text (a volume label) as it is.
QString DriveFolderName(const QString& Mask, const QString& Drive);

// The character of Name at the position of the first "?" in Mask; null when
// Mask has none or Name is too short.
QChar DriveLetterFromId(const QString& Name, const QString& Mask);
// The text Name has in place of the mask's "?" ("DrvRoot" with "Drv?"
// gives "Root"); empty when Name does not have the mask's form.
QString DriveIdFromFolderName(const QString& Name, const QString& Mask);

// The folder of Dest that receives the source folder Source, by the task's
// backup method (0 to 7): 2 Dest; 3 Dest + the last folder name of Source;
// 1 and 7 Dest + Source below its drive root; others Dest + the drive
// folder + Source below its drive root. Always begins with Dest + "/".
QString GetDestDir(int Mode, const QString& Mask, const QString& Dest, const QString& Source,
                   const VolumeResolver& Volumes = VolumeResolver::Live());

// Replacement "Old=New": when Path is Old or lies below it, that leading part
// becomes New ("/home=/snap/home"). Old may be a drive letter of a stored
// task ("C" or "C:", compared without regard to case, backslashes of the
// path becoming "/"). An empty or malformed replacement changes nothing.
QString ReplaceDrive(const QString& Path, const QString& Replacement);

// --- Volume-label paths ---------------------------------------------------------------------

// Splits ":Label:/rest" (blanks around the label dropped, one "/" after it
// skipped); false for a path that does not begin with ":".
bool SplitVolumePath(const QString& Path, QString& Label, QString& Rest);

// 0: Path is no volume-label path (Label empty); 1: resolved, Path is now the
// mounted form and Label the label; 2: the volume is not mounted (Path
// unchanged). With Prompt the user is asked to insert the medium and may
// retry.
int CheckVolumePath(QString& Path, QString& Label, bool Prompt,
                    const TDestinationEnv& Env = DefaultDestinationEnv());
// The mounted form of a volume-label path; Path as it is when it is none or
// its volume is missing.
QString ResolveVolumePath(const QString& Path, bool Prompt, const TDestinationEnv& Env = DefaultDestinationEnv());
// False only for a volume-label path whose volume is missing (no prompt).
bool IsVolumeAvailable(const QString& Path, const VolumeResolver& Volumes = VolumeResolver::Live());
// The folder a drive folder's id stands for: "Root" the local tree, a label
// the place that volume is mounted now (with a trailing delimiter); empty
// when that volume is not mounted here.
QString DriveRootOf(const QString& id);
// Toggles forms: a present volume-label path gives its mounted form; a path
// on a local or removable volume with a label gives ":Label:/rest". Empty
// (after an error box for a volume without label) otherwise.
QString MakeVolumePath(const QString& Path, const TDestinationEnv& Env = DefaultDestinationEnv());
// ":Label:/rest" for a path on a local or removable volume when Label is
// not empty, rest being the path below the volume's mount point; else Path.
QString SetPathVolume(const QString& Path, const QString& Label,
                      const VolumeResolver& Volumes = VolumeResolver::Live());
// Where a folder recorded as Path on the volume labelled Label lies on that
// volume, as a path below its root ("" for the root): below the volume's
// mount point when Path is on it; below the mount point Path expects when
// that is missing; else below a folder of Path named like the label
// (desktop mounts are named after the label); else below "/".
QString PathBelowLabelledVolume(const QString& Path, const QString& Label,
                                const VolumeResolver& Volumes = VolumeResolver::Live());
// The volume holding Path is removable, or the volume it expects is missing.
bool IsRemovableDrive(const QString& Path, const VolumeResolver& Volumes = VolumeResolver::Live());

// --- File system and status --------------------------------------------------------------

// The file system of a destination. xfs, zfs, f2fs, tmpfs and other native
// file systems count as fsExt4: they keep permissions and large files.
TFileSystem GetFileSystem(const QString& Path, const VolumeResolver& Volumes = VolumeResolver::Live());
// "n/a", "NTFS", "exFAT", "LTFS", "Remote", "ReFS", "BTRFS", "CryptomatorFS",
// "Ext4", "FAT/FAT32" (not translated).
QString FileSystemName(TFileSystem FS);

// One line on a destination; Status 0 local drive, 1 network server, 2 not
// available. Free and total space are those of the volume holding the path.
QString DestinationStatus(const QString& Path, int& Status, const TDestinationEnv& Env = DefaultDestinationEnv());
QString DestinationStatusText(const QString& Path, const TDestinationEnv& Env = DefaultDestinationEnv());

// Makes a destination usable before a run: resolves a volume-label path
// (asking for the medium unless Silent; Path then holds the mounted form),
// reconnects, asks for a missing share password (never when Silent) and
// connects a network destination (Path then names where its files lie), checks that a removable medium is
// present. False when the destination cannot be used.
// A network connection that failed leaves its error in ShareError.
bool CheckDestinationAccess(const QString& Title, const QString& User, const QString& Password, QString& Path,
                            bool Silent, const TDestinationEnv& Env = DefaultDestinationEnv(),
                            int* ShareError = nullptr);
bool CheckDestination(const QString& Title, QString& Path, bool Silent,
                      const TDestinationEnv& Env = DefaultDestinationEnv());

// --- Free space of a network path without blocking the window ---------------------------

// Starts at once; waits 200 ms, then reads the space of the path's volume.
// The handler runs in the creating thread's event loop when the thread has
// ended; the fields are read there only. The creator frees the object (from
// the handler with deleteLater); destroying it earlier waits for the thread.
class TNetGetVolThread : public QThread {
public:
    using TTerminateHandler = std::function<void(TNetGetVolThread*)>;
    TNetGetVolThread(const QString& ANetPath, TTerminateHandler AOnTerminate);
    ~TNetGetVolThread() override;

    int64_t nFree = 0;   // bytes available to the caller
    int64_t nTotal = 0;
    QString fPath;
    bool fSuccess = false;

protected:
    void run() override;

private:
    TTerminateHandler onTerminate_;
};

}  // namespace corvasta
