/*
 * Maps folder kinds to cleaned paths from Qt's standard locations and the environment, and finds
 * the file the program runs from. Folders that pass through Existing come back empty when they are
 * missing; the others are returned unchecked, and asking for Autostart also tries to create it.
 * Nothing is cached here, so each call looks again.
 */
#include "platform/known_folders.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace corvasta {

namespace {

QString Existing(const QString& path)
{
    // A file of that name counts as missing too.
    return !path.isEmpty() && QFileInfo(path).isDir() ? QDir::cleanPath(path) : QString();
}

QString Location(QStandardPaths::StandardLocation location)
{
    return QStandardPaths::writableLocation(location);
}

}  // namespace

QString UserFolderPath(UserFolder folder)
{
    switch (folder) {
    case UserFolder::Home: return QDir::cleanPath(QDir::homePath());
    case UserFolder::Documents: return Existing(Location(QStandardPaths::DocumentsLocation));
    case UserFolder::Desktop: return Existing(Location(QStandardPaths::DesktopLocation));
    case UserFolder::Music: return Existing(Location(QStandardPaths::MusicLocation));
    case UserFolder::Pictures: return Existing(Location(QStandardPaths::PicturesLocation));
    case UserFolder::Videos: return Existing(Location(QStandardPaths::MoviesLocation));
    case UserFolder::Downloads: return Existing(Location(QStandardPaths::DownloadLocation));
    case UserFolder::Templates: return Existing(Location(QStandardPaths::TemplatesLocation));
    case UserFolder::PublicShare: return Existing(Location(QStandardPaths::PublicShareLocation));
    case UserFolder::Config: return QDir::cleanPath(Location(QStandardPaths::GenericConfigLocation));
    case UserFolder::Data: return QDir::cleanPath(Location(QStandardPaths::GenericDataLocation));
    case UserFolder::State: {
        // Older Qt versions have no location for it; the rule is XDG's.
        const QString state = qEnvironmentVariable("XDG_STATE_HOME");
        // An unset or relative XDG_STATE_HOME is ignored, so "state" gives .local/state in the
        // home folder.
        return QDir::cleanPath(QDir::isAbsolutePath(state) ? state : QDir::homePath() + QStringLiteral("/.local/state"));
    }
    case UserFolder::Autostart: {
        const QString path = QDir::cleanPath(Location(QStandardPaths::GenericConfigLocation) + QStringLiteral("/autostart"));
        // Missing parents are made too; the path is returned whatever mkpath reports.
        QDir().mkpath(path);
        return path;
    }
    case UserFolder::Temp: return QDir::cleanPath(QDir::tempPath());
    }
    // Reached only by a value outside the enumeration.
    return QString();
}

QString ProgramFilePath()
{
    const QString appImage = qEnvironmentVariable("APPIMAGE");
    // APPIMAGE counts only when it names an existing file; otherwise the executable behind
    // /proc/self/exe is taken.
    if (!appImage.isEmpty() && QFileInfo(appImage).isFile()) return QFileInfo(appImage).absoluteFilePath();
    return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
}

}  // namespace corvasta
