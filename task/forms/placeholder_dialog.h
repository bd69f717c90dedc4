#pragma once
// The placeholder dialog ("Insert placeholder"): one placeholder of the
// kind that fits the field being edited, for the caller to insert at the
// caret.
//
// Object names: PageControl with the pages tsDateTime, tsTime, tsPath,
// tsSystem, tsMail, tsPreExec, tsPostExec, tsBuLog, tsOtherLog; on each one
// radio group (DaPlaceHolderRG, TmPlaceHolderRG, PaPlaceHolderRG,
// SyPlaceholderRG, MaPlaceHolderRG, PreExPlaceHolderRG, PostExPlaceholderRG,
// BuLogPlaceholderRG, LogPlaceholderRG) whose items are "<group>_<index>";
// the cycle field reCycle on tsTime; OKBtn and CancelBtn; the dialog itself
// is "PlaceHolderDialog".
#include "task/placeholder_choices.h"

#include <QDialog>
#include <QPoint>
#include <QString>

#include <memory>

namespace Ui {
class PlaceHolderDialog;
}

class QButtonGroup;
class QGroupBox;

namespace corvasta {

class TPlaceHolderDialog : public QDialog {
public:
    explicit TPlaceHolderDialog(QWidget* parent = nullptr);
    ~TPlaceHolderDialog() override;

    // The chosen placeholder, empty on Cancel. Action completes the mail
    // page's caption. A negative coordinate of Pos centres the dialog on
    // the screen.
    QString Execute(QPoint Pos, TPhType Kind, const QString& Action);

    TPhPage ActivePage() const;

protected:
    void changeEvent(QEvent* event) override;

private:
    void ShowPage(TPhPage Page, int Item);
    void ItemClicked(TPhPage Page, int Item);
    void PlaceCycle(int Item);
    void SetMailCaption();

    std::unique_ptr<Ui::PlaceHolderDialog> ui;
    QButtonGroup* groups_[pgCount] = {};
    QGroupBox* boxes_[pgCount] = {};
    QString action_;
    bool showing_ = false;  // the dialog's own choice, not the user's
};

// Creates the dialog, runs it and frees it.
QString SelectPlaceHolder(QPoint Pos, TPhType Kind, const QString& Action = QString());

// Moves Dialog to Pos pulled onto that monitor's work area, or centres it
// on the screen for a negative coordinate.
void PlacePlaceholderWindow(QWidget* Dialog, QPoint Pos);

}  // namespace corvasta
