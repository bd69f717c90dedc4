/*
 * Checks how FTP and mail settings and their passwords pass between plain records and INI sections
 * held in memory. Round-trip tests write a record, look at the raw keys and read the section into
 * a second record, so both the stored form and the result are pinned. Others start from
 * hand-written sections to cover old and missing keys. The URL builder and the memo that reuses
 * stored password texts are tested without a section.
 */
#include "services/connection_params.h"

#include "foundation/qstring_print.h"

#include <gtest/gtest.h>

using namespace corvasta;

namespace {

TEST(ConnectionParams, FtpTimeOffsetPacking)
{
    const struct {
        int offset;
        bool use;
        int stored;
    } cases[] = {{60, true, 4876}, {-120, false, 600}, {0, false, 720}, {-720, true, 4096}};
    // The key packs both values into one number: the offset plus 720, with 4096 added when it is
    // in use. So 60 in use gives 60 + 720 + 4096 = 4876. An offset of -720 leaves nothing but the
    // 4096, so reading has to split that off before it subtracts 720.
    for (const auto& c : cases) {
        TFtpParams p;
        p.TimeOffset = c.offset;
        p.UseTimeOffset = c.use;
        TMemIniFile ini;
        WriteFtpParams(ini, "Ftp", p);
        EXPECT_EQ(ini.ReadInteger("Ftp", "TimeOffset", 0), c.stored);
        TFtpParams back;
        ReadFtpParams(ini, "Ftp", back);
        EXPECT_EQ(back.TimeOffset, c.offset);
        EXPECT_EQ(back.UseTimeOffset, c.use);
    }
    TMemIniFile ini;
    // 780 lacks the 4096, so it reads as 780 - 720 = 60 and not in use.
    ini.WriteInteger("Ftp", "TimeOffset", 780);
    TFtpParams p;
    ReadFtpParams(ini, "Ftp", p);
    EXPECT_EQ(p.TimeOffset, 60);
    EXPECT_FALSE(p.UseTimeOffset);
}

TEST(ConnectionParams, FtpSectionRoundTripAndDefaults)
{
    TFtpParams p;
    p.Caption = QStringLiteral("not stored");
    p.Fingerprint = QStringLiteral("AA:BB");
    p.Host = QStringLiteral("ftp.example.org");
    p.Password = QStringLiteral("pa ss");
    p.InvalidChars = QStringLiteral("# \"");
    p.CaseMode = TTextChange::tcUpper;
    p.Proxy.Password = QStringLiteral("proxy");
    p.Proxy.Mode = fpcmTransparent;
    TMemIniFile ini;
    WriteFtpParams(ini, "Ftp", p);
    // The three characters are wrapped in quotes and the inner quote is doubled, which makes six
    // stored characters.
    EXPECT_EQ(ini.ReadString("Ftp", "ReplChar", ""), QStringLiteral("\"# \"\"\""));
    EXPECT_NE(ini.ReadString("Ftp", "Password", ""), p.Password);
    EXPECT_FALSE(ini.ValueExists("Ftp", "Caption"));
    EXPECT_EQ(ini.ReadString("Ftp", "Fingerprint", ""), p.Fingerprint);
    TFtpParams back;
    ReadFtpParams(ini, "Ftp", back);
    // Caption is not in the section, so it is copied over to let the comparison cover the
    // remaining fields.
    back.Caption = p.Caption;
    EXPECT_EQ(back, p);
    // Without a pin the key stays out, so the section is what older
    // versions wrote and read; and such a section reads without a pin.
    back.Fingerprint.clear();
    TMemIniFile unpinned;
    WriteFtpParams(unpinned, "Ftp", back);
    EXPECT_FALSE(unpinned.ValueExists("Ftp", "Fingerprint"));
    TFtpParams older;
    // A value is set first so that the empty result proves the read clears the field when the key
    // is missing.
    older.Fingerprint = QStringLiteral("AA:BB");
    ReadFtpParams(unpinned, "Ftp", older);
    EXPECT_EQ(older.Fingerprint, QString());
    // Saved again, the quoting does not pile up.
    TMemIniFile again;
    WriteFtpParams(again, "Ftp", back);
    EXPECT_EQ(again.ReadString("Ftp", "ReplChar", ""), ini.ReadString("Ftp", "ReplChar", ""));

    // A file without the section gives the section's defaults.
    TFtpParams empty;
    ReadFtpParams(TMemIniFile(), "Ftp", empty);
    EXPECT_EQ(empty.Port, 21);
    EXPECT_EQ(empty.CaseMode, TTextChange::tcNone);
    EXPECT_TRUE(empty.Passive);
    EXPECT_EQ(empty.Proxy.Port, 2121);
    EXPECT_EQ(empty.ConnTimeout, 60000);
}

// A section without the key keeps names as they are; one with it is read
// as it was written, whatever the record held before.
TEST(ConnectionParams, FtpCaseModeKey)
{
    const struct {
        const char* stored;  // nullptr: no key
        TTextChange mode;
    } cases[] = {{nullptr, TTextChange::tcNone},
                 {"0", TTextChange::tcNone},
                 {"1", TTextChange::tcLower},
                 {"2", TTextChange::tcUpper}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored ? c.stored : "missing");
        TMemIniFile ini;
        ini.WriteString("Ftp", "Host", "ftp.example.org");
        if (c.stored) ini.WriteString("Ftp", "ChangeNames", c.stored);
        TFtpParams p;
        p.CaseMode = TTextChange::tcUpper;
        ReadFtpParams(ini, "Ftp", p);
        EXPECT_EQ(p.CaseMode, c.mode);
    }
}

TEST(ConnectionParams, FtpUrl)
{
    TFtpParams p;
    EXPECT_EQ(GetFtpUrl(p), QString());
    p.Host = QStringLiteral("fe80::1");
    p.UseIPv6 = true;
    p.SecureMode = 3;
    p.Port = 990;
    p.Directory = QStringLiteral("backup");
    // The brackets keep the colons of the IPv6 address apart from the one before the port.
    EXPECT_EQ(GetFtpUrl(p), QStringLiteral("ftps://[fe80::1]:990/backup"));
    p.UseIPv6 = false;
    p.SecureMode = 0;
    p.Host = QStringLiteral("host");
    p.Port = 21;
    p.Directory.clear();
    // The port is written out even at 21, and an empty directory still leaves the closing slash.
    EXPECT_EQ(GetFtpUrl(p), QStringLiteral("ftp://host:21/"));
}

TEST(ConnectionParams, MailSection)
{
    TMemIniFile old;
    old.WriteString("Mail", "SMTP", "smtp.example.org");
    old.WriteString("Mail", "SendLog", "1");
    old.WriteString("Mail", "Attachment0", "/a");
    old.WriteString("Mail", "Attachment3", "\"/b c\"");
    TMailData d;
    // Attachment numbers may have gaps: 0 and 3 are both found and joined with a comma, the one
    // with a blank keeping its quotes.
    ReadMailData(old, "Mail", d);
    EXPECT_EQ(d.LogMode, mmAlways);
    EXPECT_TRUE(d.AsZip);  // missing reads as zip
    EXPECT_EQ(d.Port, 25);
    EXPECT_EQ(d.Attachments, QStringLiteral("/a,\"/b c\""));

    d.Password = QStringLiteral("secret");
    TMemIniFile ini;
    // The write has to drop leftover numbers: the two attachments go out as 0 and 1, and a
    // surviving 7 could come back as a third.
    ini.WriteString("Mail", "Attachment7", "stale");
    WriteMailData(ini, "Mail", d);
    EXPECT_FALSE(ini.ValueExists("Mail", "SendLog"));
    EXPECT_FALSE(ini.ValueExists("Mail", "Attachment7"));
    EXPECT_EQ(ini.ReadString("Mail", "AttachLog", ""), QStringLiteral("1"));
    EXPECT_EQ(ini.ReadString("Mail", "Attachment1", ""), QStringLiteral("\"/b c\""));
    TMailData back;
    ReadMailData(ini, "Mail", back);
    EXPECT_EQ(back, d);
}

TEST(ConnectionParams, SecretMemoKeepsUnchangedStoredTexts)
{
    TSecretMemo memo;
    const QString stored = TSecretMemo().ProtectPassword(QStringLiteral("pw"));
    EXPECT_NE(stored, TSecretMemo().ProtectPassword(QStringLiteral("pw")));  // padded at random
    // Revealing a text makes the memo remember it with its password, so protecting the same
    // password returns the stored text although the padding is random.
    EXPECT_EQ(memo.RevealPassword(stored), QStringLiteral("pw"));
    EXPECT_EQ(memo.ProtectPassword(QStringLiteral("pw")), stored);
    const QString other = memo.ProtectPassword(QStringLiteral("new"));
    EXPECT_NE(other, stored);
    EXPECT_EQ(TSecretMemo().RevealPassword(other), QStringLiteral("new"));
    EXPECT_EQ(memo.ProtectPassword(QString()), QString());
    EXPECT_EQ(memo.RevealPassword(QStringLiteral("damaged!")), QString());
}

}  // namespace
