#pragma once
// The words every part of the program speaks: the enumerations of its
// vocabulary, the settings records, and the program-wide variables that hold
// the folders, files and identity of the running program.
//
// The enumerations are stored as their ordinals (one byte) in task and
// settings files: their order and values never change.
#include "foundation/time_types.h"

#include <QLocale>
#include <QString>

#include <array>
#include <cstdint>
#include <optional>

namespace corvasta {

// Where security copies of replaced or deleted files are stored.
enum TSecDirMode : uint8_t { sdNone, sdSubDir, sdSepDir, sdRootDir, sdRootDate, sdRootDrive };
// Kinds of security copies.
enum TSecSelection : uint8_t { ssDirs, ssFiles };
// The three operations on existing backups.
enum TAction : uint8_t { taRestore, taVerify, taCleanup };
// How the computer is shut down after backups.
enum TDownMode : uint8_t { dmNone, dmPowerOff, dmShutdown, dmLogOff, dmRestart, dmIdleOff, dmHybrid };
// Suspend after backups.
enum TSuspendMode : uint8_t { smNone, smStandby, smHibernate };
// User interaction at the end of an automatic task.
enum TInteraction : uint8_t { iaPrompt, iaDelay, iaQuiet, iaErrorPrompt, iaQuietError, iaNone };
// What a run does: a backup, or a run of one of the tools.
enum class TRunKind : uint8_t { rkBackup, rkRestore, rkVerify, rkCleanup };
// Placement of the status window.
enum TStatusStyle : uint8_t { ssDefault, ssNormal, ssOnTop, ssBehind };
// Whether a list includes or excludes.
enum TIncludeMode : uint8_t { buInclude, buExclude };
// Caption kind of the task editor.
enum TACaptionType : uint8_t { ctNew, ctNewTask, ctBuTask };
// Edit state of a task.
enum TEditStatus : uint8_t { esNew, esChanged, esSaved };
// File-size selection.
enum TSizeMode : uint8_t { szAll, szSmaller, szLarger, szBetween };
// Start mode of an automatic task.
enum TAutoStart : uint8_t { asNone, asLogon, asDaily, asDailyAt, asLogoff, asWeekly, asWeekDay, asByRequest };
// How a backup run ended (bsTimeout: stopped after the copy time-outs the
// task allows).
enum TBuStatus : uint8_t { bsOK, bsCanceled, bsCancelAll, bsFull, bsBroken, bsTimeout };
// What follows a run.
enum TBuResult : uint8_t { brOK, brShutdown, brLogOff, brStandby, brHibernate, brError, brWait, brRepeat };
// Replacement of characters in names.
enum TCharRepl : uint8_t { cpNot, cpSimple };
// Where the settings folder came from: default, the key store's IniPath, the
// command line.
enum TIniLoc : uint8_t { ilNormal, ilRegistry, ilCommand };
// File system of a destination.
enum TFileSystem : uint8_t { fsNotAvail, fsNtfs, fsExtFat, fsLtfs, fsRemote, fsReFS, fsBTRFS, fsCryptomat, fsExt4, fsFat };
// Window options.
enum TWindowAction : uint8_t { waDefPos, waChangeSize, waToolTips };

// A set of a small enumeration, stored as one byte (bit n = ordinal n).
template <class E>
class TSet {
public:
    constexpr TSet() = default;
    constexpr TSet(std::initializer_list<E> members)
    {
        for (E m : members) Include(m);
    }
    static constexpr TSet FromByte(uint8_t bits)
    {
        TSet s;
        s.bits_ = bits;
        return s;
    }
    constexpr uint8_t ToByte() const { return bits_; }
    constexpr bool Contains(E m) const { return (bits_ >> static_cast<unsigned>(m)) & 1u; }
    constexpr void Include(E m) { bits_ = static_cast<uint8_t>(bits_ | (1u << static_cast<unsigned>(m))); }
    constexpr void Exclude(E m) { bits_ = static_cast<uint8_t>(bits_ & ~(1u << static_cast<unsigned>(m))); }
    constexpr bool IsEmpty() const { return bits_ == 0; }
    friend constexpr bool operator==(TSet, TSet) = default;

private:
    uint8_t bits_ = 0;
};

using TSecSelections = TSet<TSecSelection>;
using TWindowActions = TSet<TWindowAction>;

// Security copies of one kind (backup or synchronisation).
struct TSecSettings {
    TSecDirMode DirMode = sdNone;
    QString DirPrefix;
    QString DirSuffix;
    QString FileSuffix;
    int MaxHist = 0;
    int MinHist = 0;
    int AgeInWeeks = 0;
    TSecSelections Selection;
};

// A window position for one or several monitors.
struct TFormPos {
    int xprim = 0;
    int xmult = 0;
    int yprim = 0;
    int ymult = 0;
    int w = 0;
    int h = 0;
    int dpi = 0;
};

// A date given as a fixed date (Mode 0) or as a count of days, weeks, months
// or years back from now (Mode 1 to 4).
struct TDateSelection {
    int Mode = 0;
    int Count = 0;
    int Auto = 0;
    TDateTime Date = 0;
};

// The proxy of the update check; the password is plain in memory.
struct TProxyParams {
    bool UseProxy = false;
    QString Server;
    QString Username;
    QString Password;
    int Port = 80;
};

struct TMarginRect {
    int Left = 200;
    int Top = 150;
    int Right = 100;
    int Bottom = 150;
};

enum TPrinterOrientation : uint8_t { poPortrait, poLandscape };

// Printer, margins (0.1 mm), font and orientation for printed texts.
struct TPrinterSettings {
    QString PrtName;
    TMarginRect Margins;
    int Feed = 0;
    QString FontName = QStringLiteral("Courier New");
    int FontSize = 10;
    uint8_t FontStyle = 0;  // bold 1, italic 2, underline 4, strike-out 8
    TPrinterOrientation Orientation = poPortrait;
};

// The extensions never compressed, unless the user's list adds others.
inline constexpr const char* BuiltInNoCompress =
    "7z,ace,arc,arj,bz2,cab,docx,epub,gif,gz,gze,jpeg,jpg,lha,lzh,mp3,mp4,mpg,odg,odp,ods,odt,otp,ots,ott,"
    "pdf,png,pptx,rar,webm,webp,xlsm,xlsx,xpi,zip,zipx";

struct TQxCopySettings {
    QString NoCompress = QString::fromLatin1(BuiltInNoCompress);
    int CompMode = 1;  // 0 none, 1 zip, 2 gzip: preselected for new tasks
    int BufferSize = 4194304;
    int FTPBufferSize = 262144;
};

struct TQxSecCopySettings {
    QString BakPrefix = QStringLiteral("~");
    QString SyncPrefix = QStringLiteral("_");
    QString BakSuffix = QStringLiteral("bak");
    QString SyncSuffix = QStringLiteral("sync");
};

struct TQxViewSettings {
    TWindowActions WindowActions;
    bool SizeProgress = false;
    bool InstantShowTask = false;
    bool StatusOnTop = false;
    bool PlaySound = true;
    bool ShowNotifications = true;
    bool ShowToolTips = true;
    int AutoWaitTime = 5;      // seconds
    int ComBgCol = 10551295;   // colour values with red in the low byte: light yellow
    int ComFgCol = 255;        // pure red
    QString CustomCols;
};

struct TQxLogSettings {
    int LogMode = 57;  // 0x39
    int LogSize = 1000;
    bool DecimalSizes = false;
    QString MailLogPrefix = QStringLiteral("QX");
    TDateSelection LogDelSettings;  // always read from the settings file
};

struct TQxStartSettings {
    bool NoSplashScreen = false;
    bool FailNotification = true;
    bool ScanOnStart = true;
    bool CheckUpdates = true;
    bool UpdateChg = false;
    TProxyParams ProxySettings;
    int StartupDelay = 10;  // seconds
};

struct TQxShutdownSettings {
    TDownMode DownMode = dmShutdown;
    bool LockComputer = false;
    int ShutdownDelay = 0;  // seconds
};

struct TQxOtherSettings {
    QString DefaultTask;
    // The drive-folder mask; the start replaces it by the default of the
    // interface language ("Lw?" in German).
    QString DefDriveId = QStringLiteral("Drv?");
    int MinPwdLength = 8;
    int MaxWaitTime = 2;  // seconds
    bool ContextMenu = false;
    bool VssLog = false;
    bool SMTPLog = false;
    bool UseWizard = true;
};

struct TQxDirectories {
    QString TaskDir;  // the default task folder is filled in at start
    QString LogDir;
    QString TempDir;
    TIniLoc IniLoc = ilNormal;
    bool UseTaskDir = true;
    bool UseLogDir = true;
    bool UseTempDir = true;
};

// The program settings: one program-wide record, filled at start from the
// settings file.
struct TQxSettings {
    TQxCopySettings CopySettings;
    TQxSecCopySettings SecCopySettings;
    TQxViewSettings ViewSettings;
    TQxLogSettings LogSettings;
    TQxStartSettings StartSettings;
    TQxShutdownSettings ShutdownSettings;
    TQxOtherSettings OtherSettings;
    TQxDirectories Directories;
    TPrinterSettings PrinterSettings;
};

// Program-wide variables: written by the program start on the user-interface
// thread before any worker exists, read everywhere afterwards.
extern TQxSettings ProgramSettings;
extern QString SettingsDir;          // the settings folder; holds the lock file
extern QString SettingsFile;         // full name of the settings file
extern QString ProgramSettingsFile;  // program folder + base name + ".ini"
extern QString ProgramTempDir;
extern QString WorkTempDir;          // the temporary folder in use
extern QString DocumentsDir;         // the user's documents folder (or the program folder), with "/"
extern QString TaskFolder;           // task lists hold names relative to it
extern QString ProgramLogFile;       // the default for task logs
extern QString CurrentUser;
extern int StartedBy;                // 0 the user, 1 the scheduler, 2 to 4 companion programs
extern int ExitStatus;
extern bool EventSourceRegistered;
extern bool SchedulerAvailable;
extern bool OsIs64Bit;
extern bool ProcessIs64Bit;
// The Windows-version flags gate features of older systems; every one of
// them holds here.
extern bool OsWin2000;
extern bool OsVista;
extern bool OsWin7;
extern bool OsWin8;
extern bool OsWin10;
extern QString DateFormat;
extern QString LongTimeFormat;
extern QString ShortTimeFormat;
extern QString PickerDateFormat;
extern QString PickerTimeFormat;

// Two-letter codes of the starting program, indexed by StartedBy (the task
// scheduler, then the companion programs quillsave, tovrik, drelmor); shown
// after " - " behind the task name (index 0 adds nothing).
inline constexpr std::array<const char*, 5> StartedByCodes = {"", "TS", "QS", "TV", "DM"};

// Placeholders of the command lines of programs run before or after a backup.
inline constexpr std::array<const char*, 10> ExtProgPlaceholders = {
    "%taskname%", "%dest%", "%zipname%", "%sysdir%", "%taskdir%",
    "%progpath%", "%username%", "%password%", "%logfile%", "%status%"};

// Placeholders of log-file names.
inline constexpr std::array<const char*, 10> LogNamePlaceholders = {
    "%date%", "%time%", "%yaw%", "%yam%", "%year%", "%username%", "%computername%", "%dest%", "%drive%", "%volume%"};

// The five format strings of dates and times.
struct TDateTimeFormats {
    QString DateFormat = QStringLiteral("yyyy-mm-dd");
    QString LongTimeFormat = QStringLiteral("hh:nn:ss");
    QString ShortTimeFormat = QStringLiteral("hh:nn");
    QString PickerDateFormat = QStringLiteral("yyyy-MM-dd");
    QString PickerTimeFormat = QStringLiteral("HH:mm");
};

// The formats for a locale's clock (24-hour when unknown) and short-date
// order (0 month-day-year, 1 day-month-year, other: year-month-day; 2 when
// unknown).
TDateTimeFormats DateTimeFormatsFor(std::optional<bool> clock24, std::optional<int> dateOrder);

// The clock and date order of a locale, as DateTimeFormatsFor takes them.
std::optional<bool> LocaleUses24HourClock(const QLocale& locale);
std::optional<int> LocaleDateOrder(const QLocale& locale);

// Sets the five format variables from the user's locale.
void InitDateTimeFormats();

// The locale's day names, 1 = Monday ... 7 = Sunday; the short name of 0
// (and of any other day out of range) is empty.
QString GetLongDayName(int Day);
QString GetShortDayName(int Day);

}  // namespace corvasta
