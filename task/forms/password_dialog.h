#pragma once
// The prompt for an existing password: of a server, a share, a task file or
// an encrypted copy; optionally with "Skip" and a choice of the AES key
// length.
//
// Object names: pnTop with lblPrompt; pnInput with edtPwd and bbPaste;
// gbEncrypt with rbEncAuto, rbEnc128, rbEnc256; pnBottom with btnSkip,
// OKBtn, CancelBtn; the dialog itself is "PasswordDialog".
#include <QDialog>
#include <QPoint>
#include <QString>

#include <memory>

namespace Ui {
class PasswordDialog;
}

namespace corvasta {

// What the prompt ends with.
inline constexpr int PwdResultOk = 1;
inline constexpr int PwdResultCancel = 2;
inline constexpr int PwdResultSkip = 6;

// The AES key length of an encrypted copy: chosen by the archive, 128 or
// 256 bit.
inline constexpr int EncModeAuto = 0;
inline constexpr int EncMode128 = 1;
inline constexpr int EncMode256 = 3;

class TPasswordDialog : public QDialog {
public:
    explicit TPasswordDialog(QWidget* parent = nullptr);
    ~TPasswordDialog() override;

    // A negative coordinate of Pos centres the prompt on the main window.
    // Only OK changes Pwd, and EncMode only when Enc shows the choice.
    int Execute(QPoint Pos, const QString& Title, const QString& Prompt, bool Skip, bool Enc, QString& Pwd,
                int& EncMode);

protected:
    void changeEvent(QEvent* event) override;

private:
    void PasteClick();

    std::unique_ptr<Ui::PasswordDialog> ui;
    QString title_;
    QString prompt_;
};

// Creates the prompt, runs it and frees it: PwdResultOk, PwdResultCancel or
// PwdResultSkip.
int InputPassword(QPoint Pos, const QString& Title, const QString& Prompt, bool Skip, bool Enc, QString& Pwd,
                  int& EncMode);
// True when the prompt ends with OK; no "Skip", no key length.
bool AskPassword(QPoint Pos, const QString& Title, const QString& Prompt, QString& Pwd);

}  // namespace corvasta
