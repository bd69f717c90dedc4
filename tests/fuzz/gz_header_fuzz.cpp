// Fuzz target of the gzip copy's header: any bytes as a ".gz"/".gze" copy.
// The header is read from memory and from a file, and the copy is restored
// with the password the seed copies were made with ("pw"), so that what the
// restore does with the header's sizes and key mode is reached too. Every
// path must end in a result code; a crash, a sanitizer report, an
// exception, a hang or a header that contradicts the file is a finding.
#include "engine/copy_formats.h"
#include "engine/restore_threads.h"
#include "fuzz_support.h"
#include "restore_support.h"

#include <QByteArray>


using namespace corvasta;
using namespace corvasta::fuzzing;

// Small blocks: data crosses several of them.
constexpr int Block = 0x1000;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const auto total = static_cast<int64_t>(size);
    {
        TMemoryStream stream(bytes);
        TGzHeader header;
        const EngineError code = ReadGzHeaderEx(stream, header);
        FUZZ_CHECK(code == 0 || code == errHeader || code == errRead);
        if (code == 0) {
            // The data and the trailer lie within the file.
            const int64_t dataStart = stream.Position();
            FUZZ_CHECK(dataStart >= 10 && dataStart + 8 <= total);
            FUZZ_CHECK(header.CSize >= 0 && header.CSize <= total - dataStart);
            FUZZ_CHECK(header.USize >= 0);
            FUZZ_CHECK(header.KeyMode >= -1 && header.KeyMode <= 0xFFFF);
        }
    }
    {
        TMemoryStream stream(bytes);
        TGzFileInfo info;
        const bool ok = ReadGzFileInfo(stream, info);
        FUZZ_CHECK(info.Count == 1);
        if (ok) FUZZ_CHECK(info.Encrypted == (info.EncMode >= 0));
    }

    const QString copy = WorkDir() + QStringLiteral("input.gze");
    const QString restored = WorkDir() + QStringLiteral("restored.bin");
    if (!PutFile(copy, data, size)) return 0;
    TGzFileInfo info;
    try {
        GetGzFileInfo(copy, info);
    } catch (const Exception&) {
        // A file that cannot be opened; this one can.
        FUZZ_CHECK(false);
    }
    CheckRestoreEnds<TGUnZipThread>(copy, restored, Block);
    PosixUnlink(restored);
    return 0;
}
