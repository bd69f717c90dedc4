#pragma once
// The borderless window shown while the program starts: the logo, the
// version line, a notice line and what the start is doing.
//
// Object names: the window "StartScreen"; imgLogo, lblVers, lblCop, lblHint.
#include <QDialog>
#include <QString>

#include <memory>

namespace Ui {
class StartScreen;
}

namespace corvasta {

class TStartScreen : public QDialog {
public:
    explicit TStartScreen(QWidget* parent = nullptr);
    ~TStartScreen() override;

    // Writes the three lines and shows the window centred on the primary
    // screen; the start closes it when done.
    void ShowMsg(const QString& Version, const QString& Notice, const QString& Hint);

protected:
    void changeEvent(QEvent* event) override;

private:
    std::unique_ptr<Ui::StartScreen> ui;
    bool written_ = false;
};

}  // namespace corvasta
