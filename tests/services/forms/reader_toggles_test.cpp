// A screen reader turns a check box or chooses an option through its
// accessible "Toggle" action, which Qt carries out without a click. The FTP
// and mail settings must follow it as they follow a click: the same controls
// enabled and filled, the same settings handed back.
#include "foundation/forms/gui_helpers.h"
#include "foundation/forms/reader_actions.h"
#include "services/forms/ftp_dialog.h"
#include "services/forms/mail_dialog.h"
#include "services/mail_settings.h"
#include "support/ftp_params_fixture.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

namespace corvasta::testing {
namespace {

// The FTP window on par, the advanced page shown and the box turned; its
// controls once it has handled the turn, and what OK then hands back.
QString FtpBoxTurned(const TFtpParams& start, const char* box, const TButtonAct& turn,
                     const std::function<void(QWidget*)>& proxyAnswer = {})
{
    TFtpDialog dialog;
    TFtpParams par = start;
    QString states;
    WhenShown(QStringLiteral("FtpDialog"), [&](QWidget* w) {
        w->findChild<QPushButton*>(QStringLiteral("btnAdvanced"))->click();
        const auto finish = [&states, w] {
            states = NamedControlStates(w);
            w->findChild<QPushButton*>(QStringLiteral("OKBtn"))->click();
        };
        if (proxyAnswer) {
            // The proxy window opens once this call has returned: what its
            // answer uses is copied.
            WhenShown(QStringLiteral("FtpProxyDialog"), [proxyAnswer, finish, w](QWidget* proxy) {
                proxyAnswer(proxy);
                // Once the proxy window is gone.
                QTimer::singleShot(0, w, finish);
            });
        }
        if (QAbstractButton* b = TurnableBox(w, box); b && turn) turn(b);
        if (!proxyAnswer) finish();
    });
    const bool ok = dialog.Execute(par, true, 0);
    return QStringLiteral("%1 offset %2 %3 proxy %4 %5 | ")
               .arg(ok)
               .arg(par.UseTimeOffset)
               .arg(par.TimeOffset)
               .arg(par.Proxy.Mode)
               .arg(par.Proxy.Server) +
           states;
}

}  // namespace

TEST(ReaderToggledFtpBoxes, ActAsAClickDoes)
{
    TFtpParams offsetOff = FtpParamsAllSet();
    offsetOff.UseTimeOffset = false;
    const struct {
        const char* what;
        const TFtpParams par;
        const char* box;
    } cases[] = {
        {"time offset on", offsetOff, "cbOffset"},
        {"time offset off", FtpParamsAllSet(), "cbOffset"},
        {"proxy off", FtpParamsAllSet(), "cbProxy"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString untouched = FtpBoxTurned(c.par, c.box, {});
        const QString clicked = FtpBoxTurned(c.par, c.box, ToggleByClick);
        EXPECT_NE(clicked, untouched) << "a click on the box changes nothing here";
        EXPECT_EQ(FtpBoxTurned(c.par, c.box, ToggleByReader).toStdString(), clicked.toStdString());
    }
}

TEST(ReaderToggledFtpBoxes, SwitchingTheProxyOnAsksForItsSettingsAsAClickDoes)
{
    TFtpParams par = FtpParamsAllSet();
    par.Proxy = {QString(), QString(), QString(), 2121, fpcmNone};
    const auto answer = [](QWidget* proxy) {
        QTest::keyClicks(proxy->findChild<QLineEdit*>(QStringLiteral("edProxy")), QStringLiteral("px"));
        proxy->findChild<QAbstractButton*>(QStringLiteral("rbMethod5"))->click();
        PressKey(FocusIn(proxy), Qt::Key_Return);
    };
    const QString clicked = FtpBoxTurned(par, "cbProxy", ToggleByClick, answer);
    EXPECT_TRUE(clicked.startsWith(QStringLiteral("1 offset 1 -180 proxy %1 px |").arg(fpcmTransparent)))
        << clicked.toStdString();
    EXPECT_TRUE(clicked.contains(QLatin1String("edProxy:ev=px:2121"))) << clicked.toStdString();
    EXPECT_EQ(FtpBoxTurned(par, "cbProxy", ToggleByReader, answer).toStdString(), clicked.toStdString());
}

TEST(ReaderChosenMailOptions, ActAsAClickDoes)
{
    // A port of its own and no attached log: a security chosen sets the
    // port, a log attached offers the zip box.
    TMailData stored;
    stored.SMTP = QStringLiteral("smtp.example.org");
    stored.Recipients = QStringLiteral("ops@example.org");
    stored.ReplyTo = QStringLiteral("backup@example.org");
    stored.Port = 2525;
    stored.SecureMode = stNone;
    stored.LogMode = mmNone;
    stored.AsZip = false;
    for (const char* option : {"rbSSL", "rbTLS", "rbLogAlways", "rbLogError"}) {
        SCOPED_TRACE(option);
        const auto run = [&stored, option](const TButtonAct& turn) {
            TMailData data = stored;
            TMailMode mode = mmAlways;
            QString states;
            WhenShown(QStringLiteral("MailDialog"), [&](QWidget* d) {
                auto* b = d->findChild<QAbstractButton*>(QString::fromLatin1(option));
                EXPECT_TRUE(b && b->isEnabled() && !b->isChecked()) << option << " cannot be chosen here";
                if (b && turn) turn(b);
                states = NamedControlStates(d);
                d->findChild<QPushButton*>(QStringLiteral("OK"))->click();
            });
            const bool ok = ShowMailDialog(nullptr, QStringLiteral("Backup: daily"), data, mode, QString());
            return QStringLiteral("%1 port %2 secure %3 log %4 | ")
                       .arg(ok)
                       .arg(data.Port)
                       .arg(data.SecureMode)
                       .arg(data.LogMode) +
                   states;
        };
        ExpectReaderActsAsAClick(run);
    }
}

}  // namespace corvasta::testing
