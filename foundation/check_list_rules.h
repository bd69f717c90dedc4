#pragma once
// The rules of a list whose items carry check marks (the weekday, week and
// day-of-month choices): an item is "Long name|Short name", or one text
// standing for both; the selection travels as a 32-bit mask, bit i for
// item i; with nothing ticked a default item is ticked again.
#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>

namespace corvasta {

// The text before the first "|", or the whole item.
QString CheckItemLongName(const QString& Item);
// The text after the first "|", or the whole item.
QString CheckItemShortName(const QString& Item);

struct TCheckListText {
    QString Display;  // short names of the ticked items joined with ","
    QString Hint;     // HintPrefix + long names joined with ","
    int CheckedCount = 0;
};

// Recalculates the texts. When the previous recalculation counted no ticked
// item (PreviousCount 0) and DefaultIndex is valid, that item is ticked
// first (Checked is changed then). Unticking everything in the open list
// therefore shows nothing until the next recalculation after closing it.
TCheckListText CalcCheckListText(const QStringList& Items, QList<bool>& Checked, int DefaultIndex,
                                 const QString& HintPrefix, int PreviousCount);

// Bit i for each ticked item among the first 32.
uint32_t CheckedMask(const QList<bool>& Checked);
// Ticks item i of the first 32 exactly when bit i is set; later items keep
// their state. Returns how many items it ticked.
int ApplyCheckedMask(QList<bool>& Checked, uint32_t Mask);

}  // namespace corvasta
