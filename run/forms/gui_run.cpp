#include "run/forms/gui_run.h"

#include "foundation/forms/message_dialogs.h"
#include "foundation/program_identity.h"
#include "platform/translation.h"
#include "run/forms/status_window.h"
#include "run/source_count_view.h"
#include "task/source_count.h"

#include <QApplication>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

#include <memory>
#include <mutex>

namespace corvasta {

namespace {

// The count of the sources before the run, in the status window: the job's
// thread leaves what it counts in a snapshot, and the window's thread shows
// it now and then. A count too short to be seen shows nothing. Cancel (or
// Escape) cancels the job through its control.
class TCountStatus : public ISourceCountView {
public:
    explicit TCountStatus(TRunControl* control) : control_(control)
    {
        timer_.setInterval(50);
        QObject::connect(&timer_, &QTimer::timeout, &timer_, [this] { Show(); });
        timer_.start();
    }
    void CountBegins() override
    {
        Set([](TShown& s) {
            s = TShown{};
            s.Active = true;
        });
    }
    void CountFolder(const QString& folder) override { Set([&folder](TShown& s) { s.Folder = folder; }); }
    void CountFound(int32_t files, int64_t bytes) override
    {
        Set([files, bytes](TShown& s) {
            s.Files = files;
            s.Bytes = bytes;
        });
    }
    void CountEnds() override { Set([](TShown& s) { s.Active = false; }); }

private:
    struct TShown {
        bool Active = false;
        QString Folder;
        int32_t Files = 0;
        int64_t Bytes = 0;
    };
    template <class F>
    void Set(F&& f)
    {
        std::lock_guard lock(mutex_);
        f(shown_);
    }

    void Show()
    {
        TShown s;
        {
            std::lock_guard lock(mutex_);
            s = shown_;
        }
        if (window_ && window_->isVisible() && window_->Stopped()) {
            control_->Cancel(false);
            cancelled_ = true;
        }
        if (!s.Active || cancelled_) {
            if (window_) window_->hide();
            return;
        }
        if (!window_) window_ = std::make_unique<TStatusWindow>(QApplication::activeWindow());
        if (!window_->isVisible())
            window_->ShowStatus(CenterPos, ProgramVersionInfo.InternalName + QStringLiteral(" - ") +
                                               Tr("Scanning directories"),
                                QString(), true, 10);
        window_->SetStatus(s.Folder);
        window_->SetInfo(Tr("Found: ") + CountPhrase(s.Files, s.Bytes));
    }

    TRunControl* control_;
    std::mutex mutex_;
    TShown shown_;
    QTimer timer_;
    std::unique_ptr<TStatusWindow> window_;
    bool cancelled_ = false;
};

}  // namespace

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
    TCountStatus countStatus(control);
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
