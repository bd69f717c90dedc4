/*
 * Runs a modal password prompt and reports one of three results. Execute fills the widgets from
 * its arguments, sizes and places the window and blocks in exec until a button ends it with its
 * own code; only after OK are the caller's variables written. The caller's title and prompt are
 * kept in members so that a language change while the prompt is open can put them back.
 */
#include "task/forms/password_dialog.h"

#include "ui_password_dialog.h"

#include "foundation/forms/window_utils.h"

#include <QEvent>
#include <QIcon>
#include <QStyle>

namespace corvasta {

TPasswordDialog::TPasswordDialog(QWidget* parent) : QDialog(parent), ui(std::make_unique<Ui::PasswordDialog>())
{
    ui->setupUi(this);
    ui->bbPaste->setIcon(
        QIcon::fromTheme(QStringLiteral("edit-paste"), style()->standardIcon(QStyle::SP_DialogOpenButton)));
    connect(ui->OKBtn, &QPushButton::clicked, this, [this] { done(PwdResultOk); });
    connect(ui->CancelBtn, &QPushButton::clicked, this, [this] { done(PwdResultCancel); });
    connect(ui->btnSkip, &QPushButton::clicked, this, [this] { done(PwdResultSkip); });
    connect(ui->bbPaste, &QToolButton::clicked, this, [this] { PasteClick(); });
}

TPasswordDialog::~TPasswordDialog() = default;

void TPasswordDialog::PasteClick()
{
    // paste() inserts at the cursor, so without this the clipboard would be added to what was
    // already typed.
    ui->edtPwd->clear();
    ui->edtPwd->paste();
    ui->edtPwd->setFocus();
}

int TPasswordDialog::Execute(QPoint Pos, const QString& Title, const QString& Prompt, bool Skip, bool Enc,
                             QString& Pwd, int& EncMode)
{
    title_ = Title;
    setWindowTitle(Title);
    // The callers break their lines the Windows way.
    QString prompt = Prompt;
    prompt.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    prompt_ = prompt;
    ui->lblPrompt->setText(prompt);
    ui->pnTop->setVisible(!prompt.isEmpty());
    ui->edtPwd->clear();
    ui->btnSkip->setVisible(Skip);
    ui->gbEncrypt->setVisible(Enc);
    switch (EncMode) {
    case EncMode128: ui->rbEnc128->setChecked(true); break;
    case EncMode256: ui->rbEnc256->setChecked(true); break;
    // Any value but 1 and 3 selects the automatic choice.
    default: ui->rbEncAuto->setChecked(true); break;
    }
    // Comes after the optional parts are shown or hidden, so that the window takes only the room
    // they need.
    adjustSize();
    PlaceFormAt(this, Pos);
    ui->edtPwd->setFocus();
    const int result = exec();
    // Escape and the window's close button end exec with 0, which is none of the three codes and
    // so counts as Cancel.
    if (result != PwdResultOk) return result == PwdResultSkip ? PwdResultSkip : PwdResultCancel;
    Pwd = ui->edtPwd->text();
    if (Enc) EncMode = ui->rbEnc128->isChecked() ? EncMode128 : ui->rbEnc256->isChecked() ? EncMode256 : EncModeAuto;
    return PwdResultOk;
}

void TPasswordDialog::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) {
        ui->retranslateUi(this);
        // retranslateUi has just put the texts of the .ui file in their place.
        RestoreCallerTexts(this, title_, ui->lblPrompt, prompt_);
    }
    QDialog::changeEvent(event);
}

int InputPassword(QPoint Pos, const QString& Title, const QString& Prompt, bool Skip, bool Enc, QString& Pwd,
                  int& EncMode)
{
    TPasswordDialog dialog;
    return dialog.Execute(Pos, Title, Prompt, Skip, Enc, Pwd, EncMode);
}

bool AskPassword(QPoint Pos, const QString& Title, const QString& Prompt, QString& Pwd)
{
    int mode = EncModeAuto;
    return InputPassword(Pos, Title, Prompt, false, false, Pwd, mode) == PwdResultOk;
}

}  // namespace corvasta
