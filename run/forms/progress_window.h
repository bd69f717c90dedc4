#pragma once
// The one progress window of the program, reused by every long operation:
// the destination, the item being worked on with its action, a bar for the
// item and one for the whole operation with their percentages, two status
// lines, the speed and the elapsed time; Cancel, pause/continue and
// minimise while the operation lasts. At its end the window turns into the
// end-of-run display: "Done", an optional countdown that closes it, the
// subsequent action, "Repeat" and "Log".
//
// Threads. The operation works on a thread of its own and never touches a
// widget. Its reports (TRunObserver, and the setters marked "any thread")
// only write a snapshot guarded by a mutex; the update timer shows the
// snapshot every 100 ms on the window's thread. What changes the window or
// needs an answer (opening the window for a run, questions, the end-of-run
// display) crosses to the window's thread as a blocking call and is
// answered there. The buttons reach the operation through its TRunControl.
//
// The widgets carry the names of the window's layout as object names:
// pnProgress, laDesc, ZielLabel, FileLabel, ActionLabel, HinweisLabel,
// SpeedLabel, FilePercentLabel, TotalPercentLabel, EinzelBalken, TotalLabel,
// StatusLabel1, StatusLabel2, GesamtBalken, cbRepeat, rgAction, pnButton,
// Button, ViewLog, MinimizeBtn, PauseBtn, VersionLabel, UserLabel, tmUpdate,
// tmWait; the window itself is "ZeigFortschritt". A closing display after
// errors also lists them (laErrors, ErrorList).
#include "foundation/forms/progress_bar.h"
#include "foundation/program_vocabulary.h"
#include "run/run_interfaces.h"

#include <QColor>
#include <QDialog>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>

class QButtonGroup;
class QCheckBox;
class QEventLoop;
class QGridLayout;
class QGroupBox;
class QLabel;
class QLayout;
class QListWidget;
class QPushButton;
class QTimer;
class QToolButton;
class QWidget;

namespace corvasta {

class TLogService;

enum TProgressOption : uint8_t {
    poBackup,    // the operation is a backup
    poAction,    // offer the subsequent action
    poMinimize,  // show the minimise button
    poPause,     // show the pause button
    poAutoTask,  // an automatic task: Cancel also offers to cancel all tasks
};
using TProgressOptions = TSet<TProgressOption>;

// --- Rules of the window, as plain functions ---------------------------------------

// "File ", "Directory ", "Zip archive ", "Temporary zip archive ", or empty.
QString SourceTypeText(TSourceSelection Kind);
// The action text of an item; acAddVerify appends " and verified" to the
// current text.
QString ActionTextOf(TFileAction Action, const QString& Current);
// Whole hours with at least two digits, then minutes and seconds: 26 hours
// show as "26:mm:ss".
QString ElapsedTimeText(int64_t Milliseconds);
// The speed, the time, or both joined by " - ".
QString SpeedTimeText(const QString& Speed, const QString& Time);
// The total bar never shows more than 99 while the run lasts.
int RunningTotal(int Value);
// The window's title: its own while the program is the active one; else,
// for the taskbar, how far the run is and where it writes.
QString ProgressWindowTitle(const QString& OwnTitle, bool AppActive, int Total, const QString& Dest);
// The text after the item's percentage: the share of the size (or, while a
// zip archive is verified, of its file count); empty without a size and for
// no action or a scan.
QString FilePercentText(int Single, int64_t FSize, TFileAction Action);

// Whether the end-of-run display waits for the user, and for how many
// seconds it counts down before it closes itself (0: no countdown).
// KeepFailed: a run somebody started in a window, which waits to be closed
// after a failure or a cancel whatever the wait asked.
struct TEndWait {
    bool Wait = false;
    int Countdown = 0;
};
TEndWait EndOfRunWait(TResultStatus Mode, int Wait, bool KeepFailed);

// The closing code of the end-of-run display: 13 for repeat, 7 after a
// cancel, else the code of the action; + 256 when the log was asked for.
int EndOfRunClosingCode(bool Repeat, TResultStatus Mode, int Action, bool ShowLog);

// An item's path shortened to MaxWidth: leading folders become "...", then,
// while it is still too wide and longer than 9 characters, its first three
// characters go, and "..." is put in front.
QString ShortenPromptPath(const QString& Path, const std::function<int(const QString&)>& TextWidth, int MaxWidth);
// A path shortened by folders only (for the destination line).
QString ShortenPathToWidth(const QString& Path, const std::function<int(const QString&)>& TextWidth, int MaxWidth);

// The window's place on a work area: the saved point, moved in so that the
// window keeps 50 pixels from an edge it would cross.
QPoint ProgressWindowPos(QPoint Saved, QSize FrameSize, const QRect& WorkArea);
// The place of the window of parallel instance N (1, 2, ...): tiled in
// columns from the top left, 10 pixels apart.
QPoint TiledWindowPos(int N, QSize FrameSize, const QRect& WorkArea);

// What the closing display lists of a run's error lines (as the log
// service collects them: "***" lines, each followed by its "=>" cause
// lines): one row per error, its causes in brackets after it as a short log
// writes them, each error once, at most MaxRows rows; one row more says how
// many the log holds beyond them.
QStringList FailureRows(const QStringList& LogLines, int MaxRows);
inline constexpr int MaxFailureRows = 100;

// A colour value with red in its low byte (255 red, 0x503000 dark blue).
QColor ColorFromValue(uint32_t Value);

// --- The window ---------------------------------------------------------------------

class TZeigFortschritt : public QDialog, public TRunObserver, public TRunInteraction, public TEndOfRunPresenter {
public:
    // parent: the window the run was started from, if any; the window
    // stays above it as its dialog.
    explicit TZeigFortschritt(QWidget* parent = nullptr);
    ~TZeigFortschritt() override;

    // --- Operations (window thread unless marked) ---

    // Prepares the window for a run whose buttons act on Owner (may be
    // null: the buttons then reach nobody) and shows it unless Wait < 0.
    void ShowWindow(TRunControl* Owner, const QString& Task, const QString& Desc, const QString& Dest,
                    TProgressOptions AOptions, int SelectedAction, int Wait, bool Swapped);
    // One call per item (any thread).
    void UpdatePrompt(TSourceSelection ASource, const QString& AHint, const QString& APrompt, int64_t FileSize);
    // A status line (any thread): index 1 (2 when the lines are swapped) is
    // the first line; any other goes to the first line until the first line
    // is written, then to the second.
    void WriteStatus(int Index, const QString& AText);
    // The end-of-run display; returns the closing code.
    int ShowStatus(TResultStatus Mode, const QString& Hinweis, const QString& AStatus1, const QString& AStatus2,
                   uint32_t AColor, int Wait);
    // The closing code of the chosen action without a display; resets the window.
    int Terminate() override;
    // Lets a waiting end-of-run display close (not while a run updates the view).
    void CloseStatus();
    // The closing displays from now on list the error lines Log collects
    // (null: none); the lines it holds already belong to earlier runs. The
    // run's own thread calls ShowFinalStatus, or the log is not written
    // while its lines are taken.
    void ListFailuresOf(TLogService* Log);
    // Dialogs shown while the window's buttons do nothing.
    bool Confirm(const QString& Msg);
    void ShowError(const QString& Msg) override;
    std::optional<QString> GetPassword(const QString& Title, const QString& Prompt, int MinLength);
    void WriteVersion(const QString& AVersion, const QString& AUser);
    // Adds Value to the base of the total and shows the sum (any thread).
    void UpdateTotalProgress(int Value);
    void LoadFromIni(const QString& AIniName);
    void SaveToIni();
    void ResetPosition();
    void ResetSize();
    // Shows the snapshot.
    void UpdateView();

    // --- Properties ---

    void SetTitel(const QString& Value);
    void SetDescription(const QString& Value);
    // Any thread from here to SetPauseEnabled.
    void SetDestination(const QString& Value);
    void SetPrompt(const QString& Value);
    void SetActionHint(const QString& Value);
    void SetAction(TFileAction Value);
    void SetSourceType(TSourceSelection Value);
    void SetSpeed(const QString& Value);
    void SetElapsedTime(int64_t Milliseconds);
    void SetStepStyle(TNewProgressBarStyle Value);
    TNewProgressBarStyle StepStyle() const;
    void SetStepProgress(int Value);
    void SetStepAmount(int64_t Value);
    void SetTotalProgress(int Value);
    void SetTempTotalProgress(int Value);
    void SetTotalAmount(const QString& Value);
    void SetPauseEnabled(bool Value);
    void SetLockStatus(int Value) { FLockStatus = Value; }
    int LockStatus() const { return FLockStatus.load(); }
    QString TaskDescription() const;
    // Whether the run shown here has told its outcome: what the run still
    // does after that (its log, its report) goes on without the window, and
    // a click on the program's icon meanwhile must not bring back a window
    // whose run is over.
    bool OutcomeTold() const { return outcomeTold_; }

    // --- What the snapshot holds, for the window's own tests ---
    int SingleValue() const;
    int TotalValue() const;

    // --- Public flags ---
    bool Minimized = false;
    bool IsActive = false;
    std::atomic<bool> Stopped{false};
    bool Paused = false;
    bool AutoUpdate = false;
    bool ShowOnTop = false;
    // Of the program around the window: the sound switch of the command line
    // and the number of a parallel instance (0 for a normal start).
    bool SoundOn = true;
    // A failed or cancelled run waits to be closed, whatever the wait.
    bool KeepFailed = false;
    int InstanceNr = 0;

    // --- A run driven from another thread ---

    // What a run's Begin opens the window with: the control its buttons act
    // on, the options, the preselected end action, and the interaction mode
    // (error boxes of modes that do not prompt close after the settings'
    // wait time).
    void PrepareRun(TRunControl* Control, TProgressOptions Options, int SelectedAction, TInteraction Mode);
    // The prompts of other windows, installed by the program; without them
    // the window answers no password (a cancel) and no time slot.
    std::function<std::optional<QString>(const QString& title, const QString& prompt, int minLength)>
        PasswordPrompt;
    // The prompt for a password to decrypt with; without it PasswordPrompt
    // is asked with no minimum length.
    std::function<std::optional<QString>(const QString& title, const QString& prompt)> StoredPasswordPrompt;
    std::function<std::optional<TTimePeriod>(const TTimePeriod&)> TimeSlotPrompt;

    // TRunObserver (any thread)
    void Begin(const QString& heading, int waitValue, bool swappedStatus) override;
    void Destination(const QString& text) override { SetDestination(text); }
    void Prompt(TSourceSelection kind, const QString& hint, const QString& path, int64_t size) override
    {
        UpdatePrompt(kind, hint, path, size);
    }
    void Action(TFileAction action) override { SetAction(action); }
    void StepProgress(int percent) override { SetStepProgress(percent); }
    void TotalProgress(int percent) override { SetTotalProgress(percent); }
    void TempTotalProgress(int percent) override { SetTempTotalProgress(percent); }
    void TotalAmount(const QString& text) override { SetTotalAmount(text); }
    void StatusLine(int index, const QString& text) override { WriteStatus(index, text); }
    void Speed(const QString& text) override { SetSpeed(text); }
    void Elapsed(int64_t ms) override { SetElapsedTime(ms); }
    void StepStyleContinuous(bool continuous) override { SetStepStyle(continuous ? npsContinuous : npsNormal); }
    void LockStatus(int status) override { SetLockStatus(status); }
    void PauseEnabled(bool enabled) override { SetPauseEnabled(enabled); }
    // Shown by the program's icon (ShowRunTrayProgress), the latest only.
    void TrayProgress(const QString& name, int percent) override;

    // TRunInteraction (any thread; blocks until answered)
    std::optional<QString> EncryptionPassword(const QString& title, const QString& prompt, int minLength) override;
    std::optional<QString> StoredPassword(const QString& title, const QString& prompt) override;
    bool Confirm(TRunQuestion question, const QString& text) override;
    TVolumeAnswer InsertVolume(const QString& text) override;
    std::optional<TTimePeriod> TimeSlot(const TTimePeriod& period) override;
    bool CanAskTimeSlot() const override { return static_cast<bool>(TimeSlotPrompt); }

    // TEndOfRunPresenter (any thread; blocks until the display closes)
    int ShowFinalStatus(TResultStatus status, const QString& title, const QString& text, const QString& status2,
                        int files, int64_t bytes, uint32_t color, int wait) override;

protected:
    void reject() override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void Retranslate();
    // The pause button shows a picture alone: its tip and its name for a
    // screen reader say what a click does now.
    void NamePauseBtn();
    bool descFromCaller_ = false;
    // The title SetTitel gave, shown while the program is the active one.
    QString ownTitle_;
    void ShowTitle();
    // The texts and numbers of the next view update.
    struct TUpdateStatus {
        QString Subject, Action, Hinweis, Status1, Status2, Speed, ElapsedTime, TotAmount, Dest;
        // The runs' threads tell the time each as they go, so an earlier
        // reading can arrive after a later one; the clock never goes back.
        int64_t ElapsedMs = -1;
        int64_t FSize = 0;
        int Single = 0;
        int Total = 0;
        TFileAction FAction = acNone;
        TSourceSelection FSource = ssNoSrc;
        int LastTotal = 0;
        bool UseFirstStatus = true;
        bool SwappedStatus = false;
        TNewProgressBarStyle StepStyle = npsNormal;
        bool PauseEnabled = true;
    };

    void BuildLayout();
    QLayout* BuildFailureList();
    // Lists the rows in the closing display (none: the list goes).
    void ShowFailureRows(const QStringList& Rows);
    // Gives each error row the height its text wraps to at the list's
    // width, and the list the height of the first rows.
    void FitFailureRows();
    void ResetDisplay();
    int NeededHeight() const;
    void FitHeight();
    // A status line in full: the window widens for it, up to most of the
    // screen; what is longer still loses its middle (whole in its tip).
    // Line: 0 or 1, the label's place in statusShown_.
    void ShowStatusLine(int line, QLabel* label, const QString& text);
    void PlaceWindow();
    void ShowNoActivate();
    void SetTopmost(bool on);
    void LayoutActions();
    int ChosenAction() const;
    void CloseWindow();
    void SetCloseWin();
    void ButtonClick();
    void PauseClick();
    void MinimizeClick();
    void AnswerCancelQuestion(int scope);
    void CountDown();
    void SetActionLocked(TFileAction Value);
    void SetSourceTypeLocked(TSourceSelection Value);
    bool OnWindowThread() const;
    // Runs f on the window's thread and waits for it; first lets an open
    // cancel question be answered.
    template <class F>
    void OnWindowThreadWait(F&& f);
    void WaitForCancelQuestion();

    // Widgets
    QWidget* pnProgress_;
    QLabel* laDesc_;
    QLabel* ZielLabel_;
    QLabel* FileLabel_;
    QLabel* ActionLabel_;
    QLabel* HinweisLabel_;
    QLabel* SpeedLabel_;
    QLabel* FilePercentLabel_;
    QLabel* TotalPercentLabel_;
    TNewProgressBar* EinzelBalken_;
    QLabel* TotalLabel_;
    QLabel* StatusLabel1_;
    QLabel* StatusLabel2_;
    TNewProgressBar* GesamtBalken_;
    QCheckBox* cbRepeat_;
    QGroupBox* rgAction_;
    QGridLayout* rgActionGrid_;
    QButtonGroup* rgActionItems_;
    QWidget* pnButton_;
    QPushButton* Button_;
    QPushButton* ViewLog_;
    QToolButton* MinimizeBtn_;
    QToolButton* PauseBtn_;
    QLabel* VersionLabel_;
    QLabel* UserLabel_;
    QLabel* laErrors_;
    QListWidget* ErrorList_ = nullptr;
    QTimer* tmUpdate_;
    QTimer* tmWait_;

    // Fields
    QString FIniName;
    QString TaskDesc;
    // The kind the caption names before the task ("Backup task"), as the
    // catalogue's text, and what follows it: a language switch names the
    // kind anew. Null when the caption names no known kind.
    const char* titleKind_ = nullptr;
    QString titleRest_;
    int DefWidth = 570;
    int ActWidth = 0;
    int ActHeight = 0;
    QPoint Pos1{50, 50};  // Left1/Top1: one monitor
    QPoint Pos2{50, 50};  // Left2/Top2: several monitors
    int SelAction = 0;
    int CloseCount = 0;
    std::atomic<int> FLockStatus{0};
    bool CloseWin = false;
    bool outcomeTold_ = false;
    bool IsBackup = false;
    bool IsAutoTask = false;
    bool ShowLog = false;
    bool ButtonIsCancel = true;
    bool ActionColumns3 = false;
    TRunControl* FHandle = nullptr;
    QEventLoop* waitLoop_ = nullptr;
    QDialog* cancelQuestion_ = nullptr;
    QString lastPrompt_;
    int lastPromptWidth_ = -1;
    // What each status line was last fitted to: a run sets the same line
    // thousands of times a second, and measuring it is the costly part.
    struct TStatusLineShown {
        QString Text;
        int Most = -1;
    };
    TStatusLineShown statusShown_[2];

    // The run prepared by PrepareRun
    TRunControl* runControl_ = nullptr;
    TProgressOptions runOptions_{poBackup, poMinimize, poPause};
    int runSelAction_ = 0;
    TInteraction runMode_ = iaPrompt;

    mutable std::mutex mutex_;
    TUpdateStatus UpdateStatus_;
    std::atomic<TLogService*> failureLog_{nullptr};
    // The rows the next closing display lists (window thread).
    QStringList failureRows_;
    QString trayName_;
    int trayPercent_ = 0;
    bool trayPending_ = false;
};

}  // namespace corvasta
