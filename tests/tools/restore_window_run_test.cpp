// What a restore the user watches adds to the unattended one: the password
// of encrypted copies is asked for (reused, asked again when wrong, an empty
// answer restoring the stored copy, a cancel ending the run), and the
// confirmed list is the selection: an unticked folder is not restored; a
// cancel while several files are under way keeps only whole files, each
// counted.
#include "engine/aes_stream.h"
#include "engine/file_copy_worker.h"
#include "engine/zip_write.h"
#include "run/log_service.h"
#include "tools/confirm_files_rules.h"
#include "tools/local_restore.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <deque>
#include <map>

using namespace corvasta;

namespace {

// 65536, given to the encryption and to the copy workers alike.
constexpr int Block = 0x10000;

// Creates missing parent folders and replaces an existing file. A folder that could not be made is
// not reported by itself; it shows as a failed open, and so as false. A short write gives false
// too.
bool Place(const QString& path, const QByteArray& data)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(data) == data.size();
}

// An unreadable file yields a marker text instead of nothing, so that a comparison does not take
// it for an empty file.
QByteArray ReadBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

// Every file below root with its contents, by relative path.
std::map<QString, QByteArray> Tree(const QString& root)
{
    std::map<QString, QByteArray> files;
    // Hidden files are included so that a leftover under a hidden name would show as well. Folders
    // are not listed, and a root that does not exist gives an empty map, which is what the cases
    // restoring nothing compare with.
    QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString f = it.next();
        files[QDir(root).relativeFilePath(f)] = ReadBytes(f);
    }
    return files;
}

// An encrypted gzip copy as a backup writes it.
bool PutEncryptedCopy(const QString& plain, const QByteArray& data, const QString& password)
{
    // The plain file is only the worker's input. It is removed after a successful copy, leaving
    // the backup with nothing but the .gze file.
    if (!Place(plain, data)) return false;
    TFileCopyWorker w(plain, plain + QStringLiteral(".gze"),
                     std::make_shared<TEncryption>(PasswordBytes(password), 0, Block), {coCompress}, Block);
    // The worker has to be waited for before its error code is read and its input deleted.
    w.Start();
    w.WaitUntilDone();
    return w.ErrorCode() == 0 && QFile::remove(plain);
}

// Answers the password prompts from a script; nullopt is a cancel.
class ScriptedAnswers : public TNonInteractive {
public:
    // Each prompt is recorded before it is answered. A script that has run out answers like a
    // cancel, so one prompt too many ends the run instead of hanging it. An empty string is a real
    // answer and differs from nullopt.
    std::optional<QString> EncryptionPassword(const QString&, const QString& prompt, int) override
    {
        prompts.push_back(prompt);
        if (answers.empty()) return std::nullopt;
        auto a = answers.front();
        answers.pop_front();
        return a;
    }
    std::deque<std::optional<QString>> answers;
    QStringList prompts;
};

// The member order matters: backup and out are built from dir, so it comes first. It is also
// destroyed last, after the log service that writes below it.
struct Fixture {
    QTemporaryDir dir;
    QString backup = dir.filePath(QStringLiteral("backup"));
    QString out = dir.filePath(QStringLiteral("out"));
    TLogEnvironment env;
    std::unique_ptr<TLogService> log;

    Fixture()
    {
        // The folders and the log name are set before the service is built from env, and the
        // default name is itself made from LogDir.
        env.LogDir = dir.filePath(QStringLiteral("logs/"));
        env.TempDir = dir.filePath(QStringLiteral("temp/"));
        env.DefaultLogName = env.LogDir + QStringLiteral("restore.log");
        env.ReportEvent = [](uint32_t) {};
        log = std::make_unique<TLogService>(env);
        log->OpenLogFile(1, env.DefaultLogName, false);
    }

    // Overwriting is set to roAll and unpacking is on, so a .gz or .gze copy comes back under its
    // plain name. The tests change only what they are about.
    TRestoreTask Task() const
    {
        TRestoreTask t = NewRestoreTask();
        t.Source = backup;
        t.Dest = out;
        t.Overwrite = roAll;
        t.GzUnpack = true;
        return t;
    }

    // Runs one restore with everything but the log made anew for the call. A null ask means there
    // is nobody to answer prompts. Without a runControl the run gets one of its own, which nobody
    // outside can cancel.
    TBuResult Run(const TRestoreTask& task, TRunInteraction* ask,
                  std::function<bool(TFileTransferList&, const TRestoreConfirmation&)> confirm = {},
                  TRunObserver* observer = nullptr, TRunControl* runControl = nullptr)
    {
        TRunControl ownControl;
        TRunControl& control = runControl ? *runControl : ownControl;
        TRestoreServices services;
        services.Log = log.get();
        services.Control = &control;
        services.Observer = observer;
        services.Interaction = ask;
        services.Title = QStringLiteral("Restore");
        services.Confirm = std::move(confirm);
        services.ReportEvent = [](uint32_t, const QStringList&) {};
        services.Console = [](const QString&) {};
        int status = 0;
        // ExitStatus outlives a run. Without the reset, a row expecting 0 could see the 4 or 5 of
        // the row before it.
        ExitStatus = 0;
        return RunLocalRestore(task, QString(), iaPrompt, services, status);
    }
};

// Both copies have the same password, so the number of prompts tells whether an answer was kept
// for the second file. With "wrong then right" the first file takes two prompts and the second
// none.
TEST(RestorePasswordLoop, AnswersDecideWhatComesBackAndWhenTheRunEnds)
{
    const QString Pwd = QStringLiteral("correct horse");
    struct Case {
        const char* name;
        QString fixed;
        std::deque<std::optional<QString>> answers;
        TBuResult result;
        // In these rows 0 is a run that went through, 5 one ended by a cancel, and 4 one that
        // failed on a wrong fixed password.
        int exit;
        int prompts;
        std::map<QString, QByteArray> restored;
        bool secondPromptInvalid;
    };
    const std::map<QString, QByteArray> plain{{QStringLiteral("a.txt"), "alpha"}, {QStringLiteral("b.txt"), "beta"}};
    const Case cases[] = {
        {"asked once, reused", {}, {Pwd}, brOK, 0, 1, plain, false},
        {"wrong then right", {}, {QStringLiteral("nope"), Pwd}, brOK, 0, 2, plain, true},
        {"empty answers restore the stored copies", {}, {QString(), QString()}, brOK, 0, 2, {}, false},
        {"cancel ends the run", {}, {std::nullopt}, brError, 5, 1, {}, false},
        {"three wrong then cancel", {}, {QStringLiteral("x"), QStringLiteral("y"), QStringLiteral("z"), std::nullopt},
         brError, 5, 4, {}, true},
        {"wrong fixed password asks nobody", QStringLiteral("nope"), {Pwd}, brError, 4, 0, {}, false},
        {"fixed password asks nobody", Pwd, {}, brOK, 0, 0, plain, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new fixture for each row gives it an empty target folder, so files restored by an
        // earlier row cannot count for this one.
        Fixture f;
        ASSERT_TRUE(PutEncryptedCopy(f.backup + QStringLiteral("/a.txt"), "alpha", Pwd));
        ASSERT_TRUE(PutEncryptedCopy(f.backup + QStringLiteral("/b.txt"), "beta", Pwd));
        TRestoreTask task = f.Task();
        task.DefPwd = c.fixed;
        ScriptedAnswers ask;
        ask.answers = c.answers;
        EXPECT_EQ(f.Run(task, &ask), c.result);
        EXPECT_EQ(ExitStatus, c.exit);
        // An empty answer is not reused: that row expects two prompts, one per file. Three wrong
        // answers and a cancel make four prompts, while a fixed password makes none, even when it
        // is wrong.
        EXPECT_EQ(ask.prompts.size(), c.prompts);
        if (!ask.prompts.isEmpty()) { EXPECT_TRUE(ask.prompts[0].contains(QStringLiteral("requires a password"))); }
        // value(1) gives an empty string when there was no second prompt, so the check fails
        // instead of reading past the end of the list.
        if (c.secondPromptInvalid) { EXPECT_TRUE(ask.prompts.value(1).contains(QStringLiteral("is invalid"))); }
        std::map<QString, QByteArray> expected = c.restored;
        // The encrypted bytes exist only once this row's fixture has made them, so they cannot
        // stand in the table. The text must match the row's name exactly, or the two copies are
        // missing from what is expected.
        if (std::string(c.name) == "empty answers restore the stored copies") {
            // The copies as the backup holds them, under their stored names.
            expected[QStringLiteral("a.txt.gze")] = ReadBytes(f.backup + QStringLiteral("/a.txt.gze"));
            expected[QStringLiteral("b.txt.gze")] = ReadBytes(f.backup + QStringLiteral("/b.txt.gze"));
        }
        // Nothing half-written is left by a wrong password or a cancel.
        EXPECT_EQ(Tree(f.out), expected);
    }
}

// Here the password is needed before the list of files is known, so the prompt speaks of the names
// and not of a single file.
TEST(RestorePasswordLoop, AnArchiveWithEncryptedNamesAsksUntilItsNamesCanBeRead)
{
    const QString Pwd = QStringLiteral("correct horse");
    struct Case {
        const char* name;
        std::deque<std::optional<QString>> answers;
        TBuResult result;
        int exit;
        int prompts;
        bool restored;
    };
    const Case cases[] = {
        {"right at once", {Pwd}, brOK, 0, 1, true},
        {"wrong then right", {QStringLiteral("nope"), Pwd}, brOK, 0, 2, true},
        {"cancel", {std::nullopt}, brError, 5, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        const QString src = f.dir.filePath(QStringLiteral("src"));
        ASSERT_TRUE(Place(src + QStringLiteral("/a.txt"), "alpha"));
        const QString archive = f.dir.filePath(QStringLiteral("Backup.zip"));
        {
            TZipWrite zip(archive, src, PasswordBytes(Pwd), 1);
            // Set before the first file is added, so that the entry's name is covered. The block
            // then closes the writer before the restore opens the archive.
            zip.SetEncryptNames(true);
            zip.AddFile(src + QStringLiteral("/a.txt"), true);
            zip.WriteDirectory();
        }
        TRestoreTask task = f.Task();
        task.Source = archive;
        task.RestMode = rmOneZip;
        ScriptedAnswers ask;
        ask.answers = c.answers;
        EXPECT_EQ(f.Run(task, &ask), c.result);
        EXPECT_EQ(ExitStatus, c.exit);
        // Stops the row on a wrong count, because the next lines index into the prompts.
        ASSERT_EQ(ask.prompts.size(), c.prompts);
        EXPECT_TRUE(ask.prompts[0].contains(QStringLiteral("encrypted filenames"))) << ask.prompts[0].toStdString();
        if (c.prompts > 1) { EXPECT_TRUE(ask.prompts[1].contains(QStringLiteral("is invalid"))); }
        EXPECT_EQ(Tree(f.out).size(), c.restored ? 1u : 0u);
    }
}

// Cancels the run once a number of files were accounted.
class CancelAfter : public TRunObserver {
public:
    // The control is held by reference and must outlive the observer, so callers declare it first.
    CancelAfter(TRunControl& control, int files) : control_(control), left_(files) {}
    void StatusLine(int, const QString& text) override
    {
        // The scan's finds come before any file is accounted.
        if (text.startsWith(QStringLiteral("Found: "))) return;
        // Starting from 6, the sixth counted line brings the count to 0 and cancels. Later lines
        // take it below zero, so the cancel is given only once.
        if (--left_ == 0) control_.Cancel();
    }

private:
    TRunControl& control_;
    int left_;
};

// The same 48 files are restored from plain copies, from gzip copies and from one archive, and the
// cancel must leave the same guarantees in each.
TEST(RestoreInFlight, ACancelWhileFilesAreUnderWayKeepsOnlyWholeFilesEachCounted)
{
    constexpr int Files = 48;
    constexpr int CancelAt = 6;
    enum Kind { Plain, Gzip, Zip };
    for (const Kind kind : {Plain, Gzip, Zip}) {
        SCOPED_TRACE(kind);
        Fixture f;
        const QString src = f.dir.filePath(QStringLiteral("src"));
        std::map<QString, QByteArray> source;
        // The fixed seed gives the same bytes in each round. Random contents hardly compress, so
        // the gzip copies and zip entries stay about as large as the sources.
        QRandomGenerator random(11);
        for (int i = 0; i < Files; ++i) {
            // Large enough that several are under way when the cancel comes.
            QByteArray data(300000 + 1000 * i, '\0');
            for (char& c : data) c = static_cast<char>(random.bounded(256));
            // The files are spread over three folders and numbered with two digits: 7 becomes
            // "d1/f07.dat".
            const QString name = QStringLiteral("d%1/f%2.dat").arg(i % 3).arg(i, 2, 10, QLatin1Char('0'));
            source[name] = data;
            ASSERT_TRUE(Place(src + QLatin1Char('/') + name, data));
        }
        TRestoreTask task = f.Task();
        if (kind == Zip) {
            const QString archive = f.dir.filePath(QStringLiteral("Backup.zip"));
            {
                TZipWrite zip(archive, src);
                for (const auto& [name, data] : source) zip.AddFile(src + QLatin1Char('/') + name, name, true);
                zip.WriteDirectory();
            }
            task.Source = archive;
            task.RestMode = rmOneZip;
        } else {
            for (const auto& [name, data] : source) {
                const QString from = src + QLatin1Char('/') + name;
                const QString to = f.backup + QLatin1Char('/') + name;
                // QFile::copy does not create folders, so the target's folder is made first.
                QDir().mkpath(QFileInfo(to).path());
                if (kind == Plain) {
                    ASSERT_TRUE(QFile::copy(from, to));
                    continue;
                }
                TFileCopyWorker w(from, to + QStringLiteral(".gz"), nullptr, {coCompress}, Block);
                w.Start();
                w.WaitUntilDone();
                ASSERT_EQ(w.ErrorCode(), 0);
            }
        }
        f.log->OpenLogFile(lmLong, f.env.DefaultLogName, false);  // a line per restored file
        TRunControl control;
        CancelAfter observer(control, CancelAt);
        EXPECT_EQ(f.Run(task, nullptr, {}, &observer, &control), brError);
        EXPECT_EQ(ExitStatus, 5);
        // What is there is whole; nothing half-written is left.
        const std::map<QString, QByteArray> restored = Tree(f.out);
        for (const auto& [name, data] : restored) {
            // Checked before the lookup below, because indexing the map with an unknown name would
            // add an empty entry to it.
            ASSERT_TRUE(source.count(name)) << name.toStdString();
            EXPECT_EQ(data, source[name]) << name.toStdString();
        }
        // The exact number depends on how many files were under way, so only its limits are fixed:
        // at least the 6 accounted before the cancel, and fewer than all 48.
        EXPECT_GE(restored.size(), static_cast<size_t>(CancelAt));
        EXPECT_LT(restored.size(), static_cast<size_t>(Files)) << "the cancel stopped the run";
        // Every file there is one the log counts as restored.
        const QString logText = QString::fromUtf8(ReadBytes(f.env.DefaultLogName));
        EXPECT_EQ(logText.count(QStringLiteral("Restored: ")), static_cast<qsizetype>(restored.size()))
            << logText.toStdString();
        // The closing total must agree as well, so a file finished after the cancel may be missing
        // neither from the lines nor from the sum.
        EXPECT_TRUE(logText.contains(QStringLiteral("(%1 files restored)").arg(restored.size())))
            << logText.toStdString();
    }
}

// The archive is first written with the two names same-3.txt and same-4.txt, and the second is
// then renamed in the finished bytes.
TEST(RestoreInFlight, AnArchiveHoldingANameTwiceRestoresItsLaterEntry)
{
    Fixture f;
    const QString src = f.dir.filePath(QStringLiteral("src"));
    const QString archive = f.dir.filePath(QStringLiteral("Backup.zip"));
    std::map<QString, QByteArray> expected;
    {
        TZipWrite zip(archive, src);
        // Files around the twice-held name keep several entries under way.
        for (int i = 0; i < 12; ++i) {
            const QString name = QStringLiteral("f%1.txt").arg(i);
            const QByteArray data = QByteArray(200000 + i, static_cast<char>('a' + i));
            ASSERT_TRUE(Place(src + QLatin1Char('/') + name, data));
            zip.AddFile(src + QLatin1Char('/') + name, name, true);
            expected[name] = data;
            if (i == 3 || i == 4) {
                // The earlier one is large, so that it would still be under
                // way when the later one is done.
                const QByteArray twice = i == 3 ? QByteArray(3000000, 'E') : QByteArray("later");
                const QString from = src + QStringLiteral("/twice-%1").arg(i);
                ASSERT_TRUE(Place(from, twice));
                zip.AddFile(from, QStringLiteral("same-%1.txt").arg(i), true);
                // Both rounds write the same key. Round 3 stores the large block and round 4
                // replaces it with "later", so the later entry is the one expected.
                expected[QStringLiteral("same-3.txt")] = twice;
            }
        }
        zip.WriteDirectory();
    }
    // The writer refuses a name twice; another program's archive may not.
    QByteArray bytes = ReadBytes(archive);
    // Both names have ten characters, so the offsets and lengths in the archive stay right. The
    // replacement reaches the name in the entry's own header and in the central directory, and a
    // zip checksum covers the contents, not the name.
    bytes.replace("same-4.txt", "same-3.txt");
    QFile::remove(archive);
    ASSERT_TRUE(Place(archive, bytes));
    TRestoreTask task = f.Task();
    task.Source = archive;
    task.RestMode = rmOneZip;
    EXPECT_EQ(f.Run(task, nullptr), brOK);
    // Thirteen files in all: the twelve numbered ones and a single same-3.txt.
    EXPECT_EQ(Tree(f.out), expected);
}

// The callback changes ticks through TConfirmTree, and the run goes on with the list it was built
// from. What arrives in the target folder shows which ticks counted.
TEST(RestoreConfirmation, TheConfirmedTicksAreTheSelection)
{
    struct Case {
        const char* name;
        QString untick;  // a folder name, a file name, "*" for everything
        bool answer;
        TBuResult result;
        QStringList restored;
    };
    const Case cases[] = {
        {"untick a folder", QStringLiteral("d1"), true, brOK, {QStringLiteral("d2/y.txt"), QStringLiteral("z.txt")}},
        {"untick a file", QStringLiteral("z.txt"), true, brOK, {QStringLiteral("d1/x.txt"), QStringLiteral("d1/sub/w.txt"), QStringLiteral("d2/y.txt")}},
        {"untick all", QStringLiteral("*"), true, brOK, {}},
        {"declined", QString(), false, brError, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        for (const char* p : {"d1/x.txt", "d1/sub/w.txt", "d2/y.txt", "z.txt"})
            ASSERT_TRUE(Place(f.backup + QLatin1Char('/') + QLatin1String(p), QByteArray(p)));
        int confirmations = 0;
        TRestoreConfirmation seen;
        const auto confirm = [&](TFileTransferList& list, const TRestoreConfirmation& call) {
            ++confirmations;
            // Kept so that the numbers can be checked after the run has returned.
            seen = call;
            TConfirmTree tree(list, false);
            if (c.untick == QStringLiteral("*")) tree.SelectAll(false);
            // Clearing a folder's branch takes its subfolders along: without d1, d1/sub/w.txt is
            // not restored either.
            for (int n = 0; n < tree.NodeCount(); ++n)
                if (tree.Node(n).Name == c.untick) tree.SetBranch(n, false);
            // File names are looked for in the rows of each node. A toggle flips the tick, so
            // z.txt ends up unticked only because its row starts ticked.
            for (int n = 0; n < tree.NodeCount(); ++n)
                for (int i : tree.RowsOf(n))
                    if (QFileInfo(list.GetFileTransferInfo(i).FDest).fileName() == c.untick) tree.ToggleRow(i, n);
            return c.answer;
        };
        EXPECT_EQ(f.Run(f.Task(), nullptr, confirm), c.result);
        EXPECT_EQ(confirmations, 1);
        // Only the files are counted; the folders d1, d1/sub and d2 do not add to the 4.
        EXPECT_EQ(seen.Count, 4);
        EXPECT_FALSE(seen.Sync);
        // Declining is treated like a cancel. Unticking everything is not: that run ends with brOK
        // and restores nothing.
        if (!c.answer) { EXPECT_EQ(ExitStatus, 5); }
        QStringList got;
        for (const auto& [path, data] : Tree(f.out)) got << path;
        QStringList want = c.restored;
        // The table does not keep to alphabetical order (d1/x.txt stands before d1/sub/w.txt), so
        // both lists are sorted before they are compared.
        want.sort();
        got.sort();
        EXPECT_EQ(got, want);
    }
}

// The callback is asked twice in one run, first about the files to copy and then about those to
// delete, and only the second call has Sync set.
TEST(RestoreConfirmation, ASynchronisationDeletesOnlyWhatTheUserLeftTicked)
{
    Fixture f;
    ASSERT_TRUE(Place(f.backup + QStringLiteral("/keep.txt"), "keep"));
    for (const char* p : {"extra1.txt", "extra2.txt"}) ASSERT_TRUE(Place(f.out + QLatin1Char('/') + QLatin1String(p), "x"));
    TRestoreTask task = f.Task();
    task.SyncMode = true;
    QList<bool> kinds;
    const auto confirm = [&](TFileTransferList& list, const TRestoreConfirmation& call) {
        kinds << call.Sync;
        if (call.Sync) {
            // The two extra files, since keep.txt is in the backup and is no candidate for
            // deletion. EXPECT is needed here because ASSERT returns without a value, which a
            // callback returning bool does not allow.
            EXPECT_EQ(call.Count, 2);
            for (int i = 0; i < list.Count(); ++i)
                if (list.GetFileType(i) == ftFile && list.GetFileTransferInfo(i).FDest.endsWith(QStringLiteral("extra1.txt")))
                    list.SetSelected(i, false);
        }
        return true;
    };
    EXPECT_EQ(f.Run(task, nullptr, confirm), brOK);
    // The extra parentheses keep the macro from splitting its argument at the comma inside the
    // braces.
    EXPECT_EQ(kinds, (QList<bool>{false, true}));
    QStringList got;
    for (const auto& [path, data] : Tree(f.out)) got << path;
    // No sorting is needed, as the map already yields its paths in order. The unticked extra1.txt
    // survives and extra2.txt is deleted.
    EXPECT_EQ(got, (QStringList{QStringLiteral("extra1.txt"), QStringLiteral("keep.txt")}));
}

}  // namespace
