/*
 * Shows a language list as exclusive radio items at the end of a menu and switches the program's
 * language. SetMenu counts the menu's own items before any are added; RebuildMenu and
 * CheckMenuItem go by that count to place the separator and to find an item. A click only queues
 * its index for LanguageItemClick.
 */
#include "foundation/forms/language_menu.h"

#include "foundation/translation_setup.h"

#include <QAction>
#include <QActionGroup>

namespace corvasta {

TLanguageMenu::TLanguageMenu(const QString& APath, const QString& Filename, QObject* parent)
    : QObject(parent), TLanguageList(APath, Filename)
{
    group_ = new QActionGroup(this);
    group_->setExclusive(true);
}

TLanguageMenu::~TLanguageMenu()
{
    RemoveItems();
}

void TLanguageMenu::RemoveItems()
{
    for (QAction* action : items_) {
        if (menu_) menu_->removeAction(action);
        delete action;
    }
    items_.clear();
}

void TLanguageMenu::SetMenu(QMenu* Menu)
{
    RemoveItems();
    menu_ = Menu;
    // Counted after RemoveItems, so that setting the same menu again does not count the language
    // items as its own.
    menuSizeBefore_ = Menu ? static_cast<int>(Menu->actions().size()) : 0;
    RebuildMenu();
}

void TLanguageMenu::RebuildMenu()
{
    RemoveItems();
    if (!menu_) return;
    // The items belong to the list, not the menu: either may go first.
    if (menuSizeBefore_ > 0) {
        auto* separator = new QAction(this);
        separator->setSeparator(true);
        menu_->addAction(separator);
        items_ << separator;
    }
    for (int i = 0; i < Count(); ++i) {
        auto* action = new QAction(Name(i), this);
        action->setCheckable(true);
        action->setActionGroup(group_);
        action->setChecked(GetLangCode(i) == SelectedLanguageCode());
        connect(action, &QAction::triggered, this, [this, action, i] {
            if (!OnLanguageItemClick) return;
            action->setChecked(true);
            // The switch rebuilds these items: it waits until the menu that
            // triggered this one is done with it.
            QMetaObject::invokeMethod(this, [this, i] { LanguageItemClick(i); }, Qt::QueuedConnection);
        });
        menu_->addAction(action);
        items_ << action;
    }
}

void TLanguageMenu::CheckMenuItem(int Index)
{
    // The separator takes the first place in items_: with one, language 2 is items_[3].
    const int offset = menuSizeBefore_ > 0 ? 1 : 0;
    if (Index + offset < items_.size()) items_[Index + offset]->setChecked(true);
}

void TLanguageMenu::ChangeProgramLanguage(const TLangCodeString& LangCode)
{
    SetSelectedLanguageCode(LangCode);
    ChangeLanguage(LangCode);
    // Comes after the switch, because the names are read for CurrentLangCode and not for LangCode
    // itself.
    LoadLanguageNames(CurrentLangCode);
}

}  // namespace corvasta
