/*
 * Splits item texts into their long and short halves, builds the display and hint texts from the
 * ticked items, and turns the ticks into a bit mask and back. The functions share no state; the
 * caller owns the list of ticks, which two of them change in place.
 */
#include "foundation/check_list_rules.h"

#include <algorithm>

namespace corvasta {

QString CheckItemLongName(const QString& Item)
{
    const qsizetype bar = Item.indexOf(QLatin1Char('|'));
    return bar < 0 ? Item : Item.left(bar);
}

QString CheckItemShortName(const QString& Item)
{
    const qsizetype bar = Item.indexOf(QLatin1Char('|'));
    return bar < 0 ? Item : Item.mid(bar + 1);
}

TCheckListText CalcCheckListText(const QStringList& Items, QList<bool>& Checked, int DefaultIndex,
                                 const QString& HintPrefix, int PreviousCount)
{
    TCheckListText result;
    const qsizetype count = std::min(Items.size(), Checked.size());
    // Done before the loop, so that the default item already shows in the texts built below.
    if (PreviousCount == 0 && DefaultIndex >= 0 && DefaultIndex < count) Checked[DefaultIndex] = true;
    QStringList shortNames;
    QStringList longNames;
    for (qsizetype i = 0; i < count; ++i) {
        if (!Checked[i]) continue;
        shortNames << CheckItemShortName(Items[i]);
        longNames << CheckItemLongName(Items[i]);
    }
    result.CheckedCount = static_cast<int>(shortNames.size());
    result.Display = shortNames.join(QLatin1Char(','));
    result.Hint = HintPrefix + longNames.join(QLatin1Char(','));
    return result;
}

uint32_t CheckedMask(const QList<bool>& Checked)
{
    uint32_t mask = 0;
    // Stops at 32 because shifting a 32-bit value by 32 or more is undefined.
    for (qsizetype i = 0; i < Checked.size() && i < 32; ++i)
        if (Checked[i]) mask |= 1u << i;
    return mask;
}

int ApplyCheckedMask(QList<bool>& Checked, uint32_t Mask)
{
    int ticked = 0;
    for (qsizetype i = 0; i < Checked.size() && i < 32; ++i) {
        // A mask of 5 ticks items 0 and 2, unticks the others up to item 31, and gives 2.
        Checked[i] = (Mask >> i) & 1u;
        if (Checked[i]) ++ticked;
    }
    return ticked;
}

}  // namespace corvasta
