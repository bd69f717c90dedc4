#pragma once
// The proxy of an FTP connection ("FTP proxy server options"): server,
// port, account and one of the six ways of passing the target through the
// proxy.
//
// Object names: edProxy, edtPort, edUser, edProxyPwd, cbShowPwd, rgMethod
// with rbMethod1 .. rbMethod6 (proxy modes 1 .. 6), OKBtn, CancelBtn; the
// dialog itself is "FtpProxyDialog".
#include "services/connection_params.h"

#include <QDialog>

#include <memory>

namespace Ui {
class TFtpProxyDialog;
}

namespace corvasta {

class TFtpProxyDialog : public QDialog {
    Q_OBJECT
public:
    explicit TFtpProxyDialog(QWidget* parent = nullptr);
    ~TFtpProxyDialog() override;

    void Load(const TFtpProxyParams& proxy, bool showPwd);
    // The record the fields give, starting from Proxy.
    TFtpProxyParams Values(const TFtpProxyParams& proxy) const;
    // True on OK, with Proxy then holding the fields.
    bool Execute(TFtpProxyParams& proxy, bool showPwd);

    // Refused while the port is not a port number.
    void accept() override;

protected:
    void changeEvent(QEvent* event) override;

private:
    std::unique_ptr<Ui::TFtpProxyDialog> ui;
};

bool ShowFtpProxyDialog(TFtpProxyParams& proxy, bool showPwd, QWidget* parent = nullptr);

}  // namespace corvasta
