/*
 * Asks for a password in a window that stays on top, with or without a second field to repeat it.
 * Execute resets the fields, centres the window and runs it; accept checks a repeated password
 * before the window may close. The caller's string is written only after that, so a cancelled
 * question leaves it alone.
 */
#include "task/forms/crypt_pwd_dialog.h"

#include "ui_crypt_pwd_dialog.h"

#include "foundation/forms/window_utils.h"
#include "task/forms/new_pwd_dialog.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>

namespace corvasta {

TCryptPwdDialog::TCryptPwdDialog(QWidget* parent) : QDialog(parent), ui(std::make_unique<Ui::CryptPwdDialog>())
{
    ui->setupUi(this);
    // A run asks while other windows may cover the program's own.
    setWindowFlag(Qt::WindowStaysOnTopHint, true);
    connect(ui->OKBtn, &QPushButton::clicked, this, &QDialog::accept);
    connect(ui->CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
}

TCryptPwdDialog::~TCryptPwdDialog() = default;

bool TCryptPwdDialog::Execute(const QString& Title, const QString& Prompt, QString& Pwd, int MinLen, bool Confirm)
{
    confirm_ = Confirm;
    ui->lblRepPwd->setVisible(Confirm);
    ui->edtRepPwd->setVisible(Confirm);
    title_ = Title;
    setWindowTitle(Title);
    prompt_ = Prompt;
    // Callers may pass Windows line ends; the label gets plain line feeds.
    prompt_.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    ui->lblPrompt->setText(prompt_);
    ui->edtPwd->clear();
    ui->edtRepPwd->clear();
    FMinLen = MinLen;
    adjustSize();
    // Asking for the window id creates the native window before its frame size is read for
    // centring.
    winId();
    QWidget* main = MainForm();
    QScreen* screen = main && main->screen() ? main->screen() : QGuiApplication::primaryScreen();
    if (screen) move(CenteredIn(frameGeometry().size(), screen->availableGeometry()));
    ui->edtPwd->setFocus();
    if (exec() != QDialog::Accepted) return false;
    Pwd = ui->edtPwd->text();
    return true;
}

// The OK button's connection reaches this override because accept is virtual. A failed check
// returns early and leaves the window open; without confirmation neither the repetition nor
// FMinLen is checked here.
void TCryptPwdDialog::accept()
{
    if (confirm_ && !ConfirmNewPassword(ui->edtPwd, ui->edtRepPwd, FMinLen)) return;
    QDialog::accept();
}

void TCryptPwdDialog::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) {
        ui->retranslateUi(this);
        // retranslateUi overwrites the title and prompt with the form's texts, so the caller's are
        // put back.
        RestoreCallerTexts(this, title_, ui->lblPrompt, prompt_);
    }
    QDialog::changeEvent(event);
}

bool EnterCryptPassword(const QString& Title, const QString& Prompt, QString& Pwd, int MinLen, bool Confirm,
                        QWidget* Owner)
{
    TCryptPwdDialog dialog(Owner);
    return dialog.Execute(Title, Prompt, Pwd, MinLen, Confirm);
}

}  // namespace corvasta
