// The server folder browser against real servers on 127.0.0.1: pyftpdlib
// for the tree, the choice and the failures, vsftpd over TLS with the
// certificate the settings pin. The settings window opens it with what
// was typed and keeps the folder chosen; a refused login or a server that
// is not there shows the answer and leaves the window open as it was.
#include "foundation/forms/gui_helpers.h"
#include "services/forms/ftp_dialog.h"
#include "services/forms/ftp_dir_dialog.h"
#include "services/forms/service_status.h"
#include "services/ftp_test_support.h"
#include "support/closed_port.h"

#include <gtest/gtest.h>

#include <atomic>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QElapsedTimer>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

namespace corvasta::testing {
namespace {

QStringList TreeTexts(QTreeWidget* tree)
{
    QStringList out;
    std::function<void(QTreeWidgetItem*, const QString&)> walk = [&](QTreeWidgetItem* item, const QString& path) {
        const QString p = path.isEmpty() ? item->text(0) : path + QLatin1Char('/') + item->text(0);
        out << p;
        for (int i = 0; i < item->childCount(); ++i) walk(item->child(i), p);
    };
    for (int i = 0; i < tree->topLevelItemCount(); ++i) walk(tree->topLevelItem(i), QString());
    out.sort();
    return out;
}

QTreeWidgetItem* ItemAt(QTreeWidget* tree, const QStringList& path)
{
    QTreeWidgetItem* found = nullptr;
    for (const QString& name : path) {
        const int n = found ? found->childCount() : tree->topLevelItemCount();
        QTreeWidgetItem* next = nullptr;
        for (int i = 0; i < n && !next; ++i) {
            QTreeWidgetItem* c = found ? found->child(i) : tree->topLevelItem(i);
            if (c->text(0) == name) next = c;
        }
        if (!next) return nullptr;
        found = next;
    }
    return found;
}

TFtpParams Settings(int port, const QString& user = QStringLiteral("anna"))
{
    TFtpParams par;
    par.Host = QStringLiteral("127.0.0.1");
    par.Port = port;
    par.Username = user;
    par.Password = QStringLiteral("s3cret");
    par.ConnTimeout = 5000;
    par.ResponseTimeOut = 5000;
    return par;
}

class FtpDirDialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        CORVASTA_REQUIRE(PyFtpdlibAvailable(), "python3-pyftpdlib");
        server = std::make_unique<PyFtpServer>(QStringList());
        ASSERT_GT(server->Port(), 0);
        for (const char* d : {"base/a/a1", "base/a/a2", "base/b", "other"})
            ASSERT_TRUE(QDir().mkpath(server->Root() + QLatin1Char('/') + QLatin1String(d)));
        WriteAll(server->Root() + QStringLiteral("/base/file.txt"), "not a folder");
    }

    std::unique_ptr<PyFtpServer> server;
};

TEST_F(FtpDirDialogTest, ListsTheFoldersBelowTheBaseAndGivesTheOneChosen)
{
    TFtpDirDialog dialog;
    TFtpParams par = Settings(server->Port());
    par.Directory = QStringLiteral("base");
    QString error;
    ASSERT_TRUE(dialog.Open(par, error)) << error.toStdString();
    auto* tree = dialog.findChild<QTreeWidget*>(QStringLiteral("tvSubDirs"));
    // A folder's subfolders are read when it is opened.
    EXPECT_EQ(TreeTexts(tree), QStringList({"a", "b"}));
    ItemAt(tree, {"a"})->setExpanded(true);
    EXPECT_EQ(TreeTexts(tree), QStringList({"a", "a/a1", "a/a2", "b"}));
    // A folder without subfolders shows it once opened.
    ItemAt(tree, {"b"})->setExpanded(true);
    EXPECT_EQ(ItemAt(tree, {"b"})->childIndicatorPolicy(), QTreeWidgetItem::DontShowIndicator);
    EXPECT_EQ(dialog.findChild<QLineEdit*>(QStringLiteral("edBaseDir"))->text(),
              QStringLiteral("ftp://127.0.0.1:%1/base").arg(server->Port()));

    tree->setCurrentItem(ItemAt(tree, {"a", "a2"}));
    EXPECT_EQ(dialog.findChild<QLineEdit*>(QStringLiteral("edSubDir"))->text(), QStringLiteral("a/a2"));
    EXPECT_EQ(dialog.Chosen(), QStringLiteral("/base/a/a2"));

    // One up: the server's top, read again.
    QTest::mouseClick(dialog.findChild<QPushButton*>(QStringLiteral("btnDirUp")), Qt::LeftButton);
    EXPECT_EQ(TreeTexts(tree), QStringList({"base", "other"}));
    EXPECT_TRUE(dialog.findChild<QLineEdit*>(QStringLiteral("edSubDir"))->text().isEmpty());
    tree->setCurrentItem(ItemAt(tree, {"other"}));
    EXPECT_EQ(dialog.Chosen(), QStringLiteral("/other"));
}

// A base folder typed into the settings that the server does not have is
// made only when the person agrees; otherwise the browser shows the login
// folder and nothing is made.
TEST_F(FtpDirDialogTest, AMissingBaseFolderIsMadeOnlyWhenThePersonAgrees)
{
    for (const bool agree : {false, true}) {
        SCOPED_TRACE(agree ? "agreed" : "refused");
        TFtpDirDialog dialog;
        TFtpParams par = Settings(server->Port());
        par.Directory = QStringLiteral("new/level");
        QString question;
        WhenShown(QStringLiteral("MessageForm"), [&](QWidget* m) {
            question = Child<QWidget>(m, "Message")->property("text").toString();
            Child<QPushButton>(m, agree ? "Yes" : "No")->click();
        });
        QString error;
        ASSERT_TRUE(dialog.Open(par, error)) << error.toStdString();
        EXPECT_TRUE(question.contains(QStringLiteral("new/level"))) << question.toStdString();
        EXPECT_EQ(QFileInfo(server->Root() + QStringLiteral("/new/level")).isDir(), agree);
        EXPECT_EQ(dialog.Chosen(), agree ? QStringLiteral("/new/level") : QStringLiteral("/"));
        auto* tree = dialog.findChild<QTreeWidget*>(QStringLiteral("tvSubDirs"));
        if (!agree) {
            EXPECT_EQ(TreeTexts(tree), QStringList({"base", "other"}));
        }
    }
}

TEST_F(FtpDirDialogTest, TheSettingsWindowTakesTheFolderChosen)
{
    TFtpDialog dialog;
    TFtpParams par = Settings(server->Port());
    par.Directory = QStringLiteral("base");
    QString chosenShown;
    WhenShown(QStringLiteral("FtpDialog"), [&](QWidget* w) {
        WhenShown(QStringLiteral("FtpDirDialog"), [&, w](QWidget* browser) {
            auto* tree = browser->findChild<QTreeWidget*>(QStringLiteral("tvSubDirs"));
            ItemAt(tree, {"a"})->setExpanded(true);
            tree->setCurrentItem(ItemAt(tree, {"a", "a1"}));
            PressKey(FocusIn(browser), Qt::Key_Return);
            QTimer::singleShot(0, w, [&, w] {
                chosenShown = w->findChild<QComboBox*>(QStringLiteral("edDir"))->currentText();
                w->findChild<QPushButton*>(QStringLiteral("OKBtn"))->click();
            });
        });
        w->findChild<QPushButton*>(QStringLiteral("btnDir"))->click();
    });
    ASSERT_TRUE(dialog.Execute(par, true, 0));
    EXPECT_EQ(chosenShown, QStringLiteral("/base/a/a1"));
    EXPECT_EQ(par.Directory, QStringLiteral("/base/a/a1"));
}

TEST_F(FtpDirDialogTest, ARefusedLoginOrAMissingServerShowsTheAnswerAndKeepsTheSettingsOpen)
{
    struct Case {
        const char* what;
        TFtpParams par;
        const char* answer;  // part of the message
    };
    TFtpParams wrong = Settings(server->Port());
    wrong.Password = QStringLiteral("wrong");
    const Case cases[] = {{"wrong password", wrong, "530"}, {"no server", Settings(ClosedPort()), "refused"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TFtpDialog dialog;
        TFtpParams par = c.par;
        par.Directory = QStringLiteral("typed/here");
        QString message;
        bool stayedOpen = false;
        QString dirAfter;
        WhenShown(QStringLiteral("FtpDialog"), [&](QWidget* w) {
            TakeMessage(&message);
            w->findChild<QPushButton*>(QStringLiteral("btnDir"))->click();
            stayedOpen = w->isVisible();
            dirAfter = w->findChild<QComboBox*>(QStringLiteral("edDir"))->currentText();
            w->findChild<QPushButton*>(QStringLiteral("CancelBtn"))->click();
        });
        EXPECT_FALSE(dialog.Execute(par, true, 0));
        EXPECT_TRUE(stayedOpen);
        EXPECT_EQ(dirAfter, QStringLiteral("typed/here"));
        EXPECT_TRUE(message.startsWith(QStringLiteral("Connection to FTP server failed"))) << message.toStdString();
        EXPECT_TRUE(message.contains(QLatin1String(c.answer), Qt::CaseInsensitive)) << message.toStdString();
        EXPECT_FALSE(QFileInfo::exists(server->Root() + QStringLiteral("/typed")));
    }
}

TEST_F(FtpDirDialogTest, WithoutServerOrUserNameNothingIsAsked)
{
    TFtpDialog dialog;
    TFtpParams par = Settings(server->Port());
    par.Username.clear();
    QString message;
    WhenShown(QStringLiteral("FtpDialog"), [&](QWidget* w) {
        TakeMessage(&message);
        w->findChild<QPushButton*>(QStringLiteral("btnDir"))->click();
        w->findChild<QPushButton*>(QStringLiteral("CancelBtn"))->click();
    });
    EXPECT_FALSE(dialog.Execute(par, true, 0));
    EXPECT_EQ(message, QStringLiteral("Please specify FTP server and user name"));
}

// vsftpd with TLS required, holding the folder "tls/inner"; its
// certificate, pinned as fingerprint, is vouched for by nobody else.
class FtpDirDialogTls : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(TestCertificates::Get().ok);
        server = std::make_unique<TlsVsFtpServer>();
        if (!server->SkipReason().isEmpty()) GTEST_SKIP() << server->SkipReason().toStdString();
        ASSERT_GT(server->Port(), 0);
        QDir().mkpath(server->Root() + QStringLiteral("/tls/inner"));
        server->Adopt(server->Root() + QStringLiteral("/tls"));
        fingerprint = server->Pin();
        ASSERT_FALSE(fingerprint.isEmpty());
    }

    // The server's account over TLS, in the folder "tls"; no pin.
    TFtpParams TlsSettings() const
    {
        TFtpParams par = Settings(server->Port(), server->User());
        par.SecureMode = 2;
        par.Directory = QStringLiteral("tls");
        return par;
    }

    std::unique_ptr<TlsVsFtpServer> server;
    QString fingerprint;
};

// The browser trusts the certificate the settings pin.
TEST_F(FtpDirDialogTls, BrowsesOverTlsWithThePinnedCertificate)
{
    TFtpParams par = TlsSettings();
    TFtpDirDialog dialog;
    QString error, asked;
    // Refused when put to the person.
    WhenShown(QStringLiteral("MessageForm"), [&](QWidget* box) {
        asked = box->findChild<QLabel*>(QStringLiteral("Message"))->text();
        box->findChild<QPushButton*>(QStringLiteral("No"))->click();
    });
    EXPECT_FALSE(dialog.Open(par, error)) << "a certificate nobody vouches for was taken";
    EXPECT_FALSE(error.isEmpty());
    EXPECT_TRUE(asked.contains(fingerprint)) << asked.toStdString();
    EXPECT_TRUE(dialog.TrustedFingerprint().isEmpty());

    par.Fingerprint = fingerprint;
    ASSERT_TRUE(dialog.Open(par, error)) << error.toStdString();
    EXPECT_EQ(TreeTexts(dialog.findChild<QTreeWidget*>(QStringLiteral("tvSubDirs"))), QStringList({"inner"}));
    EXPECT_TRUE(dialog.findChild<QLineEdit*>(QStringLiteral("edBaseDir"))->text().startsWith(QLatin1String("ftps://")));
}

// A status window that counts as pressed once the test says so.
class TestStatusView : public TServiceStatusView {
public:
    explicit TestStatusView(const std::atomic<bool>& stop) : stop_(stop) {}
    void SetStatus(const QString&) override {}
    bool Stopped() const override { return stop_.load(); }

private:
    const std::atomic<bool>& stop_;
};

// A server slow to list a folder: the window goes on answering while it
// waits, the status window says what it waits for, and its Cancel ends the
// wait long before the server would have answered.
TEST_F(FtpDirDialogTest, StaysResponsiveWhileASlowServerIsReadAndCancelEndsIt)
{
    PyFtpServer slow({"--list-delay", "60"});
    ASSERT_GT(slow.Port(), 0);
    std::atomic<bool> stop{false};
    QStringList shown;
    InstallServiceStatus([&](QWidget*, const QString&, const QString& text, bool allowCancel) {
        EXPECT_TRUE(allowCancel);
        shown << text;
        return std::make_unique<TestStatusView>(stop);
    });
    int beats = 0;
    QTimer beat;
    QObject::connect(&beat, &QTimer::timeout, [&] {
        // The window's thread runs while the listing is awaited: the
        // person presses Cancel after a few beats.
        if (shown.contains(QStringLiteral("Searching for directories")) && ++beats == 5) stop = true;
    });
    beat.start(20);
    QElapsedTimer clock;
    clock.start();
    TFtpDirDialog dialog;
    QString error;
    EXPECT_FALSE(dialog.Open(Settings(slow.Port()), error));
    beat.stop();
    InstallServiceStatus({});
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();
    EXPECT_GE(beats, 5);
    EXPECT_LT(clock.elapsed(), 30000);
    ASSERT_GE(shown.size(), 2);
    EXPECT_TRUE(shown.front().startsWith(QStringLiteral("Trying to connect to FTP server"))) << shown.front().toStdString();
}

// A certificate nobody vouches for, accepted and trusted in the browser
// the settings window opened: OK on the settings gives the task its
// fingerprint; accepted for this window only, the settings stay without.
TEST_F(FtpDirDialogTls, ACertificateTrustedInTheBrowserGoesIntoTheSettings)
{
    for (const bool trust : {false, true}) {
        SCOPED_TRACE(trust ? "trusted" : "accepted once");
        TFtpParams par = TlsSettings();
        TFtpDialog dialog;
        QStringList asked;
        WhenShown(QStringLiteral("FtpDialog"), [&](QWidget* w) {
            // Accept, then trust or not; then choose in the browser.
            WhenShown(QStringLiteral("MessageForm"), [&](QWidget* box) {
                asked << box->findChild<QLabel*>(QStringLiteral("Message"))->text();
                box->findChild<QPushButton*>(QStringLiteral("Yes"))->click();
                WhenShown(QStringLiteral("MessageForm"), [&](QWidget* second) {
                    asked << second->findChild<QLabel*>(QStringLiteral("Message"))->text();
                    second->findChild<QPushButton*>(QLatin1String(trust ? "Yes" : "No"))->click();
                    WhenShown(QStringLiteral("FtpDirDialog"), [](QWidget* browser) {
                        browser->findChild<QPushButton*>(QStringLiteral("OKBtn"))->click();
                    });
                });
            });
            w->findChild<QPushButton*>(QStringLiteral("btnDir"))->click();
            w->findChild<QPushButton*>(QStringLiteral("OKBtn"))->click();
        });
        ASSERT_TRUE(dialog.Execute(par, true, 0));
        ASSERT_EQ(asked.size(), 2) << asked.join(QLatin1String("\n---\n")).toStdString();
        EXPECT_TRUE(asked[1].contains(QStringLiteral("for this task from now on"))) << asked[1].toStdString();
        EXPECT_EQ(par.Fingerprint, trust ? fingerprint : QString());
    }
}

}  // namespace
}  // namespace corvasta::testing
