#pragma once
// What a screen reader does to a window, and what a window shows, for tests
// that hold a reader's action to a click's.
#include "foundation/forms/gui_helpers.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QComboBox>
#include <QLineEdit>
#include <QSpinBox>
#include <QStackedWidget>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <array>
#include <functional>

// A screen reader turns a check box or chooses a radio button through its
// accessible "Toggle" action, which Qt carries out without a click.
inline void ToggleByReader(QAbstractButton* button)
{
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(button);
    ASSERT_TRUE(a && a->actionInterface());
    ASSERT_TRUE(a->actionInterface()->actionNames().contains(QAccessibleActionInterface::toggleAction()));
    a->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
}

inline void ToggleByClick(QAbstractButton* button)
{
    button->click();
}

// What a test does to a check box or radio button: a click, or a reader's
// action.
using TButtonAct = std::function<void(QAbstractButton*)>;

// A click, then a reader's action: the two ways a test compares.
inline std::array<TButtonAct, 2> ClickThenReader()
{
    return {TButtonAct(ToggleByClick), TButtonAct(ToggleByReader)};
}

// What a click on a box or option makes of a window must differ from what
// leaving it alone makes (outcome without an act), and a reader's action
// must make the same. The click's outcome, for a test's own checks.
inline QString ExpectReaderActsAsAClick(const std::function<QString(const TButtonAct&)>& outcome,
                                        const char* control = "option")
{
    const QString untouched = outcome({});
    const QString clicked = outcome(ToggleByClick);
    EXPECT_NE(clicked, untouched) << "a click on the " << control << " changes nothing here";
    EXPECT_EQ(outcome(ToggleByReader).toStdString(), clicked.toStdString());
    return clicked;
}

// The box, which must be there to be turned: enabled and shown.
inline QAbstractButton* TurnableBox(QWidget* window, const char* name)
{
    auto* box = Child<QAbstractButton>(window, name);
    if (box) {
        EXPECT_TRUE(box->isEnabled()) << name << " cannot be turned here";
        EXPECT_TRUE(box->isVisibleTo(window)) << name << " is not shown here";
    }
    return box;
}

// The option, which must be there to be chosen: enabled, shown, not chosen.
inline QAbstractButton* ChoosableOption(QWidget* window, const char* name)
{
    QAbstractButton* option = TurnableBox(window, name);
    if (option) {
        EXPECT_FALSE(option->isChecked()) << name << " is chosen already";
    }
    return option;
}

// Every named control of a window: enabled, shown, checked, its text, a
// spin box's value and a stacked widget's page.
inline QString NamedControlStates(QWidget* window)
{
    QStringList states;
    for (QWidget* w : window->findChildren<QWidget*>()) {
        if (w->objectName().isEmpty() || w->objectName().startsWith(QLatin1String("qt_"))) continue;
        QString s = w->objectName() + QLatin1Char(':') + (w->isEnabled() ? QLatin1Char('e') : QLatin1Char('-')) +
                    (w->isVisibleTo(window) ? QLatin1Char('v') : QLatin1Char('-'));
        if (auto* b = qobject_cast<QAbstractButton*>(w); b && b->isCheckable())
            s += b->isChecked() ? QLatin1Char('x') : QLatin1Char('o');
        if (auto* e = qobject_cast<QLineEdit*>(w)) s += QLatin1Char('=') + e->text();
        if (auto* c = qobject_cast<QComboBox*>(w)) s += QLatin1Char('=') + c->currentText();
        if (auto* n = qobject_cast<QSpinBox*>(w)) s += QLatin1Char('=') + QString::number(n->value());
        if (auto* p = qobject_cast<QStackedWidget*>(w)) s += QLatin1Char('#') + QString::number(p->currentIndex());
        states << s;
    }
    return states.join(QLatin1Char(' '));
}
