#pragma once
// The rules of the filter dialog, which edits one TTextFilter: which
// controls a mode allows, the "+" of AND lists, the text that matches
// everything, the list of expressions edited one per line, and the check of
// a text before it is taken.
#include "foundation/text_filter.h"

#include <QString>
#include <QStringList>

namespace corvasta {

// The most entries of the dialog's history.
inline constexpr int FilterHistoryCount = 15;

struct TFilterControls {
    bool RegularEnabled = false;  // "Use regular expressions"
    bool EditListEnabled = false;  // "Edit expressions"
    bool FieldEnabled = false;
    bool EvaluationShown = false;  // "OR operation" / "AND operation"
};
// Regular expressions exist only for a filter that matches; a list of
// masks can be edited and combined, one expression cannot.
TFilterControls FilterControlsFor(TFilterMode Mode, bool Regular);

// A text beginning with "+" combines its masks with AND.
inline bool IsAndList(const QString& Text)
{
    return Text.startsWith(QLatin1Char('+'));
}
// The text with a leading "+" (And) or without one; never two.
QString WithAndMode(const QString& Text, bool And);
// Switching between masks and a regular expression turns the text that
// matches everything of one into that of the other ("*" and ".").
QString SwapMatchAll(const QString& Text, bool Regular);

// The masks one per line: the text without its "+" split at "|" (an empty
// text gives one empty entry).
QStringList SplitFilterList(const QString& Text);
// The lines joined with "|" again, with "+" for an AND list. Empty lines
// before the first entry add no separator.
QString JoinFilterList(const QStringList& Lines, bool And);

// A text refused as a filter: the filter's message, and for a regular
// expression the character position (from 0) where it goes wrong and what
// is wrong there; Offset is -1 for masks.
struct TFilterFault {
    QString Message;
    QString Reason;
    int Offset = -1;
};
// Whether Text can be the filter of Filter's kind, as a regular expression
// when Regular. Nothing of Filter changes.
bool CheckFilterText(const TTextFilter& Filter, bool Regular, const QString& Text, TFilterFault& Fault);

// What the dialog hands back on OK.
struct TFilterChoice {
    TFilterMode Mode = fmOff;
    bool Regular = false;  // shown and checked
    QString Text;          // the field
};
// Stores the choice into Filter, or refuses a text that is no filter (then
// Filter is untouched and false returned). An empty text is the mask list
// that matches everything. With fmOff only the mode changes: the text and
// its kind stay, so that matching can be switched on again as it was.
bool StoreFilterChoice(const TFilterChoice& Choice, TTextFilter& Filter, TFilterFault& Fault);

// The message of a refused text: what a valid one looks like and, for a
// regular expression, where it goes wrong.
QString FilterFaultText(bool Regular, const TFilterFault& Fault);

}  // namespace corvasta
