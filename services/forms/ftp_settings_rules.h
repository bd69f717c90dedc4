#pragma once
// What the FTP settings windows show and what they make of it, without the
// windows: the values of the controls for a TFtpParams record, the record
// those values give back, and the rules between the controls (port after a
// change of the secure mode, the checks of OK, the proxy line, the folder
// walk of the server folder browser).
#include "services/connection_params.h"

#include <QString>

namespace corvasta {

// One member per control of the settings window, in the units it shows.
struct TFtpDialogValues {
    QString Server, Username, Dir, Password, InvalidChars;
    int Port = 21;
    int SecureIndex = 0;  // "None", "If available (explicit)", "Require (explicit)", "Always (implicit)"
    bool Passive = true, Utf8 = false, IPv6 = false;
    bool UseHost = false, Opts = false, Exts = false;
    bool UseOffset = false;
    int OffsetHours = 0;  // -12 .. 12
    bool Log = false;
    int ConnTimeoutSec = 60;  // 1 .. 600
    int ConnAttempts = 1;     // 1 .. 10
    int RespTimeoutSec = 60;  // 1 .. 600
    bool KeepAlive = false;
    bool Lower = false, Upper = false, Quotes = false;
    bool UseProxy = false;
    TFtpProxyParams Proxy;  // kept whole while the proxy is switched off

    friend bool operator==(const TFtpDialogValues&, const TFtpDialogValues&) = default;
};

// Limits of the number fields.
inline constexpr int kFtpOffsetHoursMax = 12;
inline constexpr int kFtpTimeoutSecMax = 600;
inline constexpr int kFtpAttemptsMax = 10;

TFtpDialogValues FtpValuesFromParams(const TFtpParams& par, bool backup);

// The record the values give, starting from the record that was shown. A
// field whose control still shows what it showed for that record keeps its
// stored value: a time offset of 330 minutes, shown as 5 hours, or a
// time-out of 1500 ms, shown as 1 s, is not cut down by a mere OK. Only a
// backup task has a case change; the others always get none. A proxy
// switched off is stored as none with its server, port and user kept.
TFtpParams FtpParamsFromValues(const TFtpDialogValues& values, const TFtpParams& shown, bool backup);

// The port after the secure mode changed from oldIndex to newIndex: none
// goes to 21, implicit TLS to 990, the explicit modes keep the port.
int PortAfterSecureChange(int oldIndex, int newIndex, int port);
// The port field takes 0 as the standard port.
inline int NormalisedPort(int port) { return port == 0 ? 21 : port; }

// Why OK is refused ("Please specify an FTP server!", "Please specify a
// user name!"); empty when it may close. Field tells which control is
// wrong: 1 server, 2 user name.
QString FtpDialogCheck(const TFtpDialogValues& values, int* field = nullptr);

// The proxy line of the settings window: "server:port" while the proxy is
// on and has a server, else empty.
QString FtpProxyText(bool useProxy, const TFtpProxyParams& proxy);

// The proxy window's port text: empty when it is a port (0 .. 65535), else
// "Invalid port number (<text>)".
QString FtpProxyPortError(const QString& text);

// The record of the server folder browser: the settings window's values
// for the record shown, with one connection attempt.
TFtpParams FtpBrowseParams(const TFtpDialogValues& values, const TFtpParams& shown);

// The folder one level above Root ("/" at the top).
QString FtpParentFolder(const QString& root);
// The folder chosen in the browser: Root and the subfolder path below it.
QString FtpChosenFolder(const QString& root, const QString& subPath);

}  // namespace corvasta
