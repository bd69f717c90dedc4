/*
 * Lets the user tick entries in a sorted list and writes the ticks back into the caller's list.
 * Prepare makes one row for each entry and stores the entry's position in it, since sorting
 * separates rows from positions. Execute runs the window and, after OK, uses the stored positions
 * to update the right entries.
 */
#include "foundation/forms/select_list_items_dialog.h"

#include "ui_select_list_items_dialog.h"

#include "foundation/forms/window_utils.h"
#include "foundation/list_dialog_rules.h"

#include <QEvent>

namespace corvasta {

namespace {

// Item data role for the position of a row's entry in the caller's list.
constexpr int SourceIndexRole = Qt::UserRole + 1;

}  // namespace

TSelectListItemsDialog::TSelectListItemsDialog(QWidget* parent)
    : QDialog(parent), ui(std::make_unique<Ui::TSelectListItemsDialog>())
{
    ui->setupUi(this);
    connect(ui->OKBtn, &QPushButton::clicked, this, &QDialog::accept);
    connect(ui->CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    connect(ui->btSelAll, &QPushButton::clicked, this, [this] { TickAll(true); });
    connect(ui->btSelNone, &QPushButton::clicked, this, [this] { TickAll(false); });
}

TSelectListItemsDialog::~TSelectListItemsDialog() = default;

void TSelectListItemsDialog::Prepare(const QString& ATitle, const QString& ADesc, const QString& AName,
                                     const QList<TDataEntry>& SList)
{
    title_ = ATitle;
    name_ = AName;
    if (!ATitle.isEmpty()) setWindowTitle(ATitle);
    ui->laDesc->setText(ADesc);
    if (!AName.isEmpty()) ui->laName->setText(AName);
    ui->clItems->setToolTip(AName);
    ui->clItems->clear();
    for (qsizetype i = 0; i < SList.size(); ++i) {
        auto* item = new QListWidgetItem(SList[i].Text);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        // Only bit 0 decides: Data 5 shows a tick, Data 4 does not.
        item->setCheckState(SList[i].Data & 1 ? Qt::Checked : Qt::Unchecked);
        item->setData(SourceIndexRole, static_cast<int>(i));
        ui->clItems->addItem(item);
    }
    // Sorting moves whole items, so the stored positions go along: entries "b", "a" become rows
    // "a" with position 1 and "b" with position 0.
    ui->clItems->sortItems();
}

bool TSelectListItemsDialog::Execute(QPoint APos, const QString& ATitle, const QString& ADesc, const QString& AName,
                                     QList<TDataEntry>& SList)
{
    Prepare(ATitle, ADesc, AName, SList);
    PlaceFormAt(this, APos);
    ui->clItems->setFocus();
    if (exec() != QDialog::Accepted) return false;
    for (int i = 0; i < ui->clItems->count(); ++i) {
        const QListWidgetItem* item = ui->clItems->item(i);
        const int source = item->data(SourceIndexRole).toInt();
        if (source >= 0 && source < SList.size())
            SList[source].Data = WithSelectionBit(SList[source].Data, item->checkState() == Qt::Checked);
    }
    return true;
}

void TSelectListItemsDialog::TickAll(bool ticked)
{
    for (int i = 0; i < ui->clItems->count(); ++i)
        ui->clItems->item(i)->setCheckState(ticked ? Qt::Checked : Qt::Unchecked);
}

// The description is read back from its label before retranslateUi replaces it; title and name
// come from the copies that Prepare kept.
void TSelectListItemsDialog::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) {
        const QString desc = ui->laDesc->text();
        ui->retranslateUi(this);
        ui->laDesc->setText(desc);
        RestoreCallerTexts(this, title_, ui->laName, name_);
    }
    QDialog::changeEvent(event);
}

bool SelectItems(QPoint APos, const QString& ATitle, const QString& ADesc, const QString& AName,
                 QList<TDataEntry>& SList)
{
    TSelectListItemsDialog dialog;
    return dialog.Execute(APos, ATitle, ADesc, AName, SList);
}

}  // namespace corvasta
