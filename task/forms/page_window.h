#pragma once
// A page or panel of the task editor in a dialog of its own, titled by the
// page, so that it can be looked at and walked through like any window
// without the editor around it.
#include <QDialog>

#include <functional>

namespace corvasta {

class TPageWindow : public QDialog {
public:
    // title gives the page's title in the current language.
    TPageWindow(QWidget* page, std::function<QString()> title, QWidget* parent = nullptr);

protected:
    void changeEvent(QEvent* event) override;

private:
    std::function<QString()> title_;
};

}  // namespace corvasta
