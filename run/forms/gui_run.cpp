#include "run/forms/gui_run.h"

#include "foundation/forms/message_dialogs.h"
#include "foundation/program_identity.h"
#include "platform/translation.h"
#include "run/forms/count_status_window.h"
#include "run/source_count_view.h"
#include "task/source_count.h"

#include <QApplication>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

#include <memory>
#include <mutex>

namespace corvasta {

TBackupJobResult RunBackupJobInWindow(TZeigFortschritt& Window, int Nr, TInteraction InterAct,
                                      TThreadPriority Priority, const QString& TaskPath, TBackupJobEnv Env,
                                      TProgressOptions Options)
{
    TRunControl ownControl;
    TRunControl* control = Env.Services.Control ? Env.Services.Control : &ownControl;
    if (Nr >= 1) Options.Include(poAutoTask);
    if (Nr < 0) Options.Include(poAction);
    Window.PrepareRun(control, Options, Env.Cmd.BuAction, InterAct);
    Env.Services.Observer = &Window;
    Env.Services.Interaction = &Window;
    Env.Services.Presenter = &Window;
    Env.Services.Control = control;
    Window.ListFailuresOf(Env.Services.Log);
    TCountStatusWindow countStatus([control] { control->Cancel(false); });
    const TSourceCountViewScope counting(&countStatus);

    TBackupJobResult result;
    std::unique_ptr<QThread> worker(QThread::create(
        [&] { result = DoBackupJob(Nr, InterAct, Priority, TaskPath, Env); }));
    worker->setObjectName(QStringLiteral("BackupJob"));
    // The window's blocking calls from the job are served by this loop; the
    // thread is never waited for while it may still need them.
    QEventLoop loop;
    QObject::connect(worker.get(), &QThread::finished, &loop, &QEventLoop::quit, Qt::QueuedConnection);
    worker->start();
    loop.exec();
    worker->wait();

    // A job that ended before its end-of-run display (a cancel before the
    // start, a task that could not be run) leaves no window behind.
    if (Window.isVisible()) Window.Terminate();
    Window.PrepareRun(nullptr, Options, 0, InterAct);
    Window.ListFailuresOf(nullptr);
    return result;
}

}  // namespace corvasta
