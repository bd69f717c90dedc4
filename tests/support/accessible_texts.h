#pragma once
// What a program's windows show, read the way a screen reader reads it: the
// toolkit publishes its controls as an AT-SPI tree on a bus. The test runs
// that bus itself (a private dbus-daemon, which is also the program's
// session bus), answers there as the accessibility bus launcher does (where
// the tree goes: this same bus), and walks the tree of every program
// connected to it. A journey so checks a text in a window without asking
// the program anything of its own.

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QProcessEnvironment>
#include <QFile>
#include <QProcess>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QThread>

#include <memory>
#include <utility>
#include <vector>

namespace corvasta::testing {

// Answers as the launcher of the accessibility bus: its address, and that
// accessibility is on. On a thread of its own: the test's thread waits while
// the program asks.
class AccessibilityBusService : public QThread {
public:
    explicit AccessibilityBusService(QString address) : address_(std::move(address)) {}
    ~AccessibilityBusService() override
    {
        quit();
        wait();
    }
    bool Begin()
    {
        start();
        ready_.acquire();
        return registered_;
    }

protected:
    void run() override
    {
        {
            Launcher launcher(address_);
            QDBusConnection bus = QDBusConnection::connectToBus(address_, QLatin1String(ConnectionName));
            registered_ = bus.registerService(QStringLiteral("org.a11y.Bus")) &&
                          bus.registerVirtualObject(QStringLiteral("/org/a11y/bus"), &launcher);
            ready_.release();
            exec();
            bus.unregisterObject(QStringLiteral("/org/a11y/bus"));
        }
        QDBusConnection::disconnectFromBus(QLatin1String(ConnectionName));
    }

private:
    static constexpr const char* ConnectionName = "accessibility-bus-launcher";

    class Launcher : public QDBusVirtualObject {
    public:
        explicit Launcher(QString address) : address_(std::move(address)) {}
        QString introspect(const QString&) const override { return QString(); }
        bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override
        {
            QDBusMessage reply;
            if (message.member() == QLatin1String("GetAddress"))
                reply = message.createReply(address_);
            else if (message.member() == QLatin1String("Get"))  // IsEnabled, ScreenReaderEnabled
                reply = message.createReply(QVariant::fromValue(QDBusVariant(true)));
            else
                reply = message.createErrorReply(QDBusError::UnknownMethod, message.member());
            return connection.send(reply);
        }

    private:
        QString address_;
    };

    QString address_;
    QSemaphore ready_;
    bool registered_ = false;
};

class TAccessibleTexts {
public:
    TAccessibleTexts() = default;
    TAccessibleTexts(const TAccessibleTexts&) = delete;
    TAccessibleTexts& operator=(const TAccessibleTexts&) = delete;
    ~TAccessibleTexts()
    {
        launcher_.reset();
        if (!name_.isEmpty()) QDBusConnection::disconnectFromBus(name_);
        daemon_.terminate();
        daemon_.waitForFinished(5000);
    }

    // Starts the bus and its launcher's answers. False with Error.
    bool Start(QString& Error)
    {
        // A bus of its own rules: no service is started on demand (the
        // system's session services stay out of the test).
        QFile config(dir_.filePath(QStringLiteral("bus.conf")));
        if (!dir_.isValid() || !config.open(QIODevice::WriteOnly)) {
            Error = QStringLiteral("cannot write the bus configuration");
            return false;
        }
        config.write(QStringLiteral("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                                    " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                                    "<busconfig><type>session</type><listen>unix:path=%1</listen><auth>EXTERNAL</auth>"
                                    "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
                                    "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n")
                         .arg(dir_.filePath(QStringLiteral("bus")))
                         .toUtf8());
        config.close();
        daemon_.start(QStringLiteral("dbus-daemon"),
                      {QStringLiteral("--config-file=") + config.fileName(), QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
        // The address is whole once its line ends.
        QByteArray printed;
        while (!printed.contains('\n') && daemon_.waitForReadyRead(5000)) printed += daemon_.readAllStandardOutput();
        if (!printed.contains('\n')) {
            Error = QStringLiteral("dbus-daemon did not start: ") + QString::fromUtf8(daemon_.readAllStandardError());
            return false;
        }
        address_ = QString::fromUtf8(printed).trimmed();
        launcher_ = std::make_unique<AccessibilityBusService>(address_);
        if (!launcher_->Begin()) {
            Error = QStringLiteral("cannot answer as the accessibility bus");
            return false;
        }
        name_ = QStringLiteral("accessible-texts-%1").arg(reinterpret_cast<quintptr>(this));
        return QDBusConnection::connectToBus(address_, name_).isConnected() ||
               (Error = QStringLiteral("cannot connect to the bus"), false);
    }

    // The environment of a program that publishes its tree on this bus: it
    // is its session bus, and the tree is published without a screen reader.
    QProcessEnvironment Point(QProcessEnvironment env) const
    {
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), address_);
        env.insert(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
        return env;
    }
    // The names of every object in the trees published now, and the texts
    // of those that hold one (an edit box's content).
    QStringList Names() const
    {
        QStringList names;
        QDBusConnection bus(name_);
        const QStringList peers = bus.interface()->registeredServiceNames().value();
        for (const QString& peer : peers) {
            if (!peer.startsWith(QLatin1Char(':')) || peer == bus.baseService()) continue;
            Walk(bus, peer, QStringLiteral("/org/a11y/atspi/accessible/root"), 0, names);
        }
        return names;
    }

private:
    static void Walk(const QDBusConnection& bus, const QString& peer, const QString& path, int depth, QStringList& names)
    {
        // Deep enough for any window of the program; a cycle would end here.
        if (depth > 40 || names.size() > 20000) return;
        QDBusMessage get = QDBusMessage::createMethodCall(peer, path, QStringLiteral("org.freedesktop.DBus.Properties"),
                                                          QStringLiteral("Get"));
        get << QStringLiteral("org.a11y.atspi.Accessible") << QStringLiteral("Name");
        const QDBusMessage name = bus.call(get, QDBus::Block, 5000);
        if (name.type() != QDBusMessage::ReplyMessage) return;  // not a tree
        const QString text = name.arguments().value(0).value<QDBusVariant>().variant().toString();
        if (!text.isEmpty()) names << text;
        // What an edit box holds is its text, not its name (that is its label's).
        QDBusMessage content = QDBusMessage::createMethodCall(peer, path, QStringLiteral("org.a11y.atspi.Text"),
                                                              QStringLiteral("GetText"));
        content << 0 << -1;
        const QDBusMessage held = bus.call(content, QDBus::Block, 5000);
        const QString value = held.type() == QDBusMessage::ReplyMessage ? held.arguments().value(0).toString() : QString();
        if (!value.isEmpty() && value != text) names << value;

        const QDBusMessage reply = bus.call(QDBusMessage::createMethodCall(peer, path, QStringLiteral("org.a11y.atspi.Accessible"),
                                                                           QStringLiteral("GetChildren")),
                                            QDBus::Block, 5000);
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return;
        std::vector<std::pair<QString, QString>> children;
        const QDBusArgument list = reply.arguments().front().value<QDBusArgument>();
        list.beginArray();
        while (!list.atEnd()) {
            QString service;
            QDBusObjectPath child;
            list.beginStructure();
            list >> service >> child;
            list.endStructure();
            children.emplace_back(service, child.path());
        }
        list.endArray();
        for (const auto& [service, child] : children) Walk(bus, service.isEmpty() ? peer : service, child, depth + 1, names);
    }

    QTemporaryDir dir_;
    QProcess daemon_;
    QString address_;
    std::unique_ptr<AccessibilityBusService> launcher_;
    QString name_;
};

}  // namespace corvasta::testing
