/*
 * Edits a backup cycle through view_, the state that the widgets mirror. Load builds the view from
 * a schedule; a change of recurrence, mode or step count goes through the rule functions, which
 * may alter other parts of the view, and ShowView then writes all of it back to the widgets. While
 * showing_ is set the handlers ignore the signals this causes. Take turns the view into a schedule
 * again, and Execute does so only on OK.
 */
#include "task/forms/schedule_dialog.h"

#include "ui_schedule_dialog.h"

#include "foundation/date_format.h"
#include "foundation/forms/control_helpers.h"
#include "foundation/program_vocabulary.h"

#include <QButtonGroup>
#include <QEvent>

namespace corvasta {

TScheduleDialog::TScheduleDialog(QWidget* parent) : QDialog(parent), ui(std::make_unique<Ui::ScheduleDialog>())
{
    ui->setupUi(this);
    // "On next " and the day chosen below.
    MarkRuntimeTexts(ui->rbSched, {QStringLiteral("text")});
    recurrence_ = new QButtonGroup(this);
    // The ids are the values stored in the view, so button(view_.Recurrence) finds the button and
    // a toggled id can be handed on as it is.
    recurrence_->addButton(ui->rbSchedNever, srNever);
    recurrence_->addButton(ui->rbSchedDaily, srDaily);
    recurrence_->addButton(ui->rbSchedWeekly, srWeekly);
    recurrence_->addButton(ui->rbSchedOnePerWeek, srOnePerWeek);
    modes_ = new QButtonGroup(this);
    modes_->addButton(ui->rbModeNormal, smNormal);
    modes_->addButton(ui->rbModeDiff, smDiff);
    modes_->addButton(ui->rbModeIncr, smIncr);
    modes_->addButton(ui->rbModeDiff2, smDiff2);
    modes_->addButton(ui->rbModeIncr2, smIncr2);
    FillDays();

    connect(ui->OK, &QPushButton::clicked, this, &QDialog::accept);
    connect(ui->Cancel, &QPushButton::clicked, this, &QDialog::reject);
    // Toggled, not clicked: a screen reader's toggle is no click.
    connect(recurrence_, &QButtonGroup::idToggled, this, [this](int id, bool checked) {
        // The button being switched off reports too and is skipped.
        if (!checked || showing_) return;
        ChangeRecurrence(view_, id, Today());
        ShowView();
    });
    connect(modes_, &QButtonGroup::idToggled, this, [this](int id, bool checked) {
        if (!checked || showing_) return;
        ChangeMode(view_, id, Today());
        ShowView();
    });
    connect(ui->reZyklus, &QSpinBox::valueChanged, this, [this](int value) {
        if (showing_) return;
        ChangeSteps(view_, value, Today());
        ShowView();
    });
    connect(ui->reAktZyk, &QSpinBox::valueChanged, this, [this](int value) {
        if (!showing_) view_.Current = value;
    });
    connect(ui->cbFull, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (showing_ || index < 0) return;
        view_.FullDay = index;
        ui->rbSched->setText(StartOnNextText(index));
    });
    // One button is enough to watch: choosing the other one switches this one off.
    connect(ui->rbImmediate, &QRadioButton::toggled, this, [this](bool on) {
        if (!showing_) view_.Immediately = on;
    });
    // Gives the widgets a valid view even before a schedule is loaded.
    Load(TSchedule{});
}

TScheduleDialog::~TScheduleDialog() = default;

int TScheduleDialog::Today() const
{
    return today_ ? today_() : DayOfTheWeek(Now());
}

void TScheduleDialog::FillDays()
{
    const int index = ui->cbFull->currentIndex();
    // Clearing and refilling the list changes its index, which would otherwise be stored as the
    // day of the full backup. The earlier state is put back instead of false, so a caller's own
    // guard would survive.
    const bool was = showing_;
    showing_ = true;
    ui->cbFull->clear();
    for (int day = 1; day <= 7; ++day) ui->cbFull->addItem(QLatin1Char(' ') + GetLongDayName(day));
    // Before the first filling the index is -1, and the first day is taken.
    ui->cbFull->setCurrentIndex(index < 0 ? 0 : index);
    showing_ = was;
}

void TScheduleDialog::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) {
        ui->retranslateUi(this);
        FillDays();
        // retranslateUi resets the caption of rbSched, which ShowView builds again with the chosen
        // day.
        ShowView();
    }
    QDialog::changeEvent(event);
}

void TScheduleDialog::ShowView()
{
    showing_ = true;
    if (QAbstractButton* b = recurrence_->button(view_.Recurrence)) b->setChecked(true);
    if (QAbstractButton* b = modes_->button(view_.Mode)) b->setChecked(true);
    ui->rgMode->setEnabled(view_.ModeEnabled);
    // The range comes before the value, because a spin box forces a value into the range it has at
    // that moment.
    ui->reZyklus->setRange(1, view_.StepsMax);
    ui->reZyklus->setValue(view_.Steps);
    ui->reZyklus->setEnabled(view_.StepsEnabled);
    // A current step beyond the step count is still shown: with 4 steps and current 6 the range is
    // 1 to 6, where 1 to 4 would cut it to 4.
    ui->reAktZyk->setRange(1, std::max(view_.Steps, view_.Current));
    ui->reAktZyk->setValue(view_.Current);
    ui->reAktZyk->setEnabled(view_.CurrentEnabled);
    ui->gbFull->setVisible(view_.FullVisible);
    ui->gbStart->setVisible(view_.FullVisible);
    ui->cbFull->setCurrentIndex(view_.FullDay);
    ui->rbSched->setText(StartOnNextText(view_.FullDay));
    (view_.Immediately ? ui->rbImmediate : ui->rbSched)->setChecked(true);
    // Set to false outright, so ShowView must not be called inside another guarded stretch.
    showing_ = false;
}

void TScheduleDialog::Load(const TSchedule& sched)
{
    view_ = ShowSchedule(sched, Today());
    ShowView();
}

TSchedule TScheduleDialog::Take(const TSchedule& sched) const
{
    // The weekday is asked for anew, so a dialog left open past midnight uses the day on which OK
    // was pressed.
    return TakeSchedule(view_, sched, Today());
}

bool TScheduleDialog::Execute(TSchedule& sched)
{
    Load(sched);
    if (exec() != QDialog::Accepted) return false;
    sched = Take(sched);
    return true;
}

bool EditSchedule(TDateTime /*nextTime*/, TSchedule& sched, QWidget* parent)
{
    TScheduleDialog dialog(parent);
    return dialog.Execute(sched);
}

}  // namespace corvasta
