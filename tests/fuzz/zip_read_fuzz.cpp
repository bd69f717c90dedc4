// Fuzz target of the zip reader: any bytes as an archive. Reading the
// directory, extracting every entry to a file and to a stream, and comparing
// it with a file must end in success or an EZipError; anything else (a
// crash, a sanitizer report, another exception, a hang) is a finding. So is
// a result that contradicts another: an entry with a negative size or
// offset, an extraction refused with an error that leaves a file behind,
// or one that succeeded but whose file the archive does not compare equal
// to.
// These checks hold in every build, so the replay of the seeds checks
// them too, not only that nothing crashes.
// Archives are opened with the password the seed archives were made with,
// so that the AES paths and encrypted names are reached. The same bytes
// also go through the restore of a single-file zip copy, whose reader of
// the local header is the copy's own.
#include "engine/restore_threads.h"
#include "engine/zip_read.h"
#include "fuzz_support.h"
#include "restore_support.h"

#include "platform/posix_file.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>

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
        for (int i = 0; i < zip.Count(); ++i) {
            const TPkHeader& h = zip.Entry(i);
            FUZZ_CHECK(h.CSize >= 0 && h.USize >= 0 && h.Offset >= 0);
        }
        // A few entries are enough: the rest repeat the same paths.
        for (int i = 0; i < zip.Count() && i < 8; ++i) {
            PosixUnlink(out);
            bool extracted = false;
            try {
                zip.ExtractToFile(i, out, false);
                extracted = true;
            } catch (const EZipError& e) {
                // Refused: nothing of the entry is read as data. A warning
                // (its time or attributes not set) comes after the file.
                extracted = (e.ZipError & errSeverityMask) == errWarning;
                if (!extracted) FUZZ_CHECK(!QFile::exists(out));
            }
            // The file of an extraction must be what the archive holds
            // (unless the entry's own mode made it unreadable).
            if (extracted && QFileInfo(out).isReadable()) {
                try {
                    zip.CompareToFile(i, out);
                } catch (const EZipError&) {
                    FUZZ_CHECK(false);
                }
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
    const QString restored = WorkDir() + QStringLiteral("restored.bin");
    CheckRestoreEnds<TUnZipThread>(archive, restored, 0x1000);
    PosixUnlink(restored);
    return 0;
}
