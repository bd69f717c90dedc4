#pragma once
// The summary of the selected backup task beside the list of the backup
// tasks page: what ReadTaskSummary found in the task file, and the free
// space of a network destination once its query answers.
//
// Object names: laBackupName, meBackupDesc, imgMode, imgExec, imgMail,
// imgSec, imgSched, laDest, edBuDest, laInfo, laBuMethod, laBuSync, paTaskLog,
// laLastBuTime, lbTimeSched; the panel itself is "TaskSummaryPanel".
#include "foundation/file_change_watch.h"
#include "app/task_summary.h"

#include <QPoint>
#include <QWidget>

#include <memory>

#include <functional>

namespace Ui {
class TaskSummaryPanel;
}

namespace corvasta {

class TTaskSummaryPanel : public QWidget {
public:
    explicit TTaskSummaryPanel(QWidget* parent = nullptr);
    ~TTaskSummaryPanel() override;

    // Shows the summary of a list entry (empty: none); the running space
    // query of the previous task is dropped.
    const TTaskSummary& ShowTaskSummary(const QString& entry, const std::vector<TAutoTask>& autoTasks);
    const TTaskSummary& Summary() const { return summary_; }
    // The slot (0 to 15) of the line selected in the schedule list; -1
    // for none.
    int SelectedScheduleSlot() const;
    // What a double click on the note does (edit it); empty: nothing.
    void SetEditNote(std::function<void()> editNote) { editNote_ = std::move(editNote); }
    // What a click on the log line does (edit the task's log settings), and
    // where its dialog goes: below the line's left end.
    void SetEditLog(std::function<void()> editLog) { editLog_ = std::move(editLog); }
    QPoint LogLinkBottomLeft() const;
    // What a click on an option icon does: the editor on the page the icon
    // stands for.
    void SetOpenEditor(std::function<void(int page)> open) { openEditor_ = std::move(open); }
    // What is called when the shown task file was written (a run moved its
    // last backup on, the editor saved it), by this program or another;
    // empty: nothing.
    void SetFileChanged(std::function<void()> changed) { fileChanged_ = std::move(changed); }
    // The position of the scheduled task that starts a task file, -1 for
    // none: imgSched shows for a task that has one.
    void SetScheduledTaskOf(std::function<int(const QString& taskFile)> of) { scheduledTaskOf_ = std::move(of); }
    int ScheduledTask() const { return scheduled_; }
    // Replaces the query's way of measuring (tests).
    void SetSpaceMeasure(TFreeSpaceQuery::TMeasure measure);

protected:
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Fill();

    std::unique_ptr<Ui::TaskSummaryPanel> ui;
    TTaskSummary summary_;
    QString entry_;
    std::vector<TAutoTask> autoTasks_;
    std::unique_ptr<TFreeSpaceQuery> space_;
    std::function<void()> editNote_;
    std::function<void()> editLog_;
    std::function<void(int)> openEditor_;
    std::function<void()> fileChanged_;
    std::function<int(const QString&)> scheduledTaskOf_;
    int scheduled_ = -1;
    TFileChangeWatch watch_;
};

}  // namespace corvasta
