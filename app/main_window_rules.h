#pragma once
// The main window's rules apart from the window: its pages and keys, what
// closing it does, and the texts of its notification-area icon.
#include "app/task_list_commands.h"

#include <QList>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>

#include <cstddef>

namespace corvasta {

// The pages of the main window, in the order of its page stack.
enum class TMainPage { mpBackup, mpAuto, mpTools, mpScheduler };

// What the title panel above the pages and the help item of the main menu
// show for the page in front; on the tools page for Tool, the tool in front.
struct TPageHeading {
    QString Title;
    QString HelpCaption;
    int HelpTopic = 0;  // as HelpTopicFile takes it
};
TPageHeading MainPageHeading(TMainPage page, TTaskListKind tool = tlRestore);

// What the backup page's button does on a page with an empty list: open a
// task file when the task folder has some, else make a new task; with tasks
// in the list only show the page.
enum class TBackupEntry { beShow, beOpen, beNew };
TBackupEntry BackupPageEntry(const TTaskList& list, const QString& taskFolder);

// The main window's keys. They act on the page in front, and on the tools
// page on the tool in front; a key that means nothing there is left to the
// controls (the tool pages' own Alt keys among them).
enum class TMainCommand {
    mcNone,
    mcShowBackup,
    mcShowAuto,
    mcShowTools,      // List: the tool to bring to the front
    mcShowScheduler,  // and to the button for a new scheduled backup
    mcStartBackup,
    mcViewLog,
    mcStartTool,      // List: the tool in front
    mcMoveUp,         // List: the list in front
    mcMoveDown,
    mcEdit,
    mcClose,
    mcShowSlot,       // Slot: the 1-based automatic slot
    mcRefreshTasks,   // the list of scheduled tasks
    mcOpenMenu,       // the main menu
};
struct TMainKey {
    TMainCommand Command = TMainCommand::mcNone;
    int Slot = 0;
    TTaskListKind List = tlBackup;
};
struct TMainKeyPress {
    int Key = 0;  // a Qt key code
    bool Ctrl = false;
    bool Alt = false;
    bool Shift = false;
    bool Keypad = false;
    // The key's XKB key code (X11 and Wayland); 0 when not known. The digit
    // row is told by it: with Shift (or on layouts whose digits are
    // shifted) the key code names the symbol, which differs by layout.
    quint32 ScanCode = 0;
};
struct TMainKeyContext {
    TMainPage Page = TMainPage::mpBackup;
    TTaskListKind Tool = tlRestore;  // the tools page's tool in front
    bool TasksListShown = false;     // the list of scheduled tasks is shown
};
TMainKey MainWindowKey(const TMainKeyPress& press, const TMainKeyContext& context);

// The quit button follows "Keep running in background": ticked, it moves
// the program to the notification area, else it ends the program.
enum class TExitGlyph { egEnd, egStandby };
struct TExitButton {
    QString Caption;
    QString Hint;
    TExitGlyph Glyph = TExitGlyph::egEnd;
};
TExitButton ExitButtonOf(bool keepRunning);

// What closing the main window does. KeepRunning: the user ticked "Keep
// running in background"; TrayAvailable: the desktop has a notification
// area; SessionEnding: the session ends, which nothing may hold up.
enum class TCloseAction { caEnd, caHideToTray, caMinimize };
TCloseAction CloseActionOf(bool keepRunning, bool trayAvailable, bool sessionEnding);

// The text of the notification-area icon for a run: the program's name,
// the action and the tasks ("#n" an automatic slot), cut with " ff." where
// the text would grow past what the icon shows.
QString TaskInfoText(const QString& programName, const QString& action, const QString& taskList);

// The text of the notification-area icon while a run works: the program's
// name and the action (as the icon's animation names it), then the item
// being worked on (on a line of its own, none when empty) and how far the
// run has come (0..100).
QString TrayProgressText(const QString& programName, const QString& action, const QString& name, int percent);

// What the icon names a run by, from the letter of its frames
// (RunFramesBackup ...): the action of its tip while it works ("Restore
// files"), and the kind of task its balloon names ("Restore task").
QString RunIconAction(char frames);
QString RunIconTaskKind(char frames);

// The frame after Frame of the icon's animation during a run (six frames,
// the first shown once at the start).
int NextAnimationFrame(int frame);
inline constexpr int AnimationFrames = 6;
inline constexpr int AnimationIntervalMs = 200;

// After a run in a window whose end-of-run display asked for its log: the
// log the run wrote is shown (the viewer deals with one gone meanwhile);
// a run that wrote none says "No log available!".
enum class TRunLogOffer { roNothing, roNoLog, roShow };
TRunLogOffer RunLogOffer(bool userWantsLog, const QString& lastLogFile);

// What a click of the left button on the notification-area icon does.
struct TTrayClickState {
    bool QuietRun = false;           // a run works without its window in front
    bool ProgressMinimized = false;  // a run's window is minimised
    bool RunActive = false;          // a run started here works
    bool WindowVisible = false;      // the main window is shown
    bool WindowInFront = false;      // ... and is the active window
    bool KeepRunning = false;        // "Keep running in background" is ticked
    bool ProgressActive = false;     // a run's window is shown and active
};
enum class TTrayClick {
    tcToggleProgress,  // a quiet run's window shown or hidden
    tcRestoreProgress,
    tcRaiseProgress,
    tcHideWindow,      // the main window goes to the notification area
    tcRaiseWindow,
    tcShowSchedules,   // the pending automatic backups beside the icon
};
TTrayClick TrayLeftClick(const TTrayClickState& state);

// The lamp beside "Keep running in background": shown for a user who may
// administer the machine, lit while the program runs with those rights
// (as root).
struct TAdminLamp {
    bool Visible = false;
    bool Lit = false;
    QString Tip;  // what the lamp's state says, translated
};
// The lamp's colours: green lit, red not.
inline constexpr unsigned AdminLampOnRgb = 0x009B00;
inline constexpr unsigned AdminLampOffRgb = 0xB3281A;
TAdminLamp AdminLampOf(bool userIsAdministrator, bool runsAsRoot);

// What a click of the right button on the notification-area icon does.
struct TTrayRightClickState {
    bool QuietRun = false;       // a run works without its window in front
    bool RunActive = false;      // a run works, or the program ends after one
    bool BatchStart = false;     // the icon belongs to a batch start
    bool WindowsShown = false;   // the main window, the task editor, the restore or clean-up window is shown
};
enum class TTrayRightClick {
    trToggleProgress,  // a quiet run's window shown or hidden
    trRaiseProgress,
    trMenu,            // the icon's menu at the cursor
    trNothing,
    trAskReset,        // "Reset program windows to default position?"
};
TTrayRightClick TrayRightClick(const TTrayRightClickState& state);

// Where the list of pending automatic backups is anchored (its bottom-right
// corner, the window then kept on the work area): 50 pixels off the corner
// of the work area next to the panel that holds the notification area. Screen: the whole monitor; Available:
// what the panels leave of it. A panel at the top: the top-right corner; at
// the left: the bottom-left; at the right, at the bottom or none: the
// bottom-right.
QPoint SchedulesInfoAnchor(const QRect& screen, const QRect& available);

// What the main window does as it becomes active while a run's progress
// window is up. A person who clicks the main window on one monitor may not
// see the progress window on another: the progress window comes to the front
// whenever its run is shown, and when it lies on another monitor than the
// main window, and the click came from a mouse inside the main window, a box
// at the cursor tells what runs there.
struct TActivationState {
    QList<QRect> Screens;            // every monitor's geometry
    QRect MainWindow;                // the main window's frame
    QRect ProgressWindow;            // the progress window's frame
    bool MouseInside = false;        // a mouse is present, its cursor in the main window's client area
    bool ProgressShown = false;      // the progress window is visible and shows a run
    bool ProgressUpdates = false;    // ... which still works (else it waits to be closed)
    QString TaskDescription;         // what the progress window says it runs
};
struct TActivationAnswer {
    bool RaiseProgress = false;
    QString Message;  // the box's text; empty: no box
};
TActivationAnswer MainWindowActivated(const TActivationState& state);
// The monitor (an index into Screens) a window is on: the one holding the
// most of it, else the nearest to its centre; -1 without monitors.
int ScreenOfWindow(const QList<QRect>& screens, const QRect& window);

// The control panel's size once a language switch gave it NewMinimum.
// Before and Floor: its size and its minimum as the switch came; Chosen:
// the size the user left it at, brought up to date here. Longer texts grow
// the panel, and it gives back what they took once they are gone; a size
// the user gave it stays.
QSize PanelSizeAfterLanguageSwitch(const QSize& before, const QSize& floor, const QSize& newMinimum, QSize& chosen);

}  // namespace corvasta
