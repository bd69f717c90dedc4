#include "app/forms/window_prompts.h"

#include "foundation/forms/destination_prompts.h"
#include "foundation/forms/message_dialogs.h"
#include "run/forms/progress_window.h"
#include "run/forms/status_window.h"
#include "services/forms/logon_dialog.h"
#include "services/forms/placeholder_button.h"
#include "services/forms/service_status.h"
#include "services/network_shares.h"
#include "task/forms/crypt_pwd_dialog.h"
#include "task/forms/password_dialog.h"
#include "task/forms/placeholder_dialog.h"
#include "task/forms/time_slot_dialog.h"

#include <memory>

namespace corvasta {

namespace {

// A share's or server's password, asked while the run's progress window
// may cover the program's other windows.
bool AskDestinationPassword(const QString& Title, const QString& Prompt, QString& Password)
{
    TPasswordDialog dialog;
    dialog.setWindowFlag(Qt::WindowStaysOnTopHint, true);
    int mode = EncModeAuto;
    return dialog.Execute(CenterPos, Title, Prompt, false, false, Password, mode) == PwdResultOk;
}

// The program's status window for the waits of the service dialogs.
class TStatusWindowView : public TServiceStatusView {
public:
    TStatusWindowView(QWidget* parent, const QString& title, const QString& text, bool allowCancel)
        : window_(parent)
    {
        window_.ShowStatus(CenterPos, title, text, allowCancel, 50);
    }
    ~TStatusWindowView() override { window_.hide(); }
    void SetStatus(const QString& text) override { window_.SetStatus(text); }
    bool Stopped() const override { return window_.Stopped(); }

private:
    TStatusWindow window_;
};

}  // namespace

void InstallPlaceholderButtons()
{
    InstallServiceStatus([](QWidget* parent, const QString& title, const QString& text, bool allowCancel) {
        return std::make_unique<TStatusWindowView>(parent, title, text, allowCancel);
    });
    InstallPlaceholderChooser([](QPoint pos, TServicePlaceholders kind) {
        return SelectPlaceHolder(pos, kind == TServicePlaceholders::Mail ? ptMail : ptTime);
    });
}

void InstallWindowPrompts(TZeigFortschritt& Window)
{
    InstallDestinationPrompts(std::make_shared<TWindowDestinationPrompts>(AskDestinationPassword));
    // A share that refuses the task's account asks for another one.
    InstallLogonPrompt(WindowLogonPrompt());
    // The question belongs to the run's window in sight: it stands above it,
    // and the window the run was started from does not come between them. A
    // minimised window would take its question down with it.
    const auto owner = [window = &Window]() -> QWidget* {
        return window->isVisible() && !window->isMinimized() ? window : nullptr;
    };
    Window.PasswordPrompt = [owner](const QString& title, const QString& prompt,
                                    int minLength) -> std::optional<QString> {
        QString pwd;
        if (!EnterCryptPassword(title, prompt, pwd, minLength, true, owner())) return std::nullopt;
        return pwd;
    };
    Window.StoredPasswordPrompt = [owner](const QString& title, const QString& prompt) -> std::optional<QString> {
        QString pwd;
        if (!EnterCryptPassword(title, prompt, pwd, 0, false, owner())) return std::nullopt;
        return pwd;
    };
    Window.TimeSlotPrompt = [](const TTimePeriod& period) -> std::optional<TTimePeriod> {
        TTimePeriod chosen = period;
        if (!SelectTimeSlot(chosen)) return std::nullopt;
        return chosen;
    };
}

}  // namespace corvasta
