#pragma once
// A page of the program preferences: its layout; the dialog fills and reads
// its fields.
#include <QWidget>

#include <memory>

namespace Ui {
class SettingsSecCopyPage;
}

namespace corvasta {

class TSettingsSecCopyPage : public QWidget {
public:
    explicit TSettingsSecCopyPage(QWidget* parent = nullptr);
    ~TSettingsSecCopyPage() override;

protected:
    void changeEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    std::unique_ptr<Ui::SettingsSecCopyPage> ui;
};

}  // namespace corvasta
