/*
 * Reads backup copies back, either to restore them or to compare them with a reference file. Each
 * thread's Execute runs one operation and hands the resulting code to Finish. A restore opens the
 * streams, reads the copy's header, decrypts or unpacks into the destination and calls
 * CompleteCopy only when all of that succeeded; a failure releases the streams instead. Encrypted
 * zip and gzip copies pass through a staging stream between decryption and unpacking. A compare
 * opens the reference as sSource and the copy as sDest, unpacks the copy into staging where needed
 * and compares that with the reference.
 */
#include "engine/restore_threads.h"

#include "engine/copy_error_msg.h"
#include "foundation/ext_file_stream.h"
#include "foundation/file_times.h"
#include "foundation/long_path.h"

#include <fcntl.h>

#include <cstring>
#include <exception>
#include <vector>

namespace corvasta {

namespace {

// The time a restored file gets: the copy carries its file's time to the full
// precision, a header (Stated, seconds since 1970; 0 none) only to the
// second. The header wins only where the copy's own time is another second
// (a copy moved by a tool that did not keep its time).
FILETIME CopyTimeOrStated(FILETIME Own, uint32_t Stated)
{
    // FILETIME counts units of 100 ns, so 10000000 is one second. A header time of 12:00:05
    // against an own time of 12:00:05.7 differs by 7000000 and the finer own time stays; against
    // 12:00:06.0 the header wins. The smaller is taken from the larger, so the difference cannot
    // go below zero.
    if (Stated == 0) return Own;
    const FILETIME stated = UnixTimeToFileTime(Stated);
    return (Own > stated ? Own - stated : stated - Own) >= FILETIME(10000000) ? stated : Own;
}

}  // namespace

// ---------------------------------------------------------------------------
// The TCopyThread operations that read copies back.

EngineError TCopyThread::DecryptFile()
{
    // Checked before OpenStreams, so this return has no streams to release.
    if (!FCrypting) return EngineCode(errError, errDecrypt);
    EngineError code = OpenStreams();
    if (code != 0) {
        ReleaseStreams();
        return code;
    }
    int64_t size = 0;
    int64_t length = 0;
    TEncFileHeader header;
    try {
        size = sSource->Size();
        DoProgress(acDecrypt, -size, true);
        // A header that cannot be read is a failed restore, not a warning.
        if (ReadEncHeaderEx(*sSource, header) != 0) code = EngineCode(errError, errRead);
        else length = size - sSource->Position();
    } catch (const std::exception& e) {
        SetExceptionMessage(e);
        code = EngineCode(errError, errRead);
    }
    if (code == 0) {
        // Data reaches the destination before the authentication code is
        // checked; the destination is a temporary file until it is.
        const TOpResult r = FCrypting->DecryptStreamEx(*sSource, sDest, length, true, CancelQuery());
        if (r != orOk) code = CryptoFailure(r, errDecrypt);
    }
    if (code != 0) {
        ReleaseStreams();
        return code;
    }
    // Reached only after the decryption reported orOk, so a copy that fails authentication never
    // gets to CompleteCopy.
    TFileTimestamps times = SourceFileData.TimeStamps;
    times.LastWriteTime = CopyTimeOrStated(times.LastWriteTime, header.Time);
    // 0xFFFF in the header counts as no attributes stated; the copy's own attributes are used
    // then.
    const uint16_t attr = header.Attr != 0xFFFF ? header.Attr : static_cast<uint16_t>(SourceFileData.FileAttr & 0xFFFF);
    return CompleteCopy(false, FCopyAltStreams, FCopyAcl, times, attr);
}

// Unpacks the entry whose local header starts at AStream's current position. UnixTime is set once
// the header is read, even if unpacking fails later. The streams stay open on failure: releasing
// them is up to the caller.
EngineError TCopyThread::UnzipStreamEx(TStream& AStream, TStream* ADest, uint32_t& UnixTime)
{
    TZipLocalHeader header;
    if (!ReadSingleZipLocalHeader(AStream, header)) return EngineCode(errError, errHeader);
    UnixTime = static_cast<uint32_t>(FileDateToUnixTime(static_cast<int32_t>(header.TimeStamp)));
    EngineError code = 0;
    // Bit 0 of the zip flag marks an encrypted entry. Without it only methods 0 (stored) and 8
    // (deflated) are accepted.
    if ((header.Flag & 0x01) == 0) {
        if (header.Method != 0 && header.Method != 8) return EngineCode(errError, errFormat);
        DoProgress(acUnCompress, -header.USize, false);
        code = header.Method == 8 ? DecompressStream(AStream, ADest, header.CSize, true, header.USize)
                                  : CopyStream(AStream, ADest, header.USize, true);
        // FCrc is compared right after the data has passed through, before another stream
        // operation can change it. A mismatch is reported as a read error with ERROR_CRC as its
        // system error.
        if (code == 0 && FCrc != header.Crc) {
            SetSysError(ERROR_CRC);
            code = EngineCode(errError, errRead);
        }
        return code;
    }
    if (!FCrypting) return EngineCode(errError, errDecrypt);
    // The key length follows the entry, not the current setting of FCrypting. Modes outside 1 to 3
    // leave the setting as it is.
    if (header.KeyMode >= 1 && header.KeyMode <= 3) FCrypting->SetKeyMode(header.KeyMode);
    DoProgress(acDecrypt, -header.CSize, false);
    // ADest gets nothing until the whole entry has been decrypted and its authentication code
    // accepted; until then the data waits in staging.
    std::unique_ptr<TStream> staging =
        CreateStaging(header.CSize, DecryptInMemoryLimit, QStringLiteral("encrypt"), code);
    if (code != 0) return code;
    const TOpResult r = FCrypting->DecryptStreamEx(AStream, staging.get(), header.CSize, true, CancelQuery());
    if (r != orOk) return CryptoFailure(r, errDecrypt);
    // The authentication code covers the data; no CRC to compare.
    try {
        DoProgress(acUnCompress, -staging->Size(), false);
        // Decryption leaves staging positioned behind the last byte written; without going back to
        // the start there would be nothing to read.
        staging->SetPosition(0);
        const int64_t staged = staging->Size();
        // AesMethod is the compression under the encryption: 0 means the decrypted bytes are the
        // file itself, anything else is unpacked.
        code = header.AesMethod == 0 ? CopyStream(*staging, ADest, staged, false)
                                     : DecompressStream(*staging, ADest, staged, false, header.USize);
    } catch (const std::exception& e) {
        SetExceptionMessage(e);
        code = EngineCode(errError, errRead);
    }
    return code;
}

// For callers with no use for the entry's time: the unzip restore and the zip compare.
EngineError TCopyThread::UnzipStream(TStream& AStream, TStream* ADest)
{
    uint32_t unixTime = 0;
    return UnzipStreamEx(AStream, ADest, unixTime);
}

// ---------------------------------------------------------------------------

TDecryptThread::TDecryptThread(const QString& ASourceName, const QString& ADestName,
                               std::shared_ptr<TEncryption> AEncryption, int ABufSize, TThreadPriority APriority)
    : TCopyThread(ASourceName, ADestName, ABufSize, APriority)
{
    FCrypting = std::move(AEncryption);
    // Without a key Execute makes a plain copy, so errors are filed under copying.
    FErrFlag = FCrypting ? errActDecrypt : errActCopy;
}

TDecryptThread::~TDecryptThread()
{
    // The worker runs this class's Execute, so it has to stop before destruction goes on to the
    // base class. The other thread classes here do the same.
    StopWorker();
}

void TDecryptThread::Execute()
{
    Finish(FCrypting ? DecryptFile() : PlainCopy());
}

// ---------------------------------------------------------------------------

TGUnZipThread::TGUnZipThread(const QString& ASourceName, const QString& ADestName,
                             std::shared_ptr<TEncryption> AEncryption, int ABufSize, TThreadPriority APriority)
    : TCopyThread(ASourceName, ADestName, ABufSize, APriority)
{
    FCrypting = std::move(AEncryption);
    FErrFlag = errActGunzip;
}

TGUnZipThread::~TGUnZipThread()
{
    StopWorker();
}

void TGUnZipThread::Execute()
{
    Finish(GUnzipFile());
}

EngineError TGUnZipThread::ReadHeader(TStream& AStream, QString& Name, uint32_t& UnixTime, int32_t& KeyMode,
                                      int64_t& CSize, int64_t& USize)
{
    return ReadGzHeader(AStream, Name, UnixTime, KeyMode, CSize, USize);
}

// Name and time are read and dropped. A negative KeyMode afterwards means the copy is not
// encrypted.
EngineError TGUnZipThread::ReadHeaderSizes(TStream& AStream, int32_t& KeyMode, int64_t& CSize, int64_t& USize)
{
    QString name;
    uint32_t unixTime = 0;
    return ReadGzHeader(AStream, name, unixTime, KeyMode, CSize, USize);
}

// Expects AStream directly behind the compressed data, with FCrc and UTotal still holding the
// results of unpacking it. ATotal is the full size from the header, or -1 when none was stored,
// which skips that check.
EngineError TGUnZipThread::CheckGzTrailer(TStream& AStream, int64_t ATotal)
{
    uint8_t t[8];
    try {
        AStream.ReadBuffer(t, 8);
    } catch (const std::exception& e) {
        SetExceptionMessage(e);
        return EngineCode(errError, errRead);
    }
    // The trailer is little-endian: bytes 78 56 34 12 read as 0x12345678. The last byte is widened
    // to unsigned first, because a value of 0x80 or more shifted by 24 does not fit a signed int.
    const uint32_t crc = t[0] | (t[1] << 8) | (t[2] << 16) | (static_cast<uint32_t>(t[3]) << 24);
    const uint32_t isize = t[4] | (t[5] << 8) | (t[6] << 16) | (static_cast<uint32_t>(t[7]) << 24);
    if (crc != FCrc) return EngineCode(errError, errCorrupt);
    // The cast reduces UTotal modulo 4 GiB as gzip does: a file of 5 GiB has 1073741824 here.
    if (isize != static_cast<uint32_t>(UTotal)) return EngineCode(errError, errCorrupt);
    // A copy from another gzip program stores no full size: ISIZE alone
    // (the size modulo 4 GiB) is what can be checked.
    if (ATotal >= 0 && ATotal != UTotal) return EngineCode(errError, errCorrupt);
    return 0;
}

EngineError TGUnZipThread::GUnzipFile()
{
    if (!GetFileData(SourceNameXL, SourceFileData)) return EngineCode(errError, errNotFound);
    if (DestName_.isEmpty()) return EngineCode(errError, errCreate);
    // Only the source is opened at first. The destination follows once the header is readable and
    // a needed key is there.
    EngineError code = OpenSource();
    if (code != 0) {
        ReleaseStreams();
        return code;
    }
    TGzHeader header;
    if (const EngineError h = ReadGzHeaderEx(*sSource, header)) code = EngineCode(errError, h);
    // Checked before anything is created: no password, no restore.
    if (code == 0 && header.KeyMode >= 0 && !FCrypting) code = EngineCode(errError, errDecrypt);
    if (code == 0) code = CreateDest();
    if (code == 0 && header.KeyMode < 0) {
        DoProgress(acUnCompress, -header.USize, false);
        int64_t start = 0;
        try {
            start = sSource->Position();
        } catch (const std::exception& e) {
            SetExceptionMessage(e);
            code = EngineCode(errError, errRead);
        }
        // A copy of ours states its size; one from another gzip program
        // holds no more than the size modulo 4 GiB, which bounds nothing.
        if (code == 0) code = GUnzipStream(*sSource, sDest, true, header.SizesStored ? header.USize : -1);
        if (code == 0) {
            try {
                // Measured before CheckGzTrailer moves the position on, so CTotal covers the
                // compressed data without header and trailer.
                CTotal = sSource->Position() - start;
            } catch (const std::exception& e) {
                SetExceptionMessage(e);
                code = EngineCode(errError, errRead);
            }
        }
        if (code == 0) code = CheckGzTrailer(*sSource, header.SizesStored ? header.USize : -1);
    } else if (code == 0) {
        int64_t size = 0;
        int64_t length = 0;
        try {
            size = sSource->Size();
            // The last 8 bytes of the file are not part of the encrypted data. In a file of 1000
            // bytes with the data starting at 30, length is 962.
            length = size - (sSource->Position() + 8);
        } catch (const std::exception& e) {
            SetExceptionMessage(e);
            code = EngineCode(errError, errRead);
        }
        DoProgress(acDecrypt, -size, false);
        if (header.KeyMode >= 1 && header.KeyMode <= 3) FCrypting->SetKeyMode(header.KeyMode);
        std::unique_ptr<TStream> staging;
        // As in UnzipStreamEx, the destination gets no data before the authentication code has
        // been accepted.
        if (code == 0) staging = CreateStaging(size, DecryptInMemoryLimit, QStringLiteral("encrypt"), code);
        if (code == 0) {
            const TOpResult r = FCrypting->DecryptStreamEx(*sSource, staging.get(), length, true, CancelQuery());
            if (r != orOk) code = CryptoFailure(r, errDecrypt);
        }
        if (code == 0) {
            try {
                DoProgress(acUnCompress, -length, false);
                staging->SetPosition(0);
                code = DecompressStream(*staging, sDest, staging->Size(), false,
                                        header.SizesStored ? header.USize : -1);
            } catch (const std::exception& e) {
                SetExceptionMessage(e);
                code = EngineCode(errError, errRead);
            }
        }
    }
    // Errors from both branches end up here, so the streams are released in one place.
    if (code != 0) {
        ReleaseStreams();
        return code;
    }
    TFileTimestamps times = SourceFileData.TimeStamps;
    times.LastWriteTime = CopyTimeOrStated(times.LastWriteTime, header.UnixTime);
    return CompleteCopy(false, false, FCopyAcl, times, static_cast<uint16_t>(SourceFileData.FileAttr & 0xFFFF));
}

// ---------------------------------------------------------------------------

TUnZipThread::TUnZipThread(const QString& ASourceName, const QString& ADestName,
                           std::shared_ptr<TEncryption> AEncryption, int ABufSize, TThreadPriority APriority)
    : TCopyThread(ASourceName, ADestName, ABufSize, APriority)
{
    FCrypting = std::move(AEncryption);
    FErrFlag = errActGunzip;
}

TUnZipThread::~TUnZipThread()
{
    StopWorker();
}

void TUnZipThread::Execute()
{
    Finish(UnzipFile());
}

EngineError TUnZipThread::UnzipFile()
{
    if (!GetFileData(SourceNameXL, SourceFileData)) return EngineCode(errError, errNotFound);
    if (DestName_.isEmpty()) return EngineCode(errError, errCreate);
    EngineError code = OpenSource();
    // The entry's header is read only inside UnzipStream, so the destination already exists when a
    // header turns out to be bad.
    if (code == 0) code = CreateDest();
    if (code == 0) code = UnzipStream(*sSource, sDest);
    if (code != 0) {
        ReleaseStreams();
        return code;
    }
    // UnzipStream has dropped the entry's stated time, so none is passed on here.
    return CompleteCopy(false, false, FCopyAcl);
}

// ---------------------------------------------------------------------------

TCompareThread::TCompareThread(const QString& AVerifyName, const QString& ARefName,
                               std::shared_ptr<TEncryption> AEncryption, bool ACompress, bool AZipCompress,
                               int ABufSize, TThreadPriority APriority)
    : TGUnZipThread(AVerifyName, ARefName, std::move(AEncryption), ABufSize, APriority),
      FGzipCopy(ACompress),
      FZipCompress(AZipCompress)
{
    // A zip or gzip copy can be encrypted as well, so FCrypting is looked at last. Execute chooses
    // in the same order, and the two must stay in step.
    if (FZipCompress) FErrFlag = errActZip;
    else if (FGzipCopy) FErrFlag = errActGunzip;
    else if (FCrypting) FErrFlag = errActDecrypt;
    else FErrFlag = 0;
}

TCompareThread::~TCompareThread()
{
    StopWorker();
}

void TCompareThread::Execute()
{
    EngineError code = OpenBoth();
    if (code == 0) {
        if (FZipCompress) code = CompareZip();
        else if (FGzipCopy) code = CompareGz();
        else if (FCrypting) code = CompareEncrypted();
        else code = ComparePlain();
    }
    // A plain copy's totals are the bytes compared.
    if (code == 0 && !FZipCompress && !FGzipCopy && !FCrypting) UTotal = CTotal = refSize_;
    // Both files are closed before Finish reports the result.
    ReleaseStreams();
    Finish(code);
}

EngineError TCompareThread::ComparePlain()
{
    return CompareStreams(*sSource, *sDest, refSize_, false, false, true, copySize_);
}

// The roles are crossed on purpose: the reference (DestNameXL) becomes sSource and the copy
// (SourceNameXL) becomes sDest. Errors of the reference carry errError, those of the copy
// errSecondFile. The compare methods rely on this and on refSize_ being set here.
EngineError TCompareThread::OpenBoth()
{
    // Most compares find both files: the names are looked at only to tell
    // why an open failed, with the codes a check before opening would give
    // (a missing reference first, then a missing copy).
    const auto missing = [this]() -> EngineError {
        if (!XlFileExists(DestNameXL, false)) return EngineCode(errError, errNotFound);
        if (!XlFileExists(SourceNameXL, false)) return EngineCode(errSecondFile, errNotFound);
        return 0;
    };
    // Both are read once, front to back: a file of more than one block
    // tells the system so, which reads further ahead of it.
    const auto readOnce = [this](TExtFileStream& stream) {
        if (stream.OpenSize() > static_cast<int64_t>(FBufSize))
            posix_fadvise(stream.Handle(), 0, 0, POSIX_FADV_SEQUENTIAL);
    };
    try {
        auto reference = std::make_unique<TExtFileStream>(DestNameXL, fmOpenRead | fmShareDenyNone);
        // refSize_ sets both the limit for staging and the length to compare, so Size() is asked
        // when OpenSize has no usable value.
        refSize_ = reference->OpenSize() >= 0 ? reference->OpenSize() : reference->Size();
        readOnce(*reference);
        OwnSource(std::move(reference));
    } catch (const std::exception& e) {
        if (const EngineError code = missing()) return code;
        SetExceptionMessage(e);
        return EngineCode(errError, errOpen);
    }
    try {
        auto copy = std::make_unique<TExtFileStream>(SourceNameXL, fmOpenRead | fmShareDenyNone);
        copySize_ = copy->OpenSize();
        readOnce(*copy);
        OwnDest(std::move(copy));
    } catch (const std::exception& e) {
        // The reference is open by now, so only the copy can be the missing one.
        if (!XlFileExists(SourceNameXL, false)) return EngineCode(errSecondFile, errNotFound);
        SetExceptionMessage(e);
        return EngineCode(errSecondFile, errOpen);
    }
    return 0;
}


// refSize_ is also passed as the limit: a copy that unpacks to more than the reference holds
// already differs, and its remaining data need not be kept.
std::unique_ptr<TStream> TCompareThread::Staging(const QString& baseName, EngineError& code)
{
    return CreateStaging(refSize_, StageInMemoryLimit, baseName, code, refSize_);
}

// Takes the result of unpacking instead of leaving it to the caller, because the overflow has to
// be looked at first. With a reference of 1000 bytes, a copy that unpacks to 1200 is reported as a
// size difference, not as whatever error the full staging caused.
EngineError TCompareThread::CompareStaged(TStream& staging, EngineError unpacked)
{
    if (StagingOverflow(&staging)) return EngineCode(errError, errSize);
    if (unpacked != 0) return unpacked;
    try {
        DoProgress(acVerify, -staging.Size(), false);
    } catch (const std::exception& e) {
        SetExceptionMessage(e);
        return EngineCode(errError, errRead);
    }
    return CompareStreams(*sSource, staging, refSize_, false, true, false);
}

EngineError TCompareThread::CompareZip()
{
    EngineError code = 0;
    std::unique_ptr<TStream> staging = Staging(QStringLiteral("unzip"), code);
    if (code != 0) return code;
    code = UnzipStream(*sDest, staging.get());
    // UnzipStreamEx blames the first file for a bad header; in a compare the zip is the second.
    if (code == EngineCode(errError, errHeader)) code = EngineCode(errSecondFile, errHeader);
    return CompareStaged(*staging, code);
}

EngineError TCompareThread::CompareGz()
{
    int32_t keyMode = -1;
    int64_t csize = 0;
    int64_t usize = 0;
    if (const EngineError h = ReadHeaderSizes(*sDest, keyMode, csize, usize)) return EngineCode(errSecondFile, h);
    EngineError code = 0;
    std::unique_ptr<TStream> staging = Staging(QStringLiteral("gzip"), code);
    if (code != 0) return code;
    if (FCrypting) {
        int64_t size = 0;
        int64_t length = 0;
        try {
            size = sDest->Size();
            length = size - (sDest->Position() + 8);
        } catch (const std::exception& e) {
            SetExceptionMessage(e);
            return EngineCode(errSecondFile, errRead);
        }
        DoProgress(acDecrypt, -size, false);
        if (keyMode >= 1 && keyMode <= 3) FCrypting->SetKeyMode(keyMode);
        // No limit here, unlike Staging: compressed data that would not shrink can be larger than
        // the reference.
        std::unique_ptr<TStream> decrypted = CreateStaging(refSize_, StageInMemoryLimit, QStringLiteral("encrypt"), code);
        if (code != 0) return code;
        const TOpResult r = FCrypting->DecryptStreamEx(*sDest, decrypted.get(), length, true, CancelQuery());
        // Nothing has been unpacked yet, so there is no staging worth comparing and the error goes
        // straight back.
        if (r != orOk) return CryptoFailure(r, errDecrypt);
        try {
            DoProgress(acUnCompress, -length, false);
            decrypted->SetPosition(0);
            // No expected size is given; the limit on staging stops a copy that unpacks to too
            // much.
            code = DecompressStream(*decrypted, staging.get(), decrypted->Size(), false);
        } catch (const std::exception& e) {
            SetExceptionMessage(e);
            code = EngineCode(errError, errRead);
        }
    } else if (keyMode >= 0) {
        code = EngineCode(errError, errDecrypt);  // an encrypted copy and no password
    } else {
        DoProgress(acUnCompress, -usize, false);
        // The trailer is not checked in a compare, since CompareStaged goes by the bytes
        // themselves.
        code = GUnzipStream(*sDest, staging.get(), true);
    }
    return CompareStaged(*staging, code);
}

EngineError TCompareThread::CompareEncrypted()
{
    EngineError code = 0;
    std::unique_ptr<TStream> staging = Staging(QStringLiteral("encrypt"), code);
    if (code != 0) return code;
    int64_t length = 0;
    try {
        DoProgress(acDecrypt, -sDest->Size(), false);
        if (ReadEncHeader(*sDest) != 0) return EngineCode(errSecondFile, errRead);
        // Must follow ReadEncHeader, which moves the position past the header; the rest of the
        // file is the encrypted data.
        length = sDest->Size() - sDest->Position();
    } catch (const std::exception& e) {
        SetExceptionMessage(e);
        return EngineCode(errSecondFile, errRead);
    }
    const TOpResult r = FCrypting->DecryptStreamEx(*sDest, staging.get(), length, true, CancelQuery());
    // Not returned at once: the failure may come from staging reaching its limit, which
    // CompareStaged reports as a size difference.
    if (r != orOk) code = CryptoFailure(r, errDecrypt);
    return CompareStaged(*staging, code);
}

// ---------------------------------------------------------------------------

TCompareListThread::TCompareListThread(std::vector<TItem> items, int ABufSize, TThreadPriority APriority)
    : TCompareThread(items.empty() ? QString() : items.front().Copy,
                     items.empty() ? QString() : items.front().Reference, nullptr, false, false, ABufSize, APriority),
      items_(std::move(items))
{
}

TCompareListThread::~TCompareListThread()
{
    // Execute writes its results into items_, which is destroyed right after this body.
    StopWorker();
}

// Runs many plain compares on one thread by pointing the inherited names at each pair in turn.
// Every item gets its own code, and one that fails does not stop the next.
void TCompareListThread::Execute()
{
    for (TItem& item : items_) {
        // The loop goes on after a break so that the items left are marked too.
        if (UserBreak()) {
            item.Code = errUserBreak;
            continue;
        }
        SourceName_ = item.Copy;
        DestName_ = item.Reference;
        // OpenBoth works with the prefixed names, so both forms have to change together.
        SourceNameXL = AddLongPathPrefix(item.Copy);
        DestNameXL = AddLongPathPrefix(item.Reference);
        // Cleared for each item, or the error of an earlier pair would be reported with a later
        // one.
        FSysError = 0;
        FSysErrMsg.clear();
        copySize_ = -1;
        EngineError code = OpenBoth();
        if (code == 0) code = ComparePlain();
        // Closes this pair before OpenBoth opens the next.
        ReleaseStreams();
        item.Code = code;
        // refSize_ is read only on success, when OpenBoth has set it for this very pair.
        if (code == 0) item.Size = refSize_;
        else item.SysErrorMsg = FSysError != 0 ? FormatSysError(FSysError) : FSysErrMsg;
    }
    // The results are in the items, so the thread itself ends with 0 and without the last item's
    // error text.
    FSysError = 0;
    FSysErrMsg.clear();
    Finish(0);
}

}  // namespace corvasta
