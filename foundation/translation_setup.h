#pragma once
// Which language the user interface speaks, and the small configuration file
// "corvasta.cfg" (an ordinary ini file) that keeps it together with the
// update and proxy settings.
//
// The language at start: /lang: on the command line, else [Language] LangID
// of the configuration file, else the environment's (LANGUAGE, LC_ALL,
// LC_MESSAGES, LANG).
#include "foundation/language_list.h"
#include "foundation/program_vocabulary.h"

#include <QString>
#include <QStringList>

#include <functional>

namespace corvasta {

// Full name of the configuration file.
extern QString ConfigFileName;
// The current user-interface language ("" = the environment's).
extern TLangCodeString CurrentLangCode;
// The language did not come from the command line: ChangeLanguage stores it.
extern bool SaveLangToConfig;

// Text domains besides the program's default one.
inline constexpr const char* ToolkitTextDomain = "toolkit";  // the program's own controls
inline constexpr const char* NetworkTextDomain = "Indy10";   // the network components
inline constexpr const char* LibraryTextDomain = "Units";    // the general library
inline constexpr const char* DialogsTextDomain = "dialogs";  // the generic dialogs

// The domains the program start registers, in this order.
QStringList ProgramTextDomains();

// Replaces each %NAME% by the environment variable's value, an unset one by
// nothing; a "%" without a closing partner ends the scan.
QString ExpandIniPathVars(const QString& Value);

struct TStartLanguage {
    TLangCodeString Code;   // from /lang:, else from the configuration file
    QString ConfigFileName;  // moved by /ini: and /portable
    bool SaveLangToConfig = true;
};

// The pre-scan of the command line (parameters without the program name)
// for /lang:, /ini: and /portable, and the configuration file's LangID when
// /lang: is not given. An option without a name ("/", "-") is ignored.
TStartLanguage ReadStartLanguage(const QStringList& Params, const QString& CfgFileName, const QString& ProgFolder,
                                 const QString& CurrentDir);

// Sets ConfigFileName (Folder: absolute, or relative to the application-data
// folder; CfgName empty: the program base name + ".cfg"), registers the text
// domains, chooses the start language and switches to it. Params: the
// command line without the program name.
void InitTranslation(const QString& Folder, const QString& CfgName, const QStringList& Domains,
                     const QStringList& Params);
// The same with this process's command line.
void InitTranslation(const QString& Folder, const QString& CfgName, const QStringList& Domains);

// Switches the language at run time and, when SaveLangToConfig, stores it in
// the configuration file (a write error is raised, after the switch of
// CurrentLangCode). Windows retranslate on the language-change event.
void ChangeLanguage(const TLangCodeString& LangCode);

// The language of the environment the program started in ("en" when none).
TLangCodeString GetSystemLangCode();

// After the settings dialog: the configuration file follows the settings
// file (same folder and name, extension ".cfg"); an existing one is copied
// there (errors ignored).
void FollowSettingsFile(const QString& SettingsFileName);

// --- The update and proxy settings of the configuration file ------------------

// How stored passwords are encoded; the program start installs the engine's
// coding. Without it the proxy password is neither read nor written.
struct TStoredPasswordCodec {
    std::function<QString(const QString& plain, int padLength)> Encode;
    std::function<QString(const QString& stored)> Decode;
};
void SetStoredPasswordCodec(TStoredPasswordCodec codec);

struct TUpdateSettings {
    QString DownloadDir;
    QString LastCheckedVersion;
    bool DeleteOlderVersion = true;
    int UseHashCheck = 2;
    int WeekDay = 0;  // 1 Monday .. 7 Sunday; 0 or above 7: not chosen yet
    int LastCheck = 0;  // day number (days since 1899-12-30) of the last check
    bool LastCheckStored = false;  // the file held a usable LastCheck
    // The update server's download folder (ServerUrl); empty: no update
    // source, nothing is checked.
    QString ServerUrl;
};

// Reads [Updates] and [Proxy] (AutoUpdate into Start.CheckUpdates, the proxy
// into Start.ProxySettings; missing keys keep the current values). Nothing
// is read (false) when the file does not exist or cannot be read. A missing
// or non-positive LastCheck counts as the day before Today.
bool ReadConfigSettings(const QString& CfgFile, TUpdateSettings& Updates, TQxStartSettings& Start, int Today);

// Writers; each reads the file, sets its keys and writes the whole file back
// (raising EIniWriteError / EIniFileError).
void WriteConfigProxy(const QString& CfgFile, const TQxStartSettings& Start);
// Writes only the update and proxy keys whose values differ between Before
// and After (the update source among them): what another program wrote
// meanwhile stays, and an unchanged password is not encrypted anew.
void WriteConfigUpdateChanges(const QString& CfgFile, const TQxStartSettings& Before, const TQxStartSettings& After,
                              const QString& UrlBefore, const QString& UrlAfter);
void WriteConfigUpdateCheck(const QString& CfgFile, const TUpdateSettings& Updates);
void WriteConfigWeekDay(const QString& CfgFile, int WeekDay);
void WriteConfigLastCheck(const QString& CfgFile, int Day);

}  // namespace corvasta
