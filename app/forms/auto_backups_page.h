#pragma once
// The page of the sixteen automatic-backup slots: which task each slot
// runs, its start mode, time, weekdays, catch-up, status window and
// priority; the list of the used slots with their next runs, which can be
// copied to the clipboard; a slot run now.
//
// The page edits the program's slots (MainWindowState()); the controls hold
// the slot shown until StoreAutoTask takes back what the person changed in
// them (before another slot is shown and in SaveSlots). SaveSlots writes what changed to the settings
// file, leaving what another instance wrote there meanwhile, and brings the
// autostart entry in line.
//
// Object names: AutoTaskBtn0 ... AutoTaskBtn15, lvSchedules, gbAutoStart,
// AutoTaskName, bbLoadAutoTask, bbRemTask, bbEditTask, cbAutoStart,
// laAutoTime, dtpAutoTime, ccWeekdays, cbRunIfMissed, AutoEndCbx,
// PriorityCB, LastAutoBuTime, LastBackupStatus, laAutoLog, bbShowLog,
// gbSchedInfo, laSchedInfo, bbAltSched, btbRunAuto, bbSchedList; the page
// itself is "AutoBackupsPage".
#include "app/auto_slots.h"
#include "app/program_settings.h"

#include <QWidget>

#include <functional>
#include <memory>

namespace Ui {
class AutoBackupsPage;
}

namespace corvasta {

class TAutoBackupsPage : public QWidget {
public:
    explicit TAutoBackupsPage(QWidget* parent = nullptr);
    ~TAutoBackupsPage() override;

    // The slot shown (0 to 15).
    int AutoTaskNr() const { return autoTaskNr_; }
    void ShowAutoTask(int index);
    // Another slot chosen (its button, a key of the main window): the slot
    // shown is stored first.
    void ChooseSlot(int index);
    // Takes the controls into the slot shown.
    void StoreAutoTask();
    void UpdateSchedules();
    // Shows a slot that runs a task file, the slot named by the file as the
    // backup tasks page names it.
    void ShowSlotOfTask(int index, const QString& taskFile);
    // Stores the slot shown and writes the slots' changes to the settings
    // file; false (with the reason in Problems of the store) when it cannot.
    bool SaveSlots();
    // Shows the slots' last runs as the records now hold them, after the
    // slots Taken had their state read from the settings file (runs of
    // other programs): those count as written, so that leaving the page
    // never writes them back over a later run's. The controls the user may
    // be changing stay as they are.
    void ShowLastRuns(const std::vector<int>& taken);
    // Off: SaveSlots leaves the autostart entry as it is (a start with
    // /disable).
    void SetFollowAutostart(bool follow) { followAutostart_ = follow; }

    // For the tests: the clock, the file chooser of "Select" and the
    // Yes/No questions.
    void SetClock(std::function<TDateTime()> now) { now_ = std::move(now); }
    void SetFileChooser(std::function<QString()> choose) { chooseFile_ = std::move(choose); }
    void SetConfirm(std::function<bool(const QString&)> confirm) { confirm_ = std::move(confirm); }
    // The cycle dialog ("Settings"): true when the cycle was changed.
    void SetCycleEditor(std::function<bool(TSchedule&)> edit) { editCycle_ = std::move(edit); }

    // What the page leaves to the window around it: "Edit" of the slot's
    // task (the task editor on its file) and a double click on the
    // schedule list (the slot's task shown on the backup tasks page). The
    // task file is passed. Without an editor around (the page in a window
    // of its own) "Edit" stays disabled.
    void SetEditTask(std::function<void(const QString& taskFile)> edit);
    void SetShowTask(std::function<void(const QString& taskFile)> show) { showTask_ = std::move(show); }

protected:
    void changeEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    TDateTime Now() const;
    std::vector<TAutoTask>& Slots();
    void SetAutoMode(int mode);
    void ShowModeFields(TAutoStart mode);
    TSlotEntry FieldsEntry() const;
    void ShowLastRun(const TAutoTask& t);
    void LoadAutoTask();
    void RemoveTask();
    void RunNow();
    void CopyList();
    void ShowLog();
    void EditCycle();
    void ListClicked();
    void ListDoubleClicked();
    void EditTask();
    bool Confirm(const QString& text);

    std::unique_ptr<Ui::AutoBackupsPage> ui;
    int autoTaskNr_ = 0;
    // What the fields showed of the slot when it was shown or last stored.
    TSlotEntry shownEntry_;
    bool showing_ = false;
    std::function<TDateTime()> now_;
    std::function<QString()> chooseFile_;
    std::function<bool(const QString&)> confirm_;
    std::function<bool(TSchedule&)> editCycle_;
    std::function<void(const QString&)> editTask_;
    std::function<void(const QString&)> showTask_;
    // The slots and settings as last read or written, to write only changes.
    std::vector<TAutoTask> savedSlots_;
    bool followAutostart_ = true;
};

}  // namespace corvasta
