// A person counts a large source in the task editor of the built program,
// under a real X server and window manager: the editor waits behind the
// status window "Corvasta - Scanning directories", which shows what was
// found so far; Escape typed meanwhile ends the count there, the source keeps its count of before,
// and the editor is active again with its source list focused, so that the
// next key lands in the list.
#include "journey_support.h"
#include "support/external_tool.h"
#include "task/source_count.h"

#include <gtest/gtest.h>

#include <QProcess>

#include <fcntl.h>
#include <unistd.h>

using namespace corvasta;
using namespace corvasta::testing;

namespace {

class EditorStatusJourney : public ::testing::Test, public JourneyFixture {
protected:
    // Files of a source that takes long to count on any machine: its
    // folders link to one shared tree many times over, and with links
    // allowed each of them is counted in full (100,000 files a link).
    void MakeLarge(const QString& source, int links) const
    {
        const QString shared = Path(QStringLiteral("shared"));
        for (int d = 0; d < 100; ++d) {
            const QString dir = shared + QStringLiteral("/d%1").arg(d);
            ASSERT_TRUE(QDir().mkpath(dir));
            const QByteArray base = QFile::encodeName(dir) + "/f";
            for (int f = 0; f < 1000; ++f) {
                const QByteArray name = base + QByteArray::number(f) + ".txt";
                const int fd = ::open(name.constData(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
                ASSERT_GE(fd, 0) << name.constData();
                ::close(fd);
            }
        }
        for (int l = 0; l < links; ++l)
            ASSERT_TRUE(QFile::link(shared, source + QStringLiteral("/l%1").arg(l)));
    }
};

TEST_F(EditorStatusJourney, ALargeCountWaitsBehindTheStatusWindowAndEscapeEndsIt)
{
    for (const char* tool : {"Xvfb", "jwm", "xdotool", "xprop"}) CORVASTA_REQUIRE_TOOL(tool);
    Write(QStringLiteral("src/a.txt"), "alpha");
    TTaskSettings t = Task(Path(QStringLiteral("dst")), {Path(QStringLiteral("src"))});
    t.IgnoreJunctions = false;
    t.AllowJunctions = true;
    const QString task = Save(t);

    TXSession x;
    TAccessibleDesktop desktop;
    QProcess program;
    QString editor;
    ASSERT_NO_FATAL_FAILURE(OpenEditor(x, desktop, program, {QStringLiteral("/edit"), task}, editor));
    const QString title = QStringLiteral("Configure backup task");
    const QString one = CountPhrase(1, 5);
    QStringList shown;
    ASSERT_TRUE(WaitFor([&] { return (shown = desktop.Names(title, false)).contains(one); }, 90000))
        << shown.join(QLatin1Char('|')).toStdString();
    ASSERT_TRUE(WaitFor([&] { return x.WaitForWindow(QStringLiteral("Scanning directories"), 100).isEmpty(); }));

    // The source grows far beyond what counts in a moment; F5 counts it.
    ASSERT_NO_FATAL_FAILURE(MakeLarge(Path(QStringLiteral("src")), 500));
    ASSERT_TRUE(x.Keys(editor, {QStringLiteral("F5")}));
    const QString status = x.WaitForWindow(QStringLiteral("^Corvasta - Scanning directories$"), 60000);
    ASSERT_FALSE(status.isEmpty()) << program.readAll().toStdString();
    QStringList found;
    ASSERT_TRUE(WaitFor([&] {
        found = desktop.Names(QStringLiteral("Scanning directories"), false).filter(QStringLiteral("Found: "));
        return !found.isEmpty() && found.front() != QStringLiteral("Found: No files");
    }, 60000)) << found.join(QLatin1Char('|')).toStdString();
    // Escape typed now, into whichever of the two windows the window
    // manager gave the keyboard (nothing is activated for it), is the
    // status window's Cancel.
    ASSERT_EQ(x.Xdo({QStringLiteral("key"), QStringLiteral("Escape")}).ExitCode, 0);
    ASSERT_TRUE(WaitFor([&] { return x.WaitForWindow(QStringLiteral("Scanning directories"), 100).isEmpty(); }, 30000))
        << program.readAll().toStdString();
    ASSERT_EQ(program.state(), QProcess::Running) << "Escape went to the status window's owner only";

    // The editor in front, its source list focused: the count of before
    // stands, and space typed now unticks the source, so the sum of the
    // ticked sources says "No files".
    const QString list = QStringLiteral("Directories to be backed up:");
    EXPECT_TRUE(WaitFor([&] { return x.Xdo({QStringLiteral("getactivewindow")}).Output.trimmed() == editor; }));
    ASSERT_TRUE(WaitFor([&] { return desktop.HasFocus(title, list, QStringLiteral("list")); }))
        << desktop.Names(title, false).join(QLatin1Char('|')).toStdString();
    shown = desktop.Names(title, false);
    const qsizetype ones = shown.count(one), nones = shown.count(CountPhrase(0, 0));
    EXPECT_GT(ones, 0) << shown.join(QLatin1Char('|')).toStdString();
    ASSERT_EQ(x.Xdo({QStringLiteral("key"), QStringLiteral("space")}).ExitCode, 0);
    EXPECT_TRUE(WaitFor([&] {
        shown = desktop.Names(title, false);
        return shown.count(one) == ones - 1 && shown.count(CountPhrase(0, 0)) == nones + 1;
    }, 30000)) << shown.join(QLatin1Char('|')).toStdString();

    program.kill();
    program.waitForFinished(10000);
}

}  // namespace
