/*
 * Runs a modal dialog for the security copies of a synchronisation. Execute sets the flags, has
 * Load fill the widgets, and on OK collects them into a TSyncSecControls that SyncSecFromControls
 * writes to the caller's record. ShowLocation adapts the visible fields to the checked location,
 * both after loading and after each choice by the user.
 */
#include "task/forms/sync_suffix_dialog.h"

#include "ui_sync_suffix_dialog.h"

#include "foundation/forms/control_helpers.h"
#include "platform/translation.h"
#include "task/forms/sec_location_controls.h"
#include "task/sec_copy_settings.h"

#include <QButtonGroup>
#include <QScopedValueRollback>

namespace corvasta {

TSyncSuffixDialog::TSyncSuffixDialog(QWidget* parent) : QDialog(parent), ui(std::make_unique<Ui::SyncSuffixDialog>())
{
    ui->setupUi(this);
    locations_ = MakeSecLocationGroup(this, ui->rbOriginal, ui->rbSubDir, ui->rbSepDir, ui->rbRootDir);
    connect(ui->OK, &QPushButton::clicked, this, &QDialog::accept);
    connect(ui->Cancel, &QPushButton::clicked, this, &QDialog::reject);
    // Toggled, not clicked: a screen reader's toggle is no click.
    connect(locations_, &QButtonGroup::idToggled, this, [this](int, bool checked) {
        // A change of location is reported twice, once for the button going off and once for the
        // one going on; only the second is acted on. During Load neither is, as the drive tick
        // would be cleared.
        if (!checked || loading_) return;
        ui->cbSepDrives->setChecked(false);
        if (locations_->checkedId() == slOriginal && ui->edtSuffix->text().isEmpty())
            ui->edtSuffix->setText(ProgramSettings.SecCopySettings.SyncSuffix);
        ShowLocation();
    });
    // The two prefix fields are one value, shown where it applies.
    connect(ui->edPrefix, &QLineEdit::textEdited, ui->edPrefix1, &QLineEdit::setText);
    // textEdited reports typing but not setText, so the two connections do not call each other in
    // a circle. For the same reason Load has to fill both fields itself.
    connect(ui->edPrefix1, &QLineEdit::textEdited, ui->edPrefix, &QLineEdit::setText);
    ConnectPlaceholderButtons(this, ui->edtDir,
                              {{ui->btDirFDate, ui->edDirSuffix, "%fdate%"},
                               {ui->btDirBDate, ui->edDirSuffix, "%bdate%"},
                               {ui->btDirBTime, ui->edDirSuffix, "%btime%"},
                               {ui->btFDate, ui->edtSuffix, "%fdate%"},
                               {ui->btBDate, ui->edtSuffix, "%bdate%"},
                               {ui->btBTime, ui->edtSuffix, "%btime%"}});
    // Gives the dialog a checked location and default texts from the start; Execute later loads
    // the caller's record over them.
    TSecSettings defaults;
    SetDefaultSyncSec(defaults);
    Load(SyncSecControlsOf(defaults, false, false));
}

TSyncSuffixDialog::~TSyncSuffixDialog() = default;

void TSyncSuffixDialog::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) ui->retranslateUi(this);
    QDialog::changeEvent(event);
}

// The prefix has one field beside the location and another in the rename group; exactly one of
// them is shown, depending on whether slOriginal is checked.
void TSyncSuffixDialog::ShowLocation()
{
    const int location = locations_->checkedId();
    ui->pnPrefix->setVisible(location != slOriginal);
    ui->laPrefix1->setVisible(location == slOriginal);
    ui->edPrefix1->setVisible(location == slOriginal);
    ui->cbSepDrives->setVisible(location == slRoot && sepDrives_);
}

void TSyncSuffixDialog::Load(const TSyncSecControls& c)
{
    ui->edtDir->setText(ProgramSettings.SecCopySettings.SyncSuffix);
    // An FTP synchronisation keeps every copy in a subfolder and knows no
    // time stamps of the deleted entries.
    ui->rbSepDir->setVisible(!ftp_);
    ui->rbRootDir->setVisible(!ftp_);
    ui->btDirFDate->setEnabled(!ftp_);
    ui->btFDate->setEnabled(!ftp_);
    {
        const QScopedValueRollback loading(loading_, true);
        locations_->button(c.Location)->setChecked(true);
    }
    ui->cbSepDrives->setChecked(c.ByDrive);
    ui->edPrefix->setText(c.Prefix);
    ui->edPrefix1->setText(c.Prefix);
    ui->edDirSuffix->setText(c.DirSuffix);
    ui->edtSuffix->setText(c.FileSuffix);
    // The toggled handler returned early while loading_ was set, so the visibility is brought up
    // to date here.
    ShowLocation();
}

bool TSyncSuffixDialog::Execute(bool IsFtp, bool SepDrives, TSecSettings& SyncSec)
{
    // Both flags come before Load, which reads them for the FTP limits and for the drive box.
    ftp_ = IsFtp;
    sepDrives_ = SepDrives;
    Load(SyncSecControlsOf(SyncSec, IsFtp, SepDrives));
    SetShowHints(this, ProgramSettings.ViewSettings.ShowToolTips);
    adjustSize();
    if (exec() != QDialog::Accepted) return false;
    TSyncSecControls c;
    c.Location = static_cast<TSecLocation>(locations_->checkedId());
    // A drive tick counts only together with slRoot, where its box can be shown.
    c.ByDrive = c.Location == slRoot && ui->cbSepDrives->isChecked();
    // edPrefix can be read even when edPrefix1 is the visible field, since typing in either is
    // copied to the other.
    c.Prefix = ui->edPrefix->text();
    c.DirSuffix = ui->edDirSuffix->text();
    c.FileSuffix = ui->edtSuffix->text();
    SyncSecFromControls(c, SyncSec);
    return true;
}

bool EditSyncSecSettings(bool IsFtp, bool SepDrives, TSecSettings& SyncSec)
{
    TSyncSuffixDialog dialog;
    return dialog.Execute(IsFtp, SepDrives, SyncSec);
}

}  // namespace corvasta
