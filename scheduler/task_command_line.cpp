/*
 * Converts between a program's command line text and the fields of a TProgramPage, in both
 * directions. ParseArguments cuts the text at blanks and hands the tokens to ApplyToken, which
 * sorts them into page fields, the action kind, the task list and leftover options. BuildArguments
 * goes the other way: tasks first, then the text from BuildOptions, then the leftovers. The task
 * field separates names by commas and the command line by blanks, so a name with either one is
 * quoted. An option with a page field of its own must be known to both directions, or a round trip
 * loses it.
 */
#include "scheduler/task_command_line.h"

#include "foundation/display_texts.h"
#include "foundation/path_names.h"
#include "foundation/string_utils.h"
#include "platform/translation.h"

#include <QFileInfo>

namespace corvasta {

namespace {

const QChar Blank = QLatin1Char(' ');
const QChar Comma = QLatin1Char(',');
const QChar CommandQuote = QLatin1Char('"');

QString QuoteEntry(const QString& s)
{
    return QuoteIfNeeded(s, {Blank, Comma});
}

QString AbsoluteEntry(const QString& folder, const QString& entry)
{
    return MakeAbsolutePath(folder, entry);
}

// Tests the token against the known options in turn, and the first match ends the search. A known
// option with an unknown value changes nothing and is dropped, not kept in extra. Where options
// contradict each other, the later token overwrites the earlier one.
void ApplyToken(const QString& token, const QString& folder, TProgramPage& page, TQxAction& kind, QString& tasks,
                QString& extra)
{
    if (token.isEmpty()) return;
    QString rest;
    const TParamKind pk = ClassifyParam(token, &rest);
    if (pk == TParamKind::pkArgument) {
        if (!tasks.isEmpty()) tasks += Comma;
        tasks += TaskFieldEntry(folder, token);
        return;
    }
    // ClassifyParam's rest is replaced here by the token without its first character, so that the
    // tests below can treat this kind like the other options.
    if (pk == TParamKind::pkEmptyOption) rest = token.mid(1);
    // ReadOptionValue leaves the value in v, so v is set from rest again before the next test.
    QString v = rest;
    if (ReadOptionValue(v, QStringLiteral("end"))) {
        if (IsOptionPrefix(v, QStringLiteral("logoff"))) page.EndAction = eiLogoff;
        else if (IsOptionPrefix(v, QStringLiteral("restart"))) page.EndAction = eiRestart;
        else if (IsOptionPrefix(v, QStringLiteral("poweroff")) || IsOptionPrefix(v, QStringLiteral("shutdown")))
            page.EndAction = eiShutdown;
        return;
    }
    if (v = rest; ReadOptionValue(v, QStringLiteral("suspend"))) {
        if (IsOptionPrefix(v, QStringLiteral("standby"))) page.EndAction = eiStandby;
        else if (IsOptionPrefix(v, QStringLiteral("hibernate"))) page.EndAction = eiHibernate;
        return;
    }
    if (v = rest; ReadOptionValue(v, QStringLiteral("erractions"))) {
        // An unreadable number becomes 0, which BuildOptions leaves out when the line is written
        // again.
        page.ActErr = StrToIntDef(GetFirstToken(v, Blank), 0);
        return;
    }
    if (v = rest; ReadOptionValue(v, QStringLiteral("speed"))) {
        if (IsOptionPrefix(v, QStringLiteral("fast"))) page.Priority = priHigh;
        else if (IsOptionPrefix(v, QStringLiteral("slow"))) page.Priority = priLow;
        return;
    }
    if (v = rest; ReadOptionValue(v, QStringLiteral("ini"))) {
        page.IniFile = v;
        return;
    }
    if (v = rest; ReadOptionValue(v, QStringLiteral("wait"))) {
        page.Wait = StrToIntDef(v, 5);
        return;
    }
    if (v = rest; ReadOptionValue(v, QStringLiteral("logmode"))) {
        page.LogMode = StrToIntDef(v, 0);
        return;
    }
    if (v = rest; ReadOptionValue(v, QStringLiteral("prompt"))) {
        if (IsOptionPrefix(v, QStringLiteral("wait"))) page.Prompt = piWaitForPrompt;
        else if (IsOptionPrefix(v, QStringLiteral("delay"))) page.Prompt = piCloseAutomatically;
        else if (IsOptionPrefix(v, QStringLiteral("error"))) page.Prompt = piWaitOnErrors;
        else if (IsOptionPrefix(v, QStringLiteral("quiet"))) page.Prompt = piNotVisible;
        else if (IsOptionPrefix(v, QStringLiteral("silent"))) page.Prompt = piSilent;
        return;
    }
    // Options without a value come last. "sched" and "startapp" are swallowed: BuildOptions writes
    // startapp itself for a backup, and keeping it in extra would double it at the next build.
    // What nothing recognises goes to extra with its slash put back.
    if (IsOptionPrefix(rest, QStringLiteral("quiet"))) page.Prompt = piNotVisible;
    else if (IsOptionPrefix(rest, QStringLiteral("hide"))) page.Hide = true;
    else if (IsOptionPrefix(rest, QStringLiteral("force"))) kind = paBackup;
    else if (IsOptionPrefix(rest, QStringLiteral("clean"))) kind = paCleanup;
    else if (IsOptionPrefix(rest, QStringLiteral("restore"))) kind = paRestore;
    else if (IsOptionPrefix(rest, QStringLiteral("verify"))) kind = paVerify;
    else if (IsOptionPrefix(rest, QStringLiteral("mode"))) kind = paSchedule;
    else if (IsOptionPrefix(rest, QStringLiteral("sched"))) return;
    else if (v = rest; ReadOptionValue(v, QStringLiteral("startapp"))) return;
    else extra += QStringLiteral(" /") + rest;
}

}  // namespace

// Parses into a throwaway page with no folder, as the kind alone matters here. Text that names no
// action counts as a backup, and so does paSchedule.
TRunKind ArgumentsRunKind(const QString& arguments)
{
    TProgramPage page;
    TQxAction kind = paBackup;
    ParseArguments(arguments, QString(), page, kind);
    switch (kind) {
    case paRestore: return TRunKind::rkRestore;
    case paVerify: return TRunKind::rkVerify;
    case paCleanup: return TRunKind::rkCleanup;
    default: return TRunKind::rkBackup;
    }
}

QString TaskFileExtension(TQxAction kind)
{
    switch (kind) {
    case paRestore: return QStringLiteral(".rsj");
    case paCleanup: return QStringLiteral(".cuj");
    case paVerify: return QStringLiteral(".vfj");
    default: return QStringLiteral(".buj");
    }
}

QString BuildOptions(const TProgramPage& page, TQxAction kind, bool withIni)
{
    QString s;
    switch (kind) {
    case paRestore: s += CmdOption(QStringLiteral("restore")); break;
    case paCleanup: s += CmdOption(QStringLiteral("clean")); break;
    case paVerify: s += CmdOption(QStringLiteral("verify")); break;
    case paSchedule: s += Blank; break;
    case paBackup:
        s += CmdOption(QStringLiteral("force")) + CmdOptionStr(QStringLiteral("startapp"), QStringLiteral("scheduler"));
        break;
    default: break;
    }
    if (page.Hide) s += CmdOption(QStringLiteral("hide"));
    // Indexed by page.Prompt, so the order must match the values of its enum: ApplyToken reads
    // "quiet" as piNotVisible, which therefore has to be 2. A value outside 0 to 4 writes no
    // prompt option.
    static const char* const prompts[] = {"wait", "delay", "quiet", "error", "silent"};
    if (page.Prompt >= 0 && page.Prompt < 5)
        s += CmdOptionStr(QStringLiteral("prompt"), QString::fromLatin1(prompts[page.Prompt]));
    // The waiting time is written for these two prompts alone; with another prompt page.Wait does
    // not reach the command line.
    if (page.Prompt == piCloseAutomatically || page.Prompt == piWaitOnErrors)
        s += CmdOptionInt(QStringLiteral("wait"), page.Wait);
    if (page.ActErr > 0) s += CmdOptionInt(QStringLiteral("erractions"), page.ActErr);
    if (page.Priority == priLow) s += CmdOptionStr(QStringLiteral("speed"), QStringLiteral("slow"));
    else if (page.Priority == priHigh) s += CmdOptionStr(QStringLiteral("speed"), QStringLiteral("fast"));
    if (withIni && !page.IniFile.isEmpty()) s += CmdOptionStr(QStringLiteral("ini"), page.IniFile);
    if (page.LogMode > 0) s += CmdOptionInt(QStringLiteral("logmode"), page.LogMode);
    switch (page.EndAction) {
    case eiStandby: s += CmdOptionStr(QStringLiteral("suspend"), QStringLiteral("standby")); break;
    case eiHibernate: s += CmdOptionStr(QStringLiteral("suspend"), QStringLiteral("hibernate")); break;
    case eiLogoff: s += CmdOptionStr(QStringLiteral("end"), QStringLiteral("logoff")); break;
    case eiShutdown: s += CmdOptionStr(QStringLiteral("end"), QStringLiteral("shutdown")); break;
    case eiRestart: s += CmdOptionStr(QStringLiteral("end"), QStringLiteral("restart")); break;
    default: break;
    }
    return s;
}

// Leaves out the ini file, the tasks and the user's own options.
QString OptionsPreview(const TProgramPage& page, TQxAction kind)
{
    return TrimLeft(BuildOptions(page, kind, false));
}

// Empty entries are skipped, so "a,,b" gives two names. A comma inside quotes does not split a
// name.
QStringList TaskEntries(const QString& field)
{
    QStringList entries;
    QString s = field;
    while (!Trim(s).isEmpty()) {
        const QString e = Trim(ReadNextQuotedToken(s, Comma, CommandQuote));
        if (!e.isEmpty()) entries << e;
    }
    return entries;
}

// The counterpart of AbsoluteEntry; with an empty folder the name keeps the form it has.
QString TaskFieldEntry(const QString& folder, const QString& file)
{
    return QuoteEntry(folder.isEmpty() ? file : MakeRelativePath(folder, file));
}

QString BuildArguments(const TProgramPage& page, TQxAction kind, const QString& folder)
{
    QString s;
    if (kind == paSchedule) {
        // A schedule takes just the first entry, neither made absolute nor quoted here.
        s += GetFirstToken(page.Tasks, Comma);
    } else {
        for (const QString& e : TaskEntries(page.Tasks)) s += QuoteEntry(AbsoluteEntry(folder, e)) + Blank;
    }
    s += BuildOptions(page, kind, true);
    if (!page.UserOptions.isEmpty()) s += Blank + page.UserOptions;
    return s;
}

// Unlike BuildArguments, this writes the names relative to the folder and takes the options as
// ready text. For the first two kinds the tasks are ignored.
QString InitialArguments(TQxAction kind, const QString& tasks, const QString& options, const QString& folder)
{
    switch (kind) {
    case paStarter:
    case paQuillsave:
        return options;
    case paSchedule:
        return QuoteEntry(tasks) + Blank + options;
    default: {
        QStringList entries;
        for (const QString& e : TaskEntries(tasks)) entries << TaskFieldEntry(folder, e);
        return entries.join(Blank) + Blank + options;
    }
    }
}

// Page fields and kind that the text does not mention keep the caller's values, so both must be
// initialised before the call. Tasks and UserOptions are replaced in any case, with empty text if
// none were found.
void ParseArguments(const QString& arguments, const QString& folder, TProgramPage& page, TQxAction& kind)
{
    QString tasks;
    QString extra;
    QString s = arguments;
    while (!TrimLeft(s).isEmpty()) {
        s = TrimLeft(s);
        ApplyToken(TrimRight(ReadNextQuotedToken(s, Blank, CommandQuote)), folder, page, kind, tasks, extra);
    }
    page.Tasks = tasks;
    page.UserOptions = Trim(extra);
}

// An empty result means the list is accepted; otherwise it is the message to show, for the first
// missing file. A schedule's entry is not looked up on disk.
QString CheckTaskList(const QString& field, TQxAction kind, const QString& folder)
{
    if (Trim(field).isEmpty()) return Tr("No tasks specified!");
    if (kind == paSchedule) return {};
    for (const QString& e : TaskEntries(field)) {
        const QString name = MakeFullFileName(folder, e, TaskFileExtension(kind));
        if (!QFileInfo(name).isFile()) return Tr("File not found:") + QStringLiteral("\r\n") + name;
    }
    return {};
}

}  // namespace corvasta
