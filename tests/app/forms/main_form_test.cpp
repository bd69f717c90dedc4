// The main window and its backup tasks page at work, offscreen: a task file
// opened enters the list (and the settings file), its summary shows the
// destination, free space and method; a task whose file is gone stays in
// the list marked missing; start and remove act on the selection; closing
// ends the program or keeps it running; the start prompt answers.
#include "app/forms/backup_page_fixture.h"
#include "app/forms/auto_backups_page.h"
#include "app/forms/backup_tasks_page.h"
#include "app/auto_slots.h"
#include "app/program_records_scope.h"
#include "app/forms/main_form.h"
#include "app/forms/main_menus.h"
#include "app/forms/main_tray.h"
#include "app/forms/start_icons.h"
#include "app/forms/tools_page.h"
#include "run/forms/progress_window.h"
#include "app/forms/start_dialog.h"
#include "app/program_settings.h"
#include "foundation/forms/gui_helpers.h"
#include "foundation/forms/qt_translator.h"
#include "support/program_catalogues.h"
#include "foundation/forms/reader_actions.h"
#include "foundation/program_vocabulary.h"
#include "foundation/unicode_ini_file.h"
#include "task/backup_wizard.h"
#include "task/task_file.h"

#include "foundation/display_texts.h"
#include "support/not_applicable.h"
#include "support/own_mounts.h"
#include "support/task_folder.h"
#include "tools/forms/tool_window_fixtures.h"
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QFileInfo>
#include <QTimer>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QStorageInfo>
#include <QTest>
#include <QTreeWidget>
#include <QSystemTrayIcon>

#include <cstdlib>

namespace corvasta {
namespace {

class MainFormTest : public testing::BackupPageFixture {};

TEST_F(MainFormTest, OpenedTaskShowsItsSummaryAndTheListSurvivesTheSettingsFile)
{
    const QString task = Task(QStringLiteral("daily.buj"));
    Records records;
    Load(records);
    TMainWindowState& state = records.state;
    TProgramSettingsFile& store = records.store;

    TBackupTasksPage page(state);
    TBackupPageServices services;
    services.SelectTaskFiles = [task] { return QStringList{task}; };
    int saves = 0;
    services.ListChanged = [&] {
        ++saves;
        EXPECT_TRUE(store.SaveToIni());
    };
    page.SetServices(services);
    EXPECT_FALSE(Child<QPushButton>(&page, "bbBuStart")->isEnabled());
    QTest::mouseClick(Child<QPushButton>(&page, "bbBuOpen"), Qt::LeftButton);

    EXPECT_EQ(Rows(&page), QStringList{QStringLiteral("daily.buj")});
    EXPECT_EQ(Child<QLineEdit>(&page, "edBuDest")->text(), dir_.filePath(QStringLiteral("dest")));
    EXPECT_TRUE(Child<QLabel>(&page, "laInfo")->text().contains(QStringLiteral("free")));
    EXPECT_TRUE(Child<QLabel>(&page, "laBuMethod")->text().startsWith(QStringLiteral("Method: ")));
    EXPECT_TRUE(Child<QPushButton>(&page, "bbBuStart")->isEnabled());
    EXPECT_EQ(state.CurrentTask, task);
    EXPECT_EQ(saves, 1);

    // Read back by a new program: the entry is there, and stays (marked) when
    // its file is gone.
    QFile::remove(task);
    Records second;
    ASSERT_TRUE(Load(second));
    TBackupTasksPage again(second.state);
    EXPECT_EQ(Rows(&again), QStringList{QStringLiteral("daily.buj (missing)")});
    EXPECT_FALSE(Child<QPushButton>(&again, "bbBuStart")->isEnabled());
    ASSERT_TRUE(second.store.SaveToIni());
    Records third;
    Load(third);
    ASSERT_EQ(third.state.TaskLists[tlBackup].size(), 1u);
    EXPECT_EQ(third.state.TaskLists[tlBackup][0].Text, QStringLiteral("daily.buj"));
}

TEST_F(MainFormTest, StartRunsTheSelectedTaskAndRemoveAsksFirst)
{
    const QString a = Task(QStringLiteral("a.buj")), b = Task(QStringLiteral("b.buj"));
    TMainWindowState state;
    state.TaskLists[tlBackup] = {{QStringLiteral("a.buj"), false, false},
                                 {QStringLiteral("==> weekly"), true, false},
                                 {QStringLiteral("b.buj"), false, false}};
    state.CurrentTask = b;
    TBackupTasksPage page(state);
    QStringList started, sequence, questions;
    bool answer = false;
    TBackupPageServices services;
    services.StartHere = [&](const QString& f) { started << f; };
    services.StartInSequence = [&](const QStringList& f) { sequence = f; };
    services.Confirm = [&](const QString& q) {
        questions << q;
        return answer;
    };
    page.SetServices(services);
    auto* lb = Child<QListWidget>(&page, "lbMyBackups");
    EXPECT_EQ(lb->currentRow(), 2);

    QTest::mouseClick(Child<QPushButton>(&page, "bbBuStart"), Qt::LeftButton);
    EXPECT_EQ(started, QStringList{b});

    // Both tasks selected: asked, then run in one process of their own.
    lb->item(0)->setSelected(true);
    answer = true;
    QTest::mouseClick(Child<QPushButton>(&page, "bbBuStart"), Qt::LeftButton);
    EXPECT_EQ(sequence, (QStringList{a, b}));
    EXPECT_TRUE(questions.last().startsWith(QStringLiteral("2 backup tasks selected")));

    // Remove: No keeps the list; Yes removes, the entry at the place of the
    // first removed one becomes current.
    lb->clearSelection();
    lb->item(0)->setSelected(true);
    answer = false;
    QTest::mouseClick(Child<QPushButton>(&page, "bbBuRemove"), Qt::LeftButton);
    EXPECT_EQ(state.TaskLists[tlBackup].size(), 3u);
    answer = true;
    QTest::mouseClick(Child<QPushButton>(&page, "bbBuRemove"), Qt::LeftButton);
    EXPECT_EQ(Rows(&page), (QStringList{QStringLiteral("==> weekly"), QStringLiteral("b.buj")}));
    EXPECT_EQ(state.CurrentTask, b);

    // A task whose file went away meanwhile is not started: the user is told.
    QStringList errors;
    services.ShowError = [&](const QString& t) { errors << t; };
    page.SetServices(services);
    QFile::remove(b);
    page.StartSelected();
    EXPECT_EQ(started.size(), 1);
}

// Files that are no backup task are refused when opened, each named with
// its cause, and stay out of the list; a task opened with them goes in.
TEST_F(MainFormTest, AFileThatIsNoTaskIsRefusedWhenOpenedAndNotListed)
{
    const struct {
        const char* name;
        QByteArray data;
        const char* cause;
    } refused[] = {
        {"notes.txt", "shopping list\nmilk\n", "no [Global] section"},
        {"empty.buj", QByteArray(), "no [Global] section"},
        {"photo.buj", QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16), ""},
        {"gone.buj", QByteArray(), "not found"},
    };
    QStringList chosen;
    for (const auto& r : refused) {
        const QString file = Put(QStringLiteral("tasks/") + QString::fromLatin1(r.name), r.data);
        if (QString::fromLatin1(r.name) == QStringLiteral("gone.buj")) QFile::remove(file);
        chosen << file;
    }
    const QString task = Task(QStringLiteral("daily.buj"));
    chosen << task;
    TMainWindowState state;
    TBackupTasksPage page(state);
    QStringList errors;
    TBackupPageServices services;
    services.SelectTaskFiles = [&] { return chosen; };
    services.ShowError = [&](const QString& t) { errors << t; };
    page.SetServices(services);
    QTest::mouseClick(Child<QPushButton>(&page, "bbBuOpen"), Qt::LeftButton);

    EXPECT_EQ(Rows(&page), QStringList{QStringLiteral("daily.buj")});
    EXPECT_EQ(state.CurrentTask, task);
    ASSERT_EQ(errors.size(), 1);
    const QStringList lines = errors.front().split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 4) << errors.front().toStdString();
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(refused[i].name);
        EXPECT_TRUE(lines[i].contains(chosen[i])) << lines[i].toStdString();
        EXPECT_TRUE(lines[i].contains(QString::fromLatin1(refused[i].cause))) << lines[i].toStdString();
    }

    // Only refused files: the list stays as it was.
    chosen = chosen.mid(0, 2);
    errors.clear();
    page.OpenTasks();
    EXPECT_EQ(Rows(&page), QStringList{QStringLiteral("daily.buj")});
    EXPECT_EQ(errors.size(), 1);
}

// New and Edit hand the task to the editor; a task it saved under a new
// name joins the list as the current task, a cancelled new task leaves the
// list alone.
TEST_F(MainFormTest, NewAndEditGoThroughTheEditor)
{
    const QString a = Task(QStringLiteral("a.buj"));
    TMainWindowState state;
    state.TaskLists[tlBackup] = {{QStringLiteral("a.buj"), false, false}};
    state.CurrentTask = a;
    TBackupTasksPage page(state);
    QStringList edited;
    QString result;
    TBackupPageServices services;
    services.EditTask = [&](const QString& f, int) {
        edited << f;
        return result;
    };
    page.SetServices(services);

    QTest::mouseClick(Child<QPushButton>(&page, "bbBuEdit"), Qt::LeftButton);
    result = a;
    page.EditTask();
    EXPECT_EQ(edited, (QStringList{a, a}));
    EXPECT_EQ(Rows(&page), QStringList{QStringLiteral("a.buj")});

    // Saved as b.buj in the editor.
    result = Task(QStringLiteral("b.buj"));
    page.EditTask();
    EXPECT_EQ(Rows(&page).size(), 2);
    EXPECT_EQ(state.CurrentTask, result);

    // A new task starts from the selected task's destination.
    edited.clear();
    result.clear();
    services.NewTask = [&](const QString& folder, bool ftp, const TFtpParams&) {
        edited << folder + (ftp ? QStringLiteral(" ftp") : QString());
        return result;
    };
    page.SetServices(services);
    QTest::mouseClick(Child<QPushButton>(&page, "bbBuNew"), Qt::LeftButton);
    TTaskSettings current;
    ASSERT_TRUE(ReadTaskFile(state.CurrentTask, current).Ok);
    EXPECT_EQ(edited, QStringList{current.Destination});
    EXPECT_EQ(Rows(&page).size(), 2);
    result = Task(QStringLiteral("c.buj"));
    page.NewTask();
    EXPECT_EQ(Rows(&page).size(), 3);
    EXPECT_EQ(state.CurrentTask, result);
}

TEST_F(MainFormTest, PagesKeysAndClosing)
{
    TMainWindowState state;
    TBuMainForm form(state);
    int ended = 0;
    form.SetEndProgram([&] { ++ended; });
    ASSERT_TRUE(ShowActive(&form));
    auto* pages = Child<QStackedWidget>(&form, "pcMain");
    // The panel above the pages titles the page in front, the help item
    // follows it, and the window keeps its own title.
    const auto shows = [&](const char* title, const char* help) {
        EXPECT_EQ(Child<QLabel>(&form, "pnTitle")->text(), QString::fromLatin1(title));
        EXPECT_EQ(form.Menus()->MainMenu()->findChild<QAction*>(QStringLiteral("pmiHelpContext"))->text(),
                  QString::fromLatin1(help));
        EXPECT_TRUE(form.windowTitle().contains(QStringLiteral("Control Panel"))) << form.windowTitle().toStdString();
    };
    shows("Data backups", "Data backups");
    PressKey(&form, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(pages->currentWidget()->objectName(), QStringLiteral("tsAutoBackup"));
    shows("Backup schedules (Automatic backups)", "Backup schedules");
    QTest::mouseClick(Child<QPushButton>(&form, "sbTools"), Qt::LeftButton);
    EXPECT_EQ(pages->currentWidget()->objectName(), QStringLiteral("tsTools"));
    shows("Restore files", "Restore files");
    PressKey(&form, Qt::Key_V, Qt::ControlModifier);
    shows("Verify files", "Verify files");
    QTest::mouseClick(Child<QPushButton>(&form, "sbCleanup"), Qt::LeftButton);
    shows("Delete files", "Delete files");
    PressKey(&form, Qt::Key_B, Qt::ControlModifier);
    EXPECT_EQ(pages->currentWidget()->objectName(), QStringLiteral("tsBackup"));
    shows("Data backups", "Data backups");

    // The backup page's button on an empty list: with task files in the
    // task folder it opens one.
    Task(QStringLiteral("found.buj"));
    TBackupPageServices services;
    services.SelectTaskFiles = [&] { return QStringList{dir_.filePath(QStringLiteral("tasks/found.buj"))}; };
    form.SetBackupServices(services);
    QTest::mouseClick(Child<QPushButton>(&form, "sbBackup"), Qt::LeftButton);
    EXPECT_EQ(Rows(&form), QStringList{QStringLiteral("found.buj")});

    // Keep running without a notification area (offscreen has none): the
    // window is minimised, and says why.
    QTest::mouseClick(Child<QCheckBox>(&form, "cbSysTray"), Qt::LeftButton);
    EXPECT_TRUE(state.SysTray);
    EXPECT_TRUE(Child<QLabel>(&form, "laTrayHint")->isVisible());
    EXPECT_FALSE(form.close());
    EXPECT_EQ(ended, 0);
    EXPECT_TRUE(form.isMinimized());

    // The quit button closes as the title bar's does: ticked, it keeps the
    // program; unticked, it ends it.
    form.showNormal();
    ASSERT_TRUE(ShowActive(&form));
    QTest::mouseClick(Child<QPushButton>(&form, "sbExit"), Qt::LeftButton);
    EXPECT_EQ(ended, 0);
    EXPECT_TRUE(form.isMinimized());
    form.showNormal();
    ASSERT_TRUE(ShowActive(&form));
    QTest::mouseClick(Child<QCheckBox>(&form, "cbSysTray"), Qt::LeftButton);
    QTest::mouseClick(Child<QPushButton>(&form, "sbExit"), Qt::LeftButton);
    EXPECT_EQ(ended, 1);
    EXPECT_FALSE(form.isVisible());
}

// The quit button says what it does as "Keep running in background" is
// ticked and unticked, also after a switch of the language (which gives the
// window its designed texts again).
TEST_F(MainFormTest, TheQuitButtonFollowsKeepRunning)
{
    testing::UseProgramCatalogues();
    TMainWindowState state;
    state.SysTray = true;
    TBuMainForm form(state);
    ASSERT_TRUE(ShowActive(&form));
    auto* exit = Child<QPushButton>(&form, "sbExit");
    auto* keep = Child<QCheckBox>(&form, "cbSysTray");
    const auto shows = [exit](const char* caption, const char* hint) {
        // Alt+X stays whatever the caption: a new caption drops a shortcut
        // set before it.
        return exit->text() == QString::fromUtf8(caption) && exit->toolTip() == QString::fromUtf8(hint) &&
               !exit->icon().isNull() && exit->shortcut() == QKeySequence(Qt::ALT | Qt::Key_X);
    };
    EXPECT_TRUE(shows("Standby", "Move Corvasta to background")) << exit->text().toStdString();
    QTest::mouseClick(keep, Qt::LeftButton);
    EXPECT_TRUE(shows("End", "Close Corvasta")) << exit->text().toStdString();
    QTest::mouseClick(keep, Qt::LeftButton);
    SwitchWindowLanguage(QStringLiteral("de"));
    QCoreApplication::processEvents();
    EXPECT_TRUE(shows("Standby", "Corvasta in den Hintergrund verschieben")) << exit->text().toStdString();
    keep->click();
    EXPECT_TRUE(shows("Ende", "Corvasta beenden")) << exit->text().toStdString();
    SwitchWindowLanguage(QStringLiteral("en"));
    QCoreApplication::processEvents();
    EXPECT_TRUE(shows("End", "Close Corvasta")) << exit->text().toStdString();
}

// The window's keys come before its controls': Ctrl+V shows the verify
// tool; Alt+Down in its list moves the selected entry (where the list
// itself would move the selection); Alt+R is the restore page's button
// until the restore tool is in front, then it starts its task; Ctrl+E edits
// it; Ctrl+3 and Ctrl+Shift+3 (its shifted symbol) show their automatic
// slots; F10 opens the main menu.
TEST_F(MainFormTest, KeysActOnThePageInFrontBeforeItsControls)
{
    for (const char* file : {"v1.vfj", "v2.vfj", "v3.vfj"}) Put(QStringLiteral("tasks/") + QLatin1String(file), "[Verify]\n");
    Put(QStringLiteral("tasks/r1.rsj"), "[Restore]\n");
    MainWindowState() = TMainWindowState{};
    TMainWindowState& state = MainWindowState();
    const auto entries = [&state](TTaskListKind kind) {
        QStringList texts;
        for (const TTaskListEntry& e : state.TaskLists[kind]) texts << e.Text;
        return texts;
    };
    for (const char* file : {"v1.vfj", "v2.vfj", "v3.vfj"}) state.TaskLists[tlVerify].push_back({QLatin1String(file), false, false});
    state.TaskLists[tlRestore] = {{QStringLiteral("r1.rsj"), false, false}};
    TBuMainForm form(state);
    QStringList calls;
    TToolsPageServices tools;
    tools.StartTask = [&calls](TTaskListKind kind, const QString& file) {
        calls << QStringLiteral("start %1 %2").arg(kind).arg(QFileInfo(file).fileName());
        return brOK;
    };
    tools.EditTask = [&calls](TTaskListKind kind, const QString& file) {
        calls << QStringLiteral("edit %1 %2").arg(kind).arg(QFileInfo(file).fileName());
        return QString();
    };
    form.SetToolsServices(tools);
    ASSERT_TRUE(ShowActive(&form));
    auto* pages = Child<QStackedWidget>(&form, "pcMain");
    auto* toolPages = Child<QStackedWidget>(&form, "pcTools");

    QTest::keyClick(FocusIn(&form), Qt::Key_V, Qt::ControlModifier);
    ASSERT_EQ(pages->currentWidget()->objectName(), QStringLiteral("tsTools"));
    ASSERT_EQ(toolPages->currentWidget()->objectName(), QStringLiteral("tsVerify"));
    auto* list = Child<QListWidget>(&form, "lbMyVerify");
    list->setFocus();
    list->setCurrentRow(0);
    QTest::keyClick(list, Qt::Key_Down, Qt::AltModifier);
    EXPECT_EQ(entries(tlVerify), (QStringList{QStringLiteral("v2.vfj"), QStringLiteral("v1.vfj"), QStringLiteral("v3.vfj")}));
    EXPECT_EQ(list->currentRow(), 1);
    QTest::keyClick(list, Qt::Key_Up, Qt::AltModifier);
    EXPECT_EQ(entries(tlVerify), (QStringList{QStringLiteral("v1.vfj"), QStringLiteral("v2.vfj"), QStringLiteral("v3.vfj")}));

    QTest::keyClick(list, Qt::Key_R, Qt::AltModifier);
    EXPECT_TRUE(QTest::qWaitFor([&] { return toolPages->currentWidget()->objectName() == QLatin1String("tsRestore"); }))
        << toolPages->currentWidget()->objectName().toStdString();
    EXPECT_TRUE(calls.isEmpty()) << calls.join(QLatin1Char('\n')).toStdString();
    QTest::keyClick(FocusIn(&form), Qt::Key_R, Qt::AltModifier);
    QTest::keyClick(FocusIn(&form), Qt::Key_E, Qt::ControlModifier);
    EXPECT_EQ(calls, (QStringList{QStringLiteral("start %1 r1.rsj").arg(tlRestore), QStringLiteral("edit %1 r1.rsj").arg(tlRestore)}));

    QTest::keyClick(FocusIn(&form), Qt::Key_3, Qt::ControlModifier);
    EXPECT_EQ(pages->currentWidget()->objectName(), QStringLiteral("tsAutoBackup"));
    EXPECT_EQ(form.AutoPage()->AutoTaskNr(), 2);
    QTest::keyClick(FocusIn(&form), Qt::Key_NumberSign, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(form.AutoPage()->AutoTaskNr(), 12);

    bool menuOpened = false;
    WhenShown(QStringLiteral("pmMain"), [&menuOpened](QWidget* menu) {
        menuOpened = true;
        menu->close();
    });
    QTest::keyClick(FocusIn(&form), Qt::Key_F10);
    EXPECT_TRUE(QTest::qWaitFor([&menuOpened] { return menuOpened; }));
}

// A daily slot set outside the automatic page (the wizard, the editor's
// "Time schedule") keeps the program running when the panel closes, as
// one set on the page does: closing would leave the slot unrun. The slot
// stays as it was set, also the one the page shows (its fields still show
// it free), and is in the settings file after the close.
TEST_F(MainFormTest, ASlotSetOutsideThePageKeepsTheProgramRunningOnClosing)
{
    for (const int slot : {3, 0}) {
        SCOPED_TRACE(slot);
        const testing::ProgramRecordsScope records;
        QFile::remove(SettingsFile());
        TSettingsLoadContext context;
        ProgramSettingsStore().LoadFromIni(SettingsFile(), context);
        TaskFolder = dir_.path() + QStringLiteral("/tasks/");
        TMainWindowState& state = MainWindowState();
        TBuMainForm form(state);
        int ended = 0;
        form.SetEndProgram([&] { ++ended; });
        ASSERT_TRUE(ShowActive(&form));
        auto* keep = Child<QCheckBox>(&form, "cbSysTray");
        ASSERT_FALSE(keep->isChecked());
        ASSERT_EQ(form.AutoPage()->AutoTaskNr(), 0);

        TBackupTask wizard;
        wizard.AutoNr = slot;
        wizard.NewTaskName = Task(QStringLiteral("daily.buj"));
        wizard.AutoMode = asDailyAt;
        wizard.AutoTime = 0.5;
        ASSERT_TRUE(SetWizardSlot(state.AutoTasks, wizard, Now()));
        UpdateAutoFlags(state);

        EXPECT_FALSE(form.close());
        EXPECT_EQ(ended, 0);
        EXPECT_TRUE(keep->isChecked());
        EXPECT_TRUE(state.SysTray);
        EXPECT_EQ(state.AutoTasks[slot].BuProcess, asDailyAt) << "the slot as the wizard set it";
        const TMemIniFile written(SettingsFile());
        const QString section = QStringLiteral("AutoTask") + QString::number(slot);
        EXPECT_EQ(written.ReadString(section, QStringLiteral("Name"), QString()), wizard.NewTaskName);
        EXPECT_EQ(written.ReadInteger(section, QStringLiteral("Mode"), -1), int(asDailyAt));

        // Unticked by the person afterwards, the box is theirs: the quit
        // button says "End" and the next close ends the program, although
        // the slot still waits.
        ASSERT_TRUE(ShowActive(&form));
        QTest::mouseClick(keep, Qt::LeftButton);
        ASSERT_FALSE(keep->isChecked());
        EXPECT_EQ(Child<QPushButton>(&form, "sbExit")->text(), QStringLiteral("End"));
        form.close();
        EXPECT_EQ(ended, 1);
        EXPECT_FALSE(keep->isChecked());
        EXPECT_FALSE(state.SysTray);
    }
}

// The page buttons act on a screen reader's toggle, which is no click, as
// on a click: the page shows, and the backup page's button on an empty list
// goes on to open a task.
TEST_F(MainFormTest, PageButtonsTurnedByAScreenReaderShowTheirPages)
{
    TMainWindowState state;
    TBuMainForm form(state);
    ASSERT_TRUE(ShowActive(&form));
    auto* pages = Child<QStackedWidget>(&form, "pcMain");
    for (const auto& [button, page] : {std::pair{"sbTools", "tsTools"}, std::pair{"sbAuto", "tsAutoBackup"}}) {
        SCOPED_TRACE(button);
        ToggleByReader(Child<QPushButton>(&form, button));
        EXPECT_TRUE(testing::WaitUntil(
            [&, page = page] { return pages->currentWidget()->objectName() == QLatin1String(page); }));
        EXPECT_TRUE(Child<QPushButton>(&form, button)->isChecked());
    }
    Task(QStringLiteral("found.buj"));
    TBackupPageServices services;
    services.SelectTaskFiles = [&] { return QStringList{dir_.filePath(QStringLiteral("tasks/found.buj"))}; };
    form.SetBackupServices(services);
    ToggleByReader(Child<QPushButton>(&form, "sbBackup"));
    EXPECT_TRUE(testing::WaitUntil([&] { return Rows(&form) == QStringList{QStringLiteral("found.buj")}; }));
    EXPECT_EQ(pages->currentWidget()->objectName(), QStringLiteral("tsBackup"));
}

// The left button on the notification-area icon: with the window hidden it
// lists the pending automatic backups, whose "Control Panel" brings the
// window back on the backup page; a quiet run's window comes up while the
// run works; a shown window in front goes back to the notification area
// only when it is to keep running there.
TEST_F(MainFormTest, TheIconsLeftClick)
{
    TMainWindowState state;
    state.AutoTasks.resize(AutoTaskCount);
    state.AutoTasks[2] = TAutoTask::Create(Task(QStringLiteral("nightly.buj")));
    state.AutoTasks[2].BuProcess = asLogon;
    TBuMainForm form(state);
    int ended = 0;
    form.SetEndProgram([&] { ++ended; });
    ASSERT_TRUE(ShowActive(&form));
    PressKey(&form, Qt::Key_A, Qt::ControlModifier);
    form.hide();

    QString listed;
    bool modal = false;
    QTimer::singleShot(0, [&] {
        QWidget* d = QApplication::activeModalWidget();
        ASSERT_NE(d, nullptr);
        modal = d->objectName() == QLatin1String("ShowInfoDialog");
        listed = d->findChild<QLabel*>(QStringLiteral("laInfo"))->text();
        QTest::mouseClick(d->findChild<QPushButton*>(QStringLiteral("btOpen")), Qt::LeftButton);
    });
    form.TrayClicked();
    EXPECT_TRUE(modal);
    EXPECT_TRUE(listed.contains(QStringLiteral("Backup task: nightly"))) << listed.toStdString();
    EXPECT_TRUE(listed.contains(QStringLiteral("On next logon"))) << listed.toStdString();
    EXPECT_TRUE(form.isVisible());
    EXPECT_EQ(Child<QStackedWidget>(&form, "pcMain")->currentWidget()->objectName(), QStringLiteral("tsBackup"));

    // A quiet run works: its hidden window comes up, the main window stays.
    TZeigFortschritt progress;
    progress.ShowWindow(nullptr, QStringLiteral("Backup task: nightly.buj"), QStringLiteral("Destination:"), QString(),
                        {poBackup}, 0, -1, false);
    ASSERT_FALSE(progress.isVisible());
    form.Tray()->StartAnimation(QStringLiteral("run"));
    form.TrayClicked();
    EXPECT_TRUE(progress.isVisible());
    // Once the run has told its outcome and its window closed, the icon
    // still moves while the run writes its log: a click then is one on a
    // program that runs nothing, and the window of the run stays closed.
    progress.ShowStatus(psOK, QStringLiteral("Backup completed"), QString(), QString(), 0x503000, -1);
    progress.hide();
    form.hide();
    ASSERT_TRUE(form.Tray()->Animating());
    modal = false;
    QTimer::singleShot(0, [&] {
        QWidget* d = QApplication::activeModalWidget();
        ASSERT_NE(d, nullptr);
        modal = d->objectName() == QLatin1String("ShowInfoDialog");
        QTest::mouseClick(d->findChild<QPushButton*>(QStringLiteral("btOpen")), Qt::LeftButton);
    });
    form.TrayClicked();
    EXPECT_TRUE(modal) << "the coming backups, as with no run";
    EXPECT_FALSE(progress.isVisible());
    form.Tray()->StopAnimation();

    // Shown and in front, not kept running: it stays and nothing ends.
    ASSERT_TRUE(ShowActive(&form));
    form.TrayClicked();
    EXPECT_TRUE(form.isVisible());
    EXPECT_EQ(ended, 0);
}

// The right button on the icon: with only the icon in use its menu opens;
// with a window of the program shown it asks whether the windows go back
// to their first places, and only Yes moves them (a task editor's window
// is shown and centred too, and comes back from being minimised).
TEST_F(MainFormTest, TheIconsRightClickAsksAboutThePositionsWhileWindowsAreShown)
{
    TMainWindowState state;
    TBuMainForm form(state);
    form.hide();
    form.Tray()->Activated(QSystemTrayIcon::Context);
    QMenu* menu = form.Tray()->Menu();
    EXPECT_TRUE(QTest::qWaitFor([&] { return menu->isVisible(); }));
    menu->hide();

    ASSERT_TRUE(ShowActive(&form));
    form.move(400, 300);
    QString asked;
    WhenShown(QStringLiteral("MessageForm"), [&](QWidget* m) {
        asked = m->findChild<QLabel*>(QStringLiteral("Message"))->text();
        Child<QPushButton>(m, "No")->click();
    });
    form.Tray()->Activated(QSystemTrayIcon::Context);
    EXPECT_EQ(asked, QStringLiteral("Reset program windows to default position?"));
    EXPECT_FALSE(menu->isVisible());
    EXPECT_EQ(form.pos(), QPoint(400, 300));

    QDialog editor;
    editor.setObjectName(QStringLiteral("BackupForm"));
    editor.resize(200, 100);
    editor.move(0, 0);
    editor.showMinimized();
    form.hide();
    WhenShown(QStringLiteral("MessageForm"), [](QWidget* m) { Child<QPushButton>(m, "Yes")->click(); });
    form.Tray()->Activated(QSystemTrayIcon::Context);
    EXPECT_FALSE(menu->isVisible());
    EXPECT_FALSE(editor.isMinimized());
    const QRect area = editor.screen()->availableGeometry();
    EXPECT_LE(std::abs(editor.frameGeometry().center().x() - area.center().x()), 1);
    EXPECT_LE(std::abs(editor.frameGeometry().center().y() - area.center().y()), 1);
    EXPECT_EQ(form.pos(), QPoint(50, 50));
}

// The logon start that runs in the control panel's program shows the
// panel's own icon: its tip is the one the start sets, and its right button
// opens the panel's menu, whose entries act on the panel.
TEST_F(MainFormTest, TheLogonStartsIconIsTheControlPanelsIconWithItsMenu)
{
    TMainWindowState state;
    TBuMainForm form(state);
    int ended = 0;
    form.SetEndProgram([&] { ++ended; });
    form.hide();
    const std::unique_ptr<TStartNotifier> notifier = CreateTrayNotifier(*form.Tray());
    notifier->ShowIcon(QStringLiteral("checking for pending backups"));
    EXPECT_EQ(form.Tray()->Tip(), QStringLiteral("checking for pending backups"));

    form.Tray()->Activated(QSystemTrayIcon::Context);
    QMenu* menu = form.Tray()->Menu();
    ASSERT_TRUE(QTest::qWaitFor([&] { return menu->isVisible(); }));
    for (const char* entry : {"itCorvasta", "itStartBackup", "itRestore", "itLogoff", "itQuitProgram"})
        EXPECT_NE(menu->findChild<QAction*>(QString::fromLatin1(entry)), nullptr) << entry;
    menu->findChild<QAction*>(QStringLiteral("itQuitProgram"))->trigger();
    menu->hide();
    EXPECT_EQ(ended, 1);
}

// The menu is headed by the program's name in bold with its logo, in every
// language; choosing it brings the window back on the backup page. The
// logon start's icon shows this same menu (above).
TEST_F(MainFormTest, TheIconsMenuIsHeadedByTheProgramsNameThatShowsTheBackupPage)
{
    TMainWindowState state;
    TBuMainForm form(state);
    form.ShowPage(TMainPage::mpScheduler);
    form.hide();
    QMenu* menu = form.Tray()->Menu();
    ASSERT_FALSE(menu->actions().isEmpty());
    QAction* head = menu->actions().first();
    EXPECT_EQ(head->objectName(), QStringLiteral("itCorvasta"));
    for (const char* language : {"de", "en"}) {
        SCOPED_TRACE(language);
        SwitchWindowLanguage(QString::fromLatin1(language));
        QCoreApplication::processEvents();
        EXPECT_EQ(head->text(), QStringLiteral("Corvasta"));
        EXPECT_TRUE(head->font().bold());
        EXPECT_FALSE(head->icon().isNull());
    }
    head->trigger();
    EXPECT_TRUE(QTest::qWaitFor([&] { return form.isVisible(); }));
    EXPECT_EQ(form.CurrentPage(), TMainPage::mpBackup);
}

// "Control Panel" of the pending backups brings back a window minimised
// with the title bar's button, as it does one hidden in the notification area.
TEST_F(MainFormTest, ControlPanelOfThePendingBackupsRestoresAMinimisedWindow)
{
    TMainWindowState state;
    TBuMainForm form(state);
    ASSERT_TRUE(ShowActive(&form));
    form.showMinimized();
    ASSERT_TRUE(QTest::qWaitFor([&] { return form.isMinimized(); }));
    WhenShown(QStringLiteral("ShowInfoDialog"), [](QWidget* d) { Child<QPushButton>(d, "btOpen")->click(); });
    form.Tray()->Activated(QSystemTrayIcon::Trigger);
    EXPECT_TRUE(form.isVisible());
    EXPECT_FALSE(form.isMinimized());
}

TEST_F(MainFormTest, TheIconsToolMenusOpenTheToolsWindowsOnTheirRecentTasks)
{
    const QString weekly = Task(QStringLiteral("weekly.rsj"));
    const QString check = Task(QStringLiteral("check.vfj"));
    TMainWindowState state;
    state.CurrentTask = Task(QStringLiteral("daily.buj"));
    state.TaskLists[tlRestore] = {{QStringLiteral("weekly"), false, false},
                                  {QStringLiteral("A & B"), true, false},
                                  {QStringLiteral("gone"), false, false}};
    state.TaskLists[tlVerify] = {{QStringLiteral("check"), false, false}};
    TBuMainForm form(state);
    QStringList calls, errors;
    QString saved;
    TToolsPageServices services;
    bool toolsOffered = true;
    services.NewTask = [&](TTaskListKind kind, const QString& file) {
        calls << QStringLiteral("new %1 %2").arg(kind).arg(file);
        // While its window is up the menu opens no second one.
        emit form.Tray()->Menu()->aboutToShow();
        toolsOffered = form.Tray()->Menu()->findChild<QMenu*>(QStringLiteral("itRestore"))->isEnabled();
        return saved;
    };
    services.EditTask = [&](TTaskListKind kind, const QString& file) {
        calls << QStringLiteral("edit %1 %2").arg(kind).arg(file);
        return file;
    };
    services.ShowError = [&](const QString& text) { errors << text; };
    form.SetToolsServices(services);
    QMenu* menu = form.Tray()->Menu();
    const auto entries = [&](const char* name) {
        emit menu->aboutToShow();
        QStringList texts;
        for (QAction* a : menu->findChild<QMenu*>(QString::fromLatin1(name))->actions()) texts << a->objectName() + QLatin1Char('=') + a->text();
        return texts;
    };
    const auto choose = [&](const char* name) {
        QAction* item = menu->findChild<QAction*>(QString::fromLatin1(name));
        ASSERT_NE(item, nullptr) << name;
        item->trigger();
    };

    EXPECT_EQ(entries("itRestore"), (QStringList{QStringLiteral("itOpenRestore=Open dialog ..."),
                                                 QStringLiteral("itmRestore0=weekly"), QStringLiteral("itmRestore1=gone")}));
    EXPECT_EQ(entries("itCleanup"), QStringList{QStringLiteral("itOpenClean=Open dialog ...")});

    // A recent task opens its window on it; the lists stay as they are.
    choose("itmRestore0");
    choose("itmVerify0");
    EXPECT_EQ(calls, (QStringList{QStringLiteral("edit %1 %2").arg(tlRestore).arg(weekly),
                                  QStringLiteral("edit %1 %2").arg(tlVerify).arg(check)}));
    EXPECT_EQ(state.TaskLists[tlVerify].size(), 1u);

    // "Open dialog ...": the kind's window on a new task from the current
    // backup task; what it saves joins the kind's list.
    calls.clear();
    saved = Task(QStringLiteral("fresh.cuj"));
    choose("itOpenClean");
    EXPECT_EQ(calls, QStringList{QStringLiteral("new %1 %2").arg(tlCleanup).arg(state.CurrentTask)});
    EXPECT_EQ(entries("itCleanup"), (QStringList{QStringLiteral("itOpenClean=Open dialog ..."), QStringLiteral("itmCleanup0=fresh.cuj")}));
    EXPECT_EQ(state.CurrentClean, saved);
    EXPECT_FALSE(toolsOffered);
    emit menu->aboutToShow();
    EXPECT_TRUE(menu->findChild<QMenu*>(QStringLiteral("itRestore"))->isEnabled());

    // A task whose file is gone is named, opens nothing and leaves the list
    // and the menu.
    calls.clear();
    entries("itRestore");
    choose("itmRestore1");
    EXPECT_TRUE(calls.isEmpty());
    EXPECT_EQ(errors, QStringList{QStringLiteral("File\r\n\"%1\"\r\nnot found!").arg(TaskFolder + QStringLiteral("gone.rsj"))});
    EXPECT_EQ(entries("itRestore"), (QStringList{QStringLiteral("itOpenRestore=Open dialog ..."), QStringLiteral("itmRestore0=weekly")}));
}

TEST_F(MainFormTest, StartPromptShowsTheNoteAndAnswers)
{
    const QString task = Task(QStringLiteral("daily.buj"), QStringLiteral("Photos,#Work, docs#"));
    struct Case {
        const char* button;
        int answer;
    };
    for (const Case c : {Case{"StartBtn", saStart}, Case{"EditBtn", saEdit}, Case{"PanelBtn", saPanel},
                         Case{"CancelBtn", saCancel}}) {
        TStartDialog dialog;
        ASSERT_TRUE(dialog.Prepare(QStringLiteral("Title"), task));
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Title"));
        EXPECT_EQ(Child<QPlainTextEdit>(&dialog, "memNote")->toPlainText(), QStringLiteral("Photos\nWork, docs"));
        WhenShown(QStringLiteral("StartDialog"), [c](QWidget* w) {
            QTest::mouseClick(w->findChild<QPushButton*>(QString::fromLatin1(c.button)), Qt::LeftButton);
        });
        dialog.exec();
        EXPECT_EQ(dialog.Answer(), c.answer) << c.button;
    }
    // Escape cancels.
    TStartDialog dialog;
    ASSERT_TRUE(dialog.Prepare(QStringLiteral("Title"), task));
    WhenShown(QStringLiteral("StartDialog"), [](QWidget* w) { PressKey(w, Qt::Key_Escape); });
    dialog.exec();
    EXPECT_EQ(dialog.Answer(), saCancel);
}

// A double click on the note opens the note editor; OK writes the lines
// into the task file (quotes as the file keeps them) and the summary shows
// them, Cancel leaves the file alone.
TEST_F(MainFormTest, TheNoteIsEditedOnADoubleClickAndWrittenToTheTaskFile)
{
    const QString a = Task(QStringLiteral("a.buj"), QStringLiteral("old"));
    TMainWindowState state;
    state.TaskLists[tlBackup] = {{QStringLiteral("a.buj"), false, false}};
    state.CurrentTask = a;
    TBackupTasksPage page(state);
    page.show();
    auto* note = Child<QPlainTextEdit>(&page, "meBackupDesc");
    EXPECT_EQ(note->toPlainText(), QStringLiteral("old"));

    QString caption;
    WhenShown(QStringLiteral("MemoDialog"), [&caption](QWidget* w) {
        caption = w->windowTitle();
        w->findChild<QPlainTextEdit*>(QStringLiteral("Memo"))->setPlainText(
            QStringLiteral("first line\nsays \"hello\", twice"));
        w->findChild<QPushButton*>(QStringLiteral("OKBtn"))->click();
    });
    QTest::mouseDClick(note->viewport(), Qt::LeftButton);
    EXPECT_EQ(caption, QStringLiteral("Backup task: a"));
    EXPECT_EQ(note->toPlainText(), QStringLiteral("first line\nsays \"hello\", twice"));
    const QString stored = TMemIniFile(a).ReadString(QStringLiteral("Global"), QStringLiteral("Note"), QString());
    EXPECT_FALSE(stored.contains(QLatin1Char('"'))) << stored.toStdString();

    WhenShown(QStringLiteral("MemoDialog"), [](QWidget* w) {
        w->findChild<QPlainTextEdit*>(QStringLiteral("Memo"))->setPlainText(QStringLiteral("dropped"));
        w->findChild<QPushButton*>(QStringLiteral("CancelBtn"))->click();
    });
    QTest::mouseDClick(note->viewport(), Qt::LeftButton);
    EXPECT_EQ(TMemIniFile(a).ReadString(QStringLiteral("Global"), QStringLiteral("Note"), QString()), stored);
}

}  // namespace
}  // namespace corvasta

namespace corvasta {
namespace {

// The summary of the selected task tells of the file system its destination
// lies on: mounted there, the summary gives that file system's space;
// unmounted, the space of the one below again, each time by itself.
TEST_F(MainFormTest, TheSummaryFollowsAFileSystemMountedAndUnmountedAtTheDestination)
{
    const QString mountPoint = dir_.filePath(QStringLiteral("mnt"));
    ASSERT_TRUE(QDir().mkpath(mountPoint));
    Put(QStringLiteral("tasks/daily.buj"), QStringLiteral("[Global]\nDestination=%1\nDestMode=0\n").arg(mountPoint).toUtf8());
    testing::OwnMounts mounts;
    CORVASTA_REQUIRE(mounts.Valid(), "a mount namespace of the test's own (the test runs as root)");

    // The window watches the mount table it sees when it is made.
    TMainWindowState state;
    state.TaskLists[tlBackup] = {{QStringLiteral("daily.buj"), false, false}};
    state.CurrentTask = dir_.filePath(QStringLiteral("tasks/daily.buj"));
    TBuMainForm form(state);
    form.SetBackupServices({});
    ASSERT_TRUE(ShowActive(&form));
    form.ShowPage(TMainPage::mpBackup);
    auto* info = Child<QLabel>(&form, "laInfo");
    ASSERT_TRUE(info->text().contains(QStringLiteral(" free of "))) << info->text().toStdString();

    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        ASSERT_TRUE(testing::OwnMounts::MountTmpfs(mountPoint));
        const QString small = SizeStr(QStorageInfo(mountPoint).bytesTotal());
        const auto onTheSmallOne = [&] { return info->text().contains(QStringLiteral(" free of ") + small + ')'); };
        EXPECT_TRUE(QTest::qWaitFor(onTheSmallOne, 10000)) << info->text().toStdString();
        ASSERT_TRUE(testing::OwnMounts::Unmount(mountPoint));
        EXPECT_TRUE(QTest::qWaitFor([&] { return !onTheSmallOne(); }, 10000)) << info->text().toStdString();
    }
}

// The automatic page leads to a slot's task: "Edit" opens it in the editor
// (a task saved under another name joins the list as the current task), a
// double click on the schedule list shows the task on the backup tasks
// page; a free slot has nothing to edit and a slot whose file is gone
// nothing to show.
TEST_F(MainFormTest, TheAutomaticPageLeadsToASlotsTask)
{
    const QString b = Task(QStringLiteral("b.buj"));
    const QString saved = Task(QStringLiteral("c.buj"));
    MainWindowState() = TMainWindowState{};
    TMainWindowState& state = MainWindowState();
    state.TaskLists[tlBackup] = {{QStringLiteral("a.buj"), false, false}};
    state.CurrentTask = Task(QStringLiteral("a.buj"));
    state.AutoTasks.assign(AutoTaskCount, TAutoTask::Create(QString()));
    state.AutoTasks[2].TaskPath = b;
    state.AutoTasks[2].TaskName = QStringLiteral("b");
    state.AutoTasks[5].TaskPath = dir_.filePath(QStringLiteral("tasks/gone.buj"));
    state.AutoTasks[5].TaskName = QStringLiteral("gone");
    TBuMainForm form(state);
    QStringList edited;
    TBackupPageServices services;
    services.EditTask = [&](const QString& f, int) {
        edited << f;
        return saved;
    };
    form.SetBackupServices(services);
    ASSERT_TRUE(ShowActive(&form));
    form.ShowPage(TMainPage::mpAuto);
    TAutoBackupsPage* page = form.AutoPage();
    auto* edit = Child<QPushButton>(page, "bbEditTask");
    page->ShowAutoTask(0);
    page->UpdateSchedules();
    EXPECT_FALSE(edit->isEnabled()) << "a free slot";

    page->ShowAutoTask(2);
    ASSERT_TRUE(edit->isEnabled());
    QTest::mouseClick(edit, Qt::LeftButton);
    EXPECT_EQ(edited, QStringList{b});
    EXPECT_EQ(state.CurrentTask, saved);
    EXPECT_EQ(Rows(&form), (QStringList{QStringLiteral("c.buj"), QStringLiteral("a.buj")}));

    auto* pages = Child<QStackedWidget>(&form, "pcMain");
    auto* list = Child<QTreeWidget>(page, "lvSchedules");
    const auto doubleClickRow = [&](int slot) {
        page->UpdateSchedules();
        for (int i = 0; i < list->topLevelItemCount(); ++i) {
            QTreeWidgetItem* row = list->topLevelItem(i);
            if (row->data(0, Qt::UserRole).toInt() != slot + 1) continue;
            const QPoint at = list->visualItemRect(row).center();
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
            QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
            return;
        }
        ADD_FAILURE() << "no row of slot " << slot + 1;
    };
    doubleClickRow(5);
    EXPECT_EQ(pages->currentWidget()->objectName(), QStringLiteral("tsAutoBackup")) << "the file of slot 6 is gone";
    EXPECT_EQ(state.CurrentTask, saved);

    doubleClickRow(2);
    EXPECT_EQ(pages->currentWidget()->objectName(), QStringLiteral("tsBackup"));
    EXPECT_EQ(state.CurrentTask, b);
    EXPECT_EQ(Rows(&form), (QStringList{QStringLiteral("b.buj"), QStringLiteral("c.buj"), QStringLiteral("a.buj")}));
    form.hide();
    MainWindowState() = TMainWindowState{};
}

// "Edit time schedule" leads from the task's schedule list to the slot
// selected there; a task no slot runs has none to lead to.
TEST_F(MainFormTest, EditTimeScheduleShowsTheSlotSelectedInTheTasksScheduleList)
{
    const QString a = Task(QStringLiteral("a.buj"));
    const QString b = Task(QStringLiteral("b.buj"));
    MainWindowState() = TMainWindowState{};
    TMainWindowState& state = MainWindowState();
    state.TaskLists[tlBackup] = {{QStringLiteral("a.buj"), false, false}, {QStringLiteral("b.buj"), false, false}};
    state.CurrentTask = a;
    state.AutoTasks.assign(AutoTaskCount, TAutoTask::Create(QString()));
    for (int slot : {2, 6}) {
        state.AutoTasks[slot].TaskPath = b;
        state.AutoTasks[slot].TaskName = QStringLiteral("b");
    }
    TBuMainForm form(state);
    form.SetBackupServices({});
    ASSERT_TRUE(ShowActive(&form));
    form.ShowPage(TMainPage::mpBackup);
    auto* button = Child<QPushButton>(&form, "bbBuEditSchedule");
    Select(&form, 0);
    EXPECT_FALSE(button->isEnabled()) << "no slot runs a.buj";

    Select(&form, 1);
    ASSERT_EQ(state.CurrentTask, b);
    auto* schedules = Child<QListWidget>(&form, "lbTimeSched");
    ASSERT_EQ(schedules->count(), 2);
    ASSERT_TRUE(button->isEnabled());
    schedules->setCurrentRow(1);
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(Child<QStackedWidget>(&form, "pcMain")->currentWidget()->objectName(), QStringLiteral("tsAutoBackup"));
    EXPECT_EQ(form.AutoPage()->AutoTaskNr(), 6);
    EXPECT_EQ(Child<QLineEdit>(form.AutoPage(), "AutoTaskName")->text(), QStringLiteral("b"));
    form.hide();
    MainWindowState() = TMainWindowState{};
}

}  // namespace
}  // namespace corvasta
