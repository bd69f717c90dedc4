// The size column of the type lists draws its gauge: what the window shows,
// read back from the drawn pixels.
#include "task/forms/types_panel.h"

#include "foundation/forms/gui_helpers.h"

#include <QHeaderView>
#include <QImage>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace corvasta::testing {
namespace {

// Shows a source with five file types of growing size in a TTypesPanel, grabs the list as an image
// and reads the gauge in the size column pixel by pixel. The source is declared before the panel
// and so outlives it. Sampling uses fixed offsets from the cell's corner, so a change to the
// gauge's geometry has to be matched here.
TEST(TypesPanel, TheSizeColumnDrawsItsGauge)
{
    TExtensionList source;
    source.VPath = source.SPath = QStringLiteral("/");
    source.IsAvailable = true;
    const struct {
        const char* type;
        // Each colour rises from the bottom over the one before: 50 KiB gives two yellow rows
        // under green, 1 MiB is all yellow, and 5 MiB has two red rows under yellow.
        int64_t bytes;
        // The gauge's inside from the bottom row up, one letter a row:
        // g green, y yellow, r red.
        const char* column;
    } rows[] = {
        {"TXT", 500, "gggggggggg"},
        {"JPG", 50 << 10, "yygggggggg"},
        {"PNG", 1 << 20, "yyyyyyyyyy"},
        {"ISO", 5 << 20, "rryyyyyyyy"},
        {"MKV", int64_t(300) << 20, "rrrrrrrrrr"},
    };
    for (const auto& r : rows) {
        TExtList::Item item;
        item.Name = QString::fromLatin1(r.type);
        item.Data.FileCount = 1;
        item.Data.SizeCount = r.bytes;
        source.Include.Append(item);
    }
    TTypesPanel panel;
    panel.ShowSource(&source);
    panel.resize(700, 400);
    ASSERT_TRUE(ShowActive(&panel));
    auto* view = Child<QTreeWidget>(&panel, "lvInclude");
    view->setColumnWidth(2, 120);
    // Grabbed after the column width is set. The positions used below are relative to the
    // viewport, so they match image pixels as long as the device pixel ratio is 1.
    const QImage image = view->viewport()->grab().toImage();
    const int column = view->header()->sectionViewportPosition(2);
    const auto colour = [](QRgb p) {
        const QColor c(p);
        if (c == Qt::green) return 'g';
        if (c == Qt::yellow) return 'y';
        if (c == Qt::red) return 'r';
        if (c == Qt::black) return 'k';
        // An unexpected or blended colour becomes a question mark, which shows its row in the
        // failed comparison.
        return '?';
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.type);
        // Looked up by name, so the check does not depend on the order of the list.
        const QList<QTreeWidgetItem*> found = view->findItems(QString::fromLatin1(r.type), Qt::MatchExactly, 0);
        ASSERT_EQ(found.size(), 1);
        const QPoint at(column + 5, view->visualItemRect(found[0]).top() + 1);
        EXPECT_EQ(colour(image.pixel(at + QPoint(2, 2))), 'k') << "the border";
        // Together with the point before, this marks opposite corners of the border, at rows 2 and
        // 13; the ten rows from 3 to 12 between them are the inside.
        EXPECT_EQ(colour(image.pixel(at + QPoint(7, 13))), 'k') << "the border";
        // Hides the outer column, the x position, which is why the cell's corner is worked out
        // before this.
        std::string column;
        for (int y = 12; y >= 3; --y) column += colour(image.pixel(at + QPoint(4, y)));
        EXPECT_EQ(column, r.column);
        // Leading blanks used to make room for the gauge would fail here.
        EXPECT_EQ(found[0]->text(2), found[0]->text(2).trimmed()) << "the size is still the column's text";
    }
}

}  // namespace
}  // namespace corvasta::testing
