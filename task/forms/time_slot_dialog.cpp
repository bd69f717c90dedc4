#include "task/forms/time_slot_dialog.h"

#include "foundation/date_format.h"
#include "platform/translation.h"

#include <QButtonGroup>
#include <QDateTimeEdit>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <cmath>

namespace corvasta {

namespace {

constexpr const char* DateFormat = "yyyy-MM-dd";
constexpr const char* TimeFormat = "HH:mm";

// The radio buttons in the order of the grid's rows, with their modes.
struct ModeButton {
    const char* name;
    const char* caption;
    TTimeMode mode;
};
constexpr ModeButton ModeButtons[] = {
    {"rbTmAll", N_("All"), tmAll},
    {"rbTmNewer", N_("All since"), tmNewer},
    {"rbTmOlder", N_("All before"), tmOlder},
    {"rbTmSpan", N_("Time period"), tmSpan},
    {"rbTmToday", N_("Today from"), tmToday},
    {"rbTmLastDays", N_("Not older than"), tmLastDays},
    {"rbTmPrevDays", N_("Older than"), tmPrevDays},
};

int RowOf(TTimeMode mode)
{
    for (int i = 0; i < int(std::size(ModeButtons)); ++i)
        if (ModeButtons[i].mode == mode) return i;
    return 0;
}

QDate DateOf(TDateTime value)
{
    int y = 0, m = 0, d = 0;
    DecodeDate(value, y, m, d);
    const QDate date(y, m, d);
    return date.isValid() ? date : QDate(1899, 12, 30);
}

QTime TimeOfDay(TDateTime value)
{
    const double fraction = value - std::floor(value);
    const int minutes = std::min(1439, static_cast<int>(std::lround(fraction * 1440)));
    return QTime(minutes / 60, minutes % 60);
}

TDateTime DateValue(QDate date)
{
    return EncodeDate(date.year(), date.month(), date.day());
}

QDateTimeEdit* NewPicker(QWidget* parent, const char* name)
{
    auto* picker = new QDateTimeEdit(parent);
    picker->setObjectName(QString::fromLatin1(name));
    picker->setDisplayFormat(QString::fromLatin1(DateFormat));
    picker->setCalendarPopup(true);
    return picker;
}

}  // namespace

TTimeSlotDialog::TTimeSlotDialog(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TimeSlotDialog"));
    setWindowTitle(Tr("Select time slot for backup"));
    auto* layout = new QVBoxLayout(this);

    auto* gbTimeSlot = new QGroupBox(Tr("Time slot"), this);
    gbTimeSlot->setObjectName(QStringLiteral("gbTimeSlot"));
    grid_ = new QGridLayout(gbTimeSlot);
    modes_ = new QButtonGroup(this);
    for (int row = 0; row < int(std::size(ModeButtons)); ++row) {
        auto* b = new QRadioButton(Tr(ModeButtons[row].caption), gbTimeSlot);
        b->setObjectName(QString::fromLatin1(ModeButtons[row].name));
        modes_->addButton(b, ModeButtons[row].mode);
        grid_->addWidget(b, row, 0);
    }
    lbFrom_ = new QLabel(Tr("from:"), gbTimeSlot);
    lbFrom_->setObjectName(QStringLiteral("lbFrom"));
    lbTo_ = new QLabel(Tr("to:"), gbTimeSlot);
    lbTo_->setObjectName(QStringLiteral("lbTo"));
    lbDays_ = new QLabel(Tr("days"), gbTimeSlot);
    lbDays_->setObjectName(QStringLiteral("lbDays"));
    FromDate_ = NewPicker(gbTimeSlot, "FromDate");
    ToDate_ = NewPicker(gbTimeSlot, "ToDate");
    reDays_ = new QSpinBox(gbTimeSlot);
    reDays_->setObjectName(QStringLiteral("reDays"));
    reDays_->setRange(1, 9999);
    reDays_->setValue(1);
    grid_->setColumnStretch(2, 1);
    layout->addWidget(gbTimeSlot);

    auto* rgTimeSelect = new QGroupBox(Tr("Timestamp"), this);
    rgTimeSelect->setObjectName(QStringLiteral("rgTimeSelect"));
    auto* refRow = new QHBoxLayout(rgTimeSelect);
    refs_ = new QButtonGroup(this);
    const struct {
        const char* name;
        const char* caption;
    } refButtons[] = {{"rbModified", N_("Modified")}, {"rbCreated", N_("Created")}, {"rbBoth", N_("Both")}};
    for (int i = 0; i < 3; ++i) {
        auto* b = new QRadioButton(Tr(refButtons[i].caption), rgTimeSelect);
        b->setObjectName(QString::fromLatin1(refButtons[i].name));
        refs_->addButton(b, i);
        refRow->addWidget(b);
    }
    layout->addWidget(rgTimeSelect);

    auto* buttons = new QDialogButtonBox(this);
    QPushButton* ok = buttons->addButton(Tr("OK"), QDialogButtonBox::AcceptRole);
    ok->setObjectName(QStringLiteral("OK"));
    ok->setDefault(true);
    QPushButton* cancel = buttons->addButton(Tr("Cancel"), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("Cancel"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);

    connect(modes_, &QButtonGroup::idClicked, this, [this] { ShowFields(); });
    connect(FromDate_, &QDateTimeEdit::dateTimeChanged, this, [this] { FromDateChanged(); });
    connect(ToDate_, &QDateTimeEdit::dateChanged, this, [this] { ToDateChanged(); });
}

void TTimeSlotDialog::PlaceOnRow(QWidget* w, int row, int column)
{
    grid_->addWidget(w, row, column);
    w->show();
}

void TTimeSlotDialog::ShowFields()
{
    for (QWidget* w : std::initializer_list<QWidget*>{reDays_, lbDays_, lbFrom_, lbTo_, FromDate_, ToDate_}) w->hide();
    const auto mode = static_cast<TTimeMode>(modes_->checkedId());
    placing_ = true;
    if (mode == tmToday) {
        FromDate_->setDisplayFormat(QString::fromLatin1(TimeFormat));
        FromDate_->setTime(dayTime_);
    } else {
        FromDate_->setDisplayFormat(QString::fromLatin1(DateFormat));
        FromDate_->setDate(fromDay_);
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
    if (FromDate_->displayFormat() != QLatin1String(DateFormat)) {
        dayTime_ = FromDate_->time();
        return;
    }
    fromDay_ = FromDate_->date();
    if (fromDay_ > ToDate_->date()) ToDate_->setDate(fromDay_);
}

void TTimeSlotDialog::ToDateChanged()
{
    if (ToDate_->date() >= fromDay_) return;
    fromDay_ = ToDate_->date();
    if (FromDate_->displayFormat() == QLatin1String(DateFormat)) FromDate_->setDate(fromDay_);
}

void TTimeSlotDialog::Load(const TTimePeriod& TimeSlot)
{
    fromDay_ = DateOf(TimeSlot.Dat1);
    dayTime_ = TimeOfDay(TimeSlot.DayTime);
    ToDate_->setDate(DateOf(TimeSlot.Dat2));
    reDays_->setValue(TimeSlot.Days);
    const TTimeMode mode = RowOf(TimeSlot.Mode) == 0 ? tmAll : TimeSlot.Mode;
    modes_->button(mode)->setChecked(true);
    if (QAbstractButton* ref = refs_->button(TimeSlot.TmRef)) ref->setChecked(true);
    ShowFields();
}

void TTimeSlotDialog::Store(TTimePeriod& TimeSlot) const
{
    TimeSlot.Dat1 = DateValue(fromDay_);
    TimeSlot.Dat2 = DateValue(ToDate_->date());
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
