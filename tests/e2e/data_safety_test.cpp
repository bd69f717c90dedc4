// Runs that must never destroy what they back up or nest their own backup
// into itself, tasks whose settings the program cannot honour, and the
// temporaries a killed run leaves behind.
#include "e2e_support.h"

#include "foundation/unicode_ini_file.h"
#include "foundation/upload_parts.h"
#include "platform/own_marks.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDirIterator>
#include <QFileInfo>
#include "support/build_paths.h"

using namespace corvasta;
using namespace corvasta::testing;

namespace {

class DataSafetyE2E : public ::testing::Test, public ProgramFixture {
protected:
    // Replaces the value of key in the task file (the key must be there).
    static void SetKey(const QString& file, const QString& key, const QString& value)
    {
        TMemIniFile ini(file);
        const QString section = QStringLiteral("Global");
        ASSERT_TRUE(ini.ValueExists(section, key)) << key.toStdString();
        ini.WriteString(section, key, value);
        ini.UpdateFile();
    }

    static int CountFiles(const QString& dir)
    {
        int n = 0;
        QDirIterator it(dir, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            it.next();
            ++n;
        }
        return n;
    }

    static void SetOld(const QString& file)
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.setFileTime(QDateTime::currentDateTime().addDays(-2), QFileDevice::FileModificationTime));
    }
};

// Clearing or synchronising a destination that holds the source would
// delete the source: such a task is invalid and the source stays whole.
TEST_F(DataSafetyE2E, ASourceInOrEqualToTheDestinationIsRefusedAndStaysWhole)
{
    struct Case {
        const char* name;
        bool clear;
        TSyncMode sync;
        bool syncBefore;
        bool sourceIsDest;
    };
    const Case cases[] = {
        {"full, source = destination", true, syOff, false, true},
        {"full, source inside destination", true, syOff, false, false},
        {"sync all, source = destination", false, syAll, false, true},
        {"sync all before, source inside destination", false, syAll, true, false},
        {"sync selected, source inside destination", false, sySelectedDelete, false, false},
        {"sync selected before, source = destination", false, sySelectedDelete, true, true},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString destName = QStringLiteral("d%1").arg(++n);
        const QString sourceName = c.sourceIsDest ? destName : destName + QStringLiteral("/data");
        Write(sourceName + QStringLiteral("/keep.txt"), "precious");
        Write(sourceName + QStringLiteral("/sub/deep.txt"), "deep");
        const QString dest = Path(destName);
        const QString source = Path(sourceName);
        TTaskSettings t = Task(dest, {source});
        t.DestMode = dmOneDir;
        t.ClearDest = c.clear;
        t.SyncMode = c.sync;
        t.SyncBefore = c.syncBefore;
        const QString task = Save(t);
        for (int run = 0; run < 2; ++run) {
            EXPECT_EQ(RunProgram({QStringLiteral("/force"), task}).ExitCode, 6) << Log().toStdString();
            EXPECT_EQ(ReadFile(source + QStringLiteral("/keep.txt")), QByteArray("precious"));
            EXPECT_EQ(ReadFile(source + QStringLiteral("/sub/deep.txt")), QByteArray("deep"));
        }
        EXPECT_TRUE(Log().contains(QStringLiteral("Invalid task configuration")));
        EXPECT_TRUE(Log().contains(QStringLiteral("Overlapping of source and destination directories is not allowed!")))
            << Log().toStdString();
    }
}

// A destination inside the source would take the previous backup into each
// new one.
TEST_F(DataSafetyE2E, ADestinationInsideTheSourceIsRefusedInEveryLayout)
{
    Write(QStringLiteral("src/a.txt"), "alpha");
    const QString src = Path(QStringLiteral("src"));
    for (TDestMode mode : {dmDrives, dmOrigin, dmOneDir, dmRoot, dmOneZip, dmZipRoot}) {
        SCOPED_TRACE(static_cast<int>(mode));
        const QString dest = src + QStringLiteral("/backup%1").arg(static_cast<int>(mode));
        TTaskSettings t = Task(dest, {src});
        t.DestMode = mode;
        const QString task = Save(t);
        for (int run = 0; run < 2; ++run)
            EXPECT_EQ(RunProgram({QStringLiteral("/force"), task}).ExitCode, 6) << Log().toStdString();
        EXPECT_TRUE(Log().contains(QStringLiteral("Overlapping of source and destination directories")));
        EXPECT_EQ(CountFiles(src), 1) << "the source got a backup nested into it";
    }
    // The same destination given on the command line in place of the task's.
    const QString task = Save(Task(Path(QStringLiteral("elsewhere")), {src}));
    EXPECT_EQ(RunProgram({QStringLiteral("/force"), task, QStringLiteral("/backupdir:") + src + QStringLiteral("/cmd")})
                  .ExitCode,
              6);
    EXPECT_EQ(CountFiles(src), 1);
}

// A source of only the files of a folder may hold the destination: the
// backup never enters the destination folder.
TEST_F(DataSafetyE2E, AFilesOnlySourceMayHoldTheDestination)
{
    Write(QStringLiteral("src/a.txt"), "alpha");
    const QString src = Path(QStringLiteral("src"));
    TTaskSettings t = Task(src + QStringLiteral("/backup"), {src});
    t.DestMode = dmOneDir;
    t.Sources.front().SubDirMode = sdmFiles;
    const QString task = Save(t);
    ASSERT_EQ(RunProgram({QStringLiteral("/force"), task}).ExitCode, 0) << Log().toStdString();
    EXPECT_EQ(Read(QStringLiteral("src/backup/a.txt")), QByteArray("alpha"));
}

// Settings out of range are not silently replaced by a default layout or
// split size: the task is refused, with the key named.
TEST_F(DataSafetyE2E, OutOfRangeSettingsMakeTheTaskInvalid)
{
    Write(QStringLiteral("src/a.txt"), QByteArray(200000, 'a'));
    const QString src = Path(QStringLiteral("src"));
    struct Case {
        const char* key;
        const char* value;
        TDestMode mode;
        int exitCode;
    };
    const Case cases[] = {
        {"DestMode", "-1", dmOrigin, 6},   {"DestMode", "99", dmOrigin, 6},  {"DestMode", "8", dmOrigin, 6},
        {"ZipSize", "1", dmOneZip, 6},     {"ZipSize", "65535", dmOneZip, 6}, {"ZipSize", "-5", dmOneZip, 6},
        {"SyncMode", "4", dmOrigin, 6},    {"ZipSize", "65536", dmOneZip, 0}, {"ZipSize", "0", dmOneZip, 0},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.key) + "=" + c.value);
        const QString dest = Path(QStringLiteral("out%1").arg(++n));
        TTaskSettings t = Task(dest, {src});
        t.DestMode = c.mode;
        t.ZipName = QStringLiteral("Backup.zip");
        const QString task = Save(t);
        SetKey(task, QString::fromLatin1(c.key), QString::fromLatin1(c.value));
        ASSERT_EQ(RunProgram({QStringLiteral("/force"), task}).ExitCode, c.exitCode) << Log().toStdString();
        if (c.exitCode == 6) {
            EXPECT_TRUE(Log().contains(QStringLiteral("Invalid task configuration")));
            EXPECT_TRUE(Log().contains(QLatin1Char('"') + QString::fromLatin1(c.key) + QLatin1Char('"')))
                << Log().toStdString();
            EXPECT_EQ(CountFiles(dest), 0) << "a refused task wrote a backup";
        }
    }
}

// A drive folder or archive name with a ".." part would put the backup
// beside the destination: the task is refused, the key named on standard
// error, and nothing is written above the destination.
TEST_F(DataSafetyE2E, NamesThatClimbOutOfTheDestinationMakeTheTaskInvalid)
{
    Write(QStringLiteral("src/a.txt"), "alpha");
    const QString src = Path(QStringLiteral("src"));
    struct Case {
        const char* key;
        const char* value;
        TDestMode mode;
        bool onCommandLine;
    };
    const Case cases[] = {
        {"DriveId", "../Drv?", dmDrives, false},          {"DriveId", "x/../../Drv?", dmZipDir, false},
        {"ZipName", "../escaped", dmOneZip, false},       {"ZipName", "sub\\..\\..\\escaped.zip", dmZipOrg, false},
        {"ZipName", "../escaped", dmZipRoot, true},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.key) + "=" + c.value);
        const QString parent = Path(QStringLiteral("p%1").arg(++n));
        const QString dest = parent + QStringLiteral("/dest");
        QDir().mkpath(dest);
        TTaskSettings t = Task(dest, {src});
        t.DestMode = c.mode;
        t.ZipName = QStringLiteral("Backup.zip");
        const QString task = Save(t);
        QStringList args{QStringLiteral("/force"), task};
        if (c.onCommandLine) args << QStringLiteral("/zipname:") + QString::fromLatin1(c.value);
        else SetKey(task, QString::fromLatin1(c.key), QString::fromLatin1(c.value));
        // Standard error apart from the output.
        QProcess p;
        p.setProcessEnvironment(Environment());
        p.start(ProgramFile(), args);
        ASSERT_TRUE(p.waitForFinished(120000));
        const QString err = QString::fromUtf8(p.readAllStandardError());
        ASSERT_EQ(p.exitCode(), 6) << err.toStdString() << Log().toStdString();
        EXPECT_TRUE(err.contains(QStringLiteral("Invalid value \"%1\" of \"%2\"")
                                     .arg(QString::fromLatin1(c.value), QString::fromLatin1(c.key))))
            << err.toStdString();
        EXPECT_TRUE(Log().contains(QStringLiteral("Invalid task configuration"))) << Log().toStdString();
        EXPECT_EQ(CountFiles(parent), 0) << "a refused task wrote a backup";
    }
    // A name below the destination stays valid.
    TTaskSettings t = Task(Path(QStringLiteral("ok")), {src});
    t.DestMode = dmOneZip;
    t.ZipName = QStringLiteral("my..backup");
    ASSERT_EQ(RunProgram({QStringLiteral("/force"), Save(t)}).ExitCode, 0) << Log().toStdString();
    EXPECT_TRUE(QFileInfo::exists(Path(QStringLiteral("ok/my..backup.zip"))));
}

// A killed copy leaves its hidden temporary beside the copy; later runs
// take away those that carry the program's mark, and nothing else: a
// user's file of the same form stays, also once its source is gone.
TEST_F(DataSafetyE2E, StaleTemporariesOfAKilledRunAreRemovedAndNothingElse)
{
    const QByteArray key = PartMarkKeyIn(Path(QStringLiteral("home/.local/state/corvasta/")), true);
    ASSERT_FALSE(key.isEmpty());
    const auto marked = [&key](const char* name) {
        return QStringLiteral("/.%1.%2.tmp").arg(QString::fromLatin1(name), OwnMarkedDigits(key));
    };
    const QString userName = QStringLiteral(".c.txt.Zz9Yy8Xx.tmp");
    for (bool gzip : {false, true}) {
        SCOPED_TRACE(gzip ? "gzip" : "plain");
        const QString root = gzip ? QStringLiteral("gz") : QStringLiteral("plain");
        Write(root + QStringLiteral("/src/a.txt"), "alpha");
        Write(root + QStringLiteral("/src/sub/b.txt"), "bravo");
        // A user's file that only looks like a temporary is backed up as it is.
        Write(root + QStringLiteral("/src/") + userName, "user data");
        SetOld(Path(root + QStringLiteral("/src/") + userName));
        const QString dst = Path(root + QStringLiteral("/dst"));
        TTaskSettings t = Task(dst, {Path(root + QStringLiteral("/src"))});
        t.DestMode = dmOneDir;
        t.Compress = gzip;
        const QString task = Save(t);
        ASSERT_EQ(RunProgram({QStringLiteral("/force"), task}).ExitCode, 0) << Log().toStdString();

        const QStringList stale = {marked("a.txt.tmp"), marked("a.txt"), QStringLiteral("/sub") + marked("b.txt.gz"),
                                   marked("gone.txt")};
        // The program's earlier forms carried no mark: a user's file could
        // have any of them.
        QString forged = marked("a.txt");
        forged[forged.size() - 5] = forged[forged.size() - 5] == QLatin1Char('0') ? QLatin1Char('1') : QLatin1Char('0');
        const QStringList alike = {
            QStringLiteral("/.a.txt.tmp"),          QStringLiteral("/a.txt.k3j2x9a0b.tmp"),
            QStringLiteral("/.a.txt.k3-j2x9a0.tmp"), QStringLiteral("/.a.txt.ABCDEFGHIJ.tmp"),
            QStringLiteral("/.a.txt.k3j2x9a0b.tmp~"), QStringLiteral("/..k3j2x9a0b.tmp"),
            QStringLiteral("/.a.txt.k3j2x9a.tmp"),   QStringLiteral("/sub/.b.txt.abcdefghij.tmp"),
            QStringLiteral("/.a.txt.tmp.k3j2x9a0b.tmp"), QStringLiteral("/.a.txt.Ab3dEf9h.tmp"),
            QStringLiteral("/.gone.txt.00000007a.tmp"), forged,
            marked("a.txt").mid(2).prepend(QLatin1Char('/'))};
        for (const QString& name : stale + alike) {
            Write(root + QStringLiteral("/dst") + name, "left over");
            SetOld(dst + name);
        }
        // The user's file leaves the source; its copy is all there is of it.
        ASSERT_TRUE(QFile::remove(Path(root + QStringLiteral("/src/") + userName)));
        ASSERT_EQ(RunProgram({QStringLiteral("/force"), task}).ExitCode, 0) << Log().toStdString();
        for (const QString& name : stale) EXPECT_FALSE(QFileInfo::exists(dst + name)) << name.toStdString();
        for (const QString& name : alike) EXPECT_TRUE(QFileInfo::exists(dst + name)) << name.toStdString();
        const QString userCopy = dst + QLatin1Char('/') + userName + (gzip ? QStringLiteral(".gz") : QString());
        EXPECT_TRUE(QFileInfo::exists(userCopy));
        if (!gzip) {
            EXPECT_EQ(ReadFile(userCopy), QByteArray("user data"));
        }
    }
}

// Two sources written into one destination folder, cleared for a new
// differential backup: the folder is cleared once, before the first.
TEST_F(DataSafetyE2E, ASharedDestinationFolderIsClearedOnceBeforeTheFirstSource)
{
    Write(QStringLiteral("one/a.txt"), "alpha");
    Write(QStringLiteral("two/b.txt"), "bravo");
    Write(QStringLiteral("dst/old.txt"), "from an earlier backup");
    const QString dst = Path(QStringLiteral("dst"));
    TTaskSettings t = Task(dst, {Path(QStringLiteral("one")), Path(QStringLiteral("two"))});
    t.DestMode = dmOneDir;
    const QString task = Save(t);
    // The second run of the day keeps what the first one wrote.
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        const ProgramRun r = RunProgram({QStringLiteral("/force"), task, QStringLiteral("/mode:differential")});
        EXPECT_EQ(r.ExitCode, 0) << Log().toStdString();
        EXPECT_FALSE(Log().contains(QStringLiteral("Overlapping directory was not deleted")));
        EXPECT_FALSE(QFileInfo::exists(dst + QStringLiteral("/old.txt")));
        EXPECT_EQ(Read(QStringLiteral("dst/a.txt")), QByteArray("alpha"));
        EXPECT_EQ(Read(QStringLiteral("dst/b.txt")), QByteArray("bravo"));
    }
}

}  // namespace

namespace {

TEST_F(DataSafetyE2E, TheWriteTestOfTheDestinationLeavesFilesOfItsProbesNameAlone)
{
    // The destination already holds files named like the write test's
    // probe: all but one name are taken, so the test must find that one.
    Write(QStringLiteral("src/a.txt"), "alpha");
    for (int i = 0; i < 1000; ++i)
        if (i != 123)
            Write(QStringLiteral("dst/test-%1.tmp").arg(i, 3, 10, QLatin1Char('0')), "user " + QByteArray::number(i));
    TTaskSettings t = Task(Path(QStringLiteral("dst")), {Path(QStringLiteral("src"))});
    t.DestMode = dmOneDir;
    const ProgramRun run = RunProgram({QStringLiteral("/force"), Save(t)});
    ASSERT_EQ(run.ExitCode, 0) << run.Output.toStdString() << Log().toStdString();
    EXPECT_EQ(Read(QStringLiteral("dst/a.txt")), "alpha");
    EXPECT_FALSE(QFileInfo::exists(Path(QStringLiteral("dst/test-123.tmp"))));
    for (int i : {0, 100, 122, 124, 999})
        EXPECT_EQ(Read(QStringLiteral("dst/test-%1.tmp").arg(i, 3, 10, QLatin1Char('0'))), "user " + QByteArray::number(i));
}

}  // namespace
