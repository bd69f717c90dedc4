// The update check on request with its windows, against the real HTTPS
// update server of the tests on 127.0.0.1: the update dialog's answers,
// the download with its verification, and a server that stalls or lies.
#include "app/forms/download_window.h"
#include "app/forms/update_dialog.h"
#include "app/forms/update_windows.h"
#include "app/update_answers.h"
#include "app/update_service.h"
#include "foundation/forms/gui_helpers.h"
#include "support/update_server.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace corvasta;
using namespace corvasta::testing;

namespace {

// The assertion ends this void helper only, not the test that calls it. A missing button is
// therefore reported by its object name, and nothing is clicked.
void ClickButton(QWidget* window, const char* button)
{
    auto* b = window->findChild<QPushButton*>(QString::fromLatin1(button));
    ASSERT_NE(b, nullptr) << button;
    b->click();
}

// Answers the next message box with the button named button and keeps its text.
void Answer(const char* button, QString* text = nullptr)
{
    // The name is copied because the handler runs later, once a box shows. The text pointer is
    // kept as it is, so the caller's string must live until the box has been answered. Call this
    // before the code that opens the box.
    const QString name = QString::fromLatin1(button);
    WhenShown(QStringLiteral("MessageForm"), [name, text](QWidget* w) {
        // The text is read before the click, which may close the box. Reading it as a property
        // works for a label of any widget class; a widget without that property would give an
        // empty string.
        if (text)
            if (auto* label = w->findChild<QWidget*>(QStringLiteral("Message"))) *text = label->property("text").toString();
        if (auto* b = w->findChild<QPushButton*>(name)) b->click();
    });
}

TEST(UpdateAnswers, WhatAFinishedCheckShows)
{
    // Each row gives the status, whether the check was manual, whether the program is portable,
    // and the answer expected. For example, a server that cannot be reached is reported after a
    // manual check (uaNoServer) but passed over in silence after an automatic one (uaNothing).
    const struct {
        TUpdateStatus status;
        bool manual, portable;
        TUpdateAnswer answer;
    } cases[] = {
        {usAvail, true, false, uaDialog},       {usAvail, false, false, uaDialog},
        {usAvail, true, true, uaPortable},      {usNotAvail, true, false, uaNoUpdate},
        {usNotAvail, false, false, uaNothing},  {usNoServer, true, false, uaNoServer},
        {usNoServer, false, true, uaNothing},   {usCancel, true, false, uaNothing},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.status << c.manual << c.portable);
        EXPECT_EQ(UpdateCheckAnswer(c.status, c.manual, c.portable), c.answer);
    }
    EXPECT_EQ(UpdateDialogChoice(UpdateDialogYes), ucDownload);
    EXPECT_EQ(UpdateDialogChoice(UpdateDialogNo), ucDecline);
    EXPECT_EQ(UpdateDialogChoice(UpdateDialogLater), ucLater);
    EXPECT_EQ(UpdateDialogChoice(0), ucLater);  // closed by the window manager
    EXPECT_EQ(DownloadFailureText(QStringLiteral("gone"), QStringLiteral("https://h/a.exe"), QStringLiteral("/t/a.exe")),
              QStringLiteral("Error on downloading update (gone)\r\nfrom \"https://h/a.exe\"\r\nto \"/t/a.exe\""));
}

// The handler changes both choices before it presses any of the three buttons, so each pass
// differs only in the button. The changes may reach the caller's variables only through Yes.
TEST(UpdateDialogTest, YesTakesTheChoicesOtherAnswersLeaveThem)
{
    for (int answer : {UpdateDialogYes, UpdateDialogLater, UpdateDialogNo}) {
        SCOPED_TRACE(answer);
        // These two go into the dialog as its preset choices and come back as its result. They are
        // set anew in each pass, so what Yes wrote in the first pass cannot colour the later ones.
        bool clean = true;
        int hash = hcSHA256;
        bool noShown = false;
        WhenShown(QStringLiteral("UpdateDialog"), [&](QWidget* w) {
            // Visibility has to be noted while the dialog is open: a child of a closed window no
            // longer counts as visible, so the check after the call uses this copy.
            noShown = w->findChild<QPushButton*>(QStringLiteral("btnNo"))->isVisible();
            EXPECT_EQ(w->findChild<QLabel*>(QStringLiteral("laHinweis"))->text(),
                      QStringLiteral("There is an update available to\nCorvasta Version 6.2.38.0"));
            EXPECT_TRUE(w->findChild<QCheckBox*>(QStringLiteral("cbdelete"))->isChecked());
            EXPECT_TRUE(w->findChild<QRadioButton*>(QStringLiteral("rbHashSha256"))->isChecked());
            w->findChild<QCheckBox*>(QStringLiteral("cbdelete"))->setChecked(false);
            w->findChild<QRadioButton*>(QStringLiteral("rbHashMd5"))->setChecked(true);
            ClickButton(w, answer == UpdateDialogYes ? "btnOk" : answer == UpdateDialogNo ? "btnNo" : "btnCancel");
        });
        // The third argument makes the No button appear; the fourth, off here, starts the timer
        // that closes the dialog by itself.
        EXPECT_EQ(ShowUpdateDialog(nullptr, QStringLiteral("6.2.38.0"), true, false, clean, hash), answer);
        EXPECT_TRUE(noShown);
        // After Yes, clean is false and hash is hcMD5, as set in the dialog. After Later or No
        // they are still true and hcSHA256, the values passed in.
        EXPECT_EQ(clean, answer != UpdateDialogYes);
        EXPECT_EQ(hash, answer == UpdateDialogYes ? hcMD5 : hcSHA256);
    }
}

TEST(UpdateDialogTest, NoIsOfferedOnlyToAutomaticChecksAndAutoCloseMeansLater)
{
    bool clean = false;
    int hash = hcNone;
    // Starts as the opposite of what is expected, as the interval below does, so a handler that
    // never ran would fail the checks after the call.
    bool noShown = true;
    int interval = 0;
    WhenShown(QStringLiteral("UpdateDialog"), [&](QWidget* w) {
        noShown = w->findChild<QPushButton*>(QStringLiteral("btnNo"))->isVisible();
        EXPECT_TRUE(w->findChild<QRadioButton*>(QStringLiteral("rbHashNone"))->isChecked());
        auto* timer = w->findChild<QTimer*>(QStringLiteral("tmAutoClose"));
        ASSERT_NE(timer, nullptr);
        EXPECT_TRUE(timer->isActive());
        // Must be read before the restart in the next line, because start(20) overwrites the
        // interval.
        interval = timer->interval();
        timer->start(20);  // the ten seconds, shortened
    });
    // No button is pressed here; the shortened timer alone ends the dialog, and its result has to
    // be the same as for Later.
    EXPECT_EQ(ShowUpdateDialog(nullptr, QStringLiteral("7.0"), false, true, clean, hash), UpdateDialogLater);
    EXPECT_FALSE(noShown);
    EXPECT_EQ(interval, UpdateDialogAutoCloseMs);

    EXPECT_FALSE(BringUpdateDialogToFront());  // none open any more

    // Escape is Later too; without AutoClose no timer runs.
    WhenShown(QStringLiteral("UpdateDialog"), [](QWidget* w) {
        // The call finds the dialog only while it is open, which is why it is made from inside the
        // handler. The same call made after the first dialog closed returned false.
        EXPECT_TRUE(BringUpdateDialogToFront());
        EXPECT_FALSE(w->findChild<QTimer*>(QStringLiteral("tmAutoClose"))->isActive());
        PressKey(FocusIn(w), Qt::Key_Escape);
    });
    EXPECT_EQ(ShowUpdateDialog(nullptr, QStringLiteral("7.0"), false, false, clean, hash), UpdateDialogLater);
}

// Publishes a complete update before each test: the version, the name of the setup file, the file
// itself and its digest. A test changes one step of that chain by publishing other content under
// the same name, then runs the check with a service made by Service().
class UpdateWindowsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        server = std::make_unique<UpdateServer>(false, 30);
        REQUIRE_UPDATE_SERVER(*server);
        server->Publish(QStringLiteral("qx-setup-x64-6.ver"), "6.2.38.0\r\n");
        server->Publish(QStringLiteral("qx-setup-x64-6.loc"), "qx-setup-x64-6.2.38.exe\r\n");
        server->Publish(QStringLiteral("qx-setup-x64-6.2.38.exe"), installer);
        // The digest goes out in capitals with a line end after it, so a successful download also
        // shows that the verification copes with both.
        server->Publish(QStringLiteral("qx-setup-x64-6.2.38.sha256"),
                        QCryptographicHash::hash(installer, QCryptographicHash::Sha256).toHex().toUpper() + "\n");
    }

    // Writes a settings file, then makes a service that has loaded it. The tests that vary the
    // server address or the timeout do so here; the version, date and certificates stay the same.
    std::unique_ptr<TUpdateService> Service(const QString& url, int timeoutMs = UpdateReadTimeoutMs)
    {
        // Opening for writing empties the file, so a test that calls this in a loop starts each
        // pass with these settings and without anything an earlier check stored.
        QFile f(dir.filePath(QStringLiteral("corvasta.cfg")));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QStringLiteral("[Updates]\r\nServerUrl=%1\r\nUseHashCheck=2\r\nDownloadDir=%2/\r\n")
                    .arg(url, dir.filePath(QStringLiteral("setup")))
                    .toUtf8());
        // Closed before the service reads it, since the text could otherwise still sit in the
        // write buffer.
        f.close();
        const QFileInfo ca(UpdateCertificates::Get().ca);
        TUpdateServiceEnv env;
        env.CfgFile = f.fileName();
        // A fixed day keeps the result independent of the date on which the tests run.
        env.Today = [] { return 46000; };
        env.Log = [](const QString&) {};
        env.ProgramVersion = QStringLiteral("6.1.0.0");
        env.Ssl.Path = ca.path() + QLatin1Char('/');
        env.Ssl.Root = ca.fileName();
        env.ReadTimeoutMs = timeoutMs;
        auto service = std::make_unique<TUpdateService>(env);
        // The constructor is not enough: the settings are loaded by this separate call, which
        // needs the file written above.
        service->LoadUpdateSettings();
        return service;
    }

    QString Cfg() const
    {
        QFile f(dir.filePath(QStringLiteral("corvasta.cfg")));
        // A file that cannot be opened gives an empty string, so a search for a setting in it
        // fails rather than passes.
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }

    // Yes in the update dialog, then the save dialog answered with file.
    static void DownloadTo(const QString& file)
    {
        // Both handlers are only set up here and run during the later check, so call this before
        // CheckForUpdatesNow. The target path is captured by value because this function has
        // returned by then.
        WhenShown(QStringLiteral("UpdateDialog"), [](QWidget* w) { ClickButton(w, "btnOk"); });
        WhenShown(QStringLiteral("dlgSaveUpdate"), [file](QWidget* w) {
            auto* d = static_cast<QFileDialog*>(w);
            // The suggested name must come from the server, whatever path the test then chooses; a
            // test that saves to forged.exe is still offered this one.
            EXPECT_EQ(QFileInfo(d->selectedFiles().value(0)).fileName(), QStringLiteral("qx-setup-x64-6.2.38.exe"));
            // The file keeps the name and kind the server gives it: no other system's program kind offered or added.
            EXPECT_EQ(d->nameFilters(), QStringList{QStringLiteral("All files (*)")});
            EXPECT_TRUE(d->defaultSuffix().isEmpty()) << d->defaultSuffix().toStdString();
            AnswerFileChooser(d, file);
        });
    }

    std::unique_ptr<UpdateServer> server;
    QTemporaryDir dir;
    // Initialised with the fixture object, so it is ready when SetUp publishes it and computes its
    // digest, although it is declared last.
    const QByteArray installer = QByteArray(300000, 'i');
};

TEST_F(UpdateWindowsTest, AVerifiedDownloadIsKeptAndTheInstallQuestionAsked)
{
    auto service = Service(server->Url());
    const QString file = dir.filePath(QStringLiteral("setup/qx-setup-x64-6.2.38.exe"));
    DownloadTo(file);
    QString question, title, url, target;
    // The title and fields are copied while the window is open, and compared after the check has
    // returned.
    WhenShown(QStringLiteral("DownloadWindow"), [&](QWidget* w) {
        title = w->windowTitle();
        url = w->findChild<QLineEdit*>(QStringLiteral("edURL"))->text();
        target = w->findChild<QLineEdit*>(QStringLiteral("edFilename"))->text();
    });
    Answer("No", &question);
    EXPECT_FALSE(CheckForUpdatesNow(nullptr, *service));
    EXPECT_EQ(question,
              QStringLiteral("Download was successful!\r\nDo you want to proceed with installation of update right now?"));
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), installer);
    EXPECT_TRUE(Cfg().contains(QStringLiteral("LastCheckedVersion=6.2.38.0"))) << Cfg().toStdString();
    EXPECT_EQ(title, QStringLiteral("Download Corvasta Version 6.2.38.0"));
    EXPECT_EQ(url, server->Url(QStringLiteral("qx-setup-x64-6.2.38.exe")));
    EXPECT_EQ(target, file);
}

// "Delete previous downloads" ticked in the update window: the download
// takes the place of the earlier ones of the same update, and what else the
// folder holds stays.
TEST_F(UpdateWindowsTest, DeletePreviousDownloadsTickedInTheWindowTakesOnlyTheEarlierOnes)
{
    auto service = Service(server->Url());
    const QDir setup(dir.filePath(QStringLiteral("setup")));
    ASSERT_TRUE(setup.mkpath(QStringLiteral(".")));
    // Differs from the new file only in its version, 6.2.30 instead of 6.2.38, and so counts as an
    // earlier download. The text file beside it shares no part of that name.
    const QString earlier = setup.filePath(QStringLiteral("qx-setup-x64-6.2.30.exe"));
    const QString other = setup.filePath(QStringLiteral("notes.txt"));
    for (const QString& name : {earlier, other}) {
        QFile f(name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("kept before");
    }
    const QString file = setup.filePath(QStringLiteral("qx-setup-x64-6.2.38.exe"));
    WhenShown(QStringLiteral("UpdateDialog"), [](QWidget* w) {
        auto* box = w->findChild<QCheckBox*>(QStringLiteral("cbdelete"));
        ASSERT_NE(box, nullptr);
        // Clicks near the left edge, where the box itself is drawn; the middle of a wide check box
        // can lie beyond its label, where a click does nothing.
        if (!box->isChecked()) QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(4, 4));
        EXPECT_TRUE(box->isChecked());
        ClickButton(w, "btnOk");
    });
    // DownloadTo is not used because its handler presses Yes at once, without ticking the box
    // first.
    WhenShown(QStringLiteral("dlgSaveUpdate"), [file](QWidget* w) { AnswerFileChooser(static_cast<QFileDialog*>(w), file); });
    Answer("No");
    EXPECT_FALSE(CheckForUpdatesNow(nullptr, *service));
    EXPECT_FALSE(QFile::exists(earlier));
    EXPECT_TRUE(QFile::exists(other));
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), installer);
    // The tick is also stored as a setting, not just applied to this one download.
    EXPECT_TRUE(Cfg().contains(QStringLiteral("DeleteOlderVersion=1"))) << Cfg().toStdString();
}

TEST_F(UpdateWindowsTest, AForgedOrMissingDigestKeepsNothingAndAsksNothing)
{
    // The first digest has the right length, 64 hex digits, but does not match the file. The
    // second file is served but holds only a line end, and that is reported as a missing digest.
    const struct {
        const char* digestFile;
        QByteArray digest;
        const char* error;
    } cases[] = {
        {"qx-setup-x64-6.2.38.sha256", QByteArray(64, 'a') + "\n", "SHA256 verification failed!"},
        {"qx-setup-x64-6.2.38.sha256", "\n", "SHA256 hash file not found!"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.error);
        server->Publish(QString::fromLatin1(c.digestFile), c.digest);
        auto service = Service(server->Url());
        const QString file = dir.filePath(QStringLiteral("setup/forged.exe"));
        DownloadTo(file);
        QString error;
        Answer("OK", &error);
        EXPECT_FALSE(CheckForUpdatesNow(nullptr, *service));
        EXPECT_TRUE(error.startsWith(QStringLiteral("Error on downloading update (") + QLatin1String(c.error) + ')'))
            << error.toStdString();
        EXPECT_FALSE(QFile::exists(file));
        // Hidden files are listed too, so a partial download left under another name would also be
        // noticed.
        EXPECT_TRUE(QDir(dir.filePath(QStringLiteral("setup"))).entryList(QDir::Files | QDir::Hidden).isEmpty());
    }
}

TEST_F(UpdateWindowsTest, WhatACheckWithoutNewsTells)
{
    const struct {
        const char* version;
        const char* url;
        const char* message;
    } cases[] = {
        {"6.1.0.0", "", "There is no new update available!"},
        {"6.2.38.0", "missing/", "Update server is not available!\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        // The first row offers the version the program already has. The second puts the newer one
        // back, so its failure comes from the address, under which nothing was published, and not
        // from the version.
        server->Publish(QStringLiteral("qx-setup-x64-6.ver"), c.version);
        auto service = Service(server->Url(QString::fromLatin1(c.url)));
        QString message;
        Answer("OK", &message);
        EXPECT_FALSE(CheckForUpdatesNow(nullptr, *service));
        EXPECT_TRUE(message.startsWith(QString::fromLatin1(c.message))) << message.toStdString();
    }
}

// Without an update server the check asks nobody, says it reached none and
// what to set up.
TEST_F(UpdateWindowsTest, WithoutAnUpdateServerTheCheckSaysWhatToSetUp)
{
    auto service = Service(QString());
    // Counted beforehand, so only requests made by the check itself matter.
    const qsizetype asked = server->Requests().size();
    QString message;
    Answer("OK", &message);
    EXPECT_FALSE(CheckForUpdatesNow(nullptr, *service));
    EXPECT_TRUE(message.startsWith(QStringLiteral("Update server is not available!\r\nInvalid IP Address\r\n")))
        << message.toStdString();
    EXPECT_TRUE(message.contains(QStringLiteral("No update server is set up"))) << message.toStdString();
    EXPECT_TRUE(message.contains(QStringLiteral("\"Program start\""))) << message.toStdString();
    EXPECT_EQ(server->Requests().size(), asked);
    EXPECT_EQ(ShownWindow(QStringLiteral("StatusWindow")), nullptr);
}

TEST_F(UpdateWindowsTest, AStalledCheckIsCancelledFromTheStatusWindow)
{
    // The read timeout of 25 seconds is well above the 10 seconds allowed below, so a check that
    // returns in time was ended by the button and not by the timeout.
    auto service = Service(server->Url(QStringLiteral("stall/")), 25000);
    QElapsedTimer clock;
    clock.start();
    bool responsive = false;
    WhenShown(QStringLiteral("StatusWindow"), [&](QWidget* w) {
        // The window answers while the request hangs.
        QTimer::singleShot(300, w, [&responsive, w] {
            // Set from a timer in the event loop, so it stays false if the hanging request blocks
            // the window.
            responsive = true;
            ClickButton(w, "btnCancel");
        });
    });
    // A message box would be answered and noted; the watch ends with the
    // test so that it never answers a later test's box.
    bool anyMessage = false;
    QTimer watch;
    watch.setInterval(10);
    QObject::connect(&watch, &QTimer::timeout, [&anyMessage] {
        if (QWidget* w = ShownWindow(QStringLiteral("MessageForm"))) {
            anyMessage = true;
            PressKey(FocusIn(w), Qt::Key_Escape);
        }
    });
    watch.start();
    EXPECT_FALSE(CheckForUpdatesNow(nullptr, *service));
    EXPECT_TRUE(responsive);
    EXPECT_LT(clock.elapsed(), 10000);
    // A cancelled check ends without any message, in line with the usCancel row of the answers
    // table.
    EXPECT_FALSE(anyMessage);
    EXPECT_EQ(ShownWindow(QStringLiteral("StatusWindow")), nullptr);
}

TEST_F(UpdateWindowsTest, AStalledDownloadIsCancelledFromItsWindowAndNothingIsSaved)
{
    // The part before the bar is the address to download from, the part after it the file name.
    // The check itself is thus answered normally and only the download hangs.
    server->Publish(QStringLiteral("qx-setup-x64-6.loc"),
                    (server->Url(QStringLiteral("stall/")) + QStringLiteral("|qx-setup-x64-6.2.38.exe\r\n")).toUtf8());
    auto service = Service(server->Url(), 25000);
    const QString file = dir.filePath(QStringLiteral("setup/stalled.exe"));
    DownloadTo(file);
    QElapsedTimer clock;
    clock.start();
    // The delay gives the download time to start, so that Escape interrupts one that is under way.
    WhenShown(QStringLiteral("DownloadWindow"),
              [](QWidget* w) { QTimer::singleShot(300, w, [w] { PressKey(FocusIn(w), Qt::Key_Escape); }); });
    QString error;
    Answer("OK", &error);
    EXPECT_FALSE(CheckForUpdatesNow(nullptr, *service));
    EXPECT_LT(clock.elapsed(), 10000);
    // Unlike a cancelled check, a cancelled download is reported, with Cancelled as the reason in
    // the usual failure text.
    EXPECT_TRUE(error.startsWith(QStringLiteral("Error on downloading update (Cancelled)"))) << error.toStdString();
    EXPECT_FALSE(QFile::exists(file));
}

}  // namespace
