// A backed-up file made readable for a viewer or a compare program: a
// plain copy is shown where it lies; a compressed or encrypted one is
// copied into a private folder that goes, with every copy in it, when the
// window is done, also when a viewer still holds a copy or was killed.
#include "engine/aes_stream.h"
#include "engine/file_copy_worker.h"
#include "engine/zip_write.h"
#include "tools/view_copy.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QSet>
#include <QThread>

#include <deque>

#include <sys/stat.h>

using namespace corvasta;

namespace {

// Stores small files in the forms a backup can take, lists them as transfer entries and has
// TViewCopies::Make turn an entry into something a viewer can open. Helpers write the plain file,
// run a copy worker for the stored form and build the list; Make then takes the list and the index
// of the entry. A password comes from SetPassword beforehand or from the ask function given to
// Make, and Clear removes the copies made. The last tests start a real process as the viewer and
// check when the view and compare commands are available.
constexpr int CopyBlock = 0x10000;
const QString Pwd = QStringLiteral("correct horse");

// Reports failure as false for the caller to assert. The file is closed when f goes out of scope,
// so the data can be read by a worker or another process once this returns.
bool PutCopy(const QString& path, const QByteArray& data)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(data) == data.size();
}

// The marker keeps a file that cannot be opened apart from one that is empty, and appears in the
// message of a failed comparison.
QByteArray Contents(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

// The stored copy of plain under ext, as a backup writes it.
QString StoredCopy(const QString& plain, const char* ext, TCopyOptions options, bool encrypted)
{
    const QString copy = plain + QLatin1String(ext);
    // A null encryption means that the copy is stored unencrypted. The key comes from the same Pwd
    // that the tests hand to TViewCopies.
    TFileCopyWorker w(plain, copy, encrypted ? std::make_shared<TEncryption>(PasswordBytes(Pwd), 0, CopyBlock) : nullptr,
                     options, CopyBlock);
    w.Start();
    // The worker runs on its own after Start, so its error code counts only after this wait. A
    // failed copy gives an empty path, which the table test asserts against before using it.
    w.WaitUntilDone();
    return w.ErrorCode() == 0 ? copy : QString();
}

struct Entries {
    TFileTransferList list;
    int Add(const QString& source, const QString& dest, bool compressed, bool zip, bool encrypted)
    {
        TFileTransferInfo e(ftFile, source, dest, 0, 0, 0, 0, 0, compressed, zip, encrypted, true);
        e.ZipCompressed = zip;
        // Listed under the name of the destination, not of the stored copy: letter.txt.gz appears
        // as letter.txt.
        return list.AddItem(QFileInfo(dest).fileName(), e);
    }
};

TEST(ViewCopy, EachStoredFormComesOutReadableAndOnlyPlainCopiesAreShownWhereTheyLie)
{
    QTemporaryDir dir;
    const QString plain = dir.filePath(QStringLiteral("letter.txt"));
    ASSERT_TRUE(PutCopy(plain, "dear reader"));
    struct Case {
        const char* name;
        QString source;
        bool compressed, zip, encrypted;
        bool temporary;
    };
    // The stored copies are made while this table is being filled, so the plain file has to exist
    // before it.
    const Case cases[] = {
        {"plain", plain, false, false, false, false},
        {"gzip", StoredCopy(plain, ".gz", {coCompress}, false), true, false, false, true},
        {"encrypted gzip", StoredCopy(plain, ".gze", {coCompress}, true), true, false, true, true},
        {"encrypted", StoredCopy(plain, ".enc", {}, true), false, false, true, true},
        {"single-file zip", StoredCopy(plain, ".zip", {coZipCompress, coCompress}, false), true, true, false, true},
    };
    TViewCopies copies;
    // Known beforehand, so the encrypted forms open without a question and Make can be given an
    // empty ask function.
    copies.SetPassword(Pwd, 0);
    QStringList made;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(c.source.isEmpty());
        Entries e;
        const int i = e.Add(c.source, QStringLiteral("/restore/letter.txt"), c.compressed, c.zip, c.encrypted);
        const TViewFile v = copies.Make(e.list, i, {});
        ASSERT_TRUE(v.Ok) << v.Error.toStdString();
        EXPECT_EQ(v.OrigName, QStringLiteral("/restore/letter.txt"));
        EXPECT_EQ(Contents(v.ViewName), QByteArray("dear reader"));
        // Checks both directions: a plain file has to be shown under its own path, and the other
        // forms must not be.
        EXPECT_EQ(v.ViewName == c.source, !c.temporary);
        if (c.temporary) {
            EXPECT_EQ(QFileInfo(v.ViewName).fileName(), QStringLiteral("letter.txt"));
            made << v.ViewName;
        }
    }
    // The copies of one name do not overwrite each other, and no other
    // user may look into their folder.
    EXPECT_EQ(copies.Copies(), made);
    // A set drops duplicates, so equal sizes mean distinct paths. The four temporary copies are
    // all called letter.txt and can differ only in their folders.
    EXPECT_EQ(QSet<QString>(made.begin(), made.end()).size(), made.size());
    // Two levels up: the first path() gives the folder of this one copy, the second the private
    // folder that holds them all.
    const QString folder = QFileInfo(QFileInfo(made[0]).path()).path();
    struct stat st {};
    ASSERT_EQ(stat(folder.toLocal8Bit().constData(), &st), 0);
    // st_mode also holds the file type; the mask leaves the permission bits.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    copies.Clear();
    for (const QString& m : made) EXPECT_FALSE(QFileInfo::exists(m)) << m.toStdString();
    EXPECT_FALSE(QFileInfo::exists(folder));
    // The plain case handed out the user's own file as ViewName. Clear must remove only what Make
    // created, or it would delete that file.
    EXPECT_TRUE(QFileInfo::exists(plain));
}

TEST(ViewCopy, AnEntryOfAZipArchiveIsExtractedFromTheArchiveBeforeIt)
{
    QTemporaryDir dir;
    const QString src = dir.filePath(QStringLiteral("src"));
    ASSERT_TRUE(PutCopy(src + QStringLiteral("/a.txt"), "first"));
    ASSERT_TRUE(PutCopy(src + QStringLiteral("/b.txt"), "second"));
    const QString archive = dir.filePath(QStringLiteral("Backup.zip"));
    {
        // The directory is written after the entries and is what a reader finds them by. The block
        // then ends the writer before the archive is opened for viewing.
        TZipWrite zip(archive, src, PasswordBytes(Pwd), 1);
        zip.AddFile(src + QStringLiteral("/a.txt"), true);
        zip.AddFile(src + QStringLiteral("/b.txt"), true);
        zip.WriteDirectory();
    }
    Entries e;
    // The entry for b.txt does not say which archive it is in, so this item with the archive's
    // path has to stand before it in the list.
    e.list.AddItem(QStringLiteral("Backup.zip"), ftZipName, archive, QString(), 0, 0);
    // The source is the name inside the archive, not a path on the disk; FromZip below marks the
    // entry as such.
    TFileTransferInfo b(ftFile, QStringLiteral("b.txt"), QStringLiteral("/restore/b.txt"), 0, 0, 1, 0, 0, true,
                        false, true, true);
    b.FromZip = true;
    const int i = e.list.AddItem(QStringLiteral("b.txt"), b);
    TViewCopies copies;
    int asked = 0;
    const TViewFile v = copies.Make(e.list, i, [&](const QString&) -> std::optional<QString> {
        ++asked;
        return Pwd;
    });
    ASSERT_TRUE(v.Ok) << v.Error.toStdString();
    // No password was set, so Make has to ask, and one question is enough to extract the entry.
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(Contents(v.ViewName), QByteArray("second"));
}

// One TViewCopies goes through three attempts on the same entry, and the queue supplies the
// answers in turn: a wrong password, a cancel (nullopt), then the right one. What an attempt
// leaves behind affects the next.
TEST(ViewCopy, AWrongPasswordIsToldAndForgottenAndACancelShowsNothing)
{
    QTemporaryDir dir;
    const QString plain = dir.filePath(QStringLiteral("secret.txt"));
    ASSERT_TRUE(PutCopy(plain, "hidden"));
    const QString gze = StoredCopy(plain, ".gze", {coCompress}, true);
    Entries e;
    const int i = e.Add(gze, plain, true, false, true);
    TViewCopies copies;
    QStringList prompts;
    std::deque<std::optional<QString>> answers{QStringLiteral("wrong"), std::nullopt, Pwd};
    const auto ask = [&](const QString& prompt) {
        prompts << prompt;
        // Copied before pop_front, which destroys the element that front() refers to.
        auto a = answers.front();
        answers.pop_front();
        return a;
    };
    TViewFile v = copies.Make(e.list, i, ask);
    EXPECT_FALSE(v.Ok);
    EXPECT_TRUE(v.Error.contains(QStringLiteral("is invalid"))) << v.Error.toStdString();
    // A refused password must not be kept; otherwise the next attempt would use it again without
    // asking. The three prompts counted at the end confirm this.
    EXPECT_TRUE(copies.Password().isEmpty());
    EXPECT_TRUE(copies.Copies().isEmpty());
    v = copies.Make(e.list, i, ask);  // cancelled
    EXPECT_FALSE(v.Ok);
    // A cancel is told from a failure only by the empty error text, so a caller has to look at
    // Error before showing a message.
    EXPECT_TRUE(v.Error.isEmpty());
    v = copies.Make(e.list, i, ask);
    ASSERT_TRUE(v.Ok);
    EXPECT_EQ(Contents(v.ViewName), QByteArray("hidden"));
    // Stops the test here if the count is wrong, so that prompts[0] is not read from an empty
    // list.
    ASSERT_EQ(prompts.size(), 3);
    EXPECT_TRUE(prompts[0].startsWith(QStringLiteral("To view encrypted file:")));
}

TEST(ViewCopy, TheViewerGetsTheReadableCopyAndTheCopyGoesEvenWhenTheViewerWasKilled)
{
    QTemporaryDir dir;
    const QString plain = dir.filePath(QStringLiteral("note with blank.txt"));
    ASSERT_TRUE(PutCopy(plain, "for your eyes"));
    const QString gze = StoredCopy(plain, ".gze", {coCompress}, true);
    const QString record = dir.filePath(QStringLiteral("record"));
    // The script notes its process id, then the number of arguments, the first argument and the
    // file's contents. It collects these in a .tmp file and renames it at the end, so once record
    // exists it is complete. The exec lets sleep take over the shell's process id, so the noted id
    // still belongs to the running viewer.
    const QString viewer = dir.filePath(QStringLiteral("viewer.sh"));
    // A stand-in viewer: writes what it was given and what it read, then
    // stays open like a real one until it is killed.
    ASSERT_TRUE(PutCopy(viewer, QStringLiteral("#!/bin/sh\necho \"$$\" > '%1.pid'\nprintf '%s\\n' \"$#\" \"$1\" > '%1.tmp'\n"
                                               "cat \"$1\" >> '%1.tmp'\nmv '%1.tmp' '%1'\nexec sleep 60\n")
                                    .arg(record)
                                    .toUtf8()));
    // A newly written file is not executable, and without this the script could not be started as
    // a program.
    QFile::setPermissions(viewer, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    Entries e;
    const int i = e.Add(gze, plain, true, false, true);
    TViewCopies copies;
    copies.SetPassword(Pwd, 0);
    const TViewFile v = copies.Make(e.list, i, {});
    ASSERT_TRUE(v.Ok) << v.Error.toStdString();
    // An empty string means success, but not that the script has done its work. That shows only in
    // the record file, which the loop below waits for, up to 10 seconds.
    ASSERT_TRUE(StartViewer(viewer, v.ViewName).isEmpty());
    QElapsedTimer t;
    t.start();
    while (!QFileInfo::exists(record) && t.elapsed() < 10000) QThread::msleep(20);
    ASSERT_TRUE(QFileInfo::exists(record)) << "the viewer did not start";
    const QList<QByteArray> lines = Contents(record).split('\n');
    EXPECT_EQ(lines.value(0), QByteArray("1"));  // one argument, blanks and all
    EXPECT_EQ(QString::fromLocal8Bit(lines.value(1)), v.ViewName);
    EXPECT_EQ(lines.value(2), QByteArray("for your eyes"));
    const QByteArray pid = Contents(record + QStringLiteral(".pid")).trimmed();
    // execute() waits for the kill command, not for the viewer to end, so Clear may run while that
    // process is still going away.
    QProcess::execute(QStringLiteral("kill"), {QString::fromLatin1(pid)});
    copies.Clear();
    EXPECT_FALSE(QFileInfo::exists(v.ViewName));
}

TEST(ViewCopy, CompareWantsTheOriginalAndThePrograms)
{
    QTemporaryDir dir;
    const QString missing = dir.filePath(QStringLiteral("gone.txt"));
    // /bin/true stands for a program that exists, so the missing original is the only thing left
    // to complain about.
    const QString msg = StartCompare(QStringLiteral("/bin/true"), QString(), missing, missing);
    EXPECT_EQ(msg, QStringLiteral("Original file not found: \"") + missing + QStringLiteral("\""));
    // An empty viewer name still allows viewing, while an empty compare program switches comparing
    // off. A name that is set has to lead to an existing program.
    EXPECT_TRUE(ViewEnabled(QString()));
    EXPECT_TRUE(ViewEnabled(QStringLiteral("/bin/true")));
    EXPECT_FALSE(ViewEnabled(dir.filePath(QStringLiteral("no-viewer"))));
    EXPECT_TRUE(CompareEnabled(QStringLiteral("/bin/true"), true));
    // The program exists, yet a false second argument is enough to switch comparing off.
    EXPECT_FALSE(CompareEnabled(QStringLiteral("/bin/true"), false));
    EXPECT_FALSE(CompareEnabled(QString(), true));
}

}  // namespace
