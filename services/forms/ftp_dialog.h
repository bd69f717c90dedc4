#pragma once
// The FTP settings of a task ("FTP connection settings"): server, account,
// folder and secure mode on the general page; time offset, time-outs,
// keep-alive, names and proxy on the advanced page. The window maps its
// controls to a TFtpParams record through ftp_settings_rules.h.
//
// Object names: pcSettings (tsGeneral, tsAdvanced), btnAdvanced, btnGeneral;
// edServer, edtPort, edUsername, edtFtpPwd, bbPassword, edDir, btnDir,
// cbSecure, pcOptions (groups tsOptions, tsMoreOptions) with cbPassive,
// cbUtf8, cbUseIPv6, cbUseHost, cbOpts,
// cbExtensions; cbOffset, edOffset, cbFtpLog, reConnTimeout, reConnect,
// reRespTimeout, cbAlive, laChange, cbLower, cbUpper, edInvalid, cbQuotes,
// cbProxy, edProxy, btProxy; OKBtn, CancelBtn; the dialog is "FtpDialog";
// the popup of the history boxes pmHistList with pmiEditList and pmiCancel.
#include "services/forms/ftp_settings_rules.h"

#include <QDialog>

#include <memory>

namespace Ui {
class TFtpDialog;
}

namespace corvasta {

class TFtpDialog : public QDialog {
    Q_OBJECT
public:
    explicit TFtpDialog(QWidget* parent = nullptr);
    ~TFtpDialog() override;

    // The histories of server, user name and folder, from IniName when that
    // file exists, else from the program settings file; once per window.
    void Init(const QString& IniName);

    // Shows Par; Backup offers the case change of names; Page 0 general,
    // 1 advanced (the general page is then not offered).
    void Prepare(const TFtpParams& Par, bool Backup, int Page);
    TFtpDialogValues Values() const;
    // The record the controls give for the record prepared.
    TFtpParams Result() const;
    // True on OK with Par holding the settings; Cancel leaves Par alone.
    bool Execute(TFtpParams& Par, bool Backup, int Page);

    // Refused with a message while server or user name is missing.
    void accept() override;

protected:
    void changeEvent(QEvent* event) override;

private:
    void SecureChosen(int index);
    void PortEdited();
    void OffsetClicked(bool on);
    void ProxyClicked(bool on);
    void EditProxy();
    void ShowProxy();
    void ShowPassword();
    void AskPassword();
    void SelectDir();

    std::unique_ptr<Ui::TFtpDialog> ui;
    class TServiceHistoryMenu* historyMenu_;
    TFtpParams shown_;
    TFtpProxyParams proxy_;
    QString password_;
    QString iniName_;
    int secureMode_ = 0;
    bool backup_ = true;
    bool showing_ = false;  // the record prepared or the proxy chosen is shown, not chosen
};

bool ShowFtpDialog(TFtpParams& Par, bool Backup, int Page, QWidget* parent = nullptr);

}  // namespace corvasta
