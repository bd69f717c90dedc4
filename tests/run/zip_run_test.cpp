// Runs into zip archives: one for the task, one per source, one per folder;
// split and encrypted archives; and what a failed archive leaves behind.
#include "run/run_fixture.h"

#include "engine/zip_read.h"
#include "foundation/file_attributes.h"
#include "foundation/path_names.h"
#include "platform/archive_bit.h"
#include "run/zip_destination.h"
#include "support/external_tool.h"
#include "support/file_fixtures.h"

#include <QDate>
#include <QRandomGenerator>

#include "foundation/qstring_print.h"

namespace corvasta::testing {
namespace {

// Calls a hook before the progress line of each file to be added.
class FileHookObserver : public RecordingObserver {
public:
    // The hook runs before the base class records the line, so a test can alter a file or the
    // archive at a known point of the run. With files a.txt and b.txt, the call for b.txt comes
    // when a.txt has already been handled and b.txt has not yet been added.
    void Prompt(TSourceSelection kind, const QString& hint, const QString& path, int64_t size) override
    {
        // Calling an empty std::function throws std::bad_function_call, so an observer without a
        // hook must skip the call.
        if (kind == ssFile && OnFile) OnFile(path);
        RecordingObserver::Prompt(kind, hint, path, size);
    }
    std::function<void(const QString& path)> OnFile;
};

// Returns the entry names sorted, so expected lists must be sorted as well. An exception while
// opening or reading adds a marker instead of reaching the test; a broken archive therefore never
// compares equal to an empty one.
QStringList Entries(const QString& zip, const QByteArray& password = QByteArray())
{
    QStringList names;
    try {
        TZipRead r(zip, password);
        r.ReadDirectory();
        for (int i = 0; i < r.Count(); ++i) names << r.EntryName(i);
    } catch (const std::exception&) {
        names << QStringLiteral("<unreadable>");
    }
    names.sort();
    return names;
}

// Gives the content of the first entry with exactly this name, by way of the file at out. Unlike
// Entries it lets exceptions through, and a missing entry yields a marker text, which a comparison
// with the expected bytes then shows.
QByteArray Extract(const QString& zip, const QString& entry, const QString& out,
                   const QByteArray& password = QByteArray())
{
    TZipRead r(zip, password);
    r.ReadDirectory();
    for (int i = 0; i < r.Count(); ++i) {
        if (r.EntryName(i) != entry) continue;
        // Several checks use the same output path. Without the removal, the result of an earlier
        // extraction could be read back as if it came from this archive.
        QFile::remove(out);
        r.ExtractToFile(i, out, false);
        return ReadBytes(out);
    }
    return QByteArray("<no entry>");
}

class ZipRunTest : public RunFixture {
protected:
    // Starts from the fixture's task for the given mode and sets the archive name. In the
    // per-source mode the tests pass a name such as "-set", which is appended to the name of the
    // source folder.
    TTaskSettings ZipTask(int mode, const QString& zipName = QStringLiteral("Backup")) const
    {
        TTaskSettings t = NewTask(mode);
        t.ZipName = zipName;
        return t;
    }

    // The path of a folder below the drive root, as archives of layout 4
    // name it.
    static QString BelowRoot(const QString& path) { return path.mid(1); }

    // Runs the task with the caller's observer in place of the one from Services(). The log is
    // opened before the run and closed after it, so LogText() is read when the outcome is
    // complete; closing is told whether the exit code was nonzero.
    TRunOutcome RunWith(const TTaskSettings& task, TRunObserver& obs)
    {
        // Hooks may cancel through this same control object, and one test runs several cases in a
        // row. A cancel from one case must not stop the run of the next.
        control.Reset();
        const TRunRequest r = Request(task);
        TRunServices s = Services();
        s.Observer = &obs;
        log->OpenLogFile(task.LogFile, root + QLatin1String("/logs/run.log"), false);
        TRunOutcome o = RunBackup(r, s);
        log->CloseLogFile(o.ExitCode != 0);
        return o;
    }

    // Finds out by trial whether the file system under the sources can store the bit: it clears
    // the bit on a probe file and reads it back. The probe is removed again, so it does not turn
    // up as a source file in the run that follows.
    bool HasArchiveBits()
    {
        const QString probe = MakeFile(QStringLiteral(".probe"), "p");
        TPosixStat st;
        ClearArchiveBit(probe, true);
        PosixStat(probe, true, st);
        const bool ok = !ArchiveBitSet(probe, st, true);
        QFile::remove(probe);
        return ok;
    }
    bool ArchiveBit(const QString& path)
    {
        TPosixStat st;
        PosixStat(path, true, st);
        return ArchiveBitSet(path, st, true);
    }
};

// Checks the naming rules without a run. An empty name falls back to a dated default, placeholders
// are filled in, and the extension is added unless the name has it in upper or lower case:
// "Set.ZIP" stays as it is, while "Stick" becomes "Stick.zip".
TEST(ZipNames, ArchiveNamesOfARun)
{
    const QString today = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
    EXPECT_EQ(MakeZipName(QString(), QString(), 1), QStringLiteral("QX-Zip-") + today + QStringLiteral(".zip"));
    EXPECT_EQ(MakeZipName(QStringLiteral("Backup-%date%"), QString(), 1),
              QStringLiteral("Backup-") + today + QStringLiteral(".zip"));
    EXPECT_EQ(MakeZipName(QStringLiteral("Set.ZIP"), QString(), 1), QStringLiteral("Set.ZIP"));
    EXPECT_EQ(MakeZipName(QStringLiteral("%volume%"), QStringLiteral("Stick"), 1), QStringLiteral("Stick.zip"));

    const struct {
        const char* text;
        const char* rel;
        const char* driveFolder;
        const char* expected;
    } roots[] = {
        {"Backup-set", "home/u/Docs/Work", "DrvRoot/", "Work-set.zip"},
        {"-set", "Work", "DrvRoot/", "Work-set.zip"},
        {"NoDash", "home/Work", "DrvRoot/", "Work.zip"},
        {"-set", "", "DrvRoot/", "DrvRoot-set.zip"},
        {"-set", "", "Stick/", "Stick-set.zip"},
    };
    // The part of the text before the dash gives way to the last folder of the relative path.
    // "Backup-set" with "home/u/Docs/Work" gives "Work" plus "-set"; "NoDash" has nothing to keep
    // and gives "Work.zip". For a drive root the relative path is empty, and the drive folder
    // without its slash supplies the name.
    for (const auto& c : roots)
        EXPECT_EQ(ZipRootArchiveName(QLatin1String(c.text), QLatin1String(c.rel), QLatin1String(c.driveFolder),
                                     QString(), 1),
                  QLatin1String(c.expected))
            << c.text << " " << c.rel;
    // The date brings dashes of its own, and they must survive the replacement of the leading
    // part. Cutting the expanded name at its last dash would leave nothing of the date but the
    // day.
    EXPECT_EQ(ZipRootArchiveName(QStringLiteral("B-%date%"), QStringLiteral("x/Docs"), QString(), QString(), 1),
              QStringLiteral("Docs-") + today + QStringLiteral(".zip"));

    EXPECT_EQ(TemporaryZipName(QStringLiteral("/d/Backup.zip")), QStringLiteral("/d/Backup.tmp.zip"));
    // The dot belongs to the folder, not to an extension. Looking for the last dot in the whole
    // path would put ".tmp" inside the folder name and send the temporary archive to another
    // folder.
    EXPECT_EQ(TemporaryZipName(QStringLiteral("/d.x/Backup")), QStringLiteral("/d.x/Backup.tmp"));
}

TEST_F(ZipRunTest, OneArchiveHoldsEverySourceAndReplacesThePreviousOne)
{
    MakeFile(QStringLiteral("a.txt"), "alpha");
    MakeFile(QStringLiteral("sub/b.txt"), "bravo");
    QDir().mkpath(src + QLatin1String("/empty"));
    const QString other = root + QLatin1String("/other");
    QDir().mkpath(other);
    WriteBytes(other + QLatin1String("/c.txt"), "charlie");
    TTaskSettings task = ZipTask(dmOneZip);
    TExtensionList second = task.Sources.front();
    // The second source is a copy of the first, so it keeps the same filters and options; both of
    // its paths have to be changed to point at the other folder.
    second.SPath = second.VPath = other;
    task.Sources.push_back(second);
    task.Verify = true;

    const TRunOutcome o = Run(task);
    ASSERT_EQ(o.ExitCode, 0) << LogText().toStdString();
    const QString zip = dst + QLatin1String("/Backup.zip");
    const QString s = BelowRoot(src), x = BelowRoot(other);
    // Each source contributes an entry for itself, with a trailing slash as for other folders, and
    // the empty folder gets one too. Folders above the sources have no entries of their own,
    // although their names are part of each path.
    QStringList expected{s + "/", s + "/a.txt", s + "/empty/", s + "/sub/", s + "/sub/b.txt", x + "/", x + "/c.txt"};
    expected.sort();
    EXPECT_EQ(Entries(zip), expected);
    EXPECT_EQ(Extract(zip, s + "/sub/b.txt", root + QLatin1String("/out")), QByteArray("bravo"));
    EXPECT_EQ(FilesIn(dst), QStringList{QStringLiteral("Backup.zip")}) << "no temporary archive is left";
    // Folder entries do not count as copied files: the three are a.txt, b.txt and c.txt out of
    // seven entries.
    EXPECT_EQ(o.Counters.CopiedFiles, 3);
    const QString log = LogText();
    EXPECT_TRUE(log.contains(QStringLiteral("Create new zip archives"))) << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("Dest.: ") + zip)) << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("Copied: \"sub/b.txt\""))) << log.toStdString();
    // The message carries the temporary name because the archive is read back before it takes its
    // final name. An archive that fails this check therefore never replaces the previous one.
    EXPECT_TRUE(log.contains(QStringLiteral("Zip archive \"") + dst + QStringLiteral("/Backup.tmp\" was verified")))
        << log.toStdString();

    // The next run writes a new archive that takes the old one's place.
    MakeFile(QStringLiteral("a.txt"), "alpha, changed", 1700000500);
    ClearLog();
    ASSERT_EQ(Run(task).ExitCode, 0) << LogText().toStdString();
    EXPECT_EQ(Extract(zip, s + "/a.txt", root + QLatin1String("/out")), QByteArray("alpha, changed"));
    EXPECT_EQ(FilesIn(dst), QStringList{QStringLiteral("Backup.zip")});
}

// Each archive would hold the one before it.
TEST_F(ZipRunTest, AnArchiveInsideItsSourceIsRefused)
{
    MakeFile(QStringLiteral("a.txt"), QByteArray(300000, 'a'));
    TTaskSettings task = ZipTask(dmOneZip);
    task.Destination = src + QLatin1String("/backup");
    task.ZipSize = 65536;
    ASSERT_EQ(Run(task).ExitCode, 6) << LogText().toStdString();
    EXPECT_TRUE(LogText().contains(QLatin1String("Overlapping of source and destination directories is not allowed!")));
    // The refusal comes before anything is written, so not even the destination folder has been
    // created.
    EXPECT_FALSE(QFileInfo::exists(src + QLatin1String("/backup")));
}

// Here entry names start below the source, without the path from the drive root and without an
// entry for the source folder itself. The archive's name already tells which source it belongs to.
TEST_F(ZipRunTest, AnArchivePerSourceNamedAfterIt)
{
    MakeFile(QStringLiteral("a.txt"), "alpha");
    MakeFile(QStringLiteral("sub/b.txt"), "bravo");
    const QString other = root + QLatin1String("/other");
    QDir().mkpath(other + QLatin1String("/deep"));
    WriteBytes(other + QLatin1String("/deep/c.txt"), "charlie");
    TTaskSettings task = ZipTask(dmZipRoot, QStringLiteral("-set"));
    TExtensionList second = task.Sources.front();
    second.SPath = second.VPath = other;
    task.Sources.push_back(second);

    const TRunOutcome o = Run(task);
    ASSERT_EQ(o.ExitCode, 0) << LogText().toStdString();
    EXPECT_EQ(FilesIn(dst), (QStringList{QStringLiteral("other-set.zip"), QStringLiteral("src-set.zip")}));
    EXPECT_EQ(Entries(dst + QLatin1String("/src-set.zip")), (QStringList{"a.txt", "sub/", "sub/b.txt"}));
    EXPECT_EQ(Entries(dst + QLatin1String("/other-set.zip")), (QStringList{"deep/", "deep/c.txt"}));
}

TEST_F(ZipRunTest, AnArchivePerFolderInTheDriveAndOriginLayouts)
{
    MakeFile(QStringLiteral("a.txt"), "alpha");
    MakeFile(QStringLiteral("sub/b.txt"), "bravo");
    QDir().mkpath(src + QLatin1String("/nothing"));
    for (const int mode : {dmZipDir, dmZipOrg}) {
        QDir(dst).removeRecursively();
        ClearLog();
        const TRunOutcome o = Run(ZipTask(mode));
        ASSERT_EQ(o.ExitCode, 0) << mode << LogText().toStdString();
        // src is an absolute path and begins with a slash, so it can be appended directly. For a
        // source /t/src the archives lie below dst/DrvRoot/t/src in the drive layout and below
        // dst/t/src in the origin layout.
        const QString top = mode == dmZipDir ? dst + QLatin1String("/DrvRoot") + src : dst + src;
        // Each archive holds just the files directly in its folder, under their bare names. The
        // subfolder appears neither as an entry here nor with its files, since it has an archive
        // of its own.
        EXPECT_EQ(Entries(top + QLatin1String("/Backup.zip")), QStringList{"a.txt"}) << mode;
        EXPECT_EQ(Entries(top + QLatin1String("/sub/Backup.zip")), QStringList{"b.txt"}) << mode;
        EXPECT_EQ(FilesIn(top + QLatin1String("/nothing")), QStringList{}) << "an empty folder's archive is deleted";
        EXPECT_EQ(FilesIn(top), (QStringList{"Backup.zip", "nothing", "sub"}));
        EXPECT_TRUE(LogText().contains(QStringLiteral("Delete empty zip archive: nothing/Backup.zip")))
            << LogText().toStdString();
    }

    // With a subfolder selection the source folder's archive stays empty.
    QDir(dst).removeRecursively();
    TTaskSettings task = ZipTask(dmZipOrg);
    task.Sources.front().IncludeDirs = true;
    task.Sources.front().SubDirList.insert(src + QLatin1String("/sub/"), false);
    ASSERT_EQ(Run(task).ExitCode, 0) << LogText().toStdString();
    // An empty list rather than the "<unreadable>" marker means that this archive was opened and
    // read without an exception. a.txt lies outside the selected subfolder and so is missing from
    // it.
    EXPECT_EQ(Entries(dst + src + QLatin1String("/Backup.zip")), QStringList{});
    EXPECT_EQ(Entries(dst + src + QLatin1String("/sub/Backup.zip")), QStringList{"b.txt"});
}

TEST_F(ZipRunTest, SplitArchiveHasItsSegmentsAndReplacesALongerOne)
{
    // Random bytes do not shrink when compressed, so the size of the archive can be foreseen:
    // 300000 bytes fill four segments of 65536, which hold 262144, and leave 37856 for the closing
    // .zip file. That is why at least four segments are expected below.
    const QByteArray big = RandomBytes(300000);
    MakeFile(QStringLiteral("big.bin"), big);
    MakeFile(QStringLiteral("small.txt"), "small");
    // A previous archive in more segments than the new one will have.
    for (int i = 1; i <= 12; ++i) WriteBytes(dst + QStringLiteral("/Backup.z%1").arg(i, 2, 10, QLatin1Char('0')), "old");
    WriteBytes(dst + QLatin1String("/Backup.zip"), "old");
    TTaskSettings task = ZipTask(dmOneZip);
    task.ZipSize = 65536;
    task.Verify = true;

    const TRunOutcome o = Run(task);
    ASSERT_EQ(o.ExitCode, 0) << LogText().toStdString();
    const QString zip = dst + QLatin1String("/Backup.zip");
    // The count leaves out the closing .zip file, which is why the expected list starts with that
    // name and then adds .z01 up to the count. The exact number comes from the archive, as headers
    // add to the data.
    const int segments = GetZipSegmentCount(zip);
    EXPECT_GE(segments, 4);
    QStringList expected{QStringLiteral("Backup.zip")};
    for (int i = 1; i <= segments; ++i) expected << QStringLiteral("Backup.z%1").arg(i, 2, 10, QLatin1Char('0'));
    expected.sort();
    EXPECT_EQ(FilesIn(dst), expected) << "the old archive's surplus segments are gone";
    for (int i = 0; i < segments; ++i) EXPECT_LE(QFileInfo(ZipSegmentName(zip, i)).size(), 65536);
    EXPECT_EQ(Extract(zip, BelowRoot(src) + "/big.bin", root + QLatin1String("/out")), big);
}

TEST_F(ZipRunTest, EncryptedArchiveWithEncryptedNamesReadsBackWithThePassword)
{
    MakeFile(QStringLiteral("secret/plan.txt"), "the plan");
    TTaskSettings task = ZipTask(dmZipRoot, QStringLiteral("-vault"));
    task.Encrypt = 3;
    task.FixPassword = true;
    task.Password = QStringLiteral("correct horse");
    task.EncryptFilenames = true;
    task.Verify = true;
    ASSERT_EQ(Run(task).ExitCode, 0) << LogText().toStdString();
    const QString zip = dst + QLatin1String("/src-vault.zip");
    EXPECT_EQ(Entries(zip, "correct horse"), (QStringList{"secret/", "secret/plan.txt"}));
    // Without the password the reader may fail, which gives the marker, or may show other names.
    // Either passes; what must not appear is the real name.
    EXPECT_FALSE(Entries(zip).contains(QStringLiteral("secret/plan.txt"))) << "names are hidden without the password";
    EXPECT_EQ(Extract(zip, QStringLiteral("secret/plan.txt"), root + QLatin1String("/out"), "correct horse"),
              QByteArray("the plan"));
    // Searches the raw bytes of the archive, so the check does not depend on the reader that the
    // other checks use.
    EXPECT_EQ(ReadBytes(zip).indexOf("the plan"), -1);
}

// A failed archive: the previous one stays, nothing of the new one is left,
// and the sources keep their archive bits and their place.
TEST_F(ZipRunTest, AFailedArchiveLeavesThePreviousArchiveAndTheSourcesAsTheyWere)
{
    if (!HasArchiveBits()) GTEST_SKIP() << "no user extended attributes on " << qPrintable(src);
    // Sources to be deleted go to the trash, which is found through XDG_DATA_HOME. Pointing it
    // into the test folder keeps the user's own trash untouched should a source be removed after
    // all.
    const QString home = root + QLatin1String("/xdg");
    const QByteArray oldHome = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", QFile::encodeName(home));

    enum Failure { Damaged, Cancelled, NotCreatable };
    const struct {
        const char* name;
        int mode;
        Failure failure;
        int exitCode;
        // For the damaged archives the sum is traced from the two files of 5000 bytes each: 10000
        // / 1024 gives 9.77 KiB, and the archive plus its two files makes 3 errors.
        const char* finalText;
    } cases[] = {
        {"damaged one-zip", dmOneZip, Damaged, 4, "Error verifying zip archive!"},
        // The archive and its two files, which were not backed up.
        {"damaged per source", dmZipRoot, Damaged, 4, "3 errors during backup (9.77 KiB)"},
        {"damaged per folder", dmZipOrg, Damaged, 4, "3 errors during backup (9.77 KiB)"},
        {"cancelled one-zip", dmOneZip, Cancelled, 5, "Canceled by user"},
        {"cancelled per folder", dmZipOrg, Cancelled, 5, "Canceled by user"},
        {"not creatable", dmOneZip, NotCreatable, 4, "Error writing to zip archive"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(dst).removeRecursively();
        QDir(src).removeRecursively();
        QDir(home).removeRecursively();
        const QString a = MakeFile(QStringLiteral("a.txt"), QByteArray(5000, 'A'));
        const QString b = MakeFile(QStringLiteral("b.txt"), QByteArray(5000, 'B'));
        const QString archiveDir = c.mode == dmZipOrg ? dst + src : dst;
        const QString zip = archiveDir + (c.mode == dmZipRoot ? QLatin1String("/src-x.zip") : QLatin1String("/Backup.zip"));
        QDir().mkpath(archiveDir);
        // The content need not be a zip archive, because it is compared byte for byte afterwards;
        // any attempt to write to the file would show.
        WriteBytes(zip, "the previous archive");
        // The name is worked out before the run because the hook has to open the archive while it
        // is still being written.
        const QString temp = RunTemporaryZipName(zip);
        // A folder in the place of the temporary archive keeps the file from being created. It is
        // still there after the run, so the expected listing includes it in this case.
        if (c.failure == NotCreatable) QDir().mkpath(temp);

        TTaskSettings task = ZipTask(c.mode, c.mode == dmZipRoot ? QStringLiteral("-x") : QStringLiteral("Backup"));
        task.ArchBit = true;
        task.DeleteFile = true;  // the archive is read back
        FileHookObserver obs;
        obs.OnFile = [&](const QString& path) {
            // Waiting for b.txt ensures that the data of a.txt is already in the archive and can
            // be found there.
            if (path != b) return;
            if (c.failure == Cancelled) {
                control.Cancel();
            } else if (c.failure == Damaged) {
                // The first file's data in the archive being written.
                QFile f(temp);
                // A failed ASSERT leaves the lambda and not the test, so the run goes on with an
                // undamaged archive and the checks after it fail too.
                ASSERT_TRUE(f.open(QIODevice::ReadWrite));
                const QByteArray data = f.readAll();
                const qsizetype at = data.indexOf(QByteArray(100, 'A'));
                ASSERT_GE(at, 0);
                // Byte 50 of a run of 100 lies well inside the file's data. The headers and sizes
                // stay valid, so the damage shows when the content is checked against its checksum
                // on reading back, not while the archive is written.
                f.seek(at + 50);
                f.write("x");
            }
        };
        ClearLog();
        const TRunOutcome o = RunWith(task, obs);
        EXPECT_EQ(o.ExitCode, c.exitCode) << LogText().toStdString();
        EXPECT_EQ(o.FinalText, QLatin1String(c.finalText)) << LogText().toStdString();
        EXPECT_FALSE(o.CompletedWithoutErrors);
        EXPECT_EQ(ReadBytes(zip), QByteArray("the previous archive"));
        QStringList expected{ExtractFileName(zip)};
        if (c.failure == NotCreatable) expected << ExtractFileName(temp);
        expected.sort();
        EXPECT_EQ(FilesIn(archiveDir), expected) << "nothing of the new archive is left";
        EXPECT_EQ(o.Counters.CopiedFiles, 0) << "files of an archive that was not created were not copied";
        EXPECT_TRUE(Exists(a) && Exists(b)) << "sources are deleted only after their archive is in place";
        EXPECT_TRUE(ArchiveBit(a) && ArchiveBit(b)) << "archive bits are reset only after their archive is in place";
        if (c.failure == NotCreatable) QDir(temp).removeRecursively();
    }
    // qgetenv returns a null array for a variable that was not set and an empty one for a variable
    // set to nothing. Telling them apart restores the environment exactly for the tests that
    // follow in this process.
    if (oldHome.isNull()) qunsetenv("XDG_DATA_HOME");
    else qputenv("XDG_DATA_HOME", oldHome);
}

TEST_F(ZipRunTest, SourcesLeaveOnlyOnceTheirArchiveIsInPlace)
{
    if (!HasArchiveBits()) GTEST_SKIP() << "no user extended attributes on " << qPrintable(src);
    const QString home = root + QLatin1String("/xdg");
    const QByteArray oldHome = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", QFile::encodeName(home));

    const QString a = MakeFile(QStringLiteral("sub/a.txt"), "alpha");
    const QString b = MakeFile(QStringLiteral("sub/b.txt"), "bravo");
    const QString keep = MakeFile(QStringLiteral("keep.txt"), "keep");
    TTaskSettings task = ZipTask(dmOneZip);
    task.DeleteFile = true;
    task.DeleteDirs = 1;
    FileHookObserver obs;
    bool trashedEarly = false;
    obs.OnFile = [&](const QString& path) {
        // Looks at the trash before each file is added. A source found there during the run would
        // have been removed before its archive was finished.
        if (Exists(home + QLatin1String("/Trash/files/a.txt"))) trashedEarly = true;
        // A file changed after it went into the archive stays where it is.
        if (path == keep) {
            WriteBytes(a, "alpha, changed while the backup ran");
            SetMtime(a, 1700000900);
        }
    };
    const TRunOutcome o = RunWith(task, obs);
    // Restored right after the one run that deletes sources, ahead of the ASSERT checks further
    // down that could end the test early.
    if (oldHome.isNull()) qunsetenv("XDG_DATA_HOME");
    else qputenv("XDG_DATA_HOME", oldHome);

    EXPECT_EQ(o.ExitCode, 4) << "a changed source is a warning" << LogText().toStdString();
    EXPECT_FALSE(trashedEarly);
    const QString zip = dst + QLatin1String("/Backup.zip");
    EXPECT_EQ(Extract(zip, BelowRoot(src) + "/sub/b.txt", root + QLatin1String("/out")), QByteArray("bravo"));
    // b.txt and keep.txt did not change and so have left, whereas a.txt differs from the copy in
    // the archive. Deleting it would lose the newer content.
    EXPECT_FALSE(Exists(b));
    EXPECT_FALSE(Exists(keep));
    EXPECT_EQ(ReadBytes(home + QLatin1String("/Trash/files/b.txt")), QByteArray("bravo")) << "never deleted for good";
    EXPECT_EQ(ReadBytes(a), QByteArray("alpha, changed while the backup ran"));
    EXPECT_TRUE(Exists(src + QLatin1String("/sub"))) << "a folder that still holds a file stays";
    EXPECT_TRUE(LogText().contains(QStringLiteral("File changed after it was added to the zip archive: \"") + a))
        << LogText().toStdString();
    // The task does not set Verify; asking for the sources to be deleted is enough to have the
    // archive read back.
    EXPECT_TRUE(LogText().contains(QStringLiteral("was verified"))) << "sources are deleted only from a read-back archive";

    // An incremental run: only what changed since (its archive bit set) goes
    // into the new archive, and the bits are reset once it is in place.
    task.DeleteFile = false;
    task.DeleteDirs = 0;
    task.UseArch = true;
    task.ArchBit = true;
    const QString c = MakeFile(QStringLiteral("c.txt"), "charlie");
    ClearLog();
    ASSERT_EQ(Run(task).ExitCode, 0) << LogText().toStdString();
    // a.txt kept its bit because the first run did not reset any, and c.txt is new. The new
    // archive replaces the old one entirely, so the entries for b.txt and keep.txt are gone from
    // it.
    EXPECT_EQ(Entries(zip), (QStringList{BelowRoot(src) + "/", BelowRoot(src) + "/c.txt", BelowRoot(src) + "/sub/",
                                         BelowRoot(src) + "/sub/a.txt"}));
    EXPECT_FALSE(ArchiveBit(a));
    EXPECT_FALSE(ArchiveBit(c));

    // Nothing changed since, and empty folders are not kept: the previous
    // archive stays.
    task.EmptyDirs = true;
    // Comparing the bytes, and not just the entries, shows that the archive was not written anew
    // with the same content.
    const QByteArray previous = ReadBytes(zip);
    ClearLog();
    ASSERT_EQ(Run(task).ExitCode, 0) << LogText().toStdString();
    EXPECT_EQ(ReadBytes(zip), previous);
    EXPECT_EQ(FilesIn(dst), QStringList{QStringLiteral("Backup.zip")});
}

// The statistics of a run whose archive failed: its files count as failed
// files, not as copied ones, and the log says how many were not backed up.
TEST_F(ZipRunTest, FilesOfAFailedArchiveCountAsFailed)
{
    enum Failure { Damaged, FullVolume };
    const struct {
        const char* name;
        int mode;
        Failure failure;
    } cases[] = {
        {"read back wrong, one archive", dmOneZip, Damaged},
        {"read back wrong, per source", dmZipRoot, Damaged},
        {"full volume", dmOneZip, FullVolume},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(dst).removeRecursively();
        QDir(src).removeRecursively();
        QDir().mkpath(dst);
        std::unique_ptr<ScopedTmpfs> tiny;
        if (c.failure == FullVolume) {
            tiny = std::make_unique<ScopedTmpfs>(dst, 64);
            // GTEST_SKIP contains a return. Inside the lambda it ends just the lambda, so the loop
            // can go on to the next case instead of leaving the test.
            if (!tiny->Mounted()) {
                // Not run is not passed: the skip fails the test unless it
                // may skip (support/not_applicable.h).
                [&] { GTEST_SKIP() << "the full-volume case: " << tiny->Reason(); }();
                continue;
            }
        }
        const QString a = MakeFile(QStringLiteral("a.txt"), QByteArray(5000, 'A'));
        MakeFile(QStringLiteral("b.txt"), QByteArray(3000, 'B'));
        const QString last = MakeFile(QStringLiteral("z.bin"), c.failure == FullVolume ? RandomBytes(200000) : "z");
        TTaskSettings task = ZipTask(c.mode, c.mode == dmZipRoot ? QStringLiteral("-x") : QStringLiteral("Backup"));
        task.Verify = true;
        const QString temp = RunTemporaryZipName(c.mode == dmZipRoot ? dst + QLatin1String("/src-x.zip")
                                                                  : dst + QLatin1String("/Backup.zip"));
        FileHookObserver obs;
        obs.OnFile = [&](const QString& path) {
            // z.bin comes last, so at this point a.txt and b.txt are in the archive and damage to
            // the first one costs both of them as well as z.bin.
            if (path != last || c.failure != Damaged) return;
            QFile f(temp);
            ASSERT_TRUE(f.open(QIODevice::ReadWrite));
            const qsizetype at = f.readAll().indexOf(QByteArray(100, 'A'));
            ASSERT_GE(at, 0);
            f.seek(at + 50);
            f.write("x");
        };
        ClearLog();
        const TRunOutcome o = RunWith(task, obs);
        const QString log = LogText();
        EXPECT_NE(o.ExitCode, 0) << log.toStdString();
        EXPECT_EQ(o.Counters.CopiedFiles, 0) << log.toStdString();
        EXPECT_EQ(o.Counters.CopiedBytes, 0);
        if (c.failure == Damaged) {
            // The three files went into the archive and were lost with it.
            EXPECT_EQ(o.Counters.FailedBytes, 8001);
            EXPECT_GE(o.Counters.ErrorCount, 3);
            EXPECT_TRUE(log.contains(QStringLiteral("3 files were not backed up"))) << log.toStdString();
        } else {
            // 5000 + 3000 + 200000 bytes. The message below names 2 files, as a.txt and b.txt had
            // been added and were lost with the archive, while z.bin never got in. In the damaged
            // case the sum is 5000 + 3000 + 1.
            EXPECT_EQ(o.Counters.FailedBytes, 208000) << "those added before and the one the volume had no room for";
            EXPECT_TRUE(log.contains(QStringLiteral("2 files were not backed up"))) << log.toStdString();
        }
        EXPECT_TRUE(log.contains(QStringLiteral("Backup: No files copied")) ||
                    log.contains(QStringLiteral("0 of 3 files")))
            << log.toStdString();
        EXPECT_TRUE(Exists(a));
    }
}

// Overlapping sources in one archive: a file under both goes in once, the
// second time silently as up to date; a different file whose name below its
// drive is taken already is refused as an error, never written twice.
TEST_F(ZipRunTest, OverlappingSourcesPutEachFileInOnce)
{
    MakeFile(QStringLiteral("top.txt"), "top");
    MakeFile(QStringLiteral("sub/x.txt"), "x in sub");
    MakeFile(QStringLiteral("sub/deep/y.txt"), "y deep");
    // The order decides which source meets files that are already in the archive, and both orders
    // must end with the same files in it.
    for (const bool innerFirst : {false, true}) {
        SCOPED_TRACE(innerFirst ? "inner source first" : "outer source first");
        QDir(dst).removeRecursively();
        TTaskSettings task = ZipTask(dmOneZip);
        TExtensionList inner = task.Sources.front();
        inner.SPath = inner.VPath = src + QLatin1String("/sub");
        if (innerFirst) task.Sources.insert(task.Sources.begin(), inner);
        else task.Sources.push_back(inner);
        task.Verify = true;
        ClearLog();
        const TRunOutcome o = Run(task);
        ASSERT_EQ(o.ExitCode, 0) << LogText().toStdString();
        const QString zip = dst + QLatin1String("/Backup.zip");
        const QString s = BelowRoot(src);
        QStringList expected{s + "/", s + "/top.txt", s + "/sub/", s + "/sub/x.txt", s + "/sub/deep/",
                             s + "/sub/deep/y.txt"};
        if (innerFirst) expected.removeOne(s + "/");  // the inner source's own folder entry comes first
        QStringList names = Entries(zip);
        // removeDuplicates returns how many names it took out, so zero proves that no name was
        // written twice. The list is compared by content below, which leaves room for further
        // folder entries.
        EXPECT_EQ(names.removeDuplicates(), 0) << names.join(QLatin1Char(' ')).toStdString();
        for (const QString& e : expected) EXPECT_TRUE(names.contains(e)) << e.toStdString();
        // The outer source meets three files and the inner one meets two of them again: five
        // visits, three copies.
        EXPECT_EQ(o.Counters.CopiedFiles, 3);
        // The log names a file relative to the source that comes second. With the outer source
        // first, the inner one reports "x.txt"; the other way round the outer one reports
        // "sub/x.txt".
        EXPECT_TRUE(LogText().contains(QStringLiteral("File at destination is up to date: \"x.txt\"")) ||
                    LogText().contains(QStringLiteral("File at destination is up to date: \"sub/x.txt\"")))
            << LogText().toStdString();
        // unzip tests the archive independently of the project's own reader: -t unpacks the
        // entries without writing them and compares their checksums, and exit code 0 means that no
        // error was found.
        const ToolResult t = RunTool(QStringLiteral("unzip"), {QStringLiteral("-t"), zip});
        EXPECT_EQ(t.ExitCode, 0) << t.Output.toStdString();
    }
}

}  // namespace
}  // namespace corvasta::testing
