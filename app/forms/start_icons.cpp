/*
 * Gives starts without a control panel a tray icon. TRunIcon shows an animated icon and a balloon
 * for a run, and its clicks bring up the run's window if there is one. TTrayNotifier passes tips
 * and balloons to a tray icon, either the caller's or its own, and puts messages and questions in
 * dialog boxes.
 */
#include "app/forms/start_icons.h"

#include "app/forms/main_tray.h"
#include "app/main_window_rules.h"
#include "foundation/display_texts.h"
#include "foundation/forms/message_dialogs.h"
#include "platform/translation.h"

#include <QWidget>

namespace corvasta {

TRunIcon::TRunIcon(QWidget* runWindow, char frames, const QString& tasks)
{
    TMainTray::TActions actions;
    actions.Clicked = [] {};
    actions.RightClicked = [] {};
    // The handlers keep the bare pointer, so the window must outlive the icon.
    if (runWindow) {
        const auto raise = [runWindow] {
            if (runWindow->isMinimized()) runWindow->showNormal();
            else runWindow->show();
            runWindow->raise();
            runWindow->activateWindow();
        };
        actions.Clicked = raise;
        actions.RightClicked = [runWindow, raise] {
            // Only the first value varies, with the window's visibility; any answer but trNothing
            // raises the window, as there is no menu to open.
            const TTrayRightClickState s{!runWindow->isVisible(), true, true, false};
            if (TrayRightClick(s) != TTrayRightClick::trNothing) raise();
        };
    }
    icon_ = std::make_unique<TMainTray>(std::move(actions));
    const QString text = TaskInfoText(ProgramNameText(true), RunIconTaskKind(frames), tasks);
    icon_->Show(ProgramNameText(true));
    icon_->ShowInfo(QStringLiteral("Corvasta"), text);
    icon_->StartAnimation(text, frames);
}

TRunIcon::~TRunIcon() = default;

namespace {

// The balloons obey "Show notifications"; the boxes belong to no window.
class TTrayNotifier : public TStartNotifier {
public:
    // Borrows the icon: own_ stays null and the caller's icon must outlive the notifier.
    explicit TTrayNotifier(TMainTray& icon) : icon_(icon) {}
    // An icon of its own, with no menu: nothing behind it could answer.
    TTrayNotifier() : own_(std::make_unique<TMainTray>(DeadActions())), icon_(*own_) {}
    void ShowIcon(const QString& tip) override { icon_.Show(tip); }
    void Balloon(const QString& title, const QString& text) override { icon_.ShowInfo(title, text); }
    void Inform(const QString& text) override { InfoDialogCaption(ProgramNameText(true), text); }
    bool Ask(const QString& text) override { return ConfirmDialogCaption(ProgramNameText(true), text); }

private:
    static TMainTray::TActions DeadActions()
    {
        TMainTray::TActions actions;
        actions.Clicked = [] {};
        actions.RightClicked = [] {};
        return actions;
    }
    // Must stay declared before icon_: members are built in this order, and icon_ binds to *own_.
    std::unique_ptr<TMainTray> own_;
    TMainTray& icon_;
};

}  // namespace

std::unique_ptr<TStartNotifier> CreateTrayNotifier()
{
    return std::make_unique<TTrayNotifier>();
}

std::unique_ptr<TStartNotifier> CreateTrayNotifier(TMainTray& icon)
{
    return std::make_unique<TTrayNotifier>(icon);
}

}  // namespace corvasta
