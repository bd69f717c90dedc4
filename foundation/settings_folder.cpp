/*
 * Works out where settings, logs and tasks are kept, and handles the names in task lists.
 * CurrentSettingsEnvironment gathers the folders, the stored settings folder and the portable test
 * into one struct; DetermineSettingsLocation derives the settings file from it and from the
 * command line's name, bringing over an old file if none exists yet. GetLogDir reads the globals
 * ProgramSettings, DefaultLogDir and SettingsDir at each call, so its answer changes as they are
 * filled. Task names are resolved against the shared TaskFolder.
 */
#include "foundation/settings_folder.h"
#include "foundation/settings_folder_choice.h"

#include "foundation/ext_file_stream.h"
#include "foundation/own_folders.h"
#include "foundation/long_path.h"
#include "foundation/path_names.h"
#include "foundation/placeholders.h"
#include "foundation/program_identity.h"
#include "foundation/safe_format.h"
#include "foundation/string_utils.h"
#include "foundation/system_services.h"
#include "platform/known_folders.h"
#include "platform/mount_table.h"
#include "platform/posix_file.h"
#include "platform/translation.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryFile>

#include <algorithm>

#include <unistd.h>

namespace corvasta {

namespace {

QString SettingsPathWithSlash(const QString& folder)
{
    return folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
}

// The size test keeps the root folder "/" from becoming an empty string.
QString SettingsPathNoSlash(QString folder)
{
    while (folder.size() > 1 && folder.endsWith(QLatin1Char('/'))) folder.chop(1);
    return folder;
}

QString IniName(const QString& baseName)
{
    return baseName + QStringLiteral(".ini");
}

// False for a folder, an empty path and any failed stat, so a file that cannot be examined counts
// as absent.
bool IsExistingFile(const QString& path)
{
    TPosixStat st;
    return !path.isEmpty() && PosixStat(path, true, st) == ERROR_SUCCESS && !st.IsDirectory();
}

}  // namespace

// --- Folders and settings file ----------------------------------------------------

void GetProgramFolders(QString& AppDataDir, QString& DocumentsDir, QString& ProgramFilesDir)
{
    const QString root = GetAppDataDir();
    AppDataDir = root.isEmpty() ? ProgramFolder() : SettingsPathWithSlash(root) + OwnSubFolder();
    DocumentsDir = AddPathDelimiter(GetDocumentsDir());
    ProgramFilesDir = AddPathDelimiter(GetProgramFilesDir());
}

QString GetIniPath(const QString& Default)
{
    // A value stored as empty is treated like a missing one.
    const QString value = RegReadString(TKeyRoot::CurrentUser, QString::fromLatin1(SettingsKeyPath),
                                        QString::fromLatin1(IniPathValue), QString());
    return value.isEmpty() ? Default : value;
}

bool SetIniPath(const QString& Folder, QString& Error)
{
    const QString key = QString::fromLatin1(SettingsKeyPath);
    const QString name = QString::fromLatin1(IniPathValue);
    // An empty folder removes the value, after which GetIniPath gives its default again.
    SysError e = Folder.isEmpty() ? RegDeleteValue(TKeyRoot::CurrentUser, key, name)
                                  : RegWriteString(TKeyRoot::CurrentUser, key, name, SettingsPathWithSlash(Folder));
    // Removing what is not there is no error.
    if (Folder.isEmpty() && (e == 2 || e == 3)) e = 0;
    if (e == 0) return true;
    Error = SafeFormat(Tr("The settings folder cannot be stored in \"%s\": %s"), KeyStoreFileName(TKeyRoot::CurrentUser),
                       SysErrorText(e).value_or(QString::number(e)));
    return false;
}

QString SettingsFolderProblem(const QString& Folder)
{
    if (Folder.trimmed().isEmpty() || !QDir::isAbsolutePath(Folder))
        return SafeFormat(Tr("The settings folder \"%s\" is no full path"), Folder);
    // The result of mkpath is not checked because the probe below fails as well if the folder is
    // missing. Note that asking about a folder therefore creates it.
    QDir().mkpath(Folder);
    // Creating a real file tests writing directly; QTemporaryFile picks a unique name and removes
    // the file when it goes out of scope.
    QTemporaryFile probe(SettingsPathWithSlash(Folder) + QStringLiteral(".corvasta-XXXXXX"));
    if (!probe.open())
        return SafeFormat(Tr("The settings cannot be kept in \"%s\": %s"), Folder, probe.errorString());
    return QString();
}

bool IsPortableProgramFolder(const QString& ProgramFolder, const VolumeResolver& Volumes)
{
    if (!ProgramFolder.startsWith(QLatin1Char('/'))) return false;
    // Cleaning comes before the comparison, so "/mnt/../usr/bin" is seen as "/usr/bin".
    const QString folder = QDir::cleanPath(ProgramFolder);
    // A program installed with the system is never portable, even when the
    // system itself runs from a USB stick.
    for (const char* system : {"/usr", "/bin", "/sbin", "/lib", "/lib64", "/opt", "/etc", "/snap"})
        if (IsPathAtOrBelow(folder, QString::fromLatin1(system))) return false;
    const VolumeInfo v = Volumes.VolumeOf(folder);
    // The root volume is excluded because a system started from a USB stick would otherwise make
    // programs on it look portable.
    return v.mounted && v.usb && v.root != QLatin1String("/");
}

void CopyOldIniFile(const QString& AppDataRoot, const QString& IniName)
{
    // An existing settings file is never overwritten, which makes repeated calls harmless to newer
    // settings.
    if (AppDataRoot.isEmpty() || IniName.isEmpty() || IsExistingFile(IniName)) return;
    QString name = ExtractFileName(IniName);
    // Only the default settings name is mapped to the old default name; a file named otherwise is
    // looked for under its own name.
    if (name == ProgramBaseName() + QStringLiteral(".ini")) name = QString::fromLatin1(OldSettingsFileName);
    const QString old = SettingsPathWithSlash(AppDataRoot) + QString::fromLatin1(OldSettingsSubDir) + name;
    if (!IsExistingFile(old)) return;
    try {
        CopyFileBuffered(old, IniName, -1, 262144);
    } catch (const Exception&) {
        // The program then starts with its default settings.
    }
}

// Default is also the answer when Dir cannot be created, and in that case no attempt is made to
// create Default.
QString ForceDirOrDefault(const QString& Dir, const QString& Default)
{
    const QString dir = Dir.isEmpty() ? Default : Dir;
    return XlForceDirectories(dir) ? dir : Default;
}

QString DefaultLogDir;

QString StateLogDir()
{
    return SettingsPathWithSlash(UserFolderPath(UserFolder::State)) + OwnSubFolder();
}

// The first folder that is not empty wins, so one set in the program settings overrides
// DefaultLogDir. The closing slash lets callers append a file name directly.
QString GetLogDir()
{
    const QString& logDir = ProgramSettings.Directories.LogDir;
    if (!logDir.isEmpty()) return SettingsPathWithSlash(logDir);
    if (!DefaultLogDir.isEmpty()) return SettingsPathWithSlash(DefaultLogDir);
    if (!SettingsDir.isEmpty()) return SettingsPathWithSlash(SettingsDir);
    return SettingsPathWithSlash(GetAppDataDir());
}

TSettingsEnvironment CurrentSettingsEnvironment()
{
    TSettingsEnvironment env;
    env.AppDataRoot = GetAppDataDir();
    env.ProgramFolder = ProgramFolder();
    env.BaseName = ProgramBaseName();
    env.DocumentsDir = GetDocumentsDir();
    env.ProgramFilesDir = GetProgramFilesDir();
    env.IniPath = GetIniPath(QString());
    // Write access is required because a portable location keeps its settings in the program
    // folder; on a write-protected stick the usual folders are used.
    env.PortableLocation = IsPortableProgramFolder(env.ProgramFolder) &&
                           access(EncodeFileName(env.ProgramFolder).constData(), W_OK) == 0;
    env.CurrentDir = QDir::currentPath();
    return env;
}

void ApplyIniOption(const QString& Value, TStartOptions& Options)
{
    Options.SettingsFile = ExpandEnvVarsInParam(Value);
}

// Fills only what is still empty, so a settings file, task or log folder given explicitly is kept.
// The "%progpath%" stays in the text; for the settings file DetermineSettingsLocation replaces it.
void ApplyPortableOption(const QString& BaseName, TStartOptions& Options)
{
    if (Options.SettingsFile.isEmpty()) Options.SettingsFile = QStringLiteral("%progpath%/") + IniName(BaseName);
    if (Options.TaskDir.isEmpty()) Options.TaskDir = QStringLiteral("%progpath%/tasks");
    if (Options.LogDir.isEmpty()) Options.LogDir = QStringLiteral("%progpath%/logs");
}

TSettingsLocation DetermineSettingsLocation(const TSettingsEnvironment& Env, const QString& CommandLineFile)
{
    TSettingsLocation loc;
    const QString programFolder = SettingsPathWithSlash(Env.ProgramFolder);
    const QString appDataDir =
        Env.AppDataRoot.isEmpty() ? programFolder : SettingsPathWithSlash(Env.AppDataRoot) + OwnSubFolder();
    loc.DocumentsDir = Env.DocumentsDir.isEmpty() ? programFolder : SettingsPathWithSlash(Env.DocumentsDir);

    // A portable location comes before the stored folder, so a folder stored for this user on the
    // computer does not draw settings away from the stick.
    if (Env.AppDataRoot.isEmpty() || Env.PortableLocation) {
        loc.SettingsDir = programFolder;
    } else if (Env.IniPath.isEmpty()) {
        loc.SettingsDir = appDataDir;
    } else {
        loc.SettingsDir = SettingsPathWithSlash(Env.IniPath);
        loc.IniLoc = ilRegistry;
    }

    const QString iniName = IniName(Env.BaseName);
    QString file;
    if (CommandLineFile.isEmpty()) {
        file = loc.SettingsDir + iniName;
        // The folder must exist before the old file can be copied into it. If it cannot be made,
        // the file moves to the application data folder, while loc.SettingsDir keeps the folder
        // first chosen.
        if (XlForceDirectories(loc.SettingsDir)) CopyOldIniFile(Env.AppDataRoot, file);
        else file = appDataDir + iniName;
    } else {
        QString name = CommandLineFile;
        // Replaced before the general expansion so that the program folder comes from Env. Its
        // closing slash is removed because the text after the placeholder brings its own:
        // "%progpath%/logs" must not give two.
        name.replace(QStringLiteral("%progpath%"), SettingsPathNoSlash(programFolder), Qt::CaseInsensitive);
        name = ExpandPathPlaceholders(name);
        // An absolute name is used as it is, and one ending in a slash names a folder that gets
        // the default file name. A relative name with a slash starts from the current folder, a
        // bare name from the settings folder.
        if (name.startsWith(QLatin1Char('/'))) {
            file = name.endsWith(QLatin1Char('/')) ? name + iniName : AddExt(name, QStringLiteral("ini"), 0);
        } else if (name.contains(QLatin1Char('/'))) {
            file = QDir::cleanPath(SettingsPathWithSlash(Env.CurrentDir) + AddExt(name, QStringLiteral("ini"), 0));
        } else {
            file = loc.SettingsDir + AddExt(name, QStringLiteral("ini"), 0);
        }
        loc.IniLoc = ilCommand;
    }
    // An existing file needs no folder created; otherwise a folder that cannot be made sends the
    // settings back to the default name in the settings folder.
    if (!IsExistingFile(file) && !XlForceDirectories(ExtractFileDir(file))) file = loc.SettingsDir + iniName;
    loc.SettingsFile = file;
    return loc;
}

// A settings file beside the program serves as a source only while the real one is missing. With
// neither present the original path comes back, so it still names the place meant for the
// settings.
QString SettingsFileForReading(const QString& SettingsFile, const QString& ProgramFolder)
{
    if (IsExistingFile(SettingsFile)) return SettingsFile;
    const QString candidate = SettingsPathWithSlash(ProgramFolder) + ExtractFileName(SettingsFile);
    return IsExistingFile(candidate) ? candidate : SettingsFile;
}

// --- Task lists ------------------------------------------------------------------------

QString GetCommaItem(const QString& S, int Pos)
{
    // Pos is a character position, not an item number. In "a,bc,d" position 3 walks back to 2 and
    // gives "bc"; position 4, on the comma, gives "bc" too, as a comma belongs to the item before
    // it.
    qsizetype i = std::clamp<qsizetype>(Pos, 0, S.size());
    while (i > 0 && S[i - 1] != QLatin1Char(',')) --i;
    const qsizetype end = S.indexOf(QLatin1Char(','), i);
    return end < 0 ? S.mid(i) : S.mid(i, end - i);
}

QString TaskTypeName(const QString& Entry)
{
    // Only the first item of a comma list decides, and any extension not matched below counts as a
    // backup task.
    const QString ext = ExtractExt(GetCommaItem(Entry, 0));
    if (ext.compare(QLatin1String(VerifyTaskExt), Qt::CaseInsensitive) == 0) return Tr("Verify task");
    if (ext.compare(QLatin1String(RestoreTaskExt), Qt::CaseInsensitive) == 0) return Tr("Restore task");
    if (ext.compare(QLatin1String(CleanupTaskExt), Qt::CaseInsensitive) == 0) return Tr("Cleanup task");
    return Tr("Backup task");
}

QString ExpandTaskName(const QString& Name, const QString& DefExt)
{
    // Without this an empty name would be resolved against the task folder and no longer be empty.
    if (Name.isEmpty()) return QString();
    return AddExt(MakeAbsolutePath(TaskFolder, ExpandPathPlaceholders(Name)), DefExt, 0);
}

void InsertTaskName(TStringEntries& List, const QString& Name, int Index, void* Obj)
{
    const QString name = MakeRelativePath(TaskFolder, Name);
    qsizetype found = -1;
    for (qsizetype i = 0; i < List.size(); ++i)
        if (List[i].Text == name) {
            found = i;
            break;
        }
    if (found < 0) {
        // A negative Index puts a new name first and one past the end puts it last.
        List.insert(std::clamp<qsizetype>(Index, 0, List.size()), TStringEntry{name, Obj});
    } else if (found > 0 && Index < 0) {
        List.removeAt(found);
        List.prepend(TStringEntry{name, Obj});
    }
}

QString AddTaskToHistory(THistoryList& History, const QString& Name)
{
    History.RemString(Name);
    const QString name = MakeRelativePath(TaskFolder, Name);
    History.AddString(name);
    return name;
}

void CopyToHistoryList(const TStringEntries& List, THistoryList& History)
{
    History.ClearAll();
    // Entries that carry an object are skipped, and the others are added from last to first.
    for (qsizetype i = List.size() - 1; i >= 0; --i)
        if (!List[i].Object) History.AddString(List[i].Text);
}

QString DefaultZipName()
{
    // The date placeholder is left unexpanded in this name.
    return QStringLiteral("QX-Zip-%date%");
}

bool IsInternalFile(bool Check, const QString& Name)
{
    // Lets a caller switch the test off, so that files with these names are treated like others.
    if (!Check) return false;
    return Name.compare(QLatin1String("$TimeStamp.qxu"), Qt::CaseInsensitive) == 0 ||
           Name.compare(QLatin1String("VssBackupDoc.xml"), Qt::CaseInsensitive) == 0;
}

bool IsLinkInfoFile(const QString& Name)
{
    // Lower-casing makes the extension match in any spelling of upper and lower case.
    return ExtractExt(Name).toLower() == QLatin1String("qxlink");
}

}  // namespace corvasta
