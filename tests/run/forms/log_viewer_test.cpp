// The logs in the text viewer: the jumps find the runs and errors of a log
// the log service wrote; the last log with its fallback; deleting it.
#include "run/forms/log_viewer.h"

#include "foundation/forms/show_text_dialog.h"
#include "foundation/program_identity.h"
#include "foundation/program_vocabulary.h"
#include "run/log_service.h"
#include "../../foundation/forms/gui_helpers.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QDir>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTest>

using namespace corvasta;

namespace {

// Runs ShowProt, ProtView and ProtDelClick, the calls that show and delete logs, against real
// files in a temporary folder. The fixture points the view context and the log service at the same
// logs folder, so what WriteTwoRuns writes is what the viewer opens. Boxes are answered by
// handlers that Answer registers before the call that opens them, because that call returns only
// once the box has been answered. The text viewer is one shared object that outlives the call
// showing it, so each test ends by freeing it.
class LogViewerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(tmp.isValid());
        root = tmp.path() + QLatin1Char('/');
        // Some tests write the default log with a plain QFile, which creates no folders, so logs
        // has to exist first.
        QDir().mkpath(root + QStringLiteral("logs"));
        QDir().mkpath(root + QStringLiteral("temp"));
        context.DefaultLogName = root + QStringLiteral("logs/corvasta.log");
        context.LogDir = root + QStringLiteral("logs/");
    }
    // The fixture's members are destroyed after TearDown, so the viewer lets go of its log before
    // the temporary folder is removed.
    void TearDown() override { FreeSharedTextViewer(); }

    // The log service's folders in the test's.
    TLogEnvironment LogEnvironment() const
    {
        TLogEnvironment env;
        env.LogDir = root + QStringLiteral("logs/");
        env.TempDir = root + QStringLiteral("temp/");
        env.DefaultLogName = context.DefaultLogName;
        // The exit status is fixed at 0 and reported events are dropped, so a test's result
        // depends on the log files alone.
        env.ExitStatus = [] { return 0; };
        env.ReportEvent = [](uint32_t) {};
        return env;
    }

    // Two runs appended to one log by the log service, one error each.
    QString WriteTwoRuns()
    {
        const TLogEnvironment env = LogEnvironment();
        for (int run = 0; run < 2; ++run) {
            TLogService log(env);
            // An EXPECT, since gtest's ASSERT macros cannot be used in a function that returns a
            // value. Both rounds open the same name; the second run has to land behind the first
            // for the jumps to have two sections to step through.
            EXPECT_EQ(log.OpenLogFile(0x82, QStringLiteral("daily.log"), false), ERROR_SUCCESS);
            log.InitLog(QStringLiteral("Backup"));
            log.BeginLog(46000 + run, QStringLiteral("run %1").arg(run + 1));
            log.WriteErrorToLog(QStringLiteral("B"), QStringLiteral("Cannot copy \"file%1.txt\"").arg(run + 1),
                                ERROR_ACCESS_DENIED);
            log.CloseLogFile(false);
        }
        return root + QStringLiteral("logs/daily.log");
    }

    // Returns at once; the click follows when the window of that name appears. Anything message
    // points to must still exist then.
    static void Answer(const QString& window, const char* button, QString* message = nullptr)
    {
        WhenShown(window, [button, message](QWidget* box) {
            // The text is read before the click, since the click may close the box and take its
            // label with it.
            if (message) *message = box->findChild<QLabel*>(QStringLiteral("Message"))->text();
            box->findChild<QAbstractButton*>(QString::fromLatin1(button))->click();
        });
    }

    // The log of two runs open in the shared viewer, which the test goes on
    // using: the log's name, the viewer and its text.
    void ShowTwoRuns(QString& log, TShowTextDialog*& viewer, QPlainTextEdit*& memo)
    {
        log = WriteTwoRuns();
        // Not modal, so ShowProt returns with the viewer still open; a modal one would hold the
        // test here.
        context.ShowModal = false;
        ASSERT_TRUE(ShowProt(log, true, context));
        viewer = SharedTextViewer();
        ASSERT_TRUE(viewer && viewer->isVisible());
        memo = viewer->findChild<QPlainTextEdit*>(QStringLiteral("Memo"));
        ASSERT_NE(memo, nullptr);
    }

    QTemporaryDir tmp;
    QString root;
    TLogViewContext context;
};

}  // namespace

TEST_F(LogViewerTest, TheJumpsStepThroughTheRunsAndErrorsTheLogServiceWrote)
{
    QString log;
    TShowTextDialog* v = nullptr;
    QPlainTextEdit* memo = nullptr;
    ASSERT_NO_FATAL_FAILURE(ShowTwoRuns(log, v, memo));
    // Reads the cursor anew at each call, so the same lambda follows every jump.
    const auto line = [memo] { return memo->textCursor().block().text(); };
    // From the first line the next error has to be the one of run 1, wherever the viewer put the
    // cursor on opening.
    QTest::keyClick(memo, Qt::Key_Home, Qt::ControlModifier);
    v->NextError();
    EXPECT_TRUE(line().contains(QStringLiteral("file1.txt"))) << line().toStdString();
    v->NextSection();
    EXPECT_TRUE(line().startsWith(LogSectionMarker())) << line().toStdString();
    v->NextError();
    EXPECT_TRUE(line().contains(QStringLiteral("file2.txt"))) << line().toStdString();
    // From the error of run 2 the first jump reaches the heading of run 2, the second the heading
    // of run 1, which is block 0.
    v->PrevSection();
    v->PrevSection();
    EXPECT_TRUE(line().startsWith(LogSectionMarker()));
    EXPECT_EQ(memo->textCursor().blockNumber(), 0);
    // Every tool with editing; Delete left out without.
    EXPECT_TRUE(v->findChild<QWidget*>(QStringLiteral("DeleteBtn"))->isVisible());
    // v and memo point into the freed viewer and must not be used below; the next ShowProt opens a
    // new one.
    FreeSharedTextViewer();
    ASSERT_TRUE(ShowProt(log, false, context));
    EXPECT_FALSE(SharedTextViewer()->findChild<QWidget*>(QStringLiteral("DeleteBtn"))->isVisible());
    EXPECT_TRUE(SharedTextViewer()->findChild<QWidget*>(QStringLiteral("PrintBtn"))->isVisible());
}

TEST_F(LogViewerTest, AMissingLastLogOffersTheDefaultAndSaysWhenThereIsNone)
{
    // Neither this file nor the default log exists yet, so choosing the default leads on to the
    // message box and ProtView returns false.
    context.LastLogFile = root + QStringLiteral("logs/gone.log");
    Answer(QStringLiteral("OptionForm"), "Option1");
    QString said;
    Answer(QStringLiteral("MessageForm"), "OK", &said);
    EXPECT_FALSE(ProtView(false, true, context));
    EXPECT_EQ(said, QStringLiteral("No log available!"));

    // The default log is there: "Default" shows it (modal; Escape closes).
    QFile f(context.DefaultLogName);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("default log\n");
    f.close();
    Answer(QStringLiteral("OptionForm"), "Option1");
    QString shown;
    WhenShown(QStringLiteral("ShowTextDialog"), [&shown](QWidget* v) {
        // The name is noted before Escape closes the viewer, which is what lets ProtView return.
        shown = static_cast<TShowTextDialog*>(v)->TextName();
        QTest::keyClick(v->findChild<QWidget*>(QStringLiteral("Memo")), Qt::Key_Escape);
    });
    EXPECT_TRUE(ProtView(false, true, context));
    EXPECT_EQ(shown, context.DefaultLogName);

    // Cancel ends it; nothing is shown.
    Answer(QStringLiteral("OptionForm"), "Cancel");
    EXPECT_FALSE(ProtView(false, true, context));
}

TEST_F(LogViewerTest, CheckModeShowsNothingWhileNoLogIsOpen)
{
    // The last log is a real file with two runs, so the refusal cannot come from a missing file;
    // it comes from the check mode with ActMode 0.
    context.LastLogFile = WriteTwoRuns();
    context.ActMode = 0;
    QString said;
    Answer(QStringLiteral("MessageForm"), "OK", &said);
    EXPECT_FALSE(ProtView(true, false, context));
    EXPECT_EQ(said, QStringLiteral("No log available!"));
}

TEST_F(LogViewerTest, DeletingTheDefaultLogLeavesNoLastLog)
{
    QFile f(context.DefaultLogName);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("x\n");
    f.close();
    // The last log is missing, so the question has to name the default log. Deleting that one
    // still empties LastLogFile, although it held another path.
    context.LastLogFile = root + QStringLiteral("logs/gone.log");
    QString asked;
    Answer(QStringLiteral("MessageForm"), "Yes", &asked);
    ProtDelClick(context);
    EXPECT_EQ(asked, QStringLiteral("Delete log file \"%1\"?").arg(context.DefaultLogName));
    EXPECT_FALSE(QFile::exists(context.DefaultLogName));
    EXPECT_TRUE(context.LastLogFile.isEmpty());

    QString said;
    Answer(QStringLiteral("MessageForm"), "OK", &said);
    // Both files are gone now, so the same click leads to a plain notice with OK instead of a
    // question.
    ProtDelClick(context);
    EXPECT_EQ(said, QStringLiteral("No log available!"));
}

// Deleting, from one task's window, the log every task without a log of its
// own writes to says so before anything goes; a task's own log is just named.
TEST_F(LogViewerTest, DeletingTheLogOfAllTasksSaysSo)
{
    // ProgramLogFile is a global; its value is put back at the end for the tests that follow.
    const QString savedProgramLog = ProgramLogFile;
    ProgramLogFile = root + QStringLiteral("logs/corvasta.log");
    const struct {
        const char* log;
        // Only the name differs: the first equals ProgramLogFile and gets the extra sentence, the
        // second does not.
        bool shared;
    } cases[] = {{"logs/corvasta.log", true}, {"logs/daily.log", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.log);
        context.DefaultLogName = root + QString::fromLatin1(c.log);
        // Without a last log the click turns to the default log, which each round sets anew.
        context.LastLogFile.clear();
        QFile f(context.DefaultLogName);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("x\n");
        f.close();
        QString asked;
        Answer(QStringLiteral("MessageForm"), "No", &asked);
        ProtDelClick(context);
        EXPECT_TRUE(asked.startsWith(QStringLiteral("Delete log file \"%1\"?").arg(context.DefaultLogName)))
            << asked.toStdString();
        EXPECT_EQ(asked.contains(QStringLiteral("all tasks without a log of their own")), c.shared) << asked.toStdString();
        EXPECT_TRUE(QFile::exists(context.DefaultLogName)) << "declined";
    }
    ProgramLogFile = savedProgramLog;
}

// An open log shows what a run adds to it while it is open: at its end when
// the end was in view, on the line being read otherwise.
TEST_F(LogViewerTest, AnOpenLogShowsWhatARunAddsToIt)
{
    QString log;
    TShowTextDialog* v = nullptr;
    QPlainTextEdit* memo = nullptr;
    ASSERT_NO_FATAL_FAILURE(ShowTwoRuns(log, v, memo));
    // Opens and closes a service of its own, as a separate run would, while the viewer keeps the
    // file open. The ASSERT leaves only the lambda, so callers wrap it in ASSERT_NO_FATAL_FAILURE.
    const auto appendRun = [this](const QString& heading) {
        TLogService service(LogEnvironment());
        ASSERT_EQ(service.OpenLogFile(0x82, QStringLiteral("daily.log"), false), ERROR_SUCCESS);
        service.InitLog(QStringLiteral("Backup"));
        service.BeginLog(46010, heading);
        service.CloseLogFile(false);
    };
    const auto shows = [memo](const QString& text) {
        // qWaitFor serves events while it waits, which the viewer needs to take in the new lines;
        // it gives up after 10 seconds.
        return QTest::qWaitFor([&] { return memo->toPlainText().contains(text); }, 10000);
    };

    ASSERT_NO_FATAL_FAILURE(appendRun(QStringLiteral("run 3")));
    ASSERT_TRUE(shows(QStringLiteral("run 3"))) << memo->toPlainText().toStdString();
    // Block numbers start at 0, so the last of 20 lines is block 19.
    EXPECT_EQ(memo->textCursor().blockNumber(), memo->document()->blockCount() - 1) << "the end stays in view";

    QTest::keyClick(memo, Qt::Key_Home, Qt::ControlModifier);
    v->NextError();
    const int reading = memo->textCursor().blockNumber();
    // A line below the top is needed: at block 0 a viewer that jumped back to the start would pass
    // as well.
    ASSERT_GT(reading, 0);
    ASSERT_NO_FATAL_FAILURE(appendRun(QStringLiteral("run 4")));
    ASSERT_TRUE(shows(QStringLiteral("run 4"))) << memo->toPlainText().toStdString();
    EXPECT_EQ(memo->textCursor().blockNumber(), reading) << "the line being read stays";
}
