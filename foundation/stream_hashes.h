#pragma once
// Digests of a stream's contents as lower-case hexadecimal text, for checking
// a download against the value published beside it.
#include "foundation/stream.h"

#include <QString>

#include <cstdint>

namespace corvasta {

enum THashKind : int { hkMD5 = 0, hkSHA1 = 1, hkSHA256 = 2 };

// Hashes the stream from its current position to its end, reading ReadSize
// bytes at a time (any kind other than 1 and 2 is MD5). A stream that stops
// delivering data before its size is reached gives an empty text: a digest
// of part of the data must never pass for the digest of the whole.
QString HashFromStream(int Kind, TStream& Stream, int64_t ReadSize);

}  // namespace corvasta
