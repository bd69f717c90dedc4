/*
 * Checks how backup destinations are read, resolved and opened: the drive of a path, the folder a
 * source gets below the destination, paths that name a volume by label, status lines and access
 * checks. Most routines take volumes, shares and prompts from a TDestinationEnv, which Machine
 * builds from one shared fixture and two recording fakes. A test sets the fakes' answers and hooks
 * first, calls a routine, then reads back what was asked, which connections were tried and how the
 * path argument changed. A few tests use real temporary folders or the default environment
 * instead.
 */
#include "foundation/destinations.h"

#include "foundation/display_texts.h"
#include "foundation/drive_info.h"
#include "foundation/qstring_print.h"
#include "foundation/translation_setup.h"
#include "platform/sys_errors.h"
#include "platform/volume_fixture.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace corvasta;
using corvasta::testing::VolumeFixture;

namespace {

// Stands in for the user. Each question is recorded before it is answered, so a test can check
// both the wording and the number of questions.
class FakePrompts : public IDestinationPrompts {
public:
    bool CanAsk() const override { return canAsk; }
    bool RetryOrCancel(const QString& message) override
    {
        retryMessages << message;
        // The hook runs before retryAnswer is read, so it can plug in a medium or change the
        // answer that this very call returns.
        if (onRetry) onRetry();
        return retryAnswer;
    }
    bool AskPassword(const QString& title, const QString& prompt, QString& password) override
    {
        passwordTitles << title;
        passwordPrompts << prompt;
        // The caller's password is written only on a yes; after a cancel it keeps the value it
        // came in with.
        if (passwordAnswer) password = enteredPassword;
        return passwordAnswer;
    }
    void ShowError(const QString& message) override { errors << message; }

    // Counts every way of bothering the user. passwordTitles is left out because it grows together
    // with passwordPrompts and would count each password question twice.
    int Asked() const { return int(retryMessages.size() + passwordPrompts.size() + errors.size()); }

    bool canAsk = true;
    bool retryAnswer = false;
    // Optional; an empty function is skipped. It lets a test change the machine while the routine
    // under test is waiting for the user.
    std::function<void()> onRetry;
    bool passwordAnswer = false;
    QString enteredPassword;
    QStringList retryMessages, passwordTitles, passwordPrompts, errors;
};

// Records connection attempts and stored accounts without touching a network. The results are
// plain fields, so a test decides whether a connection or a reconnection succeeds.
class FakeShares : public IShareService {
public:
    struct Connect {
        QString path, user;
        bool noWriteTest, interactive;
    };
    int ConnectToShare(const QString& path, const QString& user, bool noWriteTest, bool interactive) override
    {
        connects.push_back({path, user, noWriteTest, interactive});
        return connectResult;
    }
    bool CanReconnectPath(const QString& path) override
    {
        reconnects << path;
        // Runs before the answer is returned, so a test can mount the volume and still report
        // failure, or report success with nothing mounted.
        if (onReconnect) onReconnect();
        return reconnectAnswer;
    }
    void SetDefaultAccount(const QString& user, const QString& password) override { accounts << user + "|" + password; }
    QString LocalPath(const QString& path) override
    {
        // Searching from index 6 skips the slash behind a three-letter server name. For
        // "//nas/backup/daily" the next slash is at index 12, so "/daily" is appended to
        // localFolder. The tests therefore need a short server name and a folder below the share.
        return localFolder.isEmpty() || !path.startsWith("//") ? path : localFolder + path.mid(path.indexOf('/', 6));
    }

    QString localFolder;  // where "//server/share" lies once connected
    int connectResult = 0;
    std::vector<Connect> connects;
    QStringList reconnects;
    bool reconnectAnswer = false;
    std::function<void()> onReconnect;
    QStringList accounts;
};

// One fixture machine for all tests (making it takes a while).
const VolumeFixture& Fixture()
{
    // Built on the first call and shared until the program ends. It is const, so a test that needs
    // a different machine has to alter a copy of its environment.
    static const VolumeFixture fixture;
    return fixture;
}

// The fixture machine, on which a USB stick labelled "Stick" can be plugged in
// while a routine waits.
class Machine {
public:
    Machine() : prompts(std::make_shared<FakePrompts>()), shares(std::make_shared<FakeShares>()) {}

    // Builds a new resolver at each call, so a change of stickIn shows up the next time a routine
    // asks for the volumes. A resolver obtained earlier keeps the old state.
    VolumeResolver Volumes() const
    {
        VolumeEnvironment env = Fixture().Environment();
        // One line in the format of Linux's mountinfo: the mount point is the fifth field, and the
        // file system type and device follow the dash. It is added to a local copy, so the shared
        // fixture stays as it was.
        if (stickIn) env.mountinfo += "50 21 8:65 / /media/u/Stick rw,nosuid - vfat /dev/sde1 rw\n";
        return VolumeResolver(env);
    }
    // The first member captures this, so the Machine must outlive the environment and stay where
    // it is. The fakes are shared, which lets the test read afterwards what the routine recorded
    // in them.
    TDestinationEnv Env() const { return {[this] { return Volumes(); }, shares, prompts}; }

    bool stickIn = false;
    std::shared_ptr<FakePrompts> prompts;
    std::shared_ptr<FakeShares> shares;
};

QString Q(const char* text)
{
    return QString::fromUtf8(text);
}

}  // namespace

// A drive folder name comes from a mask. Every "?" becomes "Root" for the local tree or the
// upper-case drive letter, and a mask without "?" gets it appended: "Drv" and "d:" give "DrvD/".
// Shares lose their leading slashes, labels are taken as they are, and an empty drive gives an
// empty name.
TEST(Destinations, DriveFolderNames)
{
    const struct {
        const char* mask;
        const char* drive;
        const char* folder;
    } cases[] = {
        {"Drv?", "/", "DrvRoot/"},
        {"Lw?", "/", "LwRoot/"},
        {"Drv", "/", "DrvRoot/"},
        {"?-?", "/", "Root-Root/"},
        {"Drv?", "c:", "DrvC/"},
        {"Drv?", "C:", "DrvC/"},
        {"Drv", "d:", "DrvD/"},
        {"Drv?", "//srv/data", "srv/data/"},
        {"Drv?", "//srv/data/", "srv/data/"},
        {"Drv?", "Backup disk", "Backup disk/"},
        {"Drv?", "", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(DriveFolderName(Q(c.mask), Q(c.drive)), Q(c.folder)) << c.mask << " " << c.drive;

    // The letter is read from the place of the "?". A mask without one, or an id too short to
    // reach it, gives a null QChar.
    EXPECT_EQ(DriveLetterFromId(Q("DrvC"), Q("Drv?")), QLatin1Char('C'));
    EXPECT_EQ(DriveLetterFromId(Q("DrvC"), Q("Drv")), QChar());
    EXPECT_EQ(DriveLetterFromId(Q("Dr"), Q("Drv?")), QChar());

    // The restore finds the local tree again from the folder name.
    for (const char* mask : {"Drv?", "Lw?", "Drv", "[?]"}) {
        // The name goes in with its trailing slash, as DriveFolderName returns it. "[?]" becomes
        // "[Root]/", which covers text behind the "?" and characters that are special in patterns.
        const QString folder = DriveFolderName(Q(mask), Q("/"));
        EXPECT_EQ(DriveIdFromFolderName(folder, Q(mask)), Q(LocalTreeDriveId)) << mask;
    }
    EXPECT_EQ(DriveIdFromFolderName(Q("DrvC"), Q("Drv?")), Q("C"));
    // An empty result means that the folder does not fit the mask: a different prefix, nothing in
    // the place of the "?", or a plain volume label.
    EXPECT_EQ(DriveIdFromFolderName(Q("LwRoot"), Q("Drv?")), QString());
    EXPECT_EQ(DriveIdFromFolderName(Q("Drv"), Q("Drv?")), QString());
    EXPECT_EQ(DriveIdFromFolderName(Q("Backup disk"), Q("Drv?")), QString());
}

TEST(Destinations, DefaultDriveIdFollowsTheLanguage)
{
    // The language code is global, so it is saved here and put back on the last line. The EXPECT
    // checks in between do not leave the function when they fail, so the restore is still reached.
    // Upper and lower case of the code make no difference.
    const QString saved = CurrentLangCode;
    CurrentLangCode = Q("de");
    EXPECT_EQ(DefaultDriveId(), Q("Lw?"));
    CurrentLangCode = Q("DE");
    EXPECT_EQ(DefaultDriveId(), Q("Lw?"));
    CurrentLangCode = Q("fr");
    EXPECT_EQ(DefaultDriveId(), Q("Drv?"));
    CurrentLangCode = saved;
}

// Splits a path into the root of its drive, a name for that drive and the rest. The rest has no
// slash at either end, so "/home/u/docs/" and "/home/u/docs" give the same result.
TEST(Destinations, DrivesOfPaths)
{
    const VolumeResolver volumes = Fixture().Resolver();
    const struct {
        const char* path;
        // 1 is the local tree, 3 a mounted volume below it that counts as removable, 4 a network
        // volume, 0 a volume that is not mounted now, and 2 an empty path.
        int kind;
        const char* root;
        const char* drive;
        const char* rel;
    } cases[] = {
        // The local tree is one drive, whatever volume holds the path.
        {"/home/u/docs", 1, "/", "/", "home/u/docs"},
        {"/home/u/docs/", 1, "/", "/", "home/u/docs"},
        {"/data/projects", 1, "/", "/", "data/projects"},
        {"/mnt/ram/x", 1, "/", "/", "mnt/ram/x"},
        {"/", 1, "/", "/", ""},
        // Removable volumes by label, or by their mount folder.
        {"/media/u/Backup disk/daily/x", 3, "/media/u/Backup disk/", "Backup disk", "daily/x"},
        {"/media/u/Backup disk", 3, "/media/u/Backup disk/", "Backup disk", ""},
        {"/media/u/SD/pics", 3, "/media/u/SD/", "SD", "pics"},
        {"/srv/crypt/a", 3, "/srv/crypt/", "Crypt", "a"},
        // Network volumes by server and share.
        {"/mnt/nas/daily", 4, "/mnt/nas/", "//nas/backup", "daily"},
        {"/mnt/nfs/a/b", 4, "/mnt/nfs/", "//srv/export/home", "a/b"},
        {"/run/user/1000/gvfs/smb-share:server=nas,share=data/dir", 4,
         "/run/user/1000/gvfs/smb-share:server=nas,share=data/", "//nas/data", "dir"},
        {"//nas/backup/daily/x", 4, "//nas/backup/", "//nas/backup", "daily/x"},
        {"smb://nas/backup/d", 4, "//nas/backup/", "//nas/backup", "d"},
        // Volumes that should be there and are not.
        {"/media/u/Stick/docs", 0, "/media/u/Stick/", "Stick", "docs"},
        {"/backup/daily", 0, "/backup/", "backup", "daily"},
        {"", 2, "", "", ""},
    };
    for (const auto& c : cases) {
        const TPathDrive d = GetPathDrive(Q(c.path), volumes);
        EXPECT_EQ(d.Kind, c.kind) << c.path;
        EXPECT_EQ(d.Root, Q(c.root)) << c.path;
        EXPECT_EQ(d.Drive, Q(c.drive)) << c.path;
        EXPECT_EQ(d.Rel, Q(c.rel)) << c.path;
    }
    // Unlike GetPathDrive, this returns just the root. A relative path has none, so the result is
    // empty, as it is for an empty path.
    EXPECT_EQ(GetPathRoot(Q("/media/u/Backup disk/x"), volumes), Q("/media/u/Backup disk/"));
    EXPECT_EQ(GetPathRoot(Q("/home/u"), volumes), Q("/"));
    EXPECT_EQ(GetPathRoot(Q("relative/dir"), volumes), QString());
    EXPECT_EQ(GetPathRoot(QString(), volumes), QString());
}

// Finds the part of a recorded path that lies below the volume, even if that volume was mounted
// elsewhere at the time. Labels are compared without regard to case: in "/mnt/usb/STICK/docs/a"
// the folder STICK matches "Stick" and "docs/a" remains. With nothing to go by, the whole path
// without its leading slash is kept.
TEST(Destinations, WhereARecordedFolderLiesOnItsLabelledVolume)
{
    const VolumeResolver volumes = Fixture().Resolver();
    const struct {
        const char* path;
        const char* label;
        const char* rel;
    } cases[] = {
        {"/media/u/Backup disk/daily/x", "backup disk", "daily/x"},  // on the volume now
        {"/media/u/Stick/docs", "Stick", "docs"},                    // its mount point is missing
        {"/backup/daily", "Stick", "daily"},                         // an fstab mount that is missing
        {"/mnt/usb/STICK/docs/a", "Stick", "docs/a"},                // a folder named after the label
        {"/srv/crypt/a", "Stick", "a"},                              // on another volume
        {"/home/u/docs", "Stick", "home/u/docs"},                    // nothing else known
    };
    for (const auto& c : cases)
        EXPECT_EQ(PathBelowLabelledVolume(Q(c.path), Q(c.label), volumes), Q(c.rel)) << c.path;
}

// Modes 0, 4, 5 and 6 put a drive folder above the source path, so equal paths from different
// drives stay apart. Modes 1 and 7 leave the drive folder out, 2 uses the destination itself, and
// 3 appends just the last folder name.
TEST(Destinations, DestinationFoldersByLayout)
{
    const VolumeResolver volumes = Fixture().Resolver();
    const QString mask = Q("Drv?");
    const struct {
        int mode;
        const char* source;
        const char* dest;
    } cases[] = {
        {0, "/home/u/docs", "/bak/DrvRoot/home/u/docs"},
        {4, "/home/u/docs", "/bak/DrvRoot/home/u/docs"},
        {6, "/data/projects/", "/bak/DrvRoot/data/projects/"},
        {0, "/", "/bak/DrvRoot/"},
        {0, "/media/u/Backup disk/daily", "/bak/Backup disk/daily"},
        {5, "/mnt/nas/daily", "/bak/nas/backup/daily"},
        {0, "//nas/backup/daily", "/bak/nas/backup/daily"},
        {1, "/home/u/docs", "/bak/home/u/docs"},
        {7, "/media/u/Backup disk/daily", "/bak/daily"},
        {2, "/home/u/docs", "/bak/"},
        {2, "//nas/backup/x", "/bak/"},
        {3, "/home/u/docs", "/bak/docs"},
        {3, "/media/u/Backup disk", "/bak/"},
        {3, "/", "/bak/"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GetDestDir(c.mode, mask, Q("/bak"), Q(c.source), volumes), Q(c.dest)) << c.mode << " " << c.source;
    // A destination that already ends in a slash does not get a second one, and the drive folder
    // follows the mask that is passed in.
    EXPECT_EQ(GetDestDir(0, Q("Lw?"), Q("/bak/"), Q("/etc"), volumes), Q("/bak/LwRoot/etc"));
}

// The replacement has the form "old=new". The old part matches whole folder names, so "/home"
// leaves "/homeland/x" alone, or it is a drive letter in either case with or without a colon.
// After a match by letter, backslashes become slashes: "C:\Users\me" with "C=/mnt/win" gives
// "/mnt/win/Users/me". If either side is empty, the path comes back unchanged.
TEST(Destinations, DriveReplacement)
{
    const struct {
        const char* path;
        const char* replacement;
        const char* result;
    } cases[] = {
        {"/home/u/docs", "/home=/snap/home", "/snap/home/u/docs"},
        {"/home/u/docs/", "/home=/snap/home", "/snap/home/u/docs/"},
        {"/home", "/home/=/snap/home", "/snap/home"},
        {"/homeland/x", "/home=/snap", "/homeland/x"},
        {"/x/y", "/=/snap", "/snap/x/y"},
        {"C:\\Users\\me", "C=/mnt/win", "/mnt/win/Users/me"},
        {"c:\\Users", "C:=/mnt/win/", "/mnt/win/Users"},
        {"C:", "c=/mnt/win", "/mnt/win"},
        {"D:\\x", "C=/mnt/win", "D:\\x"},
        {"/home/u", "", "/home/u"},
        {"/home/u", "=/x", "/home/u"},
        {"/home/u", "/home=", "/home/u"},
        {"/home/u", "home=/x", "/home/u"},
        {"relative/x", "/=/snap", "relative/x"},
    };
    for (const auto& c : cases) EXPECT_EQ(ReplaceDrive(Q(c.path), Q(c.replacement)), Q(c.result)) << c.path << " " << c.replacement;
}

// A path of the form ":label:/folder" is turned into the place where that volume is mounted.
// Result 0 means an ordinary path, 1 a volume that was found, and 2 a label that no mounted volume
// carries or an empty one.
TEST(Destinations, VolumeLabelPaths)
{
    Machine m;
    const TDestinationEnv env = m.Env();
    const struct {
        const char* path;
        int result;
        const char* resolved;
        const char* label;
    } cases[] = {
        {":Backup disk:/Daily/", 1, "/media/u/Backup disk/Daily/", "Backup disk"},
        {": backup DISK :/Daily", 1, "/media/u/Backup disk/Daily", "backup DISK"},
        {":Backup disk:", 1, "/media/u/Backup disk/", "Backup disk"},
        {":Backup disk:\\Daily", 1, "/media/u/Backup disk/Daily", "Backup disk"},
        {":ROOT:/home/u", 1, "/home/u", "ROOT"},
        {":Stick:/x", 2, ":Stick:/x", ""},
        {"::/x", 2, "::/x", ""},
        {"/home/u", 0, "/home/u", ""},
        {"", 0, "", ""},
    };
    for (const auto& c : cases) {
        // The label starts as "old" to show that it is overwritten in every case, and cleared for
        // results 0 and 2. For result 1 it holds the text as typed without outer blanks, so "
        // backup DISK " comes back as "backup DISK". With result 2 the path keeps its label form.
        QString path = Q(c.path), label = Q("old");
        EXPECT_EQ(CheckVolumePath(path, label, false, env), c.result) << c.path;
        EXPECT_EQ(path, Q(c.resolved)) << c.path;
        EXPECT_EQ(label, Q(c.label)) << c.path;
        EXPECT_EQ(IsVolumeAvailable(Q(c.path), m.Volumes()), c.result != 2) << c.path;
        EXPECT_EQ(ResolveVolumePath(Q(c.path), false, env), Q(c.resolved)) << c.path;
    }
    EXPECT_EQ(m.prompts->Asked(), 0);
}

// A drive folder stands for the local tree, or for where its volume is
// mounted now; never for some other place when that volume is missing.
TEST(Destinations, DriveRootOfADriveFolderId)
{
    // No fixture machine is passed in here, so the label must be one that no volume on the
    // computer running the tests has. An unknown or empty id gives an empty root and does not fall
    // back to "/".
    EXPECT_EQ(DriveRootOf(Q(LocalTreeDriveId)), Q("/"));
    EXPECT_EQ(DriveRootOf(Q("No volume has this label 7f3a")), QString());
    EXPECT_EQ(DriveRootOf(QString()), QString());
}

TEST(Destinations, MissingMediumPromptsOnlyWhenAsked)
{
    Machine m;
    QString path = Q(":Stick:/docs"), label;

    // The user inserts the stick and presses Retry.
    m.prompts->retryAnswer = true;
    // The first search fails and leads to the prompt, the hook mounts the stick, and the search
    // after Retry asks the environment for the volumes again. With volumes read just once, the
    // stick would not be found.
    m.prompts->onRetry = [&m] { m.stickIn = true; };
    EXPECT_EQ(CheckVolumePath(path, label, true, m.Env()), 1);
    EXPECT_EQ(path, Q("/media/u/Stick/docs"));
    ASSERT_EQ(m.prompts->retryMessages.size(), 1);
    EXPECT_EQ(m.prompts->retryMessages[0], Q("Volume \"Stick\" not found!\r\nPlease insert medium!"));

    // Cancel ends the search.
    Machine cancel;
    path = Q(":Stick:/docs");
    EXPECT_EQ(CheckVolumePath(path, label, true, cancel.Env()), 2);
    // After a cancel the path still has its label form, so the next block can use it without
    // setting it again.
    EXPECT_EQ(path, Q(":Stick:/docs"));
    EXPECT_EQ(cancel.prompts->retryMessages.size(), 1);

    // Retry without the stick asks again.
    Machine stubborn;
    int rounds = 0;
    stubborn.prompts->retryAnswer = true;
    stubborn.prompts->onRetry = [&] {
        // The answer turns to no during the third prompt, and that same prompt returns it. Without
        // this the stick would stay missing and the search would go on asking without end.
        if (++rounds == 3) stubborn.prompts->retryAnswer = false;
    };
    EXPECT_EQ(CheckVolumePath(path, label, true, stubborn.Env()), 2);
    EXPECT_EQ(rounds, 3);
}

// MakeVolumePath works in both directions: a mounted path becomes its label form, and a label form
// becomes the mounted path. A trailing slash survives the change. If there is no label to use, it
// reports an error and returns an empty text.
TEST(Destinations, VolumeFormsToggle)
{
    Machine m;
    const TDestinationEnv env = m.Env();
    const QString drivePath = Q("/media/u/Backup disk/Daily");
    const QString labelPath = MakeVolumePath(drivePath, env);
    EXPECT_EQ(labelPath, Q(":Backup disk:/Daily"));
    EXPECT_EQ(MakeVolumePath(labelPath, env), drivePath);
    EXPECT_EQ(MakeVolumePath(Q("/media/u/Backup disk/Daily/"), env), Q(":Backup disk:/Daily/"));
    // The label belongs to the volume, wherever in the tree it is mounted.
    EXPECT_EQ(MakeVolumePath(Q("/home/u/docs"), env), Q(":ROOT:/home/u/docs"));
    EXPECT_EQ(m.prompts->Asked(), 0);

    // A volume without a label.
    EXPECT_EQ(MakeVolumePath(Q("/data/x"), env), QString());
    ASSERT_EQ(m.prompts->errors.size(), 1);
    EXPECT_EQ(m.prompts->errors[0], Q("No volume name available for /data"));
    // Network volumes have no labels.
    EXPECT_EQ(MakeVolumePath(Q("/mnt/nas/x"), env), QString());
    EXPECT_EQ(m.prompts->errors.size(), 2);

    const VolumeResolver volumes = m.Volumes();
    // SetPathVolume takes the label from the caller and does not look it up, so "/data/x" accepts
    // "DATA" although that volume has no label. The path stays as it is if the label is empty or
    // the volume is a network one or not mounted, and no error is shown.
    EXPECT_EQ(SetPathVolume(Q("/media/u/Backup disk/Daily"), Q("Backup disk"), volumes), Q(":Backup disk:/Daily"));
    EXPECT_EQ(SetPathVolume(Q("/data/x"), Q("DATA"), volumes), Q(":DATA:/x"));
    EXPECT_EQ(SetPathVolume(Q("/data/x"), QString(), volumes), Q("/data/x"));
    EXPECT_EQ(SetPathVolume(Q("/mnt/nas/x"), Q("NAS"), volumes), Q("/mnt/nas/x"));
    EXPECT_EQ(SetPathVolume(Q("/media/u/Stick/x"), Q("Stick"), volumes), Q("/media/u/Stick/x"));

    EXPECT_TRUE(IsRemovableDrive(Q("/media/u/Backup disk/x"), volumes));
    EXPECT_TRUE(IsRemovableDrive(Q("/media/u/CDROM"), volumes));
    EXPECT_TRUE(IsRemovableDrive(Q("/media/u/Stick/x"), volumes));  // no medium
    EXPECT_FALSE(IsRemovableDrive(Q("/home/u"), volumes));
    EXPECT_FALSE(IsRemovableDrive(Q("/mnt/nas"), volumes));
}

// Sorts a path's volume into one of the TFileSystem kinds. Label paths are resolved first, network
// paths count as fsRemote whether mounted or written as a share, and an empty path, an unknown
// label or a missing volume gives fsNotAvail.
TEST(Destinations, FileSystems)
{
    const VolumeResolver volumes = Fixture().Resolver();
    const struct {
        const char* path;
        TFileSystem fs;
    } cases[] = {
        {"/home/u", fsExt4},
        {"/data/x", fsExt4},  // xfs keeps permissions and large files: never FAT
        {"/mnt/ram", fsExt4},  // tmpfs likewise
        {"/media/u/Backup disk/x", fsExtFat},
        {":Backup disk:/x", fsExtFat},
        {"/media/u/SD", fsFat},
        {"/media/u/WinDisk/x", fsNtfs},
        {"/media/u/CDROM", fsFat},
        {"/mnt/nas/x", fsRemote},
        {"//nas/backup", fsRemote},
        {":Nothing:/x", fsNotAvail},
        {"/media/u/Stick", fsNotAvail},
        {"", fsNotAvail},
    };
    for (const auto& c : cases) EXPECT_EQ(GetFileSystem(Q(c.path), volumes), c.fs) << c.path;

    // The texts are indexed by the enum value, so fsNotAvail must be 0 and fsFat the last entry. A
    // value added between them needs its text at the same position here.
    const char* names[] = {"n/a", "NTFS", "exFAT", "LTFS", "Remote", "ReFS", "BTRFS", "CryptomatorFS", "Ext4", "FAT/FAT32"};
    for (int fs = fsNotAvail; fs <= fsFat; ++fs) EXPECT_EQ(FileSystemName(TFileSystem(fs)), Q(names[fs]));
}

// The status is 0 for a usable local destination, 1 for one on a server and 2 for one that is not
// available. Local lines are compared just up to the opening bracket, because the sizes behind it
// depend on the disk.
TEST(Destinations, StatusLines)
{
    Machine m;
    const TDestinationEnv env = m.Env();
    int status = -1;
    EXPECT_EQ(DestinationStatus(Q("/mnt/nas/daily"), status, env), Q("Backup destination on server"));
    EXPECT_EQ(status, 1);
    EXPECT_EQ(DestinationStatus(Q("//nas/backup"), status, env), Q("Backup destination on server"));
    EXPECT_EQ(status, 1);
    EXPECT_EQ(DestinationStatus(Q(":Nothing:/x"), status, env), Q("Backup destination not available"));
    EXPECT_EQ(status, 2);
    // For a label path the line also names the folder it was resolved to, which the caller could
    // not tell from the label.
    EXPECT_TRUE(DestinationStatus(Q(":Backup disk:/x"), status, env)
                    .startsWith(Q("Backup destination on local drive /media/u/Backup disk/x (")));
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(DestinationStatus(Q("/home/u/bak"), status, env).startsWith(Q("Backup destination on local drive (")));
    EXPECT_EQ(status, 0);

    // An unmounted volume: a reconnection is tried, then it counts as gone,
    // unless the reconnection brought it back.
    EXPECT_EQ(DestinationStatus(Q("/media/u/Stick/bak"), status, env), Q("Backup destination not available"));
    EXPECT_EQ(status, 2);
    EXPECT_EQ(m.shares->reconnects, QStringList{Q("/media/u/Stick/bak")});
    // reconnectAnswer is still false here. The destination counts as available because the volumes
    // are read again after the attempt and the stick is now among them; the answer of the
    // reconnection does not decide it.
    m.shares->onReconnect = [&m] { m.stickIn = true; };
    EXPECT_TRUE(DestinationStatus(Q("/media/u/Stick/bak"), status, env).startsWith(Q("Backup destination on local drive (")));
    EXPECT_EQ(status, 0);
    EXPECT_EQ(m.prompts->Asked(), 0);
}

TEST(Destinations, StatusOfARelativePathMeasuresTheCurrentFolder)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString saved = QDir::currentPath();
    // The current folder belongs to the whole process. It is put back before the later ASSERT,
    // which would leave the function on failure, and before the temporary folder is removed.
    ASSERT_TRUE(QDir::setCurrent(dir.path()));
    TDestinationEnv env = DefaultDestinationEnv();
    int status = -1;
    const QString text = DestinationStatus(Q("sub/dir"), status, env);
    const int64_t total = GetDiskTotalBytes(dir.path());
    QDir::setCurrent(saved);
    EXPECT_EQ(status, 0);
    ASSERT_GT(total, 0);
    // The total size is compared and not the free space, which other programs can change between
    // the two calls. "sub/dir" does not exist, so the figure has to come from the volume of the
    // current folder.
    EXPECT_TRUE(text.endsWith(Q(" free of ") + SizeStr(total) + Q(")"))) << text.toStdString();
}

TEST(Destinations, AccessChecksOfNetworkDestinations)
{
    const QString savedUser = CurrentUser;
    CurrentUser = Q("anna");
    {
        // A silent run never asks; it tries the connection with what it has.
        Machine m;
        QString path = Q("/mnt/nas/daily");
        EXPECT_TRUE(CheckDestinationAccess(Q("Backup"), Q("bob"), QString(), path, true, m.Env()));
        EXPECT_EQ(m.prompts->Asked(), 0);
        ASSERT_EQ(m.shares->connects.size(), 1u);
        EXPECT_EQ(m.shares->connects[0].path, Q("/mnt/nas/daily"));
        // Without a password bob's account cannot be used, so a silent run connects as the current
        // user, anna.
        EXPECT_EQ(m.shares->connects[0].user, Q("anna"));
        EXPECT_TRUE(m.shares->connects[0].noWriteTest);
        EXPECT_FALSE(m.shares->connects[0].interactive);
        // Any result other than 0 from the share service makes the check fail.
        m.shares->connectResult = 53;
        EXPECT_FALSE(CheckDestinationAccess(Q("Backup"), Q("bob"), QString(), path, true, m.Env()));
    }
    {
        // With a window the password is asked for and becomes the default account.
        Machine m;
        m.prompts->passwordAnswer = true;
        m.prompts->enteredPassword = Q("secret");
        QString path = Q("//nas/backup/daily");
        EXPECT_TRUE(CheckDestinationAccess(Q("Daily backup"), Q("bob"), QString(), path, false, m.Env()));
        ASSERT_EQ(m.prompts->passwordPrompts.size(), 1);
        EXPECT_EQ(m.prompts->passwordTitles[0], Q("Daily backup"));
        EXPECT_EQ(m.prompts->passwordPrompts[0],
                  Q("Network connection to \"//nas/backup/daily\" for user \"bob\" requires a password!"));
        // The account is stored before the connection is made, so the password just entered is the
        // one used. The title of the dialog is the task name that was passed in.
        EXPECT_EQ(m.shares->accounts, QStringList{Q("bob|secret")});
        ASSERT_EQ(m.shares->connects.size(), 1u);
        EXPECT_TRUE(m.shares->connects[0].interactive);
    }
    {
        // Cancel in the password dialog: no connection.
        Machine m;
        QString path = Q("/mnt/nas/daily");
        EXPECT_FALSE(CheckDestinationAccess(Q("Backup"), Q("bob"), QString(), path, false, m.Env()));
        EXPECT_EQ(m.prompts->passwordPrompts.size(), 1);
        EXPECT_TRUE(m.shares->connects.empty());
        EXPECT_TRUE(m.shares->accounts.isEmpty());
    }
    {
        // A password or no user: nothing to ask.
        Machine m;
        QString path = Q("/mnt/nas/daily");
        EXPECT_TRUE(CheckDestinationAccess(Q("Backup"), Q("bob"), Q("pw"), path, false, m.Env()));
        EXPECT_TRUE(CheckDestination(Q("Backup"), path, false, m.Env()));
        EXPECT_EQ(m.prompts->Asked(), 0);
        EXPECT_EQ(m.shares->connects.size(), 2u);
        // The stored account is the one the connection is made with.
        EXPECT_EQ(m.shares->accounts, QStringList{Q("bob|pw")});
    }
    {
        // A connected share text becomes the folder its files lie in; a
        // failed connection says why.
        Machine m;
        m.shares->localFolder = Q("/run/user/1000/gvfs/smb-share:server=nas,share=backup");
        QString path = Q("//nas/backup/daily");
        int error = -1;
        // The path is both input and output. After the connection "//nas/backup/daily" becomes
        // localFolder plus "/daily", and error goes from -1 to 0.
        EXPECT_TRUE(CheckDestinationAccess(Q("Backup"), Q("bob"), Q("pw"), path, true, m.Env(), &error));
        EXPECT_EQ(error, 0);
        EXPECT_EQ(path, Q("/run/user/1000/gvfs/smb-share:server=nas,share=backup/daily"));
        m.shares->connectResult = 1326;
        // Set again because the successful call replaced it. A failed connection leaves the share
        // text alone and hands the service's result to the caller.
        path = Q("//nas/backup/daily");
        EXPECT_FALSE(CheckDestinationAccess(Q("Backup"), Q("bob"), Q("wrong"), path, true, m.Env(), &error));
        EXPECT_EQ(error, 1326);
        EXPECT_EQ(path, Q("//nas/backup/daily"));
    }
    CurrentUser = savedUser;
}

// Destinations on the local tree or on a mounted medium are accepted without a connection attempt,
// and a label path is replaced by the folder it stands for.
TEST(Destinations, AccessChecksOfLocalAndRemovableDestinations)
{
    Machine m;
    QString path = Q(":Backup disk:/Daily");
    EXPECT_TRUE(CheckDestination(Q("Backup"), path, true, m.Env()));
    EXPECT_EQ(path, Q("/media/u/Backup disk/Daily"));
    path = Q("/home/u/bak");
    EXPECT_TRUE(CheckDestination(Q("Backup"), path, true, m.Env()));
    path = Q("/media/u/CDROM/x");
    EXPECT_TRUE(CheckDestination(Q("Backup"), path, true, m.Env()));
    EXPECT_TRUE(m.shares->connects.empty());

    // An unmounted volume stays unusable even when the reconnection says yes.
    m.shares->reconnectAnswer = true;
    path = Q("/media/u/Stick/x");
    EXPECT_FALSE(CheckDestination(Q("Backup"), path, true, m.Env()));
    EXPECT_EQ(m.shares->reconnects.size(), 1);
    // ... and usable when it brought the volume back.
    m.shares->onReconnect = [&m] { m.stickIn = true; };
    EXPECT_TRUE(CheckDestination(Q("Backup"), path, true, m.Env()));
    EXPECT_EQ(m.prompts->Asked(), 0);
}

// Runs each kind of path through both routines with fakes that would say yes to any question. The
// return values are ignored, since they differ by path; what counts is that nobody was asked and
// no connection was interactive.
TEST(Destinations, SilentChecksNeverPrompt)
{
    for (const char* p : {":Stick:/x", ":Backup disk:/x", "/media/u/Stick/x", "/mnt/nas/x", "//nas/backup", "/home/u",
                          "/backup/daily", "relative"}) {
        Machine m;
        m.prompts->retryAnswer = true;
        m.prompts->passwordAnswer = true;
        QString path = Q(p);
        CheckDestinationAccess(Q("Backup"), Q("bob"), QString(), path, true, m.Env());
        int status = 0;
        DestinationStatus(Q(p), status, m.Env());
        EXPECT_EQ(m.prompts->Asked(), 0) << p;
        for (const auto& c : m.shares->connects) EXPECT_FALSE(c.interactive) << p;
    }
    // A missing medium in a run with a window is asked for.
    Machine m;
    QString path = Q(":Stick:/x");
    EXPECT_FALSE(CheckDestination(Q("Backup"), path, false, m.Env()));
    EXPECT_EQ(m.prompts->retryMessages.size(), 1);

    // Without a display a check runs as a silent one.
    Machine headless;
    // CanAsk overrides the silent argument, which is false in both calls below. If it were
    // ignored, the stick search would not end, because retryAnswer stays true and the stick does
    // not appear.
    headless.prompts->canAsk = false;
    headless.prompts->retryAnswer = true;
    headless.prompts->passwordAnswer = true;
    path = Q(":Stick:/x");
    EXPECT_FALSE(CheckDestination(Q("Backup"), path, false, headless.Env()));
    path = Q("/mnt/nas/x");
    EXPECT_TRUE(CheckDestinationAccess(Q("Backup"), Q("bob"), QString(), path, false, headless.Env()));
    EXPECT_EQ(headless.prompts->Asked(), 0);
    ASSERT_EQ(headless.shares->connects.size(), 1u);
    EXPECT_FALSE(headless.shares->connects[0].interactive);
}

TEST(Destinations, DefaultShareServiceUsesMountedPathsOnly)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    TMountedShareService service;
    EXPECT_EQ(service.ConnectToShare(Q("//nas/backup"), Q("u"), true, false), int(ERROR_BAD_NETPATH));
    EXPECT_EQ(service.ConnectToShare(Q("smb://nas/backup"), Q("u"), true, false), int(ERROR_BAD_NETPATH));
    EXPECT_EQ(service.ConnectToShare(dir.path(), Q("u"), true, false), 0);
    EXPECT_EQ(service.ConnectToShare(dir.path(), Q("u"), false, false), 0);
    // The call before asked for a write test. The listing includes hidden entries to show that the
    // test file was removed again.
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty());
    EXPECT_FALSE(service.CanReconnectPath(dir.path()));
}

// The worker starts from its constructor and measures in its own thread, but its callback runs in
// the thread of the application object. The test therefore needs a QCoreApplication and has to
// process events.
TEST(Destinations, FreeSpaceWorker)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const QString& path : {Q("//nas/none"), dir.path()}) {
        int calls = 0;
        bool inCreator = false;
        TNetGetVolThread worker(path, [&](TNetGetVolThread* t) {
            ++calls;
            inCreator = QThread::currentThread() == QCoreApplication::instance()->thread();
            EXPECT_EQ(t->fPath, path);
        });
        ASSERT_TRUE(worker.wait(10000));
        // After wait() the callback may still be queued, and it runs when events are processed.
        // The loop stops at the first call and gives up after 100 rounds of at most 50 ms, about
        // five seconds.
        for (int i = 0; i < 100 && calls == 0; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        EXPECT_EQ(calls, 1) << path.toStdString();
        EXPECT_TRUE(inCreator);
        if (path.startsWith(Q("//"))) {
            // A failed measurement leaves both sizes at 0, so callers have to check fSuccess to
            // tell it from a full disk.
            EXPECT_FALSE(worker.fSuccess);
            EXPECT_EQ(worker.nFree, 0);
            EXPECT_EQ(worker.nTotal, 0);
        } else {
            EXPECT_TRUE(worker.fSuccess);
            EXPECT_GT(worker.nTotal, 0);
            EXPECT_LE(worker.nFree, worker.nTotal);
        }
    }
}
