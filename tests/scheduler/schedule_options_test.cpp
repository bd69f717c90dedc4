/*
 * Checks the value conversions behind the advanced schedule settings and the reading and writing
 * of shortcut command lines. The first two tests turn stored minutes into a number with a unit and
 * work out expiry times. The others parse switches into TShortcutOptions and build text from it
 * again, which gives a normalized form and not a copy of the input.
 */
#include "scheduler/advanced_settings.h"
#include "scheduler/shortcut_options.h"

#include "foundation/date_format.h"

#include <gtest/gtest.h>

using namespace corvasta;

TEST(AdvancedSettingsTest, UnitsOnLoad)
{
    const struct {
        int32_t minutes;
        TTimeUnit unit;
        int value;
    } repetition[] = {{90, tuMinutes, 90}, {120, tuHours, 2}, {60, tuHours, 1}, {1439, tuMinutes, 1439}},
      limit[] = {{4320, tuDays, 3},     {1500, tuHours, 25},   {30, tuMinutes, 30},
                 {20160, tuDays, 14},   {0, tuDays, 1},        {10081, tuDays, 7}};
    // Hours are used only when they come out whole: 120 minutes become 2 hours, but 90 stay 90
    // minutes.
    for (const auto& c : repetition) {
        const TUnitValue v = RepetitionUnitValue(c.minutes);
        EXPECT_EQ(v.Unit, c.unit) << c.minutes;
        EXPECT_EQ(v.Value, c.value) << c.minutes;
    }
    // 1500 minutes are 25 whole hours but no whole number of days, so hours are kept. A stored 0
    // shows as one day, and 10081 loses its odd minute and shows as 7 days, so loading a limit is
    // not always reversible.
    for (const auto& c : limit) {
        const TUnitValue v = LimitUnitValue(c.minutes);
        EXPECT_EQ(v.Unit, c.unit) << c.minutes;
        EXPECT_EQ(v.Value, c.value) << c.minutes;
    }
    const TUnitValue hours = LimitUnitReset(tuHours);
    EXPECT_EQ(hours.Value, 6);
    EXPECT_EQ(hours.Step, 1);
    EXPECT_EQ(UnitValueMinutes(LimitUnitReset(tuDays)), 3 * 1440);
    EXPECT_EQ(RepetitionUnitReset(tuMinutes).Value, 30);
}

TEST(AdvancedSettingsTest, ExpiryProposalAndWholeMinutes)
{
    // The expiry is set to noon and the distance follows the length of the starting year: 365 days
    // from 1 March 2023 give 29 February 2024, 366 days from 1 March 2024 give 2 March 2025.
    EXPECT_EQ(ProposedExpiry(EncodeDateTime(2023, 3, 1, 9, 0, 0, 0)), EncodeDateTime(2024, 2, 29, 12, 0, 0, 0));
    EXPECT_EQ(ProposedExpiry(EncodeDateTime(2024, 3, 1, 9, 0, 0, 0)), EncodeDateTime(2025, 3, 2, 12, 0, 0, 0));
    // Seconds are cut off, not rounded: 08:14:40 becomes 08:14:00.
    EXPECT_EQ(ExpiryFromPickers(EncodeDate(2024, 5, 1), EncodeTime(8, 14, 40, 0)), EncodeDateTime(2024, 5, 1, 8, 14, 0, 0));
}

TEST(ShortcutOptionsTest, ParseAndBuildBack)
{
    TShortcutOptions o;
    // The known task names have to be in place before parsing; "my week" is matched against them
    // regardless of case and taken over in the stored spelling.
    o.Tasks = {QStringLiteral("Daily"), QStringLiteral("My Week")};
    ParseShortcutOptions(QStringLiteral("\"my week\" /force \"/ini:/home/me/a b.ini\" /end:shutdown /term /nothing"), o);
    EXPECT_EQ(o.IniFile, QStringLiteral("/home/me/a b.ini"));
    EXPECT_EQ(o.Action, 5);
    EXPECT_TRUE(o.Terminate);
    EXPECT_EQ(o.Selected, QStringList{QStringLiteral("My Week")});
    // The unknown switch is gone, and a switch with a blank in its value is quoted as a whole. The
    // selected tasks appear only in the full command line checked next.
    EXPECT_EQ(BuildShortcutOptions(o), QStringLiteral("/force \"/ini:/home/me/a b.ini\" /end:shutdown /term"));
    EXPECT_EQ(ShortcutCommandLine(o), QStringLiteral("\"My Week\" /force \"/ini:/home/me/a b.ini\" /end:shutdown /term"));

    const struct {
        const char* text;
        int action, actErr;
        bool log, lock;
    } cases[] = {
        {"/suspend:h", 3, 0, false, false},
        {"/e:restart", 6, 0, false, false},
        {"/erractions:x /logmode:abc", 0, 0, true, false},
        {"/erractions:12 /logmode:0 /lockscreen /p", 1, 12, false, true},
    };
    // A fresh object per row keeps switches from carrying over. Unreadable numbers differ by
    // switch: "/erractions:x" gives 0, while "/logmode:abc" turns the log on and only the 0 in the
    // last row leaves it off.
    for (const auto& c : cases) {
        TShortcutOptions p;
        ParseShortcutOptions(QString::fromLatin1(c.text), p);
        EXPECT_EQ(p.Action, c.action) << c.text;
        EXPECT_EQ(p.ActErr, c.actErr) << c.text;
        EXPECT_EQ(p.WriteLog, c.log) << c.text;
        EXPECT_EQ(p.LockScreen, c.lock) << c.text;
    }
    TShortcutOptions hidden;
    // With the lock option not visible its switch is ignored, although the same switch is accepted
    // in the table above.
    hidden.LockScreenVisible = false;
    ParseShortcutOptions(QStringLiteral("/lockscreen"), hidden);
    EXPECT_FALSE(hidden.LockScreen);
    // The terminate option belongs to the end actions only.
    TShortcutOptions standby;
    standby.Action = 2;
    standby.Terminate = true;
    EXPECT_EQ(BuildShortcutOptions(standby), QStringLiteral("/force /suspend:standby"));
}
