/*
 * Moves the bytes of one zip entry on a worker thread: into an archive, through a check without
 * output, out to a file or stream, or against a reference. Each Execute settles its source and
 * destination, runs the data through copy, deflate, inflate or decrypt, and hands one code to
 * Finish. The local streams at the top are links put between those routines and the real
 * destination. The entry sink refuses bad data by throwing after it has set a flag, and Extract
 * reads the flags afterwards, because the routine in between reports the failure in its own terms.
 */
#include "engine/zip_threads.h"

#include "engine/copy_error_msg.h"
#include "engine/write_streams.h"
#include "engine/zip_format.h"
#include "foundation/ext_file_stream.h"
#include "foundation/file_attributes.h"
#include "foundation/file_times.h"
#include "platform/archive_bit.h"
#include "platform/posix_file.h"
#include "platform/translation.h"

#include <zlib.h>

#include <cstring>
#include <vector>

namespace corvasta {

namespace {

// Streams that only take writes keep their position as the bytes written;
// the deflate stream asks for it and puts it back.
class TWriteOnlyStream : public TStream {
public:
    int64_t Read(void*, int64_t) override { throw EReadError(QStringLiteral("write-only stream"), ERROR_INVALID_FUNCTION); }
    int64_t Seek(int64_t offset, TSeekOrigin origin) override
    {
        // Two seeks are accepted: by zero from the current position, which only asks where the
        // stream is, and to the absolute position it already has. With position_ at 500, a seek to
        // 500 returns 500 and a seek to 499 throws.
        if ((origin == TSeekOrigin::soCurrent && offset == 0) || (origin == TSeekOrigin::soBeginning && offset == position_))
            return position_;
        throw EStreamError(QStringLiteral("write-only stream"), ERROR_SEEK);
    }
    int64_t Size() override { return position_; }

protected:
    int64_t position_ = 0;
};

// Encrypts what is written into dest as one AES stream: Start writes salt
// and verifier, Finish the authentication code.
class TEncryptWriter : public TWriteOnlyStream {
public:
    // Keeps two references and a bare pointer, so all three objects must outlive the writer. A
    // null keys makes Start use the header call that takes no key set.
    TEncryptWriter(TEncryption& enc, TStream& dest, const TKeySet* keys) : enc_(enc), dest_(dest), keys_(keys) {}

    void Start()
    {
        // Has to run before the first Write, because the header bytes stand in dest ahead of the
        // encrypted data.
        if (!(keys_ ? enc_.WriteHeader(dest_, *keys_) : enc_.WriteHeader(dest_))) Fail();
    }
    int64_t Write(const void* buffer, int64_t count) override
    {
        // EncryptBlock changes the bytes in place and the caller's buffer is const, so the block
        // is encrypted in a copy. The vector keeps its capacity from one block to the next.
        buffer_.assign(static_cast<const char*>(buffer), static_cast<const char*>(buffer) + count);
        enc_.EncryptBlock(buffer_.data(), static_cast<uint32_t>(count));
        dest_.WriteBuffer(buffer_.data(), count);
        // Counts the data only: header and trailer go to dest directly. That is why WriteEntryData
        // measures the written size on the destination and not here.
        position_ += count;
        return count;
    }
    void Finish()
    {
        // Belongs after the last block; WriteEntryData calls it only when all data went through
        // without an error.
        if (!enc_.WriteTrailer(dest_)) Fail();
    }

private:
    [[noreturn]] void Fail()
    {
        throw EWriteError(enc_.LastErrorMessage(), enc_.LastErrorCode());
    }

    TEncryption& enc_;
    TStream& dest_;
    const TKeySet* keys_;
    std::vector<char> buffer_;
};

// Where the bytes of an extracted entry go: a destination, or a comparison
// with a reference, or nowhere; never more than the entry's size, so that
// forged sizes cannot fill a disk. Failures raise after the flag is set, and
// the worker turns the flag into its code.
class TEntrySink : public TWriteOnlyStream {
public:
    // Either pointer may be null. The reference wins over the destination, and with neither the
    // bytes are just counted. The limit is taken from the entry's USize.
    TEntrySink(TStream* dest, TStream* reference, int64_t limit) : dest_(dest), reference_(reference), limit_(limit) {}

    int64_t Write(const void* buffer, int64_t count) override
    {
        // An empty block (an empty entry) has no buffer to compare.
        if (count <= 0) return 0;
        // Compared by subtraction, so no sum can overflow. With a limit of 100 and 90 bytes taken,
        // a block of 10 passes, while a block of 11 raises before a single byte of it is written.
        if (count > limit_ - position_) {
            overflow_ = true;
            throw EWriteError(Tr(N_("The entry holds more data than its size")), ERROR_FILE_CORRUPT);
        }
        if (reference_) {
            compare_.resize(static_cast<size_t>(count));
            int64_t got = 0;
            try {
                // A stream may return fewer bytes than asked, so the block is collected in a loop.
                // Zero or less ends it early.
                while (got < count) {
                    const int64_t n = reference_->Read(compare_.data() + got, count - got);
                    if (n <= 0) break;
                    got += n;
                }
            } catch (const std::exception&) {
                // Set before the exception travels on, so that Extract can report a reading error
                // and not different content.
                referenceError_ = true;
                throw;
            }
            // A reference that ends early counts as different content, the same as a differing
            // byte.
            if (got < count || std::memcmp(compare_.data(), buffer, static_cast<size_t>(count)) != 0) {
                mismatch_ = true;
                throw EWriteError(Tr(N_("Different content")), ErrorInvalidData);
            }
        } else if (dest_) {
            try {
                dest_->WriteBuffer(buffer, count);
            } catch (...) {
                // Lets Extract tell a failed destination from failed decryption, since both come
                // back from the same decrypt call.
                writeError_ = true;
                throw;
            }
        }
        // Moves only once the whole block was written or matched, so a refused block is not part
        // of Count.
        position_ += count;
        return count;
    }

    int64_t Count() const { return position_; }
    bool Overflow() const { return overflow_; }
    bool Mismatch() const { return mismatch_; }
    bool ReferenceError() const { return referenceError_; }
    bool WriteError() const { return writeError_; }

    static constexpr SysError ErrorInvalidData = 13;

private:
    TStream* dest_;
    TStream* reference_;
    int64_t limit_;
    std::vector<char> compare_;
    bool overflow_ = false;
    bool mismatch_ = false;
    bool referenceError_ = false;
    bool writeError_ = false;
};

// Inflates what is written (raw deflate) into a sink, with the CRC-32 of
// the inflated bytes. Data after the end of the deflate data are ignored.
class TInflateWriter : public TWriteOnlyStream {
public:
    explicit TInflateWriter(TStream& sink) : sink_(sink), out_(0x10000)
    {
        // Negative window bits select raw deflate, without the zlib header and checksum, which is
        // the form zip uses. The 15 allows the full 32 KB window.
        if (inflateInit2(&z_, -15) != Z_OK) throw EWriteError(QStringLiteral("inflate"), ERROR_NOT_ENOUGH_MEMORY);
    }
    ~TInflateWriter() override { inflateEnd(&z_); }

    int64_t Write(const void* buffer, int64_t count) override
    {
        // Counts the compressed bytes offered, including those after the end of the deflate data,
        // so the stream feeding this writer sees its blocks taken whole.
        position_ += count;
        if (ended_) return count;
        z_.next_in = static_cast<Bytef*>(const_cast<void*>(buffer));
        z_.avail_in = static_cast<uInt>(count);
        // Output leaves in pieces of at most 64 KB, so one input block can need many rounds: data
        // that inflates to 1 MB takes at least 16.
        while (z_.avail_in > 0 && !ended_) {
            z_.next_out = out_.data();
            z_.avail_out = static_cast<uInt>(out_.size());
            const int rc = inflate(&z_, Z_NO_FLUSH);
            // Z_BUF_ERROR is not damage: zlib uses it to say that no progress was possible with
            // the buffers it had.
            if (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR) {
                damaged_ = true;
                throw EWriteError(QString::fromLatin1(z_.msg ? z_.msg : "inflate"), ERROR_FILE_CORRUPT);
            }
            const auto produced = static_cast<int64_t>(out_.size() - z_.avail_out);
            if (produced > 0) {
                // Starts from 0 and runs on across the blocks, so after the last piece it is the
                // CRC-32 of the whole inflated entry.
                crc_ = static_cast<uint32_t>(crc32_z(crc_, out_.data(), static_cast<z_size_t>(produced)));
                sink_.WriteBuffer(out_.data(), produced);
            }
            // Set after the last piece went to the sink, as the final inflate call can return data
            // together with the end mark.
            if (rc == Z_STREAM_END) ended_ = true;
            // Without this exit a call that neither takes input nor gives output would be repeated
            // for ever, because avail_in stays above zero.
            if (rc == Z_BUF_ERROR && produced == 0) break;
        }
        return count;
    }

    bool Ended() const { return ended_; }
    bool Damaged() const { return damaged_; }
    uint32_t Crc() const { return crc_; }

private:
    TStream& sink_;
    z_stream z_{};
    TUnsetBytes out_;
    uint32_t crc_ = 0;
    bool ended_ = false;
    bool damaged_ = false;
};

}  // namespace

// ---------------------------------------------------------------------------

TZipThread::TZipThread(const QString& ASourceName, const QString& ADestName, bool ASpeedLimit, int ABufSize,
                       TThreadPriority APriority)
    : TCopyThread(ASourceName, ADestName, ABufSize, APriority), FSpeedLimit(ASpeedLimit)
{
    FErrFlag = errActZip;
}

// ---------------------------------------------------------------------------

TZipWriteThread::TZipWriteThread(const QString& AFileName, std::shared_ptr<TEncryption> AEncryption,
                                 TStream* ZStream, bool ACompress, int64_t ExpectedSize, bool ASpeedLimit,
                                 int ABufSize, TThreadPriority APriority)
    : TZipThread(AFileName, QString(), ASpeedLimit, ABufSize, APriority), zstream_(ZStream), expected_(ExpectedSize)
{
    FCrypting = std::move(AEncryption);
    // A password turns deflate on whatever the caller asked for, in line with the encrypted branch
    // of WriteEntryData, which deflates any source that is not empty.
    FCompress = ACompress || FCrypting;
}

TZipWriteThread::TZipWriteThread(TStream* ASource, std::shared_ptr<TEncryption> AEncryption, TStream* ZStream,
                                 bool ACompress, bool ASpeedLimit, int ABufSize, TThreadPriority APriority)
    : TZipThread(QString(), QString(), ASpeedLimit, ABufSize, APriority), source_(ASource), zstream_(ZStream)
{
    FCrypting = std::move(AEncryption);
    FCompress = ACompress || FCrypting;
}

TZipWriteThread::~TZipWriteThread()
{
    // The worker runs this class's Execute and uses its members, so it must have ended before they
    // are destroyed. The keys are wiped after that, when nothing reads them any more.
    StopWorker();
    keys_.Wipe();
}

bool TZipWriteThread::TakeOwnKeys()
{
    // Without a password there is nothing to take, and a repeated call must not use up a second
    // key set.
    if (!FCrypting || ownKeys_) return true;
    // On failure the message is copied from the archive's object, and whatever part of the key set
    // had arrived is wiped.
    if (!FCrypting->TakeKeySet(keys_)) {
        FSysErrMsg = FCrypting->LastErrorMessage();
        keys_.Wipe();
        return false;
    }
    // Only ever started from the key set: it needs no password.
    FCrypting = std::make_shared<TEncryption>(QByteArray(), FCrypting->KeyMode(), 0x1000);
    // From here on WriteEntryData passes keys_ to the writer instead of letting the encryption
    // object supply the header's keys.
    ownKeys_ = true;
    return true;
}

void TZipWriteThread::Execute()
{
    EngineError code = 0;
    TStream* source = source_;
    int64_t size = 0;
    if (!SourceName().isEmpty()) {
        code = OpenSource();
        source = sSource;
        // The announced size counts when there is one; a negative expected_ means none. If the
        // file has grown since, the size check after the copy catches it.
        if (code == 0) size = expected_ >= 0 ? expected_ : SourceFileData.FileSize;
    } else if (!source_) {
        code = EngineCode(errError, errStream);
    } else {
        try {
            size = source_->Size() - source_->Position();
        } catch (const std::exception& e) {
            SetExceptionMessage(e);
            code = EngineCode(errError, errRead);
        }
    }
    if (code == 0) {
        if (zstream_) {
            code = WriteEntryData(*source, size);
        } else {
            DoProgress(acPrepare, -size, false);
            // With no destination the source is only read, which gives its CRC-32 and length.
            code = CopyStream(*source, nullptr, size, false);
        }
    }
    // A file that changed while it was read: its entry would not hold what
    // its header says.
    if (code == 0 && !SourceName().isEmpty()) {
        // Stays -1 when the size cannot be read, so that case fails the comparison below as a
        // changed file.
        int64_t now = -1;
        try {
            now = source->Size();
        } catch (const std::exception&) {
        }
        // Both tests are needed. If 100 bytes were announced and read but the file has 130 by now,
        // UTotal equals size and only the first test notices.
        if (now != UTotal || UTotal != size) {
            FSysErrMsg = Tr("The file changed while it was added");
            code = EngineCode(errError, errRead);
        }
    }
    Finish(code);
}

EngineError TZipWriteThread::WriteEntryData(TStream& source, int64_t size)
{
    TStream& dest = *zstream_;
    int64_t start = 0;
    try {
        // CTotal is a difference of positions, so it holds whatever was written for the entry,
        // salt, verifier and authentication code included. From 1000 to 1450 it is 450.
        start = dest.Position();
    } catch (const std::exception& e) {
        return errError | WriteFailure(e);
    }
    EngineError code = 0;
    if (FCrypting) {
        TEncryptWriter writer(*FCrypting, dest, ownKeys_ ? &keys_ : nullptr);
        // Salt, keys and code come from the password object: when it fails
        // without a stream behind it, encryption failed.
        const auto cryptFailure = [&](const std::exception& e) -> EngineError {
            if (FCrypting->LastErrorCode() == 0) {
                SetExceptionMessage(e);
                return EngineCode(errError, errEncrypt);
            }
            return errError | WriteFailure(e);
        };
        try {
            writer.Start();
        } catch (const std::exception& e) {
            code = cryptFailure(e);
        }
        // The header was the only use of the key set, so it is wiped at once, also when Start
        // failed. The destructor covers a worker that never got this far.
        if (ownKeys_) keys_.Wipe();
        if (code == 0) {
            // An empty source is not deflated, because AddFileCore announces an empty encrypted
            // entry as stored and even empty deflate data would take some bytes.
            if (size > 0) {
                DoProgress(acCompress, -size, false);
                code = CompressStream(source, writer, FSpeedLimit);
            } else {
                DoProgress(acEncrypt, -size, false);
                code = CopyStream(source, &writer, size, FSpeedLimit);
            }
        }
        // The trailer may only close a complete data stream, so it is left out after any error.
        if (code == 0) {
            try {
                writer.Finish();
            } catch (const std::exception& e) {
                code = cryptFailure(e);
            }
        }
    } else if (size > 0 && FCompress) {
        DoProgress(acCompress, -size, false);
        code = CompressStream(source, dest, FSpeedLimit);
    } else {
        DoProgress(acCopy, -size, false);
        code = CopyStream(source, &dest, size, FSpeedLimit);
    }
    try {
        CTotal = dest.Position() - start;
    } catch (const std::exception&) {
    }
    return code;
}

// ---------------------------------------------------------------------------

TZipVerifyThread::TZipVerifyThread(std::shared_ptr<TEncryption> AEncryption, uint32_t ACrc, TStream* ZStream,
                                   int64_t ALength, int64_t USize, bool ACompress, bool ASpeedLimit, int ABufSize,
                                   TThreadPriority APriority)
    : TZipThread(QString(), QString(), ASpeedLimit, ABufSize, APriority),
      zstream_(ZStream),
      expectedCrc_(ACrc),
      FLength(ALength),
      FSize(USize)
{
    FCrypting = std::move(AEncryption);
    FCompress = ACompress;
}

TZipVerifyThread::~TZipVerifyThread()
{
    StopWorker();
}

void TZipVerifyThread::Execute()
{
    EngineError code = 0;
    if (!zstream_) {
        code = EngineCode(errError, errStream);
    } else if (FCrypting) {
        DoProgress(acVerify, -FLength, false);
        // On this branch the authentication code decides alone: neither expectedCrc_ nor FSize is
        // compared.
        const TOpResult r = FCrypting->DecryptStreamEx(*zstream_, nullptr, FLength, FSpeedLimit, CancelQuery());
        if (r == orUserBreak) code = errUserBreak;
        else if (r != orOk) {
            FSysErrMsg = FCrypting->LastErrorMessage();
            code = EngineCode(errError, errVerify);
        }
    } else {
        DoProgress(acVerify, -FSize, false);
        code = FCompress ? DecompressStream(*zstream_, nullptr, FLength, FSpeedLimit)
                         : CopyStream(*zstream_, nullptr, FLength, FSpeedLimit);
        // An error of the read itself keeps its own code; only a complete pass is judged by CRC-32
        // and length.
        if (code == 0 && (FCrc != expectedCrc_ || UTotal != FSize)) code = EngineCode(errError, errVerify);
    }
    Finish(code);
}

// ---------------------------------------------------------------------------

TZipReadThread::TZipReadThread(TStream* ZStream, const QString& AFileName, std::shared_ptr<TEncryption> AEncryption,
                               const TZipFileInfo& AZipInfo, int ABufSize, TThreadPriority APriority)
    : TZipThread(QString(), AFileName, true, ABufSize, APriority), zstream_(ZStream), FZipInfo(AZipInfo)
{
    FCrypting = std::move(AEncryption);
}

TZipReadThread::TZipReadThread(TStream* ZStream, TStream* ADest, std::shared_ptr<TEncryption> AEncryption,
                               const TZipFileInfo& AZipInfo, int ABufSize, TThreadPriority APriority)
    : TZipThread(QString(), QString(), true, ABufSize, APriority),
      zstream_(ZStream),
      destStream_(ADest),
      FZipInfo(AZipInfo)
{
    FCrypting = std::move(AEncryption);
}

TZipReadThread::TZipReadThread(TStream* ZStream, TStream* ADest, int ABufSize, TThreadPriority APriority)
    : TZipThread(QString(), QString(), true, ABufSize, APriority), zstream_(ZStream), destStream_(ADest),
      RdLocalHeader(true)
{
}

TZipReadThread::~TZipReadThread()
{
    StopWorker();
}

void TZipReadThread::Execute()
{
    EngineError code = 0;
    TStream* dest = destStream_;
    if (!zstream_) {
        code = EngineCode(errError, errStream);
    } else if (!DestName().isEmpty()) {
        FOverwrite = true;  // an existing file is replaced, but only by a complete extraction
        code = CreateDest();
        dest = sDest;
    } else if (!destStream_) {
        code = EngineCode(errError, errStream);
    }
    if (code == 0 && RdLocalHeader && !ReadZipLocalHeader(*zstream_, FZipInfo)) code = EngineCode(errError, errRead);
    if (code == 0) {
        // Built after the local header was read, because with RdLocalHeader the limit in
        // FZipInfo.USize is known only then.
        TEntrySink sink(dest, nullptr, FZipInfo.USize);
        code = Extract(sink);
    }
    // Runs only for verified data, since Extract returns 0 after its size and check value tests. A
    // destination stream gets no stamp.
    if (code == 0 && stamp_ && !DestName().isEmpty()) code = StampAndClose();
    Finish(code);
}

EngineError TZipReadThread::StampAndClose()
{
    auto* out = dynamic_cast<TWriteFileStream*>(sDest);
    // Another kind of stream has no handle to stamp; the extraction still counts as good and
    // Stamped stays false.
    if (!out) return 0;
    const int fd = out->Handle();
    // An entry without a valid time (stored as 0xFFFFFFFF when there was
    // none) keeps the time of its extraction.
    FILETIME valid = 0;
    // The exact file time wins over the DOS time when it is not zero. The time is set before the
    // archive mark, because the mark records it.
    if (stampModTime_ != 0) timeError_ = PosixSetTimesFd(fd, std::nullopt, FileTimeToUnixNs(stampModTime_));
    else if (DosDateTimeToFileTime(stampTime_, valid)) timeError_ = SetFileDateFd(fd, stampTime_);
    // The file is new: it has no archive mark, so the bit reads set. The
    // mark records the file's time, size and inode, which its rename keeps.
    if (!(stampAttr_ & faArchive)) attrError_ = ClearArchiveBit(WrittenDestName(), false);
    // Applied only when the owner lacks read or write permission: 0444 & 0600 gives 0400, so that
    // mode is set, while 0755 gives 0600 and is left out.
    if (attrError_ == 0 && stampMode_ && (*stampMode_ & 0600) != 0600) attrError_ = PosixChmodFd(fd, *stampMode_);
    // Takes the write bits off the mode the file has by now, after any mode set just above: 0644
    // becomes 0444.
    if (attrError_ == 0 && (stampAttr_ & faReadOnly)) {
        TPosixStat st;
        attrError_ = PosixStatFd(fd, st);
        if (attrError_ == 0) attrError_ = PosixChmodFd(fd, st.Mode & 07777 & ~0222u);
    }
    stamped_ = true;
    if (const SysError err = out->Close()) {
        SetSysError(err);
        return EngineCode(errError, err == ERROR_DISK_FULL ? errDiskFull : errWrite);
    }
    return 0;
}

EngineError TZipReadThread::Extract(TStream& sinkStream)
{
    // Both Execute methods pass a TEntrySink. Any other stream type here would make this unchecked
    // cast undefined behaviour.
    auto& sink = static_cast<TEntrySink&>(sinkStream);
    const TZipFileInfo& z = FZipInfo;
    // What a sink failure means, when a stage reported it as a write error.
    const auto sinkCode = [&](EngineError code) -> EngineError {
        if (sink.Mismatch()) return EngineCode(errError, errContent);
        if (sink.ReferenceError()) return EngineCode(errError, errRead);
        if (sink.Overflow()) return EngineCode(errError, errRead);
        return code;
    };
    if (z.CSize < 0 || z.USize < 0) return EngineCode(errError, errRead);
    EngineError code = 0;
    if ((z.Flag & zfEncrypted) == 0) {
        if (z.Method != zmStored && z.Method != zmDeflated) return EngineCode(errError, errFormat);
        // Stored data are the content itself, so both sizes must agree. An entry with 120 stored
        // and 100 plain bytes is refused before any reading.
        if (z.Method == zmStored && z.CSize != z.USize) {
            FSysErrMsg = Tr("The sizes of a stored entry differ");
            return EngineCode(errError, errRead);
        }
        DoProgress(acUnCompress, -z.USize, false);
        code = z.Method == zmDeflated ? DecompressStream(*zstream_, &sink, z.CSize, FSpeedLimit)
                                      : CopyStream(*zstream_, &sink, z.CSize, FSpeedLimit);
        code = sinkCode(code);
        // The sink stops surplus data; the count catches missing data, and the CRC-32 changed data
        // of the right length.
        if (code == 0 && (sink.Count() != z.USize || FCrc != z.Crc)) code = EngineCode(errError, errRead);
        return code;
    }
    if (!FCrypting || z.Method != zmAes) return EngineCode(errError, errDecrypt);
    if (z.AesMethod != zmStored && z.AesMethod != zmDeflated) return EngineCode(errError, errFormat);
    FCrypting->SetKeyMode(z.KeyMode);
    DoProgress(acDecrypt, -z.CSize, false);
    std::unique_ptr<TInflateWriter> inflater;
    try {
        if (z.AesMethod == zmDeflated) inflater = std::make_unique<TInflateWriter>(sink);
    } catch (const std::exception& e) {
        SetExceptionMessage(e);
        return EngineCode(errError, errDecrypt);
    }
    // Decrypted blocks go through the inflater into the sink, or straight into the sink when the
    // entry was stored before encryption.
    TStream& target = inflater ? static_cast<TStream&>(*inflater) : sink;
    const TOpResult r = FCrypting->DecryptStreamEx(*zstream_, &target, z.CSize, FSpeedLimit, CancelQuery());
    if (r == orUserBreak) return errUserBreak;
    if (r != orOk) {
        // Asked first, so that a full disk or failed destination is not taken for a wrong password
        // or damaged data.
        if (sink.WriteError()) {
            SysError sys = FCrypting->LastErrorCode();
            FSysErrMsg = FCrypting->LastErrorMessage();
            return EngineCode(errError, sys == ERROR_DISK_FULL ? errDiskFull : errWrite);
        }
        const EngineError special = sinkCode(0);
        // An overflow is left to errDecrypt here, unlike the plain branch, where sinkCode reports
        // it as errRead.
        if (special != 0 && !sink.Overflow()) return special;
        if (!FCrypting->LastErrorMessage().isEmpty()) FSysErrMsg = FCrypting->LastErrorMessage();
        return EngineCode(errError, errDecrypt);
    }
    // The decryption can succeed on data whose deflate stream has no end; such an entry is
    // incomplete.
    if (inflater && !inflater->Ended()) return EngineCode(errError, errDecrypt);
    const uint32_t crc = inflater ? inflater->Crc() : 0;
    if (sink.Count() != z.USize) return EngineCode(errError, errRead);
    // AE-1 keeps the CRC-32 as a second check; AE-2 has 0 there.
    if (z.AesVersion == 1 && inflater && crc != z.Crc) return EngineCode(errError, errRead);
    UTotal = sink.Count();
    return 0;
}

// ---------------------------------------------------------------------------

TZipCompareThread::~TZipCompareThread()
{
    // Needed besides the one in the base class: once this body is left the object is only a
    // TZipReadThread, and the worker runs this class's Execute.
    StopWorker();
}

void TZipCompareThread::Execute()
{
    EngineError code = 0;
    std::unique_ptr<TStream> owned;
    TStream* reference = destStream_;
    if (!zstream_) {
        code = EngineCode(errError, errStream);
    } else if (!DestName().isEmpty()) {
        // Checked apart from the opening, so a missing reference and one that cannot be opened get
        // different codes.
        if (!FileExists(DestNameXL, false)) {
            code = EngineCode(errError, errNotFound);
        } else {
            try {
                owned = std::make_unique<TExtFileStream>(DestNameXL, fmOpenRead | fmShareDenyNone);
                reference = owned.get();
            } catch (const std::exception& e) {
                SetExceptionMessage(e);
                code = EngineCode(errError, errOpen);
            }
        }
    } else if (!destStream_) {
        code = EngineCode(errError, errStream);
    }
    if (code == 0 && RdLocalHeader && !ReadZipLocalHeader(*zstream_, FZipInfo)) code = EngineCode(errError, errRead);
    if (code == 0) {
        try {
            // The sink reads no further than the entry's data, so only this test notices a longer
            // reference. It also saves reading the entry when the sizes differ. A stream is
            // compared from its start, wherever it stood.
            if (reference->Size() != FZipInfo.USize) code = EngineCode(errError, errSize);
            else reference->SetPosition(0);
        } catch (const std::exception& e) {
            SetExceptionMessage(e);
            code = EngineCode(errError, errRead);
        }
    }
    if (code == 0) {
        TEntrySink sink(nullptr, reference, FZipInfo.USize);
        code = Extract(sink);
    }
    // Closes the reference file before Finish reports the end.
    owned.reset();
    Finish(code);
}

}  // namespace corvasta
