#include "engine/write_streams.h"

#include "engine/copy_error_msg.h"
#include "foundation/safe_format.h"
#include "foundation/system_errors.h"
#include "platform/translation.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

namespace corvasta {

EWriteFileStreamError::EWriteFileStreamError(SysError ECode) : EWriteError(FormatSysError(ECode), ECode) {}

// ---------------------------------------------------------------------------
// The system calls of the engine's own file streams stay in this file.

namespace {

// File names cross to the system as bytes; a name that does not come back
// the same could address another file.
bool EncodeName(const QString& name, QByteArray& raw)
{
    raw = QFile::encodeName(name);
    return !name.isEmpty() && QFile::decodeName(raw) == name;
}

// Only regular files are written; anything else is refused before it could
// block (a FIFO) or do harm (a device).
SysError CheckRegular(int fd)
{
    struct stat st {};
    if (fstat(fd, &st) != 0) return LastSysError();
    if (S_ISREG(st.st_mode)) return ERROR_SUCCESS;
    return S_ISDIR(st.st_mode) ? ERROR_ACCESS_DENIED : ERROR_NOT_SUPPORTED;
}

SysError OpenFile(const QString& name, int flags, bool truncate, int& fd)
{
    fd = -1;
    QByteArray raw;
    if (!EncodeName(name, raw)) return ERROR_INVALID_NAME;
    do {
        fd = ::open(raw.constData(), flags | O_CLOEXEC | O_NONBLOCK, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return LastSysError();
    SysError code = CheckRegular(fd);
    if (code == ERROR_SUCCESS && fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) code = LastSysError();
    if (code == ERROR_SUCCESS && truncate && ftruncate(fd, 0) != 0) code = LastSysError();
    if (code != ERROR_SUCCESS) {
        ::close(fd);
        fd = -1;
    }
    return code;
}

}  // namespace

TFileHandleStream::~TFileHandleStream()
{
    if (fd_ >= 0) ::close(fd_);
}

void TFileHandleStream::Create(const QString& fileName, bool overwrite, bool readable, uint32_t flags)
{
    fileName_ = fileName;
    const int oflags = (readable ? O_RDWR : O_WRONLY) | O_CREAT | (overwrite ? 0 : O_EXCL);
    const SysError code = OpenFile(fileName, oflags, overwrite, fd_);
    if (code != ERROR_SUCCESS) throw EWriteFileStreamError(code);
    writeThrough_ = (flags & wfWriteThrough) != 0;
    if (flags & wfSequentialScan) posix_fadvise(fd_, 0, 0, POSIX_FADV_SEQUENTIAL);
}

void TFileHandleStream::Open(const QString& fileName, bool writable)
{
    fileName_ = fileName;
    const SysError code = OpenFile(fileName, writable ? O_RDWR : O_RDONLY, false, fd_);
    if (code != ERROR_SUCCESS) {
        throw EStreamError(SafeFormat(Tr(N_("Cannot open file \"%s\". %s")), fileName, SystemErrorMessage(code)),
                           code);
    }
}

int64_t TFileHandleStream::Read(void* buffer, int64_t count)
{
    auto* p = static_cast<char*>(buffer);
    int64_t done = 0;
    while (done < count) {
        const ssize_t n = ::read(fd_, p + done, static_cast<size_t>(std::min<int64_t>(count - done, 1 << 30)));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            const SysError code = LastSysError();
            throw EReadError(FormatSysError(code), code);
        }
        if (n == 0) break;
        done += n;
    }
    return done;
}

int64_t TFileHandleStream::Write(const void* buffer, int64_t count)
{
    const auto* p = static_cast<const char*>(buffer);
    int64_t done = 0;
    while (done < count) {
        const ssize_t n = ::write(fd_, p + done, static_cast<size_t>(std::min<int64_t>(count - done, 1 << 30)));
        if (n < 0 && errno == EINTR) continue;
        // A medium that takes nothing more without saying why is full.
        if (n <= 0) throw EWriteFileStreamError(n == 0 ? ERROR_DISK_FULL : LastSysError());
        done += n;
    }
    return done;
}

int64_t TFileHandleStream::Seek(int64_t offset, TSeekOrigin origin)
{
    const int whence = origin == TSeekOrigin::soBeginning ? SEEK_SET
                       : origin == TSeekOrigin::soCurrent ? SEEK_CUR
                                                          : SEEK_END;
    const off_t position = ::lseek(fd_, offset, whence);
    if (position < 0) {
        const SysError code = LastSysError();
        throw EStreamError(FormatSysError(code), code);
    }
    return position;
}

int64_t TFileHandleStream::Size()
{
    struct stat st {};
    if (fstat(fd_, &st) != 0) {
        const SysError code = LastSysError();
        throw EStreamError(FormatSysError(code), code);
    }
    return st.st_size;
}

void TFileHandleStream::SetSize(int64_t newSize)
{
    if (ftruncate(fd_, std::max<int64_t>(newSize, 0)) != 0) throw EWriteFileStreamError(LastSysError());
    if (Position() > newSize) SetPosition(newSize);
}

void TFileHandleStream::Close()
{
    if (fd_ < 0) return;
    const int fd = fd_;
    fd_ = -1;
    SysError code = ERROR_SUCCESS;
    if (writeThrough_ && fdatasync(fd) != 0) code = LastSysError();
    if (::close(fd) != 0 && errno != EINTR && code == ERROR_SUCCESS) code = LastSysError();
    if (code != ERROR_SUCCESS) throw EWriteFileStreamError(code);
}

// ---------------------------------------------------------------------------

TWriteFileStream::TWriteFileStream(const QString& AFileName, bool Overwrite, uint32_t WriteMode, uint16_t)
{
    Create(AFileName, Overwrite, false, WriteMode);
}

TZipStream::TZipStream(const QString& AFileName, uint16_t Mode)
{
    if (Mode >= fmCreate) Create(AFileName, true, true, 0);
    else Open(AFileName, (Mode & 0x03) != fmOpenRead);
}

// ---------------------------------------------------------------------------

TCopyStreamThread::TCopyStreamThread(TStream& ASource, TStream& ADest, int64_t ALength, bool ASuspend,
                                     bool ASpeedLimit, int ABufSize)
    : source_(ASource),
      dest_(ADest),
      length_(ALength),
      speedLimit_(ASpeedLimit),
      buffer_(static_cast<size_t>(ABufSize > 0 ? ABufSize : 0x10000))
{
    if (!ASuspend) Start();
}

TCopyStreamThread::~TCopyStreamThread()
{
    if (thread_.joinable()) {
        event_.SetEvent();
        thread_.join();
    }
}

void TCopyStreamThread::Start()
{
    if (started_) return;
    started_ = true;
    thread_ = std::thread([this] { Execute(); });
}

QString TCopyStreamThread::SysErrorMsg() const
{
    std::lock_guard lock(messageMutex_);
    return sysErrorMsg_;
}

void TCopyStreamThread::SetPaused(bool value)
{
    if (done_.load() || paused_.load() == value) return;
    paused_ = value;
    if (value) event_.ResetEvent();
    else event_.SetEvent();
}

void TCopyStreamThread::Execute()
{
    int error = 0;
    try {
        error = CopyLoop();
    } catch (...) {
        error = errRead;
    }
    Finish(error);
}

void TCopyStreamThread::Finish(int error)
{
    event_.WaitFor();
    error_ = error != 0 ? (error | errActCopy) : 0;
    std::vector<char>().swap(buffer_);
    done_ = true;
}

int TCopyStreamThread::CopyLoop()
{
    const auto setMessage = [this](const QString& text) {
        std::lock_guard lock(messageMutex_);
        sysErrorMsg_ = text;
    };
    while (length_ > 0) {
        const int64_t n = std::min<int64_t>(static_cast<int64_t>(buffer_.size()), length_);
        event_.WaitFor();
        int64_t got = 0;
        try {
            got = source_.Read(buffer_.data(), n);
        } catch (const Exception& e) {
            setMessage(e.Message());
            return errRead;
        }
        if (got < n) {
            // The source ended before the length the owner gave: no system
            // error lies behind that, so say what happened.
            setMessage(FormatSysError(ERROR_HANDLE_EOF));
            return errRead;
        }
        total_ += got;
        if (OnProgress) OnProgress(acCopy, total_, speedLimit_);
        try {
            if (dest_.Write(buffer_.data(), got) < got) {
                setMessage(FormatSysError(ERROR_DISK_FULL));
                return errDiskFull;
            }
        } catch (const ECodedError& e) {
            setMessage(e.Message());
            return e.ErrorCode() == ERROR_DISK_FULL ? errDiskFull : errWrite;
        } catch (const Exception& e) {
            setMessage(e.Message());
            return errWrite;
        }
        length_ -= got;
    }
    return 0;
}

}  // namespace corvasta
