/*
 * Keeps a most-recently-used history behind an editable combo box, and shows such a history as
 * items of a menu. In the combo, history_ is the master copy: its own methods change that first,
 * and RefreshList then refills the visible list from it. Leaving the field feeds the typed text
 * back in. The menu class listens through the list's OnChanged callback and remakes its actions at
 * each change. The ini names have to be set before the first showing, or given to LoadFromIni, for
 * the stored history to be read and later written back by the destructor.
 */
#include "foundation/forms/history_combo.h"

#include "foundation/forms/control_helpers.h"

#include <QAction>
#include <QActionGroup>
#include <QFileInfo>
#include <QFocusEvent>
#include <QLineEdit>
#include <QMenu>

namespace corvasta {

// --- THistoryCombo -------------------------------------------------------------

THistoryCombo::THistoryCombo(QWidget* parent) : QComboBox(parent)
{
    setEditable(true);
    setInsertPolicy(QComboBox::NoInsert);
    setMaxVisibleItems(THistoryList::DefaultMaxLen);
    KeepTypedCase(this);
    RefreshList();
}

THistoryCombo::~THistoryCombo()
{
    if (!loaded_ || iniFileName_.isEmpty() || iniSection_.isEmpty()) return;
    try {
        history_.SaveToIni(iniFileName_, iniSection_, eraseSection_);
    } catch (...) {
        // A destructor cannot report; the history of this session is lost,
        // the stored one stays as it was.
    }
}

// The limit goes to the history alone; the drop-down is not refilled here and follows at the next
// RefreshList.
void THistoryCombo::SetMaxItems(int Value)
{
    history_.SetMaxLen(Value);
}

void THistoryCombo::SetReadOnly(bool Value)
{
    if (Value == readOnly_) return;
    readOnly_ = Value;
    RefreshList();
}

void THistoryCombo::Loaded()
{
    // Set before the names are checked, so that showEvent does not try again at every showing of a
    // combo without a stored history.
    loaded_ = true;
    if (iniFileName_.isEmpty() || iniSection_.isEmpty()) return;
    history_.LoadFromIni(iniFileName_, iniSection_);
    RefreshList();
}

void THistoryCombo::LoadFromIni(const QString& IniName, const QString& IniSection)
{
    iniFileName_ = IniName;
    iniSection_ = IniSection;
    // Counts as loaded even when the file does not exist yet, so the destructor still saves what a
    // first session gathers.
    loaded_ = true;
    if (!QFileInfo::exists(IniName) || IniSection.isEmpty()) return;
    history_.LoadFromIni(IniName, IniSection);
    RefreshList();
}

void THistoryCombo::LoadFromIni(const TMemIniFile& IniFile, const QString& IniSection)
{
    // This overload remembers neither file nor section and leaves loaded_ alone; whoever holds the
    // ini file saves with SaveToIni.
    history_.LoadFromIni(IniFile, IniSection);
    RefreshList();
}

void THistoryCombo::SaveToIni(TMemIniFile& IniFile, const QString& IniSection, bool Erase) const
{
    history_.SaveToIni(IniFile, IniSection, Erase);
}

void THistoryCombo::AddItem(const QString& s)
{
    history_.AddString(s);
    RefreshList();
}

void THistoryCombo::AddItemObject(const QString& s, void* AObject)
{
    history_.AddStringObject(s, AObject);
    RefreshList();
}

void THistoryCombo::DeleteItem(const QString& s)
{
    history_.RemString(s);
    RefreshList();
}

void THistoryCombo::AssignList(const QStringList& AList)
{
    history_.AssignList(AList);
    RefreshList();
}

int THistoryCombo::FindItem(const QString& AText) const
{
    // Searches in history order, so the earliest match wins: among "Beta", "alpha", "Alps" the
    // text "AL" gives 1.
    for (int i = 0; i < history_.Count(); ++i)
        if (history_[i].startsWith(AText, Qt::CaseInsensitive)) return i;
    return -1;
}

void THistoryCombo::RefreshList()
{
    // Clearing an editable combo empties its edit line as well, so the typed text is saved here
    // and put back below. The blocker keeps listeners from seeing the empty state in between.
    const QString text = currentText();
    const QSignalBlocker block(this);
    clear();
    addItems(history_.Strings());
    setEditText(text);
    // With nothing to offer, or when read-only, the combo takes the simple style, which showPopup
    // checks before it opens the list.
    SetComboSimpleStyle(this, count() == 0 || readOnly_);
}

void THistoryCombo::showPopup()
{
    if (ComboSimpleStyle(this)) return;
    QComboBox::showPopup();
}

void THistoryCombo::showEvent(QShowEvent* event)
{
    if (!loaded_) Loaded();
    QComboBox::showEvent(event);
}

void THistoryCombo::focusInEvent(QFocusEvent* event)
{
    // While modified_ is set, the text of the first entry stays the reference. Entered with "abc"
    // and left with "abd", the combo is modified; entered again and left with "ABC", it is not.
    if (!modified_) enterText_ = currentText();
    QComboBox::focusInEvent(event);
}

void THistoryCombo::focusOutEvent(QFocusEvent* event)
{
    QComboBox::focusOutEvent(event);
    // Only leaving for another control counts, not a box or menu taking the
    // activation.
    if (event->reason() == Qt::ActiveWindowFocusReason || event->reason() == Qt::PopupFocusReason) return;
    const QString text = currentText();
    modified_ = text.compare(enterText_, Qt::CaseInsensitive) != 0;
    if (autoUpdate_) {
        history_.AddString(text);
        RefreshList();
    }
}

// --- THistoryMenu --------------------------------------------------------------

THistoryMenu::THistoryMenu(THistoryList& List, QObject* parent) : QObject(parent), list_(List)
{
    group_ = new QActionGroup(this);
    group_->setExclusive(true);
    // Takes the place of any callback the list had. The list is held by reference and must outlive
    // this object, whose destructor writes to it.
    list_.OnChanged = [this](const THistoryList&) { Rebuild(); };
}

THistoryMenu::~THistoryMenu()
{
    list_.OnChanged = nullptr;
    RemoveItems();
}

void THistoryMenu::SetMenu(QMenu* Menu)
{
    // The old items go while menu_ still names the menu they were added to. A null Menu just
    // leaves no items.
    RemoveItems();
    menu_ = Menu;
    Generate();
}

void THistoryMenu::SetShowHotKeys(bool Value)
{
    if (Value == showHotKeys_) return;
    showHotKeys_ = Value;
    Rebuild();
}

void THistoryMenu::SetRadioMenu(bool Value)
{
    if (Value == radioMenu_) return;
    radioMenu_ = Value;
    Rebuild();
}

void THistoryMenu::Rebuild()
{
    RemoveItems();
    Generate();
}

void THistoryMenu::RemoveItems()
{
    for (QAction* action : generated_) {
        // Remembers the checked entry, so that Generate can check it again on the new item.
        if (action->isChecked() && action->data().isValid()) checkedText_ = action->data().toString();
        if (menu_) menu_->removeAction(action);
        delete action;
    }
    generated_.clear();
    if (menu2_) menu2_->clear();
}

void THistoryMenu::Generate()
{
    if (!menu_) return;
    // The items belong to this object, not the menu: either may go first.
    if (!menu_->actions().isEmpty() && list_.Count() > 0) {
        // Stands only between the menu's own items and at least one entry. It carries no data, by
        // which RemoveItems and SelectMenuItem tell it from an entry.
        auto* separator = new QAction(this);
        separator->setSeparator(true);
        menu_->addAction(separator);
        generated_ << separator;
    }
    for (int i = 0; i < list_.Count(); ++i) {
        auto* action = new QAction(HistoryMenuCaption(i, list_[i], showHotKeys_), this);
        action->setData(list_[i]);
        action->setProperty("historyIndex", i);
        if (radioMenu_) {
            action->setCheckable(true);
            action->setActionGroup(group_);
            action->setChecked(list_[i] == checkedText_);
        }
        connect(action, &QAction::triggered, this, [this, action] { ItemClicked(action); });
        menu_->addAction(action);
        generated_ << action;
    }
    if (menu2_) {
        // The second menu shows the very same actions, so a check mark appears in both. Whatever
        // else it held is dropped.
        menu2_->clear();
        for (QAction* action : generated_) menu2_->addAction(action);
    }
}

bool THistoryMenu::SelectMenuItem(const QString& s)
{
    for (QAction* action : generated_) {
        if (!action->data().isValid()) continue;
        if (action->data().toString().compare(s, Qt::CaseInsensitive) == 0) {
            if (radioMenu_) action->setChecked(true);
            // Stores the entry's own spelling rather than s, since Generate compares exactly, case
            // included.
            checkedText_ = action->data().toString();
            return true;
        }
    }
    return false;
}

void THistoryMenu::ItemClicked(QAction* action)
{
    // The index travels with the item: a caption may have gained an
    // accelerator from the desktop.
    const int index = action->property("historyIndex").toInt();
    if (radioMenu_) action->setChecked(true);
    checkedText_ = action->data().toString();
    if (index < 0 || index >= list_.Count()) return;
    emit AutoItemClick(list_[index]);
    emit AutoItemClickIndex(index);
}

}  // namespace corvasta
