// Restore task files: what a file holds comes back as it was written, the
// defaults and fallbacks of missing or unusable keys, and the prefill from
// backup tasks of every layout.
#include "foundation/date_format.h"
#include "foundation/unicode_ini_file.h"
#include "task/task_file.h"
#include "tools/restore_task.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cmath>

using namespace corvasta;

namespace {

// Checks how restore tasks get to and from their files. WriteRestoreTaskFile and
// ReadRestoreTaskFile are tested as a pair and against hand-written files from WriteIni, which
// stores the text as UTF-8 and returns the path. RestoreTaskFromBackupTask derives a restore task
// from a backup task's file. Reading fills a task the caller has prepared and can leave fields as
// they were, so the tests start from NewRestoreTask. Each test works in a temporary folder of its
// own.
QString WriteIni(const QTemporaryDir& dir, const QString& name, const QString& text)
{
    const QString file = dir.filePath(name);
    TMemIniFile ini;
    QFile f(file);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text.toUtf8());
    return file;
}

TEST(RestoreTaskFile, WrittenTaskReadsBackKeyForKey)
{
    QTemporaryDir dir;
    TRestoreTask t = NewRestoreTask();
    t.Source = QStringLiteral("/backup/archive.zip");
    t.Dest = QStringLiteral("/home/me/restored");
    // Survives only because Source is an archive: with a source that is none, a zip mode reads
    // back as rmSeparated.
    t.RestMode = rmOneZip;
    t.Origin = true;
    t.Overwrite = roOlder;
    t.AgeMode = 11;
    t.TimeCount = 7;
    t.Date = EncodeDate(2024, 3, 1);
    t.ProtMode = 3;
    t.TaskLogName = QStringLiteral("restore.log");
    // A missing key reads as true here and for GzUnpack, so both are written as false; otherwise a
    // lost key would go unnoticed.
    t.CreationTime = false;
    t.CopyPermissions = t.AllowJunctions = t.EmptyDirs = t.ArchBit = t.SyncMode = t.NoDecrypt = true;
    t.GzUnpack = false;
    t.ZipUnpack = true;
    t.DefPwd = QStringLiteral("s3cret pass");
    t.SecurityCopies = true;
    // The two kinds get different selections, so that a mix-up of their keys would show.
    t.BakSec.Selection = {ssFiles};
    t.SyncSec.Selection = {ssDirs};
    // The semicolon separates two suffixes and must not end the value when it is read back.
    t.BakSec.FileSuffix = QStringLiteral("bak;old");
    t.FilterMode = fmInclude;
    t.Filter = QStringLiteral("*.txt");
    t.DriveIdent = QStringLiteral("Disk?");
    t.DeltaTime = 5;
    t.DstIgnore = true;
    // The user name matters for the password too, which is not read back without one.
    t.UserAccount = {QStringLiteral("me"), QStringLiteral("share pw")};
    const QString file = dir.filePath(QStringLiteral("t.rsj"));
    ASSERT_TRUE(WriteRestoreTaskFile(file, t).Ok);

    TRestoreTask r = NewRestoreTask();
    ASSERT_TRUE(ReadRestoreTaskFile(file, r).Ok);
    EXPECT_EQ(r.Source, t.Source);
    EXPECT_EQ(r.Dest, t.Dest);
    EXPECT_EQ(r.RestMode, rmOneZip);
    EXPECT_TRUE(r.Origin);
    EXPECT_EQ(r.Overwrite, roOlder);
    EXPECT_EQ(r.AgeMode, 11);
    EXPECT_EQ(r.TimeCount, 7);
    EXPECT_EQ(r.Date, t.Date);
    EXPECT_EQ(r.ProtMode, 3);
    EXPECT_EQ(r.TaskLogName, t.TaskLogName);
    EXPECT_FALSE(r.CreationTime);
    EXPECT_TRUE(r.CopyPermissions && r.AllowJunctions && r.EmptyDirs && r.ArchBit && r.SyncMode && r.NoDecrypt);
    EXPECT_FALSE(r.GzUnpack);
    EXPECT_TRUE(r.ZipUnpack);
    EXPECT_EQ(r.DefPwd, t.DefPwd);
    EXPECT_TRUE(r.SecurityCopies);
    EXPECT_EQ(r.BakSec.Selection, t.BakSec.Selection);
    EXPECT_EQ(r.SyncSec.Selection, t.SyncSec.Selection);
    EXPECT_EQ(r.BakSec.FileSuffix, t.BakSec.FileSuffix);
    EXPECT_EQ(r.FilterMode, fmInclude);
    EXPECT_EQ(r.Filter, t.Filter);
    EXPECT_EQ(r.DriveIdent, t.DriveIdent);
    EXPECT_EQ(r.DeltaTime, 5);
    EXPECT_TRUE(r.DstIgnore);
    EXPECT_EQ(r.UserAccount, t.UserAccount);

    // The password never stands in the file as it was typed.
    QFile raw(file);
    ASSERT_TRUE(raw.open(QIODevice::ReadOnly));
    // By its length: the file's bytes end in no UTF-16 zero to stop at.
    const QByteArray bytes = raw.readAll();
    // The bytes are searched as UTF-16, two to a character, hence the halved size.
    EXPECT_FALSE(QString::fromUtf16(reinterpret_cast<const char16_t*>(bytes.constData()), bytes.size() / 2)
                     .contains(t.DefPwd));
}

TEST(RestoreTaskFile, MissingAndUnusableKeysTakeTheirDefaults)
{
    QTemporaryDir dir;
    // SourceDir stands in for an empty Source; a zip mode of a source that is
    // no archive is separated files; a date that is none is today; a
    // tolerance below 1 is 2; mail without a server is off; the security
    // keys left out mean "ignore"; ClearDest is read.
    const QString file = WriteIni(dir, QStringLiteral("old.rsj"),
                                  QStringLiteral("[Global]\nx=1\n[Restore]\nSourceDir=/b\nDestDir=/d\nRestoreMode=2\n"
                                                 "Date=not a date\nTimespan=0\nSendMail=1\nClearDest=1\n"
                                                 "[User]\nPassword=garbage\n"));
    TRestoreTask r = NewRestoreTask();
    ASSERT_TRUE(ReadRestoreTaskFile(file, r).Ok);
    EXPECT_EQ(r.Source, QStringLiteral("/b"));
    EXPECT_EQ(r.Dest, QStringLiteral("/d"));
    // RestoreMode=2 is the zip mode that the file asks for, but /b is no archive.
    EXPECT_EQ(r.RestMode, rmSeparated);
    // The fallback date is a whole day, so the time of day is cut from Now() before comparing.
    EXPECT_EQ(r.Date, std::floor(Now()));
    EXPECT_EQ(r.DeltaTime, 2);
    EXPECT_EQ(r.MailMode, mmNone);
    EXPECT_EQ(r.Overwrite, roNone);
    EXPECT_TRUE(r.CreationTime);
    EXPECT_TRUE(r.GzUnpack);
    EXPECT_FALSE(r.ZipUnpack);
    EXPECT_TRUE(r.BakSec.Selection.IsEmpty());
    EXPECT_TRUE(r.SyncSec.Selection.IsEmpty());
    EXPECT_TRUE(r.ClearDest);
    EXPECT_TRUE(r.UserAccount.Password.isEmpty());  // no user: the stored password is not read

    // Without a source the destination is not read.
    const QString noSource = WriteIni(dir, QStringLiteral("n.rsj"), QStringLiteral("[Restore]\nDestDir=/d\n"));
    TRestoreTask n = NewRestoreTask();
    // Set beforehand to show that the reader leaves the field alone instead of clearing it.
    n.Dest = QStringLiteral("/kept");
    ASSERT_TRUE(ReadRestoreTaskFile(noSource, n).Ok);
    EXPECT_EQ(n.Dest, QStringLiteral("/kept"));

    // A file that is not there is reported as a failure, not read as a task of defaults.
    EXPECT_FALSE(ReadRestoreTaskFile(dir.filePath(QStringLiteral("missing.rsj")), n).Ok);
}

TEST(RestoreTaskFile, WritingDropsTheOldLayoutAndNeverStoresClearDest)
{
    QTemporaryDir dir;
    const QString file = WriteIni(dir, QStringLiteral("t.rsj"),
                                  QStringLiteral("[Global]\nSource=/old\n[Restore]\nClearDest=1\nPassword=x\n"
                                                 "[Other]\nKeep=1\n"));
    TRestoreTask t = NewRestoreTask();
    // ClearDest is set both in the old file and in the task, so the key must be removed and also
    // not written anew.
    t.ClearDest = true;
    ASSERT_TRUE(WriteRestoreTaskFile(file, t).Ok);
    const TUnicodeIniFile ini = TUnicodeIniFile::CreateForRead(file);
    EXPECT_FALSE(ini.SectionExists(QStringLiteral("Global")));
    EXPECT_FALSE(ini.ValueExists(QStringLiteral("Restore"), QStringLiteral("ClearDest")));
    EXPECT_FALSE(ini.ValueExists(QStringLiteral("Restore"), QStringLiteral("Password")));
    // Sections the writer does not know stay, so it has to update an existing file rather than
    // replace it.
    EXPECT_EQ(ini.ReadString(QStringLiteral("Other"), QStringLiteral("Keep"), QString()), QStringLiteral("1"));
    EXPECT_EQ(ini.ReadString(QStringLiteral("Unicode"), QStringLiteral("Program"), QString()), QStringLiteral("Corvasta"));
    // The default "?" tells a missing key from an empty one: an empty result means that the key
    // was written without a value.
    EXPECT_EQ(ini.ReadString(QStringLiteral("User"), QStringLiteral("Password"), QStringLiteral("?")), QString());
}

TEST(RestoreTaskPrefill, TakesTheBackupsLocationByItsLayout)
{
    QTemporaryDir dir;
    // One backup layout and the restore task expected from it; dest is compared only where origin
    // is false.
    struct Case {
        TDestMode mode;
        QString zipName;
        QString source;  // expected
        int restMode;
        bool origin;
        QString dest;
    };
    const QString src = QStringLiteral("/home/me/data");
    // The source follows from where each layout puts its data. dmOrigin repeats the full path
    // below /bk. dmRoot goes back to the parent /home/me. dmZipRoot names the archive after the
    // last folder, data.zip. For dmZipDir the question mark in "Drv?" becomes Root, which gives
    // /bk/DrvRoot/home/me/data. The ending .zip is added to "all" and "z" but not doubled for
    // "z.zip".
    const Case cases[] = {
        {dmDrives, {}, QStringLiteral("/bk"), rmSeparated, true, {}},
        {dmOrigin, {}, QStringLiteral("/bk/home/me/data/"), rmSeparated, false, src},
        {dmOneDir, {}, QStringLiteral("/bk"), rmSeparated, false, src},
        {dmRoot, {}, QStringLiteral("/bk"), rmSeparated, false, QStringLiteral("/home/me")},
        {dmOneZip, QStringLiteral("all"), QStringLiteral("/bk/all.zip"), rmOneZip, false, QStringLiteral("/")},
        {dmZipRoot, {}, QStringLiteral("/bk/data.zip"), rmOneZip, false, src},
        {dmZipDir, QStringLiteral("z.zip"), QStringLiteral("/bk/DrvRoot/home/me/data/z.zip"), rmZipPerDir, true, {}},
        {dmZipOrg, QStringLiteral("z"), QStringLiteral("/bk/home/me/data/z.zip"), rmZipPerDir, false, src},
        // A placeholder level and what lies below it are left to the user.
        {dmOneZip, QStringLiteral("%date%/all"), QStringLiteral("/bk/"), rmOneZip, false, QStringLiteral("/")},
    };
    for (const Case& c : cases) {
        TTaskSettings bu = NewTaskSettings();
        bu.Destination = QStringLiteral("/bk");
        bu.DestMode = c.mode;
        bu.DriveId = QStringLiteral("Drv?");
        // An empty name in the table leaves the default of NewTaskSettings in place.
        if (!c.zipName.isEmpty()) bu.ZipName = c.zipName;
        bu.Compress = true;
        TExtensionList s;
        s.VPath = s.SPath = src;
        s.Selected = true;
        bu.Sources.push_back(s);
        const QString file = dir.filePath(QStringLiteral("b.buj"));
        // The backup task goes through a real file, since the prefill takes a path and not the
        // settings.
        ASSERT_TRUE(WriteTaskFile(file, bu).Ok);
        const TRestoreTask t = RestoreTaskFromBackupTask(file);
        // Adds the layout to a failure's message, as all cases share the same checks.
        SCOPED_TRACE(static_cast<int>(c.mode));
        // Cleaned on both sides, so a slash at the end makes no difference: "/bk/" equals "/bk".
        EXPECT_EQ(QDir::cleanPath(t.Source), QDir::cleanPath(c.source));
        EXPECT_EQ(t.RestMode, c.restMode);
        EXPECT_EQ(t.Origin, c.origin);
        if (!c.origin) {
            EXPECT_EQ(t.Dest, c.dest);
        }
        EXPECT_EQ(t.BuJobName, file);
        EXPECT_TRUE(t.GzUnpack);
        EXPECT_FALSE(t.ClearDest);
    }
}

TEST(RestoreTaskPrefill, ImportsTheSecurityCopyNames)
{
    QTemporaryDir dir;
    const QString file = WriteIni(dir, QStringLiteral("b.buj"),
                                  QStringLiteral("[Global]\nDestination=/bk\nBakPrefix=~\nBakSuffix=bak-#5/4/2\n"
                                                 "SyncSuffix=+old\n"));
    // The backup file holds prefix and suffix in short forms that the import has to complete or
    // cut.
    const TRestoreTask t = RestoreTaskFromBackupTask(file);
    EXPECT_EQ(t.BakSec.DirPrefix, QStringLiteral("~bak"));
    // Only the part before the first slash is kept of "bak-#5/4/2".
    EXPECT_EQ(t.BakSec.FileSuffix, QStringLiteral("bak-#5"));
    // The file has no SyncPrefix, so the folder prefix is the default.
    EXPECT_EQ(t.SyncSec.DirPrefix, QStringLiteral("_sync"));
    EXPECT_EQ(t.SyncSec.FileSuffix, QStringLiteral("+old"));
    // Empty means that security copies of this kind are left out of the restore until the user
    // selects them.
    EXPECT_TRUE(t.BakSec.Selection.IsEmpty());

    // Without the file: defaults, the window still gets a task.
    const TRestoreTask none = RestoreTaskFromBackupTask(dir.filePath(QStringLiteral("gone.buj")));
    // No backup task is recorded when its file could not be read.
    EXPECT_TRUE(none.BuJobName.isEmpty());
    EXPECT_TRUE(none.ZipUnpack);
}

}  // namespace
