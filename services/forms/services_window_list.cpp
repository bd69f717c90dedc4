#include "services/forms/services_window_list.h"

#include "services/forms/ftp_dialog.h"
#include "services/forms/ftp_dir_dialog.h"
#include "services/forms/ftp_proxy_dialog.h"
#include "services/forms/logon_dialog.h"
#include "services/forms/mail_dialog.h"
#include "services/forms/mail_test_dialog.h"

namespace corvasta {

namespace {

// An account that passes the check, so that Enter closes the dialog as OK
// does for a user (an empty one would stop at its error box).
TMailData SampleAccount()
{
    TMailData d;
    d.SMTP = QStringLiteral("mail.example.org");
    d.Username = QStringLiteral("backup");
    d.Sender = QStringLiteral("backup@example.org");
    d.Recipients = QStringLiteral("admin@example.org");
    return d;
}

}  // namespace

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
        {QStringLiteral("MailDialog"),
         [](QWidget* parent) -> QWidget* {
             auto* d = new TMailDialog(parent);
             d->Load(QString(), SampleAccount(), mmNone);
             return d;
         }},
        {QStringLiteral("MailTestDialog"), [](QWidget* parent) -> QWidget* { return new TMailTestDialog(parent); }},
    };
}

}  // namespace corvasta
