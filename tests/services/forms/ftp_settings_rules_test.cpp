// The FTP settings windows' rules without the windows: controls for a
// record and back, the port after a change of the secure mode, the checks
// of OK and the folder steps of the server browser.
#include "services/forms/ftp_settings_rules.h"
#include "support/ftp_params_fixture.h"

#include <gtest/gtest.h>

using namespace corvasta;

namespace {

// Every stored field off its default, the server's fingerprint too (the
// rules carry it though no control shows it).
TFtpParams EveryFieldSet()
{
    TFtpParams p = corvasta::testing::FtpParamsAllSet();
    // Differs from the empty default, so a fingerprint that gets lost on the way can be told from
    // one carried over.
    p.Fingerprint = QString(64, QLatin1Char('a'));
    return p;
}

TEST(FtpSettingsRules, ValuesShownAndTakenBackUnchangedGiveTheSameRecord)
{
    // The two extremes: a full record shows a field that gets dropped, a default one shows a field
    // that gets filled in unasked.
    for (const TFtpParams& p : {EveryFieldSet(), TFtpParams()}) {
        const TFtpDialogValues v = FtpValuesFromParams(p, true);
        EXPECT_TRUE(FtpParamsFromValues(v, p, true) == p);
    }
}

TEST(FtpSettingsRules, StoredValuesTheControlsCannotShowSurviveAnUnchangedOk)
{
    // 5:30 ahead of UTC, a time-out between whole seconds, a keep-alive
    // other than 1, a port beyond what the secure mode would set.
    TFtpParams p = EveryFieldSet();
    p.TimeOffset = 330;
    p.ConnTimeout = 1500;
    p.ResponseTimeOut = 999999;
    p.KeepAlive = 7;
    // 330 minutes show as 5 hours, 1500 ms as 1 second and 999999 ms as the control's maximum.
    // Converted straight back, 5 hours would be 300 minutes and 1 second 1000 ms, so the exact
    // values have to come from p, the record passed along, as long as a control still shows what p
    // gave it.
    const TFtpDialogValues v = FtpValuesFromParams(p, true);
    EXPECT_EQ(v.OffsetHours, 5);
    EXPECT_EQ(v.ConnTimeoutSec, 1);
    EXPECT_EQ(v.RespTimeoutSec, kFtpTimeoutSecMax);
    EXPECT_TRUE(FtpParamsFromValues(v, p, true) == p);

    // A changed control stores what it shows.
    TFtpDialogValues changed = v;
    // Now the control wins over the stored value: 6 hours become 360 minutes and 2 seconds become
    // 2000 ms, with nothing left of the odd 30 minutes or 500 ms.
    changed.OffsetHours = 6;
    changed.ConnTimeoutSec = 2;
    changed.RespTimeoutSec = 45;
    changed.KeepAlive = false;
    const TFtpParams r = FtpParamsFromValues(changed, p, true);
    EXPECT_EQ(r.TimeOffset, 360);
    EXPECT_EQ(r.ConnTimeout, 2000);
    EXPECT_EQ(r.ResponseTimeOut, 45000);
    EXPECT_EQ(r.KeepAlive, 0);
}

TEST(FtpSettingsRules, WhatOkMakesOfTheControls)
{
    const TFtpParams p = EveryFieldSet();
    struct Case {
        const char* what;
        std::function<void(TFtpDialogValues&)> change;
        std::function<bool(const TFtpParams&)> expect;
    };
    const Case cases[] = {
        {"port 0 is the standard port", [](TFtpDialogValues& v) { v.Port = 0; },
         [](const TFtpParams& r) { return r.Port == 21; }},
        {"backslashes of the folder become slashes", [](TFtpDialogValues& v) { v.Dir = QStringLiteral("a\\b\\c"); },
         [](const TFtpParams& r) { return r.Directory == QLatin1String("a/b/c"); }},
        {"lower case", [](TFtpDialogValues& v) { v.Upper = false; v.Lower = true; },
         [](const TFtpParams& r) { return r.CaseMode == TTextChange::tcLower; }},
        {"no case change", [](TFtpDialogValues& v) { v.Upper = false; },
         [](const TFtpParams& r) { return r.CaseMode == TTextChange::tcNone; }},
        {"proxy off keeps its fields", [](TFtpDialogValues& v) { v.UseProxy = false; },
         [](const TFtpParams& r) {
             // Only the mode changes; server, port and user name stay stored, so switching the
             // proxy on again finds them.
             return r.Proxy.Mode == fpcmNone && r.Proxy.Server == QLatin1String("proxy.lan") && r.Proxy.Port == 8021 &&
                    r.Proxy.Username == QLatin1String("fw");
         }},
        {"offset hours are minutes", [](TFtpDialogValues& v) { v.OffsetHours = -12; },
         [](const TFtpParams& r) { return r.TimeOffset == -720; }},
    };
    for (const Case& c : cases) {
        // Fresh values for each case, so that one case's change does not carry over into the next.
        TFtpDialogValues v = FtpValuesFromParams(p, true);
        c.change(v);
        EXPECT_TRUE(c.expect(FtpParamsFromValues(v, p, true))) << c.what;
    }
    // Only a backup task changes the case of names.
    const TFtpDialogValues v = FtpValuesFromParams(p, false);
    EXPECT_FALSE(v.Upper || v.Lower);
    TFtpDialogValues typed = v;
    // The rule holds on the way back too: even a ticked Upper is dropped when the last argument is
    // false.
    typed.Upper = true;
    EXPECT_EQ(FtpParamsFromValues(typed, p, false).CaseMode, TTextChange::tcNone);
}

TEST(FtpSettingsRules, PortFollowsARealChangeOfTheSecureMode)
{
    struct Case {
        int from, to, port, expected;
    };
    // The port depends on both modes, not just on the new one: 2121 stays when going from 0 to 1
    // but becomes 21 when going from 2 to 0. 990 survives a step from 1 to 2, and with the mode
    // unchanged 4990 is left alone.
    for (const Case& c : {Case{0, 3, 21, 990}, Case{3, 0, 990, 21}, Case{0, 1, 2121, 2121}, Case{1, 2, 990, 990},
                          Case{3, 3, 4990, 4990}, Case{2, 0, 2121, 21}})
        EXPECT_EQ(PortAfterSecureChange(c.from, c.to, c.port), c.expected) << c.from << "->" << c.to;
}

TEST(FtpSettingsRules, ChecksOfOkAndOfTheProxyPort)
{
    TFtpDialogValues v;
    // Starts at a value the check does not give here, so the 1 below must have been set by the
    // call. Server and user name are both empty at first, and the server is reported before the
    // user name.
    int field = -1;
    EXPECT_EQ(FtpDialogCheck(v, &field), QStringLiteral("Please specify an FTP server!"));
    EXPECT_EQ(field, 1);
    v.Server = QStringLiteral("host");
    // Spaces alone count as no user name.
    v.Username = QStringLiteral("  ");
    EXPECT_EQ(FtpDialogCheck(v, &field), QStringLiteral("Please specify a user name!"));
    EXPECT_EQ(field, 2);
    v.Username = QStringLiteral("anna");
    EXPECT_TRUE(FtpDialogCheck(v, &field).isEmpty());

    for (const char* good : {"0", "21", "65535", " 8021 "}) EXPECT_TRUE(FtpProxyPortError(QString::fromLatin1(good)).isEmpty()) << good;
    // The whole text has to be a number in range: "21a" is refused, not read as 21. The message
    // quotes the text as typed, so an empty one gives "Invalid port number ()".
    for (const char* bad : {"70000", "-1", "", "abc", "21a"})
        EXPECT_EQ(FtpProxyPortError(QString::fromLatin1(bad)),
                  QStringLiteral("Invalid port number (%1)").arg(QString::fromLatin1(bad)))
            << bad;

    TFtpProxyParams proxy{QStringLiteral("px"), QString(), QString(), 3128, fpcmSite};
    EXPECT_EQ(FtpProxyText(true, proxy), QStringLiteral("px:3128"));
    EXPECT_TRUE(FtpProxyText(false, proxy).isEmpty());
    // Without a server there is nothing to show, even with the proxy switched on.
    proxy.Server.clear();
    EXPECT_TRUE(FtpProxyText(true, proxy).isEmpty());
}

TEST(FtpSettingsRules, FolderStepsOfTheServerBrowser)
{
    struct Case {
        const char *root, *up;
    };
    // Going up stops at "/", which is its own parent. A slash at the end does not count as a
    // level, so "/a/b/" gives "/a" just as "/a/b" does, and an empty path is taken as the top.
    for (const Case& c : {Case{"/", "/"}, Case{"/a", "/"}, Case{"/a/b", "/a"}, Case{"/a/b/", "/a"}, Case{"", "/"}})
        EXPECT_EQ(FtpParentFolder(QString::fromLatin1(c.root)), QString::fromLatin1(c.up)) << c.root;
    EXPECT_EQ(FtpChosenFolder(QStringLiteral("/home/anna"), QStringLiteral("x/y")), QStringLiteral("/home/anna/x/y"));
    // The top already ends in a slash, so joining must not add a second one and give "//x".
    EXPECT_EQ(FtpChosenFolder(QStringLiteral("/"), QStringLiteral("x")), QStringLiteral("/x"));
    // With no subfolder selected the base folder itself is the choice.
    EXPECT_EQ(FtpChosenFolder(QStringLiteral("/base"), QString()), QStringLiteral("/base"));

    // The browser connects once, with the settings typed so far.
    TFtpParams shown = EveryFieldSet();
    TFtpDialogValues v = FtpValuesFromParams(shown, true);
    // Only the controls get the new host while shown keeps the old one, so the checks below tell
    // the two sources apart: the host comes from what was typed, the fingerprint, which no control
    // shows, from the record.
    v.Server = QStringLiteral("other.host");
    const TFtpParams b = FtpBrowseParams(v, shown);
    EXPECT_EQ(b.ConnAttempts, 1);
    EXPECT_EQ(b.Host, QStringLiteral("other.host"));
    EXPECT_EQ(b.Fingerprint, shown.Fingerprint);
}

}  // namespace
