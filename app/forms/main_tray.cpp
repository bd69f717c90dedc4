#include "app/forms/main_tray.h"

#include "app/main_window_rules.h"
#include "foundation/program_vocabulary.h"
#include "platform/translation.h"

#include <QApplication>
#include <QEvent>
#include <QFileInfo>
#include <QMenu>
#include <QPainter>
#include <QStyle>
#include <QSystemTrayIcon>

namespace corvasta {

QIcon TrayIcon(int frame)
{
    QPixmap pixmap = QApplication::style()->standardIcon(QStyle::SP_DriveHDIcon).pixmap(32, 32);
    if (frame < 0) return QIcon(pixmap);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(0, 120, 215), 4));
    // One sixth of a turn per frame.
    painter.drawArc(QRect(4, 4, 24, 24), 90 * 16 - frame * 60 * 16, -120 * 16);
    return QIcon(pixmap);
}

TMainTray::TMainTray(TActions actions, QObject* parent) : QObject(parent), actions_(std::move(actions))
{
    still_ = TrayIcon();
    animation_.setInterval(AnimationIntervalMs);
    connect(&animation_, &QTimer::timeout, this, [this] {
        frame_ = NextAnimationFrame(frame_);
        if (icon_) icon_->setIcon(TrayIcon(frame_));
    });
    if (!Available()) return;
    icon_ = std::make_unique<QSystemTrayIcon>(still_);
    menu_ = std::make_unique<QMenu>();
    show_ = menu_->addAction(QString(), [this] {
        if (actions_.ShowWindow) actions_.ShowWindow();
    });
    tasks_ = menu_->addMenu(QString());
    connect(menu_.get(), &QMenu::aboutToShow, this, [this] { FillTasks(); });
    menu_->addSeparator();
    end_ = menu_->addAction(QString(), [this] {
        if (actions_.EndProgram) actions_.EndProgram();
    });
    Retranslate();
    icon_->setContextMenu(menu_.get());
    connect(icon_.get(), &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason != QSystemTrayIcon::Trigger) return;
        if (actions_.Clicked) actions_.Clicked();
        else if (actions_.ShowWindow) actions_.ShowWindow();
    });
    // The menu follows a language switch like the windows do.
    qApp->installEventFilter(this);
}

TMainTray::~TMainTray()
{
    if (qApp) qApp->removeEventFilter(this);
}

bool TMainTray::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == qApp && event->type() == QEvent::LanguageChange) Retranslate();
    return QObject::eventFilter(watched, event);
}

void TMainTray::FillTasks()
{
    tasks_->clear();
    const QStringList files = actions_.TaskFiles ? actions_.TaskFiles() : QStringList();
    for (const QString& file : files)
        tasks_->addAction(QFileInfo(file).completeBaseName(), this, [this, file] {
            if (actions_.StartTask) actions_.StartTask(file);
        })->setToolTip(file);
    tasks_->setEnabled(!files.isEmpty() && !animation_.isActive());
}

void TMainTray::Retranslate()
{
    if (tasks_) tasks_->setTitle(Tr("Start backup"));
    if (show_) show_->setText(Tr("Control Panel"));
    if (end_) end_->setText(Tr("Exit"));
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
    if (!icon_) return;
    icon_->setToolTip(tip);
    icon_->show();
}

void TMainTray::Hide()
{
    if (icon_) icon_->hide();
}

void TMainTray::ShowInfo(const QString& title, const QString& text)
{
    if (!icon_ || title.isEmpty() || !ProgramSettings.ViewSettings.ShowNotifications) return;
    if (!icon_->isVisible()) icon_->show();
    icon_->showMessage(title, text, QSystemTrayIcon::Information);
}

void TMainTray::StartAnimation(const QString& tip)
{
    frame_ = 0;
    if (icon_) {
        icon_->setToolTip(tip);
        icon_->setIcon(TrayIcon(frame_));
    }
    animation_.start();
}

void TMainTray::StopAnimation()
{
    animation_.stop();
    frame_ = 0;
    if (icon_) icon_->setIcon(still_);
}

}  // namespace corvasta
