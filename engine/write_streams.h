#pragma once
// The file streams every file the engine writes goes through, and the
// worker that moves a number of bytes from one open stream to another.
//
// A failed system write never comes back as a short count: it raises
// EWriteFileStreamError with the system's code, so that the workers can tell
// a full disk (ERROR_DISK_FULL, 112) from other write errors. The
// compression streams let these errors through unchanged.
#include "engine/engine_codes.h"
#include "engine/event.h"
#include "foundation/ext_file_stream.h"
#include "foundation/stream.h"
#include "platform/sys_errors.h"
#include "platform/thread_priority.h"

#include <QString>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

namespace corvasta {

// A write (or the creation of a file to write) that the system refused;
// ErrorCode() is the system's code, the message its text.
class EWriteFileStreamError : public EWriteError {
public:
    explicit EWriteFileStreamError(SysError ECode);
};

// Flags of the write streams' WriteMode, as the copy workers pass them.
enum : uint32_t {
    wfSequentialScan = 0x08000000,  // the file is written front to back
    wfFlushInSteps = 0x00000001,    // a large file is made durable as it is written
    wfWriteThrough = 0x80000000,    // on the medium before Close() returns
};

// The destination of a copy. Overwrite true empties an existing file;
// false refuses it (ERROR_FILE_EXISTS, 80). ShareMode has no counterpart
// here and is accepted for the callers' sake. Rights: the permission bits
// of a new file (0: 0666), less the umask. Raises EWriteFileStreamError
// when the file cannot be created.
class TWriteFileStream : public TExtFileStream {
public:
    TWriteFileStream(const QString& AFileName, bool Overwrite, uint32_t WriteMode = 0, uint16_t ShareMode = 0,
                     uint32_t Rights = 0);

    // Everything or EWriteFileStreamError.
    int64_t Write(const void* buffer, int64_t count) override;

    // With wfWriteThrough the data is put on the medium first; 0 or the
    // error the system reported (network file systems report late).
    SysError Close();

private:
    bool writeThrough_ = false;
};

// The file of a zip archive: created (fmCreate, an existing file is
// emptied) or opened (fmOpenRead, fmOpenReadWrite ...; the file must exist).
// Creating raises EWriteFileStreamError, opening the file layer's
// EExtFileStreamError, both with the system's code.
class TZipStream : public TExtFileStream {
public:
    TZipStream(const QString& AFileName, uint16_t Mode);

    // Everything or EWriteFileStreamError.
    int64_t Write(const void* buffer, int64_t count) override;
};

// Copies a number of bytes from one open stream to another on a thread of
// its own. The owner creates it suspended, sets OnProgress, calls Start(),
// polls Done(), reads ErrorCode() and SysErrorMsg(), and destroys it. The
// streams stay with the owner and must not be touched while it runs.
class TCopyStreamThread {
public:
    // The copy runs at APriority; tpNormal and above keep the priority of
    // the thread that starts it.
    TCopyStreamThread(TStream& ASource, TStream& ADest, int64_t ALength, bool ASuspend, bool ASpeedLimit,
                      int ABufSize, TThreadPriority APriority = tpNormal);
    // Waits for a running copy (a paused one is resumed first).
    ~TCopyStreamThread();
    TCopyStreamThread(const TCopyStreamThread&) = delete;
    TCopyStreamThread& operator=(const TCopyStreamThread&) = delete;

    void Start();

    // (acCopy, bytes so far, SpeedLimit) after each block read; called on
    // the copying thread, so the handler passes it on to its owner itself.
    TFileProgressEvent OnProgress;

    bool Done() const { return done_.load(); }
    // 0, or the engine code with the copy action: 0x1004 read failure or
    // source too short, 0x1005 write failure, 0x1007 disk full.
    EngineError ErrorCode() const { return error_.load(); }
    QString SysErrorMsg() const;

    bool Paused() const { return paused_.load(); }
    // Pausing holds the copy before its next block and before it reports
    // its end; ignored once Done.
    void SetPaused(bool value);

private:
    void Execute();
    int CopyLoop();
    void Finish(int error);

    TStream& source_;
    TStream& dest_;
    int64_t length_;
    int64_t total_ = 0;
    bool speedLimit_;
    TThreadPriority priority_;
    std::vector<char> buffer_;
    TEvent event_{true};
    std::atomic<bool> paused_{false};
    std::atomic<bool> done_{false};
    std::atomic<EngineError> error_{0};
    mutable std::mutex messageMutex_;
    QString sysErrorMsg_;
    std::thread thread_;
    bool started_ = false;
};

}  // namespace corvasta
