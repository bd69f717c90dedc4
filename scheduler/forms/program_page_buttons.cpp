/*
 * Holds the text and path rules behind two choosers: the filter by kind, the starting folder, and
 * the field text after a choice, all worked out without opening a window.
 */
#include "scheduler/forms/program_page_buttons.h"

#include "platform/translation.h"

#include <QDir>
#include <QFileInfo>

namespace corvasta {

QString TaskChooserFilter(TQxAction kind)
{
    switch (kind) {
    case paRestore: return Tr("Restore tasks") + QStringLiteral(" (*.rsj)");
    case paCleanup: return Tr("Cleanup tasks") + QStringLiteral(" (*.cuj)");
    case paVerify: return Tr("Verify tasks") + QStringLiteral(" (*.vfj)");
    default: return Tr("Backup tasks") + QStringLiteral(" (*.buj)");
    }
}

QString TaskChooserStart(const QString& field, const QString& taskFolder)
{
    const QStringList entries = TaskEntries(field);
    // The first entry alone decides; a relative one falls back to the task folder.
    if (!entries.isEmpty() && QDir::isAbsolutePath(entries.first())) return QFileInfo(entries.first()).path();
    return taskFolder;
}

QString TaskFieldWithFiles(const QString& field, const QString& taskFolder, const QStringList& files)
{
    // "a.buj, ," is cut back to "a.buj" before the new files are joined on.
    QString text = field.trimmed();
    // A comma left at the end would make an empty entry.
    while (text.endsWith(QLatin1Char(','))) text = text.chopped(1).trimmed();
    for (const QString& f : files) {
        if (f.isEmpty()) continue;
        if (!text.isEmpty()) text += QLatin1Char(',');
        text += TaskFieldEntry(taskFolder, QDir::cleanPath(f));
    }
    return text;
}

QString WorkDirChooserStart(const QString& field, const QString& programDir)
{
    const QString dir = field.trimmed();
    return dir.isEmpty() ? programDir : dir;
}

QString WorkDirFieldText(const QString& chosen)
{
    // An empty choice stays empty; a slash added to it would name the root folder.
    if (chosen.isEmpty() || chosen.endsWith(QLatin1Char('/'))) return chosen;
    return chosen + QLatin1Char('/');
}

}  // namespace corvasta
