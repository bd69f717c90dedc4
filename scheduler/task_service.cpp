/*
 * Keeps a list of registered tasks in step with their stored definitions and with the runner that
 * makes them start. The service owns the one root folder, the folder owns its task objects, and
 * all of them share one context holding store, runner and clock. A change goes to the store first
 * and then to the runner, while a deletion asks the runner first. Registering and deleting end by
 * rebuilding the list, which destroys the earlier task objects. Folder calls report failure
 * through an error code and message, whereas a task object throws.
 */
#include "scheduler/task_service.h"

#include "foundation/safe_format.h"
#include "foundation/system_errors.h"
#include "platform/translation.h"
#include "scheduler/last_result_text.h"
#include "scheduler/schedule_evaluator.h"
#include "scheduler/schedule_texts.h"
#include "scheduler/task_xml.h"

#include <algorithm>

namespace corvasta {

namespace {

constexpr uint32_t E_INVALIDARG_WIN32 = 0x80070057;  // low word 87: the wizard offers to retry
constexpr uint32_t ErrorInvalidData = 13;

QString ErrorText(uint32_t code)
{
    return SystemErrorMessage(code);
}

}  // namespace

QString TaskStatusText(TTaskStatus s)
{
    // An unlisted value falls into the same text as tsUnknown.
    switch (s) {
    case tsReady: return Tr("Ready");
    case tsQueued: return Tr("Queued");
    case tsRunning: return Tr("Running");
    case tsDisabled: return Tr("Disabled");
    default: return Tr("Unknown");
    }
}

// --- registered task -------------------------------------------------------

TRegisteredTask::TRegisteredTask(std::shared_ptr<TTaskServiceContext> ctx, QString name,
                                       TTaskDefinitionData data)
    : ctx_(std::move(ctx)), name_(std::move(name)), task_(std::move(data))
{
}

TRunnerState TRegisteredTask::RunnerState() const
{
    // Without a runner this is a default state with Known false, so the callers fall back on the
    // stored run state or report tsUnknown.
    return ctx_->Runner ? ctx_->Runner->State(name_) : TRunnerState();
}

void TRegisteredTask::SetEnabled(bool enabled)
{
    task_.Data().Settings.Enabled = enabled;
    // The runner is told only after the file is written, so a failed write leaves it with the
    // definition it had.
    if (const SysError e = ctx_->Store->Write(name_, task_.Data()))
        throw ETaskServiceError(SystemErrorMessage(e), HResultFromWin32(e));
    if (ctx_->Runner)
        if (const uint32_t e = ctx_->Runner->Apply(name_, task_.Data()))
            throw ETaskServiceError(ctx_->Runner->LastMessage(), e);
}

int32_t TRegisteredTask::LastResult() const
{
    const TTaskRunState stored = ctx_->Store->ReadState(name_);
    // A refused start never reached the service manager, which still knows
    // only the run before it.
    if (!stored.Refused.isEmpty()) return stored.LastResult;
    const TRunnerState r = RunnerState();
    // The runner's result counts only if it has one. Otherwise the stored value stands, which is
    // 0x41303 for a task with no state file.
    if (r.Known && r.HasResult) return r.LastResult;
    return stored.LastResult;
}

QString TRegisteredTask::LastRefusal() const
{
    return ctx_->Store->ReadState(name_).Refused;
}

TDateTime TRegisteredTask::LastRunTime() const
{
    const TRunnerState r = RunnerState();
    const TDateTime stored = ctx_->Store->ReadState(name_).LastRunTime;
    // The later of the two times wins, since either side may know of a run that the other has not
    // seen.
    return r.Known && r.LastRunTime > stored ? r.LastRunTime : stored;
}

TDateTime TRegisteredTask::NextRunTime() const
{
    // With no clock set, the evaluator gets 0 as the current time.
    return NextTaskRun(task_.Data(), ctx_->Clock ? ctx_->Clock() : 0);
}

QString TRegisteredTask::LastRunTimeAsString() const
{
    return DateTimeToText(LastRunTime());
}

QString TRegisteredTask::NextRunTimeAsString() const
{
    return DateTimeToText(NextRunTime());
}

int32_t TRegisteredTask::NumberOfMissedRuns() const
{
    return ctx_->Store->ReadState(name_).MissedRuns;
}

TTaskStatus TRegisteredTask::Status() const
{
    // The definition's own flag decides first, so a disabled task reads as disabled even while the
    // runner reports it running.
    if (!Enabled()) return tsDisabled;
    const TRunnerState r = RunnerState();
    if (!r.Known) return tsUnknown;
    return r.Running ? tsRunning : tsReady;
}

QString TRegisteredTask::Xml() const
{
    return ctx_->Store->ReadXml(name_);
}

void TRegisteredTask::Run()
{
    // The missing runner is reported with the code InitTaskService uses for the same case.
    if (!ctx_->Runner) throw ETaskServiceError(ErrorText(SCHED_E_SERVICE_NOT_RUNNING), SCHED_E_SERVICE_NOT_RUNNING);
    if (const uint32_t e = ctx_->Runner->Run(name_)) throw ETaskServiceError(ctx_->Runner->LastMessage(), e);
}

void TRegisteredTask::Stop()
{
    if (!ctx_->Runner) throw ETaskServiceError(ErrorText(SCHED_E_SERVICE_NOT_RUNNING), SCHED_E_SERVICE_NOT_RUNNING);
    if (const uint32_t e = ctx_->Runner->Stop(name_)) throw ETaskServiceError(ctx_->Runner->LastMessage(), e);
}

// --- folder ----------------------------------------------------------------

void TTaskFolder::SetError(uint32_t code, const QString& message)
{
    errorCode_ = code;
    errorMessage_ = message;
}

uint32_t TTaskFolder::Refresh()
{
    // This destroys the task objects, so references and pointers taken from Tasks end here.
    tasks_.clear();
    for (const QString& name : ctx_->Store->Names()) {
        TTaskDefinitionData data;
        QString error;
        // A damaged file is left out of the list rather than stopping it;
        // its error is kept for the caller.
        if (!ctx_->Store->Read(name, data, error)) {
            // The folder holds one error, so with several damaged files the last one read is what
            // the caller sees. Code 13 becomes 0x8007000D.
            SetError(HResultFromWin32(ErrorInvalidData), name + QStringLiteral(": ") + error);
            continue;
        }
        if (data.Settings.Hidden) continue;
        auto task = std::make_unique<TRegisteredTask>(ctx_, name, std::move(data));
        // The count is taken before the task is added, so it equals the task's position: the third
        // listed task gets index 2.
        task->SetTaskIndex(TaskCount());
        tasks_.push_back(std::move(task));
    }
    // Damaged files do not change this result; they show only in ErrorCode and ErrorMessage.
    return 0;
}

TRegisteredTask& TTaskFolder::Tasks(int index)
{
    if (index < 0 || index >= TaskCount())
        throw ETaskServiceError(SafeFormat(QStringLiteral("List index out of bounds (%d)"), index),
                                ERROR_INVALID_PARAMETER);
    return *tasks_[static_cast<size_t>(index)];
}

int TTaskFolder::IndexOfTask(const QString& name) const
{
    // Case is ignored as in the store's own lookup. Hidden tasks are not in the list and so are
    // not found.
    for (int i = 0; i < TaskCount(); ++i)
        if (tasks_[static_cast<size_t>(i)]->TaskName().compare(name, Qt::CaseInsensitive) == 0) return i;
    return -1;
}

int TTaskFolder::RegisterTask(const QString& name, const TTaskDefinition& task, const QString& user,
                                 const QString& password)
{
    // Clears what an earlier call left, so that the code afterwards belongs to this registration.
    SetError(0, {});
    Q_UNUSED(password);  // never stored: nothing here could use it
    const QString trimmed = name.trimmed();
    // Characters below 0x20, such as tab or line feed, are refused anywhere in the name. Blanks
    // are refused only at its ends, so "My task" passes and " My task" does not.
    const bool control = std::any_of(name.begin(), name.end(), [](QChar c) { return c.unicode() < 0x20; });
    if (trimmed.isEmpty() || trimmed != name || control || name.contains(QLatin1Char('\\')) ||
        name.contains(QLatin1Char('/'))) {
        SetError(E_INVALIDARG_WIN32, SystemErrorMessage(E_INVALIDARG_WIN32));
        return -1;
    }
    TTaskDefinitionData data = task.Data();
    // A token logon runs as the session's user: the given account is not
    // sent, so the definition keeps its own.
    if (data.LogonType != ltToken && !user.isEmpty()) data.UserId = user;
    // A definition without actions is refused before anything is written.
    if (data.Actions.isEmpty()) {
        SetError(E_INVALIDARG_WIN32, SystemErrorMessage(E_INVALIDARG_WIN32));
        return -1;
    }
    // A registration the runner refuses leaves what was registered before.
    TTaskDefinitionData previous;
    QString readError;
    // True only if the old definition could be read as well, because previous is what gets written
    // back when the runner refuses.
    const bool existed = ctx_->Store->Exists(name) && ctx_->Store->Read(name, previous, readError);
    if (const SysError e = ctx_->Store->Write(name, data)) {
        SetError(HResultFromWin32(e), SystemErrorMessage(e));
        return -1;
    }
    // The store keeps the spelling of the first registration. Updating "Backup" under the name
    // "backup" must therefore address the runner as "Backup".
    const QString stored = ctx_->Store->Find(name);
    if (ctx_->Runner)
        if (const uint32_t e = ctx_->Runner->Apply(stored, data)) {
            // Copied before the calls below, which may replace the runner's last message.
            const QString message = ctx_->Runner->LastMessage();
            if (existed) {
                ctx_->Store->Write(stored, previous);
                ctx_->Runner->Apply(stored, previous);
            } else {
                ctx_->Runner->Remove(stored);
                ctx_->Store->Remove(stored);
            }
            SetError(e, message);
            Refresh();
            return -1;
        }
    Refresh();
    return IndexOfTask(name);
}

bool TTaskFolder::DeleteTask(const QString& name)
{
    SetError(0, {});
    const QString stored = ctx_->Store->Find(name);
    if (stored.isEmpty()) {
        SetError(HResultFromWin32(ERROR_FILE_NOT_FOUND), SystemErrorMessage(ERROR_FILE_NOT_FOUND));
        return false;
    }
    // If the runner refuses, the files stay and the task remains registered.
    if (ctx_->Runner)
        if (const uint32_t e = ctx_->Runner->Remove(stored)) {
            SetError(e, ctx_->Runner->LastMessage());
            return false;
        }
    if (const SysError e = ctx_->Store->Remove(stored)) {
        SetError(HResultFromWin32(e), SystemErrorMessage(e));
        return false;
    }
    return Refresh() == 0;
}

// --- scheduler -------------------------------------------------------------

uint32_t TTaskService::Init()
{
    return Refresh();
}

uint32_t TTaskService::Refresh()
{
    // Dropped before the path is checked, so a wrong path leaves TaskFolder null. Folder pointers
    // taken earlier are invalid in either case.
    folder_.reset();
    if (path_ != QLatin1String("\\")) return HResultFromWin32(ERROR_FILE_NOT_FOUND);  // only the root folder exists
    folder_ = std::make_unique<TTaskFolder>(ctx_);
    return folder_->Refresh();
}

void TTaskService::SetPath(const QString& path)
{
    path_ = path;
    Refresh();
}

TTaskDefinition TTaskService::NewTask() const
{
    return TTaskDefinition();
}

uint32_t InitTaskService(std::unique_ptr<TTaskService>& scheduler, std::shared_ptr<TTaskServiceContext> ctx)
{
    // Both early returns leave the caller's scheduler as it was.
    if (!ctx->Runner) return SCHED_E_SERVICE_NOT_RUNNING;
    // This must come before the next line, which moves ctx away.
    if (const uint32_t e = ctx->Runner->Available()) return e;
    scheduler = std::make_unique<TTaskService>(std::move(ctx));
    return scheduler->Init();
}

}  // namespace corvasta
