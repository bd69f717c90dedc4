#pragma once
// Rows of a list drawn in the program's own colours rather than the
// desktop style's: a selected row light blue, the others on the list's
// background, the text in from the left at the row's top.
#include <QColor>
#include <QStyledItemDelegate>

class QAbstractItemView;
class QListWidget;

namespace corvasta {

// The background of a selected row in the program's lists.
inline const QColor SelectedEntryColor(166, 202, 240);

struct TEntryLook {
    int Height = 17;           // row height in pixels
    QColor Text;               // invalid: the list's text colour
    QColor SelectedText = Qt::black;
    int Indent = -1;           // pixels from the left; negative: 18% of the row, left and top
    bool FocusFrame = true;    // the current row framed
};

class TEntryDelegate : public QStyledItemDelegate {
public:
    TEntryDelegate(const TEntryLook& look, QObject* parent);
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    TEntryLook look_;
};

// The look of the task lists (the tools pages' lists, the schedule of a
// backup task): rows of 13 pixels at 96 dpi (more when the font needs
// it), a selected row with navy text, the text 5 pixels in.
void UseTaskListLook(QListWidget* list);

// A view drawn by the style in the same colours: white rows with black
// text, the selected one light blue, also when the window is not active.
void UseEntryColours(QAbstractItemView* view);

}  // namespace corvasta
