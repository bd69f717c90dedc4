// Fuzz target of the encrypted single file's header: any bytes as an ".enc"
// copy. The header is read from memory and from a file, and the copy is
// restored with the password the seed copies were made with ("pw"). Every
// path must end in a result; a crash, a sanitizer report, an exception, a
// hang or a header that contradicts the file is a finding.
#include "engine/copy_formats.h"
#include "engine/restore_threads.h"
#include "fuzz_support.h"
#include "restore_support.h"

#include <QByteArray>

#include <cstring>

using namespace corvasta;
using namespace corvasta::fuzzing;

// Small blocks: data crosses several of them.
constexpr int Block = 0x1000;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const auto total = static_cast<int64_t>(size);
    bool withMagic = false;
    int64_t aesStart = 0;
    uint8_t keyMode = 0;
    {
        TMemoryStream stream(bytes);
        TEncFileHeader header;
        if (ReadEncFileHeader(stream, keyMode, header)) {
            withMagic = std::memcmp(header.Magic, "KWE", 3) == 0;
            aesStart = stream.Position();
            FUZZ_CHECK(keyMode <= 3);
            // A bare AES stream starts at 0; a header is 4 or 10 bytes.
            FUZZ_CHECK(withMagic ? (aesStart == 4 || aesStart == EncHeaderSize) : (aesStart == 0 && keyMode == 0));
        } else {
            FUZZ_CHECK(size < EncHeaderSize);
        }
    }

    const QString copy = WorkDir() + QStringLiteral("input.enc");
    const QString restored = WorkDir() + QStringLiteral("restored.bin");
    if (!PutFile(copy, data, size)) return 0;
    TGzFileInfo info;
    info.USize = -7;
    try {
        if (GetEncFileInfo(copy, info)) {
            FUZZ_CHECK(withMagic && keyMode != 0);
            // What is left for the source after the header and the AES
            // stream's salt, verifier and code.
            FUZZ_CHECK(info.USize >= 0 && info.USize == total - aesStart - TEncryption::SaltLength(keyMode) - 12);
        } else {
            FUZZ_CHECK(info.USize == -7);
        }
    } catch (const Exception&) {
        FUZZ_CHECK(false);
    }
    CheckRestoreEnds<TDecryptThread>(copy, restored, Block);
    PosixUnlink(restored);
    return 0;
}
