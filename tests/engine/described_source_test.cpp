// The backup run's worker told what the scan read of its source and that
// the name it writes is free: whatever happens to source or destination
// between that look and the copy, the result is the one a worker that looks
// again would give.
#include "engine/file_copy_worker.h"

#include "engine/copy_formats.h"
#include "engine_test_support.h"
#include "foundation/file_attributes.h"
#include "platform/archive_bit.h"
#include "support/file_fixtures.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <zlib.h>

using namespace corvasta;
using namespace corvasta::testing;

namespace {

// A failed stat is only recorded, not fatal, because gtest's ASSERT macros cannot be used in a
// function that returns a value. The caller then goes on with whatever st holds.
TPosixStat StatusOf(const QString& path)
{
    TPosixStat st;
    EXPECT_EQ(PosixStat(path, false, st), ERROR_SUCCESS);
    return st;
}

// Gives an empty array if the file cannot be opened. The loop ends on 0 at the end of the data and
// on a negative result for an error, so a damaged file shows up as short output. zlib passes a
// file without a gzip header through unchanged, so a match here does not by itself prove that the
// file was compressed.
QByteArray Gunzip(const QString& path)
{
    QByteArray out;
    gzFile f = gzopen(QFile::encodeName(path).constData(), "rb");
    if (!f) return out;
    char buffer[4096];
    int n = 0;
    while ((n = gzread(f, buffer, sizeof buffer)) > 0) out.append(buffer, n);
    gzclose(f);
    return out;
}

struct SourceOutcome {
    // Starts at a value other than 0, which the tests take as success, so an outcome never filled
    // in cannot pass for a good copy.
    EngineError code = -1;
    QString message;
};

// Runs the run's kind of worker on source -> dest, told the status seen
// (when given) and, with destFree, that dest was free.
SourceOutcome Copy(const QString& source, const QString& dest, TCopyOptions options, const TPosixStat* seen,
             bool destFree = false, const QString& replace = QString(), bool* replaced = nullptr)
{
    TFileCopyWorker worker(source, dest, nullptr, options, TestBlock);
    // Without a status the worker gets no description of the source at all; the tests use such
    // runs as the yardstick for the ones that are told.
    if (seen) worker.SetSourceStatus(*seen, faArchive);
    worker.SetDestNameFree(destFree);
    worker.SetReplaceName(replace);
    SourceOutcome o;
    o.code = RunWorker(worker);
    o.message = worker.SysErrorMsg();
    // Read only after the run, since it reports what the run did.
    if (replaced) *replaced = worker.Replaced();
    return o;
}

}  // namespace

TEST(DescribedSource, ASourceChangedSinceTheLookIsCopiedWholeWithItsNewTimes)
{
    QTemporaryDir tmp;
    const QString source = tmp.filePath(QStringLiteral("s.txt"));
    ASSERT_TRUE(PutFile(source, "as the scan saw it"));
    SetMtime(source, 1600000000);
    // Must be taken before the second PutFile: it describes the 18-byte text and the time
    // 1600000000, both out of date by the time the worker runs.
    const TPosixStat seen = StatusOf(source);
    // Three full blocks and a 5-byte tail, so a copy that stopped at the old size or at a block
    // boundary would differ from the source.
    const QByteArray now = RandomData(3 * TestBlock + 5, 11);
    ASSERT_TRUE(PutFile(source, now));
    SetMtime(source, 1700000000, 500000000);

    {
        const QString dest = tmp.filePath(QStringLiteral("plain.txt"));
        const SourceOutcome o = Copy(source, dest, TCopyOptions{coTimeStamp, coAttributes}, &seen, true);
        EXPECT_EQ(o.code, 0) << o.message.toStdString();
        EXPECT_EQ(GetFile(dest), now);
        // Compared with the source as it is now, including the half second, so a time taken from
        // the old status or cut to whole seconds fails.
        EXPECT_EQ(MtimeNs(dest), MtimeNs(source));
    }
    {
        const QString dest = tmp.filePath(QStringLiteral("s.txt.gz"));
        const SourceOutcome o = Copy(source, dest, TCopyOptions{coCompress}, &seen, true);
        EXPECT_EQ(o.code, 0) << o.message.toStdString();
        EXPECT_EQ(Gunzip(dest), now);
        TGzFileInfo info;
        ASSERT_TRUE(GetGzFileInfo(dest, info));
        // The gzip header stores whole seconds, so the half second set on the source is dropped:
        // 1700000000.5 becomes 1700000000.
        EXPECT_EQ(info.UnixTime, 1700000000u) << "the gzip header has the time of the data it holds";
        EXPECT_EQ(info.USize, now.size());
    }
}

// An owner that walks many files may leave the archive mark to the worker:
// the copy then gets the mark of the file, whatever the owner's word says.
TEST(DescribedSource, AMarkTheOwnerDidNotReadIsReadByTheWorker)
{
    QTemporaryDir tmp;
    const QString source = tmp.filePath(QStringLiteral("s.txt"));
    ASSERT_TRUE(PutFile(source, "data"));
    SetMtime(source, 1600000000);
    for (const bool marked : {false, true}) {
        if (marked) ASSERT_EQ(SetArchiveBit(source, false), ERROR_SUCCESS);
        else ASSERT_EQ(ClearArchiveBit(source, false), ERROR_SUCCESS);
        const TPosixStat seen = StatusOf(source);
        // Checks the setup first: where the mark cannot be stored, the comparison below would say
        // nothing about the worker.
        ASSERT_EQ(ArchiveBitSet(source, seen, false), marked)
            << "user extended attributes on " << qPrintable(tmp.path());
        // Each mark is tried with both words, so in two of the four runs the owner's word
        // contradicts the file.
        for (const uint32_t told : {0u, uint32_t(faArchive)}) {
            // Both values go into the name, so every run has a destination of its own and the
            // claim that it is free holds.
            const QString dest = tmp.filePath(QStringLiteral("d%1%2.txt").arg(marked).arg(told));
            TFileCopyWorker worker(source, dest, nullptr, TCopyOptions{coTimeStamp, coAttributes}, TestBlock);
            // The final false says that the attributes passed were not read from the file, so the
            // worker has to look for itself.
            worker.SetSourceStatus(seen, told, false);
            worker.SetDestNameFree(true);
            ASSERT_EQ(RunWorker(worker), 0) << worker.SysErrorMsg().toStdString();
            EXPECT_EQ(ArchiveBitSet(dest, StatusOf(dest), false), marked) << "marked " << marked << ", told " << told;
        }
    }
}

TEST(DescribedSource, ASourceGoneOrReplacedSinceTheLookFailsAsItWouldWithoutIt)
{
    QTemporaryDir tmp;
    enum What { Removed, Folder, Fifo };
    for (const What what : {Removed, Folder, Fifo}) {
        SCOPED_TRACE(static_cast<int>(what));
        const QString source = tmp.filePath(QStringLiteral("s-%1.bin").arg(what));
        ASSERT_TRUE(PutFile(source, "data"));
        const TPosixStat seen = StatusOf(source);
        // The name has to be cleared first, as neither mkdir nor mkfifo succeeds on an existing
        // one.
        ASSERT_TRUE(QFile::remove(source));
        if (what == Folder) {
            ASSERT_TRUE(QDir().mkdir(source));
        } else if (what == Fifo) {
            // Nobody writes to this FIFO, so a worker that opened it for reading in the ordinary
            // blocking way would hang here instead of failing.
            ASSERT_EQ(mkfifo(QFile::encodeName(source).constData(), 0600), 0);
        }

        const QString destDir = tmp.filePath(QStringLiteral("d-%1").arg(what));
        ASSERT_TRUE(QDir().mkdir(destDir));
        // The yardstick run comes first and uses another destination name, so nothing it might
        // leave could affect the told run. The source is the same for both, which lets codes and
        // messages be compared directly.
        const SourceOutcome looked = Copy(source, destDir + QStringLiteral("/a"), TCopyOptions{}, nullptr);
        const SourceOutcome told = Copy(source, destDir + QStringLiteral("/b"), TCopyOptions{}, &seen, true);
        EXPECT_NE(told.code, 0);
        EXPECT_EQ(told.code, looked.code);
        EXPECT_EQ(told.message, looked.message);
        // The mask keeps the error number of the code. A removed source gives errNotFound; a
        // folder or FIFO exists but cannot be copied as a file, so both give errOpen.
        EXPECT_EQ(told.code & errNumberMask, what == Removed ? errNotFound : errOpen);
        EXPECT_TRUE(Entries(destDir).isEmpty()) << "nothing is left of a copy that never began";
    }
}

TEST(DescribedSource, ANameTakenSinceTheOwnerSawItFreeIsNeverReplaced)
{
    QTemporaryDir tmp;
    const QString source = tmp.filePath(QStringLiteral("s.bin"));
    ASSERT_TRUE(PutFile(source, "new"));
    const QString dest = tmp.filePath(QStringLiteral("d.bin"));
    ASSERT_TRUE(PutFile(dest, "someone else's"));

    const SourceOutcome looked = Copy(source, dest, TCopyOptions{}, nullptr);
    // The last argument claims that dest is free although the file is there, as if someone had
    // created it after the owner looked.
    const SourceOutcome told = Copy(source, dest, TCopyOptions{}, nullptr, true);
    EXPECT_EQ(told.code, looked.code);
    EXPECT_EQ(told.code & errNumberMask, errCreate);
    EXPECT_EQ(told.message.toStdString(), looked.message.toStdString());
    // Checked after both runs, so it covers the worker that was told nothing as well.
    EXPECT_EQ(GetFile(dest), QByteArray("someone else's"));
    EXPECT_EQ(Entries(tmp.path()), (QStringList{QStringLiteral("d.bin"), QStringLiteral("s.bin")}));
}

TEST(DescribedSource, TheOldCopyIsReplacedInOneStepOrTheCopyGoesToItsOwnName)
{
    QTemporaryDir tmp;
    const QString source = tmp.filePath(QStringLiteral("s.bin"));
    const QByteArray data = RandomData(TestBlock + 3, 5);
    ASSERT_TRUE(PutFile(source, data));
    const QString destDir = tmp.filePath(QStringLiteral("dest"));
    ASSERT_TRUE(QDir().mkdir(destDir));
    const QString old = destDir + QStringLiteral("/s.bin");
    const QString temp = destDir + QStringLiteral("/s.bin.tmp");
    ASSERT_TRUE(PutFile(old, "the old copy"));

    bool replaced = false;
    // The claim of a free name concerns temp, the name written to; old exists and is passed
    // separately as the name to replace.
    SourceOutcome o = Copy(source, temp, TCopyOptions{coVerify}, nullptr, true, old, &replaced);
    EXPECT_EQ(o.code, 0) << o.message.toStdString();
    EXPECT_TRUE(replaced);
    EXPECT_EQ(GetFile(old), data);
    // The temporary name is gone as well, so the copy was moved over the old one rather than
    // duplicated.
    EXPECT_EQ(Entries(destDir), QStringList{QStringLiteral("s.bin")});

    // Where the old copy cannot be replaced, the copy is where the owner
    // would have found it without asking.
    o = Copy(source, temp, TCopyOptions{}, nullptr, true, destDir + QStringLiteral("/missing/s.bin"), &replaced);
    EXPECT_EQ(o.code, 0) << o.message.toStdString();
    // The flag was still true from the first run, so false here shows that it was set anew. The
    // folder "missing" does not exist, so the replacement cannot work, yet the run counts as a
    // success.
    EXPECT_FALSE(replaced);
    EXPECT_EQ(GetFile(temp), data);
    EXPECT_EQ(Entries(destDir), (QStringList{QStringLiteral("s.bin"), QStringLiteral("s.bin.tmp")}));
}
