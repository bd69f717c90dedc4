// The cycle dialog of an automatic slot, answered as a user would.
#include "task/forms/schedule_dialog.h"

#include "foundation/forms/gui_helpers.h"

#include <QComboBox>
#include <QGroupBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>

#include <gtest/gtest.h>

namespace corvasta::testing {
namespace {

// Counted as Qt counts weekdays, Monday being 1.
constexpr int Thursday = 4;

// The stored step 2 differs from Thursday's 4, so the test can tell a step taken from the weekday
// from one taken from the record.
TSchedule Daily14()
{
    TSchedule s;
    s.StepMode = 1;
    s.NumZyk = 14;
    s.SchedMode = smDiff;
    s.AktZyk = 2;
    s.WeekZyk = 1;
    s.FullZyk = 4;
    s.LastZyk = 9;
    return s;
}

TEST(ScheduleDialog, ShowsTheCycleAndTakesTheChanges)
{
    TScheduleDialog d;
    // Fixes the day before the record is loaded, so the step expected below does not depend on
    // when the test runs.
    d.SetToday([] { return Thursday; });
    d.Load(Daily14());
    d.show();
    EXPECT_TRUE(Child<QRadioButton>(&d, "rbSchedDaily")->isChecked());
    EXPECT_TRUE(Child<QRadioButton>(&d, "rbModeDiff")->isChecked());
    EXPECT_EQ(Child<QSpinBox>(&d, "reZyklus")->value(), 14);
    // With 14 daily steps the current step follows the weekday: 2 was stored, 4 is shown, and the
    // field is locked.
    EXPECT_EQ(Child<QSpinBox>(&d, "reAktZyk")->value(), Thursday);
    EXPECT_FALSE(Child(&d, "reAktZyk")->isEnabled());
    EXPECT_TRUE(Child(&d, "gbFull")->isVisible());
    EXPECT_EQ(Child<QComboBox>(&d, "cbFull")->currentIndex(), 4);
    EXPECT_TRUE(Child<QRadioButton>(&d, "rbSched")->text().startsWith(QStringLiteral("On next ")));
    // Unchanged, OK gives the record back but for the cycle's restart when
    // "Immediately" stands.
    TSchedule same = d.Take(Daily14());
    EXPECT_EQ(same.NumZyk, 14);
    EXPECT_EQ(same.AktZyk, Thursday);
    EXPECT_EQ(same.FullZyk, 4);

    // Ten steps: the current step is the user's again; the full day goes.
    Child<QSpinBox>(&d, "reZyklus")->setValue(10);
    EXPECT_TRUE(Child(&d, "reAktZyk")->isEnabled());
    EXPECT_FALSE(Child(&d, "gbFull")->isVisible());
    Child<QSpinBox>(&d, "reAktZyk")->setValue(3);
    Child<QRadioButton>(&d, "rbSchedOnePerWeek")->click();
    // Changing the kind of cycle resets its length: the 10 entered above becomes 4.
    EXPECT_EQ(Child<QSpinBox>(&d, "reZyklus")->value(), 4);
    EXPECT_EQ(Child<QSpinBox>(&d, "reZyklus")->maximum(), 52);
    Child<QSpinBox>(&d, "reAktZyk")->setValue(3);
    const TSchedule weekly = d.Take(Daily14());
    EXPECT_EQ(weekly.StepMode, 3);
    EXPECT_EQ(weekly.NumZyk, 4);
    EXPECT_EQ(weekly.AktZyk, 3);
    // The record passed in holds 9; Take replaces it with the restart mark.
    EXPECT_EQ(weekly.LastZyk, SchedRestartCycle);

    Child<QRadioButton>(&d, "rbSchedNever")->click();
    EXPECT_FALSE(Child(&d, "rgMode")->isEnabled());
    EXPECT_TRUE(Child<QRadioButton>(&d, "rbModeNormal")->isChecked());
}

TEST(ScheduleDialog, OkAndCancel)
{
    for (const char* button : {"OK", "Cancel"}) {
        // Arranged first, because EditSchedule returns only after the dialog is closed.
        WhenShown(QStringLiteral("ScheduleDialog"), [button](QWidget* w) {
            Child<QRadioButton>(w, "rbSchedWeekly")->click();
            Child<QPushButton>(w, button)->click();
        });
        TSchedule s = Daily14();
        const bool ok = EditSchedule(0, s);
        EXPECT_EQ(ok, QString::fromLatin1(button) == QLatin1String("OK"));
        // OK hands back the weekly cycle with its 4 steps; Cancel leaves the record at StepMode 1
        // and 14 steps, although the weekly option was clicked.
        EXPECT_EQ(s.StepMode, ok ? 2 : 1);
        EXPECT_EQ(s.NumZyk, ok ? 4 : 14);
    }
}

}  // namespace
}  // namespace corvasta::testing
