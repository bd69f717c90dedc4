#pragma once
// The automatic-backup slots at work: the logon pass, the logoff pass, the
// slots run on request ("#" task lists) and the daily timer's look at the
// "daily at" slots. Slots run one after another in slot order; each run is
// complete (log and report included) before the next starts, and its
// outcome goes to the settings file at once. The clock and the run are
// given, so every rule can be driven without waiting.
#include "app/auto_schedule.h"
#include "run/backup_job.h"

#include <functional>
#include <vector>

namespace corvasta {

// How often one request runs the same task when each run asks to run again:
// a run that keeps asking must not hold the program for ever.
inline constexpr int MaxRepeatRuns = 10;
// The daily timer looks at the slots at least this often.
inline constexpr int ScheduleTickMs = 10000;

struct TAutoBackupServices {
    // Local wall-clock time; empty: the system's.
    std::function<TDateTime()> Now;
    // One run of a slot's task (Nr = slot index + 1) with the slot it runs
    // for; required.
    std::function<TBackupJobResult(int Nr, TInteraction InterAct, TThreadPriority Priority, const QString& TaskPath,
                                   const TRunSlot& Slot)>
        Run;
    // Records the slot's outcome (the settings file): its exit status always,
    // its schedule only after a run with the status bsOK. Empty: nothing.
    std::function<void(int Index, int ExitStatus, TBuStatus Status)> WriteState;
};

class TAutoBackups {
public:
    TAutoBackups(std::vector<TAutoTask>& autoTasks, TAutoBackupServices services);

    // The logon start: the slots due at logon. brWait when a slot still
    // keeps the program waiting today (the caller stays running).
    TBuResult LogonPass();
    // The end of the session: the "at logoff" and "first logoff" slots due
    // now. LogonTime: when the session began. LastError := failed slot x
    // 100 + exit status when a run failed, else unchanged.
    TBuResult LogoffPass(TDateTime logonTime, int32_t& lastError);
    // A "#" task list: the slots it names, on request. Ran: how many ran.
    TBuResult RunOnRequest(const QString& taskList, TInteraction interAct, int& ran);
    // One look of the daily timer: the "daily at" slots whose time came run.
    // Returns how many ran.
    int TimerTick();
    // Milliseconds until the daily timer should look again: when the next
    // "daily at" time comes, at most ScheduleTickMs.
    int NextTickMs() const;

    // Some slot runs while the program waits (daily at, at logoff, first
    // logoff); some slot runs at logoff.
    bool WaitActive() const;
    bool LogOffActive() const;
    // The pass of the logoff slots would run something now.
    bool LogoffBackupsPending(TDateTime logonTime) const;

    // The status of the last run (bsCanceled when the last slot did not run).
    TBuStatus LastStatus() const { return status_; }

private:
    enum class TRunKind { Scheduled, Logoff, OnRequest };
    struct TSlotRun {
        bool Ran = false;
        TBuResult Result = brOK;
        int ExitCode = 0;
    };

    TDateTime Now() const;
    TSlotRun RunSlot(int i, TDateTime d, TAutoStart kind, TInteraction x, TRunKind how,
                     const std::function<void(TAutoTask&)>& nextTime = {});
    TBackupJobResult RunJob(int i, TInteraction x);
    void CatchUpFullBackup(int i, TDateTime d, TInteraction x);
    bool LogoffDue(const TAutoTask& t, TDateTime now, TDateTime logonTime) const;

    std::vector<TAutoTask>& slots_;
    TAutoBackupServices services_;
    TBuStatus status_ = bsCanceled;
};

}  // namespace corvasta
