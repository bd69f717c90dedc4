// The time slot dialog, shown modally and answered as a user would.
#include "task/forms/time_slot_dialog.h"

#include "foundation/date_format.h"
#include "foundation/forms/gui_helpers.h"

#include <QDateTimeEdit>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

namespace corvasta::testing {
namespace {

// Opens the time slot dialog through SelectTimeSlot and checks the period it hands back. As the
// dialog is modal, the user's answer is registered with WhenShown first and runs while the call is
// waiting; it has to close the dialog with OK or Cancel. This helper fills every field that the
// checks compare, whatever the mode, so a test can tell whether values belonging to other modes
// survive. Times of day are fractions of a day, so 06:15 is 375 / 1440.
TTimePeriod Period(TTimeMode mode)
{
    TTimePeriod p;
    p.Mode = mode;
    p.TmRef = trCreate;
    p.Days = 30;
    p.Dat1 = EncodeDate(2024, 5, 10);
    p.Dat2 = EncodeDate(2024, 6, 20);
    p.DayTime = EncodeTime(6, 15, 0, 0);
    return p;
}

// Each mode opens with its button chosen and only its fields shown; OK
// gives the period back unchanged.
TEST(TimeSlotDialog, EachModeShowsItsFieldsAndComesBackUnchanged)
{
    const struct {
        TTimeMode mode;
        const char* button;
        const char* shown;  // of FromDate ToDate lbFrom lbTo reDays lbDays
        // FromDate serves two purposes: it holds a date in the modes that use one and a time of
        // day for tmToday. Its display format tells which of them it is set up for.
        const char* fromFormat;
    } cases[] = {
        {tmAll, "rbTmAll", "", "yyyy-MM-dd"},
        {tmNewer, "rbTmNewer", "FromDate", "yyyy-MM-dd"},
        {tmOlder, "rbTmOlder", "ToDate", "yyyy-MM-dd"},
        {tmSpan, "rbTmSpan", "FromDate ToDate lbFrom lbTo", "yyyy-MM-dd"},
        {tmToday, "rbTmToday", "FromDate", "HH:mm"},
        {tmLastDays, "rbTmLastDays", "reDays lbDays", "yyyy-MM-dd"},
        {tmPrevDays, "rbTmPrevDays", "reDays lbDays", "yyyy-MM-dd"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.button);
        QString shown;
        bool checked = false;
        QString format;
        // The mode's own button is not clicked here, so the visible fields come from how the
        // dialog opened.
        WhenShown(QStringLiteral("TimeSlotDialog"), [&](QWidget* d) {
            checked = Child<QRadioButton>(d, c.button)->isChecked();
            QStringList visible;
            for (const char* name : {"FromDate", "ToDate", "lbFrom", "lbTo", "reDays", "lbDays"})
                if (Child(d, name)->isVisible()) visible << QString::fromLatin1(name);
            shown = visible.join(QLatin1Char(' '));
            format = Child<QDateTimeEdit>(d, "FromDate")->displayFormat();
            Child<QPushButton>(d, "OK")->click();
        });
        TTimePeriod p = Period(c.mode);
        // SelectTimeSlot writes into p, so the comparison needs a copy taken beforehand.
        const TTimePeriod before = p;
        EXPECT_TRUE(SelectTimeSlot(p));
        EXPECT_TRUE(checked);
        EXPECT_EQ(shown, QString::fromLatin1(c.shown));
        EXPECT_EQ(format, QString::fromLatin1(c.fromFormat));
        EXPECT_EQ(p.Mode, before.Mode);
        EXPECT_EQ(p.TmRef, trCreate);
        // Checked for every mode, also where reDays is hidden: a field that is not shown must not
        // reset its value.
        EXPECT_EQ(p.Days, 30);
        EXPECT_DOUBLE_EQ(p.Dat1, before.Dat1);
        EXPECT_DOUBLE_EQ(p.Dat2, before.Dat2);
        // Compared with a tolerance, unlike the whole-day dates above, because the fraction of a
        // day may pass through hours and minutes and back.
        EXPECT_NEAR(p.DayTime, before.DayTime, 1e-9);
    }
}

TEST(TimeSlotDialog, AnOpenPeriodStartsAtAllAndCancelTurnsItOff)
{
    bool allChosen = false;
    WhenShown(QStringLiteral("TimeSlotDialog"), [&](QWidget* d) {
        allChosen = Child<QRadioButton>(d, "rbTmAll")->isChecked();
        // The mode and the number of days are changed before Cancel so that a leak would show:
        // Days must still be 30 afterwards, not 5.
        Child<QRadioButton>(d, "rbTmLastDays")->click();
        Child<QSpinBox>(d, "reDays")->setValue(5);
        Child<QPushButton>(d, "Cancel")->click();
    });
    TTimePeriod p = Period(tmPrompt);
    EXPECT_FALSE(SelectTimeSlot(p));
    EXPECT_TRUE(allChosen);
    // Built anew from the same values instead of copied from p, which the call has already changed
    // by now.
    TTimePeriod expected = Period(tmPrompt);
    expected.Mode = tmOff;
    EXPECT_EQ(p, expected) << "Cancel changes nothing but the mode";
}

TEST(TimeSlotDialog, ThePeriodStaysOrderedAndTodayTakesItsMinutes)
{
    // "to" moved before "from" takes "from" along.
    WhenShown(QStringLiteral("TimeSlotDialog"), [&](QWidget* d) {
        // The period opens as 10 May to 20 June, so 1 May lies before its start and both ends must
        // become 1 May.
        Child<QDateTimeEdit>(d, "ToDate")->setDate(QDate(2024, 5, 1));
        Child<QPushButton>(d, "OK")->click();
    });
    TTimePeriod span = Period(tmSpan);
    ASSERT_TRUE(SelectTimeSlot(span));
    EXPECT_DOUBLE_EQ(span.Dat1, EncodeDate(2024, 5, 1));
    EXPECT_DOUBLE_EQ(span.Dat2, EncodeDate(2024, 5, 1));

    // "from" moved past "to" takes "to" along.
    WhenShown(QStringLiteral("TimeSlotDialog"), [&](QWidget* d) {
        // 4 July lies after the end on 20 June, so this pushes the other end forward.
        Child<QDateTimeEdit>(d, "FromDate")->setDate(QDate(2024, 7, 4));
        Child<QPushButton>(d, "OK")->click();
    });
    // Rebuilt because the first round left both dates at 1 May; from there the move would not
    // start from the original span.
    span = Period(tmSpan);
    ASSERT_TRUE(SelectTimeSlot(span));
    EXPECT_DOUBLE_EQ(span.Dat1, EncodeDate(2024, 7, 4));
    EXPECT_DOUBLE_EQ(span.Dat2, EncodeDate(2024, 7, 4));

    WhenShown(QStringLiteral("TimeSlotDialog"), [&](QWidget* d) {
        // The mode has to be chosen before the time is set, since this click turns FromDate from a
        // date field into a time field.
        Child<QRadioButton>(d, "rbTmToday")->click();
        Child<QDateTimeEdit>(d, "FromDate")->setTime(QTime(14, 30));
        Child<QPushButton>(d, "OK")->click();
    });
    TTimePeriod today = Period(tmAll);
    ASSERT_TRUE(SelectTimeSlot(today));
    EXPECT_EQ(today.Mode, tmToday);
    // 14:30 is 14 * 60 + 30 = 870 minutes of the day's 1440.
    EXPECT_NEAR(today.DayTime, 870.0 / 1440.0, 1e-12);

    // After the time of day, the picker takes any date again.
    WhenShown(QStringLiteral("TimeSlotDialog"), [&](QWidget* d) {
        // Opened on tmToday, the field starts out showing a time; this click has to bring the date
        // back before one is set.
        Child<QRadioButton>(d, "rbTmNewer")->click();
        Child<QDateTimeEdit>(d, "FromDate")->setDate(QDate(2024, 7, 4));
        Child<QPushButton>(d, "OK")->click();
    });
    TTimePeriod since = Period(tmToday);
    ASSERT_TRUE(SelectTimeSlot(since));
    EXPECT_EQ(since.Mode, tmNewer);
    EXPECT_DOUBLE_EQ(since.Dat1, EncodeDate(2024, 7, 4));
}

// Digits typed into the time of day after a click into it set it, whether
// the field was just switched to the time or opened on it.
TEST(TimeSlotDialog, ATypedTimeOfDayIsTheOneKept)
{
    for (const TTimeMode opened : {tmAll, tmToday}) {
        SCOPED_TRACE(int(opened));
        WhenShown(QStringLiteral("TimeSlotDialog"), [](QWidget* d) {
            // The window must be active for the click to give the field the focus and for the keys
            // to reach it.
            ASSERT_TRUE(ShowActive(d));
            Child<QRadioButton>(d, "rbTmToday")->click();
            auto* field = Child<QDateTimeEdit>(d, "FromDate");
            // Where a click lands: on the text part, before the hours.
            auto* text = field->findChild<QLineEdit*>();
            ASSERT_TRUE(text);
            QTest::mouseClick(text, Qt::LeftButton, {}, QPoint(2, text->height() / 2));
            // Typing has to wait until the click has selected a section. Without a selection the
            // digits would meet a section that is already full and be refused.
            ASSERT_TRUE(QTest::qWaitFor([text] { return text->hasSelectedText(); }));
            // The line edit was clicked, but the focus belongs to the date-time field around it,
            // which is where the keys are sent.
            ASSERT_EQ(FocusIn(d), field);
            // The first two digits fill the hours and the field moves on to the minutes, giving
            // 08:12.
            QTest::keyClicks(field, QStringLiteral("0812"));
            Child<QPushButton>(d, "OK")->click();
        });
        TTimePeriod slot = Period(opened);
        ASSERT_TRUE(SelectTimeSlot(slot));
        EXPECT_EQ(slot.Mode, tmToday);
        // 8 * 60 + 12 = 492 minutes, clearly apart from the 375 minutes of the 06:15 the period
        // started with.
        EXPECT_NEAR(slot.DayTime, (8 * 60 + 12) / 1440.0, 1e-12);
    }
}

}  // namespace
}  // namespace corvasta::testing
