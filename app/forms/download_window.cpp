/*
 * Shows a modal dialog while a caller's transfer runs. Execute fills the fields and calls Work,
 * which returns when the transfer is over; until then Work's callbacks move the bar and store the
 * client in client_. While that pointer is set, reject() aborts the transfer instead of closing
 * the window.
 */
#include "app/forms/download_window.h"

#include "ui_download_window.h"

#include "platform/translation.h"

namespace corvasta {

TDownload::TDownload(QWidget* parent) : QDialog(parent), ui(std::make_unique<Ui::DownloadWindow>())
{
    ui->setupUi(this);
    connect(ui->btnCancel, &QPushButton::clicked, this, &TDownload::reject);
}

TDownload::~TDownload() = default;

void TDownload::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) {
        const QString title = windowTitle();
        ui->retranslateUi(this);
        // retranslateUi can put the form's own title over the one Prepare set.
        if (client_) setWindowTitle(title);
    }
    QDialog::changeEvent(event);
}

void TDownload::reject()
{
    // While a transfer runs the window stays until the transfer has given
    // up; the transfer's own loop then closes it.
    if (client_) {
        cancelled_ = true;
        client_->Abort();
        return;
    }
    QDialog::reject();
}

void TDownload::Prepare(const QString& ATitle, const QString& AUrl, const QString& AFilename)
{
    if (!ATitle.isEmpty()) setWindowTitle(ATitle);
    ui->edURL->setText(AUrl);
    ui->edFilename->setText(AFilename);
    ui->pbDownload->setValue(0);
    cancelled_ = false;
}

bool TDownload::Execute(const QString& ATitle, const QString& AUrl, const QString& AFilename,
                        const TDownloadWork& Work, QString& ErrorMsg)
{
    Prepare(ATitle, AUrl, AFilename);
    setModal(true);
    show();
    raise();
    activateWindow();
    const bool ok = Work([this](int percent) { ui->pbDownload->setValue(qBound(0, percent, 100)); },
                         [this](TExtHttp& client) {
                             client_ = &client;
                             // A client handed over after a cancel is aborted at once.
                             if (cancelled_) client.Abort();
                         },
                         ErrorMsg);
    // The client may be gone once Work returns; a set pointer would also keep reject() from
    // closing.
    client_ = nullptr;
    // A transfer that finished despite the cancel still counts as success.
    if (!ok && cancelled_) ErrorMsg = Tr("Cancelled");
    hide();
    return ok;
}

bool RunDownloadWindow(QWidget* parent, const QString& ATitle, const QString& AUrl, const QString& AFilename,
                       const TDownloadWork& Work, QString& ErrorMsg)
{
    TDownload window(parent);
    return window.Execute(ATitle, AUrl, AFilename, Work, ErrorMsg);
}

}  // namespace corvasta
