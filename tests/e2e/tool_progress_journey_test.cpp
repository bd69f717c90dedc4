// A person restores a few thousand files with the restore window under a
// real X server and window manager, and a real user service manager: the
// progress window shows while the files come back how many there are, how
// many came back so far, how far the bar has come and the time since the
// start (read while the run waits for the password of the last copy); the
// restore task is then scheduled from the same window, and the service
// manager holds its units.
#include "engine/aes_stream.h"
#include "engine/file_copy_worker.h"
#include "restore_journey.h"
#include "user_manager.h"
#include "support/external_tool.h"
#include "support/x_session.h"

#include <gtest/gtest.h>

#include <QDirIterator>
#include <QRegularExpression>

#include <algorithm>

using namespace corvasta;
using namespace corvasta::testing;

namespace {

class ToolProgressJourney : public RestoreJourneyFixture {};

constexpr int RestoredFiles = 3000;

int CountOf(const QString& text)
{
    QString digits = text;
    digits.remove(QRegularExpression(QStringLiteral("[^0-9]")));
    return digits.toInt();
}

TEST_F(ToolProgressJourney, ARestoreOfThousandsOfFilesShowsItsCountBarAndTimeAndIsScheduledFromItsWindow)
{
    for (const char* tool : {"Xvfb", "jwm", "xdotool", "xprop"}) CORVASTA_REQUIRE_TOOL(tool);
    TUserManager manager;
    if (!manager.Start(Environment())) {
        GTEST_SKIP() << manager.Error.toStdString();
    }
    const QByteArray body(16384, 'r');
    for (int i = 0; i < RestoredFiles; ++i)
        Write(QStringLiteral("backup/d%1/f%2.txt").arg(i % 30).arg(i, 5, 10, QLatin1Char('0')), body + QByteArray::number(i));
    // The last copy is encrypted: the run asks for its password when it
    // comes to it, the others before it on their way or back.
    Write(QStringLiteral("plain/last.txt"), "the last one");
    QDir().mkpath(Path(QStringLiteral("backup/zz")));
    TFileCopyWorker writer(Path(QStringLiteral("plain/last.txt")), Path(QStringLiteral("backup/zz/last.txt.enc")),
                          std::make_shared<TEncryption>(PasswordBytes(QStringLiteral("correct horse")), 3, 0), TCopyOptions{}, 0);
    writer.Start();
    ASSERT_TRUE(writer.WaitUntilDone());
    ASSERT_EQ(writer.ErrorCode(), 0);
    const QString out = Path(QStringLiteral("out"));
    const QString task = WriteRestoreTask(QStringLiteral("many"), Path(QStringLiteral("backup")), out);
    // A first run without a display leaves the settings file, so no
    // first-start question follows; nobody gives it the password.
    RunProgram({QStringLiteral("/restore"), task});
    ASSERT_TRUE(QFileInfo::exists(out + QStringLiteral("/d0/f00000.txt"))) << Log().toStdString();
    ASSERT_TRUE(QDir(out).removeRecursively());

    TXSession x;
    TAccessibleDesktop desktop;
    QProcess program;
    QString window;
    ASSERT_NO_FATAL_FAILURE(OpenRestoreWindow(x, desktop, program, QStringLiteral("many"), window));

    // "Show selected files and start restore", everything taken.
    QString list;
    ASSERT_NO_FATAL_FAILURE(ShowRestoreList(x, program, window, list));
    ASSERT_TRUE(x.Keys(list, {QStringLiteral("alt+y")}));

    // The run waits for the password of the last copy: what the progress
    // window shows meanwhile is the count found, the files restored so
    // far, the bar between its ends and the time since the start.
    ASSERT_TRUE(WaitFor([&] {
        for (const QString& n : desktop.Names())
            if (n.contains(QStringLiteral("requires a password!"))) return true;
        return false;
    }, 120000)) << "no password question";
    const QString progress = QStringLiteral(" => Restore task: many\\.rsj$");
    const QRegularExpression restored(QStringLiteral("^[0-9.,]+ files restored$"));
    const QRegularExpression time(QStringLiteral("[0-9]{2}:[0-9]{2}:[0-9]{2}$"));
    QString found, partCount, elapsed;
    double bar = -1;
    EXPECT_TRUE(WaitFor([&] {
        for (const QString& n : desktop.Names()) {
            if (n.startsWith(QStringLiteral("Found: "))) found = n;
            if (restored.match(n).hasMatch() && CountOf(n) > 0 && CountOf(n) <= RestoredFiles) partCount = n;
            if (time.match(n).hasMatch()) elapsed = n;
        }
        for (double v : desktop.Values(progress, QStringLiteral("progress bar")))
            if (v > 0 && v < 100) bar = v;
        return CountOf(found) == RestoredFiles + 1 && !partCount.isEmpty() && !elapsed.isEmpty() && bar > 0;
    }, 30000)) << found.toStdString() << " | " << partCount.toStdString() << " | " << elapsed.toStdString() << " | " << bar;
    // The question, titled as the window it asks for, takes the focus.
    QString password;
    ASSERT_TRUE(WaitFor([&] {
        password = x.Xdo({QStringLiteral("getactivewindow")}).Output.trimmed();
        return !password.isEmpty() && password != window &&
               x.Title(password).contains(QStringLiteral("[many]"));
    })) << "the password question never took the focus";
    // A password to decrypt with is typed once.
    ASSERT_TRUE(x.Type(password, QStringLiteral("correct horse")));
    ASSERT_TRUE(x.Keys(password, {QStringLiteral("Return")}));
    // The question goes; the run goes on.
    QStringList names;
    ASSERT_TRUE(WaitFor([&] {
        names = desktop.Names();
        return std::none_of(names.cbegin(), names.cend(),
                            [](const QString& n) { return n.contains(QStringLiteral("requires a password!")); });
    }, 30000)) << names.join(QLatin1Char('|')).toStdString();

    const QStringList shown = CloseClosingDisplay(x, desktop, QStringLiteral("Restore task: many\\.rsj"));
    EXPECT_TRUE(shown.contains(QStringLiteral("Restore finished"))) << shown.join(QLatin1Char('|')).toStdString();
    int back = 0;
    for (QDirIterator it(out, QDir::Files, QDirIterator::Subdirectories); it.hasNext(); it.next()) ++back;
    EXPECT_EQ(back, RestoredFiles + 1);
    EXPECT_EQ(ReadFile(out + QStringLiteral("/zz/last.txt")), QByteArray("the last one"));

    // "Scheduled tasks": the task as the window shows it, in its file.
    ASSERT_TRUE(x.Keys(window, {QStringLiteral("alt+h")}));
    const QString question = x.WaitForWindow(QStringLiteral("^Confirm"));
    ASSERT_FALSE(question.isEmpty()) << program.readAll().toStdString();
    ASSERT_TRUE(x.Keys(question, {QStringLiteral("alt+y")}));
    ASSERT_TRUE(AnswerScheduleWizardAsProposed(x, desktop, program, QStringLiteral("^Restore$")));

    // The units are written, and the service manager runs the timer.
    QString service;
    ASSERT_TRUE(WaitForScheduledTimer(manager, Path(QStringLiteral("home/.config/systemd/user")), task, &service))
        << program.readAll().toStdString();
    QString state;
    manager.Systemctl({QStringLiteral("show"), QStringLiteral("--property=LoadState"), service}, &state);
    EXPECT_TRUE(state.contains(QStringLiteral("LoadState=loaded"))) << state.toStdString();
    program.kill();
    program.waitForFinished(10000);
}

}  // namespace
