// A person picks a destination folder in the folder browser under a real X
// server and window manager, by keys only: a new folder is made beside the
// start folder's children and chosen. The browser runs in a child of this
// test program (the journey's "program"), which prints what it returned.
#include "foundation/forms/gui_helpers.h"
#include "foundation/forms/shell_dir_dialog.h"
#include "support/external_tool.h"
#include "support/x_session.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

#include <cstdio>

using namespace corvasta;
using namespace corvasta::testing;

namespace {

const char* const StartFolderVariable = "CORVASTA_FOLDER_BROWSER_START";

// The child's part, not a test of its own: disabled, so that only the
// journey runs it (with --gtest_also_run_disabled_tests), and it fails
// when started without the journey's start folder.
TEST(FolderBrowserChild, DISABLED_ShowsTheBrowserWhenTheJourneyStartsIt)
{
    QString dir = qEnvironmentVariable(StartFolderVariable);
    ASSERT_FALSE(dir.isEmpty()) << "started without " << StartFolderVariable << ": only the journey runs this";
    // The journey answers the browser on the display, as a person would.
    gui_helpers_detail::AnsweredFromOutside() = true;
    SetDirDialogIni(QString(), QString());
    const bool chosen = BrowseDirectory(QStringLiteral("Choose the destination"), false, false, QString(), dir);
    std::printf("chosen=%s\n", chosen ? dir.toUtf8().constData() : "<none>");
    std::fflush(stdout);
}

TEST(FolderBrowserJourney, CreatesAFolderAndChoosesIt)
{
    for (const char* tool : {"Xvfb", "jwm", "xdotool"}) CORVASTA_REQUIRE_TOOL(tool);
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QString work = root.filePath(QStringLiteral("work"));
    ASSERT_TRUE(QDir().mkpath(work + QStringLiteral("/old")));

    TXSession x;
    QString error;
    ASSERT_TRUE(x.Start(true, error)) << error.toStdString();
    QProcess child;
    QProcessEnvironment env = x.Environment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QString::fromLatin1(StartFolderVariable), work);
    env.insert(QStringLiteral("XDG_DATA_HOME"), root.filePath(QStringLiteral("data")));
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_also_run_disabled_tests"),
                 QStringLiteral("--gtest_filter=FolderBrowserChild.DISABLED_ShowsTheBrowserWhenTheJourneyStartsIt")});
    ASSERT_TRUE(child.waitForStarted(10000));

    const QString browser = x.WaitForWindow(QStringLiteral("^Choose the destination$"));
    ASSERT_FALSE(browser.isEmpty()) << child.readAll().toStdString();
    // "Create new folder"; the question's title is the folder it goes in.
    ASSERT_TRUE(x.Keys(browser, {QStringLiteral("alt+w")}));
    const QString askTitle = QStringLiteral("^") + QRegularExpression::escape(work) + QStringLiteral("$");
    const QString ask = x.WaitForWindow(askTitle);
    ASSERT_FALSE(ask.isEmpty());
    ASSERT_TRUE(x.Type(ask, QStringLiteral("made here")));
    ASSERT_TRUE(x.Keys(ask, {QStringLiteral("Return")}));
    // The new folder is the chosen one once it is made and the question is
    // gone; Enter takes it.
    const auto made = [&] { return QFileInfo(work + QStringLiteral("/made here")).isDir() && x.WaitForWindow(askTitle, 100).isEmpty(); };
    const QDeadlineTimer deadline(20000);
    while (!made() && !deadline.hasExpired()) QThread::msleep(50);
    ASSERT_TRUE(made()) << "no folder made, or the question still open";
    ASSERT_TRUE(x.Keys(browser, {QStringLiteral("Return")}));

    const bool ended = child.waitForFinished(30000);
    const QString output = QString::fromUtf8(child.readAll());
    if (!ended) child.kill();
    ASSERT_TRUE(ended) << output.toStdString();
    EXPECT_TRUE(QFileInfo(work + QStringLiteral("/made here")).isDir());
    EXPECT_TRUE(output.contains(QStringLiteral("chosen=") + work + QStringLiteral("/made here/")))
        << output.toStdString();
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
}

}  // namespace
