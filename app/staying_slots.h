#pragma once
// The automatic backups of a program that stays running for them, the same
// for the logon start that stays and for the main window (shown or in the
// notification area): the "daily at" slots run at their time; the timer
// rests while the system sleeps and looks again once the start-up delay
// after the wake-up has passed (a slot whose time came meanwhile runs
// then), and the wake-up is followed by the weekly update check and starts
// the scheduled tasks that run on waking up; the backups due at logoff hold a shutdown back and run when the session ends.
#include "app/auto_backups.h"
#include "app/daily_timer.h"
#include "app/system_events.h"

#include <QTimer>

#include <functional>
#include <memory>

namespace corvasta {

struct TStayingSlotsServices {
    // One run of a slot's task; required.
    std::function<TBackupJobResult(int Nr, TInteraction InterAct, TThreadPriority Priority, const QString& TaskPath,
                                   const TRunSlot& Slot)>
        Run;
    // Records a slot's outcome; empty: the program's settings file.
    std::function<void(int Index, int ExitStatus, TBuStatus Status)> WriteState;
    // A note for the user where the start shows them; required.
    std::function<void(const QString& text)> Note;
    // After each look of the timer, with the number of slots that ran.
    std::function<void(int ran)> AfterTick;
    // The system woke up and the start-up delay has passed.
    std::function<void()> Woken;
    // The logon session is closing (its state says so) while the backups
    // due at logoff hold its end: the caller runs EndOfSession and ends.
    std::function<void()> SessionCloses;
    // After the backups due at logoff ran.
    std::function<void()> LogoffDone;
    // Whether a wait after the logoff backups is to stop early (the
    // program was told to end meanwhile).
    std::function<bool()> StopWaiting;
    // Local wall-clock time; empty: the system's.
    std::function<TDateTime()> Now;
};

class TStayingSlots {
public:
    TStayingSlots(TMainWindowState& state, TStayingSlotsServices services);
    ~TStayingSlots();
    TStayingSlots(const TStayingSlots&) = delete;
    TStayingSlots& operator=(const TStayingSlots&) = delete;

    // The slots as the start found them, for the logon pass before Start.
    TAutoBackups& Engine() { return engine_; }

    // Starts the timer and watches sleep, wake, shutdown and the session's
    // state. Returns false when slots run at logoff but a shutdown cannot be
    // held back for them (logind does not take the lock).
    bool Start();
    // The timer rests while a run from elsewhere works (the main window's).
    void Hold(bool hold);

    // The end of the session waits for the backups due at logoff: some
    // slot runs at logoff and they have not run in this session yet.
    bool HoldsEnd() const;
    // The session or the system ends now ("logoff", "shutdown"): the
    // backups due at logoff run to their end, once.
    void EndOfSession(const QString& word);

    TDailyTimer& Timer() { return timer_; }
    TPowerEvents& Power() { return power_; }

private:
    TMainWindowState& state_;
    TStayingSlotsServices services_;
    TAutoBackups engine_;
    TDailyTimer timer_;
    TPowerEvents power_;
    std::unique_ptr<TSessionEnd> sessionEnd_;
    std::unique_ptr<QObject> powerWatch_;
    std::unique_ptr<QObject> shutdownWatch_;
    QTimer sessionWatch_;
    TDateTime logonTime_ = 0;
};

}  // namespace corvasta
