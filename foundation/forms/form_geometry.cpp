/*
 * Records a window's place and size in a TFormPos and fits them to the monitors found later.
 * SaveFormPos fills the record; RestoreFormPos collects the monitors, has RestoreFormPlacement
 * work out the placement and applies it. The rule itself touches no window, so it can run on
 * made-up monitors.
 */
#include "foundation/forms/form_geometry.h"

#include "foundation/forms/window_utils.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <algorithm>

namespace corvasta {

QList<TMonitorArea> CurrentMonitors()
{
    QList<TMonitorArea> monitors;
    for (const QScreen* screen : QGuiApplication::screens())
        monitors.append({screen->geometry(), screen->availableGeometry(), MonitorDpi(screen)});
    return monitors;
}

TFormPlacement RestoreFormPlacement(TFormPos& Pos, const QList<TMonitorArea>& Monitors, QSize CurrentClient)
{
    if (Monitors.isEmpty()) return {};
    int left = Pos.xprim;
    int top = Pos.yprim;
    int index = 0;
    if (Monitors.size() > 1) {
        left = Pos.xmult;
        top = Pos.ymult;
        QList<QRect> bounds;
        for (const TMonitorArea& m : Monitors) bounds.append(m.Bounds);
        index = NearestRectIndex({left, top}, bounds);
    }
    const TMonitorArea& monitor = Monitors[index];
    const QRect& area = monitor.WorkArea;
    // Added up by hand because QRect::right() and bottom() lie one pixel short of the true edge.
    const int right = area.x() + area.width();
    const int bottom = area.y() + area.height();

    // Cut to the work area, never widened: a window only a little narrower
    // than the cut would grow at its next show up to the screen's edge.
    Pos.w = std::min(Pos.w, area.width() - 50);
    // On a work area from 0 to 1920, a window 800 wide at 1800 would end at 2600, so it moves to
    // 1920 - 800 - 50 = 1070.
    if (left + Pos.w > right) left = right - Pos.w - 50;
    // Checked after the right edge, as that step may have pushed the window to the left edge. A
    // window exactly on the edge moves in too.
    if (left <= area.x()) left = area.x() + 50;

    if (Pos.h > area.height() - 100) Pos.h = area.height() - 100;
    if (top + Pos.h > bottom) top = bottom - Pos.h - 50;
    if (top <= area.y()) top = area.y() + 50;

    // Pixels saved at another density do not fit this monitor, so the window's present size
    // replaces them.
    if (monitor.Dpi != Pos.dpi) {
        Pos.w = CurrentClient.width();
        Pos.h = CurrentClient.height();
    }
    return {{left, top}, {Pos.w, Pos.h}};
}

void RestoreFormPos(TFormPos& Pos, QWidget* Form)
{
    if (!Form) return;
    const QList<TMonitorArea> monitors = CurrentMonitors();
    if (monitors.isEmpty()) return;
    const TFormPlacement placement = RestoreFormPlacement(Pos, monitors, Form->size());
    Form->move(placement.TopLeft);
    if (placement.ClientSize != Form->size()) Form->resize(placement.ClientSize);
}

void SaveFormPos(TFormPos& Pos, const QWidget* Form)
{
    // A hidden form leaves the record as it was.
    if (!Form || !Form->isVisible()) return;
    const QPoint topLeft = Form->frameGeometry().topLeft();
    // The two pairs are kept apart, so saving with one monitor does not overwrite the place used
    // with several.
    if (QGuiApplication::screens().size() == 1) {
        Pos.xprim = topLeft.x();
        Pos.yprim = topLeft.y();
    } else {
        Pos.xmult = topLeft.x();
        Pos.ymult = topLeft.y();
    }
    Pos.w = Form->width();
    Pos.h = Form->height();
}

int ScaleByFormDpi(int Value, const QWidget* Form)
{
    return ScaleForForm(Value, Form);
}

}  // namespace corvasta
