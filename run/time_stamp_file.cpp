/*
 * Keeps a time in a small file inside a folder and tells whether a folder holds anything besides
 * that file. WriteTimeStamp stores what TimeStampBytes makes, the 8 bytes of the double in
 * little-endian order, and ReadTimeStamp gets it back through TimeStampFromBytes. A time of 0
 * stands for a missing or malformed stamp.
 */
#include "run/time_stamp_file.h"

#include "foundation/file_search.h"
#include "foundation/file_times.h"
#include "foundation/long_path.h"
#include "foundation/path_names.h"

#include <QFile>
#include <QtEndian>

#include <cerrno>
#include <cstring>

namespace corvasta {

QByteArray TimeStampBytes(TDateTime time)
{
    uint64_t bits = 0;
    std::memcpy(&bits, &time, sizeof bits);
    bits = qToLittleEndian(bits);
    return QByteArray(reinterpret_cast<const char*>(&bits), sizeof bits);
}

TDateTime ReadTimeStamp(const QString& folder)
{
    QFile file(JoinPath(folder, QLatin1String(TimeStampFileName)));
    if (!file.open(QIODevice::ReadOnly)) return 0;
    // Asks for one byte more than a stamp has, so a longer file gives 9 bytes and is turned down
    // by the size test.
    return TimeStampFromBytes(file.read(9));
}

TDateTime TimeStampFromBytes(const QByteArray& data)
{
    if (data.size() != 8) return 0;
    uint64_t bits = 0;
    std::memcpy(&bits, data.constData(), sizeof bits);
    bits = qFromLittleEndian(bits);
    TDateTime time = 0;
    std::memcpy(&time, &bits, sizeof time);
    return time;
}

SysError WriteTimeStamp(const QString& folder, TDateTime time)
{
    const QString name = JoinPath(folder, QLatin1String(TimeStampFileName));
    // NewOnly below refuses an existing file, so the old stamp has to go first.
    if (const SysError err = XlDeleteFileIfExists(name, false)) return err;
    {
        QFile file(name);
        // Cleared so that an error left from an earlier call is not reported as this one's.
        errno = 0;
        if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            return errno != 0 ? ErrnoToSysError(errno) : static_cast<SysError>(ERROR_OPEN_FAILED);
        const QByteArray bytes = TimeStampBytes(time);
        if (file.write(bytes) != bytes.size() || !file.flush()) {
            const SysError err = errno != 0 ? ErrnoToSysError(errno) : static_cast<SysError>(ERROR_WRITE_FAULT);
            file.close();
            // Leaves no partly written stamp behind.
            file.remove();
            return err;
        }
    }
    // Set after the block has closed the file, so that no later write changes the time again.
    SetFileLastWriteTime(name, LocalDateTimeToFileTime(time), false);
    return ERROR_SUCCESS;
}

bool IsEmptyDestination(const QString& folder)
{
    TSearchRec sr;
    SysError err = FindFirst(JoinPath(folder, QStringLiteral("*")), faAnyFile, sr);
    bool empty = true;
    while (err == ERROR_SUCCESS) {
        // An entry whose name has an error counts as content.
        if (sr.NameError != ERROR_SUCCESS || sr.Name != QLatin1String(TimeStampFileName)) {
            empty = false;
            break;
        }
        err = FindNext(sr);
    }
    FindClose(sr);
    return empty;
}

}  // namespace corvasta
