/*
 * Fills a pop-up list with texts, each carrying a number, and hands the number of the picked entry
 * to a callback. The adding methods ask InsertPlace for a row and put the entry there through
 * Insert, so a sorted list stays in order after every addition. ShowList measures whatever the
 * list holds at that moment, then sizes, places and shows the window. A click and the Enter key
 * both end in Pick, which calls OnSelect and closes the window.
 */
#include "foundation/forms/popup_list.h"

#include "foundation/forms/entry_delegate.h"

#include <QKeyEvent>
#include <QListWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace corvasta {

namespace {

constexpr int ItemHeight = 17;
// The number is stored in the item itself, so it goes along when sorting moves the item to another
// row.
constexpr int NumberRole = Qt::UserRole;

bool Before(const QString& a, const QString& b)
{
    return a.compare(b, Qt::CaseInsensitive) < 0;
}

}  // namespace

QSize PopupListSize(int Widest, int Count, int MinWidth, int AHeight)
{
    // With MinWidth 100, a widest entry of 88 gives 99 < 100 and so 100, while 89 gives 89 + 22 =
    // 111. Three entries need 51 pixels: the height is 57 without a limit and 50 with AHeight 50.
    const int width = Widest + 11 < MinWidth ? MinWidth : Widest + 22;
    const int needed = ItemHeight * Count;
    const int height = AHeight != 0 && needed > AHeight ? AHeight : needed + 6;
    return {width, height};
}

TListSelectDialog::TListSelectDialog(QWidget* parent)
    : QWidget(parent, Qt::Popup | Qt::FramelessWindowHint), list_(new QListWidget(this))
{
    setObjectName(QStringLiteral("ListSelectDialog"));
    QFont font(QStringLiteral("Tahoma"));
    font.setPixelSize(11);
    setFont(font);
    list_->setObjectName(QStringLiteral("lbSelect"));
    // Entries drawn as the program's other lists draw them: a light blue
    // selection, black text, a focus frame on the current entry.
    TEntryLook look;
    look.Height = ItemHeight;
    look.Text = Qt::black;
    list_->setItemDelegate(new TEntryDelegate(look, list_));
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setUniformItemSizes(true);
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The window takes the size the entries need, however few they are.
    list_->setMinimumSize(1, 1);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(list_);
    connect(list_, &QListWidget::itemClicked, this, [this] { Pick(); });
    // The list holds the keyboard focus, so its key presses must be caught here before it handles
    // them itself.
    list_->installEventFilter(this);
}

int TListSelectDialog::InsertPlace(const QString& text) const
{
    if (!sorted_) return list_->count();
    // Stops at the first text that sorts after the new one, so equal texts keep the order they
    // were added in: "b" put into "a", "B", "c" lands on row 2.
    int row = 0;
    while (row < list_->count() && !Before(text, list_->item(row)->text())) ++row;
    return row;
}

void TListSelectDialog::Insert(int row, const QString& text, int number)
{
    auto* item = new QListWidgetItem(text);
    item->setData(NumberRole, number);
    list_->insertItem(row, item);
}

void TListSelectDialog::Clear()
{
    list_->clear();
}

void TListSelectDialog::Assign(const QList<TNumberedItem>& AItems, int AIndex)
{
    list_->clear();
    for (const TNumberedItem& entry : AItems) Insert(InsertPlace(entry.Text), entry.Text, entry.Number);
    if (AIndex >= 0 && AIndex < list_->count()) list_->setCurrentRow(AIndex);
}

int TListSelectDialog::Add(const QString& AItem)
{
    // The row is read before the insertion and kept as the number; later additions may move the
    // entry, but its number stays.
    const int row = InsertPlace(AItem);
    Insert(row, AItem, row);
    return row;
}

void TListSelectDialog::AddItem(const QString& AItem, int AIndex)
{
    Insert(InsertPlace(AItem), AItem, AIndex);
}

void TListSelectDialog::AddList(const QStringList& AItems, const QString& Prefix)
{
    for (const QString& text : AItems) Insert(InsertPlace(Prefix + text), Prefix + text, 0);
}

QString TListSelectDialog::GetItem(int Index) const
{
    const QListWidgetItem* item = list_->item(Index);
    return item ? item->text() : QString();
}

int TListSelectDialog::ItemNumber(int Index) const
{
    const QListWidgetItem* item = list_->item(Index);
    return item ? item->data(NumberRole).toInt() : -1;
}

int TListSelectDialog::Count() const
{
    return list_->count();
}

void TListSelectDialog::SetSorted(bool Value)
{
    if (Value == sorted_) return;
    sorted_ = Value;
    if (!sorted_) return;
    // takeItem gives up ownership, so every item taken out here must go back in below. The stable
    // sort leaves equal texts in their old order, as InsertPlace does.
    QList<QListWidgetItem*> items;
    while (list_->count() > 0) items.append(list_->takeItem(0));
    std::stable_sort(items.begin(), items.end(),
                     [](const QListWidgetItem* a, const QListWidgetItem* b) { return Before(a->text(), b->text()); });
    for (QListWidgetItem* item : items) list_->addItem(item);
}

QColor TListSelectDialog::BakColor() const
{
    return list_->palette().color(QPalette::Base);
}

void TListSelectDialog::SetBakColor(const QColor& Color)
{
    QPalette pal = list_->palette();
    pal.setColor(QPalette::Base, Color);
    list_->setPalette(pal);
}

void TListSelectDialog::ShowList(QPoint APos, int AHeight)
{
    if (list_->count() == 0) return;
    QStringList texts;
    for (int i = 0; i < list_->count(); ++i) texts.append(list_->item(i)->text());
    resize(PopupListSize(MaxListWidth(texts, list_->font()), list_->count(), minWidth_, AHeight));
    PlaceFormAt(this, APos, false);
    show();
    list_->setFocus();
}

void TListSelectDialog::Pick()
{
    // The current item need not be selected, hence both tests. The item is not used after OnSelect
    // is called, so the callback may refill the list.
    const QListWidgetItem* item = list_->currentItem();
    if (OnSelect && item && item->isSelected()) OnSelect(item->data(NumberRole).toInt());
    close();
}

bool TListSelectDialog::eventFilter(QObject* watched, QEvent* event)
{
    // The keyboard picks with Enter as the mouse does with a click.
    if (watched == list_ && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            Pick();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace corvasta
