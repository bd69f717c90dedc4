/*
 * Builds what is shown about one backup task from its task file and the automatic slots, and
 * writes back its note and log settings. ReadTaskSummary is the main path: it expands the name,
 * fills the summary from the ini file and then adds the matching slots; TaskLogEditOf and
 * TaskButtonsOf work from that summary. Run times come from two sources, the slot and the task
 * file, and the later one decides what is told. Free space is measured on a detached thread, with
 * a shared counter marking outdated answers.
 */
#include "app/task_summary.h"

#include "app/menu_commands.h"
#include "foundation/date_format.h"
#include "foundation/display_texts.h"
#include "foundation/exceptions.h"
#include "foundation/log_names.h"
#include "foundation/path_names.h"
#include "foundation/safe_format.h"
#include "foundation/settings_folder.h"
#include "foundation/string_utils.h"
#include "foundation/unicode_ini_file.h"
#include "platform/translation.h"
#include "platform/volume_info.h"
#include "run/log_service.h"
#include "services/connection_params.h"
#include "task/task_file.h"
#include "task/task_settings.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <limits>
#include <thread>

namespace corvasta {

namespace {

const QString Global = QStringLiteral("Global");

// The totals come from the counts stored in each folder's section, not from a look at the disk.
QString FoldersText(const TMemIniFile& ini)
{
    // Each folder has a section of its own: a damaged count reads no more
    // sections than the file holds.
    const int count = std::min(ini.ReadInteger(Global, QStringLiteral("DirCount"), 0),
                               static_cast<int>(ini.ReadSections().size()));
    if (count <= 0) return Tr("No directory specified!");
    QStringList lines;
    int64_t files = 0;
    int64_t bytes = 0;
    for (int i = 0; i < count; ++i) {
        // Padded to three digits: index 0 reads Dir000 and 12 reads Dir012.
        const QString sec = QStringLiteral("Dir%1").arg(i, 3, 10, QLatin1Char('0'));
        if (!ini.ReadBool(sec, QStringLiteral("Enabled"), false)) continue;
        QString path = SetPathVolume(ini.ReadString(sec, QStringLiteral("Source"), QString()),
                                     ini.ReadString(sec, QStringLiteral("Volume"), QString()));
        while (path.size() > 1 && path.endsWith(QLatin1Char('/'))) path.chop(1);
        lines << QStringLiteral("  ") + path;
        files += ini.ReadInteger(sec, QStringLiteral("FileCount"), 0);
        // The low word is stored as a signed number: taken unsigned.
        const auto high = static_cast<uint32_t>(ini.ReadInteger(sec, QStringLiteral("ByteCountH"), 0));
        const auto low = static_cast<uint32_t>(ini.ReadInteger(sec, QStringLiteral("ByteCountL"), 0));
        // High 1 and low -1 give 4294967296 + 4294967295 = 8589934591 bytes. Without the unsigned
        // step, the sign of low would overwrite the high word.
        bytes += static_cast<int64_t>((static_cast<uint64_t>(high) << 32) | low);
    }
    QString text = lines.join(QStringLiteral("\n"));
    if (!lines.isEmpty())
        text += QStringLiteral("\n  ") + FormatCountTextStr(Tr("No files"), Tr("1 file totaling %s"),
                                                            Tr("%u files totaling %s"), files, SizeStr(bytes), true);
    return text;
}

void FillSchedule(TTaskSummary& s, const std::vector<TAutoTask>& autoTasks)
{
    for (size_t i = 0; i < autoTasks.size(); ++i) {
        const TAutoTask& slot = autoTasks[i];
        if (slot.TaskName.isEmpty() || slot.TaskPath.compare(s.TaskFile, Qt::CaseInsensitive) != 0) continue;
        // The first number counts this task's lines, the one in brackets names the slot, counted
        // from 1. If the slots at index 2 and 5 match, the lines start with 1 and 2 and end in (3)
        // and (6).
        s.Schedule << QStringLiteral("%1: %2 (%3)")
                          .arg(s.Schedule.size() + 1)
                          .arg(AutoStartText(slot.BuProcess, slot.NextTime, static_cast<int>(slot.WeekDay),
                                             QStringLiteral("hh:nn")))
                          .arg(i + 1);
        s.ScheduleSlots.push_back(static_cast<int>(i) + 1);
    }
}

void FillFromFile(TTaskSummary& s, const TMemIniFile& ini, const TDestinationEnv& env)
{
    s.Name = QFileInfo(s.TaskFile).completeBaseName();
    // The note is stored with # in place of the double quote, as WriteTaskNote writes it; the
    // quotes must be back before the comma text is split.
    s.Note = CommaTextToList(ini.ReadString(Global, QStringLiteral("Note"), QString())
                                 .replace(QLatin1Char('#'), QLatin1Char('"')));
    // Compressed and encrypted gives 2, compressed alone 1, encrypted alone 0; these are also the
    // indices into modeHints. With neither, ModeIcon keeps its initial value.
    const int encrypt = ini.ReadInteger(Global, QStringLiteral("Encrypt"), 0);
    if (ini.ReadBool(Global, QStringLiteral("Compress"), false)) s.ModeIcon = encrypt > 0 ? 2 : 1;
    else if (encrypt != 0) s.ModeIcon = 0;
    static const char* const modeHints[] = {N_("Encrypt files"), N_("Compress files"), N_("Encrypt and compress files")};
    if (s.ModeIcon >= 0) s.ModeHint = Tr(modeHints[s.ModeIcon]);
    const int programs = ini.ReadInteger(Global, QStringLiteral("PreWait"), 0) |
                         ini.ReadInteger(Global, QStringLiteral("PostWait"), 0);
    s.ExecIcon = (programs & 0x2000) != 0;
    s.MailIcon = ini.ReadInteger(Global, QStringLiteral("SendMail"), 0) > 0;
    s.SecurityIcon = ini.ReadBool(Global, QStringLiteral("SyncFiles"), false) ||
                     ini.ReadBool(Global, QStringLiteral("BakFiles"), false);

    // From 4 up the destination ends in a zip file name; below that it is a folder or server
    // address alone.
    const int destMode = ini.ReadInteger(Global, QStringLiteral("DestMode"), 0);
    QString zipName;
    if (destMode >= 4)
        zipName = AddExt(ini.ReadString(Global, QStringLiteral("ZipName"), DefaultZipName()), QStringLiteral("zip"), 0);
    // For FTP the status is fixed and QueryFreeSpace is left alone; no folder is looked at.
    if (ini.ReadBool(Global, QStringLiteral("FtpBackup"), false)) {
        TFtpParams ftp;
        ReadFtpParams(ini, QStringLiteral("Ftp"), ftp);
        s.Destination = GetFtpUrl(ftp) + (zipName.isEmpty() ? QString() : QStringLiteral("/") + zipName);
        s.DestTag = 2;
        s.StatusText = Tr("Backup destination on FTP server");
        s.Status = 1;
    } else {
        s.Destination = ini.ReadString(Global, QStringLiteral("Destination"), QString());
        if (!zipName.isEmpty()) {
            s.Destination = AddPathDelimiter(s.Destination) + zipName;
            s.DestTag = 1;
        }
        // With a zip name the destination is a file that may not exist yet, so its folder is what
        // gets checked.
        const QString folder = s.DestTag == 1 ? QFileInfo(s.Destination).path() : s.Destination;
        s.StatusText = DestinationStatus(folder, s.Status, env);
        s.QueryFreeSpace = s.Status == 1;
    }
    s.FoldersHint = Tr("Directories to be backed up") + QStringLiteral(":\n") + FoldersText(ini);
    s.LogMode = ini.ReadInteger(Global, QStringLiteral("LogFile"), 1);
    s.LogText = Tr("Log: ") + ShowProtMode(s.LogMode);
    s.Method = Tr("Method: ") + DestModeHint(destMode, ini.ReadInt64(Global, QStringLiteral("ZipSize"), 0));
    bool update = false;
    s.Sync = GetSyncModeHint(s.TaskFile, update);
    s.DestLabel = Tr("Destination:");
    // Cuts the colon off and adds it again after the word: "Destination:" becomes "Destination
    // (Update):". A translation must therefore end in a single colon character.
    if (update && destMode < 4) s.DestLabel = s.DestLabel.chopped(1) + QStringLiteral(" (") + Tr("Update") + QStringLiteral("):");
    const QString lastBackup = ini.ReadString(Global, QStringLiteral("LastBackup"), QString());
    const QString logName = ini.ReadString(Global, QStringLiteral("LogName"), QString());
    // With status 2, a log kept below the destination is reported as not available, under its
    // stored name with %dest% unexpanded.
    if (s.Status == 2 && logName.startsWith(QLatin1String("%dest%"), Qt::CaseInsensitive))
        s.LogHint = Tr("Log not available") + QStringLiteral(":\n") + logName;
    else
        s.LogHint = Tr("Show log file") + QStringLiteral(":\n") + GetBackupTaskLogFile(s.TaskFile);
    s.LastBackup = LastBackupText(lastBackup);
    s.LastRunFailure = LastRunFailureText(ini.ReadString(Global, QStringLiteral("LastRun"), QString()),
                                          ini.ReadInteger(Global, QStringLiteral("LastResult"), 0), lastBackup,
                                          StoredRunReasonText(ini));
}

}  // namespace

QString LastBackupText(const QString& stored)
{
    if (stored.isEmpty()) return QString();
    // Read as the task file's reader reads it: its own form or the locale's.
    TMemIniFile value;
    value.WriteString(Global, QStringLiteral("LastBackup"), stored);
    // NaN marks text that is no date; it is then shown as stored.
    const TDateTime when =
        value.ReadDateTime(Global, QStringLiteral("LastBackup"), std::numeric_limits<double>::quiet_NaN());
    return Tr("Last backed up:") + QLatin1Char(' ') +
           (std::isnan(when) ? stored : FormatDateTime(QStringLiteral("yyyy-mm-dd hh:nn"), when));
}

namespace {

// A stored time as the task file's reader reads it: its own form or the
// locale's; NaN when it is none.
TDateTime StoredTime(const QString& stored)
{
    TMemIniFile value;
    value.WriteString(Global, QStringLiteral("T"), stored);
    return value.ReadDateTime(Global, QStringLiteral("T"), std::numeric_limits<double>::quiet_NaN());
}

}  // namespace

QString ShownRunReason(int status, const QString& text)
{
    // The recorded text is preferred; the general text for the status stands in when none was
    // kept.
    return text.isEmpty() ? BackupErrorText(status) : text;
}

QString LastRunFailureText(const QString& lastRun, int lastResult, const QString& lastBackup, const QString& reason)
{
    if (lastResult == 0 || lastRun.isEmpty()) return QString();
    const TDateTime run = StoredTime(lastRun);
    // Without a readable run time it cannot be told whether a backup came later, so nothing is
    // reported.
    if (std::isnan(run)) return QString();
    // A backup that went well since (written by an older program, which
    // keeps no run record) is the newer news.
    const TDateTime backup = lastBackup.isEmpty() ? std::numeric_limits<double>::quiet_NaN() : StoredTime(lastBackup);
    // A missing or unreadable backup time is NaN and does not hide the failure.
    if (!std::isnan(backup) && backup > run) return QString();
    return Tr("Last run time") + QStringLiteral(": ") + FormatDateTime(QStringLiteral("yyyy-mm-dd hh:nn"), run) +
           QStringLiteral(" - ") + ShownRunReason(lastResult, reason);
}

// Starts from the slot's own record and replaces it only by a later one from the task file. When
// time and result both agree, it is the same run and only its text is added; otherwise the text
// stays empty and ShownRunReason falls back to the status.
TShownRun SlotLastRun(const TAutoTask& slot)
{
    TShownRun shown{slot.LastTime, slot.ErrStatus, QString()};
    if (slot.TaskPath.isEmpty()) return shown;
    const TTaskRunRecord record = ReadTaskRunRecord(slot.TaskPath);
    // The slot's own failed run is in the task file too, at its start; a
    // later run there is one the slot did not make.
    if (record.Time > 0 && record.Time > slot.LastTime) shown = {record.Time, record.Result, record.Text};
    else if (record.Time == slot.LastTime && record.Result == slot.ErrStatus) shown.Text = record.Text;
    return shown;
}

// Combines the last backup from the task file with the last run from SlotLastRun. A backup at or
// after the run hides the failure: a run that failed at 10:00 and a backup at 11:00 give the
// backup line alone.
TSlotRunLines SlotRunLines(const TAutoTask& slot)
{
    TSlotRunLines lines;
    if (slot.TaskPath.isEmpty()) return lines;
    const TShownRun last = SlotLastRun(slot);
    TDateTime backup = std::numeric_limits<double>::quiet_NaN();
    if (QFileInfo(slot.TaskPath).isFile()) {
        // An unreadable file leaves backup at NaN, so the slot's own run is still told.
        try {
            const TUnicodeIniFile ini = TUnicodeIniFile::CreateForRead(slot.TaskPath);
            const QString stored = ini.ReadString(Global, QStringLiteral("LastBackup"), QString());
            if (!stored.isEmpty()) backup = StoredTime(stored);
        } catch (const std::exception&) {
        }
    }
    const bool backedUp = !std::isnan(backup) && backup > 0;
    // If a run is known but no backup, LastBackup stays empty: the slot has run, so "Not yet run"
    // would be wrong.
    if (backedUp) lines.LastBackup = FormatDateTime(QStringLiteral("yyyy-mm-dd hh:nn"), backup);
    else if (last.Time <= 0) lines.LastBackup = Tr("Not yet run");
    if (last.Status == 0 || (backedUp && backup >= last.Time)) return lines;
    const QString reason = ShownRunReason(last.Status, last.Text);
    lines.Failure = last.Time <= 0 ? reason
                                   : Tr("Last run time") + QStringLiteral(": ") +
                                         FormatDateTime(QStringLiteral("yyyy-mm-dd hh:nn"), last.Time) +
                                         QStringLiteral(" - ") + reason;
    return lines;
}

TTaskSummary ReadTaskSummary(const QString& entry, const std::vector<TAutoTask>& autoTasks, const TDestinationEnv& env)
{
    TTaskSummary s;
    if (entry.isEmpty()) return s;
    s.TaskFile = ExpandTaskName(entry, QStringLiteral("buj"));
    if (!QFileInfo(s.TaskFile).isFile()) {
        s.Missing = true;
        s.Name = QFileInfo(s.TaskFile).completeBaseName();
        s.StatusText = SafeFormat(Tr("Task file \"%s\" not found"), s.TaskFile);
        return s;
    }
    try {
        const TUnicodeIniFile ini = TUnicodeIniFile::CreateForRead(s.TaskFile);
        FillFromFile(s, ini, env);
    } catch (const std::exception&) {
        // The exception may come halfway through FillFromFile, so the partly filled summary is
        // replaced by a fresh one.
        s = TTaskSummary{};
        s.TaskFile = ExpandTaskName(entry, QStringLiteral("buj"));
        s.ReadError = true;
        s.Name = Tr("Error reading backup task!");
        return s;
    }
    // Set only after a full read; TaskButtonsOf bases Start, ViewLog and others on it.
    s.Shown = true;
    FillSchedule(s, autoTasks);
    // This text has no partner in ScheduleSlots, which stays empty.
    if (s.Schedule.isEmpty()) s.Schedule << Tr("No schedule configured for this task");
    return s;
}

QString NetworkSpaceText(bool ok, int64_t freeBytes, int64_t totalBytes)
{
    const QString space = ok ? SizeStr(freeBytes) + Tr(" free of ") + SizeStr(totalBytes) : Tr("not connected");
    return Tr("Backup destination on server") + QStringLiteral(" (") + space + QLatin1Char(')');
}

// An empty measure means QuerySpace. The counter is shared, since workers may still read it after
// this object is gone.
TFreeSpaceQuery::TFreeSpaceQuery(TMeasure measure)
    : measure_(std::move(measure)), generation_(std::make_shared<std::atomic<uint64_t>>(0))
{
    if (!measure_)
        measure_ = [](const QString& path, int64_t& freeBytes, int64_t& totalBytes) {
            const SpaceInfo space = QuerySpace(path);
            freeBytes = space.freeBytes;
            totalBytes = space.totalBytes;
            return space.ok;
        };
}

TFreeSpaceQuery::~TFreeSpaceQuery()
{
    Abandon();
}

void TFreeSpaceQuery::Start(const QString& path, TAnswer answer)
{
    // Raising the counter outdates earlier queries: the first Start holds 1, the second raises it
    // to 2, and the first worker drops its answer because 2 is not 1.
    const uint64_t mine = ++*generation_;
    // The worker owns copies of all it uses: it may outlive this object.
    std::thread([generation = generation_, mine, path, measure = measure_, answer = std::move(answer)] {
        int64_t freeBytes = 0;
        int64_t totalBytes = 0;
        const bool ok = measure(path, freeBytes, totalBytes);
        QCoreApplication* app = QCoreApplication::instance();
        if (generation->load() != mine || !app) return;
        // Queued on the application object, so answer runs in that object's thread, not in the
        // worker.
        QMetaObject::invokeMethod(
            app,
            [generation, mine, answer, ok, freeBytes, totalBytes] {
                // Checked again on the receiver's thread: a newer query may
                // have started while this answer travelled.
                if (generation->load() == mine) answer(ok, freeBytes, totalBytes);
            },
            Qt::QueuedConnection);
    }).detach();
}

void TFreeSpaceQuery::Abandon()
{
    // The worker is not stopped; it merely finds another number than its own and stays silent.
    ++*generation_;
}

QString WriteTaskNote(const QString& taskFile, const QStringList& lines)
{
    if (!QFileInfo(taskFile).isFile()) return FileNotFoundText(taskFile);
    try {
        TUnicodeIniFile ini = TUnicodeIniFile::CreateForWrite(taskFile, false);
        // The quotes set by joining the lines are replaced too, so the swap comes after
        // ListToCommaText.
        ini.WriteString(Global, QStringLiteral("Note"), ListToCommaText(lines).replace(QLatin1Char('"'), QLatin1Char('#')));
        ini.UpdateFile();
    } catch (const Exception& e) {
        return e.Message();
    }
    return {};
}

// A negative LogMode or an empty file name gives back the result unfilled, without an error text.
TTaskLogEdit TaskLogEditOf(const TTaskSummary& summary)
{
    TTaskLogEdit e;
    if (summary.LogMode < 0 || summary.TaskFile.isEmpty()) return e;
    e.Kind = summary.DestTag == 2 ? lkFtpBackup : lkBackup;
    e.Mode = summary.LogMode;
    if (!QFileInfo(summary.TaskFile).isFile()) {
        e.Error = FileNotFoundText(summary.TaskFile);
        return e;
    }
    try {
        const TUnicodeIniFile ini = TUnicodeIniFile::CreateForRead(summary.TaskFile);
        e.Name = ini.ReadString(Global, QStringLiteral("LogName"), QString());
    } catch (const Exception& ex) {
        e.Error = ex.Message();
        return e;
    }
    e.Ok = true;
    return e;
}

QString WriteTaskLogSettings(const QString& taskFile, int mode, const QString& name)
{
    return UpdateTaskLogSettings(taskFile, mode, name).Error;
}

int EditorPageOfIcon(const QString& iconName)
{
    if (iconName == QLatin1String("imgMode")) return 1;
    for (const char* other : {"imgSec", "imgMail", "imgExec"})
        if (iconName == QLatin1String(other)) return 2;
    return -1;
}

TTaskButtons TaskButtonsOf(const TTaskSummary& summary, bool schedulerAvailable)
{
    TTaskButtons b;
    b.Start = b.ViewLog = b.Shortcut = b.AddSchedule = summary.Shown;
    b.Scheduler = summary.Shown && schedulerAvailable;
    b.Edit = summary.CanEdit();
    // Asks ScheduleSlots, because Schedule holds a line even when no slot matches.
    b.EditSchedule = !summary.ScheduleSlots.empty();
    return b;
}

}  // namespace corvasta
