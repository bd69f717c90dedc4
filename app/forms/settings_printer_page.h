#pragma once
// A page of the program preferences: its layout; the dialog fills and reads
// its fields.
#include <QStringList>
#include <QWidget>

#include <memory>

namespace Ui {
class SettingsPrinterPage;
}

namespace corvasta {

class TSettingsPrinterPage : public QWidget {
public:
    explicit TSettingsPrinterPage(QWidget* parent = nullptr);
    ~TSettingsPrinterPage() override;

protected:
    void changeEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    std::unique_ptr<Ui::SettingsPrinterPage> ui;
};

}  // namespace corvasta
