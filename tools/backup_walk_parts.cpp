#include "tools/backup_walk_parts.h"

#include "foundation/date_format.h"
#include "foundation/program_vocabulary.h"
#include "run/link_files.h"

#include <QDateTime>
#include <QFileInfo>

namespace corvasta {

QString JoinName(const QString& dir, const QString& name)
{
    if (name.isEmpty()) return dir;
    if (dir.isEmpty()) return name;
    return dir.endsWith(QLatin1Char('/')) ? dir + name : dir + QLatin1Char('/') + name;
}

TDateTime LocalOf(int64_t unixTime)
{
    return DateTimeFromQDateTime(QDateTime::fromSecsSinceEpoch(unixTime).toLocalTime());
}

QString HeaderBaseName(const QString& stored, const QString& fallback)
{
    QString name = stored;
    name.replace(QLatin1Char('\\'), QLatin1Char('/'));
    name = name.mid(name.lastIndexOf(QLatin1Char('/')) + 1);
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

}  // namespace corvasta
