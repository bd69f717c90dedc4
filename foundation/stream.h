#pragma once
// The byte-stream abstraction the file layer, the compression and
// encryption streams and the zip classes are built on.
#include "foundation/exceptions.h"

#include <QByteArray>

#include <cstdint>

namespace corvasta {

enum class TSeekOrigin { soBeginning, soCurrent, soEnd };

class EStreamError : public ECodedError {
public:
    explicit EStreamError(QString message, uint32_t errorCode = 0) : ECodedError(std::move(message), errorCode) {}
};
class EReadError : public EStreamError {
public:
    using EStreamError::EStreamError;
};
class EWriteError : public EStreamError {
public:
    using EStreamError::EStreamError;
};

class TStream {
public:
    virtual ~TStream() = default;

    // Reads up to count bytes; fewer only when the data ends. Implementations
    // over system files keep reading after a short read.
    virtual int64_t Read(void* buffer, int64_t count) = 0;
    // Writes up to count bytes; fewer means the medium refused the rest.
    virtual int64_t Write(const void* buffer, int64_t count) = 0;
    virtual int64_t Seek(int64_t offset, TSeekOrigin origin) = 0;

    virtual int64_t Size();
    virtual void SetSize(int64_t newSize);

    int64_t Position() { return Seek(0, TSeekOrigin::soCurrent); }
    void SetPosition(int64_t position) { Seek(position, TSeekOrigin::soBeginning); }

    // All or an exception (EReadError / EWriteError).
    void ReadBuffer(void* buffer, int64_t count);
    // Reads until count bytes came or the stream has no more (a stream over
    // a network file may deliver less than asked before its end); returns
    // the bytes read.
    int64_t ReadFully(void* buffer, int64_t count);
    void WriteBuffer(const void* buffer, int64_t count);

    // Copies count bytes from source's position; count 0 copies all of source
    // from its beginning. Returns the bytes copied.
    int64_t CopyFrom(TStream& source, int64_t count);
};

// A stream held in memory (staging of small data, tests).
class TMemoryStream : public TStream {
public:
    TMemoryStream() = default;
    explicit TMemoryStream(QByteArray data) : data_(std::move(data)) {}

    int64_t Read(void* buffer, int64_t count) override;
    int64_t Write(const void* buffer, int64_t count) override;
    int64_t Seek(int64_t offset, TSeekOrigin origin) override;
    int64_t Size() override { return data_.size(); }
    void SetSize(int64_t newSize) override;

    const QByteArray& Data() const { return data_; }
    void Clear() { data_.clear(); position_ = 0; }

private:
    QByteArray data_;
    int64_t position_ = 0;
};

}  // namespace corvasta
