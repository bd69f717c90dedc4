/*
 * Answers shell requests with user folders, desktop entry files and the trash. Folder numbers are
 * mapped to paths, and the program-files kinds use the same mapping after trying environment
 * variables. Link names pass through one naming rule, and link arguments through a matching pair
 * of split and join routines, so a link written here reads back with the same arguments. Deleting
 * and copying report system error codes through one HRESULT helper, and executables are told apart
 * by suffix, permission and first bytes. No state is kept between calls.
 */
#include "foundation/shell_utils.h"

#include "foundation/ext_file_stream.h"
#include "foundation/links_and_folders.h"
#include "foundation/system_services.h"
#include "platform/desktop_links.h"
#include "platform/known_folders.h"
#include "platform/sys_errors.h"
#include "platform/trash.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace corvasta {

// The code goes into the low 16 bits below 0x8007, which makes the signed result negative: 2
// becomes 0x80070002. Zero is handled first, since it would otherwise turn into the failure
// 0x80070000.
HRESULT HResultFromSysError(uint32_t code)
{
    if (code == 0) return S_OK;
    return static_cast<HRESULT>(0x80070000u | (code & 0xFFFFu));
}

namespace {

// The installation prefix: the folder above "bin" for an installed program,
// else the program's own folder (a build tree, an unpacked archive).
QString InstallPrefix()
{
    const QFileInfo program(ProgramFilePath());
    QDir dir = program.absoluteDir();
    // cdUp moves dir itself, so the path returned is already the parent: /opt/app/bin gives
    // /opt/app.
    if (dir.dirName() == QLatin1String("bin") && dir.cdUp()) return dir.absolutePath();
    return program.absolutePath();
}

// A variable that is set but empty counts as not set, so an empty value never displaces the
// fallback.
QString EnvironmentOr(const char* name, const QString& fallback)
{
    const QString value = qEnvironmentVariable(name);
    return value.isEmpty() ? fallback : value;
}

}  // namespace

// Numbers without a case give an empty string, which callers must tell from a path before
// appending to it. The common documents number yields the user's own documents folder.
QString GetSpecialFolder(int CSIDL)
{
    switch (CSIDL) {
    case CSIDL_DESKTOP:
    case CSIDL_DESKTOPDIRECTORY: return UserFolderPath(UserFolder::Desktop);
    case CSIDL_PERSONAL:
    case CSIDL_COMMON_DOCUMENTS: return UserFolderPath(UserFolder::Documents);
    case CSIDL_STARTUP: return UserFolderPath(UserFolder::Autostart);
    case CSIDL_MYMUSIC: return UserFolderPath(UserFolder::Music);
    case CSIDL_MYVIDEO: return UserFolderPath(UserFolder::Videos);
    case CSIDL_MYPICTURES: return UserFolderPath(UserFolder::Pictures);
    case CSIDL_TEMPLATES: return UserFolderPath(UserFolder::Templates);
    case CSIDL_APPDATA: return UserFolderPath(UserFolder::Config);
    case CSIDL_LOCAL_APPDATA: return UserFolderPath(UserFolder::Data);
    case CSIDL_COMMON_APPDATA: return GetAllUsersProfileDir();
    case CSIDL_WINDOWS: return GetRootDir();
    case CSIDL_SYSTEM: return GetSystemDir();
    case CSIDL_PROGRAM_FILES:
    case CSIDL_PROGRAM_FILES_COMMON: return InstallPrefix();
    case CSIDL_PROFILE: return UserFolderPath(UserFolder::Home);
    default: return QString();  // favourites and the rest have no counterpart
    }
}

QString GetKnownFolder(TKnownFolder Folder)
{
    switch (Folder) {
    case TKnownFolder::Downloads: return UserFolderPath(UserFolder::Downloads);
    default: return QString();
    }
}

// Kind 1 and unlisted kinds never look at the environment. Kind 4 without ProgramW6432 gives
// "/usr" for a program in /usr/bin.
QString GetProgramFilesByKind(int Kind)
{
    switch (Kind) {
    case 1: return GetSpecialFolder(CSIDL_PROGRAM_FILES_COMMON);
    case 2: return EnvironmentOr("ProgramFiles(x86)", GetSpecialFolder(CSIDL_PROGRAM_FILES));
    case 3: return EnvironmentOr("CommonProgramFiles(x86)", GetSpecialFolder(CSIDL_PROGRAM_FILES_COMMON));
    case 4: return EnvironmentOr("ProgramW6432", GetSpecialFolder(CSIDL_PROGRAM_FILES));
    case 5: return EnvironmentOr("CommonProgramW6432", GetSpecialFolder(CSIDL_PROGRAM_FILES_COMMON));
    default: return GetSpecialFolder(CSIDL_PROGRAM_FILES);
    }
}

void RefreshDesktop() {}

// --- Shell links ---------------------------------------------------------------

QString ShellLinkFileName(const QString& LinkName)
{
    // Only the last four characters are replaced, so "Tool.LNK" becomes "Tool.desktop"; a name
    // with any other ending, or none, stays as it is.
    if (LinkName.endsWith(QLatin1String(".lnk"), Qt::CaseInsensitive))
        return LinkName.left(LinkName.size() - 4) + QStringLiteral(".desktop");
    return LinkName;
}

QStringList SplitCommandLine(const QString& CommandLine)
{
    QStringList arguments;
    QString current;
    // Kept apart from current being empty, so that a pair of quotes with nothing between them
    // still yields an empty argument, while a run of blanks yields none.
    bool inArgument = false;
    bool quoted = false;
    for (qsizetype i = 0; i < CommandLine.size(); ++i) {
        const QChar c = CommandLine[i];
        if (c == QLatin1Char('"')) {
            inArgument = true;
            // Inside quotes a doubled quote adds one quote character and skips its twin; a single
            // one ends the quoted stretch. Outside quotes the same pair opens and closes an empty
            // stretch.
            if (quoted && i + 1 < CommandLine.size() && CommandLine[i + 1] == QLatin1Char('"')) {
                current += c;
                ++i;
            } else {
                quoted = !quoted;
            }
        } else if (!quoted && (c == QLatin1Char(' ') || c == QLatin1Char('\t'))) {
            if (inArgument) arguments << current;
            current.clear();
            inArgument = false;
        } else {
            current += c;
            inArgument = true;
        }
    }
    // The last argument has no blank after it to store it. A quote left open also ends here, with
    // the rest of the text in one argument.
    if (inArgument) arguments << current;
    return arguments;
}

// The inverse of SplitCommandLine: an empty argument must be quoted or it would vanish when split
// again. The argument say "hi" is written as "say ""hi""" and splits back into the same text.
QString JoinCommandLine(const QStringList& Arguments)
{
    QStringList parts;
    for (const QString& a : Arguments) {
        if (!a.isEmpty() && !a.contains(QLatin1Char(' ')) && !a.contains(QLatin1Char('\t')) &&
            !a.contains(QLatin1Char('"'))) {
            parts << a;
            continue;
        }
        QString inner = a;
        inner.replace(QLatin1String("\""), QLatin1String("\"\""));
        parts << QLatin1Char('"') + inner + QLatin1Char('"');
    }
    return parts.join(QLatin1Char(' '));
}

HRESULT CreateShellLinkEx(const QString& LinkName, const QString& Target, const QString& IconFile,
                          const QString& Args, const QString& WorkDir, const QString& Description, int IconIndex,
                          bool RunAsAdmin)
{
    const QString file = ShellLinkFileName(LinkName);
    DesktopLink link;
    // Taken after the suffix is settled, and only the last suffix is dropped: "My.App.lnk" is
    // shown as "My.App".
    link.name = QFileInfo(file).completeBaseName();
    link.target = Target;
    link.arguments = SplitCommandLine(Args);
    link.workDir = WorkDir;
    link.description = Description;
    link.icon = IconFile;
    link.iconIndex = IconIndex;
    link.runAsAdmin = RunAsAdmin;
    return HResultFromSysError(WriteDesktopLink(file, link));
}

HRESULT CreateShellLink(const QString& LinkName, const QString& Target, const QString& Args, const QString& WorkDir,
                        const QString& Description, bool RunAsAdmin)
{
    // The target doubles as the icon file, with icon index 0.
    return CreateShellLinkEx(LinkName, Target, Target, Args, WorkDir, Description, 0, RunAsAdmin);
}

HRESULT ReadShellLinkEx(const QString& LinkName, QString& Target, QString& Args, QString& WorkDir,
                        QString& Description, bool& RunAsAdmin)
{
    // Cleared before the first possible return, so a failed read never leaves a caller with values
    // from an earlier link.
    Target.clear();
    Args.clear();
    WorkDir.clear();
    Description.clear();
    RunAsAdmin = false;
    const QString file = ShellLinkFileName(LinkName);
    // Returned as the plain positive number, not through HResultFromSysError; a test for negative
    // values alone would take a missing link for success.
    if (!QFileInfo::exists(file)) return static_cast<HRESULT>(ERROR_FILE_NOT_FOUND);
    DesktopLink link;
    if (const SysError error = ReadDesktopLink(file, link)) return HResultFromSysError(error);
    Target = link.target;
    Args = JoinCommandLine(link.arguments);
    WorkDir = link.workDir;
    Description = link.description;
    RunAsAdmin = link.runAsAdmin;
    return S_OK;
}

bool ReadShellLink(const QString& LinkName, QString& Target, QString& Args, QString& WorkDir, QString& Description)
{
    bool runAsAdmin = false;
    // Comparing with S_OK also turns the positive "not found" result into false.
    return ReadShellLinkEx(LinkName, Target, Args, WorkDir, Description, runAsAdmin) == S_OK;
}

// --- Deletion ------------------------------------------------------------------

namespace {

// The size test keeps "/" itself from becoming empty; "/home/a//" becomes "/home/a".
QString WithoutTrailingSlash(QString path)
{
    while (path.size() > 1 && path.endsWith(QLatin1Char('/'))) path.chop(1);
    return path;
}

}  // namespace

HRESULT ShellDeleteFile(quintptr, const QString& FileName, bool Recycle, bool)
{
    const QFileInfo info(FileName);
    // exists() follows links, so a link whose target is gone looks missing; the second test lets
    // such a link still be deleted.
    if (!info.exists() && !info.isSymLink()) return HResultFromSysError(ERROR_FILE_NOT_FOUND);
    // isDir() follows links too. A link to a folder is deleted as a file here, while a real folder
    // is refused.
    if (info.isDir() && !info.isSymLink()) return HResultFromSysError(ERROR_ACCESS_DENIED);
    // A trash failure is returned as it stands and never falls through to the permanent removal
    // below.
    if (Recycle) return HResultFromSysError(MoveToTrash(FileName));
    QFile file(FileName);
    if (file.remove()) return S_OK;
    // The cause is inferred from the parent folder: if it is writable, the file is reported as in
    // use, otherwise access is reported as denied.
    return HResultFromSysError(QFileInfo(info.absolutePath()).isWritable() ? ERROR_SHARING_VIOLATION
                                                                             : ERROR_ACCESS_DENIED);
}

HRESULT ShellDeleteDir(quintptr, const QString& Dir, bool Recycle, bool)
{
    // With a trailing slash the system would resolve a link to the folder behind it, and the link
    // test below would miss it.
    const QString path = WithoutTrailingSlash(Dir);
    const QFileInfo info(path);
    if (!info.exists() && !info.isSymLink()) return HResultFromSysError(ERROR_PATH_NOT_FOUND);
    if (Recycle) return HResultFromSysError(MoveToTrash(path));
    // Must come before the tree deletion, because isDir() is also true for a link to a folder.
    if (info.isSymLink()) {
        // A link to a folder goes, the folder it points to stays.
        return QFile::remove(path) ? S_OK : HResultFromSysError(ERROR_ACCESS_DENIED);
    }
    if (!info.isDir()) return HResultFromSysError(ERROR_DIRECTORY);
    // Links inside the tree go as links and mount points inside it are never
    // entered: nothing outside the tree is ever deleted.
    return DeleteDirectory(path, true).Done() ? S_OK : HResultFromSysError(ERROR_ACCESS_DENIED);
}

HRESULT ShellCopyFile(quintptr, const QString& Source, const QString& Dest, bool)
{
    try {
        CopyFileBuffered(Source, Dest);
        return S_OK;
    } catch (const ECopyError& e) {
        // A copy error without a code needs a substitute, since HResultFromSysError(0) would
        // report success.
        return HResultFromSysError(e.ErrorCode() ? e.ErrorCode() : ERROR_WRITE_FAULT);
    }
}

// --- Executables -----------------------------------------------------------------

int GetExeType(const QString& FileName)
{
    const QFileInfo info(FileName);
    if (!info.isFile()) return 0;
    // Tested before the execute permission, which a desktop entry need not have.
    if (info.suffix().compare(QLatin1String("desktop"), Qt::CaseInsensitive) == 0) return 1;
    if (!info.isExecutable()) return 0;
    QFile file(FileName);
    if (!file.open(QIODevice::ReadOnly)) return 0;
    const QByteArray head = file.read(4);
    // The literal is split because E is a hex digit and would be read as part of the \x7f escape.
    // A file shorter than the mark simply does not match.
    if (head.startsWith("\x7f" "ELF") || head.startsWith("#!")) return 5;
    return 0;
}

bool IsConsoleProgram(const QString& FileName)
{
    return GetExeType(FileName) == 5;
}

bool GetLibraryFolders(const QString& LibName, QStringList& List)
{
    static const struct {
        const char* name;
        UserFolder folder;
    } libraries[] = {
        {"Documents", UserFolder::Documents}, {"Music", UserFolder::Music},         {"Pictures", UserFolder::Pictures},
        {"Videos", UserFolder::Videos},       {"Downloads", UserFolder::Downloads},
    };
    for (const auto& library : libraries) {
        if (LibName.compare(QLatin1String(library.name), Qt::CaseInsensitive) != 0) continue;
        const QString path = UserFolderPath(library.folder);
        if (path.isEmpty()) return false;
        // The path is appended and earlier entries stay; when the result is false, List is
        // unchanged.
        List << path;
        return true;
    }
    return false;
}

}  // namespace corvasta
