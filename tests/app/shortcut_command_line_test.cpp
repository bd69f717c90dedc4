// What a desktop shortcut's options dialog writes is what the program's
// start reads: every choice comes out as the option it stands for, with
// nothing left over as unknown.
#include "app/command_line.h"
#include "task/desktop_shortcut.h"
#include "task/shortcut_options.h"

#include <gtest/gtest.h>

namespace corvasta {
namespace {

// Sends options through the real chain: ShortcutOptionString makes the text, ShortcutCommand joins
// it with program and targets, and ParseCommandLine reads the result. The first element is the
// program itself, so mid(1) removes it before parsing.
TParsedCommandLine Parse(const TShortcutOptions& options, const QStringList& targets)
{
    TShortcutRequest r;
    r.Program = QStringLiteral("/usr/bin/corvasta");
    r.Targets = targets;
    r.Options = ShortcutOptionString(options);
    TCommandLineContext context;
    context.ProgramFolder = QStringLiteral("/usr/bin/");
    context.CurrentDir = QStringLiteral("/");
    // A constant in place of chance keeps the parse repeatable.
    context.RandomUpTo = [](int32_t) { return 1; };
    return ParseCommandLine(ShortcutCommand(r).mid(1), context);
}

TEST(ShortcutCommandLine, EveryChoiceIsReadAsTheOptionItStandsFor)
{
    // Indexed by the status, so the order must follow the ss constants from ssNotVisible to
    // ssShowOnErrors.
    const TInteraction interaction[] = {iaQuiet, iaDelay, iaPrompt, iaErrorPrompt, iaQuietError};
    // One end action spreads over three parsed options. Sleep and hibernate set only the suspend
    // mode, the others use the down mode, and lockdown is a shutdown with the lock flag added.
    const struct {
        int action;
        TDownMode down;
        bool lock;
        TSuspendMode suspend;
    } actions[] = {
        {saNone, dmNone, false, smNone},           {saSleep, dmNone, false, smStandby},
        {saHibernate, dmNone, false, smHibernate}, {saLogoff, dmLogOff, false, smNone},
        {saRestart, dmRestart, false, smNone},     {saShutdown, dmShutdown, false, smNone},
        {saLockdown, dmShutdown, true, smNone},    {saHybrid, dmHybrid, false, smNone},
    };
    // The blanks in the path prove that a target stays one argument all the way through.
    const QStringList task{QStringLiteral("/home/me/my tasks/daily.buj")};
    for (int status = ssNotVisible; status <= ssShowOnErrors; ++status)
        for (const auto& a : actions) {
            // Names the failing pair as one number: status 2 with action 3 reads 23.
            SCOPED_TRACE(status * 10 + a.action);
            TShortcutOptions o;
            o.Status = status;
            o.EndAction = a.action;
            // Parity varies the two switches independently, one by status and one by action, so
            // both values of each occur without more loops.
            o.ActionChangeable = status % 2 == 0;
            o.NoSplash = a.action % 2 == 0;
            o.ErrActions = uint32_t(a.action);
            const TParsedCommandLine p = Parse(o, task);
            // The streamed message is evaluated only on failure, when the list has an entry;
            // front() on an empty list would be undefined.
            EXPECT_TRUE(p.Diagnostics.empty()) << p.Diagnostics.front().Message.toStdString();
            EXPECT_TRUE(p.Options.ForceTask);
            EXPECT_EQ(CommandLineTasks(p.Options.CmdTasks), task);
            EXPECT_EQ(p.Options.InterActiveMode, interaction[status]);
            EXPECT_EQ(p.Options.LogOffMode, a.down);
            EXPECT_EQ(p.Options.LockDown, a.lock);
            EXPECT_EQ(p.Options.SuspendMode, a.suspend);
            EXPECT_EQ(p.Options.AllowAction, o.ActionChangeable);
            EXPECT_EQ(p.Options.NoSplash, o.NoSplash);
            EXPECT_EQ(p.Options.NoActionOnError, o.ErrActions);
            EXPECT_FALSE(p.Options.BuParallel);
        }

    TShortcutOptions parallel;
    parallel.Parallel = true;
    parallel.ActionChangeable = false;
    // Quotes hold a path with blanks together, and an unquoted path ends at the blank, so this
    // gives two targets.
    const QStringList two = MultiShortcutTargets(QStringLiteral("\"/a b/one.buj\" /c/two.buj"));
    TParsedCommandLine p = Parse(parallel, two);
    EXPECT_TRUE(p.Diagnostics.empty());
    EXPECT_TRUE(p.Options.BuParallel);
    EXPECT_TRUE(p.Options.AllowAction) << "parallel runs never fix the action";
    EXPECT_EQ(CommandLineTasks(p.Options.CmdTasks), two);

    // A shortcut to one task inside a file carries the number as "#3", and that is all that
    // CmdTasks holds.
    p = Parse(TShortcutOptions{}, TaskShortcutTargets(task.front(), 3));
    EXPECT_TRUE(p.Diagnostics.empty());
    EXPECT_TRUE(p.Options.ForceTask);
    EXPECT_EQ(p.Options.CmdTasks, QStringLiteral("#3"));
}

}  // namespace
}  // namespace corvasta
