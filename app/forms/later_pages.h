#pragma once
// The pages of the main window whose windows come in a later version: the
// restore, verify and clean-up tools. Their buttons tell the user so rather
// than doing nothing.
//
// Object names: ToolsPage with bbRestOpen, bbVerifyOpen, bbCleanOpen.
#include <QWidget>

#include <functional>
#include <memory>

namespace Ui {
class ToolsPage;
}  // namespace Ui

namespace corvasta {

// Tells the user that What is not there yet.
using TNotAvailable = std::function<void(const QString& what)>;

class TToolsPage : public QWidget {
public:
    explicit TToolsPage(QWidget* parent = nullptr);
    ~TToolsPage() override;
    void SetNotAvailable(TNotAvailable notAvailable) { notAvailable_ = std::move(notAvailable); }

protected:
    void changeEvent(QEvent* event) override;

private:
    std::unique_ptr<Ui::ToolsPage> ui;
    TNotAvailable notAvailable_;
};

// The message of a command whose window comes later.
QString NotAvailableText(const QString& what);

}  // namespace corvasta
