/*
 * Runs a modal dialog that edits the security copy settings of a backup. Execute keeps the two
 * flags, Load spreads the record over the widgets, and after OK the values are gathered by
 * Controls and written back to the caller's record. In between, LocationChosen, ByDateClicked and
 * NumbersChanged keep visibility, enabling and default texts in step with the user's choices. The
 * flag loading_ tells values being shown from values being chosen.
 */
#include "task/forms/suffix_dialog.h"

#include "ui_suffix_dialog.h"

#include "foundation/forms/control_helpers.h"
#include "foundation/forms/message_dialogs.h"
#include "platform/translation.h"
#include "task/forms/sec_location_controls.h"
#include "task/sec_copy_settings.h"

#include <QButtonGroup>
#include <QScopedValueRollback>

namespace corvasta {

TSuffixDialog::TSuffixDialog(QWidget* parent) : QDialog(parent), ui(std::make_unique<Ui::SuffixDialog>())
{
    ui->setupUi(this);
    locations_ = MakeSecLocationGroup(this, ui->rbOriginal, ui->rbSubDir, ui->rbSepDir, ui->rbRootDir);
    // accept is virtual, so this connection reaches TSuffixDialog::accept and its suffix test.
    connect(ui->OK, &QPushButton::clicked, this, &QDialog::accept);
    connect(ui->Cancel, &QPushButton::clicked, this, &QDialog::reject);
    // Toggled, not clicked: a screen reader's toggle is no click.
    connect(locations_, &QButtonGroup::idToggled, this, [this](int, bool checked) {
        if (checked && !loading_) LocationChosen();
    });
    connect(ui->cbUseBuDate, &QCheckBox::toggled, this, [this] {
        if (!loading_) ByDateClicked();
    });
    connect(ui->edtSuffix, &QLineEdit::textChanged, this, [this] { NumbersChanged(); });
    connect(ui->reMaxHist, &QSpinBox::valueChanged, this, [this] { NumbersChanged(); });
    connect(ui->reMinHist, &QSpinBox::valueChanged, this, [this] { NumbersChanged(); });
    connect(ui->reAge, &QSpinBox::valueChanged, this, [this] { NumbersChanged(); });
    ConnectPlaceholderButtons(this, ui->edtDir,
                              {{ui->btFDate, ui->edtSuffix, "%fdate%"},
                               {ui->btBDate, ui->edtSuffix, "%bdate%"},
                               {ui->btBTime, ui->edtSuffix, "%btime%"}});
    TSecSettings defaults;
    SetDefaultBakSec(defaults);
    Load(BakSecControlsOf(defaults, false, false));
}

TSuffixDialog::~TSuffixDialog() = default;

void TSuffixDialog::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) {
        ui->retranslateUi(this);
        // The title of gbAge depends on the by-date choice, so it is chosen again here in the new
        // language.
        ByDateClicked();
    }
    QDialog::changeEvent(event);
}

// Reads ftp_ and sepDrives_, so both must be set before the call.
void TSuffixDialog::Load(const TBakSecControls& c)
{
    ui->edtDir->setText(ProgramSettings.SecCopySettings.BakSuffix);
    ui->rbSepDir->setVisible(!ftp_);
    ui->rbRootDir->setVisible(!ftp_);
    ui->gbAge->setVisible(!ftp_);
    {
        // setChecked sends the toggled signals. Without the flag, LocationChosen would clear the
        // ticks and could fill in a suffix in the middle of loading.
        const QScopedValueRollback loading(loading_, true);
        locations_->button(c.Location)->setChecked(true);
        ui->cbUseBuDate->setChecked(c.ByDate);
    }
    ui->edPrefix->setText(c.Prefix);
    ui->cbSepDrives->setChecked(c.ByDrive);
    // The limit goes in before the minimum, because its valueChanged lets NumbersChanged move the
    // maximum of reMinHist. With the limit going from 1 to 5 and a minimum of 3, the reverse order
    // would cut the 3 down to 1.
    ui->reMaxHist->setValue(c.MaxHist);
    ui->reMinHist->setValue(c.MinHist);
    ui->reAge->setValue(c.AgeInWeeks);
    ui->edtSuffix->setText(c.Suffix);
    const bool root = c.Location == slRoot;
    ui->pnPrefix->setVisible(c.Location != slOriginal);
    ui->cbUseBuDate->setVisible(root);
    ui->cbSepDrives->setVisible(root && sepDrives_);
    ui->cbSepDrives->setEnabled(root && !c.ByDate);
    ui->gbSuffix->setVisible(!c.ByDate);
    ui->gbHistory->setVisible(!c.ByDate);
    ui->gbAge->setTitle(c.ByDate ? Tr("Maximum age of backup") : Tr("Maximum age of older versions"));
    // Called directly as well, since the fields send no signal when a value stays the same, and
    // the visibility of gbSuffix is settled only now.
    NumbersChanged();
}

TBakSecControls TSuffixDialog::Controls() const
{
    TBakSecControls c;
    c.Location = static_cast<TSecLocation>(locations_->checkedId());
    // The two ticks count only for slRoot, so one left on a hidden box does not get into the
    // record.
    c.ByDate = c.Location == slRoot && ui->cbUseBuDate->isChecked();
    c.ByDrive = c.Location == slRoot && ui->cbSepDrives->isChecked();
    c.Prefix = ui->edPrefix->text();
    c.Suffix = ui->edtSuffix->text();
    c.MaxHist = ui->reMaxHist->value();
    c.MinHist = std::min(ui->reMinHist->value(), c.MaxHist);
    c.AgeInWeeks = ui->reAge->value();
    return c;
}

void TSuffixDialog::LocationChosen()
{
    const bool root = locations_->checkedId() == slRoot;
    ui->pnPrefix->setVisible(locations_->checkedId() != slOriginal);
    ui->cbUseBuDate->setVisible(root);
    // If the box was ticked, this already runs ByDateClicked through its signal; the call below
    // covers the case where it was clear.
    ui->cbUseBuDate->setChecked(false);
    ui->cbSepDrives->setVisible(root && sepDrives_);
    ui->cbSepDrives->setEnabled(root);
    ui->cbSepDrives->setChecked(false);
    ByDateClicked();
    // Leaving slRoot while by date was on leaves an empty suffix, and ByDateClicked refills it
    // only while cbUseBuDate is shown.
    if (ui->edtSuffix->text().isEmpty()) ui->edtSuffix->setText(ProgramSettings.SecCopySettings.BakSuffix);
}

void TSuffixDialog::ByDateClicked()
{
    // isVisibleTo also answers before the dialog is on screen, when isVisible would be false for
    // every control.
    const bool byDate = ui->cbUseBuDate->isVisibleTo(this) && ui->cbUseBuDate->isChecked();
    ui->gbSuffix->setVisible(!byDate);
    ui->gbHistory->setVisible(!byDate);
    ui->gbAge->setTitle(byDate ? Tr("Maximum age of backup") : Tr("Maximum age of older versions"));
    if (byDate) {
        // Dated folders are always separated by drive.
        ui->cbSepDrives->setChecked(true);
        ui->cbSepDrives->setEnabled(false);
        ui->edtSuffix->clear();
    } else if (ui->cbUseBuDate->isVisibleTo(this)) {
        ui->cbSepDrives->setEnabled(true);
        if (ui->edtSuffix->text().isEmpty()) ui->edtSuffix->setText(ProgramSettings.SecCopySettings.BakSuffix);
    }
}

// Placeholders and a history count exclude each other: a placeholder in the suffix locks the
// count, and a count above 1 locks the placeholder buttons.
void TSuffixDialog::NumbersChanged()
{
    const bool placeholders = SuffixHasPlaceholder(ui->edtSuffix->text());
    ui->reMaxHist->setEnabled(!placeholders);
    ui->laMaxHist->setEnabled(!placeholders);
    const bool history = ui->reMaxHist->value() > 1;
    ui->btFDate->setEnabled(!history && !ftp_);
    ui->btBDate->setEnabled(!history);
    ui->btBTime->setEnabled(!history);
    // A minimum number of copies has a use only where an age limit could remove some of several
    // copies.
    const bool minimum = history && ui->reAge->value() > 0;
    ui->reMinHist->setEnabled(minimum);
    ui->laMinHist->setEnabled(minimum);
    ui->reMinHist->setMaximum(ui->reMaxHist->value());
    // setText comes back here through textChanged; the second pass finds the field filled and
    // stops.
    if (history && ui->edtSuffix->text().isEmpty() && ui->gbSuffix->isVisibleTo(this))
        ui->edtSuffix->setText(ProgramSettings.SecCopySettings.BakSuffix);
}

void TSuffixDialog::accept()
{
    if (!BakSuffixValid(Controls())) {
        ErrorDialogCaption(windowTitle(), Tr("Invalid suffix for backup copies!"));
        ui->edtSuffix->setFocus();
        return;
    }
    QDialog::accept();
}

bool TSuffixDialog::Execute(bool IsFtp, bool SepDrives, TSecSettings& BakSec)
{
    ftp_ = IsFtp;
    sepDrives_ = SepDrives;
    Load(BakSecControlsOf(BakSec, IsFtp, SepDrives));
    SetShowHints(this, ProgramSettings.ViewSettings.ShowToolTips);
    // Load has hidden or shown whole groups, so the size is fitted only afterwards.
    adjustSize();
    if (exec() != QDialog::Accepted) return false;
    BakSecFromControls(Controls(), BakSec);
    return true;
}

bool EditBakSecSettings(bool IsFtp, bool SepDrives, TSecSettings& BakSec)
{
    TSuffixDialog dialog;
    return dialog.Execute(IsFtp, SepDrives, BakSec);
}

}  // namespace corvasta
