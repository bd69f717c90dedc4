#pragma once
// The encryption password of a backup run, typed twice, with a minimum
// length; centred on the screen of the main window.
//
// Object names: paPwd with lblPrompt, edtPwd, edtRepPwd; paBottom with
// OKBtn and CancelBtn; the dialog itself is "CryptPwdDialog".
#include <QDialog>
#include <QString>

#include <memory>

namespace Ui {
class CryptPwdDialog;
}

namespace corvasta {

class TCryptPwdDialog : public QDialog {
public:
    explicit TCryptPwdDialog(QWidget* parent = nullptr);
    ~TCryptPwdDialog() override;

    // Only OK changes Pwd; an empty password passes the minimum length.
    // Without Confirm (a password to decrypt with) it is asked once.
    bool Execute(const QString& Title, const QString& Prompt, QString& Pwd, int MinLen, bool Confirm = true);

    void accept() override;

protected:
    void changeEvent(QEvent* event) override;

private:
    std::unique_ptr<Ui::CryptPwdDialog> ui;
    QString title_;
    QString prompt_;
    int FMinLen = 0;
    bool confirm_ = true;
};

// Owner: the window the question is about (a run's progress window), kept
// in sight beneath it; none by default.
bool EnterCryptPassword(const QString& Title, const QString& Prompt, QString& Pwd, int MinLen, bool Confirm = true,
                        QWidget* Owner = nullptr);

}  // namespace corvasta
