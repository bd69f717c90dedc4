#pragma once
// A part of a window that may be taller than a small screen leaves room for
// (a laptop's 768 lines less the desktop's panel): it scrolls there instead
// of making the window taller than the screen. Where there is room it shows
// as before; its width still follows what it holds, in every language.
#include <QScrollArea>

namespace corvasta {

class TCrampedScrollArea : public QScrollArea {
public:
    explicit TCrampedScrollArea(QWidget* parent = nullptr);

    QSize minimumSizeHint() const override;
    QSize sizeHint() const override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

// Puts Content into such an area at its place in its parent's layout; the
// area is named after it ("<name>Scroll"). Content without a parent layout
// that holds it stays as it is (nullptr).
TCrampedScrollArea* ScrollWhenCramped(QWidget* Content);

}  // namespace corvasta
