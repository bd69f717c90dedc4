// The options dialog of desktop shortcuts, answered as a user would, and
// the task editor's command that writes the shortcut with it.
#include "task/forms/desktop_icon_dialog.h"

#include "foundation/forms/gui_helpers.h"
#include "support/desktop_exec_split.h"
#include "support/temporary_home.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace corvasta::testing {
namespace {

// The inner quotes belong to the string: they keep a path with a space together as one task.
// TwoTasks adds a second path after a space, unquoted because it has none, and the last test shows
// the pair splitting into two arguments.
const QString OneTask = QStringLiteral("\"/home/me/my tasks/Daily.buj\"");
const QString TwoTasks = OneTask + QStringLiteral(" /home/me/Weekly.buj");
// Slots are labelled 1 and 3 with a gap at 2, so a slot's number cannot be taken from its position
// among these entries.
const QString AutoTasks = QStringLiteral("\"1: Daily\",\"3: Nightly\"");

struct Outcome {
    bool ok = false;
    QString shortcut = QStringLiteral("Qx-Bu-Daily");
    QString description = QStringLiteral("Backup: Daily");
    QString options;
    // With -1 the run-as box is hidden and -1 comes back unchanged. With 0 the box is shown
    // unticked, and ticking it returns 1.
    int runAs = -1;
    // An accepted dialog without a slot returns -1, so this different start value shows whether
    // autoTask was written at all.
    int autoTask = -7;
};

// Runs the dialog once on the defaults of Outcome and returns what the call left in them. The user
// callback has to close the dialog itself, since the result is only known once it has been
// answered.
Outcome Edit(const QString& tasks, const QString& options, int runAs, std::function<void(QWidget*)> user)
{
    Outcome o;
    o.options = options;
    o.runAs = runAs;
    // The callback is registered first because the next call opens the dialog and returns only
    // with its answer.
    WhenShown(QStringLiteral("DesktopIconDialog"), std::move(user));
    o.ok = EditShortcutOptions(QStringLiteral("Shortcut"), tasks, AutoTasks, o.shortcut, o.description, o.options,
                               o.runAs, o.autoTask);
    return o;
}

void Choose(QWidget* d, const char* name)
{
    // click() toggles and signals as a mouse click would, and does nothing on a disabled button,
    // so a control wrongly disabled shows up in the expected results.
    Child<QAbstractButton>(d, name)->click();
}

TEST(DesktopIconDialog, TheControlsMakeTheOptionString)
{
    // Each row gives the incoming option string, the user's steps and the string expected back.
    // The result starts with a space and has its switches in a fixed order, whatever order the
    // controls were clicked in.
    const struct {
        const char* what;
        QString tasks;
        const char* given;
        std::function<void(QWidget*)> user;
        const char* options;
        int autoTask;
    } cases[] = {
        {"defaults", OneTask, "", [](QWidget*) {}, " /prompt:delay /hide", -1},
        {"quiet, shutdown, action fixed", OneTask, "",
         [](QWidget* d) {
             Choose(d, "rbNotVisible");
             Choose(d, "rbShutdown");
             Choose(d, "cbAction");
         },
         " /prompt:quiet /hide /noaction /end:shutdown", -1},
        {"parallel tasks never fix the action", TwoTasks, "",
         [](QWidget* d) {
             // The action box is ticked before parallel hides it, so the row also proves that a
             // hidden tick is not written: /noaction is missing from the result.
             Choose(d, "cbAction");
             Choose(d, "cbParallel");
             EXPECT_TRUE(Child(d, "cbAction")->isHidden());
             Choose(d, "rbShowOnErrors");
             // /hide is there by default, and this click takes it out.
             Choose(d, "cbSplash");
         },
         " /prompt:silent /parallel", -1},
        {"a given string shows and keeps", OneTask, "/prompt:s /end:l /x:1",
         [](QWidget* d) {
             // The short values s and l are understood on reading, but /prompt:s is written back
             // in full as /prompt:silent. The unknown /x:1 is kept at the end, and /hide is not
             // added to a string that came without it.
             EXPECT_TRUE(Child<QRadioButton>(d, "rbShowOnErrors")->isChecked());
             EXPECT_TRUE(Child<QRadioButton>(d, "rbLogoff")->isChecked());
             Choose(d, "rbHybrid");
         },
         " /prompt:silent /end:hybrid /x:1", -1},
        {"slot 3", OneTask, "",
         [](QWidget* d) {
             auto* list = Child<QComboBox>(d, "cbAutoTask");
             list->setCurrentIndex(3);
             // Qt emits activated only for a choice by the user, not for setCurrentIndex, so the
             // signal is sent by hand.
             emit list->activated(3);
             EXPECT_EQ(Child<QLineEdit>(d, "edTasks")->text(), QStringLiteral("Automatic backup 3: Nightly"));
             EXPECT_EQ(Child<QLineEdit>(d, "edDescription")->text(), QStringLiteral("Automatic backup 3: Nightly"));
             EXPECT_TRUE(Child(d, "cbAction")->isHidden());
         },
         " /prompt:delay /hide", 3},
        {"slot chosen, then None", OneTask, "",
         [](QWidget* d) {
             auto* list = Child<QComboBox>(d, "cbAutoTask");
             emit list->activated(3);
             // The last entry is None. Choosing it brings back the task text and the earlier
             // description and shows the action box again.
             emit list->activated(list->count() - 1);
             EXPECT_EQ(Child<QLineEdit>(d, "edTasks")->text(), OneTask);
             EXPECT_EQ(Child<QLineEdit>(d, "edDescription")->text(), QStringLiteral("Backup: Daily"));
             EXPECT_FALSE(Child(d, "cbAction")->isHidden());
         },
         " /prompt:delay /hide", -1},
        {"all by request", OneTask, "", [](QWidget* d) { emit Child<QComboBox>(d, "cbAutoTask")->activated(1); },
         " /prompt:delay /hide", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto user = c.user;
        // OK is pressed after the row's own steps, so no row has to close the dialog.
        const Outcome o = Edit(c.tasks, QString::fromLatin1(c.given), -1, [user](QWidget* d) {
            user(d);
            Choose(d, "OKBtn");
        });
        EXPECT_TRUE(o.ok);
        EXPECT_EQ(o.options, QString::fromLatin1(c.options));
        EXPECT_EQ(o.autoTask, c.autoTask);
    }
}

TEST(DesktopIconDialog, FieldsShowTheTasksAndComeBackOnOk)
{
    const Outcome o = Edit(TwoTasks, QString(), 0, [](QWidget* d) {
        EXPECT_EQ(Child<QLineEdit>(d, "edTasks")->text(), QStringLiteral("2 selected tasks"));
        EXPECT_TRUE(Child(d, "btAutoTask")->isHidden()) << "slots stand for one task only";
        EXPECT_FALSE(Child(d, "cbParallel")->isHidden());
        EXPECT_FALSE(Child(d, "cbRunAs")->isHidden());
        Child<QLineEdit>(d, "edShortcut")->setText(QStringLiteral("Beide Sicherungen"));
        Child<QLineEdit>(d, "edDescription")->setText(QStringLiteral("T\u00e4glich und w\u00f6chentlich"));
        Choose(d, "cbRunAs");
        // Return goes to whichever widget has the focus, which checks that the keyboard accepts
        // the dialog as OK does.
        PressKey(FocusIn(d), Qt::Key_Return);
    });
    EXPECT_TRUE(o.ok);
    EXPECT_EQ(o.shortcut, QStringLiteral("Beide Sicherungen"));
    EXPECT_EQ(o.description, QStringLiteral("T\u00e4glich und w\u00f6chentlich"));
    EXPECT_EQ(o.runAs, 1);
    EXPECT_EQ(o.autoTask, -1);

    const Outcome single = Edit(OneTask, QString(), -1, [](QWidget* d) {
        EXPECT_TRUE(Child(d, "cbParallel")->isHidden());
        EXPECT_TRUE(Child(d, "cbRunAs")->isHidden());
        EXPECT_FALSE(Child(d, "btAutoTask")->isHidden());
        Choose(d, "OKBtn");
    });
    EXPECT_EQ(single.runAs, -1);
}

TEST(DesktopIconDialog, CancelAndEscapeChangeNothing)
{
    for (const bool escape : {false, true}) {
        SCOPED_TRACE(escape ? "Escape" : "Cancel");
        const Outcome o = Edit(OneTask, QStringLiteral("/prompt:wait"), 0, [escape](QWidget* d) {
            // Fields, options, run-as and slot are all changed first, so that a value written back
            // despite the cancel would differ from its start value.
            Child<QLineEdit>(d, "edShortcut")->setText(QStringLiteral("other"));
            Choose(d, "rbNotVisible");
            Choose(d, "cbRunAs");
            emit Child<QComboBox>(d, "cbAutoTask")->activated(2);
            if (escape) PressKey(FocusIn(d), Qt::Key_Escape);
            else Choose(d, "CancelBtn");
        });
        EXPECT_FALSE(o.ok);
        EXPECT_EQ(o.shortcut, QStringLiteral("Qx-Bu-Daily"));
        EXPECT_EQ(o.options, QStringLiteral("/prompt:wait"));
        EXPECT_EQ(o.runAs, 0);
        EXPECT_EQ(o.autoTask, -7);
    }
}

TEST(DesktopIconDialog, TheErrorMaskOfAnActionStaysWhenTheActionIsDropped)
{
    QString asked;
    // The replacement editor stands in for the real one: it records the action's name, sets the
    // mask to 5 and reports acceptance.
    SetShortcutErrorActionEditor([&asked](QWidget*, const QString& action, uint32_t& mask) {
        asked = action;
        mask = 5;
        return true;
    });
    const Outcome o = Edit(OneTask, QString(), -1, [](QWidget* d) {
        auto* button = Child<QPushButton>(d, "bbErrorAction");
        EXPECT_FALSE(button->isEnabled()) << "no action, nothing to handle";
        Choose(d, "rbShutdown");
        EXPECT_TRUE(button->isEnabled());
        EXPECT_EQ(button->toolTip(), QStringLiteral("Disable Shutdown on errors"));
        button->click();
        Choose(d, "rbNone");
        EXPECT_FALSE(button->isEnabled());
        Choose(d, "OKBtn");
    });
    // The editor is set globally and its lambda refers to the local variable asked, so it must be
    // removed before this test returns.
    SetShortcutErrorActionEditor({});
    EXPECT_EQ(asked, QStringLiteral("Shutdown"));
    // The mask outlives its action: /erractions:5 is written although no /end: switch is left.
    EXPECT_EQ(o.options, QStringLiteral(" /prompt:delay /hide /erractions:5"));
}

// The task editor's command: the shortcut lands in the desktop folder and
// starts the task; another file of the name stays unless the user agrees.
TEST(DesktopIconDialog, TheEditorsCommandWritesTheShortcutAndAsksBeforeReplacing)
{
    const TemporaryHome home;
    const QString task = home.filePath(QStringLiteral("my tasks/Daily.buj"));
    const QString file = home.filePath(QStringLiteral("Desktop/Qx-Bu-Daily.desktop"));
    // The file is read anew on each call, so the same lambda shows what every later step left on
    // disk.
    auto execLine = [&file] { return ExecOf(file); };

    WhenShown(QStringLiteral("DesktopIconDialog"), [](QWidget* d) { Choose(d, "OKBtn"); });
    EXPECT_TRUE(CreateShortcut(task, QString()));
    QStringList exec = execLine();
    ASSERT_GE(exec.size(), 3);
    // The first element is the program and is skipped. /force is not among the dialog's options;
    // the command puts it between the task and them.
    EXPECT_EQ(exec.mid(1), (QStringList{task, QStringLiteral("/force"), QStringLiteral("/prompt:delay"),
                                        QStringLiteral("/hide")}));

    // Declined: the file stays as it was.
    WhenShown(QStringLiteral("DesktopIconDialog"), [](QWidget* d) {
        Choose(d, "rbNotVisible");
        Choose(d, "OKBtn");
    });
    QString question;
    TakeMessage(&question);
    EXPECT_FALSE(CreateShortcut(task, AutoTasks));
    EXPECT_EQ(question, QStringLiteral("Replace existing desktop shortcut \"Qx-Bu-Daily\"?"));
    EXPECT_EQ(execLine().mid(1).last(), QStringLiteral("/hide"));

    // Agreed: a slot's shortcut replaces it.
    WhenShown(QStringLiteral("DesktopIconDialog"), [](QWidget* d) {
        emit Child<QComboBox>(d, "cbAutoTask")->activated(3);
        Choose(d, "OKBtn");
    });
    // Two windows follow each other here, the options dialog and then the question, so both
    // answers are registered before the command starts.
    WhenShown(QStringLiteral("MessageForm"), [](QWidget* w) { PressKey(FocusIn(w), Qt::Key_Return); });
    EXPECT_TRUE(CreateShortcut(task, AutoTasks));
    exec = execLine();
    ASSERT_GE(exec.size(), 2);
    // For a slot, the argument after the program is # and the slot number instead of a task path.
    EXPECT_EQ(exec[1], QStringLiteral("#3"));

    // A name that leaves the desktop folder is refused and told.
    WhenShown(QStringLiteral("DesktopIconDialog"), [](QWidget* d) {
        Child<QLineEdit>(d, "edShortcut")->setText(QStringLiteral("../outside"));
        Choose(d, "OKBtn");
    });
    QString error;
    TakeMessage(&error);
    EXPECT_FALSE(CreateShortcut(task, QString()));
    EXPECT_TRUE(error.contains(QStringLiteral("../outside"))) << error.toStdString();
    // From the Desktop folder, ../outside would end up as outside.desktop directly in the home
    // folder, so that is where a stray file is looked for.
    EXPECT_FALSE(QFileInfo::exists(home.filePath(QStringLiteral("outside.desktop"))));
}

// Several tasks in one shortcut, run one beside the other.
TEST(DesktopIconDialog, TheCommandForSeveralTasksStartsThemAll)
{
    const TemporaryHome home;
    WhenShown(QStringLiteral("DesktopIconDialog"), [](QWidget* d) {
        Choose(d, "cbParallel");
        Choose(d, "OKBtn");
    });
    // The dot in the name is deliberate input: .desktop is appended to the whole name, giving
    // Both.tasks.desktop, and does not replace .tasks.
    EXPECT_TRUE(CreateMultiShortcut(QStringLiteral("Both.tasks"), QStringLiteral("Daily and weekly"), TwoTasks));
    const QStringList exec = ExecOf(home.filePath(QStringLiteral("Desktop/Both.tasks.desktop")));
    ASSERT_FALSE(exec.isEmpty());
    // Each task is an argument of its own with its quotes gone, and the options follow once for
    // both tasks.
    EXPECT_EQ(exec.mid(1), (QStringList{QStringLiteral("/home/me/my tasks/Daily.buj"), QStringLiteral("/home/me/Weekly.buj"),
                                        QStringLiteral("/force"), QStringLiteral("/prompt:delay"),
                                        QStringLiteral("/parallel"), QStringLiteral("/hide")}));
}

}  // namespace
}  // namespace corvasta::testing
