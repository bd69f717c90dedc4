// The text window: a program's captured output shown on request through the
// hooks of process execution, OK by Enter, an empty text shows nothing, a
// window with a delay closes itself.
#include "foundation/forms/show_text_window.h"
#include "foundation/process_exec.h"
#include "gui_helpers.h"

#include <gtest/gtest.h>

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
