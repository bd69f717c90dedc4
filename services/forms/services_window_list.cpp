#include "services/forms/services_window_list.h"

#include "services/forms/ftp_dialog.h"
#include "services/forms/ftp_dir_dialog.h"
#include "services/forms/ftp_proxy_dialog.h"
#include "services/forms/logon_dialog.h"

namespace corvasta {

TWindowList ServicesWindows()
{
    return {
        {QStringLiteral("FtpDialog"),
         [](QWidget* parent) -> QWidget* {
             // With a server and a user, as a task's settings come: OK
             // then closes it.
             auto* d = new TFtpDialog(parent);
             TFtpParams par;
             par.Host = QStringLiteral("ftp.example.com");
             par.Username = QStringLiteral("backup");
             d->Prepare(par, true, 0);
             return d;
         }},
        {QStringLiteral("FtpDirDialog"), [](QWidget* parent) -> QWidget* { return new TFtpDirDialog(parent); }},
        {QStringLiteral("FtpProxyDialog"), [](QWidget* parent) -> QWidget* { return new TFtpProxyDialog(parent); }},
        {QStringLiteral("LogonDialog"), [](QWidget* parent) -> QWidget* { return new TLogonDialog(parent); }},
    };
}

}  // namespace corvasta
