/*
 * Carries out what a batch start does to the session or machine once its runs are over, and holds
 * the countdown that can still stop it. TEndActions starts from the command line's modes;
 * BeginTaskList may withdraw the runs' right to choose, ApplyEndAction replaces the modes with a
 * run's choice, and EndProgram acts on what is still pending, so they are meant to be called in
 * that order. Shutdowns and suspends meet in Carry, which waits, sends the request to the power
 * service and reports the outcome through the hooks. The lock request bypasses both the countdown
 * and the error mask.
 */
#include "app/end_actions.h"

#include "app/start_dispatcher.h"
#include "foundation/safe_format.h"
#include "platform/translation.h"

#include <chrono>
#include <thread>

namespace corvasta {

namespace {

class TSystemPowerService : public TPowerService {
public:
    TSessionReply Request(TSessionRequest request, QString& error) override
    {
        return RequestSessionAction(request, error);
    }
    int ActiveSessionCount() override { return GetActiveSessionCount(); }
};

// The modes in which a failed end action is shown in an error box.
bool ShowsErrorBoxes(TInteraction mode)
{
    // iaDelay, which the TEndActions constructor puts in place of iaNone, is not among these, so a
    // start that names no mode gets no error box.
    return mode == iaPrompt || mode == iaErrorPrompt || mode == iaQuietError;
}

// Also marks actions left out or stopped by the user; Failed is kept for requests the power
// service did not carry out.
const QString Done = QStringLiteral("  ==> ");
const QString Failed = QStringLiteral("  *** ");

}  // namespace

TPowerService& SystemPowerService()
{
    // Built on the first call and kept until the process ends, so the reference a TEndActions
    // stores stays valid.
    static TSystemPowerService service;
    return service;
}

// --- Countdown ------------------------------------------------------------------

TEndActionCountdown::TEndActionCountdown(int seconds, std::function<void(int ms)> sleep)
    : seconds_(std::max(seconds, 0)), sleep_(std::move(sleep))
{
    if (!sleep_) sleep_ = [](int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); };
}

bool TEndActionCountdown::Run(const std::function<void(int remaining)>& tick)
{
    // Slices of a tenth of a second, so that a stop is taken at once.
    constexpr int Slice = 100;
    // With 3 seconds, tick gets 3, 2 and 1, each followed by ten sleeps of 100 ms; 0 is never
    // reported. A count of zero, or a negative one clamped to it, skips the loop.
    for (int left = seconds_; left > 0; --left) {
        if (tick) tick(left);
        for (int waited = 0; waited < 1000; waited += Slice) {
            if (stopped_) return false;
            sleep_(Slice);
        }
    }
    // Catches a stop that came during the very last slice, after the loop's own check. Nothing
    // clears stopped_, so a stopped countdown cannot be run again.
    return !stopped_;
}

// --- End actions ------------------------------------------------------------------

int ActionCode(TDownMode logOffMode, TSuspendMode suspendMode, bool allowAction)
{
    if (!allowAction) return 0;
    // Every mode but log-off gives 1, restart and hybrid too. BeginTaskList clears allowAction_
    // for those two, so that the runs see 0 instead of a plain shutdown.
    if (logOffMode != dmNone) return logOffMode == dmLogOff ? 2 : 1;
    if (suspendMode == smStandby) return 3;
    if (suspendMode == smHibernate) return 4;
    return 0;
}

QString EndActionName(TDownMode logOffMode, TSuspendMode suspendMode)
{
    // A suspend mode wins over the log-off mode here, the reverse of ActionCode. Callers therefore
    // pass dmNone or smNone for the half they do not mean.
    if (suspendMode == smStandby) return Tr("Standby");
    if (suspendMode == smHibernate) return Tr("Hibernate");
    switch (logOffMode) {
    case dmPowerOff: return Tr("Power off");
    case dmRestart: return Tr("Restart");
    case dmLogOff: return Tr("Log off");
    case dmHybrid: return Tr("Hybrid shutdown");
    case dmIdleOff: return Tr("Shut down when idle");
    case dmShutdown: return Tr("Shut down");
    case dmNone: break;
    }
    return QString();
}

TEndActions::TEndActions(const TCommandLineOptions& options, TPowerService& power, TEndActionHooks hooks)
    : power_(power),
      hooks_(std::move(hooks)),
      interaction_(options.InterActiveMode == iaNone ? iaDelay : options.InterActiveMode),
      noActionOnError_(options.NoActionOnError),
      logOffMode_(options.LogOffMode),
      suspendMode_(options.SuspendMode),
      downTask_(options.LogOffMode != dmNone),
      allowAction_(options.AllowAction),
      shutdownMode_(options.LogOffMode == dmIdleOff || options.LogOffMode == dmPowerOff ? options.LogOffMode
                                                                                         : dmShutdown)
{
}

// Only ever withdraws the permission: once a list has cleared allowAction_, a later list does not
// restore it.
void TEndActions::BeginTaskList(const QString& cmdTasks)
{
    if (cmdTasks.startsWith(QLatin1Char('#')))
        allowAction_ = false;
    else if (logOffMode_ == dmRestart || logOffMode_ == dmHybrid)
        allowAction_ = false;
}

void TEndActions::ApplyEndAction(TBuResult action, int exitStatus)
{
    // Tells EndProgram that the runs have had their say, so it does not fall back to the command
    // line's suspend.
    applied_ = true;
    // The command line's modes are dropped first, so a run that chose nothing cancels them. This
    // also holds while allowAction_ is false: a call then clears a pending restart.
    logOffMode_ = dmNone;
    suspendMode_ = smNone;
    // The range test relies on brShutdown to brHibernate being consecutive in TBuResult, with the
    // other two actions between them.
    const bool asked = action >= brShutdown && action <= brHibernate && allowAction_;
    if (asked && EndActionAllowed(exitStatus, noActionOnError_)) {
        switch (action) {
        case brShutdown: logOffMode_ = shutdownMode_; break;
        case brLogOff: logOffMode_ = dmLogOff; break;
        case brStandby: suspendMode_ = smStandby; break;
        case brHibernate: suspendMode_ = smHibernate; break;
        default: break;
        }
    } else if (asked) {
        // The members are already reset to none, so the action left out is worked out again just
        // to name it in the log.
        const TDownMode mode = action == brShutdown ? shutdownMode_
                               : action == brLogOff ? dmLogOff
                                                    : dmNone;
        const TSuspendMode suspend = action == brStandby ? smStandby : action == brHibernate ? smHibernate : smNone;
        Log(Done + Tr("End action: ") + EndActionName(mode, suspend) + Tr(" - left out after the errors of the run"));
    }
    if (suspendMode_ != smNone)
        SuspendSystem();
    else
        downTask_ = logOffMode_ != dmNone;
}

void TEndActions::EndProgram(int exitStatus)
{
    // The runs of a "#" list cannot choose: a suspend asked for on the
    // command line is not dropped for that.
    if (!applied_ && !downTask_ && suspendMode_ != smNone) {
        // Keeps a second call from suspending again.
        applied_ = true;
        if (EndActionAllowed(exitStatus, noActionOnError_))
            SuspendSystem();
        else
            Log(Done + Tr("End action: ") + EndActionName(dmNone, suspendMode_) +
                Tr(" - left out after the errors of the run"));
        return;
    }
    if (!downTask_) return;
    const QString name = EndActionName(logOffMode_, smNone);
    // A restart or hybrid shutdown of the command line never passed through
    // ApplyEndAction: the errors the user asked to stop for count here too.
    if (!EndActionAllowed(exitStatus, noActionOnError_)) {
        Log(Done + Tr("End action: ") + name + Tr(" - left out after the errors of the run"));
        return;
    }
    if (logOffMode_ == dmIdleOff) {
        const int others = power_.ActiveSessionCount();
        // A negative count means the sessions could not be read and is treated like a busy
        // machine: only exactly 0 lets the power-off go on.
        if (others != 0) {
            Log(Done + Tr("End action: ") + name +
                (others < 0 ? Tr(" - left out: the logon sessions cannot be read")
                            : Tr(" - left out: other sessions are still running programs")));
            return;
        }
    }
    ShutdownSystem();
}

void TEndActions::LockSession()
{
    QString error;
    const TSessionReply reply = power_.Request(srLockSession, error);
    if (reply == TSessionReply::Done) return;
    Log(Failed + Tr("The workstation could not be locked: ") + error);
    if (hooks_.Console) hooks_.Console(Tr("The workstation could not be locked: ") + error);
}

void TEndActions::ShutdownSystem()
{
    TSessionRequest request = srLogOff;
    switch (logOffMode_) {
    // The four modes send the same request; idle-off differs only by the session check in
    // EndProgram, and the log still shows each under its own name.
    case dmShutdown:
    case dmIdleOff:
    case dmPowerOff:
    case dmHybrid: request = srPowerOff; break;
    case dmRestart: request = srReboot; break;
    default: break;
    }
    // The text is passed untranslated, since Carry translates it and puts the error in place of %s
    // only when a box is shown.
    Carry(request, EndActionName(logOffMode_, smNone), "Error on shutting down or logging off!\r\n%s",
          EventShutdownFailed);
}

void TEndActions::SuspendSystem()
{
    Carry(suspendMode_ == smHibernate ? srHibernate : srSuspend, EndActionName(dmNone, suspendMode_),
          "Error on suspending system!\r\n%s", EventStandbyFailed);
}

void TEndActions::Carry(TSessionRequest request, const QString& name, const char* errorText, uint32_t eventId)
{
    // Without a Countdown hook the request goes out at once. A stop ends here as a normal outcome,
    // with no error box or system event.
    if (hooks_.Countdown && !hooks_.Countdown(name)) {
        Log(Done + Tr("End action: ") + name + Tr(" - stopped by the user"));
        return;
    }
    QString error;
    const TSessionReply reply = power_.Request(request, error);
    if (reply == TSessionReply::Done) {
        Log(Done + Tr("End action: ") + name);
        return;
    }
    const QString why = reply == TSessionReply::NotAvailable ? Tr(" - not available: ") : Tr(" - failed: ");
    Log(Failed + Tr("End action: ") + name + why + error);
    // A console takes the place of the error box and ignores the interaction mode; the system log
    // entry below is made in either case.
    if (hooks_.Console) hooks_.Console(Tr("End action: ") + name + why + error);
    else if (hooks_.ShowError && ShowsErrorBoxes(interaction_)) hooks_.ShowError(SafeFormat(Tr(errorText), error));
    if (hooks_.ReportEvent) hooks_.ReportEvent(eventId, QStringList{error});
}

void TEndActions::Log(const QString& line) const
{
    if (hooks_.Log) hooks_.Log(line);
}

}  // namespace corvasta
