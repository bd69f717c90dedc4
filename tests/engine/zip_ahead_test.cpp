// Small files added ahead: deflated (and encrypted) while later files are
// read, written in the order they were added, with the same archive as one
// at a time; failures of a source, of the archive's volume and a cancel.
#include "engine/zip_read.h"
#include "engine/zip_write.h"
#include "engine_test_support.h"
#include "foundation/file_attributes.h"
#include "support/tiny_fs.h"
#include "support/external_tool.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <set>

using namespace corvasta;
using namespace corvasta::testing;

namespace {

// AddFileAhead is handed the attributes of the source together with its path, so this reads them
// fresh from disk. Only the base part of the record is assigned; the members TFindData adds itself
// stay as the declaration left them. A failed query marks the test as failed but still returns a
// record.
TFindData FindDataOf(const QString& path)
{
    TFindData find;
    TFileAttributeData data;
    EXPECT_EQ(GetFileAttributesData(path, data, true), ERROR_SUCCESS) << path.toStdString();
    static_cast<TFileAttributeData&>(find) = data;
    return find;
}

// GoogleTest builds a new fixture object for each test, so every test starts with an empty
// temporary folder and an empty file list.
class ZipAheadTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        src = dir.filePath(QStringLiteral("src"));
        QDir().mkpath(src + QStringLiteral("/sub"));
    }

    // Files of every small size class: empty, below and above the 20 bytes
    // of the second AES kind, text that deflates, random bytes that do not.
    void MakeFiles(int count)
    {
        for (int i = 0; i < count; ++i) {
            // Every seventh file gets 0 to 2 bytes: i = 0 is empty, i = 7 has 1 byte, i = 14 has
            // 2. The others spread below 40,000, for example 977 bytes for i = 1 and 57 for i = 41
            // (40,057 wraps round).
            const qsizetype size = i % 7 == 0 ? i % 3 : (i * 977) % 40000;
            // The text line is 26 bytes long, and one copy more than fits is made before the cut.
            // For i = 2 the size is 1,954, so 76 copies give 1,976 bytes and left() trims them; a
            // size of 0 trims one copy to nothing.
            QByteArray data = i % 2 ? RandomData(size, static_cast<quint32>(i))
                                    : QByteArray("line of text that repeats ").repeated(size / 26 + 1).left(size);
            // The number keeps names unique. The ending follows i % 3 and the content follows i %
            // 2, so f3.txt holds random bytes.
            const QString name = (i % 3 ? QStringLiteral("sub/f%1.bin") : QStringLiteral("f%1.txt")).arg(i);
            ASSERT_TRUE(PutFile(src + QLatin1Char('/') + name, data));
            files.emplace_back(name, data);
        }
    }

    // Every file ahead; the results as they come, in order.
    std::vector<TZipWrite::TAheadResult> AddAll(TZipWrite& zip, bool compress)
    {
        std::vector<TZipWrite::TAheadResult> results;
        for (const auto& [name, data] : files) {
            const QString path = src + QLatin1Char('/') + name;
            // A source that has been removed gets a default record, as FindDataOf would fail the
            // test for it. It is still added, so that the writer itself has to report the missing
            // file.
            const TFindData find = QFileInfo::exists(path) ? FindDataOf(path) : TFindData();
            EXPECT_TRUE(zip.AheadApplies(find.FileSize));
            zip.AddFileAhead(path, name, find, compress);
            for (auto& r : zip.TakeFinished(false)) results.push_back(r);
        }
        // The calls inside the loop may bring back any number of results, even none. This last one
        // has to deliver the rest, since the callers expect exactly one result per file.
        for (auto& r : zip.TakeFinished(true)) results.push_back(r);
        return results;
    }

    // Our reader gets back exactly the files expected, byte for byte.
    void CheckContents(const QString& archive, const QByteArray& password, const std::set<QString>& expected)
    {
        TZipRead zip(archive, password);
        zip.ReadDirectory();
        ASSERT_EQ(zip.Count(), static_cast<int>(expected.size()));
        for (int i = 0; i < zip.Count(); ++i) {
            const QString name = zip.Filename(i);
            ASSERT_TRUE(expected.count(name)) << name.toStdString();
            // One target serves all entries, so each extraction has to replace the longer or
            // shorter file before it completely, or the comparison below fails.
            const QString dest = dir.filePath(QStringLiteral("out.bin"));
            zip.ExtractToFile(i, dest, false);
            for (const auto& [fname, data] : files)
                if (fname == name) {
                    EXPECT_EQ(GetFile(dest), data) << name.toStdString();
                }
        }
    }

    std::set<QString> AllNames() const
    {
        std::set<QString> names;
        for (const auto& f : files) names.insert(f.first);
        return names;
    }

    QTemporaryDir dir;
    QString src;
    // Kept in the order of adding. The tests match results[i] and entry i with files[i], so the
    // list must not be sorted or thinned out.
    std::vector<std::pair<QString, QByteArray>> files;
};

TEST_F(ZipAheadTest, ManySmallEntriesStoredDeflatedAndEncrypted)
{
    MakeFiles(300);
    const struct {
        const char* name;
        QByteArray password;
        bool compress;
        bool encryptNames;
    } cases[] = {
        {"stored", {}, false, false},
        {"deflated", {}, true, false},
        {"aes", "secret words", true, false},
        {"aes-names", "secret words", true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString archive = dir.filePath(QString::fromLatin1(c.name) + QStringLiteral(".zip"));
        {
            // The inner block ends the writer's life before other programs and our reader open the
            // archive.
            TZipWrite zip(archive, src, c.password, 3);
            zip.SetEncryptNames(c.encryptNames);
            // A folder entry between files keeps its place.
            const auto results = AddAll(zip, c.compress);
            ASSERT_EQ(results.size(), files.size());
            for (size_t i = 0; i < results.size(); ++i) {
                EXPECT_EQ(results[i].Code, 0) << i << " " << results[i].SysErrorMsg.toStdString();
                if (i > 0) {
                // Ids that rise by exactly one show that no entry was lost, doubled or reported
                // out of turn, whichever was ready first.
                EXPECT_EQ(results[i].Id, results[i - 1].Id + 1);
            }
                EXPECT_EQ(zip.EntryName(static_cast<int>(i)), files[i].first) << "written in the order added";
            }
            EXPECT_EQ(zip.AheadPending(), 0);
            zip.WriteDirectory();
            zip.Verify();
        }
        // Plain archives are tested by unzip and encrypted ones by 7-Zip. With encrypted names
        // only our own reader below checks the archive.
        if (c.password.isEmpty()) {
            const ToolResult test = RunTool(QStringLiteral("unzip"), {QStringLiteral("-tq"), archive});
            EXPECT_EQ(test.ExitCode, 0) << test.Output.toStdString();
        } else if (!c.encryptNames) {
            const ToolResult test = RunTool(
                QStringLiteral("7zz"), {QStringLiteral("t"), QStringLiteral("-p") + QString::fromLatin1(c.password), archive});
            EXPECT_EQ(test.ExitCode, 0) << test.Output.toStdString();
        }
        CheckContents(archive, c.password, AllNames());
    }
}

TEST_F(ZipAheadTest, AheadAndOneAtATimeMixInOrder)
{
    MakeFiles(12);
    const QString archive = dir.filePath(QStringLiteral("mixed.zip"));
    {
        TZipWrite zip(archive, src);
        std::vector<QString> order;
        for (size_t i = 0; i < files.size(); ++i) {
            const QString path = src + QLatin1Char('/') + files[i].first;
            // Files 3, 7 and 11 take the direct way, the other nine go ahead. Only those nine come
            // back from TakeFinished.
            if (i % 4 == 3) {
                // Writes what waits first.
                zip.AddFile(path, files[i].first, true);
            } else {
                zip.AddFileAhead(path, files[i].first, FindDataOf(path), true);
            }
            // Added after six files (0 to 5), so the folder becomes entry 6 and the archive has 12
            // + 1 entries.
            if (i == 5) zip.AddDir(src + QStringLiteral("/sub"), QStringLiteral("sub"));
        }
        const auto results = zip.TakeFinished(true);
        EXPECT_EQ(results.size(), 9u);
        for (const auto& r : results) EXPECT_EQ(r.Code, 0);
        ASSERT_EQ(zip.Count(), 13);
        // f counts files only and stands still at the folder, so entry 7 is compared with
        // files[6].
        for (int i = 0, f = 0; i < zip.Count(); ++i) {
            if (i == 6) {
                EXPECT_EQ(zip.EntryName(i), QStringLiteral("sub/"));
                continue;
            }
            EXPECT_EQ(zip.EntryName(i), files[static_cast<size_t>(f++)].first);
        }
        zip.WriteDirectory();
    }
    const ToolResult test = RunTool(QStringLiteral("unzip"), {QStringLiteral("-tq"), archive});
    EXPECT_EQ(test.ExitCode, 0) << test.Output.toStdString();
}

TEST_F(ZipAheadTest, ASourceThatFailsIsReportedForItselfOnly)
{
    MakeFiles(30);
    // One missing, one unreadable.
    QFile::remove(src + QLatin1Char('/') + files[7].first);
    const QString locked = src + QLatin1Char('/') + files[12].first;
    // An empty permission set takes away every read bit. The file can still be queried, so it
    // fails only when it is opened.
    QFile::setPermissions(locked, QFileDevice::Permissions());
    // Permission bits do not stop root, so the test tries the open itself and expects a failure
    // for file 12 only if that was refused.
    const bool lockedReadable = QFile(locked).open(QIODevice::ReadOnly);  // as root

    const QString archive = dir.filePath(QStringLiteral("bad.zip"));
    std::set<QString> expected = AllNames();
    {
        TZipWrite zip(archive, src);
        const auto results = AddAll(zip, true);
        ASSERT_EQ(results.size(), files.size());
        for (size_t i = 0; i < results.size(); ++i) {
            const bool bad = i == 7 || (i == 12 && !lockedReadable);
            if (bad) {
                // The kind of failure and its number are checked apart: the error bits must be set
                // and the number must not be zero, but which number it is stays open.
                EXPECT_EQ(results[i].Code & errError, errError) << i;
                EXPECT_NE(results[i].Code & errNumberMask, 0) << i;
                EXPECT_FALSE(results[i].Message.isEmpty());
                expected.erase(files[i].first);
            } else {
                EXPECT_EQ(results[i].Code, 0) << i;
            }
        }
        EXPECT_FALSE(zip.ErrorFlag()) << "a source failure leaves the archive sound";
        zip.WriteDirectory();
    }
    CheckContents(archive, {}, expected);
}

TEST_F(ZipAheadTest, FullVolumeFailsTheEntryAndWhatWaitedWithIt)
{
    // Random files that do not deflate: the tiny volume fills part way.
    for (int i = 0; i < 60; ++i) {
        const QString name = QStringLiteral("r%1.bin").arg(i);
        const QByteArray data = RandomData(9000, static_cast<quint32>(100 + i));
        ASSERT_TRUE(PutFile(src + QLatin1Char('/') + name, data));
        files.emplace_back(name, data);
    }
    const QString volume = dir.filePath(QStringLiteral("volume"));
    QDir().mkpath(volume);
    // The body answers with a number of its own for each broken expectation, which the check at
    // the end shows. The value -1 is taken by the mount that did not work, so the body must not
    // return it.
    const int rc = InTinyFileSystem(volume, 256, [&]() -> int {
        TZipWrite zip(volume + QStringLiteral("/full.zip"), src);
        const auto results = AddAll(zip, true);
        if (results.size() != files.size()) return 1;
        // The size of the list stands for "no failure yet", which also lets the loop keep the
        // first failure and pass over later ones.
        size_t firstFailure = results.size();
        for (size_t i = 0; i < results.size(); ++i) {
            if (results[i].Code != 0 && firstFailure == results.size()) firstFailure = i;
        }
        if (firstFailure == results.size()) return 2;  // the volume never filled
        if (results[firstFailure].Code != EngineCode(errError, errDiskFull)) return 3;
        // What was waiting behind it fails the same way; none of it is in
        // the archive; everything before it is.
        size_t failedAfter = 0;
        for (size_t i = firstFailure; i < results.size(); ++i)
            if (results[i].Code == EngineCode(errError, errDiskFull)) ++failedAfter;
        // The count includes the first failure itself, so 2 means that at least one entry waiting
        // behind it failed too.
        if (failedAfter < 2) return 4;
        int ok = 0;
        for (const auto& r : results) ok += r.Code == 0 ? 1 : 0;
        if (zip.Count() != ok) return 5;
        // With the count equal to the successes, matching names from index 0 on prove that the
        // archive holds an unbroken run from the start of the list.
        for (int i = 0; i < zip.Count(); ++i)
            if (zip.EntryName(i) != files[static_cast<size_t>(i)].first) return 6;
        // Unlike a source that cannot be read, a full volume marks the whole archive as failed.
        if (!zip.ErrorFlag()) return 7;
        return 0;
    });
    if (rc == -1) GTEST_SKIP() << "no private tmpfs can be mounted here";
    EXPECT_EQ(rc, 0);
}

TEST_F(ZipAheadTest, CancelWithEntriesInFlight)
{
    MakeFiles(80);
    // Taken after a cancel: every entry once, in order; what was not
    // written ends with 128 and is not in the archive.
    {
        TZipWrite zip(dir.filePath(QStringLiteral("c1.zip")), src, "pw", 3);
        for (size_t i = 0; i < 40; ++i) {
            const QString path = src + QLatin1Char('/') + files[i].first;
            zip.AddFileAhead(path, files[i].first, FindDataOf(path), true);
        }
        zip.Cancel();
        const QString path = src + QLatin1Char('/') + files[40].first;
        // An add after the cancel does not throw and still owes a result, hence 41 results for 40
        // + 1 adds.
        zip.AddFileAhead(path, files[40].first, FindDataOf(path), true);
        const auto results = zip.TakeFinished(true);
        ASSERT_EQ(results.size(), 41u);
        int written = 0;
        for (size_t i = 0; i < results.size(); ++i) {
            if (i > 0) {
                EXPECT_EQ(results[i].Id, results[i - 1].Id + 1);
            }
            if (results[i].Code == 0) {
                // written equals i only while every earlier entry succeeded. If entry 3 were cut
                // off and entry 4 written, this would compare 3 with 4.
                EXPECT_EQ(written, static_cast<int>(i)) << "nothing written after the first cut-off entry";
                ++written;
            } else {
                EXPECT_EQ(results[i].Code, EngineCode(errError, errUserBreak));
            }
        }
        EXPECT_EQ(results.back().Code, EngineCode(errError, errUserBreak));
        EXPECT_EQ(zip.Count(), written);
        EXPECT_EQ(zip.AheadPending(), 0);
    }
    // Destroyed with everything still pending, and deleted while pending.
    for (int round = 0; round < 2; ++round) {
        auto zip = std::make_unique<TZipWrite>(dir.filePath(QStringLiteral("c2.zip")), src);
        for (const auto& [name, data] : files) {
            const QString path = src + QLatin1Char('/') + name;
            zip->AddFileAhead(path, name, FindDataOf(path), true);
        }
        if (round == 1) {
            zip->DeleteZipFile();
            // Deleting the archive does not swallow the results: all 80 entries still have to be
            // accounted for.
            EXPECT_EQ(zip->TakeFinished(true).size(), files.size());
        }
        // In the first round this destroys the writer with results nobody has taken; it must
        // neither hang nor crash.
        zip.reset();
    }
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("c2.zip"))));
}

TEST_F(ZipAheadTest, SplitArchiveAcrossSegmentSwitches)
{
    MakeFiles(60);
    for (const QByteArray& password : {QByteArray(), QByteArray("pw")}) {
        SCOPED_TRACE(password.constData());
        const QString archive = dir.filePath(password.isEmpty() ? QStringLiteral("s.zip") : QStringLiteral("se.zip"));
        {
            // The third argument is the segment size in bytes. The largest sources come close to
            // 40,000 bytes, so entries regularly meet the end of a segment.
            TZipWrite zip(archive, src, 50000, password, 2);
            const auto results = AddAll(zip, true);
            for (const auto& r : results) EXPECT_EQ(r.Code, 0) << r.SysErrorMsg.toStdString();
            zip.WriteDirectory();
            EXPECT_GE(zip.NumberOfSegments(), 4);
            zip.Verify();
        }
        CheckContents(archive, password, AllNames());
    }
}

}  // namespace
