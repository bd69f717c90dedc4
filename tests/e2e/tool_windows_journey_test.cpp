// A person with a desktop opens a verify and a clean-up task file: the
// built program under a real X server and window manager, driven by keys.
// The verify of a backup with one changed source file names that file and
// the program ends with 4; the clean-up of copies older than ten days shows
// them for confirmation and moves exactly those to the trash. F1 in the
// verify window opens the manual's page about verifying. On a laptop's
// screen the clean-up window opens whole above the desktop's panel.
#include "journey_support.h"
#include "tool_task_support.h"

#include "support/external_tool.h"
#include "support/x_session.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <QElapsedTimer>
#include <QThread>
#include <QUrl>

using namespace corvasta;
using namespace corvasta::testing;

namespace {

class ToolWindowsJourney : public ::testing::Test, public JourneyOn<ToolTaskFixture> {
protected:
    void SetUp() override
    {
        for (const char* tool : {"Xvfb", "jwm", "xdotool", "xprop"}) CORVASTA_REQUIRE_TOOL(tool);
        QString error;
        ASSERT_TRUE(x.Start(true, error, Screen())) << error.toStdString();
        ASSERT_TRUE(desktop.Start(Environment(), error)) << error.toStdString();
    }

    // The desktop's opener on PATH is a stand-in that writes down the
    // address it was handed (OpenedAddress reads it).
    void Start(const QStringList& args)
    {
        const QString bin = Path(QStringLiteral("bin"));
        ASSERT_TRUE(QDir().mkpath(bin));
        QFile opener(bin + QStringLiteral("/xdg-open"));
        ASSERT_TRUE(opener.open(QIODevice::WriteOnly));
        // Written beside and renamed: the name stands for the whole text.
        opener.write(QStringLiteral("#!/bin/sh\nprintf '%s' \"$1\" > '%1.part' && mv '%1.part' '%1'\n")
                         .arg(OpenedRecord())
                         .toUtf8());
        opener.close();
        opener.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        JourneyOn::Start(program, x, args, bin, [this](QProcessEnvironment& env) { desktop.Prepare(env); });
        ASSERT_TRUE(program.waitForStarted(10000));
    }

    QString OpenedRecord() const { return Path(QStringLiteral("opened.txt")); }

    // The size of the X server's screen ("WIDTHxHEIGHT"); empty for the
    // session's own.
    virtual QString Screen() const { return QString(); }

    // The address the desktop's opener was handed; empty when none came.
    QUrl OpenedAddress() const
    {
        if (!WaitFor([this] { return QFile::exists(OpenedRecord()); })) return QUrl();
        return QUrl(QString::fromUtf8(ReadFile(OpenedRecord())));
    }

    QString LogText(const QString& name) const { return QString::fromUtf8(ReadFile(Path(name))); }


    // Closes the progress window's closing display of the run (its heading
    // Task) as a person does, having read there what it shows (into
    // Shown), then the tool's window; the program ends with it.
    int CloseAndEnd(const QString& task, const QString& window)
    {
        Shown = CloseClosingDisplay(x, desktop, task);
        EXPECT_TRUE(x.Keys(window, {QStringLiteral("Escape")}));
        if (!program.waitForFinished(30000)) {
            program.kill();
            program.waitForFinished();
            ADD_FAILURE() << "the program did not end: " << program.readAll().toStdString();
        }
        return program.exitCode();
    }

    TXSession x;
    TAccessibleDesktop desktop;
    QProcess program;
    QStringList Shown;  // what the windows showed at the closing display
};

TEST_F(ToolWindowsJourney, AVerifyNamesTheChangedFileAndEndsWithFour)
{
    Write(QStringLiteral("src/a.txt"), "alpha");
    Write(QStringLiteral("src/sub/b.txt"), "bravo");
    const QString src = Path(QStringLiteral("src"));
    const QString bk = Path(QStringLiteral("bk"));
    BackupInto(bk, {src}, [](TTaskSettings&) {});
    Write(QStringLiteral("src/sub/b.txt"), "brawo");
    const QString task = ToolTask(QStringLiteral("Verify"), 2, QStringLiteral("verify.log"),
                                  QStringLiteral("Source=%1%2\nOrigin=0\nDestDir=%2\n").arg(bk, src),
                                  QStringLiteral("v.vfj"));

    Start({task});
    const QString window = x.WaitForWindow(QStringLiteral("Verify backed-up files \\[v\\]"));
    ASSERT_FALSE(window.isEmpty()) << program.readAll().toStdString();
    // F1 opens the manual at the page about verifying, beside the program.
    ASSERT_TRUE(x.Keys(window, {QStringLiteral("F1")}));
    const QUrl help = OpenedAddress();
    ASSERT_TRUE(help.isLocalFile()) << help.toString().toStdString() << program.readAll().toStdString();
    EXPECT_EQ(QFileInfo(help.toLocalFile()).fileName(), QStringLiteral("qx-verify.html"));
    EXPECT_TRUE(QFileInfo(help.toLocalFile()).isFile()) << help.toString().toStdString();
    ASSERT_TRUE(x.Keys(window, {QStringLiteral("alt+v")}));
    ASSERT_TRUE(WaitFor([&] { return LogText(QStringLiteral("verify.log")).contains(QStringLiteral("Status:")); }))
        << program.readAll().toStdString();
    // The outcome is the progress window's closing display, which waits
    // for the person: a failed file counted, in red.
    EXPECT_EQ(CloseAndEnd(QStringLiteral("Verify task: v\\.vfj"), window), 4) << program.readAll().toStdString();
    EXPECT_TRUE(Shown.contains(QStringLiteral("Verification completed"))) << Shown.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(Shown.contains(QStringLiteral("1 error"))) << Shown.join(QLatin1Char('|')).toStdString();
    const QString log = LogText(QStringLiteral("verify.log"));
    EXPECT_TRUE(log.contains(QStringLiteral("sub/b.txt"))) << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("1 error"))) << log.toStdString();
}

TEST_F(ToolWindowsJourney, ACleanUpMovesExactlyTheOldCopiesToTheTrash)
{
    const auto old = [this](const QString& name, int days) {
        Write(name, name.toUtf8());
        QFile f(Path(name));
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.setFileTime(QDateTime::currentDateTime().addDays(-days), QFileDevice::FileModificationTime));
    };
    old(QStringLiteral("bk/old/a.txt"), 40);
    old(QStringLiteral("bk/old/b.txt"), 30);
    old(QStringLiteral("bk/recent.txt"), 2);
    const QString task = ToolTask(QStringLiteral("Cleanup"), 2, QStringLiteral("clean.log"),
                                  QStringLiteral("Directory=%1\nMode=1\nTimeCount=10\nUseRecycler=1\nEmptyDirs=0\n")
                                      .arg(Path(QStringLiteral("bk"))),
                                  QStringLiteral("c.cuj"));

    Start({task});
    const QString window = x.WaitForWindow(QStringLiteral("Clean up backup directory \\[c\\]"));
    ASSERT_FALSE(window.isEmpty()) << program.readAll().toStdString();
    ASSERT_TRUE(x.Keys(window, {QStringLiteral("alt+d")}));
    const QString confirm = x.WaitForWindow(QStringLiteral("^Delete files \\[c.cuj \\]$"));
    ASSERT_FALSE(confirm.isEmpty()) << program.readAll().toStdString();
    // Nothing goes before the answer.
    EXPECT_TRUE(QFile::exists(Path(QStringLiteral("bk/old/a.txt"))));
    ASSERT_TRUE(x.Keys(confirm, {QStringLiteral("alt+y")}));
    ASSERT_TRUE(WaitFor([&] { return LogText(QStringLiteral("clean.log")).contains(QStringLiteral("Status:")); }))
        << program.readAll().toStdString();
    EXPECT_EQ(CloseAndEnd(QStringLiteral("Cleanup task: c\\.cuj"), window), 0) << program.readAll().toStdString();
    EXPECT_TRUE(Shown.contains(QStringLiteral("Cleanup completed"))) << Shown.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(Shown.contains(QStringLiteral("2 files deleted"))) << Shown.join(QLatin1Char('|')).toStdString();

    EXPECT_FALSE(QFile::exists(Path(QStringLiteral("bk/old/a.txt"))));
    EXPECT_FALSE(QFile::exists(Path(QStringLiteral("bk/old/b.txt"))));
    EXPECT_TRUE(QFile::exists(Path(QStringLiteral("bk/recent.txt"))));
    const QString trash = Path(QStringLiteral("home/.local/share/Trash/files/"));
    EXPECT_TRUE(QFile::exists(trash + QStringLiteral("a.txt")));
    EXPECT_TRUE(QFile::exists(trash + QStringLiteral("b.txt")));
    EXPECT_FALSE(QFile::exists(trash + QStringLiteral("recent.txt")));
    const QString log = LogText(QStringLiteral("clean.log"));
    EXPECT_TRUE(log.contains(QStringLiteral("2 files deleted"))) << log.toStdString();
}

class ToolWindowsOnALaptop : public ToolWindowsJourney {
protected:
    QString Screen() const override { return QStringLiteral("1366x768"); }
};

// The options group shows every control whole inside it, with no scroll
// bar anywhere in the window, and the window with its title bar lies above
// the desktop's panel: on this screen the group was a scroll box of a few
// lines.
TEST_F(ToolWindowsOnALaptop, TheCleanUpWindowOpensWholeAboveThePanel)
{
    const QString task = ToolTask(QStringLiteral("Cleanup"), 2, QStringLiteral("clean.log"),
                                  QStringLiteral("Directory=%1\nMode=1\nTimeCount=10\n").arg(Path(QStringLiteral("bk"))),
                                  QStringLiteral("c.cuj"));
    Start({task});
    const QString title = QStringLiteral("Clean up backup directory \\[c\\]");
    const QString window = x.WaitForWindow(title);
    ASSERT_FALSE(window.isEmpty()) << program.readAll().toStdString();
    // The part of the screen jwm's tray (28 lines at the bottom) leaves.
    const QRect area(0, 0, 1366, 768 - 28);
    QRect frame;
    // The window manager frames and places it once it is mapped.
    ASSERT_TRUE(WaitFor([&] { return (frame = x.Frame(window)).isValid() && x.Frame(window) == frame; }));
    EXPECT_TRUE(area.contains(frame)) << "frame " << frame.x() << "," << frame.y() << " " << frame.width() << "x"
                                      << frame.height();

    QList<TAccessibleDesktop::TPlaced> groups;
    ASSERT_TRUE(WaitFor([&] {
        groups = desktop.Placed(title, QStringLiteral("panel"));
        return std::any_of(groups.begin(), groups.end(),
                           [](const TAccessibleDesktop::TPlaced& g) { return g.Name == QLatin1String("Synchronize"); });
    })) << "no Synchronize group shows";
    const QRect group = std::find_if(groups.begin(), groups.end(), [](const TAccessibleDesktop::TPlaced& g) {
                            return g.Name == QLatin1String("Synchronize");
                        })->Place;
    EXPECT_TRUE(frame.contains(group));
    struct TControl {
        const char* Role;
        const char* Name;
    };
    const TControl controls[] = {
        {"radio button", "Off"},
        {"radio button", "With source directory"},
        {"radio button", "With following directory:"},
        {"check box", "Delete only the oldest files to free at least this disk space:"},
    };
    for (const TControl& c : controls) {
        SCOPED_TRACE(c.Name);
        const QList<TAccessibleDesktop::TPlaced> placed = desktop.Placed(title, QLatin1String(c.Role));
        const auto found = std::find_if(placed.begin(), placed.end(), [&c](const TAccessibleDesktop::TPlaced& p) {
            return p.Name == QLatin1String(c.Name);
        });
        ASSERT_NE(found, placed.end()) << "it does not show";
        EXPECT_TRUE(group.contains(found->Place))
            << found->Place.x() << "," << found->Place.y() << " " << found->Place.width() << "x" << found->Place.height()
            << " is not inside the group at " << group.x() << "," << group.y() << " " << group.width() << "x"
            << group.height();
    }
    EXPECT_TRUE(desktop.Placed(title, QStringLiteral("scroll bar")).isEmpty()) << "a scroll bar shows";

    ASSERT_TRUE(x.Keys(window, {QStringLiteral("Escape")}));
    if (!program.waitForFinished(30000)) {
        program.kill();
        program.waitForFinished();
        ADD_FAILURE() << "the program did not end: " << program.readAll().toStdString();
    }
}

}  // namespace
