#pragma once
// A page of the program preferences: its layout; the dialog fills and reads
// its fields.
#include <QWidget>

#include <memory>

namespace Ui {
class SettingsViewPage;
}

namespace corvasta {

class TSettingsViewPage : public QWidget {
public:
    explicit TSettingsViewPage(QWidget* parent = nullptr);
    ~TSettingsViewPage() override;

protected:
    void changeEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    std::unique_ptr<Ui::SettingsViewPage> ui;
};

}  // namespace corvasta
