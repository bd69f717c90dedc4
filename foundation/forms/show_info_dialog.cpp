/*
 * Shows a short information text in a window that stays on top, and tells the caller whether the
 * open button ended it. Execute hands texts and position to Prepare, then runs the window. Prepare
 * settles the size and keeps the position; showEvent does the placing, since the frame's size is
 * known only then. Both coordinates below zero mean centred.
 */
#include "foundation/forms/show_info_dialog.h"

#include "ui_show_info_dialog.h"

#include "foundation/forms/message_dialogs.h"
#include "foundation/forms/window_utils.h"

#include <QEvent>
#include <QStyle>

namespace corvasta {

TShowInfoDialog::TShowInfoDialog(QWidget* parent) : QDialog(parent), ui(std::make_unique<Ui::TShowInfoDialog>())
{
    ui->setupUi(this);
    setWindowFlag(Qt::WindowStaysOnTopHint);
    ui->imInfo->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(32, 32));
    // Measured before a caller's text is set; Prepare uses it as the least width, so short texts
    // do not shrink the window.
    defaultWidth_ = std::max(384, sizeHint().width());
    connect(ui->btOpen, &QPushButton::clicked, this, [this] { done(mrYes); });
    connect(ui->btClose, &QPushButton::clicked, this, &QDialog::reject);
}

TShowInfoDialog::~TShowInfoDialog() = default;

void TShowInfoDialog::Prepare(const QString& Titel, const QString& InfoText, QPoint APos, bool ABottomRight,
                              bool AShowDesktopBtn)
{
    title_ = Titel;
    if (!Titel.isEmpty()) setWindowTitle(Titel);
    ui->laInfo->setText(InfoText);
    ui->btOpen->setVisible(AShowDesktopBtn);
    adjustSize();
    resize(std::max(defaultWidth_, width()), height());
    pos_ = APos;
    bottomRight_ = ABottomRight;
    // Both must be negative: (-5, 300) still counts as a position, and showEvent moves the window
    // there.
    if (APos.x() < 0 && APos.y() < 0) PlaceFormAt(this, CenterPos);
}

void TShowInfoDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (pos_.x() < 0 && pos_.y() < 0) return;
    // Placed with the size the window has once it is shown.
    const QSize size = frameGeometry().size();
    // With bottomRight_ the position is the window's lower right corner: (1900, 1000) and a frame
    // of 400 x 200 give (1500, 800).
    int x = bottomRight_ ? pos_.x() - size.width() : pos_.x();
    int y = bottomRight_ ? pos_.y() - size.height() : pos_.y();
    AdjustToWorkArea(x, y, size.width(), size.height());
    move(x, y);
}

bool TShowInfoDialog::Execute(const QString& Titel, const QString& InfoText, QPoint APos, bool ABottomRight,
                              bool AShowDesktopBtn)
{
    Prepare(Titel, InfoText, APos, ABottomRight, AShowDesktopBtn);
    ui->btClose->setFocus();
    return exec() == mrYes;
}

bool TShowInfoDialog::event(QEvent* event)
{
    // Shown from the notification area, it must come to the front.
    if (event->type() == QEvent::WindowActivate) raise();
    return QDialog::event(event);
}

void TShowInfoDialog::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) {
        // Taken before retranslateUi, which puts the form's own text into the label.
        const QString info = ui->laInfo->text();
        ui->retranslateUi(this);
        RestoreCallerTexts(this, title_, ui->laInfo, info);
    }
    QDialog::changeEvent(event);
}

bool ShowInfoText(const QString& Titel, const QString& InfoText, QPoint APos, bool ABottomRight,
                  bool AShowDesktopBtn)
{
    TShowInfoDialog dialog;
    return dialog.Execute(Titel, InfoText, APos, ABottomRight, AShowDesktopBtn);
}

}  // namespace corvasta
