#pragma once
// A backup job with the progress window: the job runs on a worker thread
// while the window, on the calling thread, shows its progress, takes pause,
// cancel and minimise, answers the job's questions and shows the end-of-run
// display. The calling thread keeps serving its events until the job is
// over, so the window stays responsive and the job is never held up by it.
#include "run/backup_job.h"
#include "run/forms/progress_window.h"

#include <QString>

namespace corvasta {

// The progress options of a run from the command line or an automatic slot.
inline constexpr TProgressOptions DefaultProgressOptions{poBackup, poMinimize, poPause};

// Runs DoBackupJob (Nr, InterAct, Priority, TaskPath, Env) on a worker
// thread with Window as its observer, interaction and end-of-run display;
// the window's buttons act on Env.Services.Control (a control of the call's
// own when none is given). An automatic slot (Nr >= 1) may cancel all
// remaining tasks; the editor's start button (Nr < 0) offers the end
// action. Call it on the window's thread; returns the job's result.
TBackupJobResult RunBackupJobInWindow(TZeigFortschritt& Window, int Nr, TInteraction InterAct,
                                      TThreadPriority Priority, const QString& TaskPath, TBackupJobEnv Env,
                                      TProgressOptions Options = DefaultProgressOptions);

}  // namespace corvasta
