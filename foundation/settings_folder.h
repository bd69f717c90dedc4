#pragma once
// Where the program keeps its settings and working files, and how task files
// appear in its task lists.
//
// The settings folder at start, in this order: the program folder when the
// user has no application-data folder or the program runs portable (from a
// writable folder on a USB volume, never from the system's own folders);
// else the folder the key store names (value "IniPath" under
// "Software\Corvasta6"); else "corvasta/" (OwnSubFolder) in the
// application-data folder.
// The options /ini: and /portable move only the settings file (with
// /portable also the task and log folders) into another folder, never the
// settings folder, which keeps the lock file.
//
// Folder results end with "/". Nothing here raises or shows a message.
#include "foundation/history_list.h"
#include "foundation/program_vocabulary.h"
#include "platform/volume_info.h"

#include <QString>

namespace corvasta {

inline constexpr const char* SettingsKeyPath = "Software\\Corvasta6";
inline constexpr const char* IniPathValue = "IniPath";
// Where the previous version kept its settings, and its settings file's name.
inline constexpr const char* OldSettingsSubDir = "Vellbrin5/";
inline constexpr const char* OldSettingsFileName = "Vellbrin.ini";

// Task file extensions.
inline constexpr const char* BackupTaskExt = "buj";
inline constexpr const char* RestoreTaskExt = "rsj";
inline constexpr const char* VerifyTaskExt = "vfj";
inline constexpr const char* CleanupTaskExt = "cuj";

// --- Folders and settings file ----------------------------------------------------

// AppDataDir: the application-data folder + "corvasta/" (not created; the
// program folder when there is no application-data folder). DocumentsDir and
// ProgramFilesDir with "/" (empty stays empty).
void GetProgramFolders(QString& AppDataDir, QString& DocumentsDir, QString& ProgramFilesDir);

// The key store's "IniPath" as stored; Default when it is missing or empty.
QString GetIniPath(const QString& Default);

// The program folder makes the program portable: it lies on a USB volume,
// but neither in one of the system's folders (/usr, /bin, /lib, /opt,
// /etc, /snap) nor on the volume mounted at "/" (a system started from a
// USB stick is no portable program). The program start also needs it to be
// writable (CurrentSettingsEnvironment).
bool IsPortableProgramFolder(const QString& ProgramFolder,
                             const VolumeResolver& Volumes = VolumeResolver::Live());

// When IniName does not exist but the previous version's file of that name
// does (AppDataRoot + "Vellbrin5/" + its file name, the program's own
// settings file name being "Vellbrin.ini" there), copies that file to
// IniName. Errors are swallowed.
void CopyOldIniFile(const QString& AppDataRoot, const QString& IniName);

// Dir (Default when Dir is empty), created with its parents; Default when
// that fails.
QString ForceDirOrDefault(const QString& Dir, const QString& Default);

// The program's temporary folder (GetProgramTempDir, private to the user) is
// made by foundation/program_folders.h.

// The log folder when the settings name none: "corvasta/" in the user's
// state folder (logs are kept, but are not settings), or the settings
// folder of a portable program. Set by the program start.
extern QString DefaultLogDir;
// The user's state folder + "corvasta/".
QString StateLogDir();

// The log folder: the setting Directories.LogDir, else DefaultLogDir, else
// SettingsDir, else the application-data folder.
QString GetLogDir();

// What the program start knows when it settles the settings folder.
struct TSettingsEnvironment {
    QString AppDataRoot;     // the application-data folder; empty when there is none
    QString ProgramFolder;   // with "/"
    QString BaseName;        // "corvasta"
    QString DocumentsDir;    // the user's documents folder; may be empty
    QString ProgramFilesDir;
    QString IniPath;         // the key store's value (empty when not set)
    bool PortableLocation = false;  // IsPortableProgramFolder of the program folder
    QString CurrentDir;
};
// The running program's.
TSettingsEnvironment CurrentSettingsEnvironment();

// The settings file the command line names: /ini: gives its value (with
// environment variables expanded) and replaces an earlier one; /portable
// gives "%progpath%/<base>.ini" when none was given before, and presets the
// task folder "%progpath%/tasks" and the log folder "%progpath%/logs".
struct TStartOptions {
    QString SettingsFile;
    QString TaskDir;
    QString LogDir;
};
void ApplyIniOption(const QString& Value, TStartOptions& Options);
void ApplyPortableOption(const QString& BaseName, TStartOptions& Options);

struct TSettingsLocation {
    QString SettingsDir;
    QString SettingsFile;
    QString DocumentsDir;  // the program folder when the user has none
    TIniLoc IniLoc = ilNormal;
};
// The settings folder and file by the order above. CommandLineFile is the
// settings file from the command line (empty: none): its path placeholders
// are expanded; a name ending in "/" names a folder for "<base>.ini"; a
// bare name is put into the settings folder; a relative path is taken from
// the current folder; ".ini" is added when missing. Creates the settings
// folder, and copies the settings of the previous version when there is no
// settings file yet.
TSettingsLocation DetermineSettingsLocation(const TSettingsEnvironment& Env, const QString& CommandLineFile);

// For reading only: a missing settings file is replaced by the file of the
// same name in the program folder when one is there.
QString SettingsFileForReading(const QString& SettingsFile, const QString& ProgramFolder);

// --- Task lists ------------------------------------------------------------------------

// The comma-separated item of S that holds the 1-based position Pos (a comma
// at Pos opens the item after it; Pos 0 is the first item).
QString GetCommaItem(const QString& S, int Pos);

// "Verify task", "Restore task", "Cleanup task" or "Backup task" by the
// extension of the first comma item (any case).
QString TaskTypeName(const QString& Entry);

// Path placeholders expanded, a relative name put below TaskFolder, DefExt
// added unless the name has it; empty stays empty.
QString ExpandTaskName(const QString& Name, const QString& DefExt);

// Name (relative to TaskFolder when below it) is inserted at Index (0 for a
// negative one) when List does not hold it; present elsewhere than at the
// top with a negative Index it moves to the top with Obj. File names
// compare exactly: names differing in case are different task files.
void InsertTaskName(TStringEntries& List, const QString& Name, int Index, void* Obj);

// Removes Name from History and puts its form relative to TaskFolder at the
// top; returns that form.
QString AddTaskToHistory(THistoryList& History, const QString& Name);

// History becomes the entries of List that carry no object, in their order.
void CopyToHistoryList(const TStringEntries& List, THistoryList& History);

// "QX-Zip-%date%".
QString DefaultZipName();

// With Check, Name is "$TimeStamp.qxu" or "VssBackupDoc.xml" (any case).
bool IsInternalFile(bool Check, const QString& Name);

// The extension of Name is "qxlink" (any case).
bool IsLinkInfoFile(const QString& Name);

}  // namespace corvasta
