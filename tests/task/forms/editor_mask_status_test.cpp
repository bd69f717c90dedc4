// Subfolder masks applied by the task editor, on reading a task and by the
// masks' Apply button, are shown in the program's status window while they
// work; what the window showed is noted each time the work reports.
#include "task/forms/backup_form.h"

#include "foundation/forms/gui_helpers.h"
#include "foundation/program_identity.h"
#include "run/forms/status_window_view.h"
#include "support/task_file_env.h"
#include "task/status_view.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QListWidget>
#include <QTest>
#include <QPushButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace corvasta::testing {
namespace {

struct TSeen {
    QString Title;
    QString Status;
};

// The visible status window's title and status line, or nothing.
TSeen ShownStatusWindow()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == QLatin1String("StatusWindow") && w->isVisible())
            return {w->windowTitle(), Child<QLabel>(w, "StatusLabel")->text()};
    return {};
}

// The program's status window, noting what is on the screen at its start
// and after each status.
class TNotedView : public IStatusView {
public:
    TNotedView(std::unique_ptr<IStatusView> shown, std::vector<TSeen>& seen) : shown_(std::move(shown)), seen_(seen)
    {
        seen_.push_back(ShownStatusWindow());
    }
    void SetStatus(const QString& status) override
    {
        shown_->SetStatus(status);
        seen_.push_back(ShownStatusWindow());
    }

private:
    std::unique_ptr<IStatusView> shown_;
    std::vector<TSeen>& seen_;
};

TEST(EditorMaskStatus, TheStatusWindowShowsWhileMasksAreApplied)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString src = QDir(dir.path()).canonicalPath() + QStringLiteral("/src");
    for (const char* d : {"sub1", "sub2", "other"}) ASSERT_TRUE(QDir().mkpath(src + QLatin1Char('/') + QLatin1String(d)));
    TTaskSettings t = NewTaskSettings();
    t.Destination = dir.filePath(QStringLiteral("dst"));
    TExtensionList source;
    source.VPath = source.SPath = src;
    source.DirMask = QStringList{QStringLiteral("sub*")};
    t.Sources.push_back(source);
    const QString file = dir.filePath(QStringLiteral("masked.buj"));
    ASSERT_TRUE(WriteTaskFile(file, t, nullptr, false, PlainTaskFileEnv()).Ok);

    std::vector<TSeen> seen;
    const TEditorStatusViewScope statuses([&seen](const QString& title, const QString& text) {
        return std::unique_ptr<IStatusView>(std::make_unique<TNotedView>(MakeStatusWindowView(title, text), seen));
    });
    TBackupForm form;
    TEditorServices services;
    services.FileEnv = PlainTaskFileEnv();
    services.FileEnv.ApplyFilters = TTaskFileEnv::Default().ApplyFilters;
    form.SetServices(services);
    ASSERT_TRUE(form.OpenTask(file));
    ASSERT_EQ(seen.size(), 2u) << "one window for the reading, one status for the source";
    EXPECT_EQ(seen[0].Title, ProgramVersionInfo.InternalName + QStringLiteral(" - Backup task: masked"));
    EXPECT_EQ(seen[0].Status, QStringLiteral("Applying directory filters"));
    // The line is shortened to the window's width from the front.
    EXPECT_TRUE(seen[1].Status.endsWith(QLatin1String("/src"))) << seen[1].Status.toStdString();
    EXPECT_EQ(ShownStatusWindow().Title, QString()) << "the window stays after the reading";

    // The source picked in the list, its masks applied again.
    auto* list = Child<QListWidget>(&form, "SelectedDirBox");
    list->setCurrentRow(-1);
    list->setCurrentRow(0);
    auto* apply = Child<QPushButton>(&form, "ApplyDirFilterBtn");
    ASSERT_TRUE(QTest::qWaitFor([apply] { return apply->isEnabled(); }, 10000));
    seen.clear();
    apply->click();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].Title, ProgramVersionInfo.InternalName + QStringLiteral(" - ") +
                                 Child<QLabel>(&form, "laTaskTitle")->text());
    EXPECT_EQ(seen[0].Status, QStringLiteral("Applying directory filters"));
    EXPECT_EQ(ShownStatusWindow().Title, QString());
    form.SetEditStatus(esSaved);
}

}  // namespace
}  // namespace corvasta::testing
