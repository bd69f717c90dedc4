#include "foundation/folder_browser_rules.h"

#include "foundation/ini_history.h"
#include "foundation/number_texts.h"
#include "foundation/system_errors.h"
#include "platform/translation.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QStorageInfo>

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace corvasta {

namespace {

const QString HistoryName = QStringLiteral("History");

bool IsNetworkFileSystem(const QByteArray& type)
{
    return type == "cifs" || type == "smb3" || type == "nfs" || type == "nfs4" || type.startsWith("fuse.sshfs") ||
           type == "fuse.gvfsd-fuse";
}

}  // namespace

bool LoadDirDialogSettings(const QString& IniName, const QString& Section, TDirDialogSettings& Settings)
{
    if (IniName.isEmpty() || Section.isEmpty() || !QFileInfo::exists(IniName)) return false;
    const TMemIniFile ini(IniName);
    QStringList history;
    LoadHistory(ini, Section, HistoryName, history, false, DirHistoryMax);
    // Only entries that are paths at all: a damaged line drops alone.
    Settings.History.clear();
    for (const QString& entry : history)
        if (!entry.trimmed().isEmpty() && !entry.contains(QChar(0))) Settings.History << entry;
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
    const bool existed = QFileInfo::exists(IniName);
    TMemIniFile ini(IniName);
    if (!existed) ini.SetEncoding(TIniEncoding::ieUtf16LE);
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
    return ByteSizeText(volume.bytesAvailable(), false, false) + TrDomain("dialogs", " free of ") +
           ByteSizeText(volume.bytesTotal(), false, false);
}

QString NetworkPlacesFolder()
{
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    const QString gvfs = runtime.isEmpty() ? QString() : runtime + QStringLiteral("/gvfs");
    return !gvfs.isEmpty() && QFileInfo(gvfs).isDir() ? gvfs : QString();
}

QList<TUserPlace> UserPlaces()
{
    QList<TUserPlace> places;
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
        const bool removable = root.startsWith(QLatin1String("/media/")) ||
                               root.startsWith(QLatin1String("/run/media/")) || root.startsWith(QLatin1String("/mnt/"));
        if (!volume.isValid() || !volume.isReady() || root == QLatin1String("/")) continue;
        if (!network && !removable) continue;
        add(volume.displayName(), root);
    }
    add(TrDomain("dialogs", "Network"), NetworkPlacesFolder());
    return places;
}

bool ValidNewFolderName(const QString& Name)
{
    return !Name.isEmpty() && Name != QLatin1String(".") && Name != QLatin1String("..") &&
           !Name.contains(QLatin1Char('/')) && !Name.contains(QChar(0));
}

bool FolderMayBeDeleted(const QString& Dir)
{
    if (Dir.isEmpty() || !QDir::isAbsolutePath(Dir)) return false;
    const QString clean = QDir::cleanPath(Dir);
    // ".." in the given text could climb out of the folder the user saw.
    if (clean != QDir::cleanPath(QDir::fromNativeSeparators(Dir)) || Dir.contains(QLatin1String("/../")) ||
        Dir.endsWith(QLatin1String("/..")))
        return false;
    const QFileInfo info(clean);
    if (info.isSymLink()) return true;  // the link goes, not what it points to
    if (!info.isDir() || clean == QLatin1String("/") || clean == QDir::cleanPath(QDir::homePath())) return false;
    return QStorageInfo(clean).rootPath() != clean;
}

namespace {

void CountFailure(TTreeDeletion& r, const QString& path, int error)
{
    ++r.Failures;
    if (r.FirstFailure.isEmpty())
        r.FirstFailure = path + QStringLiteral(": ") + SystemErrorMessage(ErrnoToSysError(error));
}

// Deletes what the folder open as fd holds. Every step goes from the open
// folder (never by path), and a subfolder is opened without following a
// link, so that a folder swapped for a link while the walk runs leads
// nowhere outside. False when an entry stayed.
bool EmptyFolder(int fd, const QString& path, dev_t device, TTreeDeletion& r)
{
    // A folder of the user's own without write permission is read-only to
    // them; its entries can go once it is writable.
    struct stat own {};
    if (::fstat(fd, &own) == 0 && own.st_uid == ::geteuid() && (own.st_mode & (S_IWUSR | S_IXUSR)) != (S_IWUSR | S_IXUSR))
        ::fchmod(fd, own.st_mode | S_IRUSR | S_IWUSR | S_IXUSR);
    const int listFd = ::openat(fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* list = listFd >= 0 ? ::fdopendir(listFd) : nullptr;
    if (!list) {
        CountFailure(r, path, errno);
        if (listFd >= 0) ::close(listFd);
        return false;
    }
    QList<QByteArray> folders, files;
    while (const dirent* e = ::readdir(list)) {
        const QByteArray name(e->d_name);
        if (name == "." || name == "..") continue;
        struct stat st {};
        const bool folder = e->d_type == DT_DIR ||
                            (e->d_type == DT_UNKNOWN && ::fstatat(fd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 &&
                             S_ISDIR(st.st_mode));
        (folder ? folders : files) << name;
    }
    ::closedir(list);
    bool whole = true;
    for (const QByteArray& name : folders) {
        const QString sub = path + QLatin1Char('/') + QFile::decodeName(name);
        const int subFd = ::openat(fd, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (subFd < 0) {
            CountFailure(r, sub, errno);
            whole = false;
            continue;
        }
        struct stat st {};
        bool emptied = false;
        if (::fstat(subFd, &st) != 0) CountFailure(r, sub, errno);
        else if (st.st_dev != device) CountFailure(r, sub, EXDEV);  // a volume mounted here
        else emptied = EmptyFolder(subFd, sub, device, r);
        ::close(subFd);
        if (emptied && ::unlinkat(fd, name.constData(), AT_REMOVEDIR) == 0) {
            ++r.Folders;
            continue;
        }
        if (emptied) CountFailure(r, sub, errno);
        whole = false;
    }
    for (const QByteArray& name : files) {
        if (::unlinkat(fd, name.constData(), 0) == 0) {
            ++r.Files;
        } else {
            CountFailure(r, path + QLatin1Char('/') + QFile::decodeName(name), errno);
            whole = false;
        }
    }
    return whole;
}

}  // namespace

TTreeDeletion DeleteFolderTree(const QString& Dir)
{
    TTreeDeletion r;
    const QByteArray dir = QFile::encodeName(Dir);
    struct stat st {};
    if (::lstat(dir.constData(), &st) != 0) {
        CountFailure(r, Dir, errno);
        return r;
    }
    if (S_ISLNK(st.st_mode)) {
        // The folder shown is a link: it goes, and what it points to stays.
        if (::unlink(dir.constData()) == 0) ++r.Folders;
        else CountFailure(r, Dir, errno);
        return r;
    }
    const int fd = ::open(dir.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        CountFailure(r, Dir, errno);
        return r;
    }
    const bool emptied = EmptyFolder(fd, Dir, st.st_dev, r);
    ::close(fd);
    if (!emptied) return r;
    if (::rmdir(dir.constData()) == 0) ++r.Folders;
    else CountFailure(r, Dir, errno);
    return r;
}

}  // namespace corvasta
