/*
 * Turns a "#" task list into zero-based slot indexes, and runs such a list through a TAutoBackups
 * engine that is given the caller's runner and a callback storing each slot's state.
 */
#include "app/slot_runs.h"

#include "app/auto_backups.h"
#include "app/program_init.h"

namespace corvasta {

std::vector<int> SelectedSlots(const QString& taskList, const std::vector<TAutoTask>& autoTasks, int today)
{
    // Only the two characters after "#" count, up to a comma: "#1234" is
    // slot 12; no number at all means every active slot.
    const QString digits = taskList.mid(1, 2).section(QLatin1Char(','), 0, 0).trimmed();
    bool ok = false;
    int n = digits.toInt(&ok);
    // toInt also returns 0 on failure, so -1 is what keeps "#" apart from a real "#0".
    if (!ok) n = -1;

    std::vector<int> selected;
    if (n >= 1) {
        // A slot picked by number needs no start mode; an empty slot or a number such as 17
        // selects nothing.
        if (n <= static_cast<int>(autoTasks.size()) && n <= AutoTaskCount && !autoTasks[n - 1].TaskPath.isEmpty())
            selected.push_back(n - 1);
        return selected;
    }
    for (int i = 0; i < static_cast<int>(autoTasks.size()) && i < AutoTaskCount; ++i) {
        const TAutoTask& t = autoTasks[i];
        if (t.TaskPath.isEmpty()) continue;
        // Monday is bit 0: on Wednesday today is 3 and the mask 1 << 2 = 4. The range check keeps
        // the shift valid.
        const bool todaysRequest = t.BuProcess == asByRequest && today >= 1 && today <= 7 &&
                                   (t.WeekDay & (1u << (today - 1)));
        if ((n < 0 && t.IsActive()) || (n == 0 && todaysRequest)) selected.push_back(i);
    }
    return selected;
}

TBuResult RunSlotsOnRequest(const QString& taskList, TInteraction interAct, const TSlotJobRunner& run, int& ran)
{
    TProgramSettingsFile& store = ProgramSettingsStore();
    TAutoBackupServices services;
    services.Run = run;
    services.WriteState = [&store](int index, int exitStatus, TBuStatus status) {
        store.WriteAutoTaskState(index, exitStatus, status);
        ReportSettingsProblems(store.TakeProblems());
    };
    TAutoBackups engine(MainWindowState().AutoTasks, std::move(services));
    return engine.RunOnRequest(taskList, interAct, ran);
}

}  // namespace corvasta
