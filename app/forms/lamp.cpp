/*
 * Paints a round indicator; the setters and a change of the enabled state only schedule a repaint,
 * and paintEvent takes the colour from Shown().
 */
#include "app/forms/lamp.h"

#include <QEvent>
#include <QPainter>

namespace corvasta {

TLamp::TLamp(QWidget* parent) : QWidget(parent)
{
    resize(16, 16);
}

void TLamp::SetColorOff(const QColor& c)
{
    colorOff_ = c;
    update();
}

void TLamp::SetColorOn(const QColor& c)
{
    colorOn_ = c;
    update();
}

void TLamp::SetLightOn(bool on)
{
    lightOn_ = on;
    update();
}

void TLamp::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::EnabledChange) update();
    QWidget::changeEvent(event);
}

void TLamp::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(128, 128, 128), 0));
    p.setBrush(Shown());
    // The rim's pen adds a pixel: height 16 gives 15, filling pixels 0 to 15.
    const int d = height() - 1;
    p.drawEllipse(QRect(0, 0, d, d));
}

}  // namespace corvasta
