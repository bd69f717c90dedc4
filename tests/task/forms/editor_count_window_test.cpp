// The editor's count of a source in the program's status window: the window
// says what is counted and what was found while the count runs, and its
// Cancel leaves the counts shown before. The count is held after each
// folder until the test has seen what it looks for.
#include "task/forms/sources_page.h"

#include "foundation/forms/gui_helpers.h"
#include "foundation/program_identity.h"
#include "run/forms/count_status_window.h"
#include "support/file_fixtures.h"
#include "task/source_count.h"
#include "task/source_count_view.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <atomic>

#include <gtest/gtest.h>

namespace corvasta::testing {
namespace {

// The program's status window, with the count held after each folder until
// released (or, when the test never releases it, for a while; the test has
// failed by then).
class THeldView : public ISourceCountView {
public:
    THeldView(std::unique_ptr<ISourceCountView> shown, const std::atomic<bool>& release)
        : shown_(std::move(shown)), release_(release)
    {
    }
    void CountBegins() override { shown_->CountBegins(); }
    void CountFolder(const QString& folder) override { shown_->CountFolder(folder); }
    void CountFound(int32_t files, int64_t bytes) override
    {
        shown_->CountFound(files, bytes);
        const QDeadlineTimer deadline(30000);
        while (!release_.load() && !deadline.hasExpired()) QThread::msleep(5);
    }
    void CountEnds() override { shown_->CountEnds(); }

private:
    std::unique_ptr<ISourceCountView> shown_;
    const std::atomic<bool>& release_;
};

QWidget* StatusWindow()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == QLatin1String("StatusWindow") && w->isVisible()) return w;
    return nullptr;
}

class EditorCountWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(tmp.isValid());
        folder = QDir(tmp.path()).canonicalPath() + QStringLiteral("/held");
        ASSERT_TRUE(QDir().mkpath(folder));
        for (const char* name : {"a.txt", "b.txt", "c.doc"})
            WriteBytes(folder + QLatin1Char('/') + QLatin1String(name), QByteArray(10, 'x'));
        TTaskSettings t = NewTaskSettings();
        t.Destination = QDir(tmp.path()).filePath(QStringLiteral("dest"));
        TExtensionList src;
        src.VPath = src.SPath = folder;
        src.IsAvailable = true;
        src.ICount = 7;
        src.IBytes = 70;
        t.Sources.push_back(src);
        page.ShowTask(t, {});
        ASSERT_FALSE(page.Counting());
        ASSERT_EQ(CountTaken(), 7);
    }
    void TearDown() override { release = true; }

    // Starts a count of the source and waits for the status window showing
    // what the count found.
    QWidget* CountAndSeeWindow()
    {
        Child<QListWidget>(&page, "SelectedDirBox")->setCurrentRow(-1);
        page.SelectIndex(0);
        EXPECT_TRUE(page.Counting());
        QWidget* shown = nullptr;
        const bool seen = QTest::qWaitFor(
            [&] {
                shown = StatusWindow();
                return shown && Child<QLabel>(shown, "ProgLabel")->text() == QStringLiteral("Found: ") + CountPhrase(3, 30);
            },
            30000);
        EXPECT_TRUE(seen) << "no status window with what was found";
        return seen ? shown : nullptr;
    }

    int32_t CountTaken() const
    {
        TTaskSettings t;
        page.TakeTask(t);
        return t.Sources.empty() ? -2 : t.Sources[0].ICount;
    }

    std::atomic<bool> release{false};
    const TEditorCountViewScope counts{[this](std::function<void()> onCancel) -> std::unique_ptr<ISourceCountView> {
        return std::make_unique<THeldView>(MakeCountStatusWindow(std::move(onCancel)), release);
    }};
    QTemporaryDir tmp;
    QString folder;
    TSourcesPage page;
};

TEST_F(EditorCountWindowTest, TheWindowShowsTheFolderAndWhatWasFoundUntilTheCountEnds)
{
    QWidget* window = CountAndSeeWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->windowTitle(), ProgramVersionInfo.InternalName + QStringLiteral(" - Scanning directories"));
    EXPECT_TRUE(Child<QLabel>(window, "StatusLabel")->text().endsWith(QLatin1String("/held/")))
        << Child<QLabel>(window, "StatusLabel")->text().toStdString();

    release = true;
    ASSERT_TRUE(QTest::qWaitFor([this] { return !page.Counting(); }, 30000));
    EXPECT_TRUE(QTest::qWaitFor([] { return StatusWindow() == nullptr; }, 10000)) << "the window stays after the count";
    EXPECT_EQ(CountTaken(), 3);
}

TEST_F(EditorCountWindowTest, CancelInTheWindowKeepsTheCountsShownBefore)
{
    QWidget* window = CountAndSeeWindow();
    ASSERT_NE(window, nullptr);
    Child<QPushButton>(window, "btnCancel")->click();
    // The window goes once the count was told to stop; only then may the
    // count go on, and find that it must not.
    EXPECT_TRUE(QTest::qWaitFor([] { return StatusWindow() == nullptr; }, 10000));
    release = true;
    ASSERT_TRUE(QTest::qWaitFor([this] { return !page.Counting(); }, 30000));
    EXPECT_EQ(CountTaken(), 7);
}

}  // namespace
}  // namespace corvasta::testing
