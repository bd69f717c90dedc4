#pragma once
// The backup run: one backup task from its first log line to its outcome,
// with no window. It prepares the destination, walks every selected source
// folder (subfolders first, then the files), decides per file whether its
// copy is up to date, copies what changed through one copy worker at a
// time, keeps the time-stamp file of the destination and reports through
// the log service and the interfaces of run/run_interfaces.h.
//
// Destinations here are local folders (mounted volumes, shares mounted as
// folders) in the separate-files layouts 0 to 3, with plain, gzip,
// encrypted and single-file zip copies, or zip archives in the layouts 4 to
// 7 (run/zip_destination.h), with security copies of replaced files,
// synchronisation with the sources, and programs run before and after the
// backup. Tasks that need a feature this run does not have (FTP servers) are
// refused as invalid, exit code 6, with the reason in the log; the mail
// report is an optional service (TRunServices) that does nothing unless
// installed.
#include "platform/volume_info.h"
#include "run/log_service.h"
#include "run/run_interfaces.h"

#include <QString>

#include <functional>

namespace corvasta {

struct TDestinationEnv;

struct TRunServices {
    TLogService* Log = nullptr;                  // required
    TRunObserver* Observer = nullptr;            // none: nothing is shown
    TRunInteraction* Interaction = nullptr;      // none: TNonInteractive
    TEndOfRunPresenter* Presenter = nullptr;     // none: THeadlessPresenter with the request's end action
    TRunControl* Control = nullptr;              // none: a control of the run's own
    IDestinationSync* Sync = nullptr;            // none: the run's own (run/destination_sync.h)
    IRunMailReport* Mail = nullptr;              // none: no mail
    // Volumes, shares and their prompts; empty: the running system's.
    std::function<TDestinationEnv()> Destinations;
    // Entries for the system log (event identifier, strings); empty: the
    // program's event log.
    std::function<void(uint32_t eventId, const QStringList& strings)> ReportEvent;
    // The waits between attempts of destination operations; empty: sleep.
    std::function<void(int ms)> Sleep;
};

// Why this run cannot carry out the task; empty when it can.
QString UnsupportedTaskFeature(const TTaskSettings& task);

// Why the task is not valid as it stands: the checks a task passes before it
// is saved (sources against the layout, the destination against the
// sources), on the destination as this run would expand it, with buDir (a
// subfolder or another destination from the command line) and zipName (the
// archive name the run uses, when not the task's). Empty when valid.
QString InvalidTaskReason(const TTaskSettings& task, const VolumeResolver& volumes, const QString& buDir = QString(),
                          const QString& zipName = QString());

// The heading of a run in its log and windows: an automatic backup (Nr 1
// and up) by its slot's or file's name, a task by its file (relative to the
// task folder when inside it), a task without a file as a new one.
QString RunTitle(int Nr, const QString& taskPath, const TRunContext& ctx);

// Runs the task of the request. Never raises.
TRunOutcome RunBackup(const TRunRequest& request, const TRunServices& services);

// The exit status after a run sets code: a later code replaces an earlier
// one, but 4 (errors) only replaces 0.
int MergeExitCode(int current, int code);

}  // namespace corvasta
