/*
 * Asks whether a newer version is to be downloaded now, later or never, and hands the answer back
 * as the modal result. Execute fills the widgets through Prepare, runs the modal loop and copies
 * the two download choices out only on Yes. The timer, the Later button and Escape all end as
 * Later. ShowUpdateDialog registers its dialog in a guarded pointer, through which
 * BringUpdateDialogToFront finds it.
 */
#include "app/forms/update_dialog.h"

#include "ui_update_dialog.h"

#include "app/update_answers.h"

#include <QPointer>
#include <QTimer>

namespace corvasta {

TUpdateDialog::TUpdateDialog(QWidget* parent)
    : QDialog(parent), ui(std::make_unique<Ui::UpdateDialog>()), tmAutoClose_(new QTimer(this))
{
    ui->setupUi(this);
    setWindowFlag(Qt::WindowStaysOnTopHint);
    tmAutoClose_->setObjectName(QStringLiteral("tmAutoClose"));
    tmAutoClose_->setSingleShot(true);
    tmAutoClose_->setInterval(UpdateDialogAutoCloseMs);
    connect(tmAutoClose_, &QTimer::timeout, this, [this] { done(UpdateDialogLater); });
    connect(ui->btnOk, &QPushButton::clicked, this, [this] {
        tmAutoClose_->stop();
        done(UpdateDialogYes);
    });
    connect(ui->btnCancel, &QPushButton::clicked, this, [this] { done(UpdateDialogLater); });
    connect(ui->btnNo, &QPushButton::clicked, this, [this] { done(UpdateDialogNo); });
    // A timer still running after the dialog closed would call done again with Later.
    connect(this, &QDialog::finished, tmAutoClose_, &QTimer::stop);
}

TUpdateDialog::~TUpdateDialog() = default;

void TUpdateDialog::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) {
        ui->retranslateUi(this);
        // The announcement carries the version, which retranslateUi cannot supply. Before Prepare
        // there is no version and nothing to rebuild.
        if (!version_.isEmpty()) ShowAnnouncement();
    }
    QDialog::changeEvent(event);
}

void TUpdateDialog::ShowAnnouncement()
{
    ui->laHinweis->setText(UpdateAnnouncement(version_).replace(QLatin1String("\r\n"), QLatin1String("\n")));
}

// QDialog's own reject would end with 0, which is none of the three answers.
void TUpdateDialog::reject()
{
    done(UpdateDialogLater);
}

void TUpdateDialog::Prepare(const QString& AVersion, bool ShowNeg, bool AutoClose, bool CleanDownload, int CheckHash)
{
    version_ = AVersion;
    ShowAnnouncement();
    ui->btnNo->setVisible(ShowNeg);
    ui->cbdelete->setChecked(CleanDownload);
    (CheckHash == hcNone ? ui->rbHashNone : CheckHash == hcMD5 ? ui->rbHashMd5 : ui->rbHashSha256)->setChecked(true);
    ui->btnOk->setFocus();
    // Starting again gives a dialog prepared twice its full time; stopping ends a countdown left
    // by an earlier Prepare.
    if (AutoClose) tmAutoClose_->start(UpdateDialogAutoCloseMs);
    else tmAutoClose_->stop();
    adjustSize();
}

bool TUpdateDialog::CleanDownload() const
{
    return ui->cbdelete->isChecked();
}

int TUpdateDialog::CheckHash() const
{
    // Mirrors Prepare: a value that is neither hcNone nor hcMD5 checks the SHA-256 button and so
    // comes back as hcSHA256.
    if (ui->rbHashNone->isChecked()) return hcNone;
    return ui->rbHashMd5->isChecked() ? hcMD5 : hcSHA256;
}

int TUpdateDialog::Execute(const QString& AVersion, bool ShowNeg, bool AutoClose, bool& CleanDownload,
                           int& CheckHash)
{
    Prepare(AVersion, ShowNeg, AutoClose, CleanDownload, CheckHash);
    const int result = exec();
    if (result == UpdateDialogYes) {
        CleanDownload = this->CleanDownload();
        CheckHash = this->CheckHash();
    }
    return result;
}

namespace {

QPointer<TUpdateDialog>& OpenDialog()
{
    // The QPointer turns null when the dialog on ShowUpdateDialog's stack is destroyed, so nobody
    // has to reset it.
    static QPointer<TUpdateDialog> dialog;
    return dialog;
}

}  // namespace

bool BringUpdateDialogToFront()
{
    TUpdateDialog* dialog = OpenDialog();
    if (!dialog || !dialog->isVisible()) return false;
    dialog->raise();
    dialog->activateWindow();
    return true;
}

int ShowUpdateDialog(QWidget* parent, const QString& AVersion, bool ShowNeg, bool AutoClose, bool& CleanDownload,
                     int& CheckHash)
{
    TUpdateDialog dialog(parent);
    OpenDialog() = &dialog;
    return dialog.Execute(AVersion, ShowNeg, AutoClose, CleanDownload, CheckHash);
}

}  // namespace corvasta
