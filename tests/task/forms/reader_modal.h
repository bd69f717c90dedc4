#pragma once
// A modal dialog of the task editor acted on while it is shown, for tests
// that compare two ways of acting on it.
#include "foundation/forms/gui_helpers.h"
#include "foundation/forms/reader_actions.h"

#include <QPushButton>
#include <QString>
#include <QWidget>

#include <functional>

// act on the dialog once open shows it, its controls read, its ok button
// pressed; then what open handed back and those controls.
inline QString ActedInModal(const char* dialog, const char* ok, const std::function<void(QWidget*)>& act,
                            const std::function<QString()>& open)
{
    QString states;
    WhenShown(QString::fromLatin1(dialog), [&](QWidget* d) {
        act(d);
        states = NamedControlStates(d);
        if (auto* button = d->findChild<QPushButton*>(QString::fromLatin1(ok))) button->click();
        else ADD_FAILURE() << dialog << " has no " << ok;
    });
    const QString result = open();
    return result + QStringLiteral(" | ") + states;
}

// The same with act the acting on the box or option named name, which find
// (TurnableBox, ChoosableOption) checks can be acted on; nothing without act.
inline QString ButtonActedInModal(const char* dialog, const char* ok,
                                  QAbstractButton* (*find)(QWidget*, const char*), const char* name,
                                  const TButtonAct& act, const std::function<QString()>& open)
{
    return ActedInModal(dialog, ok, [&](QWidget* d) {
        QAbstractButton* button = find(d, name);
        if (button && act) act(button);
    }, open);
}
