/*
 * Does the index arithmetic behind a question with several answers: button layout, initial focus
 * and the value returned.
 */
#include "foundation/list_dialog_rules.h"

namespace corvasta {

QList<QList<int>> AnswerRows(int AnswerCount)
{
    QList<QList<int>> rows;
    int index = 0;
    for (; index + 3 <= AnswerCount; index += 3) rows << QList<int>{index, index + 1, index + 2};
    QList<int> last;
    for (; index < AnswerCount; ++index) last << index;
    // Cancel joins the unfinished row: 4 answers give {0,1,2} and {3,4}, but 3 give {0,1,2} and
    // {3}.
    last << AnswerCount;
    rows << last;
    return rows;
}

int PreSelectedButton(int PreSelection, int AnswerCount)
{
    if (PreSelection == 0) return 0;
    if (PreSelection < 0) return AnswerCount;
    // 0x102 gives 2; 0x100 gives answer 0.
    const int low = PreSelection & 0xFF;
    return low > AnswerCount ? AnswerCount : low;
}

bool PreSelectedOption(int PreSelection)
{
    return PreSelection > 0 && (PreSelection & 0x100) != 0;
}

int SelectResult(int Selection, bool OptionTicked)
{
    return Selection >= 0 && OptionTicked ? Selection + 256 : Selection;
}

}  // namespace corvasta
