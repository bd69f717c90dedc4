#pragma once
// The classes of errors on which the action after the backups (shutdown,
// standby ...) is left out: the mask of the "/erractions:" option.
//
// Object names: gbSettings with cbErr1, cbErr2, cbErr4, cbErr8, cbErr16;
// OKBtn, CancelBtn; the dialog itself is "ErrorActionDialog".
#include <QDialog>
#include <QPoint>

#include <memory>

namespace Ui {
class ErrorActionDialog;
}

class QCheckBox;

namespace corvasta {

class TErrorActionDialog : public QDialog {
public:
    explicit TErrorActionDialog(QWidget* parent = nullptr);
    ~TErrorActionDialog() override;

    // Shows the mask for the action named; at pos (moved onto its screen's
    // work area), or in the screen's centre for a negative coordinate. The
    // mask is changed only on OK.
    bool Execute(QPoint pos, const QString& action, int& mask);
    // The mask the boxes hold.
    int Mask() const;
    void ShowMask(int mask);

protected:
    void changeEvent(QEvent* event) override;

private:
    void SetCaption();

    std::unique_ptr<Ui::ErrorActionDialog> ui;
    QList<QCheckBox*> boxes_;  // in the order of their bits
    QString action_;
};

// Creates the window, runs it and frees it; true on OK.
bool EditErrorActions(QWidget* owner, QPoint pos, const QString& action, int& mask);

}  // namespace corvasta
