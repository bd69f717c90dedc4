#pragma once
// The time slot of one run, asked for when the command line wants it asked
// ("Select time slot for backup"): which files by their time stamps.
//
// Object names: gbTimeSlot with rbTmAll, rbTmNewer, rbTmOlder, rbTmSpan,
// rbTmToday, rbTmLastDays, rbTmPrevDays; lbFrom, lbTo, lbDays; FromDate,
// ToDate; reDays; rgTimeSelect with rbModified, rbCreated, rbBoth; OK and
// Cancel; the dialog itself is "TimeSlotDialog".
#include "task/time_period.h"

#include <QDate>
#include <QDialog>
#include <QTime>

#include <memory>

namespace Ui {
class TimeSlotDialog;
}

class QAbstractButton;
class QButtonGroup;
class QDateTimeEdit;
class QGridLayout;
class QLabel;
class QSpinBox;

namespace corvasta {

class TTimeSlotDialog : public QDialog {
public:
    explicit TTimeSlotDialog(QWidget* parent = nullptr);
    ~TTimeSlotDialog() override;

    // Shows TimeSlot for editing; True on OK, with TimeSlot the period
    // chosen. Cancel leaves every field but Mode, which becomes tmOff.
    bool Execute(TTimePeriod& TimeSlot);

    // The fields of the chosen mode are shown, the others hidden.
    void ShowFields();

protected:
    void changeEvent(QEvent* event) override;

private:
    void Load(const TTimePeriod& TimeSlot);
    void Store(TTimePeriod& TimeSlot) const;
    void PlaceOnRow(QWidget* w, int row, int column);
    void FromDateChanged();
    void ToDateChanged();

    std::unique_ptr<Ui::TimeSlotDialog> ui;
    QButtonGroup* modes_;
    QButtonGroup* refs_;
    QGridLayout* grid_;
    QLabel* lbFrom_;
    QLabel* lbTo_;
    QLabel* lbDays_;
    QDateTimeEdit* FromDate_;
    QDateTimeEdit* ToDate_;
    QSpinBox* reDays_;
    // FromDate shows either the day or the time of day; each is kept here,
    // since a picker without a section for it drops it.
    QDate fromDay_;
    QTime dayTime_;
    bool placing_ = false;
};

// The date pickers' values: the day of a date-time (1899-12-30 for one out
// of range), its time of day to the minute, and a day as a date-time.
QDate PickerDate(TDateTime value);
QTime PickerTime(TDateTime value);
TDateTime PickerDateValue(QDate date);
// Shows date in picker with the date format: a picker that showed a time of
// day was held to its one day, and takes any date again.
void ShowPickerDate(QDateTimeEdit* picker, const QString& format, QDate date);

// Creates the dialog, runs it and frees it.
bool SelectTimeSlot(TTimePeriod& TimeSlot);

}  // namespace corvasta
