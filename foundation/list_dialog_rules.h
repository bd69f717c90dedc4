#pragma once
// Rules of the small dialogs that edit and pick list entries and ask
// questions with several answers, apart from their windows.
#include <QList>
#include <QString>
#include <QStringList>

#include <algorithm>

namespace corvasta {

// Moves the selected lines one place up; a block of selected lines at the
// top stays where it is (lines 0, 1 and 3 selected give 0, 1 and 2). The
// lines' new positions, ascending.
template <class T>
QList<int> MoveSelectedUp(QList<T>& lines, QList<int> selected)
{
    std::sort(selected.begin(), selected.end());
    QList<int> moved;
    int barrier = 0;
    for (int index : selected) {
        if (index < 0 || index >= lines.size()) continue;
        if (index > barrier) {
            lines.swapItemsAt(index, index - 1);
            --index;
        }
        if (index == barrier) ++barrier;
        moved << index;
    }
    return moved;
}

// The mirror image: a block at the bottom stays. New positions, descending.
template <class T>
QList<int> MoveSelectedDown(QList<T>& lines, QList<int> selected)
{
    std::sort(selected.begin(), selected.end(), std::greater<int>());
    QList<int> moved;
    int barrier = static_cast<int>(lines.size()) - 1;
    for (int index : selected) {
        if (index < 0 || index >= lines.size()) continue;
        if (index < barrier) {
            lines.swapItemsAt(index, index + 1);
            ++index;
        }
        if (index == barrier) --barrier;
        moved << index;
    }
    return moved;
}

// The entries that SelectItems shows ticked: bit 0 of each data value; the
// other bits belong to the caller and are kept.
inline int WithSelectionBit(int data, bool ticked)
{
    return ticked ? (data | 1) : (data & ~1);
}

// --- The question with several answers ----------------------------------------

// Rows of answer indexes: full rows of three, then the rest, after which the
// cancel button comes (index N).
QList<QList<int>> AnswerRows(int AnswerCount);
// The button that has the focus at first: the low byte of PreSelection when
// it is above 0, answer 0 for 0, the cancel button (AnswerCount) for a
// negative value or a low byte past the answers.
int PreSelectedButton(int PreSelection, int AnswerCount);
// The option box is ticked at first when PreSelection is above 0 and its
// bit 8 is set.
bool PreSelectedOption(int PreSelection);
// The result: the answer (or -1 for cancel), + 256 for an answer given with
// the option ticked.
int SelectResult(int Selection, bool OptionTicked);

}  // namespace corvasta
