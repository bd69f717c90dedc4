#pragma once
// The logon start (/auto, from the autostart entry of the desktop): the
// automatic backups due at logon run, and then the program either ends or,
// while slots are still to run today or later (daily at a time, at logoff,
// first logoff), stays running for them, with or without a display, until
// SIGINT or SIGTERM ends it. While it stays, the system's sleep rests its
// timer, and the end of the session (a shutdown announced by logind, or
// SIGTERM or SIGHUP at logout and at shutdown) runs the backups due at
// logoff to their end before the program ends. Only one logon start runs
// at a time: a second one ends at once with ExitAlreadyRunning.
//
// The session has one engine of automatic backups. A logon start that is
// the session's instance runs them; on a desktop it runs inside the control
// panel's program, whose window comes at once when a start asks for it
// (during the start-up delay and the backups at logon too): the logon start
// then ends its part as soon as no run works, and the control panel goes on
// with the slots from where it stopped. One that finds another instance
// running (the control panel) runs nothing and ends with ExitAlreadyRunning.
#include "app/command_line.h"
#include "app/instance_manager.h"
#include "app/start_notifier.h"
#include "run/backup_job.h"

#include <functional>
#include <optional>

namespace corvasta {

// One run of the start: a slot's (Nr = slot index + 1), or with no slot the
// task a crash broke off, caught up.
using TLogonJobRunner = std::function<TBackupJobResult(int Nr, TInteraction InterAct, TThreadPriority Priority,
                                                       const QString& TaskPath, const std::optional<TRunSlot>& Slot)>;

struct TLogonInstance {
    // The session's instance this start holds; null when it holds none.
    TInstanceServer* Server = nullptr;
    // Another program is the session's instance.
    bool OtherInstance = false;
    // The icon, balloons and questions on the desktop; null without one.
    TStartNotifier* Notifier = nullptr;
    // Runs each task as the control panel runs a slot's (its progress
    // window, closing display and error boxes as the slot's mode asks);
    // empty: without windows, on the terminal.
    TLogonJobRunner RunJob;
    // Set when the control panel's program runs this start: what a start
    // hands over to Server meanwhile goes to it at once (its window comes),
    // and this start leaves the rest to the control panel as soon as no run
    // works.
    std::function<void(const THandOver&)> HandedOver;
    // Set when a start with windows took this one over: the control panel
    // goes on, and its receiver on Server gets what was handed over.
    bool TakenOver = false;

    // Set by the start while it runs, for the host whose icon's menu acts
    // meanwhile: the control panel shown takes the start over as a start
    // asking for it would; the program's end asked for ends the start (a
    // run at work first cancelled); the timer of the slots rests while a
    // run from the menu works (nothing while the start does not stay).
    std::function<void()> TakeOver;
    std::function<void()> End;
    std::function<void(bool hold)> HoldSlots;
};

// What the start tells of itself as it goes: checking for the backups due,
// staying for the slots to come, or closing with none left today.
enum TLogonNews { lnChecking, lnStaying, lnClosing };
QString LogonNewsText(TLogonNews News);
// The news on the terminal, and in a balloon on the icon when there is one.
void TellLogonNews(TLogonNews News, TStartNotifier* Notifier);

// Returns the exit code: the exit status of the last automatic run.
int RunLogonStart(const TParsedCommandLine& command, TLogonInstance* instance = nullptr);

// A logon start run by a host that gives it its instance; its exit code.
using TLogonInPanel = std::function<int(TLogonInstance& instance)>;

}  // namespace corvasta
