// Verifications with the built program: backups written by the program in
// each kind it makes, checked by "/verify" from hand-written task files
// against the tree they were made from, intact and after damage.
#include "tool_task_support.h"

#include "tools/verify_task.h"

#include <gtest/gtest.h>

#include <QDirIterator>
#include <QFileInfo>
#include <QRandomGenerator>

using namespace corvasta;
using namespace corvasta::testing;

namespace {

// The tree has four files: a.txt, sub/b.txt, .hidden and sub/deep/noise.bin. The totals in the
// expected status lines start from these four, so adding a file here changes the counts throughout
// the tests.
class VerifyE2E : public ::testing::Test, public ToolTaskFixture {
protected:
    void SetUp() override
    {
        Write(QStringLiteral("src/a.txt"), "alpha");
        Write(QStringLiteral("src/sub/b.txt"), QByteArray(70000, 'b'));
        Write(QStringLiteral("src/.hidden"), "h");
        // Incompressible, so that a split archive really has segments.
        QByteArray noise(200000, 0);
        // The fixed seed gives the same bytes on every run, so archive sizes do not vary between
        // runs.
        QRandomGenerator rng(7);
        for (char& c : noise) c = static_cast<char>(rng.generate() & 0xFF);
        Write(QStringLiteral("src/sub/deep/noise.bin"), noise);
        src = Path(QStringLiteral("src"));
        bk = Path(QStringLiteral("bk"));
    }

    void Backup(const std::function<void(TTaskSettings&)>& edit) { BackupInto(bk, {src}, edit); }

    QString VerifyTask(const QString& body, const QString& name = QStringLiteral("v.vfj"))
    {
        // The log name must be the one that Verify() and VerifyLog() use. Level 2 is the fuller
        // log; the test of the short log builds its task with 1 instead. Calls that keep the
        // default name write the same v.vfj, so a test needing two task files at once must name
        // one of them.
        return ToolTask(QStringLiteral("Verify"), 2, QStringLiteral("verify.log"), body, name);
    }

    ProgramRun Verify(const QString& taskFile)
    {
        return RunTool(QStringLiteral("/verify"), taskFile, QStringLiteral("verify.log"));
    }

    QString VerifyLog() const { return QString::fromUtf8(ReadFile(Path(QStringLiteral("verify.log")))); }

    // The one file of the backup whose name ends in suffix.
    QString CopyOf(const QString& suffix) const
    {
        // Hidden files have to be asked for explicitly, or copies of dot files would be passed
        // over. The iteration order is not defined, so the suffix must be long enough to fit a
        // single file. Without a match the result is empty, which callers check before damaging
        // anything.
        QDirIterator it(bk, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString f = it.next();
            if (f.endsWith(suffix)) return f;
        }
        return QString();
    }

    // XOR with a nonzero constant always changes the byte, and a second call at the same offset
    // restores it: 0x61 becomes 0x3B, then 0x61 again. Some tests rely on this to undo their
    // damage. The ASSERTs leave only this helper, not the calling test, although the failure is
    // still recorded.
    static void FlipByte(const QString& file, qint64 at)
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.seek(at));
        char c = 0;
        ASSERT_TRUE(f.getChar(&c));
        // getChar moved the position on by one, so without seeking back the next byte would be
        // overwritten.
        ASSERT_TRUE(f.seek(at));
        f.putChar(static_cast<char>(c ^ 0x5A));
    }

    // The first data byte of a single-file zip, behind its local header.
    static qint64 ZipDataOffset(const QString& file)
    {
        const QByteArray z = ReadFile(file);
        // Zip headers store their numbers with the low byte first. The casts keep bytes above 0x7F
        // from turning negative before they are combined.
        const auto u16 = [&](int at) { return static_cast<uint8_t>(z[at]) | static_cast<uint8_t>(z[at + 1]) << 8; };
        // A local header has 30 fixed bytes, followed by the name and the extra field, whose
        // lengths stand at offsets 26 and 28. With a five-letter name and no extra field the data
        // begins at 30 + 5 + 0 = 35. This holds for the entry at the very start of the file only.
        return 30 + u16(26) + u16(28);
    }

    QString src, bk;
};

TEST_F(VerifyE2E, EveryKindOfSeparateCopyPassesIntactAndNamesEachDamage)
{
    for (const auto& k : kSeparateCopyKinds) {
        SCOPED_TRACE(k.what);
        // The round before changed b.txt and removed .hidden in the source, so the tree is put
        // back before the next kind is backed up.
        Write(QStringLiteral("src/a.txt"), "alpha");
        Write(QStringLiteral("src/sub/b.txt"), QByteArray(70000, 'b'));
        Write(QStringLiteral("src/.hidden"), "h");
        BackupAs(k, bk, {src});
        const QString task = VerifyTask(
            QStringLiteral("Source=%1%2\nOrigin=0\nDestDir=%2\nPassword=%3\n").arg(bk, src, PasswordFor(k)));
        ProgramRun run = Verify(task);
        // An intact run must pass first; otherwise the failures expected after the damage would
        // prove nothing.
        ASSERT_EQ(run.ExitCode, 0) << run.Output.toStdString() << VerifyLog().toStdString();
        EXPECT_TRUE(VerifyLog().contains(QStringLiteral("Status: OK (4 files verified)"))) << VerifyLog().toStdString();

        // One byte of a copy, one source file changed, one source file gone.
        const QString copy = CopyOf(QString::fromLatin1(k.copyOfA));
        ASSERT_FALSE(copy.isEmpty());
        // The damage has to hit content. In a zip that is the first byte behind the local header.
        // A gzip file ends in eight bytes of checksum and length, so 12 from the end lies in the
        // compressed data before them. For a plain five-byte copy, 5 - 2 gives offset 3.
        FlipByte(copy, k.asZip ? ZipDataOffset(copy) : QFileInfo(copy).size() - (k.compress ? 12 : 2));
        // The length stays 69999 + 1 = 70000 and only the last byte differs, so a comparison of
        // sizes, or one that stops early, would miss the change.
        Write(QStringLiteral("src/sub/b.txt"), QByteArray(69999, 'b') + "c");
        QFile::remove(Path(QStringLiteral("src/.hidden")));
        run = Verify(task);
        // Exit code 4 stands for a verification that ran and found something wrong; backups that
        // cannot be compared at all give 3 in a later test.
        EXPECT_EQ(run.ExitCode, 4) << VerifyLog().toStdString();
        const QString log = VerifyLog();
        for (const char* name : {"a.txt", "sub/b.txt", ".hidden"})
            EXPECT_TRUE(log.contains(QStringLiteral("   *** ")) && log.contains(QString::fromLatin1(name)))
                << name << "\n" << log.toStdString();
        // The missing file is counted apart from the two that differ, in the
        // status line as in the line after it, in the log and on the terminal.
        const QString status = QStringLiteral("Status: 1 file not found - 2 errors during verification (4 files verified)");
        EXPECT_TRUE(log.contains(status)) << log.toStdString();
        EXPECT_TRUE(log.contains(QStringLiteral("\n  1 file not found - 2 errors"))) << log.toStdString();
        EXPECT_TRUE(run.Output.contains(status)) << run.Output.toStdString();
        // Adding the missing file to the errors would give 2 + 1 = 3, so that text must appear
        // nowhere.
        EXPECT_FALSE(log.contains(QStringLiteral("3 errors")) || run.Output.contains(QStringLiteral("3 errors")))
            << log.toStdString() << run.Output.toStdString();
        // A file that failed must not be listed as verified as well.
        EXPECT_FALSE(log.contains(QStringLiteral("Verified: a.txt"))) << log.toStdString();
        EXPECT_FALSE(log.contains(QStringLiteral("Verified: sub/b.txt"))) << log.toStdString();
    }
}

// A short log and the terminal name each file counted as not found: the
// count alone leaves the person searching.
TEST_F(VerifyE2E, EveryFileNotFoundIsNamedInAShortLogAndOnTheTerminal)
{
    const struct {
        const char* what;
        int destMode;
        const char* body;
    } kinds[] = {{"separate copies", -1, "Source=%1%2\nOrigin=0\nDestDir=%2\n"},
                 {"one zip", dmOneZip, "Source=%1/all.zip\nVerifyMode=2\nOrigin=0\nDestDir=/\n"}};
    for (const auto& k : kinds) {
        SCOPED_TRACE(k.what);
        // The previous round removed this file, and it must exist again to get into the new
        // backup.
        Write(QStringLiteral("src/sub/b.txt"), QByteArray(70000, 'b'));
        Backup([&](TTaskSettings& t) {
            if (k.destMode >= 0) t.DestMode = static_cast<TDestMode>(k.destMode);
            t.ZipName = QStringLiteral("all.zip");
        });
        // Removed only after the backup, so the copy exists and it is the reference that is
        // missing.
        QFile::remove(Path(QStringLiteral("src/sub/b.txt")));
        const ProgramRun run = Verify(
            ToolTask(QStringLiteral("Verify"), 1, QStringLiteral("verify.log"),
                     QString::fromLatin1(k.body).replace(QStringLiteral("%1"), bk).replace(QStringLiteral("%2"), src), QStringLiteral("v.vfj")));
        EXPECT_EQ(run.ExitCode, 4) << run.Output.toStdString() << VerifyLog().toStdString();
        const QString log = VerifyLog();
        ASSERT_TRUE(log.contains(QStringLiteral("1 file not found"))) << log.toStdString();
        bool named = false;
        // Marker and name must be on the same line. Searching the whole log for each would also
        // pass if they belonged to different messages. The (N) marks a file that was not found.
        for (const QString& line : log.split(QLatin1Char('\n')))
            named |= line.startsWith(QStringLiteral("   *** ")) && line.contains(QStringLiteral("sub/b.txt (N)"));
        EXPECT_TRUE(named) << log.toStdString();
        EXPECT_TRUE(run.Output.contains(QStringLiteral("sub/b.txt (N)"))) << run.Output.toStdString();
    }
}

TEST_F(VerifyE2E, ZipLayoutsPassIntactAndNameChangedAndMissingSources)
{
    const struct {
        const char* what;
        int destMode;
        int64_t split;
        int encrypt;
        bool names;
    } kinds[] = {{"one zip", dmOneZip, 0, 0, false},
                 {"one zip split", dmOneZip, MinZipSegmentSize, 0, false},
                 {"one zip aes with encrypted names", dmOneZip, 0, 3, true},
                 {"zip per folder", dmZipOrg, 0, 0, false},
                 {"zip per folder aes", dmZipOrg, 0, 3, false}};
    for (const auto& k : kinds) {
        SCOPED_TRACE(k.what);
        // Restores what the round before changed and removed, so each layout starts from four
        // intact files.
        Write(QStringLiteral("src/sub/b.txt"), QByteArray(70000, 'b'));
        Write(QStringLiteral("src/.hidden"), "h");
        Backup([&](TTaskSettings& t) {
            t.DestMode = static_cast<TDestMode>(k.destMode);
            t.ZipName = QStringLiteral("all.zip");
            t.ZipSize = k.split;
            t.Encrypt = k.encrypt;
            t.EncryptFilenames = k.names;
            // The password is fixed in the task only for the encrypted kinds; the others leave the
            // setting off, and the Password value then goes with Encrypt 0.
            t.FixPassword = k.encrypt != 0;
            t.Password = QStringLiteral("correct horse");
        });
        // The backup settings take the password as typed, but a hand-written task file needs the
        // form that Stored() returns.
        const QString password = k.encrypt ? Stored(QStringLiteral("correct horse")) : QString();
        // One archive for everything lies directly in bk and is compared from the root, with
        // VerifyMode 2. Archives per folder lie below bk + src, so VerifyMode 1 gets the archive
        // of the top folder and src as its reference.
        const QString task =
            k.destMode == dmOneZip
                ? VerifyTask(QStringLiteral("Source=%1/all.zip\nVerifyMode=2\nOrigin=0\nDestDir=/\nPassword=%2\n")
                                 .arg(bk, password))
                : VerifyTask(QStringLiteral("Source=%1%2/all.zip\nVerifyMode=1\nOrigin=0\nDestDir=%2\nPassword=%3\n")
                                 .arg(bk, src, password));
        ProgramRun run = Verify(task);
        ASSERT_EQ(run.ExitCode, 0) << run.Output.toStdString() << VerifyLog().toStdString();
        EXPECT_TRUE(VerifyLog().contains(QStringLiteral("Status: OK (4 files verified)"))) << VerifyLog().toStdString();

        // Again the same length with a different last byte, so the contents of the entry must be
        // compared to notice it.
        Write(QStringLiteral("src/sub/b.txt"), QByteArray(69999, 'b') + "c");
        QFile::remove(Path(QStringLiteral("src/.hidden")));
        run = Verify(task);
        EXPECT_EQ(run.ExitCode, 4) << VerifyLog().toStdString();
        const QString log = VerifyLog();
        EXPECT_TRUE(log.contains(QStringLiteral("b.txt")) && log.contains(QStringLiteral(".hidden (N)")))
            << log.toStdString();
        // The changed b.txt is the one error and the removed .hidden the one file not found; the
        // two are never summed.
        EXPECT_TRUE(log.contains(QStringLiteral("1 file not found - 1 error during verification"))) << log.toStdString();
    }
}

TEST_F(VerifyE2E, DamagedArchivesWrongPasswordsAndUnreachableBackupsFail)
{
    // A damaged archive is an error, never "OK".
    Backup([](TTaskSettings& t) {
        t.DestMode = dmOneZip;
        t.ZipName = QStringLiteral("all.zip");
    });
    const QString zipTask =
        VerifyTask(QStringLiteral("Source=%1/all.zip\nVerifyMode=2\nOrigin=0\nDestDir=/\n").arg(bk), QStringLiteral("z.vfj"));
    QFile archive(bk + QStringLiteral("/all.zip"));
    ASSERT_TRUE(archive.open(QIODevice::ReadWrite));
    // A zip is read from the directory at its end, and the closing record alone takes at least 22
    // bytes. Cutting off 30 removes that record and leaves most of the packed data in place.
    ASSERT_TRUE(archive.resize(archive.size() - 30));
    // Closed before the program starts, so that it opens the archive at its new size and not while
    // this process still holds it.
    archive.close();
    ProgramRun run = Verify(zipTask);
    EXPECT_EQ(run.ExitCode, 4) << VerifyLog().toStdString();
    EXPECT_TRUE(VerifyLog().contains(QStringLiteral("all.zip"))) << VerifyLog().toStdString();
    EXPECT_FALSE(VerifyLog().contains(QStringLiteral("Status: OK"))) << VerifyLog().toStdString();

    // Encrypted copies with a wrong password and without one.
    Backup([](TTaskSettings& t) {
        t.Encrypt = 2;
        t.FixPassword = true;
        t.Password = QStringLiteral("correct horse");
    });
    // The run has nobody to ask, so a wrong password and a missing one end alike. Every one of the
    // four copies is counted, which shows that the run goes on after the first failure.
    for (const QString& password : {Stored(QStringLiteral("wrong")), QString()}) {
        run = Verify(VerifyTask(QStringLiteral("Source=%1%2\nOrigin=0\nDestDir=%2\nPassword=%3\n").arg(bk, src, password)));
        EXPECT_EQ(run.ExitCode, 4) << VerifyLog().toStdString();
        EXPECT_TRUE(VerifyLog().contains(QStringLiteral("4 errors during verification"))) << VerifyLog().toStdString();
    }

    // Backups that cannot be reached or matched to a source.
    const struct {
        const char* what;
        QString body;
        int exit;
        const char* text;
    } cases[] = {
        {"no backup folder", QStringLiteral("Source=%1/none\nOrigin=0\nDestDir=%2\n").arg(bk, src), 3, "(S)"},
        {"no reference folder", QStringLiteral("Source=%1%2\nOrigin=0\nDestDir=%2/none\n").arg(bk, src), 3, "(D)"},
        {"no archive", QStringLiteral("Source=%1/none.zip\nVerifyMode=2\nOrigin=0\nDestDir=/\n").arg(bk), 3, "not found"},
        {"no drive folder", QStringLiteral("Source=%1%2\nOrigin=1\n").arg(bk, src), 3, "No information found"},
        {"empty source", QStringLiteral("Origin=0\nDestDir=%1\n").arg(src), 3, "Please specify"},
        {"server backup without a server", QStringLiteral("Source=%1%2\nFtpBackup=1\n").arg(bk, src), 3, "FTP"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        run = Verify(VerifyTask(c.body));
        EXPECT_EQ(run.ExitCode, c.exit) << VerifyLog().toStdString();
        EXPECT_TRUE(VerifyLog().contains(QString::fromLatin1(c.text))) << VerifyLog().toStdString();
    }
    // A task file that does not exist gives a code of its own, 1, as there is no task to run.
    EXPECT_EQ(Verify(Path(QStringLiteral("gone.vfj"))).ExitCode, 1);
}

TEST_F(VerifyE2E, DriveFoldersLeadBackToTheSourceAndSecurityCopiesAreLeftOut)
{
    // This layout puts the copies below a folder for the drive, here DrvRoot, followed by the full
    // source path.
    Backup([](TTaskSettings& t) { t.DestMode = dmDrives; });
    // A security copy and a security-copy folder the backup may hold.
    Write(QStringLiteral("bk/DrvRoot") + src + QStringLiteral("/a.txt.bak"), "old");
    // Neither of the two extra files has a counterpart in the source. If they were compared, they
    // would count as not found and the exit code could not be 0.
    Write(QStringLiteral("bk/DrvRoot") + src + QStringLiteral("/~bak-2024-03-01/a.txt"), "older");
    // The verification may start at the top of the backup or at a folder deep inside it. With
    // Origin=1 no DestDir is given, so both starts must work out the reference from the drive
    // folder in the path.
    for (const QString& source : {bk, bk + QStringLiteral("/DrvRoot") + src}) {
        SCOPED_TRACE(source.toStdString());
        const ProgramRun run = Verify(VerifyTask(QStringLiteral("Source=%1\nOrigin=1\nDriveId=Drv?\n").arg(source)));
        EXPECT_EQ(run.ExitCode, 0) << VerifyLog().toStdString();
        EXPECT_TRUE(VerifyLog().contains(QStringLiteral("Status: OK"))) << VerifyLog().toStdString();
        EXPECT_FALSE(VerifyLog().contains(QStringLiteral("a.txt.bak"))) << VerifyLog().toStdString();
    }
}

}  // namespace

namespace {

TEST_F(VerifyE2E, SelectionAndCopyHandlingKeysAct)
{
    // Compressed copies carry .gz behind the name, which the case with UnCompress=0 depends on.
    Backup([](TTaskSettings& t) { t.Compress = true; });
    // The keys are appended to one common task. Mode 1 takes files older than the date and Mode 2
    // those since it, so 2000-01-01 selects none or all four. FilterMode 1 keeps what matches,
    // a.txt alone; FilterMode 2 leaves out what matches, so ^a\. drops a.txt and 4 - 1 = 3 remain.
    // Selecting nothing still counts as OK with exit code 0.
    const struct {
        const char* what;
        QString keys;
        int exit;
        const char* status;
    } cases[] = {
        {"older than 2000", QStringLiteral("Mode=1\nDate=2000-01-01\n"), 0, "Status: OK (No files verified)"},
        {"since 2000", QStringLiteral("Mode=2\nDate=2000-01-01\n"), 0, "Status: OK (4 files verified)"},
        {"mask filter", QStringLiteral("FilterMode=1\nFilter=a.txt\n"), 0, "Status: OK (1 file verified)"},
        {"regular-expression filter", QStringLiteral("Regular=1\nFilterMode=2\nFilter=^a\\.\n"), 0,
         "Status: OK (3 files verified)"},
        // Without unpacking, a.txt.gz is looked for under its own name.
        {"no unpacking", QStringLiteral("UnCompress=0\n"), 4, "4 files not found during verification"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const ProgramRun run =
            Verify(VerifyTask(QStringLiteral("Source=%1%2\nOrigin=0\nDestDir=%2\n").arg(bk, src) + c.keys));
        EXPECT_EQ(run.ExitCode, c.exit) << VerifyLog().toStdString();
        EXPECT_TRUE(VerifyLog().contains(QString::fromLatin1(c.status))) << VerifyLog().toStdString();
    }
    // Encrypted copies compared as they are: found only beside a copy of
    // the same name.
    Backup([](TTaskSettings& t) {
        t.Encrypt = 2;
        t.FixPassword = true;
        t.Password = QStringLiteral("correct horse");
    });
    const ProgramRun run = Verify(VerifyTask(QStringLiteral("Source=%1%2\nOrigin=0\nDestDir=%2\nNoDecrypt=1\n").arg(bk, src)));
    EXPECT_EQ(run.ExitCode, 4) << VerifyLog().toStdString();
    // With NoDecrypt the copy keeps its .enc name, and src has no a.txt.enc, so it is reported as
    // not found and not as different.
    EXPECT_TRUE(VerifyLog().contains(QStringLiteral("a.txt.enc (N)"))) << VerifyLog().toStdString();
}

TEST_F(VerifyE2E, AmongManyCopiesComparedTogetherOnlyTheDamagedOneIsNamed)
{
    // Far more copies than one worker takes at a time, of mixed sizes, one
    // large enough for a worker of its own.
    for (int i = 0; i < 60; ++i)
        Write(QStringLiteral("src/many/f%1.bin").arg(i, 3, 10, QLatin1Char('0')),
              QByteArray(i == 41 ? (3 << 20) : 100 + i * 517, static_cast<char>('a' + i % 26)));
    // Backed up with the settings BackupInto starts with. The 60 new files join the four from
    // SetUp, which gives the 64 expected below.
    Backup([](TTaskSettings&) {});
    const QString task = VerifyTask(QStringLiteral("Source=%1%2\nOrigin=0\nDestDir=%2\n").arg(bk, src));
    ProgramRun run = Verify(task);
    ASSERT_EQ(run.ExitCode, 0) << run.Output.toStdString() << VerifyLog().toStdString();
    EXPECT_TRUE(VerifyLog().contains(QStringLiteral("Status: OK (64 files verified)"))) << VerifyLog().toStdString();

    // One file from each group: f030.bin has 100 + 30 * 517 = 15610 bytes and shares a worker with
    // others, while f041.bin has 3 MiB and is the large one.
    for (const char* name : {"f030.bin", "f041.bin"}) {
        SCOPED_TRACE(name);
        const QString copy = CopyOf(QStringLiteral("/many/") + QLatin1String(name));
        ASSERT_FALSE(copy.isEmpty());
        // The middle of the file is hit, so neither the first nor the last block read shows the
        // damage in the large copy.
        FlipByte(copy, QFileInfo(copy).size() / 2);
        run = Verify(task);
        EXPECT_EQ(run.ExitCode, 4) << VerifyLog().toStdString();
        const QString log = VerifyLog();
        EXPECT_TRUE(log.contains(QStringLiteral("many/") + QLatin1String(name) + QStringLiteral(" (D)")))
            << log.toStdString();
        // Exactly one mark in the whole log: a result credited to the wrong file, or reported
        // twice, would show here.
        EXPECT_EQ(log.count(QStringLiteral(" (D)")), 1) << log.toStdString();
        EXPECT_TRUE(log.contains(QStringLiteral("1 error during verification"))) << log.toStdString();
        // Flipping the same byte again repairs the copy, so the next round finds one damaged file
        // and not two.
        FlipByte(copy, QFileInfo(copy).size() / 2);
    }
}

TEST_F(VerifyE2E, AnEmptyArchiveEntryVerifiesOnlyAnEmptyReference)
{
    // This must be written before the backup, so that the archive gets an entry of zero length.
    Write(QStringLiteral("src/empty.txt"), QByteArray());
    Backup([](TTaskSettings& t) {
        t.DestMode = dmZipOrg;
        t.ZipName = QStringLiteral("all.zip");
    });
    const QString task = VerifyTask(QStringLiteral("Source=%1%2/all.zip\nVerifyMode=1\nOrigin=0\nDestDir=%2\n").arg(bk, src));
    ASSERT_EQ(Verify(task).ExitCode, 0) << VerifyLog().toStdString();
    // Only the reference changes; the archive is not rebuilt. A comparison that just walks through
    // the bytes of the entry would find no difference in zero bytes, so the 18 bytes on the other
    // side have to be noticed by themselves.
    Write(QStringLiteral("src/empty.txt"), "not empty any more");
    EXPECT_EQ(Verify(task).ExitCode, 4) << VerifyLog().toStdString();
    EXPECT_TRUE(VerifyLog().contains(QStringLiteral("empty.txt"))) << VerifyLog().toStdString();
}

// The verification the task editor prepares for a task that keeps each
// source below its own path: it takes every source, so damage to the copy
// of any of them is found.
TEST_F(VerifyE2E, PreparedFromABackupTaskOfSeveralSourcesItFindsDamageInEach)
{
    Write(QStringLiteral("elsewhere/docs/c.txt"), "charlie");
    const QString other = Path(QStringLiteral("elsewhere/docs"));
    // The backup task is saved and run directly here, as the preparation below reads the same
    // file.
    const QString buj = Save(Task(bk, {src, other}), QStringLiteral("two.buj"));
    ProgramRun run = RunProgram({QStringLiteral("/force"), buj});
    ASSERT_EQ(run.ExitCode, 0) << run.Output.toStdString() << Log().toStdString();

    TVerifyTask v = VerifyTaskFromBackupTask(buj);
    // The prepared task is given the log level and log file the helpers expect; VerifyLog() reads
    // only verify.log.
    v.ProtMode = 2;
    v.TaskLogName = Path(QStringLiteral("verify.log"));
    const QString vfj = Path(QStringLiteral("two.vfj"));
    ASSERT_TRUE(WriteVerifyTaskFile(vfj, v).Ok);
    run = Verify(vfj);
    ASSERT_EQ(run.ExitCode, 0) << run.Output.toStdString() << VerifyLog().toStdString();
    // Four files from src and c.txt from the second source make five. A task that took only the
    // first source would report four.
    EXPECT_TRUE(VerifyLog().contains(QStringLiteral("Status: OK (5 files verified)"))) << VerifyLog().toStdString();

    // Both paths are looked up before the loop begins. The suffixes include the parent folder, so
    // a file of the same name elsewhere is not taken.
    for (const QString& copy : {CopyOf(QStringLiteral("/docs/c.txt")), CopyOf(QStringLiteral("/src/a.txt"))}) {
        SCOPED_TRACE(copy.toStdString());
        ASSERT_FALSE(copy.isEmpty());
        FlipByte(copy, 1);
        run = Verify(vfj);
        EXPECT_EQ(run.ExitCode, 4) << VerifyLog().toStdString();
        // Here (D) behind the file name marks a copy that differs from its reference.
        EXPECT_TRUE(VerifyLog().contains(QFileInfo(copy).fileName() + QStringLiteral(" (D)"))) << VerifyLog().toStdString();
        // Restores the copy, so that the second round tests the other source alone.
        FlipByte(copy, 1);
    }
}

// The same for the layouts of archives per folder: the archives of every
// source are found below the destination, not only those of the first.
TEST_F(VerifyE2E, PreparedFromAZipTaskOfSeveralSourcesItComparesEverySource)
{
    Write(QStringLiteral("elsewhere/docs/c.txt"), "charlie");
    const QString other = Path(QStringLiteral("elsewhere/docs"));
    const struct {
        const char* what;
        TDestMode mode;
    } layouts[] = {{"per volume and folder", dmZipDir}, {"per folder below its path", dmZipOrg}};
    for (const auto& l : layouts) {
        SCOPED_TRACE(l.what);
        // The round before left "DELTA" in this file. Writing it again before the backup gives
        // both layouts the same starting tree.
        Write(QStringLiteral("elsewhere/docs/deeper/d.txt"), "delta");
        BackupInto(bk, {src, other}, [&](TTaskSettings& t) {
            t.DestMode = l.mode;
            t.ZipName = QStringLiteral("all");
        });
        // Reads the task file that the backup above ran from, so it has to come after BackupInto
        // and is done anew for each layout.
        TVerifyTask v = VerifyTaskFromBackupTask(Path(QStringLiteral("daily.buj")));
        v.ProtMode = 2;
        v.TaskLogName = Path(QStringLiteral("verify.log"));
        const QString vfj = Path(QStringLiteral("zips.vfj"));
        ASSERT_TRUE(WriteVerifyTaskFile(vfj, v).Ok);
        ProgramRun run = Verify(vfj);
        ASSERT_EQ(run.ExitCode, 0) << run.Output.toStdString() << VerifyLog().toStdString();
        // Four files from src plus c.txt and deeper/d.txt make six, so the archives of both
        // sources and of their subfolders were read.
        EXPECT_TRUE(VerifyLog().contains(QStringLiteral("Status: OK (6 files verified)"))) << VerifyLog().toStdString();

        // A change in the second source, two folders below its top.
        Write(QStringLiteral("elsewhere/docs/deeper/d.txt"), "DELTA");
        run = Verify(vfj);
        EXPECT_EQ(run.ExitCode, 4) << run.Output.toStdString() << VerifyLog().toStdString();
        const QString log = VerifyLog();
        // The new text is as long as the old one, so it is found by content. The count of one
        // error shows that the change did not disturb the other five files.
        EXPECT_TRUE(log.contains(QStringLiteral("d.txt (D)")) &&
                    log.contains(QStringLiteral("1 error during verification")))
            << log.toStdString();
    }
}

// A reference that is not the archive's own source (a copy elsewhere) stands
// for that archive's folder alone, below the root as well.
TEST_F(VerifyE2E, AChosenReferenceIsComparedWithTheArchivesFolderBelowTheRoot)
{
    // Both trees get the same content; only elsewhere/docs is backed up, and copy serves as the
    // reference.
    for (const QString& root : {QStringLiteral("elsewhere/docs/"), QStringLiteral("copy/")}) {
        Write(root + QStringLiteral("c.txt"), "charlie");
        Write(root + QStringLiteral("deeper/d.txt"), "delta");
    }
    // src is backed up too, so the backup holds archives that do not belong to the chosen
    // reference.
    BackupInto(bk, {src, Path(QStringLiteral("elsewhere/docs"))}, [](TTaskSettings& t) {
        t.DestMode = dmZipOrg;
        t.ZipName = QStringLiteral("all");
    });
    // The archive is the one in the folder of elsewhere/docs, while DestDir points to copy. The
    // backup was told the name "all", but the file is addressed as all.zip.
    const QString task =
        VerifyTask(QStringLiteral("Source=%1%2/all.zip\nDirectory=%1\nVerifyMode=1\nOrigin=0\nDestDir=%3\n")
                       .arg(bk, Path(QStringLiteral("elsewhere/docs")), Path(QStringLiteral("copy"))));
    const ProgramRun run = Verify(task);
    EXPECT_EQ(run.ExitCode, 0) << run.Output.toStdString() << VerifyLog().toStdString();
    // Only c.txt and deeper/d.txt count. The four files of src lie in other archives of the same
    // backup, and taking them in would change the total or report them as not found.
    EXPECT_TRUE(VerifyLog().contains(QStringLiteral("Status: OK (2 files verified)"))) << VerifyLog().toStdString();
}

}  // namespace
