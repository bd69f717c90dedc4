/*
 * Turns a restore, verify or cleanup task file into the texts a page shows for it. ToolTaskSummary
 * resolves the list entry to a file, opens it as an ini file and passes it to FillCleanup or
 * FillRestoreOrVerify, which put the source and info lines together from the small text helpers
 * above them. The day that a fallback date is counted from comes in as Today. A missing file and
 * an unreadable one end differently: the first leaves just the mode label, the second puts the
 * error text in Info.
 */
#include "app/tool_task_summary.h"

#include "app/tool_list_commands.h"
#include "engine/name_code.h"
#include "foundation/date_format.h"
#include "foundation/exceptions.h"
#include "foundation/log_names.h"
#include "foundation/safe_format.h"
#include "foundation/string_utils.h"
#include "foundation/unicode_ini_file.h"
#include "platform/translation.h"
#include "services/connection_params.h"
#include "task/task_file.h"

#include <QDate>
#include <QFileInfo>

#include <cmath>

namespace corvasta {

namespace {

const QString CrLf = QStringLiteral("\r\n");

// The stored day, or a year before Today when it cannot be read.
QString DateText(const TMemIniFile& ini, const QString& section, TDateTime today)
{
    const QString text = ini.ReadString(section, QStringLiteral("Date"), QString());
    TDateTime date = 0;
    // The second reading is tried only when the first fails. If both fail, a Today of 15 March
    // 2024 gives 15 March 2023.
    if (!TryStrToDate(text, date) && !TryReadStoredDate(text, date))
        date = DateTimeFromQDateTime(QDateTime(QDateTimeFromDateTime(today).date().addMonths(-12), QTime()));
    return DateToStr(std::floor(date));
}

QString CountText(const char* singular, const char* plural, int count)
{
    return FormatCountUnit(Tr(singular), Tr(plural), count, true);
}

QString Older(const QString& what)
{
    return SafeFormat(Tr("older than %s"), what);
}

QString NotOlder(const QString& what)
{
    return SafeFormat(Tr("not older than %s"), what);
}

QString AgeText(TTaskListKind kind, const TMemIniFile& ini, const QString& s, TDateTime today)
{
    // The same number means different things by kind: 3 is months for cleanup but days for restore
    // and verify, so the two switches must stay apart. A missing Mode reads as 2, which is weeks
    // for cleanup and a date for the others.
    const int mode = ini.ReadInteger(s, QStringLiteral("Mode"), 2);
    const int count = ini.ReadInteger(s, QStringLiteral("TimeCount"), 0);
    // A lambda, so that Date is read only in the modes that show a day.
    const auto date = [&] { return DateText(ini, s, today); };
    if (kind == tlCleanup) {
        switch (mode) {
        case 1: return Older(CountText("day", "days", count));
        case 2: return Older(CountText("week", "weeks", count));
        case 3: return Older(CountText("month", "months", count));
        case 4: return Older(CountText("year", "years", count));
        case 5: return Older(date());
        case 6: return SafeFormat(Tr("since %s"), date());
        default: return QString();
        }
    }
    switch (mode) {
    case 1: return Older(date());
    case 2: return SafeFormat(Tr("since %s"), date());
    case 3: return Older(CountText("day", "days", count));
    case 4: return NotOlder(CountText("day", "days", count));
    case 5: return Older(CountText("week", "weeks", count));
    case 6: return NotOlder(CountText("week", "weeks", count));
    case 7: return Older(CountText("month", "months", count));
    case 8: return NotOlder(CountText("month", "months", count));
    case 9: return Older(CountText("year", "years", count));
    case 10: return NotOlder(CountText("year", "years", count));
    // Only restore has a text for mode 11; verify gets an empty one, as for an unknown mode.
    case 11: return kind == tlRestore ? SafeFormat(Tr("from %s"), date()) : QString();
    default: return QString();
    }
}

// Empty without a filter; else the (not) matching text, " (RE)" for a
// regular expression.
QString FilterText(const TMemIniFile& ini, const QString& s)
{
    const int mode = ini.ReadInteger(s, QStringLiteral("FilterMode"), 0);
    if (mode <= 0) return QString();
    const QString filter = ini.ReadString(s, QStringLiteral("Filter"), QStringLiteral("*"));
    // Mode 1 asks for a match, any higher value for the opposite. FilterMode 2 with Filter "*.tmp"
    // and Regular set gives: not matching to "*.tmp" (RE).
    QString text = SafeFormat(mode == 1 ? Tr("matching to \"%s\"") : Tr("not matching to \"%s\""), filter);
    if (ini.ReadBool(s, QStringLiteral("Regular"), false)) text += QStringLiteral(" (RE)");
    return text;
}

// Where the backup is: the server's address for a task on a server.
QString SourceText(const TMemIniFile& ini, const QString& s, const QString& key)
{
    // The folder under Key is read only when FtpBackup is off; otherwise the address is built from
    // the "Ftp" settings.
    if (!ini.ReadBool(s, QStringLiteral("FtpBackup"), false)) return ini.ReadString(s, key, QString());
    TFtpParams ftp;
    ReadFtpParams(ini, QStringLiteral("Ftp"), ftp);
    return GetFtpUrl(ftp);
}

void FillRestoreOrVerify(TTaskListKind kind, const TMemIniFile& ini, TDateTime today, TToolSummary& r)
{
    const QString s = QLatin1String(ToolKindInfo(kind).Section);
    r.From = SourceText(ini, s, QStringLiteral("Source"));
    if (ini.ReadBool(s, QStringLiteral("Origin"), false)) r.To = Tr("Original source");
    else r.To = ini.ReadString(s, QStringLiteral("DestDir"), QString());
    // Needs From, set above: RestoreMode counts only when IsZipFile accepts the source. For any
    // other source the label speaks of separated files, whatever mode is stored.
    const int zipMode = IsZipFile(r.From) ? ini.ReadInteger(s, QStringLiteral("RestoreMode"), 0) : 0;
    const bool restore = kind == tlRestore;
    switch (zipMode) {
    case 1: r.ModeLabel = restore ? Tr("Restore from single zip archive:") : Tr("Verify single zip archive:"); break;
    case 2:
        r.ModeLabel =
            restore ? Tr("Restore from zip archives per directory:") : Tr("Verify zip archives per directory:");
        break;
    default:
        r.ModeLabel = restore ? Tr("Restore separated files from:") : Tr("Verify separated files from:");
        break;
    }
    r.Info = Tr("All files") + QLatin1Char(' ') + AgeText(kind, ini, s, today) + CrLf;
    const QString filter = FilterText(ini, s);
    if (!restore) {
        // A verify summary ends with the filter, without a line break; Overwrite is read for
        // restore alone.
        r.Info += filter;
        return;
    }
    if (!filter.isEmpty()) r.Info += filter + CrLf;
    // A missing Overwrite reads as 2, no files, while a stored value other than 1 or 2, such as 0,
    // is shown as all files.
    switch (ini.ReadInteger(s, QStringLiteral("Overwrite"), 2)) {
    case 1: r.Info += Tr("overwrite older files"); break;
    case 2: r.Info += Tr("overwrite no files"); break;
    default: r.Info += Tr("overwrite all files"); break;
    }
}

void FillCleanup(const TMemIniFile& ini, TDateTime today, TToolSummary& r)
{
    const QString s = QStringLiteral("Cleanup");
    r.From = SourceText(ini, s, QStringLiteral("Directory"));
    const int subject = ini.ReadInteger(s, QStringLiteral("Subject"), 0);
    const bool filtered = ini.ReadInteger(s, QStringLiteral("FilterMode"), 0) != 0;
    QString line;
    // The filtered wordings end in a space because FilterText follows directly: Subject 0,
    // FilterMode 1 and Filter "*.tmp" give: Only files matching to "*.tmp".
    switch (subject) {
    case 1: line = filtered ? Tr("Only root directories ") : Tr("All root directories"); break;
    case 2: line = filtered ? Tr("Only security backups ") : Tr("Security backups"); break;
    default: line = filtered ? Tr("Only files ") : Tr("All files"); break;
    }
    r.Info = line + FilterText(ini, s) + CrLf;
    const QString age = AgeText(tlCleanup, ini, s, today);
    // An unknown Mode gives no age text, and skipping it avoids a blank line.
    if (!age.isEmpty()) r.Info += age + CrLf;
    const int types = ini.ReadInteger(s, QStringLiteral("Types"), 0);
    // Type 1 lists the types taken; any other value but 0 lists those left out.
    if (types != 0)
        r.Info += (types == 1 ? Tr("only these file types") : Tr("all except these file types")) +
                  SafeFormat(QStringLiteral(": \"%s\""), ini.ReadString(s, QStringLiteral("TypeList"), QString()));
}

}  // namespace

TToolSummary ToolTaskSummary(TTaskListKind kind, const QString& entry, TDateTime today)
{
    TToolSummary r;
    // Set before the file is looked for, so that a restore or verify page has its label even
    // without a task; cleanup has none.
    r.ModeLabel = kind == tlVerify ? Tr("Verify separated files from:") : Tr("Restore separated files from:");
    if (kind == tlCleanup) r.ModeLabel.clear();
    const QString file = ToolTaskFileOfEntry(kind, entry);
    if (file.isEmpty() || !QFileInfo(file).isFile()) return r;
    try {
        const TMemIniFile ini(file);
        r.TaskFile = file;
        r.Name = QFileInfo(file).completeBaseName();
        if (kind == tlCleanup) FillCleanup(ini, today, r);
        else FillRestoreOrVerify(kind, ini, today, r);
        r.LogFile = GetTaskLogFile(QLatin1String(ToolKindInfo(kind).Section), file);
        r.Found = true;
    } catch (const Exception& e) {
        // An unreadable file is shown as such; nothing can start from it.
        r = TToolSummary{};
        // The reset above drops whatever was filled in before the exception, the mode label
        // included, so no half-read task is shown.
        r.Info = e.Message();
    }
    return r;
}

}  // namespace corvasta
