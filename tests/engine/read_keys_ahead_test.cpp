// Keys of AES streams derived ahead for reading: the salts of the next
// entries of an archive are read from their local headers and their keys
// made on background threads while earlier entries are extracted. A set is
// only ever used for the salt it was made from.
#include "engine/aes_stream.h"
#include "engine/key_source.h"
#include "engine/zip_read.h"
#include "engine/zip_write.h"
#include "engine_test_support.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include <openssl/evp.h>

using namespace corvasta;
using namespace corvasta::testing;

namespace {

QByteArray LibraryKeys(const uint8_t* salt, int mode)
{
    uint8_t expected[TKeySet::MaxDerivedLength];
    EXPECT_EQ(PKCS5_PBKDF2_HMAC_SHA1(ThePassword.constData(), static_cast<int>(ThePassword.size()), salt,
                                     TKeySet::SaltLength(mode), 1000, TKeySet::DerivedLength(mode), expected),
              1);
    return HexOf(expected, TKeySet::DerivedLength(mode));
}

}  // namespace

TEST(ReadKeySource, SetsAreTheKeysOfTheSaltsHandedInAndOnlyOfThose)
{
    TReadKeySource source(ThePassword, 3);
    EXPECT_EQ(source.Threads(), 3);
    const QByteArray salts = RandomData(16 * 60, 7);
    const auto salt = [&](int i) { return reinterpret_cast<const uint8_t*>(salts.constData()) + 16 * i; };
    for (int i = 0; i < 60; ++i) source.Add(i, i % 3 + 1, salt(i));
    source.Add(5, 1, salt(59));  // a number already given: ignored
    EXPECT_EQ(source.Count(), 60u);

    for (int i = 0; i < 60; i += 2) {
        SCOPED_TRACE(i);
        const int mode = i % 3 + 1;
        TKeySet set;
        ASSERT_TRUE(source.Take(i, mode, salt(i), set));
        EXPECT_EQ(set.Mode, mode);
        EXPECT_EQ(HexOf(set.Derived, TKeySet::DerivedLength(mode)), LibraryKeys(salt(i), mode));
        EXPECT_FALSE(source.Take(i, mode, salt(i), set)) << "a set is handed out once";
    }
    TKeySet set;
    // Another salt or key mode than the one handed in: no set, the caller
    // derives its own; the set made for the old salt is gone.
    uint8_t other[16];
    std::memcpy(other, salt(1), 16);
    other[3] ^= 1;
    EXPECT_FALSE(source.Take(1, 2, other, set));
    EXPECT_FALSE(source.Take(1, 2, salt(1), set));
    EXPECT_FALSE(source.Take(3, 2, salt(3), set)) << "stream 3 was handed in with key mode 1";
    EXPECT_FALSE(source.Take(1000, 1, salt(0), set)) << "never handed in";

    source.Forget(40);
    EXPECT_FALSE(source.Take(39, 1, salt(39), set));
    ASSERT_TRUE(source.Take(41, 3, salt(41), set));
    EXPECT_EQ(HexOf(set.Derived, TKeySet::DerivedLength(3)), LibraryKeys(salt(41), 3));
}

TEST(ReadKeySource, EndsItsThreadsWhenDestroyedAtAnyTime)
{
    const NewThreads threads;
    const QByteArray salts = RandomData(16 * 200, 8);
    {
        TReadKeySource busy(ThePassword, 4);
        for (int i = 0; i < 200; ++i) busy.Add(i, 3, reinterpret_cast<const uint8_t*>(salts.constData()) + 16 * i);
        busy.Forget(100);  // sets being made are dropped once made
    }
    {
        TReadKeySource idle(ThePassword, 2);
    }
    EXPECT_TRUE(threads.AllEnded()) << "still running: " << threads.Running().toStdString();
}

// ---------------------------------------------------------------------------

class ReadKeysAheadFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        src = dir.filePath(QStringLiteral("src"));
        ASSERT_TRUE(QDir().mkpath(src));
    }

    // An archive of Entries files with the password; contents from seed.
    QString Write(const QString& name, quint32 seed)
    {
        const QString archive = dir.filePath(name);
        contents.clear();
        for (int i = 0; i < Entries; ++i) {
            // Random data is stored as it is: the same layout for every seed.
            contents.push_back(RandomData(100 + 37 * i, seed * 1000 + static_cast<quint32>(i)));
            EXPECT_TRUE(PutFile(src + QStringLiteral("/f%1.bin").arg(i, 3, 10, QLatin1Char('0')), contents.back()));
        }
        TZipWrite zip(archive, src, ThePassword, 3);
        for (int i = 0; i < Entries; ++i)
            zip.AddFile(src + QStringLiteral("/f%1.bin").arg(i, 3, 10, QLatin1Char('0')), false);
        zip.WriteDirectory();
        return archive;
    }

    static constexpr int Entries = 60;
    QTemporaryDir dir;
    QString src;
    QList<QByteArray> contents;
};

TEST_F(ReadKeysAheadFiles, EntriesReadInOrderComeBackWholeAndAWrongPasswordFailsEachAsBefore)
{
    const QString archive = Write(QStringLiteral("a.zip"), 1);
    TZipRead zip(archive, ThePassword);
    zip.ReadDirectory();
    ASSERT_EQ(zip.Count(), Entries);
    bool ahead = false;
    for (int i = 0; i < Entries; ++i) {
        const QString out = dir.filePath(QStringLiteral("out%1").arg(i));
        zip.ExtractToFile(i, out, false);
        ahead = ahead || zip.Encryption()->ReadKeysPending() > 0;
        ASSERT_EQ(GetFile(out), contents[i]) << i;
    }
    EXPECT_TRUE(ahead) << "the keys of the next entries were being made";
    // Compared after extracting, out of order: both go back to the start.
    zip.CompareToFile(5, src + QStringLiteral("/f005.bin"));
    zip.CompareToFile(4, src + QStringLiteral("/f004.bin"));
    EXPECT_THROW(zip.CompareToFile(4, src + QStringLiteral("/f003.bin")), EZipError);

    TZipRead wrong(archive, "correct horse battery stapler");
    wrong.ReadDirectory();
    for (int i = 0; i < 12; ++i) {
        const QString out = dir.filePath(QStringLiteral("wrong%1").arg(i));
        try {
            wrong.ExtractToFile(i, out, false);
            ADD_FAILURE() << "extracted with a wrong password: " << i;
        } catch (const EZipError& e) {
            EXPECT_EQ(e.ZipError, errActZip | EngineCode(errError, errDecrypt)) << i;
        }
        EXPECT_FALSE(QFile::exists(out));
    }
}

TEST_F(ReadKeysAheadFiles, AnEntryWhoseSaltChangedAfterItWasReadAheadUsesItsNewSalt)
{
    const QString archive = Write(QStringLiteral("a.zip"), 1);
    const QList<QByteArray> first = contents;
    const QString other = Write(QStringLiteral("b.zip"), 2);
    const QList<QByteArray> second = contents;
    TZipRead zip(archive, ThePassword);
    zip.ReadDirectory();
    zip.ExtractToFile(0, dir.filePath(QStringLiteral("out0")), false);
    ASSERT_GT(zip.Encryption()->ReadKeysPending(), 0u);

    // Entry 3 of the other archive (same names and sizes, its own salt and
    // data) put in place of entry 3, and the salt of entry 4 damaged, both
    // after their keys were asked for.
    QByteArray bytes = GetFile(archive);
    const QByteArray replacement = GetFile(other);
    const auto from = static_cast<qsizetype>(zip.Entry(3).Offset);
    const auto to = static_cast<qsizetype>(zip.Entry(4).Offset);
    {
        TZipRead layout(other, ThePassword);
        layout.ReadDirectory();
        ASSERT_EQ(layout.Entry(3).Offset, zip.Entry(3).Offset);
        ASSERT_EQ(layout.Entry(4).Offset, zip.Entry(4).Offset);
    }
    bytes.replace(from, to - from, replacement.mid(from, to - from));
    const auto le16 = [&](qsizetype at) {
        return static_cast<qsizetype>(static_cast<uint8_t>(bytes[at]) | static_cast<uint8_t>(bytes[at + 1]) << 8);
    };
    const qsizetype salt4 = to + 30 + le16(to + 26) + le16(to + 28);
    bytes[salt4] = static_cast<char>(bytes[salt4] ^ 0x40);
    ASSERT_TRUE(PutFile(archive, bytes));

    for (int i = 1; i < 8; ++i) {
        SCOPED_TRACE(i);
        const QString out = dir.filePath(QStringLiteral("out%1").arg(i));
        if (i == 4) {
            try {
                zip.ExtractToFile(i, out, false);
                ADD_FAILURE() << "a damaged salt went unnoticed";
            } catch (const EZipError& e) {
                EXPECT_EQ(e.ZipError, errActZip | EngineCode(errError, errDecrypt));
            }
            EXPECT_FALSE(QFile::exists(out));
            continue;
        }
        zip.ExtractToFile(i, out, false);
        EXPECT_EQ(GetFile(out), i == 3 ? second[3] : first[i]);
    }
}
