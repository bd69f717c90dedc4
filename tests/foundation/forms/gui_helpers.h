#pragma once
// Driving windows in the tests: act on a window as soon as it is shown
// (a modal box blocks the test until someone answers it), send keys.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>
#include <ostream>

inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

// The visible top-level window of that object name, or null.
inline QWidget* ShownWindow(const QString& name)
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == name && w->isVisible()) return w;
    return nullptr;
}

// Runs action once on the window named name as soon as it is visible
// (polling while the code under test runs its own event loop). The timer
// gives up after about ten seconds, so a window that never shows fails the
// test instead of hanging it.
inline void WhenShown(const QString& name, std::function<void(QWidget*)> action)
{
    auto* timer = new QTimer(QCoreApplication::instance());
    auto tries = std::make_shared<int>(0);
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, tries, name, action] {
        if (QWidget* w = ShownWindow(name)) {
            timer->stop();
            timer->deleteLater();
            action(w);
        } else if (++*tries > 1000) {
            timer->stop();
            timer->deleteLater();
        }
    });
    timer->start();
}

// The control of that object name inside a window; a missing one fails the
// test where it is asked for.
template <typename T = QWidget>
T* Child(QWidget* window, const char* name)
{
    T* control = window->findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(control, nullptr) << name;
    return control;
}

inline void PressKey(QWidget* target, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QKeyEvent press(QEvent::KeyPress, key, modifiers);
    QCoreApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, key, modifiers);
    QCoreApplication::sendEvent(target, &release);
}

// Shows a window and waits until it is the active one, so that focus moves
// between its controls as the user's Tab does.
bool ShowActive(QWidget* window);

// The widget with the key focus inside window, or the window itself.
inline QWidget* FocusIn(QWidget* window)
{
    QWidget* focus = window->focusWidget();
    return focus ? focus : window;
}

#include <QTest>

inline bool ShowActive(QWidget* window)
{
    window->show();
    window->activateWindow();
    return QTest::qWaitForWindowActive(window);
}

// The text of the message box on screen when it shows, then closes it.
inline void TakeMessage(QString* text)
{
    WhenShown(QStringLiteral("MessageForm"), [text](QWidget* w) {
        if (auto* label = w->findChild<QWidget*>(QStringLiteral("Message")))
            *text = label->property("text").toString();
        PressKey(FocusIn(w), Qt::Key_Escape);
    });
}
