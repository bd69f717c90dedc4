// The FTP settings window, offscreen: a record shown and confirmed gives
// the same record and the same ini sections byte for byte, each control
// changes its own key only, Cancel and Escape write nothing, OK refuses a
// missing server, and the proxy window is asked where the proxy is
// switched on.
#include "foundation/forms/gui_helpers.h"
#include "foundation/forms/history_edit.h"
#include "foundation/unicode_ini_file.h"
#include "services/forms/ftp_dialog.h"
#include "services/forms/ftp_proxy_dialog.h"
#include "support/ftp_params_fixture.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTest>

namespace corvasta::testing {
namespace {

TFtpParams AllSet() { return FtpParamsAllSet(); }

// Section -> key -> value of an ini text.
QMap<QString, QString> Keys(const TMemIniFile& ini)
{
    // Section and key are joined as "Ftp/Host", the form the case table uses. QMap keeps its keys
    // sorted, so two key lists can be compared directly whatever the order in the ini.
    QMap<QString, QString> keys;
    for (const QString& section : ini.ReadSections())
        for (const QString& key : ini.ReadSection(section))
            keys.insert(section + QLatin1Char('/') + key, ini.ReadString(section, key, QString()));
    return keys;
}

// Gives each test the same starting point: a record with its fields set, the ini it was written
// to, and the record read back from that ini. Tests edit a copy of the read record in the window
// and compare it, or the ini Saved makes of it, with that start.
class FtpDialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        WriteFtpParams(stored, QStringLiteral("Ftp"), AllSet());
        // The memo goes into this read and later into the write in Saved, so both sides work with
        // the same remembered secrets. Saved is const and hands it on read-only.
        ReadFtpParams(stored, QStringLiteral("Ftp"), read, &memo);
        // If the record does not survive being written and read, no comparison in the tests would
        // mean anything, so the test stops here.
        ASSERT_TRUE(read == AllSet());
    }

    // The task file after the window closed: as the editor writes it.
    TMemIniFile Saved(const TFtpParams& par) const
    {
        // Starts empty, so the result has only what WriteFtpParams puts there; a key it leaves out
        // shows up as missing.
        TMemIniFile ini;
        WriteFtpParams(ini, QStringLiteral("Ftp"), par, &memo);
        return ini;
    }

    // Runs the window on Par, does Act once it shows, and returns what
    // Execute returned.
    bool Run(TFtpDialog& dialog, TFtpParams& par, bool backup, std::function<void(QWidget*)> act)
    {
        // Has to be set up before Execute, which does not return until the window is closed. For
        // the same reason the act must end by closing the window, with OK, Enter, Cancel or
        // Escape.
        WhenShown(QStringLiteral("FtpDialog"), std::move(act));
        return dialog.Execute(par, backup, 0);
    }

    // The ini form of AllSet, the reference for the byte and key comparisons.
    TMemIniFile stored;
    TSecretMemo memo;
    TFtpParams read;
};

TEST_F(FtpDialogTest, ARecordShownAndConfirmedWithEnterStaysTheSameByteForByte)
{
    TFtpDialog dialog;
    TFtpParams par = read;
    // Enter goes to whatever has the focus when the window opens, so this also needs the focused
    // control to let Enter through to OK.
    ASSERT_TRUE(Run(dialog, par, true, [](QWidget* w) { PressKey(FocusIn(w), Qt::Key_Return); }));
    EXPECT_TRUE(par == read);
    EXPECT_EQ(Saved(par).ToBytes(), stored.ToBytes());
}

TEST_F(FtpDialogTest, EachControlChangesItsOwnKeyOnly)
{
    // How a case works its control: by typing into it, clicking it, or choosing a list item.
    enum Act { Type, Click, Choose };
    struct Case {
        const char* control;
        Act act;
        const char* input;  // typed text, or the item index chosen
        const char* key;
        const char* value;
    };
    // Each row names one control, the input, and the one key expected to change. Clicks toggle, so
    // the value is the opposite of what AllSet has. Timeouts are typed in seconds and stored in
    // milliseconds: 20 gives 20000. The backslash typed in the folder is stored as a slash. The
    // cbSecure row expects the port key to stay as it was.
    const Case cases[] = {
        {"edServer", Type, "ftp2.example.org", "Ftp/Host", "ftp2.example.org"},
        {"edUsername", Type, "bert", "Ftp/Username", "bert"},
        {"edDir", Type, "a\\b", "Ftp/SubDir", "a/b"},
        {"edtPort", Type, "2222", "Ftp/Port", "2222"},
        {"cbSecure", Choose, "1", "Ftp/UseFTPS", "1"},
        {"cbPassive", Click, "", "Ftp/Passive", "1"},
        {"cbUtf8", Click, "", "Ftp/ForceUtf8", "0"},
        {"cbUseIPv6", Click, "", "Ftp/UseIPv6", "0"},
        {"cbUseHost", Click, "", "Ftp/UseHost", "0"},
        {"cbOpts", Click, "", "Ftp/UseOpts", "0"},
        {"cbExtensions", Click, "", "Ftp/UseExtensions", "0"},
        {"edOffset", Type, "2", "Ftp/TimeOffset", "4936"},  // (120 + 720) | 4096
        {"cbFtpLog", Click, "", "Ftp/LogFile", "0"},
        {"reConnTimeout", Type, "20", "Ftp/ConnTimeout", "20000"},
        {"reConnect", Type, "7", "Ftp/Retry", "7"},
        {"reRespTimeout", Type, "90", "Ftp/Timeout", "90000"},
        {"cbAlive", Click, "", "Ftp/KeepAlive", "0"},
        {"cbLower", Click, "", "Ftp/ChangeNames", "1"},
        {"edInvalid", Type, "&", "Ftp/ReplChar", "&"},
        {"cbQuotes", Click, "", "Ftp/Quotes", "0"},
        {"cbProxy", Click, "", "Proxy/ProxyType", "0"},
    };
    // The state all cases start from; each case changes one entry in its own copy.
    const QMap<QString, QString> before = Keys(stored);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.control);
        // A new window and a fresh copy of the record for each case, so no change carries over
        // into the next one.
        TFtpDialog dialog;
        TFtpParams par = read;
        const bool ok = Run(dialog, par, true, [&c](QWidget* w) {
            auto* control = w->findChild<QWidget*>(QString::fromLatin1(c.control));
            ASSERT_TRUE(control);
            // Controls on the advanced page are reached by opening that page first, as a user
            // would; keys and focus need a visible control.
            if (w->findChild<QWidget*>(QStringLiteral("tsAdvanced"))->isAncestorOf(control))
                QTest::mouseClick(w->findChild<QPushButton*>(QStringLiteral("btnAdvanced")), Qt::LeftButton);
            if (c.act == Type) {
                // Combo boxes and spin boxes hold an inner line edit that takes the text, so focus
                // and keys go to that one; a plain line edit is used as it is.
                QWidget* edit = control;
                if (auto* box = qobject_cast<QComboBox*>(control)) edit = box->lineEdit();
                if (auto* spin = qobject_cast<QSpinBox*>(control)) edit = spin->findChild<QLineEdit*>();
                edit->setFocus();
                // Ctrl+A selects the old text, so the typed text replaces it instead of being
                // added to it.
                QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
                QTest::keyClicks(edit, QString::fromLatin1(c.input));
            } else if (c.act == Click) {
                qobject_cast<QAbstractButton*>(control)->click();
            } else {
                auto* box = qobject_cast<QComboBox*>(control);
                const int index = QString::fromLatin1(c.input).toInt();
                box->setCurrentIndex(index);
                // Qt emits activated only when the user picks an item, not for setCurrentIndex, so
                // the signal is sent by hand to reach handlers connected to it.
                emit box->activated(index);
            }
            QTest::mouseClick(w->findChild<QPushButton*>(QStringLiteral("OKBtn")), Qt::LeftButton);
        });
        ASSERT_TRUE(ok);
        QMap<QString, QString> expected = before;
        expected[QString::fromLatin1(c.key)] = QString::fromLatin1(c.value);
        const QMap<QString, QString> saved = Keys(Saved(par));
        // Compares key by key so a failure names the key that differs.
        for (auto it = expected.cbegin(); it != expected.cend(); ++it)
            EXPECT_EQ(saved.value(it.key()), it.value()) << it.key().toStdString();
        // The loop above does not notice keys that exist only in the saved ini; comparing the key
        // lists does.
        EXPECT_EQ(saved.keys(), expected.keys());
    }
}

TEST_F(FtpDialogTest, CancelAndEscapeWriteNothing)
{
    for (const bool escape : {false, true}) {
        TFtpDialog dialog;
        TFtpParams par = read;
        const bool ok = Run(dialog, par, true, [escape](QWidget* w) {
            auto* server = w->findChild<QComboBox*>(QStringLiteral("edServer"));
            // One text and one check box are changed first, so there is something for Cancel or
            // Escape to throw away.
            QTest::keyClicks(server->lineEdit(), QStringLiteral("changed"));
            QTest::mouseClick(w->findChild<QAbstractButton*>(QStringLiteral("cbPassive")), Qt::LeftButton);
            if (escape) PressKey(FocusIn(w), Qt::Key_Escape);
            else QTest::mouseClick(w->findChild<QPushButton*>(QStringLiteral("CancelBtn")), Qt::LeftButton);
        });
        EXPECT_FALSE(ok);
        EXPECT_TRUE(par == read);
    }
}

// The password field only shows bullets: Tab never lands in it, it is drawn
// like the window, and a click on it opens "Specify password", so what is
// typed next is hidden there and never lands in the user name (whose
// history would offer it later). The password typed there is the one the
// task keeps.
TEST_F(FtpDialogTest, AClickOnThePasswordFieldAsksForThePasswordAndTheFieldTakesNoKeys)
{
    TFtpDialog dialog;
    TFtpParams par = read;
    // Nine characters, a space among them, so nine bullets are expected in the field.
    const QString typed = QStringLiteral("n3w pass!");
    QStringList reached;
    QString bullets, user;
    // Starts as true so that the check after the run passes only if the act really compared the
    // colours.
    bool looksEditable = true;
    const bool ok = Run(dialog, par, true, [&](QWidget* w) {
        auto* field = w->findChild<QLineEdit*>(QStringLiteral("edtFtpPwd"));
        ASSERT_TRUE(field);
        looksEditable = field->palette().color(QPalette::Base) != w->palette().color(QPalette::Window);
        // Walks the focus through the window with forty Tabs and notes each time it lands in the
        // password field; the list must stay empty.
        for (int i = 0; i < 40; ++i) {
            PressKey(FocusIn(w), Qt::Key_Tab);
            if (w->focusWidget() == field) reached << QStringLiteral("tab");
        }
        auto* userBox = w->findChild<QComboBox*>(QStringLiteral("edUsername"));
        // Puts the focus in the user name box before the click: keys that missed the password
        // question would end up there, and the user name check after the run would show it.
        userBox->setFocus();
        bool asked = false;
        // Registered before the click, because the click is what brings up the question.
        WhenShown(QStringLiteral("PasswordDialog"), [&](QWidget* p) {
            asked = true;
            auto* edit = p->findChild<QLineEdit*>(QStringLiteral("edtPwd"));
            ASSERT_TRUE(edit);
            // Typed where the question puts the focus (its own field, not
            // the application's, which an inactive window may not hold yet).
            EXPECT_EQ(p->focusWidget(), edit);
            QTest::keyClicks(FocusIn(p), typed);
            PressKey(edit, Qt::Key_Return);
        });
        QTest::mouseClick(field, Qt::LeftButton);
        // The window opens once the click is over: wait for what it set.
        EXPECT_TRUE(QTest::qWaitFor([&] { return asked && field->text() == QString(typed.size(), QChar(0x25CF)); }, 10000));
        bullets = field->text();
        user = userBox->currentText();
        QTest::mouseClick(w->findChild<QPushButton*>(QStringLiteral("OKBtn")), Qt::LeftButton);
    });
    ASSERT_TRUE(ok);
    EXPECT_TRUE(reached.isEmpty()) << reached.join(QLatin1Char(' ')).toStdString();
    EXPECT_FALSE(looksEditable);
    EXPECT_EQ(bullets, QString(typed.size(), QChar(0x25CF)));
    EXPECT_EQ(user, read.Username);
    EXPECT_EQ(par.Password, typed);
    // Stored as the task stores it, and read back the same.
    TMemIniFile saved = Saved(par);
    TFtpParams back;
    // Reads back from the saved ini, so the new password has to survive storing and not just sit
    // in the record.
    ReadFtpParams(saved, QStringLiteral("Ftp"), back, &memo);
    EXPECT_EQ(back.Password, typed);
    // The stored text must differ from the password, so it is not written in plain form.
    EXPECT_NE(saved.ReadString(QStringLiteral("Ftp"), QStringLiteral("Password"), QString()), typed);
}

TEST_F(FtpDialogTest, OkWithoutServerOrUserNameSaysSoAndStaysOpen)
{
    struct Case {
        const char* cleared;
        const char* message;
    };
    for (const Case& c : {Case{"edServer", "Please specify an FTP server!"},
                          Case{"edUsername", "Please specify a user name!"}}) {
        TFtpDialog dialog;
        TFtpParams par = read;
        QString message;
        bool stayedOpen = false;
        QWidget* focused = nullptr;
        const bool ok = Run(dialog, par, true, [&](QWidget* w) {
            // Only one box is emptied per case; the other keeps its value, so the message can come
            // only from the cleared one.
            w->findChild<QComboBox*>(QString::fromLatin1(c.cleared))->setEditText(QString());
            // Armed before OK is clicked, since the message comes up while that click is being
            // handled.
            TakeMessage(&message);
            QTest::mouseClick(w->findChild<QPushButton*>(QStringLiteral("OKBtn")), Qt::LeftButton);
            stayedOpen = w->isVisible();
            focused = w->focusWidget();
            // OK was refused, so the window is still open; Escape ends it, and that is why Execute
            // returns false.
            PressKey(FocusIn(w), Qt::Key_Escape);
        });
        EXPECT_FALSE(ok);
        EXPECT_TRUE(stayedOpen);
        EXPECT_EQ(message, QString::fromLatin1(c.message));
        auto* box = dialog.findChild<QComboBox*>(QString::fromLatin1(c.cleared));
        // An editable combo box may pass the focus to its line edit, so either of the two counts.
        EXPECT_TRUE(focused == box || focused == box->lineEdit());
    }
}

TEST_F(FtpDialogTest, SecureModeSetsThePortAndAZeroPortIsTheStandardOne)
{
    TFtpDialog dialog;
    // Fills the controls without running the window, so the test can work them directly and needs
    // no act.
    dialog.Prepare(read, true, 0);
    auto* secure = dialog.findChild<QComboBox*>(QStringLiteral("cbSecure"));
    auto* port = dialog.findChild<QSpinBox*>(QStringLiteral("edtPort"));
    // Does what a user's choice does: setCurrentIndex alone does not emit activated.
    const auto choose = [secure](int index) {
        secure->setCurrentIndex(index);
        emit secure->activated(index);
    };
    // The choices build on each other: index 3 brings 990, index 1 follows with 990 already in the
    // box and must leave it there, and index 0 goes back to 21.
    choose(3);
    EXPECT_EQ(port->value(), 990);
    choose(1);
    EXPECT_EQ(port->value(), 990);
    choose(0);
    EXPECT_EQ(port->value(), 21);
    port->setValue(0);
    // setValue does not emit editingFinished, so it is sent by hand; at that point the 0 is
    // replaced by 21, the port of the mode chosen last.
    emit port->editingFinished();
    EXPECT_EQ(port->value(), 21);
}

TEST_F(FtpDialogTest, OtherTasksThanBackupsHaveNoCaseChange)
{
    TFtpDialog dialog;
    TFtpParams par = read;
    // Starts as true, so a false result must come from the act.
    bool shown = true;
    ASSERT_TRUE(Run(dialog, par, false, [&shown](QWidget* w) {
        // isVisibleTo asks whether the box would show whenever the window does, so the answer does
        // not depend on the window's own state.
        shown = w->findChild<QWidget*>(QStringLiteral("cbUpper"))->isVisibleTo(w);
        PressKey(FocusIn(w), Qt::Key_Return);
    }));
    EXPECT_FALSE(shown);
    EXPECT_EQ(par.CaseMode, TTextChange::tcNone);
}

TEST_F(FtpDialogTest, SwitchingTheProxyOnAsksForItsSettings)
{
    TFtpParams par = read;
    // No server and mode fpcmNone, so the proxy box starts unchecked and the click in the act
    // switches it on. The port is already 2121 and appears in the expected line "px:2121".
    par.Proxy = {QString(), QString(), QString(), 2121, fpcmNone};
    for (const bool confirm : {false, true}) {
        TFtpDialog dialog;
        TFtpParams result = par;
        QString proxyLine;
        bool proxyOn = false;
        const bool ok = Run(dialog, result, true, [&](QWidget* w) {
            w->findChild<QPushButton*>(QStringLiteral("btnAdvanced"))->click();
            // Set up before the check box is clicked, since that click opens the proxy window. The
            // locals are captured by reference, which holds because Run returns only after the OK
            // click in the innermost step.
            WhenShown(QStringLiteral("FtpProxyDialog"), [&, w](QWidget* proxy) {
                if (confirm) {
                    QTest::keyClicks(proxy->findChild<QLineEdit*>(QStringLiteral("edProxy")), QStringLiteral("px"));
                    proxy->findChild<QAbstractButton*>(QStringLiteral("rbMethod5"))->click();
                    PressKey(FocusIn(proxy), Qt::Key_Return);
                } else {
                    PressKey(FocusIn(proxy), Qt::Key_Escape);
                }
                // Once the proxy window is gone.
                QTimer::singleShot(0, w, [&, w] {
                    proxyLine = w->findChild<QLineEdit*>(QStringLiteral("edProxy"))->text();
                    proxyOn = w->findChild<QCheckBox*>(QStringLiteral("cbProxy"))->isChecked();
                    QTest::mouseClick(w->findChild<QPushButton*>(QStringLiteral("OKBtn")), Qt::LeftButton);
                });
            });
            w->findChild<QCheckBox*>(QStringLiteral("cbProxy"))->click();
        });
        ASSERT_TRUE(ok);
        // Cancelling the proxy window must uncheck the box again; otherwise the proxy would be on
        // without a server.
        EXPECT_EQ(proxyOn, confirm);
        EXPECT_EQ(proxyLine, confirm ? QStringLiteral("px:2121") : QString());
        EXPECT_EQ(result.Proxy.Mode, confirm ? fpcmTransparent : fpcmNone);
        EXPECT_EQ(result.Proxy.Server, confirm ? QStringLiteral("px") : QString());
    }
}

TEST(FtpProxyDialog, APortOutOfRangeKeepsItOpenWithTheText)
{
    TFtpProxyDialog dialog;
    // Server, user, password, port and mode; the mode fpcmUserPass is expected to check rbMethod4.
    TFtpProxyParams proxy{QStringLiteral("px"), QStringLiteral("u"), QStringLiteral("pw"), 2121, fpcmUserPass};
    QString message;
    bool stayedOpen = false;
    WhenShown(QStringLiteral("FtpProxyDialog"), [&](QWidget* w) {
        auto* port = w->findChild<QLineEdit*>(QStringLiteral("edtPort"));
        EXPECT_EQ(w->findChild<QLineEdit*>(QStringLiteral("edProxyPwd"))->echoMode(), QLineEdit::Password);
        EXPECT_TRUE(w->findChild<QAbstractButton*>(QStringLiteral("rbMethod4"))->isChecked());
        // Above 65535, the highest port number, so OK must refuse it, quote the text in its
        // message and leave the window open.
        port->setText(QStringLiteral("70000"));
        TakeMessage(&message);
        QTest::mouseClick(w->findChild<QPushButton*>(QStringLiteral("OKBtn")), Qt::LeftButton);
        stayedOpen = w->isVisible();
        // The same window then accepts a valid port, so a refusal does not block a later OK.
        port->setText(QStringLiteral("8021"));
        QTest::mouseClick(w->findChild<QPushButton*>(QStringLiteral("OKBtn")), Qt::LeftButton);
    });
    ASSERT_TRUE(dialog.Execute(proxy, false));
    EXPECT_TRUE(stayedOpen);
    EXPECT_EQ(message, QStringLiteral("Invalid port number (70000)"));
    EXPECT_EQ(proxy.Port, 8021);
    // Only the port was edited; mode and password must come through unchanged.
    EXPECT_EQ(proxy.Mode, fpcmUserPass);
    EXPECT_EQ(proxy.Password, QStringLiteral("pw"));
}

}  // namespace
}  // namespace corvasta::testing

namespace corvasta::testing {
namespace {

// The histories of server, user name and folder come from the settings
// file; a record without a server shows the newest one used.
TEST(FtpDialogHistory, TheListsComeFromTheSettingsFileAndFillAnEmptyServer)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("settings.ini"));
    {
        // The values live in memory until UpdateFile writes them, so that call has to come before
        // the dialog reads the file.
        TMemIniFile ini(file);
        ini.WriteString(QStringLiteral("FtpServer"), QStringLiteral("History0"), QStringLiteral("newest.example"));
        ini.WriteString(QStringLiteral("FtpServer"), QStringLiteral("History1"), QStringLiteral("older.example"));
        ini.WriteString(QStringLiteral("Usernames"), QStringLiteral("History0"), QStringLiteral("anna"));
        ini.WriteString(QStringLiteral("FtpDirs"), QStringLiteral("History0"), QStringLiteral("/backups"));
        ini.UpdateFile();
    }
    TFtpDialog dialog;
    dialog.Init(file);
    // Has a user name but no server: the server is to be filled from History0, while "bert" must
    // not give way to "anna" from the history.
    TFtpParams par;
    par.Username = QStringLiteral("bert");
    dialog.Prepare(par, true, 0);
    auto* server = dialog.findChild<QComboBox*>(QStringLiteral("edServer"));
    EXPECT_EQ(server->count(), 2);
    EXPECT_EQ(server->currentText(), QStringLiteral("newest.example"));
    EXPECT_EQ(dialog.findChild<QComboBox*>(QStringLiteral("edUsername"))->currentText(), QStringLiteral("bert"));
    EXPECT_EQ(dialog.findChild<QComboBox*>(QStringLiteral("edDir"))->count(), 1);
    // Result reads the controls, so the server filled in from the history becomes part of the
    // record.
    EXPECT_EQ(dialog.Result().Host, QStringLiteral("newest.example"));
}

// Each history box's popup prunes its own history, and the settings file
// keeps what is left once the window is gone.
TEST(FtpDialogHistory, EditListDeletesFromTheBoxHistory)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("settings.ini"));
    {
        TMemIniFile ini(file);
        // Gives every section three entries that carry its own name, such as "FtpServer-0", so an
        // entry in the wrong section would stand out.
        for (const char* section : {"FtpServer", "Usernames", "FtpDirs"})
            for (int i = 0; i < 3; ++i)
                ini.WriteString(QString::fromLatin1(section), QStringLiteral("History%1").arg(i),
                                QStringLiteral("%1-%2").arg(QLatin1String(section)).arg(i));
        ini.UpdateFile();
    }
    // All three rounds use the same file. Each prunes a different section, so every round still
    // finds its own three entries.
    for (const char* box : {"edServer", "edUsername", "edDir"}) {
        SCOPED_TRACE(box);
        QStringList after;
        {
            // The inner block ends the dialog's life before the file is read again, as the pruned
            // history is expected there only once the window is gone.
            TFtpDialog dialog;
            dialog.Init(file);
            dialog.Prepare(TFtpParams(), true, 0);
            auto* combo = dialog.findChild<QComboBox*>(QString::fromLatin1(box));
            ASSERT_NE(combo, nullptr);
            // Takes out the middle entry, so the test also shows that the one after it moves up.
            RemoveFromHistory(combo, 1);
            for (int i = 0; i < combo->count(); ++i) after << combo->itemText(i);
        }
        const QString section = box == QLatin1String("edServer")     ? QStringLiteral("FtpServer")
                                : box == QLatin1String("edUsername") ? QStringLiteral("Usernames")
                                                                     : QStringLiteral("FtpDirs");
        EXPECT_EQ(after, (QStringList{section + "-0", section + "-2"}));
        TMemIniFile ini(file);
        // Entries are numbered without gaps: after "-1" is gone, "-2" moves from History2 to
        // History1 and History2 must be empty.
        EXPECT_EQ(ini.ReadString(section, QStringLiteral("History1"), QString()), section + "-2");
        EXPECT_TRUE(ini.ReadString(section, QStringLiteral("History2"), QString()).isEmpty());
    }
}

}  // namespace
}  // namespace corvasta::testing
