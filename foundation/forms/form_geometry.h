#pragma once
// Saving a window's position and size and restoring them across changes of
// the monitors and of their pixel density. The caller keeps the record (in
// the settings file, for example).
#include "foundation/program_vocabulary.h"

#include <QList>
#include <QPoint>
#include <QRect>
#include <QSize>

class QWidget;

namespace corvasta {

// A monitor as the restoring rule sees it.
struct TMonitorArea {
    QRect Bounds;    // the whole monitor
    QRect WorkArea;  // without panels and docks
    int Dpi = 96;
};

// Where a restored window goes and which client size it gets.
struct TFormPlacement {
    QPoint TopLeft;
    QSize ClientSize;
};

// The monitors as they are now.
QList<TMonitorArea> CurrentMonitors();

// The restoring rule without a window: the left and top for one monitor
// (xprim, yprim) or several (xmult, ymult, on the monitor nearest to them);
// the size cut to the work area (w to its width - 50 when it exceeds that,
// h to its height - 100 when it exceeds the height - 100; a size is never
// made larger), the window moved in so that it ends
// 50 pixels inside the right and bottom edges and starts 50 inside the left
// and top edges. On a monitor of the record's dpi the client size is the
// record's; on another the window keeps CurrentClient and the record takes
// it. Pos is updated. Without monitors nothing changes.
TFormPlacement RestoreFormPlacement(TFormPos& Pos, const QList<TMonitorArea>& Monitors, QSize CurrentClient);

// Places Form by the rule above on the current monitors.
void RestoreFormPos(TFormPos& Pos, QWidget* Form);

// For a visible form only: its left and top into xprim/yprim (one monitor)
// or xmult/ymult (several), its client size into w/h; dpi is left alone.
void SaveFormPos(TFormPos& Pos, const QWidget* Form);

// Value × the pixel density of the monitor that shows Form / 96.
int ScaleByFormDpi(int Value, const QWidget* Form);

}  // namespace corvasta
