/*
 * Edits a bit mask through five check boxes in a modal window. Execute puts the action's name into
 * the group title, ticks the boxes from the mask, places the window and, on OK, writes the boxes
 * back as a new mask. The order of boxes_ ties both directions together, since a box's position is
 * its bit number.
 */
#include "scheduler/forms/error_action_dialog.h"

#include "ui_error_action_dialog.h"

#include "foundation/safe_format.h"
#include "platform/translation.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>

#include <algorithm>

namespace corvasta {

TErrorActionDialog::TErrorActionDialog(QWidget* parent)
    : QDialog(parent), ui(std::make_unique<Ui::ErrorActionDialog>())
{
    ui->setupUi(this);
    boxes_ = {ui->cbErr1, ui->cbErr2, ui->cbErr4, ui->cbErr8, ui->cbErr16};
    ui->gbSettings->setProperty("runtimeTexts", QStringList{QStringLiteral("title")});
    connect(ui->OKBtn, &QPushButton::clicked, this, &QDialog::accept);
    connect(ui->CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    SetCaption();
}

TErrorActionDialog::~TErrorActionDialog() = default;

void TErrorActionDialog::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) {
        ui->retranslateUi(this);
        // retranslateUi may put the form's own title back, so the caption is built again with
        // action_.
        SetCaption();
    }
    QDialog::changeEvent(event);
}

void TErrorActionDialog::SetCaption()
{
    ui->gbSettings->setTitle(SafeFormat(Tr("No %s on these errors"), action_));
}

int TErrorActionDialog::Mask() const
{
    // Positions 0 and 2 ticked (cbErr1 and cbErr4) give 1 + 4 = 5.
    int mask = 0;
    for (int i = 0; i < boxes_.size(); ++i)
        if (boxes_[i]->isChecked()) mask |= 1 << i;
    return mask;
}

void TErrorActionDialog::ShowMask(int mask)
{
    for (int i = 0; i < boxes_.size(); ++i) boxes_[i]->setChecked((mask >> i) & 1);
}

bool TErrorActionDialog::Execute(QPoint pos, const QString& action, int& mask)
{
    action_ = action;
    SetCaption();
    ShowMask(mask);
    // Sized first, because the limits below use width() and height().
    adjustSize();
    if (pos.x() >= 0 && pos.y() >= 0) {
        // Kept whole on the screen the point lies on.
        const QScreen* screen = QGuiApplication::screenAt(pos);
        if (!screen) screen = QGuiApplication::primaryScreen();
        QPoint at = pos;
        if (screen) {
            const QRect area = screen->availableGeometry();
            // The outer max wins, so a window wider than the work area keeps its left edge
            // visible.
            at.setX(std::max(area.left(), std::min(at.x(), area.right() - width())));
            at.setY(std::max(area.top(), std::min(at.y(), area.bottom() - height())));
        }
        move(at);
    }
    if (exec() != QDialog::Accepted) return false;
    mask = Mask();
    return true;
}

bool EditErrorActions(QWidget* owner, QPoint pos, const QString& action, int& mask)
{
    TErrorActionDialog dialog(owner);
    return dialog.Execute(pos, action, mask);
}

}  // namespace corvasta
