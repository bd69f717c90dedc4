// The "Files" tab of a source's selections: each control stores exactly its
// keys of the source in the task, a bad size is refused, a task whose every
// key of the tab is set comes back unchanged through the tab, and the
// program backs up exactly the files the preview of such a task lists.
#include "e2e/e2e_support.h"
#include "foundation/forms/gui_helpers.h"
#include "task/forms/file_selection_page.h"
#include "task/forms/selection_preview.h"
#include "task/task_file.h"
#include "task/forms/task_keys.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QDirIterator>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTest>

#include <map>
#include <set>

using namespace corvasta;
using namespace corvasta::testing;

namespace {

// Replaces the edit's text the way a person would. The old text is selected first so that the
// typed keys overwrite it, and Return then makes the edit report that editing is finished, which
// setText alone would not do. An empty text types no key, so the old text would stay and be
// committed again.
void TypeInto(QLineEdit* edit, const QString& text)
{
    edit->setFocus();
    edit->selectAll();
    QTest::keyClicks(edit, text);
    QTest::keyClick(edit, Qt::Key_Return);
}

// Picks a time slot as a person would. QComboBox sends activated only for a choice made by the
// user, not for setCurrentIndex, so the signal is sent by hand. The rows below expect the index
// itself as TimeMode: slot 5 gives "5".
void ChooseSlot(QWidget* page, int index)
{
    auto* box = Child<QComboBox>(page, "cbTimeSlot");
    box->setCurrentIndex(index);
    emit box->activated(index);
}

// A task of two sources as the editor has it (read from its file).
TTaskSettings TwoSources(const QString& a, const QString& b)
{
    TTaskSettings t = NewTaskSettings();
    for (const QString& dir : {a, b}) {
        TExtensionList s;
        s.SPath = s.VPath = dir;
        t.Sources.push_back(s);
    }
    // The first source gets a period and a filter that the second lacks, so copying from the
    // source above makes a visible difference.
    t.Sources[0].TmPeriod.Mode = tmLastDays;
    t.Sources[0].TmPeriod.Days = 9;
    t.Sources[0].FFilter.SetMode(fmExclude);
    t.Sources[0].FFilter.SetFilter(QStringLiteral("*.tmp|*.bak"));
    TMemIniFile ini;
    WriteTaskIni(ini, t);
    TTaskSettings read;
    // This has to be an EXPECT: the ASSERT macros return without a value and so do not compile in
    // a function that returns the task.
    EXPECT_TRUE(ReadTaskIni(ini, QStringLiteral("fixture"), read).Ok);
    return read;
}

// Holds a page showing the second source, whose keys are therefore named Dir001. The page edits
// the fixture's own task through the pointer it is given, and its dialogs are replaced by
// functions that answer at once or note the call, so no test waits for a person.
class FileSelectionPageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        task = TwoSources(QStringLiteral("/srv/one"), QStringLiteral("/srv/two"));
        TFileSelectionDialogs d;
        d.Error = [this](QPoint, const QString& text) { errors << text; };
        // Answers as if the person had entered an include filter and accepted it; returning true
        // is the acceptance.
        d.EditFilter = [this](TTextFilter& f) {
            f.SetMode(fmInclude);
            f.SetFilter(filterAnswer);
            return true;
        };
        d.Preview = [this](const TTaskSettings&, int source) { previews.push_back(source); };
        page.SetDialogs(d);
        QObject::connect(&page, &TFileSelectionPage::Changed, [this] { ++changed; });
        page.ShowFileSelection(&task, 1);
        // The page has to be on the screen for the visibility checks to mean anything, as
        // isVisible is false for each child of a hidden parent.
        page.show();
    }

    // Declared before the page and so destroyed after it: the page's pointer to the task stays
    // valid for the page's whole life.
    TTaskSettings task;
    TFileSelectionPage page;
    QStringList errors;
    QString filterAnswer = QStringLiteral("*.txt");
    std::vector<int> previews;
    int changed = 0;
};

// Each row starts from the same task, works some controls and names the keys that must then differ
// from the original. A row fails on a wrong value, on a missing key and equally on a key it did
// not name.
TEST_F(FileSelectionPageTest, EachControlStoresItsKeys)
{
    struct Row {
        const char* name;
        std::function<void(QWidget*)> act;
        std::map<QString, QString> keys;
    };
    const std::vector<Row> rows = {
        {"smaller than 1 KiB",
         [](QWidget* p) {
             Child<QRadioButton>(p, "rbSzSmaller")->click();
             TypeInto(Child<QLineEdit>(p, "edMax"), QStringLiteral("1 KiB"));
         },
         {{"Dir001/SizeMode", "1"}, {"Dir001/MaxSize", "1024"}}},
        {"between 2 KB and 5 KB",
         [](QWidget* p) {
             // The mode is chosen before the limits are typed. KB counts in thousands, so 2 KB is
             // stored as 2000, whereas the KiB of the row above gives 1024.
             Child<QRadioButton>(p, "rbSzBetween")->click();
             TypeInto(Child<QLineEdit>(p, "edMin"), QStringLiteral("2 KB"));
             TypeInto(Child<QLineEdit>(p, "edMax"), QStringLiteral("5 KB"));
         },
         {{"Dir001/SizeMode", "3"}, {"Dir001/MinSize", "2000"}, {"Dir001/MaxSize", "5000"}}},
        {"larger than, then all again",
         [](QWidget* p) {
             Child<QRadioButton>(p, "rbSzLarger")->click();
             TypeInto(Child<QLineEdit>(p, "edMin"), QStringLiteral("3M"));
             // Going back to all sizes restores the original SizeMode, which thus drops out of the
             // differences, but the limit typed meanwhile is kept: 3M stays as 3000000.
             Child<QRadioButton>(p, "rbSzAll")->click();
         },
         {{"Dir001/MinSize", "3000000"}}},
        {"only read-only, not hidden",
         [](QWidget* p) {
             // The attributes share one number with a factor of four between them: archive counts
             // once, read-only 4 times, hidden 16 times and system 64 times. Read-only included
             // and hidden excluded thus give amInclude * 4 + amExclude * 16.
             Child<QCheckBox>(p, "cbRoInclude")->click();
             Child<QCheckBox>(p, "cbHidExclude")->click();
         },
         {{"Dir001/Attributes", QString::number(amInclude * 4 + amExclude * 16)}}},
        {"hidden: only, then not",
         [](QWidget* p) {
             Child<QCheckBox>(p, "cbHidInclude")->click();
             // Include and exclude rule each other out: ticking the second must untick the first,
             // so the stored number holds amExclude * 16 with nothing left of amInclude.
             Child<QCheckBox>(p, "cbHidExclude")->click();
             EXPECT_FALSE(Child<QCheckBox>(p, "cbHidInclude")->isChecked());
         },
         {{"Dir001/Attributes", QString::number(amExclude * 16)}}},
        {"archive only, system not",
         [](QWidget* p) {
             Child<QCheckBox>(p, "cbArcInclude")->click();
             Child<QCheckBox>(p, "cbSysExclude")->click();
         },
         {{"Dir001/Attributes", QString::number(amInclude + amExclude * 64)}}},
        {"not older than 3 days",
         [](QWidget* p) {
             // The days are set before the slot that uses them is chosen, and both keys must be
             // stored all the same.
             Child<QSpinBox>(p, "reDays")->setValue(3);
             ChooseSlot(p, 5);
         },
         {{"Dir001/TimeMode", "5"}, {"Dir001/Days", "3"}}},
        {"today from 06:30, creation time",
         [](QWidget* p) {
             ChooseSlot(p, 4);
             Child<QRadioButton>(p, "rbCreated")->click();
             // The FromDate control also serves as the time of day in this slot: its time goes to
             // DayTime, and DateFrom must stay untouched.
             Child<QDateTimeEdit>(p, "FromDate")->setTime(QTime(6, 30));
         },
         {{"Dir001/TimeMode", "4"}, {"Dir001/UseCreationTime", "1"}, {"Dir001/DayTime", "06:30:00"}}},
        {"time period of one day",
         [](QWidget* p) {
             ChooseSlot(p, 3);
             // A period of one day has the same first and last date, so both keys get 2024-03-01.
             Child<QDateTimeEdit>(p, "ToDate")->setDate(QDate(2024, 3, 1));
             Child<QDateTimeEdit>(p, "FromDate")->setDate(QDate(2024, 3, 1));
             Child<QPushButton>(p, "bbApplyTimeslot")->click();
         },
         {{"Dir001/TimeMode", "3"}, {"Dir001/DateFrom", "2024-03-01"}, {"Dir001/DateTo", "2024-03-01"}}},
        {"name filter",
         [](QWidget* p) { Child<QPushButton>(p, "FilterBtn")->click(); },
         {{"Dir001/FilterMode", "1"}, {"Dir001/Filter", "*.txt"}}},
        {"filter and time slot copied from the source above",
         [](QWidget* p) {
             // Each button copies its own part from the first source: CopyBtn the exclude filter,
             // CopyTimeBtn the period of 9 days.
             Child<QPushButton>(p, "CopyBtn")->click();
             Child<QPushButton>(p, "CopyTimeBtn")->click();
         },
         {{"Dir001/FilterMode", "2"}, {"Dir001/Filter", "*.tmp|*.bak"}, {"Dir001/TimeMode", "5"},
          {"Dir001/Days", "9"}}},
    };
    const TTaskSettings original = task;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        task = original;
        // The task was replaced behind the page's back, so it is shown again to bring the controls
        // in line with it. The counter is reset after that, which leaves only the signals of the
        // row's own actions to be counted.
        page.ShowFileSelection(&task, 1);
        changed = 0;
        row.act(&page);
        std::map<QString, QString> expected;
        for (const auto& [k, v] : row.keys) expected[k] = v;
        std::map<QString, QString> got = Changes(original, task);
        // Dates are written in the form of the settings: compared by day.
        for (auto& [k, v] : got)
            if (k.endsWith(QLatin1String("DateFrom")) || k.endsWith(QLatin1String("DateTo"))) v = v.left(10);
        EXPECT_EQ(got, expected);
        EXPECT_GT(changed, 0);
        // The errors are not cleared between rows, so one raised in an early row is reported by
        // the later rows too.
        EXPECT_TRUE(errors.isEmpty()) << errors.join(QLatin1Char('|')).toStdString();
    }
}

// Unreadable text must raise one error and leave the task as it was, both when the text is typed
// and when a change of mode first has to read it.
TEST_F(FileSelectionPageTest, ABadSizeIsRefusedAndKeepsTheLimit)
{
    Child<QRadioButton>(&page, "rbSzSmaller")->click();
    // Choosing the mode may itself report a change; from here on just the refused text could.
    changed = 0;
    TypeInto(Child<QLineEdit>(&page, "edMax"), QStringLiteral("lots"));
    EXPECT_EQ(errors, QStringList{QStringLiteral("Invalid size value!")});
    EXPECT_EQ(task.Sources[1].SizeLimits.MaxSize, 17179869184);
    EXPECT_EQ(changed, 0);
    // "Between" with an unreadable maximum stays as it was shown.
    errors.clear();
    Child<QRadioButton>(&page, "rbSzAll")->click();
    // Set without Return, so the bad text waits in the edit unread until the click on "between"
    // needs it.
    Child<QLineEdit>(&page, "edMax")->setText(QStringLiteral("x"));
    Child<QRadioButton>(&page, "rbSzBetween")->click();
    EXPECT_EQ(errors, QStringList{QStringLiteral("Invalid size value!")});
    // The minimum belongs to "between"; its staying hidden shows that the refused mode was not
    // taken over by the controls.
    EXPECT_FALSE(Child<QLineEdit>(&page, "edMin")->isVisible());
}

TEST_F(FileSelectionPageTest, TheFirstSourceCopiesNothingAndTheControlsFollowTheMode)
{
    // Nothing stands above the first source, so both copy buttons are off. Its fixture period
    // counts days, hence the day count is visible and the date is not.
    page.ShowFileSelection(&task, 0);
    EXPECT_FALSE(Child<QPushButton>(&page, "CopyBtn")->isEnabled());
    EXPECT_FALSE(Child<QPushButton>(&page, "CopyTimeBtn")->isEnabled());
    EXPECT_TRUE(Child<QWidget>(&page, "reDays")->isVisible());
    EXPECT_FALSE(Child<QWidget>(&page, "FromDate")->isVisible());
    EXPECT_EQ(Child<QLineEdit>(&page, "edFilterMask")->text(), QStringLiteral("all except *.tmp|*.bak"));
    ChooseSlot(&page, 7);
    EXPECT_TRUE(Child<QWidget>(&page, "lbSince")->isVisible());
    EXPECT_FALSE(Child<QWidget>(&page, "bbApplyTimeslot")->isVisible());
    ChooseSlot(&page, 0);
    EXPECT_FALSE(Child<QWidget>(&page, "rgTimeSelect")->isVisible());
    Child<QPushButton>(&page, "PreviewBtn")->click();
    EXPECT_EQ(previews, std::vector<int>{0});
    // With no task to edit the page must disable itself rather than keep working on the one shown
    // before.
    page.ShowFileSelection(nullptr, -1);
    EXPECT_FALSE(page.isEnabled());
}

// Every key of the tab away from its default, with limits the size text
// rounds: shown on the tab, applied again, and saved, the file is the same.
TEST_F(FileSelectionPageTest, EveryKeyOfTheTabComesBackUnchanged)
{
    QTemporaryDir dir;
    TTaskSettings t = TwoSources(dir.filePath(QStringLiteral("a")), dir.filePath(QStringLiteral("b")));
    TExtensionList& s = t.Sources[1];
    s.Attributes = {amInclude, amExclude, amExclude, amInclude};
    // An edit that shows a rounded size must not write the rounded number back when its text is
    // committed unchanged: 1234567 has to reach the second file exactly.
    s.SizeLimits = {szBetween, 1500, 1234567};
    s.TmPeriod = {tmSpan, trBoth, 17, 0.25, 45000, 45020};
    s.FFilter.SetMode(fmExclude);
    s.FFilter.SetRegular(true);
    s.FFilter.SetFilter(QStringLiteral("^~.*"));
    const QString first = dir.filePath(QStringLiteral("first.buj"));
    WriteTaskFile(first, t);
    TTaskSettings read;
    // The page works on the task as read from the first file, so the second file differs from the
    // first just by what the tab or the reading and writing altered.
    ASSERT_TRUE(ReadTaskFile(first, read).Ok);
    page.ShowFileSelection(&read, 1);
    EXPECT_TRUE(Child<QWidget>(&page, "lbRegular")->isVisible());
    // Leaving the size edits and applying the time slot store what is shown.
    TypeInto(Child<QLineEdit>(&page, "edMin"), Child<QLineEdit>(&page, "edMin")->text());
    TypeInto(Child<QLineEdit>(&page, "edMax"), Child<QLineEdit>(&page, "edMax")->text());
    Child<QPushButton>(&page, "bbApplyTimeslot")->click();
    // Leaving the source and returning to it loads the controls once more; a value altered merely
    // by being shown would end up in the second file.
    page.ShowFileSelection(&read, 0);
    page.ShowFileSelection(&read, 1);
    const QString second = dir.filePath(QStringLiteral("second.buj"));
    WriteTaskFile(second, read);
    QFile a(first), b(second);
    ASSERT_TRUE(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
    // Comparing the bytes covers the whole task, so damage to the other source or to keys outside
    // the tab is found as well.
    EXPECT_EQ(a.readAll(), b.readAll());
    EXPECT_TRUE(errors.isEmpty());
}

// --- the program backs up what the preview lists ---------------------------------

class PreviewedTaskRun : public ::testing::Test, public ProgramFixture {};

// Turns the preview's lines into paths relative to the source. A line starting with an asterisk
// names a folder from its fourth character on and holds for the files after it; a file line starts
// with a space and its name ends at the first bar. After the folder sub, " old.log|" followed by
// details gives "sub/old.log". Files before any folder line keep their bare name, and other lines
// are skipped.
std::set<QString> PreviewFiles(const std::vector<TScanLine>& lines)
{
    std::set<QString> names;
    QString folder;
    for (const TScanLine& line : lines) {
        if (line.Text.startsWith(QLatin1Char('*'))) folder = line.Text.mid(3);
        if (!line.Text.startsWith(QLatin1Char(' '))) continue;
        const QString name = line.Text.mid(1).section(QLatin1Char('|'), 0, 0);
        names.insert(folder.isEmpty() ? name : folder + QLatin1Char('/') + name);
    }
    return names;
}

// Paths are relative and use slashes, so they compare directly with those of PreviewFiles. Without
// the Hidden flag .hidden.txt would be missed. Empty folders leave no trace in the result.
std::set<QString> FilesBelow(const QString& dir)
{
    std::set<QString> names;
    QDirIterator it(dir, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) names.insert(QDir(dir).relativeFilePath(it.next()));
    return names;
}

// For each row the tab edits a task, the task is saved, and the saved file feeds both the preview
// and the program. The preview is checked against the row, and the program's copies against the
// preview.
TEST_F(PreviewedTaskRun, TheProgramBacksUpExactlyWhatThePreviewListed)
{
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    Write(QStringLiteral("src/small.txt"), "small");
    Write(QStringLiteral("src/large.bin"), QByteArray(4000, 'l'));
    Write(QStringLiteral("src/.hidden.txt"), "hidden");
    Write(QStringLiteral("src/sub/notes.txt"), "notes");
    Write(QStringLiteral("src/sub/old.log"), "old");
    // Exactly 3000 bytes, to test the edge: "smaller than 3000 bytes" must leave this file out.
    Write(QStringLiteral("src/sub/deep/data.csv"), QByteArray(3000, 'd'));
    const QString src = Path(QStringLiteral("src"));
    for (const char* old : {"src/small.txt", "src/sub/old.log"}) {
        QFile f(Path(QString::fromLatin1(old)));
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        // Thirty days back lies well beyond the 7 days of the time row, so the time the test takes
        // cannot change the outcome. The file must be open for its time to be set.
        ASSERT_TRUE(f.setFileTime(QDateTime::fromSecsSinceEpoch(now - 30 * 86400), QFileDevice::FileModificationTime));
    }
    struct Row {
        const char* name;
        std::function<void(QWidget*)> act;
        std::set<QString> expected;
    };
    const std::vector<Row> rows = {
        {"smaller than 3000 bytes",
         [](QWidget* p) {
             Child<QRadioButton>(p, "rbSzSmaller")->click();
             TypeInto(Child<QLineEdit>(p, "edMax"), QStringLiteral("3000"));
         },
         {"small.txt", ".hidden.txt", "sub/notes.txt", "sub/old.log"}},
        {"not hidden",
         [](QWidget* p) { Child<QCheckBox>(p, "cbHidExclude")->click(); },
         {"small.txt", "large.bin", "sub/notes.txt", "sub/old.log", "sub/deep/data.csv"}},
        {"not older than 7 days",
         [](QWidget* p) {
             Child<QSpinBox>(p, "reDays")->setValue(7);
             ChooseSlot(p, 5);
         },
         {"large.bin", ".hidden.txt", "sub/notes.txt", "sub/deep/data.csv"}},
        {"name filter *.txt",
         [](QWidget* p) { Child<QPushButton>(p, "FilterBtn")->click(); },
         {"small.txt", ".hidden.txt", "sub/notes.txt"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The row's position in the vector numbers its folder, dst-0 to dst-3, so copies from an
        // earlier row cannot be mistaken for this one's. The loop must take rows by reference, or
        // the pointer difference would be meaningless.
        const QString dst = Path(QStringLiteral("dst-%1").arg(&row - rows.data()));
        QDir().mkpath(dst);
        TTaskSettings task = Task(dst, {src});
        // The copies have to lie directly below the destination, at the same relative paths as in
        // the source, for the comparison at the end to hold.
        task.DestMode = dmOneDir;
        TFileSelectionPage page;
        TFileSelectionDialogs d = DefaultFileSelectionDialogs(&page);
        // The default dialogs are kept except this one, which the name filter row opens and which
        // must answer without a person.
        d.EditFilter = [](TTextFilter& f) {
            f.SetMode(fmInclude);
            f.SetFilter(QStringLiteral("*.txt"));
            return true;
        };
        page.SetDialogs(d);
        page.ShowFileSelection(&task, 0);
        page.show();
        row.act(&page);
        const QString file = Save(task);
        TTaskSettings saved;
        // The preview gets the task as read back, so a setting lost in saving would show in the
        // preview too.
        ASSERT_TRUE(ReadTaskFile(file, saved).Ok);

        std::vector<TScanLine> shown;
        QString hint;
        ASSERT_TRUE(PreviewSources(nullptr, pkToBackUp, saved, 0,
                                   [&](const QString&, const QString&, const QString& h, int,
                                       const std::vector<TScanLine>& lines) {
                                       // The lines are copied out to be examined after the call.
                                       // Should the function be called more than once, the last
                                       // list would count.
                                       shown = lines;
                                       hint = h;
                                   }));
        EXPECT_EQ(PreviewFiles(shown), row.expected);
        // The hint's count must agree with the row: the first row expects four files, so it starts
        // with "4 files totaling".
        EXPECT_TRUE(hint.startsWith(QString::number(row.expected.size()) + QLatin1String(" files totaling")))
            << hint.toStdString();

        const ProgramRun run = RunProgram({QStringLiteral("/force"), file});
        // A failed run ends the test here, as comparing its destination would tell nothing; the
        // program's output and log are printed instead.
        ASSERT_EQ(run.ExitCode, 0) << run.Output.toStdString() << Log().toStdString();
        // Compared with the preview rather than the row's list, as their agreement is the point.
        // The sets must be equal, so an extra file below the destination fails just like a missing
        // one.
        EXPECT_EQ(FilesBelow(dst), PreviewFiles(shown));
    }
}

}  // namespace
