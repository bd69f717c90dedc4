/*
 * Turns the task service's folder into plain rows and views for a page to show, and removes single
 * schedules. ScheduledTaskRows re-reads the folder and stores each match's folder position in its
 * row; sorting moves the rows but leaves that position in them. DeleteScheduledTrigger therefore
 * needs a row's TaskIndex, not its place in the list, and a later refresh may shift the positions.
 * The last two functions work only on the text of a comma-separated task field.
 */
#include "scheduler/scheduled_task_page.h"

#include "foundation/date_format.h"
#include "foundation/path_names.h"
#include "foundation/program_vocabulary.h"
#include "foundation/safe_format.h"
#include "foundation/settings_folder.h"
#include "foundation/string_utils.h"
#include "platform/translation.h"
#include "scheduler/last_result_text.h"
#include "scheduler/task_command_line.h"

#include <QFileInfo>

#include <algorithm>

namespace corvasta {

namespace {

// Times before this are the service's way of saying "never".
constexpr double FirstRealDay = 36526.0;  // 2000-01-01

// Without a matching action the result is an empty text, in which ArgumentTaskFiles finds no
// files.
QString SelectedArguments(TTaskDefinition& task, const QString& appFilter)
{
    const int a = task.IndexOfApp(appFilter);
    return a < 0 ? QString() : task.Actions(a).Arguments;
}

}  // namespace

std::vector<TScheduledTaskRow> ScheduledTaskRows(TTaskService& scheduler, const QString& appFilter)
{
    std::vector<TScheduledTaskRow> rows;
    TTaskFolder* folder = scheduler.TaskFolder();
    if (!folder) return rows;
    // Must come before the loop, so that the count, the tasks and the stored positions all stem
    // from one reading of the folder.
    folder->Refresh();
    for (int i = 0; i < folder->TaskCount(); ++i) {
        TRegisteredTask& t = folder->Tasks(i);
        const int action = t.IndexOfApp(appFilter);
        // Tasks of other programs are skipped, so rows and folder positions drift apart: if tasks
        // 0 and 2 match, rows 0 and 1 carry TaskIndex 0 and 2.
        if (action < 0) continue;
        TScheduledTaskRow row;
        row.TaskIndex = i;
        row.Name = t.TaskName();
        row.LastRun = t.LastRunTime();
        row.NextRun = t.NextRunTime();
        row.LastResult = t.LastResult();
        row.ResultText =
            ResultHint(row.LastResult, t.LastRefusal(), ArgumentsRunKind(t.Definition().Actions(action).Arguments));
        row.LastRunText = RunTimeText(row.LastRun);
        row.NextRunText = RunTimeText(row.NextRun);
        rows.push_back(std::move(row));
    }
    return rows;
}

void TScheduleSort::Click(int column)
{
    if (column == Column) {
        Descending = !Descending;
        return;
    }
    Column = column;
    // From the default order a click on scLastRun gives the latest first, a second one the
    // earliest first, and a click on scName starts again at ascending.
    Descending = column != scName;
}

void SortScheduledTaskRows(std::vector<TScheduledTaskRow>& rows, const TScheduleSort& sort)
{
    const auto time = [&sort](const TScheduledTaskRow& r) {
        const TDateTime t = sort.Column == scLastRun ? r.LastRun : r.NextRun;
        // Every value below FirstRealDay becomes 0, so that tasks that never ran tie with each
        // other whatever small number the service gave.
        return t < FirstRealDay ? 0.0 : t;
    };
    // Descending tests c > 0 instead of negating the ascending test: equal rows must give false
    // both ways, as std::stable_sort demands, and so they keep their incoming order in either
    // direction.
    std::stable_sort(rows.begin(), rows.end(), [&](const TScheduledTaskRow& a, const TScheduledTaskRow& b) {
        int c = 0;
        if (sort.Column == scName) c = a.Name.compare(b.Name, Qt::CaseInsensitive);
        else c = time(a) < time(b) ? -1 : (time(b) < time(a) ? 1 : 0);
        return sort.Descending ? c > 0 : c < 0;
    });
}

TScheduledTaskView ScheduledTaskView(TRegisteredTask& task, const QString& appFilter, int trgIndex,
                                     const QString& taskFolder)
{
    TScheduledTaskView v;
    TTaskDefinition& def = task.Definition();
    const int count = def.TriggerCount();
    if (count == 0) v.TriggerHeading = SafeFormat(Tr("%s: No schedule"), task.TaskName());
    else if (count == 1) v.TriggerHeading = SafeFormat(Tr("%s: 1 schedule"), task.TaskName());
    else v.TriggerHeading = SafeFormat(Tr("%1:s: %0:u schedules"), count, task.TaskName());
    if (def.IndexOfApp(appFilter) >= 0) {
        QStringList files;
        const QStringList named = ArgumentTaskFiles(SelectedArguments(def, appFilter));
        // Taken before the paths are shortened below, since BuTask may hold only the relative
        // form.
        if (!named.isEmpty()) v.FirstTaskFile = named.first();
        for (const QString& file : named)
            files << (taskFolder.isEmpty() ? file : MakeRelativePath(taskFolder, file));
        v.BuTask = files.join(QLatin1Char(','));
    }
    v.BuTaskLabel = (v.BuTask.isEmpty() ? Tr("Backup task") : TaskTypeName(v.BuTask)) + QLatin1Char(':');
    const TTaskDefinitionData& d = def.Data();
    v.Creator = d.Author;
    // A date below 1.0 counts as not set and leaves the field blank.
    v.Created = d.Date >= 1.0 ? DateTimeToStr(d.Date) : QString();
    v.UserAccount = d.UserId;
    v.Status = task.StatusAsString();
    v.MaxTrigger = count;
    // An index that no longer exists falls back to the first schedule: 3 of 3 schedules becomes 0.
    // With no schedules it is 0 as well, which ScheduleView answers with an empty view.
    v.CurrentTrigger = trgIndex >= 0 && trgIndex < count ? trgIndex : 0;
    return v;
}

TTriggerPageView ScheduleView(TTaskDefinition& task, int index)
{
    TTriggerPageView v;
    const int count = task.TriggerCount();
    if (index < 0 || index >= count) return v;
    // With three schedules, index 0 allows only Next, 1 allows both and 2 only Previous; a single
    // schedule allows neither.
    v.Previous = count >= 2 && index > 0;
    v.Next = count >= 2 && index < count - 1;
    v.Remove = true;
    TTaskTrigger trigger = task.Triggers(index);
    v.Number = SafeFormat(Tr("Schedule %u:"), index + 1);
    if (!trigger.Data().Enabled) v.Number += QStringLiteral(" (") + Tr("Disabled") + QLatin1Char(')');
    v.Text = trigger.TriggerString();
    return v;
}

bool DeleteScheduledTrigger(TTaskFolder& folder, int taskIndex, int trgIndex, QString& error)
{
    error.clear();
    // A bad position returns false with error still empty; only a refused registration fills in a
    // text.
    if (taskIndex < 0 || taskIndex >= folder.TaskCount()) return false;
    TRegisteredTask& t = folder.Tasks(taskIndex);
    if (trgIndex < 0 || trgIndex >= t.Definition().TriggerCount()) return false;
    TTaskDefinition changed = t.Definition();
    changed.DeleteTrigger(trgIndex);
    const QString name = t.TaskName();
    if (folder.RegisterTask(name, changed, QString(), QString()) < 0) {
        error = Tr("Could not create or modify scheduled task!") + QLatin1Char('\n') + folder.ErrorMessage();
        // The message is read before this refresh, which could replace it. The refresh brings the
        // folder back in step with what is registered; t must not be used after it.
        folder.Refresh();
        return false;
    }
    return true;
}

QString ScheduledBackupTaskAt(const QString& field, int caret)
{
    const QString item = GetCommaItem(field, caret);
    if (item.isEmpty()) return QString();
    const QString ext = ExtractExt(item);
    // An item without an extension passes as a backup task; one with another extension ends here.
    if (!ext.isEmpty() && ext.compare(QLatin1String(BackupTaskExt), Qt::CaseInsensitive) != 0) return QString();
    return ExpandTaskName(item, QLatin1String(BackupTaskExt));
}

QString ScheduledTaskToEdit(const QString& field, int caret)
{
    QString item = GetCommaItem(field, caret).trimmed();
    // The test stands before the assignment, so an item found at the caret survives the loop
    // untouched. Otherwise blank items are passed over until one holds text: a field " ,b" gives
    // "b".
    for (const QString& each : field.split(QLatin1Char(','))) {
        if (!item.isEmpty()) break;
        item = each.trimmed();
    }
    const QString ext = ExtractExt(item);
    for (const char* tool : {VerifyTaskExt, RestoreTaskExt, CleanupTaskExt})
        if (ext.compare(QLatin1String(tool), Qt::CaseInsensitive) == 0) return ExpandTaskName(item, QString());
    return ExpandTaskName(item, QLatin1String(BackupTaskExt));
}

}  // namespace corvasta
