/*
 * Converts the packed record of an external program into one value per control and back, and adds
 * or drops the quotes a command needs on its way into and out of the history. ProgControlsOf and
 * ProgFromControls mirror each other, so a record must pass through both with the same post flag,
 * which decides how ErrorLevel is read. The functions keep no state between calls.
 */
#include "task/external_prog_rules.h"

#include "foundation/string_utils.h"

#include <algorithm>

namespace corvasta {

TProgControls ProgControlsOf(const TExternalProg& p, bool post)
{
    TProgControls c;
    c.Enabled = p.Enabled();
    c.Command = p.Command;
    const int seconds = p.Wait & epWaitSeconds;
    c.WaitLimited = seconds != 0;
    // No limit leaves Seconds at the default of 5. The bits can hold up to 4095, so a stored 4000
    // is shown as 3600.
    if (seconds != 0) c.Seconds = std::min(seconds, MaxProgWait);
    c.IgnoreTimeout = p.Wait & epIgnoreTimeout;
    c.Admin = p.Wait & epAsAdmin;
    c.Console = p.Wait & epConsole;
    if (post) {
        c.SkipCanceled = p.ErrorLevel & epSkipCanceled;
        c.SkipErrors = p.ErrorLevel & epSkipErrors;
        c.SkipIdle = p.ErrorLevel & epSkipIdle;
    } else {
        c.ErrorLevel = std::clamp(p.ErrorLevel, 1, MaxPreErrorLevel);
    }
    return c;
}

TExternalProg ProgFromControls(const TProgControls& c, bool post)
{
    TExternalProg p;
    p.Command = c.Command;
    // At least 1, since a stored 0 means no limit. The top value 3600 fits below the flag bits: 10
    // seconds, enabled and with console give 0x300A.
    p.Wait = c.WaitLimited ? std::clamp(c.Seconds, 1, MaxProgWait) : 0;
    if (c.Enabled && !c.Command.trimmed().isEmpty()) p.Wait |= epEnabled;
    if (c.IgnoreTimeout) p.Wait |= epIgnoreTimeout;
    if (c.Admin) p.Wait |= epAsAdmin;
    if (c.Console) p.Wait |= epConsole;
    if (post)
        p.ErrorLevel = epSkipAlwaysSet | (c.SkipCanceled ? epSkipCanceled : 0) | (c.SkipErrors ? epSkipErrors : 0) |
                       (c.SkipIdle ? epSkipIdle : 0);
    else
        p.ErrorLevel = c.ErrorLevel;
    return p;
}

QString HistoryEntryOf(const QString& command)
{
    // The next quote after the first must be the last character: "a b" loses its quotes, while "a"
    // "b" keeps them.
    if (command.size() >= 2 && command.startsWith(QLatin1Char('"')) && command.endsWith(QLatin1Char('"')) &&
        command.indexOf(QLatin1Char('"'), 1) == command.size() - 1)
        return command.mid(1, command.size() - 2);
    return command;
}

QString PreCommandFromHistory(const QString& entry)
{
    // /opt/my tool.sh is quoted; /opt/my tool.sh -v is left alone because of its " -".
    if (!entry.contains(QLatin1Char('"')) && entry.contains(QLatin1Char(' ')) &&
        CountSubStr(QStringLiteral("."), entry) == 1 && !entry.contains(QLatin1String(" -")) &&
        !entry.contains(QLatin1String(" /")))
        return QLatin1Char('"') + entry + QLatin1Char('"');
    return entry;
}

QString PostCommandFromHistory(const QString& entry)
{
    if (entry.contains(QLatin1Char('"'))) return entry;
    const qsizetype dot = entry.lastIndexOf(QLatin1Char('.'));
    // With arguments the text after the last full stop is something like "sh -v"; its blank keeps
    // the whole line from being quoted as one path.
    const QString ext = dot < 0 ? QString() : entry.mid(dot + 1);
    if (!ext.isEmpty() && !ext.contains(QLatin1Char(' ')) && entry.contains(QLatin1Char(' ')))
        return QLatin1Char('"') + entry + QLatin1Char('"');
    return entry;
}

QString ProgramOfCommand(const QString& command)
{
    QString rest = command.trimmed();
    return ReadNextQuotedToken(rest, QLatin1Char(' '), QLatin1Char('"'));
}

}  // namespace corvasta
