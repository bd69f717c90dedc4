#pragma once
// The file stream of the file layer, whose failures carry the system error
// code; the whole-file copy that raises (ECopyError) and the data copy that
// returns a code; and the creation of an empty UTF-8 text file.
//
// For the streams built on top (write streams, compression, encryption):
// - Open for reading: TExtFileStream(name, fmOpenRead | fmShareDenyNone)
//   (0x40). Create or empty: TExtFileStream(name, fmCreate) (0xFF00); add
//   fmExclusive (bit 2) to refuse an existing file. The constructor raises
//   EExtFileStreamError with ErrorCode() = the system error code.
// - Only regular files are opened (symlinks to them followed); FIFOs,
//   sockets and devices are refused with ERROR_NOT_SUPPORTED without being
//   opened, folders with ERROR_ACCESS_DENIED.
// - Read loops until the buffer is full or the file ends: fewer bytes than
//   asked always means the end of the file.
// - Write writes everything or fails; a full disk (or quota) is
//   ERROR_DISK_FULL (112).
// - The coded Read/Write overloads never raise; the TStream overrides raise
//   EReadError / EWriteError carrying the code.
// - Close() reports errors that the file system defers to the close.
#include "foundation/background_flush.h"
#include "foundation/stream.h"
#include "platform/posix_file.h"
#include "platform/sys_errors.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <optional>

namespace corvasta {

// The mode word. Opening (below fmCreate): bits 0-1 access, bits 4-6
// sharing (accepted, no effect on this system). Creating (fmCreate and
// above): always read and write; fmExclusive: the file must not exist yet.
enum : uint16_t {
    fmOpenRead = 0x0000,
    fmOpenWrite = 0x0001,
    fmOpenReadWrite = 0x0002,
    fmExclusive = 0x0004,
    fmShareCompat = 0x0000,
    fmShareExclusive = 0x0010,
    fmShareDenyWrite = 0x0020,
    fmShareDenyRead = 0x0030,
    fmShareDenyNone = 0x0040,
    fmCreate = 0xFF00,
};

// The file layer's input/output error: message and system error code.
class EExtFileStreamError : public EStreamError {
public:
    EExtFileStreamError(QString message, SysError errorCode) : EStreamError(std::move(message), errorCode) {}
};

// A failed whole-file copy (CopyFileBuffered).
class ECopyError : public EExtFileStreamError {
public:
    using EExtFileStreamError::EExtFileStreamError;
};

class TExtFileStream : public TStream {
public:
    // Rights: the permission bits of a created file (0: 0666, less the umask).
    TExtFileStream(const QString& fileName, uint16_t mode, uint32_t rights = 0);
    // Takes over a descriptor of a file already opened under fileName; the
    // stream closes it.
    struct TOpenHandle {
        int Fd = -1;
    };
    TExtFileStream(const QString& fileName, TOpenHandle handle) : fileName_(fileName), fd_(handle.Fd) {}
    ~TExtFileStream() override;
    TExtFileStream(const TExtFileStream&) = delete;
    TExtFileStream& operator=(const TExtFileStream&) = delete;

    // The name exactly as given to the constructor.
    const QString& FileName() const { return fileName_; }
    int Handle() const { return fd_; }
    // Bytes written through Handle() by a call of the system's own; every
    // write of the stream counts itself. 0, or the error with which the
    // system failed to make earlier data durable: that data is lost.
    [[nodiscard]] SysError NoteWritten(int64_t count);
    // Large files are made durable in steps while they are written; only
    // worth it where the data must reach the medium anyway, since a caller
    // that does not flush at all would wait on the disk for nothing.
    void FlushInSteps() { flushInSteps_ = true; }

    // Coded forms: 0 or the system error code; readCount / writeCount get
    // the bytes moved (-1 when nothing could be moved because of an error).
    SysError Read(void* buffer, int64_t count, int64_t& readCount);
    SysError Write(const void* buffer, int64_t count, int64_t& writeCount);

    int64_t Read(void* buffer, int64_t count) override;
    int64_t Write(const void* buffer, int64_t count) override;
    int64_t Seek(int64_t offset, TSeekOrigin origin) override;
    int64_t Size() override;
    void SetSize(int64_t newSize) override;
    // The size the open of a stream for reading saw; -1 for other streams.
    // A file read once from its start needs no second look at its size.
    int64_t OpenSize() const { return openStatus_ ? openStatus_->Size : -1; }
    // The whole status the open of a stream for reading saw; none for
    // other streams.
    const std::optional<TPosixStat>& OpenStatus() const { return openStatus_; }

    // Closes the file now; 0 or the error the close reported. Later calls
    // and the destructor do nothing.
    SysError Close();

private:
    QString fileName_;
    int fd_ = -1;
    std::optional<TPosixStat> openStatus_;
    // Bytes written since the system was last asked to start writing them.
    int64_t unqueued_ = 0;
    static constexpr int64_t WritebackBytes = 16 << 20;
    // Bytes written since the last flush was asked for; a file this large
    // is flushed in steps on the way.
    int64_t unflushed_ = 0;
    static constexpr int64_t FlushBytes = 64 << 20;
    bool flushInSteps_ = false;
    std::unique_ptr<TBackgroundFlush> flush_;
};

// Copies a whole file: data, last-write time (a time more than a day ahead
// becomes now) and attributes (attr < 0: the source's). The copy is written
// under a temporary name beside dest and replaces dest only when complete,
// so a failure leaves an existing dest as it was. A dest that is a symlink
// is replaced, never written through; an existing dest's permission bits
// are kept. Copying a file onto itself does nothing. Raises ECopyError.
void CopyFileBuffered(const QString& source, const QString& dest, int attr = -1, int bufSize = 0x40000);

// Copies the data only (through a temporary name as above) and returns 0 or
// the error code; times and attributes are not touched.
SysError CopyFileContents(const QString& source, const QString& dest, int bufSize = 0x40000);

// Creates (or empties) fileName and writes the UTF-8 byte-order mark.
// Returns 0 or the error of the creation; a failure while writing or
// closing raises EExtFileStreamError.
SysError CreateUtf8File(const QString& fileName);

}  // namespace corvasta
