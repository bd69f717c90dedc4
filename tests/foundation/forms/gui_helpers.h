#pragma once
// Driving windows in the tests: act on a window as soon as it is shown
// (a modal window blocks the test until someone answers it), send keys.
// Every window test program guards against modal windows no test awaits
// (GuardUnexpectedWindows, installed by the tests' main).
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDialog>
#include <QEvent>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "foundation/qstring_print.h"

// The visible top-level window of that object name, or null.
inline QWidget* ShownWindow(const QString& name)
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == name && w->isVisible()) return w;
    return nullptr;
}

namespace gui_helpers_detail {

// A window WhenShown waits for: first until it shows, then, once the action
// answered it, until it closes.
struct Watch {
    QString name;
    std::function<void(QWidget*)> action;
    QTimer* timer = nullptr;
    QDeadlineTimer deadline;
    int waitMs = 0;
    bool acted = false;
    bool optional = false;       // a guard: the window may never show
    QPointer<QWidget> shown;     // the window acted on, from the action on
    QPointer<QWidget> answered;  // left open by the action, until it hides
};

// Ends a watch's hold on the window it acted on as soon as the window hides:
// shown again, it is a new window nobody awaits.
class ForgetOnHide : public QObject {
public:
    ForgetOnHide(std::weak_ptr<Watch> watch, QObject* window) : QObject(window), watch_(std::move(watch)) {}
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Hide)
            if (const auto watch = watch_.lock()) watch->shown = watch->answered = nullptr;
        return false;
    }

private:
    std::weak_ptr<Watch> watch_;
};

inline std::vector<std::shared_ptr<Watch>>& Watches()
{
    static std::vector<std::shared_ptr<Watch>> watches;
    return watches;
}

inline void Forget(const std::shared_ptr<Watch>& watch)
{
    auto& all = Watches();
    all.erase(std::remove(all.begin(), all.end(), watch), all.end());
    watch->timer->stop();
    watch->timer->deleteLater();
}

// Ends a modal window nobody closed, so that the exec() waiting on it
// returns: QDialog's own done(), as an override may refuse.
inline void CloseWindow(QWidget* w)
{
    if (auto* dialog = qobject_cast<QDialog*>(w)) dialog->QDialog::done(QDialog::Rejected);
    else w->close();
}

// The text a message box shows: the program's own (MessageForm) or Qt's.
inline QString BoxText(QWidget* box)
{
    if (auto* qtBox = qobject_cast<QMessageBox*>(box)) return qtBox->text();
    if (auto* label = box->findChild<QWidget*>(QStringLiteral("Message"))) return label->property("text").toString();
    return QString();
}

// What a window says: a box's text, else the texts of its labels.
inline QString WindowText(QWidget* w)
{
    const QString text = BoxText(w);
    if (!text.isEmpty()) return text;
    QStringList labels;
    for (QLabel* label : w->findChildren<QLabel*>())
        if (!label->text().isEmpty()) labels << label->text();
    return labels.join(QStringLiteral(" | "));
}

// Whether a watch waits for w or is answering it.
inline bool Awaited(QWidget* w)
{
    for (const auto& watch : Watches())
        if ((!watch->acted && watch->name == w->objectName()) || watch->shown == w) return true;
    return false;
}

// The windows the watches still wait for, for a failure to name.
inline std::string AwaitedNames()
{
    std::string names;
    for (const auto& watch : Watches())
        if (!watch->acted && !watch->optional) names += (names.empty() ? "" : ", ") + watch->name.toStdString();
    return names;
}

// How long a modal window may stay open while no watch waits before the
// guard takes it for one nobody will answer: a test that answers its own
// windows (from a timer of its own, as the window walks do) answers them
// within a tick or two.
inline constexpr int UnansweredGraceMs = 3000;

// While true, the windows are answered from outside the program (a
// journey types into them on a display): the guard leaves them alone.
inline bool& AnsweredFromOutside()
{
    static bool outside = false;
    return outside;
}

inline void FailAndClose(QWidget* w)
{
    const std::string name = w->objectName().isEmpty() ? std::string() : " " + w->objectName().toStdString();
    const std::string awaited = AwaitedNames();
    ADD_FAILURE() << "An unexpected window showed: " << w->metaObject()->className() << name << ", title \""
                  << w->windowTitle().toStdString() << "\": " << WindowText(w).toStdString()
                  << (awaited.empty() ? std::string() : ", while the window " + awaited + " was awaited");
    CloseWindow(w);
}

// A modal window (a message box or any other) that no watch waits for
// fails the test with its class, title and text, and is closed: the exec()
// showing it returns, so the test goes on to its end instead of sitting in
// it until the run's time-out, with the reason on a screen nobody sees.
// A message box shown while a watch waits for another window fails at
// once: it answers nothing by itself. Any other is failed once it stayed
// open UnansweredGraceMs with no watch waiting (while one waits, the test
// is driving the window it waits in).
inline void CloseUnexpectedWindows(bool boxesAtOnce)
{
    static std::vector<std::pair<QPointer<QWidget>, QDeadlineTimer>> seen;
    std::erase_if(seen, [](const auto& entry) { return !entry.first || !entry.first->isVisible(); });
    if (AnsweredFromOutside()) return;
    const bool waiting = !AwaitedNames().empty();
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (!w->isVisible()) continue;
        const bool box = qobject_cast<QMessageBox*>(w) || w->objectName() == QLatin1String("MessageForm");
        if (!(box || w->isModal()) || Awaited(w)) continue;
        if (boxesAtOnce) {
            if (box) FailAndClose(w);
            continue;
        }
        if (waiting) continue;
        auto entry = std::find_if(seen.begin(), seen.end(), [w](const auto& e) { return e.first == w; });
        if (entry == seen.end()) {
            seen.emplace_back(w, QDeadlineTimer(UnansweredGraceMs));
        } else if (entry->second.hasExpired()) {
            seen.erase(entry);
            FailAndClose(w);
        }
    }
}

inline void FailStillOpen(const Watch& watch)
{
    ADD_FAILURE() << "The window " << watch.name.toStdString()
                  << " was answered but stayed open; closed by the test";
    if (watch.answered) CloseWindow(watch.answered);
}

// A test that ends while it still waits for a window fails: the window
// never showed, and the wait must not act on the next test's windows.
class UnansweredAtTestEnd : public ::testing::EmptyTestEventListener {
    void OnTestEnd(const ::testing::TestInfo&) override
    {
        const auto pending = Watches();
        for (const auto& watch : pending) {
            Forget(watch);
            if (!watch->acted && !watch->optional)
                ADD_FAILURE() << "The test ended before the window " << watch->name.toStdString() << " showed";
            else if (watch->answered && watch->answered->isVisible() && watch->answered->isModal())
                FailStillOpen(*watch);
        }
    }
};

inline void ListenForTestEnds()
{
    static const bool listening = [] {
        ::testing::UnitTest::GetInstance()->listeners().Append(new UnansweredAtTestEnd);
        return true;
    }();
    (void)listening;
}

}  // namespace gui_helpers_detail

// How long a window may take to show, and to close once answered, before
// the test fails: far beyond any window's time, even at the sanitizers' pace.
inline constexpr int WindowWaitMs = 30000;

// Runs action once on the window named name as soon as it is visible
// (polling while the code under test runs its own event loop). A window
// that never shows fails the test; so does a modal one the action left
// open, which is then closed so that the exec() waiting on it returns
// instead of hanging the test. waitMs bounds each of the two waits.
inline void WhenShown(const QString& name, std::function<void(QWidget*)> action, int waitMs = WindowWaitMs,
                      bool optional = false)
{
    using namespace gui_helpers_detail;
    ListenForTestEnds();
    auto watch = std::make_shared<Watch>();
    watch->name = name;
    watch->optional = optional;
    watch->action = std::move(action);
    watch->timer = new QTimer(QCoreApplication::instance());
    watch->waitMs = waitMs;
    watch->deadline = QDeadlineTimer(waitMs);
    Watches().push_back(watch);
    watch->timer->setInterval(10);
    QObject::connect(watch->timer, &QTimer::timeout, watch->timer, [watch] {
        if (watch->acted) {
            if (!watch->answered || !watch->answered->isVisible()) {
                Forget(watch);
            } else if (watch->answered->isModal() && watch->deadline.hasExpired()) {
                Forget(watch);
                FailStillOpen(*watch);
            }
            return;
        }
        if (QWidget* w = ShownWindow(watch->name)) {
            // The action may run event loops of its own: no tick meanwhile.
            watch->timer->stop();
            QPointer<QWidget> window(w);
            watch->acted = true;
            watch->shown = window;
            watch->action(w);
            if (window && window->isVisible()) {
                // Left open: awaited until it hides; a modal one must
                // close within the wait, one that is not may stay.
                window->installEventFilter(new ForgetOnHide(watch, window));
                watch->answered = window;
                watch->deadline = QDeadlineTimer(watch->waitMs);
                watch->timer->start();
            } else {
                Forget(watch);
            }
        } else if (watch->deadline.hasExpired()) {
            Forget(watch);
            if (!watch->optional) ADD_FAILURE() << "The window " << watch->name.toStdString() << " never showed";
        } else {
            CloseUnexpectedWindows(true);
        }
    });
    watch->timer->start();
}

// A guard for a window that must not show: action runs if it does (and
// the test checks what it recorded); a window that never shows is right.
inline void IfShown(const QString& name, std::function<void(QWidget*)> action)
{
    WhenShown(name, std::move(action), WindowWaitMs, true);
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

// Answers a file chooser with path as a person does: typed into its name
// field, then taken as its Open or Save button takes it. selectFile()
// leaves a focused name field alone, and whether it has the focus yet
// depends on activation. A row chosen before (a preselected file, shown
// once the folder's listing came in) would be taken together with the
// typed name while the field lacks the focus, so the rows are let go first.
inline void AnswerFileChooser(QWidget* window, const QString& path)
{
    auto* chooser = qobject_cast<QFileDialog*>(window);
    auto* name = chooser ? chooser->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")) : nullptr;
    if (!name) {
        ADD_FAILURE() << "no file chooser with a name field: " << window->objectName().toStdString();
        gui_helpers_detail::CloseWindow(window);
        return;
    }
    for (auto* view : chooser->findChildren<QAbstractItemView*>())
        if (view->selectionModel()) view->selectionModel()->clearSelection();
    name->setText(path);
    static_cast<QDialog*>(chooser)->accept();  // accept() is public only there
}

// The text a message box shows: the program's own (MessageForm) or Qt's.
inline QString MessageText(QWidget* box) { return gui_helpers_detail::BoxText(box); }

// The text of the message box on screen when it shows, then closes it.
inline void TakeMessage(QString* text)
{
    WhenShown(QStringLiteral("MessageForm"), [text](QWidget* w) {
        *text = MessageText(w);
        PressKey(FocusIn(w), Qt::Key_Escape);
    });
}

// From the start of a window test program to its end, a modal window no
// watch waits for fails the test that shows it, at once (see
// gui_helpers_detail::CloseUnexpectedWindows); also in a test that awaits
// no window, and after its watches were answered. Installed by the tests'
// main, after the application object.
inline void GuardUnexpectedWindows()
{
    gui_helpers_detail::ListenForTestEnds();
    auto* timer = new QTimer(QCoreApplication::instance());
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, timer, [] { gui_helpers_detail::CloseUnexpectedWindows(false); });
    timer->start();
}
