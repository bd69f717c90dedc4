/*
 * Runs FTP uploads, downloads and comparisons as worker threads around one shared client. An
 * upload packs or encrypts the source into a staging stream where needed, and Send then transfers
 * that and may read it back. A download fetches the server copy into staging first, and Restore
 * unpacks or decrypts it into the destination; a comparison does the same into a second staging
 * stream and compares that with the local file. The client belongs to the worker only while
 * Execute runs: the progress callback is removed and the client released before Finish. Cancelling
 * also aborts the client's transfer, so a blocked call returns.
 */
#include "services/ftp_threads.h"

#include "engine/copy_formats.h"
#include "foundation/ext_file_stream.h"
#include "foundation/file_times.h"
#include "platform/posix_file.h"

#include <algorithm>

namespace corvasta {

namespace {

uint32_t UnixSeconds(FILETIME ft)
{
    if (ft == 0) return 0;
    // The headers hold the time in 32 bits, so times before 1970 become 0 and later ones stop at
    // the largest value.
    return static_cast<uint32_t>(std::clamp<int64_t>(FileTimeToUnixTime(ft), 0, 0xFFFFFFFF));
}

// Codes of the client are whole engine codes of the error severity; the
// action is the worker's.
EngineError WithoutAction(int code)
{
    return code & ~errActionMask;
}

}  // namespace

// ---- upload --------------------------------------------------------------------------

TWriteFtpThread::TWriteFtpThread(TExtFtp& AFtp, const QString& ASourceName, const QString& ADestDir,
                                 const QString& ADestName, std::shared_ptr<TEncryption> AEncryption,
                                 TCopyOptions AOptions, int ABufSize, TThreadPriority APriority)
    : TGZipThread(ASourceName, ADestName, std::move(AEncryption), ABufSize, APriority),
      FFtp(AFtp),
      FDestDir(ADestDir),
      FZipCompress(AOptions.Contains(coZipCompress))
{
    FCompress = AOptions.Contains(coCompress);
    FVerify = AOptions.Contains(coVerify);
    // One action names the whole job, the outermost packing first: a file both gzipped and
    // encrypted reports errActGzip.
    if (FZipCompress) FErrFlag = errActZip;
    else if (FCompress) FErrFlag = errActGzip;
    else if (FCrypting) FErrFlag = errActEncrypt;
    else FErrFlag = errActCopy;
    FFtp.ReleaseThread();
}

TWriteFtpThread::~TWriteFtpThread()
{
    // The worker runs methods and uses members of this class, so it must have ended before the
    // object is taken apart.
    StopWorker();
}

void TWriteFtpThread::CancelThread()
{
    // The break is noted before the transfer is aborted, so that the worker, once its call fails,
    // finds UserBreak() set and reports a cancel instead of a transfer error.
    TCopyThread::CancelThread();
    FFtp.AbortTransfer();
}

void TWriteFtpThread::Execute()
{
    // The byte counts reach this worker's owner only while it runs: after
    // that the client is the owner's again.
    // A pause holds the transfer between two blocks, as it holds a copy.
    FFtp.SetOnWork([this](int64_t bytes) {
        FEvent.WaitFor();
        DoProgress(FWorkAction, bytes, true);
    });
    EngineError code = FZipCompress ? UploadZip() : Upload();
    // A break that arrives after the last block still turns a success into a cancel.
    if (code == 0 && UserBreak()) code = errUserBreak;
    ReleaseStreams();
    // The callback holds this worker's pointer, so it must be gone before the owner uses the
    // client again.
    FFtp.SetOnWork({});
    FFtp.ReleaseThread();
    Finish(code);
}

// Transfers data from its beginning to DestName() in FDestDir. The connection is taken up only
// here, after the packing, which can take long.
EngineError TWriteFtpThread::Send(TStream& data)
{
    FWorkAction = acFtpWrite;
    try {
        // A negative count opens a new phase with its total, and the callback's positive counts
        // then fill it. An empty stream is announced as 1, so that the total is not zero.
        DoProgress(acFtpWrite, -std::max<int64_t>(data.Size(), 1), false);
        data.SetPosition(0);
    } catch (const std::exception& e) {
        SetExceptionMessage(e);
        return EngineCode(errError, errRead);
    }
    if (!FFtp.ReConnect(FDestDir, true, true)) return EngineCode(errError, errFtpConnect);
    // The copy has the source's mode on the server, as a local copy has.
    TPosixStat st;
    // If the source's mode cannot be read, the upload goes on without one. The mask keeps the
    // plain permission bits and drops setuid, setgid and sticky.
    if (PosixStat(SourceNameXL, true, st) == ERROR_SUCCESS) FFtp.SetModeOfNextUpload(static_cast<int>(st.Mode & 0777));
    // FStampDest chooses the form of Flush that also passes the file's time on.
    const int sent = FStampDest ? FFtp.Flush(data, DestName(), FDestTime, FDestTimeSet)
                                : FFtp.Flush(data, DestName(), false);
    if (sent != 0) {
        FSysErrMsg = FFtp.LastErrorText();
        return UserBreak() ? errUserBreak : WithoutAction(sent);
    }
    if (UserBreak()) return errUserBreak;
    return FVerify ? Verify(data) : 0;
}

// Reads the server's copy back and compares it with the bytes sent, which for a packed file are
// the packed ones.
EngineError TWriteFtpThread::Verify(TStream& sent)
{
    int64_t size = 0;
    try {
        size = sent.Size();
    } catch (const std::exception& e) {
        SetExceptionMessage(e);
        return EngineCode(errError, errRead);
    }
    DoProgress(acVerify, -size, false);
    EngineError code = 0;
    // Sized by what was sent: a server copy that is longer shows as a size
    // mismatch instead of filling memory or the disk.
    std::unique_ptr<TStream> copy = CreateStaging(size, DecryptInMemoryLimit, QStringLiteral("compare"), code, size + 1);
    if (!copy) return code;
    // The client's progress callback reports under FWorkAction, so the bytes read back count as
    // reading and not as writing.
    FWorkAction = acFtpRead;
    const int got = FFtp.Fill(DestName(), *copy);
    if (got != 0) {
        // Asked before the client's own error: with 1000 bytes sent, a longer copy fails at the
        // limit of 1001, and that failure means a wrong size, not a broken transfer.
        if (StagingOverflow(copy.get())) return EngineCode(errError, errSize);
        FSysErrMsg = FFtp.LastErrorText();
        return UserBreak() ? errUserBreak : WithoutAction(got);
    }
    return CompareStreams(sent, *copy, size, true, true, false);
}

EngineError TWriteFtpThread::Upload()
{
    if (!GetFileData(SourceNameXL, SourceFileData)) return EngineCode(errError, errNotFound);
    if (DestName().isEmpty()) return EngineCode(errError, errCreate);
    EngineError code = OpenSource();
    if (code != 0) return code;
    const int64_t size = SourceFileData.FileSize;
    // An unchanged file is sent straight from the source and needs no staging.
    if (!FCompress && !FCrypting) {
        FFileSize = size;
        return Send(*sSource);
    }
    std::unique_ptr<TStream> stage =
        CreateStaging(size, StageInMemoryLimit, FCompress ? QStringLiteral("gzip") : QStringLiteral("encrypt"), code);
    if (!stage) return code;
    code = FCompress ? GzipInto(*stage) : EncryptInto(*stage);
    if (code != 0) return code;
    try {
        // Packed or encrypted uploads count with the size that goes over the line, not that of the
        // source.
        FFileSize = stage->Size();
    } catch (const std::exception& e) {
        SetExceptionMessage(e);
        return EngineCode(errError, errRead);
    }
    return Send(*stage);
}

// Writes header, deflate data and trailer into stage, with the deflate data encrypted in between
// when there is a password object.
EngineError TWriteFtpThread::GzipInto(TStream& stage)
{
    const bool encrypted = FCrypting != nullptr;
    const int64_t size = SourceFileData.FileSize;
    DoProgress(acCompress, -size, false);
    // Key mode -1 marks the data as not encrypted; Restore tells the two forms apart by its sign.
    EngineError code = WriteGzHeader(stage, FName, UnixSeconds(SourceFileData.TimeStamps.LastWriteTime),
                                     encrypted ? FCrypting->KeyMode() : -1);
    if (code != 0) return code;
    int64_t dataStart = 0;
    try {
        // Remembered so that CTotal counts the packed data alone, without the header.
        dataStart = stage.Position();
    } catch (const std::exception& e) {
        return EngineCode(errError, WriteFailure(e));
    }
    // The AES stream needs its plain text as one stream: the deflate data
    // is staged once more.
    std::unique_ptr<TStream> deflated;
    if (encrypted) {
        deflated = CreateStaging(size, StageInMemoryLimit, QStringLiteral("encrypt"), code);
        if (!deflated) return code;
    }
    code = CompressStream(*sSource, encrypted ? *deflated : stage, false);
    if (code != 0) return code;
    // A file that changed while it was read would be stored with another
    // size than its header says.
    if (UTotal != size) return EngineCode(errError, errRead);
    if (encrypted) {
        try {
            DoProgress(acEncrypt, -deflated->Size(), false);
            deflated->SetPosition(0);
        } catch (const std::exception& e) {
            SetExceptionMessage(e);
            return EngineCode(errError, errEncrypt);
        }
        const TOpResult r = FCrypting->EncryptStreamEx(*deflated, stage, false, CancelQuery());
        if (r != orOk) return CryptoFailure(r, errEncrypt);
    }
    try {
        CTotal = stage.Position() - dataStart;
    } catch (const std::exception& e) {
        return EngineCode(errError, WriteFailure(e));
    }
    // An encrypted copy carries 0 in place of the checksum, and Restore does not check the trailer
    // of such a copy.
    return WriteGzTrailer(stage, encrypted ? 0 : FCrc);
}

// Writes a header with key mode, time and the low 16 bits of the attributes, then the encrypted
// data. Restore reads the same header back before it decrypts.
EngineError TWriteFtpThread::EncryptInto(TStream& stage)
{
    DoProgress(acEncrypt, -SourceFileData.FileSize, false);
    const QByteArray header = EncHeaderBytes(FCrypting->KeyMode(), UnixSeconds(SourceFileData.TimeStamps.LastWriteTime),
                                             static_cast<uint16_t>(SourceFileData.FileAttr & 0xFFFF));
    try {
        stage.WriteBuffer(header.constData(), header.size());
    } catch (const std::exception& e) {
        return EngineCode(errError, WriteFailure(e));
    }
    const TOpResult r = FCrypting->EncryptStreamEx(*sSource, stage, false, CancelQuery());
    return r == orOk ? 0 : CryptoFailure(r, errEncrypt);
}

EngineError TWriteFtpThread::UploadZip()
{
    if (!GetFileData(SourceNameXL, SourceFileData)) return EngineCode(errError, errNotFound);
    if (DestName().isEmpty()) return EngineCode(errError, errCreate);
    EngineError code = OpenSource();
    if (code != 0) return code;
    const int64_t size = SourceFileData.FileSize;
    std::unique_ptr<TStream> stage = CreateStaging(size, StageInMemoryLimit, QStringLiteral("zip"), code);
    if (!stage) return code;
    // ZipSingleFile writes to the worker's destination, so the staging stream is lent to it. It is
    // taken back before code is looked at, so that on failure too no pointer to the dying stream
    // remains.
    UseDest(stage.get());
    // An empty file is stored without compression.
    code = ZipSingleFile(FCompress && size > 0);
    UseDest(nullptr);
    if (code != 0) return code;
    // The caller accounts for the file, not for its packing.
    FFileSize = size;
    // Send would read the copy back if FVerify were set; a zip upload goes without that, and the
    // flag gets its value back afterwards.
    const bool verify = FVerify;
    FVerify = false;
    code = Send(*stage);
    FVerify = verify;
    return code;
}

// ---- download ------------------------------------------------------------------------

TReadFtpThread::TReadFtpThread(TExtFtp& AFtp, const QString& ASourceName, const QString& ADestName,
                               int64_t AFileSize, std::shared_ptr<TEncryption> AEncryption, bool ACompress,
                               bool AZipCompress, int ABufSize, TThreadPriority APriority)
    : TGUnZipThread(ASourceName, ADestName, std::move(AEncryption), ABufSize, APriority),
      FFtp(AFtp),
      FZipCompress(AZipCompress),
      FGzipCopy(ACompress),
      FFileSize(AFileSize)
{
    // Only the packing decides the action here: an encrypted file that is not packed reports as a
    // copy.
    FErrFlag = AZipCompress ? errActZip : ACompress ? errActGunzip : errActCopy;
    // Replacing the local file is the point of a download; it happens only
    // once the new data are complete.
    SetOverwrite(true);
    // Nothing local tells the mode of a downloaded file.
    SetDestMode(0666);
    FFtp.ReleaseThread();
}

TReadFtpThread::~TReadFtpThread()
{
    StopWorker();
}

void TReadFtpThread::CancelThread()
{
    TCopyThread::CancelThread();
    FFtp.AbortTransfer();
}

void TReadFtpThread::Execute()
{
    EngineError code = Download();
    if (code == 0 && UserBreak()) code = errUserBreak;
    End(code);
}

// The common end of download and comparison. The callback goes first because it uses this worker,
// then the client is released, and Finish comes last.
void TReadFtpThread::End(EngineError code)
{
    ReleaseStreams();
    FFtp.SetOnWork({});
    FFtp.ReleaseThread();
    Finish(code);
}

// Gives the complete server copy, set to its beginning, or null with code set. A negative
// FFileSize means that the size is not known, and the size check is then left out.
std::unique_ptr<TStream> TReadFtpThread::Fetch(int64_t memoryLimit, const QString& baseName, EngineError& code)
{
    FFtp.SetOnWork([this](int64_t bytes) {
        FEvent.WaitFor();
        DoProgress(acFtpRead, bytes, true);
    });
    // An unknown or zero size is announced as 1 byte, so that the phase has a total.
    DoProgress(acFtpRead, FFileSize > 0 ? -FFileSize : -1, false);
    std::unique_ptr<TStream> stage = CreateStaging(FFileSize, memoryLimit, baseName, code);
    if (!stage) return nullptr;
    const int got = FFtp.Fill(SourceName(), *stage);
    if (got != 0) {
        FSysErrMsg = FFtp.LastErrorText();
        code = UserBreak() ? errUserBreak : WithoutAction(got);
        return nullptr;
    }
    try {
        // A copy that is not what the server listed is not the copy asked
        // for (it was replaced, or the transfer lost data unnoticed).
        if (FFileSize >= 0 && stage->Size() != FFileSize) {
            code = EngineCode(errError, errSize);
            return nullptr;
        }
        stage->SetPosition(0);
    } catch (const std::exception& e) {
        SetExceptionMessage(e);
        code = EngineCode(errError, errRead);
        return nullptr;
    }
    return stage;
}

// Undoes what the upload did, writing from stage to dest: zip is tested first, then gzip with or
// without encryption, then encryption alone, then a plain copy. FModTime is set only when the data
// came out whole, and a plain copy leaves it alone.
EngineError TReadFtpThread::Restore(TStream& stage, TStream& dest)
{
    EngineError code = 0;
    if (FZipCompress) {
        uint32_t unixTime = 0;
        code = UnzipStreamEx(stage, &dest, unixTime);
        if (code == 0) FModTime = unixTime;
        return code;
    }
    if (FGzipCopy) {
        TGzHeader header;
        if (const EngineError h = ReadGzHeaderEx(stage, header)) return EngineCode(errError, h);
        // The size stored in the header limits how much is unpacked, so that damaged data cannot
        // grow without end; -1 means that no size was stored.
        const int64_t bound = header.SizesStored ? header.USize : -1;
        if (header.KeyMode < 0) {
            DoProgress(acUnCompress, -header.USize, false);
            code = GUnzipStream(stage, &dest, false, bound);
            if (code == 0) code = CheckGzTrailer(stage, bound);
        } else {
            // An encrypted copy without a password object cannot be read.
            if (!FCrypting) return EngineCode(errError, errDecrypt);
            // The file's own key mode replaces the one set in the password object, since the data
            // can be decrypted only with the mode they were written in.
            if (header.KeyMode >= 1 && header.KeyMode <= 3) FCrypting->SetKeyMode(header.KeyMode);
            int64_t length = 0;
            try {
                // The last 8 bytes are the gzip trailer and are not encrypted: of 1000 bytes with
                // the header ending at 30, 962 are decrypted.
                length = stage.Size() - (stage.Position() + 8);
            } catch (const std::exception& e) {
                SetExceptionMessage(e);
                return EngineCode(errError, errRead);
            }
            DoProgress(acDecrypt, -length, false);
            // The deflate data must be decrypted completely before they are unpacked, hence a
            // second staging stream.
            std::unique_ptr<TStream> plain =
                CreateStaging(length, DecryptInMemoryLimit, QStringLiteral("encrypt"), code);
            if (!plain) return code;
            const TOpResult r = FCrypting->DecryptStreamEx(stage, plain.get(), length, false, CancelQuery());
            if (r != orOk) return CryptoFailure(r, errDecrypt);
            try {
                DoProgress(acUnCompress, -header.USize, false);
                plain->SetPosition(0);
                code = DecompressStream(*plain, &dest, plain->Size(), false, bound);
            } catch (const std::exception& e) {
                SetExceptionMessage(e);
                return EngineCode(errError, errRead);
            }
        }
        if (code == 0) FModTime = header.UnixTime;
        return code;
    }
    if (FCrypting) {
        TEncFileHeader header;
        int64_t length = 0;
        try {
            DoProgress(acDecrypt, -stage.Size(), false);
            if (ReadEncHeaderEx(stage, header) != 0) return EngineCode(errError, errRead);
            // This form has no trailer, so all that follows the header is encrypted data.
            length = stage.Size() - stage.Position();
        } catch (const std::exception& e) {
            SetExceptionMessage(e);
            return EngineCode(errError, errRead);
        }
        const TOpResult r = FCrypting->DecryptStreamEx(stage, &dest, length, false, CancelQuery());
        if (r != orOk) return CryptoFailure(r, errDecrypt);
        FModTime = header.Time;
        return 0;
    }
    int64_t size = 0;
    try {
        size = stage.Size();
    } catch (const std::exception& e) {
        SetExceptionMessage(e);
        return EngineCode(errError, errRead);
    }
    return CopyStream(stage, &dest, size, false);
}

EngineError TReadFtpThread::Download()
{
    if (DestName().isEmpty()) return EngineCode(errError, errCreate);
    EngineError code = 0;
    const bool packed = FZipCompress || FGzipCopy;
    // Fetched before CreateDest, so that a failed or cancelled transfer has not touched the local
    // side.
    std::unique_ptr<TStream> stage = Fetch(packed ? DecryptInMemoryLimit : StageInMemoryLimit,
                                           packed ? QStringLiteral("gzip") : QStringLiteral("encrypt"), code);
    if (!stage) return code;
    // The destination is a temporary file beside the real name until the
    // restored data passed their checks (Finish puts it in place).
    code = CreateDest();
    if (code == 0) code = Restore(*stage, *sDest);
    return code;
}

// ---- comparison ----------------------------------------------------------------------

TCompareFtpThread::~TCompareFtpThread()
{
    // Stopped here and not only in the base class: the worker runs this class's Execute, and this
    // part of the object goes first.
    StopWorker();
}

void TCompareFtpThread::Execute()
{
    EngineError code = Compare();
    if (code == 0 && UserBreak()) code = errUserBreak;
    End(code);
}

EngineError TCompareFtpThread::Compare()
{
    TFileData local;
    // The local file is looked up and opened before the fetch, so a missing one costs no transfer.
    if (!GetFileData(DestNameXL, local)) return EngineCode(errError, errNotFound);
    std::unique_ptr<TStream> reference;
    try {
        reference = std::make_unique<TExtFileStream>(DestNameXL, fmOpenRead | fmShareDenyNone);
    } catch (const std::exception& e) {
        SetExceptionMessage(e);
        return EngineCode(errError, errOpen);
    }
    EngineError code = 0;
    const bool packed = FZipCompress || FGzipCopy;
    std::unique_ptr<TStream> stage = Fetch(packed ? DecryptInMemoryLimit : StageInMemoryLimit,
                                           packed ? QStringLiteral("gzip") : QStringLiteral("encrypt"), code);
    if (!stage) return code;
    // Restored no further than one byte past the reference's size: more is
    // a size mismatch already.
    std::unique_ptr<TStream> restored =
        CreateStaging(local.FileSize, packed ? DecryptInMemoryLimit : StageInMemoryLimit, QStringLiteral("compare"),
                      code, local.FileSize + 1);
    if (!restored) return code;
    code = Restore(*stage, *restored);
    // Asked before the code of Restore: with a local file of 500 bytes the staging ends at 501,
    // and running into that limit means different sizes, not damaged data.
    if (code != 0 && StagingOverflow(restored.get())) return EngineCode(errError, errSize);
    if (code != 0) return code;
    return CompareStreams(*reference, *restored, local.FileSize, true, true, false);
}

}  // namespace corvasta
