#pragma once
// The program's icon in the notification area: its menu (show the control
// panel, start the automatic backups on request, the tools, standby,
// shutdown and log off with or without the backups due at logoff, logs,
// help and version, the utilities, the update check, resetting the
// windows, end the program), the balloons of runs and the icon's animation
// while a run works. Without a notification area (isSystemTrayAvailable
// false) nothing is shown and Available() says so; the menu is made all
// the same. An icon asked for meanwhile comes when an area does (a start
// at logon may come before the desktop's panel).
//
// Object names of the menu "pmTaskbar": itCorvasta (the program's name in
// bold with its logo), itStartBackup (items
// "itmAll", "itmAuto<n>"), itRestore, itVerify, itCleanup (each with
// itOpenRestore, itOpenVerify, itOpenClean, then the kind's recent tasks
// "itmRestore<n>", "itmVerify<n>", "itmCleanup<n>"), itStandby (itStandbyBack,
// itStandbyNoBack), itShutdown (itBackupOff, itBackupHybrid,
// itBackupRestart, itShutdownOff, itHybridSleep, itShutdownRestart),
// itLogoff (itLogoffBack, itLogoffNoBack), itShow (itShowLog,
// itShowErrorLog, itShowHelp, itShowLicense, itShowVersion), itTaskbaricon
// (itWhiteIcon, itRedIcon, itOldIcon), the main
// window's utilities menu, pmiCheckUpdate1, itResetProgram, itQuitProgram, itCancel.
#include "app/menu_commands.h"
#include "app/program_settings.h"
#include "run/run_interfaces.h"

#include <QIcon>
#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>
#include <memory>

class QAction;
class QMenu;
class QSystemTrayIcon;

namespace corvasta {

class TMainTray : public QObject {
    Q_OBJECT

public:
    struct TActions {
        std::function<void()> ShowWindow;
        std::function<void()> EndProgram;
        // The automatic backups the menu offers and the start of one.
        std::function<std::vector<TTaskMenuItem>()> SlotItems;
        std::function<void(const TTaskMenuItem& item)> StartSlots;
        // Standby, shutdown, log off.
        std::function<void(TTrayEnd end)> EndAction;
        std::function<void()> ShowLog, ShowErrorLog, ShowHelp, ShowLicense, ShowVersion, CheckUpdate, ResetProgram;
        // The tools' submenus: the recent tasks of a kind (tlRestore,
        // tlVerify, tlCleanup), its window on a new task ("Open dialog
        // ..."), and the choice of a recent task.
        std::function<QStringList(TTaskListKind kind)> ToolEntries;
        std::function<void(TTaskListKind kind)> NewToolTask;
        std::function<void(TTaskListKind kind, const QString& entry)> OpenToolEntry;
        // The utilities menu shared with the main window.
        QMenu* Utilities = nullptr;
        // The icon's style (0 white, 1 red, 2 classic) and its change.
        std::function<int()> IconStyle;
        std::function<void(int style)> SetIconStyle;
        // A click of the left button; empty: ShowWindow.
        std::function<void()> Clicked;
        // A click of the right button; empty: the menu at the cursor.
        std::function<void()> RightClicked;
        // Whether the desktop has a notification area now; empty: Available().
        std::function<bool()> AreaAvailable;
    };
    explicit TMainTray(TActions actions, QObject* parent = nullptr);
    ~TMainTray() override;

    static bool Available();
    QMenu* Menu() const { return menu_.get(); }
    // What the icon does when it is activated (Reason: a
    // QSystemTrayIcon::ActivationReason): the left button's click, or the
    // right button's, which opens the menu only when RightClicked says so.
    void Activated(int reason);
    // The menu at the cursor, as the right button opens it.
    void PopupMenu();
    // The task submenu anew from the slots (when it opens, and when the
    // window hides into the notification area).
    void BuildTaskMenu();
    // The tools' submenus anew from their lists (when the menu opens).
    void BuildToolMenus();
    // The icon's style, checked in the menu and told to SetIconStyle.
    void SetStyle(int style);
    // The icon is in the notification area (not merely asked for).
    bool Shown() const;
    // The icon with tip; without a notification area, as soon as one comes.
    void Show(const QString& tip);
    void Hide();
    // A balloon, when notifications are wanted and the title is not empty.
    void ShowInfo(const QString& title, const QString& text);
    // The icon moves while a run works, in the frames of the run's letter
    // (RunFramesBackup ...); Stop shows the still icon and the tip of Show
    // again.
    void StartAnimation(const QString& tip, char frames = RunFramesBackup);
    void StopAnimation();
    // The tip while a run works (its progress); also without an icon shown.
    void SetTip(const QString& tip);
    QString Tip() const { return tip_; }
    int Frame() const { return frame_; }
    // The icon as it is drawn now (also without a notification area).
    QIcon Icon() const { return shown_; }
    int Style() const { return style_; }
    bool Animating() const { return animation_.isActive(); }


signals:
    // Each tip as it is set: a run's shares come and go faster than anyone
    // could read them off the icon.
    void TipChanged(const QString& tip);

private:
    void Retranslate();
    QAction* Item(QMenu* menu, const char* name, std::function<void()> run);
    QMenu* Sub(QMenu* menu, const char* name);
    void OpenTool(const std::function<void()>& open);
    bool eventFilter(QObject* watched, QEvent* event) override;
    void SetIcon(const QIcon& icon);
    bool AreaAvailable() const;
    // The icon in the notification area, once there is one.
    void MakeIcon();

    TActions actions_;
    std::unique_ptr<QSystemTrayIcon> icon_;
    std::unique_ptr<QMenu> menu_;
    QMenu* tasks_ = nullptr;
    struct TToolMenu {
        TTaskListKind Kind;
        QMenu* Menu;
        QList<QAction*> Entries;
    };
    std::vector<TToolMenu> toolMenus_;
    bool toolOpen_ = false;  // a tool window opened from the menu is up
    QIcon still_;
    QIcon shown_;
    char frames_ = RunFramesBackup;
    QString tip_, normalTip_;
    QTimer animation_;
    // Looks for a notification area while an icon is wanted and none was
    // there (no signal tells when one comes).
    QTimer areaWatch_;
    bool wanted_ = false;
    int frame_ = 0;
    int style_ = 0;
    QList<QAction*> styleItems_;
};

// The still icon and the six frames of the animation, drawn from the
// style's drive icon with a turning mark; Style 0 draws it white, 1 red,
// 2 in the classic blue. The frames of a restore, verify or clean-up
// (Frames RunFramesRestore ...) carry its letter, so that the run shows
// what it does.
QIcon TrayIcon(int frame = -1, int style = 2, char frames = RunFramesBackup);

}  // namespace corvasta
