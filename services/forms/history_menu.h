#pragma once
// The popup of the service dialogs' history boxes ("pmHistList" with
// "pmiEditList" Edit list ... and "pmiCancel" Cancel): a right click on a
// box offers to delete entries from its history.
#include <QObject>
#include <QPoint>
#include <QStringList>

#include <functional>

class QAction;
class QComboBox;
class QMenu;
class QWidget;

namespace corvasta {

class THistoryCombo;

class TServiceHistoryMenu : public QObject {
public:
    // edit is called with the box the menu was opened on, after
    // "Edit list ..." was chosen.
    TServiceHistoryMenu(QWidget* owner, std::function<void(QComboBox*)> edit);
    void Attach(QComboBox* box);
    // The texts of the menu, again after a change of language.
    void Retranslate();
    QMenu* Menu() const { return menu_; }

private:
    QWidget* owner_;
    QMenu* menu_;
    QAction* edit_;
    QAction* cancel_;
    std::function<void(QComboBox*)> onEdit_;
};

// The person deletes entries of entries in the list dialog shown below
// box, titled title; true when the list changed.
bool EditHistoryEntries(QComboBox* box, const QString& title, QStringList& entries);

// The same for a history box's own history; the box keeps its text.
void EditBoxHistory(THistoryCombo* box, const QString& title);

}  // namespace corvasta
