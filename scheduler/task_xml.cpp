/*
 * Turns a task definition into the XML text of a task file and back. Writing goes through a small
 * wrapper that leaves out empty values, and reading walks the elements once, front to back,
 * filling a definition that starts with its defaults. An element left out on writing therefore
 * comes back as the default of its field. Both directions share the name tables, whose positions
 * are the bit numbers or enum values of the model. Elements the reader does not know are skipped,
 * while a bad value or malformed XML makes the whole read fail with a message.
 */
#include "scheduler/task_xml.h"

#include "foundation/exceptions.h"
#include "scheduler/schedule_texts.h"

#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <array>

namespace corvasta {

namespace {

// Written as the default namespace of the root. The reader compares local names only and does not
// check it.
const QString TaskNamespace = QStringLiteral("http://schemas.microsoft.com/windows/2004/02/mit/task");

// The position is the bit number in DaysOfWeek, so the order must stay with Sunday first. Monday
// and Friday together are bits 1 and 5, mask 0x22.
const std::array<const char*, 7> DayNames{"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
// The position is the bit number in MonthsOfYear: March is bit 2, mask 0x4.
const std::array<const char*, 12> MonthNames{"January", "February", "March",     "April",   "May",      "June",
                                             "July",    "August",   "September", "October", "November", "December"};
// Indexed by TLogonType, so a new enum value needs its name at the same place. The empty first
// entry belongs to ltNone, which is not written.
const std::array<const char*, 7> LogonTypeNames{"",      "Password",       "S4U",
                                                "InteractiveToken", "Group", "ServiceAccount",
                                                "InteractiveTokenOrPassword"};
// Indexed by TMultipleInstances in the order of its values.
const std::array<const char*, 4> InstancesNames{"Parallel", "Queue", "IgnoreNew", "StopExisting"};

QString Bool(bool b)
{
    return b ? QStringLiteral("true") : QStringLiteral("false");
}

// Wraps the stream writer so that the calls below can pass plain names and values. Start and End
// must be paired by the caller, because End closes whichever element is innermost at that moment.
class Writer {
public:
    explicit Writer(QString* out) : w_(out) { w_.setAutoFormatting(true); }

    void Text(const char* name, const QString& value)
    {
        // An empty value writes no element at all. Duration and Time come through here too, so
        // they write nothing when their conversion gives an empty text.
        if (!value.isEmpty()) w_.writeTextElement(QString::fromLatin1(name), value);
    }
    // Unlike Text, this writes an element for false as well, which matters for flags whose default
    // is true.
    void Flag(const char* name, bool value) { w_.writeTextElement(QString::fromLatin1(name), Bool(value)); }
    void Duration(const char* name, uint32_t seconds) { Text(name, SecondsToDuration(seconds)); }
    void Time(const char* name, TDateTime v, bool zone) { Text(name, DateTimeToXmlTime(v, zone)); }
    void Start(const char* name) { w_.writeStartElement(QString::fromLatin1(name)); }
    void End() { w_.writeEndElement(); }
    void Empty(const char* name) { w_.writeEmptyElement(QString::fromLatin1(name)); }
    // For what the wrapper does not offer, such as attributes. It is the same stream, so both
    // kinds of call take effect in the order they are made.
    QXmlStreamWriter& raw() { return w_; }

private:
    QXmlStreamWriter w_;
};

// Writes one empty element for each set bit, so 0x22 gives Monday and Friday. A mask of 0 still
// writes the enclosing element, and ReadNames turns that back into 0.
void WriteDays(Writer& w, uint32_t mask)
{
    w.Start("DaysOfWeek");
    for (size_t i = 0; i < DayNames.size(); ++i)
        if (mask & (1u << i)) w.Empty(DayNames[i]);
    w.End();
}

// Works like WriteDays with bits 0 to 11; higher bits are ignored.
void WriteMonths(Writer& w, uint32_t mask)
{
    w.Start("Months");
    for (size_t i = 0; i < MonthNames.size(); ++i)
        if (mask & (1u << i)) w.Empty(MonthNames[i]);
    w.End();
}

// The four calendar kinds share one element name, and the schedule element inside tells them
// apart. A null result means that the trigger has no element.
const char* TriggerElement(TTaskTriggerType t)
{
    switch (t) {
    case ttEvent: return "EventTrigger";
    case ttTime: return "TimeTrigger";
    case ttDaily:
    case ttWeekly:
    case ttMonthly:
    case ttMonthlyDow: return "CalendarTrigger";
    case ttIdle: return "IdleTrigger";
    case ttRegistration: return "RegistrationTrigger";
    case ttBoot: return "BootTrigger";
    case ttLogon: return "LogonTrigger";
    case ttSessionStateChange: return "SessionStateChangeTrigger";
    default: return nullptr;
    }
}

void WriteTrigger(Writer& w, const TTriggerData& t)
{
    const char* element = TriggerElement(t.Type);
    if (!element) return;  // a custom trigger has nothing the program could write
    w.Start(element);
    w.Text("Id", t.Id);
    // The stop flag is kept without a repetition too: the schedule dialog
    // shows it as stored.
    if (t.Interval > 0 || t.Duration > 0 || t.StopAtDurationEnd) {
        // The group is written if any of its three values is set, so it may hold the flag alone.
        w.Start("Repetition");
        w.Duration("Interval", t.Interval);
        w.Duration("Duration", t.Duration);
        w.Flag("StopAtDurationEnd", t.StopAtDurationEnd);
        w.End();
    }
    // Both boundaries are written with the same zone setting, as a trigger has only one.
    w.Time("StartBoundary", t.StartTime, t.UseTimeZone);
    w.Time("EndBoundary", t.EndTime, t.UseTimeZone);
    w.Duration("ExecutionTimeLimit", t.ExecutionTimeLimit);
    w.Flag("Enabled", t.Enabled);
    // Each kind writes only the fields that belong to it. A Delay set on a daily trigger, for
    // example, stays out of the file.
    switch (t.Type) {
    case ttTime:
        w.Duration("RandomDelay", t.RandomDelay);
        break;
    case ttDaily:
        // The element is written even without an interval, because its name is what marks a
        // calendar trigger as daily.
        w.Start("ScheduleByDay");
        if (t.DaysInterval > 0) w.Text("DaysInterval", QString::number(t.DaysInterval));
        w.End();
        w.Duration("RandomDelay", t.RandomDelay);
        break;
    case ttWeekly:
        w.Start("ScheduleByWeek");
        if (t.WeeksInterval > 0) w.Text("WeeksInterval", QString::number(t.WeeksInterval));
        WriteDays(w, t.DaysOfWeek);
        w.End();
        w.Duration("RandomDelay", t.RandomDelay);
        break;
    case ttMonthly:
        w.Start("ScheduleByMonth");
        w.Start("DaysOfMonth");
        // Bit i stands for day i + 1, and bit 31 is kept out of the loop because it means the last
        // day. The mask 0x80004001 gives 1, 15 and Last.
        for (int i = 0; i < 31; ++i)
            if (t.DaysOfMonth & (1u << i)) w.Text("Day", QString::number(i + 1));
        if (t.DaysOfMonth & 0x80000000u) w.Text("Day", QStringLiteral("Last"));
        w.End();
        WriteMonths(w, t.MonthsOfYear);
        w.End();
        w.Duration("RandomDelay", t.RandomDelay);
        break;
    case ttMonthlyDow:
        w.Start("ScheduleByMonthDayOfWeek");
        w.Start("Weeks");
        // Bit i stands for week i + 1, and bit 4 is the last week. The mask 0x12 gives 2 and Last.
        for (int i = 0; i < 4; ++i)
            if (t.WeeksOfMonth & (1u << i)) w.Text("Week", QString::number(i + 1));
        if (t.WeeksOfMonth & 0x10) w.Text("Week", QStringLiteral("Last"));
        w.End();
        WriteDays(w, t.DaysOfWeek);
        WriteMonths(w, t.MonthsOfYear);
        w.End();
        w.Duration("RandomDelay", t.RandomDelay);
        break;
    case ttLogon:
        w.Text("UserId", t.LogonUserId);
        w.Duration("Delay", t.Delay);
        break;
    case ttEvent:
        w.Text("Subscription", t.Subscription);
        w.Duration("Delay", t.Delay);
        break;
    case ttBoot:
        w.Duration("Delay", t.Delay);
        break;
    // Idle, registration and session state triggers have only the common elements written above.
    default:
        break;
    }
    w.End();
}

// Names the element for an action; taExec comes out of the default branch. ReadTrigger's
// counterpart for actions is in TaskDefinitionFromXml, which must know the same names.
const char* ActionElement(TTaskActionType t)
{
    switch (t) {
    case taCom: return "ComHandler";
    case taMail: return "SendEmail";
    case taMessage: return "ShowMessage";
    default: return "Exec";
    }
}

// --- reading ---------------------------------------------------------------

class Reader {
public:
    // Reads forward over one text with a single position, which nested Children calls share. The
    // function given to Children must use up its element, by reading its text, reading its
    // children or skipping it. Otherwise the next step would go down into that element instead of
    // on to its sibling.
    explicit Reader(const QString& xml) : r_(xml) {}

    QXmlStreamReader& raw() { return r_; }
    QString Name() const { return r_.name().toString(); }
    // Texts are taken as written (arguments may end in a blank); values are trimmed.
    QString Text() { return r_.readElementText(QXmlStreamReader::SkipChildElements); }
    // Trimming lets numbers, flags and times stand on a line of their own within their element.
    QString Value() { return Text().trimmed(); }
    // Any other text, an empty one included, reads as false.
    bool Flag() { return Value().compare(QStringLiteral("true"), Qt::CaseInsensitive) == 0; }
    // An EConvertError raised by this conversion or the next passes through all nested Children
    // calls up to TaskDefinitionFromXml.
    uint32_t Duration() { return DurationToSeconds(Value()); }
    TDateTime Time(bool& zoned) { return ParseXmlTime(Value(), zoned); }
    // Calls f for each child element of the current one.
    template <class F>
    void Children(F&& f)
    {
        while (r_.readNextStartElement()) f(Name());
    }

private:
    QXmlStreamReader r_;
};

// The reverse of WriteDays and WriteMonths: each known child name sets the bit of its position.
// Unknown names add nothing, and no children give 0.
uint32_t ReadNames(Reader& r, const auto& names)
{
    uint32_t mask = 0;
    r.Children([&](const QString& n) {
        for (size_t i = 0; i < names.size(); ++i)
            if (n == QLatin1String(names[i])) mask |= 1u << i;
        // Even an empty element has an end that must be passed before the next sibling can be
        // read.
        r.raw().skipCurrentElement();
    });
    return mask;
}

// Reads the inside of all four schedule elements. The caller has already set the kind from the
// element's name, so this only fills whichever fields it meets.
void ReadSchedule(Reader& r, TTriggerData& t)
{
    r.Children([&](const QString& n) {
        // A text that is not a number gives 0, which the writer leaves out again.
        if (n == QLatin1String("DaysInterval")) t.DaysInterval = r.Value().toInt();
        else if (n == QLatin1String("WeeksInterval")) t.WeeksInterval = r.Value().toInt();
        else if (n == QLatin1String("DaysOfWeek")) t.DaysOfWeek = ReadNames(r, DayNames);
        else if (n == QLatin1String("Months")) t.MonthsOfYear = ReadNames(r, MonthNames);
        else if (n == QLatin1String("DaysOfMonth")) {
            // The child's name is not looked at, only its value.
            r.Children([&](const QString&) {
                const QString d = r.Value();
                // The last day has no number and gets bit 31. A number from 1 to 31 sets the bit
                // one below it, so 15 sets bit 14, 0x4000. Anything else is ignored, which also
                // keeps the shift within 32 bits.
                if (d.compare(QStringLiteral("Last"), Qt::CaseInsensitive) == 0) t.DaysOfMonth |= 0x80000000u;
                else if (const int v = d.toInt(); v >= 1 && v <= 31) t.DaysOfMonth |= 1u << (v - 1);
            });
        } else if (n == QLatin1String("Weeks")) {
            r.Children([&](const QString&) {
                const QString d = r.Value();
                // Works as for days, with bit 4 for the last week: 2 sets bit 1, 0x2.
                if (d.compare(QStringLiteral("Last"), Qt::CaseInsensitive) == 0) t.WeeksOfMonth |= 0x10;
                else if (const int v = d.toInt(); v >= 1 && v <= 4) t.WeeksOfMonth |= 1u << (v - 1);
            });
        } else r.raw().skipCurrentElement();
    });
}

void ReadTrigger(Reader& r, const QString& element, TTriggerData& t)
{
    // The element name fixes the kind except for a calendar trigger, which counts as daily until a
    // schedule element inside says otherwise. An unknown element becomes ttCustom; it stays in the
    // definition but is not written back.
    if (element == QLatin1String("EventTrigger")) t.Type = ttEvent;
    else if (element == QLatin1String("TimeTrigger")) t.Type = ttTime;
    else if (element == QLatin1String("IdleTrigger")) t.Type = ttIdle;
    else if (element == QLatin1String("RegistrationTrigger")) t.Type = ttRegistration;
    else if (element == QLatin1String("BootTrigger")) t.Type = ttBoot;
    else if (element == QLatin1String("LogonTrigger")) t.Type = ttLogon;
    else if (element == QLatin1String("SessionStateChangeTrigger")) t.Type = ttSessionStateChange;
    else if (element == QLatin1String("CalendarTrigger")) t.Type = ttDaily;
    else t.Type = ttCustom;
    r.Children([&](const QString& n) {
        // Set anew for each child, so the zone of one boundary does not carry over to the other.
        bool zoned = false;
        if (n == QLatin1String("Id")) t.Id = r.Text();
        else if (n == QLatin1String("Repetition")) {
            // Children of the group that are absent leave their fields at 0 or false.
            r.Children([&](const QString& m) {
                if (m == QLatin1String("Interval")) t.Interval = r.Duration();
                else if (m == QLatin1String("Duration")) t.Duration = r.Duration();
                else if (m == QLatin1String("StopAtDurationEnd")) t.StopAtDurationEnd = r.Flag();
                else r.raw().skipCurrentElement();
            });
        } else if (n == QLatin1String("StartBoundary")) {
            t.StartTime = r.Time(zoned);
            // The start boundary alone decides whether the trigger uses a time zone.
            t.UseTimeZone = zoned;
        } else if (n == QLatin1String("EndBoundary")) {
            // The zone found here is not kept.
            t.EndTime = r.Time(zoned);
        } else if (n == QLatin1String("ExecutionTimeLimit")) t.ExecutionTimeLimit = r.Duration();
        else if (n == QLatin1String("Enabled")) t.Enabled = r.Flag();
        else if (n == QLatin1String("RandomDelay")) t.RandomDelay = r.Duration();
        else if (n == QLatin1String("Delay")) t.Delay = r.Duration();
        else if (n == QLatin1String("UserId")) t.LogonUserId = r.Text();
        else if (n == QLatin1String("Subscription")) t.Subscription = r.Text();
        else if (n == QLatin1String("ScheduleByDay")) { t.Type = ttDaily; ReadSchedule(r, t); }
        else if (n == QLatin1String("ScheduleByWeek")) { t.Type = ttWeekly; ReadSchedule(r, t); }
        else if (n == QLatin1String("ScheduleByMonth")) { t.Type = ttMonthly; ReadSchedule(r, t); }
        else if (n == QLatin1String("ScheduleByMonthDayOfWeek")) { t.Type = ttMonthlyDow; ReadSchedule(r, t); }
        else r.raw().skipCurrentElement();
    });
}

// Fills only the settings that are present; the others keep the defaults of TTaskSettingsData. The
// file holds durations, while some fields count hours or minutes: 259200 seconds becomes an
// ExecutionTimeLimit of 72.
void ReadSettings(Reader& r, TTaskSettingsData& s)
{
    r.Children([&](const QString& n) {
        if (n == QLatin1String("AllowStartOnDemand")) s.AllowDemandStart = r.Flag();
        else if (n == QLatin1String("AllowHardTerminate")) s.AllowHardTerminate = r.Flag();
        else if (n == QLatin1String("DeleteExpiredTaskAfter")) s.DeleteExpiredTaskAfter = static_cast<int>(r.Duration() / 3600);
        else if (n == QLatin1String("DisallowStartIfOnBatteries")) s.DisallowOnBatteries = r.Flag();
        else if (n == QLatin1String("StopIfGoingOnBatteries")) s.StopIfGoingOnBatteries = r.Flag();
        else if (n == QLatin1String("ExecutionTimeLimit")) s.ExecutionTimeLimit = r.Duration() / 3600;
        else if (n == QLatin1String("Enabled")) s.Enabled = r.Flag();
        else if (n == QLatin1String("Hidden")) s.Hidden = r.Flag();
        else if (n == QLatin1String("Priority")) s.Priority = r.Value().toInt();
        else if (n == QLatin1String("RunOnlyIfIdle")) s.RunOnlyIfIdle = r.Flag();
        else if (n == QLatin1String("RunOnlyIfNetworkAvailable")) s.RunOnlyIfNetworkAvailable = r.Flag();
        else if (n == QLatin1String("StartWhenAvailable")) s.StartWhenAvailable = r.Flag();
        else if (n == QLatin1String("WakeToRun")) s.WakeToRun = r.Flag();
        else if (n == QLatin1String("MultipleInstancesPolicy")) {
            const QString v = r.Value();
            // An unknown policy matches no name and leaves the default, miIgnoreNew.
            for (size_t i = 0; i < InstancesNames.size(); ++i)
                if (v == QLatin1String(InstancesNames[i])) s.MultipleInstances = static_cast<TMultipleInstances>(i);
        } else if (n == QLatin1String("RestartOnFailure")) {
            r.Children([&](const QString& m) {
                // The field counts minutes, so 300 seconds becomes 5.
                if (m == QLatin1String("Interval")) s.RestartInterval = r.Duration() / 60;
                else if (m == QLatin1String("Count")) s.RestartCount = r.Value().toInt();
                else r.raw().skipCurrentElement();
            });
        } else if (n == QLatin1String("IdleSettings")) {
            // These two durations stay in seconds, unlike the limits above.
            r.Children([&](const QString& m) {
                if (m == QLatin1String("Duration")) s.Idle.IdleDuration = r.Duration();
                else if (m == QLatin1String("WaitTimeout")) s.Idle.WaitTimeout = r.Duration();
                else if (m == QLatin1String("StopOnIdleEnd")) s.Idle.StopOnIdleEnd = r.Flag();
                else if (m == QLatin1String("RestartOnIdle")) s.Idle.RestartOnIdle = r.Flag();
                else r.raw().skipCurrentElement();
            });
        } else r.raw().skipCurrentElement();
    });
}

}  // namespace

// Builds the text in one pass. The wrapper writes the elements and the raw writer the attributes,
// and an attribute has to follow the start of its element before any text or child is written.
QString TaskDefinitionToXml(const TTaskDefinitionData& task)
{
    QString out;
    Writer w(&out);
    QXmlStreamWriter& x = w.raw();
    x.writeStartDocument();
    x.writeStartElement(QStringLiteral("Task"));
    // The compatibility value is the minor version: tcVista is 2 and gives "1.2", tcWin10 is 4 and
    // gives "1.4".
    x.writeAttribute(QStringLiteral("version"), QStringLiteral("1.%1").arg(static_cast<int>(task.Settings.Compatibility)));
    // Comes right after the root's start, so that the declaration belongs to the root and covers
    // all elements below it.
    x.writeDefaultNamespace(TaskNamespace);

    w.Start("RegistrationInfo");
    w.Time("Date", task.Date, false);
    w.Text("Author", task.Author);
    w.Text("Description", task.Description);
    w.Text("Documentation", task.Documentation);
    w.End();

    w.Start("Triggers");
    // Custom triggers drop out here, so the file can hold fewer triggers than the list.
    for (const TTriggerData& t : task.Triggers) WriteTrigger(w, t);
    w.End();

    w.Start("Principals");
    w.Start("Principal");
    // The same id is written as the Context of the actions below, which ties them to this
    // principal.
    x.writeAttribute(QStringLiteral("id"), task.PrincipalId);
    w.Text("UserId", task.UserId);
    w.Text("DisplayName", task.DisplayName);
    w.Text("GroupId", task.GroupId);
    // For ltNone the element is missing, and the reader takes a missing element as ltNone again.
    if (task.LogonType > ltNone) w.Text("LogonType", QString::fromLatin1(LogonTypeNames[task.LogonType]));
    w.Text("RunLevel", task.HighestRunLevel ? QStringLiteral("HighestAvailable") : QStringLiteral("LeastPrivilege"));
    w.End();
    w.End();

    const TTaskSettingsData& s = task.Settings;
    w.Start("Settings");
    // The value is used as an index without a check and must be one of the four enum values.
    w.Text("MultipleInstancesPolicy", QString::fromLatin1(InstancesNames[s.MultipleInstances]));
    w.Flag("DisallowStartIfOnBatteries", s.DisallowOnBatteries);
    w.Flag("StopIfGoingOnBatteries", s.StopIfGoingOnBatteries);
    w.Flag("AllowHardTerminate", s.AllowHardTerminate);
    w.Flag("StartWhenAvailable", s.StartWhenAvailable);
    w.Flag("RunOnlyIfNetworkAvailable", s.RunOnlyIfNetworkAvailable);
    w.Start("IdleSettings");
    w.Duration("Duration", s.Idle.IdleDuration);
    w.Duration("WaitTimeout", s.Idle.WaitTimeout);
    w.Flag("StopOnIdleEnd", s.Idle.StopOnIdleEnd);
    w.Flag("RestartOnIdle", s.Idle.RestartOnIdle);
    w.End();
    w.Flag("AllowStartOnDemand", s.AllowDemandStart);
    w.Flag("Enabled", s.Enabled);
    w.Flag("Hidden", s.Hidden);
    w.Flag("RunOnlyIfIdle", s.RunOnlyIfIdle);
    w.Flag("WakeToRun", s.WakeToRun);
    // "PT0S" is no limit; an empty text would read as the service's default.
    w.Text("ExecutionTimeLimit", s.ExecutionTimeLimit ? SecondsToDuration(s.ExecutionTimeLimit * 3600)
                                                      : QStringLiteral("PT0S"));
    // Zero needs its own text, because a missing element means never. A positive value is in
    // hours, so 24 becomes 86400 seconds. A negative value writes nothing, and reading then keeps
    // the default of -1.
    if (s.DeleteExpiredTaskAfter == 0) w.Text("DeleteExpiredTaskAfter", QStringLiteral("PT0S"));
    else if (s.DeleteExpiredTaskAfter > 0)
        w.Duration("DeleteExpiredTaskAfter", static_cast<uint32_t>(s.DeleteExpiredTaskAfter) * 3600);
    w.Text("Priority", QString::number(s.Priority));
    // Without a restart count the interval is not written either. Five minutes go out as 300
    // seconds.
    if (s.RestartCount > 0) {
        w.Start("RestartOnFailure");
        w.Duration("Interval", s.RestartInterval * 60);
        w.Text("Count", QString::number(s.RestartCount));
        w.End();
    }
    w.End();

    w.Text("Data", task.Data);

    w.Start("Actions");
    x.writeAttribute(QStringLiteral("Context"), task.PrincipalId);
    for (const TActionData& a : task.Actions) {
        w.Start(ActionElement(a.Type));
        // Must come before the child elements, as an attribute can no longer be added after them.
        if (!a.Id.isEmpty()) x.writeAttribute(QStringLiteral("id"), a.Id);
        // Path, arguments and directory are written for program starts only; other kinds get their
        // element and id.
        if (a.Type == taExec) {
            w.Text("Command", a.Path);
            w.Text("Arguments", a.Arguments);
            w.Text("WorkingDirectory", a.WorkingDirectory);
        }
        w.End();
    }
    w.End();

    x.writeEndElement();
    x.writeEndDocument();
    return out;
}

// Fills task from the text and returns true only if the whole text was read. After a false result
// the definition may be partly filled and should not be used.
bool TaskDefinitionFromXml(const QString& xml, TTaskDefinitionData& task, QString& error)
{
    // Clears whatever the caller passed in, so that elements missing from the text give defaults
    // and lists do not grow on top of old entries.
    task = TTaskDefinitionData();
    task.Settings.ExecutionTimeLimit = 72;
    Reader r(xml);
    try {
        // Text that holds no element at all, an empty one included, also ends here.
        if (!r.raw().readNextStartElement() || r.Name() != QLatin1String("Task")) {
            error = QStringLiteral("not a task definition");
            return false;
        }
        const QString version = r.raw().attributes().value(QStringLiteral("version")).toString();
        // Takes what follows the first dot: "1.2" gives 2, tcVista. A missing version gives 0,
        // tcAT.
        const int minor = version.section(QLatin1Char('.'), 1).toInt();
        // Minor versions above 3 all read as tcWin10, so "1.6" is written back as "1.4".
        task.Settings.Compatibility = minor <= 3 ? static_cast<TTaskCompatibility>(minor) : tcWin10;
        r.Children([&](const QString& n) {
            bool zoned = false;
            if (n == QLatin1String("RegistrationInfo")) {
                r.Children([&](const QString& m) {
                    // The zone is not kept for the date; the writer gives it without one.
                    if (m == QLatin1String("Date")) task.Date = r.Time(zoned);
                    else if (m == QLatin1String("Author")) task.Author = r.Text();
                    else if (m == QLatin1String("Description")) task.Description = r.Text();
                    else if (m == QLatin1String("Documentation")) task.Documentation = r.Text();
                    else r.raw().skipCurrentElement();
                });
            } else if (n == QLatin1String("Triggers")) {
                r.Children([&](const QString& m) {
                    // A fresh value for each element, so nothing carries over from the trigger
                    // before.
                    TTriggerData t;
                    ReadTrigger(r, m, t);
                    task.Triggers.append(t);
                });
            } else if (n == QLatin1String("Principals")) {
                r.Children([&](const QString&) {
                    // Attributes must be taken before moving on, since the stream holds them only
                    // while it stands on the start of their element. With several principals the
                    // later one's id and logon type win.
                    task.PrincipalId = r.raw().attributes().value(QStringLiteral("id")).toString();
                    // The default is ltToken, so it has to be cleared for a missing LogonType to
                    // read as none.
                    task.LogonType = ltNone;
                    r.Children([&](const QString& m) {
                        if (m == QLatin1String("UserId")) task.UserId = r.Text();
                        else if (m == QLatin1String("DisplayName")) task.DisplayName = r.Text();
                        else if (m == QLatin1String("GroupId")) task.GroupId = r.Text();
                        else if (m == QLatin1String("RunLevel"))
                            task.HighestRunLevel = r.Value() == QLatin1String("HighestAvailable");
                        else if (m == QLatin1String("LogonType")) {
                            const QString v = r.Value();
                            // Starts at 1 so that an empty element does not match the empty name
                            // of ltNone. An unknown name leaves ltNone.
                            for (size_t i = 1; i < LogonTypeNames.size(); ++i)
                                if (v == QLatin1String(LogonTypeNames[i])) task.LogonType = static_cast<TLogonType>(i);
                        } else r.raw().skipCurrentElement();
                    });
                });
            } else if (n == QLatin1String("Settings")) {
                ReadSettings(r, task.Settings);
            } else if (n == QLatin1String("Data")) {
                task.Data = r.Text();
            } else if (n == QLatin1String("Actions")) {
                r.Children([&](const QString& m) {
                    TActionData a;
                    // Read before the children for the same reason as the principal's id.
                    a.Id = r.raw().attributes().value(QStringLiteral("id")).toString();
                    // Any other element name keeps the default, taExec.
                    if (m == QLatin1String("ComHandler")) a.Type = taCom;
                    else if (m == QLatin1String("SendEmail")) a.Type = taMail;
                    else if (m == QLatin1String("ShowMessage")) a.Type = taMessage;
                    // Done for every kind of action, so these fields are filled whenever their
                    // elements are present.
                    r.Children([&](const QString& k) {
                        if (k == QLatin1String("Command")) a.Path = r.Text();
                        else if (k == QLatin1String("Arguments")) a.Arguments = r.Text();
                        else if (k == QLatin1String("WorkingDirectory")) a.WorkingDirectory = r.Text();
                        else r.raw().skipCurrentElement();
                    });
                    task.Actions.append(a);
                });
            } else {
                // Skips the element with everything inside it, which lets files with further
                // sections still be read.
                r.raw().skipCurrentElement();
            }
        });
    } catch (const EConvertError& e) {
        // A value that cannot be converted rejects the whole definition rather than falling back
        // on a default.
        error = QString::fromUtf8(e.what());
        return false;
    }
    // Malformed XML raises nothing: the reader merely stops finding elements and the loops above
    // end as if the text were complete. Only this check tells a broken or cut-off file from a
    // whole one.
    if (r.raw().hasError()) {
        error = r.raw().errorString();
        return false;
    }
    return true;
}

}  // namespace corvasta
