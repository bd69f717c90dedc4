// A folder of a restore (or backup) destination swapped for a link to a
// folder elsewhere while the run writes, and back, again and again: the
// check of a folder and the writes into it are apart in time, and no write
// may land behind the link, nor a temporary be left there.
#include "restore_support.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

#include <atomic>
#include <iterator>
#include <thread>

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

using namespace corvasta;
using namespace corvasta::testing;

namespace {

constexpr int Files = 400;
constexpr int Folder = 20;

class SwappedLinksE2E : public ::testing::Test, public ToolTaskFixture {
protected:
    void SetUp() override
    {
        for (int i = 0; i < Files; ++i) Write(Name("src/sub/f", i), "restored " + QByteArray::number(i));
        Write(QStringLiteral("src/top.txt"), "top");
        src = Path(QStringLiteral("src"));
        // The folder elsewhere: files of the same names, which a write
        // through the link would replace.
        for (int i = 0; i < Files; ++i) Write(Name("outside/f", i), "outside's own");
        // Folders of the names of those a synchronisation removes: one whose
        // source goes, one it empties.
        for (int i = 0; i < Folder; ++i) Write(Name("outside/gone/g", i), "outside's own");
        QDir().mkpath(Path(QStringLiteral("outside/empty")));
        Link(Path(QStringLiteral("outside")), Path(QStringLiteral("swap/link")));
    }

    static QString Name(const char* prefix, int i)
    {
        return QString::fromLatin1(prefix) + QStringLiteral("%1.txt").arg(i, 3, 10, QLatin1Char('0'));
    }

    static void Link(const QString& target, const QString& at)
    {
        QDir().mkpath(QFileInfo(at).path());
        ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(at).constData()), 0);
    }

    // Runs body while folder and the link (by default "swap/link") swap
    // places (renameat2 with RENAME_EXCHANGE) as fast as they can, at most a
    // bounded number of times; the folder is back in its place afterwards
    // where both are still there. The number of swaps made.
    long SwapDuring(const QString& folder, const std::function<void()>& body, const QString& link = QString())
    {
        const QByteArray a = QFile::encodeName(folder);
        const QByteArray b = QFile::encodeName(link.isEmpty() ? Path(QStringLiteral("swap/link")) : link);
        std::atomic<bool> stop{false};
        std::atomic<long> swaps{0};
        std::thread swapper([&] {
            for (long n = 0; n < 20'000'000 && !stop; ++n)
                if (::renameat2(AT_FDCWD, a.constData(), AT_FDCWD, b.constData(), RENAME_EXCHANGE) == 0) ++swaps;
        });
        body();
        stop = true;
        swapper.join();
        if (QFileInfo(folder).isSymLink())
            ::renameat2(AT_FDCWD, a.constData(), AT_FDCWD, b.constData(), RENAME_EXCHANGE);
        return swaps;
    }

    void ExpectOutsideUntouched()
    {
        const QStringList names =
            QDir(Path(QStringLiteral("outside"))).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        EXPECT_EQ(names.size(), Files + 2) << "left outside: "
                                           << names.filter(QStringLiteral(".tmp")).join(' ').toStdString();
        int changed = 0;
        for (int i = 0; i < Files; ++i)
            if (Read(Name("outside/f", i)) != "outside's own") ++changed;
        for (int i = 0; i < Folder; ++i)
            if (Read(Name("outside/gone/g", i)) != "outside's own") ++changed;
        EXPECT_TRUE(QFileInfo(Path(QStringLiteral("outside/empty"))).isDir()) << "a folder behind the link was removed";
        EXPECT_EQ(changed, 0) << "files behind the link were overwritten";
    }

    QString src;
};

TEST_F(SwappedLinksE2E, ARestoreNeverWritesThroughAFolderSwappedForALinkDuringTheRun)
{
    const QString bk = Path(QStringLiteral("bk"));
    BackupInto(bk, {src}, [](TTaskSettings& t) { t.DestMode = dmOneDir; });
    const QString out = Path(QStringLiteral("out"));
    // Three rounds: the race is won or lost in the copies' timing.
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        QDir(out).removeRecursively();
        QDir().mkpath(out + QStringLiteral("/sub"));
        const QString task = ToolTask(QStringLiteral("Restore"), 131, QStringLiteral("restore.log"),
                                      QStringLiteral("Source=%1\nDestDir=%2\nOverwrite=0\n").arg(bk, out),
                                      QStringLiteral("r.rsj"));
        ProgramRun run;
        const long swaps =
            SwapDuring(out + QStringLiteral("/sub"), [&] { run = RunTool(QStringLiteral("/restore"), task, QStringLiteral("restore.log")); });
        EXPECT_GT(swaps, 0);
        ExpectOutsideUntouched();
        // A run that says it restored everything did so into its folder.
        int there = 0;
        for (int i = 0; i < Files; ++i)
            if (Read(QStringLiteral("out/sub/") + Name("f", i)) == "restored " + QByteArray::number(i)) ++there;
        if (run.ExitCode == 0) {
            EXPECT_EQ(there, Files) << Read(QStringLiteral("restore.log")).toStdString();
        }
        EXPECT_EQ(Read(QStringLiteral("out/top.txt")), "top");
    }
}

// A backup and then its synchronisation into a destination whose folder is
// swapped the same way: no copy, temporary, deletion, rename or removal of
// a folder lands behind the link, although every file and folder there has
// the name of one the runs write, delete or remove; the synchronisation
// deletes, moves into the trash, or keeps security copies (moved into a
// folder of their own where one of that name waits to be replaced).
TEST_F(SwappedLinksE2E, ABackupAndItsSynchronisationNeverWriteOrDeleteThroughAFolderSwappedForALink)
{
    const QString bk = Path(QStringLiteral("bk"));
    const QString link = Path(QStringLiteral("swap/link"));
    const struct {
        const char* what;
        bool trash;
        bool securityCopies;
        TSecDirMode securityFolder;
    } modes[] = {
        {"deleted", false, false, sdNone},
        {"into the trash", true, false, sdNone},
        {"security copies in their folder", false, true, sdSubDir},
    };
    // The race is won or lost in the runs' timing: each way is tried until
    // its synchronisation has reached the folder once, or a bounded number
    // of times.
    int reached = 0;
    for (int round = 0; round < 20 * int(std::size(modes)); ++round) {
        const auto& m = modes[round % std::size(modes)];
        if (reached & (1 << (round % std::size(modes)))) continue;
        SCOPED_TRACE(QStringLiteral("round %1 (%2)").arg(round).arg(QLatin1String(m.what)).toStdString());
        TTaskSettings t = Task(bk, {src});
        t.DestMode = dmOneDir;
        t.SyncMode = syAll;
        t.UseRecycler = m.trash;
        t.EmptyDirs = true;
        t.SyncFiles = m.securityCopies;
        t.SyncSec.DirMode = m.securityFolder;
        t.SyncSec.DirPrefix = QStringLiteral("old");
        t.SyncSec.FileSuffix = QString();
        const QString task = Save(t);
        for (int i = 0; i < Files; ++i) Write(Name("src/sub/f", i), "restored " + QByteArray::number(i));
        QDir(src + QStringLiteral("/sub/gone")).removeRecursively();
        QDir(src + QStringLiteral("/sub/empty")).removeRecursively();
        for (int i = 0; i < Folder; ++i) {
            Write(Name("src/sub/gone/g", i), "restored " + QByteArray::number(i));
            Write(Name("src/sub/empty/e", i), "restored " + QByteArray::number(i));
        }
        // The synchronisation may remove the link it met in the folder's
        // place (the link, not what it leads to): the real folder then
        // stays where the link was. Each round starts from the first state.
        if (QFileInfo(bk + QStringLiteral("/sub")).isSymLink()) QFile::remove(bk + QStringLiteral("/sub"));
        QDir(bk).removeRecursively();
        QDir().mkpath(bk + QStringLiteral("/sub"));
        if (!QFileInfo(link).isSymLink()) {
            QDir(link).removeRecursively();
            Link(Path(QStringLiteral("outside")), link);
        }
        ProgramRun run;
        long swaps = SwapDuring(bk + QStringLiteral("/sub"), [&] { run = RunProgram({QStringLiteral("/force"), task}); });
        EXPECT_GT(swaps, 0);
        ExpectOutsideUntouched();
        ASSERT_FALSE(HasFailure()) << Log().toStdString();
        if (run.ExitCode == 0 && QFileInfo(link).isSymLink()) {
            for (int i = 0; i < Files; ++i)
                EXPECT_EQ(Read(QStringLiteral("bk/sub/") + Name("f", i)), "restored " + QByteArray::number(i))
                    << Log().toStdString();
        }

        // Half the files go from the source, a folder with them, and the
        // files of another: the synchronisation deletes (or keeps aside)
        // their copies and removes the emptied folder, never the files or
        // folders of those names behind the link.
        if (!QFileInfo(link).isSymLink()) continue;
        const auto copiesLeft = [&] {
            int n = 0;
            for (int i = Files / 2; i < Files; ++i) n += QFileInfo::exists(bk + QStringLiteral("/sub/") + Name("f", i));
            return n;
        };
        const int before = copiesLeft();
        for (int i = Files / 2; i < Files; ++i) QFile::remove(Path(Name("src/sub/f", i)));
        QDir(src + QStringLiteral("/sub/gone")).removeRecursively();
        for (int i = 0; i < Folder; ++i) QFile::remove(Path(Name("src/sub/empty/e", i)));
        if (m.securityFolder == sdSubDir) {
            // Security copies of an earlier run, which this one's replace.
            for (int i = Files / 2; i < Files; ++i)
                Write(QStringLiteral("outside/oldsync") + Name("/f", i), "outside's own");
        }
        swaps = SwapDuring(bk + QStringLiteral("/sub"), [&] { run = RunProgram({QStringLiteral("/force"), task}); });
        EXPECT_GT(swaps, 0);
        if (m.securityFolder == sdSubDir) {
            int changed = 0;
            for (int i = Files / 2; i < Files; ++i)
                if (Read(QStringLiteral("outside/oldsync") + Name("/f", i)) != "outside's own") ++changed;
            EXPECT_EQ(changed, 0) << "security copies behind the link were replaced";
            QDir(Path(QStringLiteral("outside/oldsync"))).removeRecursively();
        }
        ExpectOutsideUntouched();
        ASSERT_FALSE(HasFailure()) << Log().toStdString();
        if (run.ExitCode == 0 && QFileInfo(link).isSymLink()) {
            for (int i = 0; i < Files / 2; ++i)
                EXPECT_EQ(Read(QStringLiteral("bk/sub/") + Name("f", i)), "restored " + QByteArray::number(i))
                    << Log().toStdString();
        }
        if (copiesLeft() < before) reached |= 1 << (round % std::size(modes));
    }
}

// Seen: a stray link in the backup (a file to the synchronisation) that
// was the backup folder itself by the time it was moved went to the trash
// with the folder's files ("1 file deleted"), or was renamed as a security
// copy. The backup folder and such a link beside it swap places while the
// backup and its synchronisation run: what the synchronisation moves as a
// file (its log says so) is never a folder. (A folder it listed under the
// link's name is a folder the source lacks: that goes as a folder.)
TEST_F(SwappedLinksE2E, ASynchronisationNeverMovesAFolderSwappedInForAStrayLink)
{
    const QString bk = Path(QStringLiteral("bk"));
    const QString stray = bk + QStringLiteral("/sublink");
    const QString trash = Path(QStringLiteral("home/.local/share/Trash/files"));
    QDir().mkpath(Path(QStringLiteral("elsewhere")));
    const struct {
        const char* what;
        bool trash;
    } modes[] = {{"into the trash", true}, {"security copies", false}};
    const QRegularExpression renamed(QStringLiteral("File was renamed: \"[^\"]*\" to \"([^\"]*)\""));
    for (const auto& m : modes) {
        SCOPED_TRACE(m.what);
        TTaskSettings t = Task(bk, {src});
        t.DestMode = dmOneDir;
        t.SyncMode = syAll;
        t.UseRecycler = m.trash;
        t.SyncFiles = !m.trash;
        const QString task = Save(t);
        // The race is won or lost in the run's timing: rounds until a folder
        // went as a file once, or a bounded number of them.
        bool moved = false;
        for (int round = 0; round < 40 && !moved; ++round) {
            SCOPED_TRACE(round);
            QDir(bk).removeRecursively();
            QDir(QFileInfo(trash).path()).removeRecursively();
            ASSERT_EQ(RunProgram({QStringLiteral("/force"), task}).ExitCode, 0) << Log().toStdString();
            Link(Path(QStringLiteral("elsewhere")), stray);
            QFile::remove(Path(QStringLiteral("task.log")));
            ProgramRun run;
            const long swaps =
                SwapDuring(bk + QStringLiteral("/sub"), [&] { run = RunProgram({QStringLiteral("/force"), task}); }, stray);
            EXPECT_GT(swaps, 0);
            const QString log = Log();
            QStringList moves;
            if (log.contains(QStringLiteral("File was moved to the trash: \"%1\"").arg(stray)))
                moves = QDir(trash).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
            for (auto it = renamed.globalMatch(log); it.hasNext();) moves << it.next().captured(1);
            for (const QString& at : moves) {
                const QFileInfo entry(m.trash ? trash + QLatin1Char('/') + at : at);
                if (entry.isDir() && !entry.isSymLink()) moved = true;
            }
            EXPECT_FALSE(moved) << "a folder was moved as the file listed under its name: " << moves.join(' ').toStdString()
                                << "\n" << run.Output.toStdString() << log.toStdString();
        }
    }
}

}  // namespace
