#include "app/forms/start_screen.h"

#include "ui_start_screen.h"

#include <QApplication>
#include <QScreen>

namespace corvasta {

TStartScreen::TStartScreen(QWidget* parent) : QDialog(parent), ui(std::make_unique<Ui::StartScreen>())
{
    ui->setupUi(this);
    setWindowFlags(Qt::SplashScreen | Qt::FramelessWindowHint);
    const QIcon icon = QApplication::windowIcon();
    if (!icon.isNull()) ui->imgLogo->setPixmap(icon.pixmap(64, 64));
}

TStartScreen::~TStartScreen() = default;

void TStartScreen::changeEvent(QEvent* event)
{
    // The lines the start wrote are its own; only the design texts follow
    // the language.
    if (event->type() == QEvent::LanguageChange && !written_) ui->retranslateUi(this);
    QDialog::changeEvent(event);
}

void TStartScreen::ShowMsg(const QString& Version, const QString& Notice, const QString& Hint)
{
    written_ = true;
    ui->lblVers->setText(Version);
    ui->lblCop->setText(Notice);
    ui->lblHint->setText(Hint);
    // Frameless, the title shows nowhere; the window list and the window
    // manager still name the window by it.
    setWindowTitle(Hint);
    adjustSize();
    if (QScreen* screen = QGuiApplication::primaryScreen()) move(screen->geometry().center() - rect().center());
    show();
    raise();
}

}  // namespace corvasta
