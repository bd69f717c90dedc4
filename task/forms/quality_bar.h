#pragma once
// The quality bar of the new-password dialog: red through yellow to green
// up to the password's quality, the window's background beyond it, a black
// frame and the value in per cent.
#include <QColor>
#include <QWidget>

namespace corvasta {

// The colour of column Column of a bar Width pixels wide: red to yellow
// over the first half, yellow to green over the second.
QColor QualityBarColor(int Column, int Width);

class TQualityBar : public QWidget {
public:
    explicit TQualityBar(QWidget* parent = nullptr);

    void SetValue(int Value);
    int Value() const { return value_; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int value_ = 0;
};

}  // namespace corvasta
