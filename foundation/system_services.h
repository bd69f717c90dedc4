#pragma once
// The system services the program needs beyond files: the event log, the
// administrator and elevation tests, user and computer names, system folders,
// version data, logon sessions, the shutdown-block reason, suspend, and the
// search of a file's alternate data streams. On this system they stand on
// the platform layer (syslog, the account database, logind, extended
// attributes). Every routine reports failure by its result and never raises.
#include "foundation/time_types.h"
#include "platform/key_store.h"
#include "platform/sys_errors.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace corvasta {

// --- Event log --------------------------------------------------------------

inline constexpr uint16_t EVENTLOG_ERROR_TYPE = 1;
inline constexpr uint16_t EVENTLOG_WARNING_TYPE = 2;
inline constexpr uint16_t EVENTLOG_INFORMATION_TYPE = 4;
inline constexpr uint16_t EventCategory = 1;
inline constexpr const char* EventSource = "Corvasta";

// The identifiers the program writes (severity in the two top bits).
inline constexpr uint32_t EventBatchStart = 0x4000000A;       // the tasks given on the command line
inline constexpr uint32_t EventLogonStart = 0x4000000B;       // none
inline constexpr uint32_t EventSessionEndRefused = 0x4000000C;  // the shutdown-block reason
inline constexpr uint32_t EventLogNotOpened = 0xC000000D;     // none
inline constexpr uint32_t EventBackupTaskMissing = 0xC000000E;  // the file name
inline constexpr uint32_t EventRestoreTaskMissing = 0xC000000F;
inline constexpr uint32_t EventCleanupTaskMissing = 0xC0000010;
inline constexpr uint32_t EventRunFailed = 0xC0000011;        // the status or error-count text
inline constexpr uint32_t EventShutdownFailed = 0xC0000012;   // the system error text
inline constexpr uint32_t EventStandbyFailed = 0xC0000013;    // the system error text
inline constexpr uint32_t EventVerifyTaskMissing = 0xC0000014;
inline constexpr uint32_t EventTaskFileWarning = 0x80000015;  // the task file, then its warnings

// Where event entries go; the default writes to the system log. Tests
// install their own.
using EventLogSink = std::function<void(const QString& source, uint16_t eventType, uint16_t category,
                                        uint32_t eventId, const QStringList& strings)>;
void SetEventLogSink(EventLogSink sink);

// The system-log message of an entry: "[0x4000000A] " and the insertion
// strings joined by " | ".
QString EventLogMessage(uint32_t EventID, const QStringList& Strings);

// Writes one entry; 0 (nobody reads the result, the system log drops entries
// silently).
SysError WriteEventLog(const QString& Source, uint16_t EventType, uint16_t Category, uint32_t EventID,
                       const QStringList& Strings);

// Whether the program's entries reach a system log on this machine.
bool IsEventSourceRegistered(const QString& Source);

// --- Registry (the key store) -------------------------------------------------

// Key paths as the registry writes them ("Software\Corvasta6"); keys and value
// names compare without regard to case.
bool RegKeyExists(TKeyRoot Root, const QString& Key);
// Default when the key or the value is missing or the store cannot be read.
QString RegReadString(TKeyRoot Root, const QString& Key, const QString& Name, const QString& Default);
// 0 or the error (5 for a store the user may not write); the rest of the
// store is kept.
SysError RegWriteString(TKeyRoot Root, const QString& Key, const QString& Name, const QString& Value);
SysError RegDeleteValue(TKeyRoot Root, const QString& Key, const QString& Name);

// --- Account and token ------------------------------------------------------

// Root, or a member of a group that may become root.
bool IsAdminUser();
// The process runs as root.
bool IsProcessElevated();
// There are no token privileges to adjust: always true, as for a privilege
// the account does not hold.
bool SetTokenPrivilege(const QString& Name, bool Enable);
// "S-1-22-1-" and the user id: the identifier Unix users carry in
// Windows-style security identifiers. The single-instance name is built on it.
QString GetUserSidString();
QString GetCurrentUserName();
// The computer name, a backslash and the user name.
QString GetUserAccountName();
QString GetLocalComputerName();

// --- Folders ----------------------------------------------------------------

QString GetRootDir();         // "/"
QString GetSystemDir();       // "/usr/bin"
QString GetTempDir();         // $TMPDIR or /tmp, with a trailing "/"
QString GetUserProfileDir();  // $HOME; GetRootDir when unset
QString GetAllUsersProfileDir();  // the shared data folder "/var/lib"
QString GetPublicDir();       // the user's public-share folder; empty when none

bool IsSystem64Bit();      // the processor is 64-bit
bool IsNative64Process();  // and so is this process

// --- Version data -------------------------------------------------------------

struct TFileVersionInfo {
    QString Company;
    QString Description;
    QString Version;
    QString InternalName;
    QString Copyright;
    QString Comments;
};

// Version data exists for the program's own file only (compiled in); false
// for every other file.
bool ReadFileVersionInfo(const QString& FileName, TFileVersionInfo& Info);
// The version without its last part ("6.2.37.0" gives "6.2.37"); Default
// when the file has no version data.
QString GetFileVersion(const QString& FileName, const QString& Default);
QString TrimLastVersionPart(const QString& Version);

// --- Shutdown-block reason and suspend ---------------------------------------

// Holds an inhibitor lock against shutdown, with the reason shown to the user,
// for as long as the owner (a window's key) keeps it. False when logind is
// not available or refuses.
bool CreateShutdownBlockReason(quintptr Wnd, const QString& Reason);
bool DestroyShutdownBlockReason(quintptr Wnd);

// Suspends or hibernates through logind; false when that is not available.
bool SuspendComputer(bool Hibernate, bool ForceCritical, bool DisableWakeEvent);

// --- Ending the session ------------------------------------------------------

// What logind is asked for at the end of a run. Never interactive: nobody
// may be there to answer an authentication prompt.
enum TSessionRequest : uint8_t { srPowerOff, srReboot, srLogOff, srSuspend, srHibernate, srLockSession };
enum class TSessionReply : uint8_t { Done, Refused, NotAvailable };

// Log-off and lock act on this process's session (else the user's
// graphical one). Error gets logind's reason for a refusal, or why it
// could not be asked.
TSessionReply RequestSessionAction(TSessionRequest Request, QString& Error);

// A logind inhibitor lock (What: "sleep", "sleep:idle", "shutdown" ...;
// Mode: "block", or "delay" to hold the action back while logind allows)
// with Why as the reason shown to the user, held until ReleaseInhibitor
// with the returned key. 0 when logind is not available or refuses.
quint64 InhibitSystem(const QString& What, const QString& Why, const QString& Mode);
void ReleaseInhibitor(quint64 Key);

// Calls Sleep(true) before the system sleeps and Sleep(false) after it
// wakes, Shutdown(true) before it shuts down and Shutdown(false) when that
// was called off, on the calling thread's event loop, for as long as the
// returned watch lives. Null without logind.
std::unique_ptr<QObject> WatchPowerSignals(std::function<void(bool)> Sleep, std::function<void(bool)> Shutdown);

// --- Logon sessions -----------------------------------------------------------

// The logon time of this process's session (local); now when unknown.
TDateTime GetLogonTime();
// Sessions of users that run programs other than this process; -1 when the
// sessions cannot be read (no logind), so that "idle" is never assumed then.
int GetActiveSessionCount();
// Whether this process's logon session is ending (logind's "closing": its
// leader has gone, as at a logout); false when that cannot be known.
bool OwnSessionClosing();

// --- Alternate data streams (user extended attributes) -----------------------

struct TAltStreamSearch {
    intptr_t FindHandle = -1;  // -1: no search
    int64_t Size = 0;
    QString Name;              // "::$DATA" for the file's data, then ":name:$DATA"
    std::shared_ptr<void> Search;
};

// The first stream reported is the file's own data; 38 after the last one.
SysError FindFirstAltStream(const QString& FileName, TAltStreamSearch& F);
SysError FindNextAltStream(TAltStreamSearch& F);
void FindCloseAltStream(TAltStreamSearch& F);

}  // namespace corvasta
