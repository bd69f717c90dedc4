/*
 * Paints a percentage as a coloured bar. The gradient is laid over the full width first and the
 * part beyond the value is then covered, so a column keeps its colour whatever the value is.
 */
#include "task/forms/quality_bar.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace corvasta {

namespace {

int Blend(int from, int to, int step, int steps)
{
    // A bar one pixel wide has a half of 0 columns; this avoids dividing by it.
    if (steps <= 0) return from;
    return static_cast<int>(std::lround(from + static_cast<double>(step) * (to - from) / steps));
}

QColor Between(QColor from, QColor to, int step, int steps)
{
    return QColor(Blend(from.red(), to.red(), step, steps), Blend(from.green(), to.green(), step, steps),
                  Blend(from.blue(), to.blue(), step, steps));
}

}  // namespace

QColor QualityBarColor(int Column, int Width)
{
    const QColor red(255, 0, 0), yellow(255, 255, 0), green(0, 128, 0);
    // With a width of 100, d is 50: column 25 gives (255, 128, 0), halfway from red to yellow, and
    // column 75 gives (128, 192, 0).
    const int d = Width / 2;
    const int column = std::clamp(Column, 0, std::max(0, Width));
    if (column <= d) return Between(red, yellow, column, d);
    return Between(yellow, green, column - d, d);
}

TQualityBar::TQualityBar(QWidget* parent) : QWidget(parent)
{
    setMinimumHeight(fontMetrics().height() + 4);
}

void TQualityBar::SetValue(int Value)
{
    if (Value == value_) return;
    value_ = Value;
    update();
}

QSize TQualityBar::sizeHint() const
{
    return QSize(160, fontMetrics().height() + 6);
}

void TQualityBar::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const int w = width();
    const int h = height();
    for (int x = 0; x < w; ++x) {
        p.setPen(QualityBarColor(x, w));
        p.drawLine(x, 0, x, h - 1);
    }
    // At 160 pixels and 25 per cent, 40 columns stay coloured. Values outside 0 to 100 are clamped
    // here, but the text shows them as they are.
    const int filled = std::clamp(w * value_ / 100, 0, w);
    p.fillRect(QRect(filled, 0, w - filled, h), palette().color(QPalette::Window));
    p.setPen(Qt::black);
    p.setBrush(Qt::NoBrush);
    p.drawRect(0, 0, w - 1, h - 1);
    const QString text = QString::number(value_) + QLatin1Char('%');
    const int tw = fontMetrics().horizontalAdvance(text);
    p.drawText(QRect(w / 2 - tw / 2, 0, tw + 1, h), Qt::AlignCenter, text);
}

}  // namespace corvasta
