#include "app/slot_runs.h"

#include "app/program_init.h"
#include "foundation/date_format.h"
#include "foundation/settings_folder.h"

namespace corvasta {

std::vector<int> SelectedSlots(const QString& taskList, const std::vector<TAutoTask>& autoTasks, int today)
{
    // Only the two characters after "#" count, up to a comma: "#1234" is
    // slot 12; no number at all means every active slot.
    const QString digits = taskList.mid(1, 2).section(QLatin1Char(','), 0, 0).trimmed();
    bool ok = false;
    int n = digits.toInt(&ok);
    if (!ok) n = -1;

    std::vector<int> selected;
    if (n >= 1) {
        if (n <= static_cast<int>(autoTasks.size()) && n <= AutoTaskCount && !autoTasks[n - 1].TaskPath.isEmpty())
            selected.push_back(n - 1);
        return selected;
    }
    for (int i = 0; i < static_cast<int>(autoTasks.size()) && i < AutoTaskCount; ++i) {
        const TAutoTask& t = autoTasks[i];
        if (t.TaskPath.isEmpty()) continue;
        const bool todaysRequest = t.BuProcess == asByRequest && today >= 1 && today <= 7 &&
                                   (t.WeekDay & (1u << (today - 1)));
        if ((n < 0 && t.IsActive()) || (n == 0 && todaysRequest)) selected.push_back(i);
    }
    return selected;
}

TBuResult RunSlotsOnRequest(const QString& taskList, TInteraction interAct, const TSlotJobRunner& run, int& ran)
{
    TMainWindowState& state = MainWindowState();
    TProgramSettingsFile& store = ProgramSettingsStore();
    ran = 0;
    TBuResult result = brOK;
    for (const int i : SelectedSlots(taskList, state.AutoTasks, DayOfTheWeek(Now()))) {
        TAutoTask& slot = state.AutoTasks[i];
        const TInteraction x = interAct == iaNone ? slot.AutoEnd : interAct;
        const QString file = ExpandTaskName(slot.TaskPath, QString::fromLatin1(BackupTaskExt));
        TBackupJobResult job;
        do {
            job = run(i + 1, x, slot.ThPr, file);
        } while (job.Result == brRepeat);
        ++ran;
        // The run's start is the slot's last run once the run ended well.
        if (job.Outcome.Status == bsOK && job.Result != brError && job.Outcome.StartTime > 0)
            slot.LastTime = job.Outcome.StartTime;
        store.WriteAutoTaskState(i, ExitStatus, job.Result == brError ? bsBroken : job.Outcome.Status);
        ReportSettingsProblems(store.TakeProblems());
        if (job.Result == brError) result = brError;
        else if (result == brOK) result = job.Result;
        if (job.Outcome.Status == bsCancelAll) break;
    }
    return result;
}

}  // namespace corvasta
