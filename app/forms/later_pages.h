#pragma once
// The pages of the main window whose windows come in a later version: the
// scheduled tasks. Their buttons tell the user so rather than doing nothing.
//
// Object names: SchedulerPage with bbNewSchedTask and btnEditSched.
#include <QWidget>

#include <functional>
#include <memory>

namespace Ui {
class SchedulerPage;
}  // namespace Ui

namespace corvasta {

// Tells the user that What is not there yet.
using TNotAvailable = std::function<void(const QString& what)>;

class TSchedulerPage : public QWidget {
public:
    explicit TSchedulerPage(QWidget* parent = nullptr);
    ~TSchedulerPage() override;
    void SetNotAvailable(TNotAvailable notAvailable) { notAvailable_ = std::move(notAvailable); }

protected:
    void changeEvent(QEvent* event) override;

private:
    std::unique_ptr<Ui::SchedulerPage> ui;
    TNotAvailable notAvailable_;
};

// The message of a command whose window comes later.
QString NotAvailableText(const QString& what);

}  // namespace corvasta
