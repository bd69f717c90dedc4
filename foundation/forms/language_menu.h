#pragma once
// The languages the program offers as radio items of a menu (the main
// window's language menu), after the menu's own items and a separator.
#include "foundation/language_list.h"

#include <QList>
#include <QMenu>
#include <QObject>
#include <QPointer>

class QAction;
class QActionGroup;

namespace corvasta {

class TLanguageMenu : public QObject, public TLanguageList {
    Q_OBJECT
public:
    TLanguageMenu(const QString& APath, const QString& Filename, QObject* parent = nullptr);
    ~TLanguageMenu() override;

    QMenu* Menu() const { return menu_; }
    // Removes the items made in the previous menu and makes them in this one.
    void SetMenu(QMenu* Menu);

    // What picking a language does: select it, switch the program to it
    // (stored in the configuration file unless the language came from the
    // command line) and show the names in the new language.
    void ChangeProgramLanguage(const TLangCodeString& LangCode);

protected:
    void RebuildMenu() override;
    void CheckMenuItem(int Index) override;

private:
    void RemoveItems();

    QPointer<QMenu> menu_;
    QActionGroup* group_ = nullptr;
    QList<QAction*> items_;
    int menuSizeBefore_ = 0;
};

}  // namespace corvasta
