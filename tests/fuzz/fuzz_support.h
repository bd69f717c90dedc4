#pragma once
// What the fuzz targets share: a private work folder per fuzzing process and
// writing an input to a file there.
#include "platform/posix_file.h"

#include <QDir>
#include <QString>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace corvasta::fuzzing {

inline QString WorkDir()
{
    static const QString dir = [] {
        QString d = QDir::tempPath() + QStringLiteral("/corvasta-fuzz-") + QString::number(getpid());
        QDir().mkpath(d);
        return d + QLatin1Char('/');
    }();
    return dir;
}

inline bool PutFile(const QString& path, const uint8_t* data, size_t size)
{
    int fd = -1;
    if (PosixCreateFile(path, false, 0600, fd) != ERROR_SUCCESS) return false;
    int64_t done = 0;
    const bool ok = PosixWriteFully(fd, data, static_cast<int64_t>(size), done) == ERROR_SUCCESS;
    PosixClose(fd);
    return ok;
}

// A broken promise of the code under test that no sanitizer sees (a size
// out of range, a result that contradicts another): stops the run like a
// crash, so that the input is kept.
#define FUZZ_CHECK(cond)                                                              \
    do {                                                                              \
        if (!(cond)) {                                                                \
            std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #cond); \
            std::abort();                                                             \
        }                                                                             \
    } while (0)

}  // namespace corvasta::fuzzing
