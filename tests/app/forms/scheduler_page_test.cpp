// The scheduled-tasks page of the main window: it lists the program's
// tasks from the task service, shows and steps through their schedules,
// and its commands reach the service and the wizard; without a service it
// stays empty and says why.
#include "app/forms/scheduler_page.h"
#include "app/forms/schedule_wizard_answer.h"

#include "foundation/date_format.h"
#include "foundation/forms/gui_helpers.h"
#include "foundation/forms/qt_translator.h"
#include "foundation/translation_setup.h"
#include "platform/translation.h"
#include "support/build_paths.h"
#include "foundation/program_vocabulary.h"
#include "scheduler/fake_runner.h"
#include "scheduler/scheduled_tasks.h"

#include <QApplication>
#include <QDialog>
#include <QFontMetrics>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTimeEdit>
#include <QTimer>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace corvasta::testing {
namespace {

// Tasks count as the program's own by this path: the fixture passes it to the page as the running
// program, and Register uses it unless told otherwise.
const QString Program = QStringLiteral("/opt/corvasta/corvasta");

// A trigger for every day at the full hour. Its first day lies in the past, so the next run
// depends only on the hour: Daily(3) gives the next 03:00 to come.
TTriggerData Daily(int hour)
{
    TTriggerData t;
    t.Type = ttDaily;
    t.DaysInterval = 1;
    t.StartTime = EncodeDateTime(2024, 5, 1, hour, 0, 0, 0);
    return t;
}

// FakeScheduler is a base and the page a member, so the page is destroyed first and the scheduler
// it was handed outlives it. Keep it that way: the page gets only a bare pointer.
class SchedulerPageTest : public ::testing::Test, public FakeScheduler {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // TaskFolder is shared by the whole program. It is saved and pointed into the temporary
        // directory before the scheduler starts and before a task is registered, as the arguments
        // below are built from it.
        savedFolder_ = TaskFolder;
        TaskFolder = dir.path() + QStringLiteral("/tasks/");
        QDir().mkpath(TaskFolder);
        // A fatal assertion inside a helper leaves only that helper, so the macro is needed to end
        // SetUp as well. The clock handed over is the real one, which lets NextRun compare with
        // Now().
        ASSERT_NO_FATAL_FAILURE(StartScheduler([] { return Now(); }));
        // The path is quoted because the file name holds a blank. The two triggers, 03:00 and
        // 04:00, are what the tests step through and delete.
        Register(QStringLiteral("Backup-a"), QStringLiteral("\"") + TaskFolder + QStringLiteral("a b.buj\" /force"),
                 {Daily(3), Daily(4)});
        // A task of another program, which the page must leave out: Names() gives Backup-a alone.
        Register(QStringLiteral("Other"), QStringLiteral("a.buj"), {Daily(5)}, QStringLiteral("/usr/bin/other"));
        // Registering a task is recorded by the runner too, so the list is emptied to let each
        // test see only the calls its own clicks cause.
        runner->calls.clear();
        page.SetRunningProgram(Program);
        // The page gets its service before a test shows it; a page shown without one looks for the
        // service of the machine.
        page.SetScheduler(scheduler.get());
    }
    void TearDown() override { TaskFolder = savedFolder_; }

    // Puts a task into the service directly, past the page, so a page already filled has to be
    // refreshed to show it. The assertion inside ends only this method, not the calling test.
    void Register(const QString& name, const QString& args, QList<TTriggerData> triggers,
                  const QString& program = Program)
    {
        TTaskDefinitionData d;
        d.Author = d.UserId = QStringLiteral("ann");
        d.Date = EncodeDateTime(2024, 5, 1, 10, 0, 0, 0);
        d.Actions << TActionData{taExec, QString(), program, args, TaskFolder};
        d.Triggers = triggers;
        ASSERT_GE(scheduler->TaskFolder()->RegisterTask(name, TTaskDefinition(d), {}, {}), 0);
    }

    // The first column from top to bottom, so comparing the result checks the order of the rows as
    // well as their names.
    QStringList Names()
    {
        auto* list = Child<QTreeWidget>(&page, "lvTasks");
        QStringList names;
        for (int i = 0; i < list->topLevelItemCount(); ++i) names << list->topLevelItem(i)->text(0);
        return names;
    }
    TTaskFolder& Folder() { return *scheduler->TaskFolder(); }
    // The next run of a task as the page writes it: a time, not "never".
    QString NextRun(const QString& name)
    {
        // The folder is read anew and the task looked up by name, since registering or deleting a
        // task can shift the indexes.
        Folder().Refresh();
        const TDateTime next = Folder().Tasks(Folder().IndexOfTask(name)).NextRunTime();
        EXPECT_GT(next, Now());
        return RunTimeText(next);
    }
    QString Text(const char* name) { return Child<QLabel>(&page, name)->text(); }
    void Click(const char* name) { Child<QPushButton>(&page, name)->click(); }

    // Answers the next confirmation with that button.
    static void Answer(const char* button)
    {
        // Has to be called before the click that raises the question, because the answer is given
        // while the box is up.
        WhenShown(QStringLiteral("MessageForm"), [button](QWidget* w) {
            if (auto* b = w->findChild<QPushButton*>(QString::fromLatin1(button))) b->click();
        });
    }

    QString savedFolder_;
    TSchedulerPage page;
};

TEST_F(SchedulerPageTest, ShowsTheProgramsTasksAndStepsThroughTheirSchedules)
{
    QString edited;
    TSchedulerPageServices services;
    // The page is a fixture member and outlives this local string, so the service may be called
    // only while the test body runs.
    services.EditTask = [&edited](const QString& file) { edited = file; };
    page.SetServices(services);
    page.show();
    EXPECT_EQ(Names(), QStringList{QStringLiteral("Backup-a")});
    auto* list = Child<QTreeWidget>(&page, "lvTasks");
    EXPECT_EQ(list->topLevelItem(0)->text(1), QStringLiteral("Not yet run"));
    EXPECT_EQ(list->topLevelItem(0)->text(2), NextRun(QStringLiteral("Backup-a")));
    EXPECT_EQ(Text("laTrigger"), QStringLiteral("Backup-a: 2 schedules"));
    // The field leaves out the folder, the quotes and the /force switch of the registered
    // arguments.
    EXPECT_EQ(Child<QLineEdit>(&page, "edBuTask")->text(), QStringLiteral("a b.buj"));
    EXPECT_EQ(Text("laBuTask"), QStringLiteral("Backup task:"));
    EXPECT_EQ(Child<QLineEdit>(&page, "edCreator")->text(), QStringLiteral("ann"));
    EXPECT_EQ(Text("paTrgNr"), QStringLiteral("Schedule 1:"));
    // With two schedules, the first has none before it and the second none after it, so one of the
    // two step buttons is off at either end.
    EXPECT_FALSE(Child<QPushButton>(&page, "bbPrevTrigger")->isEnabled());
    Click("bbNextTrigger");
    EXPECT_EQ(Text("paTrgNr"), QStringLiteral("Schedule 2:"));
    EXPECT_TRUE(Text("laTriggerProp").contains(QStringLiteral("04:00"))) << Text("laTriggerProp").toStdString();
    EXPECT_FALSE(Child<QPushButton>(&page, "bbNextTrigger")->isEnabled());
    EXPECT_TRUE(Child<QPushButton>(&page, "bbPrevTrigger")->isEnabled());
    EXPECT_TRUE(runner->calls.isEmpty()) << "looking changes nothing";

    // The editor opens on the task file the task names.
    Click("bbEditSchedTask");
    // The field shows only the bare name; the folder has to be back in front of it when the editor
    // is called.
    EXPECT_EQ(edited, TaskFolder + QStringLiteral("a b.buj"));
}

// Every column shows its heading and its rows whole, in English and in the
// longer German, with a long task name and a date in the rows.
TEST_F(SchedulerPageTest, ColumnsShowTheirWholeHeadingAndRowsInEachLanguage)
{
    Register(QStringLiteral("Backup-Weekly copy of the family photographs and letters"), QStringLiteral("w.buj"),
             {Daily(6)});
    // Folder, text domains and translator have to be in place before the first switch of language,
    // or the German pass would find no texts.
    SetCatalogueFolder(LocaleDir());
    for (const QString& d : ProgramTextDomains()) AddTextDomain(d);
    InstallGettextTranslator();
    page.resize(400, 300);  // narrower than the columns want: they must not be squeezed
    page.show();
    auto* list = Child<QTreeWidget>(&page, "lvTasks");
    // The second English pass checks the widths after the longer texts are gone, and leaves
    // English set for the tests that compare English words.
    for (const char* code : {"en", "de", "en"}) {
        SwitchWindowLanguage(QString::fromLatin1(code));
        // A change of language can reach widgets through posted events, so the queue is worked off
        // before anything is measured.
        QCoreApplication::processEvents();
        ASSERT_EQ(list->topLevelItemCount(), 2) << code;
        QHeaderView* header = list->header();
        const QFontMetrics headFont(header->font());
        const QFontMetrics rowFont(list->font());
        for (int c = 0; c < list->columnCount(); ++c) {
            const QString heading = list->headerItem()->text(c);
            // Headings are measured in the header's font and rows in the list's, as the two may
            // differ.
            EXPECT_GE(header->sectionSize(c), headFont.horizontalAdvance(heading))
                << code << " heading " << heading.toStdString();
            for (int r = 0; r < list->topLevelItemCount(); ++r) {
                const QTreeWidgetItem* item = list->topLevelItem(r);
                int needed = rowFont.horizontalAdvance(item->text(c));
                if (!item->icon(c).isNull()) needed += list->iconSize().width();
                EXPECT_GE(header->sectionSize(c), needed) << code << " row " << item->text(c).toStdString();
            }
        }
        // Proves that the German pass really ran in German; with a missing catalogue the loop
        // would only measure the English texts again.
        if (QByteArray(code) == "de") {
            EXPECT_EQ(list->headerItem()->text(1), QStringLiteral("Letzte Ausführung"));
        }
    }
}

TEST_F(SchedulerPageTest, CommandsReachTheService)
{
    page.show();
    Click("btbRunWinSched");
    EXPECT_EQ(runner->calls, QStringList{QStringLiteral("run Backup-a")});

    // The second schedule deleted after the question; the first stays.
    Click("bbNextTrigger");
    runner->calls.clear();
    // A refused question comes first: it must leave the task as it is, so the runner hears
    // nothing.
    Answer("No");
    Click("bbRemTrigger");
    EXPECT_TRUE(runner->calls.isEmpty());
    Answer("Yes");
    Click("bbRemTrigger");
    // Deleting a schedule registers the changed task again, so the runner is told to apply it, not
    // to remove it.
    EXPECT_EQ(runner->calls, QStringList{QStringLiteral("apply Backup-a on")});
    EXPECT_EQ(Text("laTrigger"), QStringLiteral("Backup-a: 1 schedule"));
    // 03:00 is the first schedule, so the one on show, 04:00, was deleted.
    EXPECT_TRUE(Text("laTriggerProp").contains(QStringLiteral("03:00")));
    // Without its last schedule the task stays in the list, with nothing left to step to or
    // delete.
    Answer("Yes");
    Click("bbRemTrigger");
    EXPECT_EQ(Text("laTrigger"), QStringLiteral("Backup-a: No schedule"));
    for (const char* b : {"bbPrevTrigger", "bbNextTrigger", "bbRemTrigger"})
        EXPECT_FALSE(Child<QPushButton>(&page, b)->isEnabled()) << b;

    // A refused start is told with the task's name.
    runner->refuse = 0x80070005;
    // The runner records a call even when it refuses it. The list emptied here therefore holds the
    // refused run first and the removal second when it is compared below.
    runner->calls.clear();
    WhenShown(QStringLiteral("MessageForm"), [](QWidget* w) {
        EXPECT_TRUE(w->findChild<QLabel*>(QStringLiteral("Message"))->text().startsWith(
            QStringLiteral("Could not start task: Backup-a")));
        w->close();
    });
    Click("btbRunWinSched");
    // Lifted before the deletion, which would otherwise meet the same refusal.
    runner->refuse = 0;

    Answer("Yes");
    Click("btnDelSched");
    EXPECT_EQ(runner->calls, (QStringList{QStringLiteral("run Backup-a"), QStringLiteral("remove Backup-a")}));
    EXPECT_TRUE(Names().isEmpty());
    EXPECT_TRUE(Text("laTrigger").isEmpty());
    // The stored definition has to go with the row, not just the row.
    EXPECT_FALSE(QFileInfo::exists(ctx->Store->XmlPath(QStringLiteral("Backup-a"))));
}

// "Show backup log ..." in the list's popup shows the log of the task file
// at the caret of the task field: offered for a backup task named with or
// without its extension, not for another kind of task.
TEST_F(SchedulerPageTest, ThePopupShowsTheLogOfTheBackupTaskAtTheCaret)
{
    // Three names of different kinds: a quoted backup task, a quoted file with another extension
    // and a bare name without one. The switch after them is no task, and the field does not show
    // it.
    Register(QStringLiteral("Backup-mixed"),
             QStringLiteral("\"%1daily.buj\" \"%1check.vfj\" plain /force").arg(TaskFolder), {Daily(6)});
    QStringList shown;
    TSchedulerPageServices services;
    services.ShowLog = [&shown](const QString& taskFile) { shown << taskFile; };
    page.SetServices(services);
    page.show();
    page.UpdateScheduledTasks(Folder().IndexOfTask(QStringLiteral("Backup-mixed")), 0);
    auto* field = Child<QLineEdit>(&page, "edBuTask");
    ASSERT_EQ(field->text(), QStringLiteral("daily.buj,check.vfj,plain"));
    auto* list = Child<QTreeWidget>(&page, "lvTasks");
    auto* menu = Child<QMenu>(&page, "pmSched");
    // Sends the signal a right click would cause, so no mouse is needed. A lambda that returns a
    // value cannot use ASSERT, so each caller checks the pointer again before using it.
    const auto popup = [&](int caret) {
        field->setCursorPosition(caret);
        emit list->customContextMenuRequested(QPoint(1, 1));
        QAction* showLog = menu->findChild<QAction*>(QStringLiteral("pmiShowLog"));
        EXPECT_NE(showLog, nullptr);
        return showLog;
    };
    // In "daily.buj,check.vfj,plain" the names start at 0, 10 and 20, so the carets 3, 12 and 22
    // fall into the first, second and third.
    QAction* showLog = popup(3);
    ASSERT_NE(showLog, nullptr);
    QStringList order;
    // Entries without an object name are listed by their text, and separators are left out.
    for (const QAction* a : menu->actions())
        if (!a->isSeparator()) order << (a->objectName().isEmpty() ? a->text() : a->objectName());
    EXPECT_EQ(order, (QStringList{"pmiNewTask", "pmiEditSched", "pmiDelSched", "pmiShowLog", "pmiRunTask",
                                  "pmiUpdateSched", "Cancel"}));
    EXPECT_EQ(showLog->text(), QStringLiteral("Show backup log ..."));
    // Triggering a disabled action does nothing, so its state is checked first.
    ASSERT_TRUE(showLog->isEnabled());
    showLog->trigger();
    menu->hide();
    EXPECT_EQ(shown, QStringList{TaskFolder + QStringLiteral("daily.buj")});

    showLog = popup(12);
    ASSERT_NE(showLog, nullptr);
    EXPECT_FALSE(showLog->isEnabled()) << "a verify task";
    menu->hide();

    showLog = popup(22);
    ASSERT_NE(showLog, nullptr);
    ASSERT_TRUE(showLog->isEnabled());
    showLog->trigger();
    menu->hide();
    // Everything after the first entry: one file only, so the popup at caret 12 added none. The
    // bare name has gained the .buj extension.
    EXPECT_EQ(shown.mid(1), QStringList{TaskFolder + QStringLiteral("plain.buj")});
}

// "Edit backup task" opens the task file at the caret of the task field,
// the first one until the caret is put elsewhere.
TEST_F(SchedulerPageTest, EditOpensTheTaskAtTheCaret)
{
    Register(QStringLiteral("Backup-two"), QStringLiteral("\"%1daily.buj\" weekly /force").arg(TaskFolder), {Daily(6)});
    QStringList edited;
    TSchedulerPageServices services;
    services.EditTask = [&edited](const QString& file) { edited << file; };
    page.SetServices(services);
    page.show();
    page.UpdateScheduledTasks(Folder().IndexOfTask(QStringLiteral("Backup-two")), 0);
    auto* field = Child<QLineEdit>(&page, "edBuTask");
    ASSERT_EQ(field->text(), QStringLiteral("daily.buj,weekly"));
    Click("bbEditSchedTask");
    // "weekly" starts at 10, after the nine characters of "daily.buj" and the comma, so 12 lies
    // inside it. The click before this used the caret as the page had left it.
    field->setCursorPosition(12);
    Click("bbEditSchedTask");
    EXPECT_EQ(edited, (QStringList{TaskFolder + QStringLiteral("daily.buj"), TaskFolder + QStringLiteral("weekly.buj")}));
}

// New, then edit: the wizard writes the task the page then lists with its
// next run; editing it without changes registers it unchanged.
TEST_F(SchedulerPageTest, NewAndEditGoThroughTheWizard)
{
    const QString task = TaskFolder + QStringLiteral("daily.buj");
    QFile f(task);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    TSchedulerPageServices services;
    services.CurrentTask = [task] { return task; };
    // The selection has to be offered the current task, and hands the same file back as the
    // choice.
    services.SelectTaskFiles = [task](const QString& current) {
        EXPECT_EQ(current, task);
        return QStringList{task};
    };
    page.SetServices(services);
    page.show();

    // The name prompt is taken as proposed; the wizard goes to 03:00 and
    // through its pages.
    TScheduleWizardAnswer answer;
    // The answering timer must already run here: it works inside the event loops of the prompt and
    // the wizard, and the click returns once they are closed.
    Click("btnCreateSched");
    EXPECT_EQ(Names(), (QStringList{QStringLiteral("Backup-a"), QStringLiteral("Backup-daily")}));
    EXPECT_EQ(runner->calls, QStringList{QStringLiteral("apply Backup-daily on")});
    auto* list = Child<QTreeWidget>(&page, "lvTasks");
    // The new task becomes the current row, which the edit below relies on.
    EXPECT_EQ(list->currentItem()->text(0), QStringLiteral("Backup-daily"));
    EXPECT_EQ(list->currentItem()->text(2), NextRun(QStringLiteral("Backup-daily")));
    int h = 0, m = 0, sec = 0, ms = 0;
    DecodeTime(Folder().Tasks(Folder().IndexOfTask(QStringLiteral("Backup-daily"))).NextRunTime(), h, m, sec, ms);
    // Compared in minutes of the day: 3 * 60 + 0 = 180.
    EXPECT_EQ(h * 60 + m, 3 * 60) << "the next run is at 03:00";
    EXPECT_EQ(Child<QLineEdit>(&page, "edBuTask")->text(), QStringLiteral("daily.buj"));

    const QString before = ctx->Store->ReadXml(QStringLiteral("Backup-daily"));
    runner->calls.clear();
    Click("btnEditSched");
    answer.Stop();
    // Editing registers the task again even when nothing was changed; what must stay equal is the
    // stored definition.
    EXPECT_EQ(runner->calls, QStringList{QStringLiteral("apply Backup-daily on")});
    EXPECT_EQ(ctx->Store->ReadXml(QStringLiteral("Backup-daily")), before);
    EXPECT_EQ(list->currentItem()->text(0), QStringLiteral("Backup-daily"));
}

TEST(SchedulerPageNoService, StaysEmptyAndSaysWhy)
{
    TSchedulerPage page;
    // Set before the page is shown, so the outcome does not depend on the machine the test runs
    // on.
    page.SetNotAvailable(QStringLiteral("no user service manager"));
    page.show();
    auto* label = Child<QLabel>(&page, "laNotAvailable");
    EXPECT_TRUE(label->isVisible());
    EXPECT_EQ(label->text(), QStringLiteral("Scheduled tasks are not available on this computer!\nno user service manager"));
    EXPECT_EQ(page.FillScheduledTaskList(), -1);
    for (const char* b : {"btnCreateSched", "btnEditSched", "btnDelSched", "btbRunWinSched", "bbRemTrigger"})
        EXPECT_FALSE(Child<QPushButton>(&page, b)->isEnabled()) << b;
}

// Left to itself the page asks the program's own service: here either a
// user service manager answers, or the page gives the reason below its
// first line.
TEST(SchedulerPageNoService, ConnectsToTheProgramsServiceWhenShown)
{
    TSchedulerPage page;
    page.show();
    auto* label = Child<QLabel>(&page, "laNotAvailable");
    // Both outcomes are right, depending on the machine, so the test only checks that the label
    // agrees with what the page says of itself.
    if (page.IsAvailable()) {
        EXPECT_FALSE(label->isVisible());
    } else {
        EXPECT_TRUE(label->text().contains(QStringLiteral("not available on this computer")));
        // A text without a line break splits into one part, so two parts mean that a second line
        // follows the fixed first one.
        EXPECT_GE(label->text().split(QLatin1Char('\n')).size(), 2) << label->text().toStdString();
    }
}

}  // namespace
}  // namespace corvasta::testing
