#pragma once
// A page of the program preferences: its layout; the dialog fills and reads
// its fields.
#include <QWidget>

#include <memory>

namespace Ui {
class SettingsOtherPage;
}

namespace corvasta {

class TSettingsOtherPage : public QWidget {
public:
    explicit TSettingsOtherPage(QWidget* parent = nullptr);
    ~TSettingsOtherPage() override;

protected:
    void changeEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    std::unique_ptr<Ui::SettingsOtherPage> ui;
};

}  // namespace corvasta
