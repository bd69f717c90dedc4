#pragma once
// A combo box whose drop-down list is a most-recently-used history: the text
// the user leaves it with goes to the top, and the history is kept in an ini
// section ("History0" newest ...). And the numbered menu items a history
// shows in a menu (recent task files, servers).
#include "foundation/history_list.h"

#include <QComboBox>
#include <QMenu>
#include <QObject>
#include <QPointer>

class QAction;
class QActionGroup;

namespace corvasta {

class THistoryCombo : public QComboBox {
    Q_OBJECT
public:
    explicit THistoryCombo(QWidget* parent = nullptr);
    // Saves the history to IniFileName / IniSection when both are set and
    // the history was loaded (a combo that never loaded must not wipe the
    // stored history with its empty one).
    ~THistoryCombo() override;

    THistoryList& HistoryList() { return history_; }
    int MaxItems() const { return history_.MaxLen(); }
    void SetMaxItems(int Value);
    bool AutoUpdate() const { return autoUpdate_; }
    void SetAutoUpdate(bool Value) { autoUpdate_ = Value; }
    // No drop-down list is offered.
    bool ReadOnly() const { return readOnly_; }
    void SetReadOnly(bool Value);
    // The text differs (ignoring case) from the one it had when the user
    // entered the control.
    bool Modified() const { return modified_; }
    void SetModified(bool Value) { modified_ = Value; }
    QString IniFileName() const { return iniFileName_; }
    void SetIniFileName(const QString& Value) { iniFileName_ = Value; }
    QString IniSection() const { return iniSection_; }
    void SetIniSection(const QString& Value) { iniSection_ = Value; }
    bool EraseSection() const { return eraseSection_; }
    void SetEraseSection(bool Value) { eraseSection_ = Value; }

    // The history from IniFileName / IniSection, once the properties are set
    // (the first showing does it when nobody did before).
    void Loaded();
    // Stores both names; loads when the file exists and the section is named.
    void LoadFromIni(const QString& IniName, const QString& IniSection);
    void LoadFromIni(const TMemIniFile& IniFile, const QString& IniSection);
    void SaveToIni(TMemIniFile& IniFile, const QString& IniSection, bool Erase) const;

    void AddItem(const QString& s);
    void AddItemObject(const QString& s, void* AObject);
    void DeleteItem(const QString& s);
    void AssignList(const QStringList& AList);
    // The first entry beginning with AText, ignoring case; -1 when none.
    int FindItem(const QString& AText) const;

    void showPopup() override;

protected:
    void showEvent(QShowEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void RefreshList();

    THistoryList history_;
    QString iniFileName_;
    QString iniSection_;
    QString enterText_;
    bool autoUpdate_ = true;
    bool readOnly_ = false;
    bool modified_ = false;
    bool eraseSection_ = false;
    bool loaded_ = false;
};

// The entries of a history as numbered items of a menu ("1 text" ... "F",
// "10" ...), after the menu's own items and a separator; a second menu gets
// copies. The items follow every change of the history.
class THistoryMenu : public QObject {
    Q_OBJECT
public:
    THistoryMenu(THistoryList& List, QObject* parent = nullptr);
    ~THistoryMenu() override;

    QMenu* Menu() const { return menu_; }
    void SetMenu(QMenu* Menu);
    void SetMenu2(QMenu* Menu) { menu2_ = Menu; }
    bool ShowHotKeys() const { return showHotKeys_; }
    void SetShowHotKeys(bool Value);
    bool RadioMenu() const { return radioMenu_; }
    void SetRadioMenu(bool Value);
    // Checks the item of the entry equal to s (ignoring case); false when
    // there is none.
    bool SelectMenuItem(const QString& s);
    void Rebuild();

signals:
    void AutoItemClick(const QString& MenuText);
    void AutoItemClickIndex(int Index);

private:
    void RemoveItems();
    void Generate();
    void ItemClicked(QAction* action);

    THistoryList& list_;
    QPointer<QMenu> menu_;
    QPointer<QMenu> menu2_;
    QActionGroup* group_ = nullptr;
    QList<QAction*> generated_;
    QString checkedText_;
    bool showHotKeys_ = true;
    bool radioMenu_ = false;
};

}  // namespace corvasta
