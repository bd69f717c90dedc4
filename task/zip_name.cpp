/*
 * Builds the archive name from a pattern or from the task's own values, joins it to the
 * destination, and chooses the question put before a run, with the archive's existence supplied by
 * the caller.
 */
#include "task/zip_name.h"

#include "foundation/path_names.h"
#include "foundation/placeholders.h"
#include "foundation/string_utils.h"
#include "task/task_settings.h"

#include <QDate>

namespace corvasta {

QString MakeZipName(const QString& Pattern, const QString& Volume, int BackupCount)
{
    QString name = Pattern.isEmpty()
                       ? QStringLiteral("QX-Zip-") + QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"))
                       : ExpandNamePlaceholders(Pattern, Volume, BackupCount);
    return AddExt(name, QStringLiteral(".zip"), 0);
}

QString TaskZipName(const TTaskSettings& task)
{
    const QString volume = task.Sources.empty() ? QString() : task.Sources.front().VName;
    return MakeZipName(task.ZipName, volume, task.BackupCount);
}

TZipNameStep ZipNameStep(const TTaskSettings& task, bool archiveExists)
{
    if (task.DestMode != dmOneZip) return znNone;
    // The order decides: a missing name is asked for before anything else, and for an FTP backup
    // archiveExists is not considered.
    if (task.ZipName.isEmpty()) return znAskName;
    if (task.FtpBackup) return znConfirmFtp;
    return archiveExists ? znConfirmReplace : znNone;
}

QString ExistingArchivePath(const TTaskSettings& task)
{
    return AddPathDelimiter(task.Destination) + TaskZipName(task);
}

}  // namespace corvasta
