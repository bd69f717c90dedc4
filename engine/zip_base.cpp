/*
 * Presents the files of a split archive as one readable stream, and runs slow work on other
 * threads while the calling thread keeps handling its events. Work that uses the owner's streams
 * goes through TWorkerGate, whose lock lets the owner cut a thread off at a moment when no call is
 * under way. RunWorker and CopyData each set up their thread, start it, then poll until it ends or
 * OnTimeout asks to give up. On giving up, the gates are closed before the call returns, and what
 * the thread still uses stays alive until it ends.
 */
#include "engine/zip_base.h"

#include "engine/copy_error_msg.h"
#include "engine/zip_archive_files.h"
#include "engine/zip_threads.h"
#include "foundation/long_path.h"
#include "foundation/safe_format.h"
#include "foundation/program_folders.h"
#include "platform/translation.h"

#include <QCoreApplication>
#include <QThread>

#include <atomic>
#include <chrono>
#include <thread>

namespace corvasta {

TZipSegmentStream::TZipSegmentStream(const QString& archiveName, int lastSegment)
    : archive_(archiveName), last_(lastSegment)
{
}

QString TZipSegmentStream::SegmentFile(int segment) const
{
    return segment >= last_ ? AddLongPathPrefix(archive_) : ZipSegmentName(archive_, segment);
}

void TZipSegmentStream::SetEnd(int segment, int64_t offset)
{
    endSegment_ = segment;
    endOffset_ = offset;
}

// Logical position 0 is the given offset, not the start of the segment: Open(2, 100) on a
// 1000-byte file gives first = 100 and length = 900. Earlier parts are dropped first, so after a
// failure the stream is empty and needs another Open before it can be read.
int TZipSegmentStream::Open(int segment, int64_t offset)
{
    parts_.clear();
    position_ = 0;
    if (segment < 0 || segment > last_ || offset < 0) return errNextSegment;
    if (endSegment_ >= 0 && (segment > endSegment_ || (segment == endSegment_ && offset > endOffset_))) return errRead;
    Part part;
    try {
        part.file = std::make_unique<TExtFileStream>(SegmentFile(segment), fmOpenRead | fmShareDenyNone);
        int64_t size = part.file->Size();
        // The end lies inside this segment, so the bytes behind it are cut off here; an offset
        // equal to the end is allowed and gives a part of length 0.
        if (segment == endSegment_) size = std::min(size, endOffset_);
        if (offset > size) return errRead;
        part.first = offset;
        part.length = size - offset;
    } catch (const std::exception&) {
        return errNextSegment;
    }
    parts_.push_back(std::move(part));
    nextSegment_ = segment + 1;
    return 0;
}

// Adds one segment behind those already open. errRead means the data are over, or Open has not
// succeeded; errNextSegment means a file that should be there could not be opened. Read and
// Require rely on that difference.
int TZipSegmentStream::OpenNext()
{
    if (parts_.empty() || nextSegment_ > last_ || (endSegment_ >= 0 && nextSegment_ > endSegment_)) return errRead;
    Part part;
    try {
        part.file = std::make_unique<TExtFileStream>(SegmentFile(nextSegment_), fmOpenRead | fmShareDenyNone);
        int64_t size = part.file->Size();
        if (nextSegment_ == endSegment_) size = std::min(size, endOffset_);
        part.length = size;
    } catch (const std::exception&) {
        return errNextSegment;
    }
    // The parts join without a gap: after a first part of 900 bytes the second begins at 900, and
    // with 500 bytes in it Size() becomes 1400. A further part has first = 0, since only the
    // starting segment can begin in its middle.
    part.begin = parts_.back().begin + parts_.back().length;
    parts_.push_back(std::move(part));
    ++nextSegment_;
    return 0;
}

int TZipSegmentStream::Require(int64_t count)
{
    if (count < 0) return errRead;
    // The loop ends because each successful OpenNext moves nextSegment_ on towards last_. Segments
    // opened before a failure stay open, and position_ does not move.
    while (Size() - position_ < count) {
        if (const int rc = OpenNext()) return rc;
    }
    return 0;
}

int64_t TZipSegmentStream::Read(void* buffer, int64_t count)
{
    auto* out = static_cast<char*>(buffer);
    int64_t done = 0;
    while (done < count) {
        if (position_ >= Size()) {
            const int rc = OpenNext();
            // A missing segment raises, while the end of the data gives a short count. position_
            // already includes the bytes read before the exception.
            if (rc == errNextSegment)
                throw EReadError(GetCopyErrorMsg(EngineCode(errError, errNextSegment)), ERROR_FILE_NOT_FOUND);
            if (rc != 0) break;
            continue;
        }
        // A part of length 0 matches no position. Each pass reads from one part: with parts of 900
        // and 500 bytes, Read of 200 at 800 takes 100 from the first and 100 from the second.
        Part* part = nullptr;
        for (Part& p : parts_)
            if (position_ >= p.begin && position_ < p.begin + p.length) part = &p;
        if (!part) break;
        const int64_t inPart = position_ - part->begin;
        const int64_t n = std::min(count - done, part->length - inPart);
        // The file is positioned anew for each pass, so seeking the logical stream needs to change
        // position_ only.
        part->file->Seek(part->first + inPart, TSeekOrigin::soBeginning);
        const int64_t got = part->file->Read(out + done, n);
        if (got <= 0) break;
        done += got;
        position_ += got;
        if (got < n) break;
    }
    return done;
}

int64_t TZipSegmentStream::Write(const void*, int64_t)
{
    throw EWriteError(FormatSysError(ERROR_ACCESS_DENIED), ERROR_ACCESS_DENIED);
}

// A target equal to Size() is valid, and the next Read then opens the following segment. As Size()
// covers opened segments only, soEnd moves as reading goes on; call Require first to reach
// further.
int64_t TZipSegmentStream::Seek(int64_t offset, TSeekOrigin origin)
{
    int64_t target = offset;
    if (origin == TSeekOrigin::soCurrent) target = position_ + offset;
    else if (origin == TSeekOrigin::soEnd) target = Size() + offset;
    if (target < 0 || target > Size()) throw EStreamError(FormatSysError(ERROR_SEEK), ERROR_SEEK);
    position_ = target;
    return position_;
}

int64_t TZipSegmentStream::Size()
{
    return parts_.empty() ? 0 : parts_.back().begin + parts_.back().length;
}

// ---------------------------------------------------------------------------

TStream& TWorkerGate::Inner()
{
    // The caller holds mutex_ already. The mutex is not recursive, so locking it here as well
    // would block.
    if (!inner_) throw EStreamError(FormatSysError(ERROR_INVALID_HANDLE), ERROR_INVALID_HANDLE);
    return *inner_;
}

int64_t TWorkerGate::Read(void* buffer, int64_t count)
{
    // The lock is held for the whole inner call, which is what makes Close wait for a read in
    // progress.
    std::lock_guard lock(mutex_);
    // Tested here instead of through Inner so that a closed gate raises the read error class;
    // Write does the same with its own.
    if (!inner_) throw EReadError(FormatSysError(ERROR_INVALID_HANDLE), ERROR_INVALID_HANDLE);
    return inner_->Read(buffer, count);
}

int64_t TWorkerGate::Write(const void* buffer, int64_t count)
{
    std::lock_guard lock(mutex_);
    if (!inner_) throw EWriteError(FormatSysError(ERROR_INVALID_HANDLE), ERROR_INVALID_HANDLE);
    return inner_->Write(buffer, count);
}

int64_t TWorkerGate::Seek(int64_t offset, TSeekOrigin origin)
{
    std::lock_guard lock(mutex_);
    return Inner().Seek(offset, origin);
}

int64_t TWorkerGate::Size()
{
    std::lock_guard lock(mutex_);
    return Inner().Size();
}

void TWorkerGate::SetSize(int64_t newSize)
{
    std::lock_guard lock(mutex_);
    Inner().SetSize(newSize);
}

void TWorkerGate::Close()
{
    // Stays null for a gate that only borrows its stream; a second Close finds nothing left to
    // free.
    std::unique_ptr<TStream> owned;
    {
        std::lock_guard lock(mutex_);
        inner_ = nullptr;
        owned = std::move(owned_);
    }
    // Freeing what was handed over may take a while (closing a file): not
    // while a worker waits for the lock.
    owned.reset();
}

bool TWorkerGate::Closed()
{
    std::lock_guard lock(mutex_);
    return inner_ == nullptr;
}

// ---------------------------------------------------------------------------

TZip::TZip(const QString& ZipName, const QByteArray& Password, int AKeyMode, int ABufSize)
    : FBufferSize(ABufSize < 1 ? 0x80000 : ABufSize), fZipTmpDir(GetProgramTempDir()), ZName(ZipName)
{
    // Done in the body because it uses FBufferSize and fills members that must be constructed
    // first.
    InitEncryption(Password, AKeyMode);
}

TZip::~TZip()
{
    // An exception leaving a destructor would end the program, so an error from this close goes
    // unreported.
    try {
        if (FStream) FStream->Close();
    } catch (...) {
    }
}

void TZip::InitEncryption(const QByteArray& Password, int AKeyMode)
{
    FEncryption.reset();
    FEncrypt = !Password.isEmpty();
    if (FEncrypt) {
        FEncryption = std::make_shared<TEncryption>(Password, AKeyMode, FBufferSize);
        // The mode is read back from the object because AKeyMode may be 0, which leaves the choice
        // of strength to it.
        PkExtraCrypt.Mode = static_cast<uint8_t>(FEncryption->KeyMode());
    }
}

void TZip::CopyToZip(TZip& AZip, int64_t SLength)
{
    QString message;
    // The speed limit applies unless this archive is a temporary one. CopyData returns the bare
    // error number, so the error bit is added again when raising.
    const int rc = CopyData(Archive(), AZip.Archive(), SLength, !FIsTemp, message);
    if (rc != 0) throw EZipError(SafeFormat(Tr("Error writing to \"%s\""), AZip.ZName), errError | rc, message);
}

int64_t TZip::FilePosition()
{
    return Archive().Position();
}

void TZip::SetFilePosition(int64_t position)
{
    Archive().SetPosition(position);
}

TZipStream& TZip::Archive()
{
    if (!FStream)
        throw EZipError(SafeFormat(Tr("Error reading from \"%s\""), ZName), EngineCode(errError, errOpen),
                        FormatSysError(ERROR_INVALID_HANDLE));
    return *FStream;
}

void TZip::ClearFileList()
{
    FileList.clear();
}

void TZip::ProcessEvents()
{
    QCoreApplication* app = QCoreApplication::instance();
    // Only the application's own thread handles events here; on another thread the call does
    // nothing. Handlers may run inside it, in the middle of a waiting loop.
    if (app && QThread::currentThread() == app->thread()) QCoreApplication::processEvents();
}

TZip::TWorkResult TZip::RunWorker(std::unique_ptr<TCopyThread> worker)
{
    std::unique_ptr<TCopyThread> running = std::move(worker);
    return RunWorkerGated(running, {});
}

TZip::TWorkResult TZip::RunWorker(std::unique_ptr<TZipThread> worker,
                                  const std::vector<std::shared_ptr<TWorkerGate>>& gates)
{
    // The worker must share the gates before it starts, so that they outlive this call if it is
    // given up on.
    for (const auto& gate : gates) worker->HoldStream(gate);
    std::unique_ptr<TCopyThread> running = std::move(worker);
    return RunWorkerGated(running, gates);
}

TZip::TWorkResult TZip::RunWorkerGated(std::unique_ptr<TCopyThread>& worker,
                                       const std::vector<std::shared_ptr<TWorkerGate>>& gates)
{
    TWorkResult result;
    worker->SetOnProgress(OnProgress);
    // A borrowed pointer, set before the start so that handlers run by ProcessEvents can reach the
    // worker, and cleared before the worker can be freed or abandoned.
    ZipThread = worker.get();
    worker->Start();
    const bool done = worker->WaitUntilDone(OnTimeout, 10, [] { ProcessEvents(); });
    ZipThread = nullptr;
    if (!done) {
        // The worker pointer is given away here, so the totals and the checksum of the result stay
        // 0.
        result.Code = TCopyThread::Abandon(std::move(worker));
        // From here on the worker reaches none of the owner's streams, and
        // the password object it may still be using is left to it alone.
        for (const auto& gate : gates) gate->Close();
        if (FEncryption) FEncryption = FEncryption->Successor();
        result.SysErrorMsg = GetCopyErrorMsg(result.Code);
        return result;
    }
    // Ended does not mean succeeded: Code may hold the worker's own error.
    result.Code = worker->ErrorCode();
    result.SysErrorMsg = worker->SysErrorMsg();
    result.UTotal = worker->UncompressedTotal();
    result.CTotal = worker->CompressedTotal();
    result.Crc = worker->Crc();
    return result;
}

namespace {

// A stream copy with what it uses; given up on, it is left to end by
// itself and freed then, on a thread of its own (freeing it waits for it).
struct TCopyJob {
    // Set only when the source was handed over as shared; otherwise sourceGate is set instead.
    std::shared_ptr<TStream> heldSource;
    std::shared_ptr<TWorkerGate> sourceGate;
    std::shared_ptr<TWorkerGate> destGate;
    std::atomic<int64_t> done{0};
    std::unique_ptr<TCopyStreamThread> copy;  // last: it goes first
};

}  // namespace

int TZip::CopyData(TStream& source, TStream& dest, int64_t length, bool speedLimit, QString& message)
{
    return CopyDataGated(nullptr, &source, dest, length, speedLimit, message);
}

int TZip::CopyData(const std::shared_ptr<TStream>& source, TStream& dest, int64_t length, bool speedLimit,
                   QString& message)
{
    return CopyDataGated(source, nullptr, dest, length, speedLimit, message);
}

// Just one of heldSource and ownSource is given. A length of 0 or less succeeds at once without
// starting a thread.
int TZip::CopyDataGated(std::shared_ptr<TStream> heldSource, TStream* ownSource, TStream& dest, int64_t length,
                        bool speedLimit, QString& message)
{
    message.clear();
    if (length <= 0) return 0;
    auto job = std::make_unique<TCopyJob>();
    // Taken before the move, which leaves heldSource null.
    TStream* source = heldSource.get();
    job->heldSource = std::move(heldSource);
    if (!source) {
        job->sourceGate = std::make_shared<TWorkerGate>(*ownSource);
        source = job->sourceGate.get();
    }
    job->destGate = std::make_shared<TWorkerGate>(dest);
    job->copy = std::make_unique<TCopyStreamThread>(*source, *job->destGate, length, true, speedLimit, FBufferSize,
                                                    FPriority);
    TCopyStreamThread& copy = *job->copy;
    std::atomic<int64_t>& done = job->done;
    // The callback only stores the running count; the loop below passes it on, so OnProgress is
    // called on the calling thread. The reference points into the job, which outlives the copy.
    copy.OnProgress = [&done](TFileAction, int64_t count, bool) { done = count; };
    CopyThread = &copy;
    copy.Start();
    int64_t reported = 0;
    bool givenUp = false;
    // As a worker is waited for: done, else asked whether to give up, then
    // the events and a pause.
    while (!copy.Done()) {
        const int64_t now = done.load();
        if (now != reported && OnProgress) {
            reported = now;
            OnProgress(acCopy, now, speedLimit);
        }
        // Asked only while the copy is unfinished, so one that has ended is not thrown away as
        // timed out.
        if (OnTimeout && OnTimeout()) {
            givenUp = true;
            break;
        }
        ProcessEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    CopyThread = nullptr;
    if (givenUp) {
        // A write in progress ends before the close returns; a stalled read
        // of a source the copy holds is not waited for.
        job->destGate->Close();
        if (job->sourceGate) job->sourceGate->Close();
        // Announced before the new thread starts, so the abandoned work is not under way
        // unannounced.
        TCopyThread::AbandonedWorkBegins();
        std::thread([job = std::move(job)]() mutable {
            job.reset();
            TCopyThread::AbandonedWorkEnds();
        }).detach();
        const EngineError code = EngineCode(errError, errTimeout);
        message = GetCopyErrorMsg(code);
        return errTimeout;
    }
    // The copy can end between two polls; a short one may finish before the first, and this is
    // then its only report.
    if (OnProgress && done.load() != reported) OnProgress(acCopy, done.load(), speedLimit);
    message = copy.SysErrorMsg();
    return copy.ErrorCode() & errNumberMask;
}

}  // namespace corvasta
