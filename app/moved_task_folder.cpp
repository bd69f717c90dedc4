/*
 * Rewrites stored paths after the task folder has moved, in the settings file and in the program's
 * desktop entries. Both functions pass stored text to a rename callback, for which
 * PathBelowMovedFolder has the matching rule: an empty answer means the value stays. They add
 * rewritten files and problems to the shared result instead of stopping the caller.
 */
#include "app/moved_task_folder.h"

#include "foundation/safe_format.h"
#include "foundation/system_errors.h"
#include "foundation/unicode_ini_file.h"
#include "platform/desktop_links.h"
#include "platform/translation.h"

#include <QDir>
#include <QFileInfo>

namespace corvasta {

QString PathBelowMovedFolder(const QString& path, const QString& from, const QString& to)
{
    if (path == from) return to;
    // The added slash keeps "/a/tasks2" from matching "/a/tasks". Moved to "/b", "/a/tasks/x.buj"
    // becomes "/b/x.buj". Neither folder may end in a slash.
    const QString oldPrefix = from + QLatin1Char('/');
    if (!path.startsWith(oldPrefix)) return QString();
    return to + QLatin1Char('/') + path.mid(oldPrefix.size());
}

void FollowTaskFolderInSettings(const QString& settingsFile, const TPathRename& rename, TTakeOverResult& result)
{
    if (!QFileInfo(settingsFile).isFile()) return;
    try {
        TMemIniFile ini(settingsFile);
        bool changed = false;
        for (const QString& section : ini.ReadSections())
            for (const QString& key : ini.ReadSection(section)) {
                const QString renamed = rename(ini.ReadString(section, key, QString()));
                if (renamed.isEmpty()) continue;
                ini.WriteString(section, key, renamed);
                changed = true;
            }
        // Without a change the file is neither written nor reported.
        if (!changed) return;
        ini.UpdateFile();
        // Reached only once the update has succeeded; an exception before it leads to Problems
        // instead.
        result.Rewritten << settingsFile;
    } catch (const Exception& e) {
        result.Problems << SafeFormat(Tr("Settings file \"%s\": %s"), settingsFile, e.Message());
    }
}

void FollowTaskFolderInDesktopEntries(const QString& folder, const QString& programName, const TPathRename& rename,
                                      TTakeOverResult& result)
{
    if (folder.isEmpty()) return;
    const QFileInfoList entries =
        QDir(folder).entryInfoList({QStringLiteral("*.desktop")}, QDir::Files | QDir::Hidden | QDir::System);
    for (const QFileInfo& entry : entries) {
        if (entry.isSymLink()) continue;
        DesktopLink link;
        // An entry that can't be read is skipped without a report.
        if (ReadDesktopLink(entry.filePath(), link) != ERROR_SUCCESS) continue;
        if (QFileInfo(link.target).fileName() != programName && link.icon != programName) continue;
        bool changed = false;
        const SysError error = RenameDesktopEntryPaths(entry.filePath(), rename, changed);
        // Noted before the error is looked at, so one entry can appear in both lists.
        if (changed) result.Rewritten << entry.filePath();
        if (error == ERROR_SUCCESS) continue;
        result.Problems << SafeFormat(Tr("Error writing to \"%s\""), entry.filePath()) + QStringLiteral(": ") +
                               SystemErrorMessage(error);
    }
}

}  // namespace corvasta
