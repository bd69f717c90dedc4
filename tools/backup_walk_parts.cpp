#include "tools/backup_walk_parts.h"

#include "foundation/date_format.h"
#include "foundation/program_vocabulary.h"
#include "run/link_files.h"

#include <QDateTime>
#include <QFileInfo>

#include <algorithm>
#include <ctime>

namespace corvasta {

QString JoinName(const QString& dir, const QString& name)
{
    if (name.isEmpty()) return dir;
    if (dir.isEmpty()) return name;
    return dir.endsWith(QLatin1Char('/')) ? dir + name : dir + QLatin1Char('/') + name;
}

TDateTime LocalOf(int64_t unixTime)
{
    // The zone is read once per run: Qt's conversion to local time looks at
    // the zone file again for every value, a status call per file listed.
    static const bool zoneRead = (tzset(), true);
    (void)zoneRead;
    const time_t t = static_cast<time_t>(unixTime);
    struct tm local {};
    TDateTime value = 0;
    if (localtime_r(&t, &local) &&
        TryEncodeDateTime(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min,
                          std::min(local.tm_sec, 59), 0, value))
        return value;
    return DateTimeFromQDateTime(QDateTime::fromSecsSinceEpoch(unixTime).toLocalTime());
}

QString HeaderBaseName(const QString& stored, const QString& fallback)
{
    // A backslash is a character of a name here: "a\notes.txt" and
    // "b\notes.txt" are two files, never two copies of "notes.txt". A zip
    // entry's name comes here with its separators already read by the zip
    // rules.
    const QString name = stored.mid(stored.lastIndexOf(QLatin1Char('/')) + 1);
    if (name.isEmpty() || name == QStringLiteral(".") || name == QStringLiteral("..")) return fallback;
    return name;
}

bool IsLinkFile(const QString& name)
{
    return QFileInfo(name).suffix().compare(QLatin1String(LinkFileExt), Qt::CaseInsensitive) == 0;
}

int CopyBufferSize()
{
    return ProgramSettings.CopySettings.BufferSize > 0 ? ProgramSettings.CopySettings.BufferSize : 1 << 20;
}

QString CopyHeaderName(const QString& stored, const QString& own)
{
    // Bytes that were not UTF-8 are read as U+DC80-U+DCFF (EncodeFileName).
    const bool raw =
        std::any_of(own.begin(), own.end(), [](QChar c) { return c.unicode() >= 0xDC80 && c.unicode() <= 0xDCFF; });
    return raw ? own : HeaderBaseName(stored, own);
}

}  // namespace corvasta
