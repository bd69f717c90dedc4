/*
 * Builds the short texts the program shows in windows and logs or appends to command lines, along
 * with a few mode tests and a waiting loop. Nothing here keeps state of its own: results come from
 * the arguments, the catalogue and shared program data such as ProgramSettings, ProgramVersionInfo
 * and CurrentUser. Some functions return finished text, while CopyActionText and DirErrorText
 * return patterns whose %s the caller still has to fill. The title functions build on one another:
 * ProgramNameText makes the common start, and WithoutProgramPart recognises that start in a title
 * handed back in, so the two must agree on its layout.
 */
#include "foundation/display_texts.h"

#include "foundation/date_format.h"
#include "foundation/number_texts.h"
#include "foundation/program_identity.h"
#include "foundation/safe_format.h"
#include "foundation/string_utils.h"
#include "foundation/time_limit_stop.h"
#include "platform/translation.h"

#include <QCoreApplication>
#include <QThread>

namespace corvasta {

QString SizeStr(int64_t Bytes, bool DropDecimals)
{
    return ByteSizeText(Bytes, ProgramSettings.LogSettings.DecimalSizes, DropDecimals);
}

QString TimeStampText(TDateTime Time)
{
    // The range is tested positively and then negated, so a value for which each comparison is
    // false, such as a NaN, is rejected too.
    if (!(Time >= 1.0 && Time < 219148.0)) return Tr("Invalid timestamp");
    return FormatDateTime(QStringLiteral("yyyy-mm-dd hh:nn:ss"), Time);
}

QString DateCommentText(TDateTime Date)
{
    if (!(Date > 0)) return QString();
    return QStringLiteral(" ; ") + FormatDateTime(QStringLiteral("yyyy-mm-dd"), Date);
}

QString WeekdaysText(int Mask)
{
    QStringList names;
    // Bit 0 is day 1 for GetShortDayName, hence bit + 1. A mask of 5 (bits 0 and 2) gives the
    // names of days 1 and 3; bits above 6 are ignored, and 0 gives an empty text.
    for (int bit = 0; bit < 7; ++bit)
        if (Mask & (1 << bit)) names << GetShortDayName(bit + 1);
    return names.join(QLatin1Char(','));
}

QString AutoStartText(TAutoStart StartMode, TDateTime NextTime, int WeekDay, const QString& TimeFormat)
{
    // Formatted ahead of the switch although only asDailyAt and asLogoff use it; the other modes
    // ignore NextTime.
    const QString time = FormatDateTime(TimeFormat, NextTime);
    switch (StartMode) {
        case asLogon: return Tr("Always on logon");
        case asDaily: return Tr("Once per day on logon");
        case asDailyAt: return SafeFormat(Tr("At %s on %s"), time, WeekdaysText(WeekDay));
        case asLogoff: return SafeFormat(Tr("On logoff not before %s"), time);
        case asWeekly: return Tr("On first logon on ") + WeekdaysText(WeekDay);
        case asWeekDay: return Tr("On first logoff on ") + WeekdaysText(WeekDay);
        case asByRequest: return Tr("By request");
        default: return Tr("Deactivated");
    }
}

QString CopiedFilesText(int Done, int Total, int64_t DoneBytes, int64_t TotalBytes)
{
    QString pattern = Tr("%u of %u files copied (%s of %s)");
    // One large count switches both to grouping: the replacement hits both %u, so 5 of 12000 also
    // sends the 5 through %.0n. That placeholder takes a floating-point value, which is why both
    // counts are cast to double.
    if (Done > 9999 || Total > 9999) {
        pattern.replace(QLatin1String("%u"), QLatin1String("%.0n"));
        return SafeFormat(pattern, static_cast<double>(Done), static_cast<double>(Total), SizeStr(DoneBytes),
                          SizeStr(TotalBytes));
    }
    return SafeFormat(pattern, Done, Total, SizeStr(DoneBytes), SizeStr(TotalBytes));
}

QString FileCountText(int Count, bool InParentheses)
{
    const QString text = FormatCountText(Tr("No files"), Tr("1 file"), Tr("%u files"), Count, true);
    return InParentheses ? QStringLiteral(" (") + text + QLatin1Char(')') : text;
}

QString OrdinalText(int N)
{
    switch (N) {
    case 0: return Tr("no ");
    case 1: return Tr("1st ");
    case 2: return Tr("2nd ");
    case 3: return Tr("3rd ");
    default: return QString::number(N) + Tr("th ");
    }
}

int CompareDateTimeText(const QString& A, const QString& B)
{
    TDateTime a = 0, b = 0;
    // The reset gives a failed reading the value 0 whatever the call left in the variable. Two
    // unreadable texts therefore compare as equal, and an unreadable one sorts before any date
    // above 0.
    if (!TryStrToDateTime(A, a)) a = 0;
    if (!TryStrToDateTime(B, b)) b = 0;
    return a < b ? -1 : (a > b ? 1 : 0);
}

QString FilterText(const TTextFilter& Filter)
{
    QString pattern;
    switch (Filter.Mode()) {
    case fmInclude: pattern = Tr("only %s"); break;
    case fmExclude: pattern = Tr("all except %s"); break;
    default: return Tr("All files");
    }
    // Only the two active modes get here. The filter goes in as an argument instead of being
    // joined to the pattern, which keeps a percent sign in it from being taken for a placeholder.
    const QString text = Filter.Regular() ? QStringLiteral("RE: ") + Filter.Filter() : Filter.Filter();
    return SafeFormat(pattern, text);
}

QString CopyActionText(bool Restore, bool Compressed, bool Encrypted)
{
    QString word;
    if (Compressed && Encrypted)
        word = Restore ? Tr("uncompressing") + Tr(" and ") + Tr("decrypting")
                       : Tr("compressing") + Tr(" and ") + Tr("encrypting");
    else if (Compressed)
        word = Restore ? Tr("uncompressing") : Tr("compressing");
    else if (Encrypted)
        word = Restore ? Tr("decrypting") : Tr("encrypting");
    else
        word = Tr("copying");
    // The capital is set after the words are joined, so the catalogue entries stay in lower case
    // and only the first one changes: "compressing and encrypting" becomes "Compressing and
    // encrypting".
    return UpperFirstChar(word) + QLatin1Char(' ') + Tr("of \"%s\" (%s) to \"%s\"");
}

QString DirErrorText(int ErrorCode)
{
    if (ErrorCode == 2 || ErrorCode == 3) return Tr("Directory \"%s\" not found!");
    return Tr("Error accessing directory: \"%s\"");
}

QString BackupErrorText(int Code)
{
    QString text;
    switch (Code) {
    case 1: text = Tr("Task not found"); break;
    case 2: text = Tr("Destination path not found"); break;
    case 3: text = Tr("Source directory not found"); break;
    case 4: text = Tr("Errors during backup"); break;
    case 5: text = CanceledText(); break;
    case 6: text = Tr("Invalid task configuration"); break;
    case 7: text = Tr("Task already running"); break;
    case 8: text = Tr("Run refused: no lock against a second start"); break;
    default: text = Tr("Unexpected error"); break;
    }
    // The mark is added once for all codes, so the entries above go without it. Code 0 has no case
    // and reads "Unexpected error!".
    return text + QLatin1Char('!');
}

QString RunErrorText(int Code, TRunKind Kind)
{
    if (Code != 4) return BackupErrorText(Code);
    switch (Kind) {
    case TRunKind::rkRestore: return Tr("Errors during restore") + QLatin1Char('!');
    case TRunKind::rkVerify: return Tr("Errors during verification") + QLatin1Char('!');
    case TRunKind::rkCleanup: return Tr("Errors during cleanup") + QLatin1Char('!');
    // A backup leaves the switch and takes the general wording for code 4 below.
    case TRunKind::rkBackup: break;
    }
    return BackupErrorText(Code);
}

QString ExtDisplayText(const QString& Ext)
{
    if (Ext.isEmpty() || Ext == QLatin1String(".")) return QStringLiteral("<ohne>");
    // Only one dot is removed: ".tar.gz" becomes "tar.gz".
    return Ext.startsWith(QLatin1Char('.')) ? Ext.mid(1) : Ext;
}

QString UserNameText()
{
    return Tr("User name: ") + CurrentUser;
}

QString BitnessText()
{
    return ProcessIs64Bit ? QStringLiteral(" - 64-bit") : QStringLiteral(" - 32-bit");
}

QString ProgramNameText(bool WithVersion)
{
    QString text = ProgramVersionInfo.InternalName + BitnessText();
    // WithoutProgramPart skips this part by looking for " (" and the next ")", so a change of the
    // brackets has to be made there as well.
    if (WithVersion) text += QStringLiteral(" (") + GetVersionText(3, QStringLiteral("0.0.0")) + QLatin1Char(')');
    return text;
}

namespace {

// What follows the program's name, bitness and version in a title made by
// ProgramWindowTitle or RunWindowTitle; Title itself when it is none.
QString WithoutProgramPart(const QString& Title)
{
    const QString name = ProgramNameText(false);
    // With an empty internal name the prefix would be the bitness alone, which does not identify a
    // program title, so Title is left as it is.
    if (ProgramVersionInfo.InternalName.isEmpty() || !Title.startsWith(name)) return Title;
    QString rest = Title.mid(name.size());
    if (rest.startsWith(QLatin1String(" ("))) {
        const qsizetype close = rest.indexOf(QLatin1Char(')'));
        // indexOf gives -1 without a closing bracket; the rest then stays whole.
        if (close > 0) rest = rest.mid(close + 1);
    }
    // Only a separator at the very start is cut, and only one. What remains of a title as " - Log
    // - Errors" becomes "Log - Errors", keeping the inner dash.
    for (const QLatin1String separator : {QLatin1String(" - "), QLatin1String(" => ")})
        if (rest.startsWith(separator)) return rest.mid(separator.size());
    return rest.trimmed();
}

}  // namespace

QString ProgramWindowTitle(const QString& Part, const QString& Detail, bool WithVersion)
{
    QString title = ProgramNameText(WithVersion);
    const QString part = WithoutProgramPart(Part);
    // Part may be empty here even if the caller gave one, since a title of just the program's name
    // and version is reduced to nothing; the dash is then dropped.
    if (!part.isEmpty()) title += QStringLiteral(" - ") + part;
    if (!Detail.isEmpty()) title += QStringLiteral(" (") + Detail + QLatin1Char(')');
    return title;
}

QString RunWindowTitle(const QString& Task)
{
    return ProgramNameText(false) + QLatin1String(" => ") + WithoutProgramPart(Task);
}

QString CmdOption(const QString& Name)
{
    return QStringLiteral(" /") + Name;
}

QString CmdOptionStr(const QString& Name, const QString& Value)
{
    // The blank stays outside the quotes so that it still separates the arguments: task and "My
    // Docs" give a blank followed by "/task:My Docs", quoted as a whole.
    return QLatin1Char(' ') + QuoteIfNeeded(QLatin1Char('/') + Name + QLatin1Char(':') + Value, {QLatin1Char(' ')});
}

QString CmdOptionInt(const QString& Name, int Value)
{
    return CmdOptionStr(Name, QString::number(Value));
}

bool IsQuietMode(TInteraction Mode)
{
    return Mode == iaQuiet || Mode == iaQuietError;
}

// Not the opposite of IsQuietMode: iaQuietError satisfies both, being quiet until an error occurs.
bool PromptsOnError(TInteraction Mode)
{
    return Mode == iaPrompt || Mode == iaErrorPrompt || Mode == iaQuietError;
}

int KeyModeFromPassword(const QString& Password)
{
    if (Password.isEmpty()) return 0;
    // size() counts UTF-16 units, so a character outside the basic plane counts as two. 15 units
    // give 1, 16 give 3.
    return Password.size() < 16 ? 1 : 3;
}

void WaitSeconds(int Seconds)
{
    if (Seconds <= 0) return;
    for (int step = 0; step < Seconds * 10; ++step) {
        QThread::msleep(100);
        // Event handlers run inside this call, so callers must expect state to change while they
        // wait, and slow handlers lengthen the wait. Without an application object it merely
        // sleeps.
        if (QCoreApplication::instance()) QCoreApplication::processEvents();
    }
}

}  // namespace corvasta
