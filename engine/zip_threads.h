#pragma once
// The workers that move the data of one zip entry: writing it into an
// archive (or a staging stream, or nowhere for a CRC pass), reading it back
// to verify it, extracting it, and comparing it with a file. Every code they
// end with carries the zip action (0x4000).
//
// Data flow without staging: an encrypted entry is deflated straight into
// the AES stream that writes the archive, and read back by decrypting
// straight into the inflater; a comparison checks the extracted bytes
// against the reference as they come. So no entry needs memory or a staging
// file in proportion to its size, and the authentication code of an AES
// entry decides before anything is put in place: an extraction writes a
// temporary file beside its destination and renames it only when CRC-32 or
// authentication code, and the size, are right.
#include "engine/copy_thread.h"
#include "engine/zip_archive_files.h"

#include <memory>
#include <optional>
#include <vector>

namespace corvasta {

// Common base of the zip workers: zip action, speed-limit request.
class TZipThread : public TCopyThread {
public:
    TZipThread(const QString& ASourceName, const QString& ADestName, bool ASpeedLimit, int ABufSize,
               TThreadPriority APriority);

    // Keeps a stream the worker uses alive as long as the worker: an owner
    // that gives up on a stalled worker may not free what it still reads.
    void HoldStream(std::shared_ptr<TStream> stream) { held_.push_back(std::move(stream)); }

protected:
    bool FSpeedLimit;

private:
    std::vector<std::shared_ptr<TStream>> held_;
};

// Writes the data of one entry at the current position of ZStream (none:
// only reads the source for its CRC-32 and size). With a password object
// the data are deflated (unless empty) and encrypted as one AES stream; else
// deflated when ACompress, or stored. ExpectedSize is the size the entry was
// announced with; a source that reads to a different length (it changed
// while being added) ends with 0x104.
class TZipWriteThread : public TZipThread {
public:
    TZipWriteThread(const QString& AFileName, std::shared_ptr<TEncryption> AEncryption, TStream* ZStream,
                    bool ACompress, int64_t ExpectedSize, bool ASpeedLimit, int ABufSize,
                    TThreadPriority APriority = tpNormal);
    // Source: the rest of ASource from its position (not owned).
    TZipWriteThread(TStream* ASource, std::shared_ptr<TEncryption> AEncryption, TStream* ZStream, bool ACompress,
                    bool ASpeedLimit, int ABufSize, TThreadPriority APriority = tpNormal);
    ~TZipWriteThread() override;

    // Called before Start, on the owner's thread: the worker encrypts with a
    // password object of its own, started from the next key set of the
    // archive's (the same bytes the archive's object would write). A worker
    // the owner gives up on then never shares that object with the entries
    // after it. False, with the encryption's message in SysErrorMsg, when no
    // key set could be had.
    bool TakeOwnKeys();

protected:
    void Execute() override;

private:
    EngineError WriteEntryData(TStream& source, int64_t size);

    TStream* source_ = nullptr;
    TStream* zstream_;
    int64_t expected_ = -1;
    bool ownKeys_ = false;
    TKeySet keys_;
};

// Reads ALength bytes of entry data from ZStream's position without
// writing them and checks them: the authentication code of an AES entry, or
// size and CRC-32 (ACrc) of a plain one. 0x10C when they are wrong.
class TZipVerifyThread : public TZipThread {
public:
    TZipVerifyThread(std::shared_ptr<TEncryption> AEncryption, uint32_t ACrc, TStream* ZStream, int64_t ALength,
                     int64_t USize, bool ACompress, bool ASpeedLimit, int ABufSize,
                     TThreadPriority APriority = tpNormal);
    ~TZipVerifyThread() override;

protected:
    void Execute() override;

private:
    TStream* zstream_;
    uint32_t expectedCrc_;
    int64_t FLength;
    int64_t FSize;
};

// Extracts one entry from ZStream (at its first data byte, or at its local
// header with RdLocalHeader) into a new file or into a stream.
class TZipReadThread : public TZipThread {
public:
    // Into the file AFileName: written under a temporary name beside it and
    // put in place (replacing an existing file) only when complete and right.
    TZipReadThread(TStream* ZStream, const QString& AFileName, std::shared_ptr<TEncryption> AEncryption,
                   const TZipFileInfo& AZipInfo, int ABufSize, TThreadPriority APriority = tpNormal);
    TZipReadThread(TStream* ZStream, TStream* ADest, std::shared_ptr<TEncryption> AEncryption,
                   const TZipFileInfo& AZipInfo, int ABufSize, TThreadPriority APriority = tpNormal);
    // No password object; the local header is read from ZStream first.
    TZipReadThread(TStream* ZStream, TStream* ADest, int ABufSize, TThreadPriority APriority = tpNormal);
    ~TZipReadThread() override;

    // Called before Start, for an extraction into a file: the file gets the
    // entry's time (ModTime, a file time in UTC, where the entry has one;
    // else the DOS time of local time; none when that is not a valid one)
    // and attributes while it is still open under its temporary name,
    // here on the worker rather than by the owner once it took its name.
    // Their failures are no failure of the extraction: the file is put in
    // place, and TimeError and AttrError tell them once Done.
    void SetEntryStamp(int32_t DosTime, uint32_t Attr, int64_t ModTime = 0)
    {
        stampTime_ = DosTime;
        stampModTime_ = ModTime;
        stampAttr_ = Attr;
        stamp_ = true;
    }
    // The permission bits of an entry made on Unix, which the file gets
    // once its data are in: it is written as its owner's to read and write
    // (SetDestMode), and an entry the archive marks read-only would keep
    // that otherwise.
    void SetEntryMode(uint32_t Mode) { stampMode_ = Mode & 0777; }
    bool Stamped() const { return stamped_; }
    SysError TimeError() const { return timeError_; }
    SysError AttrError() const { return attrError_; }

protected:
    void Execute() override;
    // The entry's data into dest: sizes, CRC-32 or authentication code
    // checked; 0x104 for damaged data, 0x10B for failed decryption.
    EngineError Extract(TStream& dest);
    // Time and attributes of the extracted file, then its close, whose
    // failure (data the file system could not keep) fails the extraction.
    EngineError StampAndClose();

    TStream* zstream_;
    TStream* destStream_ = nullptr;
    TZipFileInfo FZipInfo;
    bool RdLocalHeader = false;

private:
    bool stamp_ = false;
    bool stamped_ = false;
    int32_t stampTime_ = 0;
    int64_t stampModTime_ = 0;
    std::optional<uint32_t> stampMode_;
    uint32_t stampAttr_ = 0;
    SysError timeError_ = 0;
    SysError attrError_ = 0;
};

// Compares the data of one entry with a reference file or stream: 0x10E
// reference missing, 0x102 unreadable, 0x115 size, 0x11E content.
class TZipCompareThread : public TZipReadThread {
public:
    using TZipReadThread::TZipReadThread;
    ~TZipCompareThread() override;

protected:
    void Execute() override;
};

}  // namespace corvasta
