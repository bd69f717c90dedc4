#pragma once
// The notification icon of the starts that show no control panel: a batch
// start's while its tasks run, and the logon start's with its balloons and
// boxes.
#include "app/start_notifier.h"

#include <QString>

#include <memory>

class QWidget;

namespace corvasta {

class TMainTray;

// Shown while it lives: the icon moves in the frames of the run's letter
// (RunFramesBackup ...), its balloon names the tasks (unless notifications
// are off), and a click brings the run's window up (a run without one:
// nothing). A batch start's icon has no menu.
class TRunIcon {
public:
    TRunIcon(QWidget* runWindow, char frames, const QString& tasks);
    ~TRunIcon();
    TRunIcon(const TRunIcon&) = delete;
    TRunIcon& operator=(const TRunIcon&) = delete;

private:
    std::unique_ptr<TMainTray> icon_;
};

// The logon start's icon, balloons and boxes: the icon of the control
// panel's program it runs in, with that icon's menu and clicks; without
// one (a start that serves no instance), an icon of its own that answers
// no click.
std::unique_ptr<TStartNotifier> CreateTrayNotifier(TMainTray& icon);
std::unique_ptr<TStartNotifier> CreateTrayNotifier();

}  // namespace corvasta
