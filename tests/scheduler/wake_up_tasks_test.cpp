// The scheduled tasks that start on waking up: which of the registered
// tasks a wake-up starts, after their delays, once, and what the user is
// told where a start does not happen.
#include "scheduler/wake_up_tasks.h"

#include "foundation/date_format.h"
#include "scheduler/fake_runner.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTemporaryDir>

using namespace corvasta;
using corvasta::testing::FakeRunner;

namespace {

const TDateTime Clock = EncodeDateTime(2024, 5, 10, 9, 0, 0, 0);

TTriggerData WakeUp(uint32_t delay = 0)
{
    TTriggerData t;
    t.Type = ttEvent;
    t.Subscription = QString::fromLatin1(WakeUpQuery);
    t.Delay = delay;
    return t;
}

TTaskDefinitionData TaskWith(const QList<TTriggerData>& triggers)
{
    TTaskDefinitionData d;
    TActionData a;
    a.Path = QStringLiteral("\"/opt/corvasta/corvasta\"");
    a.Arguments = QStringLiteral("/home/ann/daily.buj /force");
    d.Actions << a;
    d.Triggers = triggers;
    return d;
}

class WakeUpTasksTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        runner = std::make_shared<FakeRunner>();
        ctx = std::make_shared<TTaskServiceContext>();
        ctx->Store = std::make_shared<TTaskStore>(dir.filePath(QStringLiteral("scheduler")));
        ctx->Runner = runner;
        ctx->Clock = [] { return Clock; };
    }

    void Store(const QString& name, const TTaskDefinitionData& task)
    {
        ASSERT_EQ(ctx->Store->Write(name, task), 0u);
    }

    TWakeUpServices Services()
    {
        TWakeUpServices s;
        s.Service = ctx;
        s.Note = [this](const QString& text) { notes << text; };
        return s;
    }

    static bool ProcessEventsUntil(const std::function<bool()>& condition, int ms = 5000)
    {
        const QDeadlineTimer deadline(ms);
        while (!condition() && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        return condition();
    }

    QTemporaryDir dir;
    std::shared_ptr<FakeRunner> runner;
    std::shared_ptr<TTaskServiceContext> ctx;
    QStringList notes;
};

}  // namespace

// Only enabled tasks with an enabled wake-up trigger in force start; by
// their delay, then by name.
TEST_F(WakeUpTasksTest, WhichTasksAWakeUpStartsAndInWhatOrder)
{
    TTriggerData daily;
    daily.Type = ttDaily;
    daily.DaysInterval = 1;
    daily.StartTime = EncodeDateTime(2024, 5, 1, 20, 30, 0, 0);
    TTriggerData logon;
    logon.Type = ttLogon;
    logon.LogonUserId = QStringLiteral("ann");
    TTriggerData otherEvent = WakeUp();
    otherEvent.Subscription = QStringLiteral("<QueryList><Query Id=\"0\" Path=\"Application\"/></QueryList>");
    TTriggerData off = WakeUp();
    off.Enabled = false;
    TTriggerData later = WakeUp();
    later.StartTime = Clock + 1;  // activated only tomorrow
    TTriggerData ended = WakeUp();
    ended.EndTime = Clock - 1;
    TTriggerData active = WakeUp(5);
    active.StartTime = Clock - 1;
    active.EndTime = Clock + 1;
    TTriggerData upperCase = WakeUp(5);
    upperCase.Subscription = upperCase.Subscription.toUpper();
    TTaskDefinitionData disabled = TaskWith({WakeUp()});
    disabled.Settings.Enabled = false;

    Store(QStringLiteral("a daily"), TaskWith({daily}));
    Store(QStringLiteral("b logon"), TaskWith({logon}));
    Store(QStringLiteral("c other event"), TaskWith({otherEvent}));
    Store(QStringLiteral("d trigger off"), TaskWith({off}));
    Store(QStringLiteral("e not yet"), TaskWith({later}));
    Store(QStringLiteral("f ended"), TaskWith({ended}));
    Store(QStringLiteral("g task off"), disabled);
    Store(QStringLiteral("h in force"), TaskWith({active}));
    Store(QStringLiteral("i delay 60"), TaskWith({WakeUp(60)}));
    Store(QStringLiteral("j upper case"), TaskWith({upperCase}));
    Store(QStringLiteral("k daily and wake"), TaskWith({daily, WakeUp(30), WakeUp(2)}));
    Store(QStringLiteral("l no delay"), TaskWith({WakeUp(0)}));

    QStringList problems;
    QStringList starts;
    for (const TWakeUpStart& s : WakeUpStarts(*ctx->Store, Clock, problems))
        starts << QStringLiteral("%1 after %2").arg(s.Name).arg(s.DelaySeconds);
    EXPECT_EQ(starts, (QStringList{QStringLiteral("l no delay after 0"), QStringLiteral("k daily and wake after 2"),
                                   QStringLiteral("h in force after 5"), QStringLiteral("j upper case after 5"),
                                   QStringLiteral("i delay 60 after 60")}));
    EXPECT_TRUE(problems.isEmpty()) << problems.join(QLatin1Char('\n')).toStdString();

    // A task file that cannot be read is told, and the others still start.
    QFile broken(ctx->Store->XmlPath(QStringLiteral("m broken")));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("<Task><Triggers>");
    broken.close();
    starts.clear();
    for (const TWakeUpStart& s : WakeUpStarts(*ctx->Store, Clock, problems)) starts << s.Name;
    EXPECT_EQ(starts.size(), 5);
    ASSERT_EQ(problems.size(), 1);
    EXPECT_TRUE(problems[0].contains(QStringLiteral("m broken"))) << problems[0].toStdString();
}

// Each task starts after its own delay, once per wake-up: a second resume
// signal without a sleep between starts nothing, the next wake-up starts
// them again, and a sleep drops the starts still waiting.
TEST_F(WakeUpTasksTest, AWakeUpStartsEachTaskOnceAfterItsDelay)
{
    Store(QStringLiteral("late"), TaskWith({WakeUp(1)}));
    Store(QStringLiteral("soon"), TaskWith({WakeUp(0)}));
    TWakeUpTasks tasks(Services());

    tasks.PrepareForSleep(false);
    EXPECT_EQ(runner->calls, QStringList{QStringLiteral("run soon")});
    EXPECT_EQ(tasks.Waiting(), QStringList{QStringLiteral("late")});
    tasks.PrepareForSleep(false);
    ASSERT_TRUE(ProcessEventsUntil([&] { return runner->calls.size() == 2; }));
    EXPECT_EQ(runner->calls, (QStringList{QStringLiteral("run soon"), QStringLiteral("run late")}));
    EXPECT_EQ(notes.size(), 2);
    EXPECT_TRUE(notes.value(1).contains(QStringLiteral("\"late\" started"))) << notes.value(1).toStdString();

    runner->calls.clear();
    tasks.PrepareForSleep(true);
    tasks.PrepareForSleep(false);
    EXPECT_EQ(runner->calls, QStringList{QStringLiteral("run soon")});
    // Asleep again before "late" is due: it waits for the next wake-up.
    tasks.PrepareForSleep(true);
    EXPECT_TRUE(tasks.Waiting().isEmpty());
    QCoreApplication::processEvents(QEventLoop::AllEvents, 1500);
    EXPECT_EQ(runner->calls, QStringList{QStringLiteral("run soon")});
}

// Where a wake-up does not start a task that is due, the user is told why;
// a task changed or deleted while its delay ran is taken as it is now.
TEST_F(WakeUpTasksTest, AStartThatDoesNotHappenIsToldAndWhatChangedCounts)
{
    struct Case {
        const char* what;
        std::function<void(FakeRunner&)> arrange;
        QStringList calls;
        QString note;  // part of the one note; empty: none
    };
    const QList<Case> cases{
        {"still running", [](FakeRunner& r) { r.state.Running = true; }, {}, QStringLiteral("still running")},
        {"runner refuses",
         [](FakeRunner& r) { r.refuse = 0x80041315; },
         {QStringLiteral("run wake")},
         QStringLiteral("could not be started on waking up: refused by the runner")},
        {"running not known", [](FakeRunner& r) { r.state = {}; }, {QStringLiteral("run wake")},
         QStringLiteral("started on waking up")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        runner = std::make_shared<FakeRunner>();
        ctx->Runner = runner;
        notes.clear();
        Store(QStringLiteral("wake"), TaskWith({WakeUp()}));
        c.arrange(*runner);
        TWakeUpTasks tasks(Services());
        tasks.PrepareForSleep(false);
        EXPECT_EQ(runner->calls, c.calls);
        ASSERT_EQ(notes.size(), 1) << notes.join(QLatin1Char('\n')).toStdString();
        EXPECT_TRUE(notes[0].contains(c.note)) << notes[0].toStdString();
    }

    // Disabled or deleted during the delay: nothing starts.
    runner = std::make_shared<FakeRunner>();
    ctx->Runner = runner;
    TTaskDefinitionData disabled = TaskWith({WakeUp(2)});
    Store(QStringLiteral("wake"), disabled);
    Store(QStringLiteral("gone"), TaskWith({WakeUp(2)}));
    TWakeUpTasks tasks(Services());
    tasks.PrepareForSleep(false);
    EXPECT_EQ(tasks.Waiting(), (QStringList{QStringLiteral("gone"), QStringLiteral("wake")}));
    disabled.Settings.Enabled = false;
    Store(QStringLiteral("wake"), disabled);
    ASSERT_EQ(ctx->Store->Remove(QStringLiteral("gone")), 0u);
    ASSERT_TRUE(ProcessEventsUntil([&] { return tasks.Waiting().isEmpty(); }));
    EXPECT_TRUE(runner->calls.isEmpty()) << runner->calls.join(QLatin1Char(',')).toStdString();

    // A program that does not serve the wake-ups (another one does) starts nothing.
    TWakeUpServices other = Services();
    other.Serves = [] { return false; };
    TWakeUpTasks second(other);
    Store(QStringLiteral("wake"), TaskWith({WakeUp()}));
    second.PrepareForSleep(false);
    EXPECT_TRUE(runner->calls.isEmpty());
    EXPECT_TRUE(second.Waiting().isEmpty());
}
