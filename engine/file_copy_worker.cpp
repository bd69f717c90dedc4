/*
 * Produces the gzip, single-entry zip and encrypted forms of one source file, and reads a finished
 * copy back to check it. TFileCopyWorker::Execute() picks the form from the options and hands
 * plain and system copies to the base class. The forms made here open sSource and sDest, write a
 * header, the data and closing records, then end in CompleteCopy() on success or ReleaseStreams()
 * on failure. UTotal, CTotal and FCrc carry sizes and checksum from the data step to the records
 * written after it, so their order matters. Stream exceptions are turned into EngineError codes
 * close to where they arise.
 */
#include "engine/file_copy_worker.h"

#include "engine/copy_error_msg.h"
#include "engine/write_streams.h"
#include "engine/zip_format.h"
#include "foundation/file_times.h"
#include "foundation/path_names.h"
#include "platform/translation.h"

#include <algorithm>
#include <memory>

namespace corvasta {

namespace {

uint32_t UnixTimeOf(FILETIME ft)
{
    // A zero FILETIME stands for no time and stays 0 in the header.
    if (ft == 0) return 0;
    // The header field has 32 unsigned bits. Without the clamp, a time one second before 1970 (-1)
    // would be cast to 0xFFFFFFFF, a date in 2106; clamped it becomes 0.
    return static_cast<uint32_t>(std::clamp<int64_t>(FileTimeToUnixTime(ft), 0, 0xFFFFFFFF));
}

// Blocks of the encryption pipeline: large enough that handing them
// between threads costs nothing worth counting.
constexpr size_t PipelineBlock = 1 << 20;

// The one message for a source whose byte count no longer matches the size found when it was
// opened, or which outgrew the small copy's buffer.
QString SourceChangedText()
{
    return Tr(N_("The file changed while it was copied."));
}

// A file no larger than this has its gzip copy put together in memory and
// written in one go: header, data and trailer would otherwise each cost
// writes and position queries of their own, which for a small file weigh
// as much as compressing it. Larger ones go to the deflate workers anyway.
constexpr int64_t SmallGzipFile = TZCompressionStream::DefaultChunkSize;

// The memory such a copy may take; a source that grows beyond it while it
// is read has changed, which ends the copy as any change does.
class TSmallGzipCopy : public TMemoryStream {
public:
    int64_t Write(const void* buffer, int64_t count) override
    {
        // Checked before anything is stored, and counted over header, data and trailer together:
        // 10 bytes below the limit, a write of 10 still passes and one of 11 is refused.
        if (Position() + count > 4 * SmallGzipFile) {
            // Remembered apart from the exception, because GZipSmallFile() sees only the error
            // code CompressStream() returns and must tell growth from other failures.
            grew_ = true;
            throw EWriteError(FormatSysError(ERROR_FILE_TOO_LARGE), ERROR_FILE_TOO_LARGE);
        }
        return TMemoryStream::Write(buffer, count);
    }
    bool Grew() const { return grew_; }

private:
    bool grew_ = false;
};

// A later step's result after an earlier one: an error outranks the
// warning before it; otherwise the first result stays.
EngineError Then(EngineError sofar, EngineError next)
{
    if (sofar == 0) return next;
    // A user break is number 128 without the error bit 0x100, so IsEngineError() alone would let a
    // later result replace it.
    if (IsEngineError(sofar) || IsUserBreak(sofar)) return sofar;
    // For example, 0x0206 (a warning about attributes) followed by 0x010C (a failed verification)
    // gives 0x010C, while a second warning such as 0x020F leaves 0x0206 in place.
    return IsEngineError(next) || IsUserBreak(next) ? next : sofar;
}

// Whether the read-back check runs after the copy: the data is complete
// (a warning of the completion steps, such as a time stamp that could not
// be set, does not make it less worth checking).
bool Complete(EngineError code)
{
    // The severity is compared as a whole: errSecondFile (0x300) shares the bit 0x200 but is no
    // warning, and a user break (128) has severity 0 without being 0. IsEngineWarning() would
    // accept the break.
    return code == 0 || (code & errSeverityMask) == errWarning;
}

}  // namespace

// ---------------------------------------------------------------------------
// Encrypted single files: the TCopyThread operations.

EngineError TCopyThread::CryptoFailure(TOpResult result, int number)
{
    // The break is tested first, so that a message FCrypting still holds is not reported for a
    // copy the user stopped.
    if (result == orUserBreak) return errUserBreak;
    if (!FCrypting) return EngineCode(errError, number);
    // An empty message must not wipe out a text that an earlier step may have left in FSysErrMsg.
    if (!FCrypting->LastErrorMessage().isEmpty()) FSysErrMsg = FCrypting->LastErrorMessage();
    // A full disk is reported as such whatever number the caller passed, since the user can act on
    // it.
    if (FCrypting->LastErrorCode() == ERROR_DISK_FULL) return EngineCode(errError, errDiskFull);
    return EngineCode(errError, number);
}

// Reads the header and takes over the key mode it names. A failure comes back as the bare number
// errRead, without severity or action, so callers test for non-zero and build their own code, as
// VerifyEncrypted() does.
EngineError TCopyThread::ReadEncHeaderEx(TStream& AStream, TEncFileHeader& Header)
{
    uint8_t keyMode = 0;
    if (!ReadEncFileHeader(AStream, keyMode, Header)) return errRead;
    // The file's own mode wins over the one set before, since the data can only be decrypted with
    // the mode it was written in. Mode 0 leaves the current one.
    if (keyMode != 0 && FCrypting) FCrypting->SetKeyMode(keyMode);
    return 0;
}

// For callers that need only the key mode set and the stream moved past the header; the header's
// fields are dropped.
EngineError TCopyThread::ReadEncHeader(TStream& AStream)
{
    TEncFileHeader header;
    return ReadEncHeaderEx(AStream, header);
}

// Writes the file header, the encryption's own header, the encrypted blocks and the encryption's
// trailer, in that order. Each step runs only while code is 0, so the first failure decides the
// result and everything after it is skipped.
EngineError TCopyThread::EncryptFile()
{
    if (!FCrypting) return EngineCode(errError, errEncrypt);
    EngineError code = OpenStreams();
    if (code != 0) {
        ReleaseStreams();
        return code;
    }
    DoProgress(acEncrypt, -SourceFileData.FileSize, false);
    const QByteArray header = EncHeaderBytes(FCrypting->KeyMode(), UnixTimeOf(SourceFileData.TimeStamps.LastWriteTime),
                                             static_cast<uint16_t>(SourceFileData.FileAttr & 0xFFFF));
    try {
        sDest->WriteBuffer(header.constData(), header.size());
    } catch (const std::exception& e) {
        code = EngineCode(errError, WriteFailure(e) == errDiskFull ? errDiskFull : errEncrypt);
    }
    if (code == 0 && !FCrypting->WriteHeader(*sDest)) code = CryptoFailure(orError, errEncrypt);

    // A large file is encrypted on several cores while this thread reads;
    // without threads or memory for that, on this thread alone.
    std::unique_ptr<TEncryptPipeline> pipeline;
    // A negative ParallelFrom() means the pipeline is never used; otherwise it is the smallest
    // file size worth the threads.
    if (code == 0 && FCrypting->ParallelFrom() >= 0 && SourceFileData.FileSize >= FCrypting->ParallelFrom()) {
        try {
            pipeline = std::make_unique<TEncryptPipeline>(*FCrypting, *sDest, std::max<size_t>(FBufSize, PipelineBlock),
                                                          FCrypting->ParallelThreads());
        } catch (const std::exception&) {
        }
    }
    // With a pipeline the block size is the pipeline's, because its buffers are filled in place;
    // FBuffer is used only on the single-threaded path.
    const auto bufSize = static_cast<int64_t>(pipeline ? pipeline->BlockSize() : static_cast<size_t>(FBufSize));
    while (code == 0) {
        // A paused worker waits here, between blocks, so no block is left half read or half
        // written during a pause.
        FEvent.WaitFor();
        char* buffer = pipeline ? reinterpret_cast<char*>(pipeline->NextBuffer()) : FBuffer.data();
        if (!buffer) break;  // the pipeline failed: Finish tells why
        int64_t got = 0;
        try {
            got = sSource->Read(buffer, bufSize);
            // The loop below takes a block that is not full for the end of the file. If a
            // 1,048,576-byte block first yields 600,000 bytes, the other 448,576 must be asked
            // for, or the copy would stop there.
            while (got < bufSize) {  // a short read before the end is read on
                const int64_t more = sSource->Read(buffer + got, bufSize - got);
                if (more <= 0) break;
                got += more;
            }
        } catch (const std::exception& e) {
            SetExceptionMessage(e);
            code = EngineCode(errError, errRead);
            break;
        }
        UTotal += got;
        DoProgress(acEncrypt, UTotal, true);
        if (pipeline) {
            pipeline->Submit(static_cast<size_t>(got));
        } else {
            try {
                FCrypting->EncryptBlock(buffer, static_cast<uint32_t>(got));
                sDest->WriteBuffer(buffer, got);
            } catch (const std::exception& e) {
                code = EngineCode(errError, WriteFailure(e) == errDiskFull ? errDiskFull : errEncrypt);
                break;
            }
        }
        if (UserBreak()) {
            code = errUserBreak;
            break;
        }
        // A file whose size is an exact multiple of bufSize needs one more round, which reads 0
        // bytes and ends here.
        if (got < bufSize) break;
    }
    // Reached with code 0 also when NextBuffer() returned null, which is how a failure in the
    // pipeline's threads gets its code. After a read error or a break Finish() is skipped and that
    // earlier code stays.
    if (pipeline && code == 0 && !pipeline->Finish()) {
        try {
            std::rethrow_exception(pipeline->Failure());
        } catch (const std::exception& e) {
            code = EngineCode(errError, WriteFailure(e) == errDiskFull ? errDiskFull : errEncrypt);
        }
    }
    pipeline.reset();  // its threads write into sDest: gone before it closes
    if (code == 0 && !FCrypting->WriteTrailer(*sDest)) code = CryptoFailure(orError, errEncrypt);
    // FileSize was taken before reading, so a file that grew or shrank meanwhile shows up as a
    // difference here and the copy is not completed.
    if (code == 0 && SourceFileData.FileSize != UTotal) {
        FSysErrMsg = SourceChangedText();
        code = EngineCode(errError, errRead);
    }
    if (code != 0) ReleaseStreams();
    else code = CompleteCopy(FCopyStorage, FCopyAltStreams, FCopyAcl);
    return code;
}

// Decrypts the written copy without keeping the output; the outcome of DecryptStreamEx() is the
// check. Once the copy is open, every path ends in ReleaseDest().
EngineError TCopyThread::VerifyEncrypted()
{
    if (!FCrypting) return EngineCode(errError, errVerify);
    EngineError code = OpenForVerify(WrittenDestName());
    if (code != 0) return code;
    DoProgress(acVerify, -UTotal, false);
    // A copy whose header cannot be read back is a broken copy.
    if (ReadEncHeader(*sDest) != 0) code = EngineCode(errError, errVerify);
    if (code == 0) {
        int64_t length = 0;
        try {
            // ReadEncHeader() has moved past the file header, so this is the rest of the file,
            // including what WriteHeader() and WriteTrailer() added.
            length = sDest->Size() - sDest->Position();
        } catch (const std::exception& e) {
            SetExceptionMessage(e);
            code = EngineCode(errError, errVerify);
        }
        if (code == 0) {
            const TOpResult r = FCrypting->DecryptStreamEx(*sDest, nullptr, length, true, CancelQuery());
            if (r != orOk) code = CryptoFailure(r, errVerify);
        }
    }
    ReleaseDest();
    return code;
}

// ---------------------------------------------------------------------------

TGZipThread::TGZipThread(const QString& ASourceName, const QString& ADestName,
                         std::shared_ptr<TEncryption> AEncryption, int ABufSize, TThreadPriority APriority)
    : TCopyThread(ASourceName, ADestName, ABufSize, APriority), FName(ExtractFileName(ASourceName))
{
    // Defaults for a plain gzip job. TFileCopyWorker's constructor runs afterwards and sets
    // FCompress and FErrFlag again from its options.
    FCompress = true;
    FCrypting = std::move(AEncryption);
    FErrFlag = errActGzip;
}

TGZipThread::~TGZipThread()
{
    // Stopped here and not left to the base class: by the time its destructor runs, FName and this
    // class's Execute() are gone, while the thread could still be using them.
    StopWorker();
}

void TGZipThread::Execute()
{
    Finish(GZipFile());
}

// AKeyMode is -1 for a copy that is not encrypted. The header must start at offset 0 of the
// stream, because WriteGzTrailer() later returns to the absolute position GzSizesOffset to fill in
// the sizes.
EngineError TGZipThread::WriteGzHeader(TStream& AStream, const QString& AName, uint32_t AUnixTime, int32_t AKeyMode)
{
    const QByteArray header = GzHeaderBytes(AName, AUnixTime, AKeyMode);
    try {
        // Write() can report fewer bytes than asked without throwing; that is taken as a full
        // disk.
        if (AStream.Write(header.constData(), header.size()) < header.size()) {
            SetSysError(ERROR_DISK_FULL);
            return EngineCode(errError, errDiskFull);
        }
    } catch (const std::exception& e) {
        return EngineCode(errError, WriteFailure(e));
    }
    return 0;
}

// Appends the gzip trailer at the current position, then goes back to put both sizes into the
// header. CTotal and UTotal must be final before the call, and the stream is left standing inside
// the header, not at its end.
EngineError TGZipThread::WriteGzTrailer(TStream& AStream, uint32_t ACrc)
{
    QByteArray trailer;
    const auto put32 = [&](uint32_t v) {
        // Lowest byte first, as gzip requires: 0x12345678 is written as 78 56 34 12.
        for (int i = 0; i < 4; ++i) trailer.append(static_cast<char>((v >> (8 * i)) & 0xFF));
    };
    put32(ACrc);
    // Gzip keeps the length modulo 2^32, so 5 GiB (5,368,709,120) is stored as 1,073,741,824. The
    // full 64-bit value goes into the header below.
    put32(static_cast<uint32_t>(UTotal));
    QByteArray sizes;
    for (const int64_t v : {CTotal, UTotal})
        for (int i = 0; i < 8; ++i) sizes.append(static_cast<char>((static_cast<uint64_t>(v) >> (8 * i)) & 0xFF));
    try {
        if (AStream.Write(trailer.constData(), trailer.size()) < trailer.size()) {
            SetSysError(ERROR_DISK_FULL);
            return EngineCode(errError, errDiskFull);
        }
        AStream.SetPosition(GzSizesOffset);
        AStream.WriteBuffer(sizes.constData(), sizes.size());
    } catch (const std::exception& e) {
        return EngineCode(errError, WriteFailure(e));
    }
    return 0;
}

// Called by GZipFile() with the streams already open; from here on this method completes or
// releases them.
EngineError TGZipThread::GZipSmallFile()
{
    TSmallGzipCopy copy;
    EngineError code = WriteGzHeader(copy, FName, UnixTimeOf(SourceFileData.TimeStamps.LastWriteTime), -1);
    // Taken right after the header, so that CTotal covers the deflate data alone.
    const int64_t dataStart = copy.Position();
    if (code == 0) {
        DoProgress(acCompress, -SourceFileData.FileSize, false);
        code = CompressStream(*sSource, copy, true);
    }
    // Growth is tested whatever code says, since the buffer's refusal has already made
    // CompressStream() fail. FSysError is cleared because the "file too large" error describes the
    // buffer, not the user's disk.
    if (copy.Grew() || (code == 0 && SourceFileData.FileSize != UTotal)) {
        FSysError = 0;
        FSysErrMsg = SourceChangedText();
        code = EngineCode(errError, errRead);
    }
    if (code == 0) {
        // Must come before the trailer, which moves the position.
        CTotal = copy.Position() - dataStart;
        code = WriteGzTrailer(copy, FCrc);
    }
    if (code == 0) {
        try {
            // Size() and not Position(): after WriteGzTrailer() the position is back inside the
            // header.
            sDest->WriteBuffer(copy.Data().constData(), copy.Size());
        } catch (const std::exception& e) {
            code = errError | WriteFailure(e);
        }
    }
    if (code != 0) ReleaseStreams();
    else code = CompleteCopy(FCopyStorage, FCopyAltStreams, FCopyAcl);
    return code;
}

// Unencrypted data goes straight to sDest. Encrypted data is compressed into a staging stream,
// then encrypted from there into sDest, so progress announces two stages.
EngineError TGZipThread::GZipFile()
{
    EngineError code = OpenStreams();
    if (code != 0) {
        ReleaseStreams();
        return code;
    }
    const bool encrypted = FCrypting != nullptr;
    // Encrypted files take the longer way whatever their size.
    if (!encrypted && SourceFileData.FileSize <= SmallGzipFile) return GZipSmallFile();
    const int32_t keyMode = encrypted ? FCrypting->KeyMode() : -1;
    code = WriteGzHeader(*sDest, FName, UnixTimeOf(SourceFileData.TimeStamps.LastWriteTime), keyMode);
    int64_t dataStart = 0;
    if (code == 0) {
        try {
            dataStart = sDest->Position();
        } catch (const std::exception& e) {
            code = EngineCode(errError, WriteFailure(e));
        }
    }
    // Encrypted: the AES stream needs its plain text as one stream, so the
    // deflate data is staged first.
    std::unique_ptr<TStream> staging;
    TStream* target = sDest;
    if (code == 0 && encrypted) {
        // When staging cannot be created, code carries the error and target is not used, as each
        // later step checks code first.
        staging = CreateStaging(SourceFileData.FileSize, StageInMemoryLimit, QStringLiteral("encrypt"), code);
        target = staging.get();
    }
    if (code == 0) {
        DoProgress(acCompress, -SourceFileData.FileSize, false);
        code = CompressStream(*sSource, *target, !encrypted);
        if (code == 0 && SourceFileData.FileSize != UTotal) {
            FSysErrMsg = SourceChangedText();
            code = EngineCode(errError, errRead);
        }
    }
    if (code == 0 && encrypted) {
        try {
            DoProgress(acEncrypt, -staging->Size(), false);
            // Compressing left the position at the end of the staged data; encryption has to start
            // from its first byte.
            staging->SetPosition(0);
        } catch (const std::exception& e) {
            SetExceptionMessage(e);
            code = EngineCode(errError, errEncrypt);
        }
        if (code == 0) {
            const TOpResult r = FCrypting->EncryptStreamEx(*staging, *sDest, true, CancelQuery());
            if (r != orOk) code = CryptoFailure(r, errEncrypt);
        }
    }
    if (code == 0) {
        try {
            // Measured at the destination, so an encrypted copy counts all that EncryptStreamEx()
            // wrote, not just the staged bytes.
            CTotal = sDest->Position() - dataStart;
        } catch (const std::exception& e) {
            code = EngineCode(errError, WriteFailure(e));
        }
    }
    // An encrypted copy carries 0 in place of the CRC; VerifyGz() judges it by the decryption
    // instead.
    if (code == 0) code = WriteGzTrailer(*sDest, encrypted ? 0 : FCrc);
    staging.reset();
    if (code != 0) ReleaseStreams();
    else code = CompleteCopy(FCopyStorage, FCopyAltStreams, FCopyAcl);
    return code;
}

// Writes one entry's data at the current position of sDest and leaves its sizes in CTotal and
// UTotal for the caller's headers. It neither opens nor closes the streams. An empty source is
// never compressed, even when ACompress is set.
EngineError TGZipThread::WriteEntryData(TStream& ASource, bool ACompress)
{
    EngineError code = 0;
    int64_t start = 0;
    int64_t size = 0;
    try {
        start = sDest->Position();
        size = ASource.Size();
    } catch (const std::exception& e) {
        return EngineCode(errError, WriteFailure(e));
    }
    if (FCrypting) {
        if (size > 0 && ACompress) {
            DoProgress(acCompress, -size, false);
            std::unique_ptr<TStream> staging = CreateStaging(size, StageInMemoryLimit, QStringLiteral("encrypt"), code);
            if (code == 0) code = CompressStream(ASource, *staging, false);
            if (code == 0 && size != UTotal) {
                FSysErrMsg = SourceChangedText();
                code = EngineCode(errError, errRead);
            }
            if (code == 0) {
                try {
                    DoProgress(acEncrypt, -staging->Size(), false);
                    staging->SetPosition(0);
                } catch (const std::exception& e) {
                    SetExceptionMessage(e);
                    code = EngineCode(errError, errEncrypt);
                }
            }
            if (code == 0) {
                const TOpResult r = FCrypting->EncryptStreamEx(*staging, *sDest, true, CancelQuery());
                if (r != orOk) code = CryptoFailure(r, errEncrypt);
            }
        } else {
            // Neither CompressStream() nor CopyStream() runs on this path to count the bytes, so
            // UTotal, which ends up in the zip headers, is set from the size.
            UTotal = size;
            DoProgress(acEncrypt, -size, false);
            const TOpResult r = FCrypting->EncryptStreamEx(ASource, *sDest, true, CancelQuery());
            if (r != orOk) code = CryptoFailure(r, errEncrypt);
        }
    } else {
        if (size > 0 && ACompress) {
            DoProgress(acCompress, -size, false);
            code = CompressStream(ASource, *sDest, true);
        } else {
            DoProgress(acCopy, -size, false);
            code = CopyStream(ASource, sDest, size, true);
        }
        if (code == 0 && size != UTotal) {
            FSysErrMsg = SourceChangedText();
            code = EngineCode(errError, errRead);
        }
    }
    try {
        CTotal = sDest->Position() - start;
    } catch (const std::exception& e) {
        // A failure to read the position must not hide an earlier error.
        if (code == 0) code = EngineCode(errError, WriteFailure(e));
    }
    return code;
}

// Expects sDest open and empty at offset 0, and leaves completing or releasing the streams to
// Execute().
EngineError TGZipThread::ZipSingleFile(bool ACompress)
{
    const int64_t size = SourceFileData.FileSize;
    const bool encrypted = FCrypting != nullptr;
    // Set before the entry is built, so that the headers and WriteEntryData() agree on the method.
    if (encrypted) ACompress = true;
    const int32_t dosTime = FileTimeToLocalFileDate(SourceFileData.TimeStamps.LastWriteTime);
    TSingleZipEntry entry = SingleZipEntryFor(SourceFileData.FileName, size, static_cast<uint32_t>(dosTime),
                                              SourceFileData.FileAttr, encrypted ? FCrypting->KeyMode() : -1,
                                              ACompress, ZipUnixModeOf(SourceNameXL),
                                              SourceFileData.TimeStamps.LastWriteTime);
    // A record that cannot be written leaves an unreadable zip: an error.
    try {
        // CRC and sizes are not known yet; this first header reserves the room that the second one
        // fills.
        const QByteArray local = ZipLocalHeaderBytes(entry);
        sDest->WriteBuffer(local.constData(), local.size());
    } catch (const std::exception& e) {
        return EngineCode(errError, WriteFailure(e));
    }
    const EngineError code = WriteEntryData(*sSource, ACompress);
    if (code != 0) return code;

    entry.Crc = encrypted && size < AesCrcThreshold ? 0 : FCrc;
    entry.CSize = CTotal;
    entry.USize = UTotal;
    try {
        // The local header again, now with CRC and sizes (same length).
        const QByteArray local = ZipLocalHeaderBytes(entry);
        sDest->SetPosition(0);
        sDest->WriteBuffer(local.constData(), local.size());
        // After the header is rewritten the position is at the start of the data, where the
        // directory would overwrite it. The end is also the directory's offset: a 45-byte header
        // and 100 bytes of data give 145.
        const int64_t dirOffset = sDest->Seek(0, TSeekOrigin::soEnd);
        const QByteArray central = ZipCentralHeaderBytes(entry);
        sDest->WriteBuffer(central.constData(), central.size());
        const QByteArray end = ZipEndRecordsBytes(dirOffset, central.size());
        sDest->WriteBuffer(end.constData(), end.size());
    } catch (const std::exception& e) {
        return EngineCode(errError, WriteFailure(e));
    }
    return 0;
}

EngineError TGZipThread::VerifyGz()
{
    EngineError code = OpenForVerify(WrittenDestName());
    if (code != 0) return code;
    // Kept aside because the read-back below counts its own checksum into FCrc.
    const uint32_t expected = FCrc;
    TGzHeader header;
    // A header that cannot be read back means the copy is broken.
    if (ReadGzHeaderEx(*sDest, header) != 0) code = EngineCode(errError, errVerify);
    if (code == 0 && header.KeyMode < 0) {
        FCrc = 0;
        UTotal = 0;
        DoProgress(acVerify, -header.USize, false);
        code = GUnzipStream(*sDest, nullptr, true);
        // Data that cannot be read or inflated counts as a failed check, as a differing CRC does.
        // Other codes, such as a user break, pass through unchanged.
        if (code == EngineCode(errError, errRead) || (code == 0 && FCrc != expected)) code = EngineCode(errError, errVerify);
    } else if (code == 0) {
        if (!FCrypting) {
            code = EngineCode(errError, errVerify);
        } else {
            FCrc = 0;
            DoProgress(acVerify, -header.CSize, false);
            // Only the decryption is checked here; the result is neither inflated nor compared
            // with expected.
            const TOpResult r = FCrypting->DecryptStreamEx(*sDest, nullptr, header.CSize, true, CancelQuery());
            if (r != orOk) code = CryptoFailure(r, errVerify);
        }
    }
    ReleaseDest();
    return code;
}

// Unlike VerifyGz(), this compares with the CRC stored in the local header, so it also covers the
// header that ZipSingleFile() rewrote at the end.
EngineError TGZipThread::VerifyZip()
{
    EngineError code = OpenForVerify(WrittenDestName());
    if (code != 0) return code;
    TZipLocalHeader header;
    if (!ReadSingleZipLocalHeader(*sDest, header)) code = EngineCode(errError, errVerify);
    if (code == 0) {
        FCrc = 0;
        if (FCrypting) {
            DoProgress(acVerify, -header.CSize, false);
            // Any other value leaves the key mode of the copy in force.
            if (header.KeyMode >= 1 && header.KeyMode <= 3) FCrypting->SetKeyMode(header.KeyMode);
            const TOpResult r = FCrypting->DecryptStreamEx(*sDest, nullptr, header.CSize, true, CancelQuery());
            if (r != orOk) code = CryptoFailure(r, errVerify);
        } else {
            UTotal = 0;
            DoProgress(acVerify, -header.USize, false);
            // Method 8 is deflate; other data is read as stored. Neither call has a target, so
            // they only count bytes and CRC.
            code = header.Method == 8 ? DecompressStream(*sDest, nullptr, header.CSize, true)
                                      : CopyStream(*sDest, nullptr, header.CSize, true);
            if (code == EngineCode(errError, errRead) || (code == 0 && FCrc != header.Crc))
                code = EngineCode(errError, errVerify);
        }
    }
    ReleaseDest();
    return code;
}

// ---------------------------------------------------------------------------

TFileCopyWorker::TFileCopyWorker(const QString& ASourceName, const QString& ADestName,
                               std::shared_ptr<TEncryption> AEncryption, TCopyOptions AOptions, int ABufSize,
                               TThreadPriority APriority)
    : TGZipThread(ASourceName, ADestName, std::move(AEncryption), ABufSize, APriority)
{
    FCompress = AOptions.Contains(coCompress);
    FZipCompress = AOptions.Contains(coZipCompress);
    FVerify = AOptions.Contains(coVerify);
    FOverwrite = AOptions.Contains(coOverwrite);
    FCopyStorage = AOptions.Contains(coStorage);
    FCopyAltStreams = AOptions.Contains(coAltStreams);
    FCopyAcl = AOptions.Contains(coPermissions);
    FCopyAttr = AOptions.Contains(coAttributes);
    FCopyTimeStamp = AOptions.Contains(coTimeStamp);
    FCopyCrTm = AOptions.Contains(coCreationTime);
    FCheckTime = AOptions.Contains(coCheckTime);
    SetNoWriteCache(AOptions.Contains(coNoCache));
    FResetArchive = AOptions.Contains(coResetArchive);
    // Same order as the branches in Execute(): a compressed and encrypted file counts as gzip
    // (0x2000), one only encrypted as errActEncrypt (0x5000). FCrypting is tested because
    // AEncryption was moved into the base class and is empty here.
    if (FZipCompress) FErrFlag = errActZip;
    else if (FCompress) FErrFlag = errActGzip;
    else if (FCrypting) FErrFlag = errActEncrypt;
    else FErrFlag = errActCopy;
}

TFileCopyWorker::~TFileCopyWorker()
{
    // Needed again at this level, since this class's Execute() must have ended before the object
    // shrinks to a TGZipThread.
    StopWorker();
}

void TFileCopyWorker::Execute()
{
    // A check turns the write cache off even without coNoCache, and does so before any branch
    // opens its streams.
    if (FVerify) SetNoWriteCache(true);
    EngineError code = 0;
    if (FShellCopy & scmCopy) {
        code = SystemCopy();
        if (FVerify && Complete(code)) code = Then(code, VerifyCopy());
    } else if (FZipCompress) {
        code = OpenStreams();
        if (code == 0) code = ZipSingleFile(FCompress);
        // The else below belongs to this test, so it releases the streams after a failed
        // OpenStreams() as well as after a failed ZipSingleFile().
        if (code == 0) code = CompleteCopy(false, FCopyAltStreams, FCopyAcl);
        else ReleaseStreams();
        // The check also runs after a mere warning; Then() keeps that warning unless the check
        // ends in an error or a break.
        if (FVerify && Complete(code)) code = Then(code, VerifyZip());
    } else if (FCompress) {
        code = GZipFile();
        if (FVerify && Complete(code)) code = Then(code, VerifyGz());
    } else if (FCrypting) {
        code = EncryptFile();
        if (FVerify && Complete(code)) code = Then(code, VerifyEncrypted());
    } else {
        code = PlainCopy();
        if (FVerify && Complete(code)) code = Then(code, VerifyCopy());
    }
    Finish(code);
}

}  // namespace corvasta
