// The texts a person met said twice or only half, each as the program now
// says it, whole and once: a restore's closing display says its count once,
// a verify's failure row its cause once, the logon balloon has its subject,
// the overlap of source and destination names both folders, the log's run
// header gives the version as the windows do, and greyed controls say why.
// One row a text, made by the code (or window) that makes it.
#include "app/forms/main_form.h"
#include "app/forms/scheduler_page.h"
#include "app/forms/settings_dialog.h"
#include "app/logon_start.h"
#include "foundation/forms/gui_helpers.h"
#include "foundation/program_identity.h"
#include "run/forms/progress_window.h"
#include "run/log_service.h"
#include "scheduler/scheduled_tasks.h"
#include "scheduler/task_runner.h"
#include "task/backup_wizard.h"
#include "task/task_checks.h"
#include "tools/forms/restore_dialog.h"
#include "tools/forms/tool_window_fixtures.h"
#include "tools/local_restore.h"

#include <gtest/gtest.h>

#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <functional>

namespace corvasta::testing {
namespace {

class WholeTexts : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir_.isValid());
        savedInfo_ = ProgramVersionInfo;
    }
    void TearDown() override { ProgramVersionInfo = savedInfo_; }

    QString Path(const char* name) const { return dir_.filePath(QString::fromLatin1(name)); }

    static bool Put(const QString& path, const QByteArray& data)
    {
        QDir().mkpath(QFileInfo(path).path());
        QFile f(path);
        return f.open(QIODevice::WriteOnly) && f.write(data) == data.size();
    }

    // What the restore window's closing display says after a restore of
    // the backup folder into out, overwriting as told (with sync, files
    // out holds beyond the backup's go): its two lines.
    QString RestoreEnd(TRestOverwrite overwrite, bool sync) const
    {
        TRestoreTask t = NewRestoreTask();
        t.Source = Path("backup");
        t.Dest = Path("out");
        t.Overwrite = overwrite;
        t.SyncMode = sync;
        t.CreationTime = false;
        t.ProtMode = 1;
        t.TaskLogName = Path("restore.log");
        const QString file = Path("task.rsj");
        if (!WriteRestoreTaskFile(file, t).Ok) return QStringLiteral("(no task file)");
        TRestoreDialog window;
        if (!window.ReadTaskFile(file)) return QStringLiteral("(task file not read)");
        window.show();
        IfShown(QStringLiteral("ConfirmFiles"), [](QWidget* d) { Child<QPushButton>(d, "btYes")->click(); });
        TProgressWatch watch;
        window.Start();
        return watch.Line1 + QLatin1Char('|') + watch.Line2.trimmed();
    }

    // The control panel without a task service: the hint of a button greyed
    // for want of it, once the panel has had time to say it.
    static QString GreyedSchedulerHint(const char* button)
    {
        TMainWindowState state;
        TBuMainForm form(state);
        TSchedulerPageServices services;
        services.FindService = [](QString& reason) -> TTaskService* {
            reason = GetTaskSchedulerErrorText(SCHED_E_SERVICE_NOT_RUNNING);
            return nullptr;
        };
        form.SchedulerPage()->SetServices(services);
        form.show();
        if (!QTest::qWaitForWindowExposed(&form)) return QStringLiteral("(panel not shown)");
        auto* b = Child<QPushButton>(&form, button);
        // The hint the button keeps: the reason the page gives, once it came.
        static_cast<void>(QTest::qWaitFor([&] { return b->toolTip().startsWith(QLatin1String("Scheduled tasks")); }, 2000));
        return b->isEnabled() ? QStringLiteral("(not greyed)") : b->toolTip();
    }

    QTemporaryDir dir_;
    TFileVersionInfo savedInfo_;
};

TEST_F(WholeTexts, EachIsSaidWholeAndOnce)
{
    ASSERT_TRUE(Put(Path("backup/a.txt"), "alpha"));
    const QString source = Path("data");
    const QString destination = source + QStringLiteral("/backup");
    const QString overlap = QStringLiteral("Overlapping of source and destination directories is not allowed! "
                                           "Source: \"%1\", destination: \"%2\"");
    const QString unavailable = QStringLiteral(
        "Scheduled tasks are not available on this computer!\n"
        "The user's service manager (systemd --user) cannot be reached:\r\n"
        "No service manager of the user is running.");
    const struct {
        const char* What;
        std::function<QString()> Said;
        QString Whole;
    } rows[] = {
        {"the closing display of a restore of one file",
         [&] { return RestoreEnd(roAll, false); }, QStringLiteral("1 file restored|")},
        // The file restored above is there: a synchronising run goes on to
        // its copy pass with nothing to copy.
        {"the closing display of a restore that had nothing to restore",
         [&] { return RestoreEnd(roNone, true); }, QStringLiteral("No files restored|")},
        {"a verify's failure row for a file without its reference",
         [] {
             return FailureRows({QStringLiteral("   *** Warning - Verification failed: f.txt (N)"),
                                 QStringLiteral("      => Reference file not found: /src/f.txt")},
                                MaxFailureRows)
                 .join(QLatin1Char('\n'));
         },
         QStringLiteral("Warning - Verification failed: f.txt (Reference file not found: /src/f.txt)")},
        {"the logon start's first balloon", [] { return LogonNewsText(lnChecking); },
         QStringLiteral("Corvasta is checking for pending backups!")},
        {"a destination inside a source, checked before the task is saved",
         [&] {
             TTaskSettings t;
             t.Destination = destination;
             TExtensionList s;
             s.SPath = s.VPath = source;
             t.Sources.push_back(s);
             return CheckTaskDestination(t, TVolumeDriveQuery()).Message;
         },
         overlap.arg(source, destination)},
        {"a destination inside a source, chosen in the wizard",
         [&] {
             TWizardChoices c;
             c.TargetDir = destination;
             c.Dirs = {source};
             return CheckSourcesStep(c, TVolumeDriveQuery()).Error;
         },
         overlap.arg(source, destination)},
        {"the log's run header",
         [] {
             ProgramVersionInfo.Version = QStringLiteral("6.0.0.0");
             TLogService log(TLogEnvironment::FromProgramSettings());
             log.InitLog(QStringLiteral("Data backup"));
             return log.LogHeader.section(QStringLiteral(" ["), 0, 0);
         },
         ProgramNameText(false) + QStringLiteral(" (Version 6.0.0)")},
        {"the backup page's greyed Task Scheduler button", [] { return GreyedSchedulerHint("bbBuScheduler"); },
         unavailable},
        {"the tools page's greyed Task Scheduler button", [] { return GreyedSchedulerHint("bbRestSchedule"); },
         unavailable},
        {"the Shutdown page's greyed \"On shutdown\" group",
         [] {
             TPrefsDialog d;
             auto* group = Child<QGroupBox>(&d, "gbDownMode");
             auto* why = Child<QLabel>(&d, "laDownMode");
             if (group->isEnabled()) return QStringLiteral("(not greyed)");
             return why->isEnabled() && !why->isHidden() ? why->text() : QStringLiteral("(no reason shown)");
         },
         QStringLiteral("A shutdown or restart the user started goes on as started once the backups at logoff are "
                        "done: the program starts none of its own here")},
    };
    for (const auto& row : rows) EXPECT_EQ(row.Said().toStdString(), row.Whole.toStdString()) << row.What;
}

}  // namespace
}  // namespace corvasta::testing
