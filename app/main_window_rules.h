#pragma once
// The main window's rules apart from the window: its pages and keys, what
// closing it does, and the texts of its notification-area icon.
#include "app/task_list_commands.h"

#include <QString>

#include <cstddef>

namespace corvasta {

// The pages of the main window, in the order of its page stack.
enum class TMainPage { mpBackup, mpAuto, mpTools, mpScheduler };

// The caption of a page, for the window title and the page heading.
QString MainPageTitle(TMainPage page);

// What the backup page's button does on a page with an empty list: open a
// task file when the task folder has some, else make a new task; with tasks
// in the list only show the page.
enum class TBackupEntry { beShow, beOpen, beNew };
TBackupEntry BackupPageEntry(const TTaskList& list, const QString& taskFolder);

// Keyboard commands of the main window (Ctrl with a letter or digit,
// Alt+Up/Down, F-keys, Escape).
enum class TMainCommand {
    mcNone,
    mcShowBackup,
    mcShowAuto,
    mcShowTools,
    mcShowScheduler,
    mcStartBackup,
    mcViewLog,
    mcMoveUp,
    mcMoveDown,
    mcEdit,
    mcClose,
    mcShowSlot,  // Slot holds the 1-based slot
};
struct TMainKey {
    TMainCommand Command = TMainCommand::mcNone;
    int Slot = 0;
};
// Key: a Qt key code; Ctrl, Alt, Shift, Keypad: the modifiers held.
TMainKey MainWindowKey(int key, bool ctrl, bool alt, bool shift, bool keypad);

// What closing the main window does. KeepRunning: the user ticked "Keep
// running in background"; TrayAvailable: the desktop has a notification
// area; SessionEnding: the session ends, which nothing may hold up.
enum class TCloseAction { caEnd, caHideToTray, caMinimize };
TCloseAction CloseActionOf(bool keepRunning, bool trayAvailable, bool sessionEnding);

// The text of the notification-area icon for a run: the program's name,
// the action and the tasks ("#n" an automatic slot), cut with " ff." where
// the text would grow past what the icon shows.
QString TaskInfoText(const QString& programName, const QString& action, const QString& taskList);

// The frame after Frame of the icon's animation during a run (six frames,
// the first shown once at the start).
int NextAnimationFrame(int frame);
inline constexpr int AnimationFrames = 6;
inline constexpr int AnimationIntervalMs = 200;

}  // namespace corvasta
