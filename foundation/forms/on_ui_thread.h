#pragma once
// Work that must run on the user-interface thread (windows refuse to show
// on any other), done from any thread: the caller waits for it, as a run's
// worker must not go on before the user answered.
#include <QCoreApplication>
#include <QThread>

namespace corvasta {

template <class F>
void RunOnUiThread(F&& f)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || QThread::currentThread() == app->thread()) {
        f();
        return;
    }
    QMetaObject::invokeMethod(app, [&f] { f(); }, Qt::BlockingQueuedConnection);
}

}  // namespace corvasta
