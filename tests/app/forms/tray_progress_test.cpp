// A backup run in the progress window started from the control panel: its
// progress shows in the tip of the panel's notification-area icon while
// it works, and the icon's usual tip comes back when it ends.
#include "app/forms/main_form.h"
#include "app/forms/main_tray.h"
#include "app/forms/main_window_start.h"
#include "foundation/display_texts.h"
#include "run/forms/gui_run.h"
#include "run/forms/window_run_fixture.h"

#include <QRegularExpression>
#include <QTimer>

#include <algorithm>

namespace corvasta::testing {
namespace {

class TrayProgressTest : public WindowRunFixture {};

TEST_F(TrayProgressTest, TheIconsTipShowsTheRunsProgressAndItsUsualTipAfter)
{
    // One big file copied at a limited speed keeps the run at work a while.
    TTaskSettings task = SlowTask();
    // The counts of an earlier run give the run its total from the start.
    for (TExtensionList& source : task.Sources) {
        source.ICount = 2;
        source.IBytes = (1 << 20) + 5;
    }
    ASSERT_NO_FATAL_FAILURE(SaveTask(task));
    const QString taskFile = TaskFile();

    TMainWindowState state;
    TBuMainForm form(state);
    TMainTray* tray = form.Tray();
    ASSERT_NE(tray, nullptr);
    // The panel waits in the notification area.
    tray->Show(ProgramNameText(true));
    const QString usual = tray->Tip();
    ASSERT_FALSE(usual.isEmpty());

    // Every tip the icon shows while the run works.
    QStringList tips;
    const QMetaObject::Connection watch = QObject::connect(tray, &TMainTray::TipChanged, [&](const QString& tip) {
        if (tray->Animating() && (tips.isEmpty() || tips.last() != tip)) tips << tip;
    });

    TZeigFortschritt window;
    TBackupJobResult result;
    control.Reset();
    const TBackupJobEnv env = JobEnv();
    RunWithMovingIcon(form, RunFramesBackup, taskFile, [&] {
        result = RunBackupJobInWindow(window, 0, iaDelay, tpNormal, taskFile, env);
    });
    QObject::disconnect(watch);

    EXPECT_EQ(result.Result, brOK);
    const QRegularExpression progress(QRegularExpression::escape(ProgramNameText(true) + QStringLiteral(" - ") +
                                                                 QStringLiteral("Backup\ndaily - ")) +
                                      QStringLiteral("(\\d+)%"));
    QList<int> percents;
    for (const QString& tip : tips) {
        const QRegularExpressionMatch m = progress.match(tip);
        if (m.hasMatch() && m.capturedStart() == 0 && m.capturedLength() == tip.size())
            percents << m.captured(1).toInt();
    }
    ASSERT_FALSE(percents.isEmpty()) << tips.join(QStringLiteral(" | ")).toStdString();
    // The run is seen under way, not only at its end.
    EXPECT_LT(percents.first(), 100) << tips.join(QStringLiteral(" | ")).toStdString();
    EXPECT_TRUE(std::is_sorted(percents.begin(), percents.end()));
    EXPECT_FALSE(tray->Animating());
    EXPECT_EQ(tray->Tip(), usual);
}

}  // namespace
}  // namespace corvasta::testing
