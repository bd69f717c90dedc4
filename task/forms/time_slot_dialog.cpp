/*
 * Lets the user choose a period of file time stamps by a mode, and shows the input fields that
 * belong to that mode on the mode's own row of the grid. Load fills the controls from the period,
 * ShowFields moves and shows the fields at each change of mode, and Store writes the choice back
 * after OK. One picker serves for both the first day and the time of day, so the two values are
 * kept in members and the picker shows one of them at a time.
 */
#include "task/forms/time_slot_dialog.h"

#include "ui_time_slot_dialog.h"

#include "foundation/date_format.h"
#include "foundation/forms/control_helpers.h"

#include <QButtonGroup>

#include <cmath>

namespace corvasta {

namespace {

constexpr const char* IsoDayFormat = "yyyy-MM-dd";
constexpr const char* TimeFormat = "HH:mm";

// The modes in the order of the grid's rows.
constexpr TTimeMode RowModes[] = {tmAll, tmNewer, tmOlder, tmSpan, tmToday, tmLastDays, tmPrevDays};

// The index found is also the row in the grid. A mode that is not in the table gives 0, the row of
// tmAll, and Load uses this to recognise such modes.
int RowOf(TTimeMode mode)
{
    for (int i = 0; i < int(std::size(RowModes)); ++i)
        if (RowModes[i] == mode) return i;
    return 0;
}

}  // namespace

QDate PickerDate(TDateTime value)
{
    int y = 0, m = 0, d = 0;
    DecodeDate(value, y, m, d);
    const QDate date(y, m, d);
    return date.isValid() ? date : QDate(1899, 12, 30);
}

QTime PickerTime(TDateTime value)
{
    const double fraction = value - std::floor(value);
    // Rounds to the nearest minute: 0.75 gives 1080, which is 18:00. A fraction of 0.9999 rounds
    // to 1440, which would be an invalid 24:00, so it is held at 1439, 23:59.
    const int minutes = std::min(1439, static_cast<int>(std::lround(fraction * 1440)));
    return QTime(minutes / 60, minutes % 60);
}

TDateTime PickerDateValue(QDate date)
{
    return EncodeDate(date.year(), date.month(), date.day());
}

void ShowPickerDate(QDateTimeEdit* picker, const QString& format, QDate date)
{
    picker->setDisplayFormat(format);
    // The limits go first, because a date outside them would not be taken by setDate.
    picker->clearMinimumDateTime();
    picker->clearMaximumDateTime();
    picker->setDate(date);
}

TTimeSlotDialog::TTimeSlotDialog(QWidget* parent) : QDialog(parent), ui(std::make_unique<Ui::TimeSlotDialog>())
{
    ui->setupUi(this);
    grid_ = ui->grid;
    lbFrom_ = ui->lbFrom;
    lbTo_ = ui->lbTo;
    lbDays_ = ui->lbDays;
    FromDate_ = ui->FromDate;
    ToDate_ = ui->ToDate;
    reDays_ = ui->reDays;
    for (QDateTimeEdit* picker : {FromDate_, ToDate_}) SelectSectionOnClick(picker);

    modes_ = new QButtonGroup(this);
    // The buttons must stand in the order of RowModes, since both arrays are read with the same
    // index.
    QRadioButton* rows[] = {ui->rbTmAll,   ui->rbTmNewer,    ui->rbTmOlder,   ui->rbTmSpan,
                            ui->rbTmToday, ui->rbTmLastDays, ui->rbTmPrevDays};
    for (int row = 0; row < int(std::size(RowModes)); ++row) modes_->addButton(rows[row], RowModes[row]);
    refs_ = new QButtonGroup(this);
    // Store casts these ids to TTimeRef and Load looks buttons up by TmRef, so they must match the
    // values of that type.
    refs_->addButton(ui->rbModified, 0);
    refs_->addButton(ui->rbCreated, 1);
    refs_->addButton(ui->rbBoth, 2);

    connect(ui->OK, &QPushButton::clicked, this, &QDialog::accept);
    connect(ui->Cancel, &QPushButton::clicked, this, &QDialog::reject);
    // Toggled, not clicked: a screen reader's toggle is no click. Placing the
    // fields only shows the period, so a load's own choice may place them too.
    connect(modes_, &QButtonGroup::idToggled, this, [this](int, bool checked) {
        if (checked) ShowFields();
    });
    connect(FromDate_, &QDateTimeEdit::dateTimeChanged, this, [this] { FromDateChanged(); });
    connect(ToDate_, &QDateTimeEdit::dateChanged, this, [this] { ToDateChanged(); });
}

TTimeSlotDialog::~TTimeSlotDialog() = default;

void TTimeSlotDialog::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) ui->retranslateUi(this);
    QDialog::changeEvent(event);
}

void TTimeSlotDialog::PlaceOnRow(QWidget* w, int row, int column)
{
    // Adding a widget that is already in the grid moves it to the new cell.
    grid_->addWidget(w, row, column);
    w->show();
}

void TTimeSlotDialog::ShowFields()
{
    for (QWidget* w : std::initializer_list<QWidget*>{reDays_, lbDays_, lbFrom_, lbTo_, FromDate_, ToDate_}) w->hide();
    const auto mode = static_cast<TTimeMode>(modes_->checkedId());
    // Changing the format, date or time of the picker emits its change signal. The flag keeps
    // FromDateChanged from taking these values for the user's input and overwriting fromDay_ or
    // dayTime_.
    placing_ = true;
    if (mode == tmToday) {
        FromDate_->setDisplayFormat(QString::fromLatin1(TimeFormat));
        FromDate_->setTime(dayTime_);
    } else {
        ShowPickerDate(FromDate_, QString::fromLatin1(IsoDayFormat), fromDay_);
    }
    placing_ = false;
    const int row = RowOf(mode);
    switch (mode) {
    case tmNewer:
    case tmToday: PlaceOnRow(FromDate_, row, 2); break;
    case tmOlder: PlaceOnRow(ToDate_, row, 2); break;
    case tmSpan:
        PlaceOnRow(lbFrom_, row, 1);
        PlaceOnRow(FromDate_, row, 2);
        // The span takes two rows: it is row 3 of the table, so the first day stands on row 3 and
        // the last on row 4.
        PlaceOnRow(lbTo_, row + 1, 1);
        PlaceOnRow(ToDate_, row + 1, 2);
        break;
    case tmLastDays:
    case tmPrevDays:
        PlaceOnRow(reDays_, row, 1);
        PlaceOnRow(lbDays_, row, 2);
        break;
    default: break;
    }
}

// The period stays ordered: a date moved past the other end takes that end
// along.
void TTimeSlotDialog::FromDateChanged()
{
    if (placing_) return;
    // The display format tells which of the two values the picker holds at the moment.
    if (FromDate_->displayFormat() != QLatin1String(IsoDayFormat)) {
        dayTime_ = FromDate_->time();
        return;
    }
    fromDay_ = FromDate_->date();
    // If the first day moves to 10 May while the last is 1 May, the last becomes 10 May too.
    // fromDay_ is already set by then, so ToDateChanged finds the ends equal and stops.
    if (fromDay_ > ToDate_->date()) ToDate_->setDate(fromDay_);
}

void TTimeSlotDialog::ToDateChanged()
{
    if (ToDate_->date() >= fromDay_) return;
    fromDay_ = ToDate_->date();
    // While the picker shows a time of day, just the kept day changes; ShowFields displays it when
    // a date mode is chosen.
    if (FromDate_->displayFormat() == QLatin1String(IsoDayFormat)) FromDate_->setDate(fromDay_);
}

void TTimeSlotDialog::Load(const TTimePeriod& TimeSlot)
{
    // Set before ToDate_, whose change signal makes ToDateChanged compare with fromDay_.
    fromDay_ = PickerDate(TimeSlot.Dat1);
    dayTime_ = PickerTime(TimeSlot.DayTime);
    ToDate_->setDate(PickerDate(TimeSlot.Dat2));
    reDays_->setValue(TimeSlot.Days);
    const TTimeMode mode = RowOf(TimeSlot.Mode) == 0 ? tmAll : TimeSlot.Mode;
    modes_->button(mode)->setChecked(true);
    if (QAbstractButton* ref = refs_->button(TimeSlot.TmRef)) ref->setChecked(true);
    // Needed even after the choice above: a button that was already checked emits no toggle, and
    // the fields would keep their old values.
    ShowFields();
}

void TTimeSlotDialog::Store(TTimePeriod& TimeSlot) const
{
    // Taken from the member, as the picker may be showing the time of day.
    TimeSlot.Dat1 = PickerDateValue(fromDay_);
    TimeSlot.Dat2 = PickerDateValue(ToDate_->date());
    // A day's fraction in whole minutes: 18:30 is 1110 / 1440, and PickerTime rounds it back to
    // 18:30.
    TimeSlot.DayTime = (dayTime_.hour() * 60 + dayTime_.minute()) / 1440.0;
    TimeSlot.Days = reDays_->value();
    TimeSlot.Mode = static_cast<TTimeMode>(modes_->checkedId());
    if (refs_->checkedId() >= 0) TimeSlot.TmRef = static_cast<TTimeRef>(refs_->checkedId());
}

bool TTimeSlotDialog::Execute(TTimePeriod& TimeSlot)
{
    Load(TimeSlot);
    if (exec() != QDialog::Accepted) {
        TimeSlot.Mode = tmOff;
        return false;
    }
    Store(TimeSlot);
    return true;
}

bool SelectTimeSlot(TTimePeriod& TimeSlot)
{
    TTimeSlotDialog dialog;
    return dialog.Execute(TimeSlot);
}

}  // namespace corvasta
