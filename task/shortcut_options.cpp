/*
 * Translates between a shortcut's option string and the choices of the dialog that edits it, and
 * supplies texts and visibility rules for the dialog's task fields. Reading starts from the
 * default choices, lets recognised tokens overwrite them and gathers other options in Others;
 * writing emits the choices in a fixed order and appends Others. The automatic-task functions
 * share the entry form "n: name", whose number, or -1 for none, decides titles and visibility. No
 * state is kept between calls.
 */
#include "task/shortcut_options.h"

#include "foundation/shell_utils.h"
#include "foundation/safe_format.h"
#include "foundation/string_utils.h"
#include "platform/translation.h"

#include <iterator>

namespace corvasta {

namespace {

// Indexed by TShortcutStatus, so the words must stay in the order of that enum.
const char* const StatusValues[] = {"quiet", "delay", "wait", "error", "silent"};

// The order in which abbreviated values are tried, first match wins.
const int PromptOrder[] = {ssNotVisible, ssAlwaysWait, ssWaitOnErrors, ssCloseAuto, ssShowOnErrors};
// Paired by index with EndActions. The first match wins: "lo" fits both logoff and lockdown and
// gives logoff, so lockdown needs at least "loc".
const char* const EndWords[] = {"logoff", "restart", "shutdown", "lockdown", "hybrid"};
const int EndActions[] = {saLogoff, saRestart, saShutdown, saLockdown, saHybrid};

bool Abbreviates(const QString& value, const char* word)
{
    return IsOptionPrefix(value, QLatin1String(word));
}

QString ActionOption(int action)
{
    switch (action) {
    case saSleep: return QStringLiteral("/suspend:standby");
    case saHibernate: return QStringLiteral("/suspend:hibernate");
    case saLogoff: return QStringLiteral("/end:logoff");
    case saRestart: return QStringLiteral("/end:restart");
    case saShutdown: return QStringLiteral("/end:shutdown");
    case saLockdown: return QStringLiteral("/end:lockdown");
    case saHybrid: return QStringLiteral("/end:hybrid");
    default: return QString();
    }
}

}  // namespace

TShortcutOptions ReadShortcutOptions(const QString& text)
{
    TShortcutOptions o;
    // Set by every non-empty option, known or not, so that an empty string can be told from one
    // that merely lacks "/hide".
    bool any = false;
    bool hide = false;
    for (const QString& token : SplitCommandLine(text)) {
        if (!token.startsWith(QLatin1Char('/')) && !token.startsWith(QLatin1Char('-'))) continue;
        const QString option = token.mid(1);
        if (option.isEmpty()) continue;
        any = true;
        // ReadOptionValue works on value in place, so each test starts from a fresh copy of the
        // whole option. "/end" and "/suspend" set the same field, and the later one in the string
        // wins.
        QString value = option;
        if (ReadOptionValue(value, QStringLiteral("end"))) {
            for (size_t i = 0; i < std::size(EndWords); ++i)
                if (Abbreviates(value, EndWords[i])) {
                    o.EndAction = EndActions[i];
                    break;
                }
            continue;
        }
        value = option;
        if (ReadOptionValue(value, QStringLiteral("suspend"))) {
            if (Abbreviates(value, "standby")) o.EndAction = saSleep;
            else if (Abbreviates(value, "hibernate")) o.EndAction = saHibernate;
            continue;
        }
        value = option;
        if (ReadOptionValue(value, QStringLiteral("prompt"))) {
            for (int status : PromptOrder)
                if (Abbreviates(value, StatusValues[status])) {
                    o.Status = status;
                    break;
                }
            continue;
        }
        if (IsOptionPrefix(option, QStringLiteral("hide"))) {
            hide = true;
            continue;
        }
        // The options the dialog has a control for are shown there, so that
        // the controls and the string written back agree.
        if (option.compare(QLatin1String("parallel"), Qt::CaseInsensitive) == 0) {
            o.Parallel = true;
            continue;
        }
        if (option.compare(QLatin1String("noaction"), Qt::CaseInsensitive) == 0) {
            o.ActionChangeable = false;
            continue;
        }
        // The prefix has 11 characters, hence mid(11). "/erractions:6" sets the mask to 6; a value
        // that is no unsigned number, as in "/erractions:x", falls through and is kept in Others.
        if (option.startsWith(QLatin1String("erractions:"), Qt::CaseInsensitive)) {
            bool ok = false;
            const uint32_t mask = option.mid(11).toUInt(&ok);
            if (ok) {
                o.ErrActions = mask;
                continue;
            }
        }
        o.Others += QStringLiteral(" /") + option;
    }
    // A given string without "/hide" keeps its splash screen; only a new
    // shortcut starts without one.
    if (any) o.NoSplash = hide;
    return o;
}

QString ShortcutOptionString(const TShortcutOptions& o)
{
    // An out-of-range status becomes ssCloseAuto before it is used as an array index.
    const int status = o.Status >= ssNotVisible && o.Status <= ssShowOnErrors ? o.Status : ssCloseAuto;
    // Written even for the default status: the string then holds at least one option, so reading
    // it back takes a missing "/hide" as "show the splash screen". The defaults with saShutdown
    // give " /prompt:delay /hide /end:shutdown".
    QString s = QStringLiteral(" /prompt:") + QLatin1String(StatusValues[status]);
    if (o.Parallel) s += QStringLiteral(" /parallel");
    if (o.NoSplash) s += QStringLiteral(" /hide");
    // Left out with parallel runs, for which ActionChangeableVisible hides the control as well.
    if (!o.ActionChangeable && !o.Parallel) s += QStringLiteral(" /noaction");
    const QString action = ActionOption(o.EndAction);
    if (!action.isEmpty()) s += QLatin1Char(' ') + action;
    if (o.ErrActions > 0) s += QStringLiteral(" /erractions:") + QString::number(o.ErrActions);
    return s + o.Others;
}

QStringList ShortcutTaskList(const QString& tasks)
{
    return SplitCommandLine(tasks);
}

QString ShortcutTasksText(const QString& tasks)
{
    const qsizetype n = ShortcutTaskList(tasks).size();
    return n > 1 ? SafeFormat(Tr("%u selected tasks"), int64_t(n)) : tasks;
}

QString ShortcutTasksHint(const QString& tasks)
{
    const QStringList list = ShortcutTaskList(tasks);
    return list.size() > 1 ? list.join(QLatin1Char('\n')) : QString();
}

QStringList AutoTaskEntries(const QString& autoTasks)
{
    QStringList entries{Tr("Automatic backups") + QLatin1Char(':'),
                        QStringLiteral("0: ") + Tr("All \"By request\"")};
    for (const QString& entry : CommaTextToList(autoTasks))
        if (!entry.trimmed().isEmpty()) entries << entry;
    entries << Tr("None");
    return entries;
}

QString AutoTaskTitle(const QString& entry)
{
    const int n = AutoTaskEntryNumber(entry);
    // Entry 0 stands for all tasks run by request and gets the plural title without a number; "3:
    // Documents" becomes "Automatic backup 3: Documents" before translation.
    if (n == 0) return Tr("Automatic backups") + QLatin1Char(':') + QLatin1Char(' ') + AutoTaskEntryName(entry);
    return SafeFormat(Tr("Automatic backup %u: "), int64_t(n)) + AutoTaskEntryName(entry);
}

bool AutoTaskChoiceVisible(const QString& tasks, const QString& autoTasks)
{
    // Needs at most one task file, while ParallelChoiceVisible needs several, so the two choices
    // are never visible together.
    return ShortcutTaskList(tasks).size() <= 1 && !CommaTextToList(autoTasks).isEmpty();
}

bool ParallelChoiceVisible(const QString& tasks)
{
    return ShortcutTaskList(tasks).size() > 1;
}

bool ActionChangeableVisible(int autoTask, bool parallel)
{
    return autoTask < 0 && !parallel;
}

bool ErrorActionEnabled(int endAction)
{
    return endAction != saNone;
}

int AutoTaskEntryNumber(const QString& entry)
{
    const qsizetype colon = entry.indexOf(QLatin1Char(':'));
    if (colon <= 0) return -1;
    bool ok = false;
    const int n = entry.left(colon).trimmed().toInt(&ok);
    // Negative numbers also give -1, which callers read as "no number".
    return ok && n >= 0 ? n : -1;
}

QString AutoTaskEntryName(const QString& entry)
{
    const qsizetype colon = entry.indexOf(QLatin1Char(':'));
    // Splits at the first colon only, so "2: C: drive" gives "C: drive"; an entry without a colon
    // is all name.
    return colon < 0 ? entry.trimmed() : entry.mid(colon + 1).trimmed();
}

}  // namespace corvasta
