#pragma once
// FTP settings with every field the settings window shows off its default,
// in units the controls show exactly: a record shown and taken back must
// come out equal, so each field has a value the window cannot mistake for
// its default.
#include "services/connection_params.h"

namespace corvasta::testing {

inline TFtpParams FtpParamsAllSet()
{
    TFtpParams p;
    p.Host = QStringLiteral("ftp.example.org");
    p.Username = QStringLiteral("anna");
    p.Directory = QStringLiteral("backups/daily");
    p.InvalidChars = QStringLiteral("#%");
    p.Password = QStringLiteral("s3cret");
    p.Port = 2121;
    p.SecureMode = 2;
    p.TimeOffset = -180;
    p.ConnTimeout = 15000;
    p.ConnAttempts = 4;
    p.ResponseTimeOut = 30000;
    p.KeepAlive = 1;
    p.UseTimeOffset = true;
    p.Quotes = true;
    p.Passive = false;
    p.UseHost = true;
    p.WriteLog = true;
    p.ForceUtf8 = true;
    p.UseIPv6 = true;
    p.UseExts = true;
    p.UseOpts = true;
    p.CaseMode = TTextChange::tcUpper;
    p.Proxy = {QStringLiteral("proxy.lan"), QStringLiteral("fw"), QStringLiteral("fwpw"), 8021, fpcmOpen};
    return p;
}

}  // namespace corvasta::testing
