/*
 * Checks Logind on a connection that was never made, where queries must come back empty and
 * actions must return false. The second test needs no bus: it feeds hand-made sessions to
 * CountWorkingSessions, which counts by class, state and the given set of ids.
 */
#include "platform/logind.h"

#include <gtest/gtest.h>

using namespace corvasta;

TEST(Logind, WithoutABusEverythingIsNotAvailable)
{
    // A bus address nobody listens on stands for a machine without D-Bus.
    const QDBusConnection bus = QDBusConnection::connectToBus(
        QStringLiteral("unix:path=/nonexistent/corvasta-test-bus"), QStringLiteral("corvasta-no-bus"));
    // This has to stop the test, not just note a failure: on a live connection the calls below
    // would ask for a real power-off and reboot.
    ASSERT_FALSE(bus.isConnected());
    const Logind logind(bus);
    EXPECT_FALSE(logind.Available());
    EXPECT_FALSE(logind.ListSessions().has_value());
    EXPECT_FALSE(logind.SessionOfProcess(1).has_value());
    EXPECT_FALSE(logind.DisplaySessionOfUser(0).has_value());
    EXPECT_EQ(logind.Inhibit(QStringLiteral("shutdown"), QStringLiteral("Corvasta"), QStringLiteral("test"),
                             QStringLiteral("block")),
              nullptr);
    EXPECT_FALSE(logind.Suspend());
    EXPECT_FALSE(logind.Hibernate());
    EXPECT_FALSE(logind.PowerOff());
    EXPECT_FALSE(logind.Reboot());
    EXPECT_FALSE(logind.TerminateSession(QStringLiteral("1")));
    QDBusConnection::disconnectFromBus(QStringLiteral("corvasta-no-bus"));
}

TEST(Logind, OnlyUserSessionsRunningProgramsCount)
{
    // Fills in just the three fields these cases vary; the rest keep their defaults.
    auto session = [](const char* id, const char* cls, const char* state) {
        LogindSession s;
        s.id = QString::fromLatin1(id);
        s.sessionClass = QString::fromLatin1(cls);
        s.state = QString::fromLatin1(state);
        return s;
    };
    const std::vector<LogindSession> sessions = {
        session("1", "user", "active"),   session("2", "user", "online"), session("3", "user", "closing"),
        session("c1", "greeter", "active"), session("5", "user", "active"),
    };
    EXPECT_EQ(CountWorkingSessions(sessions, {}), 0);
    EXPECT_EQ(CountWorkingSessions(sessions, {QStringLiteral("1")}), 1);
    // Sessions 1 and 2 count. 3 is closing and c1 is a greeter, though both are in the set; 5 is
    // an active user session but its id is not given.
    EXPECT_EQ(CountWorkingSessions(sessions, {QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"),
                                              QStringLiteral("c1")}),
              2);
    EXPECT_EQ(CountWorkingSessions({}, {QStringLiteral("1")}), 0);
}
