#pragma once
// A page of the program preferences: its layout; the dialog fills and reads
// its fields.
#include <QWidget>

#include <memory>

namespace Ui {
class SettingsStartPage;
}

namespace corvasta {

class TSettingsStartPage : public QWidget {
public:
    explicit TSettingsStartPage(QWidget* parent = nullptr);
    ~TSettingsStartPage() override;

protected:
    void changeEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    std::unique_ptr<Ui::SettingsStartPage> ui;
};

}  // namespace corvasta
