/*
 * Shows the state of an operation that runs elsewhere and takes the user's wish to stop it.
 * ShowStatus opens the window or refreshes an open one and clears the stop flag; the setters then
 * change single parts. Cancel only raises the flag and calls the handler: the window stays open
 * until the operation hides it.
 */
#include "run/forms/status_window.h"

#include "foundation/forms/window_utils.h"
#include "run/forms/progress_window.h"
#include "platform/translation.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace corvasta {

TStatusWindow::TStatusWindow(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("StatusWindow"));
    setWindowTitle(TrDomain("dialogs", "Status"));
    // No border icons: the operation ends it, or Cancel.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setModal(false);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 8, 10, 5);
    layout->setSpacing(4);
    StatusLabel_ = new QLabel(this);
    StatusLabel_->setObjectName(QStringLiteral("StatusLabel"));
    StatusLabel_->setTextFormat(Qt::PlainText);
    // The text's width is ignored by the layout, so a long path can't widen the window.
    StatusLabel_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    ProgLabel_ = new QLabel(this);
    ProgLabel_->setObjectName(QStringLiteral("ProgLabel"));
    ProgLabel_->setTextFormat(Qt::PlainText);
    ProgLabel_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    bar_ = new TNewProgressBar(this);
    bar_->setObjectName(QStringLiteral("ProgressBar"));
    // With the side margins of 10 each this gives 421 + 20 = 441, the width the window is resized
    // to below.
    bar_->setMinimumWidth(421);
    btnCancel_ = new QPushButton(TrDomain("dialogs", "Cancel"), this);
    btnCancel_->setObjectName(QStringLiteral("btnCancel"));
    btnCancel_->setAutoDefault(false);
    connect(btnCancel_, &QPushButton::clicked, this, [this] { Cancel(); });

    layout->addWidget(StatusLabel_);
    layout->addWidget(ProgLabel_);
    layout->addWidget(bar_);
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(btnCancel_);
    row->addStretch(1);
    layout->addLayout(row);
    resize(441, 106);
}

// Hidden widgets take no room in the layout, so the button's visibility is set before the height
// is measured. The width stays as it is.
void TStatusWindow::FitHeight(bool allowBreak)
{
    btnCancel_->setVisible(allowBreak);
    layout()->activate();
    const int h = layout()->sizeHint().height();
    if (h != height()) resize(width(), h);
}

void TStatusWindow::ShowStatus(QPoint APos, const QString& Titel, const QString& Stat, bool AllowBreak,
                               int AInterval)
{
    const bool wasVisible = isVisible();
    // A cancel of the operation before must not stop this one.
    stopped_ = false;
    FitHeight(AllowBreak);
    // A hidden window takes even an empty Titel, so that no old caption comes back with it.
    if (!wasVisible || !Titel.isEmpty()) setWindowTitle(Titel);
    ProgLabel_->clear();
    StatusLabel_->setText(Stat);
    if (!wasVisible) {
        if (AInterval > 0) {
            bar_->SetStyle(npsContinuous);
            bar_->setVisible(true);
            bar_->SetInterval(AInterval);
            bar_->Start();
        } else if (AInterval < 0) {
            bar_->SetStyle(npsNormal);
            bar_->setVisible(true);
            bar_->SetPosition(0);
        } else {
            bar_->Stop();
            bar_->setVisible(false);
        }
        // The bar may have appeared or gone since the first fit, and the window must have its
        // final height before it is placed.
        FitHeight(AllowBreak);
        winId();
        PlaceFormAt(this, APos);
        show();
    } else {
        // Painted at once, as the caller may not return to the event loop for a while.
        repaint();
    }
}

// Measures in the label's own font against the bar's width, because the label's size policy says
// nothing about the room its text needs.
QString TStatusWindow::Shortened(const QLabel* label, const QString& text) const
{
    const QFontMetrics fm = label->fontMetrics();
    return ShortenPathToWidth(text, [&fm](const QString& s) { return fm.horizontalAdvance(s); }, bar_->width());
}

void TStatusWindow::SetStatus(const QString& Value)
{
    StatusLabel_->setText(Shortened(StatusLabel_, Value));
}

void TStatusWindow::SetInfo(const QString& Value)
{
    ProgLabel_->setText(Shortened(ProgLabel_, Value));
}

void TStatusWindow::SetProgress(int Value)
{
    bar_->SetPosition(std::clamp(Value, bar_->Min(), bar_->Max()));
}

void TStatusWindow::changeEvent(QEvent* event)
{
    QDialog::changeEvent(event);
    // The caption and the lines are the operation's; the button is ours.
    if (event->type() == QEvent::LanguageChange) btnCancel_->setText(TrDomain("dialogs", "Cancel"));
}

void TStatusWindow::reject()
{
    // Escape is Cancel, and only where Cancel is offered.
    if (btnCancel_->isVisible()) Cancel();
}

void TStatusWindow::Cancel()
{
    // Set before the handler runs, so a handler that looks at Stopped already sees true.
    stopped_ = true;
    if (onCancel_) onCancel_();
}

}  // namespace corvasta
