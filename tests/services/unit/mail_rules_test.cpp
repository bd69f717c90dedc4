// The rules of the mail settings dialog, without the window: which field a
// failed check names, the port that goes with a security mode, when the zip
// option means something, the recipient list as the dialog shows it, and
// the address history.
#include "services/mail_settings.h"
#include "services/smtp_client.h"

#include <gtest/gtest.h>

namespace corvasta {
namespace {

TEST(MailRules, CheckNamesTheFieldToGoTo)
{
    TMailData ok;
    ok.SMTP = "smtp.example.org";
    ok.Username = "me";
    ok.Recipients = "a@example.org";
    ok.Sender = "me@example.org";
    struct Case {
        std::function<void(TMailData&)> edit;
        TMailField field;
    };
    const Case cases[] = {
        {[](TMailData&) {}, mfNone},
        {[](TMailData& d) { d.SMTP = "  "; }, mfServer},
        {[](TMailData& d) { d.Username.clear(); d.Password = "pw"; d.Recipients.clear(); }, mfUsername},
        // A relay without a login.
        {[](TMailData& d) { d.Username.clear(); }, mfNone},
        // A "#" without an address and switched-off entries are no recipient.
        {[](TMailData& d) { d.Recipients = "#,*b@example.org"; }, mfRecipients},
        {[](TMailData& d) { d.Sender = "Backups"; }, mfReply},
        {[](TMailData& d) { d.Sender = "Backups"; d.ReplyTo = "r@example.org"; }, mfNone},
        {[](TMailData& d) { d.Password = QString(9000, 'p'); }, mfPassword},
    };
    for (const Case& c : cases) {
        TMailData d = ok;
        c.edit(d);
        QString message;
        EXPECT_EQ(FirstMailProblem(d, message), c.field);
        EXPECT_EQ(message.isEmpty(), c.field == mfNone);
        EXPECT_EQ(CheckSettings(d), message);
    }
}

TEST(MailRules, PortPresetAndZipOption)
{
    const std::pair<TSecTransfer, int> ports[] = {{stNone, 25}, {stExplicit, 25}, {stRequired, 25}, {stImplicit, 465}};
    for (const auto& p : ports) EXPECT_EQ(SecureModePort(p.first), p.second) << int(p.first);
    const std::pair<TMailMode, bool> zip[] = {{mmNone, false}, {mmAlways, true}, {mmError, true}};
    for (const auto& z : zip) EXPECT_EQ(LogZipEnabled(z.first), z.second) << int(z.first);
}

TEST(MailRules, RecipientListAsShownAndStored)
{
    struct Case {
        const char* stored;
        QList<TMailRecipient> shown;
        const char* confirmed;  // the list the dialog gives back unchanged
    };
    const Case cases[] = {
        {"", {}, ""},
        {"a@x.org,#b@x.org", {{"a@x.org", false}, {"b@x.org", true}}, "a@x.org,#b@x.org"},
        // Switched-off and empty entries are dropped when the list is shown.
        {"*off@x.org,,a@x.org,#,", {{"a@x.org", false}}, "a@x.org"},
        {"#only@x.org", {{"only@x.org", true}}, "#only@x.org"},
    };
    for (const Case& c : cases) {
        const QList<TMailRecipient> shown = RecipientsFromList(QString::fromUtf8(c.stored));
        EXPECT_EQ(shown, c.shown) << c.stored;
        EXPECT_EQ(RecipientsToList(shown), QString::fromUtf8(c.confirmed)) << c.stored;
    }
}

TEST(MailRules, AddressHistoryNewestFirstWithoutDuplicates)
{
    QStringList a{"one@x.org", "two@x.org"};
    AddMailAddress(a, "TWO@x.org");
    AddMailAddress(a, "");
    EXPECT_EQ(a, (QStringList{"TWO@x.org", "one@x.org"}));
    for (int i = 0; i < 60; ++i) AddMailAddress(a, QStringLiteral("n%1@x.org").arg(i));
    EXPECT_EQ(a.size(), MaxMailAddresses);
    EXPECT_EQ(a.first(), "n59@x.org");

    TMemIniFile ini;
    ini.WriteString("MailTo", "Address60", "stale@x.org");
    WriteMailAddresses(ini, a);
    EXPECT_EQ(ini.ReadString("MailTo", "Address0", ""), "n59@x.org");
    EXPECT_EQ(ini.ReadString("MailTo", "Address60", ""), "");
    EXPECT_EQ(ReadMailAddresses(ini), a);
}

// A choice of several files never takes the list past what the task file
// keeps.
TEST(MailRules, AttachmentsBeyondTheLimitAreRefused)
{
    const QStringList three{"a", "b", "c"};
    const std::pair<int, QStringList> cases[] = {
        {0, three}, {7, three}, {8, {"a", "b"}}, {10, {}}, {12, {}},
    };
    for (const auto& c : cases) EXPECT_EQ(AttachmentsThatFit(c.first, three), c.second) << c.first;
}

TEST(MailRules, BulletsAndSentText)
{
    EXPECT_EQ(PasswordBullets(""), "");
    EXPECT_EQ(PasswordBullets("pässwort"), QString(8, QChar(0x25CF)));
    TSendrix m;
    m.Recipients = "a@x.org,b@x.org";
    EXPECT_EQ(TestMailSentText(m), "Mail notifications were sent to:\r\na@x.org,b@x.org");
}

}  // namespace
}  // namespace corvasta
