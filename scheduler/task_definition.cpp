/*
 * Edits the plain values of a scheduled task and finds the action that runs a given program.
 * Triggers are changed through a handle made of the task's data and an index; its setters silently
 * drop a value that the trigger's kind or the range check does not allow. The definition also
 * keeps one selected action, which adding an action or either look-up sets and which new XML
 * clears.
 */
#include "scheduler/task_definition.h"

#include "foundation/string_utils.h"
#include "scheduler/task_xml.h"
#include "scheduler/trigger_text.h"

namespace corvasta {

bool TTaskTrigger::Is(std::initializer_list<TTaskTriggerType> kinds) const
{
    for (const TTaskTriggerType k : kinds)
        if (Data().Type == k) return true;
    return false;
}

QString TTaskTrigger::TriggerString() const
{
    const TTriggerData& d = Data();
    TTriggerTextValues v;
    v.Type = TriggerTypeToService(d.Type);
    v.Start = d.StartTime;
    v.DaysInterval = d.DaysInterval;
    v.WeeksInterval = d.WeeksInterval;
    v.DaysOfWeek = d.DaysOfWeek;
    v.DaysOfMonth = d.DaysOfMonth;
    v.MonthsOfYear = d.MonthsOfYear;
    v.WeeksOfMonth = d.WeeksOfMonth;
    v.LogonUser = d.LogonUserId;
    v.RepetitionInterval = d.Interval;
    v.RepetitionDuration = d.Duration;
    return TriggerDescription(v);
}

void TTaskTrigger::SetDaysInterval(int v)
{
    if (Is({ttDaily}) && v > 0) Data().DaysInterval = v;
}

void TTaskTrigger::SetWeeksInterval(int v)
{
    if (Is({ttWeekly}) && v > 0) Data().WeeksInterval = v;
}

void TTaskTrigger::SetDaysOfWeek(int32_t mask)
{
    // 127 is the seven low bits, one for each weekday. An empty mask is refused, so the days set
    // before stay.
    if (Is({ttWeekly, ttMonthlyDow}) && mask >= 1 && mask <= 127) Data().DaysOfWeek = static_cast<uint32_t>(mask);
}

void TTaskTrigger::SetDaysOfMonth(int32_t mask)
{
    // A negative mask (the last-day bit alone reads negative) is not written.
    if (Is({ttMonthly}) && mask > 0) Data().DaysOfMonth = static_cast<uint32_t>(mask);
}

void TTaskTrigger::SetMonthsOfYear(int32_t mask)
{
    // 4095 is the twelve low bits, one for each month; 4096 would name a thirteenth and is
    // dropped.
    if (Is({ttMonthly, ttMonthlyDow}) && mask >= 1 && mask <= 4095) Data().MonthsOfYear = static_cast<uint32_t>(mask);
}

void TTaskTrigger::SetWeeksOfMonth(int32_t mask)
{
    if (Is({ttMonthlyDow}) && mask >= 1 && mask <= 31) Data().WeeksOfMonth = static_cast<uint32_t>(mask);
}

void TTaskTrigger::SetDelay(uint32_t seconds)
{
    if (Is({ttEvent, ttBoot, ttLogon})) Data().Delay = seconds;
}

void TTaskTrigger::SetRandomDelay(uint32_t seconds)
{
    if (Is({ttTime, ttDaily, ttWeekly, ttMonthly, ttMonthlyDow})) Data().RandomDelay = seconds;
}

void TTaskTrigger::SetLogonUserId(const QString& user)
{
    if (Is({ttLogon})) Data().LogonUserId = user;
}

void TTaskTrigger::SetSubscription(const QString& query)
{
    if (Is({ttEvent})) Data().Subscription = query;
}

int TTaskDefinition::NewTrigger(TTaskTriggerType type, TDateTime now)
{
    TTriggerData t;
    t.Type = type;
    t.StartTime = now;
    if (type == ttLogon) t.LogonUserId = data_.UserId;
    data_.Triggers.append(t);
    return TriggerCount() - 1;
}

// Later triggers move down by one, so a TTaskTrigger made before the call may then refer to its
// neighbour or past the end.
bool TTaskDefinition::DeleteTrigger(int index)
{
    if (index < 0 || index >= TriggerCount()) return true;
    data_.Triggers.removeAt(index);
    return true;
}

int TTaskDefinition::NewAction(TTaskActionType type)
{
    TActionData a;
    a.Type = type;
    data_.Actions.append(a);
    selectedAction_ = ActionCount() - 1;
    return selectedAction_;
}

bool TTaskDefinition::DeleteAction(int index)
{
    if (index < 0 || index >= ActionCount()) return true;
    data_.Actions.removeAt(index);
    if (selectedAction_ >= ActionCount()) selectedAction_ = -1;
    return true;
}

QString TTaskDefinition::UnquotedPath(const QString& path)
{
    if (path.size() >= 2 && path.startsWith(QLatin1Char('"')) && path.endsWith(QLatin1Char('"'))) {
        const QString inner = DequotedStr(path);
        // An empty result for a text longer than its two quotes falls back to cutting off the
        // first and last character, so the path is not lost.
        return inner.isEmpty() && path.size() > 2 ? path.mid(1, path.size() - 2) : inner;
    }
    return path;
}

int TTaskDefinition::IndexOfApp(const QString& appFilter)
{
    selectedAction_ = -1;
    const QString wanted = appFilter.section(QLatin1Char('/'), -1);
    if (wanted.isEmpty()) return -1;
    for (int i = 0; i < ActionCount(); ++i) {
        const TActionData& a = data_.Actions[i];
        if (a.Type != taExec) continue;
        // The quotes must go first: the last component of "/opt/a b/prog" in quotes would
        // otherwise keep the closing quote and never match.
        const QString name = UnquotedPath(a.Path).section(QLatin1Char('/'), -1);
        if (name.compare(wanted, Qt::CaseInsensitive) == 0) {
            selectedAction_ = i;
            break;
        }
    }
    return selectedAction_;
}

// The search includes fromIndex itself, so a caller going on from a hit passes that index plus
// one. Without a hit the selection is cleared and -1 returned.
int TTaskDefinition::IndexOfNextExecAction(int fromIndex)
{
    selectedAction_ = -1;
    for (int i = std::max(0, fromIndex); i < ActionCount(); ++i)
        if (data_.Actions[i].Type == taExec) {
            selectedAction_ = i;
            break;
        }
    return selectedAction_;
}

QString TTaskDefinition::XmlText() const
{
    return TaskDefinitionToXml(data_);
}

bool TTaskDefinition::SetXmlText(const QString& xml, QString& error)
{
    // Parsing into a local value leaves the definition and its selection untouched when the text
    // is refused.
    TTaskDefinitionData d;
    if (!TaskDefinitionFromXml(xml, d, error)) return false;
    data_ = d;
    selectedAction_ = -1;
    return true;
}

}  // namespace corvasta
