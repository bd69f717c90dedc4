// The advanced-schedule and error-action windows: what they show of the
// values they are given, and what OK and Cancel leave.
#include "foundation/forms/gui_helpers.h"
#include "scheduler/forms/advanced_schedule_dialog.h"
#include "scheduler/forms/error_action_dialog.h"
#include "scheduler/forms/shortcut_dialog.h"

#include "foundation/date_format.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTimeEdit>

#include <gtest/gtest.h>

namespace corvasta::testing {
namespace {

// Opens the schedule windows with known values, reads and works their controls by object name, and
// compares what is left in the caller's variables. A dialog is either built directly and driven
// through Load and Store, or opened through its function, which returns true for OK and false for
// Cancel. In the second case WhenShown has to be given its handler before the call, since the
// handler presses the button that lets the call return. Shown pairs a number with its unit's text,
// so that what a window displays can be compared with a table entry.
struct Shown {
    int value;
    QString unit;
};

// Returns copies of the spin box's number and the combo box's current text, so the result stays
// valid after the window changes or is gone.
Shown ShownAs(QWidget* w, const char* number, const char* unit)
{
    return {Child<QSpinBox>(w, number)->value(), Child<QComboBox>(w, unit)->currentText()};
}

// Interval, duration and limit are shown in the unit that fits them.
TEST(AdvancedScheduleDialog, ShowsEachNumberInItsUnit)
{
    struct Case {
        int interval, duration, limit;
        Shown i, d, l;
    };
    // The unit depends on what divides evenly: a limit of 4320 is 4320 / 1440 = 3 days, 1500 is no
    // whole number of days but 1500 / 60 = 25 hours, and an interval of 90 stays in minutes. A
    // duration of 1440 is expected as 24 hours, not as a day. A limit of 0 appears as 1 day.
    const Case cases[] = {
        {90, 120, 4320, {90, "minute(s)"}, {2, "hour(s)"}, {3, "day(s)"}},
        {120, 45, 1500, {2, "hour(s)"}, {45, "minute(s)"}, {25, "hour(s)"}},
        {60, 1440, 30, {1, "hour(s)"}, {24, "hour(s)"}, {30, "minute(s)"}},
        {60, 60, 20160, {1, "hour(s)"}, {1, "hour(s)"}, {14, "day(s)"}},
        {60, 60, 0, {1, "hour(s)"}, {1, "hour(s)"}, {1, "day(s)"}},
    };
    for (const Case& c : cases) {
        // The limit differs in all five cases, so it is enough to tell which one failed.
        SCOPED_TRACE(c.limit);
        TAdvancedScheduleDialog d;
        TAdvancedSettings s;
        s.MinutesInterval = c.interval;
        s.MinutesDuration = c.duration;
        s.MinutesLimit = c.limit;
        d.Load(s, EncodeDate(2024, 5, 10));
        for (auto [shown, expected] : {std::pair{ShownAs(&d, "edInterval", "cbRepUnit"), c.i},
                                       std::pair{ShownAs(&d, "edDuration", "cbDurUnit"), c.d},
                                       std::pair{ShownAs(&d, "edLimit", "cbLimitUnit"), c.l}}) {
            EXPECT_EQ(shown.value, expected.value);
            EXPECT_EQ(shown.unit, expected.unit);
        }
        // Stored again unchanged, also where its box is off.
        TAdvancedSettings back;
        d.Store(back);
        // A limit of 0 has no number of its own on the screen, where 1 day stands instead, so what
        // is stored for it is not compared.
        if (c.limit > 0) {
            EXPECT_EQ(back.MinutesLimit, c.limit);
        }
        EXPECT_EQ(back.MinutesInterval, c.interval);
        EXPECT_EQ(back.MinutesDuration, c.duration);
    }
}

// Without an end date a year from today at noon is proposed (366 days in a
// leap year); a unit chosen resets only its own number; the expiry keeps
// whole minutes; Cancel leaves the settings as they were.
TEST(AdvancedScheduleDialog, ProposesAnExpiryResetsUnitsAndKeepsCancelledSettings)
{
    // 2023-03-01 plus 365 days is 2024-02-29, because the leap day lies in between; 2024-01-10
    // plus 366 days is 2025-01-10. The number of days thus follows the year of today's date, not
    // the year in which the expiry falls.
    for (auto [today, proposed] : {std::pair{QDate(2023, 3, 1), QDate(2024, 2, 29)},
                                   std::pair{QDate(2024, 1, 10), QDate(2025, 1, 10)}}) {
        TAdvancedScheduleDialog d;
        d.Load(TAdvancedSettings{}, EncodeDate(today.year(), today.month(), today.day()));
        EXPECT_EQ(Child<QDateEdit>(&d, "dpExpire")->date(), proposed) << today.toString().toStdString();
        EXPECT_EQ(Child<QTimeEdit>(&d, "dtExpire")->time(), QTime(12, 0));
        // The settings are fresh ones with their options off, so the proposed values are visible
        // but cannot be edited yet.
        EXPECT_FALSE(Child<QDateEdit>(&d, "dpExpire")->isEnabled());
        EXPECT_FALSE(Child<QSpinBox>(&d, "edInterval")->isEnabled());
        EXPECT_FALSE(Child<QSpinBox>(&d, "edLimit")->isEnabled());
    }

    TAdvancedSettings s;
    s.MinutesInterval = 90;
    s.MinutesLimit = 4320;
    const TAdvancedSettings before = s;
    WhenShown(QStringLiteral("AdvancedScheduleDialog"), [](QWidget* w) {
        auto* unit = Child<QComboBox>(w, "cbLimitUnit");
        unit->setCurrentIndex(1);
        // setCurrentIndex does not emit activated, which Qt keeps for a choice by the user, so the
        // signal is sent by hand.
        emit unit->activated(1);
        // The limit of 4320 minutes stood as 3 days. The new unit brings the start value 6 and
        // does not convert the old number.
        EXPECT_EQ(Child<QSpinBox>(w, "edLimit")->value(), 6);
        EXPECT_EQ(Child<QSpinBox>(w, "edLimit")->singleStep(), 1);
        EXPECT_EQ(Child<QSpinBox>(w, "edInterval")->value(), 90) << "the interval keeps its number";
        // One more change for Cancel to throw away; RepeatTask is checked to be still false
        // afterwards.
        Child<QCheckBox>(w, "cbRepeat")->setChecked(true);
        Child<QPushButton>(w, "CancelBtn")->click();
    });
    EXPECT_FALSE(EditAdvancedSchedule(nullptr, s, EncodeDate(2024, 5, 10)));
    EXPECT_EQ(s.MinutesLimit, before.MinutesLimit);
    EXPECT_FALSE(s.RepeatTask);

    WhenShown(QStringLiteral("AdvancedScheduleDialog"), [](QWidget* w) {
        Child<QCheckBox>(w, "cbExpire")->setChecked(true);
        Child<QDateEdit>(w, "dpExpire")->setDate(QDate(2024, 7, 1));
        // The 42 seconds are there to be dropped: the end date is expected as 08:15:00.
        Child<QTimeEdit>(w, "dtExpire")->setTime(QTime(8, 15, 42));
        Child<QCheckBox>(w, "cbReRun")->setChecked(true);
        Child<QPushButton>(w, "OKBtn")->click();
    });
    ASSERT_TRUE(EditAdvancedSchedule(nullptr, s, EncodeDate(2024, 5, 10)));
    EXPECT_TRUE(s.UseEndDate);
    EXPECT_EQ(FormatDateTime(QStringLiteral("yyyy-mm-dd hh:nn:ss"), s.EndDate), QStringLiteral("2024-07-01 08:15:00"));
    EXPECT_TRUE(s.ReRun);
}

TEST(ErrorActionDialog, ShowsTheMaskAndChangesItOnlyOnOk)
{
    // 9 is 1 + 8, so of the boxes for 1, 2, 4, 8 and 16 the first and the fourth are ticked, which
    // reads as "x..x." below.
    int mask = 9;
    WhenShown(QStringLiteral("ErrorActionDialog"), [](QWidget* w) {
        EXPECT_EQ(Child<QGroupBox>(w, "gbSettings")->title(), QStringLiteral("No Shutdown on these errors"));
        QString ticked;
        for (const char* box : {"cbErr1", "cbErr2", "cbErr4", "cbErr8", "cbErr16"})
            ticked += Child<QCheckBox>(w, box)->isChecked() ? QLatin1Char('x') : QLatin1Char('.');
        EXPECT_EQ(ticked, QStringLiteral("x..x."));
        Child<QCheckBox>(w, "cbErr16")->setChecked(true);
        Child<QPushButton>(w, "CancelBtn")->click();
    });
    EXPECT_FALSE(EditErrorActions(nullptr, QPoint(-1, 5), QStringLiteral("Shutdown"), mask));
    // With the box for 16 ticked, OK would have given 25; Cancel leaves 9.
    EXPECT_EQ(mask, 9);

    WhenShown(QStringLiteral("ErrorActionDialog"), [](QWidget* w) {
        Child<QCheckBox>(w, "cbErr1")->setChecked(false);
        Child<QCheckBox>(w, "cbErr8")->setChecked(false);
        Child<QCheckBox>(w, "cbErr16")->setChecked(true);
        Child<QCheckBox>(w, "cbErr4")->setChecked(true);
        Child<QPushButton>(w, "OKBtn")->click();
    });
    EXPECT_TRUE(EditErrorActions(nullptr, QPoint(10, 10), QStringLiteral("Standby"), mask));
    // From 9 the bits 1 and 8 were cleared and 4 and 16 set: 4 + 16 = 20.
    EXPECT_EQ(mask, 20);
}

}  // namespace
}  // namespace corvasta::testing

namespace corvasta::testing {
namespace {

struct StarterCase {
    const char* what;
    bool lockScreen;
    const char* options;
    // May be empty, in which case the window is confirmed with the values it read; the loop tests
    // for this before calling, since calling an empty std::function throws.
    std::function<void(QWidget*)> change;
    const char* result;
};

// The starter's command line read into the window and built back: options
// it has no control for stay, a task with a blank is quoted, "/term" only
// with an end action, "/lockscreen" only where the option is offered.
TEST(ShortcutDialog, ReadsAndBuildsTheStartersCommandLine)
{
    // Short forms come back in full: "/s:h" as "/suspend:hibernate", and "MY TASK" in the spelling
    // of the task list. "/force" appears in the result even where the input lacks it. Choosing the
    // prompt replaces "/e:restart", and "/term" goes with it. In the last case "/lockscreen" is
    // dropped and "/logmode:x" becomes "/logmode:1".
    const StarterCase cases[] = {
        {"unchanged", true, "/force \"/ini:/home/a b/x.ini\" /end:shutdown /term", {},
         "/force \"/ini:/home/a b/x.ini\" /end:shutdown /term"},
        {"a task chosen", true, "/force /erractions:5",
         [](QWidget* w) { Child<QListWidget>(w, "lbConfigs")->item(1)->setSelected(true); },
         "\"my task\" /force /erractions:5"},
        {"tasks named in the options", true, "daily \"MY TASK\" /s:h", {}, "daily \"my task\" /force /suspend:hibernate"},
        {"terminate needs an end action", true, "/e:restart /term",
         [](QWidget* w) { Child<QRadioButton>(w, "rbActPrompt")->click(); }, "/force /prompt"},
        {"no lock screen where not offered", false, "/lockscreen /logmode:x", {}, "/force /logmode:1"},
    };
    for (const StarterCase& c : cases) {
        SCOPED_TRACE(c.what);
        QString name = QStringLiteral("Starter");
        QString options = QString::fromLatin1(c.options);
        WhenShown(QStringLiteral("ShortcutDialog"), [&c](QWidget* w) {
            EXPECT_EQ(w->windowTitle(), QStringLiteral("Edit Scheduled Task"));
            EXPECT_EQ(Child<QPushButton>(w, "OKBtn")->text(), QStringLiteral("Next"));
            // isVisible is true only while the window itself is on the screen, so this has to be
            // asked inside the handler.
            EXPECT_EQ(Child<QCheckBox>(w, "cbLockScreen")->isVisible(), c.lockScreen);
            if (c.change) c.change(w);
            Child<QLineEdit>(w, "edName")->setText(QStringLiteral("Renamed"));
            Child<QPushButton>(w, "OKBtn")->click();
        });
        ASSERT_TRUE(ExecuteShortcutDialog(nullptr, QStringLiteral("Edit Scheduled Task"), QStringLiteral("Name of task:"),
                                          c.lockScreen, QStringLiteral("daily,\"my task\""), name, options,
                                          QStringLiteral("Next")));
        EXPECT_EQ(options, QString::fromLatin1(c.result));
        EXPECT_EQ(name, QStringLiteral("Renamed"));
    }

    QString name = QStringLiteral("kept");
    QString options = QStringLiteral("/force");
    WhenShown(QStringLiteral("ShortcutDialog"), [](QWidget* w) {
        Child<QRadioButton>(w, "rbActLogoff")->click();
        Child<QPushButton>(w, "CancelBtn")->click();
    });
    // The handler has switched the end action to log-off before Cancel, so unchanged options show
    // that the choice was discarded.
    EXPECT_FALSE(ExecuteShortcutDialog(nullptr, QStringLiteral("x"), QStringLiteral("y"), true, QString(), name,
                                       options, QString()));
    EXPECT_EQ(name, QStringLiteral("kept"));
    EXPECT_EQ(options, QStringLiteral("/force"));
}

}  // namespace
}  // namespace corvasta::testing
