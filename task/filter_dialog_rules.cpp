/*
 * Holds the decisions behind the filter dialog: converting the text between its one-line and its
 * list form, and testing it before it reaches the filter. StoreFilterChoice runs CheckFilterText,
 * which tries the text on a copy, and touches the real filter only once that succeeds. A refusal
 * travels back in a TFilterFault, which FilterFaultText turns into the message.
 */
#include "task/filter_dialog_rules.h"

#include "foundation/safe_format.h"
#include "platform/translation.h"

#include <QRegularExpression>

namespace corvasta {

TFilterControls FilterControlsFor(TFilterMode Mode, bool Regular)
{
    TFilterControls c;
    const bool matching = Mode == fmInclude || Mode == fmExclude;
    c.RegularEnabled = matching;
    // A ticked box counts only while the filter matches; with the mode off, the list and the
    // evaluation stay available as for masks.
    const bool regular = Regular && matching;
    c.EditListEnabled = !regular;
    c.EvaluationShown = !regular;
    c.FieldEnabled = matching;
    return c;
}

QString WithAndMode(const QString& Text, bool And)
{
    if (And) return IsAndList(Text) ? Text : QLatin1Char('+') + Text;
    return IsAndList(Text) ? Text.mid(1) : Text;
}

QString SwapMatchAll(const QString& Text, bool Regular)
{
    if (Regular && Text == QLatin1String("*")) return QStringLiteral(".");
    if (!Regular && Text == QLatin1String(".")) return QStringLiteral("*");
    return Text;
}

QStringList SplitFilterList(const QString& Text)
{
    // "+*.txt|*.doc" gives "*.txt" and "*.doc"; the AND choice is lost here and has to be handed
    // to JoinFilterList.
    return WithAndMode(Text, false).split(QLatin1Char('|'));
}

QString JoinFilterList(const QStringList& Lines, bool And)
{
    QString joined;
    for (const QString& line : Lines) {
        // Tests the text so far, not the position: the lines "", "a", "", "b" give "a||b".
        if (joined.isEmpty()) joined = line;
        else joined += QLatin1Char('|') + line;
    }
    return And ? QLatin1Char('+') + joined : joined;
}

bool CheckFilterText(const TTextFilter& Filter, bool Regular, const QString& Text, TFilterFault& Fault)
{
    Fault = TFilterFault();
    TTextFilter probe(Filter.IsFileFilter());
    // The copy keeps the filter's own kind, and it takes the regular setting before the text, so
    // the text is tried as what it is meant to be.
    probe.Assign(Filter);
    probe.SetRegular(Regular);
    try {
        probe.SetFilter(Text);
    } catch (const EFilterError& e) {
        Fault.Message = e.Message();
        if (Regular) {
            // The filter's expressions are PCRE2's (through Qt); it tells
            // where the pattern goes wrong.
            const QRegularExpression expression(Text);
            // Qt gives -1 for a pattern it finds valid; FilterFaultText then leaves out the
            // position line.
            Fault.Offset = static_cast<int>(expression.patternErrorOffset());
            Fault.Reason = expression.errorString();
        }
        return false;
    }
    return true;
}

bool StoreFilterChoice(const TFilterChoice& Choice, TTextFilter& Filter, TFilterFault& Fault)
{
    Fault = TFilterFault();
    // Returns before the text is looked at, so an invalid text does not keep the filter from being
    // switched off.
    if (Choice.Mode != fmInclude && Choice.Mode != fmExclude) {
        Filter.SetMode(fmOff);
        return true;
    }
    // An empty text becomes "*", which is a mask and no valid expression, so the regular choice is
    // dropped with it.
    const bool regular = Choice.Regular && !Choice.Text.isEmpty();
    const QString text = Choice.Text.isEmpty() ? QStringLiteral("*") : Choice.Text;
    // Must stay ahead of the setters: a refusal after the first of them would leave the filter
    // half changed.
    if (!CheckFilterText(Filter, regular, text, Fault)) return false;
    Filter.SetRegular(regular);
    Filter.SetMode(Choice.Mode);
    Filter.SetFilter(text);
    return true;
}

QString FilterFaultText(bool Regular, const TFilterFault& Fault)
{
    const QString pattern = Tr("Invalid filter mask!\r\nShould resemble %s or %s");
    QString text = Regular ? SafeFormat(pattern, QStringLiteral("\\D"), QStringLiteral("A+[bc]."))
                           : SafeFormat(pattern, QStringLiteral("*"), QStringLiteral("[ab]*"));
    // Offsets count from 0 and the message from 1, so offset 4 is shown as character 5.
    if (Fault.Offset >= 0)
        text += QStringLiteral("\r\n") + SafeFormat(Tr("Error at character %d: %s"), Fault.Offset + 1, Fault.Reason);
    return text;
}

}  // namespace corvasta
