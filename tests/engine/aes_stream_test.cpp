/*
 * Checks the encrypted stream that TEncryption writes and reads from three sides: against bytes
 * computed elsewhere, against its own output, and against 7z where that is installed. Encrypt and
 * Decrypt wrap a fresh TEncryption around memory streams; tests that look at progress, cancelling,
 * pausing or error codes drive an object directly. A stream is salt, 2-byte verifier, data and
 * 10-byte code, with 8, 12 or 16 salt bytes for modes 1 to 3, so the size checks rest on an
 * overhead of 20, 24 or 28 bytes. Two small stream classes play a source that ends early and a
 * destination that refuses writes. The last test puts streams into hand-built zip records so that
 * another program can open them.
 */
#include "engine/aes_stream.h"
#include "support/file_fixtures.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <atomic>
#include <chrono>
#include <thread>

using namespace corvasta;
using corvasta::testing::RandomBytes;

namespace {

// Computed outside the program by make_aes_vectors.py (hashlib PBKDF2 and
// HMAC, AES blocks of the counter from the openssl command line).
struct Vector {
    int mode;
    // This and the three strings below are hex and go through fromHex before use. A password is
    // held as its key bytes, so no text conversion takes part in these vectors.
    const char* password;
    const char* salt;
    const char* plain;
    // The complete expected output, beginning with the salt again, so it can be compared with a
    // whole destination stream.
    const char* stream;
};
// The damage test picks the entry at index 2 by position, so keep the order when adding vectors.
// The last entry has no data: its stream is 16 + 2 + 10 = 28 bytes.
const Vector Vectors[] = {
    {1, "70617373776f7264", "0001020304050607",
     "54686520717569636b2062726f776e20666f78206a756d7073206f76657220746865206c617a7920646f67",
     "0001020304050607b51cb346ed83dd20714ae2c55f8c92e5011cc7a1f82b022aa12cbf7685ee7b07ef4e35bb59b14b49393991582"
     "9cd5f0bfd78abae3fa442"},
    {2, "47656865696d6e69732dc384c396c39c2dc39f", "a1a2a3a4a5a6a7a8a9aaabac",
     "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f2021222324252627",
     "a1a2a3a4a5a6a7a8a9aaabac35152b4c77ea6e1390b619c79ba3ccc5600dd753e4ea31efbe47d410808a99bfd6550833a58f2a65"
     "1e59f3c04424aff551e3fde2"},
    {3,
     "41206c6f6e672070617373706872617365206f6620666f7274792d6e696e652062797465732c206e6f206d6f7265212121",
     "f0e1d2c3b4a5968778695a4b3c2d1e0f",
     "030a11181f262d343b424950575e656c737a81888f969da4abb2b9c0c7ced5dce3eaf1f8ff060d141b222930373e454c535a6168"
     "6f767d848b9299a0a7aeb5bcc3cad1d8dfe6edf4fb020910171e252c333a41484f565d646b727980878e959ca3aab1b8",
     "f0e1d2c3b4a5968778695a4b3c2d1e0faa98e17686d9a372c6e7d764d2af4c28961efc81540a4ca045c34232d9746c334f418ab9"
     "e6dddd4b8032c6a6e6736806d20531641def63016f766414fd6b2d94fef2e357004ae903e1885683788ff02401aecc8c61ccddb9"
     "b795f80f0a6e14cfe575a65d091b3662af58aa6d0789e986"},
    {3, "78", "00112233445566778899aabbccddeeff", "", "00112233445566778899aabbccddeeffb3fb7dc5beb4e4c5dd5a958b"},
};

// The result is checked with a non-fatal EXPECT, because ASSERT cannot be used in a function that
// returns a value; after a failure the caller still gets whatever was written. Mode 0 leaves the
// choice of key size to the password length.
QByteArray Encrypt(const QByteArray& password, int mode, const QByteArray& plain, int bufSize = 4096)
{
    TEncryption enc(password, mode, bufSize);
    TMemoryStream source(plain), dest;
    EXPECT_EQ(enc.EncryptStreamEx(source, dest, false), orOk);
    return dest.Data();
}

// The result is handed back unchecked, since many callers expect orError. The announced length is
// the whole stream, salt, verifier and code included. What was written is copied to plain even
// after a failure, which lets a test see how far decryption went; a null plain drops it.
TOpResult Decrypt(const QByteArray& password, int mode, const QByteArray& stream, QByteArray* plain,
                  int bufSize = 4096)
{
    TEncryption enc(password, mode, bufSize);
    TMemoryStream source(stream), dest;
    const TOpResult result = enc.DecryptStreamEx(source, &dest, stream.size(), false);
    if (plain) *plain = dest.Data();
    return result;
}

// A source that stops delivering before its announced end, like a file
// cut short on a network share.
class StallingStream : public TMemoryStream {
public:
    using TMemoryStream::TMemoryStream;
    // Counts calls, including those that deliver 0 bytes, so a loop that keeps asking at the end
    // of the source shows up as a high number.
    int reads = 0;
    int64_t Read(void* buffer, int64_t count) override
    {
        ++reads;
        return TMemoryStream::Read(buffer, count);
    }
};

// Fails at the first write, so even the header cannot be stored. The 112 given to the exception is
// the value the test expects back from LastErrorCode.
class FullDisk : public TMemoryStream {
public:
    int64_t Write(const void*, int64_t) override { throw EWriteError(QStringLiteral("full"), 112); }
};

}  // namespace

TEST(AesStream, KnownAnswerVectors)
{
    for (const Vector& v : Vectors) {
        const QByteArray password = QByteArray::fromHex(v.password);
        const QByteArray salt = QByteArray::fromHex(v.salt);
        const QByteArray plain = QByteArray::fromHex(v.plain);
        const QByteArray expected = QByteArray::fromHex(v.stream);
        SCOPED_TRACE(::testing::Message() << "mode " << v.mode << " password " << v.password);

        // Layout: salt of 8/12/16 bytes, 2-byte verifier, data, 10-byte code.
        ASSERT_EQ(salt.size(), TEncryption::SaltLength(v.mode));
        // For the second vector this is 40 data bytes + 12 salt bytes + 2 + 10 = 64.
        ASSERT_EQ(expected.size(), plain.size() + salt.size() + 2 + 10);

        // Block sizes that do and do not fall on the 16-byte key stream blocks.
        for (const int bufSize : {1, 5, 16, 4096}) {
            TEncryption enc(password, v.mode, bufSize);
            // A fixed salt makes the output reproducible; otherwise each run would give other
            // bytes. A failed ASSERT leaves just this lambda, before the copy could run past
            // either buffer, and the test itself goes on.
            enc.SetSaltSource([&](uint8_t* out, int length) {
                ASSERT_EQ(length, salt.size());
                std::memcpy(out, salt.constData(), length);
            });
            EXPECT_EQ(enc.GetHeaderSize(), salt.size() + 2);
            TMemoryStream source(plain), dest;
            ASSERT_EQ(enc.EncryptStreamEx(source, dest, false), orOk);
            EXPECT_EQ(dest.Data().toHex(), expected.toHex()) << "buffer " << bufSize;

            QByteArray decrypted;
            // Decrypts the expected bytes and not the ones just produced, so an error made the
            // same way in both directions cannot cancel itself out.
            EXPECT_EQ(Decrypt(password, v.mode, expected, &decrypted, bufSize), orOk);
            EXPECT_EQ(decrypted, plain);
        }

        // A caller's own block loop in uneven pieces: the key stream position
        // carries over between calls.
        TEncryption enc(password, v.mode, 64);
        enc.SetSaltSource([&](uint8_t* out, int) { std::memcpy(out, salt.constData(), salt.size()); });
        TMemoryStream dest;
        // The calls follow the layout of the stream: header, then the data blocks, then the
        // trailer with the code over them.
        ASSERT_TRUE(enc.WriteHeader(dest));
        QByteArray work = plain;
        // Pieces grow 1, 4, 13, 40 and so on, and the last is cut to what is left: 40 bytes are
        // taken as 1, 4, 13 and 22. With empty data the loop is skipped and the stream is just
        // header and trailer.
        for (qsizetype pos = 0, piece = 1; pos < work.size(); pos += piece, piece = piece * 3 + 1) {
            const qsizetype n = std::min(piece, work.size() - pos);
            // Encrypts in place, so the write below must come after it. Calling data() on work
            // detaches it from plain, which stays unchanged.
            enc.EncryptBlock(work.data() + pos, static_cast<uint32_t>(n));
            dest.WriteBuffer(work.constData() + pos, n);
        }
        ASSERT_TRUE(enc.WriteTrailer(dest));
        EXPECT_EQ(dest.Data().toHex(), expected.toHex());
    }
}

TEST(AesStream, EveryDamagedByteFailsAndAWrongVerifierWritesNothing)
{
    const Vector& v = Vectors[2];
    const QByteArray password = QByteArray::fromHex(v.password);
    const QByteArray good = QByteArray::fromHex(v.stream);
    // 16 + 2 = 18 for this mode 3 vector, so the verifier lies at offsets 16 and 17.
    const int header = TEncryption::SaltLength(v.mode) + 2;
    for (qsizetype i = 0; i < good.size(); ++i) {
        QByteArray bad = good;
        // Flipping one bit guarantees a changed byte whatever its value was. Each position is
        // tried on a new copy, so exactly one byte is wrong at a time.
        bad[i] = static_cast<char>(bad[i] ^ 0x01);
        QByteArray written;
        EXPECT_EQ(Decrypt(password, v.mode, bad, &written), orError) << "byte " << i;
        // A damaged verifier stops before any data; damaged data is written
        // before the code says so, and must be discarded by the caller.
        if (i >= header - 2 && i < header) {
            EXPECT_TRUE(written.isEmpty()) << "byte " << i;
        }
    }
}

TEST(AesStream, RoundTripsAndWrongPasswords)
{
    const int bufSize = 4096;
    // Sizes around the buffer limit: nothing, one byte, exactly one block, one byte more, a length
    // that is no multiple of 4096, and 1048576 bytes, which is exactly 256 blocks.
    const QByteArray inputs[] = {QByteArray(), QByteArray("a"), RandomBytes(bufSize, 1), RandomBytes(bufSize + 1, 2),
                                 QByteArray(300000, '\0'), RandomBytes(1 << 20, 3)};
    const QByteArray password = PasswordBytes(QStringLiteral("Pässwort mit Umlaut"));
    for (int mode = 1; mode <= 3; ++mode) {
        for (const QByteArray& plain : inputs) {
            SCOPED_TRACE(::testing::Message() << "mode " << mode << " size " << plain.size());
            const QByteArray stream = Encrypt(password, mode, plain, bufSize);
            // The 12 is the 2-byte verifier plus the 10-byte code; the salt length depends on the
            // mode.
            EXPECT_EQ(stream.size(), plain.size() + 12 + TEncryption::SaltLength(mode));
            QByteArray back;
            EXPECT_EQ(Decrypt(password, mode, stream, &back, bufSize), orOk);
            EXPECT_EQ(back, plain);

            // The wrong password leaves the destination as it was (here:
            // what it held before).
            TEncryption wrong(PasswordBytes(QStringLiteral("Passwort mit Umlaut")), mode, bufSize);
            TMemoryStream source(stream);
            TMemoryStream dest(QByteArray("KEEP"));
            EXPECT_EQ(wrong.DecryptStreamEx(source, &dest, stream.size(), false), orError);
            EXPECT_EQ(dest.Data(), QByteArray("KEEP"));

            // The Latin-1 bytes of the same text are another password.
            EXPECT_EQ(Decrypt(QStringLiteral("Pässwort mit Umlaut").toLatin1(), mode, stream, nullptr), orError);
        }
    }
}

TEST(AesStream, NonAsciiPasswordsOpenStreamsKeyedFromTheirUtf8OrWindows1252Form)
{
    // Streams of this program and of other zip programs here are keyed from
    // the UTF-8 bytes; streams written where passwords were in the ANSI code
    // from the Windows-1252 bytes. Either opens with the text password.
    const QByteArray plain("the same data under either key");
    // The euro sign and Œ exist in Windows-1252 but not in Latin-1, so the second case fails if
    // the conversion uses Latin-1. In the byte strings, a hex escape swallows all hex digits that
    // follow it; here an s, an r or a space ends each one.
    const struct {
        const char* text;
        QByteArray codePageBytes;  // empty: the code has no form for it
    } cases[] = {
        {"pässwörd", QByteArray("p\xe4ssw\xf6rd")},
        {"€ and Œ", QByteArray("\x80 and \x8c")},
        {"пароль", QByteArray()},
    };
    for (const auto& c : cases) {
        const QString text = QString::fromUtf8(c.text);
        SCOPED_TRACE(c.text);
        const QByteArray password = PasswordBytes(text);
        for (int mode = 1; mode <= 3; ++mode) {
            QByteArray back;
            EXPECT_EQ(Decrypt(password, mode, Encrypt(password, mode, plain), &back), orOk);
            EXPECT_EQ(back, plain);
            // The Cyrillic text has no Windows-1252 form, so just its UTF-8 round trip above is
            // tested.
            if (c.codePageBytes.isEmpty()) continue;
            // Keyed directly from the code page bytes, while Decrypt below gets the UTF-8
            // password. It can open the stream only if TEncryption derives the other form by
            // itself.
            const QByteArray fromCodePage = Encrypt(c.codePageBytes, mode, plain);
            back.clear();
            EXPECT_EQ(Decrypt(password, mode, fromCodePage, &back), orOk) << "mode " << mode;
            EXPECT_EQ(back, plain);
            // Only the two forms of the same text open it.
            EXPECT_EQ(Decrypt(PasswordBytes(QStringLiteral("passwörd")), mode, fromCodePage, nullptr), orError);
        }
    }
}

TEST(AesStream, KeyModeFromPasswordLength)
{
    // Lengths on both sides of the limits: 31 bytes still give mode 1 and 32 give mode 2, 47 give
    // mode 2 and 48 give mode 3. The constructor gets mode 0, which asks for this choice.
    const struct {
        int length;
        int mode;
    } cases[] = {{0, 1}, {31, 1}, {32, 2}, {47, 2}, {48, 3}, {128, 3}, {200, 3}};
    for (const auto& c : cases) {
        TEncryption enc(QByteArray(c.length, 'p'), 0, 16);
        EXPECT_EQ(enc.KeyMode(), c.mode) << c.length;
        enc.SetKeyMode(2);
        EXPECT_EQ(enc.KeyMode(), 2);
        enc.SetKeyMode(7);
        EXPECT_EQ(enc.KeyMode(), c.mode) << "out of range chooses by length again";
    }
    // Only the first 128 bytes of a password count.
    const QByteArray longPassword = RandomBytes(200, 4);
    const QByteArray plain("secret data");
    const QByteArray stream = Encrypt(longPassword, 0, plain);
    // 200 password bytes choose mode 3, so the overhead is 16 + 2 + 10 = 28.
    EXPECT_EQ(stream.size(), plain.size() + 28);
    QByteArray back;
    EXPECT_EQ(Decrypt(longPassword.left(128), 3, stream, &back), orOk);
    EXPECT_EQ(back, plain);
    // Mode 3 is given outright because 127 bytes would choose it anyway; the one missing byte is
    // then the sole difference, and it must change the key.
    EXPECT_EQ(Decrypt(longPassword.left(127), 3, stream, nullptr), orError);
}

TEST(AesStream, EmptyStreamAndCheckOnly)
{
    for (int mode = 1; mode <= 3; ++mode) {
        TEncryption enc(QByteArray("pw"), mode, 4096);
        TMemoryStream empty, stream;
        std::vector<int64_t> reports;
        // The third argument of EncryptStreamEx is expected to arrive here unchanged as
        // speedLimit, which is why this call passes true.
        enc.OnProgress = [&](TFileAction action, int64_t count, bool speedLimit) {
            EXPECT_EQ(action, acEncrypt);
            EXPECT_TRUE(speedLimit);
            reports.push_back(count);
        };
        ASSERT_EQ(enc.EncryptStreamEx(empty, stream, true), orOk);
        EXPECT_EQ(stream.Size(), 16 + 4 * mode);
        // Even without data there is one report, with a count of 0.
        EXPECT_EQ(reports, std::vector<int64_t>{0});

        // The handler insists on acEncrypt and a true flag, which fits the encrypting call alone,
        // so it is removed before decrypting.
        enc.OnProgress = nullptr;
        stream.SetPosition(0);
        TMemoryStream out;
        EXPECT_EQ(enc.DecryptStreamEx(stream, &out, stream.Size(), false), orOk);
        EXPECT_EQ(out.Size(), 0);
        stream.SetPosition(0);
        EXPECT_EQ(enc.DecryptStreamEx(stream, nullptr, stream.Size(), false), orOk) << "no destination: check only";
    }
}

TEST(AesStream, ProgressAtExactMultipleOfTheBlock)
{
    TEncryption enc(QByteArray("pw"), 1, 1000);
    std::vector<int64_t> reports;
    enc.OnProgress = [&](TFileAction, int64_t count, bool) { reports.push_back(count); };
    TMemoryStream source(QByteArray(2000, 'x')), dest;
    ASSERT_EQ(enc.EncryptStreamEx(source, dest, false), orOk);
    // Counts are running totals of data bytes, without salt, verifier or code. When encrypting,
    // the total is reported once more after the last full block; the decrypting call below is told
    // the length and reports 2000 once.
    EXPECT_EQ(reports, (std::vector<int64_t>{1000, 2000, 2000}));

    reports.clear();
    dest.SetPosition(0);
    ASSERT_EQ(enc.DecryptStreamEx(dest, nullptr, dest.Size(), false), orOk);
    EXPECT_EQ(reports, (std::vector<int64_t>{1000, 2000}));
}

TEST(AesStream, SuccessiveStreamsGetNewSalts)
{
    TEncryption enc(QByteArray("same password"), 0, 4096);
    const QByteArray plain(100, 'a');
    TMemoryStream s1(plain), s2(plain), d1, d2;
    ASSERT_EQ(enc.EncryptStreamEx(s1, d1, false), orOk);
    ASSERT_EQ(enc.EncryptStreamEx(s2, d2, false), orOk);
    // A 13-byte password chooses mode 1, so the first 8 bytes are the salt and the data starts at
    // 8 + 2 = 10. Equal data under an equal key stream would give equal bytes, so the second check
    // shows that the new salt reached the key.
    EXPECT_NE(d1.Data().left(8), d2.Data().left(8));
    EXPECT_NE(d1.Data().mid(10, 100), d2.Data().mid(10, 100));
}

TEST(AesStream, CancelEndsWithoutCode)
{
    TEncryption enc(QByteArray("pw"), 1, 1000);
    TMemoryStream source(RandomBytes(5000, 5)), dest;
    int asked = 0;
    // The callback says stop the first time it is asked. One block has been written by then, so
    // the question comes after a block and not before it.
    EXPECT_EQ(enc.EncryptStreamEx(source, dest, false, [&] { return ++asked == 1; }), orUserBreak);
    EXPECT_EQ(dest.Size(), 10 + 1000) << "header and the first block, no code";

    const QByteArray stream = Encrypt(QByteArray("pw"), 1, RandomBytes(5000, 6), 1000);
    TMemoryStream in(stream), out;
    asked = 0;
    EXPECT_EQ(enc.DecryptStreamEx(in, &out, stream.size(), false, [&] { return ++asked == 2; }), orUserBreak);
    // Stopped at the second question, after two blocks of 1000. This output holds plain data
    // without a header, and its code has not been checked.
    EXPECT_EQ(out.Size(), 2000);
}

TEST(AesStream, SourceEndingEarlyIsAnErrorNotAHang)
{
    const QByteArray stream = Encrypt(QByteArray("pw"), 2, RandomBytes(10000, 7), 1024);
    // The caller announces more than there is: the loop meets reads of 0
    // bytes and must give up at once.
    StallingStream source(stream.left(stream.size() - 3000));
    TMemoryStream dest;
    TEncryption enc(QByteArray("pw"), 2, 1024);
    EXPECT_EQ(enc.DecryptStreamEx(source, &dest, stream.size(), false), orError);
    // The stream is 10024 bytes and 7024 remain, which is under seven blocks of 1024 after the
    // header. The limit of 30 leaves room for the reads of salt, verifier and code, but not for a
    // loop that repeats empty reads.
    EXPECT_LT(source.reads, 30);

    // Announced length too short for salt, verifier and code.
    TMemoryStream tiny(stream);
    EXPECT_EQ(enc.DecryptStreamEx(tiny, &dest, enc.Overhead() - 1, false), orError);
    // Missing code bytes.
    TMemoryStream noCode(stream.left(stream.size() - 4));
    // The data is complete here, but just 6 of the 10 code bytes follow it.
    EXPECT_EQ(enc.DecryptStreamEx(noCode, nullptr, stream.size(), false), orError);
    // A length that cuts the data short leaves the code check to fail.
    TMemoryStream cut(stream);
    // One byte less shifts the boundary: the last data byte is taken as the first byte of the
    // code, so the comparison fails.
    EXPECT_EQ(enc.DecryptStreamEx(cut, nullptr, stream.size() - 1, false), orError);
}

TEST(AesStream, WriteFailureKeepsTheSystemCode)
{
    TEncryption enc(QByteArray("pw"), 1, 1024);
    TMemoryStream source(QByteArray(5000, 'x'));
    FullDisk dest;
    // The exception from Write must not leave EncryptStreamEx: it becomes orError, and its number
    // is kept for LastErrorCode.
    EXPECT_EQ(enc.EncryptStreamEx(source, dest, false), orError);
    EXPECT_EQ(enc.LastErrorCode(), 112u);

    const QByteArray stream = Encrypt(QByteArray("pw"), 1, QByteArray(5000, 'x'));
    TMemoryStream in(stream);
    EXPECT_EQ(enc.DecryptStreamEx(in, &dest, stream.size(), false), orError);
    EXPECT_EQ(enc.LastErrorCode(), 112u);

    TMemoryStream again(stream), fine;
    EXPECT_EQ(enc.DecryptStreamEx(again, &fine, stream.size(), false), orOk);
    // The same object is used after two failures, so this also checks that a successful run resets
    // the code to 0.
    EXPECT_EQ(enc.LastErrorCode(), 0u);
}

TEST(AesStream, PauseEventHoldsTheWorkerBeforeTheNextBlock)
{
    // Created unset, so the worker has to wait until SetEvent is called below.
    TEvent pause(false);
    TEncryption enc(QByteArray("pw"), 1, 1024);
    enc.SetEvent(&pause);
    // Atomic because the worker writes it while this thread reads it. It starts at -1 since 0 is a
    // count that can really be reported.
    std::atomic<int64_t> done{-1};
    enc.OnProgress = [&](TFileAction, int64_t count, bool) { done = count; };
    TMemoryStream source(QByteArray(4096, 'x')), dest;
    std::atomic<int> result{-1};
    std::thread worker([&] { result = enc.EncryptStreamEx(source, dest, false); });
    // Gives the worker time to break the rule. A thread that starts late makes the check below
    // weaker but cannot make it fail.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // Must stay an EXPECT: an ASSERT would return here with the thread still joinable, and its
    // destructor would then end the whole program.
    EXPECT_EQ(done.load(), -1) << "no block may be processed while paused";
    // Has to come before join, which would otherwise wait forever for a paused worker.
    pause.SetEvent();
    worker.join();
    EXPECT_EQ(result.load(), orOk);
    EXPECT_EQ(done.load(), 4096);
    enc.SetEvent(nullptr);
}

namespace {

// Little-endian record fields.
struct Fields {
    // Read at the end of a chain on a temporary Fields; the bytes are copied out before the
    // temporary is destroyed.
    QByteArray bytes;
    Fields& u8(quint64 v) { return put(v, 1); }
    Fields& u16(quint64 v) { return put(v, 2); }
    Fields& u32(quint64 v) { return put(v, 4); }
    Fields& raw(const QByteArray& b)
    {
        bytes += b;
        return *this;
    }
    // Appends the low n bytes of v, lowest first, and drops the higher ones: u16(0x9901) gives 01
    // 99. Returning the object lets calls be chained in record order.
    Fields& put(quint64 v, int n)
    {
        for (int i = 0; i < n; ++i) bytes.append(static_cast<char>(v >> (8 * i)));
        return *this;
    }
};

// The smallest zip archive around one stored AES entry (AE-2: no CRC), as
// other zip programs expect it.
QByteArray AesZip(const QByteArray& stream, qsizetype plainSize, int mode)
{
    const QByteArray name("data.bin");
    // The second field counts what follows it: 2 for the version, 2 for the letters AE, 1 for the
    // mode and 2 for the real method make 7. That method is 0, stored, because the headers
    // themselves carry 99 for AES.
    const QByteArray extra = Fields().u16(0x9901).u16(7).u16(2).raw("AE").u8(mode).u16(0).bytes;
    // The packed size covers the whole stream, salt, verifier and code included: 100000 bytes in
    // mode 1 are entered as 100020 beside the plain size of 100000. The CRC stays 0, as AE-2
    // requires.
    const QByteArray local = Fields()
                                 .u32(0x04034b50).u16(51).u16(1).u16(99).u32(0).u32(0)
                                 .u32(stream.size()).u32(plainSize).u16(name.size()).u16(extra.size())
                                 .raw(name).raw(extra).raw(stream).bytes;
    // Repeats the sizes, method and extra field of the local header, so a change there must be
    // made here too. The closing 0 is the offset of the local header, which starts the archive.
    const QByteArray central = Fields()
                                   .u32(0x02014b50).u16(51).u16(51).u16(1).u16(99).u32(0).u32(0)
                                   .u32(stream.size()).u32(plainSize).u16(name.size()).u16(extra.size())
                                   .u16(0).u16(0).u16(0).u32(0x20).u32(0)
                                   .raw(name).raw(extra).bytes;
    // The size of the local part serves as the offset of the central directory, which holds only
    // while the parts are joined in the order below.
    const QByteArray end = Fields()
                               .u32(0x06054b50).u16(0).u16(0).u16(1).u16(1)
                               .u32(central.size()).u32(local.size()).u16(0).bytes;
    return local + central + end;
}

}  // namespace

TEST(AesStream, OtherZipProgramsOpenOurEntries)
{
    const QString sevenZip = QStandardPaths::findExecutable(QStringLiteral("7z"));
    if (sevenZip.isEmpty()) GTEST_SKIP() << "7z is not installed";
    QTemporaryDir tmp;
    const QByteArray plain = RandomBytes(100000, 30);
    for (int mode = 1; mode <= 3; ++mode) {
        SCOPED_TRACE(mode);
        const QString archive = tmp.filePath(QStringLiteral("aes%1.zip").arg(mode));
        QFile file(archive);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(AesZip(Encrypt(QByteArray("interop-Pw1"), mode, plain, 65536), plain.size(), mode));
        // Closing writes out buffered data, so 7z finds the complete archive.
        file.close();

        QProcess right;
        // With -so the extracted data goes to standard output, where it can be compared without
        // another file.
        right.start(sevenZip, {QStringLiteral("x"), QStringLiteral("-so"), QStringLiteral("-pinterop-Pw1"), archive});
        ASSERT_TRUE(right.waitForFinished(30000));
        EXPECT_EQ(right.exitCode(), 0) << right.readAllStandardError().toStdString();
        EXPECT_EQ(right.readAllStandardOutput(), plain);

        QProcess wrong;
        // Testing with a password that differs in its last character must fail, which shows that
        // the success above depended on the password.
        wrong.start(sevenZip, {QStringLiteral("t"), QStringLiteral("-pinterop-Pw2"), archive});
        ASSERT_TRUE(wrong.waitForFinished(30000));
        EXPECT_NE(wrong.exitCode(), 0);
    }
}
