// The weekly update check through the built program: the waiting
// interactive instance (with windows, here on the offscreen platform behind
// an unreachable display) reads the configuration file's [Updates] and
// [Proxy] sections at start and asks a real HTTPS server on 127.0.0.1. The
// program sits in a folder of its own beside the test CA's certificate, the
// root certificate file it trusts besides the system's.
#include "app/update_service.h"
#include "e2e/e2e_support.h"
#include "foundation/unicode_ini_file.h"
#include "support/fake_logind.h"
#include "support/update_server.h"

#include <gtest/gtest.h>

#include <QDate>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTcpServer>
#include <QThread>
#include "support/build_paths.h"

using namespace corvasta;
using namespace corvasta::testing;

namespace {

int Today()
{
    return static_cast<int>(QDate(1899, 12, 30).daysTo(QDate::currentDate()));
}

class UpdateCheckE2E : public ::testing::Test, public ProgramFixture {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(UpdateCertificates::Get().ok) << "openssl could not make the test certificates";
        const QString built = QFileInfo(ProgramFile()).path() + QLatin1Char('/');
        QDir().mkpath(Path(QStringLiteral("bin")));
        for (const char* file : {"corvasta", "libcorvasta-core.so", "libcorvasta-bus.so", "libcorvasta-net.so", "libcorvasta-windows.so"})
            ASSERT_TRUE(QFile::copy(built + QLatin1String(file), Program(QLatin1String(file)))) << file;
        QFile::setPermissions(Program(QStringLiteral("corvasta")),
                              QFile::permissions(ProgramFile()));
        ASSERT_TRUE(QFile::copy(UpdateCertificates::Get().ca, Program(QStringLiteral("quorvelroot.pem"))));
    }

    QString Program(const QString& file) const { return Path(QStringLiteral("bin/")) + file; }
    QString CfgFile() const { return Path(QStringLiteral("home/.config/corvasta/corvasta.cfg")); }
    QString Cfg() const { return QString::fromUtf8(ReadFile(CfgFile())); }
    QString DefaultLog() const
    {
        return QString::fromUtf8(Read(QStringLiteral("home/.local/state/corvasta/corvasta.log")));
    }

    struct Waiting {
        int exitCode = -1;
        bool normalExit = false;
        qint64 endMs = 0;  // from the terminate to the end
        QString output;
    };

    // Starts the waiting instance; once it is up, waits until `until` holds
    // (or `ms` ran out), then ends it as the desktop does, with SIGTERM.
    Waiting RunWaiting(const QStringList& args, const std::function<bool()>& until, int ms = 15000)
    {
        QProcessEnvironment env = Environment();
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        env.insert(QStringLiteral("DISPLAY"), QStringLiteral(":4711"));
        QProcess p;
        p.setProcessEnvironment(env);
        p.setWorkingDirectory(Path(QStringLiteral("home")));
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(Program(QStringLiteral("corvasta")), args);
        Waiting w;
        if (!p.waitForStarted(10000)) return w;
        QByteArray output;
        const QDeadlineTimer deadline(ms);
        while (!output.contains("Corvasta (Version") && !deadline.hasExpired() && p.state() == QProcess::Running) {
            p.waitForReadyRead(100);
            output += p.readAll();
        }
        while (!until() && !deadline.hasExpired() && p.state() == QProcess::Running) QThread::msleep(50);
        QElapsedTimer end;
        end.start();
        p.terminate();
        if (!p.waitForFinished(15000)) {
            p.kill();
            p.waitForFinished(5000);
        }
        w.endMs = end.elapsed();
        w.output = QString::fromUtf8(output + p.readAll());
        w.normalExit = p.exitStatus() == QProcess::NormalExit;
        w.exitCode = p.exitCode();
        return w;
    }

    // Waits the given time: for cases where nothing must happen.
    static std::function<bool()> For(int ms)
    {
        auto timer = std::make_shared<QElapsedTimer>();
        timer->start();
        return [timer, ms] { return timer->elapsed() >= ms; };
    }
};

QByteArray Ini(const QString& text)
{
    return text.toUtf8();
}

}  // namespace

// Every key the check reads acts: each case starts the program once on its
// configuration file and looks at what the server was asked and what the
// default log says.
TEST_F(UpdateCheckE2E, TheWeeklyCheckFollowsItsSettings)
{
    UpdateServer server;
    REQUIRE_UPDATE_SERVER(server);
    server.Publish(QStringLiteral("quorvel/download/qx-setup-x64-6.ver"), "6.1.0.0\r\n");
    server.Publish(QStringLiteral("junk/qx-setup-x64-6.ver"), "<html>Not here</html>\n");
    UpdateServer otherHost(true);
    ASSERT_GT(otherHost.Port(), 0);
    otherHost.Publish(QStringLiteral("qx-setup-x64-6.ver"), "6.1.0.0\n");
    quint16 closedPort = 0;
    {
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
        closedPort = probe.serverPort();
    }

    const QString url = server.Url(QStringLiteral("quorvel/download"));
    const QString due = QStringLiteral("WeekDay=3\r\nLastCheck=1 ; 1899-12-31\r\n");
    const QString announced = QStringLiteral("There is an update available to Corvasta Version 6.1.0.0");
    const QString unavailable = QStringLiteral("Update server is not available!");
    const struct {
        const char* name;
        QString updates;  // the [Updates] section's keys
        QString more;     // further sections
        QStringList args;
        bool asks;        // the server is asked for the version file
        QString logs;     // the default log says this (empty: nothing of the check)
        const UpdateServer* asked;
    } cases[] = {
        {"a newer version", QStringLiteral("ServerUrl=") + url + QStringLiteral("\r\n") + due, {}, {}, true, announced,
         &server},
        {"no source", due, {}, {}, false,
         QStringLiteral("Update check: Update server is not available! Invalid IP Address"), &server},
        {"garbage", QStringLiteral("ServerUrl=") + server.Url(QStringLiteral("junk/")) + QStringLiteral("\r\n") + due,
         {}, {}, true, QStringLiteral("The version file holds no version: \"<html>Not here</html>\""), &server},
        {"noupdate", QStringLiteral("ServerUrl=") + url + QStringLiteral("\r\n") + due, {},
         {QStringLiteral("/noupdate")}, false, {}, &server},
        {"AutoUpdate off", QStringLiteral("ServerUrl=") + url + QStringLiteral("\r\nAutoUpdate=0\r\n") + due, {}, {},
         false, {}, &server},
        {"checked yesterday",
         QStringLiteral("ServerUrl=") + url + QStringLiteral("\r\nWeekDay=3\r\nLastCheck=%1\r\n").arg(Today() - 1), {},
         {}, false, {}, &server},
        {"declined", QStringLiteral("ServerUrl=") + url + QStringLiteral("\r\nLastCheckedVersion=6.1.0.0\r\n") + due, {},
         {}, true, {}, &server},
        {"proxy", QStringLiteral("ServerUrl=") + url + QStringLiteral("\r\n") + due,
         QStringLiteral("[Proxy]\r\nUseProxy=1\r\nServer=127.0.0.1\r\nPort=%1\r\n").arg(closedPort), {}, false,
         unavailable, &server},
        {"plain http", QStringLiteral("ServerUrl=http://127.0.0.1:%1/quorvel/download/\r\n").arg(server.Port()) + due,
         {}, {}, false, QStringLiteral("The update source is no https address"), &server},
        {"certificate for another host",
         QStringLiteral("ServerUrl=") + otherHost.Url() + QStringLiteral("\r\n") + due, {}, {}, false, unavailable,
         &otherHost},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(Path(QStringLiteral("home/.local/state/corvasta/corvasta.log")));
        Write(QStringLiteral("home/.config/corvasta/corvasta.cfg"),
              Ini(QStringLiteral("[Updates]\r\n") + c.updates + c.more));
        const qsizetype before = c.asked->Requests().size();
        const Waiting w = RunWaiting(c.args, c.logs.isEmpty() ? (c.asks ? std::function<bool()>([&] {
            return c.asked->Requests().size() > before;
        }) : For(2000))
                                                              : std::function<bool()>([&] {
                                                                    return DefaultLog().contains(c.logs);
                                                                }));
        EXPECT_TRUE(w.normalExit) << w.output.toStdString();
        const QStringList asked = c.asked->Requests().mid(before);
        EXPECT_EQ(asked.contains(QStringLiteral("/quorvel/download/qx-setup-x64-6.ver")) ||
                      asked.contains(QStringLiteral("/junk/qx-setup-x64-6.ver")),
                  c.asks)
            << asked.join(QLatin1Char(',')).toStdString();
        if (!c.logs.isEmpty()) {
            EXPECT_TRUE(DefaultLog().contains(c.logs)) << DefaultLog().toStdString() << w.output.toStdString();
        } else {
            if (c.asks) QThread::msleep(500);  // the answer's turn in the log
            EXPECT_FALSE(DefaultLog().contains(QStringLiteral("update"), Qt::CaseInsensitive))
                << DefaultLog().toStdString();
        }
        if (QString::fromLatin1(c.name) != QLatin1String("garbage")) {
            EXPECT_FALSE(DefaultLog().contains(QStringLiteral("holds no version")));
        }
        if (QString::fromLatin1(c.name) == QLatin1String("a newer version")) {
            // The check counts as made on the update weekday (Wednesday) on or
            // before today.
            const int day = Cfg().section(QStringLiteral("LastCheck="), 1).section(QLatin1Char(' '), 0, 0).toInt();
            EXPECT_LE(day, Today());
            EXPECT_GT(day, Today() - 7);
            EXPECT_EQ(QDate(1899, 12, 30).addDays(day).dayOfWeek(), 3) << Cfg().toStdString();
        }
    }
}

// A first start has no weekday and no day of the last check: it chooses
// the weekday, stores it and yesterday, and checks nothing yet.
TEST_F(UpdateCheckE2E, AFirstStartChoosesItsWeekdayAndStoresIt)
{
    UpdateServer server;
    REQUIRE_UPDATE_SERVER(server);
    server.Publish(QStringLiteral("qx-setup-x64-6.ver"), "6.1\n");
    Write(QStringLiteral("home/.config/corvasta/corvasta.cfg"),
          Ini(QStringLiteral("[Updates]\r\nServerUrl=") + server.Url() + QStringLiteral("\r\n")));
    const Waiting w = RunWaiting({}, [&] { return Cfg().contains(QStringLiteral("WeekDay=")); });
    EXPECT_TRUE(w.normalExit) << w.output.toStdString();
    const int weekDay = Cfg().section(QStringLiteral("WeekDay="), 1).section(QLatin1Char('\r'), 0, 0).trimmed().toInt();
    EXPECT_GE(weekDay, 1) << Cfg().toStdString();
    EXPECT_LE(weekDay, 7);
    EXPECT_TRUE(Cfg().contains(QStringLiteral("LastCheck=%1 ; ").arg(Today() - 1))) << Cfg().toStdString();
    EXPECT_TRUE(server.Requests().isEmpty());
}

// The program's end does not wait for a server that stalls: the running
// check is broken off and its thread joined.
TEST_F(UpdateCheckE2E, EndingTheProgramBreaksARunningCheckOff)
{
    UpdateServer server;
    REQUIRE_UPDATE_SERVER(server);
    Write(QStringLiteral("home/.config/corvasta/corvasta.cfg"),
          Ini(QStringLiteral("[Updates]\r\nServerUrl=") + server.Url(QStringLiteral("stall/")) +
              QStringLiteral("\r\nWeekDay=3\r\nLastCheck=1\r\n")));
    const Waiting w = RunWaiting({}, [&] { return !server.Requests().isEmpty(); });
    ASSERT_FALSE(server.Requests().isEmpty()) << w.output.toStdString();
    EXPECT_TRUE(w.normalExit) << w.output.toStdString();
    EXPECT_EQ(w.exitCode, 0);
    EXPECT_LT(w.endMs, 5000) << "the end waited for the stalled server";
    EXPECT_FALSE(DefaultLog().contains(QStringLiteral("available"))) << DefaultLog().toStdString();
}

// The logon start that stays for its automatic backups checks as the
// waiting instance does, and a staying program checks again once the
// system woke up and the start-up delay has passed, with the configuration
// file read anew.
TEST_F(UpdateCheckE2E, TheLogonStartChecksAndAWakeUpChecksAgain)
{
    FakeLogind logind;
    if (!logind.Start()) {
        GTEST_SKIP() << logind.Error().toStdString();
    }
    UpdateServer server;
    REQUIRE_UPDATE_SERVER(server);
    server.Publish(QStringLiteral("qx-setup-x64-6.ver"), "6.1.0.0\n");
    const QString cfg = QStringLiteral("[Updates]\r\nServerUrl=") + server.Url() + QStringLiteral("\r\nWeekDay=3\r\nLastCheck=1\r\n");
    Write(QStringLiteral("home/.config/corvasta/corvasta.cfg"), Ini(cfg));
    {
        // No start-up delay: the first look and the look after waking come at once.
        const QString settings = Path(QStringLiteral("home/.config/corvasta/corvasta.ini"));
        TUnicodeIniFile ini = TUnicodeIniFile::CreateForWrite(settings, true);
        ini.WriteInteger(QStringLiteral("Config"), QStringLiteral("Startup"), 0);
        ini.UpdateFile();
    }
    const auto asked = [&server] {
        return server.Requests().count(QStringLiteral("/qx-setup-x64-6.ver"));
    };

    // The program beside the test CA's certificate.
    QProcess program;
    program.setProcessEnvironment(logind.Point(Environment()));
    program.setWorkingDirectory(Path(QStringLiteral("home")));
    program.setProcessChannelMode(QProcess::MergedChannels);
    program.start(Program(QStringLiteral("corvasta")), {QStringLiteral("/auto"), QStringLiteral("/stay")});
    ASSERT_TRUE(program.waitForStarted(10000));
    QByteArray output;
    const auto waitForOutput = [&](const QByteArray& text) {
        const QDeadlineTimer until(30000);
        while (!output.contains(text) && !until.hasExpired() && program.state() == QProcess::Running) {
            program.waitForReadyRead(50);
            output += program.readAll();
        }
        return output.contains(text);
    };
    ASSERT_TRUE(waitForOutput("will remain active")) << output.constData();
    QDeadlineTimer deadline(15000);
    while (asked() < 1 && !deadline.hasExpired()) QThread::msleep(50);
    ASSERT_EQ(asked(), 1) << output.constData();
    deadline.setRemainingTime(15000);
    while (!DefaultLog().contains(QStringLiteral("Corvasta Version 6.1.0.0")) && !deadline.hasExpired())
        QThread::msleep(50);
    EXPECT_TRUE(DefaultLog().contains(QStringLiteral("Corvasta Version 6.1.0.0"))) << DefaultLog().toStdString();

    // The check counted as made: only a file that says otherwise makes the
    // wake-up check again, and nothing checks before the wake-up.
    Write(QStringLiteral("home/.config/corvasta/corvasta.cfg"), Ini(cfg));
    logind.SendSignal(QStringLiteral("PrepareForSleep"), true);
    QThread::msleep(1000);
    EXPECT_EQ(asked(), 1);
    logind.SendSignal(QStringLiteral("PrepareForSleep"), false);
    deadline.setRemainingTime(15000);
    while (asked() < 2 && !deadline.hasExpired()) QThread::msleep(50);
    EXPECT_EQ(asked(), 2) << output.constData();

    program.terminate();
    EXPECT_TRUE(program.waitForFinished(20000)) << output.constData();
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0) << output.constData() << program.readAll().constData();
}

// The proxy the settings dialog stores, its password encrypted as the
// dialog stores it: the weekly check of the built program tunnels through
// it with the account, and a wrong password ends as an unavailable server.
TEST_F(UpdateCheckE2E, TheCheckGoesThroughTheProxyWithItsAccount)
{
    UpdateServer server;
    REQUIRE_UPDATE_SERVER(server);
    server.Publish(QStringLiteral("qx-setup-x64-6.ver"), "6.1.0.0\n");
    HttpProxy proxy(QStringLiteral("anna"), QStringLiteral("s3cret"));
    ASSERT_GT(proxy.Port(), 0) << "the proxy did not start";
    const QString target = QStringLiteral("127.0.0.1:%1").arg(server.Port());
    const struct {
        const char* password;
        QString logs;
        QString proxied;  // the proxy's line for the tunnel
        bool asks;        // the server is asked for the version file
    } cases[] = {
        {"s3cret", QStringLiteral("There is an update available to Corvasta Version 6.1.0.0"),
         target + QStringLiteral(" anna"), true},
        {"wrong", QStringLiteral("Update server is not available!"), target + QStringLiteral(" refused"), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.password);
        QFile::remove(Path(QStringLiteral("home/.local/state/corvasta/corvasta.log")));
        Write(QStringLiteral("home/.config/corvasta/corvasta.cfg"),
              Ini(QStringLiteral("[Updates]\r\nWeekDay=3\r\nLastCheck=1 ; 1899-12-31\r\n")));
        TQxStartSettings start;
        start.ProxySettings = {true, QStringLiteral("127.0.0.1"), QStringLiteral("anna"),
                               QString::fromLatin1(c.password), proxy.Port()};
        SaveUpdateSettings(CfgFile(), TQxStartSettings{}, start, QString(), server.Url());
        ASSERT_FALSE(Cfg().contains(QLatin1String(c.password))) << "the password is stored in plain text";
        const qsizetype before = proxy.Requests().size();
        const qsizetype asked = server.Requests().size();
        const Waiting w = RunWaiting({}, [&] { return DefaultLog().contains(c.logs); });
        EXPECT_TRUE(w.normalExit) << w.output.toStdString();
        EXPECT_TRUE(DefaultLog().contains(c.logs)) << DefaultLog().toStdString() << w.output.toStdString();
        const QStringList proxied = proxy.Requests().mid(before);
        EXPECT_TRUE(proxied.contains(c.proxied)) << proxied.join(QLatin1Char(',')).toStdString();
        EXPECT_EQ(proxied.contains(target + QStringLiteral(" anna")), c.asks);
        EXPECT_EQ(server.Requests().mid(asked).contains(QStringLiteral("/qx-setup-x64-6.ver")), c.asks);
    }
}
