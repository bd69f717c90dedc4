// The task editor's keys and the menu of its destination panel: each key
// brings the page of its control to the front before it acts.
#include "task/forms/backup_form.h"

#include "ui_backup_form.h"

#include "platform/translation.h"
#include "task/forms/source_tree_panel.h"

#include <QAbstractButton>
#include <QAction>
#include <QKeySequence>
#include <QListWidget>
#include <QMenu>
#include <QStackedWidget>
#include <QTabWidget>

namespace corvasta {

// Searches all descendants of the form by object name. A name no widget carries gives null, which
// Reveal answers with false, so callers can pass the result on without a check.
QWidget* TBackupForm::Control(const char* name) const
{
    return findChild<QWidget*>(QString::fromLatin1(name));
}

// Brings a control to the front: every tab page it lies on becomes the
// current one, from the outermost in.
bool TBackupForm::Reveal(QWidget* control)
{
    if (!control) return false;
    // A QTabWidget keeps its pages in an inner QStackedWidget, so a widget is a tab page when its
    // parent is such a stack and its grandparent a tab widget. The walk up collects these pairs
    // innermost first.
    std::vector<std::pair<QTabWidget*, QWidget*>> tabs;
    for (QWidget* w = control; w && w != this; w = w->parentWidget())
        if (auto* stack = qobject_cast<QStackedWidget*>(w->parentWidget()))
            if (auto* tabWidget = qobject_cast<QTabWidget*>(stack->parentWidget())) tabs.emplace_back(tabWidget, w);
    // Read backwards, so the outermost tab is switched first. A hidden tab stops the loop with
    // false, and the outer tabs already switched stay as they are.
    for (auto it = tabs.rbegin(); it != tabs.rend(); ++it) {
        const int index = it->first->indexOf(it->second);
        if (index < 0 || !it->first->isTabVisible(index)) return false;
        it->first->setCurrentIndex(index);
    }
    return true;
}

// Reveal is false for null, so w is only used once found. A disabled control still has its page
// shown but does not get the focus.
void TBackupForm::RevealAndFocus(const char* name)
{
    QWidget* w = Control(name);
    if (Reveal(w) && w->isEnabled()) w->setFocus(Qt::ShortcutFocusReason);
}

void TBackupForm::RevealAndClick(const char* name)
{
    // The cast gives null both for an unknown name and for a widget that is no button; either way
    // nothing is clicked.
    auto* b = qobject_cast<QAbstractButton*>(Control(name));
    if (Reveal(b) && b->isEnabled()) b->click();
}

// The actions look their controls up when the key is pressed, not here, so a control may be
// created or enabled after this call.
void TBackupForm::BuildKeys()
{
    const auto key = [this](const char* name, QKeySequence keys, std::function<void()> action) {
        auto* a = new QAction(this);
        a->setObjectName(QString::fromLatin1(name));
        a->setShortcut(keys);
        connect(a, &QAction::triggered, this, std::move(action));
        // A shortcut only works for an action that belongs to a widget; being a child object of
        // the form is not enough.
        addAction(a);
    };
    // Runs an existing action by name, so a key does the same as the menu entry and is ignored
    // while that entry is disabled or absent.
    const auto trigger = [this](const char* name) {
        if (auto* a = findChild<QAction*>(QString::fromLatin1(name)); a && a->isEnabled()) a->trigger();
    };
    // Holds a copy of trigger, because the local lambda is gone by the time a key is pressed.
    const auto backupPreview = [this, trigger] {
        if (!Reveal(Control("tsSubDir"))) return;
        auto* exact = findChild<QAction*>(QStringLiteral("pmiBackupPreview"));
        // The backup preview is preferred while its entry is visible; otherwise the key falls back
        // to the plain preview.
        trigger(exact && exact->isVisible() ? "pmiBackupPreview" : "pmiPreview");
    };
    key("keyPreview", QKeySequence(Qt::CTRL | Qt::Key_B), backupPreview);
    key("keyPreview2", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_B), backupPreview);
    key("keyAddDir", QKeySequence(Qt::CTRL | Qt::Key_D), [this] { AddDirectoryClick(); });
    key("keyFiles", QKeySequence(Qt::CTRL | Qt::Key_F), [this] { Reveal(Control("tsFiles")); });
    key("keyOptions", QKeySequence(Qt::CTRL | Qt::Key_O), [this] { RevealAndFocus("cbSync"); });
    key("keySettings", QKeySequence(Qt::CTRL | Qt::Key_S), [this] {
        auto* zip = qobject_cast<QAbstractButton*>(Control("rbZip"));
        // Focus goes to rbZip only when it is checked; in every other case, also when it is not
        // found, rbSingle gets it.
        RevealAndFocus(zip && zip->isChecked() ? "rbZip" : "rbSingle");
    });
    key("keyDestination", QKeySequence(Qt::CTRL | Qt::Key_T), [this] {
        Reveal(Control("SourceTreePanel"));
        RevealAndClick("btnDir");
    });
    key("keySubDirs", QKeySequence(Qt::CTRL | Qt::Key_U), [this] { RevealAndFocus("rbExcludeDirs"); });
    key("keyTypes", QKeySequence(Qt::CTRL | Qt::Key_Y), [this] { Reveal(Control("tsTypes")); });
    key("keyApplyMasks", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_A), [this] { RevealAndClick("ApplyDirFilterBtn"); });
    key("keyEditMasks", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_D), [this] { RevealAndClick("EditDirFilterBtn"); });
    key("keyNameFilter", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F), [this] { RevealAndClick("FilterBtn"); });
    key("keyTypeFilter", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Y), [this] {
        // If the types page cannot be shown, the filter button is not pressed and the focus stays
        // where it was.
        if (!Reveal(Control("tsTypes"))) return;
        RevealAndClick("ExtFilterBtn");
        Reveal(Control("TypeListsPanel"));
        RevealAndFocus("IncludeRB");
    });
}

void TBackupForm::AddPageItems()
{
    auto* update = findChild<QAction*>(QStringLiteral("UpdateItem"));
    // Makes repeated calls harmless to the menu: once the entry is in it, a further call returns
    // before connecting again, which would otherwise run UpdateViewClick twice for one press.
    if (!actionsMenu_ || !update || actionsMenu_->actions().contains(update)) return;
    // The key works while the menu is closed.
    update->setShortcut(QKeySequence(Qt::Key_F5));
    actionsMenu_->addAction(update);
    addAction(update);
    connect(update, &QAction::triggered, this, [this] { UpdateViewClick(); });
}

void TBackupForm::AddDirectoryClick()
{
    // The panel comes first, then the page tsSubDir, then the button; the click still depends only
    // on whether btFolder itself can be revealed and is enabled.
    Reveal(Control("SourceTreePanel"));
    Reveal(Control("tsSubDir"));
    RevealAndClick("btFolder");
}

void TBackupForm::UpdateViewClick()
{
    // The page counts and looks again by itself (the entry is its own).
    Reveal(Control("SourcesPage"));
    // Found by type instead of name; without a tree panel only the page is shown.
    if (auto* tree = findChild<TSourceTreePanel*>()) tree->UpdateTree();
}

// The destination panel's menu: the task's commands and two of its option
// pages.
void TBackupForm::BuildTaskMenu(const std::function<QAction*(QMenu*, const char*, const char*, std::function<void()>)>& item)
{
    // The caller's item function makes each entry from menu, object name, text and handler.
    // fileMenu_ must already exist, since it is searched below.
    pmTask_ = new QMenu(this);
    pmTask_->setObjectName(QStringLiteral("pmTask"));
    item(pmTask_, "pmiSaveTaskItem", N_("Save task"), [this] { SaveTaskItemClick(); });
    item(pmTask_, "pmiSaveAsItem", N_("Save task as ..."), [this] { SaveTaskAs(true); });
    pmTask_->addSeparator();
    item(pmTask_, "pmiStartItem", N_("Start backup"), [this] { StartDirectBackup(); });
    item(pmTask_, "pmiCreateShortcut", N_("Create Desktop shortcut ..."), [this] { DesktopItemClick(); });
    // Adds the file menu's own action, not a copy, so both menus share its text, state and
    // handler.
    if (QAction* info = fileMenu_->findChild<QAction*>(QStringLiteral("pmiBackupInfo"))) pmTask_->addAction(info);
    pmTask_->addSeparator();
    const auto optionPage = [this](int row) {
        auto* options = qobject_cast<QListWidget*>(Control("lbOptions"));
        if (!Reveal(options)) return;
        // The row is a position in lbOptions: 3 for the log settings and 0 for the description
        // below. Reordering that list means changing these numbers too.
        options->setCurrentRow(row);
        options->setFocus(Qt::OtherFocusReason);
    };
    item(pmTask_, "pmiLogfileItem", N_("Log settings"), [optionPage] { optionPage(3); });
    item(pmTask_, "pmiTaskDesc", N_("Task description"), [optionPage] { optionPage(0); });
    pmTask_->addSeparator();
    // The empty handler is enough, since choosing an entry closes the menu.
    item(pmTask_, "pmiCancel", N_("Cancel"), [] {});
}

}  // namespace corvasta
