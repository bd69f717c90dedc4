#pragma once
// The folder browser's rules apart from its window: its history and layout
// in an ini section, the places it offers (home, the XDG user folders,
// mounted volumes and network shares), the free-space line, and the checks
// before a folder is created or deleted (deleted for good by DeleteDirectory,
// foundation/links_and_folders.h).
#include "foundation/unicode_ini_file.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace corvasta {

inline constexpr int DirHistoryMax = 15;

// The ini section of the browser: "History0" ... (newest first), Top, Left,
// Height, DirWidth, FileWidth and Fileview.
struct TDirDialogSettings {
    QStringList History;
    int Top = 0;  // 0 centres the window
    int Left = 0;
    int Height = 0;
    int DirWidth = 0;
    int FileWidth = 0;
    bool FileView = false;
};

// Reads the section over Settings: missing keys keep the values given
// (the window's current ones); an empty or damaged history entry is
// skipped on its own. False (Settings untouched) without file or section.
bool LoadDirDialogSettings(const QString& IniName, const QString& Section, TDirDialogSettings& Settings);
// Erases the section and writes it whole; nothing without names. Raises the
// ini file's error when the file cannot be written.
void SaveDirDialogSettings(const QString& IniName, const QString& Section, const TDirDialogSettings& Settings);

// A confirmed folder goes to the top: an entry of the same path (paths
// compare case-sensitively) moves up in the new spelling, a new one drops
// the oldest of a full list. An empty text changes nothing.
void AddDirToHistory(QStringList& History, const QString& Dir);

// "<free> free of <total>" for the volume of Dir; empty when it cannot be
// read.
QString FreeSpaceText(const QString& Dir);

struct TUserPlace {
    QString Name;
    QString Path;
    friend bool operator==(const TUserPlace&, const TUserPlace&) = default;
};
// Home, the XDG user folders that exist, the file-system root, mounted
// removable and local volumes and network shares.
QList<TUserPlace> UserPlaces();
// Where the network shares of the desktop are mounted (gvfs), empty when
// there is no such folder.
QString NetworkPlacesFolder();

// Whether Name can be made as a subfolder: a name that is empty, "." or
// "..", or holds "/", would leave the folder it is made in.
bool ValidNewFolderName(const QString& Name);

// Whether Dir may be deleted from the browser, to the trash or for good: an
// existing folder (or a link to one, which goes alone), not the root, the
// home folder or a mount point.
bool FolderMayBeDeleted(const QString& Dir);

}  // namespace corvasta
