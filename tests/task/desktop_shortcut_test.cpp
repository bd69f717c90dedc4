// Desktop shortcuts of tasks: the option string the options dialog writes
// and reads, the file a shortcut becomes, and how it is written.
#include "task/desktop_shortcut.h"
#include "task/shortcut_options.h"

#include "support/desktop_exec_split.h"
#include "support/env_override.h"
#include "support/fake_logind.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <optional>

namespace corvasta {
namespace {

using testing::DesktopEntryValue;
using testing::EnvOverride;
using testing::SplitDesktopExec;
using testing::UnescapeDesktopValue;

TEST(ShortcutOptions, TheOptionStringFollowsTheChoicesInItsOrder)
{
    // Starts from the defaults and applies one change, so each row names just the choices that
    // differ from them.
    auto with = [](auto change) {
        TShortcutOptions o;
        change(o);
        return o;
    };
    const struct {
        const char* what;
        TShortcutOptions options;
        const char* expected;
    } cases[] = {
        {"defaults", TShortcutOptions{}, " /prompt:delay /hide"},
        {"quiet, shutdown, mask 5, fixed action", with([](TShortcutOptions& o) {
             // The parts come out in a fixed order: prompt, parallel, hide, noaction, end or
             // suspend, erractions, then the other options. These assignments touch the first,
             // fourth, fifth and sixth; /hide is there because NoSplash is true by default.
             o.Status = ssNotVisible;
             o.EndAction = saShutdown;
             o.ErrActions = 5;
             o.ActionChangeable = false;
         }),
         " /prompt:quiet /hide /noaction /end:shutdown /erractions:5"},
        {"parallel never fixes the action", with([](TShortcutOptions& o) {
             // ActionChangeable = false would add /noaction on its own, as in the row above; with
             // Parallel it is left out. NoSplash = false drops /hide.
             o.Status = ssShowOnErrors;
             o.Parallel = true;
             o.NoSplash = false;
             o.ActionChangeable = false;
         }),
         " /prompt:silent /parallel"},
        {"the mask stays without an action", with([](TShortcutOptions& o) { o.ErrActions = 4; }),
         " /prompt:delay /hide /erractions:4"},
        {"sleep", with([](TShortcutOptions& o) { o.EndAction = saSleep; }), " /prompt:delay /hide /suspend:standby"},
        {"hibernate", with([](TShortcutOptions& o) { o.EndAction = saHibernate; }),
         " /prompt:delay /hide /suspend:hibernate"},
        {"hybrid, wait on errors", with([](TShortcutOptions& o) {
             o.EndAction = saHybrid;
             o.Status = ssWaitOnErrors;
         }),
         " /prompt:error /hide /end:hybrid"},
        {"other options last", with([](TShortcutOptions& o) { o.Others = QStringLiteral(" /x:1"); }),
         " /prompt:delay /hide /x:1"},
    };
    for (const auto& c : cases) EXPECT_EQ(ShortcutOptionString(c.options), QString::fromLatin1(c.expected)) << c.what;
}

TEST(ShortcutOptions, AGivenStringIsReadIntoTheChoices)
{
    const struct {
        const char* given;
        int status;
        int action;
        bool noSplash;
        const char* written;
    } cases[] = {
        {"", ssCloseAuto, saNone, true, " /prompt:delay /hide"},
        {"/prompt:s /end:l /x:1", ssShowOnErrors, saLogoff, false, " /prompt:silent /end:logoff /x:1"},
        // Abbreviations are tried in a fixed order, any case.
        {"-P:E /E:RES /hide", ssWaitOnErrors, saRestart, true, " /prompt:error /hide /end:restart"},
        {"/prompt:d /end:lo", ssCloseAuto, saLogoff, false, " /prompt:delay /end:logoff"},
        {"/prompt:w /e:loc /h", ssAlwaysWait, saLockdown, true, " /prompt:wait /hide /end:lockdown"},
        {"/suspend:h", ssCloseAuto, saHibernate, false, " /prompt:delay /suspend:hibernate"},
        // A value that matches nothing is dropped, plain words too.
        {"/end:never /prompt:loud daily.buj /hide", ssCloseAuto, saNone, true, " /prompt:delay /hide"},
        // The options the dialog shows come back once, in their place.
        {"/noaction /erractions:12 /end:shutdown /hide", ssCloseAuto, saShutdown, true,
         " /prompt:delay /hide /noaction /end:shutdown /erractions:12"},
        {"/parallel /hide", ssCloseAuto, saNone, true, " /prompt:delay /parallel /hide"},
        {"\"/logdir:/my logs\" /hide", ssCloseAuto, saNone, true, " /prompt:delay /hide /logdir:/my logs"},
    };
    // Each string is read and written back, so the expected text shows both what was understood
    // and the normal order and full spelling. Logoff is tried before lockdown: /end:l and /end:lo
    // both give logoff, and /e:loc is the shortest form here that reaches lockdown.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.given);
        const TShortcutOptions o = ReadShortcutOptions(QString::fromLatin1(c.given));
        EXPECT_EQ(o.Status, c.status);
        EXPECT_EQ(o.EndAction, c.action);
        // An empty string keeps the default true, but a string with options and no /hide or /h
        // gives false: /prompt:s /end:l /x:1 comes back without /hide.
        EXPECT_EQ(o.NoSplash, c.noSplash);
        EXPECT_EQ(ShortcutOptionString(o), QString::fromLatin1(c.written));
    }
}

TEST(ShortcutOptions, TasksAndAutomaticTasksAreShownAsTheDialogNeeds)
{
    const QString one = QStringLiteral("\"/home/me/my tasks/daily.buj\"");
    const QString two = one + QStringLiteral(" /home/me/weekly.buj");
    EXPECT_EQ(ShortcutTasksText(one), one);
    // One task is already shown in full, so its hint is empty; for two the text is just a count
    // and the hint lists them one per line without quotes.
    EXPECT_EQ(ShortcutTasksHint(one), QString());
    EXPECT_EQ(ShortcutTasksText(two), QStringLiteral("2 selected tasks"));
    EXPECT_EQ(ShortcutTasksHint(two), QStringLiteral("/home/me/my tasks/daily.buj\n/home/me/weekly.buj"));
    EXPECT_TRUE(ParallelChoiceVisible(two));
    EXPECT_FALSE(ParallelChoiceVisible(one));

    const QString autoTasks = QStringLiteral("\"1: Daily\",\"3: Nightly\"");
    EXPECT_TRUE(AutoTaskChoiceVisible(one, autoTasks));
    EXPECT_FALSE(AutoTaskChoiceVisible(two, autoTasks));
    EXPECT_FALSE(AutoTaskChoiceVisible(one, QString()));
    const QStringList entries = AutoTaskEntries(autoTasks);
    // A heading, the entry for all and a closing None are put around the given tasks, so positions
    // and numbers differ: 1: Daily stands at index 2.
    EXPECT_EQ(entries, (QStringList{QStringLiteral("Automatic backups:"), QStringLiteral("0: All \"By request\""),
                                    QStringLiteral("1: Daily"), QStringLiteral("3: Nightly"), QStringLiteral("None")}));
    // The function gets just the entry's text, so 3 comes from the leading number; that it also
    // stands at index 3 is a coincidence of this list.
    EXPECT_EQ(AutoTaskEntryNumber(entries[3]), 3);
    EXPECT_EQ(AutoTaskTitle(entries[3]), QStringLiteral("Automatic backup 3: Nightly"));
    EXPECT_EQ(AutoTaskTitle(entries[1]), QStringLiteral("Automatic backups: All \"By request\""));
    // The heading and None carry no number and give -1, the value TaskShortcutTargets takes below
    // for the task file itself instead of a slot.
    EXPECT_EQ(AutoTaskEntryNumber(entries.front()), -1);
    EXPECT_EQ(AutoTaskEntryNumber(entries.back()), -1);

    EXPECT_TRUE(ActionChangeableVisible(-1, false));
    EXPECT_FALSE(ActionChangeableVisible(3, false));
    EXPECT_FALSE(ActionChangeableVisible(-1, true));
    EXPECT_FALSE(ErrorActionEnabled(saNone));
    EXPECT_TRUE(ErrorActionEnabled(saHybrid));
}

TEST(DesktopShortcut, TheExecLineStartsTheProgramWithTheTaskForcedAndTheOptions)
{
    // One path holds the characters that need care in an Exec line: blank, percent, quote, dollar,
    // backtick and backslash, plus a non-ASCII letter.
    const QString tasks = QStringLiteral("/home/me/T\u00e4gliche Sicherung 100% \"neu\" $HOME `x` \\.buj");
    const struct {
        const char* what;
        QStringList targets;
        const char* options;
        QStringList args;
    } cases[] = {
        {"one task with every reserved character", TaskShortcutTargets(tasks, -1), " /prompt:delay /hide",
         {tasks, QStringLiteral("/force"), QStringLiteral("/prompt:delay"), QStringLiteral("/hide")}},
        {"a slot", TaskShortcutTargets(tasks, 3), " /prompt:quiet", {QStringLiteral("#3"), QStringLiteral("/force"), QStringLiteral("/prompt:quiet")}},
        {"all by request", TaskShortcutTargets(tasks, 0), "", {QStringLiteral("#0"), QStringLiteral("/force")}},
        {"several tasks", MultiShortcutTargets(QStringLiteral("\"/a b/one.buj\" /c/two.buj")), " /parallel",
         {QStringLiteral("/a b/one.buj"), QStringLiteral("/c/two.buj"), QStringLiteral("/force"),
          QStringLiteral("/parallel")}},
        {"an option with blanks", {QStringLiteral("/t.buj")}, " \"/logdir:/my logs\"",
         {QStringLiteral("/t.buj"), QStringLiteral("/force"), QStringLiteral("/logdir:/my logs")}},
    };
    // The targets come first, then /force, then the options split into arguments. A slot number
    // replaces the path: 3 gives #3, 0 gives #0, and -1 keeps the path. With several tasks /force
    // still appears once, after the last target.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TShortcutRequest r;
        r.Program = QStringLiteral("/opt/my apps/corvasta");
        r.LinkName = QStringLiteral("Qx-Bu-T\u00e4glich");
        // The line break has to be escaped in the file, because a raw one would end the Comment
        // entry.
        r.Description = QStringLiteral("Backup: T\u00e4glich\nzweite Zeile");
        r.Targets = c.targets;
        r.Options = QString::fromLatin1(c.options);
        r.WorkDir = QStringLiteral("/home/me");
        const QString text = ShortcutFileText(r);
        // Two layers are undone in reverse order: first the escapes of a desktop entry value, then
        // the quoting of the Exec line. Swapping them would make the splitter see doubled
        // backslashes.
        const auto command = SplitDesktopExec(UnescapeDesktopValue(DesktopEntryValue(text, QStringLiteral("Exec"))));
        ASSERT_TRUE(command.has_value()) << text.toStdString();
        EXPECT_EQ(*command, QStringList{r.Program} + c.args) << text.toStdString();
        EXPECT_EQ(DesktopEntryValue(text, QStringLiteral("Name")), r.LinkName);
        EXPECT_EQ(UnescapeDesktopValue(DesktopEntryValue(text, QStringLiteral("Comment"))), r.Description);
        EXPECT_EQ(DesktopEntryValue(text, QStringLiteral("Type")), QStringLiteral("Application"));
        EXPECT_EQ(DesktopEntryValue(text, QStringLiteral("Terminal")), QStringLiteral("false"));
        EXPECT_EQ(DesktopEntryValue(text, QStringLiteral("Path")), r.WorkDir);
        EXPECT_FALSE(DesktopEntryValue(text, QStringLiteral("Icon")).isEmpty());
    }
    TShortcutRequest admin;
    admin.Program = QStringLiteral("/usr/bin/corvasta");
    admin.Targets = {QStringLiteral("/t.buj")};
    admin.RunAsAdmin = true;
    // pkexec goes in front as the command and the program becomes its first argument. The value
    // can be split without unescaping because nothing in it needs an escape.
    EXPECT_EQ(SplitDesktopExec(DesktopEntryValue(ShortcutFileText(admin), QStringLiteral("Exec"))),
              (QStringList{QStringLiteral("pkexec"), admin.Program, QStringLiteral("/t.buj"), QStringLiteral("/force")}));
}

TEST(DesktopShortcut, NamesComeFromTheTaskAndStayInTheDesktopFolder)
{
    EXPECT_EQ(TaskShortcutName(QStringLiteral("/home/me/Tasks/Daily.buj")), QStringLiteral("Qx-Bu-Daily"));
    EXPECT_EQ(TaskShortcutDescription(QStringLiteral("/home/me/Tasks/Daily.buj")), QStringLiteral("Backup: Daily"));
    const QString desk = QStringLiteral("/home/me/Desktop");
    const struct {
        const char* name;
        const char* file;
    } cases[] = {
        {"Qx-Bu-Daily", "/home/me/Desktop/Qx-Bu-Daily.desktop"},
        {"Weekly.lnk", "/home/me/Desktop/Weekly.desktop"},
        {"Weekly.desktop", "/home/me/Desktop/Weekly.desktop"},
        {"two.tasks", "/home/me/Desktop/two.tasks.desktop"},
        {"..hidden", "/home/me/Desktop/..hidden.desktop"},
        {"", ""},
        {"  ", ""},
        {".", ""},
        {"..", ""},
        {"../escape", ""},
        {"/etc/profile.d/x", ""},
        {"a/b", ""},
        {"line\nbreak", ""},
    };
    // A .lnk or .desktop ending is removed before .desktop is added, while another dot stays:
    // two.tasks gives two.tasks.desktop. An empty result means refused, for blank names, the
    // folder names . and .., names with a slash and names with a line break. ..hidden passes, so
    // the check is for the whole name, not for leading dots.
    for (const auto& c : cases)
        EXPECT_EQ(ShortcutFileName(desk, QString::fromLatin1(c.name)), QString::fromLatin1(c.file)) << c.name;
}

// The desktop folder is the one the user-dirs name, also while a home has
// none yet (the shortcut makes it).
TEST(DesktopShortcut, TheDesktopFolderIsTheOneTheUserDirsName)
{
    QTemporaryDir dir;
    const QString home = dir.filePath(QStringLiteral("home"));
    const QString config = dir.filePath(QStringLiteral("config"));
    ASSERT_TRUE(QDir().mkpath(home));
    ASSERT_TRUE(QDir().mkpath(config));
    // Both variables point into the temporary folder, so neither the user's home nor their
    // user-dirs file decides the result.
    const EnvOverride homeVar("HOME", home.toLocal8Bit());
    const EnvOverride configVar("XDG_CONFIG_HOME", config.toLocal8Bit());
    EXPECT_EQ(DesktopFolder(), home + QStringLiteral("/Desktop"));
    {
        // The inner block closes the file, and so flushes it, before DesktopFolder is asked again.
        QFile dirs(config + QStringLiteral("/user-dirs.dirs"));
        ASSERT_TRUE(dirs.open(QIODevice::WriteOnly));
        dirs.write("XDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n");
    }
    // $HOME in the entry is expanded, and the second call sees the new file, so the first answer
    // is not kept.
    EXPECT_EQ(DesktopFolder(), home + QStringLiteral("/Schreibtisch"));
}

TEST(DesktopShortcut, WritingNeverReplacesAnotherFileUnasked)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    TShortcutRequest r;
    r.Program = QStringLiteral("/usr/bin/corvasta");
    r.LinkName = QStringLiteral("Qx-Bu-Daily");
    r.Targets = {QStringLiteral("/t.buj")};
    const QString file = dir.filePath(QStringLiteral("Qx-Bu-Daily.desktop"));

    TShortcutResult w = WriteDesktopShortcut(dir.path(), r, false);
    ASSERT_EQ(w.Outcome, TShortcutOutcome::soWritten) << w.Message().toStdString();
    EXPECT_EQ(w.FileName, file);
    EXPECT_TRUE(QFileInfo(file).isExecutable());
    // Hidden files are listed too, because a leftover temporary file may have a leading dot.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("Qx-Bu-Daily.desktop")})
        << "no temporary file is left";
    // The same shortcut again needs no question.
    EXPECT_EQ(WriteDesktopShortcut(dir.path(), r, false).Outcome, TShortcutOutcome::soWritten);

    // Changing the options changes the Exec line, so the contents now differ from the file on disk
    // and the question becomes necessary.
    r.Options = QStringLiteral(" /prompt:quiet");
    EXPECT_EQ(WriteDesktopShortcut(dir.path(), r, false).Outcome, TShortcutOutcome::soExists);
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_FALSE(f.readAll().contains("quiet")) << "unchanged until the user agrees";
    }
    EXPECT_EQ(WriteDesktopShortcut(dir.path(), r, true).Outcome, TShortcutOutcome::soWritten);
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_TRUE(f.readAll().contains("quiet"));
    }

    // A link of that name is replaced, never the file it points to.
    const QString outside = dir.filePath(QStringLiteral("outside.txt"));
    {
        QFile f(outside);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("keep");
    }
    r.LinkName = QStringLiteral("Linked");
    // Opening the link for writing would follow it and truncate outside.txt, so the replacement
    // has to act on the link's own name.
    ASSERT_TRUE(QFile::link(outside, dir.filePath(QStringLiteral("Linked.desktop"))));
    EXPECT_EQ(WriteDesktopShortcut(dir.path(), r, false).Outcome, TShortcutOutcome::soExists);
    EXPECT_EQ(WriteDesktopShortcut(dir.path(), r, true).Outcome, TShortcutOutcome::soWritten);
    EXPECT_FALSE(QFileInfo(dir.filePath(QStringLiteral("Linked.desktop"))).isSymLink());
    {
        QFile f(outside);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), QByteArray("keep"));
    }

    // Refusals and failures are told.
    r.LinkName = QStringLiteral("../escape");
    // Agreement to replace does not lift the name check: the refusal comes with true as well, and
    // the message repeats the name.
    w = WriteDesktopShortcut(dir.path(), r, true);
    EXPECT_EQ(w.Outcome, TShortcutOutcome::soBadName);
    EXPECT_TRUE(w.Message().contains(QStringLiteral("../escape")));
    r.LinkName = QStringLiteral("x");
    // A missing desktop folder is made; one that cannot be is named.
    const QString made = dir.filePath(QStringLiteral("home/Desktop"));
    w = WriteDesktopShortcut(made, r, true);
    EXPECT_EQ(w.Outcome, TShortcutOutcome::soWritten) << w.Message().toStdString();
    EXPECT_TRUE(QFileInfo(made + QStringLiteral("/x.desktop")).isFile());
    const QString blocked = dir.filePath(QStringLiteral("x.desktop/Desktop"));
    // The folder x.desktop serves twice. A plain file named Desktop inside it makes the desktop
    // path below impossible to create, and the folder itself later sits where the shortcut x would
    // be written.
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("x.desktop")));
    {
        QFile blocker(blocked);
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    }
    w = WriteDesktopShortcut(blocked, r, true);
    EXPECT_EQ(w.Outcome, TShortcutOutcome::soNoDesktop);
    EXPECT_TRUE(w.Message().startsWith(QStringLiteral("Error creating desktop shortcut!\n"))) << w.Message().toStdString();
    EXPECT_TRUE(w.Message().contains(QLatin1Char('"') + blocked + QLatin1Char('"'))) << w.Message().toStdString();
    // Here the desktop folder exists, but x.desktop in it is a folder, so replacing fails even
    // with true. The outcome is soFailed with a system error, not soNoDesktop, and the folder
    // stays.
    w = WriteDesktopShortcut(dir.path(), r, true);
    EXPECT_EQ(w.Outcome, TShortcutOutcome::soFailed);
    EXPECT_NE(w.Error, ERROR_SUCCESS);
    EXPECT_TRUE(w.Message().contains(dir.filePath(QStringLiteral("x.desktop")))) << w.Message().toStdString();
    EXPECT_TRUE(QFileInfo(dir.filePath(QStringLiteral("x.desktop"))).isDir());
}

// The small request the tests below share; options, description, working folder and admin flag
// keep their defaults.
TShortcutRequest SomeShortcut()
{
    TShortcutRequest r;
    r.Program = QStringLiteral("/usr/bin/corvasta");
    r.LinkName = QStringLiteral("Qx-Bu-Daily");
    r.Targets = {QStringLiteral("/t.buj")};
    return r;
}

// GNOME starts a desktop entry from the desktop folder only once it is
// marked as trusted; a failed mark is told, the shortcut stays.
TEST(DesktopShortcut, OnGnomeTheShortcutIsMarkedAsTrusted)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString bin = dir.filePath(QStringLiteral("bin"));
    ASSERT_TRUE(QDir().mkpath(bin));
    const QString gio = bin + QStringLiteral("/gio");
    {
        QFile f(gio);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The fake gio writes its arguments one per line to the file named in GIO_ARGS, prints an
        // error and exits with 1. The file proves the call was made, and the failure lets the
        // warning be checked.
        f.write("#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$GIO_ARGS\"\necho 'Setting attribute not supported' >&2\nexit 1\n");
    }
    QFile::setPermissions(gio, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    const QString args = dir.filePath(QStringLiteral("args"));
    // The folder goes in front so that this gio is found before an installed one.
    const EnvOverride path("PATH", bin.toUtf8() + ':' + qgetenv("PATH"));
    const EnvOverride gioArgs("GIO_ARGS", args);

    // emplace destroys the held override before it makes the next one, so the two settings of the
    // same variable do not nest.
    std::optional<EnvOverride> desktopName;
    desktopName.emplace("XDG_CURRENT_DESKTOP", "KDE");
    ASSERT_EQ(WriteDesktopShortcut(dir.path(), SomeShortcut(), false).Outcome, TShortcutOutcome::soWritten);
    EXPECT_FALSE(QFileInfo::exists(args)) << "other desktops need no mark";

    // The variable is a colon-separated list, so GNOME has to be found as one of its entries and
    // not as the whole value.
    desktopName.emplace("XDG_CURRENT_DESKTOP", "ubuntu:GNOME");
    TShortcutRequest r = SomeShortcut();
    r.LinkName = QStringLiteral("Qx-Bu-Weekly");
    const TShortcutResult result = WriteDesktopShortcut(dir.path(), r, false);
    EXPECT_EQ(result.Outcome, TShortcutOutcome::soWritten);
    QFile f(args);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts),
              (QStringList{QStringLiteral("set"), QStringLiteral("-t"), QStringLiteral("string"), result.FileName,
                           QStringLiteral("metadata::trusted"), QStringLiteral("true")}));
    // What gio printed to its error output reaches the warning while the outcome stays soWritten.
    EXPECT_TRUE(result.Warning.contains(QStringLiteral("Setting attribute not supported"))) << result.Warning.toStdString();
    EXPECT_TRUE(QFileInfo::exists(result.FileName));
}

// The same through the real gio and its metadata service on a bus of the
// test's own.
TEST(DesktopShortcut, TheRealGioKeepsTheTrustedMark)
{
    const QString gio = QStandardPaths::findExecutable(QStringLiteral("gio"));
    if (gio.isEmpty() || QStandardPaths::findExecutable(QStringLiteral("dbus-daemon")).isEmpty()) {
        GTEST_SKIP() << "no gio or dbus-daemon";
    }
    // Declared before the overrides, so it is destroyed after them and outlives the use of its
    // address in the environment.
    testing::PrivateBus bus;
    ASSERT_TRUE(bus.Start()) << bus.Error().toStdString();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const EnvOverride busAddress("DBUS_SESSION_BUS_ADDRESS", bus.Address().toUtf8());
    // The metadata service stores its data below this folder, which keeps the mark out of the
    // user's own files.
    const EnvOverride dataHome("XDG_DATA_HOME", dir.filePath(QStringLiteral("data")));
    const EnvOverride desktopName("XDG_CURRENT_DESKTOP", "GNOME");
    const QString desktop = dir.filePath(QStringLiteral("Desktop"));
    ASSERT_TRUE(QDir().mkpath(desktop));

    const TShortcutResult result = WriteDesktopShortcut(desktop, SomeShortcut(), false);
    ASSERT_EQ(result.Outcome, TShortcutOutcome::soWritten);
    EXPECT_EQ(result.Warning, QString());
    // A second gio process asks for the mark, which shows that the service holds it and not just
    // that the set command reported success. It inherits the overridden bus address, so it asks
    // the same service.
    QProcess info;
    info.start(gio, {QStringLiteral("info"), QStringLiteral("-a"), QStringLiteral("metadata::trusted"), result.FileName});
    ASSERT_TRUE(info.waitForFinished(20000));
    EXPECT_TRUE(info.readAllStandardOutput().contains("metadata::trusted: true"));
}

}  // namespace
}  // namespace corvasta
