/*
 * Checks which power or session requests the end of a batch start leads to, and what is logged,
 * shown and reported when a request fails or is left out. A recording power service takes the
 * place of the system, so no test really shuts anything down. The first tests drive TEndActions by
 * hand, with ApplyEndAction before EndProgram; the last one reaches the same decisions through
 * DispatchBackupStart, with parsed arguments and a scripted Runner. The countdown is tested apart
 * with an injected sleep, and once against the real clock.
 */
#include "app/end_actions.h"
#include "app/start_dispatcher.h"
#include "run/log_service.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

using namespace corvasta;

namespace {

// Records what it is asked; answers as told.
class FakePower : public TPowerService {
public:
    // The call is recorded before the answer is chosen, so a refused request counts as asked too.
    // The error text is set only when the reply is not Done.
    TSessionReply Request(TSessionRequest request, QString& error) override
    {
        // Indexed by the value of the request, so the names must stand in the order of
        // TSessionRequest. A request added or moved there without a change here would be recorded
        // under a wrong name or read past the array.
        static const char* const names[] = {"poweroff", "reboot", "logoff", "suspend", "hibernate", "lock"};
        calls << QString::fromLatin1(names[request]);
        if (reply != TSessionReply::Done) error = QStringLiteral("no logind here");
        return reply;
    }
    int ActiveSessionCount() override { return sessions; }

    QStringList calls;
    TSessionReply reply = TSessionReply::Done;
    // The idle cases read this: 0 lets the action through, while 1 and -1 (count unknown) both
    // hold it back.
    int sessions = 0;
};

// Sets only what the end action is decided by; the other options keep their defaults. The mask is
// no plain 1 << status: the cases below show 4 leaving the action out after status 3 but not after
// status 4, which takes 16.
TCommandLineOptions Options(TDownMode down, TSuspendMode suspend = smNone, uint32_t mask = 0)
{
    TCommandLineOptions o;
    o.LogOffMode = down;
    o.SuspendMode = suspend;
    o.NoActionOnError = mask;
    return o;
}

struct Outcome {
    QStringList calls;
    QStringList log;
};

// One batch start's end: the task list, the action the runs chose and the
// exit status they left, as the dispatcher hands them on.
Outcome EndOfStart(const TCommandLineOptions& o, const QString& tasks, TBuResult chosen, int exitStatus,
                   FakePower& power)
{
    Outcome out;
    TEndActionHooks hooks;
    hooks.Log = [&out](const QString& line) { out.log << line.trimmed(); };
    TEndActions end(o, power, hooks);
    // The task list comes first because a "#" list changes whose choice counts, and that is asked
    // for right afterwards.
    end.BeginTaskList(tasks);
    // The choice of the runs is handed on only if allowed. EndProgram is called in both cases, so
    // an action left to the end of the program is still asked for.
    if (end.AllowAction()) end.ApplyEndAction(chosen, exitStatus);
    end.EndProgram(exitStatus);
    // Copied only after EndProgram, so that a restart or hybrid is included and an action asked
    // for twice would show as two calls.
    out.calls = power.calls;
    return out;
}

}  // namespace

TEST(EndActions, TheRunsPreselectTheActionOfTheCommandLine)
{
    // A down mode wins over a suspend mode: log off together with standby gives 2, not 3. With
    // allow false the code is 0 whatever the modes say.
    const struct {
        TDownMode down;
        TSuspendMode suspend;
        bool allow;
        int code;
    } cases[] = {
        {dmNone, smNone, true, 0},     {dmShutdown, smNone, true, 1}, {dmPowerOff, smNone, true, 1},
        {dmIdleOff, smNone, true, 1},  {dmLogOff, smNone, true, 2},   {dmNone, smStandby, true, 3},
        {dmNone, smHibernate, true, 4}, {dmShutdown, smNone, false, 0}, {dmLogOff, smStandby, true, 2},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ActionCode(c.down, c.suspend, c.allow), c.code) << int(c.down) << " " << int(c.suspend);
}

TEST(EndActions, WhatTheEndOfABatchStartAsksOfTheSystem)
{
    const QString one = QStringLiteral("daily.buj");
    // The chosen value is what the runs hand back, the status what they left. brError leaves the
    // action out even with status 0, and a status of 5 lets it through even under mask 31.
    const struct {
        const char* what;
        TCommandLineOptions options;
        QString tasks;
        TBuResult chosen;
        int exitStatus;
        int otherSessions;
        QStringList calls;
    } cases[] = {
        {"power off", Options(dmPowerOff), one, brShutdown, 0, 0, {"poweroff"}},
        {"errors not masked", Options(dmPowerOff, smNone, 4), one, brShutdown, 4, 0, {"poweroff"}},
        {"errors masked", Options(dmPowerOff, smNone, 16), one, brShutdown, 4, 0, {}},
        {"a cancel never suppresses", Options(dmPowerOff, smNone, 31), one, brShutdown, 5, 0, {"poweroff"}},
        {"the display's cancel", Options(dmPowerOff), one, brError, 0, 0, {}},
        {"log off chosen in the display", Options(dmNone), one, brLogOff, 0, 0, {"logoff"}},
        {"hibernate chosen in the display", Options(dmNone), one, brHibernate, 0, 0, {"hibernate"}},
        {"standby at once", Options(dmNone, smStandby), one, brStandby, 0, 0, {"suspend"}},
        {"standby, errors masked", Options(dmNone, smStandby, 16), one, brStandby, 4, 0, {}},
        // Restart and hybrid are left to the end of the program, where the
        // mask is asked too.
        {"restart", Options(dmRestart), one, brOK, 0, 0, {"reboot"}},
        {"restart after masked errors", Options(dmRestart, smNone, 4), one, brOK, 3, 0, {}},
        {"hybrid", Options(dmHybrid), one, brOK, 0, 0, {"poweroff"}},
        // A "#" list: the slots cannot choose, the command line's action stands.
        {"all slots", Options(dmShutdown), QStringLiteral("#"), brLogOff, 0, 0, {"poweroff"}},
        {"all slots, standby", Options(dmNone, smStandby), QStringLiteral("#"), brOK, 0, 0, {"suspend"}},
        {"idle", Options(dmIdleOff), one, brShutdown, 0, 0, {"poweroff"}},
        {"another user works", Options(dmIdleOff), one, brShutdown, 0, 1, {}},
        {"sessions unknown", Options(dmIdleOff), one, brShutdown, 0, -1, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A new recorder for each row, since the calls add up over its lifetime.
        FakePower power;
        power.sessions = c.otherSessions;
        EXPECT_EQ(EndOfStart(c.options, c.tasks, c.chosen, c.exitStatus, power).calls, c.calls);
    }

    // noaction: the runs choose nothing, the end: of the command line stays.
    TCommandLineOptions quiet = Options(dmLogOff);
    quiet.AllowAction = false;
    FakePower power;
    // The empty hooks also show that the request goes through with no log, box or countdown
    // connected.
    TEndActions end(quiet, power, {});
    end.BeginTaskList(one);
    EXPECT_EQ(end.ActionCode(), 0);
    EXPECT_FALSE(end.AllowAction());
    end.EndProgram(0);
    EXPECT_EQ(power.calls, QStringList{QStringLiteral("logoff")});
}

TEST(EndActions, FailuresAndLeftOutActionsAreLoggedAndReported)
{
    FakePower power;
    power.reply = TSessionReply::NotAvailable;
    TCommandLineOptions o = Options(dmPowerOff);
    QStringList log, boxes;
    QList<uint32_t> events;
    // The hooks write into the same three lists for every TEndActions below, so the lists are
    // emptied between the steps.
    TEndActionHooks hooks;
    hooks.Log = [&](const QString& line) { log << line; };
    hooks.ShowError = [&](const QString& text) { boxes << text; };
    hooks.ReportEvent = [&](uint32_t id, const QStringList&) { events << id; };

    // Delayed prompts show no box; the log and the system log say it.
    TEndActions unattended(o, power, hooks);
    unattended.ApplyEndAction(brShutdown, 0);
    // ApplyEndAction has already failed; the single log line and single event expected below show
    // that the end of the program does not try or report it again.
    unattended.EndProgram(0);
    EXPECT_EQ(log, QStringList{QStringLiteral("  *** End action: Power off - not available: no logind here")});
    EXPECT_TRUE(boxes.isEmpty());
    EXPECT_EQ(events, QList<uint32_t>{EventShutdownFailed});

    // With error prompts the box comes too; a refused suspend has its own.
    log.clear();
    events.clear();
    // Refused is logged as "failed", NotAvailable above as "not available"; the text after the
    // colon is the one the power service gave.
    power.reply = TSessionReply::Refused;
    o = Options(dmNone, smHibernate);
    o.InterActiveMode = iaErrorPrompt;
    TEndActions prompting(o, power, hooks);
    prompting.ApplyEndAction(brHibernate, 0);
    EXPECT_EQ(log, QStringList{QStringLiteral("  *** End action: Hibernate - failed: no logind here")});
    EXPECT_EQ(boxes, QStringList{QStringLiteral("Error on suspending system!\r\nno logind here")});
    EXPECT_EQ(events, QList<uint32_t>{EventStandbyFailed});

    // Left out for the mask, or stopped in the countdown: logged, nothing asked.
    log.clear();
    // Both failed requests above were recorded as calls, so they must go before the check that
    // nothing is asked.
    power.calls.clear();
    // Returning false means the user stopped the countdown. The masked case gets this hook too,
    // yet must log the errors of the run as its reason, not the user.
    hooks.Countdown = [](const QString&) { return false; };
    TEndActions masked(Options(dmShutdown, smNone, 16), power, hooks);
    masked.ApplyEndAction(brShutdown, 4);
    masked.EndProgram(4);
    TEndActions stopped(Options(dmLogOff), power, hooks);
    stopped.ApplyEndAction(brLogOff, 0);
    stopped.EndProgram(0);
    EXPECT_TRUE(power.calls.isEmpty()) << power.calls.join(QLatin1Char(' ')).toStdString();
    EXPECT_EQ(log, (QStringList{QStringLiteral("  ==> End action: Shut down - left out after the errors of the run"),
                                QStringLiteral("  ==> End action: Log off - stopped by the user")}));
}

TEST(EndActionCountdown, CountsTheSecondsDownUnlessStopped)
{
    int slept = 0;
    QList<int> ticks;
    // The injected sleep only adds up the milliseconds. Three seconds give 3000 in all and the
    // ticks 3, 2, 1, with no tick for 0.
    TEndActionCountdown full(3, [&](int ms) { slept += ms; });
    EXPECT_TRUE(full.Run([&](int left) { ticks << left; }));
    EXPECT_EQ(slept, 3000);
    EXPECT_EQ(ticks, (QList<int>{3, 2, 1}));

    // Stopped in the second second: no more waiting.
    slept = 0;
    // The sleep function needs the countdown it is passed to, which does not exist yet; the
    // pointer is captured by reference and set before Run.
    TEndActionCountdown* self = nullptr;
    TEndActionCountdown stopped(5, [&](int ms) {
        slept += ms;
        // This needs sleep slices that add up to exactly 1500. Slices of 1000 would step from 1000
        // to 2000, Stop would never be called and Run would return true.
        if (slept == 1500) self->Stop();
    });
    self = &stopped;
    EXPECT_FALSE(stopped.Run());
    EXPECT_EQ(slept, 1500);

    TEndActionCountdown none(0, [&](int) { ADD_FAILURE() << "slept without a countdown"; });
    EXPECT_TRUE(none.Run());

    // The real clock.
    TEndActionCountdown real(1);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(real.Run());
    // Only a lower bound, since a busy machine may wake up later.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1000));
}

// The dispatcher between the runs and the end action: what the runs are
// given, and what their choice (in the progress window's end-of-run
// display) leads to.
TEST(EndActions, TheDispatcherActsOnTheChoiceOfTheRuns)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    TLogEnvironment env;
    env.LogDir = dir.path() + QLatin1Char('/');
    env.TempDir = env.LogDir;
    env.DefaultLogName = dir.filePath(QStringLiteral("default.log"));
    env.ReportEvent = [](uint32_t) {};
    TLogService log(env);

    // What the scripted runner gives back for one task, in the order of the task files.
    struct Job {
        TBuResult chosen;
        TBuStatus status;
        int exitCode;
    };
    // brOK counts as no choice: of brOK, brStandby, brLogOff the second one is taken. After a
    // cancelled task nothing is asked, though a later job holds brLogOff, and its exit code 5
    // stays.
    const struct {
        const char* what;
        QStringList args;
        std::vector<Job> jobs;
        int exitCode;
        QStringList calls;
    } cases[] = {
        {"log off chosen", {}, {{brLogOff, bsOK, 0}}, 0, {"logoff"}},
        {"the first choice counts", {}, {{brOK, bsOK, 0}, {brStandby, bsOK, 0}, {brLogOff, bsOK, 0}}, 0,
         {"suspend"}},
        {"masked errors", {"/erractions:16"}, {{brShutdown, bsOK, 4}}, 4, {}},
        {"a cancelled task's choice", {}, {{brShutdown, bsCanceled, 5}, {brLogOff, bsOK, 0}}, 5, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QStringList params = c.args;
        for (size_t i = 0; i < c.jobs.size(); ++i) params << dir.filePath(QStringLiteral("t%1.buj").arg(i));
        params << QStringLiteral("/force");
        FakePower power;
        size_t next = 0;
        TDispatchServices services;
        services.Log = &log;
        services.Power = &power;
        services.ReportEvent = [](uint32_t, const QStringList&) {};
        services.Runner = [&](int, TInteraction, TThreadPriority, const QString&, const TBackupJobEnv&) {
            // One job stands for each task file, so a run too many makes at() throw instead of
            // reading past the end.
            const Job& job = c.jobs.at(next++);
            TBackupJobResult r;
            r.Outcome.EndAction = job.chosen;
            r.Outcome.Status = job.status;
            r.ExitCode = job.exitCode;
            // ExitStatus lives outside this test, so the code is left there as well as in the
            // result.
            ExitStatus = job.exitCode;
            return r;
        };
        EXPECT_EQ(DispatchBackupStart(ParseCommandLine(params), services), c.exitCode);
        EXPECT_EQ(power.calls, c.calls);
    }

    // The runs get the action of the command line and its wait time; the
    // delay comes first.
    QStringList order;
    FakePower power;
    TDispatchServices services;
    services.Log = &log;
    services.Power = &power;
    services.ReportEvent = [](uint32_t, const QStringList&) {};
    // Nothing really waits; a delay of 2 must show as two sleeps of 1000.
    services.Sleep = [&](int ms) { order << QStringLiteral("sleep %1").arg(ms); };
    services.Countdown = [&](const QString& what, int seconds) {
        order << QStringLiteral("countdown %1 %2").arg(what).arg(seconds);
        return true;
    };
    services.Runner = [&](int, TInteraction, TThreadPriority, const QString&, const TBackupJobEnv& env) {
        order << QStringLiteral("run %1 %2").arg(env.Cmd.BuAction).arg(env.Ctx.Settings.ViewSettings.AutoWaitTime);
        TBackupJobResult r;
        // Turns the preselected action code into a choice, as if the user had accepted it: code 4
        // comes back as hibernate.
        r.Outcome.EndAction = ModalResultToBuResult(ActionToModalResult(env.Cmd.BuAction));
        return r;
    };
    DispatchBackupStart(ParseCommandLine({QStringLiteral("/suspend:hibernate"), QStringLiteral("/delay:2"),
                                          QStringLiteral("/wait:7"), dir.filePath(QStringLiteral("t.buj"))}),
                        services);
    EXPECT_EQ(order, (QStringList{QStringLiteral("sleep 1000"), QStringLiteral("sleep 1000"), QStringLiteral("run 4 7"),
                                  QStringLiteral("countdown Hibernate 7")}));
    EXPECT_EQ(power.calls, QStringList{QStringLiteral("hibernate")});

    // lockdown: the session is locked before the runs, the system shut down after them.
    order.clear();
    power.calls.clear();
    DispatchBackupStart(ParseCommandLine({QStringLiteral("/end:lockdown"), QStringLiteral("/prompt:quiet"),
                                          dir.filePath(QStringLiteral("t.buj"))}),
                        services);
    // Action code 1 is the shut down; 5 is the wait time when no /wait is given. The lock is
    // missing here because it goes to the power service, whose calls are checked next.
    EXPECT_EQ(order, QStringList{QStringLiteral("run 1 5")}) << "the quiet modes count nothing down";
    EXPECT_EQ(power.calls, (QStringList{QStringLiteral("lock"), QStringLiteral("poweroff")}));
}
