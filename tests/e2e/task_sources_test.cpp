// How the program reads the sources of a task file and writes their results
// back: folder placeholders, directory filters, media found by their label,
// and the update of the file after a run.
#include "e2e_support.h"

#include "foundation/unicode_ini_file.h"
#include "support/own_mounts.h"

#include <gtest/gtest.h>

#include <QFileInfo>

#include <sys/stat.h>
#include <unistd.h>

using namespace corvasta;
using namespace corvasta::testing;

namespace {

// Gives each test a small source tree and a destination path, then lets it drive the built program
// through a task file. A test fills a task object, saves it, may edit the saved file with Patch,
// runs it with /force and judges the exit code, the copies and the log. The order matters: the run
// sees what stands in the file, so later changes to the task object need another Save. The tests
// lean on the exact files made in SetUp, both for which folders are copied and for the file counts
// written back.
class TaskSourcesE2E : public ::testing::Test, public ProgramFixture {
protected:
    void SetUp() override
    {
        Write(QStringLiteral("src/a.txt"), "alpha");
        Write(QStringLiteral("src/cache/c.txt"), "charlie");
        Write(QStringLiteral("src/sub/cache/d.txt"), "delta");
        Write(QStringLiteral("src/sub/keep.txt"), "kilo");
        src = Path(QStringLiteral("src"));
        dst = Path(QStringLiteral("dst"));
    }

    // The copy keeps the whole source path below the destination. src is joined to dst without a
    // separator, so it has to begin with a slash.
    bool Copied(const QString& rel) const { return QFileInfo::exists(dst + src + QLatin1Char('/') + rel); }

    // Changes keys of a saved task file in place.
    static void Patch(const QString& file, const std::function<void(TUnicodeIniFile&)>& change)
    {
        // Works on the file alone; a task object the test still holds does not learn of the
        // change, and saving it again would not carry the edit over.
        TUnicodeIniFile ini = TUnicodeIniFile::CreateForWrite(file, false);
        change(ini);
        ini.UpdateFile();
    }

    QString src, dst;
};

TEST_F(TaskSourcesE2E, DirectoryFiltersDecideWhichSubfoldersAreBackedUp)
{
    // One mask, "cache", serves both cases and has to match at two depths, src/cache and
    // src/sub/cache. In the second case sub is not tagged itself, yet the run must still walk
    // through it to reach sub/cache, while sub/keep.txt stays out.
    const struct {
        bool includeDirs;
        std::vector<std::pair<const char*, bool>> copied;
    } cases[] = {
        // "All except tagged": the folders the filter picks are left out.
        {false, {{"a.txt", true}, {"sub/keep.txt", true}, {"cache/c.txt", false}, {"sub/cache/d.txt", false}}},
        // "Tagged only": only they are backed up.
        {true, {{"a.txt", false}, {"sub/keep.txt", false}, {"cache/c.txt", true}, {"sub/cache/d.txt", true}}},
    };
    for (const auto& c : cases) {
        // Without this the a.txt copied by the first case would still be there when the second
        // expects it to be absent.
        QDir(dst).removeRecursively();
        TTaskSettings t = Task(dst, {src});
        t.Sources[0].DirMask = {QStringLiteral("cache")};
        t.Sources[0].IncludeDirs = c.includeDirs;
        const ProgramRun run = RunProgram({QStringLiteral("/force"), Save(t)});
        ASSERT_EQ(run.ExitCode, 0) << run.Output.toStdString() << Log().toStdString();
        for (const auto& [name, expected] : c.copied)
            EXPECT_EQ(Copied(QString::fromLatin1(name)), expected) << name << " tagged only: " << c.includeDirs;
    }
}

TEST_F(TaskSourcesE2E, ATypeFilterLeavesOutATypeThatCameAfterTheLastCount)
{
    // Counted when only photo.jpg and notes.txt were there: the filter "JPG"
    // put JPG in the included and TXT in the excluded types. new.doc came
    // later and is in neither list; the filter, not the lists of the last
    // count, must keep it out, whether the run counts first or not.
    const QString typed = Path(QStringLiteral("typed"));
    Write(QStringLiteral("typed/photo.jpg"), "jpeg");
    Write(QStringLiteral("typed/notes.txt"), "text");
    Write(QStringLiteral("typed/new.doc"), "doc");
    const struct {
        // The rows differ only in when the counting happens; the expected result is the same in
        // each, new.doc is not copied.
        const char* what;
        bool scanDirectories;
        int32_t fileCount;  // -1: the file holds no valid counts
        bool docCopied;
    } cases[] = {
        {"counts kept from the last count", false, 1, false},
        {"counted before the run (ScanDirectories)", true, 1, false},
        {"counts not valid: counted before any run", false, -1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QDir(dst).removeRecursively();
        TTaskSettings t = Task(dst, {typed});
        t.ScanDirectories = c.scanDirectories;
        TExtensionList& s = t.Sources[0];
        s.EFilter.SetMode(fmInclude);
        s.EFilter.SetFilter(QStringLiteral("JPG"));
        s.InclMode = buExclude;
        // DOC is put in neither list, so the lists say nothing about new.doc and the outcome rests
        // on the filter set above.
        s.Include.SetNames({QStringLiteral("JPG")});
        s.Exclude.SetNames({QStringLiteral("TXT")});
        s.ICount = c.fileCount;
        // The valid counts describe photo.jpg alone: one file whose content "jpeg" is 4 bytes
        // long. For the invalid case both values are -1.
        s.IBytes = c.fileCount < 0 ? -1 : 4;
        const ProgramRun run = RunProgram({QStringLiteral("/force"), Save(t)});
        ASSERT_EQ(run.ExitCode, 0) << run.Output.toStdString() << Log().toStdString();
        const QString copies = dst + typed + QLatin1Char('/');
        EXPECT_TRUE(QFileInfo::exists(copies + QStringLiteral("photo.jpg")));
        EXPECT_FALSE(QFileInfo::exists(copies + QStringLiteral("notes.txt")));
        EXPECT_EQ(QFileInfo::exists(copies + QStringLiteral("new.doc")), c.docCopied);
    }
}

TEST_F(TaskSourcesE2E, ASourceFolderMayBeginWithAFolderPlaceholder)
{
    // The test expects %profile% to stand for the fixture's home folder, so the file is put there.
    Write(QStringLiteral("home/data/p.txt"), "papa");
    TTaskSettings t = Task(dst, {QStringLiteral("%profile%/data")});
    const ProgramRun run = RunProgram({QStringLiteral("/force"), Save(t)});
    ASSERT_EQ(run.ExitCode, 0) << run.Output.toStdString() << Log().toStdString();
    // The copy lies under the expanded path; the placeholder must be replaced before the
    // destination path is formed.
    EXPECT_EQ(ReadFile(dst + Path(QStringLiteral("home/data/p.txt"))), QByteArray("papa"));
}

TEST_F(TaskSourcesE2E, AMissingMediumIsAnErrorNotAnEmptySource)
{
    // What is left where the medium was mounted: an empty folder.
    const QString mountPoint = Path(QStringLiteral("media/CvAbsentStick"));
    // The docs folder really exists, so a run that looked only at the path would find a valid,
    // empty source and end with 0.
    ASSERT_TRUE(QDir().mkpath(mountPoint + QStringLiteral("/docs")));
    TTaskSettings t = Task(dst, {mountPoint + QStringLiteral("/docs")});
    t.Sources[0].VName = QStringLiteral("CvAbsentStick");
    const QString task = Save(t);
    const ProgramRun run = RunProgram({QStringLiteral("/force"), task});
    EXPECT_EQ(run.ExitCode, 3) << run.Output.toStdString() << Log().toStdString();
    EXPECT_TRUE(Log().contains(QStringLiteral("Volume \"CvAbsentStick\""))) << Log().toStdString();

    // Told not to check volumes, the run takes the folder as it is.
    t.NoVolumeCheck = true;
    // Same folder and same label as before, so the change from 3 to 0 comes from the volume check
    // alone.
    EXPECT_EQ(RunProgram({QStringLiteral("/force"), Save(t)}).ExitCode, 0) << Log().toStdString();
}

// A real labelled volume: an ext4 image mounted through a loop device.
class LabelledVolumeE2E : public TaskSourcesE2E {
protected:
    void SetUp() override
    {
        // Comes first because it sets dst and src, which the test body needs. A skip further down
        // leaves SetUp at once, but TearDown still runs.
        TaskSourcesE2E::SetUp();
        if (const QString why = WhyNoOwnMounts(); !why.isEmpty()) GTEST_SKIP() << why.toStdString();
        // The process id keeps labels of parallel runs apart. With at most seven digits after "CV"
        // it stays within the 16 bytes ext4 allows for a label.
        label = QStringLiteral("CV%1").arg(getpid());
        image = Path(QStringLiteral("volume.img"));
        mountPoint = Path(QStringLiteral("elsewhere"));
        QDir().mkpath(mountPoint);
        QFile f(image);
        // Grows the empty file to 16 MiB (16 << 20 = 16777216 bytes), the size of the volume made
        // in it.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly) && f.resize(16 << 20));
        f.close();
        // execute also returns a non-zero value when the command cannot be started, so a missing
        // tool leads to a skip, not a failure.
        if (QProcess::execute(QStringLiteral("mkfs.ext4"), {QStringLiteral("-q"), QStringLiteral("-L"), label, image}) != 0)
            GTEST_SKIP() << "mkfs.ext4 is not there";
        if (QProcess::execute(QStringLiteral("mount"), {QStringLiteral("-o"), QStringLiteral("loop"), image, mountPoint}) != 0)
            GTEST_SKIP() << "loop devices cannot be mounted here";
        // Set only once the mount has succeeded, so that TearDown after a skip does not unmount
        // something that was never mounted.
        mounted = true;
    }
    void TearDown() override
    {
        // The lazy form detaches the mount point even if something still holds a file open on it.
        if (mounted) QProcess::execute(QStringLiteral("umount"), {QStringLiteral("-l"), mountPoint});
    }

    QString label, image, mountPoint;
    bool mounted = false;
};

TEST_F(LabelledVolumeE2E, AMediumMountedElsewhereIsFoundByItsLabelWithItsSubfolderSelection)
{
    // The volume is mounted on "elsewhere", so these files land on it and not in the fixture's own
    // folder.
    Write(QStringLiteral("elsewhere/data/x.txt"), "xray");
    Write(QStringLiteral("elsewhere/data/cache/y.txt"), "yankee");
    Write(QStringLiteral("elsewhere/data/skip/z.txt"), "zulu");
    // Recorded where the desktop mounted it last time, which is empty now.
    const QString recorded = Path(QStringLiteral("media/") + label + QStringLiteral("/data"));
    TTaskSettings t = Task(dst, {recorded});
    t.DestMode = dmDrives;
    t.Sources[0].VName = label;
    // Two separate rules are tested on the found medium: this mask leaves out cache, and the
    // SubDir000 entry patched in below leaves out skip. Only x.txt passes both.
    t.Sources[0].DirMask = {QStringLiteral("cache")};
    const QString task = Save(t);
    Patch(task, [](TUnicodeIniFile& ini) {
        ini.WriteString(QStringLiteral("Dir000"), QStringLiteral("SubDir000"), QStringLiteral("skip"));
        ini.WriteInteger(QStringLiteral("Dir000"), QStringLiteral("SubCount"), 1);
    });

    const ProgramRun run = RunProgram({QStringLiteral("/force"), task});
    ASSERT_EQ(run.ExitCode, 0) << run.Output.toStdString() << Log().toStdString();
    // Layout 0 names the medium's folder after its label.
    const QString copy = dst + QLatin1Char('/') + label + QStringLiteral("/data/");
    EXPECT_EQ(ReadFile(copy + QStringLiteral("x.txt")), QByteArray("xray")) << Log().toStdString();
    EXPECT_FALSE(QFileInfo::exists(copy + QStringLiteral("cache/y.txt")));
    EXPECT_FALSE(QFileInfo::exists(copy + QStringLiteral("skip/z.txt")));
    // The log names the source by its label, for example ":CV4711:/data", and not by the place it
    // was recorded or found at.
    EXPECT_TRUE(Log().contains(QLatin1Char(':') + label + QStringLiteral(":/data"))) << Log().toStdString();
}

TEST_F(TaskSourcesE2E, TheUpdateAfterARunKeepsTheSectionsAndTheOwnerOfTheTaskFile)
{
    Write(QStringLiteral("two/p.txt"), "p");
    Write(QStringLiteral("two/q.txt"), "q");
    const QString task = Save(Task(dst, {src, Path(QStringLiteral("two"))}));
    // The second source stands in Dir003; Dir001 and Dir002 hold none.
    Patch(task, [](TUnicodeIniFile& ini) {
        // Each line is split at its first "=" only, so a value that holds one stays whole: "a=b=c"
        // gives the key "a" and the value "b=c".
        for (const QString& line : ini.ReadSectionValues(QStringLiteral("Dir001")))
            ini.WriteString(QStringLiteral("Dir003"), line.section(QLatin1Char('='), 0, 0),
                            line.section(QLatin1Char('='), 1));
        ini.EraseSection(QStringLiteral("Dir001"));
        ini.WriteString(QStringLiteral("Dir002"), QStringLiteral("Source"), QString());
        // The count must cover the highest section number, not the number of sources: Dir003 is
        // reached only with 4.
        ini.WriteInteger(QStringLiteral("Global"), QStringLiteral("DirCount"), 4);
    });
    const QByteArray name = QFile::encodeName(task);
    const bool root = geteuid() == 0;
    // Only root may give a file to another owner; for other users the owner checks are left out
    // here and at the end.
    if (root) {
        ASSERT_EQ(::chown(name.constData(), 65534, 65534), 0);
    }
    // Differs from the 0644 a new file gets under the common umask 022, so a file replaced without
    // restoring its mode would show.
    ASSERT_EQ(::chmod(name.constData(), 0640), 0);

    const ProgramRun run = RunProgram({QStringLiteral("/force"), task});
    ASSERT_EQ(run.ExitCode, 0) << run.Output.toStdString() << Log().toStdString();

    const TUnicodeIniFile ini = TUnicodeIniFile::CreateForRead(task);
    EXPECT_EQ(ini.ReadInteger(QStringLiteral("Global"), QStringLiteral("BackupCount"), 0), 2);
    // The four files SetUp puts below src. The default of -1 makes a missing key fail the check.
    EXPECT_EQ(ini.ReadInteger(QStringLiteral("Dir000"), QStringLiteral("FileCount"), -1), 4);
    // Counters belong to the section a source was read from. Had they been written by running
    // number, the second source's would have brought Dir001 back.
    EXPECT_FALSE(ini.SectionExists(QStringLiteral("Dir001")));
    EXPECT_FALSE(ini.ValueExists(QStringLiteral("Dir002"), QStringLiteral("FileCount")));
    // p.txt and q.txt, counted for the source that was moved here.
    EXPECT_EQ(ini.ReadInteger(QStringLiteral("Dir003"), QStringLiteral("FileCount"), -1), 2);
    struct stat st{};
    ASSERT_EQ(::stat(name.constData(), &st), 0);
    // The mask drops the file type bits from st_mode and keeps the permission, set-id and sticky
    // bits.
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    if (root) {
        EXPECT_EQ(st.st_uid, 65534u);
        EXPECT_EQ(st.st_gid, 65534u);
    }
}

}  // namespace
