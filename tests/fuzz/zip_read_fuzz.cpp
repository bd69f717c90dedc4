// Fuzz target of the zip reader: any bytes as an archive. Reading the
// directory, extracting every entry to a file and to a stream, and comparing
// it with a file must end in success or an EZipError; anything else (a
// crash, a sanitizer report, another exception, a hang) is a finding.
// Archives are opened with the password the seed archives were made with,
// so that the AES paths and encrypted names are reached.
#include "engine/zip_read.h"
#include "fuzz_support.h"

#include <QByteArray>

using namespace corvasta;
using namespace corvasta::fuzzing;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString archive = WorkDir() + QStringLiteral("input.zip");
    const QString out = WorkDir() + QStringLiteral("out.bin");
    const QString reference = WorkDir() + QStringLiteral("reference.bin");
    if (!PutFile(archive, data, size)) return 0;
    static const bool referenceMade = PutFile(reference, reinterpret_cast<const uint8_t*>("alpha\n"), 6);
    (void)referenceMade;
    try {
        // Small blocks: more of them per entry, and less memory to fill per
        // worker than the default half megabyte, so more inputs per second.
        TZipRead zip(archive, QByteArray("pw"), 0, 0x1000);
        try {
            zip.ReadDirectory();
        } catch (const EZipError&) {
        }
        // A few entries are enough: the rest repeat the same paths.
        for (int i = 0; i < zip.Count() && i < 8; ++i) {
            try {
                zip.ExtractToFile(i, out, false);
            } catch (const EZipError&) {
            }
            try {
                TMemoryStream stream;
                zip.ExtractToStream(zip.Filename(i), stream);
            } catch (const EZipError&) {
            }
            try {
                zip.CompareToFile(i, reference);
            } catch (const EZipError&) {
            }
        }
    } catch (const EZipError&) {
    }
    PosixUnlink(out);
    return 0;
}
