#include "services/forms/service_status.h"

#include <QEventLoop>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <QWidget>

#include <utility>

namespace corvasta {

namespace {

TServiceStatusFactory& Factory()
{
    static TServiceStatusFactory factory;
    return factory;
}

}  // namespace

void InstallServiceStatus(TServiceStatusFactory factory)
{
    Factory() = std::move(factory);
}

void RunWithStatus(QWidget* parent, const QString& title, const QString& text,
                   const std::function<void(const TPostStatus& post)>& work, const std::function<void()>& cancel)
{
    std::unique_ptr<TServiceStatusView> view =
        Factory() ? Factory()(parent, title, text, static_cast<bool>(cancel)) : nullptr;
    // Texts from the worker reach the window through this object, on the
    // window's thread; those still under way when it goes are dropped.
    auto receiver = std::make_unique<QObject>();
    QPointer<QObject> target(receiver.get());
    TServiceStatusView* shown = view.get();
    const TPostStatus post = [target, shown](const QString& status) {
        if (!shown || !target) return;
        QMetaObject::invokeMethod(
            target.data(), [shown, status] { shown->SetStatus(status); }, Qt::QueuedConnection);
    };
    QEventLoop loop;
    std::unique_ptr<QThread> thread(QThread::create([&work, &post] { work(post); }));
    QObject::connect(thread.get(), &QThread::finished, &loop, &QEventLoop::quit);
    QTimer watch;
    bool cancelled = false;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (cancelled || !shown || !cancel || !shown->Stopped()) return;
        cancelled = true;
        cancel();
    });
    watch.start(50);
    thread->start();
    // The worker may be done before the loop runs: its end is queued all
    // the same, and the loop leaves at once.
    loop.exec();
    thread->wait();
    watch.stop();
    receiver.reset();
    view.reset();
}

}  // namespace corvasta
