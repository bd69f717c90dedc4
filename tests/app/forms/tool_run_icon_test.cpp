// The control panel's icon while a run works: every frame of the animation
// differs from the one before, and a restore's, verify's or clean-up's
// frames carry its letter. A verify or a restore started from its window
// (each starts its run its own way) moves the panel's icon in its own
// frames and shows how far it has come in the tip; the usual icon and tip
// come back when it ends.
#include "app/forms/main_form.h"
#include "app/forms/main_tray.h"
#include "app/forms/main_window_start.h"
#include "app/main_window_rules.h"
#include "foundation/display_texts.h"
#include "foundation/forms/gui_helpers.h"
#include "run/forms/run_tray.h"
#include "tools/forms/tool_window_fixtures.h"
#include "tools/forms/restore_dialog.h"
#include "tools/forms/verify_dialog.h"
#include "tools/restore_task.h"
#include "tools/verify_task.h"

#include <QImage>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>

namespace corvasta::testing {
namespace {

QImage IconImage(const QIcon& icon)
{
    return icon.pixmap(32, 32).toImage();
}

TEST(ToolRunIcon, EveryFrameDiffersFromTheOneBeforeAndAToolsFramesCarryItsLetter)
{
    const char letters[] = {RunFramesBackup, RunFramesRestore, RunFramesVerify, RunFramesCleanup};
    for (int style = 0; style <= 2; ++style) {
        for (const char letter : letters) {
            QList<QImage> frames;
            for (int f = 0; f < AnimationFrames; ++f) frames << IconImage(TrayIcon(f, style, letter));
            const QImage still = IconImage(TrayIcon(-1, style, letter));
            for (int f = 0; f < AnimationFrames; ++f) {
                // The frame shown after f, as the animation steps.
                const int next = NextAnimationFrame(f);
                EXPECT_NE(frames[f], frames[next]) << "style " << style << " " << letter << " frames " << f << ", " << next;
                EXPECT_NE(frames[f], still) << "style " << style << " " << letter << " frame " << f;
            }
            if (letter == RunFramesBackup) continue;
            for (int f = 0; f < AnimationFrames; ++f)
                EXPECT_NE(frames[f], IconImage(TrayIcon(f, style, RunFramesBackup)))
                    << "style " << style << " " << letter << " frame " << f;
        }
    }
}

// The control panel as it waits in the notification area while a tool
// window's run works: what its icon showed meanwhile.
class TPanelIconWatch {
public:
    TPanelIconWatch() : form_(state_), panel_(PanelRunIcon(form_))
    {
        tray_ = form_.Tray();
        tray_->Show(ProgramNameText(true));
        UsualTip = tray_->Tip();
        UsualIcon = IconImage(tray_->Icon());
        QObject::connect(tray_, &TMainTray::TipChanged, [this](const QString& tip) {
            if (tray_->Animating() && (Tips.isEmpty() || Tips.last() != tip)) Tips << tip;
        });
    }

    // While the run waits for an answer: the frames the icon moves through,
    // until count of them were seen.
    void LookAtFrames(char letter, int count)
    {
        QList<QImage> own, backup;
        for (int f = 0; f < AnimationFrames; ++f) {
            own << IconImage(TrayIcon(f, tray_->Style(), letter));
            backup << IconImage(TrayIcon(f, tray_->Style(), RunFramesBackup));
        }
        WaitUntil([&] {
            const QImage shown = IconImage(tray_->Icon());
            const qsizetype f = own.indexOf(shown);
            if (f < 0) OtherIcon = OtherIcon || backup.contains(shown) || shown == UsualIcon;
            else if (Frames.isEmpty() || Frames.back() != f) Frames << static_cast<int>(f);
            return Frames.size() >= count;
        });
    }

    // The shares of the tips that name action and task.
    QList<int> Shares(const QString& action, const QString& task) const
    {
        const QRegularExpression progress(
            QStringLiteral("^") +
            QRegularExpression::escape(ProgramNameText(true) + QStringLiteral(" - ") + action + QLatin1Char('\n') +
                                       task + QStringLiteral(" - ")) +
            QStringLiteral("(\\d+)%$"));
        QList<int> shares;
        for (const QString& tip : Tips) {
            const QRegularExpressionMatch m = progress.match(tip);
            if (m.hasMatch()) shares << m.captured(1).toInt();
        }
        return shares;
    }

    // Frame after frame of the run's own, none of a backup's or the still
    // icon; and the usual icon and tip back.
    void ExpectFramesAndTheUsualIconAfter() const
    {
        EXPECT_GE(Frames.size(), 3);
        EXPECT_FALSE(OtherIcon);
        for (int i = 1; i < Frames.size(); ++i) EXPECT_EQ(Frames[i], NextAnimationFrame(Frames[i - 1])) << i;
        EXPECT_FALSE(tray_->Animating());
        EXPECT_EQ(tray_->Tip(), UsualTip);
        EXPECT_EQ(IconImage(tray_->Icon()), UsualIcon);
    }

    QString UsualTip;
    QImage UsualIcon;
    QStringList Tips;
    QList<int> Frames;
    bool OtherIcon = false;

private:
    TMainWindowState state_;
    TBuMainForm form_;
    const TRunIconScope panel_;
    TMainTray* tray_ = nullptr;
};

TEST(ToolRunIcon, AVerifyFromItsWindowMovesThePanelsIconInItsFramesWithItsShareInTheTip)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString backup = dir.filePath(QStringLiteral("backup"));
    const QString home = dir.filePath(QStringLiteral("home"));
    const QByteArray body(2048, 'v');
    for (int i = 0; i < 1500; ++i) {
        const QString name = QStringLiteral("/d%1/f%2.txt").arg(i % 5).arg(i, 4, 10, QLatin1Char('0'));
        WriteAged(backup + name, body + QByteArray::number(i));
        WriteAged(home + name, body + QByteArray::number(i));
    }
    // The icon is looked at while the run waits for the password.
    TVerifyTask t;
    ASSERT_NO_FATAL_FAILURE(VerifyAskingAtTheEnd(backup, home, &t));
    const QString taskFile = dir.filePath(QStringLiteral("weekly.vfj"));
    ASSERT_TRUE(WriteVerifyTaskFile(taskFile, t).Ok);

    TPanelIconWatch panel;
    TRecordedPrompts prompts;
    TVerifyDialog dialog;
    dialog.Prompts = prompts.Make();
    ASSERT_TRUE(dialog.ReadTaskFile(taskFile));
    dialog.Prompts.RunPassword = [&](const QString&, const QString&) -> std::optional<QString> {
        panel.LookAtFrames(RunFramesVerify, 4);
        return QStringLiteral("pass");
    };
    TProgressWatch watch;
    dialog.Start();
    ASSERT_TRUE(watch.Ended);
    EXPECT_EQ(ExitStatus, 0) << prompts.Errors.join(QLatin1Char('\n')).toStdString();

    const QList<int> shares = panel.Shares(QStringLiteral("Verify files"), QStringLiteral("weekly"));
    const std::string seen = panel.Tips.join(QStringLiteral(" | ")).toStdString();
    ASSERT_FALSE(shares.isEmpty()) << seen;
    // Seen under way, not only at its end, and never going back.
    EXPECT_LT(shares.first(), 100) << seen;
    EXPECT_TRUE(std::is_sorted(shares.begin(), shares.end())) << seen;
    panel.ExpectFramesAndTheUsualIconAfter();
}

TEST(ToolRunIcon, ARestoreFromItsWindowMovesThePanelsIconInItsFramesWithItsShareInTheTip)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString backup = dir.filePath(QStringLiteral("backup"));
    for (const char* p : {"d1/x.txt", "d1/sub/w.txt", "d2/y.txt", "z.txt"})
        WriteAged(backup + QLatin1Char('/') + QLatin1String(p), QByteArray(p));
    TRestoreTask t = NewRestoreTask();
    t.Source = backup;
    t.Dest = dir.filePath(QStringLiteral("out"));
    t.Overwrite = roAll;
    t.CreationTime = false;
    const QString taskFile = dir.filePath(QStringLiteral("home.rsj"));
    ASSERT_TRUE(WriteRestoreTaskFile(taskFile, t).Ok);

    TPanelIconWatch panel;
    TRestoreDialog window;
    ASSERT_TRUE(window.ReadTaskFile(taskFile));
    window.show();
    // The run waits for its list of files to be confirmed.
    WhenShown(QStringLiteral("ConfirmFiles"), [&](QWidget* d) {
        panel.LookAtFrames(RunFramesRestore, 3);
        Child<QPushButton>(d, "btYes")->click();
    });
    TProgressWatch watch;
    EXPECT_EQ(window.Start(), brOK);
    ASSERT_TRUE(watch.Ended);
    EXPECT_TRUE(QFileInfo::exists(t.Dest + QStringLiteral("/d1/sub/w.txt")));

    const QList<int> shares = panel.Shares(QStringLiteral("Restore files"), QStringLiteral("home"));
    ASSERT_FALSE(shares.isEmpty()) << panel.Tips.join(QStringLiteral(" | ")).toStdString();
    EXPECT_EQ(shares.last(), 100);
    panel.ExpectFramesAndTheUsualIconAfter();
}

}  // namespace
}  // namespace corvasta::testing
