// Staging data of a copy worker: what is encrypted, decrypted or compared
// is held in memory up to a limit, larger data in a nameless file of the
// worker's temporary folder.
#include "engine/copy_thread.h"

#include "engine/copy_error_msg.h"
#include "engine/write_streams.h"
#include "platform/posix_file.h"

#include <memory>

namespace corvasta {

namespace {

// Staging data, in memory or in a nameless file, with an optional limit on
// its size.
class TStagingStream : public TStream {
public:
    explicit TStagingStream(int64_t limit) : limit_(limit) {}
    bool Overflowed() const { return overflowed_; }

protected:
    void CheckLimit(int64_t position, int64_t count)
    {
        if (limit_ >= 0 && position + count > limit_) {
            overflowed_ = true;
            throw EWriteError(FormatSysError(ERROR_FILE_TOO_LARGE), ERROR_FILE_TOO_LARGE);
        }
    }

private:
    int64_t limit_;
    bool overflowed_ = false;
};

class TStagingMemory : public TStagingStream {
public:
    using TStagingStream::TStagingStream;
    int64_t Read(void* buffer, int64_t count) override { return data_.Read(buffer, count); }
    int64_t Write(const void* buffer, int64_t count) override
    {
        CheckLimit(data_.Position(), count);
        return data_.Write(buffer, count);
    }
    int64_t Seek(int64_t offset, TSeekOrigin origin) override { return data_.Seek(offset, origin); }
    int64_t Size() override { return data_.Size(); }
    void SetSize(int64_t newSize) override { data_.SetSize(newSize); }

private:
    TMemoryStream data_;
};

class TStagingFile : public TStagingStream {
public:
    TStagingFile(int fd, int64_t limit) : TStagingStream(limit), fd_(fd) {}
    ~TStagingFile() override { PosixClose(fd_); }

    int64_t Read(void* buffer, int64_t count) override
    {
        int64_t done = 0;
        if (const SysError err = PosixReadFully(fd_, buffer, count, done)) throw EReadError(FormatSysError(err), err);
        return done;
    }
    int64_t Write(const void* buffer, int64_t count) override
    {
        CheckLimit(Position(), count);
        int64_t done = 0;
        if (const SysError err = PosixWriteFully(fd_, buffer, count, done)) throw EWriteFileStreamError(err);
        return done;
    }
    int64_t Seek(int64_t offset, TSeekOrigin origin) override
    {
        const int whence = origin == TSeekOrigin::soBeginning ? SEEK_SET : origin == TSeekOrigin::soCurrent ? SEEK_CUR : SEEK_END;
        int64_t position = 0;
        if (const SysError err = PosixSeek(fd_, offset, whence, position)) throw EStreamError(FormatSysError(err), err);
        return position;
    }
    int64_t Size() override
    {
        TPosixStat st;
        if (const SysError err = PosixStatFd(fd_, st)) throw EStreamError(FormatSysError(err), err);
        return st.Size;
    }
    void SetSize(int64_t newSize) override
    {
        if (const SysError err = PosixTruncate(fd_, newSize)) throw EWriteFileStreamError(err);
    }

private:
    int fd_;
};

}  // namespace

std::unique_ptr<TStream> TCopyThread::CreateStaging(int64_t expectedSize, int64_t memoryLimit,
                                                    const QString& baseName, EngineError& code, int64_t sizeLimit)
{
    code = 0;
    if (expectedSize <= memoryLimit) return std::make_unique<TStagingMemory>(sizeLimit);
    int fd = -1;
    QString path;
    const QString dir = TempDir();
    const SysError err = dir.isEmpty() ? ERROR_PATH_NOT_FOUND : PosixCreateTempFile(dir, baseName, fd, path);
    if (err != ERROR_SUCCESS) {
        FSysErrMsg = FormatSysError(err);
        code = EngineCode(errError, errCreate);
        return nullptr;
    }
    // Readable by nobody else (the folder may be one the owner chose), and
    // nameless from now on: gone with the stream, whatever happens.
    PosixChmodFd(fd, 0600);
    PosixUnlink(path);
    return std::make_unique<TStagingFile>(fd, sizeLimit);
}

bool TCopyThread::StagingOverflow(const TStream* staging)
{
    const auto* s = dynamic_cast<const TStagingStream*>(staging);
    return s && s->Overflowed();
}

}  // namespace corvasta
