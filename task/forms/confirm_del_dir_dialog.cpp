/*
 * Asks whether a source folder may be removed and whether its backup goes too, and reduces the
 * reply to one of four codes. ConfirmRemoveDir builds the dialog, prepares it, runs it and reads
 * the answer. Besides the box's final state, the dialog remembers whether the box was toggled at
 * all, because an untouched box and one ticked and cleared again give different answers.
 */
#include "task/forms/confirm_del_dir_dialog.h"

#include "ui_confirm_del_dir_dialog.h"

#include "foundation/forms/control_helpers.h"
#include "foundation/forms/window_utils.h"

#include <QEvent>
#include <QFontMetrics>

namespace corvasta {

TConfirmDelDirDialog::TConfirmDelDirDialog(QWidget* parent)
    : QDialog(parent), ui(std::make_unique<Ui::ConfirmDelDirDialog>())
{
    ui->setupUi(this);
    MarkRuntimeTexts(ui->laSDir, {QStringLiteral("text"), QStringLiteral("toolTip")});
    MarkRuntimeTexts(ui->laDDir, {QStringLiteral("text"), QStringLiteral("toolTip")});
    connect(ui->btnYes, &QPushButton::clicked, this, &QDialog::accept);
    connect(ui->btnNo, &QPushButton::clicked, this, &QDialog::reject);
    // Toggled, not clicked: a screen reader's toggle is no click.
    connect(ui->cbConfirm, &QCheckBox::toggled, this, [this] { touched_ = true; });
}

TConfirmDelDirDialog::~TConfirmDelDirDialog() = default;

void TConfirmDelDirDialog::Prepare(const QString& SDir, const QString& DDir)
{
    sDir_ = SDir;
    dDir_ = DDir;
    ui->cbConfirm->setChecked(false);
    // Must follow setChecked: clearing a ticked box emits toggled, which sets touched_ and would
    // turn an untouched answer into crdKeepBackupChanged.
    touched_ = false;
    ShowPaths();
}

// Meaningful after the dialog has closed. Yes alone gives 1, Yes with the box ticked 6, ticked and
// cleared again 7; No or closing the window gives 2.
int TConfirmDelDirDialog::Answer() const
{
    if (result() != QDialog::Accepted) return crdNo;
    if (!touched_) return crdKeepBackup;
    return ui->cbConfirm->isChecked() ? crdDeleteBackup : crdKeepBackupChanged;
}

void TConfirmDelDirDialog::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) ui->retranslateUi(this);
    QDialog::changeEvent(event);
}

void TConfirmDelDirDialog::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    // The shortened text depends on the label width, so it is made again from the full paths at
    // each new size.
    ShowPaths();
}

// Long paths lose their middle folders rather than the window its shape;
// the whole path stays in the tooltip.
void TConfirmDelDirDialog::ShowPaths()
{
    for (auto [label, path] : {std::pair{ui->laSDir, sDir_}, std::pair{ui->laDDir, dDir_}}) {
        label->setText(QFontMetrics(label->font()).elidedText(path, Qt::ElideMiddle, label->width()));
        label->setToolTip(path);
    }
}

int ConfirmRemoveDir(QPoint APos, const QString& SDir, const QString& DDir)
{
    TConfirmDelDirDialog dialog(MainForm());
    dialog.Prepare(SDir, DDir);
    PlaceFormAt(&dialog, APos);
    dialog.exec();
    return dialog.Answer();
}

}  // namespace corvasta
