#include "app/first_instance.h"

#include "app/program_start.h"
#include "app/update_service.h"
#include "foundation/string_utils.h"
#include "platform/translation.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSocketNotifier>

#include <csignal>
#include <cstdio>

#include <sys/signalfd.h>
#include <unistd.h>

namespace corvasta {

namespace {

bool IsToolTask(const QString& file)
{
    const QString ext = QFileInfo(file).suffix().toLower();
    return ext == QLatin1String("rsj") || ext == QLatin1String("vfj") || ext == QLatin1String("cuj");
}

}  // namespace

TQuitOnSignal::TQuitOnSignal(std::function<void()> beforeEnd) : beforeEnd_(std::move(beforeEnd))
{
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    fd_ = signalfd(-1, &set, SFD_CLOEXEC | SFD_NONBLOCK);
    if (fd_ < 0) return;
    notifier_ = std::make_unique<QSocketNotifier>(fd_, QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] {
        signalfd_siginfo info;
        while (read(fd_, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
        }
        EndOnSignal(beforeEnd_);
    });
}

TQuitOnSignal::~TQuitOnSignal()
{
    notifier_.reset();
    if (fd_ >= 0) close(fd_);
}

void EndOnSignal(const std::function<void()>& BeforeEnd)
{
    // Quitting under a run would leave it working: the nested loops of its
    // window would return at once, and the program would wait for the run
    // to end by itself. Cancelled, it ends soon, and the caller of the run
    // ends the program then.
    if (PassSignalToRun()) return;
    if (BeforeEnd) BeforeEnd();
    // Not quit(): that asks every window to close, and a window that asks
    // a question first (an editor with changes) would hold the program for
    // as long as nobody answers. exit() ends every event loop, the nested
    // loops of open windows too.
    QCoreApplication::exit(0);
}

void THandOverHost::Receive(const THandOver& message)
{
    if (message.Kind == THandOver::hoShowMainWindow) HandOverTask(HandOverShow, QString());
    else HandOverTask(message.WParam, message.FileName);
}

void THandOverHost::HandOverTask(qint64 wParam, const QString& file)
{
    // A run lets its window's events through, and with them new hand-overs:
    // they wait for the run's end.
    if (running_) {
        pending_.emplace_back(wParam, file);
        return;
    }
    pending_.emplace_back(wParam, file);
    while (!pending_.empty()) {
        const auto [w, name] = pending_.front();
        pending_.pop_front();
        if (w == HandOverShow) {
            if (services_.ShowMainWindow) services_.ShowMainWindow();
        } else if (services_.EditorOpen && services_.EditorOpen()) {
            if (services_.Error) services_.Error(Tr("The editor window is already opened for another task!"));
        } else {
            OpenTaskFile(name);
        }
    }
    if (services_.AllDone && !EndRequestedBySignal()) services_.AllDone();
}

void THandOverHost::OpenTaskFile(const QString& file)
{
    running_ = true;
    if (IsToolTask(file)) {
        if (services_.OpenToolTask) lastExitCode_ = services_.OpenToolTask(file);
    } else if (services_.RunBackups) {
        TParsedCommandLine command;
        command.Options.CmdTasks = ListToCommaText({file});
        command.Options.ForceTask = true;
        lastExitCode_ = services_.RunBackups(command);
    }
    running_ = false;
    // A signal taken by the run's canceller was meant for this instance too.
    if (EndRequestedBySignal()) {
        pending_.clear();
        if (services_.BeforeSignalEnd) services_.BeforeSignalEnd();
        QCoreApplication::exit(0);
    }
}

int RunFirstInstance(TInstanceServer& server, const TCommandLineOptions& options,
                     const TFirstInstanceServices& services)
{
    TQuitOnSignal quitOnSignal(services.BeforeSignalEnd);
    THandOverHost host(services);
    server.SetReceiver([&host](const THandOver& message) { host.Receive(message); });
    const QString own = CommandLineTasks(options.CmdTasks).value(0);
    if (!own.isEmpty()) {
        const QString file = QFileInfo(QDir::current(), own).absoluteFilePath();
        QMetaObject::invokeMethod(QCoreApplication::instance(), [&host, file] { host.HandOverTask(HandOverOpen, file); },
                                  Qt::QueuedConnection);
    }
    QCoreApplication::exec();
    server.SetReceiver({});
    return host.LastExitCode();
}

int RunFirstInstance(TInstanceServer& server, const TCommandLineOptions& options,
                     const std::function<int(const TParsedCommandLine&)>& RunBackups)
{
    std::printf("%s\n", ProgramTitle().toUtf8().constData());
    std::fflush(stdout);
    TFirstInstanceServices services;
    services.RunBackups = RunBackups;
    services.OpenToolTask = [](const QString& file) {
        // Run as its own start would run it, without a window for now.
        TParsedCommandLine command;
        command.Options.CmdTasks = ListToCommaText({file});
        const QString ext = QFileInfo(file).suffix().toLower();
        if (ext == QLatin1String("rsj")) return RunBatchRestores(command);
        if (ext == QLatin1String("vfj")) return RunBatchVerifies(command);
        return RunBatchCleanups(command);
    };
    return RunStayingInstance(server, options, services);
}

int RunStayingInstance(TInstanceServer& server, const TCommandLineOptions& options,
                       const TFirstInstanceServices& services)
{
    // The weekly update check of a program that stays running; one still
    // under way when the program ends is broken off with it.
    const std::unique_ptr<TAutoUpdateCheck> updates = StartAutoUpdateCheck(options);
    return RunFirstInstance(server, options, services);
}

}  // namespace corvasta
