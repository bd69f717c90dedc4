/*
 * Pure calculations for small dialogs: the functions work from their arguments alone and share no
 * state, so call order doesn't matter.
 */
#include "app/main_dialogs.h"

#include "foundation/date_format.h"

#include <QDateTime>

#include <algorithm>
#include <cmath>

namespace corvasta {

QPoint TrayPromptPlace(QPoint Cursor, QSize Size, QRect WorkArea)
{
    return {std::max(Cursor.x() - Size.width() - 20, WorkArea.left() + 10),
            std::max(Cursor.y() - Size.height() - 20, WorkArea.top() + 10)};
}

TDateTime RelativeDate(int Unit, int Count, TDateTime Now)
{
    switch (Unit) {
    case 1:
        return Now - Count;
    case 2:
        return Now - 7.0 * Count;
    case 3:
    case 4: {
        const QDateTime now = QDateTimeFromDateTime(Now);
        // Calendar months, not fixed days: where the target month lacks the day, addMonths takes
        // its last one, so 31 March less one month is the end of February.
        return DateTimeFromQDateTime(now.addMonths(-(Unit == 4 ? 12 : 1) * Count));
    }
    default:
        return Now;
    }
}

TDateSelection ConfirmedDateSelection(bool FixedPage, int UnitIndex, int Count, TDateTime Picked, int Auto)
{
    TDateSelection s;
    // An index of -1 clamps to 0 and gives mode 1, since 0 means the fixed page.
    s.Mode = FixedPage ? 0 : std::clamp(UnitIndex, 0, 3) + 1;
    s.Count = Count;
    s.Auto = Auto;
    s.Date = std::floor(Picked);
    return s;
}

int MemoClientWidth(int ClientWidth, int WidestLine, int WorkAreaWidth)
{
    // Integer division drops the fraction: 405 wants 445.
    const int wanted = WidestLine + WidestLine / 10;
    if (ClientWidth >= wanted) return ClientWidth;
    return std::min(wanted, WorkAreaWidth / 2);
}

}  // namespace corvasta
