/*
 * Joins the backup engine, its daily timer, the sleep and wake events and the end-of-session
 * handling into one object, mostly through callbacks set up in the constructor. Start then reads
 * the logon time, connects the watches and sets the timer going. Two paths lead to the logoff
 * backups: the shutdown signal, and EndOfSession called by the owner, for instance from
 * SessionCloses. Both end in sessionEnd_, which runs them once.
 */
#include "app/staying_slots.h"

#include "app/program_init.h"
#include "foundation/system_services.h"
#include "platform/translation.h"

#include <chrono>
#include <thread>

namespace corvasta {

namespace {

// How often a program that waits for backups due at logoff looks whether
// its logon session is ending.
constexpr int SessionPollMs = 2000;

TAutoBackupServices EngineServices(TStayingSlotsServices& services)
{
    TAutoBackupServices s;
    s.Now = services.Now;
    s.Run = services.Run;
    s.WriteState = services.WriteState;
    if (!s.WriteState)
        s.WriteState = [](int index, int exitStatus, TBuStatus status) {
            TProgramSettingsFile& store = ProgramSettingsStore();
            store.WriteAutoTaskState(index, exitStatus, status);
            ReportSettingsProblems(store.TakeProblems());
        };
    return s;
}

}  // namespace

// The members build on each other in declaration order: engine_ gets its callbacks from services_,
// timer_ takes engine_ and power_ takes timer_. Reordering them in the class would hand out
// objects not yet constructed.
TStayingSlots::TStayingSlots(TMainWindowState& state, TStayingSlotsServices services)
    : state_(state),
      services_(std::move(services)),
      engine_(state.AutoTasks, EngineServices(services_)),
      timer_(engine_),
      power_(timer_, [] { return ProgramSettings.StartSettings.StartupDelay; })
{
    timer_.SetAfterTick([this](int ran) {
        if (sessionEnd_) sessionEnd_->Update();
        if (services_.AfterTick) services_.AfterTick(ran);
    });
    timer_.SetAfterResume([this] {
        if (services_.Woken) services_.Woken();
    });

    TSessionEndServices end;
    end.LogoffBackupsPending = [this] { return engine_.LogOffActive(); };
    end.RunLogoffBackups = [this] {
        services_.Note(Tr("The session ends: the backups due at logoff run first"));
        TProgramSettingsFile& store = ProgramSettingsStore();
        engine_.LogoffPass(logonTime_, state_.LastError);
        store.WriteLastError();
        ReportSettingsProblems(store.TakeProblems());
        if (services_.LogoffDone) services_.LogoffDone();
        services_.Note(Tr("The backups due at logoff are done"));
    };
    // Both settings are read once, here; a later change does not reach this object.
    const TQxShutdownSettings& shutdown = ProgramSettings.ShutdownSettings;
    if (shutdown.LockComputer)
        end.LockSession = [this] {
            QString error;
            if (RequestSessionAction(srLockSession, error) != TSessionReply::Done)
                services_.Note(Tr("The workstation could not be locked: ") + error);
        };
    if (shutdown.ShutdownDelay > 0)
        end.WaitAfter = [this, seconds = shutdown.ShutdownDelay] {
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
            // Sleeping in 50 ms steps lets StopWaiting cut a long delay short.
            while (std::chrono::steady_clock::now() < until && !(services_.StopWaiting && services_.StopWaiting()))
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
        };
    sessionEnd_ = std::make_unique<TSessionEnd>(std::move(end));

    // Where nobody tells the session's programs to end at a logout (logind
    // keeps them running), the session's state tells it.
    QObject::connect(&sessionWatch_, &QTimer::timeout, [this] {
        if (HoldsEnd() && OwnSessionClosing() && services_.SessionCloses) services_.SessionCloses();
    });
}

TStayingSlots::~TStayingSlots() = default;

bool TStayingSlots::Start()
{
    // Set before the watches, since the logoff pass they can trigger uses it.
    logonTime_ = GetLogonTime();
    power_.SetSleepListener(ServeWakeUpTasks(services_.Note));
    powerWatch_ = power_.Watch();
    shutdownWatch_ = sessionEnd_->Watch();
    sessionEnd_->Update();
    sessionWatch_.start(SessionPollMs);
    timer_.Start();
    // With no logoff slot there is nothing to hold, so a missing lock matters only when one
    // exists.
    return !engine_.LogOffActive() || sessionEnd_->DelayHeld();
}

void TStayingSlots::Hold(bool hold)
{
    if (hold) timer_.StopSchedule();
    else timer_.Start();
}

bool TStayingSlots::HoldsEnd() const
{
    return !sessionEnd_->LogoffDone() && engine_.LogOffActive();
}

void TStayingSlots::EndOfSession(const QString& word)
{
    // The schedule rests before the logoff pass begins, which blocks until backups and wait are
    // over.
    timer_.StopSchedule();
    sessionEnd_->EndOfSession(word);
}

}  // namespace corvasta
