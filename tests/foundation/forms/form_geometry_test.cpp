/*
 * Checks how a stored form record becomes a place on the monitors, and how a live window's
 * geometry goes into such a record and back. The first two tests hand made-up monitor areas to
 * RestoreFormPlacement, so their numbers hold on any machine, while the last uses a real widget
 * and the actual screen's density. Restoring also writes the resulting size into the record, so
 * both are checked.
 */
#include "foundation/forms/form_geometry.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <ostream>

using namespace corvasta;

namespace {

TFormPos Record(int x, int y, int w, int h, int dpi, int xmult = 0, int ymult = 0)
{
    TFormPos p;
    p.xprim = x;
    p.yprim = y;
    p.xmult = xmult;
    p.ymult = ymult;
    p.w = w;
    p.h = h;
    p.dpi = dpi;
    return p;
}

const TMonitorArea FullHd{QRect(0, 0, 1920, 1080), QRect(0, 0, 1920, 1040), 96};
const TMonitorArea Second{QRect(1920, 0, 1280, 1024), QRect(1920, 0, 1280, 984), 96};

}  // namespace

TEST(FormGeometry, RestoredWindowsLieOnTheWorkArea)
{
    // A window that would cross the work area's right or bottom edge is expected 50 pixels inside
    // it: 1500 + 800 passes 1920, so x is 1920 - 50 - 800 = 1070. Where that leaves 0, as with a
    // width of 1870, 50 is expected instead.
    const struct {
        const char* name;
        TFormPos pos;
        QList<TMonitorArea> monitors;
        QPoint topLeft;
        QSize client;
    } cases[] = {
        {"as stored", Record(100, 80, 800, 600, 96), {FullHd}, {100, 80}, {800, 600}},
        {"too large", Record(100, 80, 1900, 1000, 96), {FullHd}, {50, 80}, {1870, 940}},
        {"too large and low", Record(100, 500, 1900, 1000, 96), {FullHd}, {50, 50}, {1870, 940}},
        // Between the two cuts: as wide as it was, shown again and again.
        {"nearly as wide as the work area", Record(100, 80, 1840, 600, 96), {FullHd}, {30, 80}, {1840, 600}},
        {"off the right edge", Record(1500, 700, 800, 600, 96), {FullHd}, {1070, 390}, {800, 600}},
        {"on the left and top edges", Record(0, -20, 800, 600, 96), {FullHd}, {50, 50}, {800, 600}},
        {"several monitors use the other slot", Record(100, 100, 800, 600, 96, 2500, 100), {FullHd, Second},
         {2350, 100}, {800, 600}},
        {"several monitors, point off every one", Record(100, 100, 800, 600, 96, 4000, 3000), {FullHd, Second},
         {2350, 334}, {800, 600}},
    };
    for (const auto& c : cases) {
        TFormPos pos = c.pos;
        const TFormPlacement placed = RestoreFormPlacement(pos, c.monitors, QSize(640, 480));
        EXPECT_EQ(placed.TopLeft, c.topLeft) << c.name;
        EXPECT_EQ(placed.ClientSize, c.client) << c.name;
        EXPECT_EQ(QSize(pos.w, pos.h), c.client) << c.name;
    }
}

TEST(FormGeometry, AnotherPixelDensityKeepsTheDesignedSize)
{
    // A width of 640 would fit at x = 100, so the expected 50 can only come from the stored 1900.
    TFormPos pos = Record(100, 80, 1900, 600, 144);
    const TFormPlacement placed = RestoreFormPlacement(pos, {FullHd}, QSize(640, 480));
    EXPECT_EQ(placed.ClientSize, QSize(640, 480));
    EXPECT_EQ(pos.w, 640);
    EXPECT_EQ(pos.h, 480);
    EXPECT_EQ(pos.dpi, 144);
    // The position was found with the stored width, cut to the area.
    EXPECT_EQ(placed.TopLeft, QPoint(50, 80));

    // Without monitors the record must keep its size instead of taking the designed 640.
    TFormPos none = Record(100, 80, 800, 600, 96);
    RestoreFormPlacement(none, {}, QSize(640, 480));
    EXPECT_EQ(none.w, 800);
}

TEST(FormGeometry, SaveAndRestoreAWindow)
{
    ASSERT_EQ(QGuiApplication::screens().size(), 1);
    const int dpi = CurrentMonitors().front().Dpi;
    QWidget form;
    form.resize(300, 200);
    form.move(60, 70);

    // Distinct values show which fields a save leaves alone: the second position slot and the dpi.
    TFormPos pos = Record(1, 2, 3, 4, 5, 6, 7);
    SaveFormPos(pos, &form);  // not visible: nothing
    EXPECT_EQ(pos.xprim, 1);
    EXPECT_EQ(pos.w, 3);

    form.show();
    SaveFormPos(pos, &form);
    EXPECT_EQ(pos.xprim, form.frameGeometry().x());
    EXPECT_EQ(pos.yprim, form.frameGeometry().y());
    EXPECT_EQ(pos.xmult, 6);
    EXPECT_EQ(pos.ymult, 7);
    EXPECT_EQ(pos.w, 300);
    EXPECT_EQ(pos.h, 200);
    EXPECT_EQ(pos.dpi, 5);

    TFormPos stored = Record(120, 90, 350, 250, dpi);
    RestoreFormPos(stored, &form);
    EXPECT_EQ(form.pos(), QPoint(120, 90));
    EXPECT_EQ(form.size(), QSize(350, 250));

    // The density differs from the screen's, so the window keeps its current size and the record
    // takes it over.
    TFormPos elsewhere = Record(120, 90, 500, 400, dpi + 48);
    RestoreFormPos(elsewhere, &form);
    EXPECT_EQ(form.size(), QSize(350, 250));
    EXPECT_EQ(elsewhere.w, 350);
    EXPECT_EQ(elsewhere.h, 250);

    // Adding 48, half of 96, rounds to the nearest: at 110 dpi, 2248 / 96 gives 23, not 22.
    EXPECT_EQ(ScaleByFormDpi(20, &form), dpi == 96 ? 20 : (20 * dpi + 48) / 96);
}
