#pragma once
// What the windows of a program under test show, read the way a screen
// reader reads them: a session bus of the test's own whose accessibility
// bus (the desktop's at-spi launcher, started by the bus on demand) the
// program's toolkit joins, and a walk over the tree it publishes there. A
// journey reads a list's rows this way instead of guessing from pixels.
#include "support/short_dir.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusVariant>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRect>
#include <QRegularExpression>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <memory>
#include <set>
#include <vector>

namespace corvasta::testing {

class TAccessibleDesktop {
public:
    TAccessibleDesktop() = default;
    TAccessibleDesktop(const TAccessibleDesktop&) = delete;
    TAccessibleDesktop& operator=(const TAccessibleDesktop&) = delete;
    ~TAccessibleDesktop()
    {
        if (!connectionName_.isEmpty()) QDBusConnection::disconnectFromBus(connectionName_);
        // The launcher and its bus end with the session bus they serve.
        daemon_.terminate();
        if (!daemon_.waitForFinished(5000)) daemon_.kill();
    }

    // Starts the session bus with env and joins the accessibility bus.
    // Both buses have their sockets in a runtime folder of their own (the
    // accessibility bus puts its socket in XDG_RUNTIME_DIR), short whatever
    // TMPDIR is. False with Error.
    bool Start(const QProcessEnvironment& env, QString& Error)
    {
        if (!runtime_.IsValid()) {
            Error = QStringLiteral("no runtime folder for the buses below /tmp");
            return false;
        }
        QFile::setPermissions(runtime_.Path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        QProcessEnvironment busEnv = env;
        busEnv.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime_.Path());
        daemon_.setProcessEnvironment(busEnv);
        daemon_.start(QStringLiteral("dbus-daemon"),
                      {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1"),
                       QStringLiteral("--address=unix:path=") + runtime_.FilePath(QStringLiteral("session-bus"))});
        if (!daemon_.waitForStarted(5000)) {
            Error = QStringLiteral("dbus-daemon did not start: ") + daemon_.errorString();
            return false;
        }
        QElapsedTimer clock;
        clock.start();
        while (!daemon_.canReadLine() && daemon_.state() == QProcess::Running && clock.elapsed() < 10000)
            daemon_.waitForReadyRead(100);
        session_ = QString::fromUtf8(daemon_.readLine()).trimmed();
        if (session_.isEmpty()) {
            daemon_.waitForFinished(1000);
            Error = QStringLiteral("dbus-daemon gave no address: ") + QString::fromLocal8Bit(daemon_.readAllStandardError());
            return false;
        }
        const QString sessionName = QStringLiteral("accessible-desktop-session-%1").arg(reinterpret_cast<quintptr>(this));
        QDBusConnection session = QDBusConnection::connectToBus(session_, sessionName);
        // Asking for the address starts the launcher (at-spi2-core).
        const QDBusMessage reply = session.call(
            QDBusMessage::createMethodCall(QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                                           QStringLiteral("org.a11y.Bus"), QStringLiteral("GetAddress")),
            QDBus::Block, 20000);
        QDBusConnection::disconnectFromBus(sessionName);
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
            Error = QStringLiteral("no accessibility bus on the session bus (at-spi2-core): ") + reply.errorMessage();
            return false;
        }
        connectionName_ = QStringLiteral("accessible-desktop-%1").arg(reinterpret_cast<quintptr>(this));
        if (!QDBusConnection::connectToBus(reply.arguments().front().toString(), connectionName_).isConnected()) {
            Error = QStringLiteral("cannot join the accessibility bus ") + reply.arguments().front().toString();
            return false;
        }
        return true;
    }

    // What a program needs in its environment to publish its windows here.
    void Prepare(QProcessEnvironment& env) const
    {
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), session_);
        // No screen reader announces itself on this bus.
        env.insert(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
    }

    // The last call a program left unanswered (what, to whom, how long it
    // was waited for); empty while every one was answered. A wait on the
    // desktop that gives up says it: the program under test was stuck.
    QString Problem() const { return problem_; }

    // The other programs on the bus, each of which may publish a tree.
    QStringList Peers() const
    {
        QStringList peers;
        const QDBusMessage names = Bus().call(QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
            QStringLiteral("org.freedesktop.DBus"), QStringLiteral("ListNames")),
            QDBus::Block, CallMs);
        if (names.arguments().isEmpty()) return peers;
        for (const QString& name : names.arguments().front().toStringList())
            if (name.startsWith(QLatin1Char(':')) && name != Bus().baseService()) peers << name;
        return peers;
    }

    // The rows of the first list, tree or table whose accessible name is
    // Name in any program on the bus, each row the texts of its cells;
    // empty when there is no such list (yet).
    QList<QStringList> Rows(const QString& Name) const
    {
        BeginQuery();
        QList<QStringList> rows;
        for (const QString& service : Peers()) {
            bool found = false;
            Walk(service, QStringLiteral("/org/a11y/atspi/accessible/root"), 0, [&](const Node& n) {
                if (found || n.Name != Name ||
                    !(n.Role == QLatin1String("tree") || n.Role == QLatin1String("table") || n.Role == QLatin1String("list")))
                    return;
                found = true;
                rows = RowsOf(service, n.Path);
            });
            if (found) break;
        }
        return rows;
    }

    // The names of every object in the trees published now, and the texts
    // of those that hold one (an edit box's content, which is not its name:
    // that is its label's), in no set order across objects. With Window, a
    // regular expression, only those of the windows whose name matches it.
    // Without Rows, the rows of lists, trees and tables are left out. The
    // walk goes by levels, each level's questions sent at once: one
    // question at a time is a round trip through the program's event loop,
    // and a folder tree opened through a crowded folder holds thousands of
    // cells, so that a look one object after another outlasted the wait
    // that repeats it.
    QStringList Names(const QString& Window = QString(), bool Rows = true) const
    {
        BeginQuery();
        QStringList names;
        const QString root = QStringLiteral("/org/a11y/atspi/accessible/root");
        const QRegularExpression title(Window);
        for (const QString& peer : Peers()) {
            if (Window.isEmpty()) {
                names << LevelNames(peer, {root}, Rows);
                continue;
            }
            QStringList windows;
            for (const QString& window : Children(peer, root))
                if (title.match(Read(peer, window).Name).hasMatch()) windows << window;
            names << LevelNames(peer, windows, Rows);
        }
        return names;
    }

    // The same of the windows on the screen only, each walked whole (its
    // pages not in front too), in no set order. A walk asks three things of
    // each object, and one question at a time costs a round trip over the
    // bus and through the program's event loop each, seconds for a window
    // on a loaded machine: the objects of one level of the tree are asked
    // all at once, the answers awaited together.
    QStringList ShownNames() const
    {
        BeginQuery();
        QStringList names;
        const QString root = QStringLiteral("/org/a11y/atspi/accessible/root");
        for (const QString& peer : Peers()) {
            QStringList windows;
            for (const QString& window : Children(peer, root))
                if (States(peer, window) >> StateShowing & 1) windows << window;
            names << LevelNames(peer, windows, true);
        }
        return names;
    }

    // Whether a control named Name with the role Role (its accessible name
    // and role) in the window whose name matches the regular expression
    // Window is on the screen and takes input: what a key meant for it
    // needs, since the toolkit drops a key whose control is hidden or
    // disabled. Several windows or pages may hold controls of one name; any
    // of them in Window will do.
    bool TakesKeys(const QString& Window, const QString& Name, const QString& Role) const
    {
        return Any(Window, Name, Role, [](quint64 s) {
            return (s >> StateShowing & 1) && (s >> StateEnabled & 1) && (s >> StateSensitive & 1);
        });
    }

    // Whether such a control (a check box, a choice) is on the screen and
    // shows Checked: what its click changed, which lands only as the press
    // animation of its key ends.
    bool Shows(const QString& Window, const QString& Name, const QString& Role, bool Checked) const
    {
        return Any(Window, Name, Role,
                   [Checked](quint64 s) { return (s >> StateShowing & 1) && bool(s >> StateChecked & 1) == Checked; });
    }

    // Presses the control named Name with the role Role in a window whose
    // name matches Window (its first action: a button's "Press", which
    // clicks it as its key would); false while none is shown and enabled.
    bool Press(const QString& Window, const QString& Name, const QString& Role) const
    {
        return Ask(Window, Name, Role, QStringLiteral("org.a11y.atspi.Action"), QStringLiteral("DoAction"), {0});
    }

    // Gives such a control the keyboard focus, as a screen reader moves it:
    // the way to a control that has no key of its own (a choice's action
    // only toggles it, where its arrow keys click it).
    bool Focus(const QString& Window, const QString& Name, const QString& Role) const
    {
        return Ask(Window, Name, Role, QStringLiteral("org.a11y.atspi.Component"), QStringLiteral("GrabFocus"));
    }

    // Gives such a control the keyboard focus unless it has it, and tells
    // whether it has it then: found, given and looked at again in one walk,
    // so that a wait that repeats it never ends on a focus given but not
    // yet looked at (a walk takes seconds on a loaded machine). A control
    // of a window that is not active in the program takes no focus.
    bool FocusOn(const QString& Window, const QString& Name, const QString& Role) const
    {
        BeginQuery();
        const QString root = QStringLiteral("/org/a11y/atspi/accessible/root");
        const QRegularExpression title(Window);
        const auto focused = [](quint64 s) { return (s >> StateShowing & 1) && (s >> StateFocused & 1); };
        for (const QString& peer : Peers()) {
            for (const QString& window : Children(peer, root)) {
                if (!title.match(Read(peer, window).Name).hasMatch()) continue;
                QString path;
                WalkWhile(peer, window, 1, [&](const Node& n) {
                    if (n.Name != Name || n.Role != Role) return true;
                    const quint64 s = States(peer, n.Path);
                    if ((s >> StateShowing & 1) && (s >> StateEnabled & 1)) path = n.Path;
                    return path.isEmpty();
                }, IsRowRole(Role));
                if (path.isEmpty()) continue;
                if (focused(States(peer, path))) return true;
                Call(peer, path, QStringLiteral("org.a11y.atspi.Component"), QStringLiteral("GrabFocus"));
                return focused(States(peer, path));
            }
        }
        return false;
    }

    // Whether such a control is on the screen and has the keyboard focus.
    bool HasFocus(const QString& Window, const QString& Name, const QString& Role) const
    {
        return Any(Window, Name, Role, [](quint64 s) { return (s >> StateShowing & 1) && (s >> StateFocused & 1); });
    }

    // The role of the control that has the keyboard focus in a window
    // whose name matches the regular expression Window, if that window is
    // the program's active one; empty otherwise. A key's shortcut acts only
    // in the active window: a key typed before the program took a window
    // back (a dialog just closed) is lost.
    QString FocusedRole(const QString& Window) const
    {
        BeginQuery();
        const QString root = QStringLiteral("/org/a11y/atspi/accessible/root");
        const QRegularExpression title(Window);
        for (const QString& peer : Peers()) {
            for (const QString& window : Children(peer, root)) {
                if (!title.match(Read(peer, window).Name).hasMatch() || !(States(peer, window) >> StateActive & 1))
                    continue;
                QString role;
                WalkWhile(peer, window, 1, [&](const Node& n) {
                    if (States(peer, n.Path) >> StateFocused & 1) role = n.Role;
                    return role.isEmpty();
                }, false);
                if (!role.isEmpty()) return role;
            }
        }
        return QString();
    }

    // The text a control named Name with the role Role shows in a window
    // whose name matches the regular expression Window (a field's content,
    // which is not its name: that is its label's); empty while none is
    // shown.
    QString Text(const QString& Window, const QString& Name, const QString& Role) const
    {
        BeginQuery();
        const QString root = QStringLiteral("/org/a11y/atspi/accessible/root");
        const QRegularExpression title(Window);
        for (const QString& peer : Peers()) {
            for (const QString& window : Children(peer, root)) {
                if (!title.match(Read(peer, window).Name).hasMatch()) continue;
                QString text;
                WalkWhile(peer, window, 1, [&](const Node& n) {
                    if (n.Name != Name || n.Role != Role || !(States(peer, n.Path) >> StateShowing & 1)) return true;
                    const QDBusMessage r = Call(peer, n.Path, QStringLiteral("org.a11y.atspi.Text"),
                                                QStringLiteral("GetText"), {0, -1});
                    if (r.type() == QDBusMessage::ReplyMessage) text = r.arguments().value(0).toString();
                    return text.isEmpty();
                }, IsRowRole(Role));
                if (!text.isEmpty()) return text;
            }
        }
        return QString();
    }

    // Where the program thinks the keyboard is, for a failure to name: each
    // of its windows, whether the toolkit holds it active, and the control
    // in it that has the focus. Keys reach a control only while its window
    // is active in the program, whatever the window manager shows.
    QString FocusReport() const
    {
        BeginQuery();
        QStringList lines;
        const QString root = QStringLiteral("/org/a11y/atspi/accessible/root");
        for (const QString& peer : Peers()) {
            for (const QString& window : Children(peer, root)) {
                const quint64 s = States(peer, window);
                QString focused;
                Walk(peer, window, 1, [&](const Node& n) {
                    if (focused.isEmpty() && (States(peer, n.Path) >> StateFocused & 1))
                        focused = n.Role + QStringLiteral(" \"") + n.Name + QLatin1Char('"');
                }, false);
                lines << QStringLiteral("window \"%1\": %2, %3, focus on %4")
                             .arg(Read(peer, window).Name,
                                  (s >> StateShowing & 1) ? QStringLiteral("shown") : QStringLiteral("not shown"),
                                  (s >> StateActive & 1) ? QStringLiteral("active") : QStringLiteral("not active"),
                                  focused.isEmpty() ? QStringLiteral("nothing") : focused);
            }
        }
        return lines.join(QLatin1Char('\n'));
    }

    // The current values of the controls with the role Role (a "progress
    // bar", say) in the windows whose name matches the regular expression
    // Window, in reading order.
    QList<double> Values(const QString& Window, const QString& Role) const
    {
        BeginQuery();
        QList<double> values;
        const QRegularExpression title(Window);
        for (const QString& peer : Peers()) {
            for (const QString& window : Children(peer, QStringLiteral("/org/a11y/atspi/accessible/root"))) {
                if (!title.match(Read(peer, window).Name).hasMatch()) continue;
                Walk(peer, window, 1, [&](const Node& n) {
                    if (n.Role != Role) return;
                    const QDBusMessage v =
                        Call(peer, n.Path, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"),
                             {QStringLiteral("org.a11y.atspi.Value"), QStringLiteral("CurrentValue")});
                    if (v.type() == QDBusMessage::ReplyMessage && !v.arguments().isEmpty())
                        values << v.arguments().front().value<QDBusVariant>().variant().toDouble();
                });
            }
        }
        return values;
    }

    // The descriptions of the controls named Name with the role Role in
    // the windows whose name matches the regular expression Window, in
    // reading order: where a field tells what it holds while it is empty
    // (the folder a "Default" choice stands for), a screen reader reads it
    // there.
    QStringList Descriptions(const QString& Window, const QString& Name, const QString& Role) const
    {
        BeginQuery();
        QStringList found;
        const QRegularExpression title(Window);
        for (const QString& peer : Peers()) {
            for (const QString& window : Children(peer, QStringLiteral("/org/a11y/atspi/accessible/root"))) {
                if (!title.match(Read(peer, window).Name).hasMatch()) continue;
                Walk(peer, window, 1, [&](const Node& n) {
                    if (n.Name != Name || n.Role != Role) return;
                    const QDBusMessage d =
                        Call(peer, n.Path, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"),
                             {QStringLiteral("org.a11y.atspi.Accessible"), QStringLiteral("Description")});
                    const QString text = d.type() == QDBusMessage::ReplyMessage && !d.arguments().isEmpty()
                                             ? d.arguments().front().value<QDBusVariant>().variant().toString()
                                             : QString();
                    if (!text.isEmpty()) found << text;
                });
            }
        }
        return found;
    }

    // A control as it shows on the screen: its name, the rectangle it takes
    // there and whether it is the selected one of its kind (the tab of the
    // page in front).
    struct TPlaced {
        QString Name;
        QRect Place;
        bool Selected = false;
    };

    // The controls with the role Role that show in the windows whose name
    // matches the regular expression Window, in reading order.
    QList<TPlaced> Placed(const QString& Window, const QString& Role) const
    {
        BeginQuery();
        QList<TPlaced> placed;
        const QRegularExpression title(Window);
        for (const QString& peer : Peers()) {
            for (const QString& window : Children(peer, QStringLiteral("/org/a11y/atspi/accessible/root"))) {
                if (!title.match(Read(peer, window).Name).hasMatch()) continue;
                Walk(peer, window, 1, [&](const Node& n) {
                    if (n.Role != Role) return;
                    const quint64 s = States(peer, n.Path);
                    if (!(s >> StateShowing & 1)) return;
                    // Screen coordinates (AT-SPI's coordinate type 0).
                    const QDBusMessage r =
                        Call(peer, n.Path, QStringLiteral("org.a11y.atspi.Component"), QStringLiteral("GetExtents"), {0u});
                    if (r.type() != QDBusMessage::ReplyMessage || r.arguments().isEmpty()) return;
                    int x = 0, y = 0, w = 0, h = 0;
                    const QDBusArgument box = r.arguments().front().value<QDBusArgument>();
                    box.beginStructure();
                    box >> x >> y >> w >> h;
                    box.endStructure();
                    // The toolkit marks the current tab focused where newer
                    // versions mark it selected.
                    const bool current = (s >> StateSelected & 1) || (Role == QLatin1String("page tab") && (s >> StateFocused & 1));
                    placed.push_back({n.Name, QRect(x, y, w, h), current});
                });
            }
        }
        return placed;
    }

private:
    struct Node {
        QString Path, Name, Role;
    };

    QDBusConnection Bus() const { return QDBusConnection(connectionName_); }

    static constexpr int CallMs = 5000;

    // A look at the desktop asks each program anew.
    void BeginQuery() const { unanswered_.clear(); }

    // One call, waited for with the test's events served. The program under
    // test writes its output into a pipe that only the test's events empty,
    // and each call about a control that is gone makes its toolkit warn
    // there: a blocking call would let a walk fill the pipe, the program
    // would block in its write and answer nothing more, and each of the
    // thousands of calls of a walk would wait out its time. A program that
    // left one call unanswered is not asked again within the same look, so
    // a stuck program costs a look one time-out, not one per control.
    QDBusMessage Call(const QString& service, const QString& path, const QString& iface, const QString& method,
                      const QVariantList& args = {}) const
    {
        if (unanswered_.count(service)) return QDBusMessage();
        QDBusMessage m = QDBusMessage::createMethodCall(service, path, iface, method);
        m.setArguments(args);
        const QDBusPendingCall pending = Bus().asyncCall(m, CallMs);
        if (!pending.isFinished()) {
            QDBusPendingCallWatcher watcher(pending);
            QEventLoop wait;
            QObject::connect(&watcher, &QDBusPendingCallWatcher::finished, &wait, &QEventLoop::quit);
            // The bus's own time-out ends the call; this one holds should it not.
            QTimer::singleShot(CallMs + 2000, &wait, &QEventLoop::quit);
            if (!watcher.isFinished()) wait.exec();
        }
        const QDBusMessage reply = pending.isFinished() ? pending.reply() : QDBusMessage();
        if (!pending.isFinished() || reply.errorName() == QLatin1String("org.freedesktop.DBus.Error.NoReply")) {
            unanswered_.insert(service);
            problem_ = QStringLiteral("%1 did not answer %2.%3 on %4 within %5 ms")
                           .arg(service, iface, method, path)
                           .arg(CallMs);
        }
        return reply;
    }

    // How many objects a walk by levels asks about at once: four questions
    // each, as many in flight as the bus lets one connection wait for.
    static constexpr qsizetype BatchObjects = 75;

    // The names and texts of the objects below the windows of peer, level by
    // level, in no set order. A walk asks several things of each object,
    // and one question at a time costs a round trip over the bus and
    // through the program's event loop each: the objects of one level are
    // asked all at once, the answers awaited together. Without rows, the
    // rows of lists, trees and tables are left out.
    QStringList LevelNames(const QString& peer, QStringList level, bool rows) const
    {
        QStringList names;
        const QString accessible = QStringLiteral("org.a11y.atspi.Accessible");
        for (int depth = 0; !level.isEmpty() && depth < 40 && !unanswered_.count(peer) && names.size() < 50000;
             ++depth) {
            QStringList next;
            for (qsizetype from = 0; from < level.size(); from += BatchObjects) {
                const QStringList part = level.mid(from, BatchObjects);
                std::vector<QDBusPendingCall> calls;
                for (const QString& path : part) {
                    calls.push_back(Send(peer, path, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"),
                                         {accessible, QStringLiteral("Name")}));
                    calls.push_back(Send(peer, path, QStringLiteral("org.a11y.atspi.Text"), QStringLiteral("GetText"), {0, -1}));
                    calls.push_back(Send(peer, path, accessible, QStringLiteral("GetChildren")));
                    calls.push_back(Send(peer, path, accessible, QStringLiteral("GetRoleName")));
                }
                if (!AwaitAll(peer, calls)) break;
                for (qsizetype i = 0; i < part.size(); ++i) {
                    const QDBusMessage name = calls[4 * i].reply();
                    // An object gone meanwhile answers with an error: nothing of it shows.
                    if (name.type() != QDBusMessage::ReplyMessage || name.arguments().isEmpty()) continue;
                    const QString n = name.arguments().front().value<QDBusVariant>().variant().toString();
                    if (!n.isEmpty()) names << n;
                    const QDBusMessage held = calls[4 * i + 1].reply();
                    const QString value =
                        held.type() == QDBusMessage::ReplyMessage ? held.arguments().value(0).toString() : QString();
                    if (!value.isEmpty() && value != n) names << value;
                    const QDBusMessage role = calls[4 * i + 3].reply();
                    if (!rows && !role.arguments().isEmpty() && HoldsRows(role.arguments().front().toString())) continue;
                    next << ChildPaths(peer, calls[4 * i + 2].reply());
                }
            }
            level = next;
        }
        return names;
    }

    // One call sent, its answer not waited for.
    QDBusPendingCall Send(const QString& service, const QString& path, const QString& iface, const QString& method,
                          const QVariantList& args = {}) const
    {
        QDBusMessage m = QDBusMessage::createMethodCall(service, path, iface, method);
        m.setArguments(args);
        return Bus().asyncCall(m, CallMs);
    }

    // Waits for the answers to calls to service, the test's events served
    // meanwhile (as Call does). False, with the service not asked again in
    // this look, when one of them was never answered.
    bool AwaitAll(const QString& service, const std::vector<QDBusPendingCall>& calls) const
    {
        QEventLoop wait;
        std::size_t open = 0;
        std::vector<std::unique_ptr<QDBusPendingCallWatcher>> watchers;
        for (const QDBusPendingCall& call : calls) {
            if (call.isFinished()) continue;
            // A call finished meanwhile is told at the next turn of the loop.
            auto watcher = std::make_unique<QDBusPendingCallWatcher>(call);
            QObject::connect(watcher.get(), &QDBusPendingCallWatcher::finished, &wait, [&open, &wait] {
                if (--open == 0) wait.quit();
            });
            ++open;
            watchers.push_back(std::move(watcher));
        }
        if (open > 0) {
            QTimer::singleShot(CallMs + 2000, &wait, &QEventLoop::quit);
            wait.exec();
        }
        for (const QDBusPendingCall& call : calls) {
            const QDBusMessage reply = call.isFinished() ? call.reply() : QDBusMessage();
            if (call.isFinished() && reply.errorName() != QLatin1String("org.freedesktop.DBus.Error.NoReply") &&
                reply.errorName() != QLatin1String("org.freedesktop.DBus.Error.LimitsExceeded"))
                continue;
            unanswered_.insert(service);
            problem_ = QStringLiteral("%1 left %2 questions of a walk unanswered within %3 ms (%4)")
                           .arg(service)
                           .arg(calls.size())
                           .arg(CallMs)
                           .arg(reply.errorName());
            return false;
        }
        return true;
    }

    Node Read(const QString& service, const QString& path) const
    {
        Node n;
        n.Path = path;
        const QDBusMessage name =
            Call(service, path, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"),
                 {QStringLiteral("org.a11y.atspi.Accessible"), QStringLiteral("Name")});
        if (!name.arguments().isEmpty()) n.Name = name.arguments().front().value<QDBusVariant>().variant().toString();
        const QDBusMessage role = Call(service, path, QStringLiteral("org.a11y.atspi.Accessible"), QStringLiteral("GetRoleName"));
        if (!role.arguments().isEmpty()) n.Role = role.arguments().front().toString();
        return n;
    }

    // AT-SPI's state bits as GetState reports them (its StateType numbers).
    enum EState {
        StateActive = 1,
        StateChecked = 4,
        StateEnabled = 8,
        StateFocused = 12,
        StateSelected = 23,
        StateSensitive = 24,
        StateShowing = 25
    };

    // Calls Method of Iface on the first control named Name with the role
    // Role, shown and enabled, in a window whose name matches Window; false
    // while there is none or the call was not answered.
    bool Ask(const QString& Window, const QString& Name, const QString& Role, const QString& Iface,
             const QString& Method, const QVariantList& Args = {}) const
    {
        BeginQuery();
        const QString root = QStringLiteral("/org/a11y/atspi/accessible/root");
        const QRegularExpression title(Window);
        for (const QString& peer : Peers()) {
            for (const QString& window : Children(peer, root)) {
                if (!title.match(Read(peer, window).Name).hasMatch()) continue;
                QString path;
                WalkWhile(peer, window, 1, [&](const Node& n) {
                    if (n.Name != Name || n.Role != Role) return true;
                    const quint64 s = States(peer, n.Path);
                    if ((s >> StateShowing & 1) && (s >> StateEnabled & 1)) path = n.Path;
                    return path.isEmpty();
                }, IsRowRole(Role));
                if (path.isEmpty()) continue;
                return Call(peer, path, Iface, Method, Args).type() == QDBusMessage::ReplyMessage;
            }
        }
        return false;
    }

    // Whether a control named Name with the role Role in a window whose
    // name matches Window has states that satisfy Wanted.
    bool Any(const QString& Window, const QString& Name, const QString& Role,
             const std::function<bool(quint64)>& Wanted) const
    {
        BeginQuery();
        const QString root = QStringLiteral("/org/a11y/atspi/accessible/root");
        const QRegularExpression title(Window);
        for (const QString& peer : Peers()) {
            for (const QString& window : Children(peer, root)) {
                if (!title.match(Read(peer, window).Name).hasMatch()) continue;
                bool found = false;
                WalkWhile(peer, window, 1, [&](const Node& n) {
                    if (n.Name == Name && n.Role == Role) found = Wanted(States(peer, n.Path));
                    return !found;
                }, IsRowRole(Role));
                if (found) return true;
            }
        }
        return false;
    }

    quint64 States(const QString& service, const QString& path) const
    {
        const QDBusMessage r = Call(service, path, QStringLiteral("org.a11y.atspi.Accessible"), QStringLiteral("GetState"));
        if (r.type() != QDBusMessage::ReplyMessage || r.arguments().isEmpty()) return 0;
        QList<uint> words;
        const QDBusArgument set = r.arguments().front().value<QDBusArgument>();
        set.beginArray();
        while (!set.atEnd()) {
            uint word = 0;
            set >> word;
            words << word;
        }
        set.endArray();
        return (words.size() > 1 ? quint64(words[1]) << 32 : 0) | (words.isEmpty() ? 0 : words[0]);
    }

    QStringList Children(const QString& service, const QString& path) const
    {
        return ChildPaths(service,
                          Call(service, path, QStringLiteral("org.a11y.atspi.Accessible"), QStringLiteral("GetChildren")));
    }

    // The children's paths a reply to GetChildren names.
    static QStringList ChildPaths(const QString& service, const QDBusMessage& r)
    {
        QStringList paths;
        if (r.type() != QDBusMessage::ReplyMessage || r.arguments().isEmpty()) return paths;
        const QDBusArgument list = r.arguments().front().value<QDBusArgument>();
        list.beginArray();
        while (!list.atEnd()) {
            QString owner;
            QDBusObjectPath child;
            list.beginStructure();
            list >> owner >> child;
            list.endStructure();
            // Children published by another program (embedded windows) are not ours to walk.
            if (owner == service) paths << child.path();
        }
        list.endArray();
        return paths;
    }

    // What holds rows, and what a row's cell is: a control looked for by a
    // role of neither kind is never among a list's rows, so a walk for it
    // does not ask after each of them.
    static bool HoldsRows(const QString& role)
    {
        return role == QLatin1String("tree") || role == QLatin1String("tree table") || role == QLatin1String("table") ||
               role == QLatin1String("list");
    }
    static bool IsRowRole(const QString& role)
    {
        return role == QLatin1String("table cell") || role == QLatin1String("tree item") ||
               role == QLatin1String("list item") || role == QLatin1String("column header") ||
               role == QLatin1String("row header");
    }

    void Walk(const QString& service, const QString& path, int depth, const std::function<void(const Node&)>& visit,
              bool intoRows = true) const
    {
        WalkWhile(service, path, depth, [&visit](const Node& n) {
            visit(n);
            return true;
        }, intoRows);
    }

    // The same, ended as soon as visit answers false. True while it goes on.
    // Without intoRows the rows of lists, trees and tables are not walked.
    bool WalkWhile(const QString& service, const QString& path, int depth, const std::function<bool(const Node&)>& visit,
                   bool intoRows = true) const
    {
        if (depth > 40) return true;
        const Node n = Read(service, path);
        if (n.Role.isEmpty()) return true;
        if (!visit(n)) return false;
        if (!intoRows && HoldsRows(n.Role)) return true;
        for (const QString& child : Children(service, path))
            if (!WalkWhile(service, child, depth + 1, visit, intoRows)) return false;
        return true;
    }

    // The cells in reading order, cut into rows as wide as the header.
    QList<QStringList> RowsOf(const QString& service, const QString& path) const
    {
        QStringList cells;
        int columns = 0;
        for (const QString& child : Children(service, path)) {
            const Node n = Read(service, child);
            if (n.Role == QLatin1String("column header")) ++columns;
            else cells << n.Name;
        }
        if (columns == 0) columns = 1;
        QList<QStringList> rows;
        for (int i = 0; i + columns <= cells.size(); i += columns) rows << cells.mid(i, columns);
        return rows;
    }

    QProcess daemon_;
    ShortDir runtime_;
    QString session_;
    QString connectionName_;
    mutable std::set<QString> unanswered_;
    mutable QString problem_;
};

}  // namespace corvasta::testing
