#pragma once
// What the keyboard journeys share: the built program started on the test's
// X display, a folder picked in its folder browser by typing it, and keys
// pressed once the control they are for can take them.
#include "e2e_support.h"
#include "support/accessible_desktop.h"
#include "support/x_session.h"

#include <gtest/gtest.h>

#include <functional>

namespace corvasta::testing {

// Base is the fixture the journey makes its files with (ProgramFixture or
// one built on it).
template <class Base>
class JourneyOn : public Base {
protected:
    // The program with args on the session's display, in the test's folder;
    // pathPrefix goes before PATH (stand-ins for system programs); adjust
    // may add to the environment last (a session bus, say).
    void Start(QProcess& program, const TXSession& x, const QStringList& args,
               const QString& pathPrefix = QString(),
               const std::function<void(QProcessEnvironment&)>& adjust = {}) const
    {
        QProcessEnvironment env = this->Environment();
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        env.insert(QStringLiteral("DISPLAY"), x.Display());
        if (!pathPrefix.isEmpty())
            env.insert(QStringLiteral("PATH"), pathPrefix + QLatin1Char(':') + env.value(QStringLiteral("PATH")));
        if (adjust) adjust(env);
        program.setProcessEnvironment(env);
        program.setWorkingDirectory(this->Path(QString()));
        program.setProcessChannelMode(QProcess::MergedChannels);
        program.start(ProgramFile(), args);
    }

    // Picks a folder in the program's folder browser by typing it.
    void Browse(const TXSession& x, QProcess& program, const QString& title, const QString& folder) const
    {
        const QString browser = x.WaitForWindow(title);
        ASSERT_FALSE(browser.isEmpty()) << program.readAll().toStdString();
        ASSERT_TRUE(x.Keys(browser, {QStringLiteral("alt+r"), QStringLiteral("ctrl+a")}));
        ASSERT_TRUE(x.Type(browser, folder));
        ASSERT_TRUE(x.Keys(browser, {QStringLiteral("Return")}));
        ASSERT_TRUE(WaitFor([&] { return x.WaitForWindow(title, 100).isEmpty(); }));
    }

    // The program as Start starts it, publishing its windows on desktop
    // (KeysFor reads them there).
    void StartOn(QProcess& program, const TXSession& x, const TAccessibleDesktop& desktop, const QStringList& args) const
    {
        Start(program, x, args, QString(), [&desktop](QProcessEnvironment& env) { desktop.Prepare(env); });
    }

    // Presses Keys in Window once the control they are for, found on
    // desktop by its accessible Name and Role in the window whose name
    // matches the regular expression Title, is shown and enabled. The
    // toolkit drops a key whose control is hidden or disabled, and a
    // mnemonic clicks its button only as the press animation ends, 100 ms
    // after the key: the key after one that shows or enables its control,
    // pressed without waiting for that, is lost whenever the program is
    // slower than usual.
    bool KeysFor(const TXSession& x, const TAccessibleDesktop& desktop, const QString& window, const QString& title,
                 const QString& name, const QString& role, const QStringList& keys) const
    {
        return WaitFor([&] { return desktop.TakesKeys(title, name, role); }) && x.Keys(window, keys);
    }
};

using JourneyFixture = JourneyOn<ProgramFixture>;

}  // namespace corvasta::testing
