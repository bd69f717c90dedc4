/*
 * Talks to systemd-logind over the system bus to list sessions, watch and delay power changes, and
 * ask for sleep, shutdown or the end of a session. Method calls to logind go through Call, which
 * blocks for up to CallTimeoutMs; Request adds the error text kept in lastError_ for the calls
 * that act. Session queries find an object path first and read it with SessionAt. The lock from
 * Inhibit and the receiver from WatchPowerSignals work only as long as the caller keeps them.
 * SessionsWithProcesses reads /proc instead of the bus, and CountWorkingSessions matches such a
 * set against a list of sessions.
 */
#include "platform/logind.h"

#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusUnixFileDescriptor>
#include <QDBusVariant>
#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <mutex>

#include <unistd.h>

namespace corvasta {

namespace {

const QString Service = QStringLiteral("org.freedesktop.login1");
const QString ManagerPath = QStringLiteral("/org/freedesktop/login1");
const QString ManagerInterface = QStringLiteral("org.freedesktop.login1.Manager");
const QString SessionInterface = QStringLiteral("org.freedesktop.login1.Session");
const QString UserInterface = QStringLiteral("org.freedesktop.login1.User");
const QString PropertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");

// Long enough for a busy logind, short enough that a hanging bus never
// stalls a backup's end action for long.
constexpr int CallTimeoutMs = 5000;

QDBusMessage Call(const QDBusConnection& bus, const QString& path, const QString& interface, const QString& method,
                  const QVariantList& arguments = {})
{
    QDBusMessage message = QDBusMessage::createMethodCall(Service, path, interface, method);
    message.setArguments(arguments);
    // QDBus::Block waits without running the event loop, so this thread handles no other events
    // meanwhile.
    return bus.call(message, QDBus::Block, CallTimeoutMs);
}

bool Succeeded(const QDBusMessage& reply)
{
    // A timeout or a refused call also comes back as a message, of the error type, so this test
    // covers them.
    return reply.type() == QDBusMessage::ReplyMessage;
}

QString ObjectPathOf(const QDBusMessage& reply)
{
    if (!Succeeded(reply) || reply.arguments().isEmpty()) return QString();
    return reply.arguments().front().value<QDBusObjectPath>().path();
}

// A (so) structure inside a property value: its name and object path.
std::pair<QString, QString> NameAndPath(const QVariant& value)
{
    // A property that logind did not send is an invalid QVariant and yields two empty strings.
    if (!value.canConvert<QDBusArgument>()) return {};
    const QDBusArgument argument = value.value<QDBusArgument>();
    QString name;
    QDBusObjectPath path;
    argument.beginStructure();
    argument >> name >> path;
    argument.endStructure();
    return {name, path.path()};
}

// Receives logind's PrepareForSleep and PrepareForShutdown.
class PowerSignalReceiver : public QObject {
    Q_OBJECT
public:
    PowerSignalReceiver(std::function<void(bool)> sleep, std::function<void(bool)> shutdown)
        : sleep_(std::move(sleep)), shutdown_(std::move(shutdown))
    {
    }

public Q_SLOTS:
    // logind sends true before the change and false after it. WatchPowerSignals connects this slot
    // by its text form, so name and parameter must stay in step with the SLOT strings there.
    void PrepareForSleep(bool start)
    {
        if (sleep_) sleep_(start);
    }
    void PrepareForShutdown(bool start)
    {
        if (shutdown_) shutdown_(start);
    }

private:
    std::function<void(bool)> sleep_;
    std::function<void(bool)> shutdown_;
};

}  // namespace

InhibitorLock::~InhibitorLock()
{
    // logind drops the inhibitor once all copies of the descriptor are closed.
    if (fd_ >= 0) close(fd_);
}

QDBusConnection SystemBusConnection()
{
    // Qt keeps its default system-bus connection for the life of the process,
    // made from the address seen at the first call. A connection of our own
    // per address follows a DBUS_SYSTEM_BUS_ADDRESS set later (a program that
    // set it for a child, a test with a bus of its own) and is made again
    // once its bus went away.
    const QString address = qEnvironmentVariable("DBUS_SYSTEM_BUS_ADDRESS");
    if (address.isEmpty()) return QDBusConnection::systemBus();
    static std::mutex lock;
    // Held over the look, the disconnect and the connect, so that one thread cannot drop the
    // connection another has just made.
    const std::lock_guard<std::mutex> guard(lock);
    const QString name = QStringLiteral("corvasta-system-bus ") + address;
    QDBusConnection known(name);
    if (known.isConnected()) return known;
    // connectToBus hands back a connection already registered under the name, so a dead one has to
    // be removed first.
    QDBusConnection::disconnectFromBus(name);
    return QDBusConnection::connectToBus(address, name);
}

// The address is read here, so a later change of the variable reaches only objects made after it.
Logind::Logind() : bus_(SystemBusConnection()) {}

Logind::Logind(QDBusConnection bus) : bus_(std::move(bus)) {}

bool Logind::Available() const
{
    if (!bus_.isConnected()) return false;
    const QDBusConnectionInterface* names = bus_.interface();
    if (!names) return false;
    const QDBusReply<bool> registered = names->isServiceRegistered(Service);
    if (registered.isValid() && registered.value()) return true;
    // A service that is not running yet counts when the bus can start it on demand.
    const QDBusReply<QStringList> activatable = names->activatableServiceNames();
    return activatable.isValid() && activatable.value().contains(Service);
}

std::optional<LogindSession> Logind::SessionAt(const QString& path) const
{
    // GetAll fetches the properties in one round trip; one that is missing reads as empty, false
    // or 0 below.
    const QDBusMessage reply = Call(bus_, path, PropertiesInterface, QStringLiteral("GetAll"), {SessionInterface});
    if (!Succeeded(reply) || reply.arguments().isEmpty()) return std::nullopt;
    const QVariantMap properties = qdbus_cast<QVariantMap>(reply.arguments().front());
    LogindSession session;
    session.path = path;
    session.id = properties.value(QStringLiteral("Id")).toString();
    session.user = properties.value(QStringLiteral("Name")).toString();
    session.seat = NameAndPath(properties.value(QStringLiteral("Seat"))).first;
    session.sessionClass = properties.value(QStringLiteral("Class")).toString();
    session.type = properties.value(QStringLiteral("Type")).toString();
    session.state = properties.value(QStringLiteral("State")).toString();
    session.remote = properties.value(QStringLiteral("Remote")).toBool();
    session.active = properties.value(QStringLiteral("Active")).toBool();
    session.timestampUsec = properties.value(QStringLiteral("Timestamp")).toULongLong();
    const QVariant user = properties.value(QStringLiteral("User"));
    // User holds a number and a path, so NameAndPath, which reads a string first, cannot take it.
    if (user.canConvert<QDBusArgument>()) {
        const QDBusArgument argument = user.value<QDBusArgument>();
        uint uid = 0;
        QDBusObjectPath userPath;
        argument.beginStructure();
        argument >> uid >> userPath;
        argument.endStructure();
        session.uid = uid;
    }
    return session;
}

// No value means that the list could not be had; an empty vector means that there are no sessions.
std::optional<std::vector<LogindSession>> Logind::ListSessions() const
{
    if (!bus_.isConnected()) return std::nullopt;
    const QDBusMessage reply = Call(bus_, ManagerPath, ManagerInterface, QStringLiteral("ListSessions"));
    if (!Succeeded(reply) || reply.arguments().isEmpty()) return std::nullopt;
    const QDBusArgument list = reply.arguments().front().value<QDBusArgument>();
    std::vector<LogindSession> sessions;
    list.beginArray();
    while (!list.atEnd()) {
        QString id, user, seat;
        uint uid = 0;
        QDBusObjectPath path;
        list.beginStructure();
        list >> id >> uid >> user >> seat >> path;
        list.endStructure();
        LogindSession session;
        // One more blocking call per session. A session that ended meanwhile is still listed, with
        // the five values from the list and defaults for the rest.
        if (auto full = SessionAt(path.path())) session = *full;
        session.id = id;
        session.uid = uid;
        session.user = user;
        session.seat = seat;
        session.path = path.path();
        sessions.push_back(session);
    }
    list.endArray();
    return sessions;
}

std::optional<LogindSession> Logind::SessionOfProcess(pid_t pid) const
{
    if (!bus_.isConnected()) return std::nullopt;
    // When logind answers with an error, as for a process outside a session, the path is empty and
    // no value is returned.
    const QString path = ObjectPathOf(
        Call(bus_, ManagerPath, ManagerInterface, QStringLiteral("GetSessionByPID"), {static_cast<uint>(pid)}));
    if (path.isEmpty()) return std::nullopt;
    return SessionAt(path);
}

std::optional<LogindSession> Logind::DisplaySessionOfUser(uint32_t uid) const
{
    if (!bus_.isConnected()) return std::nullopt;
    const QString userPath =
        ObjectPathOf(Call(bus_, ManagerPath, ManagerInterface, QStringLiteral("GetUser"), {static_cast<uint>(uid)}));
    if (userPath.isEmpty()) return std::nullopt;
    const QDBusMessage reply = Call(bus_, userPath, PropertiesInterface, QStringLiteral("Get"),
                                    {UserInterface, QStringLiteral("Display")});
    if (!Succeeded(reply) || reply.arguments().isEmpty()) return std::nullopt;
    // Get wraps the property in a variant, which must be unwrapped before the structure can be
    // read.
    const QString sessionPath = NameAndPath(reply.arguments().front().value<QDBusVariant>().variant()).second;
    // logind gives the path "/" when the user has no display session.
    if (sessionPath.isEmpty() || sessionPath == QLatin1String("/")) return std::nullopt;
    return SessionAt(sessionPath);
}

std::unique_ptr<InhibitorLock> Logind::Inhibit(const QString& what, const QString& who, const QString& why,
                                               const QString& mode) const
{
    if (!bus_.isConnected()) return nullptr;
    const QDBusMessage reply =
        Call(bus_, ManagerPath, ManagerInterface, QStringLiteral("Inhibit"), {what, who, why, mode});
    if (!Succeeded(reply) || reply.arguments().isEmpty()) return nullptr;
    const QDBusUnixFileDescriptor descriptor = reply.arguments().front().value<QDBusUnixFileDescriptor>();
    if (!descriptor.isValid()) return nullptr;
    // The descriptor object closes its own copy; the lock keeps another.
    const int fd = dup(descriptor.fileDescriptor());
    if (fd < 0) return nullptr;
    return std::make_unique<InhibitorLock>(fd);
}

// A request that gets here sets lastError_: to the text of the bus or of logind on failure, to
// nothing on success.
bool Logind::Request(const QString& method, const QVariantList& arguments) const
{
    if (!bus_.isConnected()) {
        lastError_ = bus_.lastError().message();
        return false;
    }
    const QDBusMessage reply = Call(bus_, ManagerPath, ManagerInterface, method, arguments);
    lastError_ = Succeeded(reply) ? QString() : reply.errorMessage();
    return Succeeded(reply);
}

std::unique_ptr<QObject> Logind::WatchPowerSignals(std::function<void(bool)> sleep,
                                                   std::function<void(bool)> shutdown) const
{
    if (!bus_.isConnected()) return nullptr;
    auto receiver = std::make_unique<PowerSignalReceiver>(std::move(sleep), std::move(shutdown));
    // The bus forgets a receiver when it is destroyed.
    QDBusConnection bus = bus_;
    // connect needs a non-const connection, hence the copy, which refers to the same connection.
    // If the second connect fails, receiver is destroyed on return, which undoes the first. The
    // slots run in the thread of the receiver, which needs a running event loop.
    if (!bus.connect(Service, ManagerPath, ManagerInterface, QStringLiteral("PrepareForSleep"), receiver.get(),
                     SLOT(PrepareForSleep(bool))) ||
        !bus.connect(Service, ManagerPath, ManagerInterface, QStringLiteral("PrepareForShutdown"), receiver.get(),
                     SLOT(PrepareForShutdown(bool))))
        return nullptr;
    return receiver;
}

bool Logind::Suspend() const
{
    // false tells logind not to ask the user for authorisation; the call fails if one would be
    // needed. The same holds for the other sleep and power requests below.
    return Request(QStringLiteral("Suspend"), {false});
}

bool Logind::Hibernate() const
{
    return Request(QStringLiteral("Hibernate"), {false});
}

bool Logind::HybridSleep() const
{
    return Request(QStringLiteral("HybridSleep"), {false});
}

bool Logind::CanHybridSleep() const
{
    if (!bus_.isConnected()) return false;
    const QDBusMessage reply = Call(bus_, ManagerPath, ManagerInterface, QStringLiteral("CanHybridSleep"), {});
    // logind can also answer "no", "na" or "challenge"; the last needs an authorisation that
    // HybridSleep does not ask for, so it counts as no.
    return Succeeded(reply) && reply.arguments().value(0).toString() == QLatin1String("yes");
}

bool Logind::PowerOff() const
{
    return Request(QStringLiteral("PowerOff"), {false});
}

bool Logind::Reboot() const
{
    return Request(QStringLiteral("Reboot"), {false});
}

bool Logind::TerminateSession(const QString& id) const
{
    // An empty id is refused before any call, and lastError_ keeps its earlier text.
    if (id.isEmpty()) return false;
    return Request(QStringLiteral("TerminateSession"), {id});
}

bool Logind::LockSession(const QString& id) const
{
    if (id.isEmpty()) return false;
    return Request(QStringLiteral("LockSession"), {id});
}

std::set<QString> SessionsWithProcesses(pid_t excludePid)
{
    // From "0::/user.slice/user-1000.slice/session-3.scope" this takes "3". A process outside a
    // session scope, such as a system service, does not match.
    static const QRegularExpression scope(QStringLiteral("/session-([^/]+)\\.scope(/|$)"));
    std::set<QString> ids;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& entry : entries) {
        bool numeric = false;
        const long pid = entry.toLong(&numeric);
        // The session of excludePid is still found when another process runs in it.
        if (!numeric || pid == excludePid) continue;
        QFile cgroup(QStringLiteral("/proc/%1/cgroup").arg(entry));
        if (!cgroup.open(QIODevice::ReadOnly)) continue;  // ended meanwhile
        const QString text = QString::fromLocal8Bit(cgroup.readAll());
        const QRegularExpressionMatch match = scope.match(text);
        if (match.hasMatch()) ids.insert(match.captured(1));
    }
    return ids;
}

// Of a "user" session that is active, a "user" session that is closing and a "greeter" session,
// all with processes, only the first counts, so the result is 1.
int CountWorkingSessions(const std::vector<LogindSession>& sessions, const std::set<QString>& withProcesses)
{
    int count = 0;
    for (const auto& s : sessions)
        if (s.sessionClass == QLatin1String("user") && s.state != QLatin1String("closing") && withProcesses.count(s.id))
            ++count;
    return count;
}

}  // namespace corvasta

#include "logind.moc"
