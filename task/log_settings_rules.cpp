/*
 * Turns a log's kind and level into what a dialog shows, and a dialog's choice into what a task
 * stores, with no state of its own. The kind picks caption, prefix and placeholders; level and
 * kind together decide the warnings box. On the way back StoreLogChoice packs the controls into
 * one mode word and a log name, written through its reference parameters.
 */
#include "task/log_settings_rules.h"

#include "foundation/log_names.h"
#include "foundation/path_names.h"
#include "foundation/program_vocabulary.h"
#include "platform/translation.h"

namespace corvasta {

QString LogKindCaption(TLogKind Kind)
{
    switch (Kind) {
    case lkVerify: return Tr("Settings for Verify log");
    case lkRestore: return Tr("Settings for Restore log");
    case lkCleanup: return Tr("Settings for Cleanup log");
    case lkBackup:
    case lkFtpBackup: break;
    }
    return Tr("Settings for Backup log");
}

QString LogKindPrefix(TLogKind Kind)
{
    switch (Kind) {
    case lkVerify: return QStringLiteral("V-");
    case lkRestore: return QStringLiteral("R-");
    case lkCleanup: return QStringLiteral("C-");
    case lkBackup:
    case lkFtpBackup: break;
    }
    return QString();
}

QString DefaultTaskLogName(TLogKind Kind)
{
    return LogKindPrefix(Kind) + QStringLiteral("%taskname%.log");
}

// The cut relies on the order of LogNamePlaceholders: an entry added behind the last three would
// change which ones the other kinds lose.
QStringList LogPlaceholdersFor(TLogKind Kind)
{
    // The destination's own three come last in the list.
    const size_t count = Kind == lkBackup ? LogNamePlaceholders.size() : LogNamePlaceholders.size() - 3;
    QStringList list;
    for (size_t i = 0; i < count; ++i) list << QString::fromLatin1(LogNamePlaceholders[i]);
    return list;
}

// Hidden and cleared differ: level 2 for lkVerify gives a box neither visible nor cleared, level 3
// returns early with Cleared set.
TWarningBox WarningBoxFor(int Level, TLogKind Kind)
{
    TWarningBox box;
    if (Level == 3 || Kind == lkCleanup) {
        box.Cleared = true;
        return box;
    }
    box.ShortLog = Level == 1;
    // Only a backup lists skipped files in its long log.
    box.Visible = Level == 1 || Kind == lkBackup;
    return box;
}

bool ErrorSummaryShown(int Level)
{
    return Level >= 2;
}

QString LogFolderShown(const QString& Name, const QString& LogDir)
{
    if (Name.startsWith(QLatin1String("%dest%"), Qt::CaseInsensitive) || IsFullPath(Name)) return QString();
    return LogDir;
}

void StoreLogChoice(const TLogChoice& Choice, const QString& LogDir, int& LogMode, QString& LogName)
{
    int mode = Choice.Level & lmLevelMask;
    if (Choice.Print) mode |= lmPrint;
    if (Choice.Warnings) mode |= lmWarnings;
    if (Choice.ErrorSummary) mode |= lmErrorSummary;
    // The trim only tests for a blank name; other names go on as typed.
    if (!Choice.TaskLog || Choice.Name.trimmed().isEmpty()) {
        LogName.clear();
    } else {
        LogName = MakeRelativePath(LogDir, AddExt(Choice.Name, QStringLiteral("log"), 0));
        if (Choice.DeleteOld) mode |= lmOverwrite;
    }
    LogMode = mode;
}

}  // namespace corvasta
