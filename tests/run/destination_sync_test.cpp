// Synchronisation of local destinations with their sources, in runs of the
// headless engine and on its own.
#include "run/run_fixture.h"

#include "foundation/deletion_guard.h"
#include "foundation/destinations.h"
#include "run/destination_sync.h"
#include "task/sec_copy_settings.h"
#include "support/env_override.h"

#include <QDir>
#include <QDirIterator>

#include <fcntl.h>
#include <stdio.h>

namespace corvasta::testing {
namespace {

// Most tests here run a task once to build the backup, change src or dst, then run it again and
// compare what DestEntries lists with what should be left.
class SyncTest : public RunFixture {
protected:
    // dmOneDir puts the source's content straight into dst, so the expected names carry no source
    // folder. Both sets of security copy settings get their defaults, so a test only has to turn
    // BakFiles or SyncFiles on.
    TTaskSettings Task(TSyncMode mode = syAll)
    {
        TTaskSettings t = NewTask(dmOneDir);
        t.SyncMode = mode;
        SetDefaultBakSec(t.BakSec);
        SetDefaultSyncSec(t.SyncSec);
        return t;
    }
    // Names are relative to dst, hidden ones and folders included: /r/dst/sub/b.txt becomes
    // sub/b.txt. QDirIterator promises no order, hence the sort. Links to folders are listed but
    // not entered.
    QStringList DestEntries() const
    {
        QStringList r;
        QDirIterator it(dst, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
        while (it.hasNext()) r << it.next().mid(dst.size() + 1);
        r.sort();
        return r;
    }
    void Remove(const QString& rel) const
    {
        const QString p = src + QLatin1Char('/') + rel;
        if (QFileInfo(p).isDir()) QDir(p).removeRecursively();
        else QFile::remove(p);
    }
    void Put(const QString& rel, const QByteArray& data = "x") const
    {
        const QString p = dst + QLatin1Char('/') + rel;
        QDir().mkpath(QFileInfo(p).path());
        WriteBytes(p, data);
    }
    // Every change dates its file 100 seconds after the one before, 1700000100 for the first and
    // 1700000200 for the second. "v1" and "v2" have the same size, so the time has to show the
    // change.
    int version_ = 0;
    // New content with a newer time.
    void Change(const QString& rel, const QByteArray& data) { MakeFile(rel, data, 1700000000 + ++version_ * 100); }
};

TEST_F(SyncTest, WhatWasDeletedAtTheSourceGoesFromTheDestination)
{
    MakeFile(QStringLiteral("a.txt"), "a");
    MakeFile(QStringLiteral("sub/b.txt"), "b");
    MakeFile(QStringLiteral("old/c.txt"), "c");
    MakeFile(QStringLiteral("old/deeper/d.txt"), "d");
    const TTaskSettings task = Task();
    ASSERT_EQ(Run(task).ExitCode, 0) << LogText().toStdString();

    Remove(QStringLiteral("sub/b.txt"));
    Remove(QStringLiteral("old"));
    // Neither of these two files has a source, yet both must stay: they bear names the program
    // uses itself, which the synchronisation does not take for leftovers.
    Put(QStringLiteral("$TimeStamp.qxu"));
    Put(QStringLiteral("linked.qxlink"));
    ClearLog();
    const TRunOutcome o = Run(task);
    EXPECT_EQ(o.ExitCode, 0) << LogText().toStdString();
    // Files are counted, not folders: sub/b.txt, old/c.txt and old/deeper/d.txt make three,
    // although old and old/deeper go as well.
    EXPECT_EQ(o.Counters.SyncDeleted, 3);
    EXPECT_EQ(DestEntries(), (QStringList{QStringLiteral("$TimeStamp.qxu"), QStringLiteral("a.txt"),
                                          QStringLiteral("linked.qxlink"), QStringLiteral("sub")}))
        << "an emptied folder stays without EmptyDirs";
    EXPECT_TRUE(LogText().contains(QStringLiteral("Directory was deleted")));
    EXPECT_TRUE(LogText().contains(QStringLiteral("=> Status: 3 files deleted"))) << LogText().toStdString();

    // With EmptyDirs the emptied folder goes too.
    TTaskSettings empty = task;
    empty.EmptyDirs = true;
    ASSERT_EQ(Run(empty).ExitCode, 0) << LogText().toStdString();
    EXPECT_FALSE(Exists(dst + QLatin1String("/sub")));

    // A link in the destination goes itself; what it points to is none of
    // the backup's business.
    const QString outside = root + QLatin1String("/outside");
    QDir().mkpath(outside);
    WriteBytes(outside + QLatin1String("/keep.txt"), "keep");
    // One link leads to a folder and one to a file. Reading keep.txt afterwards shows that the
    // removal did not go through either of them.
    ASSERT_TRUE(QFile::link(outside, dst + QLatin1String("/linked")));
    ASSERT_TRUE(QFile::link(outside + QLatin1String("/keep.txt"), dst + QLatin1String("/linked.txt")));
    ASSERT_EQ(Run(task).ExitCode, 0) << LogText().toStdString();
    EXPECT_FALSE(QFileInfo(dst + QLatin1String("/linked")).isSymLink());
    EXPECT_FALSE(QFileInfo(dst + QLatin1String("/linked.txt")).isSymLink());
    EXPECT_EQ(ReadBytes(outside + QLatin1String("/keep.txt")), QByteArray("keep"));
}

TEST_F(SyncTest, ARealFileNamedLikeASecurityCopyIsKept)
{
    for (const bool compress : {false, true}) {
        QDir(src).removeRecursively();
        QDir(dst).removeRecursively();
        const QString gz = compress ? QStringLiteral(".gz") : QString();
        // database.bak looks like a security copy but has a source of the same name, and that
        // decides. notes.bak below has neither a source of its name nor a file it could be the
        // security copy of, so it is the one deletion.
        MakeFile(QStringLiteral("database.bak"), "real");
        Change(QStringLiteral("report.txt"), "v1");
        TTaskSettings task = Task();
        // BakFiles keeps the former copy when v2 replaces v1: it becomes report.bak.txt, and with
        // compression .gz stays last, as in report.bak.txt.gz.
        task.BakFiles = true;
        task.Compress = compress;
        ASSERT_EQ(Run(task).ExitCode, 0) << LogText().toStdString();
        Change(QStringLiteral("report.txt"), "v2");
        Put(QStringLiteral("notes.bak") + gz, "no source of any name");
        ClearLog();
        TRunOutcome o = Run(task);
        ASSERT_EQ(o.ExitCode, 0) << LogText().toStdString();
        EXPECT_EQ(DestEntries(), (QStringList{QStringLiteral("database.bak") + gz,
                                              QStringLiteral("report.bak.txt") + gz,
                                              QStringLiteral("report.txt") + gz}))
            << compress;
        EXPECT_EQ(o.Counters.SyncDeleted, 1) << compress;

        // Once its file is gone at the source, its security copy goes with it.
        Remove(QStringLiteral("report.txt"));
        o = Run(task);
        ASSERT_EQ(o.ExitCode, 0) << LogText().toStdString();
        EXPECT_EQ(DestEntries(), QStringList{QStringLiteral("database.bak") + gz}) << compress;
    }
}

TEST_F(SyncTest, SecurityCopiesOfTheSynchronisationKeepWhatIsRemoved)
{
    MakeFile(QStringLiteral("report.txt"), "r");
    MakeFile(QStringLiteral("old/c.txt"), "c");
    TTaskSettings task = Task();
    // With SyncFiles what would be deleted is renamed: a file gets .sync before its extension, a
    // folder an underscore in front, with its content unchanged. These still count as deleted, so
    // report.txt and old/c.txt make 2.
    task.SyncFiles = true;
    ASSERT_EQ(Run(task).ExitCode, 0);
    Remove(QStringLiteral("report.txt"));
    Remove(QStringLiteral("old"));
    ClearLog();
    TRunOutcome o = Run(task);
    ASSERT_EQ(o.ExitCode, 0) << LogText().toStdString();
    const QStringList kept{QStringLiteral("_old"), QStringLiteral("_old/c.txt"), QStringLiteral("report.sync.txt")};
    EXPECT_EQ(DestEntries(), kept);
    EXPECT_EQ(o.Counters.SyncDeleted, 2);
    // A second synchronisation leaves the copies alone.
    o = Run(task);
    ASSERT_EQ(o.ExitCode, 0) << LogText().toStdString();
    // The security copies have no source either, so they must be recognised for what they are;
    // otherwise each run would rename them again.
    EXPECT_EQ(DestEntries(), kept);
    EXPECT_EQ(o.Counters.SyncDeleted, 0);

    // In a security folder of their own.
    QDir(dst).removeRecursively();
    MakeFile(QStringLiteral("report.txt"), "r");
    // sdSubDir collects the security copies in _sync below the destination; the file still gets
    // its new name there.
    task.SyncSec.DirMode = sdSubDir;
    ASSERT_EQ(Run(task).ExitCode, 0);
    Remove(QStringLiteral("report.txt"));
    ASSERT_EQ(Run(task).ExitCode, 0) << LogText().toStdString();
    EXPECT_EQ(DestEntries(), (QStringList{QStringLiteral("_sync"), QStringLiteral("_sync/report.sync.txt")}));
}

TEST_F(SyncTest, WithTheTrashNothingIsDeletedForGood)
{
    // The freedesktop trash lies in $XDG_DATA_HOME/Trash, so this keeps the test out of the user's
    // own trash and lets it look into Trash/files.
    const EnvOverride home("XDG_DATA_HOME", root + QLatin1String("/xdg"));
    MakeFile(QStringLiteral("a.txt"), "a");
    MakeFile(QStringLiteral("gone.txt"), "gone");
    MakeFile(QStringLiteral("old/c.txt"), "c");
    TTaskSettings task = Task();
    task.UseRecycler = true;
    ASSERT_EQ(Run(task).ExitCode, 0);
    Remove(QStringLiteral("gone.txt"));
    Remove(QStringLiteral("old"));
    ClearLog();
    TRunOutcome o = Run(task);
    ASSERT_EQ(o.ExitCode, 0) << LogText().toStdString();
    EXPECT_EQ(DestEntries(), QStringList{QStringLiteral("a.txt")});
    EXPECT_EQ(ReadBytes(root + QLatin1String("/xdg/Trash/files/gone.txt")), QByteArray("gone"));
    // The folder goes to the trash as one entry, so its file is found below the folder's name
    // there.
    EXPECT_EQ(ReadBytes(root + QLatin1String("/xdg/Trash/files/old/c.txt")), QByteArray("c"));
    EXPECT_TRUE(LogText().contains(QStringLiteral("File was moved to the trash")));

    // A trash that cannot take anything: an error, and the file stays.
    QDir(root + QLatin1String("/xdg")).removeRecursively();
    QDir().mkpath(root + QLatin1String("/xdg"));
    // A plain file where the trash folder belongs makes it impossible to create Trash/files. The
    // synchronisation must then report an error, exit code 4, and not fall back on deleting for
    // good.
    WriteBytes(root + QLatin1String("/xdg/Trash"), "not a folder");
    Put(QStringLiteral("stale.txt"), "stale");
    ClearLog();
    o = Run(task);
    EXPECT_EQ(o.ExitCode, 4) << LogText().toStdString();
    EXPECT_EQ(ReadBytes(dst + QLatin1String("/stale.txt")), QByteArray("stale"));
    EXPECT_TRUE(LogText().contains(QStringLiteral("Error deleting file")));
    EXPECT_TRUE(LogText().contains(QStringLiteral("Warning: There were errors during synchronization!")));
}

TEST_F(SyncTest, SelectedFilesModes)
{
    MakeFile(QStringLiteral("keep.txt"), "k");
    MakeFile(QStringLiteral("skipped.doc"), "s");
    // The selection takes TXT. gone.txt is selected and has no source, so it goes in both modes.
    // skipped.doc has a source but is not selected, so sySelectedDelete removes it and
    // sySelectedRetain does not. keep.txt is put there by the run itself.
    const struct {
        TSyncMode mode;
        QStringList left;
    } cases[] = {
        // Retain other: only what the selection takes and the source lost goes.
        {sySelectedRetain, {QStringLiteral("keep.txt"), QStringLiteral("other.doc"), QStringLiteral("skipped.doc")}},
        // Delete other: what the selection does not take goes as well.
        {sySelectedDelete, {QStringLiteral("keep.txt")}},
    };
    for (const auto& c : cases) {
        QDir(dst).removeRecursively();
        Put(QStringLiteral("gone.txt"));
        Put(QStringLiteral("other.doc"));
        Put(QStringLiteral("skipped.doc"));
        TTaskSettings task = Task(c.mode);
        task.Sources.front().InclMode = buInclude;
        task.Sources.front().Include.Add(QStringLiteral("TXT"));
        ClearLog();
        ASSERT_EQ(Run(task).ExitCode, 0) << LogText().toStdString();
        EXPECT_EQ(DestEntries(), c.left) << int(c.mode);
    }
}

TEST_F(SyncTest, ASourceThatIsNotThereNeverEmptiesTheBackup)
{
    MakeFile(QStringLiteral("a.txt"), "a");
    const TTaskSettings task = Task();
    ASSERT_EQ(Run(task).ExitCode, 0);

    // The source folder is a mount point whose volume is not mounted: an
    // empty folder that must not count as an empty source.
    Remove(QStringLiteral("a.txt"));
    QFile mountinfo(QStringLiteral("/proc/self/mountinfo"));
    ASSERT_TRUE(mountinfo.open(QIODevice::ReadOnly));
    // The mounts are the real ones, but the fstab names src as the mount point of a volume that is
    // not among them. That tells this empty folder from a source whose files were deleted, where
    // a.txt would have to go.
    VolumeEnvironment env;
    env.probe = true;
    env.mountinfo = mountinfo.readAll();
    env.fstab = "LABEL=data " + QFile::encodeName(src) + " ext4 defaults 0 2\n";
    TRunServices s = Services();
    s.Destinations = [env] {
        TDestinationEnv d = DefaultDestinationEnv();
        d.Volumes = [env] { return VolumeResolver(env); };
        return d;
    };
    log->OpenLogFile(task.LogFile, root + QLatin1String("/logs/run.log"), false);
    // The run is started directly, not through Run, because it needs the changed services; the log
    // is therefore opened and closed here.
    const TRunOutcome o = RunBackup(Request(task), s);
    log->CloseLogFile(true);
    EXPECT_EQ(o.ExitCode, 3) << LogText().toStdString();
    EXPECT_TRUE(Exists(dst + QLatin1String("/a.txt")));

    // A source folder that cannot be read, and a cancelled run: nothing goes.
    TSyncEnv senv;
    senv.Log = log.get();
    senv.Control = &control;
    TDestinationSync sync(senv);
    log->OpenLogFile(task.LogFile, root + QLatin1String("/logs/run.log"), false);
    int deleted = 0;
    EXPECT_FALSE(sync.SyncSource(task, 0, root + QLatin1String("/missing"), dst, deleted));
    // src exists and is empty, so without the cancel a.txt would look like a leftover. A cancelled
    // synchronisation returns false and leaves it; Reset then clears the cancel.
    control.Cancel();
    EXPECT_FALSE(sync.SyncSource(task, 0, src, dst, deleted));
    control.Reset();
    log->CloseLogFile(false);
    EXPECT_EQ(deleted, 0);
    EXPECT_TRUE(Exists(dst + QLatin1String("/a.txt")));
}

// A destination that holds its source (refused as a task, reached here
// directly): the source folder is no leftover of the backup, however the
// synchronisation would remove it.
TEST_F(SyncTest, AFolderHoldingASourceIsNeverSynchronisedAway)
{
    const QString dest = root + QLatin1String("/sync");
    // The folder from is an entry of the destination with no counterpart in the source, which
    // holds just a.txt. By the usual rule it would be a leftover and be removed with the source
    // inside.
    const QString source = dest + QLatin1String("/from");
    QDir().mkpath(source);
    WriteBytes(source + QLatin1String("/a.txt"), "a");
    const EnvOverride home("XDG_DATA_HOME", root + QLatin1String("/data"));
    const struct {
        const char* name;
        bool trash;
        bool securityCopies;
    } cases[] = {{"delete", false, false}, {"trash", true, false}, {"security copy", false, true}};
    for (const auto& c : cases) {
        TTaskSettings task = Task();
        task.UseRecycler = c.trash;
        task.SyncFiles = c.securityCopies;
        TSyncEnv senv;
        senv.Log = log.get();
        senv.Control = &control;
        TDestinationSync sync(senv);
        log->OpenLogFile(task.LogFile, root + QLatin1String("/logs/run.log"), false);
        int deleted = 0;
        {
            // The guard holds for this call and ends with the block, before the next case. The
            // source it names has to survive all three ways of removal.
            TDeletionGuardScope guard({source});
            EXPECT_FALSE(sync.SyncSource(task, 0, source, dest, deleted)) << c.name;
        }
        log->CloseLogFile(false);
        EXPECT_TRUE(Exists(source + QLatin1String("/a.txt"))) << c.name;
    }
}

// Seen: a stray link of the backup, swapped for the real backup folder
// between the synchronisation's listing and its act, went to the trash
// with the folder's files in it ("1 file deleted"), or was renamed as a
// security copy. The swap is made here at the act's first step (the
// folder held for it), and what moves is looked at right before it moves.
TEST_F(SyncTest, AnEntryListedAsALinkThatIsAFolderWhenItIsMovedStays)
{
    const EnvOverride home("XDG_DATA_HOME", root + QLatin1String("/xdg"));
    const QString outside = root + QLatin1String("/outside");
    const struct {
        const char* what;
        bool trash;
        bool securityCopies;
        TSecDirMode securityFolder;
        const char* failure;
    } cases[] = {
        {"into the trash", true, false, sdNone, "Error deleting file"},
        {"renamed as a security copy", false, true, sdNone, "Error renaming File"},
        {"moved into the security folder", false, true, sdSubDir, "Error renaming File"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QDir(root + QLatin1String("/xdg")).removeRecursively();
        QDir(dst).removeRecursively();
        QDir(outside).removeRecursively();
        // sub is a proper backup folder with a source; sublink, made below, is a stray link that
        // is due to go.
        MakeFile(QStringLiteral("sub/a.txt"), "a");
        Put(QStringLiteral("sub/a.txt"), "a");
        QDir().mkpath(outside);
        ASSERT_TRUE(QFile::link(outside, dst + QLatin1String("/sublink")));
        TTaskSettings task = Task();
        task.UseRecycler = c.trash;
        task.SyncFiles = c.securityCopies;
        task.SyncSec.DirMode = c.securityFolder;
        TSyncEnv senv;
        senv.Log = log.get();
        senv.Control = &control;
        bool swapped = false;
        // Hold opens the folder in which the synchronisation is about to act, so replacing it
        // gives the test a place between listing and act. The swap is made at the first call for
        // dst; later calls just open the folder.
        senv.Hold = [&](const QString& dir, bool make, SysError& err, bool* made) -> TFolderHandlePtr {
            if (made) *made = false;
            err = ERROR_SUCCESS;
            if (!swapped && dir == dst) {
                // RENAME_EXCHANGE swaps both names in one step, so neither is missing at any
                // moment: sublink, listed as a link, is now the real folder and sub is the link.
                swapped = ::renameat2(AT_FDCWD, QFile::encodeName(dst + QLatin1String("/sub")).constData(), AT_FDCWD,
                                      QFile::encodeName(dst + QLatin1String("/sublink")).constData(),
                                      RENAME_EXCHANGE) == 0;
            }
            TFolderHandlePtr held;
            if (!make) err = OpenFolder(dir, held);
            return held;
        };
        TDestinationSync sync(senv);
        ClearLog();
        log->OpenLogFile(task.LogFile, root + QLatin1String("/logs/run.log"), false);
        int deleted = 0;
        const bool ok = sync.SyncSource(task, 0, src, dst, deleted);
        log->CloseLogFile(false);
        // If the swap failed, for instance on a file system without exchange, the checks below
        // would prove nothing.
        ASSERT_TRUE(swapped);
        EXPECT_FALSE(ok) << LogText().toStdString();
        EXPECT_EQ(deleted, 0);
        // The backup folder is where the swap put it, whole.
        EXPECT_EQ(ReadBytes(dst + QLatin1String("/sublink/a.txt")), QByteArray("a")) << LogText().toStdString();
        EXPECT_TRUE(QFileInfo(dst + QLatin1String("/sub")).isSymLink());
        EXPECT_FALSE(QFileInfo::exists(root + QLatin1String("/xdg/Trash/files/sublink")));
        // The name must be neither gone nor changed: a renamed entry or one moved below _sync
        // would show up in this list too.
        EXPECT_EQ(DestEntries().filter(QStringLiteral("sublink")),
                  (QStringList{QStringLiteral("sublink"), QStringLiteral("sublink/a.txt")}))
            << LogText().toStdString();
        EXPECT_TRUE(LogText().contains(QLatin1String(c.failure))) << LogText().toStdString();
        EXPECT_TRUE(LogText().contains(QStringLiteral("Is a directory."))) << LogText().toStdString();
        EXPECT_TRUE(LogText().contains(QStringLiteral("Warning: There were errors during synchronization!")));
        QFile::remove(dst + QLatin1String("/sub"));
    }
}

// Seen: a backup folder that was a link when the synchronisation looked
// was passed over without a word; the copies of the files its source lost
// stayed in the backup under "OK".
TEST_F(SyncTest, ALinkWhereTheCopyOfASourceFolderBelongsIsReported)
{
    const QString outside = root + QLatin1String("/outside");
    QDir().mkpath(outside);
    // The source has no gone.txt, so a synchronisation that followed the link would take this file
    // for a leftover and delete it outside the backup.
    WriteBytes(outside + QLatin1String("/gone.txt"), "outside's own");
    MakeFile(QStringLiteral("sub/a.txt"), "a");
    QDir().mkpath(dst);
    ASSERT_TRUE(QFile::link(outside, dst + QLatin1String("/sub")));
    const TTaskSettings task = Task();
    TSyncEnv senv;
    senv.Log = log.get();
    senv.Control = &control;
    TDestinationSync sync(senv);
    log->OpenLogFile(task.LogFile, root + QLatin1String("/logs/run.log"), false);
    int deleted = 0;
    const bool ok = sync.SyncSource(task, 0, src, dst, deleted);
    log->CloseLogFile(false);
    // sub is a real folder at the source, so its copy cannot be compared through a link; the
    // result has to be false, not a quiet success.
    EXPECT_FALSE(ok) << LogText().toStdString();
    EXPECT_TRUE(LogText().contains(
        QStringLiteral("Symbolic link in place of a folder, left alone: \"%1/sub\"").arg(dst)))
        << LogText().toStdString();
    EXPECT_EQ(ReadBytes(outside + QLatin1String("/gone.txt")), QByteArray("outside's own"));
    EXPECT_TRUE(QFileInfo(dst + QLatin1String("/sub")).isSymLink());
}

TEST(SyncNames, TypeExtensionsRemovedAsTheTaskSays)
{
    // The task decides which endings are type extensions: with Compress and without CompressAsZip
    // these are .gz, .gze and .enc. A name ending in .zip then belongs to the source file itself
    // and is kept whole.
    TTaskSettings task;
    task.Compress = true;
    task.Encrypt = 1;
    const struct {
        const char* name;
        const char* derived;
        bool zip, gz, enc;
    } cases[] = {
        {"a.txt.gz", "a.txt", false, true, false},
        {"a.txt.gze", "a.txt", false, true, true},
        {"a.txt.enc", "a.txt", false, false, true},
        {"a.txt.zip", "a.txt.zip", false, false, false},
        {"a.txt", "a.txt", false, false, false},
    };
    for (const auto& c : cases) {
        const TDerivedName d = DeriveSourceName(QLatin1String(c.name), task);
        EXPECT_EQ(d.Name, QLatin1String(c.derived)) << c.name;
        // The name and the extension taken off must together give the stored name again, so
        // nothing is lost in the split.
        EXPECT_EQ(d.Name + d.TypeExt, QLatin1String(c.name)) << c.name;
        EXPECT_EQ(d.Zip, c.zip) << c.name;
        EXPECT_EQ(d.Gz, c.gz) << c.name;
        EXPECT_EQ(d.Enc, c.enc) << c.name;
    }
    task.CompressAsZip = true;
    EXPECT_EQ(DeriveSourceName(QStringLiteral("a.txt.zip"), task).Name, QStringLiteral("a.txt"));
}

}  // namespace
}  // namespace corvasta::testing
