// The logon dialog for a real share: Samba on 127.0.0.1, mounted through
// GVfs in a D-Bus session of the test's own. A share the service cannot
// mount with the account it has asks for another; a wrong password asks
// again, the right one mounts the share and its files are reached.
#include "foundation/forms/gui_helpers.h"
#include "services/forms/logon_dialog.h"
#include "services/network_shares.h"
#include "support/samba_share.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QTemporaryDir>

#include <future>

namespace corvasta::testing {
namespace {

class LogonShareTest : public ::testing::Test, public SambaShare {
protected:
    void SetUp() override
    {
        const QString missing = MissingForShare();
        if (!missing.isEmpty()) GTEST_SKIP() << missing.toStdString();
        ASSERT_TRUE(StartShare(dir.filePath(QStringLiteral("samba")), QProcessEnvironment::systemEnvironment()))
            << Failure.toStdString();
        const QString runtime = SessionEnvironment().value(QStringLiteral("XDG_RUNTIME_DIR"));
        // The service's mount tool runs in this process's environment.
        for (const char* name : {"XDG_RUNTIME_DIR", "DBUS_SESSION_BUS_ADDRESS"}) saved.emplace_back(name, qgetenv(name));
        qputenv("XDG_RUNTIME_DIR", runtime.toLocal8Bit());
        qputenv("DBUS_SESSION_BUS_ADDRESS", address.toLocal8Bit());
    }

    void TearDown() override
    {
        for (const auto& [name, value] : saved) {
            if (value.isEmpty()) qunsetenv(name);
            else qputenv(name, value);
        }
        StopShare();
    }

    // Types a name and password into the dialog and logs on.
    static void LogOn(QWidget* w, const QString& name, const QString& password)
    {
        auto* names = w->findChild<QComboBox*>(QStringLiteral("cbName"));
        names->setEditText(name);
        w->findChild<QLineEdit*>(QStringLiteral("PwdEdit"))->setText(password);
        PressKey(FocusIn(w), Qt::Key_Return);
    }

    QTemporaryDir dir;
    std::vector<std::pair<const char*, QByteArray>> saved;
};

TEST_F(LogonShareTest, TheAccountEnteredMountsTheShareAfterAWrongOne)
{
    TGioShareService service(WindowLogonPrompt());
    int asked = 0;
    const QString shareUser = user;
    WhenShown(QStringLiteral("LogonDialog"), [&, shareUser](QWidget* w) {
        ++asked;
        WhenShown(QStringLiteral("LogonDialog"), [&, shareUser](QWidget* again) {
            ++asked;
            LogOn(again, shareUser, kSharePassword);
        });
        LogOn(w, shareUser, QStringLiteral("not-the-password"));
    });
    const QString target = uri + QStringLiteral("backup");
    auto run = std::async(std::launch::async, [&service, target] {
        return service.ConnectToShareEx(target, QString(), QString(), QString(), true, true);
    });
    while (run.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready) QCoreApplication::processEvents();
    ASSERT_EQ(run.get(), 0);
    EXPECT_EQ(asked, 2);
    QString connected;
    EXPECT_TRUE(service.GetConnectedUser(connected));
    EXPECT_EQ(connected, user);

    // The share's files through the mount.
    const QString folder = service.LocalPath(uri);
    ASSERT_NE(folder, uri);
    QFile probe(folder + QStringLiteral("/through-the-mount.txt"));
    ASSERT_TRUE(probe.open(QIODevice::WriteOnly));
    probe.write("hello");
    probe.close();
    EXPECT_TRUE(QFile::exists(share + QStringLiteral("/through-the-mount.txt")));

    // What the dialog mounted is the service's to undo.
    QString s, u;
    EXPECT_EQ(service.DisconnectShareEx(s, u), 0);
    EXPECT_FALSE(ShareMounted());
}

}  // namespace
}  // namespace corvasta::testing
