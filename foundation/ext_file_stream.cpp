/*
 * Reads and writes files through Linux descriptors, and copies whole files so that the destination
 * changes only at the end. In the stream the coded Read and Write do the work; the TStream
 * overrides call them and turn a code into an exception. Write reports its bytes to NoteWritten,
 * which paces write-back and background flushes. Both copy functions take one path: SameFile, a
 * TTempCopy beside the destination, CopyData, close, Commit. Leaving it early destroys the
 * TTempCopy, which removes the unfinished file.
 */
#include "foundation/ext_file_stream.h"

#include "foundation/file_attributes.h"
#include "foundation/file_times.h"
#include "foundation/path_names.h"
#include "foundation/safe_format.h"
#include "foundation/system_errors.h"
#include "platform/posix_file.h"
#include "platform/translation.h"

#include <fcntl.h>
#include <unistd.h>

#include <vector>

namespace corvasta {

namespace {

QString ErrorText(SysError code)
{
    if (auto text = SysErrorText(code)) return *text;
    return SystemErrorMessage(code);
}

// Callers pass patterns marked with N_, which are translated here. It never returns, so the
// failing cases in CopyFileBuffered need no break.
[[noreturn]] void RaiseCopyError(const char* pattern, const QString& name, SysError code)
{
    throw ECopyError(SafeFormat(Tr(pattern), name), code);
}

// A file being written under a temporary name beside its destination; it
// is removed again unless Commit() put it in place.
class TTempCopy {
public:
    // What is undone depends on how far the copy got: before CloseFile the descriptor and the
    // name, after it only the name, after a successful Commit nothing.
    ~TTempCopy()
    {
        if (fd_ >= 0) PosixClose(fd_);
        if (!path_.isEmpty()) PosixUnlink(path_);
    }

    SysError Create(const QString& dest)
    {
        const QString dir = ExtractFileDir(dest);
        TPosixStat old;
        // Links are not followed here: a symlink at dest is neither refused as a folder nor gives
        // its mode to the copy, and Commit later replaces the link itself.
        const bool exists = PosixStat(dest, false, old) == ERROR_SUCCESS;
        if (exists && old.IsDirectory()) return ERROR_ACCESS_DENIED;
        if (const SysError err = PosixCreateTempFile(dir, ExtractFileName(dest), fd_, path_)) return err;
        // A replaced file keeps its permissions (a private file stays private).
        if (exists && old.IsRegular()) PosixChmodFd(fd_, old.Mode & 0777);
        return ERROR_SUCCESS;
    }

    int Fd() const { return fd_; }
    const QString& Path() const { return path_; }

    SysError CloseFile()
    {
        // The descriptor is forgotten even when the close fails: Linux releases it anyway, and a
        // second close could hit another file given the same number.
        const SysError err = PosixClose(fd_);
        fd_ = -1;
        return err;
    }

    SysError Commit(const QString& dest)
    {
        const SysError err = PosixRenameReplace(path_, dest);
        if (err == ERROR_SUCCESS) path_.clear();
        return err;
    }

private:
    int fd_ = -1;
    QString path_;
};

// Equal names match without a look at the disk. Otherwise links are followed, so a dest that is a
// symlink to the source counts as the source. If either cannot be read, as with a dest yet to be
// made, they count as different.
bool SameFile(const QString& a, const QString& b)
{
    if (a == b) return true;
    TPosixStat sa, sb;
    return PosixStat(a, true, sa) == ERROR_SUCCESS && PosixStat(b, true, sb) == ERROR_SUCCESS && sa.SameFileAs(sb);
}

enum class CopyFailure { None, Read, Write };

// Copies the rest of src into dst in blocks of bufSize.
CopyFailure CopyData(int src, int dst, int64_t bufSize, SysError& code)
{
    std::vector<char> buffer(static_cast<size_t>(bufSize));
    for (;;) {
        int64_t got = 0;
        code = PosixReadFully(src, buffer.data(), bufSize, got);
        if (code != ERROR_SUCCESS) return CopyFailure::Read;
        int64_t written = 0;
        if (got > 0) {
            code = PosixWriteFully(dst, buffer.data(), got, written);
            if (code != ERROR_SUCCESS) return CopyFailure::Write;
        }
        // A short block means the source has ended. With 262144-byte blocks, 600000 bytes arrive
        // as 262144, 262144 and 75712, and the last ends the loop; exactly 524288 bytes need a
        // third read, which gets 0 and writes nothing.
        if (got < bufSize) return CopyFailure::None;
    }
}

}  // namespace

TExtFileStream::TExtFileStream(const QString& fileName, uint16_t mode, uint32_t rights) : fileName_(fileName)
{
    SysError err;
    const bool creating = mode >= fmCreate;
    if (creating) {
        err = PosixCreateFile(fileName, mode & fmExclusive, rights, fd_);
    } else if ((mode & 0xFF) > 0x4F || (mode & 3) == 3) {
        // The low byte may not exceed 0x4F, nor the access bits be 3: 0x42 passes, 0x50 and 0x43
        // do not.
        err = ERROR_INVALID_PARAMETER;
    } else if ((mode & 3) == 0 && !fileName.isEmpty()) {
        // Reading opens without a look at the name first: the open itself
        // cannot block or take a device (the status of what was opened is
        // checked), and the size it saw is kept for the reader.
        TPosixStat st;
        err = PosixOpenRegularFile(fileName, fd_, st);
        if (err == ERROR_SUCCESS) openStatus_ = st;
    } else {
        err = PosixOpenFile(fileName, mode & 3, fd_);
    }
    if (err != ERROR_SUCCESS) {
        fd_ = -1;
        const char* pattern = creating ? N_("Cannot create file \"%s\". %s") : N_("Cannot open file \"%s\". %s");
        throw EExtFileStreamError(SafeFormat(Tr(pattern), ExpandFileName(fileName), ErrorText(err)), err);
    }
}

TExtFileStream::~TExtFileStream()
{
    flush_.reset();  // its thread uses the descriptor
    if (fd_ >= 0) PosixClose(fd_);
}

SysError TExtFileStream::Close()
{
    // The background flush must end before the descriptor it works on is closed. Its error
    // outranks that of the close.
    const SysError lost = flush_ ? flush_->Finish() : ERROR_SUCCESS;
    flush_.reset();
    if (fd_ < 0) return lost;
    const SysError err = PosixClose(fd_);
    fd_ = -1;
    return lost != ERROR_SUCCESS ? lost : err;
}

SysError TExtFileStream::Read(void* buffer, int64_t count, int64_t& readCount)
{
    readCount = -1;
    if (fd_ < 0) return ERROR_INVALID_HANDLE;
    if (count < 0) return ERROR_INVALID_PARAMETER;
    int64_t done = 0;
    const SysError err = PosixReadFully(fd_, buffer, count, done);
    if (err == ERROR_SUCCESS) readCount = done;
    return err;
}

SysError TExtFileStream::Write(const void* buffer, int64_t count, int64_t& writeCount)
{
    writeCount = -1;
    if (fd_ < 0) return ERROR_INVALID_HANDLE;
    if (count < 0) return ERROR_INVALID_PARAMETER;
    int64_t done = 0;
    const SysError err = PosixWriteFully(fd_, buffer, count, done);
    // Counted before the error is looked at, so bytes that reached the file ahead of a failure
    // still count. This write's own error comes first; with only an earlier loss, the call fails
    // although its own bytes went in.
    const SysError lost = NoteWritten(done);
    if (err != ERROR_SUCCESS) return err;
    if (lost != ERROR_SUCCESS) return lost;
    writeCount = done;
    return ERROR_SUCCESS;
}

// Two counters run side by side. With writes of 1 MiB, the 16th starts write-back and, if
// FlushInSteps was called, the 64th requests a flush; each counter then starts again from 0.
SysError TExtFileStream::NoteWritten(int64_t count)
{
    if (fd_ < 0) return ERROR_SUCCESS;
    // A large file's data is handed to the disk while the rest is still
    // being made, and made durable in steps, not all at the flush that ends
    // the run: that flush still tells what failed, but waits on the tail.
    unqueued_ += count;
    unflushed_ += count;
    if (unqueued_ >= WritebackBytes) {
        // Offset 0 with length 0 means the whole file. This only starts the writing and promises
        // no durability, so flushes are counted separately.
        sync_file_range(fd_, 0, 0, SYNC_FILE_RANGE_WRITE);
        unqueued_ = 0;
    }
    if (flushInSteps_ && unflushed_ >= FlushBytes) {
        unflushed_ = 0;
        if (!flush_) flush_ = std::make_unique<TBackgroundFlush>(fd_);
        flush_->Request();
    }
    return flush_ ? flush_->Failure() : ERROR_SUCCESS;
}

int64_t TExtFileStream::Read(void* buffer, int64_t count)
{
    // Zero and negative counts are no error here, whereas the coded form refuses a negative count.
    if (count <= 0) return 0;
    int64_t n = 0;
    if (const SysError err = Read(buffer, count, n))
        throw EReadError(SafeFormat(Tr("Error reading from \"%s\""), fileName_), err);
    return n;
}

int64_t TExtFileStream::Write(const void* buffer, int64_t count)
{
    if (count <= 0) return 0;
    int64_t n = 0;
    if (const SysError err = Write(buffer, count, n))
        throw EWriteError(SafeFormat(Tr("Error writing to \"%s\""), fileName_), err);
    return n;
}

int64_t TExtFileStream::Seek(int64_t offset, TSeekOrigin origin)
{
    const int whence = origin == TSeekOrigin::soBeginning ? SEEK_SET : origin == TSeekOrigin::soCurrent ? SEEK_CUR : SEEK_END;
    int64_t position = 0;
    if (const SysError err = fd_ < 0 ? ERROR_INVALID_HANDLE : PosixSeek(fd_, offset, whence, position))
        throw EStreamError(SafeFormat(Tr("Error reading from \"%s\""), fileName_), err);
    return position;
}

int64_t TExtFileStream::Size()
{
    TPosixStat st;
    if (const SysError err = fd_ < 0 ? ERROR_INVALID_HANDLE : PosixStatFd(fd_, st))
        throw EStreamError(SafeFormat(Tr("Error reading from \"%s\""), fileName_), err);
    return st.Size;
}

void TExtFileStream::SetSize(int64_t newSize)
{
    if (const SysError err = fd_ < 0 ? ERROR_INVALID_HANDLE : PosixTruncate(fd_, newSize))
        throw EWriteError(SafeFormat(Tr("Error writing to \"%s\""), fileName_), err);
    // The position follows the new end, so the next write cannot leave a
    // hole of zeros behind a shortened file.
    Seek(newSize, TSeekOrigin::soBeginning);
}

void CopyFileBuffered(const QString& source, const QString& dest, int attr, int bufSize)
{
    if (SameFile(source, dest)) return;
    TPosixStat st;
    if (dest.isEmpty() || PosixStat(source, true, st) != ERROR_SUCCESS || st.IsDirectory())
        RaiseCopyError(N_("File not found: \"%s\""), source, ERROR_FILE_NOT_FOUND);
    if (bufSize <= 0) bufSize = 0x40000;

    const FILETIME writeTime = GetFileLastWriteTime(source);
    if (attr < 0) attr = FileGetAttr(source, true);
    if (attr < 0) attr = static_cast<int>(faArchive);  // gone meanwhile: the open below reports it
    attr &= 0xFFFF;

    int src = -1;
    if (const SysError err = PosixOpenFile(source, 0, src)) RaiseCopyError(N_("Error opening \"%s\""), source, err);
    // Closes the source when an error raises below. It holds src by reference, so setting src to
    // -1 after the regular close prevents a second one.
    struct Closer {
        int& fd;
        ~Closer() { if (fd >= 0) PosixClose(fd); }
    } closeSource{src};

    TTempCopy temp;
    if (const SysError err = temp.Create(dest)) RaiseCopyError(N_("Error creating \"%s\""), dest, err);

    SysError code = ERROR_SUCCESS;
    switch (CopyData(src, temp.Fd(), bufSize, code)) {
    case CopyFailure::Read: RaiseCopyError(N_("Error reading from \"%s\""), source, code);
    case CopyFailure::Write: RaiseCopyError(N_("Error writing to \"%s\""), dest, code);
    case CopyFailure::None: break;
    }
    PosixClose(src);
    src = -1;

    // Times, then attributes: the archive mark records the final state.
    if (const SysError err = SetFileLastWriteTime(temp.Path(), writeTime, true))
        RaiseCopyError(N_("Error setting timestamps of \"%s\""), dest, err);
    if (const SysError err = temp.CloseFile()) RaiseCopyError(N_("Error writing to \"%s\""), dest, err);
    // This can change the mode taken over from an old dest: 0400 becomes 0600 when attr lacks
    // faReadOnly, and 0644 becomes 0444 when attr has it.
    if (const SysError err = FileSetAttr(temp.Path(), attr, true))
        RaiseCopyError(N_("Error setting attributes of \"%s\""), dest, err);
    if (const SysError err = temp.Commit(dest)) RaiseCopyError(N_("Error creating \"%s\""), dest, err);
}

SysError CopyFileContents(const QString& source, const QString& dest, int bufSize)
{
    if (SameFile(source, dest)) return ERROR_SUCCESS;
    if (bufSize <= 0) bufSize = 0x40000;
    int src = -1;
    if (const SysError err = PosixOpenFile(source, 0, src)) return err;
    TTempCopy temp;
    SysError code = temp.Create(dest);
    // Which side failed does not matter here: code holds the error, the later steps are skipped,
    // and temp removes the partial file on return.
    if (code == ERROR_SUCCESS) CopyData(src, temp.Fd(), bufSize, code);
    PosixClose(src);
    if (code == ERROR_SUCCESS) code = temp.CloseFile();
    if (code == ERROR_SUCCESS) code = temp.Commit(dest);
    return code;
}

SysError CreateUtf8File(const QString& fileName)
{
    int fd = -1;
    if (const SysError err = PosixCreateFile(fileName, false, 0, fd)) return err;
    static const char bom[] = {'\xEF', '\xBB', '\xBF'};
    int64_t written = 0;
    // The file is closed even after a failed write, and the write error is then the one raised.
    const SysError writeErr = PosixWriteFully(fd, bom, sizeof bom, written);
    const SysError closeErr = PosixClose(fd);
    if (const SysError err = writeErr ? writeErr : closeErr)
        throw EExtFileStreamError(SafeFormat(Tr("Error writing to \"%s\""), fileName), err);
    return ERROR_SUCCESS;
}

}  // namespace corvasta
