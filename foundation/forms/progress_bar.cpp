/*
 * Draws striped and block-style progress bars whose movement is split between a step and a paint.
 * Step, run by the timer or by Nudge, only adds the increment to FProgressCurrent and asks for a
 * repaint. The paint then brings the offset back into its range, turns or restarts the block and
 * stores the result for the next step. The geometry functions hold no state: paintEvent passes the
 * fields in and writes the returned offset and direction back. An accessibility interface for
 * TNewProgressBar reads the same position and limits.
 */
#include "foundation/forms/progress_bar.h"

#include "foundation/forms/window_utils.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QPainter>
#include <QPolygon>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <mutex>

namespace corvasta {

// --- Geometry -------------------------------------------------------------------

int ProgressInset(int Border, int Height)
{
    // A Border of 1 in a height of 11 gives 2. A Border of 5 would give 6, more than the half
    // height of 5, and is cut to 4, which leaves 3 rows for the bar.
    int a = Border + 1;
    if (Height / 2 < a) a = Height / 2 - 1;
    return a;
}

QRect NormalBarRect(int Width, int Height, int Inset, int Position, int Min, int Max)
{
    const int inner = Width - 2 * Inset;
    // For Width 154 and Inset 2 the inner width is 150: position 50 of 0 to 100 fills 75 pixels,
    // and position 120 is held at 150.
    const int filled = std::min(MulDiv(Position - Min, inner, Max - Min), inner);
    if (filled <= 0) return {};
    return {Inset, Inset, filled, Height - 2 * Inset};
}

TMovingBlock ReverseBlock(int Width, int Height, int Inset, int BarWidth, int Offset, bool Forward)
{
    TMovingBlock m{Offset, Forward, {}};
    // Offset counts from the side the block set out from. With Width 151, BarWidth 50 and Inset 2,
    // the forward block reaches x = 100 at offset 98; offset 99 turns it round to offset 0, now
    // counted from the right, at x = 99.
    if (m.Offset >= Width - BarWidth - 2) {
        m.Offset = 0;
        m.Forward = !m.Forward;
    }
    const int x = m.Forward ? Inset + m.Offset : Width - BarWidth - Inset - m.Offset;
    m.Block = QRect(x, Inset, BarWidth, Height - 2 * Inset);
    return m;
}

TMovingBlock ContinuousBlock(int Width, int Height, int Inset, int BarWidth, int Offset)
{
    TMovingBlock m{Offset, true, {}};
    // Offset is the block's right end, which runs on past the frame so that the block slides out
    // of view. With Width 151, BarWidth 50 and Inset 2, offset 5 shows pixels 2 to 4, offset 180
    // shows 130 to 148, and offset 196 goes back to 5.
    if (m.Offset >= Width + BarWidth - BarWidth / 10) m.Offset = BarWidth / 10;
    const int left = m.Offset - BarWidth > 1 ? m.Offset - BarWidth : Inset;
    const int right = std::min(Width - Inset, m.Offset);
    if (right > left) m.Block = QRect(left, Inset, right - left, Height - 2 * Inset);
    return m;
}

int ColorDistance(const QColor& A, const QColor& B)
{
    const double dr = A.red() - B.red();
    const double dg = A.green() - B.green();
    const double db = A.blue() - B.blue();
    // Dividing by 3 makes black against white exactly 255; pure blue against black gives 147.
    return static_cast<int>(std::lround(std::sqrt((dr * dr + dg * dg + db * db) / 3.0)));
}

// --- TCustomProgress ---------------------------------------------------------------

TCustomProgress::TCustomProgress(QWidget* parent)
    : QWidget(parent),
      FProgressTimer(new QTimer(this)),
      FProgressForeColor(0, 0, 255),
      FProgressBackColor(255, 0, 0)
{
    SetDesignSize({150, 14});
    // Bars keep their height in a layout and take the width they are given.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    FProgressTimer->setInterval(FProgressInterval);
    connect(FProgressTimer, &QTimer::timeout, this, [this] { Step(); });
}

void TCustomProgress::SetDesignSize(QSize Size)
{
    designSize_ = Size;
    resize(Size);
    updateGeometry();
}

void TCustomProgress::SetProgressStatus(TProgressStatus Status)
{
    // A paused bar still has the status psOn, so Start returns here without waking it;
    // Pause(false) does that.
    if (Status == FProgressStatus) return;
    FProgressStatus = Status;
    if (Status == psOn)
        FProgressTimer->start();
    else
        FProgressTimer->stop();
    if (Status == psNudge) NudgeCounter = 0;
    update();
}

void TCustomProgress::Start()
{
    SetProgressStatus(psOn);
}

void TCustomProgress::Stop()
{
    SetProgressStatus(psOff);
}

void TCustomProgress::Pause(bool Paused)
{
    // Only a running pattern resumes: a stopped bar must not start moving
    // because its window was resumed.
    if (Paused || FProgressStatus != psOn)
        FProgressTimer->stop();
    else
        FProgressTimer->start();
}

bool TCustomProgress::Moving() const
{
    return FProgressTimer->isActive();
}

void TCustomProgress::Nudge()
{
    if (FProgressStatus != psNudge) return;
    // With an interval of 10, the first ten calls only count and the eleventh makes the step.
    if (++NudgeCounter > FProgressInterval) {
        NudgeCounter = 0;
        Step();
    }
}

void TCustomProgress::SetInterval(int Value)
{
    if (Value == FProgressInterval) return;
    FProgressInterval = Value;
    // The same value also serves Nudge as its count, so a change affects both ways of moving.
    FProgressTimer->setInterval(Value);
}

void TCustomProgress::Step()
{
    // The offset is not limited here, so OnIncrement may see a value that the next paint sets
    // back.
    FProgressCurrent += FIncr;
    if (OnIncrement) OnIncrement();
    update();
}

void TCustomProgress::paintEvent(QPaintEvent*)
{
    const int w = width();
    const int h = height();
    // Without this return a height of 0 would make the loop below advance by 0 and never end.
    if (h <= 0) return;
    if (FProgressCurrent >= 2 * h) FProgressCurrent = 0;
    QPainter painter(this);
    painter.fillRect(rect(), FProgressBackColor);
    painter.setPen(Qt::NoPen);
    painter.setBrush(FProgressForeColor);
    // The pattern repeats every 2 * h pixels, which is why the offset restarts at that value. Each
    // stripe is h wide, with its lower edge h pixels to the left of its upper one.
    for (int i = 0; i <= w + h; i += 2 * h) {
        const int x = i + FProgressCurrent;
        painter.drawPolygon(QPolygon({QPoint(x - h, 1), QPoint(x, 1), QPoint(x - h, h - 1), QPoint(x - 2 * h, h - 1)}));
    }
}

// --- TNewProgressBar ---------------------------------------------------------------

namespace {

// The bar as assistive technology reads it: a progress bar and its position,
// which a person who cannot see the bar is read out.
class TAccessibleProgressBar : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    explicit TAccessibleProgressBar(TNewProgressBar* bar) : QAccessibleWidget(bar, QAccessible::ProgressBar) {}

    void* interface_cast(QAccessible::InterfaceType type) override
    {
        // The cast picks the right base of the two: the caller gets a bare pointer and treats it
        // as the value interface.
        if (type == QAccessible::ValueInterface) return static_cast<QAccessibleValueInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }
    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Value) return QString::number(Bar()->Position()) + QLatin1Char('%');
        return QAccessibleWidget::text(t);
    }
    QVariant currentValue() const override { return Bar()->Position(); }
    void setCurrentValue(const QVariant&) override {}  // shown, never set by the reader
    QVariant maximumValue() const override { return Bar()->Max(); }
    QVariant minimumValue() const override { return Bar()->Min(); }
    QVariant minimumStepSize() const override { return 1; }

private:
    // The static cast holds because the constructor takes nothing but a TNewProgressBar.
    TNewProgressBar* Bar() const { return static_cast<TNewProgressBar*>(widget()); }
};

// The bar has no meta-object of its own: it is asked for as a QWidget and
// told apart by its type.
QAccessibleInterface* ProgressBarAccessible(const QString&, QObject* object)
{
    // A null result tells Qt that this factory does not serve the object, so others can be asked.
    if (!object || !object->isWidgetType()) return nullptr;
    if (auto* bar = dynamic_cast<TNewProgressBar*>(object)) return new TAccessibleProgressBar(bar);
    return nullptr;
}

}  // namespace

TNewProgressBar::TNewProgressBar(QWidget* parent) : TCustomProgress(parent)
{
    static std::once_flag accessible;
    // The factory serves the whole process, so it is installed with the first bar and not once
    // more for each further one.
    std::call_once(accessible, [] { QAccessible::installFactory(ProgressBarAccessible); });
    SetDesignSize({151, 11});
    FProgressForeColor = QColor(0, 112, 160);
    // Taken once from the palette at creation, and painted only after SetTransparent(false), as
    // FTrans starts out true.
    FProgressBackColor = palette().color(QPalette::Button);
    Reset();
}

template <class T>
void TNewProgressBar::Assign(T& field, const T& value)
{
    // Setting an equal value causes no repaint, so callers may set the same value repeatedly at
    // little cost.
    if (field == value) return;
    field = value;
    update();
}

void TNewProgressBar::Reset()
{
    if (FStyle == npsNormal) {
        FPos = 0;
        SetProgressStatus(psOff);
    } else {
        SetProgressStatus(psOn);
        // The running block begins at the offset ContinuousBlock restarts from, 5 for a width of
        // 50, so the first run looks like the later ones.
        FProgressCurrent = FStyle == npsReverse ? 0 : FBarWidth / 10;
        FBarFwd = true;
    }
    update();
}

void TNewProgressBar::SetStyle(TNewProgressBarStyle Value)
{
    if (Value == FStyle) return;
    FStyle = Value;
    Reset();
}

void TNewProgressBar::SetPosition(int Value)
{
    // Tested here as well as in Assign, so that an unchanged position is not announced to a screen
    // reader. The value is stored even outside Min and Max; NormalBarRect limits what is drawn.
    if (FPos == Value) return;
    Assign(FPos, Value);
    if (QAccessible::isActive()) {
        QAccessibleValueChangeEvent changed(this, Value);
        QAccessible::updateAccessibility(&changed);
    }
}
void TNewProgressBar::SetMin(int Value) { Assign(FMin, Value); }
void TNewProgressBar::SetMax(int Value) { Assign(FMax, Value); }
void TNewProgressBar::SetBarWidth(int Value) { Assign(FBarWidth, Value); }
void TNewProgressBar::SetBorder(int Value) { Assign(FBorder, Value); }
void TNewProgressBar::SetFlat(bool Value) { Assign(FFlat, Value); }
void TNewProgressBar::SetTransparent(bool Value) { Assign(FTrans, Value); }

void TNewProgressBar::SetBarColor(const QColor& Value)
{
    FProgressForeColor = Value;
    update();
}

void TNewProgressBar::SetBackColor(const QColor& Value)
{
    FProgressBackColor = Value;
    update();
}

void TNewProgressBar::paintEvent(QPaintEvent*)
{
    const int w = width();
    const int h = height();
    const QPalette& pal = palette();
    const QColor background = FTrans ? pal.color(backgroundRole()) : FProgressBackColor;
    // A local copy, so the highlight chosen below never replaces the colour the owner set.
    QColor bar = FProgressForeColor;
    // A bar the colour scheme makes indistinguishable from its background
    // takes the scheme's highlight instead.
    if (ColorDistance(bar, background) < 50) bar = pal.color(QPalette::Highlight);

    QPainter painter(this);
    painter.fillRect(rect(), background);
    painter.setPen(pal.color(QPalette::Dark));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(0, 0, w - 1, h - 1);
    if (!FFlat) {
        painter.setPen(pal.color(QPalette::Light));
        painter.drawLine(w - 1, 0, w - 1, h - 1);
        painter.drawLine(0, h - 1, w - 1, h - 1);
    }

    const int a = ProgressInset(FBorder, h);
    QRect block;
    switch (FStyle) {
        case npsNormal: block = NormalBarRect(w, h, a, FPos, FMin, FMax); break;
        case npsReverse: {
            const TMovingBlock m = ReverseBlock(w, h, a, FBarWidth, FProgressCurrent, FBarFwd);
            // Writing the offset and direction back is what makes the turn last. A repaint without
            // a step in between finds the offset already in range.
            FProgressCurrent = m.Offset;
            FBarFwd = m.Forward;
            block = m.Block;
            break;
        }
        case npsContinuous: {
            const TMovingBlock m = ContinuousBlock(w, h, a, FBarWidth, FProgressCurrent);
            FProgressCurrent = m.Offset;
            block = m.Block;
            break;
        }
    }
    // An empty block comes back as a null rectangle, which is not valid, and only the background
    // and frame are drawn.
    if (block.isValid()) painter.fillRect(block, bar);
}

}  // namespace corvasta
