// The verify task file: what is written comes back, the defaults of a
// hand-written file, and the prefill from a backup task.
#include "foundation/destinations.h"
#include "task/task_file.h"
#include "tools/verify_task.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace corvasta;

namespace {

// Checks how a verify task gets its values: from a task file the program wrote, from a few lines
// written by hand, and from a backup task file. The fixture gives a test its own temporary folder,
// which goes with the fixture object, and Write puts raw text there for the reader.
// ReadVerifyTaskFile fills a task handed in by the caller, so the tests start from NewVerifyTask()
// where they look at the values afterwards. Tables of cases drive the defaults and the prefill,
// with a trace naming the case that failed.
class VerifyTaskFile : public ::testing::Test {
protected:
    QString Write(const QByteArray& text, const QString& name = QStringLiteral("t.vfj"))
    {
        const QString file = dir.filePath(name);
        QFile f(file);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
        return file;
    }
    QTemporaryDir dir;
};

// Origin, UnCompress, NoDecrypt, the mode and the filter are set away from their defaults, so a
// key that was not written or not read shows as a difference instead of being hidden by the fresh
// task r.
TEST_F(VerifyTaskFile, WhatIsWrittenComesBack)
{
    TVerifyTask t = NewVerifyTask();
    // The mode, Source and ZipBase depend on each other: without a .zip name in Source the mode
    // would come back as vmSeparated, and with another mode ZipBase would come back empty.
    t.VerifyMode = vmZipPerDir;
    t.Source = QStringLiteral("/backup/DrvRoot/home/x/all.zip");
    t.ZipBase = QStringLiteral("/backup");
    t.Dest = QStringLiteral("/home/x");
    t.Origin = false;
    t.AgeMode = 5;
    t.TimeCount = 2;
    t.Date = 45366;  // 2024-03-15
    t.ProtMode = 0x83;
    t.TaskLogName = QStringLiteral("v.log");
    t.UnCompress = false;
    t.NoDecrypt = true;
    t.DefPwd = QStringLiteral("correct horse");
    t.BakSec.DirPrefix = QStringLiteral("~old");
    t.SyncSec.FileSuffix = QStringLiteral("+gone");
    t.FilterRegular = true;
    t.FilterMode = fmExclude;
    t.Filter = QStringLiteral("\\.tmp$");
    // The question mark belongs to the value. An identifier without it gets one on reading, so
    // "Disk" would not come back equal.
    t.DriveIdent = QStringLiteral("Disk?");
    t.UserAccount = {QStringLiteral("me"), QStringLiteral("secret")};
    const QString file = dir.filePath(QStringLiteral("r.vfj"));
    ASSERT_TRUE(WriteVerifyTaskFile(file, t).Ok);

    TVerifyTask r = NewVerifyTask();
    ASSERT_TRUE(ReadVerifyTaskFile(file, r).Ok);
    EXPECT_EQ(r.VerifyMode, t.VerifyMode);
    EXPECT_EQ(r.Source, t.Source);
    EXPECT_EQ(r.ZipBase, t.ZipBase);
    EXPECT_EQ(r.Dest, t.Dest);
    EXPECT_EQ(r.Origin, t.Origin);
    EXPECT_EQ(r.AgeMode, t.AgeMode);
    EXPECT_EQ(r.TimeCount, t.TimeCount);
    EXPECT_EQ(r.Date, t.Date);
    EXPECT_EQ(r.ProtMode, t.ProtMode);
    EXPECT_EQ(r.TaskLogName, t.TaskLogName);
    EXPECT_EQ(r.UnCompress, t.UnCompress);
    EXPECT_EQ(r.NoDecrypt, t.NoDecrypt);
    EXPECT_EQ(r.DefPwd, t.DefPwd);
    EXPECT_EQ(r.BakSec.DirPrefix, t.BakSec.DirPrefix);
    EXPECT_EQ(r.SyncSec.FileSuffix, t.SyncSec.FileSuffix);
    EXPECT_EQ(r.FilterRegular, t.FilterRegular);
    EXPECT_EQ(r.FilterMode, t.FilterMode);
    EXPECT_EQ(r.Filter, t.Filter);
    EXPECT_EQ(r.DriveIdent, t.DriveIdent);
    EXPECT_EQ(r.UserAccount.Username, t.UserAccount.Username);
    EXPECT_EQ(r.UserAccount.Password, t.UserAccount.Password);
    // Passwords never stand in the file as typed.
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // Decoded as UTF-16 before the search. In the raw bytes the letters of a password would be
    // parted by zero bytes, and the two checks below could not fail.
    const QString text = QString::fromUtf16(reinterpret_cast<const char16_t*>(f.readAll().constData()));
    EXPECT_FALSE(text.contains(QStringLiteral("correct horse")));
    EXPECT_FALSE(text.contains(QStringLiteral("secret")));
}

TEST_F(VerifyTaskFile, HandWrittenFilesTakeTheirDefaults)
{
    const struct {
        const char* what;
        // Plain 8-bit text, while the written file above is decoded as UTF-16: the reader has to
        // take both. Of the two zip modes below, 2 is refused because /backup is no archive, and 7
        // is refused although a.ZIP is one.
        QByteArray text;
        std::function<void(const TVerifyTask&)> check;
    } cases[] = {
        {"no keys", "[Verify]\n",
         [](const TVerifyTask& t) {
             EXPECT_TRUE(t.Origin);
             EXPECT_TRUE(t.UnCompress);
             EXPECT_FALSE(t.NoDecrypt);
             EXPECT_EQ(t.VerifyMode, vmSeparated);
             // The default filter follows the kind of filter: "*" for wildcards here, "." when
             // Regular=1 is set, as the last case shows.
             EXPECT_EQ(t.Filter, QStringLiteral("*"));
         }},
        {"zip mode on a folder", "[Verify]\nVerifyMode=2\nSource=/backup\n",
         [](const TVerifyTask& t) { EXPECT_EQ(t.VerifyMode, vmSeparated); }},
        {"zip mode out of range", "[Verify]\nVerifyMode=7\nSource=/b/a.ZIP\n",
         [](const TVerifyTask& t) { EXPECT_EQ(t.VerifyMode, vmSeparated); }},
        {"mail without a server", "[Verify]\nSendMail=1\n[Mail]\nRecipients=a@b.c\n",
         [](const TVerifyTask& t) { EXPECT_EQ(t.MailMode, mmNone); }},
        {"password without a user", "[User]\nUsername=\nPassword=abc\n",
         [](const TVerifyTask& t) { EXPECT_TRUE(t.UserAccount.Password.isEmpty()); }},
        {"drive identifier without its mark", "[Verify]\nDriveId=Disk\n",
         [](const TVerifyTask& t) { EXPECT_EQ(t.DriveIdent, QStringLiteral("Disk?")); }},
        {"regular filter default", "[Verify]\nRegular=1\n",
         [](const TVerifyTask& t) { EXPECT_EQ(t.Filter, QStringLiteral(".")); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TVerifyTask t = NewVerifyTask();
        // Write uses the same file name for all cases. Opening with WriteOnly empties the file
        // first, and t is made anew, so nothing of one case reaches the next.
        ASSERT_TRUE(ReadVerifyTaskFile(Write(c.text), t).Ok);
        c.check(t);
    }
    TVerifyTask t;
    // A file that is not there is reported as a failure, whereas an empty [Verify] section is read
    // successfully with the defaults.
    EXPECT_FALSE(ReadVerifyTaskFile(dir.filePath(QStringLiteral("gone.vfj")), t).Ok);
}

TEST_F(VerifyTaskFile, ZipRootIsStoredOnlyForArchivesPerFolder)
{
    TVerifyTask t = NewVerifyTask();
    // Source names an archive, so vmOneZip is a valid mode here, and the loss of ZipBase is not
    // just the result of a fallback to vmSeparated.
    t.Source = QStringLiteral("/b/all.zip");
    t.ZipBase = QStringLiteral("/b");
    for (int mode : {vmSeparated, vmOneZip}) {
        t.VerifyMode = mode;
        const QString file = dir.filePath(QStringLiteral("m%1.vfj").arg(mode));
        ASSERT_TRUE(WriteVerifyTaskFile(file, t).Ok);
        TVerifyTask r = NewVerifyTask();
        ASSERT_TRUE(ReadVerifyTaskFile(file, r).Ok);
        EXPECT_TRUE(r.ZipBase.isEmpty()) << mode;
    }
}

TEST_F(VerifyTaskFile, PrefilledFromTheBackupTaskByItsLayout)
{
    const struct {
        TDestMode mode;
        // Empty leaves the name that NewTaskSettings() gives. In the dmOneZip case the placeholder
        // becomes a wildcard: QX-Zip-%date% turns into QX-Zip-*.zip, which matches the archives of
        // any date.
        QString zipName;
        // Built from the destination /bk, the source folder and the layout. For dmZipOrg it is /bk
        // + /home/me/docs + /all.zip; dmZipDir has DrvRoot between the first two parts.
        QString source;
        bool origin;
        QString dest;
        int verifyMode;
    } cases[] = {
        {dmDrives, QString(), QStringLiteral("/bk"), true, QString(), vmSeparated},
        // The whole destination, so that every source of the task is verified.
        {dmOrigin, QString(), QStringLiteral("/bk"), false, GetPathDrive(QStringLiteral("/home/me/docs")).Root,
         vmSeparated},
        {dmOneDir, QString(), QStringLiteral("/bk"), false, QStringLiteral("/home/me/docs"), vmSeparated},
        {dmOneZip, QStringLiteral("QX-Zip-%date%"), QStringLiteral("/bk/QX-Zip-*.zip"), false, QStringLiteral("/"),
         vmOneZip},
        {dmZipOrg, QStringLiteral("all"), QStringLiteral("/bk/home/me/docs/all.zip"), false,
         QStringLiteral("/home/me/docs"), vmZipPerDir},
        {dmZipDir, QStringLiteral("all"), QStringLiteral("/bk/DrvRoot/home/me/docs/all.zip"), true, QString(),
         vmZipPerDir},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.mode));
        TTaskSettings bu = NewTaskSettings();
        bu.Destination = QStringLiteral("/bk");
        bu.DestMode = c.mode;
        if (!c.zipName.isEmpty()) bu.ZipName = c.zipName;
        TExtensionList s;
        // One selected source for all layouts, so the differences in the results come from
        // DestMode and ZipName alone.
        s.VPath = s.SPath = QStringLiteral("/home/me/docs");
        s.Selected = true;
        bu.Sources.push_back(s);
        const QString file = dir.filePath(QStringLiteral("b.buj"));
        WriteTaskFile(file, bu);
        const TVerifyTask t = VerifyTaskFromBackupTask(file);
        // Both sides are cleaned, so a trailing slash, as in /bk/ against /bk, does not count as a
        // difference.
        EXPECT_EQ(QDir::cleanPath(t.Source), QDir::cleanPath(c.source));
        EXPECT_EQ(t.Origin, c.origin);
        // With Origin on, the table gives no destination to expect, so Dest is left unchecked.
        if (!c.origin) {
            EXPECT_EQ(t.Dest, c.dest);
        }
        EXPECT_EQ(t.VerifyMode, c.verifyMode);
        // The archives of every source lie below the destination: the walk
        // begins there.
        EXPECT_EQ(t.ZipBase, c.verifyMode == vmZipPerDir ? QStringLiteral("/bk") : QString());
        // The prefilled task keeps the path of the backup task file it was made from.
        EXPECT_EQ(t.BuJobName, file);
    }
}

}  // namespace
