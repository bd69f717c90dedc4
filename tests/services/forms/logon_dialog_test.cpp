// The logon dialog of network shares, offscreen, and the share service
// asking it: the service holds no lock of its own while the dialog is up,
// so another thread's share operation goes on meanwhile.
#include "foundation/forms/gui_helpers.h"
#include "services/forms/logon_dialog.h"
#include "services/network_shares.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <future>
#include <thread>

namespace corvasta::testing {
namespace {

TEST(LogonDialog, LogonGivesNameAndPasswordAndKeepsTheName)
{
    TLogonDialog dialog;
    QString user = QStringLiteral("anna"), pwd = QStringLiteral("old");
    QWidget* focused = nullptr;
    bool skipShown = true;
    WhenShown(QStringLiteral("LogonDialog"), [&](QWidget* w) {
        focused = w->focusWidget();
        skipShown = w->findChild<QPushButton*>(QStringLiteral("SkipBtn"))->isVisible();
        EXPECT_EQ(w->findChild<QLabel*>(QStringLiteral("laHinweis"))->text(), QStringLiteral("//server/share"));
        QTest::keyClicks(w->findChild<QLineEdit*>(QStringLiteral("PwdEdit")), QStringLiteral("n3w"));
        PressKey(FocusIn(w), Qt::Key_Return);
    });
    EXPECT_EQ(dialog.Execute(QStringLiteral("Connect to"), QStringLiteral("//server/share"), false, user, pwd), lrLogon);
    EXPECT_EQ(focused, dialog.findChild<QLineEdit*>(QStringLiteral("PwdEdit"))) << "a name given: the password is asked";
    EXPECT_FALSE(skipShown);
    EXPECT_EQ(user, QStringLiteral("anna"));
    EXPECT_EQ(pwd, QStringLiteral("n3w"));
    auto* names = dialog.findChild<QComboBox*>(QStringLiteral("cbName"));
    EXPECT_EQ(names->itemText(0), QStringLiteral("anna"));

    // Asked again, the password field starts empty and the name box first.
    QString again, againPwd;
    WhenShown(QStringLiteral("LogonDialog"), [&](QWidget* w) {
        focused = w->focusWidget();
        EXPECT_TRUE(w->findChild<QLineEdit*>(QStringLiteral("PwdEdit"))->text().isEmpty());
        PressKey(FocusIn(w), Qt::Key_Escape);
    });
    EXPECT_EQ(dialog.Execute(QStringLiteral("Connect to"), QString(), false, again, againPwd), lrCancel);
    EXPECT_TRUE(focused == names || focused == names->lineEdit());
}

TEST(LogonDialog, CancelAndSkipChangeNothing)
{
    struct Case {
        const char* what;
        bool showSkip;
        const char* button;  // nullptr: Escape
        int result;
    };
    for (const Case& c : {Case{"Escape offers skipping", true, nullptr, lrSkip},
                          Case{"Escape without skipping cancels", false, nullptr, lrCancel},
                          Case{"Skip", true, "SkipBtn", lrSkip}, Case{"Cancel", true, "CancelBtn", lrCancel}}) {
        TLogonDialog dialog;
        QString user = QStringLiteral("bert"), pwd = QStringLiteral("keep");
        WhenShown(QStringLiteral("LogonDialog"), [&c](QWidget* w) {
            QTest::keyClicks(w->findChild<QLineEdit*>(QStringLiteral("PwdEdit")), QStringLiteral("typed"));
            if (c.button) w->findChild<QPushButton*>(QString::fromLatin1(c.button))->click();
            else PressKey(FocusIn(w), Qt::Key_Escape);
        });
        EXPECT_EQ(dialog.Execute(QStringLiteral("Connect to"), QString(), c.showSkip, user, pwd), c.result) << c.what;
        EXPECT_EQ(user, QStringLiteral("bert")) << c.what;
        EXPECT_EQ(pwd, QStringLiteral("keep")) << c.what;
    }
}

// The share service asks from a run's worker thread; the dialog shows on
// this thread. While it is up, a second share operation on a third thread
// finishes. GIO's local file system makes every share mount fail without
// a server, so the service asks for another account.
TEST(LogonDialog, TheShareServiceAsksWithoutHoldingItsLock)
{
    qputenv("GIO_USE_VFS", "local");
    TGioShareService service(WindowLogonPrompt());
    service.SetDefaultAccount(QStringLiteral("anna"), QStringLiteral("wrong"));
    bool otherFinished = false;
    QString askedFor;
    std::future<int> other;
    WhenShown(QStringLiteral("LogonDialog"), [&](QWidget* w) {
        askedFor = w->findChild<QLabel*>(QStringLiteral("laHinweis"))->text();
        other = std::async(std::launch::async, [&service] {
            service.SetDefaultAccount(QStringLiteral("bert"), QStringLiteral("pw"));
            QString user;
            service.GetConnectedUser(user);
            return service.ConnectToShareEx(QStringLiteral("/"), QString(), QString(), QString(), true, false);
        });
        // Not waited for beyond this: a service that kept its lock while
        // asking would hold the other thread until the dialog closes.
        otherFinished = other.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
        PressKey(FocusIn(w), Qt::Key_Escape);
    });
    auto run = std::async(std::launch::async, [&service] {
        return service.ConnectToShare(QStringLiteral("smb://127.0.0.1:1/data/backup"), QString(), true, true);
    });
    while (run.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready) QCoreApplication::processEvents();
    qunsetenv("GIO_USE_VFS");
    EXPECT_EQ(run.get(), 1223) << "the user cancelled";
    EXPECT_TRUE(otherFinished) << "a share operation waited for the dialog";
    ASSERT_TRUE(other.valid());
    EXPECT_EQ(other.get(), 0);
    EXPECT_EQ(askedFor, QStringLiteral("//127.0.0.1:1/data"));
}

}  // namespace
}  // namespace corvasta::testing
