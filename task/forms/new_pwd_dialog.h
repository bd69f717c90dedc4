#pragma once
// The dialog for a new password, optionally typed twice, with a quality bar
// and a minimum length.
//
// Object names: paPwd with edtPwd and btnShow; paConfirm with edtRepPwd;
// paBottom with imgBar, OKBtn, CancelBtn; the dialog itself is
// "NewPwdDialog".
#include <QDialog>
#include <QPoint>
#include <QString>

#include <memory>

namespace Ui {
class NewPwdDialog;
}

class QLineEdit;

namespace corvasta {

// The close check of a new password typed twice: tells what is wrong and
// puts the focus into the field to mend. True when the dialog may close.
bool ConfirmNewPassword(QLineEdit* Pwd, QLineEdit* Repeated, int MinLen);

class TNewPwdDialog : public QDialog {
public:
    explicit TNewPwdDialog(QWidget* parent = nullptr);
    ~TNewPwdDialog() override;

    // With Show the fields start with Pwd and a button shows them in plain
    // text; without, they start empty. Only OK changes Pwd. Without
    // Confirm any text is taken; MinLen then only makes the bar read 0.
    bool Execute(QPoint Pos, const QString& Title, QString& Pwd, bool Confirm, bool Show, int MinLen);

    void accept() override;

protected:
    void changeEvent(QEvent* event) override;

private:
    void UpdateBar();
    void ShowToggled(bool shown);

    std::unique_ptr<Ui::NewPwdDialog> ui;
    QString title_;
    bool FConf = true;
    int FMinLen = 0;
};

bool EnterNewPassword(QPoint Pos, const QString& Title, QString& Pwd, bool Confirm, bool Show, int MinLen);
// A server's password: no repeat field, no show button; a minimum length
// of 8 for the quality bar.
bool EnterServerPassword(QPoint Pos, const QString& Title, QString& Pwd);

}  // namespace corvasta
