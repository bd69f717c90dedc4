#include "foundation/forms/cramped_scroll.h"

#include <QEvent>
#include <QLayout>
#include <QScrollBar>

#include <algorithm>

namespace corvasta {

namespace {

// A few lines of what the area holds stay in view however small the window.
constexpr int LeastHeight = 80;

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
    return QScrollArea::eventFilter(watched, event);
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
    return area;
}

}  // namespace corvasta
