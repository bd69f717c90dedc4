/*
 * Raises refused file writes as EWriteFileStreamError and copies a counted run of bytes between
 * two streams on a separate thread. The file streams get a code from the file layer's Write and
 * throw it. CopyLoop turns such exceptions into engine codes, and Finish publishes the result to
 * the polling owner through atomics. event_ is the gate that pausing closes; the copying thread
 * passes it before each block and once more at the end.
 */
#include "engine/write_streams.h"

#include "engine/copy_error_msg.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>

namespace corvasta {

EWriteFileStreamError::EWriteFileStreamError(SysError ECode) : EWriteError(FormatSysError(ECode), ECode) {}

// ---------------------------------------------------------------------------

namespace {

uint16_t CreateMode(bool overwrite)
{
    return static_cast<uint16_t>(overwrite ? fmCreate : fmCreate | fmExclusive);
}

}  // namespace

// The function try block is what catches a failure of the base class constructor, where the file
// is created; a try inside the body would come too late.
TWriteFileStream::TWriteFileStream(const QString& AFileName, bool Overwrite, uint32_t WriteMode, uint16_t,
                                   uint32_t Rights) try
    : TExtFileStream(AFileName, CreateMode(Overwrite), Rights),
      writeThrough_((WriteMode & wfWriteThrough) != 0)
{
    if (WriteMode & wfSequentialScan) posix_fadvise(Handle(), 0, 0, POSIX_FADV_SEQUENTIAL);
    if (WriteMode & wfFlushInSteps) FlushInSteps();
} catch (const EExtFileStreamError& e) {
    throw EWriteFileStreamError(e.ErrorCode());
}

int64_t TWriteFileStream::Write(const void* buffer, int64_t count)
{
    int64_t written = 0;
    if (const SysError code = TExtFileStream::Write(buffer, count, written)) throw EWriteFileStreamError(code);
    return written;
}

// The sync needs the open descriptor, so it comes before the close. The file is closed even when
// the sync failed, and the sync's error, being the first, is the one returned.
SysError TWriteFileStream::Close()
{
    SysError code = ERROR_SUCCESS;
    if (writeThrough_ && Handle() >= 0 && fdatasync(Handle()) != 0) code = LastSysError();
    const SysError closed = TExtFileStream::Close();
    return code != ERROR_SUCCESS ? code : closed;
}

TZipStream::TZipStream(const QString& AFileName, uint16_t Mode) try : TExtFileStream(AFileName, Mode) {
} catch (const EExtFileStreamError& e) {
    if (Mode >= fmCreate) throw EWriteFileStreamError(e.ErrorCode());
    throw;
}

int64_t TZipStream::Write(const void* buffer, int64_t count)
{
    int64_t written = 0;
    if (const SysError code = TExtFileStream::Write(buffer, count, written)) throw EWriteFileStreamError(code);
    return written;
}

// ---------------------------------------------------------------------------

TCopyStreamThread::TCopyStreamThread(TStream& ASource, TStream& ADest, int64_t ALength, bool ASuspend,
                                     bool ASpeedLimit, int ABufSize, TThreadPriority APriority)
    : source_(ASource),
      dest_(ADest),
      length_(ALength),
      speedLimit_(ASpeedLimit),
      priority_(APriority),
      buffer_(static_cast<size_t>(ABufSize > 0 ? ABufSize : 0x10000))
{
    if (!ASuspend) Start();
}

TCopyStreamThread::~TCopyStreamThread()
{
    // Opening the gate only ends a pause; nothing is cancelled, so the join lasts until the
    // remaining bytes are copied or an error stops the loop.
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
    SetCurrentThreadPriority(priority_);
    int error = 0;
    try {
        error = CopyLoop();
    } catch (...) {
        // Exceptions that CopyLoop does not handle itself, such as one from OnProgress, end here;
        // leaving the thread function, they would terminate the program.
        error = errRead;
    }
    Finish(error);
}

void TCopyStreamThread::Finish(int error)
{
    event_.WaitFor();
    error_ = error != 0 ? (error | errActCopy) : 0;
    std::vector<char>().swap(buffer_);
    // Set last, so that an owner who sees Done() finds the error code and the message final.
    done_ = true;
}

int TCopyStreamThread::CopyLoop()
{
    const auto setMessage = [this](const QString& text) {
        std::lock_guard lock(messageMutex_);
        sysErrorMsg_ = text;
    };
    while (length_ > 0) {
        // With 150000 bytes to go and a 65536-byte buffer the blocks are 65536, 65536 and 18928
        // bytes. A zero or negative length copies nothing and succeeds.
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
        // Reported before the write, so the total counts bytes read and a write error may still
        // follow.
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
