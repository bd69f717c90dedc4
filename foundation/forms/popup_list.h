#pragma once
// A borderless window holding nothing but a list, shown next to a button so
// that the user picks one entry with a single click, like a drop-down menu.
// Picking reports the number attached to the entry and closes the window;
// a click anywhere else closes it without a pick. Created once by its owner
// and shown repeatedly; the entries stay until they are replaced.
//
// The list carries the object name "lbSelect".
#include "foundation/forms/window_utils.h"

#include <QColor>
#include <QList>
#include <QPoint>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>

class QListWidget;

namespace corvasta {

// The window's client size for a widest entry of Widest pixels and Count
// entries: MinWidth when the entries fit it with room to spare, else
// Widest + 22; 17 pixels per entry + 6, or AHeight when that is given and
// the entries need more (the list then scrolls).
QSize PopupListSize(int Widest, int Count, int MinWidth, int AHeight);

class TListSelectDialog : public QWidget {
public:
    explicit TListSelectDialog(QWidget* parent = nullptr);

    void Clear();
    // The entries become AItems; with AIndex 0 or more that entry is selected.
    void Assign(const QList<TNumberedItem>& AItems, int AIndex);
    // Adds AItem numbered by the place it is inserted at (its sorted place
    // at that moment in a sorted list); returns that number.
    int Add(const QString& AItem);
    // Adds AItem with the number AIndex.
    void AddItem(const QString& AItem, int AIndex);
    // Adds Prefix + each text, numbered 0.
    void AddList(const QStringList& AItems, const QString& Prefix);
    QString GetItem(int Index) const;
    int ItemNumber(int Index) const;
    int Count() const;

    // Sizes the window for its entries and shows it at APos (a negative
    // coordinate centres it on the main window); nothing for an empty list.
    void ShowList(QPoint APos, int AHeight);

    QColor BakColor() const;
    void SetBakColor(const QColor& Color);
    bool Sorted() const { return sorted_; }
    void SetSorted(bool Value);
    // The smallest client width; 0 at first.
    int Width() const { return minWidth_; }
    void SetWidth(int Value) { minWidth_ = Value; }

    // Called with the number of the entry picked.
    std::function<void(int)> OnSelect;

    QListWidget* List() const { return list_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    int InsertPlace(const QString& text) const;
    void Insert(int row, const QString& text, int number);
    void Pick();

    QListWidget* list_;
    bool sorted_ = true;
    int minWidth_ = 0;
};

}  // namespace corvasta
