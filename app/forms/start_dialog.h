#pragma once
// The start prompt of a backup task file handed to the program: start it,
// edit it, show the control panel (the main window) or cancel.
//
// Object names: lblTask, lblTaskName, memNote, StartBtn, EditBtn, PanelBtn,
// CancelBtn; the dialog itself is "StartDialog".
#include <QDialog>

#include <memory>

namespace Ui {
class StartDialog;
}

namespace corvasta {

// The answers, as the prompt's callers know them.
enum TStartAnswer : int { saStart = 1, saCancel = 2, saEdit = 6, saPanel = 7 };

class TStartDialog : public QDialog {
public:
    explicit TStartDialog(QWidget* parent = nullptr);
    ~TStartDialog() override;

    // Fills the prompt for TaskName under Title; false (after an error box)
    // when the file is not there.
    bool Prepare(const QString& title, const QString& taskName);
    // The answer of the shown prompt: one of TStartAnswer.
    int Answer() const { return answer_; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void Choose(int answer);

    std::unique_ptr<Ui::StartDialog> ui;
    int answer_ = saCancel;
};

// Creates the prompt, runs it and frees it; the answer (saCancel when the
// file is not there).
int ExecuteStartDialog(const QString& title, const QString& taskName, QWidget* parent = nullptr);

}  // namespace corvasta
