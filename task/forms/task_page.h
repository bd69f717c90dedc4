#pragma once
// One page of the task editor. The editor holds the task being edited; a
// page shows it in its controls, writes its controls back, and says when
// the user changed something, so the editor can mark the task as changed
// and let the other pages follow (a choice on one page enables or disables
// controls on another: the zip layout and the compression options, the FTP
// destination and the synchronisation).
//
// The editor calls, in this order: ShowTask when a task is opened or made
// new; after every Changed of any page, TakeTask of that page into its copy
// of the task and Follow of every page with that copy; at save or run,
// TakeTask of every page, then Check of every page (the first text stops
// the save and is shown; the page is brought to the front).
#include "task/task_settings.h"

#include <QString>
#include <QWidget>

namespace corvasta {

// What a page may need besides the task: where the task file is (empty for
// a task not saved yet), for paths relative to it and for the questions
// that name it.
struct TTaskEditContext {
    QString FileName;
    // The task was just read from its file: its selected source is counted
    // afresh and shown with its subfolder tree only when Scan is set (the
    // program setting to scan on opening the editor), and shown as the file
    // keeps it, without the tree, otherwise. Any other show of a task
    // shows the tree and counts nothing.
    bool Opened = false;
    bool Scan = false;
};

class TTaskPage : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;

    // The page's tab text, translated in the current language.
    virtual QString Title() const = 0;
    // Fills the controls from task; emits no Changed.
    virtual void ShowTask(const TTaskSettings& task, const TTaskEditContext& context) = 0;
    // Writes the values of this page's controls into task, and nothing else.
    virtual void TakeTask(TTaskSettings& task) const = 0;
    // Applies the enabling rules that depend on values of other pages.
    virtual void Follow(const TTaskSettings& task) { (void)task; }
    // The text of the first problem of this page's values that keeps the
    // task from being saved or run; empty when there is none.
    virtual QString Check(const TTaskSettings& task) const
    {
        (void)task;
        return {};
    }

signals:
    void Changed();
};

}  // namespace corvasta
