#pragma once
// The alternating cycle of one automatic slot ("Schedule"): recurrence,
// steps, the kind of backup between full ones, the weekday of the full
// backup and when the cycle begins. The rules are task/schedule_cycle.h;
// the dialog shows its TScheduleView and hands each change to them.
//
// Object names: rgSched with rbSchedNever, rbSchedDaily, rbSchedWeekly,
// rbSchedOnePerWeek; rgZyk with reAktZyk, reZyklus; rgMode with
// rbModeNormal, rbModeDiff, rbModeIncr, rbModeDiff2, rbModeIncr2; gbFull
// with cbFull; gbStart with rbImmediate, rbSched; OK, Cancel; the dialog
// itself is "ScheduleDialog".
#include "foundation/time_types.h"
#include "task/schedule_cycle.h"

#include <QDialog>

#include <functional>
#include <memory>

namespace Ui {
class ScheduleDialog;
}

class QButtonGroup;

namespace corvasta {

class TScheduleDialog : public QDialog {
public:
    explicit TScheduleDialog(QWidget* parent = nullptr);
    ~TScheduleDialog() override;

    // Today's weekday (1 = Monday); the clock's when not set.
    void SetToday(std::function<int()> today) { today_ = std::move(today); }

    // Shows sched; True on OK with sched the cycle chosen, False with
    // sched unchanged.
    bool Execute(TSchedule& sched);
    void Load(const TSchedule& sched);
    TSchedule Take(const TSchedule& sched) const;

protected:
    void changeEvent(QEvent* event) override;

private:
    int Today() const;
    void ShowView();
    void FillDays();

    std::unique_ptr<Ui::ScheduleDialog> ui;
    QButtonGroup* recurrence_;
    QButtonGroup* modes_;
    TScheduleView view_;
    std::function<int()> today_;
    bool showing_ = false;
};

// Creates the dialog, runs it on sched and frees it. nextTime (the slot's
// next start) takes no part in it.
bool EditSchedule(TDateTime nextTime, TSchedule& sched, QWidget* parent = nullptr);

}  // namespace corvasta
