// The control panel's icon while a run works: every frame of the animation
// differs from the one before, and a restore's, verify's or clean-up's
// frames carry its letter. A verify started from its window moves the
// panel's icon in the verify's frames and shows how far it has come in the
// tip; the usual icon and tip come back when it ends.
#include "app/forms/main_form.h"
#include "app/forms/main_tray.h"
#include "app/forms/main_window_start.h"
#include "app/main_window_rules.h"
#include "engine/aes_stream.h"
#include "engine/win_copy_thread.h"
#include "foundation/display_texts.h"
#include "run/forms/run_tray.h"
#include "tools/forms/tool_window_fixtures.h"
#include "tools/forms/verify_dialog.h"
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
    // The last copy is encrypted: the run waits there for its password,
    // its other files verified, while the icon is looked at.
    WriteAged(home + QStringLiteral("/zz/last.txt"), "last");
    QDir().mkpath(backup + QStringLiteral("/zz"));
    TWinCopyThread writer(home + QStringLiteral("/zz/last.txt"), backup + QStringLiteral("/zz/last.txt.enc"),
                          std::make_shared<TEncryption>(PasswordBytes(QStringLiteral("pass")), 3, 0), TCopyOptions{}, 0);
    writer.Start();
    ASSERT_TRUE(writer.WaitUntilDone());
    ASSERT_EQ(writer.ErrorCode(), 0);
    TVerifyTask t = NewVerifyTask();
    t.Source = backup;
    t.Dest = home;
    t.Origin = false;
    const QString taskFile = dir.filePath(QStringLiteral("weekly.vfj"));
    ASSERT_TRUE(WriteVerifyTaskFile(taskFile, t).Ok);

    TMainWindowState state;
    TBuMainForm form(state);
    TMainTray* tray = form.Tray();
    ASSERT_NE(tray, nullptr);
    tray->Show(ProgramNameText(true));
    const QString usualTip = tray->Tip();
    const QImage usualIcon = IconImage(tray->Icon());
    // As the control panel has it while it serves.
    const TRunIconScope panel(PanelRunIcon(form));

    QList<QImage> verifyFrames, backupFrames;
    for (int f = 0; f < AnimationFrames; ++f) {
        verifyFrames << IconImage(TrayIcon(f, tray->Style(), RunFramesVerify));
        backupFrames << IconImage(TrayIcon(f, tray->Style(), RunFramesBackup));
    }
    const QRegularExpression progress(QStringLiteral("^") +
                                      QRegularExpression::escape(ProgramNameText(true) +
                                                                 QStringLiteral(" - Verify files\nweekly - ")) +
                                      QStringLiteral("(\\d+)%$"));
    TRecordedPrompts prompts;
    TVerifyDialog dialog;
    dialog.Prompts = prompts.Make();
    ASSERT_TRUE(dialog.ReadTaskFile(taskFile));
    // Every tip shown while the run works.
    QStringList tips;
    QTimer watchTips;
    watchTips.setInterval(5);
    QObject::connect(&watchTips, &QTimer::timeout, [&] {
        if (tray->Animating() && (tips.isEmpty() || tips.last() != tray->Tip())) tips << tray->Tip();
    });
    watchTips.start();
    QList<int> framesSeen;
    bool otherIcon = false;
    dialog.Prompts.RunPassword = [&](const QString&, const QString&) -> std::optional<QString> {
        // Looked at while the run waits: the icon goes on moving.
        WaitUntil([&] {
            const QImage shown = IconImage(tray->Icon());
            const qsizetype f = verifyFrames.indexOf(shown);
            if (f < 0) otherIcon = otherIcon || backupFrames.contains(shown) || shown == usualIcon;
            else if (framesSeen.isEmpty() || framesSeen.back() != f) framesSeen << static_cast<int>(f);
            return framesSeen.size() >= 4;
        });
        return QStringLiteral("pass");
    };
    TProgressWatch watch;
    dialog.Start();
    watchTips.stop();
    ASSERT_TRUE(watch.Ended);
    EXPECT_EQ(ExitStatus, 0) << prompts.Errors.join(QLatin1Char('\n')).toStdString();

    QList<int> percents;
    for (const QString& tip : tips) {
        const QRegularExpressionMatch m = progress.match(tip);
        if (m.hasMatch()) percents << m.captured(1).toInt();
    }
    const std::string seen = tips.join(QStringLiteral(" | ")).toStdString();
    ASSERT_FALSE(percents.isEmpty()) << seen;
    // Seen under way, not only at its end, and never going back.
    EXPECT_LT(percents.first(), 100) << seen;
    EXPECT_TRUE(std::is_sorted(percents.begin(), percents.end())) << seen;
    // Frame after frame of the verify's own, none of a backup's.
    EXPECT_GE(framesSeen.size(), 4);
    EXPECT_FALSE(otherIcon);
    for (int i = 1; i < framesSeen.size(); ++i)
        EXPECT_EQ(framesSeen[i], NextAnimationFrame(framesSeen[i - 1])) << i;
    EXPECT_FALSE(tray->Animating());
    EXPECT_EQ(tray->Tip(), usualTip);
    EXPECT_EQ(IconImage(tray->Icon()), usualIcon);
}

}  // namespace
}  // namespace corvasta::testing
