#include "foundation/forms/hide_once_managed.h"

#include <QEventLoop>
#include <QTimer>
#include <QWidget>
#include <QWindow>

namespace corvasta {

void HideOnceManaged(QWidget* Window, int MaxWaitMs)
{
    // The window is exposed once it is mapped where it shows: the manager
    // has put it into its frame. A minimized one is not exposed at all, and
    // waiting for it would hold the program's input for nothing.
    const QWindow* native = Window->windowHandle();
    if (native && Window->isVisible() && !Window->isMinimized() && !native->isExposed()) {
        QEventLoop loop;
        QTimer look;
        look.setInterval(10);
        QObject::connect(&look, &QTimer::timeout, &loop, [&] {
            if (native->isExposed() || !Window->isVisible()) loop.quit();
        });
        QTimer::singleShot(MaxWaitMs, &loop, &QEventLoop::quit);
        look.start();
        // Nobody acts on a window that is on its way.
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    }
    Window->hide();
}

}  // namespace corvasta
