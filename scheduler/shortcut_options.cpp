/*
 * Converts between an option text and TShortcutOptions. ParseShortcutOptions cuts the text into
 * tokens, hands options to ApplyOption and matches the rest against the offered Tasks, which must
 * be filled in beforehand. It changes only what the text mentions, so the caller's earlier values
 * remain as defaults. BuildShortcutOptions writes the options back, and ShortcutCommandLine puts
 * the chosen tasks before them.
 */
#include "scheduler/shortcut_options.h"

#include "foundation/display_texts.h"
#include "foundation/string_utils.h"

namespace corvasta {

namespace {

// Reads only the digits at the start: "12x" gives 12, while "x12" or an empty text gives def.
int LeadingNumber(const QString& s, int def)
{
    qsizetype i = 0;
    while (i < s.size() && IsDigitChar(s[i])) ++i;
    return i == 0 ? def : StrToIntDef(s.left(i), def);
}

void ApplyOption(const QString& rest, TShortcutOptions& o)
{
    // ReadOptionValue works on v itself, so v is set back to rest before each further attempt;
    // otherwise a later option could be tested against an altered text.
    QString v = rest;
    if (IsOptionPrefix(rest, QStringLiteral("prompt"))) {
        o.Action = 1;
    } else if (ReadOptionValue(v, QStringLiteral("suspend"))) {
        // An unknown value after "suspend" or "end" leaves the earlier Action standing.
        if (IsOptionPrefix(v, QStringLiteral("standby"))) o.Action = 2;
        else if (IsOptionPrefix(v, QStringLiteral("hibernate"))) o.Action = 3;
    } else if (v = rest; ReadOptionValue(v, QStringLiteral("end"))) {
        if (IsOptionPrefix(v, QStringLiteral("logoff"))) o.Action = 4;
        else if (IsOptionPrefix(v, QStringLiteral("restart"))) o.Action = 6;
        else if (IsOptionPrefix(v, QStringLiteral("poweroff")) || IsOptionPrefix(v, QStringLiteral("shutdown")))
            o.Action = 5;
    } else if (v = rest; ReadOptionValue(v, QStringLiteral("erractions"))) {
        o.ActErr = LeadingNumber(v, 0);
    } else if (IsOptionPrefix(rest, QStringLiteral("term"))) {
        o.Terminate = true;
    } else if (IsOptionPrefix(rest, QStringLiteral("lockscreen"))) {
        // Ignored where the lock screen choice is not on show.
        if (o.LockScreenVisible) o.LockScreen = true;
    } else if (v = rest; ReadOptionValue(v, QStringLiteral("ini"))) {
        o.IniFile = v;
    } else if (v = rest; ReadOptionValue(v, QStringLiteral("logmode"))) {
        // A missing number counts as 1, so the bare option turns the log on; only a value of 0
        // turns it off.
        o.WriteLog = LeadingNumber(v, 1) != 0;
    }
}

}  // namespace

void ParseShortcutOptions(const QString& text, TShortcutOptions& o)
{
    QString s = text;
    while (!TrimLeft(s).isEmpty()) {
        s = TrimLeft(s);
        const QString token = ReadNextQuotedToken(s, QLatin1Char(' '), QLatin1Char('"'));
        if (token.isEmpty()) continue;
        QString rest;
        const TParamKind kind = ClassifyParam(token, &rest);
        if (kind == TParamKind::pkOption) {
            ApplyOption(rest, o);
        } else if (kind == TParamKind::pkEmptyOption) {
            ApplyOption(token.mid(1), o);
        } else {
            // Case is ignored, but the spelling from Tasks is what gets stored, and naming a task
            // twice selects it once.
            for (const QString& t : o.Tasks)
                if (t.compare(token, Qt::CaseInsensitive) == 0 && !o.Selected.contains(t)) o.Selected << t;
        }
    }
    // Keep the list order for the selection.
    QStringList ordered;
    // With a, b, c offered, the text "c a" yields a, c. This also drops any earlier selection that
    // is no longer offered.
    for (const QString& t : o.Tasks)
        if (o.Selected.contains(t)) ordered << t;
    o.Selected = ordered;
}

QString BuildShortcutOptions(const TShortcutOptions& o)
{
    QString s = QStringLiteral("/force");
    if (!o.IniFile.isEmpty()) s += CmdOptionStr(QStringLiteral("ini"), o.IniFile);
    // A log that is off leaves no trace in the text, so reading it back does not clear a WriteLog
    // that is already set.
    if (o.WriteLog) s += QStringLiteral(" /logmode:1");
    if (o.LockScreen) s += QStringLiteral(" /lockscreen");
    // Indexed by Action, so the order must follow its numbers: 5 is shutdown and 6 restart.
    static const char* const actions[] = {"",
                                          " /prompt",
                                          " /suspend:standby",
                                          " /suspend:hibernate",
                                          " /end:logoff",
                                          " /end:shutdown",
                                          " /end:restart"};
    if (o.Action > 0 && o.Action <= 6) s += QString::fromLatin1(actions[o.Action]);
    // Terminate is kept in the options but written only with an end action: with Action 2 it is
    // left out.
    if (o.Action >= 4 && o.Action <= 6 && o.Terminate) s += QStringLiteral(" /term");
    if (o.ActErr > 0) s += QStringLiteral(" /erractions:") + QString::number(o.ActErr);
    return s;
}

QString ShortcutCommandLine(const TShortcutOptions& o)
{
    QString s;
    // The quotes let ParseShortcutOptions read a name with blanks back as one token.
    for (const QString& t : o.Selected) s += QuoteIfBlank(t) + QLatin1Char(' ');
    return s + BuildShortcutOptions(o);
}

}  // namespace corvasta
