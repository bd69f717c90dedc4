#pragma once
// The definition of a scheduled task as plain values: what one task file of
// the task service holds, and what the wrapper classes read and write.
#include "foundation/time_types.h"

#include <QString>
#include <QList>

#include <cstdint>

namespace corvasta {

enum TTaskTriggerType : int {
    ttEvent,
    ttTime,
    ttDaily,
    ttWeekly,
    ttMonthly,
    ttMonthlyDow,
    ttIdle,
    ttRegistration,
    ttBoot,
    ttLogon,
    ttSessionStateChange,
    ttCustom,
};

// The service's trigger type number and back (10 and unknown numbers read
// as custom).
int TriggerTypeToService(TTaskTriggerType t);
TTaskTriggerType TriggerTypeFromService(int n);
QString TriggerTypeText(TTaskTriggerType t);

enum TTaskActionType : int { taExec, taCom, taMail, taMessage };
// The kind of an action in words ("Start a program" ...).
QString ActionTypeText(TTaskActionType t);

enum TLogonType : int { ltNone, ltPassword, ltS4U, ltToken, ltGroup, ltService, ltTokenPassword };

enum TTaskCompatibility : int { tcAT, tcXP, tcVista, tcWin7, tcWin10 };

enum TMultipleInstances : int { miParallel, miQueue, miIgnoreNew, miStopExisting };

// The event query of the wake-up cycle.
extern const char* const WakeUpQuery;

struct TTriggerData {
    TTaskTriggerType Type = ttTime;
    QString Id;
    bool Enabled = true;
    TDateTime StartTime = 0;  // below 1.0: no start boundary
    TDateTime EndTime = 0;    // below 1.0: no end boundary
    bool UseTimeZone = false;
    uint32_t ExecutionTimeLimit = 0;  // seconds, 0 none
    // Repetition, seconds.
    uint32_t Interval = 0;
    uint32_t Duration = 0;
    bool StopAtDurationEnd = false;
    uint32_t Delay = 0;        // event, boot, logon
    uint32_t RandomDelay = 0;  // time, daily, weekly, monthly kinds
    int DaysInterval = 0;
    int WeeksInterval = 0;
    uint32_t DaysOfWeek = 0;    // bit 0 Sunday
    uint32_t DaysOfMonth = 0;   // bit 0 day 1 .. bit 30 day 31, bit 31 last day
    uint32_t MonthsOfYear = 0;  // bit 0 January
    uint32_t WeeksOfMonth = 0;  // bit 0 first .. bit 3 fourth, bit 4 last
    QString LogonUserId;
    QString Subscription;
};

struct TActionData {
    TTaskActionType Type = taExec;
    QString Id;
    QString Path;
    QString Arguments;
    QString WorkingDirectory;

    QString ActionTypeAsString() const { return ActionTypeText(Type); }
};

struct TIdleSettingsData {
    uint32_t IdleDuration = 600;  // seconds
    uint32_t WaitTimeout = 3600;
    bool StopOnIdleEnd = true;
    bool RestartOnIdle = false;
};

struct TTaskSettingsData {
    bool AllowDemandStart = true;
    bool AllowHardTerminate = true;
    TTaskCompatibility Compatibility = tcVista;
    int DeleteExpiredTaskAfter = -1;  // hours; -1 never
    bool DisallowOnBatteries = true;
    bool StopIfGoingOnBatteries = true;
    uint32_t ExecutionTimeLimit = 72;  // hours; 0 none
    bool Enabled = true;
    bool Hidden = false;
    TMultipleInstances MultipleInstances = miIgnoreNew;
    int Priority = 7;
    int RestartCount = 0;
    uint32_t RestartInterval = 0;  // minutes
    bool RunOnlyIfIdle = false;
    bool RunOnlyIfNetworkAvailable = false;
    bool StartWhenAvailable = false;  // run if missed
    bool WakeToRun = false;
    TIdleSettingsData Idle;
};

struct TTaskDefinitionData {
    // Registration information.
    QString Author;
    TDateTime Date = 0;
    QString Description;
    QString Documentation;
    // Principal.
    QString PrincipalId = QStringLiteral("Author");
    QString UserId;
    QString DisplayName;
    QString GroupId;
    TLogonType LogonType = ltToken;
    bool HighestRunLevel = false;
    QString Data;
    TTaskSettingsData Settings;
    QList<TActionData> Actions;
    QList<TTriggerData> Triggers;
};

}  // namespace corvasta
