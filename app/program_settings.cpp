/*
 * Loads the settings file into the settings record and the main window's state, and writes them
 * back while other instances may change the same file. LoadFromIni runs the readers in a fixed
 * order, because later ones use the task folder and flags set by earlier ones. Saves pass through
 * Write, which keeps a damaged file, takes the lock, reads the file afresh, applies a change and
 * replaces it. slotBaseline_ holds the slot state last seen in the file; comparing it with file
 * and memory shows whether another instance ran a slot. Problems and notes pile up until they are
 * taken.
 */
#include "app/program_settings.h"

#include "app/auto_slots.h"

#include "foundation/date_format.h"
#include "foundation/destinations.h"
#include "foundation/history_list.h"
#include "foundation/list_count.h"
#include "foundation/long_path.h"
#include "foundation/path_names.h"
#include "foundation/placeholders.h"
#include "foundation/printer_settings.h"
#include "foundation/safe_format.h"
#include "foundation/settings_folder.h"
#include "foundation/system_errors.h"
#include "platform/file_locks.h"
#include "platform/posix_file.h"
#include "platform/translation.h"
#include "task/type_list_file.h"
#include "corvasta_version.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QFileInfo>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <optional>
#include <thread>

namespace corvasta {

namespace {

const QString ConfigSection = QStringLiteral("Config");
const QString BackupSection = QStringLiteral("Backup");
const QString PrinterSection = QStringLiteral("Printer");
// This array, OldListSections, ListExtensions and the TaskLists of the window state share one
// index, so an entry moved in one must move in the others.
const std::array<QString, 4> ListSections = {QStringLiteral("MyBackup"), QStringLiteral("MyRestore"),
                                             QStringLiteral("MyVerify"), QStringLiteral("MyCleanup")};
const std::array<QString, 4> OldListSections = {QStringLiteral("BackupList"), QStringLiteral("RestoreList"),
                                                QStringLiteral("VerifyList"), QStringLiteral("CleanupList")};
const std::array<const char*, 4> ListExtensions = {BackupTaskExt, RestoreTaskExt, VerifyTaskExt, CleanupTaskExt};
// DecodeProtocolDelete makes this Count 6, Mode 3 and Auto 1: without a stored key the age is six
// months and nothing is deleted at program start.
constexpr int32_t DefaultProtocolDelete = 0x3006;
constexpr int32_t DefaultBackupTime = 28800000;  // 08:00
constexpr int32_t MsPerDayWhole = 86400000;
// A writer that cannot get the lock gives up after this long: the holder
// only ever holds it for one read, change and replace of a small file.
constexpr auto LockPatience = std::chrono::seconds(30);

QString SlotSection(int index)
{
    // Slots are numbered from 0 in the file, while the messages to the user count from 1.
    return QStringLiteral("AutoTask") + QString::number(index);
}

QString WithSlash(const QString& folder)
{
    return AddPathDelimiter(folder);
}

bool IsExistingFile(const QString& path)
{
    TPosixStat st;
    // An empty name and a directory both count as no file.
    return !path.isEmpty() && PosixStat(path, true, st) == ERROR_SUCCESS && !st.IsDirectory();
}

TDateTime Today()
{
    // A TDateTime counts days with the time of day as the fraction, so floor gives today's
    // midnight.
    return std::floor(Now());
}

// Stored numbers of the slot sections may carry a comment after ";": only
// the first token counts, and one that is no integer counts as absent.
std::optional<int64_t> FirstToken(const TMemIniFile& ini, const QString& section, const QString& key)
{
    // "28800000 ; 08:00:00" gives 28800000. An absent key reads as an empty string, which is no
    // integer either, so it ends as nullopt.
    const QString token = ini.ReadString(section, key, QString()).section(QLatin1Char(';'), 0, 0).trimmed();
    bool ok = false;
    const qlonglong v = token.toLongLong(&ok);
    return ok ? std::optional<int64_t>(v) : std::nullopt;
}

QString DateComment(TDateTime value)
{
    // A value below 1 is taken as no date and gets no comment.
    if (value < 1) return QString();
    int y = 0, m = 0, d = 0;
    DecodeDate(value, y, m, d);
    // The text has to start with ";" after the number, since that is where FirstToken cuts when
    // the value is read back.
    return QString::asprintf(" ; %04d-%02d-%02d", y, m, d);
}

QString TimeComment(TDateTime value)
{
    int h = 0, n = 0, s = 0, ms = 0;
    DecodeTime(value, h, n, s, ms);
    return QString::asprintf(" ; %02d:%02d:%02d", h, n, s);
}

// The last run's day is written as 0 when there was none; the next time's
// day as it is.
QString EncodeDay(TDateTime value, bool zeroWhenNone)
{
    // The number is shifted by DayNumberOfDateZero, which ReadSlotState subtracts again; it takes
    // a last date below FirstStoredDayNumber as no last run.
    const int32_t day = DayNumberOf(value);
    return QString::number(zeroWhenNone && day < FirstStoredDayNumber ? 0 : day) + DateComment(value);
}

QString EncodeLastTime(TDateTime value)
{
    return QString::number(MillisecondsOfDay(value)) + TimeComment(value);
}

QString EncodeBackupTime(TDateTime value)
{
    // Less than a second after midnight is written as midnight itself: 400 becomes 0, while 1000
    // stays 1000.
    const int32_t ms = MillisecondsOfDay(value);
    return QString::number(ms < 1000 ? 0 : ms) + TimeComment(value);
}

void SplitThousands(int64_t value, int32_t& high, int32_t& low)
{
    // Takes apart two counters packed as high * 1000 + low: 2003 gives 2 and 3, and 5 gives 0 and
    // 5. The bound itself is not split, so 1000 gives 0 and 1000.
    if (value > 1000) {
        high = static_cast<int32_t>(value / 1000);
        low = static_cast<int32_t>(value % 1000);
    } else {
        high = 0;
        low = static_cast<int32_t>(value);
    }
}

using TSlotState = TAutoTaskState;

}  // namespace

TAutoTaskState SlotStateOf(const TAutoTask& t)
{
    // These six fields are what a run moves on, as against what the user sets. The order follows
    // the fields of TAutoTaskState, and SetSlotState must copy the same six, or taking over
    // another instance's run would lose one.
    return {t.ErrStatus, t.SchedProps.WeekZyk, t.SchedProps.AktZyk, t.SchedProps.LastZyk, t.LastTime, t.NextTime};
}

void SetSlotState(TAutoTask& t, const TAutoTaskState& s)
{
    t.ErrStatus = s.ErrStatus;
    t.SchedProps.WeekZyk = s.WeekZyk;
    t.SchedProps.AktZyk = s.AktZyk;
    t.SchedProps.LastZyk = s.LastZyk;
    t.LastTime = s.LastTime;
    t.NextTime = s.NextTime;
}

namespace {

TSlotState ReadSlotState(const TMemIniFile& ini, const QString& section, TDateTime today)
{
    TSlotState s;
    s.ErrStatus = ini.ReadInteger(section, QStringLiteral("ErrorStatus"), 0);
    // ActCycle packs WeekZyk and AktZyk into one number; an absent key reads as 1 and gives
    // WeekZyk 0 and AktZyk 1.
    SplitThousands(ini.ReadInteger(section, QStringLiteral("ActCycle"), 1), s.WeekZyk, s.AktZyk);
    s.LastZyk = ini.ReadInteger(section, QStringLiteral("LastCycle"), SchedRestartCycle);

    const std::optional<int64_t> lastDate = FirstToken(ini, section, QStringLiteral("LastDate"));
    const int64_t lastMs = FirstToken(ini, section, QStringLiteral("LastTime")).value_or(0);
    if (lastDate && *lastDate >= FirstStoredDayNumber) {
        // Whole days plus the part of the day: a lastMs of 43200000 adds 0.5, which is noon.
        s.LastTime = static_cast<double>(*lastDate - DayNumberOfDateZero) + static_cast<double>(lastMs) / MsPerDayWhole;
        // A last run after today is a clock that was wrong: no last run.
        if (s.LastTime > today + 1) s.LastTime = 0;
    }
    // An absent or too low date falls back to today, and an absent time to 08:00. With neither
    // key, NextTime is today + 28800000 / 86400000, a third of a day after midnight. A moment
    // already past is returned as it is.
    const std::optional<int64_t> nextDate = FirstToken(ini, section, QStringLiteral("BackupDate"));
    const int64_t nextMs = FirstToken(ini, section, QStringLiteral("BackupTime")).value_or(DefaultBackupTime);
    const double day = nextDate && *nextDate >= FirstStoredDayNumber
                           ? static_cast<double>(*nextDate - DayNumberOfDateZero)
                           : today;
    s.NextTime = day + static_cast<double>(nextMs) / MsPerDayWhole;
    return s;
}

// What makes a slot section unreadable: a key that is not a number, or a
// number outside what the key can hold. Empty when the section is sound.
QString SlotDamage(const TMemIniFile& ini, const QString& section)
{
    struct TRange {
        const char* Key;
        int64_t Min;
        int64_t Max;
    };
    // A new numeric key of the slot sections needs its row here, or a bad value in it goes
    // unreported. The upper end of WeekDay is 1023: eight day bits (255) plus the flags 256 and
    // 512.
    static const TRange ranges[] = {
        {"Mode", asNone, asByRequest},      {"AutoEnd", iaPrompt, iaNone},  {"Priority", tpIdle, tpTimeCritical},
        {"StepMode", 0, 3},                 {"Cycles", 1, 999999},          {"ActCycle", 0, 999999},
        {"SchedMode", smNormal, smIncr2},   {"LastCycle", 0, SchedRestartCycle},
        {"WeekDay", 0, 0x3FF},              {"LastDate", 0, INT32_MAX},     {"LastTime", 0, MsPerDayWhole},
        {"BackupDate", 0, INT32_MAX},       {"BackupTime", 0, MsPerDayWhole},    {"ErrorStatus", INT32_MIN, INT32_MAX},
    };
    QStringList bad;
    for (const TRange& r : ranges) {
        const QString key = QLatin1String(r.Key);
        // A missing key is no damage, since the readers have a fallback for it.
        if (!ini.ValueExists(section, key)) continue;
        const std::optional<int64_t> v = FirstToken(ini, section, key);
        // The value is quoted as it stands in the file, so that the user can find it there.
        if (!v || *v < r.Min || *v > r.Max) bad << key + QLatin1Char('=') + ini.ReadString(section, key, QString());
    }
    return bad.join(QLatin1String(", "));
}

void WriteSlotState(TMemIniFile& ini, const QString& section, const TAutoTask& t)
{
    // ErrorStatus is left to the caller, which writes it after a failed run too. The packing and
    // the encoders must match those in WriteRecords, because ReadSlotState reads what either of
    // them wrote.
    ini.WriteInteger(section, QStringLiteral("ActCycle"), t.SchedProps.WeekZyk * 1000 + t.SchedProps.AktZyk);
    ini.WriteInteger(section, QStringLiteral("LastCycle"), t.SchedProps.LastZyk);
    ini.WriteString(section, QStringLiteral("LastDate"), EncodeDay(t.LastTime, true));
    ini.WriteString(section, QStringLiteral("LastTime"), EncodeLastTime(t.LastTime));
    ini.WriteString(section, QStringLiteral("BackupDate"), EncodeDay(t.NextTime, false));
    ini.WriteString(section, QStringLiteral("BackupTime"), EncodeBackupTime(t.NextTime));
}

QString MergedNoCompress(const QString& stored)
{
    QStringList all;
    // The stored extensions come first, so their spelling wins over a built-in one that differs
    // only in case. Because the built-in list is joined at every load, one of its extensions
    // deleted from the file is back after the next load.
    for (const QString& part : (stored + QLatin1Char(',') + QLatin1String(BuiltInNoCompress)).split(QLatin1Char(','))) {
        const QString ext = part.trimmed();
        if (ext.isEmpty()) continue;
        if (std::none_of(all.begin(), all.end(),
                         [&](const QString& e) { return e.compare(ext, Qt::CaseInsensitive) == 0; }))
            all << ext;
    }
    std::sort(all.begin(), all.end(),
              [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    return all.join(QLatin1Char(','));
}

TDateSelection DecodeProtocolDelete(int32_t value)
{
    TDateSelection d;
    // The low twelve bits are the count, the next four the mode, and bit 16 the automatic
    // deletion: 0x13006 gives Count 6, Mode 3 and Auto 2. A mode above 4 becomes 0, which
    // DeleteOldLogsAtStart refuses.
    d.Count = value & 0xFFF;
    const int mode = (value >> 12) & 0xF;
    d.Mode = mode >= 1 && mode <= 4 ? mode : 0;
    d.Auto = (value & 0x10000) ? 2 : 1;
    // The date is not part of the stored number, so it starts as today.
    d.Date = Today();
    return d;
}

int32_t EncodeProtocolDelete(const TDateSelection& d)
{
    // Reverse of DecodeProtocolDelete: Count 6, Mode 3 and Auto 2 give 6 + 0x3000 + 0x10000 =
    // 0x13006. The mask keeps a large count from spilling into the mode bits.
    return (d.Count & 0xFFF) + d.Mode * 0x1000 + (d.Auto == 2 ? 0x10000 : 0);
}

QString Hex4(int32_t value)
{
    // Four digits are a minimum: 10 gives "$000A" and 0x13006 gives "$13006". The cast to unsigned
    // keeps a minus sign out, so -1 gives "$FFFFFFFF".
    return QStringLiteral("$") + QString::number(static_cast<uint32_t>(value), 16).toUpper().rightJustified(4, QLatin1Char('0'));
}

// The folder a command line named, relative ones taken from the task folder.
QString CommandLineFolder(const QString& folder, const QString& taskDir)
{
    // Empty has to stay empty, because ReadLogFolder takes an empty result as no folder given.
    if (folder.isEmpty()) return QString();
    return WithSlash(QDir::cleanPath(MakeAbsolutePath(taskDir, ExpandPathPlaceholders(folder))));
}

// An exclusive lock on "<file>.lock", released when the object goes. Where
// the lock file cannot be made (a read-only folder) the writer goes on
// without it: its own write then fails and says why.
class TSettingsLock {
public:
    explicit TSettingsLock(const QString& fileName)
    {
        // The lock lies on a file of its own because a save replaces the settings file whole: a
        // lock on the replaced file would not hold off a writer that opens the new one.
        const QString name = fileName + QStringLiteral(".lock");
        if (PosixOpenFile(name, 2, fd_) != ERROR_SUCCESS) {
            fd_ = -1;
            // When the file cannot be made, the second open covers the case that another instance
            // made it after the first attempt.
            if (PosixCreateFile(name, true, 0600, fd_) != ERROR_SUCCESS &&
                PosixOpenFile(name, 2, fd_) != ERROR_SUCCESS) {
                fd_ = -1;
                return;
            }
        }
        // steady_clock does not follow changes of the system time, so the waiting time holds even
        // when the clock is set meanwhile.
        const auto until = std::chrono::steady_clock::now() + LockPatience;
        for (;;) {
            const SysError err = PosixTryWriteLock(fd_);
            if (err == ERROR_SUCCESS) return;
            // Waiting makes sense only while someone else holds the lock. Another error ends the
            // attempt at once with timedOut_ false, and Write goes on without a lock; when the
            // patience runs out on ERROR_LOCK_VIOLATION, timedOut_ becomes true and Write gives
            // up.
            if (err != ERROR_LOCK_VIOLATION || std::chrono::steady_clock::now() >= until) {
                timedOut_ = err == ERROR_LOCK_VIOLATION;
                PosixClose(fd_);
                fd_ = -1;
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    ~TSettingsLock()
    {
        // The lock goes with the descriptor; the lock file itself stays in the folder for the next
        // writer.
        if (fd_ >= 0) PosixClose(fd_);
    }
    TSettingsLock(const TSettingsLock&) = delete;
    TSettingsLock& operator=(const TSettingsLock&) = delete;
    // Another writer held the lock for longer than any write takes.
    bool TimedOut() const { return timedOut_; }

private:
    int fd_ = -1;
    bool timedOut_ = false;
};

// The records as the file holds them (every key this program owns): the
// settings record, the window, the slots and the task lists (each section
// emptied in its place first, keeping the other sections of the file).
void WriteRecords(TUnicodeIniFile& ini, const TQxSettings& s, const TMainWindowState& w)
{
    // SettingsReadNotes and SaveChangesToIni also call this on scratch files in memory, to learn
    // which keys the program owns and which values changed. A key added here therefore takes part
    // in both without further code.
    const QString& c = ConfigSection;
    ini.EraseSectionValues(c);
    ini.WriteInteger(c, QStringLiteral("PixelsPerInch"), w.FormPos.dpi);
    ini.WriteInteger(c, QStringLiteral("Left"), w.FormPos.xprim);
    ini.WriteInteger(c, QStringLiteral("MultLeft"), w.FormPos.xmult);
    ini.WriteInteger(c, QStringLiteral("Top"), w.FormPos.yprim);
    ini.WriteInteger(c, QStringLiteral("MultTop"), w.FormPos.ymult);
    ini.WriteInteger(c, QStringLiteral("Width"), w.FormPos.w);
    ini.WriteInteger(c, QStringLiteral("Height"), w.FormPos.h);
    ini.WriteInteger(c, QStringLiteral("LastError"), w.LastError);
    ini.WriteString(c, QStringLiteral("NoCompress"), s.CopySettings.NoCompress);
    ini.WriteInteger(c, QStringLiteral("BufferSize"), s.CopySettings.BufferSize);
    ini.WriteInteger(c, QStringLiteral("FtpBufferSize"), s.CopySettings.FTPBufferSize);
    ini.WriteInteger(c, QStringLiteral("CompPref"), s.CopySettings.CompMode);
    ini.WriteString(c, QStringLiteral("BakPrefix"), s.SecCopySettings.BakPrefix);
    ini.WriteString(c, QStringLiteral("SyncPrefix"), s.SecCopySettings.SyncPrefix);
    ini.WriteString(c, QStringLiteral("BakSuffix"), s.SecCopySettings.BakSuffix);
    ini.WriteString(c, QStringLiteral("SyncSuffix"), s.SecCopySettings.SyncSuffix);
    const TQxViewSettings& v = s.ViewSettings;
    ini.WriteBool(c, QStringLiteral("SizeProgress"), v.SizeProgress);
    ini.WriteBool(c, QStringLiteral("InstantShow"), v.InstantShowTask);
    ini.WriteBool(c, QStringLiteral("StatusOnTop"), v.StatusOnTop);
    ini.WriteBool(c, QStringLiteral("PlaySound"), v.PlaySound);
    ini.WriteBool(c, QStringLiteral("ShowHints"), v.ShowToolTips);
    ini.WriteBool(c, QStringLiteral("ShowNotifications"), v.ShowNotifications);
    ini.WriteInteger(c, QStringLiteral("WaitTime"), v.AutoWaitTime);
    ini.WriteInteger(c, QStringLiteral("CommentBgColor"), v.ComBgCol);
    ini.WriteInteger(c, QStringLiteral("CommentFgColor"), v.ComFgCol);
    ini.WriteString(c, QStringLiteral("CustomColors"), v.CustomCols);
    ini.WriteInteger(c, QStringLiteral("Startup"), s.StartSettings.StartupDelay);
    ini.WriteBool(c, QStringLiteral("NoSplash"), s.StartSettings.NoSplashScreen);
    ini.WriteBool(c, QStringLiteral("NotifyFailure"), s.StartSettings.FailNotification);
    ini.WriteBool(c, QStringLiteral("ScanDir"), s.StartSettings.ScanOnStart);
    ini.WriteInteger(c, QStringLiteral("Shutdown"), s.ShutdownSettings.DownMode);
    ini.WriteInteger(c, QStringLiteral("ShutdownDelay"), s.ShutdownSettings.ShutdownDelay);
    ini.WriteBool(c, QStringLiteral("LockComputer"), s.ShutdownSettings.LockComputer);
    ini.WriteString(c, QStringLiteral("Protocol"), Hex4(s.LogSettings.LogMode));
    ini.WriteInteger(c, QStringLiteral("ProtocolSize"), s.LogSettings.LogSize);
    ini.WriteBool(c, QStringLiteral("DecimalSizes"), s.LogSettings.DecimalSizes);
    ini.WriteString(c, QStringLiteral("MailLogPrefix"), s.LogSettings.MailLogPrefix);
    ini.WriteString(c, QStringLiteral("ProtocolDelete"), Hex4(EncodeProtocolDelete(s.LogSettings.LogDelSettings)));
    const TQxDirectories& d = s.Directories;
    // Folders given on the command line hold for that start only.
    if (d.UseTaskDir) ini.WriteString(c, QStringLiteral("JobDir"), WithSlash(d.TaskDir));
    if (d.UseLogDir) ini.WriteString(c, QStringLiteral("ProtDir"), d.LogDir);
    if (d.UseTempDir) ini.WriteString(c, QStringLiteral("TempDir"), d.TempDir);
    const TQxOtherSettings& o = s.OtherSettings;
    ini.WriteString(c, QStringLiteral("DefaultTask"), o.DefaultTask);
    ini.WriteString(c, QStringLiteral("DriveId"), o.DefDriveId);
    ini.WriteInteger(c, QStringLiteral("MinPwdLength"), o.MinPwdLength);
    ini.WriteInteger(c, QStringLiteral("MaxWaitTime"), o.MaxWaitTime);
    ini.WriteBool(c, QStringLiteral("UseWizard"), o.UseWizard);
    // Bit 0 stands for VssLog and bit 1 for SMTPLog, so SMTPLog alone gives 2; ReadOtherSettings
    // takes the number apart.
    ini.WriteInteger(c, QStringLiteral("LogFiles"), (o.VssLog ? 1 : 0) + (o.SMTPLog ? 2 : 0));
    ini.WriteBool(c, QStringLiteral("SysTray"), w.SysTray);
    ini.WriteInteger(c, QStringLiteral("OldIcon"), w.OldIcon);
    ini.WriteInteger(c, QStringLiteral("TaskCount"), AutoTaskCount);

    // A section is written for each slot up to AutoTaskCount, even when the state holds fewer, so
    // that the sections agree with the TaskCount written above.
    for (int i = 0; i < AutoTaskCount; ++i) {
        TAutoTask t = i < static_cast<int>(w.AutoTasks.size()) ? w.AutoTasks[i] : TAutoTask();
        // A slot without a task is written with default values, so that nothing of an earlier
        // task's schedule lives on in it. Reset keeps the caption, hence it is cleared separately.
        if (t.TaskPath.isEmpty()) {
            t.Reset();
            t.TaskName.clear();
        }
        const QString sec = SlotSection(i);
        ini.EraseSectionValues(sec);
        ini.WriteString(sec, QStringLiteral("Name"), t.TaskPath);
        ini.WriteString(sec, QStringLiteral("Caption"), t.TaskName);
        ini.WriteInteger(sec, QStringLiteral("Mode"), t.BuProcess);
        ini.WriteInteger(sec, QStringLiteral("AutoEnd"), t.AutoEnd);
        ini.WriteInteger(sec, QStringLiteral("Priority"), t.ThPr);
        ini.WriteInteger(sec, QStringLiteral("ErrorStatus"), t.ErrStatus);
        ini.WriteInteger(sec, QStringLiteral("StepMode"), t.SchedProps.StepMode);
        // FullZyk 2 and NumZyk 3 are stored as 2003, which SplitThousands takes apart on reading.
        ini.WriteInteger(sec, QStringLiteral("Cycles"), t.SchedProps.FullZyk * 1000 + t.SchedProps.NumZyk);
        ini.WriteInteger(sec, QStringLiteral("ActCycle"), t.SchedProps.WeekZyk * 1000 + t.SchedProps.AktZyk);
        ini.WriteInteger(sec, QStringLiteral("SchedMode"), t.SchedProps.SchedMode);
        ini.WriteInteger(sec, QStringLiteral("LastCycle"), t.SchedProps.LastZyk);
        // 256 stands for RunIfMissed, and 512 tells ReadSlots to take the day mask as it is. A
        // mask of 62 with RunIfMissed gives 62 + 256 + 512 = 830.
        ini.WriteInteger(sec, QStringLiteral("WeekDay"),
                         static_cast<int32_t>(t.WeekDay + (t.RunIfMissed ? 256 : 0) + 512));
        ini.WriteString(sec, QStringLiteral("LastDate"), EncodeDay(t.LastTime, true));
        ini.WriteString(sec, QStringLiteral("LastTime"), EncodeLastTime(t.LastTime));
        ini.WriteString(sec, QStringLiteral("BackupDate"), EncodeDay(t.NextTime, false));
        ini.WriteString(sec, QStringLiteral("BackupTime"), EncodeBackupTime(t.NextTime));
    }

    // The last backup task has a section apart from its list, whereas the other three last files
    // lie in their list sections.
    ini.WriteString(BackupSection, QStringLiteral("LastFile"), w.CurrentTask);
    for (size_t k = 0; k < ListSections.size(); ++k) {
        const QString& sec = ListSections[k];
        // Emptied in its place, so that a file saved twice reads the same.
        ini.EraseSectionValues(sec);
        const std::vector<TTaskListEntry>& list = w.TaskLists[k];
        ini.WriteInteger(sec, QStringLiteral("Count"), static_cast<int32_t>(list.size()));
        // A leading "&" marks a comment entry: the text "Weekly" with Comment set is stored as
        // "&Weekly", and ReadTaskLists strips the sign again.
        for (size_t i = 0; i < list.size(); ++i)
            ini.WriteString(sec, QStringLiteral("Task") + QString::number(i),
                            list[i].Comment ? QStringLiteral("&") + list[i].Text : list[i].Text);
    }
    // These keys have to be written after the loop, which empties the same sections and would take
    // them away again.
    ini.WriteString(ListSections[tlRestore], QStringLiteral("LastFile"), w.CurrentRest);
    ini.WriteString(ListSections[tlVerify], QStringLiteral("LastFile"), w.CurrentVerify);
    ini.WriteString(ListSections[tlCleanup], QStringLiteral("LastFile"), w.CurrentClean);

    WritePrinterSettings(ini, PrinterSection, s.PrinterSettings);
}

}  // namespace

// --- Slots -----------------------------------------------------------------------

TAutoTask TAutoTask::Create(const QString& name)
{
    TAutoTask t;
    t.TaskPath = name;
    // This caption is a first choice; ReadSlots replaces it when the section holds a Caption that
    // is not empty.
    t.TaskName = DeleteExt(ExtractFileName(name));
    t.Reset();
    return t;
}

void TAutoTask::Reset()
{
    // Both are copied out first, since assigning a new record to the object overwrites them.
    const QString name = TaskName;
    const QString path = TaskPath;
    *this = TAutoTask();
    TaskName = name;
    TaskPath = path;
}

int32_t DayNumberOf(TDateTime value)
{
    // floor goes down where a plain cast would cut towards zero: -0.25 belongs to day -1, not to
    // day 0.
    return static_cast<int32_t>(std::floor(value)) + DayNumberOfDateZero;
}

int32_t MillisecondsOfDay(TDateTime value)
{
    // Rounding can reach a full day: a fraction of 0.9999999999 gives 86400000, the next day's
    // midnight, while DayNumberOf still names this day. The cap makes it 86399999.
    const double frac = value - std::floor(value);
    return std::min<int32_t>(static_cast<int32_t>(std::llround(frac * MsPerDayWhole)), MsPerDayWhole - 1);
}

// --- Record ----------------------------------------------------------------------

TQxSettings SetDefaultSettings()
{
    TQxSettings s;
    // This value is worked out at run time; the other fields keep what a newly made record holds.
    s.OtherSettings.DefDriveId = DefaultDriveId();
    return s;
}

int ActionCode(bool allowAction, bool downTask, TDownMode logOffMode, TSuspendMode suspendMode)
{
    // The order decides when several wishes apply: downTask goes before a suspend mode, so with
    // dmLogOff the code is 2 even if suspendMode is smHibernate. Without allowAction it is 0
    // whatever the rest says.
    if (!allowAction) return 0;
    if (downTask) return logOffMode == dmLogOff ? 2 : 1;
    if (suspendMode == smStandby) return 3;
    if (suspendMode == smHibernate) return 4;
    return 0;
}

// --- File ------------------------------------------------------------------------

TProgramSettingsFile::TProgramSettingsFile(TQxSettings& settings, TMainWindowState& state)
    : settings_(settings), state_(state)
{
}

namespace {

// Keys of the file that no reader took and values none could read, each
// named with the file. The keys this program writes are known however the
// reader skipped them (a folder given on the command line, a slot past the
// count); a slot's values that cannot be read are told with their slot.
QStringList SettingsReadNotes(const TMemIniFile& ini, const QString& fileName, const TQxSettings& settings,
                              const TMainWindowState& state)
{
    TIniKeyList known;
    // The writer's own keys are only wanted when some key went unread, and
    // most starts (batch runs too) have none: the writer's output is not
    // made for nothing.
    if (!ini.UnreadKeys().empty()) {
        TQxSettings every = settings;
        // WriteRecords puts out JobDir, ProtDir and TempDir only with these flags set. They are
        // set on a copy, so that the three keys are known even when the command line gave the
        // folders.
        every.Directories.UseTaskDir = every.Directories.UseLogDir = every.Directories.UseTempDir = true;
        TUnicodeIniFile written = TUnicodeIniFile::CreateForWrite(QString(), true);
        // SaveToIni adds these two keys outside WriteRecords, so they have to be added here as
        // well; only their names matter, not the values.
        written.WriteProgramInfo(QStringLiteral("Program"), QString());
        written.WriteProgramInfo(QStringLiteral("Version"), QString());
        WriteRecords(written, every, state);
        // The editor keeps its file type lists in this file too.
        WriteTypeLists(written, {});
        for (const QString& section : written.ReadSections())
            for (const QString& key : written.ReadSection(section)) known.emplace_back(section, key);
    }
    QStringList slotSections;
    for (int i = 0; i < AutoTaskCount; ++i) slotSections << SlotSection(i);
    QStringList notes;
    for (const QString& note : IniReadNotes(ini, known, slotSections)) notes << fileName + QStringLiteral(": ") + note;
    return notes;
}

// The main window's place and size, and the failure of the last logoff
// pass.
void ReadWindow(const TMemIniFile& ini, const TSettingsLoadContext& ctx, TMainWindowState& w)
{
    const QString& c = ConfigSection;
    w.FormPos.dpi = ini.ReadInteger(c, QStringLiteral("PixelsPerInch"), ctx.PixelsPerInch);
    w.FormPos.xprim = ini.ReadInteger(c, QStringLiteral("Left"), w.FormPos.xprim);
    // A missing MultLeft falls back to DualMonPos and then to Left, which therefore has to be read
    // first.
    w.FormPos.xmult = ini.ReadInteger(c, QStringLiteral("MultLeft"),
                                      ini.ReadInteger(c, QStringLiteral("DualMonPos"), w.FormPos.xprim));
    w.FormPos.yprim = ini.ReadInteger(c, QStringLiteral("Top"), w.FormPos.yprim);
    w.FormPos.ymult = ini.ReadInteger(c, QStringLiteral("MultTop"), w.FormPos.yprim);
    w.FormPos.w = ini.ReadInteger(c, QStringLiteral("Width"), ctx.DefWidth);
    // A width below the minimum is replaced by the default width, not raised to the minimum; the
    // height is treated alike.
    if (w.FormPos.w < ctx.MinWidth) w.FormPos.w = ctx.DefWidth;
    w.FormPos.h = ini.ReadInteger(c, QStringLiteral("Height"), ctx.DefHeight);
    if (w.FormPos.h < ctx.MinHeight) w.FormPos.h = ctx.DefHeight;
    w.LastError = ini.ReadInteger(c, QStringLiteral("LastError"), 0);
}

// The task folder: the command line's, else the file's, else the default
// one; made when missing.
void ReadTaskFolder(const TMemIniFile& ini, const TSettingsLoadContext& ctx, TQxDirectories& d)
{
    const QString& c = ConfigSection;
    d.UseTaskDir = ctx.CmdTaskDir.isEmpty();
    d.TaskDir = d.UseTaskDir ? WithSlash(ini.ReadString(c, QStringLiteral("JobDir"), QString()))
                             : WithSlash(ctx.CmdTaskDir);
    // The default folder is held as an empty TaskDir; the else branch below then points TaskFolder
    // to it.
    if (d.TaskDir == ctx.DefTaskDir) d.TaskDir.clear();
    // A folder that cannot be made gives way to the default one. TaskFolder must be settled here,
    // because ReadLogFolder and ReadTempFolder resolve relative folders of the command line
    // against it.
    if (!d.TaskDir.isEmpty() && XlForceDirectories(d.TaskDir)) {
        TaskFolder = d.TaskDir;
    } else {
        d.TaskDir.clear();
        TaskFolder = ctx.DefTaskDir;
        if (!TaskFolder.isEmpty()) XlForceDirectories(TaskFolder);
    }
}

// The copy, view, start, shutdown and log settings.
void ReadRunSettings(const TMemIniFile& ini, TQxSettings& s)
{
    const QString& c = ConfigSection;
    s.CopySettings.NoCompress = MergedNoCompress(ini.ReadString(c, QStringLiteral("NoCompress"), QString()));
    s.CopySettings.BufferSize = ini.ReadInteger(c, QStringLiteral("BufferSize"), 4194304);
    s.CopySettings.FTPBufferSize = ini.ReadInteger(c, QStringLiteral("FtpBufferSize"), 262144);
    s.CopySettings.CompMode = ini.ReadInteger(c, QStringLiteral("CompPref"), 0);
    TQxSecCopySettings& sec = s.SecCopySettings;
    // A field passed as its own fallback keeps its present value when the key is missing, so the
    // record must hold its defaults before the load.
    sec.BakPrefix = ini.ReadString(c, QStringLiteral("BakPrefix"), sec.BakPrefix);
    sec.SyncPrefix = ini.ReadString(c, QStringLiteral("SyncPrefix"), sec.SyncPrefix);
    sec.BakSuffix = ini.ReadString(c, QStringLiteral("BakSuffix"), sec.BakSuffix);
    sec.SyncSuffix = ini.ReadString(c, QStringLiteral("SyncSuffix"), sec.SyncSuffix);
    TQxViewSettings& v = s.ViewSettings;
    v.SizeProgress = ini.ReadBool(c, QStringLiteral("SizeProgress"), false);
    v.InstantShowTask = ini.ReadBool(c, QStringLiteral("InstantShow"), false);
    v.StatusOnTop = ini.ReadBool(c, QStringLiteral("StatusOnTop"), false);
    v.PlaySound = ini.ReadBool(c, QStringLiteral("PlaySound"), true);
    v.ShowToolTips = ini.ReadBool(c, QStringLiteral("ShowHints"), true);
    // Without a key of its own this follows the tool tip setting, so ShowHints has to be read
    // before it.
    v.ShowNotifications = ini.ReadBool(c, QStringLiteral("ShowNotifications"), v.ShowToolTips);
    v.AutoWaitTime = ini.ReadInteger(c, QStringLiteral("WaitTime"), v.AutoWaitTime);
    v.ComBgCol = ini.ReadInteger(c, QStringLiteral("CommentBgColor"), v.ComBgCol);
    v.ComFgCol = ini.ReadInteger(c, QStringLiteral("CommentFgColor"), v.ComFgCol);
    v.CustomCols = ini.ReadString(c, QStringLiteral("CustomColors"), QString());
    TQxStartSettings& st = s.StartSettings;
    st.StartupDelay = ini.ReadInteger(c, QStringLiteral("Startup"), st.StartupDelay);
    st.NoSplashScreen = ini.ReadBool(c, QStringLiteral("NoSplash"), false);
    st.FailNotification = ini.ReadBool(c, QStringLiteral("NotifyFailure"), true);
    st.ScanOnStart = ini.ReadBool(c, QStringLiteral("ScanDir"), true);
    TQxShutdownSettings& sd = s.ShutdownSettings;
    const int32_t downMode = ini.ReadInteger(c, QStringLiteral("Shutdown"), sd.DownMode);
    // The range is checked before the cast, so that no number outside the enumeration gets into
    // the field; such a number counts as dmShutdown.
    sd.DownMode = downMode >= dmNone && downMode <= dmHybrid ? static_cast<TDownMode>(downMode) : dmShutdown;
    sd.ShutdownDelay = ini.ReadInteger(c, QStringLiteral("ShutdownDelay"), sd.ShutdownDelay);
    sd.LockComputer = ini.ReadBool(c, QStringLiteral("LockComputer"), sd.LockComputer);
    TQxLogSettings& l = s.LogSettings;
    l.LogMode = ini.ReadInteger(c, QStringLiteral("Protocol"), l.LogMode);
    l.LogSize = ini.ReadInteger(c, QStringLiteral("ProtocolSize"), l.LogSize);
    l.DecimalSizes = ini.ReadBool(c, QStringLiteral("DecimalSizes"), false);
    l.MailLogPrefix = ini.ReadString(c, QStringLiteral("MailLogPrefix"), l.MailLogPrefix);
    l.LogDelSettings = DecodeProtocolDelete(ini.ReadInteger(c, QStringLiteral("ProtocolDelete"), DefaultProtocolDelete));
}

// The log folder and the program's own log in it; cmdLogDir gets the
// command line's folder.
void ReadLogFolder(const TMemIniFile& ini, const TSettingsLoadContext& ctx, const QString& fileName,
                   TQxDirectories& d, QString& cmdLogDir)
{
    const QString& c = ConfigSection;
    d.UseLogDir = ctx.CmdLogDir.isEmpty();
    // The stored folder is read even when the command line names one, and stays in use if that one
    // cannot be made.
    d.LogDir = ini.ReadString(c, QStringLiteral("ProtDir"), QString());
    cmdLogDir = CommandLineFolder(ctx.CmdLogDir, TaskFolder.isEmpty() ? WithSlash(ctx.CurrentDir) : TaskFolder);
    if (!cmdLogDir.isEmpty() && XlForceDirectories(cmdLogDir)) d.LogDir = cmdLogDir;
    if (!d.LogDir.isEmpty()) d.LogDir = WithSlash(d.LogDir);
    // Cleared first, so that a log folder that cannot be made leaves no file name of an earlier
    // load behind.
    ProgramLogFile.clear();
    if (!d.LogDir.isEmpty() && XlForceDirectories(d.LogDir))
        ProgramLogFile = d.LogDir + ChangeExt(ExtractFileName(fileName), QStringLiteral("log"));
}

void ReadTempFolder(const TMemIniFile& ini, const TSettingsLoadContext& ctx, TQxDirectories& d)
{
    const QString& c = ConfigSection;
    d.UseTempDir = ctx.CmdTempDir.isEmpty();
    d.TempDir = d.UseTempDir ? ini.ReadString(c, QStringLiteral("TempDir"), QString())
                             : CommandLineFolder(ctx.CmdTempDir, TaskFolder.isEmpty() ? WithSlash(ctx.CurrentDir) : TaskFolder);
    // Without a default folder in the context, WorkTempDir keeps the value it had.
    if (!ctx.DefaultTempDir.isEmpty())
        WorkTempDir = d.TempDir.isEmpty() ? ctx.DefaultTempDir : WithSlash(ForceDirOrDefault(d.TempDir, ctx.DefaultTempDir));
}

void ReadOtherSettings(const TMemIniFile& ini, TQxOtherSettings& o, TMainWindowState& w)
{
    const QString& c = ConfigSection;
    o.DefaultTask = ini.ReadString(c, QStringLiteral("DefaultTask"), QString());
    o.DefDriveId = ini.ReadString(c, QStringLiteral("DriveId"), o.DefDriveId);
    o.MinPwdLength = ini.ReadInteger(c, QStringLiteral("MinPwdLength"), 6);
    o.MaxWaitTime = ini.ReadInteger(c, QStringLiteral("MaxWaitTime"), 2);
    o.UseWizard = ini.ReadBool(c, QStringLiteral("UseWizard"), true);
    const int32_t logFiles = ini.ReadInteger(c, QStringLiteral("LogFiles"), 0);
    // Reverse of the sum in WriteRecords: 3 sets both flags and 2 only SMTPLog.
    o.VssLog = logFiles & 1;
    o.SMTPLog = logFiles & 2;
    w.SysTray = ini.ReadBool(c, QStringLiteral("SysTray"), false);
    w.OldIcon = ini.ReadInteger(c, QStringLiteral("OldIcon"), 0);
}

// The automatic backup slots; a slot with values that cannot be read adds
// a problem.
void ReadSlots(const TMemIniFile& ini, TDateTime today, TMainWindowState& w, QStringList& problems)
{
    const QString& c = ConfigSection;
    w.AutoTasks.clear();
    w.AutoActive = w.WaitActive = w.LogOffActive = false;
    // A stored count above AutoTaskCount is cut down and a negative one reads no slot; the slots
    // still missing are filled up with empty ones after the loop.
    const int32_t taskCount = std::min(ini.ReadInteger(c, QStringLiteral("TaskCount"), 0), AutoTaskCount);
    for (int i = 0; i < taskCount; ++i) {
        const QString sec = SlotSection(i);
        TAutoTask t = TAutoTask::Create(ini.ReadString(sec, QStringLiteral("Name"), QString()));
        const QString caption = ini.ReadString(sec, QStringLiteral("Caption"), QString());
        if (!caption.isEmpty()) t.TaskName = caption;
        const int32_t mode = ini.ReadInteger(sec, QStringLiteral("Mode"), asNone);
        // A number outside the enumeration becomes asNone. The mode has to be known before WeekDay
        // is read, whose meaning depends on BuProcess.
        t.BuProcess = mode >= asNone && mode <= asByRequest ? static_cast<TAutoStart>(mode) : asNone;
        const int32_t autoEnd = ini.ReadInteger(sec, QStringLiteral("AutoEnd"), iaDelay);
        t.AutoEnd = autoEnd >= iaPrompt && autoEnd <= iaNone ? static_cast<TInteraction>(autoEnd) : iaDelay;
        const int32_t prio = ini.ReadInteger(sec, QStringLiteral("Priority"), tpNormal);
        t.ThPr = prio >= tpIdle && prio <= tpTimeCritical ? static_cast<TThreadPriority>(prio) : tpNormal;
        t.SchedProps.StepMode = ini.ReadInteger(sec, QStringLiteral("StepMode"), 0);
        SplitThousands(ini.ReadInteger(sec, QStringLiteral("Cycles"), 1), t.SchedProps.FullZyk, t.SchedProps.NumZyk);
        const int32_t schedMode = ini.ReadInteger(sec, QStringLiteral("SchedMode"), smNormal);
        t.SchedProps.SchedMode = schedMode >= smNormal && schedMode <= smIncr2 ? static_cast<TSchedMode>(schedMode)
                                                                              : smNormal;
        const uint32_t weekDay = static_cast<uint32_t>(ini.ReadInteger(sec, QStringLiteral("WeekDay"), 127));
        t.RunIfMissed = weekDay & 256;
        // Without the flag 512 the mask of an asDailyAt slot is ignored and 127, the seven lowest
        // bits, is used: 31 gives 127, while 31 + 512 = 543 gives 31.
        t.WeekDay = !(weekDay & 512) && t.BuProcess == asDailyAt ? 127 : weekDay & 0xFF;
        SetSlotState(t, ReadSlotState(ini, sec, today));
        // The section is looked at once more, because a fallback value in the record no longer
        // shows that the stored one was bad.
        const QString damage = SlotDamage(ini, sec);
        // Each value that cannot be read was taken as its default; the user
        // learns which, since the slot may now run at another time.
        if (!damage.isEmpty())
            problems << SafeFormat(Tr("Automatic backup %u: the settings file holds values that cannot be read (%s); "
                                       "their defaults are used."),
                                    i + 1, damage);
        w.AutoTasks.push_back(t);
    }
    while (w.AutoTasks.size() < AutoTaskCount) w.AutoTasks.push_back(TAutoTask::Create(QString()));
    // Slots started on request keep no program waiting: they run when asked.
    UpdateAutoFlags(w);
    // A waiting slot switches the tray icon on even when the file says no. SysTray must have been
    // read by ReadOtherSettings before, and WaitActive settled by the call above.
    w.SysTray = w.SysTray || w.WaitActive;
}

// The task lists of the main window and the task last opened in each.
void ReadTaskLists(const TMemIniFile& ini, TMainWindowState& w, QStringList& problems)
{
    for (size_t k = 0; k < ListSections.size(); ++k) {
        std::vector<TTaskListEntry>& list = w.TaskLists[k];
        list.clear();
        const QString& sec = ListSections[k];
        if (ini.SectionExists(sec)) {
            QString damage;
            const int count = ReadListCount(ini, sec, QStringLiteral("Count"), damage);
            if (!damage.isEmpty()) problems << damage;
            for (int i = 0; i < count; ++i) {
                const QString value = ini.ReadString(sec, QStringLiteral("Task") + QString::number(i), QString());
                // A gap in the numbering does not end the list: the empty entry is left out and
                // the later ones move up.
                if (value.isEmpty()) continue;
                if (value.startsWith(QLatin1Char('&'))) {
                    list.push_back({value.mid(1), true, false});
                } else {
                    // The expanded name serves just the existence check; the list keeps the text
                    // as stored. The entry's last field is true when no such file is found.
                    const QString file = ExpandTaskName(value, QString::fromLatin1(ListExtensions[k]));
                    list.push_back({value, false, !IsExistingFile(file)});
                }
            }
        }
        // Lists of older versions, kept as recent-file histories.
        if (list.empty() && ini.SectionExists(OldListSections[k])) {
            // Reached also when the newer section exists but gave no entries. These entries are
            // not checked for existence, so their last field stays false.
            THistoryList history;
            history.LoadFromIni(ini, OldListSections[k]);
            for (int i = 0; i < history.Count(); ++i) list.push_back({history[i], false, false});
        }
    }
    w.CurrentTask = ini.ReadString(BackupSection, QStringLiteral("LastFile"), QString());
    w.CurrentRest = ini.ReadString(ListSections[tlRestore], QStringLiteral("LastFile"), QString());
    w.CurrentVerify = ini.ReadString(ListSections[tlVerify], QStringLiteral("LastFile"), QString());
    w.CurrentClean = ini.ReadString(ListSections[tlCleanup], QStringLiteral("LastFile"), QString());
}

}  // namespace

QStringList TProgramSettingsFile::TakeProblems()
{
    QStringList p;
    // Swapping hands the texts over and leaves the member empty, so that a problem is reported
    // once.
    p.swap(problems_);
    return p;
}

bool TProgramSettingsFile::MoveTo(const QString& NewFile, QString& Error)
{
    if (NewFile == fileName_) return true;
    // A NewFile that exists is left as it is and simply becomes the file of later saves; the old
    // settings are copied only where there is none.
    if (!QFileInfo::exists(NewFile) && QFileInfo::exists(fileName_)) {
        QFile source(fileName_);
        // The result is not needed: without the folder, opening the copy fails and supplies the
        // error text.
        QDir().mkpath(QFileInfo(NewFile).absolutePath());
        // QSaveFile puts the target in place at commit, so a failed copy leaves no half-written
        // settings file. fileName_ then keeps its old value too.
        QSaveFile copy(NewFile);
        if (!source.open(QIODevice::ReadOnly)) {
            Error = SafeFormat(Tr("Cannot read the settings file \"%s\": %s"), fileName_, source.errorString());
            return false;
        }
        if (!copy.open(QIODevice::WriteOnly) || copy.write(source.readAll()) < 0 || !copy.commit()) {
            Error = SafeFormat(Tr("Cannot write the settings file \"%s\": %s"), NewFile, copy.errorString());
            return false;
        }
    }
    fileName_ = NewFile;
    return true;
}

void TProgramSettingsFile::Close()
{
    // With an empty name Write refuses to save and ReloadSlotState returns nothing, until a file
    // is named again.
    fileName_.clear();
    readFileName_.clear();
    damaged_ = false;
    keptDamaged_.clear();
    problems_.clear();
    notes_.clear();
    slotBaseline_ = {};
}

QStringList TProgramSettingsFile::TakeNotes()
{
    QStringList n;
    n.swap(notes_);
    return n;
}

bool TProgramSettingsFile::LoadFromIni(const QString& fileName, const TSettingsLoadContext& ctx)
{
    fileName_ = fileName;
    // The file that is read can be another than the one later written; KeepDamagedFile compares
    // the two names.
    readFileName_ = SettingsFileForReading(fileName, ctx.ProgramFolder);
    damaged_ = false;
    keptDamaged_.clear();
    const bool exists = IsExistingFile(readFileName_);
    // This stays empty when there is no file or it cannot be read, and the readers below then
    // arrive at their fallback values; a first start needs no path of its own.
    TMemIniFile ini;
    if (exists) {
        try {
            ini = TUnicodeIniFile::CreateForRead(readFileName_);
        } catch (const Exception& e) {
            damaged_ = true;
            problems_ << SafeFormat(Tr("The settings file \"%s\" cannot be read (%s); the program goes on with "
                                       "its default settings and keeps the file."),
                                    readFileName_, e.Message());
        }
    }
    const TDateTime today = Today();
    TQxSettings& s = settings_;
    TMainWindowState& w = state_;

    ReadWindow(ini, ctx, w);
    TQxDirectories& d = s.Directories;
    ReadTaskFolder(ini, ctx, d);
    ReadRunSettings(ini, s);
    ReadLogFolder(ini, ctx, fileName_, d, cmdLogDir_);
    ReadTempFolder(ini, ctx, d);
    ReadOtherSettings(ini, s.OtherSettings, w);
    ReadSlots(ini, today, w, problems_);
    ReadTaskLists(ini, w, problems_);
    s.PrinterSettings = ReadPrinterSettings(ini, PrinterSection);

    // This has to follow the readers, because a key counts as unread until one of them has asked
    // for it.
    if (exists && !damaged_) notes_ = SettingsReadNotes(ini, readFileName_, s, w);
    // Place and size go back to fixed values, while the resolution just read is kept.
    if (ctx.ResetForm) w.FormPos = {50, 50, 50, 50, ctx.DefWidth, ctx.DefHeight, w.FormPos.dpi};

    RememberSlotState(ini);
    return exists;
}

void TProgramSettingsFile::RememberSlotState(const TMemIniFile& ini)
{
    const TDateTime today = Today();
    for (int i = 0; i < AutoTaskCount; ++i) {
        // The baseline is taken from the file and not from state_, so that a later comparison
        // shows what others have written since.
        slotBaseline_[i] = ReadSlotState(ini, SlotSection(i), today);
    }
}

std::vector<int> TProgramSettingsFile::TakeOverForeignSlotState(const TMemIniFile& ini, int only)
{
    // Three views of a slot are merged: the file now, the baseline of the last read or write, and
    // the state in memory. The result holds the 0-based slots that took the file's state; a
    // negative value of only goes through all of them.
    std::vector<int> taken;
    const TDateTime today = Today();
    for (int i = 0; i < AutoTaskCount && i < static_cast<int>(state_.AutoTasks.size()); ++i) {
        if (only >= 0 && i != only) continue;
        TAutoTask& t = state_.AutoTasks[i];
        const QString sec = SlotSection(i);
        // When the file names another task for this slot, its times and cycles belong to that task
        // and must not be taken.
        if (t.TaskPath.isEmpty() || ini.ReadString(sec, QStringLiteral("Name"), QString()) != t.TaskPath) continue;
        const TSlotState onDisk = ReadSlotState(ini, sec, today);
        const TSlotState& baseline = slotBaseline_[i];
        if (onDisk == baseline) continue;
        // Another instance ran the slot since this one read the file. Its
        // state is taken unless this one ran the slot later still.
        const TSlotState mine = SlotStateOf(t);
        // Take a baseline with the last run at 100.5 and a file with 101.5. Memory still equal to
        // the baseline takes the file's state; memory at 102.5 ran later and stays. With equal
        // last runs the file wins.
        if (mine == baseline || onDisk.LastTime >= mine.LastTime) {
            SetSlotState(t, onDisk);
            // Moving the baseline along keeps the same change from being reported again at the
            // next call.
            slotBaseline_[i] = onDisk;
            taken.push_back(i);
        }
    }
    return taken;
}

std::vector<int> TProgramSettingsFile::ReloadSlotState()
{
    if (fileName_.isEmpty() || !QFileInfo(fileName_).isFile()) return {};
    try {
        // Read without the lock: the file is only ever replaced whole, so
        // what is read is one writer's file.
        return TakeOverForeignSlotState(TUnicodeIniFile::CreateForRead(fileName_));
    } catch (const Exception&) {
        // A file that cannot be read now is told by the next save, which
        // must write it; what was shown stays.
        return {};
    }
}

bool TProgramSettingsFile::KeepDamagedFile()
{
    // There is nothing to keep when the file was sound, when a copy was already made, or when the
    // damaged file is not the one about to be written.
    if (!damaged_ || !keptDamaged_.isEmpty() || readFileName_ != fileName_) return true;
    const QString kept = fileName_ + QStringLiteral(".damaged-") + FormatDateTime(QStringLiteral("yyyy-mm-dd-hhnnss"), Now());
    // A copy, never a move: should the copy fail, the file stays where it is
    // and nothing is written over it.
    const QByteArray data = [&] {
        QFile f(fileName_);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    QFile out(kept);
    // An empty result counts as a failure, since a failed open gives the same empty data. NewOnly
    // refuses to write over a file of that name, and flush brings out write errors that buffering
    // would hide.
    if (data.isEmpty() || !out.open(QIODevice::WriteOnly | QIODevice::NewOnly) || out.write(data) != data.size() ||
        !out.flush()) {
        problems_ << SafeFormat(Tr("The damaged settings file \"%s\" could not be kept as \"%s\"; it is not "
                                   "written over."),
                                fileName_, kept);
        return false;
    }
    out.close();
    // Remembered so that a further attempt, when the write itself fails after this, does not make
    // a second copy.
    keptDamaged_ = kept;
    problems_ << SafeFormat(Tr("The damaged settings file was kept as \"%s\"."), kept);
    return true;
}

bool TProgramSettingsFile::Write(const std::function<void(TUnicodeIniFile&)>& change)
{
    // Returns without recording a problem: with no file named there is nothing to save to.
    if (fileName_.isEmpty()) return false;
    if (!KeepDamagedFile()) return false;
    // Held until the function returns, over reading, changing and replacing the file; if it were
    // released earlier, two instances could each undo the other's change.
    TSettingsLock lock(fileName_);
    if (lock.TimedOut()) {
        problems_ << SafeFormat(Tr("Error writing to \"%s\""), fileName_) + QStringLiteral(": ") +
                         Tr("another instance of the program holds the settings file");
        return false;
    }
    try {
        // A damaged file that was kept is written anew; any other file is
        // read afresh, so that the keys other writers changed meanwhile
        // stay as they wrote them.
        TUnicodeIniFile ini = TUnicodeIniFile::CreateForWrite(fileName_, damaged_);
        change(ini);
        ini.UpdateFile();
        // Cleared only after the update went through; when that throws, the next attempt starts
        // from an empty file again.
        damaged_ = false;
        // What was just written becomes the baseline, so that this instance's own save is not
        // taken for another one's run.
        RememberSlotState(ini);
        return true;
    } catch (const Exception& e) {
        problems_ << e.Message();
        return false;
    }
}

bool TProgramSettingsFile::SaveToIni()
{
    return Write([this](TUnicodeIniFile& ini) {
        // Must come before WriteRecords, which writes the slots from state_ and would otherwise
        // put an outdated state over another instance's run.
        TakeOverForeignSlotState(ini);
        ini.WriteProgramInfo(QStringLiteral("Program"), QString::fromLatin1(ProgramName));
        ini.WriteProgramInfo(QStringLiteral("Version"), QString::fromLatin1(VersionText));
        WriteRecords(ini, settings_, state_);
    });
}

bool TProgramSettingsFile::WriteSections(const std::function<void(TMemIniFile&)>& change)
{
    // The change works on the freshly read file under the lock, so a caller should set just its
    // own keys and keep no reference to the file afterwards.
    return Write([&change](TUnicodeIniFile& ini) { change(ini); });
}

bool TProgramSettingsFile::SaveChangesToIni(const TQxSettings& settingsBefore, const TMainWindowState& stateBefore)
{
    // Scratch files in memory, never written.
    TUnicodeIniFile before = TUnicodeIniFile::CreateForWrite(QString(), true);
    TUnicodeIniFile after = TUnicodeIniFile::CreateForWrite(QString(), true);
    // Both states go through the same writer, so values are compared as the text the file would
    // hold, not field by field.
    WriteRecords(before, settingsBefore, stateBefore);
    WriteRecords(after, settings_, state_);
    struct TChange {
        QString Section, Key, Value;
        bool Remove = false;
    };
    std::vector<TChange> changes;
    for (const QString& sec : after.ReadSections()) {
        for (const QString& key : after.ReadSection(sec)) {
            const QString value = after.ReadString(sec, key, QString());
            // Only keys that are new or differ are collected, so that another instance's change to
            // some other key survives the save.
            if (!before.ValueExists(sec, key) || before.ReadString(sec, key, QString()) != value)
                changes.push_back({sec, key, value});
        }
    }
    // Keys that are gone must be deleted explicitly: a task list shrinking from three entries to
    // two loses Task2, while its Count is written as 2.
    for (const QString& sec : before.ReadSections())
        for (const QString& key : before.ReadSection(sec))
            if (!after.ValueExists(sec, key)) changes.push_back({sec, key, QString(), true});
    // Nothing changed: the file stays as it is, byte for byte.
    if (changes.empty()) return true;
    return Write([&changes](TUnicodeIniFile& ini) {
        for (const TChange& c : changes) {
            if (c.Remove) ini.DeleteKey(c.Section, c.Key);
            else ini.WriteString(c.Section, c.Key, c.Value);
        }
    });
}

bool TProgramSettingsFile::WriteLastError()
{
    return Write([this](TUnicodeIniFile& ini) {
        // A single key goes into the freshly read file, so settings changed in memory but not yet
        // saved stay out of it.
        ini.WriteInteger(ConfigSection, QStringLiteral("LastError"), state_.LastError);
    });
}

bool TProgramSettingsFile::WriteDefaultTask()
{
    return Write([this](TUnicodeIniFile& ini) {
        ini.WriteString(ConfigSection, QStringLiteral("DefaultTask"), settings_.OtherSettings.DefaultTask);
    });
}

bool TProgramSettingsFile::WriteAutoTaskState(int index, int exitStatus, TBuStatus runStatus)
{
    // An index without a slot is refused before the file is touched, and no problem text is
    // recorded.
    if (index < 0 || index >= static_cast<int>(state_.AutoTasks.size())) return false;
    return Write([this, index, exitStatus, runStatus](TUnicodeIniFile& ini) {
        // Has to come first: taking over replaces the whole slot state, ErrStatus included, so the
        // exit status of this run is set after it.
        TakeOverForeignSlotState(ini, index);
        TAutoTask& t = state_.AutoTasks[index];
        const QString sec = SlotSection(index);
        t.ErrStatus = exitStatus;
        // The exit status is stored for failed runs too, apart from the schedule, which depends on
        // runStatus below.
        ini.WriteInteger(sec, QStringLiteral("ErrorStatus"), exitStatus);
        // A run that did not end well leaves the schedule as it was: the
        // slot is due again.
        if (runStatus == bsOK) WriteSlotState(ini, sec, t);
    });
}

// --- Program-wide ----------------------------------------------------------------

TMainWindowState& MainWindowState()
{
    // Made at the first call, so it is ready whenever it is asked for, independent of the order in
    // which other static objects are set up.
    static TMainWindowState state;
    return state;
}

TProgramSettingsFile& ProgramSettingsStore()
{
    // MainWindowState() is called while the store is being made, so the state is complete first
    // and, as static objects go in reverse order, outlives the store that works on it.
    static TProgramSettingsFile file(ProgramSettings, MainWindowState());
    return file;
}

}  // namespace corvasta
