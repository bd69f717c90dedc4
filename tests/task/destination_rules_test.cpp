// The rules between destination, layout, backup mode and file processing:
// what the editor enables and shows for a task, and what a choice changes
// besides the value chosen.
#include "task/destination_rules.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <functional>

using namespace corvasta;

namespace {

// The local tree and a stick mounted at /media/stick.
class StickDrives : public TDriveQuery {
public:
    // The slash added to the path makes the mount point itself match, while a sibling such as
    // /media/stick2 still belongs to the root. A path that does not start with a slash has no
    // drive and gives a null string.
    QString DriveRoot(const QString& path) const override
    {
        if ((path + QLatin1Char('/')).startsWith(QLatin1String("/media/stick/"))) return QStringLiteral("/media/stick/");
        return path.startsWith(QLatin1Char('/')) ? QStringLiteral("/") : QString();
    }
    QString ResolveVolumePath(const QString& path) const override { return path; }
    // Everything below /media/ counts as exFAT and any other path as ext4, without asking the real
    // system.
    TFileSystem FileSystem(const QString& path) const override
    {
        return path.startsWith(QLatin1String("/media/")) ? fsExtFat : fsExt4;
    }
};

const StickDrives Stick;

// Builds a task with a backup folder and, unless told otherwise, one source on the root drive. The
// layout comes as an int so that the tables below can keep it in an int field.
TTaskSettings TaskTo(int destMode, std::initializer_list<const char*> sources = {"/home/u/docs"})
{
    TTaskSettings t;
    t.DestMode = static_cast<TDestMode>(destMode);
    t.Destination = QStringLiteral("/backup");
    for (const char* s : sources) {
        TExtensionList e;
        e.SPath = e.VPath = QString::fromLatin1(s);
        t.Sources.push_back(e);
    }
    return t;
}

// Fills in the kind of destination alone; the other inputs keep their defaults, and the rows about
// snapshots set them themselves.
TModeInputs On(TFileSystem target)
{
    TModeInputs in;
    in.TargetType = target;
    return in;
}

}  // namespace

// Each row starts from a fresh one-source task in the dmDrives layout, writes raw fields without
// the Choose functions, and checks the derived controls. The fields may thus hold combinations
// that no setter has tidied up.
TEST(DestinationRules, ControlStateFollowsTheTask)
{
    const struct {
        const char* what;
        std::function<void(TTaskSettings&)> set;
        TModeInputs inputs;
        std::function<void(const TModeControls&)> expect;
    } cases[] = {
        {"update of separate files offers the archive bit and the comparison", [](TTaskSettings&) {}, On(fsExt4),
         [](const TModeControls& c) {
             EXPECT_EQ(c.BackupMode, bmUpdate);
             EXPECT_TRUE(c.BuModeCB.Enabled);
             EXPECT_TRUE(c.UseArchivCB.Enabled && c.ResArchivCB.Enabled);
             // Enabled and visible are separate answers: Reset is enabled here but stays hidden
             // until the archive bit is used.
             EXPECT_FALSE(c.ResArchivCB.Visible);
             EXPECT_TRUE(c.btnCompare.Visible && c.cbArchFile.Visible);
             EXPECT_FALSE(c.pnZip.Visible);
         }},
        {"using the archive bit shows Reset and hides the comparison",
         [](TTaskSettings& t) { t.UseArch = true; }, On(fsExt4),
         [](const TModeControls& c) {
             EXPECT_TRUE(c.ResArchivCB.Visible);
             EXPECT_FALSE(c.btnCompare.Visible);
         }},
        {"incremental holds both archive-bit boxes",
         [](TTaskSettings& t) { t.ClearDest = t.UseArch = t.ArchBit = true; }, On(fsExt4),
         [](const TModeControls& c) {
             // The mode is worked out from three flags. With none set it is an update; ClearDest
             // with ArchBit is full, ClearDest with UseArch is differential, and all three
             // together are incremental. The table in BackupModeSetsTheArchiveBitOptions sets the
             // same flags the other way round.
             EXPECT_EQ(c.BackupMode, bmIncremental);
             EXPECT_FALSE(c.UseArchivCB.Enabled || c.ResArchivCB.Enabled);
             EXPECT_TRUE(c.ResArchivCB.Visible);
             EXPECT_FALSE(c.cbArchFile.Visible || c.btnCompare.Visible);
         }},
        {"a cleared destination without archive-bit option is an update",
         [](TTaskSettings& t) { t.ClearDest = true; }, On(fsExt4),
         [](const TModeControls& c) { EXPECT_EQ(c.BackupMode, bmUpdate); }},
        {"zip archives are always made anew",
         [](TTaskSettings& t) { t.DestMode = dmOneZip; }, On(fsExt4),
         [](const TModeControls& c) {
             EXPECT_TRUE(c.ZipPage);
             // The flags are all unset here, which means an update for separate files, yet the zip
             // layout reports bmFull.
             EXPECT_EQ(c.BackupMode, bmFull);
             EXPECT_FALSE(c.BuModeCB.Enabled);
             EXPECT_FALSE(c.cbCreationTime.Enabled || c.cbCopyPerms.Enabled || c.cbAltStreams.Enabled);
             EXPECT_TRUE(c.pnZip.Visible && c.ZipNameEdit.Enabled);
             EXPECT_FALSE(c.laDrvId.Visible || c.cbArchFile.Visible);
         }},
        {"the drive identifier belongs to the layouts that separate drives",
         [](TTaskSettings& t) { t.DestMode = dmZipDir; }, On(fsExt4),
         [](const TModeControls& c) { EXPECT_TRUE(c.laDrvId.Visible); }},
        {"the root-directory layout names its archives itself",
         [](TTaskSettings& t) { t.DestMode = dmZipRoot; }, On(fsExt4),
         [](const TModeControls& c) {
             EXPECT_TRUE(c.RootZipName);
             EXPECT_FALSE(c.ZipNameEdit.Enabled);
             EXPECT_TRUE(c.PhZipBtn.Enabled);
         }},
        {"one folder for two sources can only be updated",
         [](TTaskSettings& t) {
             t.DestMode = dmOneDir;
             t.ClearDest = t.ArchBit = true;
             // The same source entered again is enough: sources are counted, not compared. With
             // one source these flags would mean a full backup.
             t.Sources.push_back(t.Sources.front());
         },
         On(fsExt4),
         [](const TModeControls& c) {
             EXPECT_EQ(c.BackupMode, bmUpdate);
             EXPECT_FALSE(c.BuModeCB.Enabled);
         }},
        {"exFAT keeps neither permissions nor streams",
         [](TTaskSettings&) {}, On(fsExtFat),
         [](const TModeControls& c) {
             EXPECT_FALSE(c.cbCopyPerms.Enabled || c.cbCopySummary.Enabled || c.cbAltStreams.Enabled);
             EXPECT_TRUE(c.cbCreationTime.Enabled);
         }},
        {"a destination that is away restricts nothing", [](TTaskSettings&) {}, On(fsNotAvail),
         [](const TModeControls& c) {
             EXPECT_TRUE(c.cbCopyPerms.Enabled && c.cbCopySummary.Enabled && c.cbAltStreams.Enabled);
             // No file here has a document summary: the option is never offered.
             EXPECT_FALSE(c.cbCopySummary.Visible);
         }},
        {"an FTP server gets no file attributes but checks and tidies",
         [](TTaskSettings& t) { t.FtpBackup = true; }, On(fsExt4),
         [](const TModeControls& c) {
             // The target type passed in is ext4, yet the attributes are off: FtpBackup outweighs
             // the file system.
             EXPECT_TRUE(c.FtpPage);
             EXPECT_FALSE(c.cbCreationTime.Enabled || c.cbCopyPerms.Enabled || c.cbCopySummary.Enabled);
             EXPECT_TRUE(c.cbVerify.Enabled && c.cbDelDir.Enabled && c.cbSourceDelete.Enabled);
         }},
        {"compressed copies carry no streams",
         [](TTaskSettings& t) { t.Compress = true; }, On(fsExt4),
         [](const TModeControls& c) {
             EXPECT_FALSE(c.cbAltStreams.Enabled || c.cbCopySummary.Enabled);
             EXPECT_TRUE(c.cbZipCompress.Visible && c.NoCompList.Visible);
         }},
        {"an encrypted zip archive is compressed without choice",
         [](TTaskSettings& t) {
             t.DestMode = dmOneZip;
             t.Encrypt = 3;
         },
         On(fsExt4),
         [](const TModeControls& c) {
             EXPECT_FALSE(c.cbCompress.Enabled);
             EXPECT_TRUE(c.pnZipEnc.Visible && c.cbEncNames.Enabled && c.cbFixPwd.Enabled);
             EXPECT_FALSE(c.btnCryptPassword.Enabled);
         }},
        {"a copy compressed as zip is not encrypted again",
         [](TTaskSettings& t) {
             t.Compress = t.CompressAsZip = true;
             t.Encrypt = 1;
             t.FixPassword = true;
         },
         On(fsExt4),
         [](const TModeControls& c) {
             EXPECT_FALSE(c.cbCompress.Enabled || c.cbEncNames.Enabled);
             EXPECT_TRUE(c.btnCryptPassword.Enabled);
         }},
        {"the document summary holds encryption off",
         [](TTaskSettings& t) { t.CopySummary = true; }, On(fsExt4),
         [](const TModeControls& c) { EXPECT_FALSE(c.cbEncrypt.Enabled); }},
        {"snapshots come from one btrfs volume and keep the sources",
         [](TTaskSettings& t) { t.UseVss = true; },
         [] {
             // The lambda runs at once and builds the inputs in place. The next row keeps the
             // single source volume and changes its type to ext4, which is enough to take the
             // snapshot option away.
             TModeInputs in = On(fsExt4);
             in.SingleSourceVolume = true;
             in.SourceType = fsBTRFS;
             return in;
         }(),
         [](const TModeControls& c) {
             EXPECT_TRUE(c.cbUseVss.Enabled);
             EXPECT_FALSE(c.cbSourceDelete.Enabled);
         }},
        {"no snapshots of an ext4 source", [](TTaskSettings&) {},
         [] {
             TModeInputs in = On(fsExt4);
             in.SingleSourceVolume = true;
             in.SourceType = fsExt4;
             return in;
         }(),
         [](const TModeControls& c) { EXPECT_FALSE(c.cbUseVss.Enabled); }},
        {"synchronisation of an updated layout", [](TTaskSettings& t) { t.SyncMode = syAll; }, On(fsExt4),
         [](const TModeControls& c) {
             EXPECT_TRUE(c.gbSync.Enabled && c.gbSecure.Enabled && c.KeepSyncCB.Enabled && c.rbSyncBefore.Enabled);
             // The trash is offered for this ext4 destination; the two rows after it take it away,
             // once by a destination that is away and once by SyncFiles.
             EXPECT_TRUE(c.cbSyncRecycle.Enabled && c.cbFollowJunction.Enabled && c.cbNoAttributes.Visible);
         }},
        {"no trash where the destination is away",
         [](TTaskSettings& t) { t.SyncMode = syAll; }, On(fsNotAvail),
         [](const TModeControls& c) { EXPECT_FALSE(c.cbSyncRecycle.Enabled); }},
        {"security copies of replaced files leave no room for the trash",
         [](TTaskSettings& t) {
             t.SyncMode = syAll;
             t.SyncFiles = true;
         },
         On(fsExt4),
         [](const TModeControls& c) {
             EXPECT_FALSE(c.cbSyncRecycle.Enabled);
             EXPECT_TRUE(c.SyncNameBtn.Enabled);
         }},
        {"a full backup cannot be synchronised", [](TTaskSettings& t) { t.ClearDest = t.ArchBit = true; }, On(fsExt4),
         [](const TModeControls& c) { EXPECT_FALSE(c.gbSync.Enabled || c.KeepBakCB.Enabled); }},
        {"one unsplit local archive keeps its old copy", [](TTaskSettings& t) { t.DestMode = dmOneZip; }, On(fsExt4),
         [](const TModeControls& c) {
             EXPECT_TRUE(c.KeepBakCB.Enabled);
             EXPECT_FALSE(c.gbSync.Enabled || c.cbFollowJunction.Enabled || c.cbNoAttributes.Visible);
         }},
        {"a split archive does not", [](TTaskSettings& t) {
             t.DestMode = dmOneZip;
             // 1 << 20 is 1 MiB per part. A size of 0 stands for unlimited, as the ZipSizeText
             // test shows, and leaves the archive in one piece.
             t.ZipSize = 1 << 20;
         },
         On(fsExt4), [](const TModeControls& c) { EXPECT_FALSE(c.KeepBakCB.Enabled); }},
        {"an FTP server has no illegal-character rules of its own here",
         [](TTaskSettings& t) { t.FtpBackup = true; }, On(fsNotAvail),
         [](const TModeControls& c) { EXPECT_FALSE(c.gbReplMode.Visible || c.cbFollowJunction.Enabled); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TTaskSettings t = TaskTo(dmDrives);
        c.set(t);
        c.expect(DeriveControlState(t, c.inputs));
    }
}

TEST(DestinationRules, PreviewOfTheSelection)
{
    const struct {
        int destMode;
        bool use, only, clear, shown;
    } cases[] = {
        {dmDrives, false, false, false, false}, {dmDrives, true, false, false, false},
        {dmDrives, true, true, false, true},    {dmDrives, true, false, true, true},
        {dmDrives, false, true, true, false},   {dmOneZip, false, false, false, true},
    };
    // For separate files the preview is shown when UseArch is set together with OnlyArch or
    // ClearDest; OnlyArch and ClearDest without UseArch are not enough. The one-zip layout shows
    // it with all three unset.
    for (const auto& c : cases) {
        TTaskSettings t = TaskTo(c.destMode);
        t.UseArch = c.use;
        t.OnlyArch = c.only;
        t.ClearDest = c.clear;
        EXPECT_EQ(DeriveControlState(t, On(fsExt4)).PreviewItems, c.shown)
            << c.destMode << c.use << c.only << c.clear;
    }
}

TEST(DestinationRules, BackupModeSetsTheArchiveBitOptions)
{
    const struct {
        int index;
        bool use, reset, clear;
    } cases[] = {
        {bmUpdate, false, false, false},
        {bmFull, false, true, true},
        {bmDifferential, true, false, true},
        {bmIncremental, true, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.index);
        TTaskSettings t = TaskTo(dmDrives);
        // Both are set beforehand so that the call has something to undo. With bmFull, for
        // example, it has to switch synchronisation off and clear OnlyArch; with bmDifferential
        // OnlyArch survives because UseArch is set.
        t.SyncMode = syAll;
        t.OnlyArch = true;
        ChooseBackupMode(t, c.index, On(fsExt4));
        EXPECT_EQ(t.UseArch, c.use);
        EXPECT_EQ(t.ArchBit, c.reset);
        EXPECT_EQ(t.ClearDest, c.clear);
        // Reads the mode back from the flags, so the table shows that choosing and showing are
        // inverse for these four modes.
        EXPECT_EQ(ShownBackupMode(t), c.index);
        // A destination filled anew cannot be synchronised; files picked by
        // their archive bit need the bit used.
        EXPECT_EQ(t.SyncMode, c.clear ? syOff : syAll);
        EXPECT_EQ(t.OnlyArch, c.use);
    }

    // Back to "Update" after "Incremental": both boxes free and clear,
    // "Reset" hidden, the comparison offered.
    TTaskSettings t = TaskTo(dmDrives);
    ChooseBackupMode(t, bmIncremental, On(fsExt4));
    ChooseBackupMode(t, bmUpdate, On(fsExt4));
    const TModeControls c = DeriveControlState(t, On(fsExt4));
    EXPECT_FALSE(t.UseArch || t.ArchBit || t.ClearDest);
    EXPECT_TRUE(c.UseArchivCB.Enabled && c.ResArchivCB.Enabled);
    EXPECT_FALSE(c.ResArchivCB.Visible);
    EXPECT_TRUE(c.btnCompare.Visible);

    // Unchecking "Use" takes "Reset" and "Only files with archive bit set" along.
    t = TaskTo(dmDrives);
    t.UseArch = t.ArchBit = t.OnlyArch = true;
    SetUseArchiveBit(t, false, On(fsExt4));
    EXPECT_FALSE(t.ArchBit || t.OnlyArch);

    // A zip layout has no list to choose from.
    t = TaskTo(dmOneZip);
    ChooseBackupMode(t, bmIncremental, On(fsExt4));
    EXPECT_FALSE(t.UseArch || t.ArchBit);
}

TEST(DestinationRules, LayoutChoiceFallsBackAndSwitchesOffWhatItCannotHave)
{
    // Sources on two drives need a layout that keeps drives apart.
    for (const int chosen : {int(dmOrigin), int(dmOneZip)}) {
        // The second source lies on the stick, which Stick reports as a drive of its own, so
        // neither dmOrigin nor dmOneZip fits.
        TTaskSettings t = TaskTo(dmDrives, {"/home/u/docs", "/media/stick/photos"});
        QString error;
        ChooseDestMode(t, chosen, On(fsExt4), Stick, &error);
        // The fallback stays in its family: separate files go to dmDrives, zip archives to
        // dmZipDir. The message is filled in although the task ends up with a layout it can have,
        // so the caller can tell the user about the change.
        EXPECT_EQ(t.DestMode, chosen == dmOrigin ? dmDrives : dmZipDir);
        EXPECT_FALSE(error.isEmpty());
    }

    // Two sources into one folder: no synchronisation, only "Update".
    TTaskSettings t = TaskTo(dmDrives, {"/home/u/docs", "/home/u/music"});
    t.SyncMode = syAll;
    t.ClearDest = t.ArchBit = true;
    QString error;
    ChooseDestMode(t, dmOneDir, On(fsExt4), Stick, &error);
    // Both sources are on the root drive here, so the layout itself is accepted and the error
    // stays empty.
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();
    EXPECT_EQ(t.DestMode, dmOneDir);
    EXPECT_EQ(t.SyncMode, syOff);
    EXPECT_FALSE(t.ClearDest);
    EXPECT_FALSE(DeriveControlState(t, On(fsExt4)).BuModeCB.Enabled);

    // Zip archives: no security copies, no junction paths, no copy compressed as zip.
    t = TaskTo(dmDrives);
    t.BakFiles = t.SyncFiles = t.FollowJunctions = true;
    t.Compress = t.CompressAsZip = true;
    t.SyncMode = syAll;
    ChooseDestMode(t, dmOneZip, On(fsExt4), Stick);
    EXPECT_FALSE(t.BakFiles || t.SyncFiles || t.FollowJunctions || t.CompressAsZip);
    EXPECT_EQ(t.SyncMode, syOff);
    EXPECT_TRUE(t.Compress);
    // ... but the zip layout that separates drives follows junction paths.
    t = TaskTo(dmDrives);
    t.FollowJunctions = true;
    ChooseDestMode(t, dmZipDir, On(fsExt4), Stick);
    EXPECT_TRUE(t.FollowJunctions);
}

TEST(DestinationRules, RootDirectoryLayoutKeepsTheTypedZipName)
{
    TTaskSettings t = TaskTo(dmOneZip);
    t.ZipName = QStringLiteral("Daily");
    // The typed name is moved aside: dmZipRoot shows what it would show for an empty name, and
    // ZipDefault holds Daily until dmOneZip is chosen again, which puts it back into ZipName.
    ChooseDestMode(t, dmZipRoot, On(fsExt4), Stick);
    EXPECT_EQ(ZipNameToEdit(t.DestMode, t.ZipName), ZipNameToEdit(dmZipRoot, QString()));
    EXPECT_EQ(t.ZipDefault, QStringLiteral("Daily"));
    ChooseDestMode(t, dmOneZip, On(fsExt4), Stick);
    EXPECT_EQ(t.ZipName, QStringLiteral("Daily"));
}

TEST(DestinationRules, ForcedValuesFollowTheDestination)
{
    TTaskSettings t = TaskTo(dmDrives);
    t.CopyPermissions = t.CopySummary = t.CopyAltStreams = true;
    // The copy keeps the two destinations apart: one task meets fsNotAvail and keeps its options,
    // the other meets exFAT and loses them.
    TTaskSettings away = t;
    ApplyForcedValues(away, On(fsNotAvail));
    EXPECT_TRUE(away.CopyPermissions && away.CopySummary && away.CopyAltStreams);
    ApplyForcedValues(t, On(fsExtFat));
    EXPECT_FALSE(t.CopyPermissions || t.CopySummary || t.CopyAltStreams);

    // The trash of a destination that is away stays chosen; a destination
    // without one loses it.
    t = TaskTo(dmDrives);
    t.SyncMode = syAll;
    t.UseRecycler = true;
    // The order of the two calls matters: the first has to leave UseRecycler set, or the second
    // would prove nothing.
    ApplyForcedValues(t, On(fsNotAvail));
    EXPECT_TRUE(t.UseRecycler);
    ApplyForcedValues(t, On(fsExtFat));
    EXPECT_FALSE(t.UseRecycler);

    // Encryption switched on for a zip archive turns compression on; on an
    // FTP server of compressed copies the sizes are no longer compared.
    t = TaskTo(dmOneZip);
    t.Compress = false;
    SetEncryption(t, 3, On(fsExt4));
    EXPECT_EQ(t.Encrypt, 3);
    EXPECT_TRUE(t.Compress);
    t = TaskTo(dmDrives);
    t.FtpBackup = true;
    t.Compress = true;
    t.CompareMode = cmSizeOnly;
    // fsNotAvail is what ModeInputsFor reports for an FTP task, as the last test shows. The call
    // replaces cmSizeOnly with cmNewer.
    SetEncryption(t, 1, On(fsNotAvail));
    EXPECT_EQ(t.CompareMode, cmNewer);
    // Off again: no fixed password and no encrypted names are kept.
    t = TaskTo(dmOneZip);
    t.Encrypt = 2;
    t.FixPassword = t.EncryptFilenames = true;
    SetEncryption(t, 0, On(fsExt4));
    EXPECT_FALSE(t.FixPassword || t.EncryptFilenames);
}

TEST(DestinationRules, ZipSizeText)
{
    const struct {
        const char* text;
        bool ok;
        int64_t size;
    } cases[] = {
        {"64 KiB", true, 65536},       {"65535", false, 0},         {"64 kB", false, 0},
        {"650 MiB", true, 681574400},  {"2 GiB", true, 2147483648}, {"unlimited", true, 0},
        {"UNLIMITED", true, 0},        {"lots", false, 0},          {"", false, 0},
        {"100000 B", true, 100000},
    };
    // 64 KiB is 64 * 1024 = 65536 and just reaches the lower limit; 65535 is refused, and 64 kB,
    // 64000 bytes by the decimal unit, falls short as well. 2 GiB is 2147483648, one more than a
    // signed 32-bit number holds, hence int64_t.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        TTaskSettings t;
        // The odd start value shows that the size is written in every case. A refused text leaves
        // 0, the same number as unlimited, so only the return value tells the two apart.
        t.ZipSize = 12345678;
        EXPECT_EQ(SetZipSizeText(t, QString::fromLatin1(c.text)), c.ok);
        EXPECT_EQ(t.ZipSize, c.size);
    }
    // What the box shows reads back as the same size.
    for (const int64_t size : {int64_t(0), int64_t(65536), int64_t(100000), int64_t(681574400), int64_t(3) << 30}) {
        // 100000 is not a whole number of KiB, so its text must not be rounded to a larger unit; 3
        // << 30 is 3221225472, past a signed 32-bit number.
        TTaskSettings t;
        ASSERT_TRUE(SetZipSizeText(t, ZipSizeText(size))) << ZipSizeText(size).toStdString();
        EXPECT_EQ(t.ZipSize, size);
    }
    EXPECT_EQ(ZipSizeItems().size(), 6);
}

TEST(DestinationRules, BufferSizeFollowsTheKindOfDestination)
{
    TQxSettings settings;
    // The two defaults are 4194304 bytes for local copies and 262144 for a server; they have to
    // differ, or the switch could not be seen.
    settings.CopySettings.BufferSize = 4 << 20;
    settings.CopySettings.FTPBufferSize = 256 << 10;
    const struct {
        bool from, to;
        int before, after;
    } cases[] = {
        {false, true, 4 << 20, 256 << 10},  // the local default becomes the server's
        {true, false, 256 << 10, 4 << 20},  // and back
        {false, true, 1 << 20, 1 << 20},    // a size of its own stays
        {true, true, 4 << 20, 4 << 20},     // no switch, no change
    };
    for (const auto& c : cases) {
        TTaskSettings t;
        t.FtpBackup = c.from;
        t.BufferSize = c.before;
        // A size is replaced when it equals the default of the kind being left. Switching to a
        // server with 4194304 gives 262144, while 1048576 matches neither default and is kept.
        // With no change of kind the size is left alone.
        SwitchDestination(t, c.to, settings);
        EXPECT_EQ(t.FtpBackup, c.to);
        EXPECT_EQ(t.BufferSize, c.after) << c.from << c.to << c.before;
    }
}

TEST(DestinationRules, DriveIdHoldsOneQuestionMark)
{
    // A missing question mark is added at the end; one already inside the text stays where it is.
    EXPECT_EQ(NormalizedDriveId(QStringLiteral("Drv")), QStringLiteral("Drv?"));
    EXPECT_EQ(NormalizedDriveId(QStringLiteral("D?x")), QStringLiteral("D?x"));
}

TEST(DestinationRules, InputsOfTheRunningSystem)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    TTaskSettings t = TaskTo(dmDrives, {});
    t.Destination = dir.path();
    TExtensionList source;
    source.SPath = source.VPath = dir.path();
    t.Sources.push_back(source);
    // Asks the running system, where the other tests use the fixed answers of Stick.
    const TVolumeDriveQuery live;
    const TModeInputs in = ModeInputsFor(t, live);
    EXPECT_NE(in.TargetType, fsNotAvail);
    EXPECT_TRUE(in.SingleSourceVolume);
    // Source and destination are the same temporary folder, so both types must agree whatever file
    // system the machine uses; naming a fixed type would tie the test to one setup.
    EXPECT_EQ(in.SourceType, in.TargetType);
    t.FtpBackup = true;
    // Destination still names the existing local folder, but with FtpBackup set its file system no
    // longer decides the answer.
    EXPECT_EQ(ModeInputsFor(t, live).TargetType, fsNotAvail);
}
