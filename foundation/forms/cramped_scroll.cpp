#include "foundation/forms/cramped_scroll.h"

#include <QEvent>
#include <QLayout>
#include <QScreen>
#include <QScrollBar>
#include <QTimer>

#include <algorithm>
#include <utility>

namespace corvasta {

namespace {

// A few lines of what the area holds stay in view however small the window.
constexpr int LeastHeight = 80;
// A window manager's title bar and borders, before they are known.
constexpr int FrameAllowance = 32;

}  // namespace

TCrampedScrollArea::TCrampedScrollArea(QWidget* parent) : QScrollArea(parent)
{
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The controls inside take the focus, the area itself never.
    setFocusPolicy(Qt::NoFocus);
}

QSize TCrampedScrollArea::minimumSizeHint() const
{
    if (!widget()) return QScrollArea::minimumSizeHint();
    // Never narrower than what it holds: only the height gives way, with
    // room kept for the scroll bar that may then appear.
    const QSize content = widget()->minimumSizeHint().expandedTo(widget()->minimumSize());
    const int bar = verticalScrollBar()->sizeHint().width();
    return {content.width() + bar + 2 * frameWidth(), std::min(content.height(), LeastHeight)};
}

QSize TCrampedScrollArea::sizeHint() const
{
    if (!widget()) return QScrollArea::sizeHint();
    const QSize content = widget()->sizeHint().expandedTo(widget()->minimumSizeHint());
    return {content.width() + verticalScrollBar()->sizeHint().width() + 2 * frameWidth(),
            content.height() + 2 * frameWidth()};
}

bool TCrampedScrollArea::eventFilter(QObject* watched, QEvent* event)
{
    // New texts (another language) change what the content needs.
    if (watched == widget() && event->type() == QEvent::LayoutRequest) updateGeometry();
    // Once shown, when the window's layout has settled.
    if (watched == window() && watched != this && event->type() == QEvent::Show && !grown_)
        QTimer::singleShot(0, this, [this] { GrowWindowOnFirstShow(); });
    return QScrollArea::eventFilter(watched, event);
}

void TCrampedScrollArea::GrowWindowOnFirstShow()
{
    if (std::exchange(grown_, true)) return;
    QWidget* w = window();
    const QScreen* screen = w->screen();
    if (!screen) return;
    // The frame is known once the window is mapped; until then a title bar's
    // worth is kept free for it.
    const int frame = std::max(w->frameGeometry().height() - w->height(), FrameAllowance);
    const QRect area = screen->availableGeometry();
    const int room = area.height() - frame;
    const int missing = (widget() ? widget()->sizeHint().height() : 0) - viewport()->height();
    const int wanted = std::min(w->height() + missing, room);
    if (missing <= 0 || w->height() >= wanted) return;
    w->resize(w->width(), wanted);
    // Grown downwards it may pass the screen's lower edge: it moves up by
    // that much, never above the top of the work area.
    const int over = w->geometry().top() + wanted + (frame - (w->geometry().top() - w->frameGeometry().top())) -
                     (area.bottom() + 1);
    if (over > 0) w->move(w->x(), std::max(area.top(), w->frameGeometry().top() - over));
}

TCrampedScrollArea* ScrollWhenCramped(QWidget* Content)
{
    QWidget* parent = Content ? Content->parentWidget() : nullptr;
    if (!parent || !parent->layout()) return nullptr;
    auto* area = new TCrampedScrollArea(parent);
    area->setObjectName(Content->objectName() + QStringLiteral("Scroll"));
    QLayoutItem* replaced = parent->layout()->replaceWidget(Content, area);
    if (!replaced) {
        delete area;
        return nullptr;
    }
    delete replaced;
    area->setWidget(Content);
    area->window()->installEventFilter(area);
    return area;
}

}  // namespace corvasta
