/*
 * Checks how a start's parameters are sorted into classes and how a running program takes what
 * later starts hand over. The class flags of all parameters are joined, and the result tells
 * whether the start counts as a single-instance one. Hand-overs are tested at two levels:
 * THandOverHost decides when and with which service a request is carried out, and the instance
 * server brings requests in through a local socket. The two are not connected here; the host gets
 * direct calls with recording callbacks, and the server gets a receiver that only collects. The
 * socket test needs its runtime folder set before a server is created.
 */
#include "app/first_instance.h"
#include "app/instance_manager.h"
#include "app/start_flags.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QLocalSocket>
#include <QTemporaryDir>

using namespace corvasta;

TEST(StartFlags, OptionsGiveTheStartClass)
{
    // Options may start with "/", "-" or "--" and may be shortened. A colon separates those that
    // take a value: "/e" is edit, "/e:shutdown" is end, and with nothing after the colon the
    // option counts as none. Where a short form fits several names, the flag shown is that of the
    // one that wins.
    const struct {
        const char* param;
        uint8_t flags;
    } cases[] = {
        {"/force", sfBatch},
        {"-c", sfBatch},          // clean
        {"--verify", sfBatch},
        {"/showlog", sfBatch},
        {"/s", sfBatch},          // abbreviates showlog as well as sched
        {"/directory:/srv", sfBatch},
        {"/d:", 0},               // directory: without a value
        {"/auto", sfAuto},
        {"/a", sfAuto},
        {"/e", sfEdit},           // edit before end: and elevate
        {"/e:shutdown", sfEnd},
        {"/end:", 0},
        {"/ini:my.ini", sfSettings},
        {"/ini:", 0},
        {"/portable", sfSettings},
        {"/elevate", sfElevate},
        {"/el", sfElevate},
        {"/prompt:quiet", 0},
        {"/home/me/force.buj", 0},  // a task file, not an option
        {"daily.buj", 0},
        {"/", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ClassifyOption(QString::fromUtf8(c.param)), c.flags) << c.param;

    EXPECT_EQ(CollectStartFlags({QStringLiteral("/force"), QStringLiteral("/auto")}), sfBatch | sfAuto);
    // Asking for elevation does not take away the single-instance class, but one flag of any of
    // the four kinds below does, even next to sfAuto.
    EXPECT_TRUE(IsSingleInstanceStart(sfAuto | sfElevate));
    for (uint8_t other : {sfBatch, sfSettings, sfEnd, sfEdit}) EXPECT_FALSE(IsSingleInstanceStart(sfAuto | other));
}

TEST(StartFlags, TheElevatedStartGetsEveryOtherParameterWhole)
{
    // The elevation option is removed in its short form too; otherwise the elevated start would
    // ask for elevation again. The rest keeps its order, one list element per parameter, so the
    // blank in the path needs no quoting.
    EXPECT_EQ(ElevationParams({QStringLiteral("/elevate"), QStringLiteral("/home/me/two words.buj"),
                               QStringLiteral("-el"), QStringLiteral("/prompt:quiet")}),
              (QStringList{QStringLiteral("/home/me/two words.buj"), QStringLiteral("/prompt:quiet")}));
}

// Hand-overs that come while a run works (the run lets its window's events
// through) are all run after it, in order; a request to show the main window
// waits as well.
TEST(HandOverHost, HandOversDuringARunWaitForItsEnd)
{
    std::vector<QString> log;
    // The callback needs the host, but the host is built from the services that hold the callback.
    // The pointer breaks this circle and must be set before the first hand-over.
    THandOverHost* self = nullptr;
    TFirstInstanceServices services;
    services.RunBackups = [&](const TParsedCommandLine& c) {
        EXPECT_TRUE(c.Options.ForceTask);
        const QString task = CommandLineTasks(c.Options.CmdTasks).value(0);
        log.push_back(QStringLiteral("run ") + task);
        if (task == QLatin1String("/t/first.buj")) {
            // These three calls arrive from inside the running backup. They must return at once,
            // which the log proves: "first done" comes before anything they asked for. The comma
            // in the name must not split it into two tasks.
            self->HandOverTask(HandOverOpen, QStringLiteral("/t/second, with comma.buj"));
            self->HandOverTask(HandOverShow, QString());
            self->HandOverTask(HandOverOpen, QStringLiteral("/t/third.RSJ"));
            log.push_back(QStringLiteral("first done"));
        }
        return 3;
    };
    // Files ending in .rsj go here instead of to RunBackups, whatever the case of the extension.
    services.OpenToolTask = [&](const QString& file) {
        log.push_back(QStringLiteral("tool ") + file);
        return 4;
    };
    services.ShowMainWindow = [&] { log.push_back(QStringLiteral("show")); };
    THandOverHost host(services);
    self = &host;

    host.HandOverTask(HandOverOpen, QStringLiteral("/t/first.buj"));
    EXPECT_EQ(log, (std::vector<QString>{QStringLiteral("run /t/first.buj"), QStringLiteral("first done"),
                                         QStringLiteral("run /t/second, with comma.buj"), QStringLiteral("show"),
                                         QStringLiteral("tool /t/third.RSJ")}));
    // The last service to finish sets the exit code: the tool's 4 replaces the 3 of the runs
    // before it.
    EXPECT_EQ(host.LastExitCode(), 4);
}

// A task file handed over while the task editor is open is refused with a
// box, never opened beside the task being edited; a request for the main
// window still brings it up, and once the editor is closed files open again.
TEST(HandOverHost, AFileHandedOverWhileTheEditorIsOpenIsRefused)
{
    std::vector<QString> log;
    // Captured by reference, so clearing it later closes the editor for the host without building
    // a new one.
    bool editing = true;
    TFirstInstanceServices services;
    services.RunBackups = [&](const TParsedCommandLine& c) {
        log.push_back(QStringLiteral("run ") + CommandLineTasks(c.Options.CmdTasks).value(0));
        return 0;
    };
    services.OpenToolTask = [&](const QString& file) {
        log.push_back(QStringLiteral("tool ") + file);
        return 0;
    };
    services.ShowMainWindow = [&] { log.push_back(QStringLiteral("show")); };
    services.EditorOpen = [&] { return editing; };
    services.Error = [&](const QString& text) { log.push_back(QStringLiteral("error: ") + text); };
    THandOverHost host(services);
    host.HandOverTask(HandOverOpen, QStringLiteral("/t/other.buj"));
    host.HandOverTask(HandOverOpen, QStringLiteral("/t/back.rsj"));
    host.HandOverTask(HandOverShow, QString());
    editing = false;
    host.HandOverTask(HandOverOpen, QStringLiteral("/t/other.buj"));
    const QString refused = QStringLiteral("error: The editor window is already opened for another task!");
    // Refused files are dropped, not queued: the run at the end comes from the last call alone,
    // and back.rsj never opens.
    EXPECT_EQ(log, (std::vector<QString>{refused, refused, QStringLiteral("show"), QStringLiteral("run /t/other.buj")}));
}

namespace {

// Private runtime folder for the server of one test.
class InstanceServerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // A runtime folder has to belong to its user alone, so group and others get no access.
        QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        saved = qgetenv("XDG_RUNTIME_DIR");
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(dir.path()));
    }
    // The servers are locals of the test body and are gone by now, so none of them sees the folder
    // change while it still listens.
    void TearDown() override { qputenv("XDG_RUNTIME_DIR", saved); }

    // Runs the event loop in slices of up to 50 ms until the condition holds or ten seconds have
    // passed. The condition is asked once more at the end, so success in the last slice still
    // counts.
    static bool ProcessEventsUntil(const std::function<bool()>& condition)
    {
        const QDeadlineTimer deadline(10000);
        while (!condition() && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        return condition();
    }

    QTemporaryDir dir;
    QByteArray saved;
};

}  // namespace

// Something other than a second start on the socket is cut off, and the
// server goes on serving; a second server of the same user is refused.
TEST_F(InstanceServerTest, ServesSecondStartsAndShrugsOffGarbage)
{
    QString error;
    const std::unique_ptr<TInstanceServer> first = CreateInstanceServer(error);
    ASSERT_TRUE(first) << error.toStdString();
    TInstanceServer& server = *first;
    ASSERT_TRUE(server.Start(error)) << error.toStdString();
    EXPECT_TRUE(InstanceRunning());
    const std::unique_ptr<TInstanceServer> other = CreateInstanceServer(error);
    // Creating a second server works; only Start finds that the place is taken.
    ASSERT_TRUE(other);
    EXPECT_FALSE(other->Start(error));
    // An empty error tells "another instance is running" apart from a real failure to start.
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();

    std::vector<THandOver> received;
    server.SetReceiver([&](const THandOver& m) { received.push_back(m); });

    QLocalSocket garbage;
    garbage.connectToServer(InstanceServerName());
    ASSERT_TRUE(garbage.waitForConnected(5000));
    garbage.write(QByteArray(64, '\xff'));
    garbage.flush();
    // The state is asked first because waitForDisconnected returns false on a socket that is
    // already closed, and the server may have been that quick.
    EXPECT_TRUE(garbage.state() == QLocalSocket::UnconnectedState || garbage.waitForDisconnected(5000));

    THandOver message;
    message.Kind = THandOver::hoCopyData;
    // Over a thousand characters, to show that a long name arrives whole.
    message.FileName = QStringLiteral("/tasks/") + QString(1000, QLatin1Char('x')) + QStringLiteral(".buj");
    ASSERT_TRUE(SendToRunningInstance(message, 5000));
    // A default message is the request to show the main window, as the kind checked at the end
    // confirms.
    ASSERT_TRUE(SendToRunningInstance(THandOver{}, 5000));
    // Waits for exactly two messages, so the garbage must not have produced one. The assertion
    // also guards the indexing below.
    ASSERT_TRUE(ProcessEventsUntil([&] { return received.size() == 2; }));
    EXPECT_EQ(received[0].Kind, THandOver::hoCopyData);
    // Never set on the message above, so opening the file is what a copy-data hand-over means by
    // default.
    EXPECT_EQ(received[0].WParam, HandOverOpen);
    EXPECT_EQ(received[0].FileName, message.FileName);
    EXPECT_EQ(received[1].Kind, THandOver::hoShowMainWindow);
}
