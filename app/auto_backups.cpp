#include "app/auto_backups.h"

#include "app/auto_slots.h"
#include "app/slot_runs.h"
#include "foundation/date_format.h"
#include "foundation/settings_folder.h"

#include <algorithm>
#include <cmath>

namespace corvasta {

namespace {

inline constexpr TDateTime TenthOfASecond = OneSecond / 10;
inline constexpr double MsPerDay = 86400000.0;

// A first logon or logoff that ran is next due on the next selected day
// after today.
void AdvanceToNextSelectedDay(TAutoTask& t, TDateTime d)
{
    t.NextTime = NextScheduledDay(d + TenthOfASecond, t.WeekDay, false);
}

}  // namespace

TAutoBackups::TAutoBackups(std::vector<TAutoTask>& autoTasks, TAutoBackupServices services)
    : slots_(autoTasks), services_(std::move(services))
{
}

TDateTime TAutoBackups::Now() const
{
    return services_.Now ? services_.Now() : corvasta::Now();
}

TBackupJobResult TAutoBackups::RunJob(int i, TInteraction x)
{
    TAutoTask& t = slots_[i];
    TRunSlot slot;
    slot.TaskName = t.TaskName;
    slot.StartMode = t.BuProcess;
    slot.Schedule = t.SchedProps;
    slot.WeekDay = static_cast<int>(t.WeekDay);
    slot.NextTime = t.NextTime;
    const TBackupJobResult job =
        services_.Run(i + 1, x, t.ThPr, ExpandTaskName(t.TaskPath, QString::fromLatin1(BackupTaskExt)), slot);
    // The run's start is the slot's last run once the run ended well; the
    // step it made is the cycle's last one.
    if (job.Result != brError && job.Outcome.Status == bsOK) {
        if (job.Outcome.SlotSchedule) {
            t.SchedProps.LastZyk = job.Outcome.SlotSchedule->LastZyk;
            t.LastTime = job.Outcome.SlotLastTime;
        } else if (job.Outcome.StartTime > 0) {
            t.LastTime = job.Outcome.StartTime;
        }
    }
    return job;
}

void TAutoBackups::CatchUpFullBackup(int i, TDateTime d, TInteraction x)
{
    TAutoTask& t = slots_[i];
    if (!FullBackupMissed(t, d)) return;
    // One extra full backup; the cycle then goes on where it stood, with
    // the full step as the last one made.
    const int32_t step = t.SchedProps.AktZyk;
    const TDateTime last = t.LastTime;
    t.SchedProps.AktZyk = FullBackupStep(t, d);
    RunJob(i, x == iaNone ? t.AutoEnd : x);
    t.SchedProps.AktZyk = step;
    t.LastTime = last;
}

TAutoBackups::TSlotRun TAutoBackups::RunSlot(int i, TDateTime d, TAutoStart kind, TInteraction x, TRunKind how,
                                             const std::function<void(TAutoTask&)>& nextTime)
{
    TAutoTask& t = slots_[i];
    TSlotRun r;
    int32_t code = GetCycleStep(t, d, kind);
    // A request runs whatever the cycle says; a schedule waits for it.
    if (how != TRunKind::OnRequest && code < 0) return r;
    const bool strict = how == TRunKind::OnRequest || (how == TRunKind::Logoff && kind == asLogoff);
    // The slot keeps the outcome of its own runs: the program's exit status
    // also holds what the slots before it left, which a run that went well
    // never clears.
    const int exitBefore = ExitStatus;
    ExitStatus = 0;
    if (strict ? code > 0 : code >= 0) CatchUpFullBackup(i, d, x);
    if (how != TRunKind::OnRequest || code > 0) code = ApplyCycleStep(t, code);

    TBackupJobResult job;
    int runs = 0;
    do {
        job = RunJob(i, x);
    } while (job.Result == brRepeat && ++runs < MaxRepeatRuns);
    if (job.Result == brRepeat) job.Result = brOK;
    r.Ran = true;
    r.Result = job.Result;
    const int own = ExitStatus;
    ExitStatus = own != 0 ? MergeExitCode(exitBefore, own) : exitBefore;
    r.ExitCode = own;
    status_ = job.Result == brError ? bsBroken : job.Outcome.Status;
    // A failed run leaves the next time and the step: the slot stays due.
    if (job.Result != brError) {
        if (nextTime) nextTime(t);
        AdvanceCycle(t, code);
    }
    if (services_.WriteState) services_.WriteState(i, own, status_);
    return r;
}

TBuResult TAutoBackups::LogonPass()
{
    ExitStatus = 0;
    const TDateTime now = Now();
    const TDateTime d = DateOf(now);
    bool wait = false;
    TBuResult result = brOK;
    for (int i = 0; i < static_cast<int>(slots_.size()); ++i) {
        status_ = bsCanceled;
        TAutoTask& t = slots_[i];
        if (t.TaskPath.isEmpty()) continue;
        const TInteraction x = t.AutoEnd;
        TSlotRun r;
        switch (t.BuProcess) {
        case asLogon: r = RunSlot(i, d, asLogon, x, TRunKind::Scheduled); break;
        case asDaily:
            if (DateOf(t.LastTime) < d) r = RunSlot(i, d, asDaily, x, TRunKind::Scheduled);
            break;
        case asDailyAt:
            if (now > t.NextTime) {
                // The time was missed: next time on the next selected day
                // whose time has not passed yet.
                const TDateTime day = DateOf(t.NextTime) == d ? d + 1 : d;
                t.NextTime = NextScheduledDay(day + TimeOf(t.NextTime), t.WeekDay, true);
                if (t.NextTime <= now) t.NextTime = NextScheduledDay(d + 1 + TimeOf(t.NextTime), t.WeekDay, true);
                if (t.RunIfMissed) r = RunSlot(i, d, asDailyAt, x, TRunKind::Scheduled);
            }
            wait = true;
            break;
        case asLogoff: wait = true; break;
        case asWeekly:
            if (d + OneSecond > t.NextTime && (t.RunIfMissed || WeekdayInSchedule(t, d)))
                r = RunSlot(i, d, asWeekly, x, TRunKind::Scheduled,
                            [d](TAutoTask& slot) { AdvanceToNextSelectedDay(slot, d); });
            break;
        case asWeekDay:
            if (DateOf(t.NextTime) < d) {
                // A first logoff was missed. Made up now, it is not run once
                // more at this session's logoff.
                if (t.RunIfMissed)
                    r = RunSlot(i, d, asWeekDay, x, TRunKind::Scheduled,
                                [d](TAutoTask& slot) { AdvanceToNextSelectedDay(slot, d); });
                else
                    t.NextTime = NextScheduledDay(d + TenthOfASecond, t.WeekDay, true);
            }
            wait = wait || DateOf(t.NextTime) - d < 2;
            break;
        case asByRequest:
        case asNone: break;
        }
        if (r.Ran && r.Result == brError) result = brError;
        if (status_ == bsCancelAll) break;
    }
    if (wait && (result == brOK || result == brError)) result = brWait;
    return result;
}

bool TAutoBackups::LogoffDue(const TAutoTask& t, TDateTime now, TDateTime logonTime) const
{
    // Not before its time of day, unless that is midnight or the session
    // began on an earlier day.
    return TimeOf(now) >= TimeOf(t.NextTime) || TimeOf(t.NextTime) < 1.0 / 1440 || DateOf(logonTime) != DateOf(now);
}

TBuResult TAutoBackups::LogoffPass(TDateTime logonTime, int32_t& lastError)
{
    ExitStatus = 0;
    const TDateTime now = Now();
    TDateTime d = DateOf(now);
    int failedTask = 0;
    TBuResult result = brOK;
    for (int i = 0; i < static_cast<int>(slots_.size()); ++i) {
        status_ = bsCanceled;
        TAutoTask& t = slots_[i];
        if (t.TaskPath.isEmpty()) continue;
        TSlotRun r;
        if (t.BuProcess == asLogoff) {
            const bool due = LogoffDue(t, now, logonTime);
            // A session begun on an earlier day ends that day's backups.
            if (DateOf(logonTime) != DateOf(now)) d = DateOf(now) - 1;
            if (due) {
                const TDateTime day = d;
                r = RunSlot(i, d, asLogoff, t.AutoEnd, TRunKind::Logoff,
                            [day](TAutoTask& slot) { slot.NextTime = day + TimeOf(slot.NextTime) + 1; });
            }
        } else if (t.BuProcess == asWeekDay && d + OneSecond > t.NextTime) {
            const TDateTime day = d;
            r = RunSlot(i, d, asWeekDay, t.AutoEnd, TRunKind::Logoff,
                        [day](TAutoTask& slot) { AdvanceToNextSelectedDay(slot, day); });
            if (!r.Ran && services_.WriteState) services_.WriteState(i, t.ErrStatus, status_);
        }
        if (r.Ran && r.Result == brError) result = brError;
        if (r.Ran && r.ExitCode != 0) failedTask = i + 1;
        if (ExitStatus != 0) lastError = failedTask * 100 + ExitStatus;
        if (status_ == bsCancelAll) break;
    }
    return result;
}

TBuResult TAutoBackups::RunOnRequest(const QString& taskList, TInteraction interAct, int& ran)
{
    const TDateTime d = DateOf(Now());
    ran = 0;
    TBuResult result = brOK;
    for (const int i : SelectedSlots(taskList, slots_, DayOfTheWeek(d))) {
        const TInteraction x = interAct == iaNone ? slots_[i].AutoEnd : interAct;
        const TSlotRun r = RunSlot(i, d, asLogon, x, TRunKind::OnRequest);
        ++ran;
        if (r.Result == brError) result = brError;
        else if (result == brOK) result = r.Result;
        if (status_ == bsCancelAll) break;
    }
    return result;
}

int TAutoBackups::TimerTick()
{
    ExitStatus = 0;
    const TDateTime now = Now();
    const TDateTime d = DateOf(now);
    int ran = 0;
    for (int i = 0; i < static_cast<int>(slots_.size()); ++i) {
        TAutoTask& t = slots_[i];
        if (t.TaskPath.isEmpty() || t.BuProcess != asDailyAt || now < t.NextTime) continue;
        // A time left over from an earlier day that today has not reached
        // yet. One passed less than a day ago is due, though: a look that
        // came only after midnight (every few seconds, or after a long run of
        // another slot) must not move a late-evening time past its run.
        if (now - t.NextTime >= 1 && WeekdayInSchedule(t, d) && TimeOf(t.NextTime) > TimeOf(now)) {
            t.NextTime = d + TimeOf(t.NextTime);
            continue;
        }
        // Next on the first selected day after the one that came, still
        // ahead: a run that came only after midnight keeps the new day's.
        const TDateTime time = TimeOf(t.NextTime);
        t.NextTime = NextScheduledDay(DateOf(t.NextTime) + 1 + time, t.WeekDay, true);
        if (t.NextTime <= now) t.NextTime = NextScheduledDay(d + 1 + time, t.WeekDay, true);
        if (RunSlot(i, d, asDailyAt, t.AutoEnd, TRunKind::Scheduled).Ran) ++ran;
        if (status_ == bsCancelAll) break;
    }
    return ran;
}

int TAutoBackups::NextTickMs() const
{
    const TDateTime now = Now();
    double ms = ScheduleTickMs;
    for (const TAutoTask& t : slots_)
        if (!t.TaskPath.isEmpty() && t.BuProcess == asDailyAt) ms = std::min(ms, (t.NextTime - now) * MsPerDay);
    // A little after the time, so that the look finds it reached.
    return std::clamp(static_cast<int>(std::ceil(ms)) + 20, 100, ScheduleTickMs);
}

bool TAutoBackups::WaitActive() const
{
    return std::any_of(slots_.begin(), slots_.end(),
                       [](const TAutoTask& t) { return !t.TaskPath.isEmpty() && StartKeepsWaiting(t.BuProcess); });
}

bool TAutoBackups::LogOffActive() const
{
    return std::any_of(slots_.begin(), slots_.end(),
                       [](const TAutoTask& t) { return !t.TaskPath.isEmpty() && StartRunsAtLogoff(t.BuProcess); });
}

bool TAutoBackups::LogoffBackupsPending(TDateTime logonTime) const
{
    const TDateTime now = Now();
    return std::any_of(slots_.begin(), slots_.end(), [&](const TAutoTask& t) {
        if (t.TaskPath.isEmpty()) return false;
        if (t.BuProcess == asLogoff) return LogoffDue(t, now, logonTime);
        return t.BuProcess == asWeekDay && DateOf(now) + OneSecond > t.NextTime;
    });
}

}  // namespace corvasta
