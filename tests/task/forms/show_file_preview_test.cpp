// The selection preview: which rows each choice of folders shows, what a row
// says, the search through the whole line of each row, the window's place
// kept in the settings file, and the scan behind it running on a worker that
// the user can stop while the window keeps answering.
#include "foundation/forms/gui_helpers.h"
#include "foundation/unicode_ini_file.h"
#include "run/source_scan.h"
#include "task/forms/selection_preview.h"
#include "task/forms/show_file_preview.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QRegularExpression>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeView>
#include <QHeaderView>

using namespace corvasta;

namespace {

// Each line starts with a mark for its kind: * for a folder, a space for a file, # for an excluded
// item and ! for an unreadable one. Bars part the name from the time and size, or from the reason.
// The number is a folder's file count, and -1 on lines that carry none.
const std::vector<TScanLine> Lines = {
    {QStringLiteral("*./"), 2},
    {QStringLiteral(" Annual Report.pdf|2024-03-01 10:00:00|1.00 KiB"), -1},
    {QStringLiteral(" notes.txt|2024-03-02|5 B"), -1},
    {QStringLiteral("#./skip"), -1},
    {QStringLiteral("*./empty"), 0},
    {QStringLiteral("!./locked|Permission denied"), -1},
};

// Every test gets a new fixture, so the choice of folders, the current row and the recorded
// messages never carry over from one test to the next.
class ShowFilePreviewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Messages go into a list, where a test can count them and compare their text.
        preview.Tell = [this](const QString& text) { told << text; };
        preview.Prepare(QStringLiteral("Preview of backup selection"), QStringLiteral("/srv/data"),
                        QStringLiteral("2 files totaling 1.00 KiB"), 0, Lines);
        // A child of a window that was never shown reports itself as not visible, so the later
        // check on the hidden choice means something only after this call.
        preview.show();
    }

    // Collects the captions in row order, so one comparison checks both which rows are shown and
    // how they are sorted.
    std::vector<QString> Captions()
    {
        std::vector<QString> c;
        for (int p = 0; p < preview.RowCount(); ++p) c.push_back(preview.Row(p).Caption);
        return c;
    }

    TShowFilePreview preview;
    QStringList told;
};

TEST_F(ShowFilePreviewTest, TheChoiceOfFoldersDecidesTheRows)
{
    using C = std::vector<QString>;
    // With options 0 only the excluded folder is left out: five of the six lines remain.
    EXPECT_EQ(Captions(), (C{"./", "Annual Report.pdf", "notes.txt", "./empty", "./locked"}));
    Child<QRadioButton>(&preview, "rbDirsAll")->click();
    EXPECT_EQ(preview.RowCount(), 6);
    Child<QRadioButton>(&preview, "rbDirsNotEmpty")->click();
    // The folder with count 0 goes too, but the unreadable one stays, as its count is -1 and not
    // 0.
    EXPECT_EQ(Captions(), (C{"./", "Annual Report.pdf", "notes.txt", "./locked"}));

    // With all six rows shown, row numbers equal the indexes in Lines, which the checks below rely
    // on.
    Child<QRadioButton>(&preview, "rbDirsAll")->click();
    EXPECT_EQ(preview.Row(0).Size, QStringLiteral("2 files"));
    EXPECT_EQ(preview.Row(1).Time, QStringLiteral("2024-03-01 10:00:00"));
    EXPECT_EQ(preview.Row(1).Size, QStringLiteral("1.00 KiB"));
    EXPECT_EQ(preview.Row(3).Size, QStringLiteral("excluded"));
    EXPECT_EQ(preview.Row(4).Size, QStringLiteral("No files"));
    EXPECT_EQ(preview.Row(5).Image, piUnreadable);
    EXPECT_TRUE(preview.Row(5).Size.endsWith(QStringLiteral("Permission denied")));

    // Only folders with files, the choice hidden, creation times.
    preview.Prepare(QStringLiteral("t"), QStringLiteral("b"), QStringLiteral("h"), poFilesOnly | poCreated, Lines);
    EXPECT_FALSE(Child<QWidget>(&preview, "rgDirs")->isVisible());
    // The button for all folders was the last one clicked and gave six rows, so the drop to four
    // comes from the options.
    EXPECT_EQ(preview.RowCount(), 4);
    auto* view = Child<QTreeView>(&preview, "lvwFiles");
    EXPECT_EQ(view->model()->headerData(1, Qt::Horizontal).toString(), QStringLiteral("Created"));
}

TEST_F(ShowFilePreviewTest, TheSearchMatchesTheWholeLineIgnoringCase)
{
    auto* edit = Child<QLineEdit>(&preview, "edSearch");
    // Plain text may match anywhere in the line, but a pattern with a star must cover all of it.
    // "*.pdf" fails because the time and size follow the name, while "*.pdf|*" takes them in. A
    // lone "[" simply finds nothing.
    struct Row {
        const char* text;
        int row;  // -1: no match
    } rows[] = {{"report", 1}, {"*.pdf", -1}, {"*.pdf|*", 1}, {"NOTES", 2}, {"2024-03-02", 2}, {"[", -1}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.text);
        // Without this, the message from one failed search would still be in the list for the next
        // pattern.
        told.clear();
        edit->setText(QString::fromLatin1(r.text));
        Child<QPushButton>(&preview, "FindBtn")->click();
        if (r.row >= 0) {
            EXPECT_EQ(preview.CurrentRow(), r.row);
            EXPECT_TRUE(told.isEmpty());
        } else {
            EXPECT_EQ(told, QStringList{QStringLiteral("No more matches found!")});
        }
    }
    // Find next goes on from the last match, keeps saying no more at the
    // end, and Find starts again at the top.
    edit->setText(QStringLiteral("t"));
    // Rows 1, 2 and 3 contain a "t": the two files and "./empty", which is row 3 because the
    // excluded folder is hidden. Row 4, "./locked", has none, even in its reason.
    Child<QPushButton>(&preview, "FindBtn")->click();
    EXPECT_EQ(preview.CurrentRow(), 1);
    Child<QPushButton>(&preview, "FindNextBtn")->click();
    EXPECT_EQ(preview.CurrentRow(), 2);
    Child<QPushButton>(&preview, "FindNextBtn")->click();
    EXPECT_EQ(preview.CurrentRow(), 3);
    told.clear();
    Child<QPushButton>(&preview, "FindNextBtn")->click();
    Child<QPushButton>(&preview, "FindNextBtn")->click();
    EXPECT_EQ(told, QStringList(2, QStringLiteral("No more matches found!")));
    // A failed search leaves the current row where it was.
    EXPECT_EQ(preview.CurrentRow(), 3);
    Child<QPushButton>(&preview, "FindBtn")->click();
    EXPECT_EQ(preview.CurrentRow(), 1);
}

TEST(ShowFilePreviewPlace, ThePlaceIsReadAndKeptInTheSettingsFile)
{
    QTemporaryDir dir;
    const QString ini = dir.filePath(QStringLiteral("settings.ini"));
    WriteIniInteger(ini, QStringLiteral("Preview"), QStringLiteral("Width"), 700);
    WriteIniInteger(ini, QStringLiteral("Preview"), QStringLiteral("Height"), 400);
    {
        TShowFilePreview preview;
        preview.Init(ini);
        EXPECT_EQ(preview.width(), 700);
        EXPECT_EQ(preview.height(), 400);
        // The block ends right after this, so the new size must be in the file by the time the
        // preview is destroyed.
        preview.resize(650, 420);
    }
    EXPECT_EQ(ReadIniInteger(ini, QStringLiteral("Preview"), QStringLiteral("Width"), 0), 650);
    EXPECT_EQ(ReadIniInteger(ini, QStringLiteral("Preview"), QStringLiteral("Height"), 0), 420);
}

// A source of 100,000 files is scanned on a worker: the window's own timers
// keep running, the status window counts, and Cancel stops the scan.
TEST(SelectionPreviewScan, ALargeSourceScansInTheBackgroundAndCanBeCancelled)
{
    QTemporaryDir dir;
    const QString src = dir.filePath(QStringLiteral("src"));
    // 100 folders of 1000 empty files each give the 100,000, enough work for the watcher to step
    // in before the scan ends.
    for (int d = 0; d < 100; ++d) {
        const QString sub = src + QStringLiteral("/d%1").arg(d);
        QDir().mkpath(sub);
        for (int f = 0; f < 1000; ++f) QFile(sub + QStringLiteral("/f%1").arg(f)).open(QIODevice::WriteOnly);
    }
    TTaskSettings task = NewTaskSettings();
    task.Sources.emplace_back();
    task.Sources.back().SPath = src;

    int ticks = 0;
    // This timer can fire only while the calling thread handles events, so a count above zero
    // shows that waiting for the scan did not block the window.
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] { ++ticks; });
    tick.start(10);
    bool cancelled = false;
    QTimer watcher;
    // Clicks Cancel once, and only when the label shows a digit other than 0, so the scan is known
    // to have begun counting.
    QObject::connect(&watcher, &QTimer::timeout, [&] {
        QWidget* status = ShownWindow(QStringLiteral("StatusWindow"));
        if (!status || cancelled) return;
        const QString counted = Child<QLabel>(status, "ProgLabel")->text();
        if (!counted.contains(QRegularExpression(QStringLiteral("[1-9]")))) return;
        cancelled = true;
        Child<QPushButton>(status, "btnCancel")->click();
    });
    watcher.start(20);
    // A cancelled scan returns no listing, so the job copies its count out here. It is read only
    // after ScanInBackground has returned.
    TSourceListing seen;
    const std::optional<TSourceListing> listing =
        ScanInBackground(nullptr, [&](TSourceListing& l, TScanProgress& p) {
            ScanForPreview(pkSelection, task, 0, l, &p);
            seen.Count = l.Count;
        });
    EXPECT_TRUE(cancelled);
    EXPECT_FALSE(listing.has_value());
    // A full count would mean that the scan had run to its end despite the click.
    EXPECT_LT(seen.Count, 100000);
    EXPECT_GT(ticks, 0);

    // Not cancelled, it lists them all.
    watcher.stop();
    const std::optional<TSourceListing> all = ScanInBackground(
        nullptr, [&](TSourceListing& l, TScanProgress& p) { ScanForPreview(pkSelection, task, 0, l, &p); });
    // An assertion that ends the test, since the next line reads the value inside.
    ASSERT_TRUE(all.has_value());
    EXPECT_EQ(all->Count, 100000);
}

}  // namespace
