#include "app/forms/main_tray.h"

#include "app/main_window_rules.h"
#include "foundation/hybrid_sleep.h"
#include "foundation/program_vocabulary.h"
#include "platform/translation.h"

#include <QActionGroup>
#include <QApplication>
#include <QCursor>
#include <QEvent>
#include <QFileInfo>
#include <QFont>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QSystemTrayIcon>

#include <algorithm>

namespace corvasta {

namespace {

// How often a wanted icon looks for a notification area that was not there:
// seldom enough to cost nothing, soon enough to seem to come with the panel.
constexpr int AreaWatchIntervalMs = 1000;

}  // namespace

QIcon TrayIcon(int frame, int style, char frames)
{
    // The style may have its drive icon only smaller than asked for: drawn
    // on the icon's own pixmap, the mark would be cut off where the pixmap
    // ends, and frames that differ only there would look alike.
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawPixmap(QRect(0, 0, 32, 32), QApplication::style()->standardIcon(QStyle::SP_DriveHDIcon).pixmap(32, 32));
    const QColor mark = style == 0 ? QColor(255, 255, 255) : style == 1 ? QColor(200, 30, 30) : QColor(0, 120, 215);
    if (frame < 0) {
        // The still icon: the whole turn, so that the style shows at rest.
        painter.setPen(QPen(mark, 3));
        painter.drawEllipse(QRect(6, 6, 20, 20));
    } else {
        painter.setPen(QPen(mark, 4));
        // One sixth of a turn per frame.
        painter.drawArc(QRect(4, 4, 24, 24), 90 * 16 - frame * 60 * 16, -120 * 16);
    }
    if (frames != RunFramesBackup) {
        QFont font = painter.font();
        font.setPixelSize(14);
        font.setBold(true);
        painter.setFont(font);
        painter.setPen(mark);
        painter.drawText(QRect(8, 8, 16, 16), Qt::AlignCenter, QString(QLatin1Char(frames)));
    }
    return QIcon(pixmap);
}

namespace {

struct TTrayText {
    const char* Name;
    const char* Text;
};
const TTrayText TrayTexts[] = {
    {"itStartBackup", N_("Start backups")},
    {"itRestore", N_("Restore")},
    {"itOpenRestore", N_("Open dialog ...")},
    {"itVerify", N_("Verify")},
    {"itOpenVerify", N_("Open dialog ...")},
    {"itCleanup", N_("Cleanup")},
    {"itOpenClean", N_("Open dialog ...")},
    {"itStandby", N_("Standby")},
    {"itStandbyBack", N_("with backup")},
    {"itStandbyNoBack", N_("without backup")},
    {"itShutdown", N_("Shutdown")},
    {"itBackupOff", N_("with backup")},
    {"itBackupHybrid", N_("with backup then hybrid sleep")},
    {"itBackupRestart", N_("with backup then restart")},
    {"itShutdownOff", N_("without backup")},
    {"itHybridSleep", N_("and allow hybrid sleep")},
    {"itShutdownRestart", N_("and restart")},
    {"itLogoff", N_("Logoff")},
    {"itLogoffBack", N_("with backup")},
    {"itLogoffNoBack", N_("without backup")},
    {"itShow", N_("Show")},
    {"itShowLog", N_("Log file")},
    {"itShowErrorLog", N_("Error log")},
    {"itShowHelp", N_("Help")},
    {"itShowLicense", N_("License")},
    {"itShowVersion", N_("Version info")},
    {"itTaskbaricon", N_("Notification area icon")},
    {"itWhiteIcon", N_("White arrow")},
    {"itRedIcon", N_("Red arrow")},
    {"itOldIcon", N_("Old-style")},
    {"itUtils", N_("Utilities")},
    {"pmiCheckUpdate1", N_("Check for update ...")},
    {"itResetProgram", N_("Reset program")},
    {"itQuitProgram", N_("Quit program")},
    {"itCancel", N_("Cancel")},
};

}  // namespace

QAction* TMainTray::Item(QMenu* menu, const char* name, std::function<void()> run)
{
    QAction* action = menu->addAction(QString());
    action->setObjectName(QString::fromLatin1(name));
    if (run) connect(action, &QAction::triggered, this, [run = std::move(run)] { run(); });
    return action;
}

QMenu* TMainTray::Sub(QMenu* menu, const char* name)
{
    QMenu* sub = menu->addMenu(QString());
    sub->setObjectName(QString::fromLatin1(name));
    sub->menuAction()->setObjectName(QString::fromLatin1(name));
    return sub;
}

TMainTray::TMainTray(TActions actions, QObject* parent) : QObject(parent), actions_(std::move(actions))
{
    style_ = actions_.IconStyle ? std::clamp(actions_.IconStyle(), 0, 2) : 0;
    still_ = TrayIcon(-1, style_);
    animation_.setInterval(AnimationIntervalMs);
    connect(&animation_, &QTimer::timeout, this, [this] {
        frame_ = NextAnimationFrame(frame_);
        SetIcon(TrayIcon(frame_, style_, frames_));
    });
    const auto call = [this](const std::function<void()> TActions::*what) {
        return [this, what] {
            if (actions_.*what) (actions_.*what)();
        };
    };
    const auto end = [this](TTrayEnd e) {
        return [this, e] {
            if (actions_.EndAction) actions_.EndAction(e);
        };
    };

    menu_ = std::make_unique<QMenu>();
    menu_->setObjectName(QStringLiteral("pmTaskbar"));
    QMenu* m = menu_.get();
    QAction* title = Item(m, "itCorvasta", call(&TActions::ShowWindow));
    // The menu's head: the program's name (the same in every language) in
    // bold beside its logo, so the menu says whose it is.
    title->setText(QStringLiteral("Corvasta"));
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    title->setIcon(TrayIcon());
    m->addSeparator();
    tasks_ = Sub(m, "itStartBackup");
    connect(m, &QMenu::aboutToShow, this, [this] { BuildTaskMenu(); });
    const struct {
        TTaskListKind Kind;
        const char* Menu;
        const char* Open;
    } tools[] = {{tlRestore, "itRestore", "itOpenRestore"},
                 {tlVerify, "itVerify", "itOpenVerify"},
                 {tlCleanup, "itCleanup", "itOpenClean"}};
    for (const auto& tool : tools) {
        QMenu* sub = Sub(m, tool.Menu);
        Item(sub, tool.Open, [this, kind = tool.Kind] {
            if (actions_.NewToolTask) OpenTool([&] { actions_.NewToolTask(kind); });
        });
        toolMenus_.push_back({tool.Kind, sub, {}});
    }
    connect(m, &QMenu::aboutToShow, this, [this] { BuildToolMenus(); });
    m->addSeparator();
    QMenu* standby = Sub(m, "itStandby");
    Item(standby, "itStandbyBack", end(TTrayEnd::teStandbyBackup));
    Item(standby, "itStandbyNoBack", end(TTrayEnd::teStandby));
    QMenu* shutdown = Sub(m, "itShutdown");
    Item(shutdown, "itBackupOff", end(TTrayEnd::teShutdownBackup));
    QAction* backupHybrid = Item(shutdown, "itBackupHybrid", end(TTrayEnd::teHybridBackup));
    Item(shutdown, "itBackupRestart", end(TTrayEnd::teRestartBackup));
    Item(shutdown, "itShutdownOff", end(TTrayEnd::tePowerOff));
    QAction* hybrid = Item(shutdown, "itHybridSleep", end(TTrayEnd::teHybrid));
    // Hybrid sleep only where logind has it for this user; asked as the
    // menu opens, as that may change (a swap partition added, say).
    backupHybrid->setVisible(false);
    hybrid->setVisible(false);
    connect(shutdown, &QMenu::aboutToShow, this, [backupHybrid, hybrid] {
        const bool offered = HybridSleepAvailable();
        backupHybrid->setVisible(offered);
        hybrid->setVisible(offered);
    });
    Item(shutdown, "itShutdownRestart", end(TTrayEnd::teRestart));
    QMenu* logoff = Sub(m, "itLogoff");
    Item(logoff, "itLogoffBack", end(TTrayEnd::teLogoffBackup));
    Item(logoff, "itLogoffNoBack", end(TTrayEnd::teLogoff));
    m->addSeparator();
    QMenu* show = Sub(m, "itShow");
    Item(show, "itShowLog", call(&TActions::ShowLog));
    Item(show, "itShowErrorLog", call(&TActions::ShowErrorLog));
    Item(show, "itShowHelp", call(&TActions::ShowHelp));
    Item(show, "itShowLicense", call(&TActions::ShowLicense));
    Item(show, "itShowVersion", call(&TActions::ShowVersion));
    QMenu* styles = Sub(m, "itTaskbaricon");
    auto* group = new QActionGroup(styles);
    int index = 0;
    for (const char* name : {"itWhiteIcon", "itRedIcon", "itOldIcon"}) {
        const int style = index++;
        QAction* item = Item(styles, name, [this, style] { SetStyle(style); });
        item->setCheckable(true);
        item->setChecked(style == style_);
        item->setActionGroup(group);
        styleItems_ << item;
    }
    if (actions_.Utilities) m->addMenu(actions_.Utilities);
    m->addSeparator();
    Item(m, "pmiCheckUpdate1", call(&TActions::CheckUpdate));
    Item(m, "itResetProgram", call(&TActions::ResetProgram));
    Item(m, "itQuitProgram", call(&TActions::EndProgram));
    m->addSeparator();
    Item(m, "itCancel", {});
    Retranslate();
    // The menu follows a language switch like the windows do.
    qApp->installEventFilter(this);

    shown_ = still_;
    areaWatch_.setInterval(AreaWatchIntervalMs);
    connect(&areaWatch_, &QTimer::timeout, this, [this] {
        if (!AreaAvailable()) return;
        areaWatch_.stop();
        MakeIcon();
    });
    if (AreaAvailable()) MakeIcon();
}

bool TMainTray::AreaAvailable() const
{
    return actions_.AreaAvailable ? actions_.AreaAvailable() : Available();
}

void TMainTray::MakeIcon()
{
    // A child as well, so that what the icon shows can be found from here.
    icon_ = std::make_unique<QSystemTrayIcon>(shown_, this);
    icon_->setToolTip(tip_);
    // No context menu of the icon's own: the right button asks about the
    // windows' positions while windows are shown, and opens the menu only
    // when RightClicked says so.
    connect(icon_.get(), &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) { Activated(reason); });
    if (wanted_) icon_->show();
}

void TMainTray::Activated(int reason)
{
    if (reason == QSystemTrayIcon::Trigger) {
        if (actions_.Clicked) actions_.Clicked();
        else if (actions_.ShowWindow) actions_.ShowWindow();
    } else if (reason == QSystemTrayIcon::Context) {
        if (actions_.RightClicked) actions_.RightClicked();
        else PopupMenu();
    }
}

void TMainTray::PopupMenu()
{
    menu_->popup(QCursor::pos());
}

TMainTray::~TMainTray()
{
    if (qApp) qApp->removeEventFilter(this);
    // The shared utilities menu is the main window's: only its entry here goes.
    if (menu_ && actions_.Utilities) menu_->removeAction(actions_.Utilities->menuAction());
}

bool TMainTray::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == qApp && event->type() == QEvent::LanguageChange) Retranslate();
    // A right click soon after the last one (the menu dismissed at once)
    // reaches the icon as a double click, which the icon passes on for the
    // left button alone: it is the right click it was.
    if (event->type() == QEvent::MouseButtonDblClick && icon_ && watched->isWidgetType()) {
        const auto* mouse = static_cast<const QMouseEvent*>(event);
        if (mouse->button() == Qt::RightButton && icon_->geometry().contains(mouse->globalPosition().toPoint()))
            Activated(QSystemTrayIcon::Context);
    }
    return QObject::eventFilter(watched, event);
}

void TMainTray::SetStyle(int style)
{
    style_ = style;
    still_ = TrayIcon(-1, style_);
    if (!animation_.isActive()) SetIcon(still_);
    if (style >= 0 && style < styleItems_.size()) styleItems_[style]->setChecked(true);
    if (actions_.SetIconStyle) actions_.SetIconStyle(style);
}

void TMainTray::BuildTaskMenu()
{
    tasks_->clear();
    const std::vector<TTaskMenuItem> items = actions_.SlotItems ? actions_.SlotItems() : std::vector<TTaskMenuItem>();
    for (const TTaskMenuItem& item : items) {
        QAction* action = tasks_->addAction(item.Caption, this, [this, item] {
            if (actions_.StartSlots) actions_.StartSlots(item);
        });
        action->setObjectName(item.Name);
    }
    // No second run from the menu while one works.
    tasks_->setEnabled(!items.empty() && !animation_.isActive());
}

void TMainTray::BuildToolMenus()
{
    for (TToolMenu& tool : toolMenus_) {
        qDeleteAll(tool.Entries);
        tool.Entries.clear();
        const QStringList entries = actions_.ToolEntries ? actions_.ToolEntries(tool.Kind) : QStringList();
        const QString prefix = QStringLiteral("itm") + tool.Menu->objectName().mid(2);
        for (int i = 0; i < entries.size(); ++i) {
            const QString entry = entries[i];
            // An "&" in a file name is no accelerator.
            QAction* action = tool.Menu->addAction(QString(entry).replace(QLatin1Char('&'), QStringLiteral("&&")));
            action->setObjectName(prefix + QString::number(i));
            connect(action, &QAction::triggered, this, [this, kind = tool.Kind, entry] {
                if (actions_.OpenToolEntry) OpenTool([&] { actions_.OpenToolEntry(kind, entry); });
            });
            tool.Entries << action;
        }
        tool.Menu->setEnabled(!toolOpen_);
    }
}

void TMainTray::OpenTool(const std::function<void()>& open)
{
    // One tool window from the menu at a time: the windows are modal, and
    // the restore window is one for the whole program.
    if (toolOpen_) return;
    toolOpen_ = true;
    open();
    toolOpen_ = false;
}

void TMainTray::Retranslate()
{
    for (const TTrayText& t : TrayTexts) {
        const QString name = QString::fromLatin1(t.Name);
        for (QAction* action : menu_->findChildren<QAction*>(name)) action->setText(Tr(t.Text));
        if (auto* sub = menu_->findChild<QMenu*>(name)) sub->setTitle(Tr(t.Text));
    }
    BuildTaskMenu();
}

bool TMainTray::Available()
{
    return QSystemTrayIcon::isSystemTrayAvailable();
}

bool TMainTray::Shown() const
{
    return icon_ && icon_->isVisible();
}

void TMainTray::Show(const QString& tip)
{
    normalTip_ = tip;
    SetTip(tip);
    wanted_ = true;
    if (icon_) icon_->show();
    else if (!areaWatch_.isActive()) areaWatch_.start();
}

void TMainTray::SetTip(const QString& tip)
{
    tip_ = tip;
    if (icon_) icon_->setToolTip(tip);
    emit TipChanged(tip);
}

void TMainTray::Hide()
{
    wanted_ = false;
    areaWatch_.stop();
    if (icon_) icon_->hide();
}

void TMainTray::ShowInfo(const QString& title, const QString& text)
{
    if (!icon_ || title.isEmpty() || !ProgramSettings.ViewSettings.ShowNotifications) return;
    if (!icon_->isVisible()) icon_->show();
    icon_->showMessage(title, text, QSystemTrayIcon::Information);
}

void TMainTray::SetIcon(const QIcon& icon)
{
    shown_ = icon;
    if (icon_) icon_->setIcon(icon);
}

void TMainTray::StartAnimation(const QString& tip, char frames)
{
    frames_ = frames;
    frame_ = 0;
    SetTip(tip);
    SetIcon(TrayIcon(frame_, style_, frames_));
    animation_.start();
}

void TMainTray::StopAnimation()
{
    animation_.stop();
    frame_ = 0;
    SetTip(normalTip_);
    SetIcon(still_);
}

}  // namespace corvasta
