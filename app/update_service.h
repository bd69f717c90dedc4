#pragma once
// The program's update check as the program runs it: its settings in the
// configuration file's [Updates] and [Proxy] sections, the weekly
// automatic check and its bookkeeping, and what the check's outcome
// becomes without a window: a line in the default log (a check that
// fails never stops or interrupts anything).
#include "app/update_check.h"
#include "foundation/program_vocabulary.h"
#include "foundation/translation_setup.h"

#include <QString>

#include <functional>
#include <memory>

namespace corvasta {

struct TCommandLineOptions;

// The weekday (1 Monday .. 7 Sunday) of a day number.
int UpdateWeekDay(int Day);
// Whether the weekly check is due: on the update weekday when more than six
// days have passed since the last check, on any day after more than seven.
bool UpdateCheckDue(int UpdateDay, int LastCheck, int Today);
// The update weekday on or before Today: the day the check counts as made.
int LastUpdateWeekday(int UpdateDay, int Today);

struct TUpdateServiceEnv {
    QString CfgFile;             // the configuration file; empty: nothing stored
    std::function<int()> Today;  // day number; empty: the local clock
    std::function<void(const QString& line)> Log;  // empty: the default log
    bool UpdateCheck = true;     // false with the option "noupdate"
    bool IsPortable = false;     // a found update is pointed to, not downloaded
    QString ProgramVersion;
    THttpSSLParams Ssl;
    std::function<int(int lo, int hi)> Random;  // the weekday's choice; empty: the global generator
    int ReadTimeoutMs = UpdateReadTimeoutMs;
};

// The update source (the server's address, empty: none) and, into Start,
// the update and proxy keys as the configuration file holds them now; keys
// it does not hold keep Start's values.
QString ReadUpdateSettings(const QString& CfgFile, TQxStartSettings& Start);
// Writes the automatic check, the proxy (its password encrypted) and the
// update source that changed from Before into the configuration file;
// raises an Exception naming the file and the cause when it cannot be
// written.
void SaveUpdateSettings(const QString& CfgFile, const TQxStartSettings& Before, const TQxStartSettings& Start,
                        const QString& UrlBefore, const QString& ServerUrl);

// The environment of this program: its configuration file, version,
// program-folder TLS files and the command line's "noupdate".
TUpdateServiceEnv ProgramUpdateEnv(const TCommandLineOptions& options);

class TUpdateService {
public:
    explicit TUpdateService(TUpdateServiceEnv env);
    // A check still running is broken off and waited for.
    ~TUpdateService();

    // Reads the update and proxy settings of the configuration file; a
    // missing or unusable LastCheck becomes yesterday and is stored.
    void LoadUpdateSettings();

    // The weekly check: when due, it starts on a thread of its own and its
    // outcome is logged on this thread's event loop; returns at once.
    void AutoCheckForUpdate();
    // The check on request (the menus'): today counts as checked, the
    // program's own version is compared (a declined one is offered again),
    // and the call waits, letting this thread's events through, until the
    // check ends or Cancelled says so; a cancelled check is broken off.
    // Returns the finished check for the caller to show.
    std::unique_ptr<TUpdateThread> CheckForUpdate(const std::function<bool()>& Cancelled = {});
    // Breaks a running check off and waits for its thread.
    void StopUpdateCheck();
    bool IsUpdating() const { return isUpdating_; }
    bool IsPortable() const { return env_.IsPortable; }

    // What the update dialog's Yes sets going. The folder the save dialog
    // opens in: the last download's, else the documents folder's
    // "corvasta/Setup/".
    QString DownloadFolder() const;
    // Once the user chose where the installer goes: the folder is kept, with
    // DeleteOlderVersion the earlier installers there are deleted, and the
    // installer is downloaded and verified as UseHashCheck says. A failed
    // download stores Version as the last one offered; Error says why.
    bool DownloadInstaller(const QString& Url, const QString& File, const QString& Version, QString& Error,
                           const std::function<void(int percent)>& Progress = {},
                           const std::function<void(TExtHttp& client)>& Started = {});
    // What the update dialog's Yes takes over: earlier installers deleted
    // before a download, and the verification (THashCheck).
    void SetDownloadChoices(bool DeleteOlder, int HashCheck);
    // Where a portable installation finds the new version.
    QString DownloadPage() const;
    // Hands the installer to the desktop and stores Version; false when it
    // could not be started. On success the program is to end.
    bool StartUpdateInstaller(const QString& File, const QString& Version);
    // Stores the download settings with Version as the last one offered.
    void SaveUpdateInfo(const QString& Version);

    // The earlier downloads that "Delete previous downloads" could not
    // delete at the last download, each named with its cause.
    const QStringList& LeftDownloads() const { return leftDownloads_; }

    const TUpdateSettings& Settings() const { return updates_; }
    const TQxStartSettings& StartSettings() const { return start_; }

private:
    void SetLastUpdateCheck(int Day);
    void UpdateCheckDone(TUpdateThread& check);
    void Log(const QString& line) const;
    int Today() const;

    TUpdateServiceEnv env_;
    TUpdateSettings updates_;
    TQxStartSettings start_;
    std::unique_ptr<TUpdateThread> thread_;
    bool isUpdating_ = false;
    QStringList leftDownloads_;
};

// The earlier downloads in Folder of the update saved now as SavedName (a
// file name) for Version, which "Delete previous downloads" removes: files
// named after the version file with the same kind (extension), or named like
// SavedName with another version; never SavedName itself, a link or a folder.
QStringList EarlierDownloads(const QString& Folder, const QString& SavedName, const QString& Version);
// Deletes them; what could not be deleted, each named with its cause.
QStringList DeleteEarlierDownloads(const QString& Folder, const QString& SavedName, const QString& Version);

// The address of the configured update source's download page; empty when
// none is configured, so that nothing offers to check or open it.
QString ConfiguredDownloadPage();

// The weekly check of a program that stays running, started on its event
// loop once that runs; a check still under way when this goes is broken
// off with it.
class TAutoUpdateCheck {
public:
    virtual ~TAutoUpdateCheck() = default;
};
// Null when the network library cannot be loaded.
std::unique_ptr<TAutoUpdateCheck> StartAutoUpdateCheck(const TCommandLineOptions& options);

}  // namespace corvasta
