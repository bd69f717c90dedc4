// A plain implementation of the log service for the run's tests, used only
// while the program's own one (run/log_service.cpp) is not part of the
// build: it writes every line the level lets through to the log file, with
// numbered error lines, so the tests can read what the run logged.
#if !__has_include("run/log_service.cpp")

#include "run/log_service.h"

#include "foundation/date_format.h"

#include <QFile>
#include <QTextStream>

namespace corvasta {

// State between OpenLogFile and CloseLogFile. An empty file name means closed, and a mode whose
// level bits are 0 lets no message through.
struct TLogService::Impl {
    TLogEnvironment env;
    QString file;
    int mode = 0;
    int errors = 0;
    QStringList summary;

    void Write(const QString& line)
    {
        if (file.isEmpty()) return;
        // Opened and closed again for each line, so a test can read the line as soon as the call
        // returns, while the log is still in use.
        QFile f(file);
        if (!f.open(QIODevice::Append)) return;
        f.write((line + QLatin1String("\r\n")).toUtf8());
    }
    bool Passes(int level) const
    {
        const int current = mode & lmLevelMask;
        if (current == 0) return false;
        // Warnings stand outside the order of levels: they pass from lmLong upwards, or at a lower
        // non-zero level if the lmWarnings bit is set.
        if (level == lmWarning) return current >= lmLong || (mode & lmWarnings);
        return level <= current;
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

SysError TLogService::OpenLogFile(int APm, const QString& ALogName, bool)
{
    // A CmdProtMode of 0 or more overrides the caller's mode, and a negative one leaves it in
    // force.
    d->mode = CmdProtMode >= 0 ? CmdProtMode : APm;
    d->file = ALogName.isEmpty() ? d->env.DefaultLogName : ALogName;
    // LogDir is joined without a separator, so it has to end in a slash.
    if (!d->file.startsWith(QLatin1Char('/'))) d->file = d->env.LogDir + d->file;
    d->errors = 0;
    d->summary.clear();
    LastLogFile = d->file;
    QFile f(d->file);
    // Append creates a missing file, so this tests whether the log can be written. On failure the
    // mode 0 mutes the later messages.
    if (!f.open(QIODevice::Append)) {
        d->mode = 0;
        return ERROR_ACCESS_DENIED;
    }
    return ERROR_SUCCESS;
}

void TLogService::CheckLogError(SysError, bool) {}

void TLogService::InitLog(const QString& Action)
{
    LogTime = false;
    LogHeader = QStringLiteral("Corvasta - ") + Action;
    WriteToLog(lmShort, LogHeader);
}

void TLogService::BeginLog(TDateTime dt, const QString& Desc)
{
    LogBegin = QStringLiteral("  ==> Start: ") + DateTimeToStr(dt) + QLatin1String(" - ") + Desc;
    WriteToLog(lmShort, LogBegin);
}

void TLogService::WriteToLog(int Mode, const QString& AMsg)
{
    if (d->Passes(Mode)) d->Write(AMsg);
}

void TLogService::WriteErrorToLog(int Mode, const QString& GMsg, const QString& AMsg, const QString& EMsg1,
                                  const QString& EMsg2)
{
    if (!d->Passes(Mode)) return;
    // Counted after the level check, so the numbers in the log run without gaps and ErrorCount
    // leaves out suppressed errors.
    ++d->errors;
    // Both texts go in with one arg() call, so a %1 inside a file name is not taken for a place
    // marker. A first error reads "(1) GMsg: AMsg".
    const QString line = QStringLiteral("   *** (%1) %2: %3").arg(d->errors).arg(GMsg, AMsg);
    d->summary << line;
    d->Write(line);
    if ((d->mode & lmLevelMask) >= lmLong) {
        if (!EMsg1.isEmpty()) d->Write(QLatin1String("      => ") + EMsg1);
        if (!EMsg2.isEmpty()) d->Write(QLatin1String("      => ") + EMsg2);
    }
}

void TLogService::WriteErrorToLog(int Mode, const QString& GMsg, const QString& AMsg, SysError ErrCode)
{
    // Code 0 becomes an empty text, for which no "=>" line is written.
    WriteErrorToLog(Mode, GMsg, AMsg, ErrCode ? QStringLiteral("System error: %1").arg(ErrCode) : QString());
}

void TLogService::WriteErrorSummary()
{
    LogTime = false;
}

void TLogService::CloseTempLog() {}

void TLogService::CloseLogFile(bool)
{
    // Goes past the level check, so a blank line ends the log even at mode 0. The error count
    // stays readable until the next OpenLogFile.
    d->Write(QString());
    d->mode = 0;
    d->file.clear();
}

void TLogService::FlushLogFile(int) {}
void TLogService::ReleaseLogFile(int) {}
void TLogService::ReopenLogFile(int) {}

int TLogService::CurrentLogMode() const
{
    return d->mode & lmLevelMask;
}

int TLogService::ErrorCount() const
{
    return d->errors;
}

QString ShowProtMode(int AMode)
{
    return QString::number(AMode);
}

}  // namespace corvasta

#endif
