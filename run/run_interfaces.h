#pragma once
// The seam between a backup run and whatever shows it: what the run is
// given (TRunRequest), what it hands back (TRunOutcome), and the five small
// interfaces through which it talks to its surroundings while it works:
//
//   TRunObserver        one-way progress reports (the progress window, a
//                       console, a test recorder)
//   TRunInteraction     blocking questions; asked only when the run's
//                       interaction mode allows prompts
//   TEndOfRunPresenter  the end-of-run display; headless returns at once
//   TRunControl         pause, cancel and stop-waiting from any thread
//   TRunHooks           optional services of later features (destination
//                       synchronisation, mail report); no-ops by default
//
// The run itself knows no window. A window implements the observer, the
// interaction and the presenter and forwards its buttons to TRunControl; a
// command-line run uses TNonInteractive and THeadlessPresenter.
#include "engine/engine_codes.h"
#include "foundation/program_vocabulary.h"
#include "foundation/run_reason.h"
#include "foundation/time_types.h"
#include "platform/thread_priority.h"
#include "task/schedule.h"
#include "task/task_settings.h"
#include "task/time_period.h"

#include <QString>
#include <QStringList>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

namespace corvasta {

class TCopyThread;

// --- Vocabulary of the progress display -----------------------------------------

// Item kinds of a progress line.
enum TSourceSelection : uint8_t { ssNoSrc, ssFile, ssDir, ssZip, ssTempZip };
// End states of a run.
enum TResultStatus : uint8_t { psOK, psCancel, psError, psWarning };
// The letter of the frames the program's icon moves in while a run works.
inline constexpr char RunFramesBackup = 'B';
inline constexpr char RunFramesRestore = 'R';
inline constexpr char RunFramesVerify = 'V';
inline constexpr char RunFramesCleanup = 'C';
// What a run of those frames does.
inline constexpr TRunKind RunKindOfFrames(char frames)
{
    switch (frames) {
    case RunFramesRestore: return TRunKind::rkRestore;
    case RunFramesVerify: return TRunKind::rkVerify;
    case RunFramesCleanup: return TRunKind::rkCleanup;
    default: return TRunKind::rkBackup;
    }
}

// Closing codes of the end-of-run display.
inline constexpr int mrActionNone = 1;
inline constexpr int mrCanceled = 7;
inline constexpr int mrShutdown = 9;
inline constexpr int mrLogOff = 10;
inline constexpr int mrStandby = 11;
inline constexpr int mrHibernate = 12;
inline constexpr int mrRepeat = 13;
inline constexpr int mrShowLogFlag = 0x100;

// The closing code of a preselected end action: 1 shutdown, 2 log off,
// 3 standby, 4 hibernate, anything else none.
int ActionToModalResult(int action);
// The run result of a closing code (the log flag removed).
TBuResult ModalResultToBuResult(int closingCode);

// --- Input ----------------------------------------------------------------------

// Values the command line sets for one run.
struct TRunOverrides {
    int SpecMode = 0;                 // 1 full, 2 differential, 3 incremental; 0 the task's mode
    TTimePeriod CmdTmPeriod{tmOff};   // tmError: invalid, tmPrompt: ask
    QString BuDir;                    // destination folder: a full path replaces, else appended
    QString CmdZip;                   // archive name replacing the task's
    QString ReplSourceDir;            // one source folder replacing the task's
    int BuAction = 0;                 // end action: 1 shutdown, 2 log off, 3 standby, 4 hibernate
    bool TaskPriority = false;        // the copies run at the task file's priority, not the one given
};

// The automatic slot that started a run (Nr >= 1).
struct TRunSlot {
    QString TaskName;                 // the slot's name for the title
    TAutoStart StartMode = asNone;
    TSchedule Schedule;
    int WeekDay = 0;                  // weekday set of the schedule text
    TDateTime NextTime = 0;
    bool LastLogonSlot = false;       // the highest slot started at logon
};

// What the run needs of the program around it.
struct TRunContext {
    TQxSettings Settings = ProgramSettings;
    QString SettingsDir;              // holds the lock file; with "/"
    QString TempDir;                  // the program's temporary folder; with "/"
    QString TaskFolder;               // task names in titles are shown relative to it
    int StartedBy = 0;                // 0 the user, 1 the scheduler, 2-4 companion programs
    int ExitStatusSoFar = 0;          // the program's exit status before this run
    bool DelTemp = true;              // delete the temporary file of a failed copy
    std::optional<TRunSlot> Slot;
    // A run of a copy of the task the editor shows, unsaved: the task's own
    // file, empty for a task never saved. The run is that task's: its title
    // names it, and its file gets the run's record.
    std::optional<QString> ShownTask;
    // Local time now; tests give their own clock.
    std::function<TDateTime()> Now;
};

struct TRunRequest {
    TTaskSettings Task;
    QString TaskPath;                 // may be empty for a task never saved
    int Nr = 0;                       // slot >= 1, 0 command line, -1 the editor's start button
    TInteraction Interaction = iaNone;
    TThreadPriority CopyPriority = tpNormal;
    QString ZipName;                  // archive name of this run (zip layouts)
    TRunOverrides Cmd;
    TRunContext Ctx;
    // Settings of the task file that were out of range (each text names its
    // key): the run refuses the task rather than run it on a default.
    QStringList InvalidSettings;
};

// --- Output ---------------------------------------------------------------------

struct TSourceOutcome {
    bool Selected = false;
    bool IsAvailable = false;
    bool Processed = false;           // the source was backed up (not skipped, not stopped before it)
    int32_t ICount = 0;
    int64_t IBytes = 0;
    // Destination files its synchronisation examined; the next run shows its
    // progress against it instead of counting the destination first. -1:
    // no synchronisation ran to its end.
    int64_t SyncCount = -1;
};

struct TRunCounters {
    int ProcessedFiles = 0;
    int CopiedFiles = 0;
    int ErrorCount = 0;
    int WarningCount = 0;
    int64_t CopiedBytes = 0;
    int64_t ProcessedBytes = 0;
    int64_t FailedBytes = 0;
    int ClearedFiles = 0;
    int SyncDeleted = 0;
    // The files (and bytes) of the task's whole selection where the run
    // stopped before it reached them all (a full destination volume); -1:
    // the processed files are the whole selection.
    int TaskFiles = -1;
    int64_t TaskBytes = -1;
};

// "N of M files copied (x of y)": M the task's whole selection where the
// run stopped short of it, else the files it processed.
QString CopiedOfTaskText(const TRunCounters& c);

struct TRunOutcome {
    // brError unless the run completed without errors (CompletedWithoutErrors)
    // or the user asked to repeat it (brRepeat); otherwise the result of the
    // end action. A failed run is never reported as a success.
    TBuResult Result = brError;
    // The end action chosen (preselected or in the end-of-run display),
    // carried apart from the result: brOK (none), brShutdown ... brHibernate,
    // brRepeat, or brError after a cancel in the display.
    TBuResult EndAction = brOK;
    // The program's exit status after the run (the rules of the run applied
    // to TRunContext::ExitStatusSoFar).
    int ExitCode = 0;
    // The same rules applied to this run alone: what a run before it in the
    // same program left is not part of it.
    int OwnExitCode = 0;
    TBuStatus Status = bsOK;
    int ClosingCode = mrActionNone;   // of the end-of-run display (without the log flag)
    bool UserWantsLog = false;
    // The run reached its end with every selected source backed up, no
    // error, no final text and no cancel: only then the task's last-backup
    // time may advance.
    bool CompletedWithoutErrors = false;
    TRunCounters Counters;
    QString FinalText;
    TRunReason FinalReason;  // FinalText as a code and its values; may be empty
    QString Heading;
    TDateTime StartTime = 0;
    TDateTime EndTime = 0;
    std::vector<TSourceOutcome> Sources;  // by the task's source index
    // The slot's cycle after the run (LastZyk and the start time), when a
    // slot started it and the run succeeded.
    std::optional<TSchedule> SlotSchedule;
    TDateTime SlotLastTime = 0;
};

// --- Progress reports --------------------------------------------------------------

// Every method has an empty default. The run calls them from its own thread;
// StepProgress, TempTotalProgress, Speed and Elapsed are also called from the
// copy worker's thread while a copy runs, possibly at the same time as the
// others: an implementation keeps a thread-safe snapshot and shows it on its
// own schedule.
class TRunObserver {
public:
    virtual ~TRunObserver() = default;
    virtual void Begin(const QString& /*heading*/, int /*waitValue*/, bool /*swappedStatus*/) {}
    virtual void Destination(const QString& /*text*/) {}
    virtual void Prompt(TSourceSelection /*kind*/, const QString& /*hint*/, const QString& /*path*/,
                        int64_t /*size*/) {}
    virtual void Action(TFileAction /*action*/) {}
    virtual void StepProgress(int /*percent*/) {}
    virtual void TotalProgress(int /*percent*/) {}
    virtual void TempTotalProgress(int /*percent*/) {}
    virtual void TotalAmount(const QString& /*text*/) {}
    virtual void StatusLine(int /*index*/, const QString& /*text*/) {}
    virtual void Speed(const QString& /*text*/) {}
    virtual void Elapsed(int64_t /*ms*/) {}
    virtual void StepStyleContinuous(bool /*continuous*/) {}
    virtual void LockStatus(int /*status*/) {}
    virtual void PauseEnabled(bool /*enabled*/) {}
    virtual void SourceAvailability(int /*index*/, bool /*available*/) {}
    virtual void TrayProgress(const QString& /*name*/, int /*percent*/) {}
    // A file is about to be copied; its worker starts right after.
    virtual void CopyStarting(const QString& /*sourceFile*/, const QString& /*destFile*/) {}
};

// --- Questions -------------------------------------------------------------------

enum class TRunQuestion {
    ContinueWithoutEncryption,  // an empty password was entered
    CancelAfterTimeout,         // a copy timed out
    InsertNewMedium,            // the destination volume is full
    ContinueAfterProgramTimeout,// the program before or after the backup did not end in time
};

enum class TVolumeAnswer { Retry, Skip, Cancel };

// Blocking questions. The run asks only when its interaction mode allows
// it (see RunPromptsAllowed); an implementation on another thread than the
// run's blocks the run until it answers.
class TRunInteraction {
public:
    virtual ~TRunInteraction() = default;
    // The encryption password of a run; empty optional when cancelled.
    virtual std::optional<QString> EncryptionPassword(const QString& title, const QString& prompt, int minLength) = 0;
    // The password something was encrypted with, to decrypt it: typed once,
    // since a wrong one is found out by the copy it fails to open.
    virtual std::optional<QString> StoredPassword(const QString& title, const QString& prompt)
    {
        return EncryptionPassword(title, prompt, 0);
    }
    virtual bool Confirm(TRunQuestion question, const QString& text) = 0;
    // A source volume identified by its label is not mounted.
    virtual TVolumeAnswer InsertVolume(const QString& text) = 0;
    // An error box. DoBackupJob also calls it for a missing task file in
    // the modes that do not prompt (iaDelay, iaNone): there it must close by
    // itself after the settings' AutoWaitTime, never wait for a click.
    virtual void ShowError(const QString& text) = 0;
    // The time slot of a run started with a prompt for it.
    virtual std::optional<TTimePeriod> TimeSlot(const TTimePeriod& period) = 0;
    // Whether TimeSlot shows a dialog at all: a run that cannot ask says
    // so instead of passing the missing answer off as a cancel.
    virtual bool CanAskTimeSlot() const { return false; }
    // What the run goes on without (a key of the task file it does not
    // know, a value it cannot read); never waits. Empty default: the log
    // holds it.
    virtual void ShowWarning(const QString& /*text*/) {}
};

// Answers as the quiet modes do: no password, no to every question, Cancel
// at a volume prompt, no time slot; errors are not shown.
class TNonInteractive : public TRunInteraction {
public:
    std::optional<QString> EncryptionPassword(const QString&, const QString&, int) override { return std::nullopt; }
    bool Confirm(TRunQuestion, const QString&) override { return false; }
    TVolumeAnswer InsertVolume(const QString&) override { return TVolumeAnswer::Cancel; }
    void ShowError(const QString&) override {}
    std::optional<TTimePeriod> TimeSlot(const TTimePeriod&) override { return std::nullopt; }
};

// Error prompts are allowed for iaPrompt and iaErrorPrompt; medium prompts
// (insert a medium, a missing volume) also for iaQuietError.
bool ErrorPromptsAllowed(TInteraction mode);
bool MediumPromptsAllowed(TInteraction mode);
// The wait value of the end-of-run display: AutoWaitTime for iaDelay, -1
// iaQuiet, AutoWaitTime + 4096 iaErrorPrompt, -2 iaQuietError, 0 otherwise.
int RunWaitValue(TInteraction mode, int autoWaitTime);

// --- End-of-run display -------------------------------------------------------------

class TEndOfRunPresenter {
public:
    virtual ~TEndOfRunPresenter() = default;
    // Shows the outcome; returns the closing code (mrShowLogFlag may be added).
    virtual int ShowFinalStatus(TResultStatus status, const QString& title, const QString& text,
                                const QString& status2, int files, int64_t bytes, uint32_t color, int wait) = 0;
    // The closing code of the preselected action, without a display.
    virtual int Terminate() = 0;
};

// Returns the preselected end action's closing code at once.
class THeadlessPresenter : public TEndOfRunPresenter {
public:
    explicit THeadlessPresenter(int buAction = 0) : buAction_(buAction) {}
    int ShowFinalStatus(TResultStatus, const QString&, const QString&, const QString&, int, int64_t, uint32_t,
                        int) override
    {
        return ActionToModalResult(buAction_);
    }
    int Terminate() override { return ActionToModalResult(buAction_); }

private:
    int buAction_;
};

// --- Control ---------------------------------------------------------------------

// Pause, cancel and stop-waiting for one run, callable from any thread. The
// run attaches its running copy worker so that a pause or cancel reaches it
// at its next block.
class TRunControl {
public:
    // Pause or resume the run (and its running copy).
    void Pause(bool on);
    // Cancel this task (all = false) or all remaining tasks.
    void Cancel(bool all = false);
    // Stop waiting for an external program.
    void StopWaiting();

    bool Stopped() const { return stopped_.load(); }
    bool Paused() const { return paused_.load(); }
    // Whether the run holds for the pause now: one of its threads waits in
    // WaitWhilePaused. What it finished before it got there is reported;
    // nothing more is until it goes on.
    bool Held() const { return held_.load() > 0; }
    // bsCanceled or bsCancelAll after a user's cancel, else bsOK.
    TBuStatus CancelStatus() const { return static_cast<TBuStatus>(cancelStatus_.load()); }
    bool StopWaitRequested() const { return stopWait_.load(); }
    // Takes a stop-waiting request back (before the next wait begins).
    bool TakeStopWaiting() { return stopWait_.exchange(false); }

    // --- run side ---
    // The run stops by itself (time-outs, full volume); not a user's cancel.
    void SetStopped() { stopped_ = true; notify(); }
    void Reset();
    // The copy workers running for the run (several may be in flight):
    // pause and cancel reach each of them.
    void AttachWorker(TCopyThread* worker);
    void DetachWorker(TCopyThread* worker);
    // Blocks while paused (and not stopped).
    void WaitWhilePaused();
    // Milliseconds spent paused since the last call (for the speed).
    int64_t TakePausedMs();
    // Wakes every waiter of this control (see WaitFor).
    void notify();
    // Waits until pred() holds or the deadline passes; wakes on every
    // control change.
    template <class Pred>
    bool WaitFor(std::chrono::steady_clock::time_point deadline, Pred pred)
    {
        std::unique_lock lock(mutex_);
        return changed_.wait_until(lock, deadline, pred);
    }

private:
    std::atomic<bool> stopped_{false};
    std::atomic<bool> paused_{false};
    std::atomic<int> cancelStatus_{bsOK};
    std::atomic<bool> stopWait_{false};
    std::atomic<int> held_{0};
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<TCopyThread*> workers_;
    std::chrono::steady_clock::time_point pauseStart_{};
    int64_t pausedMs_ = 0;
};

// --- Optional services ---------------------------------------------------------

// Synchronisation of a destination folder with its source, before or after
// the backup of that source. The default does nothing and reports success.
class IDestinationSync {
public:
    virtual ~IDestinationSync() = default;
    // Returns false when the step reported errors; deleted counts the files
    // it removed.
    virtual bool SyncSource(const TTaskSettings& /*task*/, int /*sourceIndex*/, const QString& /*sourceDir*/,
                            const QString& /*destDir*/, int& /*deleted*/)
    {
        return true;
    }
    // The destination files the last step examined; -1 when it does not say.
    virtual int Examined() const { return -1; }
};

// The mail report of a run. The default sends nothing.
class IRunMailReport {
public:
    virtual ~IRunMailReport() = default;
    virtual void InitMail(TMailMode /*mode*/, TDateTime /*start*/, const QString& /*action*/,
                          const QString& /*heading*/) {}
    virtual void AddToMail(const QString& /*line*/) {}
    // May raise; the run logs the failure and goes on. subject names the
    // operation in the default subject ("Backup on ").
    virtual void SendMail(const TTaskSettings& /*task*/, TDateTime /*start*/, TDateTime /*end*/,
                          const QString& /*taskName*/, const QString& /*subject*/, const QString& /*body*/,
                          const QString& /*status*/, bool /*isError*/, TInteraction /*mode*/) {}
    // The last report that was due could not be delivered.
    virtual bool DeliveryFailed() const { return false; }
    // Why, in one line (empty when it was delivered).
    virtual QString DeliveryError() const { return QString(); }
};

}  // namespace corvasta
