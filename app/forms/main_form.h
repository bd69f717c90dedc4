#pragma once
// The main window (the control panel): the pages of backup tasks,
// automatic backups, tools and scheduled tasks behind a row of page
// buttons, the settings button, "Keep running in background" and the
// program's icon in the notification area.
//
// Object names: sbBackup, sbAuto, sbTools, sbScheduler, sbSettings,
// sbMenu (the main menu pmMain) and sbUtils (the utilities menu pmUtils,
// see main_menus.h), cbSysTray, laTrayHint, sbExit (Standby or End, as
// cbSysTray is ticked), pnTitle (the title of the page in front), pcMain
// with tsBackup (the BackupTasksPage), tsAutoBackup, tsTools (ToolsPage),
// tsScheduler (SchedulerPage); the window itself is "BuMainForm".
#include "app/main_window_rules.h"
#include "app/menu_commands.h"

#include <QWidget>

#include <functional>
#include <memory>

namespace Ui {
class BuMainForm;
}

namespace corvasta {

class TAutoBackupsPage;
class TFileChangeWatch;
class TBackupTasksPage;
class TMainMenus;
class TMainTray;
class TMountWatch;
class TSchedulerPage;
class TToolsPage;
struct TBackupPageServices;
struct TToolsPageServices;

class TBuMainForm : public QWidget {
public:
    // A window with state of its own (the window walk, tests).
    explicit TBuMainForm(QWidget* parent = nullptr);
    // State: the program's main window state, kept by the caller.
    explicit TBuMainForm(TMainWindowState& state, QWidget* parent = nullptr);
    ~TBuMainForm() override;

    TBackupTasksPage* BackupPage() const { return backupPage_; }
    TSchedulerPage* SchedulerPage() const { return schedulerPage_; }
    TAutoBackupsPage* AutoPage() const { return autoPage_; }
    TToolsPage* ToolsPage() const { return toolsPage_; }
    // Fills in what the tools page asks of the program.
    void SetToolsServices(TToolsPageServices services);
    // Fills in what the backup page asks of the program.
    void SetBackupServices(TBackupPageServices services);
    // What ending the program means (the event loop's end); empty: none.
    void SetEndProgram(std::function<void()> endProgram) { endProgram_ = std::move(endProgram); }
    // What the notification-area menu's "Start backups" runs: a "#" task
    // list of the automatic backups, on request.
    void SetStartSlots(std::function<void(const QString& selection)> startSlots)
    {
        startSlots_ = std::move(startSlots);
    }
    // The backups due at logoff, run before an end action that asks for
    // them; empty: none run.
    void SetLogoffBackups(std::function<TBuResult()> logoffBackups) { logoffBackups_ = std::move(logoffBackups); }
    // Carries standby, shutdown and log off out; empty: logind.
    void SetSessionAction(std::function<TSessionReply(TSessionRequest, QString&)> action)
    {
        sessionAction_ = std::move(action);
    }
    // An end action of the notification area's menu: the logoff backups
    // first when it asks for them, then the action; the program ends when
    // the action was taken and ends the session.
    void RunTrayEnd(TTrayEnd end);
    // The notification area's "Start backups" item: the start prompt, the
    // run, then standby or hibernation when chosen.
    void StartSlotsFromTray(const TTaskMenuItem& item, int choice);
    // "Reset program": the window at its first place and size.
    void ResetProgram();
    // The session ends: closing ends the program whatever was ticked.
    void SetSessionEnding(bool ending) { sessionEnding_ = ending; }
    // The autostart entry follows "Keep running in background" and is
    // brought in line on closing; off for a start with /disable (and for a
    // window of the tests, which has no program to start at logon).
    void SetFollowAutostart(bool follow);
    // The program preferences on a page (0 View ... 8 Other), opened by the
    // settings button and the preferences menu; true on OK.
    bool EditSettings(int page = 0);
    TMainMenus* Menus() const { return menus_.get(); }
    // The window at 50, 50 (Positions) and at its design size (Sizes).
    void ResetWindowLayout(bool positions, bool sizes);

    void ShowPage(TMainPage page);
    TMainPage CurrentPage() const;
    // Brings the window up (from the notification area or minimised).
    void ShowAndActivate();
    TMainTray* Tray() const { return tray_.get(); }
    // The left button on the notification-area icon: the run's window to
    // the front while one works; else the window to the notification area
    // or to the front, and while it is hidden the list of the pending
    // automatic backups ("Control Panel" there brings the window back).
    void TrayClicked();
    // The right button on the icon: the run's window while one works; with
    // a window of the program shown the question whether to reset the
    // windows' positions, else the icon's menu.
    void TrayRightClicked();
    // What closing keeps of the window (its place, the automatic page's
    // slots, the autostart entry), for an end that closes no window.
    void KeepState();

protected:
    void showEvent(QShowEvent* event) override;
    // The window's keys come before its controls' (a list's Alt+Up, a tool
    // page's Alt+R), except where a text field takes them for its text.
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void Build();
    // The steps of Build.
    void BuildPages();
    void ConnectPageButtons();
    void BuildMenus();
    void BuildTray();
    void UpdateExitButton();
    TMainKeyContext KeyContext() const;
    void RunKey(const TMainKey& key);
    // Whether the control the key goes to takes it itself (as a text field
    // takes Ctrl+C).
    bool ControlTakesKey(QWidget* control, const QKeyEvent& key);
    void UpdateTrayHint();
    void ShowSchedulesInfo();
    QList<QWidget*> ProgramWindows() const;
    static QWidget* RunWindow();
    // On activation: the run's window to the front, and a word about it when
    // it is on another monitor.
    void TellRunElsewhere();
    void UpdateTitle();
    void EndProgram();
    void Finish();
    void FollowKeepRunning();
    // The utilities button and the notification area's submenu show only
    // while there is a program in them to start.
    void OfferUtilities();
    void SaveSlots();
    void RefreshAutostart();
    void FitMinimumSize();
    // Before and Floor: the size and minimum as the last language left them.
    void FitToLanguage(const QSize& before, const QSize& floor);
    void ShowRunResults();
    // The printer the program prints on, once printers exist: the stored
    // one, else the system's default; where the system names none, the
    // preferences open on their printer page for the user to choose.
    void ChoosePrinter();
    // Without a task service its page and the schedule buttons of the
    // tools page are not offered; their tips say why.
    void ShowSchedulerAvailability();
    void ShowAdminLamp();

    std::unique_ptr<TMainWindowState> ownState_;
    TMainWindowState& state_;
    std::unique_ptr<Ui::BuMainForm> ui;
    TBackupTasksPage* backupPage_ = nullptr;
    TSchedulerPage* schedulerPage_ = nullptr;
    TAutoBackupsPage* autoPage_ = nullptr;
    TToolsPage* toolsPage_ = nullptr;
    // The tray's menu holds the utilities menu of the menus: it goes first.
    std::unique_ptr<TMainMenus> menus_;
    std::unique_ptr<TMainTray> tray_;
    bool schedulesShown_ = false;
    std::unique_ptr<TMountWatch> mountWatch_;
    std::unique_ptr<TFileChangeWatch> settingsWatch_;
    std::function<void()> endProgram_;
    std::function<void(const QString&)> startSlots_;
    std::function<TBuResult()> logoffBackups_;
    std::function<TSessionReply(TSessionRequest, QString&)> sessionAction_;
    std::function<void()> listChanged_;
    QSize designSize_;
    // The size the user left the window at, which it goes back to when
    // longer texts that widened it are gone.
    QSize chosenSize_;
    bool fitPending_ = false;
    std::function<void(const QString&)> notAvailable_;
    bool sessionEnding_ = false;
    bool ending_ = false;
    bool followAutostart_ = false;
    bool askingControl_ = false;
    // What the last activation told of the run: the box's closing activates
    // the window again, and the same word is not said twice in a row.
    QString runToldElsewhere_;
};

// "<what> is not available yet" in a box over Parent.
void ShowNotAvailable(QWidget* parent, const QString& what);

}  // namespace corvasta
