/*
 * Shows the outcome of a test mail and lets the user view or delete its log. Prepare puts caption,
 * icon and log path into the window, and Execute then runs it modally. The log buttons work on the
 * path stored last, so Prepare has to come before them. ShowMailDeliveryStatus reuses one window,
 * which is why Prepare sets text, path and icon afresh on each call.
 */
#include "services/forms/mail_test_dialog.h"

#include "ui_mail_test_dialog.h"

#include "foundation/forms/message_dialogs.h"
#include "foundation/forms/show_text_dialog.h"
#include "foundation/program_vocabulary.h"
#include "foundation/safe_format.h"
#include "platform/translation.h"

#include <QFile>
#include <QPointer>
#include <QStyle>

namespace corvasta {

TMailTestDialog::TMailTestDialog(QWidget* parent) : QDialog(parent), ui(std::make_unique<Ui::MailTestDialog>())
{
    ui->setupUi(this);
    connect(ui->btbOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(ui->btbShowLog, &QPushButton::clicked, this, [this] { ShowLog(); });
    connect(ui->btbDelLog, &QPushButton::clicked, this, [this] { DeleteLog(); });
}

TMailTestDialog::~TMailTestDialog() = default;

void TMailTestDialog::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) ui->retranslateUi(this);
    QDialog::changeEvent(event);
}

void TMailTestDialog::Prepare(const QString& caption, const QString& logFile, TMailStatusIcon icon)
{
    QString text = caption;
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    ui->lbCaption->setText(text);
    logFile_ = logFile;
    if (icon == msiNone) {
        // A reused window may still carry the icon state of the previous result, so both branches
        // set the visibility.
        ui->imgIcon->hide();
    } else {
        const int size = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
        ui->imgIcon->setPixmap(style()->standardIcon(MessageTypeIcon(icon == msiError ? mtError : mtInformation), nullptr, this)
                                   .pixmap(size, size));
        ui->imgIcon->show();
    }
    adjustSize();
}

void TMailTestDialog::Execute(const QString& caption, const QString& logFile, TMailStatusIcon icon)
{
    Prepare(caption, logFile, icon);
    exec();
}

void TMailTestDialog::ShowLog()
{
    ShowPlainTextFile(windowTitle(), logFile_, CenterPos, stModal, {}, ProgramSettings.PrinterSettings, true, 0);
}

void TMailTestDialog::DeleteLog()
{
    // A log that is already gone, say after a second click, ends here without a question or an
    // error.
    if (!QFile::exists(logFile_)) return;
    if (!ConfirmDialog(SafeFormat(Tr("Delete log file \"%s\"?"), logFile_))) return;
    QFile f(logFile_);
    if (!f.remove()) ErrorDialog(SafeFormat(Tr("Cannot delete \"%s\": %s"), logFile_, f.errorString()));
}

void ShowMailDeliveryStatus(const QString& caption, const QString& logFile, TMailStatusIcon icon)
{
    // The QPointer turns null if the window is destroyed elsewhere, and the next call then makes a
    // new one.
    static QPointer<TMailTestDialog> dialog;
    if (!dialog) dialog = new TMailTestDialog;
    dialog->Execute(caption, logFile, icon);
}

}  // namespace corvasta
