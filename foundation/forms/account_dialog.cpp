/*
 * Asks for a user name and password in a modal dialog, with an optional second password field that
 * must match. Execute fills the form, runs it and copies the fields back only after acceptance, so
 * a cancelled dialog leaves the caller's strings alone. InputAccount does this with a dialog of
 * its own for one question.
 */
#include "foundation/forms/account_dialog.h"

#include "ui_account_dialog.h"

#include "foundation/forms/message_dialogs.h"
#include "foundation/forms/window_utils.h"
#include "platform/translation.h"

#include <QEvent>

namespace corvasta {

TAccountDialog::TAccountDialog(QWidget* parent) : QDialog(parent), ui(std::make_unique<Ui::TAccountDialog>())
{
    ui->setupUi(this);
    connect(ui->OKBtn, &QPushButton::clicked, this, &TAccountDialog::accept);
    connect(ui->CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    Prepare(QString(), QString(), QString(), QString(), true);
}

TAccountDialog::~TAccountDialog() = default;

void TAccountDialog::Prepare(const QString& Title, const QString& Hint, const QString& Username,
                             const QString& Pwd, bool Confirm)
{
    title_ = Title;
    // An empty title keeps the window title already set.
    if (!Title.isEmpty()) setWindowTitle(Title);
    ui->laHint->setText(Hint);
    ui->laHint->setVisible(!Hint.isEmpty());
    ui->edtName->setText(Username);
    ui->edtPwd->setText(Pwd);
    // Both fields start with the same password, so one left unchanged passes the comparison in
    // accept.
    ui->edtRepPwd->setText(Pwd);
    confirm_ = Confirm;
    // The repeat field shows only when it is checked.
    ui->pnCenter->setVisible(Confirm);
    ui->edtName->setFocus();
}

bool TAccountDialog::Execute(const QString& Title, const QString& Hint, QString& Username, QString& Pwd,
                             bool Confirm)
{
    Prepare(Title, Hint, Username, Pwd, Confirm);
    PlaceFormAt(this, CenterPos);
    if (exec() != QDialog::Accepted) return false;
    Username = ui->edtName->text();
    Pwd = ui->edtPwd->text();
    return true;
}

void TAccountDialog::accept()
{
    // Returning without QDialog::accept keeps exec running, and the user can correct the entry.
    if (confirm_ && ui->edtPwd->text() != ui->edtRepPwd->text()) {
        ErrorDialog(TrDomain("dialogs", "Passwords do not match!"));
        ui->edtRepPwd->setFocus();
        return;
    }
    QDialog::accept();
}

void TAccountDialog::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) {
        // Read before retranslateUi, which puts the form's own texts back and could replace the
        // caller's hint.
        const QString hint = ui->laHint->text();
        ui->retranslateUi(this);
        RestoreCallerTexts(this, title_, ui->laHint, hint);
    }
    QDialog::changeEvent(event);
}

bool InputAccount(const QString& Title, const QString& Hint, QString& Username, QString& Pwd, bool Confirm)
{
    TAccountDialog dialog;
    return dialog.Execute(Title, Hint, Username, Pwd, Confirm);
}

}  // namespace corvasta
