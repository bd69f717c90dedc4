// A folder of a restore (or backup) destination swapped for a link to a
// folder elsewhere while the run writes, and back, again and again: the
// check of a folder and the writes into it are apart in time, and no write
// may land behind the link, nor a temporary be left there.
#include "restore_support.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

using namespace corvasta;
using namespace corvasta::testing;

namespace {

constexpr int Files = 400;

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

    // Runs body while folder and the link swap places (renameat2 with
    // RENAME_EXCHANGE) as fast as they can, at most a bounded number of
    // times; the folder is back in its place afterwards. The number of
    // swaps made.
    long SwapDuring(const QString& folder, const std::function<void()>& body)
    {
        const QByteArray a = QFile::encodeName(folder);
        const QByteArray b = QFile::encodeName(Path(QStringLiteral("swap/link")));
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
        EXPECT_EQ(names.size(), Files) << "left outside: " << names.filter(QStringLiteral(".tmp")).join(' ').toStdString();
        int changed = 0;
        for (int i = 0; i < Files; ++i)
            if (Read(Name("outside/f", i)) != "outside's own") ++changed;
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
// swapped the same way: no copy, temporary or deletion lands behind the
// link, although every file there has the name of one the runs write or
// delete; the synchronisation deletes, or moves into the trash.
TEST_F(SwappedLinksE2E, ABackupAndItsSynchronisationNeverWriteOrDeleteThroughAFolderSwappedForALink)
{
    const QString bk = Path(QStringLiteral("bk"));
    const QString link = Path(QStringLiteral("swap/link"));
    for (int round = 0; round < 6; ++round) {
        const bool trash = round % 2 == 1;
        SCOPED_TRACE(QStringLiteral("round %1%2").arg(round).arg(trash ? " (trash)" : "").toStdString());
        TTaskSettings t = Task(bk, {src});
        t.DestMode = dmOneDir;
        t.SyncMode = syAll;
        t.UseRecycler = trash;
        const QString task = Save(t);
        for (int i = 0; i < Files; ++i) Write(Name("src/sub/f", i), "restored " + QByteArray::number(i));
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

        // Half the files go from the source: the synchronisation deletes
        // their copies, never the files of those names behind the link.
        if (!QFileInfo(link).isSymLink()) continue;
        for (int i = Files / 2; i < Files; ++i) QFile::remove(Path(Name("src/sub/f", i)));
        swaps = SwapDuring(bk + QStringLiteral("/sub"), [&] { run = RunProgram({QStringLiteral("/force"), task}); });
        EXPECT_GT(swaps, 0);
        ExpectOutsideUntouched();
        ASSERT_FALSE(HasFailure()) << Log().toStdString();
        if (run.ExitCode == 0 && QFileInfo(link).isSymLink()) {
            for (int i = 0; i < Files / 2; ++i)
                EXPECT_EQ(Read(QStringLiteral("bk/sub/") + Name("f", i)), "restored " + QByteArray::number(i))
                    << Log().toStdString();
        }
    }
}

}  // namespace
