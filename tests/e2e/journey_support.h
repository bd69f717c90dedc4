#pragma once
// What the keyboard journeys share: the built program started on the test's
// X display, and a folder picked in its folder browser by typing it.
#include "e2e_support.h"
#include "support/x_session.h"

#include <gtest/gtest.h>

namespace corvasta::testing {

class JourneyFixture : public ProgramFixture {
protected:
    void Start(QProcess& program, const TXSession& x, const QStringList& args) const
    {
        QProcessEnvironment env = Environment();
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        env.insert(QStringLiteral("DISPLAY"), x.Display());
        program.setProcessEnvironment(env);
        program.setWorkingDirectory(Path(QString()));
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
};

}  // namespace corvasta::testing
