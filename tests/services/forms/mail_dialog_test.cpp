// The mail settings dialog, shown modally and answered as a user would: a
// record shown and confirmed unchanged stays the same section byte for
// byte, each control changes its own key, a failed check keeps the dialog
// open, Cancel and Escape change nothing.
#include "services/forms/mail_dialog.h"

#include "foundation/forms/gui_helpers.h"
#include "foundation/forms/history_edit.h"
#include "foundation/string_utils.h"
#include "services/mail_settings.h"
#include "services/smtp_client.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <gtest/gtest.h>

namespace corvasta::testing {
namespace {

// Every field away from its default.
TMailData Full()
{
    TMailData d;
    d.SMTP = QStringLiteral("smtp.example.org");
    d.Username = QStringLiteral("bäcker");
    d.Password = QStringLiteral("pw 9%n");
    d.Sender = QStringLiteral("Backup Büro");
    d.ReplyTo = QStringLiteral("reply@example.org");
    d.Recipients = QStringLiteral("a@example.org,#b@example.org");
    d.Subject = QStringLiteral("%taskname% – %status%");
    d.Attachments = ListToCommaText({QStringLiteral("/tmp/with blank.txt"), QStringLiteral("/tmp/b.log")});
    d.Port = 2525;
    d.SecureMode = stRequired;
    d.LogMode = mmError;
    d.AsZip = true;
    return d;
}

// The section as a task file stores it.
QStringList Section(const TMailData& d, const TSecretMemo* memo)
{
    TMemIniFile ini;
    WriteMailData(ini, QStringLiteral("Mail"), d, memo);
    return ini.GetStrings();
}

void TypeInto(QWidget* field, const QString& text)
{
    QLineEdit* edit = qobject_cast<QLineEdit*>(field);
    if (auto* combo = qobject_cast<QComboBox*>(field)) edit = combo->lineEdit();
    ASSERT_NE(edit, nullptr);
    edit->setFocus();
    edit->selectAll();
    QTest::keyClicks(edit, text);
}

// The dialog shown on the stored section, answered by answer; the record
// and mode as the caller then holds them.
struct TShown {
    bool ok = false;
    TMailData data;
    TMailMode mode = mmNone;
    QStringList before;   // the section the dialog was shown on
    QStringList section;  // the section written from what it gave back
};

TShown ShowOn(const TMailData& stored, TMailMode mode, std::function<void(QWidget*)> answer)
{
    TMemIniFile file;
    WriteMailData(file, QStringLiteral("Mail"), stored);
    TSecretMemo memo;
    TShown r;
    r.before = file.GetStrings();
    ReadMailData(file, QStringLiteral("Mail"), r.data, &memo);
    r.mode = mode;
    WhenShown(QStringLiteral("MailDialog"), std::move(answer));
    r.ok = ShowMailDialog(nullptr, QStringLiteral("Backup: daily"), r.data, r.mode, QString());
    r.section = Section(r.data, &memo);
    return r;
}

TEST(MailDialog, ConfirmedUnchangedGivesTheSameRecordAndSection)
{
    const TMailData stored = Full();
    const std::pair<const char*, std::function<void(QWidget*)>> ways[] = {
        {"OK", [](QWidget* d) { Child<QPushButton>(d, "OK")->click(); }},
        {"Enter", [](QWidget* d) { PressKey(Child(d, "edServer"), Qt::Key_Return); }},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.first);
        QString shownTask, bullets;
        const TShown r = ShowOn(stored, mmError, [&](QWidget* d) {
            shownTask = Child<QLabel>(d, "lbTask")->text();
            bullets = Child<QLineEdit>(d, "edtSmtpPwd")->text();
            way.second(d);
        });
        EXPECT_TRUE(r.ok);
        EXPECT_EQ(shownTask, "Backup: daily");
        EXPECT_EQ(bullets, QString(stored.Password.size(), QChar(0x25CF)));
        EXPECT_EQ(r.mode, mmError);
        EXPECT_TRUE(r.data == stored);
        EXPECT_EQ(r.section, r.before);
    }
}

// Each control changes exactly its key (a security mode brings its port).
TEST(MailDialog, EachControlChangesItsKey)
{
    struct Case {
        const char* control;
        std::function<void(QWidget*)> act;
        QStringList changed;  // "Key=value" lines of the section
    };
    const Case cases[] = {
        {"edServer", [](QWidget* d) { TypeInto(Child(d, "edServer"), "mail.other.org"); }, {"SMTP=mail.other.org"}},
        {"edPort", [](QWidget* d) { TypeInto(Child(d, "edPort"), "587"); }, {"Port=587"}},
        {"edUsername", [](QWidget* d) { TypeInto(Child(d, "edUsername"), "ops"); }, {"Username=ops"}},
        {"edSender", [](QWidget* d) { TypeInto(Child(d, "edSender"), "s@example.org"); }, {"Sender=s@example.org"}},
        {"edReply", [](QWidget* d) { TypeInto(Child(d, "edReply"), "x@example.org"); }, {"ReplyTo=x@example.org"}},
        {"edSubject", [](QWidget* d) { TypeInto(Child(d, "edSubject"), "Bericht"); }, {"Subject=Bericht"}},
        {"rbNone", [](QWidget* d) { Child<QRadioButton>(d, "rbNone")->click(); }, {"Port=25", "UseTLS=0"}},
        {"rbAvail", [](QWidget* d) { Child<QRadioButton>(d, "rbAvail")->click(); }, {"Port=25", "UseTLS=1"}},
        {"rbSSL", [](QWidget* d) { Child<QRadioButton>(d, "rbSSL")->click(); }, {"Port=465", "UseTLS=3"}},
        {"rbLogAlways", [](QWidget* d) { Child<QRadioButton>(d, "rbLogAlways")->click(); }, {"AttachLog=1"}},
        {"rbLogNever", [](QWidget* d) { Child<QRadioButton>(d, "rbLogNever")->click(); }, {"AttachLog=0"}},
        {"cbZip", [](QWidget* d) { Child<QCheckBox>(d, "cbZip")->click(); }, {"AsZip=0"}},
        {"lbRecipients",
         [](QWidget* d) { Child<QListWidget>(d, "lbRecipients")->item(0)->setCheckState(Qt::Checked); },
         {"Recipients=#a@example.org,#b@example.org"}},
    };
    const TMailData stored = Full();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.control);
        const TShown r = ShowOn(stored, mmError, [&c](QWidget* d) {
            c.act(d);
            Child<QPushButton>(d, "OK")->click();
        });
        ASSERT_TRUE(r.ok);
        QStringList changed;
        for (const QString& line : r.section)
            if (!r.before.contains(line)) changed << line;
        QStringList gone;
        for (const QString& line : r.before)
            if (!r.section.contains(line)) gone << line.section(QLatin1Char('='), 0, 0);
        EXPECT_EQ(changed, c.changed);
        QStringList keys;
        for (const QString& line : c.changed) keys << line.section(QLatin1Char('='), 0, 0);
        EXPECT_EQ(gone, keys);
        EXPECT_EQ(r.mode, mmError);
    }
}

// The password and the mail mode, which the section does not show as typed.
TEST(MailDialog, PasswordAndMailMode)
{
    const TShown r = ShowOn(Full(), mmError, [](QWidget* d) {
        WhenShown(QStringLiteral("PasswordDialog"), [](QWidget* p) {
            auto* edit = p->findChild<QLineEdit*>(QStringLiteral("edtPwd"));
            ASSERT_NE(edit, nullptr);
            edit->selectAll();
            QTest::keyClicks(edit, QStringLiteral("neu"));
            PressKey(edit, Qt::Key_Return);
        });
        Child<QPushButton>(d, "bbPassword")->click();
        EXPECT_EQ(Child<QLineEdit>(d, "edtSmtpPwd")->text(), QString(3, QChar(0x25CF)));
        Child<QRadioButton>(d, "rbAlways")->click();
        Child<QPushButton>(d, "OK")->click();
    });
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.data.Password, "neu");
    EXPECT_EQ(r.mode, mmAlways);
    TMemIniFile ini;
    WriteMailData(ini, QStringLiteral("Mail"), r.data);
    TMailData back;
    ReadMailData(ini, QStringLiteral("Mail"), back);
    EXPECT_EQ(back.Password, "neu");
}

// The password field only shows bullets: neither a click nor Tab lands in
// it, so no typed key goes there to be lost; it is drawn like the window,
// and what is typed while it was clicked leaves the password as it was.
TEST(MailDialog, ThePasswordFieldTakesNoFocusOrKeys)
{
    const TMailData stored = Full();
    QStringList reached;
    bool looksEditable = true;
    QString bullets;
    const TShown r = ShowOn(stored, mmError, [&](QWidget* d) {
        auto* field = Child<QLineEdit>(d, "edtSmtpPwd");
        ASSERT_NE(field, nullptr);
        looksEditable = field->palette().color(QPalette::Base) != d->palette().color(QPalette::Window);
        QTest::mouseClick(field, Qt::LeftButton);
        if (d->focusWidget() == field) reached << QStringLiteral("click");
        QTest::keyClicks(FocusIn(d), QStringLiteral("x"));
        for (int i = 0; i < 40; ++i) {
            PressKey(FocusIn(d), Qt::Key_Tab);
            if (d->focusWidget() == field) reached << QStringLiteral("tab");
        }
        bullets = field->text();
        Child<QPushButton>(d, "Cancel")->click();
    });
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(reached.isEmpty()) << reached.join(QLatin1Char(' ')).toStdString();
    EXPECT_FALSE(looksEditable);
    EXPECT_EQ(bullets, QString(stored.Password.size(), QChar(0x25CF)));
}

// Cancel and Escape change nothing, whatever was changed in the dialog.
TEST(MailDialog, CancelAndEscapeChangeNothing)
{
    const std::pair<const char*, std::function<void(QWidget*)>> ways[] = {
        {"Cancel", [](QWidget* d) { Child<QPushButton>(d, "Cancel")->click(); }},
        {"Escape", [](QWidget* d) { PressKey(Child(d, "edServer"), Qt::Key_Escape); }},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.first);
        const TShown r = ShowOn(Full(), mmError, [&way](QWidget* d) {
            TypeInto(Child(d, "edServer"), "changed.example.org");
            Child<QRadioButton>(d, "rbNever")->click();
            Child<QRadioButton>(d, "rbSSL")->click();
            way.second(d);
        });
        EXPECT_FALSE(r.ok);
        EXPECT_TRUE(r.data == Full());
        EXPECT_EQ(r.mode, mmError);
    }
}

// A failed check tells the problem, takes the user to its field and keeps
// the dialog open.
TEST(MailDialog, FailedCheckKeepsTheDialogOpen)
{
    struct Case {
        const char* field;
        std::function<void(QWidget*)> spoil;
        const char* message;
    };
    const Case cases[] = {
        {"edServer", [](QWidget* d) { Child<QComboBox>(d, "edServer")->setCurrentText(""); },
         "Please specify an SMTP server!"},
        {"edUsername", [](QWidget* d) { Child<QComboBox>(d, "edUsername")->setCurrentText(""); },
         "Please specify a user name!"},
        {"edReply",
         [](QWidget* d) {
             Child<QComboBox>(d, "edSender")->setCurrentText("Backups");
             Child<QComboBox>(d, "edReply")->setCurrentText("");
         },
         "Please specify a valid reply address!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field);
        QString message, focus;
        bool open = false;
        const TShown r = ShowOn(Full(), mmError, [&](QWidget* d) {
            c.spoil(d);
            TakeMessage(&message);
            Child<QPushButton>(d, "OK")->click();
            open = d->isVisible();
            QWidget* f = d->focusWidget();
            if (f && qobject_cast<QComboBox*>(f->parentWidget())) f = f->parentWidget();
            focus = f ? f->objectName() : QString();
            Child<QPushButton>(d, "Cancel")->click();
        });
        EXPECT_FALSE(r.ok);
        EXPECT_TRUE(open);
        EXPECT_EQ(message, QString::fromUtf8(c.message));
        EXPECT_EQ(focus, c.field);
    }
}

// The address history of the sender and reply boxes comes from the program
// settings, can be pruned from the boxes' popup, and takes the confirmed
// sender and reply address at its top.
TEST(MailDialog, AddressHistory)
{
    QTemporaryDir dir;
    const QString iniName = dir.filePath(QStringLiteral("settings.ini"));
    {
        TMemIniFile ini(iniName);
        WriteMailAddresses(ini, {"old@example.org", "gone@example.org", "reply@example.org"});
        ini.UpdateFile();
    }
    QStringList offered, afterEdit;
    WhenShown(QStringLiteral("MailDialog"), [&](QWidget* d) {
        auto* sender = Child<QComboBox>(d, "edSender");
        for (int i = 0; i < sender->count(); ++i) offered << sender->itemText(i);
        RemoveFromHistory(sender, 1);
        auto* reply = Child<QComboBox>(d, "edReply");
        for (int i = 0; i < reply->count(); ++i) afterEdit << reply->itemText(i);
        Child<QPushButton>(d, "OK")->click();
    });
    TMailData data = Full();
    TMailMode mode = mmError;
    ASSERT_TRUE(ShowMailDialog(nullptr, QString(), data, mode, iniName));
    EXPECT_EQ(offered, (QStringList{"old@example.org", "gone@example.org", "reply@example.org"}));
    EXPECT_EQ(afterEdit, (QStringList{"old@example.org", "reply@example.org"}));
    EXPECT_EQ(ReadMailAddresses(TMemIniFile(iniName)),
              (QStringList{"Backup Büro", "reply@example.org", "old@example.org"}));
}

}  // namespace
}  // namespace corvasta::testing
