// The text window: a program's captured output shown on request through the
// hooks of process execution, OK by Enter, an empty text shows nothing, a
// window with a delay closes itself.
#include "foundation/forms/show_text_window.h"
#include "foundation/process_exec.h"
#include "gui_helpers.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QPlainTextEdit>
#include <QTest>

using namespace corvasta;

TEST(ShowTextWindow, CapturedOutputIsShownAndEnterClosesIt)
{
    InstallProcessWindows();
    QString shown;
    QString title;
    WhenShown(QStringLiteral("frmShow"), [&](QWidget* w) {
        shown = w->findChild<QPlainTextEdit*>(QStringLiteral("memShow"))->toPlainText();
        title = w->windowTitle();
        QTest::keyClick(w->focusWidget() ? w->focusWidget() : w, Qt::Key_Return);
    });
    const SysError result = RunProcessCaptured(QStringLiteral("/bin/echo"), QStringLiteral("echo hello"), QString(),
                                               rpCapture | rpShowOutput, 0, false, nullptr, 850);
    EXPECT_EQ(result, 0u);
    EXPECT_EQ(shown.trimmed(), QStringLiteral("hello"));
    EXPECT_EQ(title, QStringLiteral("/bin/echo"));
    SetProcessTextViewer({});
    SetProcessErrorBox({});
}

TEST(ShowTextWindow, AnEmptyTextShowsNothingAndADelayedWindowClosesItself)
{
    TfrmShow window;
    window.Execute(QStringLiteral("Title"), QString(), 0);
    EXPECT_FALSE(window.isVisible());
    bool seen = false;
    WhenShown(QStringLiteral("frmShow"), [&seen](QWidget* w) {
        seen = true;
        EXPECT_FALSE(w->findChild<QWidget*>(QStringLiteral("panButtons"))->isVisible());
    });
    window.Execute(QStringLiteral("Title"), QStringLiteral("text"), 1);
    EXPECT_TRUE(seen);
    EXPECT_FALSE(window.isVisible());
}

// A program with a console of its own, in a start with windows where no
// terminal can be had (no display named): its output and errors are shown
// in the text window, which does not hold up the caller; one still running
// at the time-out is ended, and what it wrote until then is shown.
TEST(ShowTextWindow, AConsoleProgramWithoutATerminalIsSeenInTheTextWindow)
{
    const QByteArray display = qgetenv("DISPLAY");
    const QByteArray wayland = qgetenv("WAYLAND_DISPLAY");
    qunsetenv("DISPLAY");
    qunsetenv("WAYLAND_DISPLAY");
    InstallProcessWindows();
    ASSERT_TRUE(ConsoleTerminal().isEmpty());
    struct Case {
        const char* script;
        int timeout;
        SysError result;
        QStringList shown;
    };
    const Case cases[] = {
        {"echo to the output; echo to the errors >&2; exit 3", 0, ProcessExitFlag | 3,
         {QStringLiteral("to the output"), QStringLiteral("to the errors")}},
        {"echo still working; exec sleep 60", 300, ERROR_WAIT_TIMEOUT, {QStringLiteral("still working")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        const SysError result = RunConsoleProcess(QStringLiteral("/bin/sh -c \"%1\"").arg(QString::fromLatin1(c.script)),
                                                  QString(), rpCapture | rpConsole, c.timeout, false, nullptr);
        EXPECT_EQ(result, c.result);
        QWidget* window = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == QLatin1String("frmShow") && w->isVisible()) window = w;
        ASSERT_NE(window, nullptr) << "the output is shown in no window";
        EXPECT_EQ(window->windowTitle(), QStringLiteral("/bin/sh"));
        const QString text = window->findChild<QPlainTextEdit*>(QStringLiteral("memShow"))->toPlainText();
        for (const QString& line : c.shown) EXPECT_TRUE(text.contains(line)) << text.toStdString();
        QTest::keyClick(window->focusWidget() ? window->focusWidget() : window, Qt::Key_Return);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        for (QWidget* w : QApplication::topLevelWidgets())
            EXPECT_FALSE(w->objectName() == QLatin1String("frmShow") && w->isVisible()) << "Enter left it open";
    }
    SetProcessTextViewer({});
    SetProcessErrorBox({});
    SetProcessConsoleWindow({});
    if (!display.isEmpty()) qputenv("DISPLAY", display);
    if (!wayland.isEmpty()) qputenv("WAYLAND_DISPLAY", wayland);
}
