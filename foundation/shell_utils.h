#pragma once
// The shell's services: special and known folders (the XDG folders), shell
// links (desktop entry files), deletion into the trash, and the kind of an
// executable file. Results are HRESULT-like codes (0 success, negative
// failure) or the values named per routine; nothing raises.
#include <QString>
#include <QStringList>

#include <cstdint>

namespace corvasta {

using HRESULT = int32_t;
inline constexpr HRESULT S_OK = 0;

// The HRESULT that carries a system error code (0 stays 0).
HRESULT HResultFromSysError(uint32_t code);

// Shell folder numbers the program asks for.
inline constexpr int CSIDL_DESKTOP = 0;
inline constexpr int CSIDL_PERSONAL = 5;  // documents
inline constexpr int CSIDL_FAVORITES = 6;
inline constexpr int CSIDL_STARTUP = 7;   // programs started at logon
inline constexpr int CSIDL_MYMUSIC = 13;
inline constexpr int CSIDL_MYVIDEO = 14;
inline constexpr int CSIDL_DESKTOPDIRECTORY = 16;
inline constexpr int CSIDL_TEMPLATES = 21;
inline constexpr int CSIDL_APPDATA = 26;
inline constexpr int CSIDL_LOCAL_APPDATA = 28;
inline constexpr int CSIDL_COMMON_APPDATA = 35;
inline constexpr int CSIDL_WINDOWS = 36;
inline constexpr int CSIDL_SYSTEM = 37;
inline constexpr int CSIDL_PROGRAM_FILES = 38;
inline constexpr int CSIDL_MYPICTURES = 39;
inline constexpr int CSIDL_PROFILE = 40;
inline constexpr int CSIDL_PROGRAM_FILES_COMMON = 43;
inline constexpr int CSIDL_COMMON_DOCUMENTS = 46;

// Known folders the program asks for by identifier.
enum class TKnownFolder { Downloads, SavedGames, Contacts, Links, Searches };

// The folder's path; empty when the system has no such folder. A favourites
// folder has no counterpart and is always empty.
QString GetSpecialFolder(int CSIDL);
QString GetKnownFolder(TKnownFolder Folder);

// Kind 1, 3, 5: common program files; others: program files. Both are the
// program's installation prefix ("/usr" for a program in /usr/bin), unless
// the environment names one (2 "ProgramFiles(x86)", 3 "CommonProgramFiles(x86)",
// 4 "ProgramW6432", 5 "CommonProgramW6432").
QString GetProgramFilesByKind(int Kind);

// Desktops watch their folder: nothing to tell.
void RefreshDesktop();

// --- Shell links ---------------------------------------------------------------

// The file a link name stands for: a ".lnk" name becomes ".desktop".
QString ShellLinkFileName(const QString& LinkName);

// Args is one command-line text; arguments with blanks are enclosed in double
// quotes. The link runs Target with them, in WorkDir; with RunAsAdmin it runs
// elevated.
HRESULT CreateShellLinkEx(const QString& LinkName, const QString& Target, const QString& IconFile,
                          const QString& Args, const QString& WorkDir, const QString& Description, int IconIndex,
                          bool RunAsAdmin);
HRESULT CreateShellLink(const QString& LinkName, const QString& Target, const QString& Args, const QString& WorkDir,
                        const QString& Description, bool RunAsAdmin);

// 2 when the link file does not exist; the outputs are cleared first.
HRESULT ReadShellLinkEx(const QString& LinkName, QString& Target, QString& Args, QString& WorkDir,
                        QString& Description, bool& RunAsAdmin);
bool ReadShellLink(const QString& LinkName, QString& Target, QString& Args, QString& WorkDir, QString& Description);

// Splits a command-line text into arguments (double quotes group, a doubled
// quote inside them is a quote) and joins arguments back into such a text.
QStringList SplitCommandLine(const QString& CommandLine);
QString JoinCommandLine(const QStringList& Arguments);

// --- Deletion and copies -------------------------------------------------------

// Deletes a file or a folder tree; with Recycle into the trash (an error when
// no trash can take it: nothing is then deleted). Links are removed, never
// followed. Owner and Silent have no meaning here: nothing is ever asked.
HRESULT ShellDeleteFile(quintptr Owner, const QString& FileName, bool Recycle, bool Silent);
HRESULT ShellDeleteDir(quintptr Owner, const QString& Dir, bool Recycle, bool Silent);

// Copies a file with its data, last-write time and attributes; the
// destination is replaced only by a complete copy.
HRESULT ShellCopyFile(quintptr Owner, const QString& Source, const QString& Dest, bool Silent);

// --- Executables -----------------------------------------------------------------

// 0 not executable, 1 shell link (a desktop entry), 5 program (an executable
// binary or script: every program here can write to a console).
int GetExeType(const QString& FileName);
bool IsConsoleProgram(const QString& FileName);

// The folders of a library ("Documents", "Music", "Pictures", "Videos",
// "Downloads", any case) are the user's folder of that name; false for other
// names or when the folder does not exist.
bool GetLibraryFolders(const QString& LibName, QStringList& List);

}  // namespace corvasta
