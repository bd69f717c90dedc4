#pragma once
// A small read-only window that shows a text, such as the captured output
// of a program: modal with an OK button, or for a few seconds without one.
// Object names: the window "frmShow", memShow, panButtons, btnOK.
#include <QDialog>
#include <QString>

#include <memory>

namespace Ui {
class frmShow;
}

namespace corvasta {

class TfrmShow : public QDialog {
public:
    explicit TfrmShow(QWidget* parent = nullptr);
    ~TfrmShow() override;

    // Nothing for an empty text. Delay 0: modal until closed; otherwise shown
    // without buttons for Delay seconds, then closed.
    void Execute(const QString& ATitle, const QString& AText, int Delay);
    // Shown with its OK button without waiting for it; nothing for an
    // empty text.
    void ShowAside(const QString& ATitle, const QString& AText);

protected:
    void changeEvent(QEvent* event) override;

private:
    std::unique_ptr<Ui::frmShow> ui;
};

// Creates the window, runs Execute and frees it. From another thread it
// runs on the window thread, and the caller waits for it.
void ShowText(const QString& Title, const QString& Text, int Delay);

// Lets the program's process starts show their output, the output of a
// program with a console of its own and error boxes in windows (see
// SetProcessTextViewer, SetProcessConsoleWindow and SetProcessErrorBox).
void InstallProcessWindows();

}  // namespace corvasta
