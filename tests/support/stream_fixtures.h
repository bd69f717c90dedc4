#pragma once
// Streams that stand for a destination in tests of the stream layers.
#include "foundation/stream.h"

#include <QString>

#include <cstdint>

namespace corvasta::testing {

// Takes a number of bytes and then fails like a full disk: the write
// streams raise with the system's code.
class FillingStream : public TMemoryStream {
public:
    explicit FillingStream(int64_t room) : room_(room) {}
    int64_t Write(const void* buffer, int64_t count) override
    {
        if (Size() + count > room_) throw EWriteError(QStringLiteral("disk full"), 112);
        return TMemoryStream::Write(buffer, count);
    }

private:
    int64_t room_;
};

}  // namespace corvasta::testing
