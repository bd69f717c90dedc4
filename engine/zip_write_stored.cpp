// Entries taken over from another archive as they are stored there.
#include "engine/zip_write.h"

#include "engine/copy_error_msg.h"
#include "engine/zip_read.h"
#include "foundation/ext_file_stream.h"
#include "foundation/safe_format.h"
#include "platform/translation.h"

namespace corvasta {

// Carries the entry over byte for byte: its stored header is read whole, written out, and followed
// by the data behind it. The entry enters FileList last, so a step that fails earlier leaves the
// list as it was.
void TZipWrite::AddStoredEntry(TZipRead& Source, int Index)
{
    constexpr const char* pattern = N_("Error adding file to \"%s\"");
    DrainAhead();
    const QString name = Source.EntryName(Index);
    const TPkHeader& e = Source.Entry(Index);
    if (HasEntry(name, e.IsDir)) RaiseDuplicate(pattern, name);
    // The reader keeps an encrypted name in clear only: written again it
    // would lose its encryption, or show a name this archive hides.
    if ((e.GpFlag & zfEncryptedName) || FEncNames || e.NameRefused)
        RaiseAdd(pattern, errRead, Tr("The entry cannot be taken over unchanged"));

    std::unique_ptr<TStream> raw;
    int64_t length = 0;
    int64_t headerLength = 0;
    QString message;
    if (const int rc = Source.OpenStoredEntry(Index, raw, length, headerLength, message))
        RaiseAdd(pattern, rc, message);
    QByteArray header(static_cast<qsizetype>(headerLength), Qt::Uninitialized);
    try {
        // A short read raises from inside this block, so an EZipError passes on as it is; other
        // exceptions are reported through RaiseAdd with errRead.
        if (raw->ReadFully(header.data(), headerLength) != headerLength) RaiseAdd(pattern, errRead, QString());
    } catch (const EZipError&) {
        throw;
    } catch (const Exception& ex) {
        RaiseAdd(pattern, errRead, ex.Message());
    }

    if (CheckSegment(header.size())) {
        if (const int rc = NewSegment()) RaiseAdd(pattern, rc, FormatLastSysError());
    }
    // Noted after the check for a new segment and before the first byte goes out:
    // CutBackFailedWrite needs the place where the entry began, and the new record points to it.
    const int segment = FCurSeg;
    int64_t offset = 0;
    int number = 0;
    try {
        offset = Archive().Position();
        Archive().WriteBuffer(header.constData(), header.size());
    } catch (const EZipError&) {
        throw;
    } catch (const Exception& ex) {
        const auto* coded = dynamic_cast<const ECodedError*>(&ex);
        number = coded && coded->ErrorCode() == ERROR_DISK_FULL ? errDiskFull : errWrite;
        message = ex.Message();
    }
    if (number == 0) {
        // raw already stands behind the header, and length counts header and data together: of 130
        // bytes with a header of 30, 100 are left.
        const int64_t rest = length - headerLength;
        // PlaceStaged takes over the stream, so raw is empty after that branch.
        if (fMaxSize <= 0) number = CopyData(*raw, Archive(), rest, !FIsTemp, message);
        else number = PlaceStaged(std::shared_ptr<TStream>(std::move(raw)), rest, message);
        // A cancelled copy counts as failed even when it ended without an error, so the entry is
        // cut back too.
        if (number == 0 && FCanceled) number = errUserBreak;
    }
    if (number != 0) {
        CutBackFailedWrite(number, segment, offset);
        RaiseAdd(pattern, number, message);
    }
    auto record = std::make_unique<TPkHeader>(TPkHeader::Assign(e, offset));
    record->Segment = static_cast<uint16_t>(segment);
    AddName(name, e.IsDir);
    FileList.push_back({name, std::move(record)});
}

}  // namespace corvasta
