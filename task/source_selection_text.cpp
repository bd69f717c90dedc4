/*
 * Builds the one-line summary of a source's selection from small helpers, each giving one fragment
 * or an empty string. GetDirSelectionText joins them in a fixed order: the subfolder mark, the
 * bracket with time, name filter and rules, then the type mark. Nothing is stored between calls.
 */
#include "task/source_selection_text.h"

#include "foundation/date_format.h"
#include "foundation/display_texts.h"
#include "foundation/safe_format.h"
#include "foundation/string_utils.h"
#include "platform/translation.h"

namespace corvasta {

namespace {

// With filterOn a name filter follows in the bracket, where "all" would mislead, so tmAll then
// gives no period text.
QString TimePart(const TTimePeriod& period, bool filterOn)
{
    QString s;
    if (!filterOn && period.Mode == tmAll) {
        s = Tr("all");
    } else {
        switch (period.Mode) {
        case tmNewer: s = SafeFormat(Tr("from %s"), DateToStr(period.Dat1)); break;
        case tmOlder: s = SafeFormat(Tr("to %s"), DateToStr(period.Dat2)); break;
        case tmSpan: s = SafeFormat(Tr("from %s to %s"), DateToStr(period.Dat1), DateToStr(period.Dat2)); break;
        case tmToday: s = SafeFormat(Tr("today from %s"), TimeToStr(period.DayTime)); break;
        case tmLastDays:
            s = SafeFormat(Tr("not older than %s"), FormatCountUnit(Tr("day"), Tr("days"), period.Days, true));
            break;
        case tmPrevDays:
            s = SafeFormat(Tr("older than %s"), FormatCountUnit(Tr("day"), Tr("days"), period.Days, true));
            break;
        case tmUpdate: s = QStringLiteral("U"); break;
        default: break;
        }
    }
    // The reference mark is added whatever the mode, so tmAll with trCreate reads "all[C]".
    if (period.TmRef == trCreate) s += QLatin1String("[C]");
    else if (period.TmRef == trBoth) s += QLatin1String("[B]");
    return s;
}

// amIgnore leaves no mark; a mode other than amInclude counts as "-".
void AddAttrMark(QString& marks, TAttrMode mode, QChar letter)
{
    if (mode == amIgnore) return;
    marks += QLatin1Char(mode == amInclude ? '+' : '-');
    marks += letter;
}

QString RulePart(const TExtensionList& source)
{
    QString marks;
    AddAttrMark(marks, source.Attributes.Archive, QLatin1Char('a'));
    AddAttrMark(marks, source.Attributes.ReadOnly, QLatin1Char('r'));
    AddAttrMark(marks, source.Attributes.Hidden, QLatin1Char('h'));
    AddAttrMark(marks, source.Attributes.System, QLatin1Char('s'));
    QString part;
    // The blank parts the marks from a size rule; without one the loop below chops it, so "[+a-r]
    // " ends as "[+a-r]".
    if (!marks.isEmpty()) part = QLatin1Char('[') + marks + QLatin1String("] ");
    const TSizeLimits& size = source.SizeLimits;
    switch (size.Mode) {
    case szSmaller: part += QLatin1Char('<') + SizeStr(size.MaxSize); break;
    case szLarger: part += QLatin1Char('>') + SizeStr(size.MinSize); break;
    case szBetween: part += SizeStr(size.MinSize) + QLatin1String("..") + SizeStr(size.MaxSize); break;
    default: break;
    }
    while (part.endsWith(QLatin1Char(' '))) part.chop(1);
    return part;
}

// The files and portable modes win over SubDirList, whose count is then not shown.
QString SubDirMark(const TExtensionList& source)
{
    switch (source.SubDirMode) {
    case sdmFiles: return QStringLiteral(" [F]");
    case sdmPortable: return QStringLiteral(" [P]");
    default: break;
    }
    if (!source.SubDirList.isEmpty())
        return QLatin1String(source.IncludeDirs ? " [+" : " [-") + QString::number(source.SubDirList.size()) +
               QLatin1Char(']');
    // An empty list is marked only when IncludeDirs is set; an empty exclude list restricts
    // nothing.
    return source.IncludeDirs ? QStringLiteral(" [+0]") : QString();
}

}  // namespace

QString GetDirSelectionText(const TExtensionList& source)
{
    const bool filterOn = source.FFilter.Mode() != fmOff;
    QString s = QLatin1String(" [") + TimePart(source.TmPeriod, filterOn);
    if (filterOn) {
        // Two characters are the opening " [" alone, so the comma appears only after a time text.
        if (s.size() > 2) s += QLatin1String(", ");
        QString filter = source.FFilter.Filter();
        if (filter.size() > 15) filter = filter.left(15) + QLatin1String("..");
        s += SafeFormat(source.FFilter.Mode() == fmInclude ? Tr("only %s") : Tr("all except %s"), filter);
    }
    const QString rules = RulePart(source);
    if (!rules.isEmpty()) s += QLatin1Char(' ') + rules;
    s += QLatin1Char(']');
    s.prepend(SubDirMark(source));
    // "[I]" shows even for an empty include list, while "[E]" needs at least one excluded name.
    if (source.InclMode == buInclude) s += QLatin1String(" [I]");
    else if (!source.Exclude.IsEmpty()) s += QLatin1String(" [E]");
    return s;
}

}  // namespace corvasta
