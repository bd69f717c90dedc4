/*
 * Lets the user edit one FTP proxy record in a modal dialog. Execute fills the controls through
 * Load, runs the dialog and, only after OK, writes the record back through Values. The accept step
 * stands in between and keeps the dialog open while the port text is refused, so Values can
 * convert the port without checking it again.
 */
#include "services/forms/ftp_proxy_dialog.h"

#include "ui_ftp_proxy_dialog.h"

#include "foundation/forms/message_dialogs.h"
#include "services/forms/ftp_settings_rules.h"

#include <QEvent>

namespace corvasta {

namespace {

// The order matters: position i stands for proxy mode i + 1, in Load as well as in Values.
QList<QRadioButton*> Methods(Ui::TFtpProxyDialog& ui)
{
    return {ui.rbMethod1, ui.rbMethod2, ui.rbMethod3, ui.rbMethod4, ui.rbMethod5, ui.rbMethod6};
}

}  // namespace

TFtpProxyDialog::TFtpProxyDialog(QWidget* parent) : QDialog(parent), ui(std::make_unique<Ui::TFtpProxyDialog>())
{
    ui->setupUi(this);
    connect(ui->OKBtn, &QPushButton::clicked, this, &TFtpProxyDialog::accept);
    connect(ui->CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    // The password is masked unless the user asks to see it.
    connect(ui->cbShowPwd, &QCheckBox::toggled, this, [this](bool on) {
        ui->edProxyPwd->setEchoMode(on ? QLineEdit::Normal : QLineEdit::Password);
    });
    Load(TFtpProxyParams(), false);
}

TFtpProxyDialog::~TFtpProxyDialog() = default;

void TFtpProxyDialog::Load(const TFtpProxyParams& proxy, bool showPwd)
{
    // Unchecking goes through the toggled handler, so a password left readable by an earlier run
    // is masked again before the new one is filled in.
    ui->cbShowPwd->setChecked(false);
    ui->cbShowPwd->setVisible(showPwd);
    ui->edProxy->setText(proxy.Server);
    ui->edtPort->setText(QString::number(proxy.Port));
    ui->edUser->setText(proxy.Username);
    ui->edProxyPwd->setText(proxy.Password);
    // Modes count from 1 and the list from 0, so mode 3 checks the button at index 2. No proxy, or
    // a mode out of range, has no button of its own and falls back to the first.
    const int index = proxy.Mode > fpcmNone && proxy.Mode <= fpcmUserHostFireWallID ? proxy.Mode - 1 : 0;
    Methods(*ui)[index]->setChecked(true);
    ui->edProxy->setFocus();
}

TFtpProxyParams TFtpProxyDialog::Values(const TFtpProxyParams& proxy) const
{
    TFtpProxyParams p = proxy;
    p.Server = ui->edProxy->text().trimmed();
    p.Port = ui->edtPort->text().trimmed().toInt();
    p.Username = ui->edUser->text().trimmed();
    p.Password = ui->edProxyPwd->text();
    const QList<QRadioButton*> methods = Methods(*ui);
    for (int i = 0; i < methods.size(); ++i)
        if (methods[i]->isChecked()) p.Mode = static_cast<TFtpProxyType>(i + 1);
    return p;
}

bool TFtpProxyDialog::Execute(TFtpProxyParams& proxy, bool showPwd)
{
    Load(proxy, showPwd);
    if (exec() != QDialog::Accepted) return false;
    proxy = Values(proxy);
    return true;
}

void TFtpProxyDialog::accept()
{
    const QString error = FtpProxyPortError(ui->edtPort->text());
    if (!error.isEmpty()) {
        ErrorDialog(error);
        ui->edtPort->setFocus();
        return;
    }
    QDialog::accept();
}

void TFtpProxyDialog::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) ui->retranslateUi(this);
    QDialog::changeEvent(event);
}

bool ShowFtpProxyDialog(TFtpProxyParams& proxy, bool showPwd, QWidget* parent)
{
    TFtpProxyDialog dialog(parent);
    return dialog.Execute(proxy, showPwd);
}

}  // namespace corvasta
