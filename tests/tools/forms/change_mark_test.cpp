// The restore, verify and clean-up windows ask before a task is dropped
// only when the person changed it or ran a restore or verify task made
// from a backup task: a window prefilled and closed, a start of a task
// file, or a dialog cancelled leave nothing to save; typing does. The
// question shows on the window it is about.
#include "foundation/forms/gui_helpers.h"
#include "foundation/forms/window_utils.h"
#include "task/task_file.h"
#include "tools/forms/cleanup_dialog.h"
#include "tools/forms/restore_dialog.h"
#include "tools/forms/tool_window_fixtures.h"
#include "tools/forms/verify_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <utility>

namespace corvasta::testing {
namespace {

class ChangeMarkTest : public ::testing::Test {
public:
    void SetUp() override
    {
        ASSERT_TRUE(dir_.isValid());
        WriteAged(dir_.filePath(QStringLiteral("bk/docs/a.txt")), "a");
        WriteAged(Zip(), "not read before a start");
    }
    QString Zip() const { return dir_.filePath(QStringLiteral("bk/QX-Zip.zip")); }
    // A backup task of the layout into bk, or into a folder that is gone.
    QString BackupTask(TDestMode layout, bool destThere = true)
    {
        TTaskSettings bu = NewTaskSettings();
        bu.Destination = dir_.filePath(destThere ? QStringLiteral("bk") : QStringLiteral("gone"));
        bu.DestMode = layout;
        bu.Compress = false;
        // A name made at each run: the archive is asked for.
        if (layout == dmOneZip) bu.ZipName = QStringLiteral("QX-Zip-%date%");
        TExtensionList s;
        s.VPath = s.SPath = dir_.filePath(QStringLiteral("docs"));
        s.Selected = true;
        bu.Sources.push_back(s);
        const QString buj = dir_.filePath(QStringLiteral("daily.buj"));
        EXPECT_TRUE(WriteTaskFile(buj, bu).Ok);
        return buj;
    }
    // Types text at the end of a folder box, as a person does.
    static void TypeInto(QWidget* window, const char* box, const QString& text)
    {
        QLineEdit* edit = Child<QComboBox>(window, box)->lineEdit();
        edit->setFocus();
        edit->end(false);
        QTest::keyClicks(edit, text);
    }
    QTemporaryDir dir_;
    TRecordedPrompts prompts_;
};

// Opened from a backup task and closed untouched: no question, whatever
// the layout asked for before the window showed.
TEST_F(ChangeMarkTest, APrefilledWindowClosesWithoutAQuestion)
{
    const struct {
        const char* name;
        const char* window;
        TDestMode layout;
        std::function<void(ChangeMarkTest&)> open;
    } cases[] = {
        {"verify, folder", "VerifyDialog", dmOneDir,
         [](ChangeMarkTest& t) {
             TVerifyDialog d;
             d.Prompts = t.prompts_.Make();
             d.NewTask(t.BackupTask(dmOneDir));
         }},
        {"verify, one archive", "VerifyDialog", dmOneZip,
         [](ChangeMarkTest& t) {
             TVerifyDialog d;
             t.prompts_.FileAnswer = t.Zip();
             d.Prompts = t.prompts_.Make();
             d.NewTask(t.BackupTask(dmOneZip));
             EXPECT_EQ(t.prompts_.FileAsked, 1);
         }},
        {"clean-up", "CleanUpDialog", dmOneDir,
         [](ChangeMarkTest& t) {
             TCleanUpDialog d;
             d.Prompts = t.prompts_.Make();
             d.NewTask(t.BackupTask(dmOneDir));
         }},
        {"restore, folder", "RestoreDialog", dmOneDir,
         [](ChangeMarkTest& t) {
             TRestoreDialog d;
             d.Prompts = t.prompts_.Make();
             d.RestoreDir(t.BackupTask(dmOneDir));
         }},
        {"restore, one archive", "RestoreDialog", dmOneZip,
         [](ChangeMarkTest& t) {
             TRestoreDialog d;
             d.Prompts = t.prompts_.Make();
             const QString zip = t.Zip();
             WhenShown(QStringLiteral("OpenZip"), [zip](QWidget* w) { AnswerFileChooser(w, zip); });
             d.RestoreDir(t.BackupTask(dmOneZip));
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        prompts_ = TRecordedPrompts();
        prompts_.SaveAnswer = sqCancel;  // a question would keep the window open
        bool saveEnabled = true;
        WhenShown(QLatin1String(c.window), [&saveEnabled](QWidget* w) {
            saveEnabled = Child<QPushButton>(w, "SaveBtn")->isEnabled();
            PressKey(FocusIn(w), Qt::Key_Escape);
        });
        c.open(*this);
        EXPECT_FALSE(saveEnabled);
        EXPECT_EQ(prompts_.Questions, QStringList());
    }
}

// A start of a restore or verify task prefilled from a backup task makes
// it a task to keep: closing afterwards asks whether to save what was run.
// Any other start, refused or run, and a mail dialog cancelled change
// nothing of the task: closing afterwards asks nothing.
TEST_F(ChangeMarkTest, AStartMarksOnlyAPrefilledRestoreOrVerifyTaskChanged)
{
    TVerifyTask v = NewVerifyTask();
    v.Source = dir_.filePath(QStringLiteral("gone"));
    const QString vfj = dir_.filePath(QStringLiteral("weekly.vfj"));
    ASSERT_TRUE(WriteVerifyTaskFile(vfj, v).Ok);
    // No place to restore from: the start is refused.
    const QString rsj = dir_.filePath(QStringLiteral("weekly.rsj"));
    ASSERT_TRUE(WriteRestoreTaskFile(rsj, NewRestoreTask()).Ok);
    const struct {
        const char* name;
        const char* window;
        const char* start;
        QString question;
        std::function<void(ChangeMarkTest&)> open;
    } cases[] = {
        // The archive chooser answered with an archive that is gone by the start.
        {"verify, prefilled", "VerifyDialog", "bbtStart", QStringLiteral("Save verify task?"),
         [](ChangeMarkTest& t) {
             TVerifyDialog d;
             t.prompts_.FileAnswer = t.dir_.filePath(QStringLiteral("bk/gone.zip"));
             d.Prompts = t.prompts_.Make();
             d.NewTask(t.BackupTask(dmOneZip));
         }},
        // The archive chooser cancelled: the start is refused for want of a source.
        {"restore, prefilled", "RestoreDialog", "bbtStart", QStringLiteral("Save restore task?"),
         [](ChangeMarkTest& t) {
             TRestoreDialog d;
             d.Prompts = t.prompts_.Make();
             WhenShown(QStringLiteral("OpenZip"), [](QWidget* w) { PressKey(FocusIn(w), Qt::Key_Escape); });
             d.RestoreDir(t.BackupTask(dmOneZip));
         }},
        {"clean-up, prefilled", "CleanUpDialog", "StartBtn", QString(),
         [](ChangeMarkTest& t) {
             TCleanUpDialog d;
             d.Prompts = t.prompts_.Make();
             d.NewTask(t.BackupTask(dmOneDir, false));
         }},
        {"verify, task file", "VerifyDialog", "bbtStart", QString(),
         [vfj](ChangeMarkTest& t) {
             TVerifyDialog d;
             d.Prompts = t.prompts_.Make();
             d.EditTask(vfj);
         }},
        {"restore, task file", "RestoreDialog", "bbtStart", QString(),
         [rsj](ChangeMarkTest& t) {
             TRestoreDialog d;
             d.Prompts = t.prompts_.Make();
             d.EditTask(rsj);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        prompts_ = TRecordedPrompts();
        prompts_.SaveAnswer = sqNo;
        QString told;
        bool saveEnabled = false;
        const char* start = c.start;
        WhenShown(QLatin1String(c.window), [&, start](QWidget* w) {
            // The restore window tells its refusal in a box of its own.
            if (QLatin1String(c.window) == QLatin1String("RestoreDialog")) TakeMessage(&told);
            Child<QPushButton>(w, start)->click();
            EXPECT_TRUE(WaitUntil([&] { return !prompts_.Errors.isEmpty() || !told.isEmpty(); }));
            Child<QCheckBox>(w, "cbMail")->click();  // the mail dialog refused
            QCoreApplication::processEvents();
            saveEnabled = Child<QPushButton>(w, "SaveBtn")->isEnabled();
            PressKey(FocusIn(w), Qt::Key_Escape);
        });
        c.open(*this);
        EXPECT_EQ(saveEnabled, !c.question.isEmpty());
        EXPECT_EQ(prompts_.Questions, c.question.isEmpty() ? QStringList() : QStringList{c.question});
    }
}

// A click on the option already chosen, in any group of a window showing
// a task file, leaves the task unchanged.
TEST_F(ChangeMarkTest, AClickOnTheOptionAlreadyChosenChangesNothing)
{
    TVerifyTask v = NewVerifyTask();
    v.Source = dir_.filePath(QStringLiteral("bk"));
    TCleanupTask c = NewCleanupTask();
    c.Directory = v.Source;
    TRestoreTask r = NewRestoreTask();
    r.Source = v.Source;
    r.Dest = dir_.filePath(QStringLiteral("out"));
    const QString vfj = dir_.filePath(QStringLiteral("t.vfj"));
    const QString cuj = dir_.filePath(QStringLiteral("t.cuj"));
    const QString rsj = dir_.filePath(QStringLiteral("t.rsj"));
    ASSERT_TRUE(WriteVerifyTaskFile(vfj, v).Ok);
    ASSERT_TRUE(WriteCleanupTaskFile(cuj, c).Ok);
    ASSERT_TRUE(WriteRestoreTaskFile(rsj, r).Ok);
    TVerifyDialog verify;
    TCleanUpDialog cleanup;
    TRestoreDialog restore;
    const std::pair<TToolDialog*, QString> windows[] = {{&verify, vfj}, {&cleanup, cuj}, {&restore, rsj}};
    for (const auto& [window, file] : windows) {
        SCOPED_TRACE(file.toStdString());
        window->Prompts = prompts_.Make();
        ASSERT_TRUE(window->ReadTaskFile(file));
        int clicked = 0;
        for (QRadioButton* option : window->findChildren<QRadioButton*>()) {
            if (!option->isChecked() || !option->isEnabled()) continue;
            option->click();
            ++clicked;
            EXPECT_EQ(window->EditStatus(), esSaved) << option->objectName().toStdString();
        }
        EXPECT_GE(clicked, 3);
    }
}

// A real edit still asks, naming the task kind or the file in use; "No"
// lets the window close.
TEST_F(ChangeMarkTest, ARealEditStillAsks)
{
    const QString vfj = dir_.filePath(QStringLiteral("weekly.vfj"));
    TVerifyTask v = NewVerifyTask();
    v.Source = dir_.filePath(QStringLiteral("bk"));
    ASSERT_TRUE(WriteVerifyTaskFile(vfj, v).Ok);
    const struct {
        const char* name;
        const char* window;
        const char* box;
        QString question;
        std::function<void(ChangeMarkTest&)> open;
    } cases[] = {
        {"verify, prefilled", "VerifyDialog", "cbSource", QStringLiteral("Save verify task?"),
         [](ChangeMarkTest& t) {
             TVerifyDialog d;
             d.Prompts = t.prompts_.Make();
             d.NewTask(t.BackupTask(dmOneDir));
         }},
        {"verify, task file", "VerifyDialog", "cbSource", QStringLiteral("Save changed task to \"weekly.vfj\"?"),
         [vfj](ChangeMarkTest& t) {
             TVerifyDialog d;
             d.Prompts = t.prompts_.Make();
             d.EditTask(vfj);
         }},
        {"clean-up, prefilled", "CleanUpDialog", "cbDir", QStringLiteral("Save cleanup task?"),
         [](ChangeMarkTest& t) {
             TCleanUpDialog d;
             d.Prompts = t.prompts_.Make();
             d.NewTask(t.BackupTask(dmOneDir));
         }},
        {"restore, prefilled", "RestoreDialog", "cbSource", QStringLiteral("Save restore task?"),
         [](ChangeMarkTest& t) {
             TRestoreDialog d;
             d.Prompts = t.prompts_.Make();
             d.RestoreDir(t.BackupTask(dmOneDir));
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        prompts_ = TRecordedPrompts();
        prompts_.SaveAnswer = sqNo;
        const char* box = c.box;
        bool saveEnabled = false;
        WhenShown(QLatin1String(c.window), [&saveEnabled, box](QWidget* w) {
            TypeInto(w, box, QStringLiteral("x"));
            saveEnabled = Child<QPushButton>(w, "SaveBtn")->isEnabled();
            PressKey(FocusIn(w), Qt::Key_Escape);
        });
        c.open(*this);
        EXPECT_TRUE(saveEnabled);
        EXPECT_EQ(prompts_.Questions, QStringList{c.question});
    }
}

// The question shows centred on the window whose task it is about, not on
// the main window.
TEST_F(ChangeMarkTest, TheQuestionIsCentredOnItsWindow)
{
    QWidget panel;
    panel.setGeometry(0, 0, 200, 150);
    panel.show();
    SetMainForm(&panel);
    TVerifyDialog d;
    d.Prompts = prompts_.Make();
    d.Prompts.SaveQuestion = DefaultToolPrompts().SaveQuestion;  // the program's own box
    d.show();
    d.move(120, 80);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&d));
    TypeInto(&d, "cbSource", QStringLiteral("x"));
    QPoint boxCentre;
    WhenShown(QStringLiteral("MessageForm"), [&boxCentre](QWidget* w) {
        boxCentre = w->frameGeometry().center();
        Child<QPushButton>(w, "No")->click();
    });
    d.close();
    SetMainForm(nullptr);
    const QPoint windowCentre = d.frameGeometry().center();
    EXPECT_LE((boxCentre - windowCentre).manhattanLength(), 4)
        << boxCentre.x() << "," << boxCentre.y() << " vs " << windowCentre.x() << "," << windowCentre.y();
    EXPECT_FALSE(d.isVisible());
}

}  // namespace
}  // namespace corvasta::testing
