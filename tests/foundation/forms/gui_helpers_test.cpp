// The tests' own window helpers: a wait for a window that never ends in an
// answer fails the test that waits, and never hangs it.
#include "foundation/forms/gui_helpers.h"
#include "foundation/forms/message_dialogs.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QDialog>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QTemporaryDir>

#include <functional>
#include <string>
#include <vector>

namespace {

constexpr int ShortWaitMs = 300;

// A modal window the action leaves open: the test fails, and the window is
// closed so that the exec() waiting on it returns.
TEST(WhenShown, AWindowTheActionLeavesOpenFailsTheTestAndIsClosed)
{
    QDialog stubborn;
    stubborn.setObjectName(QStringLiteral("Stubborn"));
    bool seen = false;
    int result = -1;
    QElapsedTimer clock;
    clock.start();
    EXPECT_NONFATAL_FAILURE(
        {
            WhenShown(QStringLiteral("Stubborn"), [&seen](QWidget*) { seen = true; }, ShortWaitMs);
            result = stubborn.exec();
        },
        "Stubborn was answered but stayed open");
    EXPECT_TRUE(seen);
    EXPECT_EQ(result, QDialog::Rejected);
    EXPECT_FALSE(stubborn.isVisible());
    EXPECT_LT(clock.elapsed(), 10 * ShortWaitMs);
}

// A window that never shows fails the test once the wait is over.
TEST(WhenShown, AWindowThatNeverShowsFailsTheTest)
{
    bool acted = false;
    EXPECT_NONFATAL_FAILURE(
        {
            WhenShown(QStringLiteral("Nowhere"), [&acted](QWidget*) { acted = true; }, ShortWaitMs);
            QTest::qWait(4 * ShortWaitMs);
        },
        "The window Nowhere never showed");
    EXPECT_FALSE(acted);
}

// An answer that closes the window passes, and nothing is left to fail a
// later test.
TEST(WhenShown, AnAnsweredWindowPasses)
{
    QDialog polite;
    polite.setObjectName(QStringLiteral("Polite"));
    WhenShown(QStringLiteral("Polite"), [](QWidget* w) { static_cast<QDialog*>(w)->accept(); }, ShortWaitMs);
    EXPECT_EQ(polite.exec(), QDialog::Accepted);
    QTest::qWait(3 * ShortWaitMs);
}

// A box the code shows instead of the awaited window fails the test at
// once, naming its title, its text and the window awaited, and is closed, so
// that the exec() showing it returns long before the wait would be over.
TEST(WhenShown, ABoxShownInsteadOfTheAwaitedWindowFailsAtOnceAndIsClosed)
{
    const std::function<int()> boxes[] = {
        [] { return corvasta::ShowMessageDialog(QStringLiteral("No room on /media/stick"), corvasta::mtError,
                                                {corvasta::mbOK}); },
        [] {
            QMessageBox box(QMessageBox::Warning, QStringLiteral("Backup"), QStringLiteral("No room on /media/stick"));
            return box.exec();
        },
    };
    for (const auto& show : boxes) {
        QElapsedTimer clock;
        clock.start();
        EXPECT_NONFATAL_FAILURE(
            {
                WhenShown(QStringLiteral("TaskEditor"), [](QWidget*) {});
                show();
                // The test ends here without the awaited window: that the
                // wait fails too is the other test's part.
                const auto pending = gui_helpers_detail::Watches();
                for (const auto& watch : pending) gui_helpers_detail::Forget(watch);
            },
            "\": No room on /media/stick, while the window TaskEditor was awaited");
        EXPECT_LT(clock.elapsed(), WindowWaitMs / 3);
    }
    // The failure names the box's title and the window that was awaited.
    EXPECT_NONFATAL_FAILURE(
        {
            WhenShown(QStringLiteral("TaskEditor"), [](QWidget*) {});
            QMessageBox(QMessageBox::Warning, QStringLiteral("Backup"), QStringLiteral("No room")).exec();
            const auto pending = gui_helpers_detail::Watches();
            for (const auto& watch : pending) gui_helpers_detail::Forget(watch);
        },
        "QMessageBox, title \"Backup\": No room, while the window TaskEditor was awaited");
}

// The chooser takes the typed path alone, whether its name field has the
// focus (where selectFile() would leave the field as it was) or not (where
// a row chosen before would be taken with it).
TEST(AnswerFileChooser, TheTypedPathAloneIsChosenWithOrWithoutTheFocus)
{
    for (const bool focused : {true, false}) {
        SCOPED_TRACE(focused ? "focused" : "not focused");
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const QString wanted = dir.filePath(QStringLiteral("wanted.txt"));
        QFile(wanted).open(QIODevice::WriteOnly);
        QFile(dir.filePath(QStringLiteral("other.txt"))).open(QIODevice::WriteOnly);
        QFileDialog chooser(nullptr, QStringLiteral("Pick"), dir.path());
        chooser.setObjectName(QStringLiteral("Chooser"));
        chooser.setOption(QFileDialog::DontUseNativeDialog);
        chooser.setFileMode(QFileDialog::ExistingFile);
        chooser.selectFile(dir.filePath(QStringLiteral("other.txt")));
        bool preselected = false;
        WhenShown(QStringLiteral("Chooser"), [&](QWidget* w) {
            auto* name = w->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            auto* list = w->findChild<QAbstractItemView*>(QStringLiteral("listView"));
            ASSERT_NE(name, nullptr);
            ASSERT_NE(list, nullptr);
            // The preselected row appears once the folder's listing came in.
            preselected = QTest::qWaitFor([list] { return list->selectionModel()->hasSelection(); });
            if (focused) name->setFocus();
            else name->clearFocus();
            AnswerFileChooser(w, wanted);
        });
        ASSERT_EQ(chooser.exec(), QDialog::Accepted);
        EXPECT_TRUE(preselected);
        EXPECT_EQ(chooser.selectedFiles(), QStringList{wanted});
    }
}

// Every modal window no watch waits for fails the test within seconds,
// naming its class, title and text, and is closed so that the code showing
// it goes on: in a test that awaits no window, one that is no box (a file
// chooser too), and one shown after the awaited window was answered. The
// guard is the one every window test program runs with.
TEST(UnexpectedWindows, AModalWindowNobodyWaitsForFailsWithinSecondsNamingIt)
{
    const struct {
        const char* kind;
        std::function<void()> show;
        std::vector<std::string> named;  // class, title, text
    } cases[] = {
        {"the program's box while nothing is awaited",
         [] { corvasta::ShowMessageDialog(QStringLiteral("Disk full on /srv"), corvasta::mtError, {corvasta::mbOK}); },
         {" MessageForm, title \"", "\": Disk full on /srv"}},
        {"a box while nothing is awaited",
         [] { QMessageBox(QMessageBox::Critical, QStringLiteral("Title"), QStringLiteral("Disk full on /srv")).exec(); },
         {"QMessageBox, title \"Title\": Disk full on /srv"}},
        {"a dialog that is no box",
         [] {
             QDialog chooser;
             chooser.setObjectName(QStringLiteral("FolderChooser"));
             chooser.setWindowTitle(QStringLiteral("Choose"));
             new QLabel(QStringLiteral("Where to?"), &chooser);
             chooser.exec();
         },
         {"QDialog FolderChooser, title \"Choose\": Where to?"}},
        {"a file chooser",
         [] {
             QFileDialog chooser(nullptr, QStringLiteral("Open a task"));
             chooser.setObjectName(QStringLiteral("TaskChooser"));
             chooser.setOption(QFileDialog::DontUseNativeDialog);
             chooser.exec();
         },
         {"QFileDialog TaskChooser, title \"Open a task\""}},
        {"a box after the awaited window was answered",
         [] {
             QDialog polite;
             polite.setObjectName(QStringLiteral("Polite"));
             WhenShown(QStringLiteral("Polite"), [](QWidget* w) { static_cast<QDialog*>(w)->accept(); });
             if (polite.exec() != QDialog::Accepted) ADD_FAILURE() << "the awaited window was not answered";
             QMessageBox(QMessageBox::Warning, QStringLiteral("Later"), QStringLiteral("One more thing")).exec();
         },
         {"QMessageBox, title \"Later\": One more thing"}},
        {"the awaited window shown again after its answer",
         [] {
             QDialog twice;
             twice.setObjectName(QStringLiteral("Twice"));
             twice.setWindowTitle(QStringLiteral("Again"));
             WhenShown(QStringLiteral("Twice"), [](QWidget* w) { static_cast<QDialog*>(w)->accept(); });
             twice.exec();
             twice.exec();
         },
         {"QDialog Twice, title \"Again\""}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        QElapsedTimer clock;
        clock.start();
        ::testing::TestPartResultArray failures;
        {
            const ::testing::ScopedFakeTestPartResultReporter reporter(
                ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &failures);
            c.show();
        }
        // Seconds, not the test's time-out: a file chooser alone takes a few
        // of them to build in the checking build on a loaded machine.
        EXPECT_LT(clock.elapsed(), gui_helpers_detail::UnansweredGraceMs + 15000);
        ASSERT_EQ(failures.size(), 1);
        const std::string message = failures.GetTestPartResult(0).message();
        EXPECT_TRUE(failures.GetTestPartResult(0).nonfatally_failed());
        EXPECT_NE(message.find("An unexpected window showed: "), std::string::npos) << message;
        for (const std::string& part : c.named)
            EXPECT_NE(message.find(part), std::string::npos) << "not named: " << part << "\nin: " << message;
        for (QWidget* w : QApplication::topLevelWidgets())
            EXPECT_FALSE(w->isVisible() && w->isModal()) << w->metaObject()->className() << " left open";
    }
    // One a watch waits for is left to the watch.
    QString awaited;
    TakeMessage(&awaited);
    corvasta::ShowMessageDialog(QStringLiteral("Expected"), corvasta::mtInformation, {corvasta::mbOK});
    EXPECT_EQ(awaited, QStringLiteral("Expected"));
}

}  // namespace
