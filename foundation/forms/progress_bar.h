#pragma once
// The program's own progress bars. TNewProgressBar shows a position between
// a minimum and a maximum or, while no total can be given, a block moving to
// and fro or running through the bar. Its base TCustomProgress supplies the
// timer that moves the pattern, the start/stop/pause switches and a "nudge"
// mode in which the caller, not the timer, advances the movement.
//
// User-interface thread only: workers hand their values to the window that
// owns the bar.
#include <QColor>
#include <QRect>
#include <QWidget>

#include <cstdint>
#include <functional>

class QTimer;

namespace corvasta {

enum TProgressStatus : uint8_t { psOn, psOff, psNudge };
enum TNewProgressBarStyle : uint8_t { npsNormal, npsReverse, npsContinuous };

// --- The geometry of a bar, as plain functions ---------------------------------

// The inset of the bar inside the frame: Border + the 1-pixel frame, but
// never more than half the height less one.
int ProgressInset(int Border, int Height);

// The filled part of a position bar: from the inset, as wide as Position
// takes of the inner width between Min and Max; empty when nothing is to be
// filled (Max = Min, a position at or below Min). Never wider than the
// inner width.
QRect NormalBarRect(int Width, int Height, int Inset, int Position, int Min, int Max);

// The block of a moving bar for the current offset. Offset and Forward come
// back as the next paint must use them: the to-and-fro block turns round at
// its end, the running block starts again at the left.
struct TMovingBlock {
    int Offset = 0;
    bool Forward = true;
    QRect Block;
};
TMovingBlock ReverseBlock(int Width, int Height, int Inset, int BarWidth, int Offset, bool Forward);
TMovingBlock ContinuousBlock(int Width, int Height, int Inset, int BarWidth, int Offset);

// How far apart two colours look, 0 (equal) to 255: the root of the mean
// squared difference of red, green and blue, to the nearest integer.
int ColorDistance(const QColor& A, const QColor& B);

// --- The controls -------------------------------------------------------------

class TCustomProgress : public QWidget {
public:
    explicit TCustomProgress(QWidget* parent = nullptr);

    // psOn: the timer moves the pattern; psOff: it stands still.
    void Start();
    void Stop();
    // Holds the movement while Paused; lets a running pattern move on when
    // not. The status does not change.
    void Pause(bool Paused);
    // In psNudge, every Interval + 1 calls make one step; otherwise nothing.
    void Nudge();

    TProgressStatus ProgressStatus() const { return FProgressStatus; }
    // Whether the timer is moving the pattern.
    bool Moving() const;
    // The pattern's offset in pixels.
    int Offset() const { return FProgressCurrent; }

    // Milliseconds between steps, or nudges per step in psNudge.
    int Interval() const { return FProgressInterval; }
    void SetInterval(int Value);
    // Pixels per step.
    int Increment() const { return FIncr; }
    void SetIncrement(int Value) { FIncr = Value; }

    // Called after every step.
    std::function<void()> OnIncrement;

    QSize sizeHint() const override { return designSize_; }

protected:
    void SetProgressStatus(TProgressStatus Status);
    void SetDesignSize(QSize Size);
    void Step();
    void paintEvent(QPaintEvent* event) override;

    TProgressStatus FProgressStatus = psOff;
    QTimer* FProgressTimer = nullptr;
    QColor FProgressForeColor;
    QColor FProgressBackColor;
    int FProgressInterval = 10;
    int FProgressCurrent = 0;
    int FIncr = 2;
    int NudgeCounter = 0;

private:
    QSize designSize_;
};

class TNewProgressBar : public TCustomProgress {
public:
    explicit TNewProgressBar(QWidget* parent = nullptr);

    // A position bar stops and goes back to 0; a moving one starts from its
    // first place.
    void Reset();

    TNewProgressBarStyle Style() const { return FStyle; }
    void SetStyle(TNewProgressBarStyle Value);

    int Position() const { return FPos; }
    void SetPosition(int Value);
    int Min() const { return FMin; }
    void SetMin(int Value);
    int Max() const { return FMax; }
    void SetMax(int Value);
    int BarWidth() const { return FBarWidth; }
    void SetBarWidth(int Value);
    int Border() const { return FBorder; }
    void SetBorder(int Value);
    bool Flat() const { return FFlat; }
    void SetFlat(bool Value);
    // The background follows the parent's colour instead of BackColor.
    bool Transparent() const { return FTrans; }
    void SetTransparent(bool Value);
    QColor BarColor() const { return FProgressForeColor; }
    void SetBarColor(const QColor& Value);
    QColor BackColor() const { return FProgressBackColor; }
    void SetBackColor(const QColor& Value);
    // Whether the to-and-fro block is moving right.
    bool Forward() const { return FBarFwd; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    template <class T>
    void Assign(T& field, const T& value);

    int FBarWidth = 50;
    int FBorder = 1;
    int FPos = 0;
    int FMin = 0;
    int FMax = 100;
    bool FBarFwd = true;
    bool FFlat = true;
    bool FTrans = true;
    TNewProgressBarStyle FStyle = npsNormal;
};

}  // namespace corvasta
