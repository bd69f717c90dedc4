// The pieces of the mail report that need no server: the subject's
// placeholders and the checks of an account.
#include "foundation/date_format.h"
#include "services/mail_settings.h"
#include "tools/mail_report.h"

#include <gtest/gtest.h>

namespace corvasta {
namespace {

// Checks two parts of the mail report that work on plain values. ExpandMailSubject fills a subject
// pattern, and CheckSettings returns an empty string for a usable account or else a message. Both
// tests run through tables; the second breaks a fresh copy of one good account per case.
TEST(MailSubject, PlaceholdersAreReplacedWithoutRegardToCase)
{
    const TDateTime start = EncodeDateTime(2026, 3, 4, 22, 58, 30, 0);
    // The run lasts 3723 seconds, shown as 1:02:03. From 22:58:30 it ends at 00:00:33 on 5 March,
    // so %end% shows the next date, without seconds.
    const TDateTime end = start + (3600 + 2 * 60 + 3) / 86400.0;
    struct Case {
        const char* pattern;
        const char* expected;
    };
    const Case cases[] = {
        {"%taskname% %status% %duration%", "daily OK 1:02:03"},
        {"%TASKNAME% on %ComputerName% (%computer%) by %username%", "daily on host1 (host1) by anna"},
        {"%start% - %end%", "2026-03-04 22:58 - 2026-03-05 00:00"},
        {"100% %unknown% %status", "100% %unknown% %status"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ExpandMailSubject(QString::fromUtf8(c.pattern), "daily", "anna", "host1", start, end, "OK"),
                  QString::fromUtf8(c.expected))
            << c.pattern;
}

TEST(MailSettings, FirstProblemWins)
{
    TMailData ok;
    ok.SMTP = "smtp.example.org";
    ok.Username = "me";
    // The starred address does not count as a recipient, as the third case below shows; the one
    // with # does.
    ok.Recipients = "*off@example.org,#a@example.org";
    ok.Sender = "Backups";
    ok.ReplyTo = "me@example.org";
    EXPECT_EQ(CheckSettings(ok), QString());

    struct Case {
        std::function<void(TMailData&)> edit;
        const char* message;
    };
    // The first case breaks server and user name together and expects the server's message, which
    // pins the order of those checks.
    const Case cases[] = {
        {[](TMailData& d) { d.SMTP = " "; d.Username.clear(); }, "Please specify an SMTP server!"},
        {[](TMailData& d) { d.Username.clear(); d.Password = QStringLiteral("pw"); }, "Please specify a user name!"},
        {[](TMailData& d) { d.Recipients = "*off@example.org,,"; }, "Please specify at least one recipient!"},
        {[](TMailData& d) { d.ReplyTo = "nobody"; }, "Please specify a valid reply address!"},
        // Refused, never cut: a cut password fails the next login silently.
        {[](TMailData& d) { d.Password = QString(9000, 'p'); }, "The password is too long (at most 8191 characters)!"},
    };
    for (const Case& c : cases) {
        TMailData d = ok;
        c.edit(d);
        EXPECT_EQ(CheckSettings(d), QString::fromUtf8(c.message));
    }
}

}  // namespace
}  // namespace corvasta
