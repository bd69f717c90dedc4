#pragma once
// The account for a network share ("Connect to"): a user name, with the
// names entered before offered in a list, and a password.
//
// Object names: laHinweis (the hint), cbName, PwdEdit, OKBtn ("Logon"),
// CancelBtn, SkipBtn; the dialog itself is "LogonDialog".
#include "services/network_shares.h"

#include <QDialog>

#include <memory>

namespace Ui {
class TLogonDialog;
}

namespace corvasta {

// The dialog's results.
enum TLogonResult : int { lrLogon = 1, lrCancel = 2, lrSkip = 5 };

class TLogonDialog : public QDialog {
    Q_OBJECT
public:
    explicit TLogonDialog(QWidget* parent = nullptr);
    ~TLogonDialog() override;

    void Prepare(const QString& Title, const QString& Hint, bool ShowSkip, const QString& User);
    // lrLogon (User and Pwd then hold the entries), lrCancel or lrSkip;
    // User and Pwd change only on Logon.
    int Execute(const QString& Title, const QString& Hint, bool ShowSkip, QString& User, QString& Pwd);

    // Escape skips where skipping is offered, else cancels.
    void reject() override;

protected:
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    std::unique_ptr<Ui::TLogonDialog> ui;
    QString title_;
};

int ShowLogonDialog(const QString& Title, const QString& Hint, bool ShowSkip, QString& User, QString& Pwd);

// The prompt the share service calls for a refused connection: the dialog
// on the user-interface thread, whichever thread asks.
TLogonPrompt WindowLogonPrompt();

}  // namespace corvasta
