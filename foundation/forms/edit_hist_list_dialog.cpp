/*
 * Lets the user remove, edit and reorder list entries on a working copy, so that Cancel costs the
 * caller nothing. Prepare copies the caller's list into lines_, the button handlers change lines_
 * and then have Show rebuild the widget from it, and Execute writes the result back on OK. Widget
 * rows and indexes into lines_ therefore have to match whenever a handler starts. Removed entries
 * wait in removed_ with their objects, which are freed on OK alone.
 */
#include "foundation/forms/edit_hist_list_dialog.h"

#include "ui_edit_hist_list_dialog.h"

#include "foundation/forms/input_text_dialog.h"
#include "foundation/forms/message_dialogs.h"
#include "foundation/forms/window_utils.h"
#include "foundation/list_dialog_rules.h"
#include "foundation/safe_format.h"
#include "platform/translation.h"

#include <QEvent>

namespace corvasta {

namespace {

// Gives the first match, or -1 when no line has the text.
int IndexIgnoringCase(const TStringEntries& lines, const QString& text)
{
    for (qsizetype i = 0; i < lines.size(); ++i)
        if (lines[i].Text.compare(text, Qt::CaseInsensitive) == 0) return static_cast<int>(i);
    return -1;
}

}  // namespace

TEditHistListDialog::TEditHistListDialog(QWidget* parent)
    : QDialog(parent), ui(std::make_unique<Ui::TEditHistListDialog>())
{
    ui->setupUi(this);
    connect(ui->OKBtn, &QPushButton::clicked, this, &QDialog::accept);
    connect(ui->CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    connect(ui->btnRemove, &QPushButton::clicked, this, &TEditHistListDialog::Remove);
    connect(ui->btnEdit, &QPushButton::clicked, this, &TEditHistListDialog::Edit);
    connect(ui->UpBtn, &QPushButton::clicked, this, &TEditHistListDialog::MoveUp);
    connect(ui->DownBtn, &QPushButton::clicked, this, &TEditHistListDialog::MoveDown);
}

TEditHistListDialog::~TEditHistListDialog() = default;

void TEditHistListDialog::Prepare(const QString& Titel, const QString& Desc, const TStringEntries& HList,
                                  bool ADelete, bool AEdit, int AIndex)
{
    // Kept beside the widgets because a language change overwrites the texts shown there.
    title_ = Titel;
    desc_ = Desc;
    // An empty title or description leaves the form's own text in place.
    if (!Titel.isEmpty()) setWindowTitle(Titel);
    if (!Desc.isEmpty()) ui->laDesc->setText(Desc);
    ui->btnRemove->setVisible(ADelete);
    ui->btnEdit->setVisible(AEdit);
    lines_ = HList;
    // A dialog prepared a second time must not free objects or look for a line from the time
    // before.
    removed_.clear();
    rememberedText_.clear();
    // An index outside the list, -1 included, selects nothing and leaves no text to look for after
    // OK.
    if (AIndex >= 0 && AIndex < HList.size()) {
        rememberedText_ = HList[AIndex].Text;
        Show({AIndex}, AIndex);
    } else {
        Show({}, -1);
    }
}

// Rebuilds the widget from lines_, since clear() drops both the selection and the current row. A
// current row of -1 leaves none set.
void TEditHistListDialog::Show(const QList<int>& selected, int current)
{
    QListWidget* list = ui->lbxList;
    list->clear();
    for (const TStringEntry& line : lines_) list->addItem(line.Text);
    if (current >= 0 && current < list->count())
        list->setCurrentRow(current, QItemSelectionModel::NoUpdate);
    list->clearSelection();
    for (int row : selected)
        if (QListWidgetItem* item = list->item(row)) item->setSelected(true);
}

// Rows come out in ascending order, which Remove relies on.
QList<int> TEditHistListDialog::SelectedRows() const
{
    QList<int> rows;
    for (int i = 0; i < ui->lbxList->count(); ++i)
        if (ui->lbxList->item(i)->isSelected()) rows << i;
    return rows;
}

void TEditHistListDialog::Remove()
{
    const QList<int> rows = SelectedRows();
    if (rows.isEmpty()) return;
    const int focused = ui->lbxList->currentRow();
    // Taken from the bottom up, so that the rows still to be removed keep their numbers;
    // prepending restores their order from the list. With rows 1 and 3 chosen, 3 goes first and
    // row 1 is still the right one.
    for (qsizetype i = rows.size() - 1; i >= 0; --i) removed_.prepend(lines_.takeAt(rows[i]));
    if (lines_.isEmpty()) {
        Show({}, -1);
        return;
    }
    // The focus stays at the same row number, or goes to the last line when that number is gone:
    // removing row 4 of five lines leaves four, so row 3 is taken.
    const int next = focused < 0 || focused >= lines_.size() ? static_cast<int>(lines_.size()) - 1 : focused;
    Show({next}, next);
}

void TEditHistListDialog::Edit()
{
    const int row = ui->lbxList->currentRow();
    if (row < 0 || row >= lines_.size()) return;
    QString text = lines_[row].Text;
    if (!InputTextHist(BottomRightPos(ui->btnEdit), TrDomain("dialogs", "Edit item"), ui->laDesc->text(), false,
                       QString(), nullptr, false, text))
        return;
    // A match at the edited row itself is allowed, so that "abc" can become "ABC". A match
    // elsewhere is refused and the line keeps its old text.
    const int found = IndexIgnoringCase(lines_, text);
    if (found >= 0 && found != row) {
        ErrorDialogAt(TopLeftPos(ui->btnEdit), SafeFormat(TrDomain("dialogs", "Item \"%s\" already exists!"), text));
        return;
    }
    // Only the text is replaced; the entry keeps its object.
    lines_[row].Text = text;
    Show({row}, row);
}

void TEditHistListDialog::MoveUp()
{
    // The helper changes lines_ itself and its answer serves as the rows to select afterwards. An
    // empty answer skips the rebuild.
    const QList<int> moved = MoveSelectedUp(lines_, SelectedRows());
    if (!moved.isEmpty()) Show(moved, moved.first());
}

void TEditHistListDialog::MoveDown()
{
    const QList<int> moved = MoveSelectedDown(lines_, SelectedRows());
    if (!moved.isEmpty()) Show(moved, moved.first());
}

bool TEditHistListDialog::Execute(QPoint APos, const QString& Titel, const QString& Desc, TStringEntries& HList,
                                  bool ADelete, bool AEdit, int& AIndex, const TFreeObject& FreeObject)
{
    Prepare(Titel, Desc, HList, ADelete, AEdit, AIndex);
    // One negative coordinate is enough to have the dialog centred instead of placed at the point.
    if (APos.x() < 0 || APos.y() < 0) {
        PlaceFormAt(this, CenterPos);
    } else {
        int x = APos.x();
        int y = APos.y();
        AdjustToWorkArea(x, y, sizeHint().width(), sizeHint().height());
        move(x, y);
    }
    ui->lbxList->setFocus();
    if (exec() != QDialog::Accepted) return false;
    // Until HList is assigned below it still holds the entries whose objects are freed here, so
    // FreeObject must not follow the objects in that list.
    if (FreeObject)
        for (const TStringEntry& entry : removed_)
            if (entry.Object) FreeObject(entry.Object);
    removed_.clear();
    HList = lines_;
    // Without editing, texts cannot change, so the line chosen at first is found again by its
    // text: with "b" chosen in a, b, c and "a" removed, AIndex goes from 1 to 0. If no line was
    // chosen, AIndex keeps the caller's value.
    if (AEdit)
        AIndex = ui->lbxList->currentRow();
    else if (!rememberedText_.isEmpty())
        AIndex = IndexIgnoringCase(lines_, rememberedText_);
    return true;
}

void TEditHistListDialog::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) {
        // Retranslating puts the form's own title and description back, so the caller's have to be
        // set again after it.
        ui->retranslateUi(this);
        RestoreCallerTexts(this, title_, ui->laDesc, desc_);
    }
    QDialog::changeEvent(event);
}

bool EditHistList(QPoint APos, const QString& Titel, const QString& Desc, TStringEntries& HList, bool ADelete,
                  bool AEdit, int& AIndex, const TFreeObject& FreeObject)
{
    TEditHistListDialog dialog;
    return dialog.Execute(APos, Titel, Desc, HList, ADelete, AEdit, AIndex, FreeObject);
}

bool DeleteFromHistList(QPoint APos, const QString& Titel, const QString& Desc, TStringEntries& HList,
                        const TFreeObject& FreeObject)
{
    // Execute leaves this index at -1, as no line is remembered and editing is off.
    int index = -1;
    return EditHistList(APos, Titel, Desc, HList, true, false, index, FreeObject);
}

}  // namespace corvasta
