/*
 * Checks the text of the systemd units made from a task, first against golden files and then
 * against systemd's own tools. The trigger samples from KindCases feed both the golden comparison
 * and the verify run. In between, the tests pin how arguments are split and escaped and how paths
 * in units and arguments follow a moved folder. The last test computes starts in two independent
 * ways, by systemd-analyze from the OnCalendar expressions and by NextTriggerRun from the trigger,
 * and compares them as text.
 */
#include "scheduler/systemd_units.h"
#include "scheduler/schedule_evaluator.h"
#include "scheduler/task_folder_follow.h"

#include "foundation/date_format.h"
#include "support/external_tool.h"
#include "support/file_fixtures.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <set>
#include "support/build_paths.h"

using namespace corvasta;
using corvasta::testing::ScopedTimeZone;

namespace {

TDateTime At(int y, int m, int d, int h = 0, int n = 0, int s = 0)
{
    return EncodeDateTime(y, m, d, h, n, s, 0);
}

// Fields not named here keep their defaults; the samples add what their kind of trigger needs.
TTriggerData Trigger(TTaskTriggerType type, TDateTime start)
{
    TTriggerData t;
    t.Type = type;
    t.StartTime = start;
    return t;
}

// The arguments hold what is hard to carry into a unit: quoted blanks, two blanks in a row, and a
// "%" and a "$" that systemd would expand unless they are doubled.
TTaskDefinitionData Task(const TTriggerData& t)
{
    TTaskDefinitionData d;
    d.Settings.DisallowOnBatteries = false;
    d.Settings.ExecutionTimeLimit = 0;
    TActionData a;
    a.Path = QStringLiteral("\"/opt/corvasta/corvasta\"");
    a.Arguments = QStringLiteral("\"/home/ann/my tasks/daily.buj\"  /force /startapp:scheduler /hide /prompt:delay "
                                 "/wait:3 \"/ini:/home/ann/100% $HOME.ini\"");
    a.WorkingDirectory = QStringLiteral("/home/ann");
    d.Actions << a;
    d.Triggers << t;
    return d;
}

// The units each trigger must give, kept by hand from the triggers above
// (months and weekdays read off their bits, the gate left to thin out the
// intervals a calendar cannot say): never written by the code they check.
QString Golden(const QString& name)
{
    // A missing file gives a text that no unit equals, so the comparison fails and shows the
    // reason.
    QFile f((corvasta::testing::SourceDir() + QStringLiteral("/tests/scheduler/golden/")) + name);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QStringLiteral("<missing golden file>");
}

// The name serves three times: as the stem of the golden files, as the end of the task name and as
// the label of a failure.
struct KindCase {
    const char* name;
    TTriggerData trigger;
};

std::vector<KindCase> KindCases()
{
    TTriggerData once = Trigger(ttTime, At(2024, 3, 31, 2, 30));
    // Delays, intervals and durations are in seconds: here half an hour, below an hourly
    // repetition over three hours.
    once.RandomDelay = 1800;
    TTriggerData daily = Trigger(ttDaily, At(2024, 1, 30, 6, 15));
    daily.DaysInterval = 3;
    daily.Interval = 3600;
    daily.Duration = 3 * 3600;
    TTriggerData weekly = Trigger(ttWeekly, At(2024, 2, 26, 7, 0));
    // Bit 0 is Sunday, so 0x22, with bits 1 and 5, means Monday and Friday. The start, 26 February
    // 2024, is itself a Monday.
    weekly.DaysOfWeek = 0x22;
    weekly.WeeksInterval = 2;
    TTriggerData monthly = Trigger(ttMonthly, At(2024, 1, 1, 1, 0));
    // Bit 0 is the 1st and bit 14 the 15th; the top bit stands for the last day of the month,
    // whatever its number.
    monthly.DaysOfMonth = 1u | (1u << 14) | 0x80000000u;
    // Bit 0 is January, so bits 4 to 7 mean May to August.
    monthly.MonthsOfYear = 0x0F0;
    TTriggerData dow = Trigger(ttMonthlyDow, At(2024, 1, 1, 3, 0));
    // Bit 1 is the second week and bit 4 the last one. With the weekday mask 1 this gives the
    // second and the last Sunday of every month.
    dow.WeeksOfMonth = 0x12;
    dow.DaysOfWeek = 1;
    dow.MonthsOfYear = 0xFFF;
    TTriggerData logon = Trigger(ttLogon, 0);
    logon.LogonUserId = QStringLiteral("ann");
    logon.Delay = 300;
    TTriggerData wake = Trigger(ttEvent, 0);
    wake.Subscription = QString::fromLatin1(WakeUpQuery);
    return {{"time", once},       {"daily", daily}, {"weekly", weekly}, {"monthly", monthly},
            {"monthlydow", dow},  {"logon", logon}, {"wakeup", wake}};
}

// The next `count` elapses of an OnCalendar expression after base, as the
// service manager computes them in the current time zone.
std::vector<std::string> AnalyzeCalendar(const QString& expr, TDateTime base, int count)
{
    QProcess p;
    // The base time is passed as local time without a zone, in the form that Text gives the
    // results.
    p.start(QStringLiteral("systemd-analyze"),
            {QStringLiteral("calendar"), QStringLiteral("--iterations=%1").arg(count),
             QStringLiteral("--base-time=") + FormatDateTime(QStringLiteral("yyyy-mm-dd hh:nn:ss"), base), expr});
    p.waitForFinished(20000);
    std::vector<std::string> times;
    for (const QString& line : QString::fromUtf8(p.readAllStandardOutput()).split(QLatin1Char('\n'))) {
        const QString l = line.trimmed();
        // The first elapse and the later ones stand under different labels. Other lines, such as
        // the normalized form or the time in UTC, are passed over.
        if (!l.startsWith(QStringLiteral("Next elapse:")) && !l.startsWith(QStringLiteral("Iter. #"))) continue;
        // Cuts at the first colon and keeps those in the time: "Next elapse: Wed 2024-03-20
        // 02:30:00 CET" leaves weekday, date, time and zone, of which date and time are kept.
        const QStringList parts = l.section(QLatin1Char(':'), 1).trimmed().split(QLatin1Char(' '));
        if (parts.size() >= 3) times.push_back((parts[1] + QLatin1Char(' ') + parts[2]).toStdString());
    }
    return times;
}

// Fixed width with the largest unit first, so comparing the strings orders them by time. The
// calendar test relies on this for its set and its horizon.
std::string Text(TDateTime v)
{
    return FormatDateTime(QStringLiteral("yyyy-mm-dd hh:nn:ss"), v).toStdString();
}

}  // namespace

TEST(SystemdUnitsTest, GoldenUnitsPerTriggerKind)
{
    for (const KindCase& c : KindCases()) {
        const QString name = QStringLiteral("Backup-") + QString::fromLatin1(c.name);
        TTaskDefinitionData task = Task(c.trigger);
        // Set for the daily sample alone, so its golden timer is the one that shows this setting.
        task.Settings.StartWhenAvailable = c.trigger.Type == ttDaily;
        const TUnitFiles u = MakeTaskUnits(name, task, QStringLiteral("/opt/corvasta/corvasta"));
        const QString kind = QString::fromLatin1(c.name);
        EXPECT_EQ(u.Service, Golden(kind + QStringLiteral(".service"))) << c.name;
        if (c.trigger.Type == ttEvent) EXPECT_TRUE(u.Timer.isEmpty());  // served by the running program
        else EXPECT_EQ(u.Timer, Golden(kind + QStringLiteral(".timer"))) << c.name;
    }
}

TEST(SystemdUnitsTest, ArgumentsSplitAsTheProgramReadsThem)
{
    // Blanks outside quotes separate arguments, however many there are. An empty pair of quotes
    // still counts as an argument, and quotes may hold a whole option with its value.
    EXPECT_EQ(SplitActionArguments(QStringLiteral("\"/a b/x.buj\"  /force \"/ini:/c d.ini\" \"\" -hide")),
              (QStringList{QStringLiteral("/a b/x.buj"), QStringLiteral("/force"), QStringLiteral("/ini:/c d.ini"),
                           QString(), QStringLiteral("-hide")}));
    // Inside quotes a doubled quote stands for one quote character.
    EXPECT_EQ(SplitActionArguments(QStringLiteral("\"say \"\"hi\"\"\"")), QStringList{QStringLiteral("say \"hi\"")});
    // Quotes and backslashes get a backslash, as systemd unescapes quoted text. "%" and "$" are
    // doubled, since systemd would otherwise read them as a specifier and a variable.
    EXPECT_EQ(EscapeExecArgument(QStringLiteral("a\\b \"c\" 100% $HOME")),
              QStringLiteral("\"a\\\\b \\\"c\\\" 100%% $$HOME\""));
    // Escaping works on UTF-8 bytes, so the one letter "ä" becomes the two escapes \xc3 and \xa4.
    EXPECT_EQ(TaskUnitBaseName(QStringLiteral("Backup-my week/ä")),
              QStringLiteral("corvasta-task-Backup\\x2dmy\\x20week\\x2f\\xc3\\xa4"));
}

// A task folder moved: the paths in it or below it in a unit and in the
// stored arguments name the new folder, read back as the program wrote them
// (blanks, quotes, "%" and "$" in the name); the same text in other
// arguments, a longer folder name, and options stay.
TEST(SystemdUnitsTest, PathsBelowAMovedFolderFollowItAndNothingElse)
{
    const QString from = QStringLiteral("/home/ann/my \"100%\" $tasks");
    const QString to = QStringLiteral("/home/ann/.local/share/corvasta");
    // A null string means "leave this path alone". The slash is part of the comparison, so the
    // sibling folder whose name goes on with "-2" is not taken for a path inside the old one.
    const auto rename = [&](const QString& path) {
        if (path == from) return to;
        return path.startsWith(from + QLatin1Char('/')) ? to + path.mid(from.size()) : QString();
    };
    // Both texts go in with one call of arg, so a "%" in a folder name is never taken for a place
    // marker.
    const auto arguments = [](const QString& folder, const QString& other) {
        return QStringLiteral("\"%1/daily.buj\" \"%2-2/x.buj\"  /force \"/ini:%2/a.ini\" /hide").arg(folder, other);
    };
    TTaskDefinitionData before = Task(Trigger(ttDaily, At(2024, 1, 30, 6, 15)));
    // The stored arguments write a quote inside quotes as two, so the folder's own quotes are
    // doubled first.
    before.Actions[0].Arguments = arguments(QString(from).replace(QLatin1Char('"'), QStringLiteral("\"\"")),
                                            QString(from).replace(QLatin1Char('"'), QStringLiteral("\"\"")));
    // In a unit file a backslash at the end of a line joins it to the next. This path shows that
    // such an ending survives both the writing and the renaming.
    before.Actions[0].WorkingDirectory = from + QStringLiteral("/sub\\");
    TTaskDefinitionData after = before;
    // Of the three places that name the old folder, the first alone changes: the second is the
    // longer name, the third begins with "/ini:" and is therefore an option, not a path.
    after.Actions[0].Arguments = arguments(to, QString(from).replace(QLatin1Char('"'), QStringLiteral("\"\"")));
    after.Actions[0].WorkingDirectory = to + QStringLiteral("/sub\\");

    // Compared after splitting, because the new folder needs no quotes and the renamed text may be
    // quoted differently.
    EXPECT_EQ(SplitActionArguments(ArgumentsWithPathsRenamed(before.Actions[0].Arguments, rename)),
              SplitActionArguments(after.Actions[0].Arguments));
    // Makes sure that the longer name was really read as a path with its quotes and signs, and was
    // not left alone for being misread.
    EXPECT_EQ(SplitActionArguments(before.Actions[0].Arguments).value(1), from + QStringLiteral("-2/x.buj"));
    const QString name = QStringLiteral("Backup-daily");
    const TUnitFiles old = MakeTaskUnits(name, before, QStringLiteral("/opt/corvasta/corvasta"));
    // The renamed unit must equal the one made afresh from the moved definition.
    EXPECT_EQ(UnitWithPathsRenamed(old.Service, rename),
              MakeTaskUnits(name, after, QStringLiteral("/opt/corvasta/corvasta")).Service);
    // When nothing is renamed the text must come back unchanged, character for character,
    // including its quoting and double blanks.
    EXPECT_EQ(UnitWithPathsRenamed(old.Service, [](const QString&) { return QString(); }), old.Service);
    EXPECT_EQ(ArgumentsWithPathsRenamed(before.Actions[0].Arguments, [](const QString&) { return QString(); }),
              before.Actions[0].Arguments);
}

TEST(SystemdUnitsTest, UnitsPassTheManagersOwnCheck)
{
    CORVASTA_REQUIRE_TOOL("systemd-analyze");
    const QString analyze = QStandardPaths::findExecutable(QStringLiteral("systemd-analyze"));
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString program = QStringLiteral("/bin/true");
    for (const KindCase& c : KindCases()) {
        const QString name = QStringLiteral("check-") + QString::fromLatin1(c.name);
        TTaskDefinitionData task = Task(c.trigger);
        // Every setting a timer can carry, the manager's own check reads too.
        task.Settings.StartWhenAvailable = true;
        task.Settings.WakeToRun = true;
        const TUnitFiles u = MakeTaskUnits(name, task, program);
        if (!u.Timer.isEmpty()) {
            EXPECT_TRUE(u.Timer.contains(QStringLiteral("\nWakeSystem=true\n"))) << c.name;
        }
        const QString base = dir.filePath(TaskUnitBaseName(name));
        QStringList files;
        // The event trigger has no timer, so its empty text writes no file.
        for (const auto& [suffix, text] : {std::pair{".service", u.Service}, std::pair{".timer", u.Timer}}) {
            if (text.isEmpty()) continue;
            // Closed at the end of each round, which puts the text on disk before systemd-analyze
            // reads it.
            QFile f(base + QLatin1String(suffix));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            // The check needs the started program to exist.
            f.write(QString(text).replace(QStringLiteral("\"/opt/corvasta/corvasta\""), QStringLiteral("\"/bin/true\"")).toUtf8());
            files << f.fileName();
        }
        // The warnings searched below go to standard error, so both channels are read as one.
        QProcess p;
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(analyze, QStringList{QStringLiteral("verify"), QStringLiteral("--man=no")} + files);
        ASSERT_TRUE(p.waitForFinished(30000));
        const QString out = QString::fromUtf8(p.readAll());
        // Unknown keys are only warned about; they must not be there either.
        EXPECT_EQ(p.exitCode(), 0) << c.name << ": " << out.toStdString();
        EXPECT_FALSE(out.contains(QStringLiteral("Unknown key")) || out.contains(QStringLiteral("ignoring")))
            << c.name << ": " << out.toStdString();
    }
}

// The calendar expressions fire at least at every start the evaluator
// names; where they can say the schedule exactly, at no other time.
TEST(SystemdUnitsTest, CalendarAgreesWithTheEvaluator)
{
    CORVASTA_REQUIRE_TOOL("systemd-analyze");
    // The samples rest on the clock changes of this zone: forward on 31 March 2024, back on 27
    // October 2024.
    ScopedTimeZone berlin("Europe/Berlin");
    TTriggerData spring = Trigger(ttDaily, At(2024, 3, 20, 2, 30));  // 31 March has no 02:30
    spring.DaysInterval = 1;
    TTriggerData autumn = spring;  // 27 October has two
    autumn.StartTime = At(2024, 10, 15, 2, 30);
    TTriggerData every3 = Trigger(ttDaily, At(2024, 1, 30, 6, 15));
    every3.DaysInterval = 3;
    TTriggerData weekly = Trigger(ttWeekly, At(2024, 2, 26, 7, 0));
    weekly.DaysOfWeek = 0x22;
    TTriggerData weekly2 = weekly;
    weekly2.WeeksInterval = 2;
    TTriggerData monthly = Trigger(ttMonthly, At(2024, 1, 1, 1, 0));
    monthly.DaysOfMonth = (1u << 28) | (1u << 30) | 0x80000000u;  // 29th, 31st, last
    monthly.MonthsOfYear = 0xFFF;
    // Starts in a year without a 29 February, so the first run is in 2024 and the next ones follow
    // at leap years.
    TTriggerData leap = Trigger(ttMonthly, At(2023, 1, 1, 12, 0));
    leap.DaysOfMonth = 1u << 28;
    leap.MonthsOfYear = 2;
    TTriggerData lastSunday = Trigger(ttMonthlyDow, At(2024, 1, 1, 2, 30));  // the March one falls into the gap
    lastSunday.WeeksOfMonth = 0x10;
    lastSunday.DaysOfWeek = 1;
    lastSunday.MonthsOfYear = 0xFFF;
    TTriggerData firstThird = Trigger(ttMonthlyDow, At(2024, 1, 1, 9, 0));
    // First and third week, Monday to Friday (bits 1 to 5), in January and February.
    firstThird.WeeksOfMonth = 0x5;
    firstThird.DaysOfWeek = 0x3E;
    firstThird.MonthsOfYear = 0x3;
    TTriggerData repeat = Trigger(ttDaily, At(2024, 1, 1, 22, 0));
    repeat.DaysInterval = 1;
    repeat.Interval = 45 * 60;
    // From 22:00 every 45 minutes gives 22:45, 23:30, 00:15, 01:00 and 01:45, so half of the six
    // starts belong to the next calendar day.
    repeat.Duration = 4 * 3600;  // past midnight
    TTriggerData ended = weekly;
    // The expressions carry no end date, so the timer goes on firing after 1 April and the gate
    // has to hold it back.
    ended.EndTime = At(2024, 4, 1);
    TTriggerData once = Trigger(ttTime, At(2024, 10, 27, 2, 30));  // the hour that comes twice
    // With exact unset the timer may fire more often than the evaluator says, but it must still
    // not miss a start.
    const struct {
        const char* what;
        const TTriggerData& t;
        bool exact;
    } cases[] = {
        {"daily, spring", spring, true},   {"daily, autumn", autumn, true},           {"every 3 days", every3, false},   {"weekly", weekly, true},
        {"every 2 weeks", weekly2, false}, {"monthly", monthly, true},        {"29 February", leap, true},
        {"last Sunday", lastSunday, true}, {"1st and 3rd weekdays", firstThird, true},
        {"repetition", repeat, false},     {"end boundary", ended, false},   {"one time", once, true},
    };
    const int count = 40;
    for (const auto& c : cases) {
        // From just before the start: the timer does not know the start
        // boundary (the gate does).
        const TDateTime base = c.t.StartTime - 1.0 / 86400;
        // Merges the elapses of all expressions in order of time and drops duplicates, including
        // the two 02:30 of the October night, which have the same text.
        std::set<std::string> fired;
        for (const QString& expr : OnCalendarExpressions(c.t))
            for (const std::string& s : AnalyzeCalendar(expr, base, count)) fired.insert(s);
        ASSERT_FALSE(fired.empty()) << c.what;
        // Each expression lists just its own next 40 elapses, so the merged set is sure to be
        // complete for its first 40 entries only. Later ones could lack times from an expression
        // that had used up its list. A one-time trigger has fewer entries, and then the last one
        // is the horizon.
        const std::string horizon = *std::next(fired.begin(), std::min<size_t>(fired.size(), count) - 1);
        std::vector<std::string> expected;
        // Each start found is the base for the next search; a result of 0 means that no further
        // start follows.
        for (TDateTime v = NextTriggerRun(c.t, base); v > 0 && Text(v) <= horizon; v = NextTriggerRun(c.t, v))
            expected.push_back(Text(v));
        ASSERT_FALSE(expected.empty()) << c.what;
        for (const std::string& e : expected) EXPECT_TRUE(fired.count(e)) << c.what << ": timer misses " << e;
        if (c.exact) {
            std::vector<std::string> first(fired.begin(), std::next(fired.begin(), std::min<size_t>(fired.size(), count)));
            EXPECT_EQ(first, expected) << c.what;
        }
    }
}
