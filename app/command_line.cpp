/*
 * Turns the start parameters into one options record and a list of diagnostics. Parameters that
 * begin with @ are first replaced, in place, by the lines of the option file they name; then the
 * items are taken in order, a plain argument joining the task list and an option going through
 * TOptionReader. Both steps take folders, today's date and the random source from a context. A
 * problem does not stop the parsing: it is added to the diagnostics and the next item is read.
 * Option files must be expanded before the items are parsed, as the parser itself does not look
 * for them.
 */
#include "app/command_line.h"

#include "foundation/date_format.h"
#include "foundation/ext_file_stream.h"
#include "foundation/path_names.h"
#include "foundation/program_identity.h"
#include "foundation/safe_format.h"
#include "foundation/string_utils.h"
#include "foundation/system_errors.h"
#include "platform/translation.h"

#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QStringDecoder>

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <limits>

namespace corvasta {

namespace {

// An option file is a handful of lines; anything near this size was named
// by mistake and is not read into memory.
constexpr int64_t MaxOptionFileSize = 16 * 1024 * 1024;

// Windows-1252 0x80-0x9F; the five unassigned codes keep their C1 value.
constexpr char16_t Cp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// Maps one byte to one character: 0x80 to 0x9F go through the table (0x80 gives U+20AC), other
// bytes equal their Unicode value (0xE4 gives U+00E4). Without the cast to unsigned char, bytes
// from 0x80 on could be negative and miss the range test.
QString FromCp1252(const QByteArray& data)
{
    QString s(data.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < data.size(); ++i) {
        const auto c = static_cast<unsigned char>(data.at(i));
        s[i] = QChar(c >= 0x80 && c <= 0x9F ? Cp1252High[c - 0x80] : char16_t{c});
    }
    return s;
}

// A byte order mark settles the encoding. Without one the bytes are tried as UTF-8, and a single
// invalid sequence makes the whole text Windows-1252, so one file is not read in a mix of both.
QString DecodeOptionText(const QByteArray& bytes)
{
    if (bytes.startsWith("\xEF\xBB\xBF")) return QString::fromUtf8(bytes.mid(3));
    if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF")) {
        QStringDecoder utf16(bytes.startsWith("\xFF\xFE") ? QStringDecoder::Utf16LE : QStringDecoder::Utf16BE);
        return utf16.decode(bytes.mid(2));
    }
    // Stateless makes a sequence cut off at the end of the data count as an error instead of being
    // held back for a next call.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // The conversion to QString is what runs the decoder, so hasError tells something only after
    // this line.
    const QString text = utf8.decode(bytes);
    return utf8.hasError() ? FromCp1252(bytes) : text;
}

// Failures come back as codes, also those the stream throws; the data is meant for use only after
// success.
SysError ReadWholeFile(const QString& fileName, QByteArray& data)
{
    try {
        TExtFileStream stream(fileName, fmOpenRead | fmShareDenyNone);
        const int64_t size = stream.Size();
        // Tested before the buffer is sized, so a huge file costs no memory.
        if (size > MaxOptionFileSize) return ERROR_FILE_TOO_LARGE;
        data.resize(static_cast<qsizetype>(size));
        int64_t done = 0;
        const SysError error = stream.Read(data.data(), size, done);
        if (IsError(error)) return error;
        // The read may deliver less than the size asked for, so the buffer is cut to what arrived;
        // otherwise its unread tail would be decoded as text.
        data.resize(static_cast<qsizetype>(std::max<int64_t>(done, 0)));
        return ERROR_SUCCESS;
    } catch (const ECodedError& e) {
        // An exception that carries code 0 would pass for success in the caller, hence the
        // substitute code.
        return e.ErrorCode() ? e.ErrorCode() : ERROR_OPEN_FAILED;
    }
}

// One entry per line, whichever of CR LF, CR or LF ends it. The part before the first semicolon
// counts, trimmed, and lines with nothing left are dropped. Blanks inside a line do not split it,
// so a path with blanks needs no quotes here.
QStringList OptionFileEntries(const QString& text)
{
    QStringList entries;
    QString all = text;
    all.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    all.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    for (const QString& rawLine : all.split(QLatin1Char('\n'))) {
        const QString line = Trim(GetFirstToken(rawLine, QLatin1Char(';')));
        if (!line.isEmpty()) entries << line;
    }
    return entries;
}

QString InFolder(const QString& folder, const QString& name)
{
    return folder.isEmpty() ? name : QDir(folder).filePath(name);
}

// Sets IsError, which the option complaints in TOptionReader do not: this is how HasErrors and
// ErrorLines tell a failed option file from a mistyped option. The message for a missing file
// spans three lines.
TCommandLineDiagnostic OptionFileDiagnostic(const TOptionFile& file)
{
    TCommandLineDiagnostic diag;
    diag.IsError = true;
    diag.Subject = file.FileName;
    diag.Code = file.Error;
    if (file.Error == ERROR_FILE_NOT_FOUND) {
        diag.Kind = TCmdDiagKind::cdOptionFileMissing;
        diag.Message = Tr("File") + QLatin1Char('\n') + QLatin1Char('"') + file.FileName + QLatin1Char('"') +
                       QLatin1Char('\n') + Tr("not found!");
    } else {
        diag.Kind = TCmdDiagKind::cdOptionFileUnreadable;
        diag.Message = SafeFormat(Tr("Option file \"%s\" cannot be read: %s"), file.FileName,
                                  SystemErrorMessage(file.Error));
    }
    return diag;
}

// One option of the table, matched and applied.
class TOptionReader {
public:
    // Keeps references, the text included, so a reader must not outlive the call that made it;
    // ParseOption uses it as a temporary.
    TOptionReader(const QString& text, TCommandLineOptions& options, const TCommandLineContext& context,
                  TCommandLineDiagnostics& diagnostics)
        : text_(text), o_(options), context_(context), diagnostics_(diagnostics)
    {
    }

    void Apply();

private:
    bool Flag(const char* keyword) const { return IsOptionPrefix(text_, QLatin1String(keyword)); }

    // A value option: value_ gets what follows the first ":".
    bool Value(const char* keyword)
    {
        // Set before the test and anew for each keyword, since ReadOptionValue works on value_
        // itself. After a failed test both fields describe an option that was not given, so they
        // may be used only in the branch whose test succeeded.
        keyword_ = keyword;
        value_ = text_;
        return ReadOptionValue(value_, QLatin1String(keyword));
    }

    // The index of the first value word the value abbreviates; -1 (reported)
    // when none.
    int Word(std::initializer_list<const char*> words)
    {
        // The place in the list decides twice: callers switch on the index, and a value that fits
        // two words gets the earlier one, as hybrid before hibernate for end:.
        int index = 0;
        for (const char* word : words) {
            if (IsOptionPrefix(value_, QLatin1String(word))) return index;
            ++index;
        }
        Report(TCmdDiagKind::cdUnknownValue,
               SafeFormat(Tr("Option \"%s:\": the value \"%s\" is not known"), keyword_, value_));
        return -1;
    }

    // Leading blanks skipped, the number ends at the first blank; def
    // (reported) when it is no number.
    int32_t Integer(int32_t def)
    {
        // For " 10 sec" the leading blank goes, the token is "10" and the result is 10.
        int32_t n = 0;
        if (TryStrToInt(GetFirstToken(TrimLeft(value_), QLatin1Char(' ')), n)) return n;
        ReportBadNumber(def);
        return def;
    }

    // Read as 64 bits because the upper half of the unsigned range does not fit a signed 32-bit
    // number: 4294967295 is accepted, while 4294967296 and -1 are reported and give def.
    uint32_t Mask(uint32_t def)
    {
        int64_t n = 0;
        if (TryStrToInt64(GetFirstToken(TrimLeft(value_), QLatin1Char(' ')), n) && n >= 0 &&
            n <= std::numeric_limits<uint32_t>::max())
            return static_cast<uint32_t>(n);
        ReportBadNumber(static_cast<int32_t>(def));
        return def;
    }

    // Used for file and folder values; others, such as those of user: and taskgate:, are kept as
    // typed.
    QString Expanded() const { return ExpandEnvVars(value_); }

    void ReportBadNumber(int32_t def)
    {
        Report(TCmdDiagKind::cdBadNumber,
               SafeFormat(Tr("Option \"%s:\": \"%s\" is not a number, %d is used"), keyword_, value_, def));
    }

    void Report(TCmdDiagKind kind, const QString& message)
    {
        TCommandLineDiagnostic diag;
        diag.Kind = kind;
        diag.Subject = QString::fromLatin1(keyword_);
        diag.Message = message;
        diagnostics_.push_back(std::move(diag));
    }

    void Portable();
    void TimePeriod();

    const QString& text_;
    TCommandLineOptions& o_;
    const TCommandLineContext& context_;
    TCommandLineDiagnostics& diagnostics_;
    // The keyword last tried by Value, which Report takes as the subject.
    const char* keyword_ = "";
    QString value_;
};

// Fills only names that are still empty, so the place of portable among the options does not
// matter: an ini: before it is kept, and one after it overwrites the default. The %progpath%
// placeholder stays in the text unexpanded, unlike a value that went through Expanded.
void TOptionReader::Portable()
{
    o_.IsPortable = true;
    const QString folder = QStringLiteral("%progpath%/");
    if (o_.IniName.isEmpty()) o_.IniName = folder + context_.ProgramBaseName + QStringLiteral(".ini");
    if (o_.DirName.isEmpty()) o_.DirName = folder + QStringLiteral("tasks");
    if (o_.LDir.isEmpty()) o_.LDir = folder + QStringLiteral("logs");
}

// The text and the given mark are stored even for an invalid period; tp.Mode is then tmError, so
// the error travels with the options as well as in the diagnostics.
void TOptionReader::TimePeriod()
{
    o_.TimePeriodText = value_;
    o_.TimePeriodGiven = true;
    o_.tp = ParseTimePeriod(value_, context_.Today);
    if (o_.tp.Mode == tmError)
        Report(TCmdDiagKind::cdBadTimePeriod,
               SafeFormat(Tr("Option \"%s:\": \"%s\" is not a valid time period"), keyword_, value_));
}

// A match ends the call even when its value is refused. A refused word leaves the option as it
// was, but a bad number puts the default in: wait:20 followed by wait:x ends with 5.
void TOptionReader::Apply()
{
    // The order of the tests decides what an abbreviation stands for.
    if (Flag("portable")) return Portable();
    if (Value("end")) {
        // The case numbers are places in this list, so a word put in between shifts those after
        // it. The first seven choose LogOffMode, the last two SuspendMode; lockdown is a shutdown
        // with LockDown set besides.
        switch (Word({"shutdown", "lockdown", "logoff", "hybrid", "restart", "poweroff", "idleoff", "standby",
                      "hibernate"})) {
        case 0: o_.LogOffMode = dmShutdown; break;
        case 1: o_.LogOffMode = dmShutdown; o_.LockDown = true; break;
        case 2: o_.LogOffMode = dmLogOff; break;
        case 3: o_.LogOffMode = dmHybrid; break;
        case 4: o_.LogOffMode = dmRestart; break;
        case 5: o_.LogOffMode = dmPowerOff; break;
        case 6: o_.LogOffMode = dmIdleOff; break;
        case 7: o_.SuspendMode = smStandby; break;
        case 8: o_.SuspendMode = smHibernate; break;
        default: break;
        }
        return;
    }
    if (Value("suspend")) {
        switch (Word({"standby", "hibernate"})) {
        case 0: o_.SuspendMode = smStandby; break;
        case 1: o_.SuspendMode = smHibernate; break;
        default: break;
        }
        return;
    }
    if (Flag("sched")) {
        // The same value that the first word of startapp: gives, index 0 plus 1.
        o_.StartedBy = 1;
        return;
    }
    if (Value("startapp")) {
        if (const int w = Word({"scheduler", "quillsave", "tovrik", "drelmor"}); w >= 0) o_.StartedBy = w + 1;
        return;
    }
    if (Value("speed")) {
        switch (Word({"fast", "slow"})) {
        case 0: o_.BuThPr = QThread::HighPriority; break;
        case 1: o_.BuThPr = QThread::LowestPriority; break;
        default: break;
        }
        return;
    }
    if (Value("ini")) {
        o_.IniName = Expanded();
        return;
    }
    if (Value("zipname")) {
        o_.AltZip = Expanded();
        return;
    }
    if (Value("taskdir")) {
        o_.DirName = Expanded();
        return;
    }
    if (Value("backupdir")) {
        o_.SubDir = Expanded();
        return;
    }
    if (Value("directory")) {
        o_.SDir = Expanded();
        // A directory implies a forced task without a separate force option.
        o_.ForceTask = true;
        return;
    }
    if (Value("tempdir")) {
        o_.TDir = Expanded();
        return;
    }
    if (Value("delay")) {
        bool understood = true;
        // The delay is stored even when not fully understood, and the report names the seconds
        // that are really used.
        o_.StartDelay = ParseDelay(value_, context_.RandomUpTo, &understood);
        if (!understood)
            Report(TCmdDiagKind::cdBadDelay,
                   SafeFormat(Tr("Option \"%s:\": the delay \"%s\" is not understood, %d seconds are used"),
                              keyword_, value_, o_.StartDelay));
        return;
    }
    // The second test runs only if the first fails, so keyword_ holds the spelling the user chose
    // and the report repeats it.
    if (Value("timeslot") || Value("gap")) return TimePeriod();
    if (Value("status")) {
        switch (Word({"normal", "behind", "ontop"})) {
        case 0: o_.StatusStyle = ssNormal; break;
        case 1: o_.StatusStyle = ssBehind; break;
        case 2: o_.StatusStyle = ssOnTop; break;
        default: break;
        }
        return;
    }
    if (Value("wait")) {
        o_.Wt = Integer(5);
        return;
    }
    if (Value("xinst")) {
        o_.QxInstance = Integer(0);
        return;
    }
    if (Value("mode")) {
        // The index is moved up by one: full is 1, differential 2, incremental 3. An unknown word
        // leaves BuM alone.
        if (const int w = Word({"full", "differential", "incremental"}); w >= 0) o_.BuM = w + 1;
        return;
    }
    if (Value("lang")) return;  // read by the translation set-up before
    if (Value("logmode")) {
        o_.Pm = Integer(0);
        return;
    }
    if (Value("logdir")) {
        o_.LDir = Expanded();
        return;
    }
    if (Flag("noaction")) {
        o_.AllowAction = false;
        return;
    }
    if (Value("erractions")) {
        o_.NoActionOnError = Mask(0);
        return;
    }
    if (Flag("edit")) {
        o_.DoEdit = true;
        return;
    }
    if (Value("prompt")) {
        // Any other value is the delayed prompt, so the value is never
        // reported.
        static constexpr TInteraction modes[] = {iaPrompt, iaQuiet, iaErrorPrompt, iaQuietError};
        o_.InterActiveMode = iaDelay;
        // Counts along with the words to pick from modes, so both lists must keep the same order:
        // "quiet" is index 1 and gives iaQuiet.
        int index = 0;
        for (const char* word : {"wait", "quiet", "error", "silent"}) {
            if (IsOptionPrefix(value_, QLatin1String(word))) {
                o_.InterActiveMode = modes[index];
                break;
            }
            ++index;
        }
        return;
    }
    if (Flag("quiet")) {
        o_.InterActiveMode = iaQuiet;
        return;
    }
    if (Flag("hide")) {
        o_.NoSplash = true;
        return;
    }
    if (Flag("nosound")) {
        o_.SoundOn = false;
        return;
    }
    if (Flag("noupdate")) {
        o_.UpdateCheck = false;
        return;
    }
    if (Flag("noscale")) {
        o_.NoScale = true;
        return;
    }
    if (Flag("stay")) {
        o_.StayRun = true;
        return;
    }
    if (Flag("disable")) {
        o_.NoAutoMenu = true;
        return;
    }
    if (Flag("parallel")) {
        o_.BuParallel = true;
        return;
    }
    if (Value("user")) {
        // Split at the first colon only, so a password may contain colons: user:me:a:b gives the
        // user "me" and the password "a:b". Without a colon Pwd is not touched.
        const qsizetype colon = value_.indexOf(QLatin1Char(':'));
        if (colon < 0) {
            o_.User = value_;
        } else {
            o_.User = value_.left(colon);
            o_.Pwd = value_.mid(colon + 1);
        }
        return;
    }
    // An abbreviation that fits restore as well as retain or reset is taken here, since those two
    // are tested further down.
    if (Flag("auto") || Flag("showlog") || Flag("force") || Flag("clean") || Flag("verify") || Flag("restore")) {
        // One operation per start: the last one given wins, also over the
        // ForceTask of an earlier directory:.
        o_.StartTask = Flag("auto");
        o_.ProtTask = Flag("showlog");
        o_.ForceTask = Flag("force");
        o_.CleanTask = Flag("clean");
        o_.VerifyTask = Flag("verify");
        o_.RestTask = Flag("restore");
        return;
    }
    if (Value("taskgate")) {
        o_.TaskGate = true;
        o_.GateTask = value_;
        return;
    }
    if (Value("repldrive")) {
        o_.ReplSDrv = value_;
        return;
    }
    if (Flag("retain")) {
        o_.DelTemp = false;
        return;
    }
    if (Flag("reset")) {
        o_.ResetForm = true;
        return;
    }
    // Handled by the single-instance check before.
    if (Flag("elevate")) return;

    // Only the name: the value of a mistyped user: may be a password.
    const QString name = text_.left(text_.indexOf(QLatin1Char(':')));
    // Filled by hand instead of through Report, because keyword_ now holds the last keyword tried
    // and not what the user typed. Without a colon the name is the whole text, as left takes
    // everything for -1.
    TCommandLineDiagnostic diag;
    diag.Kind = TCmdDiagKind::cdUnknownOption;
    diag.Subject = name;
    diag.Message = SafeFormat(Tr("Unknown option \"%s\""), QLatin1Char('/') + name);
    diagnostics_.push_back(std::move(diag));
}

}  // namespace

bool TParsedCommandLine::HasErrors() const
{
    return std::any_of(Diagnostics.begin(), Diagnostics.end(), [](const auto& d) { return d.IsError; });
}

// Line breaks become blanks, so that each error stays on one line; the replacement works on a copy
// and the stored message keeps its breaks.
QStringList TParsedCommandLine::ErrorLines() const
{
    QStringList lines;
    for (const TCommandLineDiagnostic& d : Diagnostics)
        if (d.IsError) lines << QString(d.Message).replace(QLatin1Char('\n'), QLatin1Char(' '));
    return lines;
}

TCommandLineContext CurrentCommandLineContext()
{
    TCommandLineContext context;
    context.ProgramFolder = ProgramFolder();
    context.CurrentDir = QDir::currentPath();
    context.ProgramBaseName = ProgramBaseName();
    // A date value counts days with the time as the fraction, so rounding down leaves midnight:
    // 45000.75 becomes 45000.
    context.Today = std::floor(Now());
    context.RandomUpTo = [](int32_t n) {
        // The upper bound is exclusive, hence the plus one for a result from 1 to n; in 64 bits
        // this cannot overflow for the largest n. ParseDelay calls it only with n above 0.
        return static_cast<int32_t>(QRandomGenerator::global()->bounded(qint64{1}, qint64{n} + 1));
    };
    return context;
}

// A relative name is looked up in the current folder first and then in the program's folder. If
// neither has it, FileName keeps the path in the current folder, and that is the one the message
// shows.
TOptionFile ReadOptionFile(const QString& name, const TCommandLineContext& context)
{
    TOptionFile file;
    file.FileName = IsFullPath(name) ? name : InFolder(context.CurrentDir, name);
    if (!name.isEmpty() && !QFileInfo::exists(file.FileName) && !IsFullPath(name) &&
        !context.ProgramFolder.isEmpty()) {
        const QString inProgramFolder = InFolder(context.ProgramFolder, name);
        if (QFileInfo::exists(inProgramFolder)) file.FileName = inProgramFolder;
    }
    // An empty name, from a lone @, needs its own test: joined to the current folder it would name
    // that folder, which exists.
    if (name.isEmpty() || !QFileInfo::exists(file.FileName)) {
        file.Error = ERROR_FILE_NOT_FOUND;
        return file;
    }
    QByteArray bytes;
    file.Error = ReadWholeFile(file.FileName, bytes);
    if (IsNoError(file.Error)) file.Entries = OptionFileEntries(DecodeOptionText(bytes));
    return file;
}

// Entries take the place of their @ parameter, so an option after it still overrides one from the
// file. They are not expanded again: an option file cannot pull in another, and no endless loop
// can arise.
TCommandLineItems ExpandOptionFiles(const QStringList& params, const TCommandLineContext& context)
{
    TCommandLineItems result;
    for (const QString& param : params) {
        if (!param.startsWith(QLatin1Char('@'))) {
            result.Items << param;
            continue;
        }
        const TOptionFile file = ReadOptionFile(param.mid(1), context);
        if (IsError(file.Error)) result.Diagnostics.push_back(OptionFileDiagnostic(file));
        // A file that failed has no entries, so only its diagnostic remains.
        result.Items << file.Entries;
    }
    return result;
}

// Adds one item to options shared by the whole command line, so what earlier items set is still
// there and may be overwritten.
void ParseOption(const QString& param, TCommandLineOptions& options, const TCommandLineContext& context,
                 TCommandLineDiagnostics& diagnostics)
{
    if (param.isEmpty()) return;
    QString text;
    switch (ClassifyParam(param, &text)) {
    case TParamKind::pkArgument:
        // The tasks are kept as one comma-separated text, which CommandLineTasks takes apart
        // again.
        if (!options.CmdTasks.isEmpty()) options.CmdTasks += QLatin1Char(',');
        options.CmdTasks += ListToCommaText({param});
        return;
    case TParamKind::pkEmptyOption: {
        TCommandLineDiagnostic diag;
        diag.Kind = TCmdDiagKind::cdEmptyOption;
        // What follows the colon stays out of the message, as for unknown options.
        diag.Subject = param.left(param.indexOf(QLatin1Char(':')));
        diag.Message = SafeFormat(Tr("Option without a name \"%s\""), diag.Subject);
        diagnostics.push_back(std::move(diag));
        return;
    }
    case TParamKind::pkOption:
        break;
    }
    TOptionReader(text, options, context, diagnostics).Apply();
}

TParsedCommandLine ParseCommandLineItems(const TCommandLineItems& items, const TCommandLineContext& context)
{
    TParsedCommandLine parsed;
    // Option file problems therefore come before those of the options, wherever the file stood on
    // the command line.
    parsed.Diagnostics = items.Diagnostics;
    for (const QString& item : items.Items) ParseOption(item, parsed.Options, context, parsed.Diagnostics);
    return parsed;
}

TParsedCommandLine ParseCommandLine(const QStringList& params, const TCommandLineContext& context)
{
    return ParseCommandLineItems(ExpandOptionFiles(params, context), context);
}

TParsedCommandLine ParseCommandLine(const QStringList& params)
{
    return ParseCommandLine(params, CurrentCommandLineContext());
}

// Each read takes one token off rest until nothing is left. A comma inside double quotes does not
// separate, and empty tokens are skipped, so "a,,b" gives two tasks.
QStringList CommandLineTasks(const QString& cmdTasks)
{
    QStringList tasks;
    QString rest = cmdTasks;
    while (!rest.isEmpty()) {
        const QString task = ReadNextQuotedToken(rest, QLatin1Char(','), QLatin1Char('"'));
        if (!task.isEmpty()) tasks << task;
    }
    return tasks;
}

// Takes year, month and day as yyyymmdd from the front of text. Up to eight characters are removed
// even on failure; what remains is for the caller, who finds the separator of a span there.
bool ParseDate8(QString& text, TDateTime& date)
{
    const QString head = text.left(8);
    text.remove(0, head.size());
    if (head.size() < 8 || SkipDigits(head, 1) != 0) return false;
    return TryEncodeDate(head.left(4).toInt(), head.mid(4, 2).toInt(), head.mid(6, 2).toInt(), date);
}

// Seconds, or minutes with M; R draws at random from 1 up to that number, in either letter case
// and order. "90" gives 90, "5M" 300, "5MR" something from 1 to 300. An unknown unit clears
// understood but keeps the number: "10x" still gives 10.
int32_t ParseDelay(const QString& text, const std::function<int32_t(int32_t)>& randomUpTo, bool* understood)
{
    bool ok = true;
    const qsizetype unitPos = SkipDigits(text, 1);  // 1-based, 0: digits only
    const QString digits = unitPos == 0 ? text : text.left(unitPos - 1);
    int64_t n = 0;
    // No digits at all count as 0 and are no error here. The limit also keeps the multiplication
    // by 60 well inside 64 bits.
    if (!digits.isEmpty() && (!TryStrToInt64(digits, n) || n > std::numeric_limits<int32_t>::max())) {
        n = 0;
        ok = false;
    }
    if (unitPos != 0) {
        const QString rest = text.mid(unitPos - 1);
        const QString unit = rest.left(2).toUpper();
        if (rest.size() > 2 || RemoveChars(unit, {QLatin1Char('M'), QLatin1Char('R')}).size() != 0) ok = false;
        if (unit.contains(QLatin1Char('M'))) n *= 60;
        // Checked again after the multiplication: 35791394M is 2147483640 and fits, 35791395M is
        // 2147483700 and becomes 0, not understood.
        if (n > std::numeric_limits<int32_t>::max()) {
            n = 0;
            ok = false;
        }
        if (unit.contains(QLatin1Char('R'))) {
            const auto upTo = static_cast<int32_t>(n);
            // A range from 1 to 0 would be empty, so a bare "R" gives 1; without a random source
            // the upper limit itself is used.
            n = upTo <= 0 ? 1 : (randomUpTo ? randomUpTo(upTo) : upTo);
        }
    }
    if (understood) *understood = ok;
    return static_cast<int32_t>(n);
}

// An optional C or B picks the time stamp reference, then a digit starts one date or a span, and
// any other character is a command with its value behind it. "CD7" gives trCreate, tmLastDays and
// 7 days.
TTimePeriod ParseTimePeriod(const QString& text, TDateTime today)
{
    TTimePeriod tp;
    // Fields that the text does not set keep these values, also with tmError: the span from
    // yesterday to today, and a DayTime of a quarter day, 6 hours.
    tp.Mode = tmOff;
    tp.TmRef = trModify;
    tp.Days = 1;
    tp.DayTime = 0.25;
    tp.Dat1 = today - 1;
    tp.Dat2 = today;
    if (text.isEmpty()) return tp;

    QString s = text;
    auto upper = [](QChar c) { return c >= QLatin1Char('a') && c <= QLatin1Char('z') ? c.toUpper() : c; };
    QChar c = upper(s.front());
    if (c == QLatin1Char('C') || c == QLatin1Char('B')) {
        tp.TmRef = c == QLatin1Char('C') ? trCreate : trBoth;
        // A lone prefix is an error, and returning here keeps front from being called on an empty
        // string.
        if (s.size() == 1) {
            tp.Mode = tmError;
            return tp;
        }
        s.remove(0, 1);
        c = upper(s.front());
    }

    if (IsDigitChar(c)) {
        if (!ParseDate8(s, tp.Dat1)) {
            tp.Mode = tmError;
        } else if (s.isEmpty()) {
            // A single date is a span of that one day.
            tp.Dat2 = tp.Dat1;
            tp.Mode = tmSpan;
        } else {
            // Whatever single character stands here is dropped unchecked.
            s.remove(0, 1);  // the separator
            tp.Mode = ParseDate8(s, tp.Dat2) ? tmSpan : tmError;
        }
        return tp;
    }

    s.remove(0, 1);
    switch (c.unicode()) {
    case '+': tp.Mode = ParseDate8(s, tp.Dat1) ? tmNewer : tmError; break;
    case '-': tp.Mode = ParseDate8(s, tp.Dat2) ? tmOlder : tmError; break;
    case 'D':
    case 'O': {
        int32_t days = 0;
        // Zero is allowed, a negative or missing number is not: "D" alone gives tmError and leaves
        // Days at 1.
        const bool ok = TryStrToInt(s, days) && days >= 0;
        if (ok) tp.Days = days;
        tp.Mode = !ok ? tmError : c == QLatin1Char('D') ? tmLastDays : tmPrevDays;
        break;
    }
    case 'T': tp.Mode = ParseDate8(s, tp.Dat1) ? tmToday : tmError; break;
    case 'U': tp.Mode = tmUpdate; break;
    // An unknown letter is not an error but selects tmPrompt, so TimePeriod reports nothing for
    // it.
    default: tp.Mode = tmPrompt; break;
    }
    return tp;
}

}  // namespace corvasta
