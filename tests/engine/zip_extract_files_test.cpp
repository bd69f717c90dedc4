// Several entries extracted at once: every file as one at a time would
// give it, every failure reported for its own entry with the code one at a
// time gives, in the order of the entries; stopping and cancelling leave
// no partial files.
#include "engine/zip_read.h"
#include "engine/zip_write.h"
#include "engine_test_support.h"
#include "foundation/file_attributes.h"
#include "platform/archive_bit.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QTemporaryDir>

using namespace corvasta;
using namespace corvasta::testing;

namespace {

struct Outcome {
    bool called = false;
    int32_t code = 0;  // 0: extracted
};

class ZipExtractFilesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        src = dir.filePath(QStringLiteral("src"));
        ASSERT_TRUE(QDir().mkpath(src));
        for (int i = 0; i < Entries; ++i) {
            // Empty, small, text that deflates, and a few past the size
            // that is read in one go.
            const qsizetype size = i == 0 ? 0 : i % 9 == 4 ? 300000 + 4099 * i : 40 + 811 * i;
            contents.push_back(i % 2 ? RandomData(size, static_cast<quint32>(i))
                                     : QByteArray("text that repeats ").repeated(size / 18 + 1).left(size));
            ASSERT_TRUE(PutFile(Source(i), contents.back()));
        }
    }

    QString Source(int i) const { return src + QStringLiteral("/f%1.bin").arg(i, 2, 10, QLatin1Char('0')); }

    QString Write(const QString& name, const QByteArray& password)
    {
        const QString archive = dir.filePath(name);
        TZipWrite zip(archive, src, password, password.isEmpty() ? 0 : 3);
        for (int i = 0; i < Entries; ++i) zip.AddFile(Source(i), true);
        zip.WriteDirectory();
        return archive;
    }

    // Every entry into folder; the outcomes by entry, checking the order.
    std::vector<Outcome> ExtractAll(TZipRead& zip, const QString& folder, const std::function<bool(size_t)>& goOn = {})
    {
        EXPECT_TRUE(QDir().mkpath(folder));
        std::vector<TZipRead::TExtractItem> items;
        for (int i = 0; i < zip.Count(); ++i) items.push_back({i, folder + QStringLiteral("/") + zip.Filename(i)});
        std::vector<Outcome> outcomes(items.size());
        size_t next = 0;
        zip.ExtractFiles(items, false, [&](size_t item, const EZipError* error) {
            // After a stop only the entries that completed are reported.
            EXPECT_GE(item, next) << "results come in the order of the entries";
            next = item + 1;
            outcomes[item] = {true, error ? error->ZipError : 0};
            return goOn ? goOn(item) : true;
        });
        return outcomes;
    }

    // Names in folder that are not whole copies of their source: leftovers
    // of unfinished extractions, or damaged files.
    QStringList Strays(const QString& folder) const
    {
        QStringList strays;
        QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            const int i = it.fileName().mid(1, 2).toInt();
            if (!it.fileName().startsWith(QLatin1Char('f')) || it.fileName().size() != 7
                || GetFile(path) != contents[i])
                strays << it.fileName();
        }
        return strays;
    }

    static constexpr int Entries = 24;
    QTemporaryDir dir;
    QString src;
    QList<QByteArray> contents;
};

}  // namespace

TEST_F(ZipExtractFilesTest, EveryFileAsOneAtATimeGivesIt)
{
    for (const QByteArray& password : {QByteArray(), ThePassword}) {
        SCOPED_TRACE(password.isEmpty() ? "plain" : "aes");
        const QString archive = Write(password.isEmpty() ? QStringLiteral("plain.zip") : QStringLiteral("aes.zip"),
                                      password);
        TZipRead zip(archive, password);
        zip.ReadDirectory();
        ASSERT_EQ(zip.Count(), Entries);
        const QString many = dir.filePath(QStringLiteral("many-%1").arg(password.size()));
        const std::vector<Outcome> outcomes = ExtractAll(zip, many);
        for (int i = 0; i < Entries; ++i) {
            ASSERT_TRUE(outcomes[i].called) << i;
            EXPECT_EQ(outcomes[i].code, 0) << i;
            const QString one = dir.filePath(QStringLiteral("one"));
            zip.ExtractToFile(i, one, false);
            const QString path = many + QStringLiteral("/") + zip.Filename(i);
            EXPECT_EQ(GetFile(path), contents[i]) << i;
            EXPECT_EQ(QFileInfo(path).lastModified(), QFileInfo(one).lastModified()) << i;
        }
        EXPECT_TRUE(Strays(many).isEmpty()) << Strays(many).join(QLatin1Char(' ')).toStdString();
    }
}

TEST_F(ZipExtractFilesTest, FailuresAreTheEntriesOwnWithTheCodesOfOneAtATime)
{
    const QString plain = Write(QStringLiteral("plain.zip"), QByteArray());
    const QString aes = Write(QStringLiteral("aes.zip"), ThePassword);
    // A byte in the middle of the data of entries 5 (small) and 13 (large)
    // changed.
    for (const QString& archive : {plain, aes}) {
        QByteArray bytes = GetFile(archive);
        TZipRead layout(archive, ThePassword);
        layout.ReadDirectory();
        for (const int i : {5, 13}) {
            const qsizetype at = layout.Entry(i).Offset + 30 + layout.Entry(i).CSize / 2 + 40;
            bytes[at] = static_cast<char>(bytes[at] ^ 0x10);
        }
        ASSERT_TRUE(PutFile(archive, bytes));
    }
    const struct {
        const char* name;
        QString archive;
        QByteArray password;
        std::vector<int> failing;
    } cases[] = {
        {"plain", plain, QByteArray(), {5, 13}},
        {"aes", aes, ThePassword, {5, 13}},
        {"aes without the password", aes, QByteArray(), {}},
        {"aes with another password", aes, "correct horse battery stapler", {}},
    };
    int run = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TZipRead zip(c.archive, c.password);
        zip.ReadDirectory();
        const QString folder = dir.filePath(QStringLiteral("out%1").arg(run++));
        const std::vector<Outcome> outcomes = ExtractAll(zip, folder);
        const bool allFail = c.failing.empty();
        for (int i = 0; i < Entries; ++i) {
            SCOPED_TRACE(i);
            const QString path = folder + QStringLiteral("/") + zip.Filename(i);
            int32_t expected = 0;
            try {
                zip.ExtractToFile(i, dir.filePath(QStringLiteral("one")), false);
            } catch (const EZipError& e) {
                expected = e.ZipError;
            }
            EXPECT_EQ(outcomes[i].code, expected);
            // Without the right password every entry with data fails.
            if (!allFail || i > 0) {
                EXPECT_EQ(expected != 0, allFail || std::count(c.failing.begin(), c.failing.end(), i) > 0);
            }
            EXPECT_EQ(QFile::exists(path), expected == 0);
        }
        EXPECT_TRUE(Strays(folder).isEmpty()) << Strays(folder).join(QLatin1Char(' ')).toStdString();
    }
}

TEST_F(ZipExtractFilesTest, StoppingAndCancellingLeaveOnlyWholeFiles)
{
    // Large entries, so that some are under way when the stop comes.
    for (int i = 1; i < Entries; i += 2) {
        contents[i] = RandomData(3 * 1024 * 1024 + i, static_cast<quint32>(100 + i));
        ASSERT_TRUE(PutFile(Source(i), contents[i]));
    }
    const QString archive = Write(QStringLiteral("aes.zip"), ThePassword);
    TZipRead zip(archive, ThePassword);
    zip.ReadDirectory();

    // Done says stop after the fourth entry: of the entries under way only
    // those that completed all the same are reported, each with its file
    // and time; nothing more is started.
    const QString stopped = dir.filePath(QStringLiteral("stopped"));
    const std::vector<Outcome> first = ExtractAll(zip, stopped, [](size_t item) { return item < 3; });
    for (int i = 0; i < Entries; ++i) {
        SCOPED_TRACE(i);
        const QString path = stopped + QStringLiteral("/") + zip.Filename(i);
        if (i <= 3) { EXPECT_TRUE(first[i].called); }
        if (i > 3 + TZipRead::DefaultInFlight) { EXPECT_FALSE(first[i].called); }
        EXPECT_EQ(QFile::exists(path), first[i].called && first[i].code == 0) << "no file nobody was told of";
        if (i > 3 && first[i].called) {
            EXPECT_EQ(first[i].code, 0);
            const QString one = dir.filePath(QStringLiteral("one-%1").arg(i));
            zip.ExtractToFile(i, one, false);
            EXPECT_EQ(QFileInfo(path).lastModified(), QFileInfo(one).lastModified())
                << "a file completed after the stop gets its time";
        }
    }
    EXPECT_TRUE(Strays(stopped).isEmpty()) << Strays(stopped).join(QLatin1Char(' ')).toStdString();

    // A cancel while entries are under way: each of them either finished
    // or ends as cancelled, and the run goes on with the next ones.
    const QString cancelled = dir.filePath(QStringLiteral("cancelled"));
    const std::vector<Outcome> second = ExtractAll(zip, cancelled, [&](size_t item) {
        if (item == 0) zip.Cancel();
        return true;
    });
    for (int i = 0; i < Entries; ++i) {
        SCOPED_TRACE(i);
        ASSERT_TRUE(second[i].called);
        const QString path = cancelled + QStringLiteral("/") + zip.Filename(i);
        if (second[i].code != 0) {
            EXPECT_EQ(second[i].code & errNumberMask, errUserBreak);
            EXPECT_LE(i, TZipRead::DefaultInFlight) << "only entries under way are cancelled";
            EXPECT_FALSE(QFile::exists(path));
        } else {
            EXPECT_EQ(GetFile(path), contents[i]);
        }
    }
    EXPECT_TRUE(Strays(cancelled).isEmpty()) << Strays(cancelled).join(QLatin1Char(' ')).toStdString();
}

TEST_F(ZipExtractFilesTest, AWorkerGivenUpOnKeepsWhatItReads)
{
    // Entry 4 is past the size read in one go: its worker reads the
    // archive file itself, and goes on after its owner gave up on it.
    const QString archive = Write(QStringLiteral("aes.zip"), ThePassword);
    const int before = TCopyThread::AbandonedCount();
    {
        TZipRead zip(archive, ThePassword);
        zip.ReadDirectory();
        zip.OnTimeout = [] { return true; };
        for (const int i : {4, 3}) {
            // A worker that ends before its owner first looks has nothing
            // to give up; on a busy machine that can happen, so try again.
            bool givenUp = false;
            for (int attempt = 0; attempt < 200 && !givenUp; ++attempt) {
                const std::shared_ptr<TEncryption> held = zip.Encryption();
                try {
                    zip.ExtractToFile(i, dir.filePath(QStringLiteral("given-up")), false);
                } catch (const EZipError& e) {
                    EXPECT_EQ(e.ZipError & errNumberMask, errTimeout) << i;
                    givenUp = true;
                    // The worker left running keeps its password object:
                    // the next extractions (and the key list they cut
                    // back) must not share it with a worker still reading.
                    EXPECT_NE(zip.Encryption(), held) << i;
                }
            }
            EXPECT_TRUE(givenUp) << "the owner never gave up: " << i;
        }
        const std::vector<Outcome> outcomes = ExtractAll(zip, dir.filePath(QStringLiteral("all-given-up")));
        for (const Outcome& o : outcomes) EXPECT_EQ(o.code & errNumberMask, o.code ? errTimeout : 0);
    }
    // The workers end on their own, with their streams still theirs.
    EXPECT_TRUE(AbandonedWorkersGone(before));
}

TEST_F(ZipExtractFilesTest, EachFileGetsTheTimeAndAttributesOfItsOwnEntry)
{
    // Times an hour apart (even seconds, as the entries keep them), every
    // third source read-only, every fourth with its archive mark cleared:
    // workers that set them side by side must not give one entry's to
    // another's file. Entry 9's data is damaged.
    const qint64 base = 1600000000;
    for (int i = 0; i < Entries; ++i) {
        const QString path = Source(i);
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.setFileTime(QDateTime::fromSecsSinceEpoch(base + 3600 * i), QFileDevice::FileModificationTime));
        f.close();
        if (i % 4 == 1) {
            ASSERT_EQ(ClearArchiveBit(path, false), 0u) << i;
        }
        if (i % 3 == 2) {
            ASSERT_TRUE(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::ReadGroup));
        }
    }
    for (const QByteArray& password : {QByteArray(), ThePassword}) {
        SCOPED_TRACE(password.isEmpty() ? "plain" : "aes");
        const QString archive = Write(password.isEmpty() ? QStringLiteral("plain.zip") : QStringLiteral("aes.zip"),
                                      password);
        {
            QByteArray bytes = GetFile(archive);
            TZipRead layout(archive, password);
            layout.ReadDirectory();
            const qsizetype at = layout.Entry(9).Offset + 30 + layout.Entry(9).CSize / 2 + 40;
            bytes[at] = static_cast<char>(bytes[at] ^ 0x10);
            ASSERT_TRUE(PutFile(archive, bytes));
        }
        TZipRead zip(archive, password);
        zip.ReadDirectory();
        const QString folder = dir.filePath(QStringLiteral("stamped-%1").arg(password.size()));
        const std::vector<Outcome> outcomes = ExtractAll(zip, folder);
        int readOnly = 0, archived = 0;
        for (int i = 0; i < Entries; ++i) {
            SCOPED_TRACE(i);
            const QString path = folder + QStringLiteral("/") + zip.Filename(i);
            ASSERT_TRUE(outcomes[i].called);
            if (i == 9) {
                EXPECT_NE(outcomes[i].code, 0);
                EXPECT_FALSE(QFile::exists(path));
                continue;
            }
            ASSERT_EQ(outcomes[i].code, 0);
            EXPECT_EQ(GetFile(path), contents[i]);
            EXPECT_EQ(QFileInfo(path).lastModified().toSecsSinceEpoch(), base + 3600 * i);
            const int attr = FileGetAttr(path, false);
            EXPECT_EQ((attr & faReadOnly) != 0, i % 3 == 2);
            EXPECT_EQ((attr & faArchive) != 0, (zip.Entry(i).Attr & faArchive) != 0);
            readOnly += (attr & faReadOnly) != 0;
            archived += (attr & faArchive) == 0;
        }
        EXPECT_GT(readOnly, 0);
        EXPECT_GT(archived, 0) << "the sources' cleared archive marks reached no entry";
        EXPECT_TRUE(Strays(folder).isEmpty()) << Strays(folder).join(QLatin1Char(' ')).toStdString();
    }
}
