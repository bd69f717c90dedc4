#pragma once
// A page of the program preferences: its layout; the dialog fills and reads
// its fields.
#include <QWidget>

#include <memory>

namespace Ui {
class SettingsCopyPage;
}

namespace corvasta {

class TSettingsCopyPage : public QWidget {
public:
    explicit TSettingsCopyPage(QWidget* parent = nullptr);
    ~TSettingsCopyPage() override;

protected:
    void changeEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    std::unique_ptr<Ui::SettingsCopyPage> ui;
};

}  // namespace corvasta
