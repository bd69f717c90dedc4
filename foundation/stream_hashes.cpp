/*
 * Feeds the rest of a stream in blocks to a Qt hash object and returns the digest as hex text; the
 * end is fixed by one Size call before reading starts.
 */
#include "foundation/stream_hashes.h"

#include <QCryptographicHash>

#include <algorithm>
#include <vector>

namespace corvasta {

QString HashFromStream(int Kind, TStream& Stream, int64_t ReadSize)
{
    QCryptographicHash::Algorithm algorithm = QCryptographicHash::Md5;
    if (Kind == hkSHA1) algorithm = QCryptographicHash::Sha1;
    else if (Kind == hkSHA256) algorithm = QCryptographicHash::Sha256;
    QCryptographicHash hash(algorithm);

    const int64_t size = Stream.Size();
    int64_t position = Stream.Position();
    // No larger buffer than the data needs.
    const int64_t chunk = std::clamp<int64_t>(std::min(ReadSize, size - position), 1, 64 * 1024 * 1024);
    // The clamp leaves at least one byte, so an empty remainder or a ReadSize of 0 still gives a
    // usable buffer.
    std::vector<char> buffer(static_cast<size_t>(chunk));
    while (position < size) {
        const int64_t want = std::min(chunk, size - position);
        const int64_t got = Stream.Read(buffer.data(), want);
        if (got <= 0) return QString();
        hash.addData(QByteArrayView(buffer.data(), static_cast<qsizetype>(got)));
        position += got;
    }
    return QString::fromLatin1(hash.result().toHex());
}

}  // namespace corvasta
