/*
 * Paints list rows in fixed colours and gives plain views the same colours through their palette.
 * A TEntryLook is copied into the delegate, which takes the row height from it in sizeHint and the
 * text colour, inset and focus frame in paint. UseTaskListLook installs such a delegate on a list,
 * while UseEntryColours leaves the drawing to the style.
 */
#include "foundation/forms/entry_delegate.h"

#include "foundation/forms/window_utils.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QListWidget>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace corvasta {

TEntryDelegate::TEntryDelegate(const TEntryLook& look, QObject* parent) : QStyledItemDelegate(parent), look_(look) {}

QSize TEntryDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // The height ignores the item's font, so whoever fills in the look must make it large enough.
    return {QStyledItemDelegate::sizeHint(option, index).width(), look_.Height};
}

void TEntryDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const QRect r = option.rect;
    const bool selected = option.state & QStyle::State_Selected;
    painter->fillRect(r, selected ? SelectedEntryColor : option.palette.color(QPalette::Base));
    const QColor text = selected ? look_.SelectedText
                                 : look_.Text.isValid() ? look_.Text : option.palette.color(QPalette::Text);
    // For a row of 17 pixels this is 3.06, rounded to 3, used both from the left and from the top.
    const int inset = static_cast<int>(std::lround(r.height() * 0.18));
    const QRect place = look_.Indent < 0 ? r.adjusted(inset, inset, 0, 0) : r.adjusted(look_.Indent, 0, 0, 0);
    painter->setPen(text);
    painter->setFont(option.font);
    painter->drawText(place, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, index.data(Qt::DisplayRole).toString());
    if (look_.FocusFrame && (option.state & QStyle::State_HasFocus)) {
        QStyleOptionFocusRect focus;
        // Copies only the part common to all style options, such as state and palette; the
        // rectangle is then set to the whole row.
        focus.QStyleOption::operator=(option);
        focus.rect = r;
        const QWidget* widget = option.widget;
        (widget ? widget->style() : QApplication::style())->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, painter, widget);
    }
}

void UseTaskListLook(QListWidget* list)
{
    TEntryLook look;
    // Two pixels more than the font's height at least: a font 16 pixels high gives 18 where the
    // scaled 13 would cut it.
    look.Height = std::max(ScaleForForm(13, list), list->fontMetrics().height() + 2);
    look.SelectedText = QColor(0, 0, 128);
    look.Indent = 5;
    look.FocusFrame = false;
    // A view does not own its delegate, so the list is made its parent and deletes it.
    list->setItemDelegate(new TEntryDelegate(look, list));
    list->setUniformItemSizes(true);
}

void UseEntryColours(QAbstractItemView* view)
{
    QPalette palette = view->palette();
    // The disabled group is not touched, so a disabled view keeps its usual colours.
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        palette.setColor(group, QPalette::Base, Qt::white);
        palette.setColor(group, QPalette::AlternateBase, Qt::white);
        palette.setColor(group, QPalette::Text, Qt::black);
        palette.setColor(group, QPalette::Highlight, SelectedEntryColor);
        palette.setColor(group, QPalette::HighlightedText, Qt::black);
    }
    view->setPalette(palette);
}

}  // namespace corvasta
