/*
 * Asks before source files are deleted and lets the user choose which emptied folders go with
 * them. ConfirmDeleteAtSource turns the caller's flags into two check boxes and, after Yes, turns
 * the boxes back into flags. The title is kept so that it survives a change of language.
 */
#include "task/forms/confirm_delete_dialog.h"

#include "ui_confirm_delete_dialog.h"

#include "foundation/forms/window_utils.h"
#include "task/destination_rules.h"

#include <QEvent>
#include <QStyle>

namespace corvasta {

TConfirmDeleteDialog::TConfirmDeleteDialog(QWidget* parent)
    : QDialog(parent), ui(std::make_unique<Ui::ConfirmDeleteDialog>())
{
    ui->setupUi(this);
    const int size = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
    ui->laImage->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning, nullptr, this).pixmap(size, size));
    connect(ui->btnYes, &QPushButton::clicked, this, &QDialog::accept);
    connect(ui->btnNo, &QPushButton::clicked, this, &QDialog::reject);
}

TConfirmDeleteDialog::~TConfirmDeleteDialog() = default;

// An empty title leaves the form's own caption in place. Bits of delDirs other than the two folder
// flags are not shown and do not come back from DelDirs.
void TConfirmDeleteDialog::Prepare(const QString& title, int delDirs)
{
    title_ = title;
    if (!title.isEmpty()) setWindowTitle(title);
    ui->cbDeleteDirs->setChecked(delDirs & dsSubDirs);
    ui->cbDelRootDir->setChecked(delDirs & dsRootDirs);
    // Saying yes to a deletion takes a deliberate choice.
    ui->btnNo->setFocus();
}

int TConfirmDeleteDialog::DelDirs() const
{
    return (ui->cbDeleteDirs->isChecked() ? dsSubDirs : 0) | (ui->cbDelRootDir->isChecked() ? dsRootDirs : 0);
}

void TConfirmDeleteDialog::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) {
        ui->retranslateUi(this);
        // retranslateUi has just put the form's own caption back, so the caller's title is set
        // again.
        if (!title_.isEmpty()) setWindowTitle(title_);
    }
    QDialog::changeEvent(event);
}

bool ConfirmDeleteAtSource(const QString& title, int& delDirs)
{
    TConfirmDeleteDialog dialog(MainForm());
    dialog.Prepare(title, delDirs);
    PlaceFormAt(&dialog, QPoint(-1, -1));
    // Leaving here on No keeps delDirs exactly as the caller passed it.
    if (dialog.exec() != QDialog::Accepted) return false;
    delDirs = dialog.DelDirs();
    return true;
}

}  // namespace corvasta
