#include "platform/logind.h"
#include "support/fake_logind.h"

#include <gtest/gtest.h>

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusUnixFileDescriptor>
#include <QDBusVirtualObject>

#include <poll.h>
#include <unistd.h>

using namespace corvasta;

// A logind of our own on a private bus, answering the calls the program
// makes, so that the messages' layouts are checked end to end.

namespace {

struct SessionEntry {  // (susso) of ListSessions
    QString id;
    uint uid = 0;
    QString user;
    QString seat;
    QDBusObjectPath path;
};
struct NamedPath {  // (so) and (uo) of the properties
    QString name;
    QDBusObjectPath path;
};
struct UserRef {
    uint uid = 0;
    QDBusObjectPath path;
};

}  // namespace

// The macro specialises a Qt template and has to stand at global scope, which is why the unnamed
// namespace is closed before it and opened again after it.
Q_DECLARE_METATYPE(SessionEntry)
Q_DECLARE_METATYPE(NamedPath)
Q_DECLARE_METATYPE(UserRef)

namespace {

// The order of the fields is the wire format: string, uint, string, string, object path.
// beginStructure and endStructure make them one structure; without them they would go out as five
// separate values.
QDBusArgument& operator<<(QDBusArgument& a, const SessionEntry& s)
{
    a.beginStructure();
    a << s.id << s.uid << s.user << s.seat << s.path;
    a.endStructure();
    return a;
}
// The service only sends these types, but qDBusRegisterMetaType needs both directions to compile.
// The fields must be read in the order they are written.
const QDBusArgument& operator>>(const QDBusArgument& a, SessionEntry& s)
{
    a.beginStructure();
    a >> s.id >> s.uid >> s.user >> s.seat >> s.path;
    a.endStructure();
    return a;
}
QDBusArgument& operator<<(QDBusArgument& a, const NamedPath& s)
{
    a.beginStructure();
    a << s.name << s.path;
    a.endStructure();
    return a;
}
const QDBusArgument& operator>>(const QDBusArgument& a, NamedPath& s)
{
    a.beginStructure();
    a >> s.name >> s.path;
    a.endStructure();
    return a;
}
QDBusArgument& operator<<(QDBusArgument& a, const UserRef& s)
{
    a.beginStructure();
    a << s.uid << s.path;
    a.endStructure();
    return a;
}
const QDBusArgument& operator>>(const QDBusArgument& a, UserRef& s)
{
    a.beginStructure();
    a >> s.uid >> s.path;
    a.endStructure();
    return a;
}

const QString SessionBase = QStringLiteral("/org/freedesktop/login1/session/");

class BusLogind : public QDBusVirtualObject {
public:
    QString introspect(const QString&) const override { return QString(); }

    // Returns true once a reply, even an error reply, has been sent. Only a failed pipe() returns
    // false, which tells QtDBus that the message was not handled.
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override
    {
        const QString member = message.member();
        QDBusMessage reply;
        if (member == QLatin1String("ListSessions")) {
            // logind escapes a leading digit in an object path as its hex code, so session "3"
            // lives at "_33" (0x33 is the character 3), while "c1" starts with a letter and stays
            // as it is.
            const QList<SessionEntry> sessions = {
                {QStringLiteral("3"), 1000, QStringLiteral("me"), QStringLiteral("seat0"), QDBusObjectPath(SessionBase + QStringLiteral("_33"))},
                {QStringLiteral("c1"), 110, QStringLiteral("gdm"), QStringLiteral("seat0"), QDBusObjectPath(SessionBase + QStringLiteral("c1"))},
            };
            reply = message.createReply(QVariant::fromValue(sessions));
        } else if (member == QLatin1String("GetSessionByPID")) {
            // Process 4242 is the only one with a session; any other number, or a call without
            // arguments, gets the error.
            reply = message.arguments().value(0).toUInt() == 4242
                        ? message.createReply(QVariant::fromValue(QDBusObjectPath(SessionBase + QStringLiteral("_33"))))
                        : message.createErrorReply(QStringLiteral("org.freedesktop.login1.NoSessionForPID"), QStringLiteral("none"));
        } else if (member == QLatin1String("GetAll")) {
            // The object path tells which session is asked about: "_33" is the active user
            // session, anything else the greeter.
            const bool user = message.path().endsWith(QLatin1String("_33"));
            QVariantMap properties;
            properties[QStringLiteral("Id")] = user ? QStringLiteral("3") : QStringLiteral("c1");
            properties[QStringLiteral("Name")] = user ? QStringLiteral("me") : QStringLiteral("gdm");
            properties[QStringLiteral("Class")] = user ? QStringLiteral("user") : QStringLiteral("greeter");
            properties[QStringLiteral("Type")] = QStringLiteral("wayland");
            properties[QStringLiteral("State")] = QStringLiteral("active");
            properties[QStringLiteral("Active")] = user;
            properties[QStringLiteral("Remote")] = false;
            // Microseconds since 1970, sent as an unsigned 64-bit value. The odd last digits would
            // expose rounding to seconds or milliseconds on the way.
            properties[QStringLiteral("Timestamp")] = QVariant::fromValue<qulonglong>(1700000000123456ULL);
            properties[QStringLiteral("User")] = QVariant::fromValue(UserRef{user ? 1000u : 110u, QDBusObjectPath(QStringLiteral("/org/freedesktop/login1/user/_1000"))});
            properties[QStringLiteral("Seat")] = QVariant::fromValue(NamedPath{QStringLiteral("seat0"), QDBusObjectPath(QStringLiteral("/org/freedesktop/login1/seat/seat0"))});
            reply = message.createReply(QVariant::fromValue(properties));
        } else if (member == QLatin1String("GetUser")) {
            reply = message.createReply(QVariant::fromValue(QDBusObjectPath(QStringLiteral("/org/freedesktop/login1/user/_1000"))));
        } else if (member == QLatin1String("Get") && message.arguments().value(1).toString() == QLatin1String("Display")) {
            // Get returns a variant, so the structure is wrapped in QDBusVariant by hand. In
            // GetAll's reply QtDBus wraps the map's values itself.
            const NamedPath display{QStringLiteral("3"), QDBusObjectPath(SessionBase + QStringLiteral("_33"))};
            reply = message.createReply(QVariant::fromValue(QDBusVariant(QVariant::fromValue(display))));
        } else if (member == QLatin1String("Inhibit")) {
            inhibitArguments = message.arguments();
            int fds[2];
            if (pipe(fds) != 0) return false;
            readEnd = fds[0];
            reply = message.createReply(QVariant::fromValue(QDBusUnixFileDescriptor(fds[1])));
            // QDBusUnixFileDescriptor holds a duplicate, so the original can be closed at once. It
            // must be: a write end left open here would keep the read end from ever seeing the
            // hang-up.
            close(fds[1]);
        } else if (member == QLatin1String("CanHybridSleep")) {
            reply = message.createReply(canHybridSleep);
        } else if (member == QLatin1String("Suspend") || member == QLatin1String("HybridSleep") ||
                   member == QLatin1String("PowerOff") ||
                   member == QLatin1String("Reboot") || member == QLatin1String("TerminateSession") ||
                   member == QLatin1String("LockSession")) {
            // A boolean argument is recorded as text, so PowerOff(false) becomes "PowerOff false".
            // It is noted before the reply goes out, so the caller finds it there once its call
            // has returned.
            endActions.append(member + QLatin1Char(' ') + message.arguments().value(0).toString());
            reply = message.createReply();
        } else {
            // The member's name doubles as the error text, which lets the test recognise it in
            // LastError. Hibernate ends up here because no branch above takes it.
            reply = message.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.NotSupported"), member);
        }
        connection.send(reply);
        return true;
    }

    QVariantList inhibitArguments;
    QStringList endActions;  // member and first argument of each call
    QString canHybridSleep = QStringLiteral("yes");
    // Set by Inhibit and closed by the test; this class does not close it.
    int readEnd = -1;
};

}  // namespace

TEST(LogindOnABus, SessionsPropertiesAndInhibitorLocks)
{
    // The list type needs a registration of its own; registering the element does not cover it.
    qDBusRegisterMetaType<SessionEntry>();
    qDBusRegisterMetaType<QList<SessionEntry>>();
    qDBusRegisterMetaType<NamedPath>();
    qDBusRegisterMetaType<UserRef>();

    corvasta::testing::PrivateBus privateBus;
    if (!privateBus.Start()) GTEST_SKIP() << privateBus.Error().toStdString();
    const QString address = privateBus.Address();

    // Borrowed: the factory hands the object itself over and keeps only this pointer, which is
    // null until the factory has run. Use it only after Begin has succeeded.
    BusLogind* service = nullptr;
    corvasta::testing::LogindServiceThread thread(address, [&service] {
        auto fake = std::make_unique<BusLogind>();
        service = fake.get();
        return fake;
    });
    ASSERT_TRUE(thread.Begin());

    {
        // The inner block ends the life of bus and logind before disconnectFromBus below. A
        // QDBusConnection is a counted reference, and the connection closes only when the last one
        // is gone.
        const QDBusConnection bus = QDBusConnection::connectToBus(address, QStringLiteral("program"));
        const Logind logind(bus);
        EXPECT_TRUE(logind.Available());

        const auto sessions = logind.ListSessions();
        ASSERT_TRUE(sessions.has_value());
        ASSERT_EQ(sessions->size(), 2u);
        const LogindSession& mine = sessions->front();
        EXPECT_EQ(mine.id, QStringLiteral("3"));
        EXPECT_EQ(mine.uid, 1000u);
        EXPECT_EQ(mine.user, QStringLiteral("me"));
        EXPECT_EQ(mine.seat, QStringLiteral("seat0"));
        EXPECT_EQ(mine.sessionClass, QStringLiteral("user"));
        EXPECT_EQ(mine.state, QStringLiteral("active"));
        EXPECT_TRUE(mine.active);
        EXPECT_EQ(mine.timestampUsec, 1700000000123456ULL);
        EXPECT_EQ((*sessions)[1].sessionClass, QStringLiteral("greeter"));
        // Both ids are given, but "c1" is a greeter, so one session counts.
        EXPECT_EQ(CountWorkingSessions(*sessions, {QStringLiteral("3"), QStringLiteral("c1")}), 1);

        const auto byPid = logind.SessionOfProcess(4242);
        ASSERT_TRUE(byPid.has_value());
        EXPECT_EQ(byPid->id, QStringLiteral("3"));
        EXPECT_EQ(byPid->uid, 1000u);
        EXPECT_FALSE(logind.SessionOfProcess(1).has_value());
        const auto display = logind.DisplaySessionOfUser(1000);
        ASSERT_TRUE(display.has_value());
        EXPECT_EQ(display->id, QStringLiteral("3"));
        EXPECT_EQ(display->timestampUsec, 1700000000123456ULL);

        auto lock = logind.Inhibit(QStringLiteral("shutdown"), QStringLiteral("Corvasta"), QStringLiteral("Backups pending"),
                                   QStringLiteral("block"));
        ASSERT_NE(lock, nullptr);
        EXPECT_EQ(service->inhibitArguments,
                  (QVariantList{QStringLiteral("shutdown"), QStringLiteral("Corvasta"), QStringLiteral("Backups pending"),
                                QStringLiteral("block")}));
        // The lock holds the pipe open; releasing it closes the last writer.
        lock.reset();
        // poll reports POLLHUP whether asked for or not. It returns 1 as soon as the last write
        // end is closed, or 0 after five seconds if the lock still holds one.
        pollfd hangUp{service->readEnd, POLLIN, 0};
        EXPECT_EQ(poll(&hangUp, 1, 5000), 1);
        EXPECT_TRUE(hangUp.revents & POLLHUP);
        close(service->readEnd);

        // Hybrid sleep only where logind says "yes" ("challenge" would ask
        // for a password nobody may be there to give).
        EXPECT_TRUE(logind.CanHybridSleep());
        for (const char* answer : {"challenge", "no", "na"}) {
            // Changed between calls, so an answer remembered from the earlier "yes" would fail
            // here.
            service->canHybridSleep = QString::fromLatin1(answer);
            EXPECT_FALSE(logind.CanHybridSleep()) << answer;
        }
        EXPECT_TRUE(logind.HybridSleep());
        EXPECT_EQ(service->endActions, QStringList{QStringLiteral("HybridSleep false")});
        service->endActions.clear();
        EXPECT_TRUE(logind.Suspend());
        EXPECT_TRUE(logind.LastError().isEmpty());
        EXPECT_FALSE(logind.Hibernate());
        // A refusal keeps logind's reason for the log.
        EXPECT_EQ(logind.LastError(), QStringLiteral("Hibernate"));
        EXPECT_TRUE(logind.PowerOff());
        EXPECT_TRUE(logind.Reboot());
        EXPECT_TRUE(logind.TerminateSession(QStringLiteral("3")));
        // An empty id is refused before anything is sent: the list checked below has no entry for
        // this call.
        EXPECT_FALSE(logind.TerminateSession(QString()));
        EXPECT_TRUE(logind.LockSession(QStringLiteral("3")));
        // Never interactive: nobody may be there to authenticate.
        EXPECT_EQ(service->endActions,
                  (QStringList{QStringLiteral("Suspend false"), QStringLiteral("PowerOff false"),
                               QStringLiteral("Reboot false"), QStringLiteral("TerminateSession 3"),
                               QStringLiteral("LockSession 3")}));
    }
    QDBusConnection::disconnectFromBus(QStringLiteral("program"));
}
