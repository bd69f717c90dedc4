#include "scheduler/systemd_units.h"

#include "foundation/date_format.h"
#include "foundation/string_utils.h"
#include "foundation/time_limit_stop.h"
#include "scheduler/task_definition.h"

#include <QCryptographicHash>

#include <cmath>

namespace corvasta {

namespace {

constexpr int MaxRepetitionLines = 48;

QString TwoDigits(int v)
{
    return QString::asprintf("%02d", v);
}

QString TimeText(int seconds)
{
    return TwoDigits(seconds / 3600) + QLatin1Char(':') + TwoDigits(seconds / 60 % 60) + QLatin1Char(':') +
           TwoDigits(seconds % 60);
}

QString Months(uint32_t mask)
{
    if ((mask & 0xFFF) == 0xFFF || (mask & 0xFFF) == 0) return QStringLiteral("*");
    QStringList l;
    for (int i = 0; i < 12; ++i)
        if (mask & (1u << i)) l << TwoDigits(i + 1);
    return l.join(QLatin1Char(','));
}

QString Weekdays(uint32_t mask)
{
    static const char* const names[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    QStringList l;
    for (int i = 0; i < 7; ++i)
        if (mask & (1u << i)) l << QString::fromLatin1(names[i]);
    return l.join(QLatin1Char(','));
}

// The day parts of a trigger: each is the date (and weekday) part of one
// OnCalendar line, to be followed by a time.
QStringList DayParts(const TTriggerData& t)
{
    int y = 0, m = 0, d = 0;
    DecodeDate(t.StartTime, y, m, d);
    switch (t.Type) {
    case ttTime:
        return {QString::asprintf("%04d-%02d-%02d", y, m, d)};
    case ttDaily:
        return {QStringLiteral("*-*-*")};
    case ttWeekly:
        if ((t.DaysOfWeek & 0x7F) == 0) return {};
        return {Weekdays(t.DaysOfWeek) + QStringLiteral(" *-*-*")};
    case ttMonthly: {
        QStringList parts;
        QStringList days;
        for (int i = 0; i < 31; ++i)
            if (t.DaysOfMonth & (1u << i)) days << TwoDigits(i + 1);
        if (!days.isEmpty()) parts << QStringLiteral("*-") + Months(t.MonthsOfYear) + QLatin1Char('-') + days.join(QLatin1Char(','));
        if (t.DaysOfMonth & 0x80000000u) parts << QStringLiteral("*-") + Months(t.MonthsOfYear) + QStringLiteral("~01");
        return parts;
    }
    case ttMonthlyDow: {
        if ((t.DaysOfWeek & 0x7F) == 0) return {};
        QStringList parts;
        static const char* const ranges[] = {"01..07", "08..14", "15..21", "22..28"};
        QStringList days;
        for (int i = 0; i < 4; ++i)
            if (t.WeeksOfMonth & (1u << i)) days << QString::fromLatin1(ranges[i]);
        const QString prefix = Weekdays(t.DaysOfWeek) + QStringLiteral(" *-") + Months(t.MonthsOfYear);
        if (!days.isEmpty()) parts << prefix + QLatin1Char('-') + days.join(QLatin1Char(','));
        if (t.WeeksOfMonth & 0x10) parts << prefix + QStringLiteral("~07/1");
        return parts;
    }
    default:
        return {};
    }
}

bool IsUnitNameChar(QChar c, bool first)
{
    const char16_t u = c.unicode();
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == ':' || u == '_' ||
           (u == '.' && !first);
}

// Unit file values expand "%" specifiers; a name shows as it stands and
// never breaks the line.
QString EscapeSpecifiers(const QString& s)
{
    QString e;
    for (const QChar c : s) {
        if (c == QLatin1Char('%')) e += QLatin1Char('%');
        e += c.isPrint() || c == QLatin1Char(' ') ? c : QLatin1Char('?');
    }
    return e;
}

// Whether the service manager would join the next line to a line ending in
// text: an odd run of backslashes at its end leaves the last one unpaired,
// and that continues the line.
bool EndsInContinuation(const QString& text)
{
    qsizetype run = 0;
    while (run < text.size() && text[text.size() - 1 - run] == QLatin1Char('\\')) ++run;
    return run % 2 == 1;
}

// A name within a line: in quotes, so that a backslash at its end is no
// line's end (the quotes show as they stand).
QString QuotedName(const QString& name)
{
    return QLatin1Char('"') + EscapeSpecifiers(name) + QLatin1Char('"');
}

const QString WorkingDirectoryKey = QStringLiteral("WorkingDirectory=");

// This setting takes the path as it stands, without quotes; a folder whose
// name ends in a backslash is named with a slash after it, the same folder,
// so that its line ends there.
QString WorkingDirectoryLine(const QString& dir)
{
    return WorkingDirectoryKey + EscapeSpecifiers(dir) +
           (EndsInContinuation(dir) ? QStringLiteral("/\n") : QStringLiteral("\n"));
}

// The argument an Exec line's word stands for (EscapeExecArgument undone).
QString ExecWordValue(const QString& word)
{
    const bool quoted = word.size() >= 2 && word.startsWith(QLatin1Char('"')) && word.endsWith(QLatin1Char('"'));
    const QString inner = quoted ? word.mid(1, word.size() - 2) : word;
    QString value;
    for (qsizetype i = 0; i < inner.size(); ++i) {
        const QChar c = inner[i];
        if ((c == QLatin1Char('%') || c == QLatin1Char('$')) && i + 1 < inner.size() && inner[i + 1] == c) {
            value += c;
            ++i;
        } else if (c == QLatin1Char('\\') && i + 1 < inner.size()) {
            const QChar next = inner[++i];
            if (next == QLatin1Char('n')) value += QLatin1Char('\n');
            else if (next == QLatin1Char('r')) value += QLatin1Char('\r');
            else if (next == QLatin1Char('x') && i + 2 < inner.size()) {
                value += QChar(inner.mid(i + 1, 2).toUShort(nullptr, 16));
                i += 2;
            } else value += next;
        } else {
            value += c;
        }
    }
    return value;
}

// The words of an Exec line's value, each with the blanks before it.
QStringList ExecWords(const QString& value)
{
    QStringList words;
    qsizetype i = 0;
    while (i < value.size()) {
        const qsizetype start = i;
        while (i < value.size() && value[i] == QLatin1Char(' ')) ++i;
        bool quoted = false;
        for (; i < value.size(); ++i) {
            const QChar c = value[i];
            if (c == QLatin1Char('\\')) ++i;
            else if (c == QLatin1Char('"')) quoted = !quoted;
            else if (c == QLatin1Char(' ') && !quoted) break;
        }
        words << value.mid(start, std::min(i, value.size()) - start);
    }
    return words;
}

// A unit file's name may have 255 bytes, its type's suffix included.
constexpr qsizetype MaxUnitNameBytes = 255;
constexpr qsizetype LongestUnitSuffix = 8;  // ".service"

}  // namespace

QString TaskUnitBaseName(const QString& taskName)
{
    QString out = QStringLiteral("corvasta-task-");
    const QByteArray utf8 = taskName.toUtf8();
    // The length of the escaped name that still fits with a hash after it;
    // an escape is never cut.
    constexpr qsizetype HashChars = 17;  // "-" and 16 hex digits
    qsizetype fitting = -1;
    for (qsizetype i = 0; i < utf8.size(); ++i) {
        const auto byte = static_cast<unsigned char>(utf8[i]);
        const QString piece = byte < 0x80 && IsUnitNameChar(QChar::fromLatin1(utf8[i]), i == 0)
                                  ? QString(QChar::fromLatin1(utf8[i]))
                                  : QString::asprintf("\\x%02x", byte);
        if (fitting < 0 && out.size() + piece.size() > MaxUnitNameBytes - LongestUnitSuffix - HashChars)
            fitting = out.size();
        out += piece;
    }
    if (out.size() <= MaxUnitNameBytes - LongestUnitSuffix) return out;
    // Too long for the service manager (a Cyrillic name of 32 letters
    // escapes to 256 characters): the escaped name's beginning and a hash of
    // the whole name, a "-" the escapes never make, so that one name always
    // leads to the same units. A name that fits keeps the units it has.
    const QByteArray hash = QCryptographicHash::hash(utf8, QCryptographicHash::Sha256).toHex().left(16);
    return out.left(fitting) + QLatin1Char('-') + QString::fromLatin1(hash);
}

QString TaskStopUnitName(const QString& taskName)
{
    const QByteArray hash =
        QCryptographicHash::hash(TaskUnitBaseName(taskName).toUtf8(), QCryptographicHash::Sha256).toHex().left(16);
    return QStringLiteral("corvasta-stop-") + QString::fromLatin1(hash);
}

namespace {

// One argument of a command given to systemd-run as a property: the
// manager unquotes it and takes C escapes and variables, but expands no
// specifiers there.
QString PropertyArgument(const QString& arg)
{
    QString e;
    for (const QChar c : arg) {
        if (c == QLatin1Char('\\') || c == QLatin1Char('"')) e += QLatin1Char('\\');
        if (c == QLatin1Char('$')) e += QLatin1Char('$');
        e += c;
    }
    return QLatin1Char('"') + e + QLatin1Char('"');
}

}  // namespace

QStringList StopTimerArguments(const QString& taskName, uint32_t seconds, const TStopPrograms& programs,
                               const QString& markPath)
{
    const QString base = TaskUnitBaseName(taskName);
    QStringList args{QStringLiteral("--user"),
                     QStringLiteral("--quiet"),
                     // Gone from the manager once it fired, whatever the outcome.
                     QStringLiteral("--collect"),
                     QStringLiteral("--unit=") + TaskStopUnitName(taskName),
                     QStringLiteral("--description=Time limit of ") + base + QStringLiteral(".service"),
                     QStringLiteral("--on-active=") + QString::number(seconds) + QLatin1Char('s'),
                     QStringLiteral("--timer-property=AccuracySec=1s"),
                     QStringLiteral("--property=Type=oneshot")};
    // The mark stands before the stop begins: a stop of a conflicting unit
    // would run beside the service's start, and the program could take the
    // signal before the mark is there.
    if (!markPath.isEmpty())
        args << QStringLiteral("--property=ExecStartPre=") + PropertyArgument(programs.Touch) + QLatin1Char(' ') +
                    PropertyArgument(markPath);
    // Not waiting for the stop: the run's own end may take longer than the
    // manager gives this service to start.
    args << programs.Systemctl << QStringLiteral("--user") << QStringLiteral("--no-block") << QStringLiteral("stop")
         << base + QStringLiteral(".service");
    return args;
}

QString UnitWithPathsRenamed(const QString& unit, const std::function<QString(const QString&)>& rename)
{
    QStringList lines = unit.split(QLatin1Char('\n'));
    for (QString& line : lines) {
        if (line.startsWith(WorkingDirectoryKey)) {
            QString dir = line.mid(WorkingDirectoryKey.size());
            if (dir.endsWith(QStringLiteral("\\/"))) dir.chop(1);
            const QString renamed = rename(dir.replace(QStringLiteral("%%"), QStringLiteral("%")));
            if (!renamed.isEmpty()) line = WorkingDirectoryLine(renamed).chopped(1);
            continue;
        }
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (!line.startsWith(QLatin1String("Exec")) || eq < 0) continue;
        QString renamedLine = line.left(eq + 1);
        for (const QString& word : ExecWords(line.mid(eq + 1))) {
            const qsizetype blanks = word.size() - QStringView(word).trimmed().size();
            const QString renamed = rename(ExecWordValue(word.mid(blanks)));
            renamedLine += renamed.isEmpty() ? word : word.left(blanks) + EscapeExecArgument(renamed);
        }
        line = renamedLine;
    }
    return lines.join(QLatin1Char('\n'));
}

QStringList OnCalendarExpressions(const TTriggerData& t)
{
    if (t.StartTime < 1.0) return {};
    const QStringList days = DayParts(t);
    if (days.isEmpty()) return {};
    const int start = static_cast<int>(std::llround((t.StartTime - std::floor(t.StartTime)) * 86400.0)) % 86400;
    QList<int> times{start};
    bool crossesMidnight = false;
    if (t.Interval > 0) {
        const int64_t span = t.Duration > 0 ? t.Duration : 86400;
        const int64_t count = (span - 1) / t.Interval;
        if (count > MaxRepetitionLines) {
            // Too many starts for single lines: every minute, and the gate
            // picks the real ones.
            QStringList lines;
            for (const QString& d : (t.Type == ttTime ? QStringList{QStringLiteral("*-*-*")} : days))
                lines << d + QStringLiteral(" *:*:") + TwoDigits(start % 60);
            return lines;
        }
        for (int64_t k = 1; k <= count; ++k) {
            const int64_t at = start + k * t.Interval;
            if (at >= 86400) crossesMidnight = true;
            times << static_cast<int>(at % 86400);
        }
    }
    QStringList lines;
    for (const QString& d : days)
        for (const int s : times) lines << d + QLatin1Char(' ') + TimeText(s);
    // A repetition past midnight belongs to the next day, which the day part
    // may not include: those times also fire every day, and the gate decides.
    if (crossesMidnight) {
        for (const int s : times.mid(1))
            if (s < start) lines << QStringLiteral("*-*-* ") + TimeText(s);
    }
    lines.removeDuplicates();
    return lines;
}

QStringList SplitActionArguments(const QString& arguments)
{
    QStringList args;
    QString s = arguments;
    while (!TrimLeft(s).isEmpty()) {
        s = TrimLeft(s);
        const bool quoted = s.startsWith(QLatin1Char('"'));
        const QString token = TrimRight(ReadNextQuotedToken(s, QLatin1Char(' '), QLatin1Char('"')));
        if (!token.isEmpty() || quoted) args << token;
    }
    return args;
}

QString EscapeExecArgument(const QString& arg)
{
    QString e;
    for (const QChar c : arg) {
        if (c == QLatin1Char('\\') || c == QLatin1Char('"')) e += QLatin1Char('\\');
        if (c == QLatin1Char('%')) e += QLatin1Char('%');  // specifiers
        if (c == QLatin1Char('$')) e += QLatin1Char('$');  // variables
        // A line ends at a line feed, a carriage return or a zero byte:
        // none is written as it stands.
        if (c == QLatin1Char('\n')) e += QStringLiteral("\\n");
        else if (c == QLatin1Char('\r')) e += QStringLiteral("\\r");
        else if (c.unicode() < 0x20 || c.unicode() == 0x7f) e += QString::asprintf("\\x%02x", c.unicode());
        else e += c;
    }
    return QLatin1Char('"') + e + QLatin1Char('"');
}

TUnitFiles MakeTaskUnits(const QString& taskName, const TTaskDefinitionData& task, const QString& gateProgram)
{
    TUnitFiles u;
    const QString base = TaskUnitBaseName(taskName);
    int exec = -1;
    {
        TTaskDefinition copy(task);
        exec = copy.IndexOfNextExecAction(0);
    }
    QString service = QStringLiteral("# Written by Corvasta for its scheduled task ") + QuotedName(taskName) +
                      QStringLiteral("; changes are overwritten.\n[Unit]\nDescription=Corvasta scheduled task ") +
                      QuotedName(taskName) + QLatin1Char('\n');
    if (task.Settings.DisallowOnBatteries) service += QStringLiteral("ConditionACPower=true\n");
    service += QStringLiteral("\n[Service]\nType=oneshot\n");
    service += QStringLiteral("ExecCondition=") + EscapeExecArgument(gateProgram) + QLatin1Char(' ') +
               EscapeExecArgument(QStringLiteral("/taskgate:") + taskName) + QLatin1Char('\n');
    if (exec >= 0) {
        const TActionData& a = task.Actions[exec];
        QStringList line{EscapeExecArgument(TTaskDefinition::UnquotedPath(a.Path))};
        for (const QString& arg : SplitActionArguments(a.Arguments)) line << EscapeExecArgument(arg);
        service += QStringLiteral("ExecStart=") + line.join(QLatin1Char(' ')) + QLatin1Char('\n');
        const QString dir = TTaskDefinition::UnquotedPath(a.WorkingDirectory);
        if (!dir.isEmpty()) service += WorkingDirectoryLine(dir);
    } else {
        u.Notes << QStringLiteral("no program to start");
    }
    // Where the timer of the run's time limit leaves its mark ("%t": the
    // manager's runtime folder, the one the gate makes the mark in).
    service += QStringLiteral("Environment=\"") + QLatin1String(TimeLimitMarkVariable) + QLatin1Char('=') +
               TimeLimitMarkPath(QStringLiteral("%t"), TaskStopUnitName(taskName)) + QStringLiteral("\"\n");
    // The run itself is the start phase of a oneshot service.
    service += QStringLiteral("TimeoutStartSec=") +
               (task.Settings.ExecutionTimeLimit ? QString::number(task.Settings.ExecutionTimeLimit * 3600)
                                                 : QStringLiteral("infinity")) +
               QLatin1Char('\n');
    u.Service = service;

    QStringList lines;
    uint32_t randomDelay = 0;
    for (const TTriggerData& t : task.Triggers) {
        if (!t.Enabled) continue;
        if (t.Type == ttLogon) {
            lines << QStringLiteral("OnStartupSec=") + QString::number(std::max<uint32_t>(1, t.Delay));
            continue;
        }
        if (t.Type == ttEvent) {
            u.Notes << QStringLiteral("wake-up trigger served by the running program");
            continue;
        }
        const QStringList cal = OnCalendarExpressions(t);
        for (const QString& c : cal) lines << QStringLiteral("OnCalendar=") + c;
        if (!cal.isEmpty()) randomDelay = std::max(randomDelay, t.RandomDelay);
    }
    lines.removeDuplicates();
    if (lines.isEmpty()) return u;
    QString timer = QStringLiteral("# Written by Corvasta for its scheduled task ") + QuotedName(taskName) +
                    QStringLiteral("; changes are overwritten.\n[Unit]\nDescription=Timer of Corvasta scheduled task ") +
                    QuotedName(taskName) + QStringLiteral("\n\n[Timer]\n");
    for (const QString& l : lines) timer += l + QLatin1Char('\n');
    timer += QStringLiteral("AccuracySec=1s\n");
    if (randomDelay > 0) timer += QStringLiteral("RandomizedDelaySec=") + QString::number(randomDelay) + QLatin1Char('\n');
    if (task.Settings.StartWhenAvailable) timer += QStringLiteral("Persistent=true\n");
    if (task.Settings.WakeToRun) timer += QStringLiteral("WakeSystem=true\n");
    timer += QStringLiteral("Unit=") + base + QStringLiteral(".service\n\n[Install]\nWantedBy=timers.target\n");
    u.Timer = timer;
    return u;
}

}  // namespace corvasta
