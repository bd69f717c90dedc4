// The editor waiting behind the status window, offscreen: a count the
// person asked for shows the folder and what was found, its Cancel (or
// Escape typed into the waiting editor) ends it with the counts of before;
// the editor's own counts after a small edit show nothing; the program
// minimised shows no window; applying directory filters and reading a task
// with filters show theirs without Cancel. Afterwards the editor takes
// input again with its source list focused.
#include "task/forms/backup_form.h"
#include "task/forms/sources_page.h"
#include "task/forms/sub_dir_panel.h"

#include "foundation/forms/gui_helpers.h"
#include "foundation/qstring_print.h"
#include "support/task_file_env.h"
#include "task/task_file.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace corvasta {
namespace {

class EditorStatusWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        for (const char* f : {"a/one.txt", "a/two.txt", "b/three.doc"}) WriteFile(Src() + QLatin1Char('/') + QLatin1String(f));
    }
    void TearDown() override
    {
        if (page) page->CancelCount();
    }

    QString Src() const { return dir.filePath(QStringLiteral("src")); }
    static void WriteFile(const QString& path)
    {
        QDir().mkpath(QFileInfo(path).path());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("x");
    }

    // A source far too large to be counted before the test looks: its
    // folders link to one shared tree many times over, and with links
    // allowed each of them is counted in full.
    void MakeLarge()
    {
        const QString shared = dir.filePath(QStringLiteral("shared"));
        for (int d = 0; d < 10; ++d)
            for (int f = 0; f < 200; ++f) WriteFile(shared + QStringLiteral("/d%1/f%2.dat").arg(d).arg(f));
        for (int l = 0; l < 3000; ++l) ASSERT_TRUE(QFile::link(shared, Src() + QStringLiteral("/l%1").arg(l)));
    }

    TTaskSettings Task() const
    {
        TTaskSettings t = NewTaskSettings();
        t.AllowJunctions = true;
        t.MaskExprs = {QStringLiteral("a*")};
        TExtensionList s;
        s.VPath = s.SPath = Src();
        s.IsAvailable = true;
        t.Sources.push_back(s);
        return t;
    }

    // The page shows the task, counted to its end.
    void Open()
    {
        page = std::make_unique<TSourcesPage>();
        page->SetTaskCaption([] { return QStringLiteral("Backup task: home"); });
        page->ShowTask(Task(), {});
        ASSERT_TRUE(ShowActive(page.get()));
        page->CountSelected();
        WaitForCount();
    }
    void WaitForCount() { ASSERT_TRUE(QTest::qWaitFor([this] { return !page->Counting(); }, 30000)); }
    int32_t Counted() const
    {
        TTaskSettings t = NewTaskSettings();
        page->TakeTask(t);
        return t.Sources[0].ICount;
    }
    QString Line(QWidget* status, const char* name) const { return Child<QLabel>(status, name)->text(); }
    QWidget* List() const { return Child<QWidget>(page.get(), "SelectedDirBox"); }
    // The state of the editor once the window went.
    void ExpectEditorBack()
    {
        EXPECT_EQ(ShownWindow(QStringLiteral("StatusWindow")), nullptr);
        EXPECT_TRUE(page->isEnabled());
        // The window manager hands the activation back by an event of its own.
        EXPECT_TRUE(QTest::qWaitFor([this] { return QApplication::focusWidget() == List(); }, 10000))
            << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString() : "none");
    }

    QTemporaryDir dir;
    std::unique_ptr<TSourcesPage> page;
};

// The count waits behind the window with the folder and what was found;
// Cancel ends it at once, and so does Escape typed into the waiting editor,
// each time with the counts of before.
TEST_F(EditorStatusWindow, ACountShowsItsProgressAndCancelKeepsTheCountsOfBefore)
{
    ASSERT_NO_FATAL_FAILURE(Open());
    ASSERT_EQ(Counted(), 3);
    ASSERT_NO_FATAL_FAILURE(MakeLarge());

    for (const bool escape : {false, true}) {
        SCOPED_TRACE(escape ? "Escape" : "Cancel");
        page->setFocus();
        page->CountSelected();
        QWidget* status = ShownWindow(QStringLiteral("StatusWindow"));
        ASSERT_NE(status, nullptr);
        EXPECT_TRUE(status->windowTitle().endsWith(QStringLiteral(" - Scanning directories"))) << status->windowTitle().toStdString();
        EXPECT_FALSE(page->isEnabled()) << "the editor waits";
        EXPECT_TRUE(status->isEnabled());
        // The first folders may hold no file yet: the line says what was
        // found once something was.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                const QString found = Line(status, "ProgLabel");
                return found.startsWith(QStringLiteral("Found: ")) && found != QStringLiteral("Found: No files");
            },
            30000))
            << Line(status, "ProgLabel").toStdString();
        EXPECT_TRUE(Line(status, "StatusLabel").endsWith(QLatin1Char('/'))) << Line(status, "StatusLabel").toStdString();

        if (escape) QTest::keyClick(page.get(), Qt::Key_Escape);
        else QTest::mouseClick(Child<QPushButton>(status, "btnCancel"), Qt::LeftButton);
        EXPECT_FALSE(page->Counting());
        EXPECT_EQ(Counted(), 3);
        ExpectEditorBack();
    }
}

// Tagging a subfolder or an edit on the Files tab counts again unseen,
// the editor usable meanwhile; a count to its end hands the editor back.
TEST_F(EditorStatusWindow, TheEditorsOwnCountsAfterAnEditShowNoWindow)
{
    ASSERT_NO_FATAL_FAILURE(Open());
    ExpectEditorBack();
    const std::function<void()> edits[] = {
        [this] { Child<TSubDirPanel>(page.get(), "SubDirPanel")->ToggleTag(Src() + QStringLiteral("/b/")); },
        [this] { page->CountSelected(ccFilesEdited); },
    };
    for (const auto& edit : edits) {
        edit();
        EXPECT_TRUE(page->Counting());
        EXPECT_EQ(ShownWindow(QStringLiteral("StatusWindow")), nullptr);
        EXPECT_TRUE(page->isEnabled());
        WaitForCount();
    }
    EXPECT_EQ(Counted(), 2) << "b tagged and so left out";
}

TEST_F(EditorStatusWindow, MinimisedTheEditorWaitsWithoutTheWindow)
{
    ASSERT_NO_FATAL_FAILURE(Open());
    ASSERT_NO_FATAL_FAILURE(MakeLarge());
    page->showMinimized();
    ASSERT_TRUE(page->isMinimized());
    page->CountSelected();
    EXPECT_FALSE(page->isEnabled());
    EXPECT_EQ(ShownWindow(QStringLiteral("StatusWindow")), nullptr);
    page->CancelCount();
    EXPECT_TRUE(page->isEnabled());
}

// Applying and removing directory filters walk the source's folders
// behind the window, which has no Cancel.
TEST_F(EditorStatusWindow, DirectoryFiltersAreAppliedBehindTheWindow)
{
    ASSERT_NO_FATAL_FAILURE(Open());
    auto* panel = Child<TSubDirPanel>(page.get(), "SubDirPanel");
    for (const char* button : {"ApplyDirFilterBtn", "RemDirFilterBtn"}) {
        SCOPED_TRACE(button);
        QString title, text;
        bool cancel = true, waiting = false;
        const auto seen = QObject::connect(panel, &TSubDirPanel::ApplyingFilters, page.get(), [&](bool on) {
            QWidget* status = ShownWindow(QStringLiteral("StatusWindow"));
            if (!on || !status) return;
            title = status->windowTitle();
            text = Line(status, "StatusLabel");
            cancel = Child<QPushButton>(status, "btnCancel")->isVisible();
            waiting = !page->isEnabled();
        });
        Child<QPushButton>(page.get(), button)->click();
        QObject::disconnect(seen);
        EXPECT_TRUE(title.endsWith(QStringLiteral(" - Backup task: home"))) << title.toStdString();
        EXPECT_EQ(text, QStringLiteral("Applying directory filters"));
        EXPECT_FALSE(cancel);
        EXPECT_TRUE(waiting);
        WaitForCount();
        ExpectEditorBack();
    }
}

// A source of too many files to be counted after every edit is counted
// after its filters change all the same, behind the window: they decide
// which of its folders count.
TEST_F(EditorStatusWindow, ASourceOfManyFilesIsCountedAgainWhenItsFiltersChange)
{
    for (int f = 0; f <= 5000; ++f) WriteFile(Src() + QStringLiteral("/many/f%1.dat").arg(f));
    ASSERT_NO_FATAL_FAILURE(Open());
    ASSERT_EQ(Counted(), 5004);
    bool counted = false;
    QString title;
    const auto seen = QObject::connect(Child<TSubDirPanel>(page.get(), "SubDirPanel"), &TSubDirPanel::ApplyingFilters,
                                       page.get(), [&](bool on) {
                                           if (on) return;
                                           // The count starts as the filters' window goes.
                                           QTimer::singleShot(0, page.get(), [&] {
                                               counted = page->Counting();
                                               if (QWidget* status = ShownWindow(QStringLiteral("StatusWindow")))
                                                   title = status->windowTitle();
                                           });
                                       });
    Child<QPushButton>(page.get(), "ApplyDirFilterBtn")->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return counted || !title.isEmpty(); }, 10000));
    QObject::disconnect(seen);
    EXPECT_TRUE(title.endsWith(QStringLiteral(" - Scanning directories"))) << title.toStdString();
    WaitForCount();
    EXPECT_EQ(Counted(), 5002) << "a tagged by its filter and so left out";
    ExpectEditorBack();
}

// A task whose source has directory filters is read behind the window,
// the source's folder on it; the editor takes input again afterwards.
TEST_F(EditorStatusWindow, ReadingATaskWithFiltersShowsTheWindow)
{
    TEditorServices services;
    services.FileEnv = testing::PlainTaskFileEnv();
    TTaskSettings t = Task();
    t.Sources[0].DirMask = {QStringLiteral("a*")};
    t.Sources[0].Selected = true;
    const QString file = dir.filePath(QStringLiteral("home.buj"));
    ASSERT_TRUE(WriteTaskFile(file, t, nullptr, false, services.FileEnv).Ok);

    TBackupForm form;
    form.SetServices(services);
    ASSERT_TRUE(ShowActive(&form));
    QString title, text, info;
    bool waiting = false;
    // Called when the reader lets the window be drawn, before its walk.
    QTimer::singleShot(0, &form, [&] {
        QWidget* status = ShownWindow(QStringLiteral("StatusWindow"));
        if (!status) return;
        title = status->windowTitle();
        text = Line(status, "StatusLabel");
        info = Line(status, "ProgLabel");
        waiting = !form.isEnabled();
    });
    ASSERT_TRUE(form.OpenTask(file));
    EXPECT_TRUE(title.endsWith(QStringLiteral(" - Backup task: home"))) << title.toStdString();
    EXPECT_EQ(text, QStringLiteral("Applying directory filters"));
    EXPECT_EQ(info, Src());
    EXPECT_TRUE(waiting);
    auto* sources = form.findChild<TSourcesPage*>();
    ASSERT_TRUE(QTest::qWaitFor([sources] { return !sources->Counting(); }, 30000));
    EXPECT_TRUE(form.isEnabled());
    EXPECT_EQ(ShownWindow(QStringLiteral("StatusWindow")), nullptr);
    form.SetEditStatus(esSaved);
}

}  // namespace
}  // namespace corvasta
