/*
 * Checks HashFromStream against known digests, with different read sizes and start positions, and
 * on a stream that runs dry before its stated size.
 */
#include "foundation/stream_hashes.h"

#include <gtest/gtest.h>

using namespace corvasta;

namespace {

// A stream that claims more data than it delivers.
class ShortStream : public TMemoryStream {
public:
    using TMemoryStream::TMemoryStream;
    // Reports 103 bytes for a stream holding "abc", so a reader that relies on Size() runs out of
    // data 100 bytes early.
    int64_t Size() override { return TMemoryStream::Size() + 100; }
};

}  // namespace

TEST(StreamHashes, KnownDigests)
{
    const struct {
        int kind;
        QByteArray data;
        const char* digest;
    } cases[] = {
        {hkMD5, QByteArray(), "d41d8cd98f00b204e9800998ecf8427e"},
        {hkMD5, "abc", "900150983cd24fb0d6963f7d28e17f72"},
        {hkSHA1, "abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
        {hkSHA256, QByteArray(), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {hkSHA256, "abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {7, "abc", "900150983cd24fb0d6963f7d28e17f72"},  // unknown kinds are MD5
    };
    for (const auto& c : cases) {
        TMemoryStream stream(c.data);
        EXPECT_EQ(HashFromStream(c.kind, stream, 33554432), QString::fromLatin1(c.digest)) << c.kind;
    }
}

TEST(StreamHashes, ReadSizeDoesNotMatterAndThePositionDoes)
{
    QByteArray data(40000, '\0');
    for (int i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 7);
    TMemoryStream whole(data);
    const QString bigReads = HashFromStream(hkSHA256, whole, 33554432);
    // Hashing starts at the stream's current position, so each further pass over the same stream
    // needs a rewind first.
    whole.SetPosition(0);
    EXPECT_EQ(HashFromStream(hkSHA256, whole, 1), bigReads);
    whole.SetPosition(0);
    // 40000 is 9 * 4095 + 3145, so this read size ends with a partly filled buffer.
    EXPECT_EQ(HashFromStream(hkSHA256, whole, 4095), bigReads);

    TMemoryStream tail(data.mid(1000));
    TMemoryStream positioned(data);
    positioned.SetPosition(1000);
    // Both sides cover the same 39000 bytes; the 1000 bytes before the position must not enter the
    // digest.
    EXPECT_EQ(HashFromStream(hkMD5, positioned, 65536), HashFromStream(hkMD5, tail, 65536));
}

TEST(StreamHashes, AStreamThatEndsEarlyGivesNoDigest)
{
    ShortStream stream(QByteArray("abc"));
    EXPECT_EQ(HashFromStream(hkMD5, stream, 1024), QString());
}
