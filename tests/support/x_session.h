#pragma once
// A desktop for the tests that drive the built program's windows: an X
// server of its own (Xvfb, a display number it picks itself) with a window
// manager that draws title bars and has a system tray (jwm), driven by
// xdotool (keys go to the focused window; never --clearmodifiers, which
// would change the modifiers the test means).
#include "support/external_tool.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRect>
#include <QTemporaryDir>
#include <QThread>

#include <cstdio>

namespace corvasta::testing {

class TXSession {
public:
    TXSession() = default;
    TXSession(const TXSession&) = delete;
    TXSession& operator=(const TXSession&) = delete;
    ~TXSession() { Stop(); }

    // Starts the server and, with WithWindowManager, jwm. False with Error.
    // Screen ("WIDTHxHEIGHT") is the size of its screen for a journey that
    // needs one; otherwise docs/make-screenshot.sh may ask for the screen
    // the README's pictures are taken on (CORVASTA_SCREEN).
    bool Start(bool WithWindowManager, QString& Error, const QString& Screen = QString())
    {
        // It must not reset when its last client leaves (each probe, each
        // program ended): a client that connects during a reset is turned
        // away.
        const QString screen =
            (Screen.isEmpty() ? qEnvironmentVariable("CORVASTA_SCREEN", QStringLiteral("1280x1024")) : Screen) +
            QStringLiteral("x24");
        server_.start(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-noreset"),
                                               QStringLiteral("-nolisten"), QStringLiteral("tcp"), QStringLiteral("-screen"),
                                               QStringLiteral("0"), screen});
        if (!server_.waitForStarted(10000)) {
            Error = QStringLiteral("Xvfb did not start");
            return false;
        }
        QByteArray announced;
        while (!announced.contains('\n') && server_.waitForReadyRead(10000)) announced += server_.readAllStandardOutput();
        bool numbered = false;
        const int number = announced.trimmed().toInt(&numbered);
        if (!numbered) {
            Error = QStringLiteral("Xvfb did not name its display");
            return false;
        }
        display_ = QStringLiteral(":%1").arg(number);
        QElapsedTimer clock;
        clock.start();
        // Ready once it answers, not once its socket is there.
        while (Xdo({QStringLiteral("getdisplaygeometry")}).ExitCode != 0) {
            if (clock.elapsed() > 10000) {
                Error = QStringLiteral("Xvfb does not answer");
                return false;
            }
            QThread::msleep(50);
        }
        return !WithWindowManager || StartWindowManager(Error);
    }

    // Starts jwm with its tray on the running server (a desktop whose panel
    // comes after the programs started at logon). False with Error.
    bool StartWindowManager(QString& Error)
    {
        QFile config(home_.filePath(QStringLiteral("jwmrc")));
        if (!config.open(QIODevice::WriteOnly)) {
            Error = QStringLiteral("cannot write the jwm configuration");
            return false;
        }
        // Title bars, a tray, focus follows the click and new windows.
        config.write("<?xml version=\"1.0\"?>\n<JWM>\n"
                     "  <Tray x=\"0\" y=\"-1\" height=\"28\"><TaskList/><Dock/><Clock>%H:%M</Clock></Tray>\n"
                     "  <FocusModel>click</FocusModel>\n"
                     "</JWM>\n");
        config.close();
        wm_.setProcessEnvironment(Environment());
        wm_.start(QStringLiteral("jwm"), {QStringLiteral("-f"), config.fileName()});
        if (!wm_.waitForStarted(10000)) {
            Error = QStringLiteral("jwm did not start");
            return false;
        }
        // jwm runs once it announces itself on the root window.
        QElapsedTimer clock;
        clock.start();
        for (;;) {
            QProcess probe;
            probe.setProcessEnvironment(Environment());
            probe.start(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK")});
            probe.waitForFinished(10000);
            if (probe.readAllStandardOutput().contains("window id")) break;
            if (clock.elapsed() > 10000 || wm_.state() != QProcess::Running) break;
            QThread::msleep(100);
        }
        return wm_.state() == QProcess::Running || (Error = QStringLiteral("jwm ended"), false);
    }

    void Stop()
    {
        for (QProcess* p : {&wm_, &server_}) {
            if (p->state() == QProcess::NotRunning) continue;
            p->terminate();
            if (!p->waitForFinished(10000)) {
                p->kill();
                p->waitForFinished();
            }
        }
    }

    QString Display() const { return display_; }
    // The window manager's process, for a test that holds it still.
    qint64 WindowManagerPid() const { return wm_.processId(); }

    QProcessEnvironment Environment() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), display_);
        env.insert(QStringLiteral("HOME"), home_.path());
        return env;
    }

    ToolResult Xdo(const QStringList& args, int timeoutMs = 30000) const
    {
        return RunTool(QStringLiteral("xdotool"), args, QString(), timeoutMs, Environment());
    }

    // The window's title; empty when the window is gone (xdotool then prints
    // the X error where the title would be).
    QString Title(const QString& Window) const
    {
        const ToolResult r = Xdo({QStringLiteral("getwindowname"), Window});
        return r.ExitCode == 0 ? r.Output.trimmed() : QString();
    }

    // The ids of the windows xdotool's search with Args finds. Only its
    // numbers are ids: a window that goes while the search reads it makes
    // the search end with an X error, whose lines come in the same output
    // (and "xwininfo -id" given one of them waits for a click on a window).
    QStringList Search(const QStringList& Args) const
    {
        QStringList ids;
        const ToolResult r = Xdo(QStringList{QStringLiteral("search")} + Args);
        for (const QString& line : r.Output.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
            bool number = false;
            line.trimmed().toULongLong(&number);
            if (number) ids << line.trimmed();
        }
        return ids;
    }

    // The id of the first visible window whose title matches the regular
    // expression Title, waiting up to TimeoutMs; empty when none came.
    QString WaitForWindow(const QString& Title, int TimeoutMs = 20000) const
    {
        QElapsedTimer clock;
        clock.start();
        do {
            const QStringList ids = Search({QStringLiteral("--onlyvisible"), QStringLiteral("--name"), Title});
            if (!ids.isEmpty()) return ids.front();
            QThread::msleep(100);
        } while (clock.elapsed() < TimeoutMs);
        return QString();
    }

    // Brings the window to the front with the focus, then sends the keys
    // (xdotool's names: "ctrl+f", "Return") or types the text.
    bool Keys(const QString& Window, const QStringList& Keys) const
    {
        if (!Activate(Window)) return false;
        QStringList args{QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("60")};
        return Xdo(args + Keys).ExitCode == 0;
    }
    bool Type(const QString& Window, const QString& Text) const
    {
        if (!Activate(Window)) return false;
        return Xdo({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("60"), Text}).ExitCode == 0;
    }
    bool Activate(const QString& Window) const
    {
        // Asked for once with --sync, an activation that the window manager
        // passes on late may never be reported: asked again until it shows.
        // A loaded machine (a whole test suite at once) may keep the window
        // manager from answering for many seconds.
        QElapsedTimer clock;
        clock.start();
        QString last;
        do {
            const ToolResult active = Xdo({QStringLiteral("getactivewindow")});
            last = active.Output.trimmed();
            if (last == Window) return true;
            // No window is active (the window manager lost track after a
            // popup closed): the keyboard focus alone is what the keys need.
            // Where the focus cannot be given either, the window manager is
            // asked to activate it, as for any other window in front.
            if (active.ExitCode != 0 &&
                Xdo({QStringLiteral("windowfocus"), QStringLiteral("--sync"), Window}, 10000).ExitCode == 0)
                return true;
            Xdo({QStringLiteral("windowactivate"), Window}, 10000);
            QThread::msleep(100);
        } while (clock.elapsed() < 30000);
        // Said where the failing test's output shows it: what became of the
        // window, and which one kept the focus.
        std::fprintf(stderr, "window %s was not activated in 30 s; the active window is %s\n%s\n%s\n",
                     Window.toUtf8().constData(), last.toUtf8().constData(), Describe(Window).toUtf8().constData(),
                     Describe(last).toUtf8().constData());
        return false;
    }

    // What the X server and the window manager hold of Window, for a
    // failure to name: whether it still exists and is mapped, the state the
    // window manager gave it, and its title.
    QString Describe(const QString& Window) const
    {
        const ToolResult info = RunTool(QStringLiteral("xwininfo"), {QStringLiteral("-id"), Window}, QString(), 10000,
                                        Environment());
        if (info.ExitCode != 0) return QStringLiteral("window %1 is gone").arg(Window);
        const QString map = info.Output.section(QStringLiteral("Map State: "), 1).section(QLatin1Char('\n'), 0, 0);
        const ToolResult props =
            RunTool(QStringLiteral("xprop"),
                    {QStringLiteral("-id"), Window, QStringLiteral("WM_STATE"), QStringLiteral("_NET_WM_STATE"),
                     QStringLiteral("WM_NAME")},
                    QString(), 10000, Environment());
        return QStringLiteral("window %1: %2, parent %3, %4; active window %5, keyboard focus on %6")
            .arg(Window, map, Parent(Window).isEmpty() ? QStringLiteral("root") : Parent(Window),
                 props.Output.simplified(), Xdo({QStringLiteral("getactivewindow")}).Output.trimmed(),
                 Xdo({QStringLiteral("getwindowfocus")}).Output.trimmed());
    }

    // The windows on the screen's root as the X server stacks them, the
    // topmost first (xwininfo lists them so); for a window the manager
    // framed, its frame stands there. Empty when the server does not answer.
    QStringList StackedFromTop() const
    {
        const ToolResult r = RunTool(QStringLiteral("xwininfo"), {QStringLiteral("-root"), QStringLiteral("-children")},
                                     QString(), 10000, Environment());
        QStringList ids;
        if (r.ExitCode != 0) return ids;
        for (const QString& line : r.Output.section(QStringLiteral("children:"), 1).split(QLatin1Char('\n'))) {
            bool number = false;
            const qulonglong id = line.trimmed().section(QLatin1Char(' '), 0, 0).toULongLong(&number, 0);
            if (number) ids << QString::number(id);
        }
        return ids;
    }

    // The window on the screen's root that holds Window: its frame, or
    // Window itself when it has none; empty when no window answers.
    QString TopLevel(const QString& Window) const
    {
        if (RunTool(QStringLiteral("xwininfo"), {QStringLiteral("-id"), Window}, QString(), 10000, Environment()).ExitCode != 0)
            return QString();
        QString top = Window;
        for (QString up = Parent(top); !up.isEmpty(); up = Parent(up)) top = up;
        // In decimal, as xdotool and StackedFromTop name windows.
        return QString::number(top.toULongLong(nullptr, 0));
    }

    // The window that holds Window (empty at the root or when none answers).
    QString Parent(const QString& Window) const
    {
        const ToolResult r = RunTool(QStringLiteral("xwininfo"), {QStringLiteral("-children"), QStringLiteral("-id"), Window},
                                     QString(), 10000, Environment());
        const QString line = r.Output.section(QStringLiteral("Parent window id: "), 1).section(QLatin1Char(' '), 0, 0);
        const QString root = r.Output.section(QStringLiteral("Root window id: "), 1).section(QLatin1Char(' '), 0, 0);
        return r.ExitCode != 0 || line == root ? QString() : line;
    }

    // Where Window is on the screen with the frame the window manager drew
    // around it (the outermost window that holds it); null when no window
    // answers.
    QRect Frame(const QString& Window) const
    {
        QString top = Window;
        for (QString up = Parent(top); !up.isEmpty(); up = Parent(up)) top = up;
        const ToolResult r = RunTool(QStringLiteral("xwininfo"), {QStringLiteral("-id"), top}, QString(), 10000, Environment());
        if (r.ExitCode != 0) return QRect();
        const auto value = [&r](const char* key) {
            return r.Output.section(QLatin1String(key), 1).section(QLatin1Char('\n'), 0, 0).trimmed().toInt();
        };
        return QRect(value("Absolute upper-left X:"), value("Absolute upper-left Y:"), value("Width:"), value("Height:"));
    }

    // The icon the program with the process id Pid has docked in the window
    // manager's tray: one of its windows that is shown (viewable) inside a
    // dock window. Empty when it has none there. (With no StatusNotifier
    // host on the session bus, Qt docks its tray icon as an XEmbed window.)
    QString TrayIcon(qint64 Pid) const
    {
        for (const QString& id : Search({QStringLiteral("--pid"), QString::number(Pid)})) {
            const ToolResult info = RunTool(QStringLiteral("xwininfo"), {QStringLiteral("-id"), id}, QString(), 10000, Environment());
            if (!info.Output.contains(QStringLiteral("IsViewable"))) continue;
            for (QString up = Parent(id); !up.isEmpty(); up = Parent(up)) {
                const ToolResult type = RunTool(QStringLiteral("xprop"), {QStringLiteral("-id"), up, QStringLiteral("_NET_WM_WINDOW_TYPE")},
                                                QString(), 10000, Environment());
                if (type.Output.contains(QStringLiteral("_NET_WM_WINDOW_TYPE_DOCK"))) return id;
            }
        }
        return QString();
    }

    // docs/make-screenshot.sh asks a journey for the README's picture Name
    // of a window by naming the file "Name.png" in CORVASTA_SCREENSHOT; the
    // window is taken with its title bar. An empty text: this picture was
    // not asked for, or it was taken.
    QString TakeScreenshotIfAsked(const QString& Window, const QString& Name) const
    {
        const QString shot = qEnvironmentVariable("CORVASTA_SCREENSHOT");
        if (shot.isEmpty() || QFileInfo(shot).completeBaseName() != Name) return QString();
        // The window manager draws the frame after the window; give it time.
        QThread::msleep(500);
        const ToolResult r = RunTool(QStringLiteral("import"), {QStringLiteral("-window"), Window, QStringLiteral("-frame"), shot},
                                     QString(), 30000, Environment());
        return r.ExitCode == 0 ? QString() : QStringLiteral("import failed: ") + r.Output;
    }

private:
    QTemporaryDir home_;
    QProcess server_;
    QProcess wm_;
    QString display_;
};

}  // namespace corvasta::testing
