/*
 * Finds, describes, starts and deletes registered tasks through the service's folder, and words
 * its errors and run times. GetStatus, RunTask and DeleteTask take positions counted from 1, as
 * GetUserTask returns them, and share TaskAt to check them. GetActiveTasks and FindScheduledTask
 * instead pass on the task's own TaskIndex(). Only FindScheduledTask refreshes the service first;
 * the others use the folder as it was last read.
 */
#include "scheduler/scheduled_tasks.h"

#include "foundation/date_format.h"
#include "foundation/safe_format.h"
#include "foundation/string_utils.h"
#include "foundation/system_errors.h"
#include "platform/translation.h"

namespace corvasta {

namespace {

// Accepts 1 to TaskCount() and maps 1 to Tasks(0). The 0 that GetUserTask returns for "none" gives
// nullptr, so its result can be passed straight on.
TRegisteredTask* TaskAt(TTaskService& s, int index)
{
    TTaskFolder* f = s.TaskFolder();
    if (!f || index < 1 || index > f->TaskCount()) return nullptr;
    return &f->Tasks(index - 1);
}

}  // namespace

QString QxActionName(TQxAction kind)
{
    switch (kind) {
    case paRestore: return QStringLiteral("Restore");
    case paCleanup: return QStringLiteral("Cleanup");
    case paSchedule: return QStringLiteral("Schedule");
    case paVerify: return QStringLiteral("Verify");
    case paStarter: return QStringLiteral("Starter");
    case paQuillsave: return QStringLiteral("Quillsave");
    // Any kind not listed counts as a backup, and GetUserTask then looks for the "Backup" tag.
    default: return QStringLiteral("Backup");
    }
}

// The two lists run in parallel: names[k] and indexes[k] belong to the same task. Both are cleared
// first, so a missing folder leaves them empty.
void GetActiveTasks(TTaskService& s, const QString& filter, QStringList& names, QList<int>& indexes)
{
    names.clear();
    indexes.clear();
    TTaskFolder* f = s.TaskFolder();
    if (!f) return;
    for (int i = 0; i < f->TaskCount(); ++i) {
        TRegisteredTask& t = f->Tasks(i);
        if (t.IndexOfApp(filter) < 0) continue;
        names << t.TaskName();
        indexes << t.TaskIndex();
    }
}

int GetUserTask(TTaskService& s, TQxAction kind, const QString& userId)
{
    TTaskFolder* f = s.TaskFolder();
    if (!f) return 0;
    // paRestore with the user id "ann" looks for "Restore-ann".
    const QString wanted = QxActionName(kind) + QLatin1Char('-') + userId;
    for (int i = 0; i < f->TaskCount(); ++i)
        if (f->Tasks(i).Definition().Data().Data.compare(wanted, Qt::CaseInsensitive) == 0) return i + 1;
    return 0;
}

QString GetStatus(TTaskService& s, int index)
{
    TRegisteredTask* t = TaskAt(s, index);
    if (!t) return {};
    return Tr("Status") + QStringLiteral(": ") + t->StatusAsString() + QStringLiteral("\r\n") + Tr("Last run time") +
           QStringLiteral(": ") + t->LastRunTimeAsString() + QStringLiteral("\r\n") + Tr("Next run time") +
           QStringLiteral(": ") + t->NextRunTimeAsString();
}

bool RunTask(TTaskService& s, int index, QString& error)
{
    TRegisteredTask* t = TaskAt(s, index);
    // A position outside the folder fails without touching error, so the caller should not expect
    // a text with every false.
    if (!t) return false;
    try {
        t->Run();
        return true;
    } catch (const ETaskServiceError& e) {
        error = e.Message();
        return false;
    }
}

bool DeleteTask(TTaskService& s, int index, QString& error)
{
    TRegisteredTask* t = TaskAt(s, index);
    if (!t) return false;
    // The name is copied out first, because t refers into the folder that the deletion changes.
    const QString name = t->TaskName();
    if (s.TaskFolder()->DeleteTask(name)) return true;
    error = s.TaskFolder()->ErrorMessage();
    return false;
}

QString GetTaskSchedulerErrorText(uint32_t code)
{
    // This text stands alone; every other code gets its reason placed in the sentence at the end.
    if (code == SCHED_E_NOT_TASK_SCHEDULER_2) return Tr("Scheduled tasks need a service manager of the user (systemd --user)");
    QString reason = SystemErrorMessage(code);
    if (code == SCHED_E_SERVICE_NOT_RUNNING) reason = Tr("No service manager of the user is running.");
    // Shown below "Scheduled tasks are not available on this computer!":
    // the reason alone, not that sentence again.
    return SafeFormat(Tr("The user's service manager (systemd --user) cannot be reached:\r\n%s"), reason);
}

QStringList ArgumentTaskFiles(const QString& arguments)
{
    QStringList files;
    QString s = arguments;
    // Each pass relies on ReadNextQuotedToken taking the token off the front of s. Quotes keep a
    // name with blanks whole: "my job.buj" is one file, while an empty pair of quotes is skipped.
    while (!TrimLeft(s).isEmpty()) {
        s = TrimLeft(s);
        const QString token = ReadNextQuotedToken(s, QLatin1Char(' '), QLatin1Char('"'));
        if (token.isEmpty()) continue;
        if (ClassifyParam(token) == TParamKind::pkArgument) files << token;
    }
    return files;
}

int FindScheduledTask(TTaskService& s, const QString& program, const QString& taskFile)
{
    // A failed refresh gives the same -1 as a task that is not found.
    if (s.Refresh() != 0 || !s.TaskFolder()) return -1;
    TTaskFolder* f = s.TaskFolder();
    for (int i = 0; i < f->TaskCount(); ++i) {
        TRegisteredTask& t = f->Tasks(i);
        const int a = t.IndexOfApp(program);
        if (a < 0) continue;
        for (const QString& file : ArgumentTaskFiles(t.Definition().Actions(a).Arguments))
            if (file == taskFile) return t.TaskIndex();  // file names differ by case here
    }
    return -1;
}

QString RunTimeText(TDateTime value)
{
    // The same bound as FirstRealDay on the page, so a row that reads "Not yet run" is also one
    // that sorts as earliest.
    if (value < EncodeDate(2000, 1, 1)) return Tr("Not yet run");
    return FormatDateTime(FormatSettings().ShortDateFormat + QLatin1Char(' ') + FormatSettings().ShortTimeFormat, value);
}

}  // namespace corvasta
