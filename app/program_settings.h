#pragma once
// The program settings file: the program settings record, the main
// window's state, the sixteen automatic-backup slots and the four task
// lists, in one Unicode ini file that other windows share (they keep their
// own sections in it, which every writer here leaves alone).
//
// Several instances write the file: the one in the notification area, a
// scheduled batch run, the children of a parallel run. Every writer holds an
// exclusive lock on "<settings file>.lock" beside it while it reads the
// file afresh, changes its keys and replaces the file; a full save takes
// over the slot state (last run, cycle step, next time) that another
// instance wrote since this one read it, so that no slot's state goes back.
//
// A file that cannot be read is never replaced unseen: the program runs
// with the defaults, and before the first save the file is kept beside
// itself under a dated name.
#include "foundation/program_vocabulary.h"
#include "foundation/unicode_ini_file.h"
#include "platform/thread_priority.h"
#include "task/schedule.h"

#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

namespace corvasta {

inline constexpr int AutoTaskCount = 16;
// Day number (days from 0001-01-01 as day 1) of 1899-12-30, the TDateTime 0.
inline constexpr int32_t DayNumberOfDateZero = 693594;
// Below this day number (1900-01-01) a stored date means "none".
inline constexpr int32_t FirstStoredDayNumber = 693596;
// The settings file could not be read or written (system log).
inline constexpr uint32_t EventSettingsFileError = 0xC0000020;

// One automatic-backup slot.
struct TAutoTask {
    TAutoStart BuProcess = asNone;
    TThreadPriority ThPr = tpNormal;
    TInteraction AutoEnd = iaDelay;
    int32_t ErrStatus = 0;
    TSchedule SchedProps{0, SchedRestartCycle, 1, 0, 1, 0, smNormal};
    uint32_t WeekDay = 127;  // bit 0 Monday ... bit 6 Sunday
    bool RunIfMissed = true;
    TDateTime LastTime = 0;       // start of the last completed run; 0 never
    TDateTime NextTime = 1.0 / 3;  // its time of day is the slot's "at" time
    QString TaskName;
    QString TaskPath;  // empty: a free slot

    static TAutoTask Create(const QString& name);
    // Everything but the names back to the defaults.
    void Reset();
    bool IsActive() const { return BuProcess != asNone; }
};

// The part of a slot that its runs change.
struct TAutoTaskState {
    int32_t ErrStatus = 0;
    int32_t WeekZyk = 0;
    int32_t AktZyk = 0;
    int32_t LastZyk = 0;
    TDateTime LastTime = 0;
    TDateTime NextTime = 0;
    friend bool operator==(const TAutoTaskState&, const TAutoTaskState&) = default;
};

// A slot's part that its runs change, taken out of it and put into it.
TAutoTaskState SlotStateOf(const TAutoTask& t);
void SetSlotState(TAutoTask& t, const TAutoTaskState& s);

// The four task lists of the main window.
enum TTaskListKind : uint8_t { tlBackup, tlRestore, tlVerify, tlCleanup };

struct TTaskListEntry {
    QString Text;          // as the user added it (a comment without its "&")
    bool Comment = false;
    // The task file was not there when the list was read (a volume not
    // mounted): the entry stays and is saved again.
    bool Missing = false;
    friend bool operator==(const TTaskListEntry&, const TTaskListEntry&) = default;
};

// What the main window keeps in the file besides the settings record.
struct TMainWindowState {
    TFormPos FormPos;
    int32_t LastError = 0;  // failed slot x 100 + exit status of the last logoff pass
    bool SysTray = false;
    int32_t OldIcon = 0;    // 0 white, 1 red, 2 classic
    std::vector<TAutoTask> AutoTasks;
    bool AutoActive = false;
    bool WaitActive = false;
    bool LogOffActive = false;
    std::array<std::vector<TTaskListEntry>, 4> TaskLists;
    QString CurrentTask;
    QString CurrentRest;
    QString CurrentVerify;
    QString CurrentClean;
};

// What the load needs to know of the start.
struct TSettingsLoadContext {
    QString CmdTaskDir;     // folders given on the command line (empty: none)
    QString CmdLogDir;
    QString CmdTempDir;
    QString DefTaskDir;     // the default task folder, with "/"
    QString DefaultTempDir; // the program's temporary folder
    QString ProgramFolder;  // for a settings file beside the program
    QString CurrentDir;     // relative command-line folders, when no task folder
    int PixelsPerInch = 96;
    int DefWidth = 800;     // the main window's design size and minimum
    int DefHeight = 600;
    int MinWidth = 720;
    int MinHeight = 540;
    bool ResetForm = false;  // /reset: the window back to its default place
};

// The record with the defaults of a program that has read no settings.
TQxSettings SetDefaultSettings();

// The end action after a batch run: 0 none, 1 shut down, 2 log off, 3
// standby, 4 hibernate.
int ActionCode(bool allowAction, bool downTask, TDownMode logOffMode, TSuspendMode suspendMode);

// Encodings of the slot sections (day numbers and milliseconds), exposed
// for the tests of the stored form.
int32_t DayNumberOf(TDateTime value);
int32_t MillisecondsOfDay(TDateTime value);

class TProgramSettingsFile {
public:
    // Settings and State are the program's (or a test's) records; the
    // object keeps references to them.
    TProgramSettingsFile(TQxSettings& settings, TMainWindowState& state);

    // Reads the whole file into the records (the defaults first). True when
    // a file was there to read (also a damaged one); false on a first start.
    // Never raises: problems are kept in Problems().
    bool LoadFromIni(const QString& fileName, const TSettingsLoadContext& context);

    // Write the whole file, or single keys of it. False when the file could
    // not be written (the reason is in Problems(); the program goes on).
    bool SaveToIni();
    // Writes only the keys whose values differ between the records as they
    // were (SettingsBefore, StateBefore) and as they are now: what another
    // instance wrote meanwhile stays unless this one changed the same key.
    // Nothing differs: the file is left untouched.
    bool SaveChangesToIni(const TQxSettings& settingsBefore, const TMainWindowState& stateBefore);
    bool WriteLastError();
    bool WriteDefaultTask();
    // The outcome of an automatic run of the slot: its status always, its
    // schedule only after a run that ended well.
    bool WriteAutoTaskState(int index, int exitStatus, TBuStatus runStatus);
    // Takes what runs of other programs (or of this one) wrote of the slots
    // into the records, by the rule a save follows: a slot's state on disk
    // wins unless this program ran the slot later. Nothing is written; the
    // indexes of the slots taken.
    std::vector<int> ReloadSlotState();
    // Changes sections the records do not hold (the utility programs) under
    // the file's lock, on the file as it is now.
    bool WriteSections(const std::function<void(TMemIniFile&)>& change);

    const QString& FileName() const { return fileName_; }
    // From now on the settings are kept in NewFile: the file as it is is
    // copied there unless NewFile exists already (which is then kept as it
    // is). False, with Error naming the file and the cause, when it could
    // not be copied; the file stays the old one then.
    bool MoveTo(const QString& NewFile, QString& Error);
    // Lets go of the file, as before the first load: until the next load
    // nothing is written and nothing of the old file is remembered. For
    // one program that keeps its settings in files that come and go (the
    // tests), so that a later save never aims at a folder that is gone.
    void Close();
    // The program-folder file read in place of a missing settings file.
    const QString& ReadFileName() const { return readFileName_; }
    bool Damaged() const { return damaged_; }
    // Texts for the user (log, system log, error output), oldest first;
    // TakeProblems empties the list.
    const QStringList& Problems() const { return problems_; }
    QStringList TakeProblems();
    // What the file holds that the program does not read or cannot read
    // (the defaults are used), one text each naming file, section and key;
    // set by LoadFromIni, emptied by TakeNotes.
    const QStringList& Notes() const { return notes_; }
    QStringList TakeNotes();
    // Where a damaged file was kept before the first save (empty: not yet).
    const QString& KeptDamagedFile() const { return keptDamaged_; }
    // The command line's log folder made absolute (empty: none).
    const QString& CmdLogDir() const { return cmdLogDir_; }

private:
    bool Write(const std::function<void(TUnicodeIniFile&)>& change);
    bool KeepDamagedFile();
    // The indexes of the slots whose state was taken from the file.
    std::vector<int> TakeOverForeignSlotState(const TMemIniFile& ini, int only = -1);
    void RememberSlotState(const TMemIniFile& ini);

    TQxSettings& settings_;
    TMainWindowState& state_;
    QString fileName_;
    QString readFileName_;
    bool damaged_ = false;
    QString keptDamaged_;
    QStringList problems_;
    QStringList notes_;
    QString cmdLogDir_;
    // The slot state as this program last read or wrote it.
    std::array<TAutoTaskState, AutoTaskCount> slotBaseline_;
};

// The program's state of the main window (slots and lists) and its settings
// file, filled by the program start.
TMainWindowState& MainWindowState();
TProgramSettingsFile& ProgramSettingsStore();

}  // namespace corvasta
