/*
 * Asks for a new password in a modal dialog and hands it back only on OK. EnterNewPassword builds
 * a dialog for a single call; Execute sets the fields and the limits, runs it and reads the first
 * field afterwards. The accept override stands between the OK button and the closing, and keeps
 * the dialog open when a password to be confirmed fails ConfirmNewPassword. Edits of the password
 * redraw the quality bar as they happen.
 */
#include "task/forms/new_pwd_dialog.h"

#include "ui_new_pwd_dialog.h"

#include "foundation/forms/message_dialogs.h"
#include "foundation/forms/window_utils.h"
#include "foundation/safe_format.h"
#include "platform/translation.h"
#include "task/password_quality.h"

#include <QEvent>
#include <QIcon>
#include <QStyle>

namespace corvasta {

bool ConfirmNewPassword(QLineEdit* Pwd, QLineEdit* Repeated, int MinLen)
{
    switch (CheckNewPassword(Pwd->text(), Repeated->text(), MinLen)) {
    case TNewPasswordCheck::Ok: return true;
    case TNewPasswordCheck::TooShort:
        ErrorDialog(SafeFormat(TrDomain("dialogs", "Minimum length of password is %u characters"), MinLen));
        Pwd->setFocus();
        return false;
    case TNewPasswordCheck::Mismatch:
        ErrorDialog(TrDomain("dialogs", "Passwords do not match!"));
        Repeated->setFocus();
        return false;
    }
    // Reached only for a value outside the enumerators; it counts as a refusal, so the dialog
    // stays open.
    return false;
}

TNewPwdDialog::TNewPwdDialog(QWidget* parent) : QDialog(parent), ui(std::make_unique<Ui::NewPwdDialog>())
{
    ui->setupUi(this);
    ui->btnShow->setIcon(
        QIcon::fromTheme(QStringLiteral("view-reveal-symbolic"), style()->standardIcon(QStyle::SP_FileDialogContentsView)));
    // accept is virtual, so the click lands in the override below and its check runs before the
    // dialog closes.
    connect(ui->OKBtn, &QPushButton::clicked, this, &QDialog::accept);
    connect(ui->CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    connect(ui->btnShow, &QToolButton::toggled, this, [this](bool on) { ShowToggled(on); });
    connect(ui->edtPwd, &QLineEdit::textChanged, this, [this] { UpdateBar(); });
    connect(ui->edtPwd, &QLineEdit::editingFinished, this, [this] { UpdateBar(); });
    UpdateBar();
}

TNewPwdDialog::~TNewPwdDialog() = default;

void TNewPwdDialog::UpdateBar()
{
    ui->imgBar->SetValue(QualityBarValue(ui->edtPwd->text(), FMinLen));
}

void TNewPwdDialog::ShowToggled(bool shown)
{
    const QLineEdit::EchoMode mode = shown ? QLineEdit::Normal : QLineEdit::Password;
    ui->edtPwd->setEchoMode(mode);
    ui->edtRepPwd->setEchoMode(mode);
}

bool TNewPwdDialog::Execute(QPoint Pos, const QString& Title, QString& Pwd, bool Confirm, bool Show, int MinLen)
{
    title_ = Title;
    setWindowTitle(Title);
    FConf = Confirm;
    // Set before the texts, since setText fires textChanged and UpdateBar reads FMinLen.
    FMinLen = MinLen;
    ui->edtPwd->setText(Show ? Pwd : QString());
    ui->edtRepPwd->setText(Show ? Pwd : QString());
    ui->btnShow->setVisible(Show);
    ui->paConfirm->setVisible(FConf);
    ui->edtRepPwd->setFocusPolicy(FConf ? Qt::StrongFocus : Qt::NoFocus);
    // setText emits nothing when the text stays the same, for example empty to empty, so the bar
    // is brought to the new FMinLen here.
    UpdateBar();
    // Hiding the confirm panel changes the size needed, so the dialog is fitted before it is
    // placed.
    adjustSize();
    PlaceFormAt(this, Pos);
    ui->edtPwd->setFocus();
    if (exec() != QDialog::Accepted) return false;
    Pwd = ui->edtPwd->text();
    return true;
}

void TNewPwdDialog::accept()
{
    if (FConf && !ConfirmNewPassword(ui->edtPwd, ui->edtRepPwd, FMinLen)) return;
    QDialog::accept();
}

void TNewPwdDialog::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) {
        // retranslateUi can overwrite the window title with the form's own, so the caller's title
        // is handed on again from title_.
        ui->retranslateUi(this);
        RestoreCallerTexts(this, title_, nullptr, QString());
    }
    QDialog::changeEvent(event);
}

bool EnterNewPassword(QPoint Pos, const QString& Title, QString& Pwd, bool Confirm, bool Show, int MinLen)
{
    TNewPwdDialog dialog;
    return dialog.Execute(Pos, Title, Pwd, Confirm, Show, MinLen);
}

bool EnterServerPassword(QPoint Pos, const QString& Title, QString& Pwd)
{
    return EnterNewPassword(Pos, Title, Pwd, false, false, 8);
}

}  // namespace corvasta
