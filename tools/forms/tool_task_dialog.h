#pragma once
// The part of the verify and clean-up windows that differs only in the
// task's type: the task file read into the controls and written from
// them, the window's section of the settings file (the user's own set-up
// and the histories of its two folder boxes), and the entry routines that
// edit or start a task file.
//
// Traits names the type and its functions:
//   using Task, using WindowState (with Task and two QStringList histories);
//   LogFlag: the program's log mode bit for the kind;
//   Histories: the two members of WindowState the boxes fill;
//   NewTask(), ReadFile(name, task), WriteFile(name, task),
//   ReadState(ini), WriteState(ini, state).
// Dialog is the window: it has Task(), ShowTask(task) and Start(), and
// names its two folder boxes in HistoryBoxes().
#include "foundation/log_names.h"
#include "foundation/program_vocabulary.h"
#include "tools/forms/tool_dialog.h"

#include <QApplication>
#include <QComboBox>

#include <array>

namespace corvasta {

template <class Dialog, class Traits>
class TToolTaskDialog : public TToolDialog {
public:
    using TTask = typename Traits::Task;
    using TToolDialog::TToolDialog;

    // The window on a task file, shown modally; the task file in use when
    // it closed (empty when none).
    static QString Edit(const QString& taskFile, QWidget* parent)
    {
        Dialog dialog(parent ? parent : QApplication::activeWindow());
        return dialog.EditTask(taskFile);
    }
    // Runs a task file as the window's start would, without showing the
    // window; brError when the file cannot be read (after telling).
    static TBuResult StartFile(const QString& taskFile, QWidget* parent)
    {
        Dialog dialog(parent ? parent : QApplication::activeWindow());
        if (!dialog.ReadTaskFile(taskFile)) return brError;
        return dialog.Start();
    }

protected:
    // The two folder boxes whose histories the settings file keeps.
    virtual std::array<QComboBox*, 2> HistoryBoxes() const = 0;

    // What the settings file keeps of the window, shown; the end of the
    // window's constructor.
    void ShowWindowState()
    {
        const typename Traits::WindowState state = Traits::ReadState(SettingsFile);
        const std::array<QComboBox*, 2> boxes = HistoryBoxes();
        for (size_t i = 0; i < boxes.size(); ++i) boxes[i]->addItems(state.*Traits::Histories[i]);
        TTask fresh = state.Task;
        fresh.ProtMode = GetLogModeFor(Traits::LogFlag);
        Self().ShowTask(fresh);
        SetEditStatus(esSaved);
        SetCaption();
    }

    TToolFileResult LoadFile(const QString& fileName) override
    {
        TTask t = Traits::NewTask();
        t.ProtMode = GetLogModeFor(Traits::LogFlag);
        const TToolFileResult read = Traits::ReadFile(fileName, t);
        if (!read.Ok) return read;
        if (!TaskLoaded()) interactive_ = Self().Task();
        Self().ShowTask(t);
        return read;
    }

    TToolFileResult SaveFile(const QString& fileName) override
    {
        const TTask t = Self().Task();
        const TToolFileResult written = Traits::WriteFile(fileName, t);
        if (written.Ok) task_ = t;
        return written;
    }

    TToolTaskParts TaskParts() const override { return PartsOf(Self().Task()); }

    QString SaveWindowState() override
    {
        typename Traits::WindowState state;
        state.Task = TaskLoaded() ? interactive_ : Self().Task();
        const std::array<QComboBox*, 2> boxes = HistoryBoxes();
        for (size_t i = 0; i < boxes.size(); ++i) state.*Traits::Histories[i] = BoxHistory(boxes[i]);
        return Traits::WriteState(SettingsFile, state);
    }

    // The task last shown or saved: what the controls change.
    TTask task_;
    // The user's own set-up while a task file is shown: what the program
    // settings keep when the window closes.
    TTask interactive_;

private:
    Dialog& Self() { return static_cast<Dialog&>(*this); }
    const Dialog& Self() const { return static_cast<const Dialog&>(*this); }
};

}  // namespace corvasta
