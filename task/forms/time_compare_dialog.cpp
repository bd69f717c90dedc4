/*
 * Runs one dialog for two uses: a backup edits compare mode, tolerance and daylight-saving
 * allowance, a restore the last two. The two functions at the end copy the caller's values where
 * needed and call Execute, which fills the controls, runs the dialog and writes the results back
 * after OK. The form's range limits and the hidden mode buttons shape what is shown, while stored
 * values they cannot show are kept.
 */
#include "task/forms/time_compare_dialog.h"

#include "ui_time_compare_dialog.h"

#include "foundation/forms/control_helpers.h"
#include "foundation/forms/window_utils.h"
#include "platform/translation.h"
#include "task/compare_settings_rules.h"

#include <QButtonGroup>

namespace corvasta {

namespace {

// The allowance as the box shows it: automatic is the third state.
Qt::CheckState DstState(int value)
{
    // Values other than 0 and 1 all show as partly checked, so a stray 5 appears like 2.
    return value == 0 ? Qt::Unchecked : value == 1 ? Qt::Checked : Qt::PartiallyChecked;
}

// Reverses DstState for 0, 1 and 2; a stray 5 comes back as 2.
int DstValue(Qt::CheckState state)
{
    return state == Qt::Unchecked ? 0 : state == Qt::Checked ? 1 : 2;
}

}  // namespace

TTimeCompareDialog::TTimeCompareDialog(QWidget* parent)
    : QDialog(parent), ui(std::make_unique<Ui::TimeCompareDialog>())
{
    ui->setupUi(this);
    modes_ = new QButtonGroup(this);
    // The button ids are the compare modes themselves, so checkedId() can be returned as the mode
    // without a table.
    modes_->addButton(ui->rbNewer, cmNewer);
    modes_->addButton(ui->rbExact, cmExact);
    modes_->addButton(ui->rbTimeSize, cmTimeSize);
    modes_->addButton(ui->rbSizeOnly, cmSizeOnly);
    ui->reTimeDiff->setRange(MinTimeTolerance, MaxTimeTolerance);
    connect(ui->OK, &QPushButton::clicked, this, &QDialog::accept);
    connect(ui->Cancel, &QPushButton::clicked, this, &QDialog::reject);
}

TTimeCompareDialog::~TTimeCompareDialog() = default;

void TTimeCompareDialog::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) {
        ui->retranslateUi(this);
        // The tooltip depends on the state of the box and is not part of the form's own texts, so
        // it is set again in the new language.
        ShowHints();
    }
    QDialog::changeEvent(event);
}

void TTimeCompareDialog::ShowHints()
{
    ui->cbDstIgnore->setToolTip(ui->cbDstIgnore->isTristate()
                                    ? Tr("Partly checked: only when the file systems differ and one of them is FAT "
                                         "or exFAT")
                                    : QString());
}

bool TTimeCompareDialog::Execute(QPoint Pos, bool BottomPos, bool IsBackup, bool NoSzComp, int& AMode, int& ADiff,
                                 int& ADlSt)
{
    ui->reTimeDiff->setValue(ADiff);
    // A stored tolerance outside the field's range (a task written by hand
    // or by another version) is shown at the nearest bound; it stays as it
    // was unless the user changes the field.
    const int shown = ui->reTimeDiff->value();
    // This has to come before ShowHints, which reads the tristate flag to decide whether there is
    // a hint.
    ui->cbDstIgnore->setTristate(IsBackup);
    ui->cbDstIgnore->setCheckState(IsBackup ? DstState(ADlSt) : ADlSt ? Qt::Checked : Qt::Unchecked);
    ShowHints();
    ui->pnTop->setVisible(IsBackup);
    int mode = cmNewer;
    if (IsBackup) {
        for (QAbstractButton* b : modes_->buttons())
            b->setVisible(CompareModeOffered(static_cast<TCompareMode>(modes_->id(b)), NoSzComp));
        // The result must be one of the four ids given to the group, since button() returns null
        // for others.
        mode = CompareModeOf(AMode);
    } else {
        AMode = cmNewer;
    }
    // A stored mode that is not offered stays chosen, hidden, and comes
    // back as it was.
    modes_->button(mode)->setChecked(true);
    SetShowHints(this, ProgramSettings.ViewSettings.ShowToolTips);
    ensurePolished();
    // The size must be settled before placing: hiding pnTop makes the dialog shorter, and with
    // BottomPos its position depends on its height.
    adjustSize();
    PlaceFormAt(this, Pos, BottomPos);
    if (exec() != QDialog::Accepted) return false;
    if (ui->reTimeDiff->value() != shown) ADiff = ui->reTimeDiff->value();
    ADlSt = DstValue(ui->cbDstIgnore->checkState());
    AMode = IsBackup ? modes_->checkedId() : cmNewer;
    return true;
}

bool EditCompareSettings(QPoint Pos, bool BottomPos, bool NoSzComp, TTaskSettings& Task)
{
    int mode = Task.CompareMode;
    int diff = Task.Timespan;
    int dst = Task.IgnoreDst;
    TTimeCompareDialog dialog;
    // The dialog works on copies, so Cancel leaves the task as it was.
    if (!dialog.Execute(Pos, BottomPos, true, NoSzComp, mode, diff, dst)) return false;
    Task.CompareMode = CompareModeOf(mode);
    Task.Timespan = diff;
    Task.IgnoreDst = dst;
    return true;
}

bool EditTimeTolerance(QPoint Pos, int& ADiff, bool& ADlSt)
{
    int mode = cmNewer;
    int dst = ADlSt ? 1 : 0;
    TTimeCompareDialog dialog;
    if (!dialog.Execute(Pos, false, false, false, mode, ADiff, dst)) return false;
    // The box has two states here, so dst is 0 or 1.
    ADlSt = dst != 0;
    return true;
}

}  // namespace corvasta
