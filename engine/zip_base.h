#pragma once
// What the zip writer and the zip reader share: the open archive file, the
// password object and AES record template, the list of entries, and the way
// a worker runs while the calling thread stays responsive. Also the stream
// that reads the files of a split archive as one.
#include "engine/copy_thread.h"
#include "engine/write_streams.h"
#include "engine/zip_format.h"
#include "foundation/ext_file_stream.h"
#include "platform/thread_priority.h"

#include <QString>

#include <memory>
#include <mutex>
#include <vector>

namespace corvasta {

class TZipThread;

// A stream of the writer or reader as a worker sees it. Once the owner has
// given the worker up and closed the gate, every use fails, so nothing the
// worker does afterwards reaches the stream behind it: a use in progress
// ends before Close returns, later ones raise. The worker holds the gate,
// so the gate lives as long as the worker, however late that returns; the
// stream behind it stays the owner's, or, handed over, is freed by Close.
class TWorkerGate : public TStream {
public:
    explicit TWorkerGate(TStream& inner) : inner_(&inner) {}
    explicit TWorkerGate(std::unique_ptr<TStream> owned) : inner_(owned.get()), owned_(std::move(owned)) {}

    int64_t Read(void* buffer, int64_t count) override;
    int64_t Write(const void* buffer, int64_t count) override;
    int64_t Seek(int64_t offset, TSeekOrigin origin) override;
    int64_t Size() override;
    void SetSize(int64_t newSize) override;

    void Close();
    bool Closed();

private:
    TStream& Inner();  // under the lock; raises once closed

    std::mutex mutex_;
    TStream* inner_;
    std::unique_ptr<TStream> owned_;
};

// The files of an archive (segments 0 .. last, the last one under the
// archive's own name) read as one stream that starts at a segment and an
// offset in it. Further segments are opened as reading reaches them.
// With an end given, nothing at or beyond it is readable (the entry data of
// an archive end where its central directory begins).
class TZipSegmentStream : public TStream {
public:
    TZipSegmentStream(const QString& archiveName, int lastSegment);

    // Starts at offset in segment; 0, 36 (segment missing) or 4 (offset
    // beyond its end).
    int Open(int segment, int64_t offset);
    // Nothing from (segment, offset) on can be read.
    void SetEnd(int segment, int64_t offset);
    // Opens what is needed so that count more bytes can be read from the
    // current position: 0, 36 (a segment missing) or 4 (the data end first).
    int Require(int64_t count);

    int64_t Read(void* buffer, int64_t count) override;
    int64_t Write(const void* buffer, int64_t count) override;
    // Positions count from the starting point; only places already opened.
    int64_t Seek(int64_t offset, TSeekOrigin origin) override;
    // The bytes of the segments opened so far, from the starting point.
    int64_t Size() override;

private:
    struct Part {
        std::unique_ptr<TExtFileStream> file;
        int64_t begin = 0;   // logical position of the first usable byte
        int64_t first = 0;   // offset of that byte in the file
        int64_t length = 0;  // usable bytes
    };
    int OpenNext();
    QString SegmentFile(int segment) const;

    QString archive_;
    int last_;
    int endSegment_ = -1;
    int64_t endOffset_ = -1;
    int nextSegment_ = 0;
    std::vector<Part> parts_;
    int64_t position_ = 0;
};

class TZip {
public:
    virtual ~TZip();
    TZip(const TZip&) = delete;
    TZip& operator=(const TZip&) = delete;

    // A non-empty password makes the archive's password object (key mode
    // 1-3, or 0: by the password's length) and puts its key strength into
    // the AES template; an empty one clears it.
    void InitEncryption(const QByteArray& Password, int AKeyMode);
    // Copies SLength bytes from this archive's file position to AZip's.
    void CopyToZip(TZip& AZip, int64_t SLength);

    TFileProgressEvent OnProgress;
    TTimeOutEvent OnTimeout;
    bool ErrorFlag() const { return FErrorFlag; }
    bool IsEmpty() const { return FileList.empty(); }
    bool IsTemp() const { return FIsTemp; }
    void SetIsTemp(bool v) { FIsTemp = v; }
    int64_t FilePosition();
    void SetFilePosition(int64_t position);
    int NumberOfSegments() const { return FNumSeg; }
    TThreadPriority ThreadPriority() const { return FPriority; }
    void SetThreadPriority(TThreadPriority p) { FPriority = p; }
    int BufferSize() const { return FBufferSize; }
    bool Encrypted() const { return FEncrypt; }
    const QString& ZipName() const { return ZName; }
    // The password object (salts can be fixed through it for tests).
    std::shared_ptr<TEncryption> Encryption() const { return FEncryption; }

    // The entries in their order: name and record.
    int Count() const { return static_cast<int>(FileList.size()); }
    const QString& EntryName(int index) const { return FileList[static_cast<size_t>(index)].Name; }
    const TPkHeader& Entry(int index) const { return *FileList[static_cast<size_t>(index)].Header; }

protected:
    TZip(const QString& ZipName, const QByteArray& Password, int AKeyMode, int ABufSize);

    struct TListItem {
        QString Name;
        std::unique_ptr<TPkHeader> Header;
    };
    struct TWorkResult {
        EngineError Code = 0;
        QString SysErrorMsg;
        int64_t UTotal = 0;
        int64_t CTotal = 0;
        uint32_t Crc = 0;
    };

    // Runs the worker to its end while this thread keeps processing its
    // events; asks OnTimeout between checks (a worker given up on is
    // abandoned and the result is 0x111).
    TWorkResult RunWorker(std::unique_ptr<TCopyThread> worker);
    // The same for a worker that reaches the owner's streams only through
    // gates (it holds them from here on): a worker given up on has its
    // gates closed before this returns, so the owner may go on with those
    // streams, cut them back or free them.
    TWorkResult RunWorker(std::unique_ptr<TZipThread> worker, const std::vector<std::shared_ptr<TWorkerGate>>& gates);
    // Copies length bytes between two streams on a copy thread, reporting
    // (acCopy, bytes) through OnProgress; the engine number or 0. Asks
    // OnTimeout between checks: a copy given up on ends with 17 (time-out),
    // and from then on it reaches neither stream (a read or write in
    // progress ends first). With the source handed over as shared, the copy
    // keeps it alive instead, and the owner does not wait for a read in
    // progress (a stalled source).
    int CopyData(TStream& source, TStream& dest, int64_t length, bool speedLimit, QString& message);
    int CopyData(const std::shared_ptr<TStream>& source, TStream& dest, int64_t length, bool speedLimit,
                 QString& message);
    // One pass over the calling thread's pending events.
    static void ProcessEvents();
    // Leaves the worker with the caller when it ended; null when it was
    // given up on.
    TWorkResult RunWorkerGated(std::unique_ptr<TCopyThread>& worker,
                               const std::vector<std::shared_ptr<TWorkerGate>>& gates);
    int CopyDataGated(std::shared_ptr<TStream> heldSource, TStream* ownSource, TStream& dest, int64_t length,
                      bool speedLimit, QString& message);
    // The open archive file; raises when there is none (after a failed
    // segment switch or a close).
    TZipStream& Archive();
    void ClearFileList();

    int FBufferSize;
    bool FIsTemp = false;
    bool FEncrypt = false;
    bool FEncNames = false;
    bool FErrorFlag = false;
    std::shared_ptr<TEncryption> FEncryption;
    TPKExtraEncField PkExtraCrypt;
    std::unique_ptr<TZipStream> FStream;
    TThreadPriority FPriority = tpNormal;
    QString fZipTmpDir;
    QString FBaseDir;
    QString ZName;
    int FNumSeg = 1;
    int FCurSeg = 0;
    std::vector<TListItem> FileList;
    bool FCanceled = false;
    // The running worker or copy, for pause and cancel requests meanwhile.
    TCopyThread* ZipThread = nullptr;
    TCopyStreamThread* CopyThread = nullptr;
};

}  // namespace corvasta
