// Window titles name the program, its bitness and its version once, also
// where one window hands its title on to another (a tool window to its
// run), and the version box says the version once.
#include "app/forms/main_menus.h"
#include "foundation/display_texts.h"
#include "foundation/forms/gui_helpers.h"
#include "foundation/program_identity.h"
#include "gui/all_windows.h"
#include "run/forms/progress_window.h"
#include "tools/tool_window_rules.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>

#include <memory>

using namespace corvasta;

namespace {

// Puts a known name and version into the program-wide ProgramVersionInfo for each test, so that
// titles can be compared letter by letter, and gives back the former values afterwards.
class WindowTitles : public ::testing::Test {
protected:
    void SetUp() override
    {
        ProgramVersionInfo.InternalName = QStringLiteral("Corvasta");
        ProgramVersionInfo.Version = QStringLiteral("6.0.0.0");
    }
    // Runs after a failed ASSERT too, so the made-up version does not reach other tests.
    void TearDown() override { ProgramVersionInfo = saved_; }

    static void ExpectOnce(const QString& title, const std::string& what)
    {
        EXPECT_EQ(title.count(QStringLiteral("Corvasta")), 1) << what << ": " << title.toStdString();
        EXPECT_EQ(title.count(BitnessText().trimmed()), 1) << what << ": " << title.toStdString();
        // At most once, not exactly once: the title of a run leaves the version out.
        EXPECT_LE(title.count(QStringLiteral("Version")), 1) << what << ": " << title.toStdString();
    }

    static std::unique_ptr<QWidget> Make(const char* name)
    {
        for (const TRegisteredWindow& w : corvasta::testing::AllWindows())
            if (w.name == QLatin1String(name)) return std::unique_ptr<QWidget>(w.make(nullptr));
        // Does not end the function; the caller gets null and has to check it before using the
        // window.
        ADD_FAILURE() << "no window " << name;
        return nullptr;
    }

private:
    // Copied while the fixture is constructed, which comes before SetUp() overwrites the original.
    const TFileVersionInfo saved_ = ProgramVersionInfo;
};

TEST_F(WindowTitles, ToolWindowsAndTheirRunsNameTheProgramOnce)
{
    for (const char* name : {"RestoreDialog", "VerifyDialog", "CleanUpDialog", "BackupForm", "BuMainForm"}) {
        std::unique_ptr<QWidget> w = Make(name);
        ASSERT_NE(w, nullptr);
        w->show();
        QCoreApplication::processEvents();
        const QString title = w->windowTitle();
        ExpectOnce(title, name);
        // The blank keeps a longer word that merely begins with the program's name from passing.
        EXPECT_TRUE(title.startsWith(ProgramNameText(false) + QStringLiteral(" "))) << name << ": " << title.toStdString();
        // What the window hands on to the run it starts.
        TRunControl control;
        // Declared after the control it is given a pointer to, so it is destroyed first.
        TZeigFortschritt progress;
        progress.ShowWindow(&control, title, QStringLiteral("Destination:"), QStringLiteral("/backup"),
                            {poAction, poMinimize}, 0, 0, false);
        ExpectOnce(progress.windowTitle(), std::string(name) + " run");
        progress.close();
        // A title that already names the program must not get the name put in front again.
        ExpectOnce(ProgramWindowTitle(title), std::string(name) + " handed on");
    }

    const QString restore = ToolWindowCaption(QStringLiteral("Restore files from backup"), QStringLiteral("/t/daily.rsj"));
    EXPECT_EQ(restore, QStringLiteral("Corvasta") + BitnessText() +
                           QStringLiteral(" (Version 6.0.0) - Restore files from backup [daily] (") + UserNameText() +
                           QLatin1Char(')'));
    // From a complete caption the version goes and " - " turns into " => "; task and user stay.
    EXPECT_EQ(RunWindowTitle(restore), QStringLiteral("Corvasta") + BitnessText() +
                                           QStringLiteral(" => Restore files from backup [daily] (") + UserNameText() +
                                           QLatin1Char(')'));
    // A title without the program's name gets it put in front and is otherwise kept, the ending
    // ".buj" included.
    EXPECT_EQ(RunWindowTitle(QStringLiteral("Backup task: daily.buj")),
              QStringLiteral("Corvasta") + BitnessText() + QStringLiteral(" => Backup task: daily.buj"));
}

TEST_F(WindowTitles, TheVersionBoxSaysTheVersionOnce)
{
    QString caption, text;
    // Set up before the box is opened below. The texts are copied out while the box exists, and
    // then it is closed.
    WhenShown(QStringLiteral("MessageForm"), [&](QWidget* box) {
        caption = box->windowTitle();
        text = box->findChild<QLabel*>(QStringLiteral("Message"))->text();
        box->close();
    });
    ShowVersionBox();
    EXPECT_EQ(caption, QStringLiteral("Corvasta") + BitnessText());
    // In three parts, as the main window and the release say it: no fourth ".0".
    EXPECT_EQ(text, QStringLiteral("Corvasta") + BitnessText() + QStringLiteral(" (Version 6.0.0)"));
    // Counted over both texts together: the caption has none, the message one.
    EXPECT_EQ((caption + text).count(QStringLiteral("Version")), 1);
    // A version text made before is not named again.
    EXPECT_EQ(FormatVersionText(QStringLiteral("Version 6.0.0.0"), 4), QStringLiteral("Version 6.0.0.0"));
    EXPECT_EQ(FormatVersionText(QStringLiteral("6.0.0.0"), 3), QStringLiteral("Version 6.0.0"));
}

}  // namespace
