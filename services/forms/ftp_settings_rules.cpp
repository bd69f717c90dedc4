/*
 * Converts between a stored FTP record and the values its settings window shows, and holds the
 * checks and small rules between the controls. FtpValuesFromParams scales and clamps the stored
 * numbers for display. FtpParamsFromValues goes the other way and runs the first conversion again
 * on the record that was shown, to find out which controls were changed. The functions keep no
 * state, so the caller has to hold on to the shown record and pass it back in.
 */
#include "services/forms/ftp_settings_rules.h"

#include "foundation/safe_format.h"
#include "foundation/string_utils.h"
#include "foundation/system_errors.h"
#include "platform/translation.h"

#include <algorithm>

namespace corvasta {

namespace {

int Clamp(int v, int lo, int hi) { return std::clamp(v, lo, hi); }

// Stores the converted value only if the control shows something else than at the start. Comparing
// with the stored field itself would not do, because the display may already be rounded or
// clamped.
template <class T, class U>
void Take(T& field, const U& now, const U& before, const T& made)
{
    if (!(now == before)) field = made;
}

}  // namespace

TFtpDialogValues FtpValuesFromParams(const TFtpParams& par, bool backup)
{
    TFtpDialogValues v;
    v.Server = par.Host;
    v.Username = par.Username;
    v.Dir = par.Directory;
    v.Password = par.Password;
    v.InvalidChars = par.InvalidChars;
    // 0 becomes 21 before the clamp; clamped first, it would be shown as port 1.
    v.Port = Clamp(NormalisedPort(par.Port), 1, 65535);
    v.SecureIndex = Clamp(par.SecureMode, 0, 3);
    v.Passive = par.Passive;
    v.Utf8 = par.ForceUtf8;
    v.IPv6 = par.UseIPv6;
    v.UseHost = par.UseHost;
    v.Opts = par.UseOpts;
    v.Exts = par.UseExts;
    v.UseOffset = par.UseTimeOffset;
    // Integer division cuts toward zero: -90 minutes are shown as -1 hour, 30 minutes as 0.
    v.OffsetHours = Clamp(par.TimeOffset / 60, -kFtpOffsetHoursMax, kFtpOffsetHoursMax);
    v.Log = par.WriteLog;
    v.ConnTimeoutSec = Clamp(par.ConnTimeout / 1000, 1, kFtpTimeoutSecMax);
    v.ConnAttempts = Clamp(par.ConnAttempts, 1, kFtpAttemptsMax);
    v.RespTimeoutSec = Clamp(par.ResponseTimeOut / 1000, 1, kFtpTimeoutSecMax);
    v.KeepAlive = par.KeepAlive > 0;
    v.Upper = backup && par.CaseMode == TTextChange::tcUpper;
    v.Lower = backup && par.CaseMode == TTextChange::tcLower;
    v.Quotes = par.Quotes;
    v.UseProxy = par.Proxy.Mode != fpcmNone;
    v.Proxy = par.Proxy;
    return v;
}

TFtpParams FtpParamsFromValues(const TFtpDialogValues& values, const TFtpParams& shown, bool backup)
{
    const TFtpDialogValues before = FtpValuesFromParams(shown, backup);
    TFtpParams par = shown;
    par.Host = values.Server.trimmed();
    par.Username = values.Username.trimmed();
    par.Directory = BackslashesToSlashes(values.Dir.trimmed());
    par.Password = values.Password;
    par.InvalidChars = values.InvalidChars;
    Take(par.Port, values.Port, before.Port, NormalisedPort(values.Port));
    Take(par.SecureMode, values.SecureIndex, before.SecureIndex, values.SecureIndex);
    par.Passive = values.Passive;
    par.ForceUtf8 = values.Utf8;
    par.UseIPv6 = values.IPv6;
    par.UseHost = values.UseHost;
    par.UseOpts = values.Opts;
    par.UseExts = values.Exts;
    par.UseTimeOffset = values.UseOffset;
    Take(par.TimeOffset, values.OffsetHours, before.OffsetHours, values.OffsetHours * 60);
    par.WriteLog = values.Log;
    Take(par.ConnTimeout, values.ConnTimeoutSec, before.ConnTimeoutSec, values.ConnTimeoutSec * 1000);
    Take(par.ConnAttempts, values.ConnAttempts, before.ConnAttempts, values.ConnAttempts);
    Take(par.ResponseTimeOut, values.RespTimeoutSec, before.RespTimeoutSec, values.RespTimeoutSec * 1000);
    // The check box knows only on and off. A stored 30 is shown as on and stays 30 while the box
    // is left alone; switching it on anew stores 1.
    Take(par.KeepAlive, values.KeepAlive, before.KeepAlive, values.KeepAlive ? 1 : 0);
    if (!backup) par.CaseMode = TTextChange::tcNone;
    else if (values.Upper) par.CaseMode = TTextChange::tcUpper;
    else if (values.Lower) par.CaseMode = TTextChange::tcLower;
    else par.CaseMode = TTextChange::tcNone;
    par.Quotes = values.Quotes;
    par.Proxy = values.Proxy;
    if (!values.UseProxy) par.Proxy.Mode = fpcmNone;
    return par;
}

// Only a real change sets a preset, so a port of the user's own survives a repeated choice: from 0
// to 0 port 2121 stays, from 1 to 0 it becomes 21, from 0 to 3 it becomes 990.
int PortAfterSecureChange(int oldIndex, int newIndex, int port)
{
    if (oldIndex == newIndex) return port;
    if (newIndex == 0) return 21;
    if (newIndex == 3) return 990;
    return port;
}

QString FtpDialogCheck(const TFtpDialogValues& values, int* field)
{
    if (field) *field = 0;
    if (values.Server.trimmed().isEmpty()) {
        if (field) *field = 1;
        return Tr("Please specify an FTP server!");
    }
    if (values.Username.trimmed().isEmpty()) {
        if (field) *field = 2;
        return Tr("Please specify a user name!");
    }
    return QString();
}

QString FtpProxyText(bool useProxy, const TFtpProxyParams& proxy)
{
    if (!useProxy || proxy.Server.isEmpty()) return QString();
    return proxy.Server + QLatin1Char(':') + QString::number(proxy.Port);
}

QString FtpProxyPortError(const QString& text)
{
    bool ok = false;
    const int port = text.trimmed().toInt(&ok);
    // Empty text, text such as "21a" and numbers too large for an int all leave ok false.
    if (ok && port >= 0 && port <= 65535) return QString();
    return SafeFormat(Tr("Invalid port number (%s)"), text);
}

TFtpParams FtpBrowseParams(const TFtpDialogValues& values, const TFtpParams& shown)
{
    TFtpParams par = FtpParamsFromValues(values, shown, false);
    par.ConnAttempts = 1;
    return par;
}

// The FTP client's path helpers live in the network library, which the
// windows do not link; these two need nothing but "/".
QString FtpParentFolder(const QString& root)
{
    // Trailing slashes go first, or the last one would be taken for the separator: "/a/b/" becomes
    // "/a/b" and then "/a". For "/a" the part before the slash is empty, and for "/" no slash is
    // left at all; both end as "/".
    QString dir = root;
    while (dir.endsWith(QLatin1Char('/'))) dir.chop(1);
    const QString up = dir.left(std::max<qsizetype>(dir.lastIndexOf(QLatin1Char('/')), 0));
    return up.isEmpty() ? QStringLiteral("/") : up;
}

QString FtpChosenFolder(const QString& root, const QString& subPath)
{
    // The separator is added only where it is missing: "/" and "a" give "/a", "/data" and "a" give
    // "/data/a".
    if (subPath.isEmpty()) return root;
    return (root.endsWith(QLatin1Char('/')) ? root : root + QLatin1Char('/')) + subPath;
}

}  // namespace corvasta
