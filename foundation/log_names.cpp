/*
 * Turns a log name pattern into the name of the log to write or show. BuildLogFileName works on
 * values handed in, and its three wrappers only fix some of its arguments. GetBackupTaskLogFile
 * and GetTaskLogFile read the pattern from a task file instead and fall back to DefaultLogFile
 * when it gives no usable name. A pattern starting with the destination placeholder takes a
 * separate path, because it makes sense only with a destination that can be reached.
 */
#include "foundation/log_names.h"

#include "foundation/destinations.h"
#include "foundation/path_names.h"
#include "foundation/placeholders.h"
#include "foundation/program_identity.h"
#include "foundation/program_vocabulary.h"
#include "foundation/safe_format.h"
#include "foundation/settings_folder.h"
#include "foundation/unicode_ini_file.h"
#include "platform/translation.h"

#include <QFileInfo>

namespace corvasta {

namespace {

const QString TaskNamePlaceholder = QStringLiteral("%taskname%");
const QString DestPlaceholder = QStringLiteral("%dest%");

QString TaskBaseName(const QString& taskFile)
{
    return DeleteExt(ExtractFileName(taskFile));
}

bool StartsWithDest(const QString& pattern)
{
    return pattern.startsWith(DestPlaceholder, Qt::CaseInsensitive);
}

// A destination a "%dest%" pattern can be built on: given, and for a
// volume-label path with its volume mounted. Returns its mounted form.
bool UsableDest(const QString& dest, const VolumeResolver& volumes, QString& resolved)
{
    // Availability is tested first, so only a path whose volume is there gets resolved. On false,
    // resolved keeps its old value.
    if (dest.isEmpty() || !IsVolumeAvailable(dest, volumes)) return false;
    const TDestinationEnv env{[&volumes] { return volumes; }, nullptr, nullptr};
    resolved = ResolveVolumePath(dest, false, env);
    return true;
}

}  // namespace

QString BuildLogFileName(const QString& Pattern, const QString& TaskFile, const QString& Dest, bool InLogDir,
                         const VolumeResolver& Volumes)
{
    if (Pattern.isEmpty()) return QString();
    QString name = Pattern;
    if (name.contains(TaskNamePlaceholder, Qt::CaseInsensitive)) {
        // Only a pattern that uses the task name needs a task file; without one the result is
        // empty.
        if (TaskFile.isEmpty()) return QString();
        name.replace(TaskNamePlaceholder, TaskBaseName(TaskFile), Qt::CaseInsensitive);
    }
    if (!StartsWithDest(name)) {
        name = ExpandLogPlaceholders(name, Dest, Volumes);
    } else if (QString dest; UsableDest(Dest, Volumes, dest)) {
        name = ExpandLogPlaceholders(name, dest, Volumes);
    } else {
        // The whole pattern is dropped, not just its placeholder. ProgramLogFile can be empty, so
        // the folder is added below only to a name that is not.
        name = ProgramLogFile;
    }
    if (InLogDir && !name.isEmpty() && !IsFullPath(name)) name = GetLogDir() + name;
    return name;
}

QString BuildTaskLogName(const QString& Pattern, const QString& TaskFile)
{
    return BuildLogFileName(Pattern, TaskFile, QString(), false);
}

QString BuildBackupLogName(const QString& Pattern, const QString& TaskFile, const QString& Dest)
{
    return BuildLogFileName(Pattern, TaskFile, Dest, false);
}

QString BuildTaskLogPath(const QString& Pattern, const QString& TaskFile, bool InLogDir)
{
    return BuildLogFileName(Pattern, TaskFile, QString(), InLogDir);
}

QString DefaultLogFile()
{
    if (!ProgramLogFile.isEmpty()) return ProgramLogFile;
    // With the settings file /x/abc.ini the log is abc.log in the log folder.
    const QString base = SettingsFile.isEmpty() ? ProgramBaseName() : ExtractFileName(SettingsFile);
    return AddPathDelimiter(GetLogDir()) + ChangeExt(base, QStringLiteral("log"));
}

QString DeleteLogQuestion(const QString& File, const QString& Shown)
{
    // Both names are made absolute, so a relative name matches its full path. Symlinks are not
    // resolved: a link to the shared log gets the short question.
    const bool shared = QFileInfo(File).absoluteFilePath() == QFileInfo(DefaultLogFile()).absoluteFilePath();
    return shared ? SafeFormat(Tr("Delete log file \"%s\"?\r\nIt is the log of all tasks without a log of their own: "
                                  "their entries are deleted with it."),
                               Shown)
                  : SafeFormat(Tr("Delete log file \"%s\"?"), Shown);
}

QString GetBackupTaskLogFile(const QString& TaskFile, const VolumeResolver& Volumes)
{
    if (TaskFile.isEmpty() || !QFileInfo(TaskFile).isFile()) return DefaultLogFile();
    const TUnicodeIniFile ini = TUnicodeIniFile::CreateForRead(TaskFile);
    const QString global = QStringLiteral("Global");
    QString pattern = ini.ReadString(global, QStringLiteral("LogName"), QString());
    if (pattern.isEmpty()) return DefaultLogFile();
    pattern.replace(TaskNamePlaceholder, TaskBaseName(TaskFile), Qt::CaseInsensitive);
    const QString destination = ini.ReadString(global, QStringLiteral("Destination"), QString());

    QString name;
    if (StartsWithDest(pattern)) {
        QString dest;
        // Goes through DefaultLogFile, which still yields a name when ProgramLogFile is empty.
        if (!UsableDest(destination, Volumes, dest)) return DefaultLogFile();
        const int count = ini.ReadInteger(global, QStringLiteral("BackupCount"), 1);
        const QString volume = ini.ReadString(QStringLiteral("Dir000"), QStringLiteral("Volume"), QString());
        // The destination can hold name placeholders of its own, so these are filled in from the
        // volume and backup count before it goes into the pattern.
        name = ExpandLogPlaceholders(pattern, ExpandNamePlaceholders(dest, volume, count), Volumes);
    } else {
        name = ExpandLogPlaceholders(pattern, destination, Volumes);
    }
    return IsFullPath(name) ? name : JoinPath(GetLogDir(), name);
}

QString GetTaskLogFile(const QString& Section, const QString& TaskFile)
{
    // Without a name of its own a run writes the default log.
    if (TaskFile.isEmpty()) return DefaultLogFile();
    QString name = ReadIniString(TaskFile, Section, QStringLiteral("LogName"), QString());
    // No destination is read for these tasks, so a pattern built on one cannot be expanded.
    if (name.isEmpty() || StartsWithDest(name)) return DefaultLogFile();
    name = ExpandLogPlaceholders(name, QString());
    // The task name goes in last, so text in it that looks like a log placeholder is not expanded.
    name.replace(TaskNamePlaceholder, TaskBaseName(TaskFile), Qt::CaseInsensitive);
    return IsFullPath(name) ? name : JoinPath(GetLogDir(), name);
}

int GetLogModeFor(int Flag)
{
    const int mode = ProgramSettings.LogSettings.LogMode;
    // With mode 0x4E, flag 8 gives 0x46: the operation's own bit is masked out, level 2, warnings
    // and print stay. Flag 16 gives 0.
    return (Flag & mode) ? (mode & 0x47) : 0;
}

QString LogIndent(int Level)
{
    return Level == 3 ? QStringLiteral("     -> ") : QStringLiteral("      ");
}

}  // namespace corvasta
