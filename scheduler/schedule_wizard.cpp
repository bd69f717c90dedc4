/*
 * Moves a schedule between a task definition and the values of the dialog's pages. A new
 * definition starts with a program and its arguments; ReadSchedule spreads a definition over the
 * pages, and WriteSchedule changes the given definition in place rather than building another. The
 * Kind in the values must be set before either call, because it decides whether the arguments are
 * parsed and rebuilt or left alone. Registering the result is up to the caller.
 */
#include "scheduler/schedule_wizard.h"

#include "platform/translation.h"
#include "scheduler/scheduled_tasks.h"

#include <QFileInfo>

namespace corvasta {

namespace {

const QChar Quote = QLatin1Char('"');

// Gates both directions: for these two kinds ReadSchedule does not parse the arguments and
// WriteSchedule keeps the stored ones.
bool HasProgramPage(TQxAction kind)
{
    return kind != paStarter && kind != paQuillsave;
}

QString QuoteIfSpaced(const QString& s)
{
    // Existing quotes are not looked for, so text read from an action goes through Unquoted first.
    return s.contains(QLatin1Char(' ')) ? Quote + s + Quote : s;
}

QString Unquoted(const QString& s)
{
    // The size test keeps a single quote character, which both starts and ends with a quote, from
    // counting as a pair.
    if (s.size() >= 2 && s.startsWith(Quote) && s.endsWith(Quote)) return s.mid(1, s.size() - 2);
    return s;
}

// The first exec action, made when the task has none.
int ExecAction(TTaskDefinitionData& task)
{
    for (int i = 0; i < task.Actions.size(); ++i)
        if (task.Actions[i].Type == taExec) return i;
    task.Actions.append(TActionData{});
    return static_cast<int>(task.Actions.size()) - 1;
}

}  // namespace

QString ScheduleTag(TQxAction kind, const QString& task)
{
    const QString name = QxActionName(kind);
    if (kind == paSchedule || kind == paStarter || kind == paQuillsave) return name + QLatin1Char('-') + task;
    return name;
}

QString NewScheduleName(TQxAction kind, const QString& tasks)
{
    const QString prefix = QxActionName(kind) + QLatin1Char('-');
    if (kind == paSchedule || kind == paStarter || kind == paQuillsave) return prefix + tasks;
    const QStringList entries = TaskEntries(tasks);
    // Without a task file the proposal is the bare prefix. Only the last extension is cut later,
    // so daily.full.x gives daily.full.
    const QString first = entries.isEmpty() ? QString() : entries.first();
    return prefix + QFileInfo(first).completeBaseName();
}

QString InvalidNameCharacters(const QString& name)
{
    static const QString forbidden = QStringLiteral("*?<>:\"/\\|");
    QString found;
    // Each character is reported once, in order of first appearance: a/b:c/d gives /: as the
    // result.
    for (const QChar c : name)
        if ((c.unicode() < 0x20 || forbidden.contains(c)) && !found.contains(c)) found += c;
    return found;
}

QString ScheduledProgramPath(const QString& stored, const QString& runningProgram)
{
    const QFileInfo running(runningProgram);
    QString path = running.absoluteFilePath();
    // The quotes must go before the file name is taken, or the closing one would stay part of it.
    // With /old/tool stored and /opt/new/main running, the result is /opt/new/tool.
    const QString old = Unquoted(stored.trimmed());
    // A task moved along with the program keeps its file name; the folder
    // follows the program that registers it.
    if (!old.isEmpty()) path = running.absolutePath() + QLatin1Char('/') + QFileInfo(old).fileName();
    return QuoteIfSpaced(path);
}

TTaskDefinitionData NewScheduleDefinition(TQxAction kind, const QString& folder, const QString& tasks,
                                          const QString& options, const QString& runningProgram,
                                          const QString& user, TDateTime now)
{
    TTaskDefinitionData d;
    d.Description = Tr("This task was created by Corvasta");
    d.Author = user;
    d.UserId = user;
    d.Date = now;
    d.LogonType = ltToken;
    TActionData a;
    a.Path = QuoteIfSpaced(QFileInfo(runningProgram).absoluteFilePath());
    // These arguments are what a kind without a program page keeps, since WriteSchedule does not
    // rebuild them.
    a.Arguments = InitialArguments(kind, tasks, options, folder);
    d.Actions << a;
    return d;
}

bool ReadSchedule(const TTaskDefinitionData& task, int trgIndex, const QString& folder, TDateTime now,
                  TScheduleValues& values, QString& error)
{
    values.Program = TProgramPage{};
    ResetSchedule(values.Trigger, now);
    values.Description = task.Description;
    values.LoggedOnUser = task.LogonType == ltToken;
    values.HighestRunLevel = task.HighestRunLevel;
    values.UserName = task.UserId;
    values.WorkDir.clear();
    // ExecAction may append an action, so it works on a copy and the task being read stays
    // unchanged. An index equal to the original's action count then means that it had no exec
    // action.
    TTaskDefinitionData copy = task;
    const int a = ExecAction(copy);
    if (a < task.Actions.size()) {
        values.WorkDir = Unquoted(task.Actions[a].WorkingDirectory);
        if (HasProgramPage(values.Kind)) ParseArguments(task.Actions[a].Arguments, folder, values.Program, values.Kind);
    }
    values.Trigger.AdvSet.ReRun = task.Settings.StartWhenAvailable;
    // An index outside the list, such as -1 for a new trigger, is no error: the pages keep the
    // values ResetSchedule gave them.
    if (trgIndex < 0 || trgIndex >= task.Triggers.size()) return true;
    const bool reRun = values.Trigger.AdvSet.ReRun;
    if (!ReadTrigger(task.Triggers[trgIndex], task.Date, now, values.Trigger, error)) return false;
    // ReRun belongs to the task's settings, not to the trigger, so the value taken from there is
    // put back after ReadTrigger has filled the pages.
    values.Trigger.AdvSet.ReRun = reRun;
    return true;
}

int WriteSchedule(const TScheduleValues& values, TTaskDefinitionData& task, int trgIndex, const QString& folder,
                  const QString& runningProgram, const QString& tagTask, TDateTime now)
{
    task.Description = values.Description;
    task.Data = ScheduleTag(values.Kind, tagTask);
    task.LogonType = values.LoggedOnUser ? ltToken : ltPassword;
    task.HighestRunLevel = values.HighestRunLevel;
    task.Settings.StartWhenAvailable = values.Trigger.AdvSet.ReRun;
    // Raises an older level only; a higher one is kept.
    if (task.Settings.Compatibility < tcVista) task.Settings.Compatibility = tcVista;
    const int a = ExecAction(task);
    // Taken after ExecAction, whose append may move the list's elements and would leave an earlier
    // reference dangling.
    TActionData& action = task.Actions[a];
    action.Path = ScheduledProgramPath(action.Path, runningProgram);
    action.WorkingDirectory = QuoteIfSpaced(values.WorkDir);
    if (HasProgramPage(values.Kind)) action.Arguments = BuildArguments(values.Program, values.Kind, folder);
    // An index outside the list becomes -1, which asks WriteTrigger for a new trigger.
    const int index = trgIndex >= 0 && trgIndex < task.Triggers.size() ? trgIndex : -1;
    // Saved before WriteTrigger replaces it: with repetition off, an edited trigger that held 3600
    // gets 3600 back, and a new one gets 0.
    const uint32_t oldDuration = index >= 0 ? task.Triggers[index].Duration : 0;
    const int written = WriteTrigger(values.Trigger, task, index, now);
    // A duration means nothing without repetition; writing the dialog's
    // default there would change every task merely opened and confirmed.
    if (!values.Trigger.AdvSet.RepeatTask && written >= 0 && written < task.Triggers.size())
        task.Triggers[written].Duration = written == index ? oldDuration : 0;
    return written;
}

}  // namespace corvasta
