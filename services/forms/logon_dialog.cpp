/*
 * Asks for a user name and a password in a modal dialog and tells logon, cancel and skip apart.
 * Execute sets the window up through Prepare, centres it, runs it and hands the entries out only
 * on logon. WindowLogonPrompt wraps the same dialog as a function object for callers on other
 * threads.
 */
#include "services/forms/logon_dialog.h"

#include "ui_logon_dialog.h"

#include "foundation/forms/on_ui_thread.h"
#include "foundation/forms/message_dialogs.h"
#include "foundation/forms/window_utils.h"

#include <QEvent>
#include <QLineEdit>

namespace corvasta {

TLogonDialog::TLogonDialog(QWidget* parent) : QDialog(parent), ui(std::make_unique<Ui::TLogonDialog>())
{
    ui->setupUi(this);
    connect(ui->OKBtn, &QPushButton::clicked, this, &QDialog::accept);
    // Cancel does not go through reject, which would turn it into a skip where skipping is
    // offered.
    connect(ui->CancelBtn, &QPushButton::clicked, this, [this] { done(lrCancel); });
    connect(ui->SkipBtn, &QPushButton::clicked, this, [this] { done(lrSkip); });
    Prepare(QString(), QString(), true, QString());
}

TLogonDialog::~TLogonDialog() = default;

void TLogonDialog::Prepare(const QString& Title, const QString& Hint, bool ShowSkip, const QString& User)
{
    title_ = Title;
    if (!Title.isEmpty()) setWindowTitle(Title);
    ui->laHinweis->setText(Hint);
    ui->laHinweis->setVisible(!Hint.isEmpty());
    ui->cbName->setEditText(User);
    ui->PwdEdit->clear();
    ui->SkipBtn->setVisible(ShowSkip);
}

void TLogonDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    raise();
    activateWindow();
    // With a name given only the password is missing.
    if (ui->cbName->currentText().isEmpty()) ui->cbName->setFocus();
    else ui->PwdEdit->setFocus();
}

int TLogonDialog::Execute(const QString& Title, const QString& Hint, bool ShowSkip, QString& User, QString& Pwd)
{
    Prepare(Title, Hint, ShowSkip, User);
    PlaceFormAt(this, CenterPos);
    const int r = exec();
    // QDialog::Accepted equals lrLogon. Any other code except lrSkip counts as a cancel, a plain
    // QDialog::Rejected included.
    if (r != QDialog::Accepted) return r == lrSkip ? lrSkip : lrCancel;
    User = ui->cbName->currentText().trimmed();
    Pwd = ui->PwdEdit->text();
    // The name goes to the top of the list, which keeps the last ten.
    const int known = ui->cbName->findText(User);
    // Taking the old entry out first avoids a duplicate: with a, b, c in the list, entering c
    // gives c, a, b.
    if (known >= 0) ui->cbName->removeItem(known);
    ui->cbName->insertItem(0, User);
    while (ui->cbName->count() > ui->cbName->maxVisibleItems()) ui->cbName->removeItem(ui->cbName->count() - 1);
    ui->cbName->setCurrentIndex(0);
    return lrLogon;
}

void TLogonDialog::reject()
{
    // Closing the window ends up here too, since QDialog's close event calls reject. The visible
    // button stands for ShowSkip, which is not stored.
    if (ui->SkipBtn->isVisible()) done(lrSkip);
    else done(lrCancel);
}

void TLogonDialog::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) {
        // The hint must be read before retranslateUi, which can write the form's own text over it;
        // the title is at hand in title_.
        const QString hint = ui->laHinweis->text();
        ui->retranslateUi(this);
        RestoreCallerTexts(this, title_, ui->laHinweis, hint);
    }
    QDialog::changeEvent(event);
}

int ShowLogonDialog(const QString& Title, const QString& Hint, bool ShowSkip, QString& User, QString& Pwd)
{
    TLogonDialog dialog(MainForm());
    return dialog.Execute(Title, Hint, ShowSkip, User, Pwd);
}

TLogonPrompt WindowLogonPrompt()
{
    return [](const QString& Title, const QString& Hint, bool ShowSkip, QString& User, QString& Pwd) {
        int result = lrCancel;
        // The lambda writes to the local result and to the caller's User and Pwd by reference, so
        // this relies on RunOnUiThread returning only after the dialog has closed.
        RunOnUiThread([&] { result = ShowLogonDialog(Title, Hint, ShowSkip, User, Pwd); });
        return result;
    };
}

}  // namespace corvasta
