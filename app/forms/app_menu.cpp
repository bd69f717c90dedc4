#include "app/forms/app_menu.h"

#include "app/app_list.h"

#include <QAction>
#include <QMenu>

namespace corvasta {

TAppMenu::TAppMenu(const TAppList& List, std::function<void(const QString&)> OnClick)
    : list_(List), onClick_(std::move(OnClick))
{
}

void TAppMenu::SetMenu(QMenu* Menu)
{
    Remove();
    menu_ = Menu;
    menuSize_ = Menu ? static_cast<int>(Menu->actions().size()) : 0;
    Add();
}

void TAppMenu::UpdateMenu()
{
    Remove();
    Add();
}

void TAppMenu::Remove()
{
    if (!menu_) return;
    while (menu_->actions().size() > menuSize_) {
        QAction* last = menu_->actions().constLast();
        menu_->removeAction(last);
        if (last->parent() == menu_) delete last;
    }
}

void TAppMenu::Add()
{
    if (!menu_) return;
    if (menuSize_ > 0) menu_->addSeparator();  // a trailing one is not shown (collapsible)
    for (int i = 0; i < list_.Count(); ++i) {
        QAction* item = menu_->addAction(list_.GetCaption(i));
        item->setObjectName(AppMenuName(i));
        // The entry is looked up by the item's name when chosen, so that an
        // item never starts a program the list no longer holds.
        QObject::connect(item, &QAction::triggered, menu_, [this, item] {
            const int index = AppIndexOfMenuName(item->objectName());
            if (index >= 0 && index < list_.Count() && onClick_) onClick_(list_.GetApp(index));
        });
    }
}

}  // namespace corvasta
