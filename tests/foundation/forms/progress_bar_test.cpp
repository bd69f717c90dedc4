#include "foundation/forms/progress_bar.h"

#include <gtest/gtest.h>

#include <QEventLoop>
#include <QImage>
#include <QSet>
#include <QTimer>

using namespace corvasta;

TEST(ProgressBar, InsetShrinksForLowBars)
{
    EXPECT_EQ(ProgressInset(1, 11), 2);
    EXPECT_EQ(ProgressInset(0, 11), 1);
    EXPECT_EQ(ProgressInset(1, 3), 0);   // 3 div 2 - 1
    EXPECT_EQ(ProgressInset(5, 8), 3);
}

TEST(ProgressBar, PositionBarWidth)
{
    // Half of 149 inner pixels, rounded as the multiply-divide rounds.
    EXPECT_EQ(NormalBarRect(151, 11, 1, 50, 0, 100), QRect(1, 1, 75, 9));
    EXPECT_EQ(NormalBarRect(151, 11, 2, 100, 0, 100), QRect(2, 2, 147, 7));
    EXPECT_EQ(NormalBarRect(151, 11, 2, 15, 10, 20), QRect(2, 2, 74, 7));
    // Nothing to fill: no range, at or below the minimum.
    EXPECT_FALSE(NormalBarRect(151, 11, 2, 50, 100, 100).isValid());
    EXPECT_FALSE(NormalBarRect(151, 11, 2, 0, 0, 100).isValid());
    EXPECT_FALSE(NormalBarRect(151, 11, 2, -5, 0, 100).isValid());
    // A position beyond the maximum never fills past the frame.
    EXPECT_EQ(NormalBarRect(151, 11, 2, 150, 0, 100), QRect(2, 2, 147, 7));
}

TEST(ProgressBar, ToAndFroBlockTurnsAtTheEnd)
{
    // 151 wide, block 50: it turns when the offset reaches 99.
    TMovingBlock m = ReverseBlock(151, 11, 2, 50, 10, true);
    EXPECT_EQ(m.Block, QRect(12, 2, 50, 7));
    EXPECT_TRUE(m.Forward);
    m = ReverseBlock(151, 11, 2, 50, 98, true);
    EXPECT_EQ(m.Block.left(), 100);
    m = ReverseBlock(151, 11, 2, 50, 99, true);
    EXPECT_EQ(m.Offset, 0);
    EXPECT_FALSE(m.Forward);
    EXPECT_EQ(m.Block, QRect(99, 2, 50, 7));  // back from the right end
    m = ReverseBlock(151, 11, 2, 50, 10, false);
    EXPECT_EQ(m.Block.left(), 89);
    m = ReverseBlock(151, 11, 2, 50, 99, false);
    EXPECT_TRUE(m.Forward);
    EXPECT_EQ(m.Block.left(), 2);
}

TEST(ProgressBar, RunningBlockStartsAgainAtTheLeft)
{
    // Grows in from the left edge ...
    TMovingBlock m = ContinuousBlock(151, 11, 2, 50, 5);
    EXPECT_EQ(m.Block, QRect(2, 2, 3, 7));
    // ... runs through ...
    m = ContinuousBlock(151, 11, 2, 50, 100);
    EXPECT_EQ(m.Block, QRect(50, 2, 50, 7));
    // ... is cut at the right edge ...
    m = ContinuousBlock(151, 11, 2, 50, 180);
    EXPECT_EQ(m.Block, QRect(130, 2, 19, 7));
    // ... and starts again at BarWidth div 10.
    m = ContinuousBlock(151, 11, 2, 50, 196);
    EXPECT_EQ(m.Offset, 5);
    EXPECT_EQ(m.Block, QRect(2, 2, 3, 7));
}

TEST(ProgressBar, ColorDistance)
{
    EXPECT_EQ(ColorDistance(QColor(0, 112, 160), QColor(0, 112, 160)), 0);
    EXPECT_EQ(ColorDistance(QColor(0, 0, 0), QColor(255, 255, 255)), 255);
    EXPECT_EQ(ColorDistance(QColor(0, 0, 0), QColor(255, 0, 0)), 147);  // sqrt(255²/3)
}

TEST(ProgressBar, StyleSwitchesTheMovementOnAndOff)
{
    TNewProgressBar bar;
    EXPECT_EQ(bar.size(), QSize(151, 11));
    EXPECT_EQ(bar.ProgressStatus(), psOff);
    EXPECT_FALSE(bar.Moving());

    bar.SetPosition(40);
    bar.SetStyle(npsReverse);
    EXPECT_EQ(bar.ProgressStatus(), psOn);
    EXPECT_TRUE(bar.Moving());
    EXPECT_EQ(bar.Offset(), 0);
    EXPECT_TRUE(bar.Forward());

    bar.SetStyle(npsContinuous);
    EXPECT_TRUE(bar.Moving());
    EXPECT_EQ(bar.Offset(), 5);  // BarWidth div 10

    bar.SetStyle(npsNormal);
    EXPECT_EQ(bar.ProgressStatus(), psOff);
    EXPECT_FALSE(bar.Moving());
    EXPECT_EQ(bar.Position(), 0);
}

TEST(ProgressBar, PauseHoldsOnlyTheMovement)
{
    TNewProgressBar bar;
    bar.SetStyle(npsReverse);
    bar.Pause(true);
    EXPECT_FALSE(bar.Moving());
    EXPECT_EQ(bar.ProgressStatus(), psOn);
    bar.Pause(false);
    EXPECT_TRUE(bar.Moving());

    // A stopped bar stays still when its window resumes.
    TNewProgressBar position;
    position.Pause(true);
    position.Pause(false);
    EXPECT_FALSE(position.Moving());
}

TEST(ProgressBar, TimerStepsThePattern)
{
    TNewProgressBar bar;
    bar.SetIncrement(3);
    bar.SetStyle(npsReverse);
    int steps = 0;
    QEventLoop loop;
    bar.OnIncrement = [&] {
        if (++steps == 3) loop.quit();
    };
    QTimer::singleShot(5000, &loop, &QEventLoop::quit);
    loop.exec();
    EXPECT_EQ(steps, 3);
    EXPECT_EQ(bar.Offset(), 9);
}

namespace {

// The caller-driven mode is switched on by descendants only.
class NudgedProgress : public TCustomProgress {
public:
    using TCustomProgress::SetProgressStatus;
};

}  // namespace

TEST(ProgressBar, NudgesStepOncePerIntervalPlusOne)
{
    NudgedProgress bar;
    int steps = 0;
    bar.OnIncrement = [&] { ++steps; };
    for (int i = 0; i < 30; ++i) bar.Nudge();
    EXPECT_EQ(steps, 0);  // not in nudge mode

    bar.SetProgressStatus(psNudge);
    EXPECT_FALSE(bar.Moving());
    for (int i = 0; i < 10; ++i) bar.Nudge();
    EXPECT_EQ(steps, 0);
    bar.Nudge();
    EXPECT_EQ(steps, 1);
    for (int i = 0; i < 22; ++i) bar.Nudge();
    EXPECT_EQ(steps, 3);
    EXPECT_EQ(bar.Offset(), 6);

    bar.SetInterval(2);
    bar.SetProgressStatus(psOff);
    bar.SetProgressStatus(psNudge);  // the count starts afresh
    for (int i = 0; i < 3; ++i) bar.Nudge();
    EXPECT_EQ(steps, 4);
}

namespace {

class NudgedBar : public TNewProgressBar {
public:
    using TNewProgressBar::SetProgressStatus;
};

// The bounding box of the pixels of one colour in a picture (null if none).
QRect PixelsOf(const QImage& image, QColor colour)
{
    QRect box;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixelColor(x, y) == colour) box |= QRect(x, y, 1, 1);
    return box;
}

}  // namespace

// Whatever its size, the bar paints only inside its frame (or, too low for
// one, inside the widget); the position bar
// covers its share of the inside, and the moving blocks really move.
TEST(ProgressBar, EveryStylePaintsInsideItsFrameAtAnySize)
{
    const QColor barColour(200, 0, 0);
    for (const QSize size : {QSize(151, 11), QSize(3, 3), QSize(1, 1), QSize(400, 40)}) {
        for (const TNewProgressBarStyle style : {npsNormal, npsReverse, npsContinuous}) {
            SCOPED_TRACE(::testing::Message() << size.width() << "x" << size.height() << " style " << int(style));
            NudgedBar bar;
            bar.resize(size);
            bar.SetStyle(style);
            bar.SetBarColor(barColour);
            bar.SetBackColor(Qt::white);
            bar.SetFlat(false);
            bar.SetPosition(60);
            if (style != npsNormal) {
                bar.SetInterval(0);
                bar.SetProgressStatus(psNudge);
            }
            // A bar too low for a frame (no inset left) may cover it, never
            // more than the widget.
            const QRect whole(QPoint(0, 0), size);
            const QRect inside =
                ProgressInset(bar.Border(), size.height()) >= 1 ? whole.adjusted(1, 1, -1, -1) : whole;
            QSet<int> lefts;
            QRect last;
            for (int i = 0; i < 60; ++i) {
                const QImage image = bar.grab().toImage();
                ASSERT_EQ(image.size(), size);
                last = PixelsOf(image, barColour);
                if (!last.isNull()) {
                    EXPECT_TRUE(inside.contains(last)) << "bar at " << last.x() << "," << last.y() << " "
                                                       << last.width() << "x" << last.height();
                    lefts.insert(last.left());
                }
                bar.Nudge();
                bar.SetTransparent(i % 2 == 0);
            }
            if (size.width() < 20 || size.height() < 5) continue;
            ASSERT_FALSE(last.isNull()) << "no bar painted";
            if (style == npsNormal) {
                const int inner = size.width() - 2 * ProgressInset(bar.Border(), size.height());
                EXPECT_NEAR(last.width(), inner * 60 / 100, 1);
                EXPECT_EQ(lefts.size(), 1);
            } else {
                EXPECT_GT(lefts.size(), 2) << "the block stands still";
            }
        }
        NudgedProgress pattern;
        pattern.resize(size);
        EXPECT_EQ(pattern.grab().toImage().size(), size);
    }
}
