#pragma once
// A page of the program preferences: its layout; the dialog fills and reads
// its fields.
#include <QWidget>

#include <memory>

namespace Ui {
class SettingsLogPage;
}

namespace corvasta {

class TSettingsLogPage : public QWidget {
public:
    explicit TSettingsLogPage(QWidget* parent = nullptr);
    ~TSettingsLogPage() override;

protected:
    void changeEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    std::unique_ptr<Ui::SettingsLogPage> ui;
};

}  // namespace corvasta
