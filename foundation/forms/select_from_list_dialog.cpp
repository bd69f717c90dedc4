/*
 * Shows a list of texts in a modal window, to pick from or to edit. Prepare copies the caller's
 * list into the list widget, which then serves as the working copy: the buttons for adding,
 * editing, removing, resetting and moving change only its rows. Execute runs the window and,
 * unless it was cancelled, converts the texts, copies the rows back if editing was allowed, and
 * returns the selected text. The option bits are split into flags that the button handlers read
 * later, so Prepare has to run before the window is shown.
 */
#include "foundation/forms/select_from_list_dialog.h"

#include "ui_select_from_list_dialog.h"

#include "foundation/forms/input_string_dialog.h"
#include "foundation/forms/message_dialogs.h"
#include "foundation/forms/window_utils.h"
#include "foundation/safe_format.h"
#include "platform/translation.h"

#include <QEvent>

namespace corvasta {

// The buttons end the window with different results: OK with mrOk, btnPrompt with mrYes, cancel
// through reject. The other buttons leave it open and work on the rows. The empty Prepare at the
// end brings the flags and the visible buttons into agreement.
TSelectFromListDialog::TSelectFromListDialog(QWidget* parent)
    : QDialog(parent), ui(std::make_unique<Ui::TSelectFromListDialog>())
{
    ui->setupUi(this);
    connect(ui->OKBtn, &QPushButton::clicked, this, [this] { done(mrOk); });
    connect(ui->CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    connect(ui->btnPrompt, &QPushButton::clicked, this, [this] { done(mrYes); });
    connect(ui->btnInsert, &QPushButton::clicked, this, &TSelectFromListDialog::Insert);
    connect(ui->btnEdit, &QPushButton::clicked, this, &TSelectFromListDialog::Edit);
    connect(ui->btnDelete, &QPushButton::clicked, this, &TSelectFromListDialog::Delete);
    connect(ui->btnDelAll, &QPushButton::clicked, this, &TSelectFromListDialog::DeleteAll);
    connect(ui->btnDefault, &QPushButton::clicked, this, &TSelectFromListDialog::Default);
    connect(ui->UpBtn, &QPushButton::clicked, this, [this] { Move(-1); });
    connect(ui->DownBtn, &QPushButton::clicked, this, [this] { Move(1); });
    connect(ui->lbxStringList, &QListWidget::itemDoubleClicked, this, &TSelectFromListDialog::DoubleClicked);
    Prepare(QString(), QString(), QString(), 0, 1, QString(), {}, QString(), true, nullptr);
}

TSelectFromListDialog::~TSelectFromListDialog() = default;

void TSelectFromListDialog::Prepare(const QString& Titel, const QString& Desc, const QString& Hint,
                                    TSelectOptions Options, int ACols, const QString& Default,
                                    const QStringList& SList, const QString& AText, bool ShowCancel,
                                    TCheckEntry CheckEntry)
{
    title_ = Titel;
    desc_ = Desc;
    hint_ = Hint;
    defaultText_ = Default;
    checkEntry_ = std::move(CheckEntry);
    // An empty title or description leaves the text that is already shown.
    if (!Titel.isEmpty()) setWindowTitle(Titel);
    if (!Desc.isEmpty()) ui->lbDesc->setText(Desc);
    ui->CancelBtn->setVisible(ShowCancel);
    // The hint line below the buttons shows the caller's hint.
    ui->lbHint->setText(Hint);
    ui->lbHint->setVisible(!Hint.isEmpty());
    // Each flag is true when its bit is set: Options 10 is soEdit + soMulti, so 10 & 2 and 10 & 8
    // are not zero, while 10 & 32 is zero and removals are still confirmed.
    edit_ = Options & soEdit;
    multi_ = Options & soMulti;
    noConfirm_ = Options & soNoConfirm;
    ui->btnPrompt->setVisible(Options & soPrompt);
    ui->gbxEdit->setVisible(edit_);
    ui->gbxMove->setVisible(Options & soOrder);
    ui->btnDefault->setVisible(!Default.isEmpty());
    ui->btnDelAll->setVisible(Options & soDelAll);

    QListWidget* list = ui->lbxStringList;
    list->setToolTip(Desc);
    list->clear();
    list->addItems(SList);
    // ACols only decides whether the list wraps: above 1 the rows run down and continue in a
    // further column, as many as the width holds, and Adjust lays them out again when the window
    // is resized.
    if (ACols > 1) {
        list->setFlow(QListView::TopToBottom);
        list->setWrapping(true);
        list->setResizeMode(QListView::Adjust);
    } else {
        list->setFlow(QListView::TopToBottom);
        list->setWrapping(false);
    }
    list->setSelectionMode(multi_ ? QAbstractItemView::ExtendedSelection : QAbstractItemView::SingleSelection);
    list->clearSelection();
    list->setCurrentRow(-1);
    // The lookup is exact and finds the first of equal entries. A text that is not in the list
    // gives -1 and leaves nothing selected.
    const int index = static_cast<int>(SList.indexOf(AText));
    if (index >= 0) list->setCurrentRow(index);
}

int TSelectFromListDialog::Execute(QPoint APos, const QString& Titel, const QString& Desc, const QString& Hint,
                                   TSelectOptions Options, int ACols, TTextChange Convert, const QString& Default,
                                   QStringList& SList, QString& AText, bool ShowCancel, TCheckEntry CheckEntry)
{
    Prepare(Titel, Desc, Hint, Options, ACols, Default, SList, AText, ShowCancel, std::move(CheckEntry));
    PlaceFormAt(this, APos);
    ui->lbxStringList->setFocus();
    const int result = exec();
    // reject ends the window with Qt's own code for rejection, not with mrCancel, so every result
    // other than mrOk and mrYes is mapped here. SList and AText are still untouched at this point.
    if (result != mrOk && result != mrYes) return mrCancel;
    // The case is changed in the rows before they are read, so that Entries and SelectedText
    // deliver the same spelling. Without soEdit only AText receives it; SList stays as it was.
    if (Convert != TTextChange::tcNone)
        for (int i = 0; i < ui->lbxStringList->count(); ++i)
            ui->lbxStringList->item(i)->setText(ChangeTextCase(ui->lbxStringList->item(i)->text(), Convert));
    if (edit_) SList = Entries();
    AText = SelectedText();
    return result;
}

QStringList TSelectFromListDialog::Entries() const
{
    QStringList entries;
    for (int i = 0; i < ui->lbxStringList->count(); ++i) entries << ui->lbxStringList->item(i)->text();
    return entries;
}

// Walks the rows instead of asking for the selected items, so that the result follows the order of
// the list. With rows a, b, c and a and c selected it is "a|c" under soMulti and "a" without it.
QString TSelectFromListDialog::SelectedText() const
{
    QStringList selected;
    for (int i = 0; i < ui->lbxStringList->count(); ++i)
        if (ui->lbxStringList->item(i)->isSelected()) selected << ui->lbxStringList->item(i)->text();
    if (selected.isEmpty()) return {};
    return multi_ ? selected.join(QLatin1Char('|')) : selected.first();
}

bool TSelectFromListDialog::Accepts(const QString& text) const
{
    // An empty function counts as false, so without a check every text is accepted.
    return !checkEntry_ || checkEntry_(text);
}

bool TSelectFromListDialog::Confirm(const QString& message, QWidget* at) const
{
    return noConfirm_ || ConfirmDialogAt(TopLeftPos(at), message, mbYes);
}

// Nothing changes when the input is cancelled or refused. An accepted text goes to the end of the
// list and becomes the only selected entry.
void TSelectFromListDialog::Insert()
{
    QString text;
    if (!EditString(BottomLeftPosOffset(ui->btnInsert, QPoint(-100, 10)), TrDomain("dialogs", "Add item"),
                    ui->lbDesc->text(), text))
        return;
    if (!Accepts(text)) {
        ErrorDialogAt(GetCursorPoint(), SafeFormat(TrDomain("dialogs", "Invalid entry: \"%s\""), text));
        return;
    }
    ui->lbxStringList->addItem(text);
    ui->lbxStringList->clearSelection();
    ui->lbxStringList->setCurrentRow(ui->lbxStringList->count() - 1);
}

void TSelectFromListDialog::EditAt(int row, QPoint pos, const QString& title, bool check)
{
    QListWidgetItem* item = ui->lbxStringList->item(row);
    // item gives null for a row outside the list, such as -1 when there is no current row.
    if (!item) return;
    QString text = item->text();
    if (!EditString(pos, title, ui->lbDesc->text(), text)) return;
    if (check && !Accepts(text)) {
        ErrorDialogAt(GetCursorPoint(), SafeFormat(TrDomain("dialogs", "Invalid entry: \"%s\""), text));
        return;
    }
    item->setText(text);
}

void TSelectFromListDialog::Edit()
{
    const int row = ui->lbxStringList->currentRow();
    // The current row need not be selected: with extended selection Ctrl+click can deselect it
    // while it stays current. An entry that does not look selected is not edited.
    if (row < 0 || !ui->lbxStringList->item(row)->isSelected()) return;
    EditAt(row, BottomLeftPosOffset(ui->btnEdit, QPoint(-100, 10)), TrDomain("dialogs", "Edit item"), true);
}

// In a list that only offers a choice, a double click picks the entry and closes like OK; in an
// editable list it opens the entry for editing.
void TSelectFromListDialog::DoubleClicked()
{
    if (!edit_) {
        done(mrOk);
        return;
    }
    EditAt(ui->lbxStringList->currentRow(), GetCursorPointOffset(QPoint(-20, 20)), TrDomain("dialogs", "Edit item"),
           false);
}

void TSelectFromListDialog::Delete()
{
    QListWidget* list = ui->lbxStringList;
    if (multi_) {
        if (list->selectedItems().isEmpty()) return;
        if (!Confirm(TrDomain("dialogs", "Remove all selected items?"), ui->btnDelete)) return;
        // Runs from the end because taking a row moves the later ones up. With rows 1 and 2
        // selected, going forward would take row 1, find the old row 2 at 1 and step past it.
        // takeItem hands the item over, so it must be deleted here.
        for (int i = list->count() - 1; i >= 0; --i)
            if (list->item(i)->isSelected()) delete list->takeItem(i);
        return;
    }
    const int row = list->currentRow();
    if (row < 0 || !list->item(row)->isSelected()) return;
    if (!Confirm(SafeFormat(TrDomain("dialogs", "Remove item: \"%s\"?"), list->item(row)->text()), ui->btnDelete))
        return;
    delete list->takeItem(row);
    // The entry that took its place, or the new last one.
    list->clearSelection();
    // Removing row 2 of three leaves rows 0 and 1, and min(2, 1) selects row 1; removing row 0
    // selects the new row 0. An emptied list has nothing to select.
    if (list->count() > 0) list->setCurrentRow(std::min(row, list->count() - 1));
}

void TSelectFromListDialog::DeleteAll()
{
    if (!Confirm(TrDomain("dialogs", "Clear whole list") + QLatin1Char('?'), ui->btnDelAll)) return;
    ui->lbxStringList->clear();
}

// Replaces the rows by the list that defaultText_ holds as comma text. Like the other changes it
// reaches the caller's list only when the window is not cancelled.
void TSelectFromListDialog::Default()
{
    if (!Confirm(TrDomain("dialogs", "Reset to default values") + QLatin1Char('?'), ui->btnDefault)) return;
    ui->lbxStringList->clear();
    ui->lbxStringList->addItems(CommaTextToList(defaultText_));
}

void TSelectFromListDialog::Move(int step)
{
    QListWidget* list = ui->lbxStringList;
    const int row = list->currentRow();
    const int target = row + step;
    // Checked before the item is taken out, so an item that is taken always goes back in. The
    // first row cannot move up nor the last one down.
    if (row < 0 || target < 0 || target >= list->count()) return;
    QListWidgetItem* item = list->takeItem(row);
    // target is right without correction although the list is one shorter now: row 1 of three
    // moved by 1 has target 2, which is the end of the two rows left.
    list->insertItem(target, item);
    list->clearSelection();
    list->setCurrentRow(target);
}

// retranslateUi brings back the layout's texts, so the caller's title, description and hint are
// set again from the copies that Prepare kept.
void TSelectFromListDialog::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) {
        ui->retranslateUi(this);
        RestoreCallerTexts(this, title_, ui->lbDesc, desc_);
        ui->lbHint->setText(hint_);
    }
    QDialog::changeEvent(event);
}

// Runs a dialog for one call, with a cancel button and no check of entered texts. OK and "Prompt"
// both give true.
bool SelectFromList(QPoint APos, const QString& Titel, const QString& Desc, const QString& Hint,
                    TSelectOptions Options, int ACols, TTextChange Convert, const QString& Default,
                    QStringList& SList, QString& AText)
{
    TSelectFromListDialog dialog;
    return dialog.Execute(APos, Titel, Desc, Hint, Options, ACols, Convert, Default, SList, AText, true, nullptr) !=
           mrCancel;
}

}  // namespace corvasta
