#pragma once
// What the FTP journeys share: the FTP settings window the program shows,
// filled with keys as a person fills it.
#include "e2e/journey_support.h"
#include "services/ftp_test_support.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QRect>

namespace corvasta::testing {

// How the password's window is opened: by the key of "Specify password",
// or by a click of the mouse on the greyed password field.
enum class TPasswordBy { Key, Click };

// Fills the FTP settings window the program shows with keys: the server on
// 127.0.0.1, its user, the folder "backup" and, through "Specify
// password" (or a click on the password field), the password; then OK.
inline void FillFtpSettings(const TXSession& x, const TAccessibleDesktop& desktop, QProcess& program,
                            const PyFtpServer& server, const QString& password, TPasswordBy by = TPasswordBy::Key)
{
    const QString settingsTitle = QStringLiteral("^FTP connection settings$");
    const QString settings = x.WaitForWindow(settingsTitle);
    ASSERT_FALSE(settings.isEmpty()) << program.readAll().toStdString();
    // A label's key moves the focus to its box at once; the window takes
    // keys once its button does.
    ASSERT_TRUE(WaitFor([&] {
        return desktop.TakesKeys(settingsTitle, QStringLiteral("Specify password"), QStringLiteral("push button"));
    })) << program.readAll().toStdString();
    const auto typeInto = [&](const char* label, const char* key, const QString& text) {
        ASSERT_TRUE(x.Keys(settings, {QString::fromLatin1(key), QStringLiteral("ctrl+a")})) << label;
        ASSERT_TRUE(x.Type(settings, text)) << label;
    };
    ASSERT_NO_FATAL_FAILURE(typeInto("FTP server:", "alt+s", QStringLiteral("127.0.0.1")));
    ASSERT_NO_FATAL_FAILURE(typeInto("Port:", "alt+o", QString::number(server.Port())));
    ASSERT_NO_FATAL_FAILURE(typeInto("User name:", "alt+u", server.User()));
    ASSERT_NO_FATAL_FAILURE(typeInto("Remote directory:", "alt+d", QStringLiteral("backup")));

    // The password: typed into the window "Specify password" opens.
    if (by == TPasswordBy::Key) {
        ASSERT_TRUE(x.Keys(settings, {QStringLiteral("alt+w")}));
    } else {
        QRect field;
        ASSERT_TRUE(WaitFor([&] {
            for (const TAccessibleDesktop::TPlaced& p : desktop.Placed(settingsTitle, QStringLiteral("text")))
                if (p.Name == QLatin1String("Password:")) field = p.Place;
            return !field.isNull();
        })) << desktop.Names(settingsTitle).join(QLatin1Char('|')).toStdString();
        ASSERT_EQ(x.Xdo({QStringLiteral("mousemove"), QString::number(field.center().x()),
                         QString::number(field.center().y()), QStringLiteral("click"), QStringLiteral("1")})
                      .ExitCode,
                  0);
    }
    const QString asking = x.WaitForWindow(QStringLiteral("^FTP connection$"));
    ASSERT_FALSE(asking.isEmpty()) << "no window asked for the password " << program.readAll().toStdString();
    ASSERT_TRUE(x.Type(asking, password));
    ASSERT_TRUE(x.Keys(asking, {QStringLiteral("Return")}));
    ASSERT_TRUE(WaitFor([&] { return x.WaitForWindow(QStringLiteral("^FTP connection$"), 100).isEmpty(); }));

    ASSERT_TRUE(WaitFor([&] { return desktop.Press(settingsTitle, QStringLiteral("OK"), QStringLiteral("push button")); }));
    ASSERT_TRUE(WaitFor([&] { return x.WaitForWindow(settingsTitle, 100).isEmpty(); })) << program.readAll().toStdString();
}

}  // namespace corvasta::testing
