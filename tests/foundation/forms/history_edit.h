#pragma once
// A remembered entry taken out of a history box the way a user does it:
// the box's own menu, "Edit list", the entry removed there.
#include "foundation/forms/gui_helpers.h"

#include <QAction>
#include <QComboBox>
#include <QListWidget>
#include <QMenu>
#include <QPoint>
#include <QPushButton>

// Opens combo's menu, takes its list editor by keys and removes the entry
// at row there with OK.
inline void RemoveFromHistory(QComboBox* combo, int row)
{
    WhenShown(QStringLiteral("pmHistList"), [](QWidget* m) {
        auto* menu = qobject_cast<QMenu*>(m);
        menu->setActiveAction(menu->findChild<QAction*>(QStringLiteral("pmiEditList")));
        PressKey(menu, Qt::Key_Return);
    });
    WhenShown(QStringLiteral("EditHistListDialog"), [row](QWidget* e) {
        Child<QListWidget>(e, "lbxList")->setCurrentRow(row);
        Child<QPushButton>(e, "btnRemove")->click();
        Child<QPushButton>(e, "OKBtn")->click();
    });
    emit combo->customContextMenuRequested(QPoint(2, 2));
}
