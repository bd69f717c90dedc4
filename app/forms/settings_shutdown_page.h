#pragma once
// A page of the program preferences: its layout; the dialog fills and reads
// its fields.
#include <QWidget>

#include <memory>

namespace Ui {
class SettingsShutdownPage;
}

namespace corvasta {

class TSettingsShutdownPage : public QWidget {
public:
    explicit TSettingsShutdownPage(QWidget* parent = nullptr);
    ~TSettingsShutdownPage() override;

protected:
    void changeEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    std::unique_ptr<Ui::SettingsShutdownPage> ui;
};

}  // namespace corvasta
