/*
 * Edits one set of advanced settings in a modal window. Execute loads the settings into the
 * controls, runs the window and, when it is accepted, stores the controls back into the same
 * object. Minute counts pass through the unit helpers on the way in and out, and Show puts a
 * number, its limits and its unit into spin box and list together. UpdateControls greys out the
 * fields whose check box is off, after a toggle and at the end of Load.
 */
#include "scheduler/forms/advanced_schedule_dialog.h"

#include "ui_advanced_schedule_dialog.h"

#include "foundation/date_format.h"
#include "foundation/forms/control_helpers.h"

#include <QEvent>

#include <algorithm>

namespace corvasta {

namespace {

// The repetition lists hold hours and minutes, the limit's days as well.
TTimeUnit RepetitionUnit(int index)
{
    // An index other than 1 counts as hours, so a list with nothing selected (-1) gives hours too.
    return index == 1 ? tuMinutes : tuHours;
}

TTimeUnit LimitUnit(int index)
{
    return index == 0 ? tuDays : (index == 1 ? tuHours : tuMinutes);
}

void Show(const TUnitValue& v, QSpinBox* number, QComboBox* unit, int firstUnit)
{
    // A list's first entry stands for firstUnit: tuMinutes (2) gives index 1 in the repetition
    // lists, which start at tuHours (1), and index 2 in the limit's, which starts at tuDays (0).
    unit->setCurrentIndex(std::clamp(int(v.Unit) - firstUnit, 0, unit->count() - 1));
    // The maximum goes first because a spin box cuts a value to its current range: 300 minutes set
    // while the maximum is still 167 would become 167.
    number->setMaximum(v.Max);
    number->setSingleStep(v.Step);
    number->setValue(v.Value);
}

QDate DateOf(TDateTime value)
{
    int y = 0, m = 0, d = 0;
    DecodeDate(value, y, m, d);
    return QDate(y, m, d);
}

QTime TimeOf(TDateTime value)
{
    int h = 0, n = 0, s = 0, ms = 0;
    DecodeTime(value, h, n, s, ms);
    return QTime(h, n, s);
}

}  // namespace

TAdvancedScheduleDialog::TAdvancedScheduleDialog(QWidget* parent)
    : QDialog(parent), ui(std::make_unique<Ui::AdvancedScheduleDialog>())
{
    ui->setupUi(this);
    ui->dpExpire->setDate(QDate::currentDate());
    ui->dtExpire->setTime(QTime(12, 0));
    for (QDateTimeEdit* field : {static_cast<QDateTimeEdit*>(ui->dpExpire), static_cast<QDateTimeEdit*>(ui->dtExpire)})
        SelectSectionOnClick(field);
    connect(ui->OKBtn, &QPushButton::clicked, this, &QDialog::accept);
    connect(ui->CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    for (QCheckBox* c : {ui->cbExpire, ui->cbRepeat, ui->cbStopAtEnd, ui->cbLimit})
        connect(c, &QCheckBox::toggled, this, [this] { UpdateControls(); });
    // A new unit starts its own number afresh; the others keep theirs.
    connect(ui->cbRepUnit, &QComboBox::activated, this, [this](int i) {
        // activated reports the user's choice and not setCurrentIndex, so neither Show here nor
        // the loading of stored settings sets off another reset.
        Show(RepetitionUnitReset(RepetitionUnit(i)), ui->edInterval, ui->cbRepUnit, tuHours);
    });
    connect(ui->cbDurUnit, &QComboBox::activated, this, [this](int i) {
        Show(RepetitionUnitReset(RepetitionUnit(i)), ui->edDuration, ui->cbDurUnit, tuHours);
    });
    connect(ui->cbLimitUnit, &QComboBox::activated, this, [this](int i) {
        Show(LimitUnitReset(LimitUnit(i)), ui->edLimit, ui->cbLimitUnit, tuDays);
    });
    UpdateControls();
}

TAdvancedScheduleDialog::~TAdvancedScheduleDialog() = default;

void TAdvancedScheduleDialog::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) ui->retranslateUi(this);
    QDialog::changeEvent(event);
}

void TAdvancedScheduleDialog::UpdateControls()
{
    ui->dpExpire->setEnabled(ui->cbExpire->isChecked());
    ui->dtExpire->setEnabled(ui->cbExpire->isChecked());
    const bool repeat = ui->cbRepeat->isChecked();
    // findChildren searches all levels below paRepeat, so a control added there follows cbRepeat
    // without a change here.
    for (QWidget* w : ui->paRepeat->findChildren<QWidget*>()) w->setEnabled(repeat);
    ui->edLimit->setEnabled(ui->cbLimit->isChecked());
    ui->cbLimitUnit->setEnabled(ui->cbLimit->isChecked());
}

void TAdvancedScheduleDialog::Load(const TAdvancedSettings& s, TDateTime today)
{
    ui->cbExpire->setChecked(s.UseEndDate);
    const TDateTime expiry = s.UseEndDate ? s.EndDate : ProposedExpiry(today);
    ui->dpExpire->setDate(DateOf(expiry));
    ui->dtExpire->setTime(TimeOf(expiry));
    ui->cbRepeat->setChecked(s.RepeatTask);
    Show(RepetitionUnitValue(s.MinutesInterval), ui->edInterval, ui->cbRepUnit, tuHours);
    Show(RepetitionUnitValue(s.MinutesDuration), ui->edDuration, ui->cbDurUnit, tuHours);
    ui->cbStopAtEnd->setChecked(s.StopEndDuration);
    ui->cbLimit->setChecked(s.UseLimit);
    ui->cbReRun->setChecked(s.ReRun);
    Show(LimitUnitValue(s.MinutesLimit), ui->edLimit, ui->cbLimitUnit, tuDays);
    // setChecked emits nothing when the state stays the same, so the enabling is brought up to
    // date here directly.
    UpdateControls();
}

void TAdvancedScheduleDialog::Store(TAdvancedSettings& s) const
{
    s.UseEndDate = ui->cbExpire->isChecked();
    // With the box off EndDate keeps its former value; the proposed expiry in the pickers is not
    // stored.
    if (s.UseEndDate) {
        const QDate d = ui->dpExpire->date();
        const QTime t = ui->dtExpire->time();
        s.EndDate = ExpiryFromPickers(EncodeDate(d.year(), d.month(), d.day()),
                                      EncodeTime(t.hour(), t.minute(), t.second(), 0));
    }
    // The numbers are kept also where their box is off.
    s.MinutesInterval = UnitValueMinutes({RepetitionUnit(ui->cbRepUnit->currentIndex()), ui->edInterval->value()});
    s.MinutesDuration = UnitValueMinutes({RepetitionUnit(ui->cbDurUnit->currentIndex()), ui->edDuration->value()});
    s.RepeatTask = ui->cbRepeat->isChecked();
    s.StopEndDuration = ui->cbStopAtEnd->isChecked();
    // Unit and number are enough here; maximum and step keep their defaults, which the conversion
    // doesn't read.
    s.MinutesLimit = UnitValueMinutes({LimitUnit(ui->cbLimitUnit->currentIndex()), ui->edLimit->value()});
    s.UseLimit = ui->cbLimit->isChecked();
    s.ReRun = ui->cbReRun->isChecked();
}

bool TAdvancedScheduleDialog::Execute(TAdvancedSettings& settings, TDateTime today)
{
    Load(settings, today);
    if (exec() != QDialog::Accepted) return false;
    Store(settings);
    return true;
}

bool EditAdvancedSchedule(QWidget* owner, TAdvancedSettings& settings, TDateTime today)
{
    TAdvancedScheduleDialog dialog(owner);
    return dialog.Execute(settings, today);
}

}  // namespace corvasta
