#include "run/log_service.h"

#include "engine/copy_error_msg.h"
#include "foundation/date_format.h"
#include "foundation/display_texts.h"
#include "foundation/log_names.h"
#include "foundation/long_path.h"
#include "foundation/path_names.h"
#include "foundation/program_identity.h"
#include "foundation/program_vocabulary.h"
#include "foundation/safe_format.h"
#include "foundation/settings_folder.h"
#include "foundation/side_failures.h"
#include "foundation/string_utils.h"
#include "foundation/system_errors.h"
#include "foundation/system_info.h"
#include "foundation/system_services.h"
#include "platform/file_locks.h"
#include "platform/posix_file.h"
#include "platform/translation.h"

#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <utility>

namespace corvasta {

namespace {

const QString LineEnd = QStringLiteral("\r\n");

// A text as one line of the log: a control character a file name may carry
// (a line break among them) would start a forged line, so each is written
// as an escape (\n, \r, else \xHH). The pair CR LF, the line break of the
// program's own multi-line messages, and tabs are kept.
QString LogLineText(const QString& s)
{
    const auto control = [](QChar c) { return (c.unicode() < 0x20 && c != QLatin1Char('\t')) || c.unicode() == 0x7F; };
    if (std::none_of(s.cbegin(), s.cend(), control)) return s;
    QString out;
    out.reserve(s.size() + 8);
    const qsizetype n = s.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = s.at(i);
        if (!control(c)) {
            out += c;
        } else if (c == QLatin1Char('\r') && i + 1 < n && s.at(i + 1) == QLatin1Char('\n')) {
            out += QLatin1String("\r\n");
            ++i;
        } else if (c == QLatin1Char('\n')) {
            out += QLatin1String("\\n");
        } else if (c == QLatin1Char('\r')) {
            out += QLatin1String("\\r");
        } else {
            out += QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'));
        }
    }
    return out;
}

const QString ErrorMarker = QStringLiteral("   *** ");
const QString DetailMarker = QStringLiteral("      => ");
const QString ErrorLogName = QStringLiteral("QxErrors.log");
constexpr int MaxSummaryLines = 100;
constexpr int ErrorLogAttempts = 2;
constexpr int ErrorLogPause = 2000;  // ms

// Whether a message of level msgMode goes into a log of mode logMode: the
// log's level reaches the message's, or a short log with the warning bit
// takes a warning.
bool LevelPasses(int logMode, int msgMode)
{
    const int level = logMode & lmLevelMask;
    if (level == 0) return false;
    if (level >= (msgMode & lmLevelMask)) return true;
    return level == 1 && (logMode & lmWarnings) && (msgMode & lmWarnings);
}

// A file opened for appending, with errors of single writes swallowed: the
// operation is never stopped by its log.
class TAppendFile {
public:
    TAppendFile() = default;
    ~TAppendFile() { Close(); }
    TAppendFile(const TAppendFile&) = delete;
    TAppendFile& operator=(const TAppendFile&) = delete;

    bool IsOpen() const { return fd_ >= 0; }

    // Opens an existing file for appending. With lock, the file is held
    // against other writers for as long as it is open; ERROR_LOCK_VIOLATION
    // when another holder has it.
    SysError Open(const QString& fileName, bool lock)
    {
        Close();
        int fd = -1;
        SysError err = PosixOpenFile(fileName, 1, fd);
        if (err == ERROR_SUCCESS && lock) err = PosixTryWriteLock(fd);
        if (err == ERROR_SUCCESS) err = PosixSetAppend(fd);
        if (err != ERROR_SUCCESS) {
            if (fd >= 0) PosixClose(fd);
            return err;
        }
        fd_ = fd;
        return ERROR_SUCCESS;
    }

    // Creates a new file that must not exist yet, with the UTF-8 byte-order
    // mark, and keeps it open for appending. Rights 0: the default ones.
    SysError CreateNew(const QString& fileName, uint32_t rights)
    {
        Close();
        int fd = -1;
        if (const SysError err = PosixCreateFile(fileName, true, rights, fd)) return err;
        static const char bom[] = {'\xEF', '\xBB', '\xBF'};
        int64_t done = 0;
        SysError err = PosixWriteFully(fd, bom, sizeof bom, done);
        if (err == ERROR_SUCCESS) err = PosixSetAppend(fd);
        if (err != ERROR_SUCCESS) {
            PosixClose(fd);
            PosixUnlink(fileName);
            return err;
        }
        fd_ = fd;
        return ERROR_SUCCESS;
    }

    void WriteLine(const QString& line)
    {
        if (fd_ < 0) return;
        const QByteArray bytes = (line + LineEnd).toUtf8();
        int64_t done = 0;
        PosixWriteFully(fd_, bytes.constData(), bytes.size(), done);
    }

    void Sync()
    {
        if (fd_ >= 0) PosixSyncData(fd_);
    }

    void Close()
    {
        if (fd_ < 0) return;
        PosixClose(fd_);
        fd_ = -1;
    }

private:
    int fd_ = -1;
};

// Creates a missing file with the byte-order mark; 0 or the error. A file
// another process creates at the same moment is never emptied.
SysError CreateUtf8FileIfMissing(const QString& fileName)
{
    if (XlFileExists(fileName)) return ERROR_SUCCESS;
    TAppendFile file;
    const SysError err = file.CreateNew(fileName, 0);
    return err == ERROR_FILE_EXISTS || err == ERROR_ALREADY_EXISTS ? ERROR_SUCCESS : err;
}

// "  14:03:07.125: " and the message without up to four leading blanks.
QString WithTimePrefix(const QString& msg, TDateTime now)
{
    int hour = 0, minute = 0, second = 0, msec = 0;
    DecodeTime(now, hour, minute, second, msec);
    qsizetype blanks = 0;
    while (blanks < 4 && blanks < msg.size() && msg.at(blanks) == QLatin1Char(' ')) ++blanks;
    return QString::asprintf("  %02d:%02d:%02d.%03d: ", hour, minute, second, msec) + msg.mid(blanks);
}

QString TwoHexDigits(int value)
{
    return QString::number(value & 0xFF, 16).toUpper().rightJustified(2, QLatin1Char('0'));
}

// The header line InitLog writes: the program's name (with its bitness;
// empty where no name was set), its version in parentheses, the log mode in
// brackets and the action: "<name> (<text> 1.2[.3...]) [XX] - <action>".
// Matched by hand: a regular expression would load and compile the pattern
// engine in every backup that appends to its log, for one look at a line.
bool IsHeaderLine(const QByteArray& line)
{
    const auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
    const auto isUpperHex = [&](char c) { return isDigit(c) || (c >= 'A' && c <= 'F'); };
    const auto isBlank = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
    for (qsizetype open = line.indexOf(" ("); open >= 0; open = line.indexOf(" (", open + 1)) {
        qsizetype close = open + 2;
        while (close < line.size() && line[close] != '(' && line[close] != ')') ++close;
        if (close >= line.size() || line[close] != ')') continue;
        // The text in the parentheses ends in a version: digits, then one
        // or more groups of a dot and digits.
        qsizetype at = close;
        int groups = 0;
        while (true) {
            const qsizetype digitsEnd = at;
            while (at > open + 2 && isDigit(line[at - 1])) --at;
            if (at == digitsEnd) break;
            ++groups;
            if (at > open + 2 && line[at - 1] == '.') {
                --at;
                continue;
            }
            break;
        }
        if (groups < 2) continue;
        const qsizetype tail = close + 1;  // " [XX] - " and a character
        if (line.size() < tail + 9 || line.mid(tail, 2) != " [" || !isUpperHex(line[tail + 2]) ||
            !isUpperHex(line[tail + 3]) || line.mid(tail + 4, 4) != "] - " || isBlank(line[tail + 8]))
            continue;
        return true;
    }
    return false;
}

}  // namespace

bool IsProgramLogFile(const QString& fileName)
{
    TPosixStat st;
    if (PosixStat(fileName, true, st) != ERROR_SUCCESS) return !XlFileExists(fileName, false);
    // A device, a pipe or a folder is never a log (reading a pipe would
    // wait for a writer).
    if (!st.IsRegular()) return false;
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) return false;
    QByteArray head = file.read(LogHeadBytes);
    if (head.startsWith("\xEF\xBB\xBF")) head.remove(0, 3);
    if (head.trimmed().isEmpty()) return true;
    return HasProgramLogHeader(head);
}

bool HasProgramLogHeader(const QByteArray& head)
{
    // A run's first lines may be a continuation note or task warnings; its
    // header follows them.
    for (const QByteArray& line : head.split('\n'))
        if (IsHeaderLine(line)) return true;
    return false;
}

QString RefusedLogText(const QString& refused, const QString& used)
{
    const QString why = SafeFormat(Tr("\"%s\" is not a log file of this program: it is left as it is"), refused);
    if (used.isEmpty()) return why;
    return why + QStringLiteral(", ") + SafeFormat(Tr("the log is written to \"%s\""), used);
}

// --- Printing ------------------------------------------------------------------

namespace {

TLogPrinter& ProgramLogPrinter()
{
    static TLogPrinter printer;
    return printer;
}

}  // namespace

void SetLogPrinter(TLogPrinter printer)
{
    ProgramLogPrinter() = std::move(printer);
}

bool PrintLogWithProgramPrinter(const QString& fileName)
{
    QString error;
    if (!ProgramLogPrinter())
        error = Tr("printing needs the program's windows, which cannot be shown without a display");
    else if (ProgramLogPrinter()(fileName, error))
        return true;
    const QString text = SafeFormat(Tr("The log \"%s\" is not printed: %s"), fileName, error);
    std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
    std::fflush(stderr);
    NoteSideFailure();
    return false;
}

// --- Environment ---------------------------------------------------------------

TLogEnvironment TLogEnvironment::FromProgramSettings()
{
    TLogEnvironment env;
    env.TakeProgramSettings();
    return env;
}

void TLogEnvironment::TakeProgramSettings()
{
    LogDir = GetLogDir();
    TempDir = AddPathDelimiter(!WorkTempDir.isEmpty() ? WorkTempDir : ProgramTempDir);
    if (TempDir.isEmpty()) TempDir = GetTempDir();
    DefaultLogName = DefaultLogFile();
    LogSize = ProgramSettings.LogSettings.LogSize;
    DecimalSizes = ProgramSettings.LogSettings.DecimalSizes;
    MailLogPrefix = ProgramSettings.LogSettings.MailLogPrefix;
}

// --- Service -------------------------------------------------------------------

struct TLogService::Impl {
    TLogEnvironment env;
    QStringList Failures;
    // The same lines for the record of a failed run in the error log, which
    // the progress window's taking of Failures does not empty.
    QStringList RunFailures;
    bool InFailure = false;

    void NoteFailure(const QString& line)
    {
        const QString text = line.trimmed();
        // The summary repeats the numbered errors told already.
        if (text == QStringLiteral("*** ") + Tr("Summary of errors:")) {
            InFailure = false;
            return;
        }
        if (text.startsWith(QLatin1String("***"))) {
            Failures << text;
            RunFailures << text;
            InFailure = true;
        } else if (InFailure && text.startsWith(QLatin1String("=>")) &&
                   !text.mid(2).trimmed().startsWith(Tr("Status: "))) {
            // A source's closing status line is no cause of the error above it.
            Failures << QStringLiteral("  ") + text;
            RunFailures << QStringLiteral("  ") + text;
        } else {
            InFailure = false;
        }
    }
    int ActMode = 0;
    int TempMode = 0;
    QString EndStatusText;
    TRunKind RunKind = TRunKind::rkBackup;
    bool TempProt = false;
    bool ErrorSummary = false;
    std::unique_ptr<QStringList> LogErrorList;
    TAppendFile fProt;
    TAppendFile fMail;

    TDateTime Now() const { return env.Now ? env.Now() : corvasta::Now(); }
    void Pause(int ms) const
    {
        if (env.Sleep)
            env.Sleep(ms);
        else
            QThread::msleep(static_cast<unsigned long>(ms));
    }
    int ExitStatusNow() const { return env.ExitStatus ? env.ExitStatus() : corvasta::ExitStatus; }
    void ReportEvent(uint32_t id) const
    {
        if (env.ReportEvent)
            env.ReportEvent(id);
        else
            WriteEventLog(QString::fromLatin1(EventSource), EVENTLOG_ERROR_TYPE, EventCategory, id, {});
    }
    int64_t MaxLogBytes() const
    {
        return static_cast<int64_t>(std::max(env.LogSize, 0)) * (env.DecimalSizes ? 1000 : 1024);
    }
    QString TempFolder() const
    {
        const QString dir = AddPathDelimiter(env.TempDir);
        if (!dir.isEmpty() && XlForceDirectories(dir)) return dir;
        return GetTempDir();
    }
};

TLogService::TLogService(TLogEnvironment env) : d(std::make_unique<Impl>())
{
    d->env = std::move(env);
}

TLogService::~TLogService() = default;

TLogEnvironment& TLogService::Environment()
{
    return d->env;
}

SysError TLogService::OpenLogFile(int APm, const QString& ALogName, bool MailLog)
{
    // Whatever an earlier operation left open is given up first.
    d->fProt.Close();
    d->fMail.Close();
    if (!TempLogName.isEmpty()) XlDeleteFileIfExists(TempLogName, false);

    int word;
    bool overwrite;
    if (CmdProtMode < 0) {
        word = APm;
        overwrite = (APm & lmOverwrite) != 0;
    } else {
        // The command line sets the level and the warning bit only.
        word = CmdProtMode % 10;
        overwrite = CmdProtMode > 10;
    }
    d->ActMode = word & 7;
    d->ErrorSummary = (word & lmErrorSummary) != 0;
    const bool withTemp = MailLog || (word & lmPrint);
    d->TempMode = withTemp ? std::max(d->ActMode, 1) : 0;

    SysError result = ERROR_SUCCESS;
    RefusedLogName.clear();
    if (d->ActMode > 0) {
        QString name;
        if (ALogName.isEmpty())
            name = d->env.DefaultLogName;
        else if (IsFullPath(ALogName))
            name = ALogName;
        else
            name = AddPathDelimiter(d->env.LogDir) + ALogName;
        LastLogFile = name;
        if (name.isEmpty()) {
            result = ERROR_INVALID_NAME;
        } else {
            // A log held by another writer is never waited for: the next
            // free "-n" name is taken instead.
            const auto usable = [](const QString& base) {
                XlForceDirectories(ExtractFileDir(base));
                QString candidate = base;
                for (int n = 1; XlFileExists(candidate) && PosixWriteLockHeld(candidate); ++n)
                    candidate = AddNameSuffixExt(base, QStringLiteral("-%1").arg(n), QStringLiteral("log"));
                return candidate;
            };
            QString candidate = usable(name);
            // The task's name may point at any file: only a log of ours is
            // appended to, emptied or moved aside; anything else stays as it
            // is and the default log takes the lines.
            if (!ALogName.isEmpty() && !IsProgramLogFile(candidate)) {
                RefusedLogName = candidate;
                candidate = d->env.DefaultLogName.isEmpty() ? QString() : usable(d->env.DefaultLogName);
            }
            LastLogFile = candidate;
            if (candidate.isEmpty() || !IsProgramLogFile(candidate)) result = ERROR_ACCESS_DENIED;

            QString movedTo;
            const int64_t size = result == ERROR_SUCCESS ? XlFileSize(candidate) : 0;
            if (size > 0 && size > d->MaxLogBytes()) {
                const QString dated =
                    AddNameSuffix(candidate, QLatin1Char(' ') + FormatDateTime(QStringLiteral("yyyy-mm-dd"), d->Now()));
                // A dated file of today already there: this one keeps growing.
                if (XlMoveFile(candidate, dated) == ERROR_SUCCESS) movedTo = dated;
            }
            if (result == ERROR_SUCCESS && overwrite) XlDeleteFileIfExists(candidate, false);

            if (result == ERROR_SUCCESS) result = CreateUtf8FileIfMissing(candidate);
            if (result == ERROR_SUCCESS) result = d->fProt.Open(candidate, true);
            if (result == ERROR_SUCCESS && !movedTo.isEmpty()) {
                d->fProt.WriteLine(SafeFormat(Tr("Continuation of \"%s\""), movedTo));
                d->fProt.WriteLine(QString());
            }
        }
        if (result != ERROR_SUCCESS) {
            d->fProt.Close();
            d->ActMode = 0;
        }
    }

    d->TempProt = false;
    TempLogName.clear();
    LogHeader.clear();

    if (result == ERROR_SUCCESS && withTemp) {
        const QString base = d->TempFolder() + d->env.MailLogPrefix +
                             FormatDateTime(QStringLiteral(" yy-mm-dd hh-nn-ss"), d->Now());
        // Two operations started in the same second (parallel runs share
        // the temp folder) must not write into one file.
        QString tempName = base + QStringLiteral(".log");
        result = d->fMail.CreateNew(tempName, 0600);
        for (int n = 1; (result == ERROR_FILE_EXISTS || result == ERROR_ALREADY_EXISTS) && n < 1000; ++n) {
            tempName = base + QStringLiteral("-%1.log").arg(n);
            result = d->fMail.CreateNew(tempName, 0600);
        }
        if (result == ERROR_SUCCESS) {
            TempLogName = tempName;
            d->TempProt = true;
        }
    }

    d->LogErrorList = std::make_unique<QStringList>();
    return result;
}

void TLogService::CheckLogError(SysError ErrorCode, bool Prompt)
{
    if (!RefusedLogName.isEmpty()) {
        const QString text = RefusedLogText(RefusedLogName, d->ActMode > 0 ? LastLogFile : QString());
        if (Prompt && d->env.ShowError)
            d->env.ShowError(text);
        else
            std::fprintf(stderr, "%s\n", text.toUtf8().constData());
    }
    if (static_cast<int32_t>(ErrorCode) <= 0) return;
    if (Prompt && d->env.ShowError) {
        d->env.ShowError(Tr("Error opening log file!") + LineEnd + SystemErrorMessage(ErrorCode) + LineEnd +
                         LastLogFile);
        return;
    }
    // Unattended (or nobody to show a box): the error output and the system
    // log, so that a run whose log is lost still says so.
    const QString text = Tr("Error opening log file!") + QLatin1Char(' ') + SystemErrorMessage(ErrorCode) +
                         QLatin1Char(' ') + LastLogFile;
    std::fprintf(stderr, "%s\n", text.toUtf8().constData());
    d->ReportEvent(EventLogNotOpened);
}

void TLogService::InitLog(const QString& Action)
{
    LogTime = false;
    QString version = ProgramVersionInfo.Version;
    if (version.isEmpty()) version = QStringLiteral("0.0.0.0");
    // The version in as many parts as every window names it.
    LogHeader = ProgramNameText(false) + QStringLiteral(" (") +
                FormatVersionText(version, 3) + QStringLiteral(") [") + TwoHexDigits(d->ActMode) +
                QStringLiteral("]") + QStringLiteral(" - ") + Action;
    WriteToLog(lmShort, LogHeader);
    WriteToLog(lmLong, QStringLiteral("  ") + Tr("Operating system: ") + OsVersionText());
    if (!RefusedLogName.isEmpty()) WriteToLog(lmShort, ErrorMarker + RefusedLogText(RefusedLogName, LastLogFile));
}

void TLogService::BeginLog(TDateTime dt, const QString& Desc)
{
    LogBegin = QStringLiteral("  ==> ") + Tr("Start: ") + DateToStr(dt) + QLatin1Char(' ') + TimeToStr(dt) +
               QStringLiteral(" - ") + Desc;
    WriteToLog(lmShort, LogBegin);
}

void TLogService::WriteToLog(int Mode, const QString& AMsg)
{
    d->NoteFailure(AMsg);
    const bool toLog = LevelPasses(d->ActMode, Mode) && d->fProt.IsOpen();
    const bool toTemp = d->TempProt && LevelPasses(d->TempMode, Mode);
    if (!toLog && !toTemp) return;
    const bool timed = (d->ActMode & lmLevelMask) == 3 && LogTime && !AMsg.isEmpty();
    const QString text = LogLineText(AMsg);
    const QString line = timed ? WithTimePrefix(text, d->Now()) : text;
    // Lines go to the system as they are written, so nothing waits in a
    // buffer of ours: "flushed after every line" holds at every level.
    if (toLog) d->fProt.WriteLine(line);
    if (toTemp) d->fMail.WriteLine(line);
}

bool TLogService::Takes(int Mode) const
{
    return (LevelPasses(d->ActMode, Mode) && d->fProt.IsOpen()) || (d->TempProt && LevelPasses(d->TempMode, Mode));
}

void TLogService::WriteRoutineLine(int Mode, const std::function<QString()>& make)
{
    if (Takes(Mode)) {
        WriteToLog(Mode, make());
        return;
    }
    // As the line would have: it ends the causes listed under an error.
    d->InFailure = false;
}

void TLogService::WriteErrorToLog(int Mode, const QString& GMsg, const QString& AMsg, const QString& EMsg1,
                                  const QString& EMsg2)
{
    const int level = d->ActMode & lmLevelMask;
    QString line;
    QStringList causes;
    for (const QString& cause : {EMsg1, EMsg2})
        if (!cause.isEmpty()) causes << cause;
    const QString because =
        causes.isEmpty() ? QString() : QStringLiteral(" (") + causes.join(QStringLiteral("; ")) + QLatin1Char(')');
    if (level > 1 && level >= Mode && d->ErrorSummary && d->LogErrorList) {
        const qsizetype n = d->LogErrorList->size() + 1;
        QString entry = QStringLiteral("(%1)").arg(n);
        if (!GMsg.isEmpty()) entry += QLatin1Char(' ') + GMsg;
        entry += QStringLiteral(": ") + AMsg;
        // The summary stands apart from the detail lines: its entry says
        // why the file failed, too.
        d->LogErrorList->append(entry + because);
        line = ErrorMarker + entry;
    } else {
        line = ErrorMarker + AMsg;
    }
    // A short log has no detail lines: the cause goes on the error line,
    // which would otherwise name the file but not why it failed.
    if (level <= 1) line += because;
    WriteToLog(Mode, line);
    if (level > 1) {
        if (!EMsg1.isEmpty()) WriteToLog(Mode, DetailMarker + EMsg1);
        if (!EMsg2.isEmpty()) WriteToLog(Mode, DetailMarker + EMsg2);
    }
}

void TLogService::WriteErrorToLog(int Mode, const QString& GMsg, const QString& AMsg, SysError ErrCode)
{
    WriteErrorToLog(Mode, GMsg, AMsg, ErrCode != ERROR_SUCCESS ? FormatSysError(ErrCode) : QString(), QString());
}

// One left over is "1 more error", not "1 more errors".
static QString MoreErrorsText(unsigned count)
{
    return FormatCountText(QString(), Tr("1 more error"), Tr("%u more errors"), count, true);
}

void TLogService::WriteErrorSummary()
{
    LogTime = false;
    if (!d->LogErrorList || !d->ErrorSummary || d->LogErrorList->isEmpty()) return;
    const QStringList& list = *d->LogErrorList;
    WriteToLog(lmLong, QStringLiteral("  *** ") + Tr("Summary of errors:"));
    const qsizetype shown = std::min<qsizetype>(list.size(), MaxSummaryLines);
    for (qsizetype i = 0; i < shown; ++i) WriteToLog(lmLong, DetailMarker + list.at(i));
    if (list.size() > MaxSummaryLines)
        WriteToLog(lmLong, DetailMarker + MoreErrorsText(static_cast<unsigned>(list.size() - MaxSummaryLines)));
}

void TLogService::CloseTempLog()
{
    d->fMail.Close();
    d->TempProt = false;
}

void TLogService::SetEndStatusText(const QString& Text)
{
    d->EndStatusText = Text;
}

bool TLogService::HasEndStatusText() const
{
    return !d->EndStatusText.isEmpty();
}

void TLogService::SetRunKind(TRunKind Kind)
{
    d->RunKind = Kind;
}

void TLogService::CloseLogFile(bool ErrorLog)
{
    if (ErrorLog && d->ExitStatusNow() != 0 && !d->env.IsPortable) {
        const QString dir = AddPathDelimiter(d->env.LogDir);
        const QString errorLog = dir + ErrorLogName;
        if (!dir.isEmpty()) XlForceDirectories(dir);
        if (!dir.isEmpty() && CreateUtf8FileIfMissing(errorLog) == ERROR_SUCCESS) {
            TAppendFile file;
            for (int attempt = 1; attempt <= ErrorLogAttempts; ++attempt) {
                if (file.Open(errorLog, true) == ERROR_SUCCESS) break;
                if (attempt < ErrorLogAttempts) d->Pause(ErrorLogPause);
            }
            if (file.IsOpen()) {
                file.WriteLine(LogHeader);
                file.WriteLine(LogBegin);
                QString status =
                    d->EndStatusText.isEmpty() ? RunErrorText(d->ExitStatusNow(), d->RunKind) : d->EndStatusText;
                file.WriteLine(ErrorMarker + status);
                if (status.endsWith(QLatin1Char('!'))) status.chop(1);
                // A count of errors alone leaves the person searching the
                // task's log: each failure follows with its file and cause.
                for (const QString& row : FailureRecordRows(d->RunFailures, MaxSummaryLines))
                    if (row != status && !row.startsWith(status + QStringLiteral(" (")))
                        file.WriteLine(DetailMarker + row);
                file.WriteLine(QString());
                file.Close();
            }
        }
    }
    // The next run of the same service gives its own.
    d->EndStatusText.clear();
    d->RunFailures.clear();

    if (d->ActMode > 0) {
        d->fProt.WriteLine(QString());
        d->fProt.Close();
    }
    d->fProt.Close();
    d->fMail.Close();
    d->TempProt = false;
    d->ActMode = 0;
    d->TempMode = 0;

    if ((TaskProtMode & lmPrint) && !TempLogName.isEmpty()) {
        if (d->env.PrintFile)
            d->env.PrintFile(TempLogName);
        else
            PrintLogWithProgramPrinter(TempLogName);
    }
    if (!TempLogName.isEmpty()) {
        XlDeleteFileIfExists(TempLogName, false);
        TempLogName.clear();
    }
    d->LogErrorList.reset();
}

void TLogService::FlushLogFile(int Mode)
{
    if ((d->ActMode & lmLevelMask) >= Mode) d->fProt.Sync();
}

void TLogService::ReleaseLogFile(int Mode)
{
    if ((d->ActMode & lmLevelMask) >= Mode) d->fProt.Close();
}

void TLogService::ReopenLogFile(int Mode)
{
    if ((d->ActMode & lmLevelMask) < Mode || d->fProt.IsOpen() || LastLogFile.isEmpty()) return;
    // The program run in between may have removed or renamed the log: it
    // is begun again rather than losing the rest of the operation's lines.
    if (CreateUtf8FileIfMissing(LastLogFile) != ERROR_SUCCESS) return;
    // A program that still holds the log does not cost us our lines: they
    // are appended without our hold on it.
    if (d->fProt.Open(LastLogFile, true) == ERROR_LOCK_VIOLATION) d->fProt.Open(LastLogFile, false);
}

int TLogService::CurrentLogMode() const
{
    return d->ActMode & lmLevelMask;
}

int TLogService::ErrorCount() const
{
    return d->LogErrorList ? static_cast<int>(d->LogErrorList->size()) : 0;
}

QStringList FailureRecordRows(const QStringList& LogLines, int MaxRows,
                              const std::function<QString(const QString&)>& Heading)
{
    QStringList rows;
    QSet<QString> seen;
    // What lies past the limit, counted as the run's status counts it:
    // files not found apart from errors.
    unsigned errorsBeyond = 0;
    unsigned notFoundBeyond = 0;
    QString error;
    bool notFound = false;
    QStringList causes;
    const auto close = [&] {
        if (error.isEmpty()) return;
        // The detail names the reference not found: the mark would say it
        // a second time.
        if (notFound && !causes.isEmpty()) error = error.chopped(NotFoundMark.size());
        if (Heading) error = Heading(error);
        const QString row =
            causes.isEmpty() ? error : error + QStringLiteral(" (") + causes.join(QStringLiteral("; ")) + QLatin1Char(')');
        // A file that failed the same way twice, or is told at more than one
        // level of detail, is one row: the person is after the files and
        // their causes, not the number of attempts.
        if (!seen.contains(row)) {
            seen.insert(row);
            if (rows.size() < MaxRows) rows << row;
            else ++(notFound ? notFoundBeyond : errorsBeyond);
        }
        error.clear();
        causes.clear();
    };
    for (const QString& line : LogLines) {
        const QString text = line.trimmed();
        if (text.startsWith(QLatin1String("***"))) {
            close();
            error = text.mid(3).trimmed();
            // Told by the line as the log wrote it: a heading may word the
            // mark for the reader, once the details are known.
            notFound = error.endsWith(NotFoundMark);
        } else if (text.startsWith(QLatin1String("=>")) && !error.isEmpty()) {
            const QString cause = text.mid(2).trimmed();
            if (!cause.isEmpty()) causes << cause;
        }
    }
    close();
    if (errorsBeyond > 0) rows << MoreErrorsText(errorsBeyond);
    if (notFoundBeyond > 0)
        rows << FormatCountText(QString(), Tr("1 more file not found"), Tr("%u more files not found"), notFoundBeyond,
                                true);
    return rows;
}

QStringList TLogService::TakeFailureLines()
{
    d->InFailure = false;
    return std::exchange(d->Failures, QStringList());
}

QString ShowProtMode(int AMode)
{
    const int level = AMode & lmLevelMask;
    if (level == 0) return Tr("Off");
    static const char* const names[] = {nullptr, N_("Short"), N_("Long"), N_("Verbose")};
    QString text = Tr(names[level]);
    QString letters;
    if (level == 1 && (AMode & lmWarnings)) letters += QLatin1Char('W');
    if (AMode & lmErrorSummary) letters += QLatin1Char('E');
    if (AMode & lmPrint) letters += QLatin1Char('P');
    if (!letters.isEmpty()) text += QStringLiteral(" (") + letters + QLatin1Char(')');
    return text;
}

}  // namespace corvasta
