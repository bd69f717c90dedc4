// The progress window on the offscreen platform: its rules, its buttons
// acting on a run's control object, and the end-of-run display.
#include "run/forms/progress_window.h"

#include "foundation/forms/gui_helpers.h"
#include "foundation/forms/progress_bar.h"
#include "run/log_service.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QCheckBox>
#include <QGuiApplication>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QEventLoop>
#include <QTimer>
#include <QToolButton>

#include <atomic>
#include <mutex>
#include <thread>

using namespace corvasta;

namespace {

// Checks the progress window in two layers. The plain tests call the free functions that decide
// its texts, colours, places, waits and closing codes. The fixture's tests open a real window,
// feed it the reports a run would make, click its controls by object name and read back the
// labels, the run's control object and the closing code. ShowStatus and ShowFinalStatus return
// only when the end display is over, so clicks and readings meant for that display are scheduled
// beforehand with After.
QString Text(QWidget* w, const char* name)
{
    return Child<QLabel>(w, name)->text();
}

// Serves events until pred holds (at most about ten seconds).
// What a screen reader is told a control is called.
QString AccessibleName(QWidget* w)
{
    // A widget without an accessible interface gives an empty name, so a comparison fails instead
    // of the test crashing.
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(w);
    return face ? face->text(QAccessible::Name) : QString();
}

// Each round runs an event loop for 10 ms, so the window's timers, clicks and calls from other
// threads are served meanwhile; 1000 rounds make the ten seconds. pred is asked once more at the
// end, so a condition met in the last round counts, and pred must give the same answer when asked
// twice in a row.
bool WaitUntil(const std::function<bool()>& pred)
{
    for (int i = 0; i < 1000 && !pred(); ++i) {
        QEventLoop loop;
        QTimer::singleShot(10, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return pred();
}

// Runs f on the window's thread after ms, while the code under test waits
// in its own event loop.
void After(int ms, std::function<void()> f)
{
    // The timer belongs to the application object, so f runs on the main thread, and only once
    // events are served. It is not cancelled when a test ends: what f captures by reference must
    // still exist when it fires.
    QTimer::singleShot(ms, QCoreApplication::instance(), std::move(f));
}

TEST(ProgressWindowRules, WhileAnotherProgramIsActiveTheTitleTellsHowFarTheRunIsAndWhere)
{
    const QString own = QStringLiteral("Corvasta - Backup task: daily.buj");
    EXPECT_EQ(ProgressWindowTitle(own, true, 42, QStringLiteral("/media/backup/daily")), own);
    EXPECT_EQ(ProgressWindowTitle(own, false, 42, QStringLiteral("/media/backup/daily")),
              QStringLiteral("42% => /media/backup/daily"));
}

class ProgressWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // ProgramSettings is a global, so the fixture keeps a copy and TearDown puts it back for
        // later tests.
        saved_ = ProgramSettings;
        ProgramSettings.ViewSettings.PlaySound = false;
        // An end display that takes its wait from the settings closes after one second instead of
        // holding up the tests.
        ProgramSettings.ViewSettings.AutoWaitTime = 1;
    }
    void TearDown() override { ProgramSettings = saved_; }

    // The defaults open a backup run with its minimise and pause buttons, no preselected action
    // and no wait. A test may call this again after Terminate or after an end display; the window
    // then starts over for a new run.
    void Open(TProgressOptions options = {poBackup, poMinimize, poPause}, int selAction = 0, int wait = 0,
              bool swapped = false)
    {
        w.ShowWindow(&control, QStringLiteral("Backup task: daily.buj"), QStringLiteral("Destination:"),
                     QStringLiteral("/media/backup/daily"), options, selAction, wait, swapped);
    }
    QPushButton* Button() { return Child<QPushButton>(&w, "Button"); }
    QToolButton* PauseBtn() { return Child<QToolButton>(&w, "PauseBtn"); }

    TQxSettings saved_;
    TZeigFortschritt w;
    TRunControl control;
};

// --- Rules ---------------------------------------------------------------------------

TEST(ProgressWindowRules, EndOfRunWaitDecision)
{
    // A run somebody started in a window that failed or was cancelled
    // waits without a countdown; other runs end as their wait says.
    const struct {
        TResultStatus mode;
        // A wait of 0 stays until the user closes the window and -1 does not wait. With -2 only
        // psError and psCancel wait, without a countdown. Adding 0x1000 takes the countdown from
        // psError and psCancel alone: psOK with 30 | 0x1000 still counts down 30.
        int wait;
        // Matters only for psError and psCancel: their wait of 30 becomes a wait without a
        // countdown, while psOK and psWarning keep their 30.
        bool keepFailed;
        bool waits;
        // In seconds. 0 together with waits means that the display stays until it is closed;
        // without waits it has no meaning.
        int countdown;
    } cases[] = {
        {psOK, 30, false, true, 30},          {psError, 30, false, true, 30},       {psCancel, 30, false, true, 30},
        {psOK, 30, true, true, 30},           {psWarning, 30, true, true, 30},      {psError, 30, true, true, 0},
        {psCancel, 30, true, true, 0},        {psError, 30 | 0x1000, false, true, 0}, {psCancel, 5 | 0x1000, false, true, 0},
        {psOK, 30 | 0x1000, false, true, 30}, {psWarning, 7 | 0x1000, false, true, 7}, {psError, -1, true, false, 0},
        {psError, -2, false, true, 0},        {psCancel, -2, true, true, 0},        {psOK, -2, true, false, 0},
        {psWarning, -2, false, false, 0},     {psOK, 0, true, true, 0},             {psCancel, 0, false, true, 0},
    };
    for (const auto& c : cases) {
        const TEndWait d = EndOfRunWait(c.mode, c.wait, c.keepFailed);
        EXPECT_EQ(d.Wait, c.waits) << int(c.mode) << " " << c.wait << " " << c.keepFailed;
        EXPECT_EQ(d.Countdown, c.countdown) << int(c.mode) << " " << c.wait << " " << c.keepFailed;
    }
}

TEST(ProgressWindowRules, ClosingCodes)
{
    // Repeating outranks both the status and the chosen action, giving 13 for psOK with action 1
    // and for psCancel alike. A cancelled run gives 7 whatever the action. Otherwise action 0
    // gives 1, and actions 2 and 4 give 10 and 12, which is 8 plus the action. The wish to see the
    // log adds 256 on top.
    EXPECT_EQ(EndOfRunClosingCode(true, psOK, 1, false), 13);
    EXPECT_EQ(EndOfRunClosingCode(true, psCancel, 0, true), 13 + 256);
    EXPECT_EQ(EndOfRunClosingCode(false, psCancel, 1, false), 7);
    EXPECT_EQ(EndOfRunClosingCode(false, psOK, 0, false), 1);
    EXPECT_EQ(EndOfRunClosingCode(false, psWarning, 2, false), 10);
    EXPECT_EQ(EndOfRunClosingCode(false, psOK, 4, true), 12 + 256);
    // The added 256 must not disturb the conversion: action 3 with the log wanted is still a
    // standby.
    EXPECT_EQ(ModalResultToBuResult(EndOfRunClosingCode(false, psOK, 3, true)), brStandby);
}

TEST(ProgressWindowRules, TextsOfTheView)
{
    EXPECT_EQ(ElapsedTimeText(0), QStringLiteral("00:00:00"));
    // Milliseconds are cut off, not rounded, so 7.999 seconds show as 07. Hours run on past a day:
    // 26 hours stay 26 and do not become a day and 2 hours.
    EXPECT_EQ(ElapsedTimeText((26 * 3600 + 5 * 60 + 7) * 1000LL + 999), QStringLiteral("26:05:07"));
    EXPECT_EQ(ElapsedTimeText(100 * 3600 * 1000LL), QStringLiteral("100:00:00"));
    // The dash stands only between two texts; with one of them empty the other is shown bare.
    EXPECT_EQ(SpeedTimeText(QStringLiteral("2 MB/s"), QString()), QStringLiteral("2 MB/s"));
    EXPECT_EQ(SpeedTimeText(QString(), QStringLiteral("00:01:00")), QStringLiteral("00:01:00"));
    EXPECT_EQ(SpeedTimeText(QStringLiteral("2 MB/s"), QStringLiteral("00:01:00")),
              QStringLiteral("2 MB/s - 00:01:00"));

    EXPECT_EQ(ActionTextOf(acCopy, QString()), QStringLiteral("is being copied"));
    EXPECT_EQ(ActionTextOf(acSegmentCopy, QString()), QStringLiteral("is being copied"));
    // Here the text given for the action is used and extended, whereas the copy actions have a
    // text of their own when none is given.
    EXPECT_EQ(ActionTextOf(acAddVerify, QStringLiteral("is being compressed")),
              QStringLiteral("is being compressed and verified"));
    EXPECT_EQ(ActionTextOf(acZipVerify, QString()), QStringLiteral("is being verified"));
    // Preparing shows no action at all, even when a text is handed in.
    EXPECT_EQ(ActionTextOf(acPrepare, QStringLiteral("x")), QString());
    // The space at the end is part of the text, as it is for a file or a directory in the window.
    EXPECT_EQ(SourceTypeText(ssTempZip), QStringLiteral("Temporary zip archive "));
    EXPECT_EQ(SourceTypeText(ssNoSrc), QString());

    // For acZipVerify the amount is a number of files, with its own wording for one. For acCopy
    // only the start is compared, which leaves the wording of the amount open. Without an action
    // or an amount there is no text.
    EXPECT_EQ(FilePercentText(50, 3, acZipVerify), QStringLiteral("50% of 3 files"));
    EXPECT_EQ(FilePercentText(50, 1, acZipVerify), QStringLiteral("50% of 1 file"));
    EXPECT_TRUE(FilePercentText(10, 2048, acCopy).startsWith(QStringLiteral("10% of ")));
    EXPECT_EQ(FilePercentText(10, 2048, acNone), QString());
    EXPECT_EQ(FilePercentText(10, 0, acCopy), QString());

    // The total stays within 0 to 99 while a run lasts: 250 and 100 both become 99 and -3 becomes
    // 0. The full 100 is kept for the end display.
    for (const auto& [in, out] : {std::pair{100, 99}, {99, 99}, {98, 98}, {0, 0}, {-3, 0}, {250, 99}})
        EXPECT_EQ(RunningTotal(in), out) << in;
    // The lowest byte is red and the highest blue, the reverse of the usual RGB order: 0x503000
    // has red 0, green 0x30 and blue 0x50.
    EXPECT_EQ(ColorFromValue(255), QColor(255, 0, 0));
    EXPECT_EQ(ColorFromValue(0x503000), QColor(0, 0x30, 0x50));
}

TEST(ProgressWindowRules, FailureRowsNameEachErrorWithItsCause)
{
    const QString refused = QStringLiteral("Could not write to FTP: letters/notes.txt");
    struct Case {
        const char* what;
        // A line marked *** starts an error, and the lines marked => after it are its causes,
        // joined in parentheses. Blanks in front of the marks do not matter.
        QStringList log;
        // Limits the error rows; the row that counts the rest comes on top. With 2 and the errors
        // a, b, c, d and c again, the rows are a, b and "2 more errors", because the repeated c is
        // not counted a second time.
        int max;
        QStringList rows;
    } cases[] = {
        {"a long log's causes join their error",
         {QStringLiteral("   *** (1) ") + refused, QStringLiteral("      => 550 Is a directory"),
          QStringLiteral("      => System error: Permission denied")},
         10,
         {QStringLiteral("(1) ") + refused + QStringLiteral(" (550 Is a directory; System error: Permission denied)")}},
        {"a short log's line stands as written",
         {QStringLiteral("   *** ") + refused + QStringLiteral(" (550 Is a directory)")},
         10,
         {refused + QStringLiteral(" (550 Is a directory)")}},
        {"each error keeps its own causes; a cause line without an error is none",
         {QStringLiteral("      => stray"), QStringLiteral("*** a.txt"), QStringLiteral("=> No such file or directory"),
          QStringLiteral("*** b.txt")},
         10,
         {QStringLiteral("a.txt (No such file or directory)"), QStringLiteral("b.txt")}},
        {"an error told twice is one row",
         {QStringLiteral("*** a.txt"), QStringLiteral("=> gone"), QStringLiteral("*** a.txt"),
          QStringLiteral("=> gone")},
         10,
         {QStringLiteral("a.txt (gone)")}},
        {"past the limit one row counts the rest",
         {QStringLiteral("*** a.txt"), QStringLiteral("*** b.txt"), QStringLiteral("*** c.txt"),
          QStringLiteral("*** d.txt"), QStringLiteral("*** c.txt")},
         2,
         {QStringLiteral("a.txt"), QStringLiteral("b.txt"), QStringLiteral("2 more errors")}},
        {"no errors, no rows", {}, 10, {}},
        // The list words the log's mark of a file not found; what it leaves
        // out is still counted by the mark, apart from the errors.
        {"past the limit files not found are counted apart",
         {QStringLiteral("   *** (1) V: Error - Verification failed: f1.txt (D)"),
          QStringLiteral("   *** Warning - Verification failed: f2.txt (N)"),
          QStringLiteral("   *** Warning - Verification failed: f3.txt (N)")},
         1,
         {QStringLiteral("Error - Verification failed: f1.txt"), QStringLiteral("2 more files not found")}},
        // The log's numbers for its summary and the verify's bare marks
        // are no words a person reads in the list.
        {"a numbered error is listed by its text",
         {QStringLiteral("   *** (3) V: Error - Verification failed: f1.txt (D)"),
          QStringLiteral("      => Size mismatch - Reference file: /src/f1.txt"), QStringLiteral("   *** (12): Gone")},
         10,
         {QStringLiteral("Error - Verification failed: f1.txt (Size mismatch - Reference file: /src/f1.txt)"),
          QStringLiteral("Gone")}},
        {"a mismatch's cause is said in words, not again by its mark",
         {QStringLiteral("   *** Error - Verification failed: f2.txt"),
          QStringLiteral("      => Difference to reference file: /src/f2.txt (D)")},
         10,
         {QStringLiteral("Error - Verification failed: f2.txt (Difference to reference file: /src/f2.txt)")}},
        {"a verified file without a reference says so",
         {QStringLiteral("   *** Warning - Verification failed: f3.txt (N)"),
          QStringLiteral("      => Reference file not found: /src/f3.txt")},
         10,
         {QStringLiteral("Warning - Verification failed: f3.txt (Reference file not found: /src/f3.txt)")}},
        {"without its detail the mark is worded",
         {QStringLiteral("   *** Warning - Verification failed: f4.txt (N)")},
         10,
         {QStringLiteral("Warning - Verification failed: f4.txt (no reference file found)")}},
    };
    for (const Case& c : cases) EXPECT_EQ(FailureRows(c.log, c.max), c.rows) << c.what;
}

TEST(ProgressWindowRules, PathsAreShortenedFromTheFront)
{
    // Measures one unit for each character, so the widths below are plain character counts and no
    // font takes part.
    const auto chars = [](const QString& s) { return static_cast<int>(s.size()); };
    const QString path = QStringLiteral("/home/user/projects/corvasta/build/output/file.bin");
    EXPECT_EQ(ShortenPromptPath(path, chars, 200), path);
    // The path has 50 characters, so each of these widths forces a cut, while the 200 above leaves
    // it whole.
    for (int width : {40, 25, 16, 12}) {
        const QString s = ShortenPromptPath(path, chars, width);
        EXPECT_LE(s.size(), width) << s.toStdString();
        EXPECT_TRUE(s.contains(QLatin1String("..."))) << s.toStdString();
        // From a width of 16 up the file name has to survive whole; at 12 it may lose characters
        // of its own.
        EXPECT_TRUE(s.endsWith(QLatin1String("file.bin")) || width < 16) << s.toStdString();
    }
    // A name that does not fit even alone loses its first characters.
    const QString name = QStringLiteral("/a_very_long_file_name_without_folders.txt");
    const QString s = ShortenPromptPath(name, chars, 15);
    // Three of the 15 characters are the dots, so at most the last 12 of the name remain.
    EXPECT_TRUE(s.startsWith(QLatin1String("..."))) << s.toStdString();
    EXPECT_TRUE(s.endsWith(QLatin1String("s.txt"))) << s.toStdString();
}

TEST(ProgressWindowRules, PlacesOnTheWorkArea)
{
    const QRect area(0, 0, 1280, 1000);
    const QSize size(600, 300);
    EXPECT_EQ(ProgressWindowPos({200, 100}, size, area), QPoint(200, 100));
    // 1000 + 600 passes the right edge at 1280 and 900 + 300 the lower edge at 1000, so the window
    // goes 50 pixels inside both, to 630, 650.
    EXPECT_EQ(ProgressWindowPos({1000, 900}, size, area), QPoint(1280 - 600 - 50, 1000 - 300 - 50));
    EXPECT_EQ(ProgressWindowPos({-20, 0}, size, area), QPoint(50, 50));
    // Parallel instances: a column from the top left, 10 pixels apart, then
    // the next column.
    EXPECT_EQ(TiledWindowPos(1, size, area), QPoint(10, 10));
    // Each step down is the height plus the gap: 10 + 300 + 10 = 320, then 630.
    EXPECT_EQ(TiledWindowPos(2, size, area), QPoint(10, 320));
    EXPECT_EQ(TiledWindowPos(3, size, area), QPoint(10, 630));
    // A fourth in the same column would begin at 940 and end at 1240, below the area's 1000, so it
    // starts a new column at 10 + 600 + 10 = 620.
    EXPECT_EQ(TiledWindowPos(4, size, area), QPoint(620, 10));
}

// --- The window ------------------------------------------------------------------------

TEST_F(ProgressWindowTest, OpeningForARunShowsItsControls)
{
    Open();
    EXPECT_TRUE(w.isVisible());
    EXPECT_TRUE(w.windowTitle().endsWith(QStringLiteral(" => Backup task: daily.buj")));
    EXPECT_EQ(w.TaskDescription(), QStringLiteral("Backup task: daily.buj"));
    EXPECT_EQ(Text(&w, "laDesc"), QStringLiteral("Destination:"));
    EXPECT_EQ(Text(&w, "ZielLabel"), QStringLiteral("/media/backup/daily"));
    EXPECT_EQ(Text(&w, "TotalLabel"), QStringLiteral("Total:"));
    EXPECT_EQ(Button()->text(), QStringLiteral("Cancel"));
    // The log button and the repeat box belong to the end display, and the action group needs
    // poAction, which the default options leave out.
    EXPECT_FALSE(Child(&w, "ViewLog")->isVisible());
    EXPECT_FALSE(Child(&w, "cbRepeat")->isVisible());
    EXPECT_FALSE(Child(&w, "rgAction")->isVisible());
    EXPECT_TRUE(PauseBtn()->isVisible());
    EXPECT_TRUE(Child(&w, "MinimizeBtn")->isVisible());

    w.Terminate();
    // The 3 preselects the action whose radio button is rgAction3. Leaving out poPause and
    // poMinimize has to hide the buttons the first opening showed.
    Open({poBackup, poAction}, 3);
    EXPECT_FALSE(PauseBtn()->isVisible());
    EXPECT_FALSE(Child(&w, "MinimizeBtn")->isVisible());
    EXPECT_TRUE(Child(&w, "rgAction")->isVisible());
    EXPECT_TRUE(Child<QRadioButton>(&w, "rgAction3")->isChecked());

    // A negative wait keeps the window hidden.
    w.Terminate();
    Open({poBackup}, 0, -1);
    EXPECT_FALSE(w.isVisible());
}

TEST_F(ProgressWindowTest, ReportsShowOnTheTimer)
{
    Open();
    // These calls only leave their values with the window; the labels change later, on its timer.
    // That is why the values are checked at once below and the labels after a wait.
    w.Prompt(ssFile, QString(), QStringLiteral("/home/me/a.txt"), 4096);
    w.Action(acCopy);
    w.StepProgress(150);
    w.TotalProgress(100);
    w.TotalAmount(QStringLiteral("12 files"));
    w.Speed(QStringLiteral("1.00 MB/s"));
    // 3723000 ms are 1 hour, 2 minutes and 3 seconds.
    w.Elapsed(3723000);
    EXPECT_EQ(w.SingleValue(), 100) << "clamped to the bar";
    EXPECT_EQ(w.TotalValue(), 99) << "a run shows 100 only at its end";
    // The action label is empty until the first update, so its text tells that the timer has been
    // round; the other labels are read after that.
    EXPECT_TRUE(WaitUntil([&] { return !Text(&w, "ActionLabel").isEmpty(); }));
    EXPECT_EQ(Text(&w, "FileLabel"), QStringLiteral("File "));
    EXPECT_EQ(Text(&w, "ActionLabel"), QStringLiteral("is being copied"));
    EXPECT_EQ(Text(&w, "HinweisLabel"), QStringLiteral("/home/me/a.txt"));
    EXPECT_EQ(Text(&w, "TotalPercentLabel"), QStringLiteral("99% of 12 files"));
    EXPECT_EQ(Text(&w, "SpeedLabel"), QStringLiteral("1.00 MB/s - 01:02:03"));
    EXPECT_TRUE(Text(&w, "FilePercentLabel").startsWith(QStringLiteral("100% of ")));
    EXPECT_EQ(Child<TNewProgressBar>(&w, "GesamtBalken")->Position(), 99);
    // The runs' threads tell the time side by side: a reading that arrives
    // after a later one does not turn the clock back.
    w.Elapsed(3722000);
    // The new speed marks the next update. Without it nothing would tell whether the earlier time
    // was ignored or had not been shown yet.
    w.Speed(QStringLiteral("2.00 MB/s"));
    EXPECT_TRUE(WaitUntil([&] { return Text(&w, "SpeedLabel").startsWith(QLatin1String("2.00")); }));
    EXPECT_EQ(Text(&w, "SpeedLabel"), QStringLiteral("2.00 MB/s - 01:02:03"));

    // A path wider than the label: a leading "..." and the full path as hint.
    const QString deep = QStringLiteral("/home/me/") + QString(40, QLatin1Char('x')) + QLatin1Char('/') +
                         QString(40, QLatin1Char('y')) + QLatin1Char('/') + QString(40, QLatin1Char('z')) +
                         QStringLiteral("/file.txt");
    // UpdatePrompt writes the labels at once, so no wait is needed. The path has 140 characters,
    // far more than the label holds.
    w.UpdatePrompt(ssFile, QString(), deep, 10);
    auto* hint = Child<QLabel>(&w, "HinweisLabel");
    EXPECT_NE(hint->text(), deep);
    EXPECT_TRUE(hint->text().contains(QLatin1String("..."))) << hint->text().toStdString();
    EXPECT_EQ(hint->toolTip(), deep);
    w.UpdatePrompt(ssDir, QStringLiteral("is being scanned:"), QStringLiteral("/home"), 0);
    // A path that fits needs no tip, and the one of the long path must not stay behind.
    EXPECT_EQ(hint->toolTip(), QString());
    EXPECT_EQ(Text(&w, "FileLabel"), QStringLiteral("Directory "));
    EXPECT_EQ(Text(&w, "ActionLabel"), QStringLiteral("is being scanned:"));
}

// The taskbar tells how far a run is while the user works in another
// program (a window shown without taking the focus leaves the program
// inactive); back in this one, the window's own title returns.
TEST_F(ProgressWindowTest, TheTitleTellsTheShareAndDestinationOnlyWhileTheProgramIsInactive)
{
    Open();
    const QString own = w.windowTitle();
    w.TotalProgress(40);
    const QString away = QStringLiteral("40% => /media/backup/daily");
    // The state is asked at every poll, because the platform may or may not have made the program
    // active by then; the expected title changes with it.
    const auto title = [&] {
        return QGuiApplication::applicationState() == Qt::ApplicationActive ? own : away;
    };
    EXPECT_TRUE(WaitUntil([&] { return w.windowTitle() == title(); })) << w.windowTitle().toStdString();
    w.activateWindow();
    EXPECT_TRUE(WaitUntil([&] { return QGuiApplication::applicationState() == Qt::ApplicationActive; }));
    EXPECT_TRUE(WaitUntil([&] { return w.windowTitle() == own; })) << w.windowTitle().toStdString();
}

TEST_F(ProgressWindowTest, StatusLinesFollowTheFirstLine)
{
    Open();
    // Until the first line is written, everything goes there.
    w.WriteStatus(2, QStringLiteral("a"));
    // Replaces the "a" in the first line; from here on index 2 has a line of its own.
    w.WriteStatus(1, QStringLiteral("first"));
    w.WriteStatus(2, QStringLiteral("second"));
    // Brings the labels up to date at once instead of waiting for the timer.
    w.UpdateView();
    EXPECT_EQ(Text(&w, "StatusLabel1"), QStringLiteral("first"));
    EXPECT_EQ(Text(&w, "StatusLabel2"), QStringLiteral("second"));

    // After an end display the second line goes to the first again.
    w.ShowStatus(psOK, QStringLiteral("Backup completed"), QStringLiteral("done"), QString(), 0x503000, -1);
    // With its wait of -1 the display above returns without a click. Opening again forgets that
    // the first line was ever written, so index 2 starts there once more.
    Open();
    w.WriteStatus(2, QStringLiteral("again"));
    w.UpdateView();
    EXPECT_EQ(Text(&w, "StatusLabel1"), QStringLiteral("again"));

    // Swapped lines: index 2 is the first line.
    w.Terminate();
    // The last argument swaps the two lines.
    Open({poBackup}, 0, 0, true);
    w.WriteStatus(2, QStringLiteral("one"));
    w.WriteStatus(1, QStringLiteral("two"));
    w.UpdateView();
    EXPECT_EQ(Text(&w, "StatusLabel1"), QStringLiteral("one"));
    EXPECT_EQ(Text(&w, "StatusLabel2"), QStringLiteral("two"));
}

// A status line is read whole: the window widens for it rather than cut
// it at its edge ("(0 B of 2.77 I"), and a line longer than most of the
// screen keeps its start and its end, whole in its tip.
// An error row longer than the window wraps instead of running off its edge:
// the cause and the error code at its end are read without scrolling.
TEST_F(ProgressWindowTest, ALongErrorRowIsShownWholeWithItsCode)
{
    // No log file is opened; the service keeps the errors reported to it, and the window takes its
    // rows from there.
    TLogService log(TLogEnvironment{});
    w.ListFailuresOf(&log);
    // Narrow enough that the message below cannot stand on one line.
    w.resize(420, w.height());
    Open();
    const QString folder = QStringLiteral("/home/anna/backups/DrvRoot/home/anna/projects/") + QString(60, QLatin1Char('x'));
    // Reported after Open, so that it belongs to the run this window shows.
    log.WriteErrorToLog(QString(), QStringLiteral("Could not create directory: \"%1\"").arg(folder),
                        QStringLiteral("System error: Not a directory. (0x0000010B)"));
    QRect row;
    QSize room;
    int lineHeight = 0;
    QString text;
    // Runs inside ShowFinalStatus, while the list is on screen and laid out. The measures are
    // copied out because the window is closed before the checks are made. The click ends the
    // display, which has no countdown with a wait of 0.
    After(50, [&] {
        auto* list = Child<QListWidget>(&w, "ErrorList");
        // An empty list leaves the text empty, so the checks below fail instead of reading a row
        // that is not there.
        if (list->count() > 0) {
            row = list->visualItemRect(list->item(0));
            text = list->item(0)->text();
        }
        room = list->viewport()->size();
        lineHeight = list->fontMetrics().height();
        Button()->click();
    });
    w.ShowFinalStatus(psError, QStringLiteral("Backup completed with errors"), QStringLiteral("1 error during backup"),
                      QString(), 2, 10, 255, 0);
    EXPECT_TRUE(text.endsWith(QStringLiteral("(System error: Not a directory. (0x0000010B))"))) << text.toStdString();
    EXPECT_LE(row.right(), room.width()) << "the row runs past the list's edge";
    // A row taller than one line of text shows that the text was wrapped rather than cut.
    EXPECT_GT(row.height(), lineHeight) << "the long row is not wrapped";
    EXPECT_LE(row.bottom(), room.height()) << "the row's end is below the list";
}

TEST_F(ProgressWindowTest, StatusLinesAreShownWhole)
{
    // Far too narrow for either line, so the window has to grow for them.
    w.resize(300, w.height());
    Open();
    const QString first = QStringLiteral("140 von 148 Dateien kopiert (1,25 GiB von 2,77 GiB)");
    const QString second = QStringLiteral("12 Dateien gelöscht, 4 Verzeichnisse gelöscht (812,4 MiB)");
    w.WriteStatus(1, first);
    w.WriteStatus(2, second);
    w.UpdateView();
    // The new widths take effect with the layout events, so these are served before anything is
    // measured.
    QCoreApplication::processEvents();
    for (const char* name : {"StatusLabel1", "StatusLabel2"}) {
        auto* label = Child<QLabel>(&w, name);
        // A label at least as wide as its text cuts nothing off, and an empty tip says that the
        // text was not shortened either.
        EXPECT_GE(label->width(), label->fontMetrics().horizontalAdvance(label->text())) << name;
        EXPECT_TRUE(label->toolTip().isEmpty()) << name;
    }
    EXPECT_EQ(Text(&w, "StatusLabel1"), first);
    EXPECT_EQ(Text(&w, "StatusLabel2"), second);

    // Two thousand characters are wider than the screen lets the window grow, so this line has to
    // be shortened in its middle.
    const QString endless = QStringLiteral("Start ") + QString(2000, QLatin1Char('x')) + QStringLiteral(" end");
    w.WriteStatus(1, endless);
    w.UpdateView();
    QCoreApplication::processEvents();
    auto* label = Child<QLabel>(&w, "StatusLabel1");
    EXPECT_TRUE(label->text().startsWith(QStringLiteral("Start "))) << label->text().toStdString();
    EXPECT_TRUE(label->text().endsWith(QStringLiteral(" end"))) << label->text().toStdString();
    EXPECT_LT(label->text().size(), endless.size());
    EXPECT_EQ(label->toolTip(), endless);
    EXPECT_GE(label->width(), label->fontMetrics().horizontalAdvance(label->text()));
    EXPECT_LE(w.frameGeometry().width(), w.screen()->availableGeometry().width());
}

TEST_F(ProgressWindowTest, PauseReachesTheControlObject)
{
    Open();
    // One click has to reach both sides: the control object the run looks at and the window's own
    // flag.
    PauseBtn()->click();
    EXPECT_TRUE(control.Paused());
    EXPECT_TRUE(w.Paused);
    EXPECT_FALSE(Button()->isEnabled()) << "no cancel while paused";
    EXPECT_EQ(PauseBtn()->toolTip(), QStringLiteral("Continue"));
    // The button shows a picture alone: a screen reader is told by its
    // name what a click does now.
    EXPECT_EQ(AccessibleName(PauseBtn()), QStringLiteral("Continue"));
    PauseBtn()->click();
    EXPECT_FALSE(control.Paused());
    EXPECT_TRUE(Button()->isEnabled());
    EXPECT_EQ(PauseBtn()->toolTip(), QStringLiteral("Pause"));
    EXPECT_EQ(AccessibleName(PauseBtn()), QStringLiteral("Pause"));

    // While a dialog of the window is open its buttons do nothing.
    w.SetLockStatus(1);
    // Neither click may have an effect: no pause on the control object and no question from the
    // Cancel button.
    PauseBtn()->click();
    Button()->click();
    EXPECT_FALSE(control.Paused());
    EXPECT_FALSE(ShownWindow(QStringLiteral("MessageForm")));
    // Lifted again, as the minimise button would otherwise be dead too.
    w.SetLockStatus(0);

    // Minimise asks the owner to get out of the way.
    Child<QToolButton>(&w, "MinimizeBtn")->click();
    EXPECT_TRUE(w.Minimized);
}

TEST_F(ProgressWindowTest, CancelAsksWhileTheRunHoldsStill)
{
    Open();
    bool pausedWhileAsked = false;
    WhenShown(QStringLiteral("MessageForm"), [&](QWidget* q) {
        // Read while the question is open, as the answer No lets the run go on.
        pausedWhileAsked = control.Paused();
        Child<QPushButton>(q, "No")->click();
    });
    // Closing the window while a run lasts is pressing Cancel.
    w.close();
    // Both conditions are needed: before the question appears there is no box either, and that
    // alone would end the wait too early.
    EXPECT_TRUE(WaitUntil([&] { return !ShownWindow(QStringLiteral("MessageForm")) && pausedWhileAsked; }));
    // Lets the code behind the question finish, which lifts the pause after the box has closed.
    QCoreApplication::processEvents();
    EXPECT_TRUE(pausedWhileAsked);
    EXPECT_FALSE(control.Paused()) << "No lets the run go on";
    EXPECT_FALSE(control.Stopped());

    bool answered = false;
    WhenShown(QStringLiteral("MessageForm"), [&](QWidget* q) {
        Child<QPushButton>(q, "Yes")->click();
        answered = true;
    });
    Button()->click();
    EXPECT_TRUE(WaitUntil([&] { return answered; }));
    QCoreApplication::processEvents();
    // Yes stops the run through the control object, whose status tells a cancel of this run from a
    // cancel of all.
    EXPECT_TRUE(control.Stopped());
    EXPECT_EQ(control.CancelStatus(), bsCanceled);
    EXPECT_TRUE(w.Stopped);
}

TEST_F(ProgressWindowTest, TheRunsEndWaitsForAnOpenCancelQuestion)
{
    Open();
    QStringList order;
    // Guards order, which is written from the run's thread and from the window's.
    std::mutex m;
    QString buttonWhenAnswered;
    WhenShown(QStringLiteral("MessageForm"), [&](QWidget* q) {
        // The answer is held back for 300 ms, so that the run's end arrives while the question is
        // still open.
        After(300, [&, q] {
            {
                std::lock_guard lock(m);
                order << QStringLiteral("answered");
            }
            // Read before the click: the end display would have changed it to Done, so Cancel
            // shows that this display has not begun.
            buttonWhenAnswered = Button()->text();
            Child<QPushButton>(q, "No")->click();
        });
    });
    Button()->click();
    // -1 stands for a call that has not returned yet; the real closing code replaces it.
    std::atomic<int> code{-1};
    // The run reaches its end while the user is still being asked.
    std::thread run([&] {
        code = w.ShowFinalStatus(psOK, QStringLiteral("Backup completed"), QStringLiteral("done"), QString(), 2, 10,
                                 0x503000, 1);
        std::lock_guard lock(m);
        order << QStringLiteral("end");
    });
    // The window's thread has to serve events here: the question and the end display both live on
    // it, and joining straight away would leave the two threads waiting for each other.
    EXPECT_TRUE(WaitUntil([&] { return code.load() != -1; }));
    // The code is stored before "end" is added to order, so only the join makes sure that the list
    // is complete.
    run.join();
    EXPECT_EQ(code.load(), mrActionNone);
    EXPECT_EQ(order, QStringList({QStringLiteral("answered"), QStringLiteral("end")}));
    EXPECT_EQ(buttonWhenAnswered, QStringLiteral("Cancel")) << "the end display waited for the answer";
    EXPECT_FALSE(control.Paused());
}

TEST_F(ProgressWindowTest, AnAutomaticTaskOffersToCancelAll)
{
    const struct {
        const char* button;
        bool stopped;
        TBuStatus status;
    } cases[] = {
        {"Option0", true, bsCanceled},
        {"Option1", true, bsCancelAll},
        {"Cancel", false, bsOK},
    };
    for (const auto& c : cases) {
        // Clears the stop of the round before, which would otherwise count as this round's answer.
        control.Reset();
        // poAutoTask is what brings up the form with three choices instead of the plain question.
        Open({poBackup, poPause, poAutoTask});
        bool answered = false;
        QString texts;
        WhenShown(QStringLiteral("OptionForm"), [&](QWidget* q) {
            // The captions are read first, since the click may close the form.
            texts = Child<QPushButton>(q, "Option0")->text() + QLatin1Char('|') +
                    Child<QPushButton>(q, "Option1")->text() + QLatin1Char('|') +
                    Child<QPushButton>(q, "Cancel")->text();
            Child<QPushButton>(q, c.button)->click();
            answered = true;
        });
        Button()->click();
        EXPECT_TRUE(WaitUntil([&] { return answered; }));
        QCoreApplication::processEvents();
        EXPECT_EQ(texts, QStringLiteral("Only current|Cancel all|Continue"));
        EXPECT_EQ(control.Stopped(), c.stopped) << c.button;
        EXPECT_EQ(control.CancelStatus(), c.status) << c.button;
        // The pause held during the question has to end with every answer, a cancel included.
        EXPECT_FALSE(control.Paused()) << c.button;
        w.Terminate();
    }
}

TEST_F(ProgressWindowTest, CancelWhileWaitingForAProgramStopsTheWait)
{
    Open();
    // In this state the button asks nothing: it ends only the wait, and the run itself goes on.
    w.LockStatus(2);
    Button()->click();
    EXPECT_TRUE(control.StopWaitRequested());
    EXPECT_FALSE(control.Stopped());
    EXPECT_FALSE(ShownWindow(QStringLiteral("MessageForm")));
}

TEST_F(ProgressWindowTest, EndDisplayClosesItselfAfterItsCountdown)
{
    Open();
    // 40 is a total that a successful end has to raise to 100 and a cancelled one has to leave
    // alone.
    w.TotalProgress(40);
    QString caption;
    int total = -1;
    QString totalLabel;
    // After 50 ms the one-second countdown is still running, so the end display can be read before
    // it closes itself.
    After(50, [&] {
        caption = Button()->text();
        total = Child<TNewProgressBar>(&w, "GesamtBalken")->Position();
        totalLabel = Text(&w, "TotalLabel");
    });
    const int code = w.ShowStatus(psOK, QStringLiteral("Backup completed"), QStringLiteral("3 of 3 files copied"),
                                  QStringLiteral(" "), 0x503000, 1);
    EXPECT_EQ(code, mrActionNone);
    EXPECT_EQ(caption, QStringLiteral("Done (1 s)"));
    EXPECT_EQ(total, 100);
    EXPECT_EQ(totalLabel, QStringLiteral("Status:"));
    EXPECT_FALSE(w.isVisible());

    // A preselected action is the closing code when the countdown ends.
    Open({poBackup, poAction}, 2);
    // Nobody clicks here; the code comes from the action 2 given on opening once the countdown is
    // over.
    EXPECT_EQ(w.ShowStatus(psOK, QStringLiteral("Backup completed"), QString(), QString(), 0x503000, 1), mrLogOff);

    // A cancelled run keeps its total and closes with 7.
    Open();
    w.TotalProgress(40);
    After(50, [&] { total = Child<TNewProgressBar>(&w, "GesamtBalken")->Position(); });
    EXPECT_EQ(w.ShowStatus(psCancel, QStringLiteral("Backup completed"), QStringLiteral("Canceled by user"),
                           QStringLiteral(" "), 255, 1),
              mrCanceled);
    EXPECT_EQ(total, 40);

    // A failed run somebody started in a window stays without a countdown
    // until it is closed.
    Open();
    // Set before the end display, which then ignores the wait of 1 for a failed run. The click
    // below is needed, as nothing else would close the window.
    w.KeepFailed = true;
    After(50, [&] {
        caption = Button()->text();
        Button()->click();
    });
    EXPECT_EQ(w.ShowStatus(psError, QStringLiteral("Backup failed"), QStringLiteral("Source directory not found"),
                           QStringLiteral(" "), 255, 1),
              mrActionNone);
    EXPECT_EQ(caption, QStringLiteral("Done")) << "it counts down";
}

TEST_F(ProgressWindowTest, TheClosingDisplayListsTheRunsErrorsWithTheirCauses)
{
    TLogService log(TLogEnvironment{});
    // Written before the window knows the log and before the run opens, so it must not turn up in
    // the rows.
    log.WriteErrorToLog(QStringLiteral("Error"), QStringLiteral("an earlier run's file"), QStringLiteral("gone"));
    w.ListFailuresOf(&log);
    Open();
    log.WriteErrorToLog(QStringLiteral("Could not write to FTP"), QStringLiteral("letters/notes.txt"),
                        QStringLiteral("550 Is a directory"));
    QStringList rows;
    bool shown = false;
    After(50, [&] {
        auto* list = Child<QListWidget>(&w, "ErrorList");
        // The list and its heading have to appear together; both are read while the display is
        // open.
        shown = list->isVisible() && Child(&w, "laErrors")->isVisible();
        for (int i = 0; i < list->count(); ++i) rows << list->item(i)->text();
        Button()->click();
    });
    EXPECT_EQ(w.ShowFinalStatus(psError, QStringLiteral("Backup completed with errors"),
                                QStringLiteral("1 error during backup"), QString(), 2, 10, 255, 0),
              mrActionNone);
    EXPECT_TRUE(shown);
    // The row holds the error's text and its cause in parentheses; the first argument of
    // WriteErrorToLog does not appear in it.
    EXPECT_EQ(rows, QStringList{QStringLiteral("letters/notes.txt (550 Is a directory)")});

    // The next run that goes well lists nothing; neither does its window
    // while it runs.
    Open();
    // isVisibleTo asks whether the list would show along with the window, which tells more than
    // the window's own state at this moment.
    EXPECT_FALSE(Child(&w, "ErrorList")->isVisibleTo(&w));
    After(50, [&] {
        shown = Child(&w, "ErrorList")->isVisible();
        Button()->click();
    });
    w.ShowFinalStatus(psOK, QStringLiteral("Backup completed"), QString(), QString(), 2, 10, 0x503000, 0);
    EXPECT_FALSE(shown);

    // Without a log the display has nothing to list.
    log.WriteErrorToLog(QStringLiteral("Error"), QStringLiteral("a.txt"), QStringLiteral("gone"));
    // The log still holds a fresh error; taking the log away is what keeps the list hidden, even
    // for a failed run.
    w.ListFailuresOf(nullptr);
    Open();
    After(50, [&] {
        shown = Child(&w, "ErrorList")->isVisible();
        Button()->click();
    });
    w.ShowFinalStatus(psError, QStringLiteral("Backup failed"), QString(), QString(), 0, 0, 255, 0);
    EXPECT_FALSE(shown);
}

TEST_F(ProgressWindowTest, AnActionPickedDuringTheRunHappensAfterTheWait)
{
    Open({poBackup, poAction}, 0);
    Child<QRadioButton>(&w, "rgAction3")->click();
    // Wait 0 would wait for the user; the picked action counts down instead.
    EXPECT_EQ(w.ShowStatus(psOK, QStringLiteral("Backup completed"), QString(), QString(), 0x503000, 0), mrStandby);
}

TEST_F(ProgressWindowTest, RepeatAndLogChoices)
{
    Open();
    bool repeatShown = false;
    After(50, [&] {
        auto* repeat = Child<QCheckBox>(&w, "cbRepeat");
        repeatShown = repeat->isVisible() && Child(&w, "ViewLog")->isVisible();
        // Ticking the box alone closes nothing; the Done button turns it into the closing code.
        repeat->setChecked(true);
        Button()->click();
    });
    EXPECT_EQ(w.ShowStatus(psWarning, QStringLiteral("Backup completed"), QStringLiteral("1 warning"), QString(),
                           255, 0),
              mrRepeat);
    EXPECT_TRUE(repeatShown);

    Open();
    After(50, [&] {
        repeatShown = Child(&w, "cbRepeat")->isVisible();
        // The log button closes the display by itself, without Done.
        Child<QPushButton>(&w, "ViewLog")->click();
    });
    // The flag is added to the normal code, so a caller has to separate the two before it acts on
    // the action.
    EXPECT_EQ(w.ShowStatus(psOK, QStringLiteral("Backup completed"), QString(), QString(), 0x503000, 0),
              mrShowLogFlag + mrActionNone);
    EXPECT_FALSE(repeatShown) << "a run without problems is not offered again";

    // A quiet run shows nothing and returns at once; so does a failed one
    // with a wait of -1.
    Open({poBackup}, 0, -1);
    // No click is scheduled here either: a wait of -1 has to return at once although the run
    // failed.
    EXPECT_EQ(w.ShowStatus(psError, QStringLiteral("Backup completed"), QString(), QString(), 255, -1), mrActionNone);
    EXPECT_FALSE(w.isVisible());
    // With -2 a failed run waits for the user.
    Open({poBackup}, 0, -2);
    bool shown = false;
    After(50, [&] {
        // The window was opened hidden, so the failed end has to bring it up before anybody can
        // close it.
        shown = w.isVisible();
        Button()->click();
    });
    EXPECT_EQ(w.ShowStatus(psError, QStringLiteral("Backup completed"), QString(), QString(), 255, -2), mrActionNone);
    EXPECT_TRUE(shown);
}

TEST_F(ProgressWindowTest, PositionAndWidthAreKeptInTheSettingsFile)
{
    QTemporaryDir dir;
    const QString ini = dir.filePath(QStringLiteral("corvasta.ini"));
    // The file does not exist yet: the window keeps its default place and has the name to save
    // under.
    w.LoadFromIni(ini);
    w.resize(600, w.height());
    Open();
    w.move(60, 70);
    QCoreApplication::processEvents();
    // The place is read back instead of taking 60, 70 for granted, since the platform may have put
    // the window elsewhere.
    const QPoint at = w.pos();
    w.ShowStatus(psOK, QStringLiteral("Backup completed"), QString(), QString(), 0x503000, 1);

    TZeigFortschritt other;
    // The first window still exists at this point, so its values must have been written by the end
    // of its display, not by its destructor.
    other.LoadFromIni(ini);
    // The width is in force as soon as the file is loaded; the position is checked after the
    // window has been shown.
    EXPECT_EQ(other.width(), 600);
    TRunControl c;
    other.ShowWindow(&c, QStringLiteral("t"), QStringLiteral("Destination:"), QString(), {poBackup}, 0, 0, false);
    EXPECT_EQ(other.pos(), at);
}

}  // namespace
