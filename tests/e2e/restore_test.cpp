// Restores with the built program: backups written by the program in each
// kind it makes, brought back by "/restore" from hand-written task files,
// and compared with the original tree by an independent walk.
#include "restore_support.h"

#include <QDateTime>
#include <QRegularExpression>

#include <fcntl.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

using namespace corvasta;
using namespace corvasta::testing;

namespace {

// The source tree is recorded once, then backed up and restored once for each entry of
// kSeparateCopyKinds, so a copy kind is measured against the same files as the others. FolderModes
// is compared beside Tree, because the permissions of the folders are checked apart from the
// files.
TEST_F(RestoreE2E, EveryKindOfSeparateCopyComesBackWithContentsTimesAndModes)
{
    // A time between two seconds: a gzip header holds only whole seconds,
    // and a restored file must not come back later than its source.
    const QString fine = Path(QStringLiteral("src/a.txt"));
    // Both entries, access and modification time, are 1'600'004'000.9 s. A restore that drops the
    // fraction gives ...000 and one that rounds up gives ...001, which would be later than the
    // source; the exact comparison below notices either.
    const struct timespec at[2] = {{1'600'004'000, 900'000'000}, {1'600'004'000, 900'000'000}};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(fine).constData(), at, 0), 0);
    // The expected time is read back from the file instead of computed, so it has the precision
    // the file system really stored.
    const qint64 fineMs = QFileInfo(fine).lastModified().toMSecsSinceEpoch();
    // Folders the restore makes are no more open than the backed-up ones,
    // also a private one whose only content is another folder.
    ASSERT_EQ(::chmod(QFile::encodeName(Path(QStringLiteral("src/sub"))).constData(), 0700), 0);
    // 0750 differs from the 0700 of its parent, so a restore that gave both folders one common
    // mode would be noticed.
    ASSERT_EQ(::chmod(QFile::encodeName(Path(QStringLiteral("src/sub/deep"))).constData(), 0750), 0);
    // Taken after the time and the modes are set and before the first backup. Recorded any
    // earlier, both snapshots would hold the old values and fail for every kind.
    const auto original = Tree(src);
    const auto folders = FolderModes(src);
    for (const auto& k : kSeparateCopyKinds) {
        SCOPED_TRACE(k.what);
        BackupAs(k, bk, {src});
        // One destination for each kind, with the spaces of its name turned into dashes. Files
        // left by one kind therefore cannot make the next one pass.
        const QString out = Path(QStringLiteral("out-%1").arg(QString::fromLatin1(k.what).replace(' ', '-')));
        const ProgramRun run = Restore(RestoreTask(
            QStringLiteral("Source=%1%2\nDestDir=%3\nUnCompress=3\nPassword=%4\n").arg(bk, src, out, PasswordFor(k))));
        ASSERT_EQ(run.ExitCode, 0) << run.Output.toStdString() << RestoreLog().toStdString();
        EXPECT_EQ(Tree(out), original);
        EXPECT_EQ(FolderModes(out), folders);
        // Milliseconds are compared here, so a time that lost its 0.9 s is caught even where whole
        // seconds would agree.
        EXPECT_EQ(QFileInfo(out + QStringLiteral("/a.txt")).lastModified().toMSecsSinceEpoch(), fineMs);
        EXPECT_TRUE(RestoreLog().contains(QStringLiteral("Status: OK (4 files restored)"))) << RestoreLog().toStdString();
    }
}

// The verbose log says of each file how it comes back (copied, uncompressed,
// decrypted), from which copy to where, and the copy's attributes and time
// against those of the file it replaces, or that there was none.
TEST_F(RestoreE2E, TheVerboseLogSaysHowEachFileIsRestoredAndWhatItReplaces)
{
    // The expected words are tied to the kinds by their position in kSeparateCopyKinds. Reordering
    // that array or inserting into it means changing this table too.
    const struct {
        const SeparateCopyKind& kind;
        const char* action;
    } cases[] = {{kSeparateCopyKinds[0], "Copying"},
                 {kSeparateCopyKinds[1], "Uncompressing"},
                 {kSeparateCopyKinds[2], "Uncompressing and decrypting"},
                 {kSeparateCopyKinds[3], "Decrypting"},
                 {kSeparateCopyKinds[4], "Uncompressing"},
                 {kSeparateCopyKinds[5], "Uncompressing and decrypting"}};
    const auto stamp = [](int64_t secs) {
        return QDateTime::fromSecsSinceEpoch(secs).toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    };
    // Accepts four or five letters or dashes without checking which, so the test covers that
    // attributes are logged and not their values.
    const QString attrs = QStringLiteral("[-a-zA-Z]{4,5}");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind.what);
        BackupAs(c.kind, bk, {src});
        const QString outName = QStringLiteral("out-%1").arg(QString::fromLatin1(c.kind.what).replace(' ', '-'));
        const QString out = Path(outName);
        // Only a.txt exists before the restore. It gives the log an entry with a replaced file,
        // while sub/b.txt, absent from the fresh folder, gives the "not present" entry. The time
        // set after writing differs from the copy's, so the two stamps in the line can be told
        // apart.
        Write(outName + QStringLiteral("/a.txt"), "older");
        SetMTime(out + QStringLiteral("/a.txt"), 1'500'000'000);
        const ProgramRun run = Restore(RestoreTask(QStringLiteral("Source=%1%2\nDestDir=%3\nUnCompress=3\nOverwrite=0\nPassword=%4\n")
                                                       .arg(bk, src, out, PasswordFor(c.kind))));
        ASSERT_EQ(run.ExitCode, 0) << run.Output.toStdString() << RestoreLog().toStdString();
        const QString log = RestoreLog();
        const QString copy = bk + src + QString::fromLatin1(c.kind.copyOfA);
        // The arguments go in with one call, which fills all places in a single pass, so a percent
        // sign in a path is not taken for another place; %4 stands for the attributes on both
        // sides of the arrow. Paths and times are escaped because their dots and other signs would
        // act as pattern characters. With the multiline option "$" stops before "\n" only, hence
        // the optional "\r".
        const QRegularExpression replaced(
            QStringLiteral("^      %1 of \"%2\" \\([^)]+\\) to \"%3\"\r?\n         %4 %5 -> %4 %6\r?$")
                .arg(QLatin1String(c.action), QRegularExpression::escape(copy),
                     QRegularExpression::escape(out + QStringLiteral("/a.txt")), attrs,
                     QRegularExpression::escape(stamp(MTime(src + QStringLiteral("/a.txt")))),
                     QRegularExpression::escape(stamp(1'500'000'000))),
            QRegularExpression::MultilineOption);
        EXPECT_TRUE(replaced.match(log).hasMatch()) << replaced.pattern().toStdString() << "\n" << log.toStdString();
        // The action and the end of the copy's name are left open here, since a copy may carry an
        // extra extension after b.txt. The exact action was already checked with a.txt.
        const QRegularExpression added(
            QStringLiteral("^      [A-Z][a-z ]+ of \"[^\"]*/sub/b\\.txt[^\"]*\" \\([^)]+\\) to \"%1\"\r?\n         %2 [-0-9: ]+ -> not present\r?$")
                .arg(QRegularExpression::escape(out + QStringLiteral("/sub/b.txt")), attrs),
            QRegularExpression::MultilineOption);
        EXPECT_TRUE(added.match(log).hasMatch()) << log.toStdString();
        EXPECT_EQ(ReadFile(out + QStringLiteral("/a.txt")), QByteArray("alpha"));
    }
}

// A backslash is a character of a name: "a\notes.txt" and "b\notes.txt"
// are two files, and every kind of copy gives both back whole, to a
// restore and to a verify.
TEST_F(RestoreE2E, NamesWithABackslashStayTwoFilesInEveryKindOfCopy)
{
    // In the source text "\\" is one backslash of the name. Were it treated as a separator, this
    // file and the next would both end in notes.txt; their different contents show which one
    // survived.
    Write(QStringLiteral("src/a\\notes.txt"), "a's notes");
    Write(QStringLiteral("src/b\\notes.txt"), "b's notes, longer");
    // The name both starts and ends with a backslash, the places where trimming or joining of
    // paths would eat it.
    Write(QStringLiteral("src/sub/\\lead\\ and trail\\"), "between backslashes");
    const auto original = Tree(src);
    // Four files of the fixture and the three written above. The counts expected in both logs
    // below rest on this number.
    ASSERT_EQ(original.size(), 7u);
    for (const auto& k : kSeparateCopyKinds) {
        SCOPED_TRACE(k.what);
        BackupAs(k, bk, {src});
        const QString password = PasswordFor(k);
        const QString out = Path(QStringLiteral("out-%1").arg(QString::fromLatin1(k.what).replace(' ', '-')));
        ProgramRun run = Restore(RestoreTask(
            QStringLiteral("Source=%1%2\nDestDir=%3\nUnCompress=3\nPassword=%4\n").arg(bk, src, out, password)));
        ASSERT_EQ(run.ExitCode, 0) << run.Output.toStdString() << RestoreLog().toStdString();
        EXPECT_EQ(Tree(out), original);
        EXPECT_TRUE(RestoreLog().contains(QStringLiteral("Status: OK (7 files restored)"))) << RestoreLog().toStdString();

        // The verify compares the backup with the source tree itself, as DestDir is given src, and
        // not with the folder just restored. A fault in the restore therefore cannot hide one in
        // the verify.
        run = RunTool(QStringLiteral("/verify"),
                      ToolTask(QStringLiteral("Verify"), 2, QStringLiteral("verify.log"),
                               QStringLiteral("Source=%1%2\nOrigin=0\nDestDir=%2\nPassword=%3\n").arg(bk, src, password),
                               QStringLiteral("v.vfj")),
                      QStringLiteral("verify.log"));
        const QString verifyLog = QString::fromUtf8(ReadFile(Path(QStringLiteral("verify.log"))));
        EXPECT_EQ(run.ExitCode, 0) << run.Output.toStdString() << verifyLog.toStdString();
        EXPECT_TRUE(verifyLog.contains(QStringLiteral("Status: OK (7 files verified)"))) << verifyLog.toStdString();
    }
}

// No DestDir is given: with Origin=1 the destination comes from the backup's own path below
// DrvRoot, and the result is looked for in src itself.
TEST_F(RestoreE2E, BackToTheSourceDirectoryThroughTheDriveFolder)
{
    // Set before the backup, so the backup and the recorded modes both have it. A folder recreated
    // with default permissions would normally be more open than 0700.
    ASSERT_EQ(::chmod(QFile::encodeName(Path(QStringLiteral("src/sub/deep"))).constData(), 0700), 0);
    Backup([](TTaskSettings& t) { t.DestMode = dmDrives; });
    // Both snapshots must precede the changes below, or the test would compare the damage with
    // itself.
    const auto original = Tree(src);
    const auto folders = FolderModes(src);
    // The place of origin was changed since: the restore mends it, and the
    // private folder that went comes back private.
    Write(QStringLiteral("src/a.txt"), "changed");
    // With the changed a.txt this makes three states to mend: other contents, a missing file and a
    // missing folder. The changed file is newer than its copy, so Overwrite=0 is needed for it to
    // be replaced.
    QFile::remove(Path(QStringLiteral("src/sub/b.txt")));
    ASSERT_TRUE(QDir(Path(QStringLiteral("src/sub/deep"))).removeRecursively());
    const ProgramRun run = Restore(RestoreTask(
        QStringLiteral("Source=%1/DrvRoot%2\nOrigin=1\nOverwrite=0\nDriveId=Drv?\n").arg(bk, src)));
    ASSERT_EQ(run.ExitCode, 0) << run.Output.toStdString() << RestoreLog().toStdString();
    EXPECT_EQ(Tree(src), original);
    EXPECT_EQ(FolderModes(src), folders);
}

TEST_F(RestoreE2E, OverwriteRulesAgainstOlderAndNewerExistingFiles)
{
    Backup([](TTaskSettings&) {});
    const QString out = Path(QStringLiteral("out"));
    const QString backupA = bk + src + QStringLiteral("/a.txt");
    // existingMinusCopy is in seconds, negative when the existing file is older. Rule 0 replaces
    // even a newer file, rule 2 keeps even an older one, and rule 1 replaces an older one only.
    // The -2 row shows the tolerance: two seconds older still counts as the same age and the file
    // is kept, while 5000 seconds older is replaced.
    const struct {
        int overwrite;
        int64_t existingMinusCopy;
        bool replaced;
    } cases[] = {{0, 5000, true}, {1, -5000, true}, {1, 5000, false}, {1, -2, false}, {2, -5000, false}};
    for (const auto& c : cases) {
        // Puts rule and offset into one number that differs for each row: rule 1 with -2 reads
        // 99998, rule 2 with -5000 reads 195000.
        SCOPED_TRACE(c.overwrite * 100000 + c.existingMinusCopy);
        // Written anew for each case, since the one before may have replaced it. The time has to
        // be set after the writing, which would otherwise stamp it with the present.
        Write(QStringLiteral("out/a.txt"), "existing");
        SetMTime(Path(QStringLiteral("out/a.txt")), MTime(backupA) + c.existingMinusCopy);
        const ProgramRun run =
            Restore(RestoreTask(QStringLiteral("Source=%1%2\nDestDir=%3\nOverwrite=%4\nFilter=a.txt\nFilterMode=1\n")
                                    .arg(bk, src, out)
                                    .arg(c.overwrite)));
        // Keeping an existing file is no error: the code is 0 whether or not the file was
        // replaced.
        EXPECT_EQ(run.ExitCode, 0) << RestoreLog().toStdString();
        EXPECT_EQ(Read(QStringLiteral("out/a.txt")), c.replaced ? QByteArray("alpha") : QByteArray("existing"));
    }
}

TEST_F(RestoreE2E, WrongPasswordDamagedCopyAndMissingPasswordLeaveExistingFilesAsTheyWere)
{
    Backup([](TTaskSettings& t) {
        t.Compress = true;
        t.Encrypt = 3;
        t.FixPassword = true;
        t.Password = QStringLiteral("correct horse");
    });
    const QString out = Path(QStringLiteral("out"));
    // A damaged copy: bytes in the middle of its data overwritten.
    const QString b = bk + src + QStringLiteral("/sub/b.txt.gze");
    // ReadWrite leaves the contents in place, where WriteOnly alone would empty the file. The
    // damage is thus 16 wrong bytes amid otherwise intact data.
    QFile damaged(b);
    ASSERT_TRUE(damaged.open(QIODevice::ReadWrite));
    ASSERT_TRUE(damaged.seek(damaged.size() / 2));
    damaged.write(QByteArray(16, 'x'));
    damaged.close();
    // Only b.txt has a damaged copy, so a.txt fails in these cases because of the password alone.
    const struct {
        const char* what;
        QString password;
    } cases[] = {{"wrong password", Stored(QStringLiteral("wrong"))}, {"no password", QString()}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Write(QStringLiteral("out/a.txt"), "mine");
        Write(QStringLiteral("out/sub/b.txt"), "mine too");
        const ProgramRun run = Restore(RestoreTask(
            QStringLiteral("Source=%1%2\nDestDir=%3\nOverwrite=0\nPassword=%4\n").arg(bk, src, out, c.password)));
        EXPECT_EQ(run.ExitCode, 4) << RestoreLog().toStdString();
        EXPECT_EQ(Read(QStringLiteral("out/a.txt")), QByteArray("mine"));
        EXPECT_EQ(Read(QStringLiteral("out/sub/b.txt")), QByteArray("mine too"));
        EXPECT_TRUE(RestoreLog().contains(QStringLiteral("error(s) during restore"))) << RestoreLog().toStdString();
        // Lists hidden files as well, so a partly written temporary file left beside b.txt would
        // show up.
        const QStringList left = QDir(Path(QStringLiteral("out/sub"))).entryList(QDir::Files | QDir::Hidden);
        EXPECT_EQ(left, QStringList{QStringLiteral("b.txt")});
    }
    // With the right password the damaged copy alone fails.
    Write(QStringLiteral("out/sub/b.txt"), "mine too");
    const ProgramRun run = Restore(RestoreTask(
        QStringLiteral("Source=%1%2\nDestDir=%3\nOverwrite=0\nPassword=%4\n").arg(bk, src, out, Stored(QStringLiteral("correct horse")))));
    // One failed file is enough for code 4, although a.txt was restored by the same run.
    EXPECT_EQ(run.ExitCode, 4);
    EXPECT_EQ(Read(QStringLiteral("out/a.txt")), QByteArray("alpha"));
    EXPECT_EQ(Read(QStringLiteral("out/sub/b.txt")), QByteArray("mine too"));
}

// The codes told apart here are 1 for a task file that is missing, 3 for a restore that cannot
// begin and 0 for one that finds nothing to do. The log is read after each run, before the next
// one starts.
TEST_F(RestoreE2E, StartsThatCannotRunSayWhyWithTheirExitCodes)
{
    const QString out = Path(QStringLiteral("out"));
    // No backup folder.
    ProgramRun run = Restore(RestoreTask(QStringLiteral("Source=%1/none\nDestDir=%2\n").arg(bk, out)));
    EXPECT_EQ(run.ExitCode, 3);
    EXPECT_TRUE(RestoreLog().contains(QStringLiteral("Could not find directory: \"%1/none (S)\"").arg(bk)))
        << RestoreLog().toStdString();
    // The place of origin cannot be derived: nothing restored is no success.
    Backup([](TTaskSettings&) {});
    // This backup was made without dmDrives, so its path has no drive folder from which a place of
    // origin could be derived.
    run = Restore(RestoreTask(QStringLiteral("Source=%1%2\nOrigin=1\n").arg(bk, src)));
    EXPECT_EQ(run.ExitCode, 3) << RestoreLog().toStdString();
    EXPECT_TRUE(RestoreLog().contains(QStringLiteral("No information found"))) << RestoreLog().toStdString();
    // A selection that matches nothing is a success that did nothing.
    run = Restore(RestoreTask(QStringLiteral("Source=%1%2\nDestDir=%3\nFilter=*.none\nFilterMode=1\n").arg(bk, src, out)));
    EXPECT_EQ(run.ExitCode, 0);
    EXPECT_TRUE(RestoreLog().contains(QStringLiteral("==> No matching files for Restore found!")));
    // A missing task file; a server backup without a server fails, never
    // falls back to the local folder.
    EXPECT_EQ(Restore(Path(QStringLiteral("gone.rsj"))).ExitCode, 1);
    // Source names a local backup that exists and would restore with code 0. Code 3 therefore
    // shows that the local folder was not used instead.
    run = Restore(RestoreTask(QStringLiteral("Source=%1%2\nDestDir=%3\nFtpBackup=1\n").arg(bk, src, out)));
    EXPECT_EQ(run.ExitCode, 3);
    EXPECT_TRUE(RestoreLog().contains(QStringLiteral("FTP"))) << RestoreLog().toStdString();
}

}  // namespace

namespace {

TEST_F(RestoreE2E, OneZipArchiveComesBackWholeAndWithAes)
{
    const auto original = Tree(src);
    // The second row encrypts names as well as contents, so the member names must be decrypted
    // before the files can land under their own names.
    const struct {
        const char* what;
        int encrypt;
        bool names;
    } kinds[] = {{"zip", 0, false}, {"aes with encrypted names", 3, true}};
    for (const auto& k : kinds) {
        SCOPED_TRACE(k.what);
        Backup([&](TTaskSettings& t) {
            t.DestMode = dmOneZip;
            t.ZipName = QStringLiteral("all.zip");
            t.Encrypt = k.encrypt;
            t.EncryptFilenames = k.names;
            t.FixPassword = k.encrypt != 0;
            t.Password = QStringLiteral("correct horse");
        });
        // Gives out-0 and out-3, so the plain archive's files cannot stand in for those of the
        // encrypted one.
        const QString out = Path(QStringLiteral("out-%1").arg(k.encrypt));
        const ProgramRun run = Restore(RestoreTask(
            QStringLiteral("Source=%1/all.zip\nRestoreMode=2\nDestDir=%2\nPassword=%3\n")
                .arg(bk, out, k.encrypt ? Stored(QStringLiteral("correct horse")) : QString())));
        ASSERT_EQ(run.ExitCode, 0) << run.Output.toStdString() << RestoreLog().toStdString();
        std::map<QString, FileState> restored;
        // The archive keeps the path of the source, so restored names are cut behind the first
        // "src/", whose length is the 4. For example, "tmp/t1/src/sub/b.txt" becomes "sub/b.txt",
        // the form used in the original tree. This needs a test folder whose own path holds no
        // earlier "src/".
        for (const auto& [name, state] : Tree(out)) restored[name.mid(name.indexOf(QStringLiteral("src/")) + 4)] = state;
        // Zip time stamps keep two seconds; modes and contents are exact.
        ASSERT_EQ(restored.size(), original.size());
        // Looking up a missing name in restored adds an empty entry, which then fails on its data.
        // The sizes have to be compared before this loop, while the map still holds only what was
        // restored.
        for (const auto& [name, state] : original) {
            EXPECT_EQ(restored[name].data, state.data) << name.toStdString();
            EXPECT_LE(std::llabs(restored[name].mtime - state.mtime), 2) << name.toStdString();
        }
    }
}

}  // namespace

namespace {

TEST_F(RestoreE2E, AZipRestoreWeighsEachExistingFileBesideFoldersThatAreMissing)
{
    // Folders of the archive that are there, with newer files of their own,
    // around one that is not there: a look that took a missing folder's
    // answer for the next folder would replace the newer files.
    for (const char* name : {"src/k/y.txt", "src/m/y.txt", "src/n/y.txt"}) Write(QString::fromLatin1(name), "copy");
    Backup([](TTaskSettings& t) {
        t.DestMode = dmOneZip;
        t.ZipName = QStringLiteral("all.zip");
    });
    const QString out = Path(QStringLiteral("out"));
    // k and n get a file, m between them does not, so the missing folder has an existing neighbour
    // on either side. The paths include src because the archive restores below its full source
    // path.
    for (const char* name : {"/k/y.txt", "/n/y.txt"}) {
        const QString path = out + src + QString::fromLatin1(name);
        ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("mine");
        // Closed before the time is set, since buffered data written on closing would change the
        // time again.
        f.close();
        // 5000 seconds newer than the source file, far beyond the two seconds of a zip time stamp,
        // so Overwrite=1 must keep it.
        SetMTime(path, MTime(Path(QStringLiteral("src/k/y.txt"))) + 5000);
    }
    const ProgramRun run = Restore(RestoreTask(
        QStringLiteral("Source=%1/all.zip\nRestoreMode=2\nDestDir=%2\nOverwrite=1\n").arg(bk, out)));
    ASSERT_EQ(run.ExitCode, 0) << run.Output.toStdString() << RestoreLog().toStdString();
    // Traced by folder: k and n hold newer files and keep "mine", while m has none and receives
    // "copy". If the answer for m were carried over to n, n would read "copy" too.
    EXPECT_EQ(ReadFile(out + src + QStringLiteral("/k/y.txt")), QByteArray("mine"));
    EXPECT_EQ(ReadFile(out + src + QStringLiteral("/n/y.txt")), QByteArray("mine"));
    EXPECT_EQ(ReadFile(out + src + QStringLiteral("/m/y.txt")), QByteArray("copy"));
    EXPECT_EQ(ReadFile(out + src + QStringLiteral("/sub/b.txt")), QByteArray(70000, 'b'));
}

}  // namespace
