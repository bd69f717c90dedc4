#include "app/forms/main_form.h"

#include "ui_main_form.h"

#include "app/auto_slots.h"
#include "app/autostart_entry.h"
#include "foundation/file_change_watch.h"
#include "app/forms/auto_backups_page.h"
#include "app/forms/backup_tasks_page.h"
#include "app/forms/later_pages.h"
#include "app/forms/scheduler_page.h"
#include "app/forms/main_menus.h"
#include "app/forms/main_tray.h"
#include "run/forms/progress_window.h"
#include "app/forms/tools_page.h"
#include "app/main_dialogs.h"
#include "app/old_logs.h"
#include "app/settings_rules.h"
#include "app/tool_list_commands.h"
#include "app/forms/main_window_start.h"
#include "app/forms/start_imm_dialog.h"
#include "app/forms/settings_dialog.h"
#include "foundation/hybrid_sleep.h"
#include "foundation/date_format.h"
#include "foundation/display_texts.h"
#include "foundation/forms/control_helpers.h"
#include "foundation/forms/form_geometry.h"
#include "foundation/forms/message_dialogs.h"
#include "foundation/forms/printer_list.h"
#include "foundation/forms/show_info_dialog.h"
#include "foundation/program_vocabulary.h"
#include "platform/mount_watch.h"
#include "platform/translation.h"
#include "platform/user_account.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QInputDevice>
#include <QScreen>
#include <QStyle>
#include <QKeyEvent>
#include <QLayout>
#include <QMenu>
#include <QMessageBox>
#include <QTimer>

#include <algorithm>
#include <cstdio>

namespace corvasta {

namespace {

// The least size the window's layout gives its controls as they are now.
// Qt hands a control's new size up to the window one posted event per level
// of widgets, and not at all out of a page behind the one in front: asked
// right after new texts, the layout still answers partly with the old ones.
QSize CurrentLayoutMinimum(QWidget* window)
{
    for (QWidget* w : window->findChildren<QWidget*>()) w->updateGeometry();
    for (QLayout* l : window->findChildren<QLayout*>()) l->invalidate();
    window->layout()->activate();
    return window->layout()->minimumSize();
}

}  // namespace

void ShowNotAvailable(QWidget* parent, const QString& what)
{
    QMessageBox::information(parent, ProgramNameText(true), NotAvailableText(what));
}

TBuMainForm::TBuMainForm(QWidget* parent)
    : QWidget(parent), ownState_(std::make_unique<TMainWindowState>()), state_(*ownState_)
{
    Build();
}

TBuMainForm::TBuMainForm(TMainWindowState& state, QWidget* parent) : QWidget(parent), state_(state)
{
    Build();
}

TBuMainForm::~TBuMainForm() = default;

void TBuMainForm::Build()
{
    ui = std::make_unique<Ui::BuMainForm>();
    ui->setupUi(this);
    notAvailable_ = [this](const QString& what) { ShowNotAvailable(this, what); };

    BuildPages();

    ConnectPageButtons();
    connect(ui->sbSettings, &QPushButton::clicked, this, [this] { EditSettings(); });
    // Closing as the title bar's button does: ticked, the program stays in
    // the background.
    connect(ui->sbExit, &QPushButton::clicked, this, [this] { close(); });
    ui->cbSysTray->setChecked(state_.SysTray);
    connect(ui->cbSysTray, &QCheckBox::toggled, this, [this](bool on) {
        state_.SysTray = on;
        UpdateTrayHint();
        UpdateExitButton();
        RefreshAutostart();
    });
    UpdateExitButton();
    qApp->installEventFilter(this);

    BuildMenus();

    BuildTray();
    // A stick plugged in or a share connected changes what the summary
    // says of the selected task's destination; the tasks the user picked
    // for a batch stay picked.
    mountWatch_ = std::make_unique<TMountWatch>();
    mountWatch_->Notify([this] {
        if (isVisible() && CurrentPage() == TMainPage::mpBackup) backupPage_->RefreshSummary();
    });
    // The runs of automatic backups write their outcome into the settings
    // file, whichever program ran them: the pages show it as it is written,
    // also while the window stays open and in front.
    settingsWatch_ = std::make_unique<TFileChangeWatch>([this] { ShowRunResults(); });
    settingsWatch_->Watch(ProgramSettingsStore().FileName());
    ShowPage(TMainPage::mpBackup);
    UpdateTrayHint();
    ui->lmpAdmin->SetColorOn(QColor::fromRgb(AdminLampOnRgb));
    ui->lmpAdmin->SetColorOff(QColor::fromRgb(AdminLampOffRgb));
    ShowAdminLamp();
    // Made with its pages in: at its design size, or larger where their
    // controls need it.
    resize(size().expandedTo(layout()->minimumSize()));
    designSize_ = chosenSize_ = size();
    FitMinimumSize();
}

void TBuMainForm::BuildPages()
{
    backupPage_ = new TBackupTasksPage(state_, ui->tsBackup);
    ui->layBackup->addWidget(backupPage_);
    autoPage_ = new TAutoBackupsPage(ui->tsAutoBackup);
    autoPage_->SetFollowAutostart(followAutostart_);
    autoPage_->SetShowTask([this](const QString& file) {
        backupPage_->AddBackupTask(file);
        ShowPage(TMainPage::mpBackup);
    });
    ui->layAutoBackup->addWidget(autoPage_);
    toolsPage_ = new TToolsPage(state_, ui->tsTools);
    ui->layTools->addWidget(toolsPage_);
    schedulerPage_ = new TSchedulerPage(ui->tsScheduler);
    ui->layScheduler->addWidget(schedulerPage_);
    SetBackupServices({});
    SetToolsServices({});
}

void TBuMainForm::ConnectPageButtons()
{
    const std::pair<QPushButton*, TMainPage> pageButtons[] = {{ui->sbBackup, TMainPage::mpBackup},
                                                              {ui->sbAuto, TMainPage::mpAuto},
                                                              {ui->sbTools, TMainPage::mpTools},
                                                              {ui->sbScheduler, TMainPage::mpScheduler}};
    for (const auto& [button, page] : pageButtons) {
        const auto choose = [this, page = page] {
            ShowPage(page);
            // An empty list: the button goes on to what the user will want next.
            if (page != TMainPage::mpBackup) return;
            switch (BackupPageEntry(state_.TaskLists[tlBackup], TaskFolder)) {
            case TBackupEntry::beOpen: backupPage_->OpenTasks(); break;
            case TBackupEntry::beNew: backupPage_->NewTask(); break;
            case TBackupEntry::beShow: break;
            }
        };
        // A click acts also on the page shown (it shows it afresh).
        connect(button, &QPushButton::clicked, this, choose);
        // A screen reader's toggle is no click: its page follows once the
        // toggle is handled, unless a click or the window itself showed it.
        connect(button, &QPushButton::toggled, this, [this, button = button, page = page, choose](bool on) {
            if (!on) return;
            QTimer::singleShot(0, this, [this, button, page, choose] {
                if (button->isChecked() && CurrentPage() != page) choose();
            });
        });
    }
}

void TBuMainForm::BuildMenus()
{
    TMainMenuHost host;
    host.Window = this;
    host.State = &state_;
    host.CurrentPage = [this] { return CurrentPage(); };
    host.BoxPos = [this]() -> QPoint {
        // Under the selected task's summary, where its boxes belong.
        const QWidget* info = findChild<QWidget*>(QStringLiteral("paBackupInfo"));
        if (!info || !info->isVisible()) return CenterPos;
        return info->mapToGlobal(info->rect().bottomLeft());
    };
    host.EditSettings = [this](int page) { return EditSettings(page); };
    host.ListChanged = [this](int list) {
        if (list == tlBackup) backupPage_->SelectCurrentTask();
        if (listChanged_) listChanged_();
    };
    host.EndProgram = [this] { EndProgram(); };
    host.UtilitiesChanged = [this] { OfferUtilities(); };
    menus_ = std::make_unique<TMainMenus>(std::move(host));
    ui->sbMenu->setMenu(menus_->MainMenu());
    ui->sbUtils->setMenu(menus_->UtilsMenu());
    OfferUtilities();
}

void TBuMainForm::BuildTray()
{
    TMainTray::TActions tray;
    tray.ShowWindow = [this] {
        ShowAndActivate();
        ShowPage(TMainPage::mpBackup);
    };
    tray.EndProgram = [this] { EndProgram(); };
    tray.SlotItems = [this] { return TaskMenuItems(state_.AutoTasks); };
    tray.StartSlots = [this](const TTaskMenuItem& item) {
        StartSlotsFromTray(item, AskTrayStart(QCursor::pos(), item.TaskName));
    };
    tray.EndAction = [this](TTrayEnd end) { RunTrayEnd(end); };
    // The selected task's log, as the main menu shows it: with no name the
    // viewer would ask about a log file it cannot name.
    tray.ShowLog = [this] { menus_->ShowCurrentLog(); };
    tray.ShowErrorLog = [this] { menus_->ShowProtocolLog(TProtocolLogKind::plError); };
    tray.ShowHelp = [this] { menus_->ShowHelp(HelpTopicFile(0)); };
    tray.ShowLicense = [this] { menus_->ShowHelp(QString::fromLatin1(LicenseTopic)); };
    tray.ShowVersion = [this] { menus_->ShowVersion(); };
    tray.CheckUpdate = [this] {
        if (auto* check = menus_->MainMenu()->findChild<QAction*>(QStringLiteral("pmiCheckUpdate"))) check->trigger();
    };
    tray.ResetProgram = [this] { ResetProgram(); };
    tray.ToolEntries = [this](TTaskListKind kind) { return ToolMenuEntries(state_.TaskLists[kind]); };
    tray.NewToolTask = [this](TTaskListKind kind) { toolsPage_->NewTask(kind); };
    tray.OpenToolEntry = [this](TTaskListKind kind, const QString& entry) { toolsPage_->OpenEntry(kind, entry); };
    tray.Clicked = [this] { TrayClicked(); };
    tray.RightClicked = [this] { TrayRightClicked(); };
    tray.Utilities = menus_->UtilsMenu();
    tray.IconStyle = [this] { return state_.OldIcon; };
    tray.SetIconStyle = [this](int style) {
        // Kept at once: the icon is the first thing the next start shows.
        state_.OldIcon = style;
        TProgramSettingsFile& store = ProgramSettingsStore();
        if (store.FileName().isEmpty()) return;
        if (!store.WriteSections([style](TMemIniFile& ini) {
                ini.WriteInteger(QStringLiteral("Config"), QStringLiteral("OldIcon"), style);
            }))
            for (const QString& text : store.TakeProblems()) std::fprintf(stderr, "%s\n", text.toUtf8().constData());
    };
    tray_ = std::make_unique<TMainTray>(std::move(tray));
    // The tray's update item follows the main menu's: shown only with a source.
    connect(tray_->Menu(), &QMenu::aboutToShow, this, [this] {
        menus_->ShowAvailableItems();
        auto* mine = tray_->Menu()->findChild<QAction*>(QStringLiteral("pmiCheckUpdate1"));
        auto* main = menus_->MainMenu()->findChild<QAction*>(QStringLiteral("pmiCheckUpdate"));
        if (mine && main) mine->setVisible(main->isVisible());
    });
}

void TBuMainForm::ShowAdminLamp()
{
    const TAdminLamp lamp = AdminLampOf(UserIsAdministrator(), ProcessRunsAsRoot());
    ui->lmpAdmin->setVisible(lamp.Visible);
    ui->lmpAdmin->SetLightOn(lamp.Lit);
    ui->lmpAdmin->setToolTip(lamp.Tip);
}

void TBuMainForm::ShowRunResults()
{
    autoPage_->ShowLastRuns(ProgramSettingsStore().ReloadSlotState());
    // The summary's schedule lines come from the slots.
    backupPage_->RefreshSummary();
    FollowKeepRunning();
}

void TBuMainForm::FollowKeepRunning()
{
    // A slot set in the wizard or the editor asks for it as well.
    if (state_.SysTray && !ui->cbSysTray->isChecked()) ui->cbSysTray->setChecked(true);
}

void TBuMainForm::FitMinimumSize()
{
    // Nine tenths of the size it was made with, but never so small that a
    // control's text is cut (the texts of another language may be longer).
    setMinimumSize((designSize_ * 9 / 10).expandedTo(CurrentLayoutMinimum(this)));
}

void TBuMainForm::FitToLanguage(const QSize& before, const QSize& floor)
{
    FitMinimumSize();
    if (windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen)) return;
    resize(PanelSizeAfterLanguageSwitch(before, floor, minimumSize(), chosenSize_));
}

void TBuMainForm::SetBackupServices(TBackupPageServices services)
{
    if (!services.NotAvailable) services.NotAvailable = notAvailable_;
    if (!services.Confirm)
        services.Confirm = [this](const QString& question) {
            return QMessageBox::question(this, ProgramNameText(true), question) == QMessageBox::Yes;
        };
    listChanged_ = services.ListChanged;
    if (!services.ShowError)
        services.ShowError = [this](const QString& text) { QMessageBox::critical(this, ProgramNameText(true), text); };
    // The task service as the scheduler page reached it.
    if (!services.SchedulerAvailable) services.SchedulerAvailable = [this] { return schedulerPage_->IsAvailable(); };
    if (!services.SchedulerNotAvailable)
        services.SchedulerNotAvailable = [this] { return schedulerPage_->NotAvailableText(); };
    if (!services.ScheduledTaskOf)
        services.ScheduledTaskOf = [this](const QString& file) { return schedulerPage_->ScheduledTaskOf(file); };
    if (!services.NewScheduledTask)
        services.NewScheduledTask = [this](const QString& tasks) {
            if (!schedulerPage_->NewScheduledTask(tasks)) return false;
            ShowPage(TMainPage::mpScheduler);
            return true;
        };
    if (!services.EditSchedule)
        services.EditSchedule = [this](const QString& file, int slot) {
            ShowPage(TMainPage::mpAuto);
            autoPage_->ShowSlotOfTask(slot, file);
        };
    TSchedulerPageServices scheduled;
    scheduled.CurrentTask = [this] { return state_.CurrentTask; };
    // A scheduled task's log shows as the backup page's logs do.
    scheduled.ShowLog = services.ShowLog;
    // A restore, verify or clean-up task opens on its tools page, as the
    // open entries of the main menu open it; any other in the task editor.
    scheduled.EditTask = [this, edit = services.EditTask](const QString& file) {
        if (const TTaskListKind kind = ToolKindOfTaskFile(file); kind != tlBackup) {
            ShowPage(TMainPage::mpTools);
            toolsPage_->ShowToolPage(kind);
            toolsPage_->OpenEntry(kind, file);
            return;
        }
        if (!edit) return;
        const QString edited = edit(file, 0);
        if (!edited.isEmpty() && edited != state_.CurrentTask) backupPage_->AddBackupTask(edited);
        ShowPage(TMainPage::mpBackup);
    };
    schedulerPage_->SetServices(std::move(scheduled));
    // A slot's task edited from the automatic page becomes the current task,
    // listed when it is new (saved under another name too).
    autoPage_->SetEditTask(services.EditTask ? std::function<void(const QString&)>(
                                                   [this, edit = services.EditTask](const QString& file) {
                                                       const QString edited = edit(file, 0);
                                                       if (!edited.isEmpty()) backupPage_->AddBackupTask(edited);
                                                   })
                                             : nullptr);
    backupPage_->SetServices(std::move(services));
}

void TBuMainForm::SetToolsServices(TToolsPageServices services)
{
    if (!services.ListChanged)
        services.ListChanged = [this] {
            if (listChanged_) listChanged_();
        };
    services.TitleChanged = [this] {
        if (CurrentPage() == TMainPage::mpTools) UpdateTitle();
    };
    toolsPage_->SetServices(std::move(services));
}

void TBuMainForm::SetFollowAutostart(bool follow)
{
    followAutostart_ = follow;
    autoPage_->SetFollowAutostart(follow);
}

bool TBuMainForm::EditSettings(int page)
{
    if (!EditProgramSettings(this, page)) return false;
    // "Default position" and "Default size" are asked for once.
    const TWindowActions actions = ProgramSettings.ViewSettings.WindowActions;
    ResetWindowLayout(actions.Contains(waDefPos), actions.Contains(waChangeSize));
    ProgramSettings.ViewSettings.WindowActions = {};
    // What the window shows of the settings: the summary's sizes and dates
    // and the titles follow the preferences.
    backupPage_->SelectCurrentTask();
    UpdateTitle();
    UpdateTrayHint();
    return true;
}

void TBuMainForm::SaveSlots()
{
    // The page tells what went wrong with the autostart entry itself; what
    // kept the settings file from being written is told here, in a box while
    // the window is there and on the error output too.
    if (autoPage_->SaveSlots()) return;
    const QStringList problems = ProgramSettingsStore().TakeProblems();
    for (const QString& text : problems) std::fprintf(stderr, "%s\n", text.toUtf8().constData());
    if (!problems.isEmpty() && isVisible())
        QMessageBox::critical(this, ProgramNameText(true), problems.join(QLatin1Char('\n')));
}

void TBuMainForm::RefreshAutostart()
{
    if (!followAutostart_) return;
    const QString error = RefreshAutostartEntry(state_);
    if (!error.isEmpty()) std::fprintf(stderr, "%s\n", error.toUtf8().constData());
}

void TBuMainForm::ShowPage(TMainPage page)
{
    // The slots edited on the automatic page are written as it is left.
    if (CurrentPage() == TMainPage::mpAuto && page != TMainPage::mpAuto) SaveSlots();
    ui->pcMain->setCurrentIndex(static_cast<int>(page));
    QPushButton* buttons[] = {ui->sbBackup, ui->sbAuto, ui->sbTools, ui->sbScheduler};
    buttons[static_cast<int>(page)]->setChecked(true);
    if (page == TMainPage::mpBackup) backupPage_->SelectCurrentTask();
    // A run started elsewhere since the page was last shown (a command line,
    // a scheduled task) is in its task file only, which nothing watches here.
    if (page == TMainPage::mpAuto) autoPage_->ShowLastRuns({});
    if (page == TMainPage::mpTools) toolsPage_->ShowToolPage(toolsPage_->CurrentKind());
    UpdateTitle();
}

void TBuMainForm::RunTrayEnd(TTrayEnd end)
{
    const TTrayEndPlan plan = TrayEndPlan(end);
    TBuResult result = brOK;
    if (plan.LogoffBackups && logoffBackups_) {
        // What the slots changed must be in the file before they run.
        SaveSlots();
        result = logoffBackups_();
    }
    if (!TrayEndFollows(plan, result)) return;
    QString reason;
    const TSessionReply reply = plan.HybridSleep ? RequestHybridSleep(reason)
                                : sessionAction_ ? sessionAction_(plan.Request, reason)
                                                 : RequestSessionAction(plan.Request, reason);
    // A refused action leaves the program running: ending it would hide
    // that nothing happened.
    if (reply != TSessionReply::Done) {
        ErrorDialog(TrayEndErrorText(plan, reason.isEmpty() ? Tr("not available") : reason));
        return;
    }
    if (plan.EndsProgram) EndProgram();
}

void TBuMainForm::StartSlotsFromTray(const TTaskMenuItem& item, int choice)
{
    if (choice != tsBackup && choice != tsBackupStandby && choice != tsBackupHibernate) return;
    if (startSlots_) startSlots_(item.Selection);
    if (choice == tsBackup) return;
    const TTrayEndPlan plan{false, choice == tsBackupStandby ? srSuspend : srHibernate, false};
    QString reason;
    const TSessionReply reply =
        sessionAction_ ? sessionAction_(plan.Request, reason) : RequestSessionAction(plan.Request, reason);
    if (reply != TSessionReply::Done)
        ErrorDialog(TrayEndErrorText(plan, reason.isEmpty() ? Tr("not available") : reason));
}

void TBuMainForm::ResetProgram()
{
    ResetWindowLayout(true, true);
    ResetFormPos(state_.FormPos, designSize_.width(), designSize_.height());
    RefreshAutostart();
    ShowAndActivate();
    ShowPage(TMainPage::mpBackup);
}

void TBuMainForm::ResetWindowLayout(bool positions, bool sizes)
{
    if (positions) {
        move(50, 50);
        // The task editor and the tool windows take their first place again:
        // centred on the screen they are on.
        for (QWidget* w : ProgramWindows()) {
            if (w == this || !w->isVisible()) continue;
            const QScreen* screen = w->screen() ? w->screen() : QGuiApplication::primaryScreen();
            if (!screen) continue;
            QRect frame = w->frameGeometry();
            frame.moveCenter(screen->availableGeometry().center());
            w->move(frame.topLeft());
        }
    }
    if (sizes) resize(designSize_);
}

QList<QWidget*> TBuMainForm::ProgramWindows() const
{
    // The windows that the notification menu is no way back to: the task
    // editor, the restore and the clean-up window.
    QList<QWidget*> windows{const_cast<TBuMainForm*>(this)};
    for (QWidget* w : QApplication::topLevelWidgets()) {
        const QString name = w->objectName();
        if (name == QLatin1String("BackupForm") || name == QLatin1String("RestoreDialog") ||
            name == QLatin1String("CleanUpDialog"))
            windows << w;
    }
    return windows;
}

TMainPage TBuMainForm::CurrentPage() const
{
    return static_cast<TMainPage>(ui->pcMain->currentIndex());
}

void TBuMainForm::UpdateTitle()
{
    // The tools page is titled by the tool in front; the help item follows.
    const TPageHeading heading = MainPageHeading(CurrentPage(), toolsPage_ ? toolsPage_->CurrentKind() : tlRestore);
    ui->pnTitle->setText(heading.Title);
    if (menus_) menus_->SetHelpTopic(heading.HelpCaption, heading.HelpTopic);
    // The caption names the program, its version and the user: made when
    // the window is shown, as the user name and version are known by then.
    if (isVisible())
        setWindowTitle(ProgramWindowTitle(Tr("Control Panel"), UserNameText()));
}

void TBuMainForm::UpdateTrayHint()
{
    // Without a notification area the program stays as a minimised window.
    const bool noTray = ui->cbSysTray->isChecked() && !TMainTray::Available();
    ui->laTrayHint->setText(noTray ? Tr("The desktop has no notification area: the window is minimised instead.")
                                   : QString());
    ui->laTrayHint->setVisible(noTray);
}

void TBuMainForm::ShowAndActivate()
{
    if (isMinimized()) showNormal();
    else show();
    raise();
    activateWindow();
    backupPage_->SelectCurrentTask();
}

void TBuMainForm::OfferUtilities()
{
    const bool offered = menus_->UtilitiesOffered();
    ui->sbUtils->setVisible(offered);
    menus_->UtilsMenu()->menuAction()->setVisible(offered);
}

void TBuMainForm::EndProgram()
{
    ending_ = true;
    // Hidden in the notification area, the window takes no close event:
    // the program ends here as a close would end it.
    if (!isVisible()) {
        KeepState();
        Finish();
        return;
    }
    close();
}

void TBuMainForm::Finish()
{
    tray_->Hide();
    if (endProgram_) endProgram_();
}

void TBuMainForm::showEvent(QShowEvent* event)
{
    // Where the user left it (on a monitor that is still there).
    if (!event->spontaneous()) RestoreFormPos(state_.FormPos, this);
    // The settings file may have been named (or made) after the window.
    if (!event->spontaneous() && settingsWatch_->File() != ProgramSettingsStore().FileName()) {
        settingsWatch_->Watch(ProgramSettingsStore().FileName());
        ShowRunResults();
    }
    QWidget::showEvent(event);
    UpdateTitle();
    // Old logs go when the user first comes to the window, as the log
    // settings ask; never at a batch start.
    if (!event->spontaneous()) DeleteOldLogsOnFirstShow(QDateTime::currentDateTime());
    // Once the window is up: the preferences the printer choice may open
    // belong in front of it.
    if (!event->spontaneous())
        QTimer::singleShot(0, this, [this] {
            ShowSchedulerAvailability();
            ChoosePrinter();
        });
}

void TBuMainForm::ShowSchedulerAvailability()
{
    // The page itself stays in reach: it says why it cannot act, where the
    // person looks, rather than in the tip of a greyed button.
    const bool ready = schedulerPage_->Connect();
    toolsPage_->SetSchedulerAvailable(ready, schedulerPage_->NotAvailableText());
    // The backup page's scheduler button says the same once it is known.
    backupPage_->RefreshSummary();
}

void TBuMainForm::ChoosePrinter()
{
    // A window of the program's own asks something already: the next show
    // asks again.
    if (!isVisible() || QApplication::activeModalWidget()) return;
    TPrinterSettings& printer = ProgramSettings.PrinterSettings;
    const TStartPrinter start = StartPrinterOf(SystemPrinterNames(), DefaultPrinterName(), printer.PrtName);
    printer.PrtName = start.PrtName;
    if (start.ChooseNow) EditSettings(6);
}

void TBuMainForm::UpdateExitButton()
{
    const TExitButton exit = ExitButtonOf(ui->cbSysTray->isChecked());
    ui->sbExit->setText(exit.Caption);
    // Alt+X, the key programs are left with, whichever caption it shows. A
    // button's new text puts its own mnemonic (here none) in place of the
    // shortcut, so it is set after every caption.
    ui->sbExit->setShortcut(QKeySequence(Qt::ALT | Qt::Key_X));
    ui->sbExit->setToolTip(exit.Hint);
    ui->sbExit->setIcon(style()->standardIcon(exit.Glyph == TExitGlyph::egStandby ? QStyle::SP_TitleBarMinButton
                                                                                   : QStyle::SP_DialogCloseButton));
}

TMainKeyContext TBuMainForm::KeyContext() const
{
    TMainKeyContext context;
    context.Page = CurrentPage();
    context.Tool = toolsPage_->CurrentKind();
    context.TasksListShown = schedulerPage_->TasksListShown();
    return context;
}

bool TBuMainForm::ControlTakesKey(QWidget* control, const QKeyEvent& key)
{
    QKeyEvent ask(QEvent::ShortcutOverride, key.key(), key.modifiers(), key.nativeScanCode(), key.nativeVirtualKey(),
                  key.nativeModifiers(), key.text(), key.isAutoRepeat(), key.count());
    ask.ignore();
    askingControl_ = true;
    QCoreApplication::sendEvent(control, &ask);
    askingControl_ = false;
    return ask.isAccepted();
}

bool TBuMainForm::eventFilter(QObject* watched, QEvent* event)
{
    // Qt asks the control first whether a key is its own (ShortcutOverride),
    // then hands the key to it: the window claims its keys at the question,
    // which keeps them from the controls' shortcuts, and acts on the key.
    const QEvent::Type type = event->type();
    if (askingControl_ || (type != QEvent::KeyPress && type != QEvent::ShortcutOverride))
        return QWidget::eventFilter(watched, event);
    auto* control = qobject_cast<QWidget*>(watched);
    if (!control || control->window() != this || !isVisible()) return QWidget::eventFilter(watched, event);
    const auto* key = static_cast<QKeyEvent*>(event);
    const Qt::KeyboardModifiers m = key->modifiers();
    TMainKeyPress press;
    press.Key = key->key();
    press.Ctrl = m & Qt::ControlModifier;
    press.Alt = m & Qt::AltModifier;
    press.Shift = m & Qt::ShiftModifier;
    press.Keypad = m & Qt::KeypadModifier;
    press.ScanCode = key->nativeScanCode();
    const TMainKey command = MainWindowKey(press, KeyContext());
    if (command.Command == TMainCommand::mcNone || ControlTakesKey(control, *key))
        return QWidget::eventFilter(watched, event);
    event->accept();
    if (type == QEvent::KeyPress) RunKey(command);
    return true;
}

void TBuMainForm::RunKey(const TMainKey& key)
{
    using C = TMainCommand;
    const bool backup = key.List == tlBackup;
    switch (key.Command) {
    case C::mcNone: break;
    case C::mcClose: close(); break;
    case C::mcShowBackup: ShowPage(TMainPage::mpBackup); break;
    case C::mcShowAuto: ShowPage(TMainPage::mpAuto); break;
    case C::mcShowSlot:
        ShowPage(TMainPage::mpAuto);
        autoPage_->ChooseSlot(key.Slot - 1);
        break;
    case C::mcShowTools:
        ShowPage(TMainPage::mpTools);
        toolsPage_->ShowToolPage(key.List);
        break;
    case C::mcShowScheduler:
        ShowPage(TMainPage::mpScheduler);
        schedulerPage_->FocusNewTask();
        break;
    case C::mcStartBackup: backupPage_->StartSelected(); break;
    case C::mcViewLog: backupPage_->ViewLog(); break;
    case C::mcStartTool: toolsPage_->StartTask(); break;
    case C::mcMoveUp:
    case C::mcMoveDown:
        if (backup) backupPage_->Move(key.Command == C::mcMoveUp);
        else toolsPage_->Move(key.Command == C::mcMoveUp);
        break;
    case C::mcEdit:
        if (backup) backupPage_->EditTask();
        else toolsPage_->EditTask();
        break;
    // As the list's "Update view": the selected task stays selected.
    case C::mcRefreshTasks: schedulerPage_->UpdateScheduledTasks(schedulerPage_->SelectedTaskIndex(), 0); break;
    // Once the key is handled: the menu runs a loop of its own.
    case C::mcOpenMenu: QTimer::singleShot(0, ui->sbMenu, &QPushButton::showMenu); break;
    }
}

void TBuMainForm::KeepState()
{
    if (isVisible() && !isMinimized()) SaveFormPos(state_.FormPos, this);
    SaveSlots();
    RefreshAutostart();
}

void TBuMainForm::closeEvent(QCloseEvent* event)
{
    KeepState();
    FollowKeepRunning();
    switch (CloseActionOf(ui->cbSysTray->isChecked() && !ending_, TMainTray::Available(), sessionEnding_)) {
    case TCloseAction::caHideToTray:
        tray_->Show(ProgramNameText(true));
        hide();
        event->accept();
        return;
    case TCloseAction::caMinimize:
        event->ignore();
        showMinimized();
        return;
    case TCloseAction::caEnd:
        break;
    }
    event->accept();
    Finish();
}

void TBuMainForm::changeEvent(QEvent* event)
{
    // Told once the activation is over: the box must not open inside it.
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        QTimer::singleShot(0, this, [this] { TellRunElsewhere(); });
    if (event->type() == QEvent::LanguageChange && !fitPending_ && !designSize_.isEmpty()) {
        // The pages take the event after the window: their new texts are
        // measured once they have them. The size and minimum are taken as
        // the old texts left them, before the layout takes in the new ones.
        fitPending_ = true;
        QTimer::singleShot(0, this, [this, before = size(), floor = minimumSize()] {
            fitPending_ = false;
            FitToLanguage(before, floor);
        });
    }
    if (event->type() == QEvent::LanguageChange) {
        ui->retranslateUi(this);
        UpdateExitButton();
        ShowAdminLamp();
        UpdateTitle();
        UpdateTrayHint();
        // The scheduler's page words its reason anew with the event: the
        // other pages' buttons take it once every page has had it.
        if (isVisible()) QTimer::singleShot(0, this, [this] { ShowSchedulerAvailability(); });
    }
    QWidget::changeEvent(event);
}

QWidget* TBuMainForm::RunWindow()
{
    // The icon moves until the run's last step, after its window closed.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (const auto* run = dynamic_cast<const TZeigFortschritt*>(w); run && !run->OutcomeTold())
            return w;
    return nullptr;
}

void TBuMainForm::TellRunElsewhere()
{
    auto* run = dynamic_cast<TZeigFortschritt*>(RunWindow());
    if (!run || !isActiveWindow()) {
        runToldElsewhere_.clear();
        return;
    }
    TActivationState s;
    for (const QScreen* screen : QGuiApplication::screens()) s.Screens << screen->geometry();
    s.MainWindow = frameGeometry();
    s.ProgressWindow = run->frameGeometry();
    const QPoint cursor = QCursor::pos();
    const QList<const QInputDevice*> devices = QInputDevice::devices();
    const bool mouse = std::any_of(devices.cbegin(), devices.cend(), [](const QInputDevice* d) {
        return d->type() == QInputDevice::DeviceType::Mouse || d->type() == QInputDevice::DeviceType::TouchPad;
    });
    s.MouseInside = mouse && rect().contains(mapFromGlobal(cursor));
    s.ProgressShown = run->isVisible() && run->IsActive;
    s.ProgressUpdates = run->AutoUpdate;
    s.TaskDescription = run->TaskDescription();
    const TActivationAnswer answer = MainWindowActivated(s);
    if (answer.RaiseProgress) run->raise();
    if (answer.Message == runToldElsewhere_) return;
    runToldElsewhere_ = answer.Message;
    if (!answer.Message.isEmpty()) ErrorDialogCaptionAt(cursor, ProgramNameText(false), answer.Message);
}

void TBuMainForm::TrayClicked()
{
    QWidget* progress = tray_->Animating() ? RunWindow() : nullptr;
    TTrayClickState s;
    s.QuietRun = progress && !progress->isVisible();
    s.ProgressMinimized = progress && progress->isMinimized();
    s.RunActive = progress != nullptr;
    s.WindowVisible = isVisible() && !isMinimized();
    s.WindowInFront = isActiveWindow();
    s.KeepRunning = ui->cbSysTray->isChecked();
    s.ProgressActive = progress && progress->isVisible() && progress->isActiveWindow();
    switch (TrayLeftClick(s)) {
    case TTrayClick::tcToggleProgress: progress->show(); break;
    case TTrayClick::tcRestoreProgress: progress->showNormal(); [[fallthrough]];
    case TTrayClick::tcRaiseProgress:
        progress->raise();
        progress->activateWindow();
        break;
    case TTrayClick::tcHideWindow: close(); break;
    case TTrayClick::tcRaiseWindow: ShowAndActivate(); break;
    case TTrayClick::tcShowSchedules: ShowSchedulesInfo(); break;
    }
}

void TBuMainForm::TrayRightClicked()
{
    QWidget* progress = tray_->Animating() ? RunWindow() : nullptr;
    TTrayRightClickState s;
    s.QuietRun = progress && !progress->isVisible();
    s.RunActive = progress != nullptr;
    const QList<QWidget*> windows = ProgramWindows();
    s.WindowsShown = std::any_of(windows.begin(), windows.end(), [](const QWidget* w) { return w->isVisible(); });
    switch (TrayRightClick(s)) {
    case TTrayRightClick::trToggleProgress: progress->show(); break;
    case TTrayRightClick::trRaiseProgress:
        progress->raise();
        progress->activateWindow();
        break;
    case TTrayRightClick::trMenu: tray_->PopupMenu(); break;
    case TTrayRightClick::trNothing: break;
    case TTrayRightClick::trAskReset: {
        const bool reset = ConfirmDialogCaptionAt(QCursor::pos(), ProgramNameText(true),
                                                  Tr("Reset program windows to default position?"));
        // The windows come to the front, a minimised task editor restored
        // (before it is placed, so that it keeps the place).
        for (QWidget* w : windows)
            if (w != this && w->isVisible() && w->isMinimized()) w->showNormal();
        if (reset) ResetWindowLayout(true, false);
        for (QWidget* w : windows)
            if (w->isVisible()) w->raise();
        if (isVisible()) activateWindow();
        break;
    }
    }
}

void TBuMainForm::ShowSchedulesInfo()
{
    // One list at a time: a second click while it is open changes nothing.
    if (schedulesShown_) return;
    schedulesShown_ = true;
    const QScreen* screen = QGuiApplication::screenAt(QCursor::pos());
    if (!screen) screen = QGuiApplication::primaryScreen();
    const QPoint at = screen ? SchedulesInfoAnchor(screen->geometry(), screen->availableGeometry()) : QPoint(-1, -1);
    const bool panel = ShowInfoText(ProgramNameText(true), GetSchedulesAsText(state_.AutoTasks, Now()), at, true, true);
    schedulesShown_ = false;
    // Hidden into the notification area or minimised with the title bar's
    // button: either way the panel comes back.
    if (panel && (!isVisible() || isMinimized())) {
        ShowAndActivate();
        ShowPage(TMainPage::mpBackup);
    }
}

}  // namespace corvasta
