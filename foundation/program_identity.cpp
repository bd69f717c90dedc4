/*
 * Derives the program's folders, version text and title from the path of its executable, its
 * version data and the system's folder lookups. InitProgramInfo fills ProgramVersionInfo at start;
 * GetVersionText uses the version held there and asks the program file only while it is empty.
 * Folder results differ in their ending: those built from the program's own name or location carry
 * a trailing slash, while the looked-up ones are passed on as they come.
 */
#include "foundation/program_identity.h"
#include "foundation/own_folders.h"

#include "foundation/date_format.h"
#include "foundation/program_vocabulary.h"
#include "foundation/shell_utils.h"
#include "platform/known_folders.h"
#include "platform/translation.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace corvasta {

TFileVersionInfo ProgramVersionInfo;

QString ProgramFolder()
{
    // Worked out once, on the first call; the slash is added only when missing, since a program in
    // the root folder already yields "/".
    static const QString folder = [] {
        QString path = QFileInfo(ProgramFilePath()).absolutePath();
        if (!path.endsWith(QLatin1Char('/'))) path += QLatin1Char('/');
        return path;
    }();
    return folder;
}

QString ProgramBaseName()
{
    return QStringLiteral("corvasta");
}

QString OwnSubFolder()
{
    return ProgramBaseName() + QLatin1Char('/');
}

QString DefaultTaskFolder()
{
    // Kept with the user's data, not among the documents: the folders a
    // backup is offered never hold the task files that make it.
    const QString data = UserFolderPath(UserFolder::Data);
    // Without the test for empty, a missing data folder would give "/corvasta/" in the root of the
    // file system.
    return data.isEmpty() ? QString() : data + QLatin1Char('/') + ProgramBaseName() + QLatin1Char('/');
}

QString GetAppDataDir()
{
    return GetSpecialFolder(CSIDL_APPDATA);
}

QString GetAppDataSubDir(const QString& Sub, bool Create)
{
    const QString base = GetAppDataDir();
    if (base.isEmpty()) return ProgramFolder();
    const QString dir = base + QLatin1Char('/') + Sub;
    // mkpath also succeeds when the folder already exists. Without Create the path is returned
    // untested, so it may not exist.
    if (Create && !QDir().mkpath(dir)) return ProgramFolder();
    return dir;
}

QString GetDocumentsDir()
{
    return GetSpecialFolder(CSIDL_PERSONAL);
}

QString GetProgramFilesDir()
{
    return GetSpecialFolder(CSIDL_PROGRAM_FILES);
}

QString FormatVersionText(const QString& Version, int Levels)
{
    QString version = Version.trimmed();
    // A version text made before ("Version 6.0.0.0") is not named twice.
    for (const QString& word : {Tr("Version"), QStringLiteral("Version")})
        if (version.startsWith(word + QLatin1Char(' '))) version = version.mid(word.size() + 1).trimmed();
    qsizetype dots = version.count(QLatin1Char('.'));
    while (dots >= std::max(Levels, 1)) {
        version.truncate(version.lastIndexOf(QLatin1Char('.')));
        --dots;
    }
    return Tr("Version") + QLatin1Char(' ') + version;
}

QString GetVersionText(int Levels, const QString& DefVersion)
{
    QString version = ProgramVersionInfo.Version;
    if (version.isEmpty()) version = GetFileVersion(ProgramFilePath(), DefVersion);
    return FormatVersionText(version, Levels);
}

void InitProgramInfo(const QString& DefName, const QString& DefVersion, const QString& DefCopyright, int Levels,
                     QString& Title, QString& DateText)
{
    if (ReadFileVersionInfo(ProgramFilePath(), ProgramVersionInfo)) {
        if (ProgramVersionInfo.InternalName.isEmpty()) ProgramVersionInfo.InternalName = DefName;
    } else {
        ProgramVersionInfo.InternalName = DefName;
        ProgramVersionInfo.Version = DefVersion;
        ProgramVersionInfo.Copyright = DefCopyright;
    }
    // Must follow the branches above, because GetVersionText reads the Version they settle; the
    // title then reuses this text.
    ProgramVersionInfo.Comments = GetVersionText(Levels, QStringLiteral("0.0.0.0"));
    Title = ProgramVersionInfo.InternalName + QStringLiteral(" (") + ProgramVersionInfo.Comments + QLatin1Char(')');
    const QFileInfo program(ProgramFilePath());
    // Uses the DateFormat in force at this moment, so InitDateTimeFormats has to run earlier for
    // the date to follow the user's locale.
    DateText = program.exists() ? FormatDateTime(DateFormat, DateTimeFromQDateTime(program.lastModified())) : QString();
}

}  // namespace corvasta
