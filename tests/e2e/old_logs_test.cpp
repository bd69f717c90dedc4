// The built program deleting old logs when its control panel is shown:
// with the automatic deletion set the old logs it wrote go and are named
// on standard error, while another program's file and the new logs stay;
// without it nothing goes; a batch run or a start without windows never
// deletes any; the window brought back from the notification area deletes
// nothing more; a linked log folder is refused, said so, and the program's
// exit code tells it.
#include "journey_support.h"
#include "slot_support.h"
#include "support/accessible_desktop.h"
#include "support/x_session.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include "support/build_paths.h"

using namespace corvasta;
using namespace corvasta::testing;

namespace {

const QByteArray OwnLog("\xEF\xBB\xBF" "Corvasta - 64-bit (Version 6.0.0.1) [01] - Data backup\r\nline\r\n");

class OldLogsE2E : public ::testing::Test, public SlotFixture {
protected:
    QString LogDir() const { return Path(QStringLiteral("home/.local/state/corvasta/")); }
    void Settings(const QString& protocolDelete, const QString& logDir = QString()) const
    {
        QDir().mkpath(QFileInfo(SettingsFile()).path());
        TUnicodeIniFile ini = TUnicodeIniFile::CreateForWrite(SettingsFile(), true);
        ini.WriteString(QStringLiteral("Config"), QStringLiteral("ProtocolDelete"), protocolDelete);
        if (!logDir.isEmpty()) ini.WriteString(QStringLiteral("Config"), QStringLiteral("ProtDir"), logDir);
        ini.UpdateFile();
    }
    QString PutLog(const QString& folder, const QString& name, const QByteArray& data, int ageDays) const
    {
        QDir().mkpath(folder);
        const QString path = QDir(folder).filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(data);
        EXPECT_TRUE(f.flush());
        EXPECT_TRUE(f.setFileTime(QDateTime::currentDateTime().addDays(-ageDays), QFileDevice::FileModificationTime));
        return path;
    }

    // The program started with a display: its control panel comes up and
    // is ended with its Exit button.
    SplitRun RunPanel()
    {
        if (!x_) {
            x_ = std::make_unique<TXSession>();
            QString error;
            if (!x_->Start(true, error)) {
                ADD_FAILURE() << error.toStdString();
                return SplitRun{};
            }
        }
        QProcessEnvironment env = Environment();
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        env.insert(QStringLiteral("DISPLAY"), x_->Display());
        return RunSplit({}, env, [this](QProcess& program) {
            const QString panel = x_->WaitForWindow(QStringLiteral("Control Panel"));
            if (panel.isEmpty() || !x_->Keys(panel, {QStringLiteral("alt+x")})) {
                ADD_FAILURE() << "no control panel to end";
                program.kill();
            }
        });
    }

    std::unique_ptr<TXSession> x_;
};

TEST_F(OldLogsE2E, TheControlPanelDeletesOnlyOldOwnLogsWhenSet)
{
    for (const char* tool : {"Xvfb", "jwm", "xdotool"}) CORVASTA_REQUIRE_TOOL(tool);
    const QString oldOwn = PutLog(LogDir(), QStringLiteral("Old task.log"), OwnLog, 10);
    const QString newOwn = PutLog(LogDir(), QStringLiteral("New task.log"), OwnLog, 1);
    const QString foreign = PutLog(LogDir(), QStringLiteral("other.log"), "another program's log\n", 10);

    // On demand only (3 days): the panel leaves everything.
    Settings(QStringLiteral("$1003"));
    const SplitRun demand = RunPanel();
    EXPECT_EQ(demand.ExitCode, 0) << demand.Err.toStdString();
    EXPECT_TRUE(QFileInfo::exists(oldOwn));
    EXPECT_FALSE(demand.Err.contains(QStringLiteral("Old log"))) << demand.Err.toStdString();

    // Automatically (3 days): neither a start without windows nor a batch
    // run deletes; the panel does.
    Settings(QStringLiteral("$11003"));
    const SplitRun plain = RunSplit({});
    EXPECT_EQ(plain.ExitCode, 0) << plain.Err.toStdString();
    Write(QStringLiteral("src/a.txt"), "alpha");
    const SplitRun batch = RunSplit({QStringLiteral("/force"), Save(Task(Path(QStringLiteral("dst")), {Path(QStringLiteral("src"))}))});
    EXPECT_EQ(batch.ExitCode, 0) << batch.Err.toStdString();
    EXPECT_TRUE(QFileInfo::exists(oldOwn)) << "deleted by a start that shows no window";
    EXPECT_FALSE((plain.Err + batch.Err).contains(QStringLiteral("Old log"))) << (plain.Err + batch.Err).toStdString();

    const SplitRun automatic = RunPanel();
    EXPECT_EQ(automatic.ExitCode, 0) << automatic.Err.toStdString();
    EXPECT_FALSE(QFileInfo::exists(oldOwn));
    EXPECT_TRUE(QFileInfo::exists(newOwn)) << "a new log went";
    EXPECT_TRUE(QFileInfo::exists(foreign)) << "another program's file went";
    EXPECT_TRUE(automatic.Err.contains(QStringLiteral("Old log deleted: ") + oldOwn)) << automatic.Err.toStdString();
    EXPECT_FALSE(automatic.Err.contains(newOwn));
}

// Old logs go once per program start: the panel hidden to the notification
// area and brought back by a second start leaves a log that became old in
// between.
TEST_F(OldLogsE2E, TheWindowShownAgainDeletesNothingMore)
{
    for (const char* tool : {"Xvfb", "jwm", "xdotool"}) CORVASTA_REQUIRE_TOOL(tool);
    const QString first = PutLog(LogDir(), QStringLiteral("First task.log"), OwnLog, 10);
    Settings(QStringLiteral("$11003"));
    x_ = std::make_unique<TXSession>();
    QString error;
    ASSERT_TRUE(x_->Start(true, error)) << error.toStdString();
    TAccessibleDesktop desktop;
    ASSERT_TRUE(desktop.Start(Environment(), error)) << error.toStdString();
    QProcessEnvironment env = Environment();
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    env.insert(QStringLiteral("DISPLAY"), x_->Display());
    desktop.Prepare(env);
    QString later;
    const SplitRun run = RunSplit({}, env, [&](QProcess& program) {
        const auto panel = [this](int ms) { return x_->WaitForWindow(QStringLiteral("Control Panel"), ms); };
        QString shown = panel(20000);
        // Keep running in background, then close: the window hides. The box
        // held down by its key until the click lands would take the Escape
        // itself, and the window would stay.
        const ::testing::AssertionResult ticked =
            shown.isEmpty() ? ::testing::AssertionFailure() << "no control panel"
                            : Tick(*x_, desktop, shown, QStringLiteral("Control Panel"),
                                   QStringLiteral("Keep running in background"), QStringLiteral("alt+k"));
        if (!ticked || !x_->Keys(shown, {QStringLiteral("Escape")}) || !WaitFor([&] { return panel(100).isEmpty(); }, 10000)) {
            ADD_FAILURE() << "the panel did not hide: " << ticked.message();
            program.kill();
            return;
        }
        later = PutLog(LogDir(), QStringLiteral("Later task.log"), OwnLog, 10);
        const ProgramRun second = RunProgramAs(ProgramFile(), env, {});
        EXPECT_EQ(second.ExitCode, 0) << second.Output.toStdString();
        shown = panel(20000);
        // Unticked, the quit button ends the program.
        if (shown.isEmpty() ||
            !Tick(*x_, desktop, shown, QStringLiteral("Control Panel"), QStringLiteral("Keep running in background"),
                  QStringLiteral("alt+k"), false) ||
            !x_->Keys(shown, {QStringLiteral("alt+x")})) {
            ADD_FAILURE() << "the second start did not bring the panel back";
            program.kill();
        }
    });
    EXPECT_EQ(run.ExitCode, 0) << run.Err.toStdString();
    EXPECT_FALSE(QFileInfo::exists(first)) << run.Err.toStdString();
    ASSERT_FALSE(later.isEmpty());
    EXPECT_TRUE(QFileInfo::exists(later)) << "deleted when the window came back";
    EXPECT_FALSE(run.Err.contains(later)) << run.Err.toStdString();
}

// A log folder that is a link could lead the deletion anywhere: it is
// refused with its reason on standard error, its target keeps its logs,
// and the program ends with the code of errors during the run.
TEST_F(OldLogsE2E, LinkedLogFolderIsRefusedAloud)
{
    for (const char* tool : {"Xvfb", "jwm", "xdotool"}) CORVASTA_REQUIRE_TOOL(tool);
    const QString target = PutLog(Path(QStringLiteral("real")), QStringLiteral("Old task.log"), OwnLog, 10);
    ASSERT_TRUE(QFile::link(Path(QStringLiteral("real")), Path(QStringLiteral("linked"))));
    Settings(QStringLiteral("$11003"), Path(QStringLiteral("linked")));
    const SplitRun run = RunPanel();
    EXPECT_TRUE(QFileInfo::exists(target));
    EXPECT_TRUE(run.Err.contains(Path(QStringLiteral("linked"))) && run.Err.contains(QStringLiteral("link")))
        << run.Err.toStdString();
    EXPECT_EQ(run.ExitCode, 4) << run.Err.toStdString();
}

}  // namespace
