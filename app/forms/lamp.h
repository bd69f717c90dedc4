#pragma once
// A small round indicator: filled with ColorOn when lit, ColorOff when not,
// with a grey rim. The main window shows one for elevated rights.
#include <QColor>
#include <QWidget>

namespace corvasta {

class TLamp : public QWidget {
public:
    explicit TLamp(QWidget* parent = nullptr);

    QColor ColorOff() const { return colorOff_; }
    QColor ColorOn() const { return colorOn_; }
    bool LightOn() const { return lightOn_; }
    void SetColorOff(const QColor& c);
    void SetColorOn(const QColor& c);
    void SetLightOn(bool on);
    // The colour the lamp shows now.
    QColor Shown() const { return lightOn_ ? colorOn_ : colorOff_; }

    QSize sizeHint() const override { return {16, 16}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QColor colorOff_{128, 128, 128};
    QColor colorOn_{228, 188, 27};
    bool lightOn_ = true;
};

}  // namespace corvasta
