/*
 * Pins down how program parameters become options, by parsing short parameter lists against a
 * made-up context and comparing text renderings of the result. Most tests are tables: a row holds
 * the parameters and the one string that Changed() must return, so an option that sets too much
 * fails as surely as one that sets too little. The date, delay and period parsers are also called
 * directly, since their partial results on bad input matter. The last group writes real option
 * files into a temporary folder and follows them through reading, expansion into the parameter
 * list, and parsing.
 */
#include "app/command_line.h"

#include "foundation/date_format.h"
#include "foundation/qstring_print.h"
#include "support/env_override.h"
#include "support/ordinary_user.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <unistd.h>

using namespace corvasta;
using corvasta::testing::AsOrdinaryUser;
using corvasta::testing::EnvOverride;

namespace {

// Nothing here comes from the machine, so results are the same on any day and in any folder. A
// fixed Today is needed because time periods count from it, and the two folders are parameters
// because the option file tests need real ones.
TCommandLineContext FixedContext(const QString& programFolder = QStringLiteral("/opt/corvasta/"),
                                 const QString& currentDir = QStringLiteral("/home/me"))
{
    TCommandLineContext context;
    context.ProgramFolder = programFolder;
    context.CurrentDir = currentDir;
    context.ProgramBaseName = QStringLiteral("corvasta");
    context.Today = EncodeDate(2024, 5, 15);
    // With the top of the range as the draw, a random delay becomes predictable: "10MR" asks for
    // up to 600 and gets 600.
    context.RandomUpTo = [](int32_t n) { return n; };  // the top of the range
    return context;
}

// Every field that differs from its default, in a fixed order, so that a
// table row shows everything an option changed, and nothing else may change.
QString Changed(const TCommandLineOptions& o)
{
    // A freshly built options object is the yardstick, so a changed default does not show up in
    // the tables; NothingGivenKeepsTheDefaults checks some default values outright.
    const TCommandLineOptions d;
    QStringList out;
    auto text = [&](const char* name, const QString& v, const QString& def) {
        if (v != def) out << QString::fromLatin1(name) + QLatin1Char('=') + v;
    };
    // The 64-bit parameters hold signed and unsigned 32-bit fields alike: $FFFFFFFF prints as
    // 4294967295 and not as -1. A number set to its default prints nothing, which is why
    // "/xinst:two", where 0 is used, expects an empty string.
    auto num = [&](const char* name, int64_t v, int64_t def) {
        if (v != def) out << QString::fromLatin1(name) + QLatin1Char('=') + QString::number(v);
    };
    // A flag that is on by default and gets switched off prints with a leading "!", as in
    // "!SoundOn" for "/nosound".
    auto flag = [&](const char* name, bool v, bool def) {
        if (v != def) out << (v ? QString::fromLatin1(name) : QLatin1Char('!') + QString::fromLatin1(name));
    };
    // The order of these calls is the order of words in the expected strings, whatever the order
    // of the parameters. A new option field needs a line here, or the tables cannot notice it. The
    // parsed period in tp is not printed; the time period tests look at it directly.
    text("CmdTasks", o.CmdTasks, d.CmdTasks);
    flag("IsPortable", o.IsPortable, d.IsPortable);
    text("IniName", o.IniName, d.IniName);
    text("DirName", o.DirName, d.DirName);
    text("LDir", o.LDir, d.LDir);
    text("TDir", o.TDir, d.TDir);
    text("AltZip", o.AltZip, d.AltZip);
    text("SubDir", o.SubDir, d.SubDir);
    text("SDir", o.SDir, d.SDir);
    text("ReplSDrv", o.ReplSDrv, d.ReplSDrv);
    text("User", o.User, d.User);
    text("Pwd", o.Pwd, d.Pwd);
    num("LogOffMode", o.LogOffMode, d.LogOffMode);
    flag("LockDown", o.LockDown, d.LockDown);
    num("SuspendMode", o.SuspendMode, d.SuspendMode);
    num("BuThPr", o.BuThPr, d.BuThPr);
    num("StartDelay", o.StartDelay, d.StartDelay);
    text("TimePeriodText", o.TimePeriodText, d.TimePeriodText);
    flag("TimePeriodGiven", o.TimePeriodGiven, d.TimePeriodGiven);
    num("StatusStyle", o.StatusStyle, d.StatusStyle);
    num("Wt", o.Wt, d.Wt);
    num("QxInstance", o.QxInstance, d.QxInstance);
    num("BuM", o.BuM, d.BuM);
    num("Pm", o.Pm, d.Pm);
    flag("AllowAction", o.AllowAction, d.AllowAction);
    num("NoActionOnError", o.NoActionOnError, d.NoActionOnError);
    flag("DoEdit", o.DoEdit, d.DoEdit);
    num("InterActiveMode", o.InterActiveMode, d.InterActiveMode);
    flag("NoSplash", o.NoSplash, d.NoSplash);
    flag("SoundOn", o.SoundOn, d.SoundOn);
    flag("UpdateCheck", o.UpdateCheck, d.UpdateCheck);
    flag("StayRun", o.StayRun, d.StayRun);
    flag("NoAutoMenu", o.NoAutoMenu, d.NoAutoMenu);
    flag("BuParallel", o.BuParallel, d.BuParallel);
    flag("StartTask", o.StartTask, d.StartTask);
    flag("ProtTask", o.ProtTask, d.ProtTask);
    flag("ForceTask", o.ForceTask, d.ForceTask);
    flag("CleanTask", o.CleanTask, d.CleanTask);
    flag("VerifyTask", o.VerifyTask, d.VerifyTask);
    flag("RestTask", o.RestTask, d.RestTask);
    flag("DelTemp", o.DelTemp, d.DelTemp);
    flag("ResetForm", o.ResetForm, d.ResetForm);
    num("StartedBy", o.StartedBy, d.StartedBy);
    flag("NoScale", o.NoScale, d.NoScale);
    return out.join(QLatin1Char(' '));
}

// Gives the kinds as enumerator numbers, so inserting or reordering values of TCmdDiagKind changes
// the strings expected from it.
QString Kinds(const TCommandLineDiagnostics& diagnostics)
{
    QStringList out;
    for (const auto& d : diagnostics) out << QString::number(static_cast<int>(d.Kind));
    return out.join(QLatin1Char(','));
}

// The parameters are a list and not one line, so that a row can also hold a parameter with blanks
// in it, such as "/wait: 7 s".
struct Row {
    QStringList params;
    const char* changed;
};

// Only errors fail a row here; milder diagnostics pass unseen. The "/forced" row relies on this:
// it changes nothing and still yields an unknown option diagnostic, which
// BadValuesAreReportedWithAClearMessage checks.
void CheckRows(std::initializer_list<Row> rows)
{
    for (const Row& row : rows) {
        // Names the failing row in the output, since all rows share the same two expectations.
        SCOPED_TRACE(row.params.join(QLatin1Char(' ')).toStdString());
        const TParsedCommandLine parsed = ParseCommandLine(row.params, FixedContext());
        EXPECT_EQ(Changed(parsed.Options), QString::fromUtf8(row.changed));
        EXPECT_FALSE(parsed.HasErrors());
    }
}

// Splits at every blank and drops empty pieces, so it cannot express a parameter that contains a
// blank; tests that need one build the list themselves.
QStringList Args(const char* line)
{
    return QString::fromUtf8(line).split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

}  // namespace

TEST(CommandLine, NothingGivenKeepsTheDefaults)
{
    const TParsedCommandLine parsed = ParseCommandLine({}, FixedContext());
    EXPECT_EQ(Changed(parsed.Options), QString());
    EXPECT_TRUE(parsed.Diagnostics.empty());
    // Changed() compares with the defaults and would accept any value for them, so these are
    // spelled out. The -1 keeps "nothing given" apart from 0, which an option can set: a bad
    // "/logmode:" value shows up as Pm=0.
    EXPECT_EQ(parsed.Options.Wt, -1);
    EXPECT_EQ(parsed.Options.Pm, -1);
    EXPECT_EQ(parsed.Options.InterActiveMode, iaNone);
    EXPECT_EQ(parsed.Options.BuThPr, QThread::NormalPriority);
}

// One row for each option without a value. "/portable" moves three paths at once and leaves
// %progpath% in them as text, to be resolved later. Options named for something they prevent, such
// as "/noaction", turn off a flag that is on by default.
TEST(CommandLine, EveryFlagOption)
{
    CheckRows({
        {Args("/portable"), "IsPortable IniName=%progpath%/corvasta.ini DirName=%progpath%/tasks LDir=%progpath%/logs"},
        {Args("/sched"), "StartedBy=1"},
        {Args("/noaction"), "!AllowAction"},
        {Args("/edit"), "DoEdit"},
        {Args("/quiet"), "InterActiveMode=2"},
        {Args("/hide"), "NoSplash"},
        {Args("/nosound"), "!SoundOn"},
        {Args("/noupdate"), "!UpdateCheck"},
        {Args("/noscale"), "NoScale"},
        {Args("/stay"), "StayRun"},
        {Args("/disable"), "NoAutoMenu"},
        {Args("/parallel"), "BuParallel"},
        {Args("/auto"), "StartTask"},
        {Args("/showlog"), "ProtTask"},
        {Args("/force"), "ForceTask"},
        {Args("/clean"), "CleanTask"},
        {Args("/verify"), "VerifyTask"},
        {Args("/restore"), "RestTask"},
        {Args("/retain"), "!DelTemp"},
        {Args("/reset"), "ResetForm"},
        // Handled by the single-instance check; nothing here, no complaint.
        {Args("/elevate"), ""},
        {Args("-elev"), ""},
    });
}

// Some values reach further than their own field: "/end:lockdown" is a shutdown plus LockDown, and
// "/directory:" also selects ForceTask. "/user:" splits at its first colon only, so "bob:pa:ss"
// gives the password "pa:ss". An unknown word after "/prompt:" counts as 1, whereas one after
// "/end:" or "/mode:" changes nothing. "/speed:" gives QThread priorities, 4 being high and 1
// lowest against the normal 3.
TEST(CommandLine, EveryValueOption)
{
    CheckRows({
        {Args("/end:shutdown"), "LogOffMode=2"},
        {Args("/end:lockdown"), "LogOffMode=2 LockDown"},
        {Args("/end:logoff"), "LogOffMode=3"},
        {Args("/end:hybrid"), "LogOffMode=6"},
        {Args("/end:restart"), "LogOffMode=4"},
        {Args("/end:poweroff"), "LogOffMode=1"},
        {Args("/end:idleoff"), "LogOffMode=5"},
        {Args("/end:standby"), "SuspendMode=1"},
        {Args("/end:hibernate"), "SuspendMode=2"},
        {Args("/suspend:standby"), "SuspendMode=1"},
        {Args("/suspend:hibernate"), "SuspendMode=2"},
        {Args("/startapp:scheduler"), "StartedBy=1"},
        {Args("/startapp:quillsave"), "StartedBy=2"},
        {Args("/startapp:tovrik"), "StartedBy=3"},
        {Args("/startapp:drelmor"), "StartedBy=4"},
        {Args("/speed:fast"), "BuThPr=4"},
        {Args("/speed:slow"), "BuThPr=1"},
        {Args("/ini:/home/me/other.ini"), "IniName=/home/me/other.ini"},
        {Args("/zipname:Week.zip"), "AltZip=Week.zip"},
        {Args("/taskdir:/srv/Tasks"), "DirName=/srv/Tasks"},
        {Args("/backupdir:Mon"), "SubDir=Mon"},
        {Args("/directory:/home/me/Docs"), "SDir=/home/me/Docs ForceTask"},
        {Args("/tempdir:/var/tmp/X"), "TDir=/var/tmp/X"},
        {Args("/delay:90"), "StartDelay=90"},
        {Args("/timeslot:D7"), "TimePeriodText=D7 TimePeriodGiven"},
        {Args("/gap:U"), "TimePeriodText=U TimePeriodGiven"},
        {Args("/status:normal"), "StatusStyle=1"},
        {Args("/status:behind"), "StatusStyle=3"},
        {Args("/status:ontop"), "StatusStyle=2"},
        {Args("/wait:12"), "Wt=12"},
        {Args("/xinst:3"), "QxInstance=3"},
        {Args("/mode:full"), "BuM=1"},
        {Args("/mode:differential"), "BuM=2"},
        {Args("/mode:incremental"), "BuM=3"},
        {Args("/lang:de"), ""},
        {Args("/logmode:2"), "Pm=2"},
        {Args("/logdir:/var/log/cv"), "LDir=/var/log/cv"},
        {Args("/erractions:16"), "NoActionOnError=16"},
        {Args("/erractions:$FFFFFFFF"), "NoActionOnError=4294967295"},
        {Args("/prompt:wait"), "InterActiveMode=0"},
        {Args("/prompt:quiet"), "InterActiveMode=2"},
        {Args("/prompt:error"), "InterActiveMode=3"},
        {Args("/prompt:silent"), "InterActiveMode=4"},
        {Args("/prompt:delay"), "InterActiveMode=1"},
        {Args("/prompt:anything"), "InterActiveMode=1"},
        {Args("/user:bob"), "User=bob"},
        {Args("/user:bob:pa:ss"), "User=bob Pwd=pa:ss"},
        {Args("/repldrive:/media/usb"), "ReplSDrv=/media/usb"},
    });
}

// The words of an option are tried in a fixed order and the first that begins with the given text
// wins. For "/end:" the text "s" fits shutdown and standby and means shutdown, while "sta" leaves
// only standby. Reordering the words would silently change what short forms in existing shortcuts
// and scripts do.
TEST(CommandLine, ValuesAbbreviateTheirWordsInOrder)
{
    CheckRows({
        // An empty value abbreviates the first word.
        {Args("/end:"), "LogOffMode=2"},
        {Args("/startapp:"), "StartedBy=1"},
        {Args("/prompt:"), "InterActiveMode=0"},
        {Args("/end:sta"), "SuspendMode=1"},
        {Args("/end:s"), "LogOffMode=2"},
        {Args("/end:lo"), "LogOffMode=2 LockDown"},  // lockdown comes before logoff
        {Args("/end:log"), "LogOffMode=3"},
        {Args("/end:h"), "LogOffMode=6"},
        {Args("/end:hi"), "SuspendMode=2"},
        {Args("/END:POWEROFF"), "LogOffMode=1"},
        {Args("/mode:I"), "BuM=3"},
        {Args("/speed:F"), "BuThPr=4"},
        {Args("/startapp:d"), "StartedBy=4"},
        {Args("/prompt:e"), "InterActiveMode=3"},
        {Args("/prompt:s"), "InterActiveMode=4"},
        // Folder and file values keep their case.
        {Args("/TASKDIR:/Srv/MixedCase"), "DirName=/Srv/MixedCase"},
    });
}

// Options with a colon and those without are looked up apart: "/e" is edit but "/e:" is end, and
// "/p" is portable but "/p:quiet" is prompt. Within each set the order decides: "/res" fits both
// restore and reset and means restore, so reset needs at least "/rese". A new keyword placed
// before an existing one can take over its abbreviations.
TEST(CommandLine, AbbreviationsTakeTheFirstKeywordInOrder)
{
    CheckRows({
        {Args("/p"), "IsPortable IniName=%progpath%/corvasta.ini DirName=%progpath%/tasks LDir=%progpath%/logs"},
        {Args("/s"), "StartedBy=1"},
        {Args("/sc"), "StartedBy=1"},
        {Args("/st"), "StayRun"},
        {Args("/sh"), "ProtTask"},
        {Args("/e"), "DoEdit"},
        {Args("/el"), ""},
        {Args("/n"), "!AllowAction"},
        {Args("/nos"), "!SoundOn"},
        {Args("/nou"), "!UpdateCheck"},
        {Args("/nosc"), "NoScale"},
        {Args("/d"), "NoAutoMenu"},
        {Args("/q"), "InterActiveMode=2"},
        {Args("/h"), "NoSplash"},
        {Args("/a"), "StartTask"},
        {Args("/c"), "CleanTask"},
        {Args("/v"), "VerifyTask"},
        {Args("/r"), "RestTask"},
        {Args("/res"), "RestTask"},
        {Args("/ret"), "!DelTemp"},
        {Args("/rese"), "ResetForm"},
        {Args("/e:"), "LogOffMode=2"},
        {Args("/d:/src"), "SDir=/src ForceTask"},
        {Args("/de:5"), "StartDelay=5"},
        {Args("/t:/tasks"), "DirName=/tasks"},
        {Args("/s:h"), "SuspendMode=2"},
        {Args("/l:de"), ""},
        {Args("/i:/x/y.ini"), "IniName=/x/y.ini"},
        {Args("/b:sub"), "SubDir=sub"},
        {Args("/z:a.zip"), "AltZip=a.zip"},
        {Args("/g:U"), "TimePeriodText=U TimePeriodGiven"},
        {Args("/u:bob"), "User=bob"},
        {Args("/p:quiet"), "InterActiveMode=2"},
        {Args("/x:2"), "QxInstance=2"},
        {Args("/w:9"), "Wt=9"},
        {Args("/m:d"), "BuM=2"},
        {Args("/r:/mnt"), "ReplSDrv=/mnt"},
    });
}

TEST(CommandLine, OptionForms)
{
    // Case, "-", "--" and any abbreviation all give the same option.
    for (const char* form : {"/force", "-force", "--force", "/FORCE", "-FoRcE", "/fo", "/f", "--f"}) {
        SCOPED_TRACE(form);
        const TParsedCommandLine parsed = ParseCommandLine({QString::fromLatin1(form)}, FixedContext());
        EXPECT_EQ(Changed(parsed.Options), QStringLiteral("ForceTask"));
        // CheckRows would let a warning pass, so these forms are parsed here to show that none of
        // them draws a complaint.
        EXPECT_TRUE(parsed.Diagnostics.empty());
    }
    CheckRows({
        // A text longer than the keyword is no abbreviation.
        {Args("/forced"), ""},
        {Args("--end:restart"), "LogOffMode=4"},
    });
}

// An operation such as "/force", "/auto" or "/verify" clears the one before it. "/directory:" adds
// ForceTask without clearing, so "/directory:/src /verify" leaves only VerifyTask while the
// reverse order leaves both. Other options replace just what they name: a second "/user:" without
// a password keeps the earlier one, and "/portable" leaves an IniName that was already given.
TEST(CommandLine, TheLastOperationWins)
{
    CheckRows({
        {Args("/force /auto"), "StartTask"},
        {Args("/auto /force"), "ForceTask"},
        {Args("/directory:/src /verify"), "SDir=/src VerifyTask"},
        {Args("/verify /directory:/src"), "SDir=/src ForceTask VerifyTask"},
        {Args("/quiet /prompt:wait"), "InterActiveMode=0"},
        {Args("/user:a:secret /user:b"), "User=b Pwd=secret"},
        {Args("/ini:/x.ini /portable"), "IsPortable IniName=/x.ini DirName=%progpath%/tasks LDir=%progpath%/logs"},
        {Args("/portable /taskdir:/t"),
         "IsPortable IniName=%progpath%/corvasta.ini DirName=/t LDir=%progpath%/logs"},
        {Args("/timeslot:D7 /gap:U"), "TimePeriodText=U TimePeriodGiven"},
    });
}

// A leading "/" alone does not make an option, because full paths begin with it too. A further "/"
// or a "." before any colon marks a task file: "/daily.buj" and "/srv/a:b" are tasks, but in
// "/ini:/home/me/.config/x.ini" those characters come after the colon and belong to the value.
TEST(CommandLine, TaskFilesAndOptionsTellApart)
{
    CheckRows({
        {Args("daily.buj"), "CmdTasks=daily.buj"},
        {Args("/home/me/daily.buj"), "CmdTasks=/home/me/daily.buj"},
        {Args("/daily.buj"), "CmdTasks=/daily.buj"},
        {Args("/srv/a:b"), "CmdTasks=/srv/a:b"},
        {Args("/force /home/me/daily.buj"), "CmdTasks=/home/me/daily.buj ForceTask"},
        {Args("-force daily.buj weekly.buj"), "CmdTasks=daily.buj,weekly.buj ForceTask"},
        {Args("#"), "CmdTasks=#"},
        // A value may hold "/" and "." after the colon.
        {Args("/ini:/home/me/.config/x.ini"), "IniName=/home/me/.config/x.ini"},
        // Without a name the option stands for nothing, not for every keyword.
        {Args("/"), ""},
        {Args("-"), ""},
        {Args("--"), ""},
        {Args("-:x"), ""},
    });
    // The empty names above change no option, yet each of them is reported, which CheckRows does
    // not show.
    const TParsedCommandLine parsed = ParseCommandLine(Args("/ - --"), FixedContext());
    EXPECT_EQ(Kinds(parsed.Diagnostics), QStringLiteral("2,2,2"));
}

// CmdTasks is a single string with commas between the names, so a name with a blank, comma or
// quote in it has to be quoted on the way in and unquoted by CommandLineTasks. The round trip must
// return the same list, down to a leading blank.
TEST(CommandLine, TaskNamesWithBlanksCommasAndQuotesComeBackWhole)
{
    const QStringList names = {QStringLiteral("/home/me/My Tasks/a, b.buj"), QStringLiteral("plain.buj"),
                               QStringLiteral("say \"hi\".buj"), QStringLiteral("\"lead.buj"),
                               QStringLiteral("tab\there.buj"), QStringLiteral(" blank.buj")};
    const TParsedCommandLine parsed = ParseCommandLine(names, FixedContext());
    EXPECT_EQ(CommandLineTasks(parsed.Options.CmdTasks), names);
    // Fixes the stored form as well, which the round trip alone would not: a name is quoted only
    // when it needs to be, so plain.buj stays bare.
    EXPECT_TRUE(parsed.Options.CmdTasks.startsWith(QStringLiteral("\"/home/me/My Tasks/a, b.buj\",plain.buj,")));
}

// Variables are replaced anywhere in the value, also right before other text, as in
// "%CORVASTA_CL_TEST_ROOT%.zip". A variable that is not set stays as written with its percent
// signs; an empty replacement would turn "%X%/log" into "/log", a different and valid folder.
TEST(CommandLine, EnvironmentVariablesInFolderOptions)
{
    EnvOverride set("CORVASTA_CL_TEST_ROOT", "/data/root");
    EnvOverride unset("CORVASTA_CL_TEST_UNSET", nullptr);
    CheckRows({
        {Args("/ini:%CORVASTA_CL_TEST_ROOT%/s.ini"), "IniName=/data/root/s.ini"},
        {Args("/zipname:%CORVASTA_CL_TEST_ROOT%.zip"), "AltZip=/data/root.zip"},
        {Args("/taskdir:%CORVASTA_CL_TEST_ROOT%/t"), "DirName=/data/root/t"},
        {Args("/backupdir:%CORVASTA_CL_TEST_ROOT%"), "SubDir=/data/root"},
        {Args("/directory:%CORVASTA_CL_TEST_ROOT%/src"), "SDir=/data/root/src ForceTask"},
        {Args("/tempdir:%CORVASTA_CL_TEST_ROOT%/tmp"), "TDir=/data/root/tmp"},
        {Args("/logdir:%CORVASTA_CL_TEST_ROOT%/log"), "LDir=/data/root/log"},
        {Args("/logdir:%CORVASTA_CL_TEST_UNSET%/log"), "LDir=%CORVASTA_CL_TEST_UNSET%/log"},
        // The drive and the account are taken as written.
        {Args("/repldrive:%CORVASTA_CL_TEST_ROOT%"), "ReplSDrv=%CORVASTA_CL_TEST_ROOT%"},
        {Args("/user:%CORVASTA_CL_TEST_ROOT%"), "User=%CORVASTA_CL_TEST_ROOT%"},
    });
}

// A bad value never stops the start: each case gives exactly one diagnostic that is not an error,
// and parsing goes on with a fallback. The fallback differs by option, 5 for "/wait:" and 0 for
// "/xinst:", and the message names it. "/delay:5h" keeps the digits it could read, and 99999999999
// is refused because it does not fit 32 bits.
TEST(CommandLine, BadValuesAreReportedWithAClearMessage)
{
    const struct {
        const char* param;
        const char* changed;
        TCmdDiagKind kind;
        const char* message;
    } cases[] = {
        {"/end:never", "", TCmdDiagKind::cdUnknownValue,
         "Option \"end:\": the value \"never\" is not known"},
        {"/mode:fast", "", TCmdDiagKind::cdUnknownValue,
         "Option \"mode:\": the value \"fast\" is not known"},
        {"/status:x", "", TCmdDiagKind::cdUnknownValue,
         "Option \"status:\": the value \"x\" is not known"},
        {"/wait:soon", "Wt=5", TCmdDiagKind::cdBadNumber, "Option \"wait:\": \"soon\" is not a number, 5 is used"},
        {"/wait:", "Wt=5", TCmdDiagKind::cdBadNumber, "Option \"wait:\": \"\" is not a number, 5 is used"},
        {"/xinst:two", "", TCmdDiagKind::cdBadNumber, "Option \"xinst:\": \"two\" is not a number, 0 is used"},
        {"/logmode:99999999999", "Pm=0", TCmdDiagKind::cdBadNumber,
         "Option \"logmode:\": \"99999999999\" is not a number, 0 is used"},
        {"/erractions:-1", "", TCmdDiagKind::cdBadNumber, "Option \"erractions:\": \"-1\" is not a number, 0 is used"},
        {"/delay:5h", "StartDelay=5", TCmdDiagKind::cdBadDelay,
         "Option \"delay:\": the delay \"5h\" is not understood, 5 seconds are used"},
        {"/bogus", "", TCmdDiagKind::cdUnknownOption, "Unknown option \"/bogus\""},
        {"/forced", "", TCmdDiagKind::cdUnknownOption, "Unknown option \"/forced\""},
        // A mistyped account option: the password never reaches the message.
        {"/usr:bob:secret", "", TCmdDiagKind::cdUnknownOption, "Unknown option \"/usr\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.param);
        const TParsedCommandLine parsed = ParseCommandLine({QString::fromLatin1(c.param)}, FixedContext());
        EXPECT_EQ(Changed(parsed.Options), QString::fromLatin1(c.changed));
        // An assertion that ends the test, since the lines below index the first diagnostic.
        ASSERT_EQ(parsed.Diagnostics.size(), 1u);
        EXPECT_EQ(parsed.Diagnostics[0].Kind, c.kind);
        EXPECT_FALSE(parsed.Diagnostics[0].IsError);
        EXPECT_EQ(parsed.Diagnostics[0].Message, QString::fromLatin1(c.message));
        EXPECT_FALSE(parsed.HasErrors());
    }
    // Numbers read up to the first blank, after leading blanks.
    CheckRows({{{QStringLiteral("/wait: 7 s")}, "Wt=7"}});
}

// The text is taken by reference and loses its first eight characters even when they are no date,
// so "2024x101tail" leaves "tail" and a shorter text ends up empty. A caller that wants to try
// another reading after a failure must keep its own copy.
TEST(ParseDate8, ReadsAndConsumesEightCharacters)
{
    const struct {
        const char* text;
        bool ok;
        int y, m, d;
        const char* rest;
    } cases[] = {
        {"20240229", true, 2024, 2, 29, ""},
        {"20240101-20240131", true, 2024, 1, 1, "-20240131"},
        {"20230229", false, 0, 0, 0, ""},
        {"20241301", false, 0, 0, 0, ""},
        {"2024x101tail", false, 0, 0, 0, "tail"},
        {"2024010", false, 0, 0, 0, ""},
        {"", false, 0, 0, 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        QString text = QString::fromLatin1(c.text);
        // A value that none of the dates gives, so the check below can tell that a failed parse
        // leaves the caller's date alone.
        TDateTime date = -1;
        EXPECT_EQ(ParseDate8(text, date), c.ok);
        EXPECT_EQ(text, QString::fromLatin1(c.rest));
        if (c.ok) EXPECT_EQ(date, EncodeDate(c.y, c.m, c.d));
        else EXPECT_EQ(date, -1);
    }
}

// A number with M counts minutes, R makes it random, and both work in either order and case. A
// random delay is at least 1, so "0R" gives 1 where "0M" gives 0. An unknown letter keeps what was
// read before it but counts as not understood. "99999999M" would be 5999999940 seconds, beyond 32
// bits, and becomes 0.
TEST(ParseDelay, SecondsMinutesAndRandom)
{
    const auto top = [](int32_t n) { return n; };
    const struct {
        const char* text;
        int32_t seconds;
        bool understood;
    } cases[] = {
        {"", 0, true},        {"90", 90, true},     {"5M", 300, true},   {"5m", 300, true},
        {"10MR", 600, true},  {"10rm", 600, true},  {"30R", 30, true},   {"0R", 1, true},
        {"R", 1, true},       {"0M", 0, true},      {"5X", 5, false},    {"5MRX", 300, false},
        {"-5", 0, false},     {"99999999999", 0, false}, {"99999999M", 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // Starts as the opposite of the expected answer, so the check passes only if ParseDelay
        // really writes it.
        bool understood = !c.understood;
        EXPECT_EQ(ParseDelay(QString::fromLatin1(c.text), top, &understood), c.seconds);
        EXPECT_EQ(understood, c.understood);
    }
    // The random delay draws from 1 to the given number of seconds.
    int32_t asked = 0;
    // 10 minutes are passed on as an upper limit of 600, and the drawn 42 comes back unchanged.
    EXPECT_EQ(ParseDelay(QStringLiteral("10MR"), [&](int32_t n) { asked = n; return 42; }), 42);
    EXPECT_EQ(asked, 600);
    // The program's real random source is tried too. Its draws cannot be predicted, so only the
    // limits are checked, over enough rounds for a draw of 0 or 4 to have a fair chance to show.
    const TCommandLineContext real = CurrentCommandLineContext();
    for (int i = 0; i < 50; ++i) {
        const int32_t d = ParseDelay(QStringLiteral("3R"), real.RandomUpTo);
        EXPECT_GE(d, 1);
        EXPECT_LE(d, 3);
    }
}

// An optional B or C picks the time reference, modification being the default, and the rest picks
// the mode. Fields that the text does not set keep their start values: 1 day, yesterday to today.
// "C+20240101" sets only Dat1 and "c-20240131" only Dat2. Errors keep what was read before them,
// so "20240101-20240231" still has January 1 in Dat1.
TEST(ParseTimePeriod, Grammar)
{
    const TDateTime today = EncodeDate(2024, 5, 15);
    const TDateTime jan1 = EncodeDate(2024, 1, 1);
    const TDateTime jan31 = EncodeDate(2024, 1, 31);
    const struct {
        const char* text;
        TTimeMode mode;
        TTimeRef ref;
        int32_t days;
        TDateTime dat1, dat2;
    } cases[] = {
        {"", tmOff, trModify, 1, today - 1, today},
        {"20240101-20240131", tmSpan, trModify, 1, jan1, jan31},
        {"20240101", tmSpan, trModify, 1, jan1, jan1},
        {"20240101-20240231", tmError, trModify, 1, jan1, today},
        {"2024011", tmError, trModify, 1, today - 1, today},
        {"C+20240101", tmNewer, trCreate, 1, jan1, today},
        {"c-20240131", tmOlder, trCreate, 1, today - 1, jan31},
        {"BD7", tmLastDays, trBoth, 7, today - 1, today},
        {"d7", tmLastDays, trModify, 7, today - 1, today},
        {"O3", tmPrevDays, trModify, 3, today - 1, today},
        {"Dx", tmError, trModify, 1, today - 1, today},
        {"D-2", tmError, trModify, 1, today - 1, today},
        {"T20240101", tmToday, trModify, 1, jan1, today},
        {"U", tmUpdate, trModify, 1, today - 1, today},
        {"bu", tmUpdate, trBoth, 1, today - 1, today},
        {"C", tmError, trCreate, 1, today - 1, today},
        {"B", tmError, trBoth, 1, today - 1, today},
        {"Q", tmPrompt, trModify, 1, today - 1, today},
        {"+2024", tmError, trModify, 1, today - 1, today},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const TTimePeriod tp = ParseTimePeriod(QString::fromLatin1(c.text), today);
        EXPECT_EQ(tp.Mode, c.mode);
        EXPECT_EQ(tp.TmRef, c.ref);
        EXPECT_EQ(tp.Days, c.days);
        // A quarter of a day, since these values count in days; no text in the table changes it.
        EXPECT_EQ(tp.DayTime, 0.25);
        EXPECT_EQ(tp.Dat1, c.dat1);
        EXPECT_EQ(tp.Dat2, c.dat2);
    }
}

// The option stores the parsed period even when it is bad, so code that uses it must look for
// tmError. The diagnostic names the spelling that was used, here "gap:", and not the other option
// for the same setting.
TEST(CommandLine, TimePeriodOptionFillsThePeriodAndReportsABadOne)
{
    TParsedCommandLine parsed = ParseCommandLine({QStringLiteral("/timeslot:C+20240101")}, FixedContext());
    EXPECT_EQ(parsed.Options.tp.Mode, tmNewer);
    EXPECT_EQ(parsed.Options.tp.TmRef, trCreate);
    EXPECT_TRUE(parsed.Diagnostics.empty());
    EXPECT_EQ(ParseCommandLine({}, FixedContext()).Options.tp.Mode, tmOff);

    parsed = ParseCommandLine({QStringLiteral("/gap:20241301")}, FixedContext());
    EXPECT_EQ(parsed.Options.tp.Mode, tmError);
    ASSERT_EQ(parsed.Diagnostics.size(), 1u);
    EXPECT_EQ(parsed.Diagnostics[0].Kind, TCmdDiagKind::cdBadTimePeriod);
    EXPECT_EQ(parsed.Diagnostics[0].Message,
              QStringLiteral("Option \"gap:\": \"20241301\" is not a valid time period"));
}

// --- Option files --------------------------------------------------------------

class OptionFile : public ::testing::Test {
protected:
    // Runs before each test with a new temporary folder, so no test sees another's files. The
    // program and current folders are separate, which lets a test tell where a relative name was
    // found. The program folder ends in "/" and the current one does not, as in the defaults of
    // FixedContext.
    void SetUp() override
    {
        ASSERT_TRUE(dir_.isValid());
        QDir(dir_.path()).mkpath(QStringLiteral("prog"));
        QDir(dir_.path()).mkpath(QStringLiteral("cur"));
        context_ = FixedContext(dir_.filePath(QStringLiteral("prog")) + QLatin1Char('/'),
                                dir_.filePath(QStringLiteral("cur")));
    }

    // The file is closed when the function returns, so its bytes are on disk before the caller
    // parses it. The folder must already exist. EXPECT is used because a fatal ASSERT cannot stand
    // in a function that returns a value.
    QString Write(const QString& relative, const QByteArray& data)
    {
        const QString path = dir_.filePath(relative);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(data);
        return path;
    }

    TParsedCommandLine Parse(const QStringList& params) const { return ParseCommandLine(params, context_); }

    // Deletes the folder and all files in it when the test ends.
    QTemporaryDir dir_;
    TCommandLineContext context_;
};

// LF, CR and CR LF each end a line, even mixed in one file. Blanks around an entry go, but those
// inside stay, and a comma does not split a line, so names need no quotes. A ";" starts a remark
// wherever it stands: "pa;ss" is cut to "pa".
TEST_F(OptionFile, OneOptionPerLineWithComments)
{
    const QString path = Write(QStringLiteral("cur/opts.txt"),
                               "/force\n"
                               "; the tasks of the week\n"
                               "   \n"
                               "/home/me/My Tasks/daily.buj ; remark\n"
                               "\t-end:standby\t\r\n"
                               "weekly, old.buj\r"
                               "/user:bob:pa;ss\n");
    const TParsedCommandLine parsed = Parse({QLatin1Char('@') + path});
    EXPECT_EQ(Changed(parsed.Options),
              QStringLiteral("CmdTasks=\"/home/me/My Tasks/daily.buj\",\"weekly, old.buj\" User=bob Pwd=pa "
                             "SuspendMode=1 ForceTask"));
    EXPECT_TRUE(parsed.Diagnostics.empty());
    // The same file before parsing, to show that entries come out trimmed, without remarks and in
    // file order.
    EXPECT_EQ(ReadOptionFile(path, context_).Entries,
              QStringList({"/force", "/home/me/My Tasks/daily.buj", "-end:standby", "weekly, old.buj",
                           "/user:bob:pa"}));
}

// The entries of a file stand exactly where its "@" parameter stood. This matters because later
// operations override earlier ones.
TEST_F(OptionFile, ItemsKeepTheirPlaceAmongTheParameters)
{
    Write(QStringLiteral("cur/o.txt"), "/verify\nb.vfj\n");
    const TCommandLineItems items =
        ExpandOptionFiles({QStringLiteral("/force"), QStringLiteral("@o.txt"), QStringLiteral("c.vfj")}, context_);
    EXPECT_EQ(items.Items, QStringList({"/force", "/verify", "b.vfj", "c.vfj"}));
    EXPECT_TRUE(items.Diagnostics.empty());
    // "/verify" from the file follows "/force" and replaces it; with the file's entries put in
    // front, "/force" would have the last word.
    EXPECT_EQ(Changed(Parse({QStringLiteral("/force"), QStringLiteral("@o.txt")}).Options),
              QStringLiteral("CmdTasks=b.vfj VerifyTask"));
}

// A byte order mark decides the encoding where there is one. Without it the bytes are read as
// UTF-8 if they are valid, and otherwise as windows-1252. The UTF-16 rows give their length
// because the text holds zero bytes, at which a plain C string would end.
TEST_F(OptionFile, Encodings)
{
    const struct {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"utf8", QByteArray("T\xC3\xA4sk \xE2\x82\xAC.buj\n")},
        {"utf8 with mark", QByteArray("\xEF\xBB\xBFT\xC3\xA4sk \xE2\x82\xAC.buj\r\n")},
        {"windows-1252", QByteArray("T\xE4sk \x80.buj\r\n")},
        {"utf16le with mark", QByteArray("\xFF\xFET\0\xE4\0s\0k\0 \0\xAC\x20.\0b\0u\0j\0\n\0", 24)},
        {"utf16be with mark", QByteArray("\xFE\xFF\0T\0\xE4\0s\0k\0 \x20\xAC\0.\0b\0u\0j\0\n", 24)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = Write(QStringLiteral("cur/enc.txt"), c.bytes);
        const TOptionFile file = ReadOptionFile(path, context_);
        EXPECT_EQ(file.Error, ERROR_SUCCESS);
        EXPECT_EQ(file.Entries, QStringList({QStringLiteral("T\u00E4sk \u20AC.buj")}));
    }
}

// A relative name is looked up in the current folder first and in the program folder only if it is
// not there.
TEST_F(OptionFile, RelativeNamesFallBackToTheProgramFolder)
{
    Write(QStringLiteral("prog/only.txt"), "/auto\n");
    Write(QStringLiteral("prog/both.txt"), "/auto\n");
    Write(QStringLiteral("cur/both.txt"), "/clean\n");
    EXPECT_EQ(Changed(Parse({QStringLiteral("@only.txt")}).Options), QStringLiteral("StartTask"));
    // FileName is the path that was really read, so messages can point to the right place.
    EXPECT_EQ(ReadOptionFile(QStringLiteral("only.txt"), context_).FileName,
              dir_.filePath(QStringLiteral("prog/only.txt")));
    // Both folders hold this name with different options; CleanTask shows that the current
    // folder's file was taken.
    EXPECT_EQ(Changed(Parse({QStringLiteral("@both.txt")}).Options), QStringLiteral("CleanTask"));
    // A full path is never looked up elsewhere.
    EXPECT_EQ(ReadOptionFile(dir_.filePath(QStringLiteral("cur/only.txt")), context_).Error, ERROR_FILE_NOT_FOUND);
}

// Unlike a bad value this counts as an error, but "/force" before the file and "daily.buj" after
// it are still taken. The report names the path in the current folder, although the program folder
// is searched too.
TEST_F(OptionFile, AMissingFileIsAnErrorAndTheOtherOptionsStillApply)
{
    const TParsedCommandLine parsed =
        Parse({QStringLiteral("/force"), QStringLiteral("@missing.txt"), QStringLiteral("daily.buj")});
    EXPECT_EQ(Changed(parsed.Options), QStringLiteral("CmdTasks=daily.buj ForceTask"));
    ASSERT_TRUE(parsed.HasErrors());
    ASSERT_EQ(parsed.Diagnostics.size(), 1u);
    const TCommandLineDiagnostic& d = parsed.Diagnostics[0];
    const QString name = dir_.filePath(QStringLiteral("cur/missing.txt"));
    EXPECT_EQ(d.Kind, TCmdDiagKind::cdOptionFileMissing);
    EXPECT_EQ(d.Code, ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(d.Subject, name);
    EXPECT_EQ(d.Message, QStringLiteral("File\n\"") + name + QStringLiteral("\"\nnot found!"));
    // ErrorLines() gives the same message on one line, its line breaks turned into blanks.
    EXPECT_EQ(parsed.ErrorLines(), QStringList({QStringLiteral("File \"") + name + QStringLiteral("\" not found!")}));

    // Read once, reported once, when the items are classified before parsing.
    const TCommandLineItems items = ExpandOptionFiles({QStringLiteral("@missing.txt")}, context_);
    // The diagnostics travel with the items, so ParseCommandLineItems reports the file without
    // opening it again.
    EXPECT_EQ(ParseCommandLineItems(items, context_).Diagnostics.size(), 1u);

    // "@" alone names no file.
    EXPECT_TRUE(Parse({QStringLiteral("@")}).HasErrors());
}

TEST_F(OptionFile, AnUnreadableFileIsAnError)
{
    // A folder under the file's name exists but cannot be read as a file, whatever rights the test
    // runs with. It must be told apart from a missing file.
    QDir(dir_.path()).mkpath(QStringLiteral("cur/folder.txt"));
    TParsedCommandLine parsed = Parse({QStringLiteral("@folder.txt"), QStringLiteral("/hide")});
    EXPECT_EQ(Changed(parsed.Options), QStringLiteral("NoSplash"));
    ASSERT_EQ(parsed.Diagnostics.size(), 1u);
    EXPECT_EQ(parsed.Diagnostics[0].Kind, TCmdDiagKind::cdOptionFileUnreadable);
    EXPECT_TRUE(parsed.Diagnostics[0].IsError);
    EXPECT_TRUE(parsed.Diagnostics[0].Message.startsWith(QStringLiteral("Option file \"") +
                                                         dir_.filePath(QStringLiteral("cur/folder.txt")) +
                                                         QStringLiteral("\" cannot be read: ")));

    const QString path = Write(QStringLiteral("cur/locked.txt"), "/force\n");
    QFile::setPermissions(path, QFileDevice::Permissions());
    // Root may read a file regardless of its permission bits, so the parse runs as an ordinary
    // user; otherwise this case would fail when the tests run as root.
    AsOrdinaryUser([&] { parsed = Parse({QStringLiteral("@locked.txt")}); });
    ASSERT_EQ(parsed.Diagnostics.size(), 1u);
    EXPECT_EQ(parsed.Diagnostics[0].Code, ERROR_ACCESS_DENIED);
    EXPECT_FALSE(parsed.Options.ForceTask);
}

TEST_F(OptionFile, EntriesAreNotExpandedAgain)
{
    // A file that names itself would otherwise be read without end.
    Write(QStringLiteral("cur/self.txt"), "@self.txt\n/hide\n");
    const TParsedCommandLine parsed = Parse({QStringLiteral("@self.txt")});
    // Inside a file "@self.txt" is an ordinary entry and, not being an option, ends up as a task
    // name. The entries after it still apply.
    EXPECT_EQ(Changed(parsed.Options), QStringLiteral("CmdTasks=@self.txt NoSplash"));
    EXPECT_TRUE(parsed.Diagnostics.empty());
}
