/*
 * Backs the folder browser with its stored state and its decisions. A TDirDialogSettings is loaded
 * from an ini section, has each confirmed folder pushed to the front of its history, and is
 * written back whole. The place list is built fresh on each call from the user's folders and the
 * mounted volumes, passing each candidate through one filter. Nothing is cached between calls, so
 * answers follow the file system as it is at that moment. Failures show as false or an empty
 * result, apart from saving, where an ini file error can be raised.
 */
#include "foundation/folder_browser_rules.h"

#include "foundation/ini_history.h"
#include "foundation/number_texts.h"
#include "platform/translation.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QStorageInfo>


namespace corvasta {

namespace {

const QString HistoryName = QStringLiteral("History");

// Exact names except for sshfs, which is matched by its prefix. The comparison is case-sensitive,
// so a type outside this list counts as local in UserPlaces and is then offered only by its mount
// path.
bool IsNetworkFileSystem(const QByteArray& type)
{
    return type == "cifs" || type == "smb3" || type == "nfs" || type == "nfs4" || type.startsWith("fuse.sshfs") ||
           type == "fuse.gvfsd-fuse";
}

}  // namespace

bool LoadDirDialogSettings(const QString& IniName, const QString& Section, TDirDialogSettings& Settings)
{
    // Everything that can return false is tested before Settings is touched, so the caller's
    // values survive a failed load.
    if (IniName.isEmpty() || Section.isEmpty() || !QFileInfo::exists(IniName)) return false;
    const TMemIniFile ini(IniName);
    QStringList history;
    LoadHistory(ini, Section, HistoryName, history, false, DirHistoryMax);
    // Only entries that are paths at all: a damaged line drops alone.
    Settings.History.clear();
    // Trimming serves the test only: an accepted entry is stored with its blanks, since a folder
    // name may begin or end with one.
    for (const QString& entry : history)
        if (!entry.trimmed().isEmpty() && !entry.contains(QChar(0))) Settings.History << entry;
    // A missing Top reads as 0, which centres the window, and a missing Fileview as false. The
    // other sizes fall back to what the caller passed in.
    Settings.Top = ini.ReadInteger(Section, QStringLiteral("Top"), 0);
    Settings.Left = ini.ReadInteger(Section, QStringLiteral("Left"), Settings.Left);
    Settings.Height = ini.ReadInteger(Section, QStringLiteral("Height"), Settings.Height);
    Settings.DirWidth = ini.ReadInteger(Section, QStringLiteral("DirWidth"), Settings.DirWidth);
    Settings.FileWidth = ini.ReadInteger(Section, QStringLiteral("FileWidth"), Settings.FileWidth);
    Settings.FileView = ini.ReadBool(Section, QStringLiteral("Fileview"), false);
    return true;
}

void SaveDirDialogSettings(const QString& IniName, const QString& Section, const TDirDialogSettings& Settings)
{
    if (IniName.isEmpty() || Section.isEmpty()) return;
    // Asked before the ini object exists, so that only a file being created here gets its encoding
    // set; for an existing one it is not overridden.
    const bool existed = QFileInfo::exists(IniName);
    TMemIniFile ini(IniName);
    if (!existed) ini.SetEncoding(TIniEncoding::ieUtf16LE);
    // The history goes first: the section is erased on saving, and numbers written before that
    // would be lost.
    SaveHistory(ini, Section, HistoryName, true, Settings.History, false, DirHistoryMax);
    ini.WriteInteger(Section, QStringLiteral("Top"), Settings.Top);
    ini.WriteInteger(Section, QStringLiteral("Left"), Settings.Left);
    ini.WriteInteger(Section, QStringLiteral("Height"), Settings.Height);
    ini.WriteInteger(Section, QStringLiteral("DirWidth"), Settings.DirWidth);
    ini.WriteInteger(Section, QStringLiteral("FileWidth"), Settings.FileWidth);
    ini.WriteBool(Section, QStringLiteral("Fileview"), Settings.FileView);
    ini.UpdateFile();
}

void AddDirToHistory(QStringList& History, const QString& Dir)
{
    if (Dir.isEmpty()) return;
    // The old entry is taken out before the new one goes in, so repeating a folder in a full list
    // costs no other entry: 15 become 14, then 15 again. With A, B, C, adding B gives B, A, C.
    const qsizetype found = History.indexOf(Dir);
    if (found >= 0) History.removeAt(found);
    History.prepend(Dir);
    while (History.size() > DirHistoryMax) History.removeLast();
}

QString FreeSpaceText(const QString& Dir)
{
    if (Dir.isEmpty() || !QFileInfo(Dir).isDir()) return {};
    const QStorageInfo volume(Dir);
    if (!volume.isValid() || !volume.isReady()) return {};
    // bytesAvailable counts what this user may fill, which can be less than the free space of the
    // volume when some is reserved.
    return ByteSizeText(volume.bytesAvailable(), false, false) + TrDomain("dialogs", " free of ") +
           ByteSizeText(volume.bytesTotal(), false, false);
}

QString NetworkPlacesFolder()
{
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    // Without a runtime folder the path must stay empty; appending to an empty text would give
    // "/gvfs" at the root.
    const QString gvfs = runtime.isEmpty() ? QString() : runtime + QStringLiteral("/gvfs");
    return !gvfs.isEmpty() && QFileInfo(gvfs).isDir() ? gvfs : QString();
}

QList<TUserPlace> UserPlaces()
{
    QList<TUserPlace> places;
    // Drops empty paths and folders that are not there, and keeps the first name given to a path.
    // The order of the calls below therefore decides both the order of the list and which name
    // wins.
    const auto add = [&places](const QString& name, const QString& path) {
        if (path.isEmpty() || !QFileInfo(path).isDir()) return;
        for (const TUserPlace& p : places)
            if (p.Path == path) return;
        places.append({name, path});
    };
    add(TrDomain("dialogs", "Home"), QDir::homePath());
    const QString home = QDir::homePath();
    for (const auto location :
         {QStandardPaths::DesktopLocation, QStandardPaths::DocumentsLocation, QStandardPaths::DownloadLocation,
          QStandardPaths::MusicLocation, QStandardPaths::PicturesLocation, QStandardPaths::MoviesLocation}) {
        const QString path = QStandardPaths::writableLocation(location);
        // Without XDG user folders several locations fall back to home.
        if (path != home) add(QFileInfo(path).fileName(), path);
    }
    add(TrDomain("dialogs", "Computer"), QStringLiteral("/"));
    for (const QStorageInfo& volume : QStorageInfo::mountedVolumes()) {
        const QString root = volume.rootPath();
        const bool network = IsNetworkFileSystem(volume.fileSystemType());
        // The closing slash matters: "/mnt/disk" counts, "/mnt" itself does not.
        const bool removable = root.startsWith(QLatin1String("/media/")) ||
                               root.startsWith(QLatin1String("/run/media/")) || root.startsWith(QLatin1String("/mnt/"));
        if (!volume.isValid() || !volume.isReady() || root == QLatin1String("/")) continue;
        // A local disk mounted at "/home" is left out, while a cifs share is offered wherever it
        // is mounted.
        if (!network && !removable) continue;
        add(volume.displayName(), root);
    }
    add(TrDomain("dialogs", "Network"), NetworkPlacesFolder());
    return places;
}

bool ValidNewFolderName(const QString& Name)
{
    // A NUL would end the name early once it reaches the system. Whether the folder already exists
    // is not asked here.
    return !Name.isEmpty() && Name != QLatin1String(".") && Name != QLatin1String("..") &&
           !Name.contains(QLatin1Char('/')) && !Name.contains(QChar(0));
}

bool FolderMayBeDeleted(const QString& Dir)
{
    if (Dir.isEmpty() || !QDir::isAbsolutePath(Dir)) return false;
    // Removes doubled and closing slashes, so "/home/" is compared as "/home" below, and a link
    // named with a closing slash is still seen as a link.
    const QString clean = QDir::cleanPath(Dir);
    // ".." in the given text could climb out of the folder the user saw.
    if (clean != QDir::cleanPath(QDir::fromNativeSeparators(Dir)) || Dir.contains(QLatin1String("/../")) ||
        Dir.endsWith(QLatin1String("/..")))
        return false;
    const QFileInfo info(clean);
    // Must come before isDir, which follows links and would judge the target instead.
    if (info.isSymLink()) return true;  // the link goes, not what it points to
    if (!info.isDir() || clean == QLatin1String("/") || clean == QDir::cleanPath(QDir::homePath())) return false;
    // A folder that is the root of its own volume is a mount point. With a volume at "/media/usb",
    // that folder is refused, while "/media/usb/photos" has the root "/media/usb" and passes.
    return QStorageInfo(clean).rootPath() != clean;
}

}  // namespace corvasta
