// Key sets derived ahead on background threads, and large streams
// encrypted on several cores: what they make must read back as any other
// AES stream, and match the one-thread output byte for byte.
#include "engine/aes_stream.h"
#include "engine/key_source.h"
#include "engine/restore_threads.h"
#include "engine/file_copy_worker.h"
#include "engine/zip_read.h"
#include "engine/zip_write.h"
#include "engine_test_support.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>

#include <openssl/evp.h>

using namespace corvasta;
using namespace corvasta::testing;

namespace {

// Salts from a counter: reproducible output for byte comparisons.
TEncryption::TSaltSource FixedSalts()
{
    // The counter lives in the returned function itself, so each call of FixedSalts starts over.
    // The first salt asked for has n = 1 and reads 7, 8, 9 and so on; the second reads 14, 15, 16.
    // Two encryptors given a source each therefore use the same salts in the same order, without
    // which their outputs could not be compared.
    return [n = 0](uint8_t* salt, int length) mutable {
        ++n;
        for (int i = 0; i < length; ++i) salt[i] = static_cast<uint8_t>(n * 7 + i);
    };
}

// Callers pass -1 and 0 threads for the one-thread reference, and 0 with a thread count to send
// even one byte through the pipeline. Object and salt source are new on each call, so only the
// path taken can make two results differ.
QByteArray EncryptWith(const QByteArray& plain, int64_t parallelFrom, int threads, int bufSize)
{
    TEncryption enc(ThePassword, 3, bufSize);
    enc.SetSaltSource(FixedSalts());
    enc.SetParallel(parallelFrom, threads);
    TMemoryStream source(plain);
    TMemoryStream dest;
    EXPECT_EQ(enc.EncryptStreamEx(source, dest, false), orOk);
    return dest.Data();
}

// Works with an object of its own, so a success shows that the stream, the password and the mode
// are enough and nothing of the writer's state is needed.
bool Decrypts(const QByteArray& password, int mode, const QByteArray& stream, QByteArray* plain = nullptr)
{
    TEncryption enc(password, mode, 4096);
    TMemoryStream source(stream);
    TMemoryStream dest;
    const bool ok = enc.DecryptStreamEx(source, &dest, stream.size(), false) == orOk;
    // Filled in before the result is returned, so after a failure it holds whatever had been
    // written up to then; callers check the result first.
    if (plain) *plain = dest.Data();
    return ok;
}

}  // namespace

TEST(KeySource, Pbkdf2MatchesTheStandardsVectorsAndTheLibrary)
{
    // RFC 6070.
    struct Vector {
        QByteArray password;
        QByteArray salt;
        int iterations;
        const char* derived;
    };
    // The length of the hex text sets how much is derived. The fourth vector has 50 digits, 25
    // bytes: one SHA-1 output of 20 and 5 bytes of a second, which tests the cut. The last gives
    // explicit lengths because a QByteArray built from a plain literal would end at the zero byte.
    const Vector vectors[] = {
        {"password", "salt", 1, "0c0420aeb2698345cf5eac70bf2d83c965ad8ee6"},
        {"password", "salt", 2, "ea600e44311f192490414fa62d3027f05da0c066"},
        {"password", "salt", 4096, "4b26e5f19ecd8cad1b1bff6b7839d8b12183b633"},
        {"passwordPASSWORDpassword", "saltSALTsaltSALTsaltSALTsaltSALTsalt", 4096,
         "3d2eec4fe41c849b80c8d83662c0e44a8b291a964cf2f07038"},
        {QByteArray("pass\0word", 9), QByteArray("sa\0lt", 5), 4096, "56fa6aa75548099dcc37d7f03425e0c3"},
    };
    for (const Vector& v : vectors) {
        SCOPED_TRACE(v.derived);
        const QByteArray expected = QByteArray::fromHex(v.derived);
        QByteArray out(expected.size(), '\0');
        ASSERT_TRUE(Pbkdf2HmacSha1(reinterpret_cast<const uint8_t*>(v.password.constData()), v.password.size(),
                                   reinterpret_cast<const uint8_t*>(v.salt.constData()), v.salt.size(), v.iterations,
                                   reinterpret_cast<uint8_t*>(out.data()), out.size()));
        EXPECT_EQ(out.toHex(), expected.toHex());
    }
    // Passwords up to and past one hash block (longer ones are hashed
    // first), the empty one included, against the library's PBKDF2.
    for (const int length : {0, 1, 63, 64, 65, 128}) {
        SCOPED_TRACE(length);
        const QByteArray password = RandomData(length, static_cast<quint32>(length) + 1);
        const QByteArray salt = RandomData(16, 2);
        // 66 bytes take four SHA-1 outputs: three whole ones and 6 bytes of the fourth.
        uint8_t ours[66];
        uint8_t theirs[66];
        ASSERT_TRUE(Pbkdf2HmacSha1(reinterpret_cast<const uint8_t*>(password.constData()), password.size(),
                                   reinterpret_cast<const uint8_t*>(salt.constData()), salt.size(), 1000, ours, 66));
        ASSERT_EQ(PKCS5_PBKDF2_HMAC_SHA1(password.constData(), length, reinterpret_cast<const uint8_t*>(salt.constData()),
                                         16, 1000, 66, theirs),
                  1);
        EXPECT_EQ(HexOf(ours, 66), HexOf(theirs, 66));
    }
}

TEST(KeySource, SetsAreTheKeysOfTheirSaltsAndNoSaltComesTwice)
{
    for (const int mode : {1, 2, 3}) {
        SCOPED_TRACE(mode);
        // The third argument is the number of threads, as the next check confirms. Taking 120 sets
        // one after another has the threads making new ones while others are taken.
        TKeySource source(ThePassword, mode, 3, 4);
        EXPECT_EQ(source.Threads(), 3);
        QSet<QByteArray> salts;
        for (int i = 0; i < 120; ++i) {
            TKeySet set;
            ASSERT_TRUE(source.Next(set));
            ASSERT_EQ(set.Mode, mode);
            const int saltLength = TKeySet::SaltLength(mode);
            // A set drops duplicates, so one repeated salt would leave fewer than 120 entries at
            // the end. Just the first saltLength bytes belong to the mode's salt.
            salts.insert(HexOf(set.Salt, saltLength));
            // What the library's own PBKDF2 gives for that salt.
            uint8_t expected[TKeySet::MaxDerivedLength];
            ASSERT_EQ(PKCS5_PBKDF2_HMAC_SHA1(ThePassword.constData(), static_cast<int>(ThePassword.size()), set.Salt,
                                             saltLength, 1000, TKeySet::DerivedLength(mode), expected),
                      1);
            ASSERT_EQ(HexOf(set.Derived, TKeySet::DerivedLength(mode)), HexOf(expected, TKeySet::DerivedLength(mode)));
        }
        EXPECT_EQ(salts.size(), 120);
    }
}

TEST(KeySource, EndsItsThreadsWhenDestroyedAtAnyTime)
{
    // Taken before either source exists, so their threads count as new. Each source has a block of
    // its own, because the wait at the end can succeed only after both destructors have run.
    const NewThreads threads;
    {
        TKeySource idle(ThePassword, 3, 4, 2);  // destroyed while the first sets are being made
    }
    {
        TKeySource used(ThePassword, 1, 2, 8);
        TKeySet set;
        for (int i = 0; i < 5; ++i) ASSERT_TRUE(used.Next(set));
        // Gives the threads time to make up for the five sets taken and go to sleep, so that the
        // destructor has to wake waiting threads and not just busy ones.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));  // queue full, threads waiting
    }
    EXPECT_TRUE(threads.AllEnded()) << "still running: " << threads.Running().toStdString();
}

TEST(KeysAhead, StartOnlyAfterSeveralStreamsAndTheirStreamsReadBack)
{
    TEncryption enc(ThePassword, 2, 4096);
    QList<QByteArray> streams;
    QSet<QByteArray> salts;
    // The check at the top of a round sees i finished streams. It still expects no threads at i =
    // KeysAheadAfter and expects them one round later, so it is the stream after the first
    // KeysAheadAfter ones that starts them. The 40 further rounds use keys made ahead.
    for (int i = 0; i < TEncryption::KeysAheadAfter + 40; ++i) {
        // A few streams (one small archive) never start the threads.
        EXPECT_EQ(enc.KeysAheadRunning(), i > TEncryption::KeysAheadAfter) << i;
        // Round 0 encrypts an empty stream, which must also read back and refuse a wrong password.
        const QByteArray plain = RandomData(i * 37, static_cast<quint32>(i));
        TMemoryStream source(plain);
        TMemoryStream dest;
        ASSERT_TRUE(enc.EncryptStream(source, dest, false));
        streams.push_back(dest.Data());
        salts.insert(dest.Data().left(TEncryption::SaltLength(2)));
        QByteArray back;
        ASSERT_TRUE(Decrypts(ThePassword, 2, dest.Data(), &back)) << i;
        EXPECT_EQ(back, plain);
        EXPECT_FALSE(Decrypts("correct horse battery stapler", 2, dest.Data())) << i;
    }
    EXPECT_EQ(salts.size(), streams.size());

    // A change of key mode gets sets of the new mode.
    enc.SetKeyMode(3);
    // Sets of mode 2 may still be waiting at this point. Using one here would give a stream that
    // the mode 3 reader below refuses.
    TMemoryStream source(QByteArray("after the change"));
    TMemoryStream dest;
    ASSERT_TRUE(enc.EncryptStream(source, dest, false));
    EXPECT_TRUE(Decrypts(ThePassword, 3, dest.Data()));

    // Ending the threads and forbidding them are separate steps: the -1 keeps the next stream from
    // starting them again, and that stream must still get a valid key.
    enc.EndKeysAhead();
    EXPECT_FALSE(enc.KeysAheadRunning());
    enc.SetKeysAhead(-1);
    TMemoryStream again(QByteArray("on the spot"));
    TMemoryStream out;
    ASSERT_TRUE(enc.EncryptStream(again, out, false));
    EXPECT_FALSE(enc.KeysAheadRunning());
    EXPECT_TRUE(Decrypts(ThePassword, 3, out.Data()));
}

TEST(ParallelEncryption, OutputIsByteForByteTheOneThreadOutput)
{
    // Block sizes that are and are not multiples of the AES block, and data
    // sizes around block and key-stream-refill boundaries.
    struct Case {
        int bufSize;
        qsizetype size;
    };
    // Not a multiple of 16: 1000 = 62 * 16 + 8, so a block of this size ends in the middle of an
    // AES block and the key stream has to go on from there.
    const int odd = 1000;  // the pipeline's blocks are at least 256 KiB
    const qsizetype pipe = 256 * 1024;
    // The larger cases vary how the last block ends. With blocks of pipe + 5, a size of 3 * pipe +
    // 100 is three full blocks and 85 bytes; 3 MiB in blocks of 1 MiB leaves no rest, and 9 bytes
    // more leave a very short one.
    const Case cases[] = {
        {odd, 1},           {odd, 15},           {odd, 16},           {odd, 17},
        {odd, 8191},        {odd, 8192},         {odd, 8193},         {odd, pipe - 1},
        {odd, pipe},        {odd, pipe + 1},     {odd, 5 * pipe + 7}, {pipe + 5, 3 * pipe + 100},
        {pipe + 5, pipe + 5}, {1 << 20, 3 << 20}, {1 << 20, (3 << 20) + 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.bufSize) + " " + std::to_string(c.size));
        const QByteArray plain = RandomData(c.size, static_cast<quint32>(c.size));
        const QByteArray sequential = EncryptWith(plain, -1, 0, c.bufSize);
        // One thread still goes through the pipeline, since the threshold is 0; three can finish
        // blocks out of order, and the output must keep the order of the input.
        for (const int threads : {1, 3}) {
            SCOPED_TRACE(threads);
            const QByteArray parallel = EncryptWith(plain, 0, threads, c.bufSize);
            ASSERT_EQ(parallel.size(), sequential.size());
            // Compared inside EXPECT_TRUE so that a mismatch does not print megabytes of data.
            EXPECT_TRUE(parallel == sequential);
        }
        // Equal outputs could be equally wrong, so the reference is also decrypted; the parallel
        // ones, being the same bytes, need no run of their own.
        QByteArray back;
        ASSERT_TRUE(Decrypts(ThePassword, 3, sequential, &back));
        EXPECT_TRUE(back == plain);
    }
}

TEST(ParallelEncryption, StreamGoesOnOneThreadAfterThePipeline)
{
    // Blocks through the pipeline, then the rest block by block: the
    // counter picks up in the middle of an AES block.
    for (const size_t head : {size_t{0}, size_t{16}, size_t{1000}, size_t{300007}}) {
        // With 0 the pipeline is finished without a block, and 16 ends on an AES block. 1000
        // leaves off 8 bytes into one and 300007 = 18750 * 16 + 7 leaves off 7 bytes in.
        SCOPED_TRACE(head);
        const QByteArray plain = RandomData(700000, 5);
        const QByteArray whole = EncryptWith(plain, -1, 0, 4096);

        TEncryption enc(ThePassword, 3, 4096);
        enc.SetSaltSource(FixedSalts());
        TMemoryStream dest;
        // The header comes first because the stream begins with the salt, and the keys for
        // everything after it belong to that salt.
        ASSERT_TRUE(enc.WriteHeader(dest));
        {
            TEncryptPipeline pipeline(enc, dest, 4096 * 3 + 1, 2);
            size_t done = 0;
            while (done < head) {
                uint8_t* buffer = pipeline.NextBuffer();
                ASSERT_NE(buffer, nullptr);
                // The block size is asked of the pipeline and not taken from the constructor
                // argument. The last piece may be shorter, and Submit is told its real length.
                const size_t n = std::min(head - done, pipeline.BlockSize());
                std::memcpy(buffer, plain.constData() + done, n);
                pipeline.Submit(n);
                done += n;
            }
            // Finish has to come before the one-thread part: the blocks handed in must be in dest,
            // and the counter moved past them, before more is encrypted.
            ASSERT_TRUE(pipeline.Finish());
        }
        QByteArray rest = plain.mid(static_cast<qsizetype>(head));
        // Encrypts in place. rest is a copy, so plain stays as it was, even for head 0 where the
        // two share their data until this call.
        enc.EncryptBlock(rest.data(), static_cast<uint32_t>(rest.size()));
        dest.WriteBuffer(rest.constData(), rest.size());
        // Comes last, once all encrypted data is through; the comparison with the whole stream
        // covers these bytes too.
        ASSERT_TRUE(enc.WriteTrailer(dest));
        EXPECT_TRUE(dest.Data() == whole);
    }
}

TEST(ParallelEncryption, WriteFailuresAndCancellingStopCleanly)
{
    const NewThreads threads;
    const QByteArray plain = RandomData(3 << 20, 9);
    {
        // A full disk after a MiB: the error and its code come back.
        TEncryption enc(ThePassword, 3, 1 << 18);
        enc.SetParallel(0, 3);
        TMemoryStream source(plain);
        // The header counts towards the limit as well, so 1 MiB is passed within the fourth 256
        // KiB of data, with most of the 3 MiB still to come.
        TFailingWriteStream<EWriteError> dest(1 << 20, EWriteError(QStringLiteral("disk full"), ERROR_DISK_FULL));
        // The stream's exception must not reach the caller: it turns into orError, and its code
        // and text stay readable on the object.
        EXPECT_EQ(enc.EncryptStreamEx(source, dest, false), orError);
        EXPECT_EQ(enc.LastErrorCode(), static_cast<SysError>(ERROR_DISK_FULL));
        EXPECT_EQ(enc.LastErrorMessage(), QStringLiteral("disk full"));
    }
    {
        TEncryption enc(ThePassword, 3, 1 << 18);
        enc.SetParallel(0, 3);
        TMemoryStream source(plain);
        TMemoryStream dest;
        int asked = 0;
        // The callback says yes on its second call and no on later ones, so a single yes has to be
        // enough to end the run.
        EXPECT_EQ(enc.EncryptStreamEx(source, dest, false, [&] { return ++asked == 2; }), orUserBreak);
        // The same object goes on with a new stream.
        TMemoryStream again(plain);
        TMemoryStream out;
        ASSERT_EQ(enc.EncryptStreamEx(again, out, false), orOk);
        EXPECT_TRUE(Decrypts(ThePassword, 3, out.Data()));
    }
    {
        // Given up between blocks without Finish.
        TEncryption enc(ThePassword, 3, 4096);
        TMemoryStream dest;
        ASSERT_TRUE(enc.WriteHeader(dest));
        // Declared after enc and dest, so it is destroyed before them and its threads end while
        // both still exist. Six blocks for four threads means more are handed in than can be
        // worked on at once.
        TEncryptPipeline pipeline(enc, dest, 1 << 18, 4);
        for (int i = 0; i < 6; ++i) {
            uint8_t* buffer = pipeline.NextBuffer();
            ASSERT_NE(buffer, nullptr);
            std::memset(buffer, i, pipeline.BlockSize());
            pipeline.Submit(pipeline.BlockSize());
        }
    }
    EXPECT_TRUE(threads.AllEnded()) << "still running: " << threads.Running().toStdString();
}

// ---------------------------------------------------------------------------

class KeysAheadFiles : public ::testing::Test {
protected:
    QString Path(const QString& name) const { return dir.filePath(name); }

    // New for each test, and removed with all its files when the test ends.
    QTemporaryDir dir;
};

TEST_F(KeysAheadFiles, ArchiveOfManyEntriesHasDistinctSaltsAndReadsBackOnlyWithThePassword)
{
    const QString src = Path(QStringLiteral("src"));
    ASSERT_TRUE(QDir().mkpath(src + QStringLiteral("/a")));
    // Hides the Entries() helper inside this test.
    constexpr int Entries = 500;
    QList<QByteArray> contents;
    for (int i = 0; i < Entries; ++i) {
        // Every third file is random and hardly packs, the first of them being empty. The others
        // repeat their number: file 499 holds "499" 50 times, 150 bytes.
        contents.push_back(i % 3 == 0 ? RandomData(i, static_cast<quint32>(i))
                                      : QByteArray::number(i).repeated(i % 50 + 1));
        ASSERT_TRUE(PutFile(src + QStringLiteral("/a/f%1.txt").arg(i), contents.back()));
    }
    const QString archive = Path(QStringLiteral("many.zip"));
    {
        TZipWrite zip(archive, src, ThePassword, 3);
        for (int i = 0; i < Entries; ++i) zip.AddFile(src + QStringLiteral("/a/f%1.txt").arg(i), true);
        EXPECT_TRUE(zip.Encryption()->KeysAheadRunning());
        zip.WriteDirectory();
        zip.Verify();
    }

    // Every entry's AES data starts with its salt.
    const QByteArray bytes = GetFile(archive);
    QSet<QByteArray> salts;
    {
        TZipRead zip(archive, ThePassword);
        zip.ReadDirectory();
        ASSERT_EQ(zip.Count(), Entries);
        for (int i = 0; i < Entries; ++i) {
            const auto offset = static_cast<qsizetype>(zip.Entry(i).Offset);
            // The bytes are made unsigned before they are joined, as a char above 0x7F could
            // otherwise count as negative and spoil the sum.
            const auto le16 = [&](qsizetype at) {
                return static_cast<qsizetype>(static_cast<uint8_t>(bytes[at]) | static_cast<uint8_t>(bytes[at + 1]) << 8);
            };
            // A local header is 30 fixed bytes, then the name and the extra field, whose lengths
            // stand at 26 and 28. With a name of 8 bytes and an extra field of 11, the data would
            // start at offset + 49.
            const qsizetype data = offset + 30 + le16(offset + 26) + le16(offset + 28);
            salts.insert(bytes.mid(data, TEncryption::SaltLength(3)));
        }
        for (int i : {0, 1, 8, 9, 10, 250, 499}) {
            const QString out = Path(QStringLiteral("out%1").arg(i));
            zip.ExtractToFile(i, out, false);
            EXPECT_EQ(GetFile(out), contents[i]) << i;
        }
    }
    EXPECT_EQ(salts.size(), Entries);

    TZipRead wrong(archive, "correct horse battery stapler");
    // The directory is readable without the right password; the refusal comes with the extraction,
    // which must leave no file behind.
    wrong.ReadDirectory();
    EXPECT_THROW(wrong.ExtractToFile(100, Path(QStringLiteral("wrong")), false), EZipError);
    EXPECT_FALSE(QFile::exists(Path(QStringLiteral("wrong"))));

    QProcess seven;
    seven.setProcessChannelMode(QProcess::MergedChannels);
    // An independent program checks the archive, so a mistake shared by our writer and reader
    // would show. Where it can't be started, the wait below returns false and the test fails.
    seven.start(QStringLiteral("7zz"), {QStringLiteral("t"), QStringLiteral("-p") + QString::fromLatin1(ThePassword), archive});
    ASSERT_TRUE(seven.waitForFinished(120000));
    EXPECT_EQ(seven.exitCode(), 0) << seven.readAll().toStdString();
}

TEST_F(KeysAheadFiles, WriterCancelledMidArchiveLeavesNoThreads)
{
    const QString src = Path(QStringLiteral("src"));
    ASSERT_TRUE(QDir().mkpath(src));
    for (int i = 0; i < 40; ++i) ASSERT_TRUE(PutFile(src + QStringLiteral("/f%1").arg(i), RandomData(100 + i, 3)));
    // The writer's own workers run on threads that are kept for later
    // workers: an archive without a password starts those first.
    {
        TZipWrite plain(Path(QStringLiteral("plain.zip")), src);
        for (int i = 0; i < 20; ++i) plain.AddFile(src + QStringLiteral("/f%1").arg(i), true);
        plain.Cancel();
    }
    // Must stand after the archive above, or the threads kept for later workers would count as
    // left behind.
    const NewThreads threads;
    for (const int cancelAfter : {3, 20}) {
        SCOPED_TRACE(cancelAfter);
        const QString archive = Path(QStringLiteral("cancelled%1.zip").arg(cancelAfter));
        auto zip = std::make_unique<TZipWrite>(archive, src, ThePassword, 1);
        for (int i = 0; i < cancelAfter; ++i) zip->AddFile(src + QStringLiteral("/f%1").arg(i), true);
        // 3 entries stay below the point where the threads start and 20 lie beyond it, so
        // cancelling is tried without them and with them.
        EXPECT_EQ(zip->Encryption()->KeysAheadRunning(), cancelAfter > TEncryption::KeysAheadAfter);
        zip->Cancel();
        EXPECT_THROW(zip->AddFile(src + QStringLiteral("/f39"), true), EZipError);
        zip.reset();
    }
    EXPECT_TRUE(threads.AllEnded()) << "still running: " << threads.Running().toStdString();
}

TEST_F(KeysAheadFiles, EncryptedCopiesOfOnePasswordObjectRestore)
{
    // As in a backup run: one password object for every copy, so the later
    // copies take keys made ahead, and large ones go through the pipeline.
    auto enc = std::make_shared<TEncryption>(ThePassword, 3, TestBlock);
    enc->SetParallel(1 << 20, 3);
    // The sizes lie on both sides of the 1 MiB threshold set above, one of them exactly on it.
    // Three rounds make 18 copies, enough for the keys made ahead to be in use by the end.
    const qsizetype sizes[] = {0, 1, 5000, (1 << 20) - 1, 1 << 20, (3 << 20) + 17};
    int n = 0;
    for (int round = 0; round < 3; ++round) {
        for (const qsizetype size : sizes) {
            SCOPED_TRACE(std::to_string(round) + " " + std::to_string(size));
            // n goes up here, before the file names below are built from it, so each copy has its
            // own data and its own names.
            const QByteArray data = RandomData(size, static_cast<quint32>(++n));
            const QString source = Path(QStringLiteral("s%1.bin").arg(n));
            const QString copy = Path(QStringLiteral("s%1.bin.enc").arg(n));
            ASSERT_TRUE(PutFile(source, data));
            TFileCopyWorker writer(source, copy, enc, {coVerify, coTimeStamp}, TestBlock);
            ASSERT_EQ(RunWorker(writer), 0) << writer.SysErrorMsg().toStdString();

            const QString restored = Path(QStringLiteral("r%1.bin").arg(n));
            // The reader gets a new password object, so the copy has to carry all that is needed
            // besides the password.
            TDecryptThread reader(copy, restored, std::make_shared<TEncryption>(ThePassword, 3, TestBlock), TestBlock);
            ASSERT_EQ(RunWorker(reader), 0) << reader.SysErrorMsg().toStdString();
            EXPECT_TRUE(GetFile(restored) == data);

            const QString refused = Path(QStringLiteral("w%1.bin").arg(n));
            TDecryptThread wrong(copy, refused, std::make_shared<TEncryption>("wrong", 3, TestBlock), TestBlock);
            EXPECT_NE(RunWorker(wrong), 0);
            // Holds for the empty source too: its copy has no content to garble, yet a wrong
            // password must be noticed and leave no file.
            EXPECT_FALSE(QFile::exists(refused));
        }
    }
    EXPECT_TRUE(enc->KeysAheadRunning());
}

TEST_F(KeysAheadFiles, LargeCopyIsTheSameFileWithOrWithoutThePipeline)
{
    const QByteArray data = RandomData((5 << 20) + 3, 77);
    const QString source = Path(QStringLiteral("big.bin"));
    ASSERT_TRUE(PutFile(source, data));
    QByteArray copies[2];
    for (int parallel = 0; parallel < 2; ++parallel) {
        auto enc = std::make_shared<TEncryption>(ThePassword, 3, TestBlock);
        // A new source for each run, so both copies start with the same salt.
        enc->SetSaltSource(FixedSalts());
        enc->SetParallel(parallel ? 0 : -1, 3);
        const QString copy = Path(QStringLiteral("big%1.enc").arg(parallel));
        TFileCopyWorker writer(source, copy, enc, {coTimeStamp}, TestBlock);
        ASSERT_EQ(RunWorker(writer), 0) << writer.SysErrorMsg().toStdString();
        copies[parallel] = GetFile(copy);
    }
    // GetFile returns the same marker text for any file it can't open, so two missing copies would
    // compare equal; this check rules that out first.
    ASSERT_GT(copies[0].size(), data.size());
    EXPECT_TRUE(copies[0] == copies[1]);
}
