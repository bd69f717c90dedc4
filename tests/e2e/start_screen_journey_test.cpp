// A start with a desktop shows the start screen ("Starting Corvasta")
// until the start timer's first tick, and the control panel after it; with
// "Without splash screen" set in the program's settings, or /hide on
// the command line, the panel comes without it.
#include "journey_support.h"
#include "support/x_session.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

using namespace corvasta;
using namespace corvasta::testing;

namespace {

class StartScreenJourney : public ::testing::Test, public JourneyOn<ProgramFixture> {
protected:
    void SetUp() override
    {
        for (const char* tool : {"Xvfb", "jwm", "xdotool"}) CORVASTA_REQUIRE_TOOL(tool);
    }

    // The program's settings file (written as UTF-16LE), after its first start.
    QString SettingsFile() const
    {
        const QDir d(Path(QStringLiteral("home/.config/corvasta")));
        const QStringList inis = d.entryList({QStringLiteral("*.ini")}, QDir::Files);
        return inis.isEmpty() ? QString() : d.filePath(inis.front());
    }
    void SetNoSplash(bool on) const
    {
        QFile f(SettingsFile());
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << f.fileName().toStdString();
        const QByteArray data = f.readAll();
        f.close();
        ASSERT_TRUE(data.startsWith("\xff\xfe"));
        QString text = QString::fromUtf16(reinterpret_cast<const char16_t*>(data.constData() + 2), (data.size() - 2) / 2);
        const QString from = on ? QStringLiteral("NoSplash=0") : QStringLiteral("NoSplash=1");
        ASSERT_TRUE(text.contains(from)) << text.toStdString();
        text.replace(from, on ? QStringLiteral("NoSplash=1") : QStringLiteral("NoSplash=0"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write("\xff\xfe");
        f.write(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
    }

    // Starts the program with Args and waits for its control panel, telling
    // whether the start screen showed meanwhile and was gone once the panel
    // showed.
    void OpenPanel(const QStringList& args, bool& screenShown)
    {
        QProcess program;
        Start(program, x, args);
        ASSERT_TRUE(program.waitForStarted(10000));
        screenShown = false;
        QString panel;
        ASSERT_TRUE(WaitFor([&] {
            if (!x.WaitForWindow(QStringLiteral("^Starting Corvasta$"), 0).isEmpty()) screenShown = true;
            panel = x.WaitForWindow(QStringLiteral("Control Panel"), 0);
            return !panel.isEmpty();
        })) << program.readAll().toStdString();
        EXPECT_TRUE(x.WaitForWindow(QStringLiteral("^Starting Corvasta$"), 0).isEmpty());
        ASSERT_TRUE(x.Keys(panel, {QStringLiteral("alt+x")}));
        ASSERT_TRUE(program.waitForFinished(20000)) << program.readAll().toStdString();
    }

    TXSession x;
};

TEST_F(StartScreenJourney, TheStartScreenShowsUnlessTheSettingsOrTheCommandLineSayNo)
{
    // A run without windows first, so that the settings file is there and
    // no first-start question comes.
    Write(QStringLiteral("src/a.txt"), "alpha");
    const QString task = Save(Task(Path(QStringLiteral("dst")), {Path(QStringLiteral("src"))}));
    ASSERT_EQ(RunProgram({QStringLiteral("/force"), task}).ExitCode, 0);
    QString error;
    ASSERT_TRUE(x.Start(true, error)) << error.toStdString();

    bool shown = false;
    ASSERT_NO_FATAL_FAILURE(OpenPanel({}, shown));
    EXPECT_TRUE(shown);
    ASSERT_NO_FATAL_FAILURE(OpenPanel({QStringLiteral("/hide")}, shown));
    EXPECT_FALSE(shown);
    ASSERT_NO_FATAL_FAILURE(SetNoSplash(true));
    ASSERT_NO_FATAL_FAILURE(OpenPanel({}, shown));
    EXPECT_FALSE(shown);
}

}  // namespace
