#pragma once
// The utility programs as items of a menu, behind the menu's own items (a
// separator between them when there are any): one action per entry, named
// "miApp00" onwards, whose choice hands the entry's program to OnClick.
#include <QPointer>
#include <QString>

#include <functional>

class QMenu;

namespace corvasta {

class TAppList;

class TAppMenu {
public:
    TAppMenu(const TAppList& List, std::function<void(const QString& AppPath)> OnClick);

    // Takes this list's items off the former menu and puts them on Menu,
    // behind the items it has now.
    void SetMenu(QMenu* Menu);
    // Puts the items anew after the list changed.
    void UpdateMenu();

private:
    void Remove();
    void Add();

    const TAppList& list_;
    std::function<void(const QString&)> onClick_;
    QPointer<QMenu> menu_;
    int menuSize_ = 0;
};

}  // namespace corvasta
