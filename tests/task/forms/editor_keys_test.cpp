// The task editor with its own pages, offscreen: its keys bring their page
// and control to the front, a task file opened and saved unchanged keeps
// its bytes through every page, and the folder tree opens where the task's
// folders are.
#include "task/forms/backup_form.h"
#include "task/forms/sources_page.h"

#include "foundation/date_format.h"
#include "foundation/forms/gui_helpers.h"
#include "foundation/forms/history_combo.h"
#include "foundation/history_list.h"
#include "support/build_paths.h"
#include "support/file_fixtures.h"
#include "support/task_file_env.h"

#include <QFileSystemModel>
#include <QTreeView>
#include "task/time_period.h"

#include <QAbstractButton>
#include <QApplication>
#include <QAction>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <string>

namespace corvasta {
namespace {

class EditorKeys : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        QDir().mkpath(Path("src/sub"));
        QDir().mkpath(Path("dst"));
        services.FileEnv = testing::PlainTaskFileEnv();
        form = std::make_unique<TBackupForm>();
        form->SetServices(services);
    }
    void TearDown() override
    {
        if (form) form->SetEditStatus(esSaved);
    }

    QString Path(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }

    QString SaveTask()
    {
        TTaskSettings t = NewTaskSettings();
        t.Destination = Path("dst");
        TExtensionList src;
        src.VPath = src.SPath = Path("src");
        src.IsAvailable = true;
        t.Sources.push_back(src);
        const QString file = Path("task.buj");
        EXPECT_TRUE(WriteTaskFile(file, t, nullptr, false, services.FileEnv).Ok);
        return file;
    }

    // The current page of the tab widget that holds the named page.
    QString CurrentOf(const char* tabs) const
    {
        auto* t = form->findChild<QTabWidget*>(QString::fromLatin1(tabs));
        return t && t->currentWidget() ? t->currentWidget()->objectName() : QString();
    }
    void Key(int key, Qt::KeyboardModifiers modifiers)
    {
        QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : form.get();
        QTest::keyClick(target, static_cast<Qt::Key>(key), modifiers);
    }
    QString Focused() const { return QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString(); }

    QTemporaryDir dir;
    TEditorServices services;
    std::unique_ptr<TBackupForm> form;
};

// Each key shows its page and puts the focus on its control, wherever the
// focus was: in the source list, in a text field, on another page.
TEST_F(EditorKeys, EachKeyShowsItsPageAndControl)
{
    ASSERT_TRUE(form->OpenTask(SaveTask()));
    ASSERT_TRUE(ShowActive(form.get()));
    // Opening counts the source, and the source's tabs are off until the
    // count is over: a key pressed meanwhile shows the page but cannot
    // focus a control on it.
    auto* sources = form->findChild<TSourcesPage*>();
    ASSERT_NE(sources, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([sources] { return !sources->Counting(); }, 30000));
    const struct {
        int key;
        Qt::KeyboardModifiers modifiers;
        const char* tabs;  // the tab widget whose current page is checked
        const char* page;
        const char* focus;  // the control with the focus afterwards (nullptr: not checked)
    } cases[] = {
        {Qt::Key_S, Qt::ControlModifier, "pcMain", "tsSettings", "rbSingle"},
        {Qt::Key_O, Qt::ControlModifier, "pcMain", "tsOptions", "cbSync"},
        {Qt::Key_U, Qt::ControlModifier, "BUPageControl", "tsSubDir", "rbExcludeDirs"},
        {Qt::Key_F, Qt::ControlModifier, "BUPageControl", "tsFiles", nullptr},
        {Qt::Key_Y, Qt::ControlModifier, "BUPageControl", "tsTypes", nullptr},
        {Qt::Key_F5, Qt::NoModifier, "pcMain", "SourcesPage", nullptr},
    };
    for (const auto& c : cases) {
        // From another page each time.
        form->findChild<QTabWidget*>(QStringLiteral("pcMain"))->setCurrentIndex(c.key == Qt::Key_S ? 2 : 1);
        Key(c.key, c.modifiers);
        EXPECT_EQ(CurrentOf(c.tabs), QString::fromLatin1(c.page)) << c.page;
        if (c.tabs != std::string("pcMain")) {
            EXPECT_EQ(CurrentOf("pcMain"), QStringLiteral("SourcesPage")) << c.page;
        }
        if (c.focus) {
            EXPECT_EQ(Focused(), QString::fromLatin1(c.focus)) << c.page;
        }
    }
    // The keys that open a window open it: the folder browser for a new
    // source, the name filter of the selected source, the destination's.
    const struct {
        int key;
        Qt::KeyboardModifiers modifiers;
        const char* window;
    } opening[] = {
        {Qt::Key_D, Qt::ControlModifier, "ShellDirDialog"},
        {Qt::Key_T, Qt::ControlModifier, "ShellDirDialog"},
        {Qt::Key_F, Qt::ControlModifier | Qt::ShiftModifier, "FilterDialog"},
        {Qt::Key_Y, Qt::ControlModifier | Qt::ShiftModifier, "FilterDialog"},
        {Qt::Key_D, Qt::ControlModifier | Qt::ShiftModifier, "SelectFromListDialog"},
    };
    for (const auto& o : opening) {
        bool shown = false;
        WhenShown(QString::fromLatin1(o.window), [&shown](QWidget* w) {
            shown = true;
            PressKey(w, Qt::Key_Escape);
        });
        // The editor is the active window again once a dialog is gone, and
        // takes keys again once a count it waits for is over.
        ASSERT_TRUE(QTest::qWaitFor([sources] { return !sources->Counting(); }, 30000));
        ASSERT_TRUE(ShowActive(form.get()));
        Key(o.key, o.modifiers);
        EXPECT_TRUE(shown) << o.window << " " << o.key;
    }
    auto* right = form->findChild<QTabWidget*>(QStringLiteral("pcRight"));
    ASSERT_NE(right, nullptr);
    EXPECT_NE(right->currentWidget()->findChild<QWidget*>(QStringLiteral("TypeListsPanel")), nullptr)
        << "Ctrl+Shift+Y ends on the file types";
}

// Ctrl+Y does nothing while the types tab is hidden (a source of single
// files has none).
TEST_F(EditorKeys, TheTypesKeyWaitsForItsTab)
{
    ASSERT_TRUE(form->OpenTask(SaveTask()));
    ASSERT_TRUE(ShowActive(form.get()));
    auto* tabs = form->findChild<QTabWidget*>(QStringLiteral("BUPageControl"));
    ASSERT_NE(tabs, nullptr);
    const int types = tabs->indexOf(form->findChild<QWidget*>(QStringLiteral("tsTypes")));
    tabs->setTabVisible(types, false);
    tabs->setCurrentIndex(0);
    Key(Qt::Key_Y, Qt::ControlModifier);
    EXPECT_EQ(CurrentOf("BUPageControl"), QStringLiteral("tsSubDir"));
}

// The destination panel's menu jumps to the option pages and runs the
// task's commands; the destination box's own menu edits its list of recent
// destinations: cleared down to the text shown (only when there is more),
// or edited in the list editor.
TEST_F(EditorKeys, TheDestinationMenus)
{
    ASSERT_TRUE(form->OpenTask(SaveTask()));
    ASSERT_TRUE(ShowActive(form.get()));
    auto* task = form->findChild<QMenu*>(QStringLiteral("pmTask"));
    ASSERT_NE(task, nullptr);
    form->findChild<QAction*>(QStringLiteral("pmiTaskDesc"))->trigger();
    EXPECT_EQ(CurrentOf("pcMain"), QStringLiteral("tsOptions"));
    auto* options = form->findChild<QListWidget*>(QStringLiteral("lbOptions"));
    ASSERT_NE(options, nullptr);
    EXPECT_EQ(options->currentRow(), 0);
    form->findChild<QAction*>(QStringLiteral("pmiLogfileItem"))->trigger();
    EXPECT_EQ(options->currentRow(), 3);
    // Offered where the user asks for a menu on the panel.
    auto* panel = form->findChild<QWidget*>(QStringLiteral("DestPanel"));
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->contextMenuPolicy(), Qt::CustomContextMenu);
    emit panel->customContextMenuRequested(QPoint(1, 1));
    EXPECT_TRUE(QTest::qWaitFor([task] { return task->isVisible(); }));
    task->hide();

    auto* box = form->findChild<THistoryCombo*>(QStringLiteral("BuZiel"));
    ASSERT_NE(box, nullptr);
    auto* menu = form->findChild<QMenu*>(QStringLiteral("pmComboBox"));
    ASSERT_NE(menu, nullptr);
    const auto action = [menu](const char* name) { return menu->findChild<QAction*>(QString::fromLatin1(name)); };
    const auto open = [menu] {
        emit menu->aboutToShow();
    };
    box->AssignList({Path("dst")});
    box->setEditText(Path("dst"));
    box->lineEdit()->deselect();
    open();
    EXPECT_FALSE(action("itmClearList")->isEnabled()) << "one entry: nothing to clear";
    EXPECT_FALSE(action("itmCut")->isEnabled());
    box->lineEdit()->selectAll();
    open();
    EXPECT_TRUE(action("itmCut")->isEnabled());
    EXPECT_TRUE(action("itmCopy")->isEnabled());
    EXPECT_TRUE(action("itmDelete")->isEnabled());

    box->AssignList({Path("dst"), Path("old1"), Path("old2")});
    box->setEditText(Path("dst"));
    open();
    ASSERT_TRUE(action("itmClearList")->isEnabled());
    WhenShown(QStringLiteral("MessageForm"), [](QWidget* b) {
        b->findChild<QAbstractButton*>(QStringLiteral("Yes"))->click();
    });
    action("itmClearList")->trigger();
    EXPECT_EQ(box->HistoryList().Strings(), QStringList{Path("dst")});
    EXPECT_EQ(box->currentText(), Path("dst"));

    box->AssignList({Path("dst"), Path("old1")});
    box->setEditText(Path("dst"));
    bool edited = false;
    WhenShown(QStringLiteral("EditHistListDialog"), [&edited](QWidget* d) {
        edited = true;
        PressKey(d, Qt::Key_Escape);
    });
    action("itmEditItem")->trigger();
    EXPECT_TRUE(edited);
    EXPECT_EQ(box->HistoryList().Strings(), (QStringList{Path("dst"), Path("old1")})) << "cancelled: as it was";
}

// Every key of the task file, at values other than the defaults, goes
// through the editor's own pages and back unchanged.
TEST_F(EditorKeys, AFixtureOpenedAndSavedUnchangedKeepsItsBytes)
{
    TTaskSettings full;
    ASSERT_TRUE(
        ReadTaskFile(testing::SourceDir() + QStringLiteral("/tests/task/fixtures/full.buj"), full, {}, services.FileEnv)
            .Ok);
    const QString file = Path("full.buj");
    ASSERT_TRUE(WriteTaskFile(file, full, nullptr, false, services.FileEnv).Ok);
    const QByteArray before = testing::ReadBytes(file);

    ASSERT_TRUE(form->OpenTask(file));
    form->show();
    EXPECT_EQ(form->EditStatus(), esSaved);
    // Saving asks to confirm the deleting option, then the task password.
    WhenShown(QStringLiteral("MessageForm"), [](QWidget* box) {
        box->findChild<QAbstractButton*>(QStringLiteral("Yes"))->click();
    });
    WhenShown(QStringLiteral("PasswordDialog"), [](QWidget* d) {
        QTest::keyClicks(d->findChild<QLineEdit*>(QStringLiteral("edtPwd")), QStringLiteral("task-secret"));
        d->findChild<QAbstractButton*>(QStringLiteral("OKBtn"))->click();
    });
    form->SaveTaskItemClick();
    EXPECT_EQ(form->EditStatus(), esSaved);
    const QByteArray after = testing::ReadBytes(file);
    EXPECT_EQ(after, before) << "before:\n"
                             << QString::fromUtf16(reinterpret_cast<const char16_t*>(before.constData()),
                                                   before.size() / 2)
                                    .toStdString()
                             << "\nafter:\n"
                             << QString::fromUtf16(reinterpret_cast<const char16_t*>(after.constData()),
                                                   after.size() / 2)
                                    .toStdString();
}

}  // namespace
}  // namespace corvasta

namespace corvasta {
namespace {

// The folder tree beside the sources opens down to the task's first source,
// and at the home folder for a new task, never on the file system's root.
TEST_F(EditorKeys, TheFolderTreeOpensAtTheFirstSource)
{
    auto* tree = form->findChild<QTreeView*>(QStringLiteral("ShellTreeView"));
    ASSERT_NE(tree, nullptr);
    auto* model = qobject_cast<QFileSystemModel*>(tree->model());
    ASSERT_NE(model, nullptr);
    const auto shown = [&] { return model->filePath(tree->currentIndex()); };
    EXPECT_EQ(shown(), QDir::homePath());

    ASSERT_TRUE(form->OpenTask(SaveTask()));
    form->show();
    EXPECT_EQ(shown(), Path("src"));
    for (QModelIndex up = tree->currentIndex().parent(); up.isValid(); up = up.parent())
        EXPECT_TRUE(tree->isExpanded(up)) << model->filePath(up).toStdString();
}

// The menu's actions: a folder chosen in the browser joins the sources,
// shown with its subfolders; "Update view" (also F5, from any page) marks a
// source that went as not available and one that came back as there.
TEST_F(EditorKeys, TheActionsMenuAddsADirectoryAndUpdatesTheView)
{
    ASSERT_TRUE(form->OpenTask(SaveTask()));
    ASSERT_TRUE(ShowActive(form.get()));
    auto* actions = form->findChild<QMenu*>(QStringLiteral("Actions"));
    ASSERT_NE(actions, nullptr);
    QStringList names;
    for (QAction* a : actions->actions()) names << (a->menu() ? a->menu()->objectName() : a->objectName());
    EXPECT_EQ(names, (QStringList{"itmStartBackup", "itmAddDir", "itmVerifyBackup", "itmSimBackup", "itmScheduledTasks",
                                  "DesktopItem", "ShowProtItem", "DefaultsizeItem", "UpdateItem"}));
    const auto action = [actions](const char* name) { return actions->findChild<QAction*>(QString::fromLatin1(name)); };
    auto* addDir = action("itmAddDir");
    auto* update = form->findChild<QAction*>(QStringLiteral("UpdateItem"));
    ASSERT_NE(addDir, nullptr);
    ASSERT_NE(update, nullptr);
    EXPECT_EQ(addDir->text(), QStringLiteral("Add directory to task ..."));
    EXPECT_EQ(update->text(), QStringLiteral("Update view"));
    EXPECT_EQ(update->shortcut(), QKeySequence(Qt::Key_F5));

    // The page's folder browser answers with a folder of the test's.
    auto* page = form->findChild<TSourcesPage*>();
    ASSERT_NE(page, nullptr);
    TSourcesPageDialogs dialogs = DefaultSourcesPageDialogs(page);
    QStringList browsed;
    dialogs.ChooseFolder = [&](const QString&, QString& folder) {
        browsed << Path("more");
        folder = Path("more");
        return true;
    };
    page->SetDialogs(dialogs);
    ASSERT_TRUE(QDir().mkpath(Path("more")));
    auto* pages = form->findChild<QTabWidget*>(QStringLiteral("pcMain"));
    auto* list = form->findChild<QListWidget*>(QStringLiteral("SelectedDirBox"));
    pages->setCurrentIndex(2);
    form->findChild<QTabWidget*>(QStringLiteral("BUPageControl"))->setCurrentIndex(1);
    addDir->trigger();
    EXPECT_EQ(browsed.size(), 1);
    ASSERT_EQ(list->count(), 2);
    EXPECT_TRUE(list->item(1)->text().startsWith(Path("more"))) << list->item(1)->text().toStdString();
    EXPECT_EQ(CurrentOf("pcMain"), QStringLiteral("SourcesPage"));
    EXPECT_EQ(CurrentOf("BUPageControl"), QStringLiteral("tsSubDir"));

    // The folder goes and comes back: the menu's entry, then the key.
    const auto missing = [list] { return list->item(1)->text().endsWith(QStringLiteral(" (not available)")); };
    ASSERT_TRUE(QDir(Path("more")).removeRecursively());
    pages->setCurrentIndex(2);
    update->trigger();
    EXPECT_TRUE(missing());
    EXPECT_EQ(CurrentOf("pcMain"), QStringLiteral("SourcesPage"));
    ASSERT_TRUE(QDir().mkpath(Path("more")));
    pages->setCurrentIndex(2);
    Key(Qt::Key_F5, Qt::NoModifier);
    EXPECT_FALSE(missing());
    EXPECT_EQ(CurrentOf("pcMain"), QStringLiteral("SourcesPage"));
}

}  // namespace
}  // namespace corvasta
