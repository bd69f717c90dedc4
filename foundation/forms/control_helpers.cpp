#include "foundation/forms/control_helpers.h"

#include "foundation/ini_history.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QEvent>
#include <QLineEdit>
#include <QPointer>
#include <QStringList>
#include <QWidget>

namespace corvasta {

namespace {

// Swallows the tool-tip requests of the controls it watches.
class HintBlocker : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject*, QEvent* event) override { return event->type() == QEvent::ToolTip; }
};

HintBlocker* Blocker()
{
    static QPointer<HintBlocker> blocker;
    if (!blocker) blocker = new HintBlocker(QCoreApplication::instance());
    return blocker;
}

}  // namespace

void SetShowHints(QWidget* Control, bool Show)
{
    if (!Control) return;
    HintBlocker* blocker = Blocker();
    for (QWidget* child : Control->findChildren<QWidget*>()) {
        child->removeEventFilter(blocker);
        if (!Show) child->installEventFilter(blocker);
    }
}

void AppendToEdit(QLineEdit* Edit, const QString& Text)
{
    if (!Edit) return;
    Edit->setText(Edit->text() + Text);
    Edit->setFocus();
    Edit->deselect();
    Edit->setCursorPosition(static_cast<int>(Edit->text().size()));
}

void AddToComboHistory(QComboBox* Combo, const QString& S)
{
    if (!Combo || S.isEmpty()) return;
    QStringList items;
    for (int i = 0; i < Combo->count(); ++i) items.append(Combo->itemText(i));
    AddToHistory(items, S, Combo->maxVisibleItems());
    Combo->clear();
    Combo->addItems(items);
    if (Combo->count() > 0) Combo->setCurrentIndex(0);
}

void AddComboItem(QComboBox* Combo, const QString& Text)
{
    AddToComboHistory(Combo, Text);
}

void UpdateComboHistory(QComboBox* Combo)
{
    if (Combo) AddComboItem(Combo, Combo->currentText());
}

}  // namespace corvasta
