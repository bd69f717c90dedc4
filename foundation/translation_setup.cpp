/*
 * Chooses the language the program starts in, switches it later, and keeps it in a configuration
 * file that can also hold update and proxy settings. InitTranslation comes first: it settles
 * ConfigFileName, registers the text domains, lets ReadStartLanguage weigh the parameters against
 * the file, and makes the result current. ChangeLanguage and FollowSettingsFile then work on the
 * globals it filled. The update and proxy routines take the file name as an argument; their
 * writers open the file, set their own keys and end with UpdateFile. Stored passwords are read and
 * written only once SetStoredPasswordCodec has supplied the coding.
 */
#include "foundation/translation_setup.h"

#include "foundation/date_format.h"
#include "foundation/language_names.h"
#include "foundation/program_identity.h"
#include "foundation/string_utils.h"
#include "foundation/unicode_ini_file.h"
#include "platform/process.h"
#include "platform/translation.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <mutex>

namespace corvasta {

QString ConfigFileName;
TLangCodeString CurrentLangCode;
// False once a language was given as a parameter, so that a language meant for one run does not
// replace the stored one.
bool SaveLangToConfig = true;

namespace {

const QString LanguageSection = QStringLiteral("Language");
const QString LangIdKey = QStringLiteral("LangID");
const QString UpdatesSection = QStringLiteral("Updates");
const QString ProxySection = QStringLiteral("Proxy");
constexpr int ProxyPasswordPad = 64;

std::mutex codecLock;
TStoredPasswordCodec passwordCodec;

// Hands out a copy made under the lock, so Encode and Decode run without holding it.
TStoredPasswordCodec Codec()
{
    std::lock_guard guard(codecLock);
    return passwordCodec;
}

QString CatalogFolderWithSlash(const QString& folder)
{
    return folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
}

QString FolderPart(const QString& path)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? QString() : path.left(slash + 1);
}

QString FilePart(const QString& path)
{
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

QString WithExtension(const QString& name, const QString& extension)
{
    // A dot in first place starts a hidden name and is no extension: with ".cfg", "app.ini" gives
    // "app.cfg" and ".app" gives ".app.cfg".
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return (dot > 0 ? name.left(dot) : name) + extension;
}

// Opens the configuration file for a change; its folder is made first, since
// the first write may come before anything else was saved there.
TMemIniFile OpenForChange(const QString& cfgFile)
{
    QDir().mkpath(QFileInfo(cfgFile).absolutePath());
    return TMemIniFile(cfgFile);
}

TLangCodeString LangIdFromConfig(const QString& cfgFile)
{
    try {
        return LangCodeOf(ReadIniString(cfgFile, LanguageSection, LangIdKey, QString()));
    } catch (const Exception&) {
        return QString();  // an unreadable file is no file
    }
}

}  // namespace

QStringList ProgramTextDomains()
{
    return {QString::fromLatin1(ToolkitTextDomain), QString::fromLatin1(NetworkTextDomain),
            QString::fromLatin1(LibraryTextDomain)};
}

// Searches in Value, which stays unchanged, and replaces in result, so pos stays right however
// long the inserted texts are. With HOME set to /home/u, "%HOME%/x/" becomes "/home/u/x/". A
// variable that is not set gives nothing, and a "%" without a partner stays.
QString ExpandIniPathVars(const QString& Value)
{
    QString result = Value;
    qsizetype pos = 0;
    for (;;) {
        const qsizetype open = Value.indexOf(QLatin1Char('%'), pos);
        if (open < 0) break;
        const qsizetype close = Value.indexOf(QLatin1Char('%'), open + 1);
        if (close < 0) break;
        const QString name = Value.mid(open + 1, close - open - 1);
        const QString value = name.isEmpty() ? QString() : qEnvironmentVariable(name.toLocal8Bit().constData());
        result.replace(QLatin1Char('%') + name + QLatin1Char('%'), value, Qt::CaseInsensitive);
        pos = close + 1;
    }
    return result;
}

// Changes none of the globals; the answer comes back whole in TStartLanguage. The parameters are
// read in order, and a later "lang" or "ini" replaces an earlier one.
TStartLanguage ReadStartLanguage(const QStringList& Params, const QString& CfgFileName, const QString& ProgFolder,
                                 const QString& CurrentDir)
{
    TStartLanguage start;
    start.ConfigFileName = CfgFileName;
    TLangCodeString code;
    QString iniPath;
    bool portable = false;
    const QString programFolder = CatalogFolderWithSlash(ProgFolder);

    for (const QString& param : Params) {
        QString option;
        if (ClassifyParam(param, &option) != TParamKind::pkOption) continue;
        QString value = option;
        if (ReadOptionValue(value, QStringLiteral("lang"))) {
            code = LangCodeOf(value);
            continue;
        }
        value = option;
        if (ReadOptionValue(value, QStringLiteral("ini"))) {
            iniPath = ExpandIniPathVars(value);
            continue;
        }
        if (IsOptionPrefix(option, QStringLiteral("portable"))) {
            portable = true;
            // "portable" alone means the program's folder. An "ini" value wins whether it comes
            // before or after, since it sets iniPath without this test.
            if (iniPath.isEmpty()) iniPath = programFolder;
        }
    }

    if (!iniPath.isEmpty()) {
        if (iniPath.endsWith(QLatin1Char('/'))) {
            start.ConfigFileName = iniPath + FilePart(start.ConfigFileName);
        } else {
            // Only "portable" takes the name from iniPath. With program folder "/opt/app/",
            // "set/my.ini" gives "/opt/app/set/my.cfg"; without "portable", in "/work" and with
            // "app.cfg" as the default name, it gives "/work/set/app.cfg". A bare "my.ini" without
            // "portable" leaves folder and name at the default.
            const QString name = portable ? WithExtension(FilePart(iniPath), QStringLiteral(".cfg"))
                                          : FilePart(start.ConfigFileName);
            const bool hasFolder = iniPath.contains(QLatin1Char('/'));
            QString folder;
            if (iniPath.startsWith(QLatin1Char('/'))) folder = FolderPart(iniPath);
            else if (portable && !hasFolder) folder = programFolder;
            else if (portable) folder = programFolder + FolderPart(iniPath);
            else if (!hasFolder) folder = FolderPart(start.ConfigFileName);
            else folder = QDir(CurrentDir).absoluteFilePath(FolderPart(iniPath));
            // cleanPath takes a trailing slash away, except from "/" itself, so it is put back
            // before the name.
            start.ConfigFileName = CatalogFolderWithSlash(QDir::cleanPath(folder)) + name;
        }
    }

    // Has to be settled before the file is asked: afterwards code may hold the stored language,
    // and later changes would no longer be saved.
    start.SaveLangToConfig = code.isEmpty();
    if (code.isEmpty()) code = LangIdFromConfig(start.ConfigFileName);
    start.Code = code;
    return start;
}

void InitTranslation(const QString& Folder, const QString& CfgName, const QStringList& Domains,
                     const QStringList& Params)
{
    const QString name = CfgName.isEmpty() ? ProgramBaseName() + QStringLiteral(".cfg") : CfgName;
    const QString folder = Folder.startsWith(QLatin1Char('/')) ? Folder : GetAppDataSubDir(Folder, false);
    ConfigFileName = CatalogFolderWithSlash(folder) + name;

    if (CatalogueFolder().isEmpty()) SetCatalogueFolder(DefaultCatalogueFolder(ProgramFolder()));
    for (const QString& domain : Domains) AddTextDomain(domain);

    const TStartLanguage start = ReadStartLanguage(Params, ConfigFileName, ProgramFolder(), QDir::currentPath());
    ConfigFileName = start.ConfigFileName;
    SaveLangToConfig = start.SaveLangToConfig;
    // Empty when neither a parameter nor the file named a language. The system's language then
    // applies, and it is not written to the file here.
    CurrentLangCode = start.Code.isEmpty() ? GetSystemLangCode() : start.Code;
    SetTranslationLanguage(CurrentLangCode);
    UseLanguageNames(FormatSettings(), CurrentLangCode);
}

void InitTranslation(const QString& Folder, const QString& CfgName, const QStringList& Domains)
{
    InitTranslation(Folder, CfgName, Domains, ProcessArguments().mid(1));
}

// The code that LangCodeOf returns, not the one passed in, goes to the file, the texts and the
// format settings, so the three agree.
void ChangeLanguage(const TLangCodeString& LangCode)
{
    CurrentLangCode = LangCodeOf(LangCode);
    if (SaveLangToConfig) {
        TMemIniFile config = OpenForChange(ConfigFileName);
        config.WriteString(LanguageSection, LangIdKey, CurrentLangCode);
        config.UpdateFile();
    }
    SetTranslationLanguage(CurrentLangCode);
    UseLanguageNames(FormatSettings(), CurrentLangCode);
}

TLangCodeString GetSystemLangCode()
{
    return EnvironmentLanguageCode();
}

void FollowSettingsFile(const QString& SettingsFileName)
{
    const QString target = WithExtension(SettingsFileName, QStringLiteral(".cfg"));
    // Otherwise the file would be copied onto itself.
    if (target == ConfigFileName) return;
    QFile source(ConfigFileName);
    if (source.open(QIODevice::ReadOnly)) {
        // Written beside and renamed: a failed copy leaves the target as it was.
        QSaveFile copy(target);
        if (copy.open(QIODevice::WriteOnly)) {
            copy.write(source.readAll());
            copy.commit();
        }
    }
    // Switched also when there was nothing to copy or the copy failed, so later language changes
    // go to the new file in any case.
    ConfigFileName = target;
}

// --- The update and proxy settings ----------------------------------------------

void SetStoredPasswordCodec(TStoredPasswordCodec codec)
{
    std::lock_guard guard(codecLock);
    passwordCodec = std::move(codec);
}

// Both structures are filled as copies and handed over only at the end, so an exception half way
// leaves the caller's values whole. A missing proxy key, or a password without a decoder, keeps
// the value Start came with.
bool ReadConfigSettings(const QString& CfgFile, TUpdateSettings& Updates, TQxStartSettings& Start, int Today)
{
    if (!QFileInfo(CfgFile).isFile()) return false;
    try {
        const TMemIniFile config(CfgFile);
        TUpdateSettings updates = Updates;
        TQxStartSettings start = Start;
        updates.DownloadDir = config.ReadString(UpdatesSection, QStringLiteral("DownloadDir"), QString());
        updates.LastCheckedVersion = config.ReadString(UpdatesSection, QStringLiteral("LastCheckedVersion"), QString());
        updates.DeleteOlderVersion = config.ReadBool(UpdatesSection, QStringLiteral("DeleteOlderVersion"), true);
        // -1 stands for a missing key. Only then, or when a negative number is stored, is
        // "UseMd5Checksum" asked, with 2 as the last resort.
        updates.UseHashCheck = config.ReadInteger(UpdatesSection, QStringLiteral("UseHashCheck"), -1);
        if (updates.UseHashCheck < 0)
            updates.UseHashCheck = config.ReadInteger(UpdatesSection, QStringLiteral("UseMd5Checksum"), 2);
        updates.WeekDay = config.ReadInteger(UpdatesSection, QStringLiteral("WeekDay"), 0);
        bool isNumber = false;
        // Takes the number before the ";" that WriteConfigLastCheck puts in: "45000 ; 2023-03-15"
        // gives 45000.
        const int lastCheck =
            config.ReadString(UpdatesSection, QStringLiteral("LastCheck"), QString()).section(QLatin1Char(';'), 0, 0).trimmed().toInt(&isNumber);
        updates.LastCheckStored = isNumber && lastCheck >= 1;
        // Without a usable day, yesterday stands in, and LastCheckStored tells that apart from a
        // stored check.
        updates.LastCheck = updates.LastCheckStored ? lastCheck : Today - 1;
        updates.ServerUrl = config.ReadString(UpdatesSection, QStringLiteral("ServerUrl"), QString()).trimmed();
        start.CheckUpdates = config.ReadBool(UpdatesSection, QStringLiteral("AutoUpdate"), start.CheckUpdates);

        TProxyParams& proxy = start.ProxySettings;
        proxy.UseProxy = config.ReadBool(ProxySection, QStringLiteral("UseProxy"), proxy.UseProxy);
        proxy.Server = config.ReadString(ProxySection, QStringLiteral("Server"), proxy.Server);
        proxy.Port = config.ReadInteger(ProxySection, QStringLiteral("Port"), proxy.Port);
        proxy.Username = config.ReadString(ProxySection, QStringLiteral("Username"), proxy.Username);
        const TStoredPasswordCodec codec = Codec();
        if (codec.Decode) proxy.Password = codec.Decode(config.ReadString(ProxySection, QStringLiteral("Password"), QString()));

        Updates = updates;
        Start = start;
        return true;
    } catch (const Exception&) {
        return false;  // the whole read is given up; the current values stay
    }
}

void WriteConfigProxy(const QString& CfgFile, const TQxStartSettings& Start)
{
    TMemIniFile config = OpenForChange(CfgFile);
    const TProxyParams& proxy = Start.ProxySettings;
    config.WriteBool(ProxySection, QStringLiteral("UseProxy"), proxy.UseProxy);
    config.WriteString(ProxySection, QStringLiteral("Server"), proxy.Server);
    config.WriteInteger(ProxySection, QStringLiteral("Port"), proxy.Port);
    config.WriteString(ProxySection, QStringLiteral("Username"), proxy.Username);
    // Without the coding the stored password stays as it is; it is never
    // written in plain text.
    const TStoredPasswordCodec codec = Codec();
    if (codec.Encode)
        config.WriteString(ProxySection, QStringLiteral("Password"), codec.Encode(proxy.Password, ProxyPasswordPad));
    config.WriteBool(UpdatesSection, QStringLiteral("AutoUpdate"), Start.CheckUpdates);
    config.UpdateFile();
}

// Writes a key only where before and after differ, into a file opened anew, so a value the caller
// did not change keeps what the file holds by now. A port going from 80 to 8080 writes "Port"
// alone.
void WriteConfigUpdateChanges(const QString& CfgFile, const TQxStartSettings& Before, const TQxStartSettings& After,
                              const QString& UrlBefore, const QString& UrlAfter)
{
    TMemIniFile config = OpenForChange(CfgFile);
    const TProxyParams& a = Before.ProxySettings;
    const TProxyParams& b = After.ProxySettings;
    if (Before.CheckUpdates != After.CheckUpdates)
        config.WriteBool(UpdatesSection, QStringLiteral("AutoUpdate"), After.CheckUpdates);
    if (UrlBefore != UrlAfter) config.WriteString(UpdatesSection, QStringLiteral("ServerUrl"), UrlAfter);
    if (a.UseProxy != b.UseProxy) config.WriteBool(ProxySection, QStringLiteral("UseProxy"), b.UseProxy);
    if (a.Server != b.Server) config.WriteString(ProxySection, QStringLiteral("Server"), b.Server);
    if (a.Port != b.Port) config.WriteInteger(ProxySection, QStringLiteral("Port"), b.Port);
    if (a.Username != b.Username) config.WriteString(ProxySection, QStringLiteral("Username"), b.Username);
    if (a.Password != b.Password) {
        // Never written in plain text: without the coding it stays as stored.
        const TStoredPasswordCodec codec = Codec();
        if (codec.Encode)
            config.WriteString(ProxySection, QStringLiteral("Password"), codec.Encode(b.Password, ProxyPasswordPad));
    }
    config.UpdateFile();
}

// WeekDay, LastCheck and ServerUrl are written by other routines and left alone here. Once
// UseHashCheck is stored as 0 or more, ReadConfigSettings no longer looks at "UseMd5Checksum".
void WriteConfigUpdateCheck(const QString& CfgFile, const TUpdateSettings& Updates)
{
    TMemIniFile config = OpenForChange(CfgFile);
    config.WriteString(UpdatesSection, QStringLiteral("DownloadDir"), Updates.DownloadDir);
    config.WriteBool(UpdatesSection, QStringLiteral("DeleteOlderVersion"), Updates.DeleteOlderVersion);
    config.WriteInteger(UpdatesSection, QStringLiteral("UseHashCheck"), Updates.UseHashCheck);
    config.WriteString(UpdatesSection, QStringLiteral("LastCheckedVersion"), Updates.LastCheckedVersion);
    config.UpdateFile();
}

void WriteConfigWeekDay(const QString& CfgFile, int WeekDay)
{
    TMemIniFile config = OpenForChange(CfgFile);
    config.WriteInteger(UpdatesSection, QStringLiteral("WeekDay"), WeekDay);
    config.UpdateFile();
}

void WriteConfigLastCheck(const QString& CfgFile, int Day)
{
    TMemIniFile config = OpenForChange(CfgFile);
    // Day counts from 1899-12-30, so 45000 is written as "45000 ; 2023-03-15". ReadConfigSettings
    // needs the number first and the ";" behind it; it ignores the date.
    config.WriteString(UpdatesSection, QStringLiteral("LastCheck"),
                       QString::number(Day) + QStringLiteral(" ; ") +
                           FormatDateTime(QStringLiteral("yyyy-mm-dd"), static_cast<TDateTime>(Day)));
    config.UpdateFile();
}

}  // namespace corvasta
