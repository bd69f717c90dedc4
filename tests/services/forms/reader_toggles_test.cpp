// A screen reader turns a check box through its accessible "Toggle" action,
// which Qt carries out without a click. The FTP settings must follow it as
// they follow a click: the same controls enabled and filled, the same
// settings handed back.
#include "foundation/forms/gui_helpers.h"
#include "foundation/forms/reader_actions.h"
#include "services/forms/ftp_dialog.h"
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

using TReaderTurn = std::function<void(QAbstractButton*)>;

// The FTP window on par, the advanced page shown and the box turned; its
// controls once it has handled the turn, and what OK then hands back.
QString FtpBoxTurned(const TFtpParams& start, const char* box, const TReaderTurn& turn,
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
        auto* b = w->findChild<QAbstractButton*>(QString::fromLatin1(box));
        EXPECT_TRUE(b && b->isEnabled() && b->isVisibleTo(w)) << box << " cannot be turned here";
        if (b && turn) turn(b);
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

}  // namespace corvasta::testing
