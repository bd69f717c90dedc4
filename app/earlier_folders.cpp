#include "app/earlier_folders.h"

#include "app/moved_task_folder.h"

#include "foundation/own_folders.h"
#include "foundation/program_identity.h"
#include "foundation/safe_format.h"
#include "foundation/system_errors.h"
#include "platform/known_folders.h"
#include "platform/posix_file.h"
#include "platform/translation.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace corvasta {

namespace {

const QString EarlierFolder = QStringLiteral("Vellbrin6");
const QString EarlierBase = QStringLiteral("Vellbrin");
const QString EarlierTaskFolder = QStringLiteral("Vellbrin");
const QString EarlierAutostartEntry = QStringLiteral("Corvasta.desktop");

QString Join(const QString& folder, const QString& name)
{
    return QDir(folder).filePath(name);
}

// A real folder, not a link to one: a link would move only itself and
// leave the program working in a folder it does not own.
bool IsRealFolder(const QString& path)
{
    const QFileInfo info(path);
    return info.isDir() && !info.isSymLink();
}

bool Move(const QString& from, const QString& to, TTakeOverResult& result)
{
    if (!QDir().mkpath(QFileInfo(to).absolutePath())) {
        result.Problems << SafeFormat(Tr("Could not take over \"%s\": folder \"%s\" cannot be created"), from,
                                      QFileInfo(to).absolutePath());
        return false;
    }
    const SysError error = PosixRenameNoReplace(from, to);
    if (IsError(error)) {
        result.Problems << SafeFormat(Tr("Could not take over \"%s\" as \"%s\": %s"), from, to,
                                      SystemErrorMessage(error));
        return false;
    }
    result.Moved << from + QStringLiteral(" -> ") + to;
    return true;
}

// A folder taken over: its files named after the earlier base name get
// the new one, unless a file of the new name is there.
void RenameBaseFiles(const QString& folder, const QString& baseName, const QStringList& extensions,
                     TTakeOverResult& result)
{
    for (const QString& ext : extensions) {
        const QString from = Join(folder, EarlierBase + QLatin1Char('.') + ext);
        const QString to = Join(folder, baseName + QLatin1Char('.') + ext);
        if (QFileInfo(from).isFile() && !QFileInfo::exists(to)) Move(from, to, result);
    }
}

// Every file the program wrote that names the moved task folder is made to
// name the new one.
void FollowTaskFolder(const TEarlierFolders& f, const QString& settingsFile, const QString& from, const QString& to,
                      TTakeOverResult& result)
{
    const TPathRename rename = [from, to](const QString& path) { return PathBelowMovedFolder(path, from, to); };
    FollowTaskFolderInSettings(settingsFile, rename, result);
    if (f.Schedules) f.Schedules(rename, result);
    FollowTaskFolderInDesktopEntries(f.DesktopDir, f.BaseName, rename, result);
    FollowTaskFolderInDesktopEntries(f.AutostartDir, f.BaseName, rename, result);
}

}  // namespace

TEarlierFolders CurrentEarlierFolders()
{
    TEarlierFolders f;
    f.ConfigRoot = UserFolderPath(UserFolder::Config);
    f.StateRoot = UserFolderPath(UserFolder::State);
    f.DocumentsDir = UserFolderPath(UserFolder::Documents);
    f.TaskDir = DefaultTaskFolder();
    f.BaseName = ProgramBaseName();
    f.AutostartDir = UserFolderPath(UserFolder::Autostart);
    f.DesktopDir = UserFolderPath(UserFolder::Desktop);
    f.Schedules = InstalledTaskFolderFollower();
    return f;
}

TTakeOverResult TakeOverEarlierFolders(const TEarlierFolders& f)
{
    TTakeOverResult result;
    QString settingsFile;
    if (!f.ConfigRoot.isEmpty()) {
        const QString from = Join(f.ConfigRoot, EarlierFolder);
        const QString to = Join(f.ConfigRoot, f.BaseName);
        if (IsRealFolder(from) && !QFileInfo::exists(to)) Move(from, to, result);
        // Also when the folder came here at an earlier start that ended
        // before its files were renamed, or by hand: the user's settings
        // under the earlier name are the settings, not a new default.
        if (IsRealFolder(to)) RenameBaseFiles(to, f.BaseName, {QStringLiteral("ini"), QStringLiteral("cfg")}, result);
        settingsFile = Join(to, f.BaseName + QStringLiteral(".ini"));
    }
    if (!f.StateRoot.isEmpty()) {
        const QString from = Join(f.StateRoot, EarlierFolder);
        const QString to = Join(f.StateRoot, f.BaseName);
        if (IsRealFolder(from) && !QFileInfo::exists(to)) Move(from, to, result);
        if (IsRealFolder(to)) RenameBaseFiles(to, f.BaseName, {QStringLiteral("log")}, result);
    }
    if (!f.DocumentsDir.isEmpty() && !f.TaskDir.isEmpty()) {
        const QString from = Join(f.DocumentsDir, EarlierTaskFolder);
        const QString to = QDir::cleanPath(f.TaskDir);
        // An empty task folder the program made at an earlier start of
        // this build is no task folder of the user's yet.
        if (IsRealFolder(from) && IsRealFolder(to) &&
            QDir(to).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden))
            QDir().rmdir(to);
        if (IsRealFolder(from) && !QFileInfo::exists(to)) Move(from, to, result);
        // Once the folder is in its new place, what still names the earlier
        // one follows it: at once, and at a later start where this one
        // ended on the way or the folder was moved by hand. Only files that
        // name it change, so a start after that changes nothing.
        if (!QFileInfo::exists(from) && !QFileInfo(from).isSymLink() && IsRealFolder(to))
            FollowTaskFolder(f, settingsFile, from, to, result);
    }
    if (!f.AutostartDir.isEmpty() && !f.BaseName.isEmpty()) {
        const QString from = Join(f.AutostartDir, EarlierAutostartEntry);
        const QString to = Join(f.AutostartDir, f.BaseName + QStringLiteral(".desktop"));
        // Only a file of our own: a link may be the user's way of sharing
        // one entry, and is none of ours to move or delete.
        const QFileInfo old(from);
        if (from != to && old.isFile() && !old.isSymLink()) {
            if (!QFileInfo::exists(to) && !QFileInfo(to).isSymLink())
                Move(from, to, result);
            else if (QFile entry(from); entry.remove())
                result.Moved << from + QStringLiteral(" -> ") + to;
            else
                result.Problems << SafeFormat(Tr("Error deleting \"%s\""), from) + QStringLiteral(": ") +
                                       entry.errorString();
        }
    }
    return result;
}

}  // namespace corvasta
