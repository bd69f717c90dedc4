#pragma once
// A page of the program preferences: its layout; the dialog fills and reads
// its fields.
#include <QWidget>

#include <memory>

namespace Ui {
class SettingsDirsPage;
}

namespace corvasta {

class TSettingsDirsPage : public QWidget {
public:
    explicit TSettingsDirsPage(QWidget* parent = nullptr);
    ~TSettingsDirsPage() override;

protected:
    void changeEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    std::unique_ptr<Ui::SettingsDirsPage> ui;
};

}  // namespace corvasta
