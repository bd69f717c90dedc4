/*
 * Shows the automatic backup slots one at a time and edits them. The slots are the records in the
 * main window state, shared with the rest of the program, and autoTaskNr_ is the index of the one
 * in the fields. ShowAutoTask fills the fields from a slot and StoreAutoTask carries changes back,
 * so storing has to come before another slot is shown. UpdateSchedules rebuilds the list of used
 * slots. SaveSlots writes the slots to the settings, measured against savedSlots_, the slots as
 * they were last read or saved.
 */
#include "app/forms/auto_backups_page.h"

#include "ui_auto_backups_page.h"

#include "app/auto_slots.h"
#include "app/autostart_entry.h"
#include "app/task_summary.h"
#include "foundation/date_format.h"
#include "foundation/display_texts.h"
#include "foundation/forms/control_helpers.h"
#include "foundation/forms/message_dialogs.h"
#include "foundation/log_names.h"
#include "foundation/path_names.h"
#include "foundation/safe_format.h"
#include "foundation/unicode_ini_file.h"
#include "platform/known_folders.h"
#include "platform/translation.h"
#include "run/forms/log_viewer.h"
#include "run/log_service.h"
#include "task/forms/schedule_dialog.h"
#include "task/schedule_cycle.h"

#include <QApplication>
#include <QClipboard>
#include <QFileDialog>
#include <QFileInfo>
#include <QKeyEvent>
#include <QProcess>
#include <QSignalBlocker>
#include <QTimeEdit>

#include <cmath>

namespace corvasta {

namespace {

// The lists' rows in the order of the values they stand for.
constexpr TInteraction EndRows[] = {iaPrompt, iaDelay, iaQuiet, iaErrorPrompt, iaQuietError};
// Normal comes first and not in the middle, so row 0 is also the fallback for a priority that is
// not in the table.
constexpr TThreadPriority PriorityRows[] = {tpNormal, tpLowest, tpLower, tpHigher};

// A value missing from the table falls to row 1, which is iaDelay, the same value FieldsEntry
// takes when no valid row is chosen.
int EndRowOf(TInteraction x)
{
    for (int i = 0; i < int(std::size(EndRows)); ++i)
        if (EndRows[i] == x) return i;
    return 1;  // "Close automatically"
}

int PriorityRowOf(TThreadPriority p)
{
    for (int i = 0; i < int(std::size(PriorityRows)); ++i)
        if (PriorityRows[i] == p) return i;
    return 0;
}

// The fraction of a day becomes a minute from 0 to 1439: 0.75 gives 1080, which is 18:00. The last
// remainder is needed because of the rounding: 0.9999 of a day is 1439.86 minutes, rounds to 1440
// and must become 0, since QTime takes no hour 24.
int MinuteOf(TDateTime value)
{
    return static_cast<int>(std::lround((value - std::floor(value)) * 1440)) % 1440;
}

// The log level the slot's task writes with (0 without a task file).
int TaskLogMode(const QString& taskFile)
{
    if (taskFile.isEmpty() || !QFileInfo(taskFile).isFile()) return 0;
    try {
        const TUnicodeIniFile ini = TUnicodeIniFile::CreateForRead(taskFile);
        // The program's own log mode, cut to the bits in 0x47, is passed as the default for a task
        // that sets none.
        return ini.ReadInteger(QStringLiteral("Global"), QStringLiteral("LogFile"),
                               ProgramSettings.LogSettings.LogMode & 0x47);
    } catch (const Exception&) {
        // A task file that cannot be read counts as level 0, so the slot can still be shown.
        return 0;
    }
}

}  // namespace

TAutoBackupsPage::TAutoBackupsPage(QWidget* parent) : QWidget(parent), ui(std::make_unique<Ui::AutoBackupsPage>())
{
    ui->setupUi(this);
    for (int day = 1; day <= 7; ++day)
        ui->ccWeekdays->AddChecked(GetLongDayName(day) + QLatin1Char('|') + GetShortDayName(day), false);
    ui->lvSchedules->setColumnWidth(0, 30);
    // The slot's cycle in words, made from its record.
    MarkRuntimeTexts(ui->laSchedInfo, {QStringLiteral("text")});
    // The slot's ordinal and the group's name, each from the catalogue.
    MarkRuntimeTexts(ui->gbAutoStart, {QStringLiteral("title")});
    SelectSectionOnClick(ui->dtpAutoTime);

    // Taken before ShowAutoTask below, which may already change a slot: it sets the mode of a slot
    // without a name to asNone. Later saves are compared with this copy.
    savedSlots_ = Slots();

    const QList<QToolButton*> buttons = findChildren<QToolButton*>(QRegularExpression(QStringLiteral("^AutoTaskBtn")));
    for (QToolButton* b : buttons) {
        // "AutoTaskBtn" has 11 characters, so the rest of the name is the slot's index from 0:
        // "AutoTaskBtn3" belongs to the fourth slot. ShowAutoTask and UpdateSchedules find the
        // buttons by the same names.
        const int index = b->objectName().mid(11).toInt();
        // Its task's name and its number in words, both made at run time.
        MarkRuntimeTexts(b, {QStringLiteral("toolTip"), QStringLiteral("accessibleName")});
        // Toggled, not clicked: a screen reader's toggle is no click. The
        // slot shown is no choice: it is the current one already.
        connect(b, &QToolButton::toggled, this, [this, index](bool on) {
            // A button going off is ignored, or the one being left would choose its own slot
            // again.
            if (on) ChooseSlot(index);
        });
    }
    // activated comes only from the person's choice, not from setCurrentIndex, so filling the
    // fields does not ask for a change of mode.
    connect(ui->cbAutoStart, &QComboBox::activated, this, [this](int mode) { SetAutoMode(mode); });
    connect(ui->bbLoadAutoTask, &QPushButton::clicked, this, [this] { LoadAutoTask(); });
    connect(ui->bbRemTask, &QPushButton::clicked, this, [this] { RemoveTask(); });
    connect(ui->btbRunAuto, &QPushButton::clicked, this, [this] { RunNow(); });
    connect(ui->bbSchedList, &QPushButton::clicked, this, [this] { CopyList(); });
    connect(ui->bbShowLog, &QPushButton::clicked, this, [this] { ShowLog(); });
    connect(ui->bbAltSched, &QPushButton::clicked, this, [this] { EditCycle(); });
    connect(ui->lvSchedules, &QTreeWidget::itemClicked, this, [this] { ListClicked(); });
    connect(ui->lvSchedules, &QTreeWidget::itemDoubleClicked, this, [this] { ListDoubleClicked(); });
    connect(ui->bbEditTask, &QPushButton::clicked, this, [this] { EditTask(); });
    ShowAutoTask(0);
    UpdateSchedules();
}

TAutoBackupsPage::~TAutoBackupsPage() = default;

// Returns the shared records themselves, not a copy, so a change through the reference is at once
// the program's state. The list is first filled up with empty slots, which lets the callers use
// each index below AutoTaskCount without a check of the size.
std::vector<TAutoTask>& TAutoBackupsPage::Slots()
{
    std::vector<TAutoTask>& s = MainWindowState().AutoTasks;
    while (s.size() < AutoTaskCount) s.push_back(TAutoTask::Create(QString()));
    return s;
}

// A clock set in now_ takes the place of the real time, for the list as well as for the defaults
// of a new mode.
TDateTime TAutoBackupsPage::Now() const
{
    return now_ ? now_() : corvasta::Now();
}

bool TAutoBackupsPage::Confirm(const QString& text)
{
    if (confirm_) return confirm_(text);
    return ConfirmDialog(text, mbNo);
}

void TAutoBackupsPage::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) {
        ui->retranslateUi(this);
        // The weekdays in the new language, still ticked as they were.
        {
            // Clearing and refilling the list would otherwise send signals for states nobody
            // chose.
            const QSignalBlocker quiet(ui->ccWeekdays);
            const uint32_t ticked = ui->ccWeekdays->Selected();
            ui->ccWeekdays->clear();
            for (int day = 1; day <= 7; ++day)
                ui->ccWeekdays->AddChecked(GetLongDayName(day) + QLatin1Char('|') + GetShortDayName(day), false);
            ui->ccWeekdays->SetSelected(ticked);
        }
        ShowAutoTask(autoTaskNr_);
        UpdateSchedules();
    }
    QWidget::changeEvent(event);
}

void TAutoBackupsPage::keyPressEvent(QKeyEvent* event)
{
    // Shown on its own (not inside the main window), the page closes on
    // Escape as the program's dialogs do.
    if (isWindow() && event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

// The mode decides which fields are seen, the slot's task file which of them can be used. The mode
// comes as an argument because SetAutoMode calls this before the slot holds the new one.
void TAutoBackupsPage::ShowModeFields(TAutoStart mode)
{
    ui->laAutoTime->setText(mode == asLogoff ? Tr("not before") : Tr("at"));
    ui->laAutoTime->setVisible(ModeShowsTime(mode));
    ui->dtpAutoTime->setVisible(ModeShowsTime(mode));
    ui->laWeekdays->setVisible(ModeShowsWeekdays(mode));
    ui->ccWeekdays->setVisible(ModeShowsWeekdays(mode));
    ui->cbRunIfMissed->setVisible(ModeShowsWeekdays(mode) && mode != asByRequest);
    const bool used = !Slots()[autoTaskNr_].TaskPath.isEmpty();
    for (QWidget* w : std::initializer_list<QWidget*>{ui->cbAutoStart, ui->dtpAutoTime, ui->ccWeekdays,
                                                      ui->cbRunIfMissed, ui->AutoEndCbx, ui->PriorityCB,
                                                      ui->bbRemTask, ui->btbRunAuto, ui->bbShowLog, ui->bbAltSched})
        w->setEnabled(used);
    // Needs a function set by SetEditTask as well as a named task, as EditTask does nothing
    // without either.
    ui->bbEditTask->setEnabled(editTask_ && !Slots()[autoTaskNr_].TaskName.isEmpty());
}

void TAutoBackupsPage::ShowAutoTask(int index)
{
    if (index < 0 || index >= AutoTaskCount) return;
    // Set before the button is checked below: setChecked emits toggled, and ChooseSlot returns
    // early only because the index is already the current one.
    autoTaskNr_ = index;
    showing_ = true;
    TAutoTask& t = Slots()[index];
    // The group names the slot it shows ("2nd Backup schedule").
    ui->gbAutoStart->setTitle(OrdinalText(index + 1) + Tr("Backup schedule"));
    if (auto* b = findChild<QToolButton*>(QStringLiteral("AutoTaskBtn") + QString::number(index))) b->setChecked(true);
    if (t.TaskName.isEmpty()) t.BuProcess = asNone;
    ui->AutoTaskName->setText(t.TaskName);
    ui->AutoTaskName->setToolTip(t.TaskPath);
    ShowLastRun(t);
    ui->laAutoLog->setText(t.TaskPath.isEmpty() ? QString() : Tr("Log: ") + ShowProtMode(TaskLogMode(t.TaskPath)));
    // The mode's number is used as the row, and FieldsEntry turns the row back into a mode, so the
    // box's rows must stay in the order of TAutoStart.
    ui->cbAutoStart->setCurrentIndex(t.BuProcess);
    ui->dtpAutoTime->setTime(QTime(MinuteOf(t.NextTime) / 60, MinuteOf(t.NextTime) % 60));
    ui->ccWeekdays->SetSelected(t.WeekDay);
    // The hint names the chosen days; a free slot has none to name.
    if (t.TaskPath.isEmpty()) ui->ccWeekdays->setToolTip(QString());
    ui->cbRunIfMissed->setChecked(t.RunIfMissed);
    ui->laSchedInfo->setText(GetScheduleText(t.SchedProps));
    ui->AutoEndCbx->setCurrentIndex(EndRowOf(t.AutoEnd));
    ui->PriorityCB->setCurrentIndex(PriorityRowOf(t.ThPr));
    ShowModeFields(t.BuProcess);
    // Read back from the fields and not taken from the slot, because the fields can hold less:
    // seconds are dropped, and an unlisted end value shows as row 1. Compared with the slot
    // itself, such a value would look like a change by the person.
    shownEntry_ = FieldsEntry();
    showing_ = false;
}

void TAutoBackupsPage::ShowLastRun(const TAutoTask& t)
{
    // Said as the backup page says it, from the same records.
    const TSlotRunLines lines = SlotRunLines(t);
    ui->LastAutoBuTime->setText(lines.LastBackup);
    ui->LastBackupStatus->setText(lines.Failure);
}

// The run states of the slots in taken are copied into savedSlots_ too, so that SaveSlots does not
// see them as changes made on this page. A slot that has been given another task since the last
// save is left out, as its saved record belongs to the former task. Indices out of range are
// skipped.
void TAutoBackupsPage::ShowLastRuns(const std::vector<int>& taken)
{
    std::vector<TAutoTask>& s = Slots();
    for (int i : taken)
        if (i >= 0 && i < static_cast<int>(savedSlots_.size()) && i < static_cast<int>(s.size()) &&
            savedSlots_[i].TaskPath == s[i].TaskPath)
            SetSlotState(savedSlots_[i], SlotStateOf(s[i]));
    ShowLastRun(s[autoTaskNr_]);
    UpdateSchedules();
}

TSlotEntry TAutoBackupsPage::FieldsEntry() const
{
    TSlotEntry e;
    // With no row chosen the index is -1, which becomes mode 0.
    e.Mode = static_cast<TAutoStart>(std::max(0, ui->cbAutoStart->currentIndex()));
    e.WeekDay = ui->ccWeekdays->Selected();
    e.RunIfMissed = ui->cbRunIfMissed->isChecked();
    // Minutes since midnight: 18:30 gives 1110.
    e.MinuteOfDay = ui->dtpAutoTime->time().hour() * 60 + ui->dtpAutoTime->time().minute();
    const int end = ui->AutoEndCbx->currentIndex();
    e.AutoEnd = end >= 0 && end < int(std::size(EndRows)) ? EndRows[end] : iaDelay;
    const int prio = ui->PriorityCB->currentIndex();
    e.ThPr = prio >= 0 && prio < int(std::size(PriorityRows)) ? PriorityRows[prio] : tpNormal;
    return e;
}

void TAutoBackupsPage::StoreAutoTask()
{
    TAutoTask& t = Slots()[autoTaskNr_];
    // A slot without a task file is free and takes nothing from the fields.
    if (t.TaskPath.isEmpty()) return;
    // Only what the person changed in the fields goes into the slot: a slot
    // set meanwhile elsewhere (the wizard, the editor's time schedule) while
    // the fields still show it as it was keeps what was set there.
    const TSlotEntry e = FieldsEntry();
    if (e == shownEntry_) return;
    StoreSlotEntry(t, e, Now());
    // Makes the stored values the new base, so a second call without further changes does nothing.
    shownEntry_ = e;
    UpdateAutoFlags(MainWindowState());
}

// Puts the new mode's defaults into the fields and lets StoreAutoTask carry them to the slot,
// together with the mode, which FieldsEntry reads from the box. Turning on a slot that was asNone
// asks nothing; a change or an end of a running schedule has to be confirmed.
void TAutoBackupsPage::SetAutoMode(int mode)
{
    if (showing_) return;
    TAutoTask& t = Slots()[autoTaskNr_];
    const auto newMode = static_cast<TAutoStart>(mode);
    if (newMode == t.BuProcess) return;
    if (t.BuProcess != asNone) {
        const QString text = newMode == asNone ? Tr("Do you really want to disable this automatic backup (%s)?")
                                               : Tr("Do you really want to change this automatic backup (%s)?");
        if (!Confirm(SafeFormat(text, t.TaskName))) {
            // The box already shows the declined mode; showing the slot again puts the old one
            // back.
            ShowAutoTask(autoTaskNr_);
            return;
        }
    }
    const TSlotModeDefaults d = SlotModeDefaults(newMode, Now());
    showing_ = true;
    if (d.ShowsTime) ui->dtpAutoTime->setTime(QTime(d.MinuteOfDay / 60, d.MinuteOfDay % 60));
    ui->ccWeekdays->SetSelected(d.WeekDay);
    ui->cbRunIfMissed->setChecked(d.RunIfMissed);
    ui->AutoEndCbx->setCurrentIndex(EndRowOf(d.AutoEnd));
    showing_ = false;
    ShowModeFields(newMode);
    StoreAutoTask();
    UpdateSchedules();
}

// Each used slot takes two top-level rows, its name on an even row and its schedule on the odd row
// below, an order ListClicked relies on. Clearing the list deletes its items, so no item pointer
// may be used after a call.
void TAutoBackupsPage::UpdateSchedules()
{
    QTreeWidget* lv = ui->lvSchedules;
    lv->clear();
    const std::vector<TAutoTask>& s = Slots();
    const TDateTime now = Now();
    QTreeWidgetItem* selected = nullptr;
    for (int i = 0; i < static_cast<int>(s.size()); ++i) {
        const TAutoTask& t = s[i];
        if (t.TaskPath.isEmpty()) continue;
        auto* row = new QTreeWidgetItem(lv, {OrdinalText(i + 1), Tr("Backup task") + QStringLiteral(": ") + t.TaskName});
        row->setData(0, Qt::UserRole, i + 1);
        QFont bold = row->font(1);
        bold.setBold(true);
        row->setFont(0, bold);
        row->setFont(1, bold);
        auto* sched = new QTreeWidgetItem(lv, {QString(), GetSchedule(s, i, now) + CycleMark(t.SchedProps)});
        // The low seven bits lead back to the slot, 128 marks an active one and 256 a last run
        // with a status above 0. For index 2 with both marks the value is 3 + 128 + 256 = 387, and
        // ListClicked gets (387 - 1) & 127 = 2. The value 0 is kept for the row that says there
        // are no backups.
        sched->setData(0, Qt::UserRole, (i + 1) + (t.IsActive() ? 128 : 0) + (SlotLastRun(t).Status > 0 ? 256 : 0));
        sched->setForeground(1, t.IsActive() ? QColor(0x00, 0x80, 0x00) : QColor(Qt::red));
        if (i == autoTaskNr_) selected = row;
    }
    if (lv->topLevelItemCount() == 0) {
        auto* none = new QTreeWidgetItem(lv, {QString(), Tr("No automatic backups configured")});
        none->setData(0, Qt::UserRole, 0);
    }
    if (selected) lv->setCurrentItem(selected);
    for (int i = 0; i < AutoTaskCount; ++i)
        if (auto* b = findChild<QToolButton*>(QStringLiteral("AutoTaskBtn") + QString::number(i))) {
            b->setToolTip(s[i].TaskName);
            // The button shows a bare number: a screen reader says what it does.
            b->setAccessibleName(SafeFormat(Tr("Show automatic backup %u"), static_cast<unsigned>(i + 1)));
        }
}

void TAutoBackupsPage::ListClicked()
{
    QTreeWidgetItem* item = ui->lvSchedules->currentItem();
    if (!item) return;
    const int data = item->data(0, Qt::UserRole).toInt();
    if (data == 0) return;
    const int index = ((data - 1) & 127);
    if (index != autoTaskNr_) {
        StoreAutoTask();
        // The list is not rebuilt here, because that would delete item, which is still needed
        // below.
        ShowAutoTask(index);
    }
    // A schedule row selects the slot row above it.
    const int row = ui->lvSchedules->indexOfTopLevelItem(item);
    if (row % 2 == 1) ui->lvSchedules->setCurrentItem(ui->lvSchedules->topLevelItem(row - 1));
}

void TAutoBackupsPage::ChooseSlot(int index)
{
    if (index < 0 || index >= AutoTaskCount || index == autoTaskNr_) return;
    // The fields still belong to the slot being left, and StoreAutoTask writes to autoTaskNr_, so
    // this must come before ShowAutoTask changes it.
    StoreAutoTask();
    ShowAutoTask(index);
    UpdateSchedules();
}

void TAutoBackupsPage::ShowSlotOfTask(int index, const QString& taskFile)
{
    if (index < 0 || index >= AutoTaskCount || taskFile.isEmpty()) return;
    StoreAutoTask();
    TAutoTask& t = Slots()[index];
    t.TaskPath = taskFile;
    // Only the last suffix is dropped: "home.old.buj" gives "home.old".
    t.TaskName = QFileInfo(taskFile).completeBaseName();
    ShowAutoTask(index);
    UpdateSchedules();
}

void TAutoBackupsPage::SetEditTask(std::function<void(const QString& taskFile)> edit)
{
    editTask_ = std::move(edit);
    ui->bbEditTask->setEnabled(editTask_ && !Slots()[autoTaskNr_].TaskName.isEmpty());
}

void TAutoBackupsPage::ListDoubleClicked()
{
    // The click before has made the row's slot the one shown.
    QTreeWidgetItem* item = ui->lvSchedules->currentItem();
    if (!item || item->data(0, Qt::UserRole).toInt() == 0) return;
    const QString file = Slots()[autoTaskNr_].TaskPath;
    if (file.isEmpty() || !QFileInfo(file).isFile() || !showTask_) return;
    // Stored first, so that what showTask_ opens finds the slot as the fields have it.
    StoreAutoTask();
    showTask_(file);
}

void TAutoBackupsPage::EditTask()
{
    const TAutoTask& t = Slots()[autoTaskNr_];
    if (t.TaskName.isEmpty() || !editTask_) return;
    StoreAutoTask();
    editTask_(t.TaskPath);
}

void TAutoBackupsPage::LoadAutoTask()
{
    TAutoTask& t = Slots()[autoTaskNr_];
    if (!t.TaskPath.isEmpty() && !Confirm(SafeFormat(Tr("Replace automatic task no. %u?"), autoTaskNr_ + 1))) return;
    QString file;
    if (chooseFile_) {
        file = chooseFile_();
    } else {
        file = QFileDialog::getOpenFileName(this, Tr("Select backup task"), TaskFolder,
                                            Tr("Backup tasks") + QStringLiteral(" (*.buj);;") + Tr("all") +
                                                QStringLiteral(" (*)"));
    }
    if (file.isEmpty()) return;
    // Changes in the fields go into the slot before it gets the new file. The mode, time and
    // weekdays are not reset, so a replaced task passes its schedule on to the next one.
    StoreAutoTask();
    t.TaskPath = file;
    t.TaskName = QFileInfo(file).completeBaseName();
    ShowAutoTask(autoTaskNr_);
    UpdateSchedules();
    UpdateAutoFlags(MainWindowState());
}

void TAutoBackupsPage::RemoveTask()
{
    TAutoTask& t = Slots()[autoTaskNr_];
    if (Confirm(SafeFormat(Tr("Do you really want to remove this automatic backup (%s)?"), t.TaskName))) {
        // The empty path is what makes the slot free: StoreAutoTask, ShowModeFields and
        // UpdateSchedules all go by it. The fields are not stored first, since their values belong
        // to the task being removed.
        t.TaskPath.clear();
        t.TaskName.clear();
        t.Reset();
        t.BuProcess = asNone;
        ShowAutoTask(autoTaskNr_);
    }
    UpdateSchedules();
    UpdateAutoFlags(MainWindowState());
}

bool TAutoBackupsPage::SaveSlots()
{
    StoreAutoTask();
    TMainWindowState& state = MainWindowState();
    UpdateAutoFlags(state);
    // Only the slots are this page's: the rest of the records as they were
    // read, so that nothing else is written from here.
    TMainWindowState before = state;
    before.AutoTasks = savedSlots_;
    // The flags depend on the slots, so they are worked out again for the old ones; otherwise
    // before would pair the saved slots with the flags of the new.
    UpdateAutoFlags(before);
    const bool ok = ProgramSettingsStore().SaveChangesToIni(ProgramSettings, before);
    // Moved on only after a successful write. After a failure the differences remain, and the next
    // save tries them again.
    if (ok) savedSlots_ = state.AutoTasks;
    const QString error = followAutostart_ ? RefreshAutostartEntry(state) : QString();
    if (!error.isEmpty()) ErrorDialog(error);
    return ok && error.isEmpty();
}

// Runs the slot in a separate process, which is told only the slot's number. That is why a failed
// SaveSlots ends it here: the new process would otherwise run the slot as it was last written.
void TAutoBackupsPage::RunNow()
{
    if (Slots()[autoTaskNr_].TaskPath.isEmpty()) return;
    if (!Confirm(Tr("Run unscheduled backup"))) return;
    // The run is the program's own on-request run of the slot, as the slot
    // is now: what the page shows is written first.
    if (!SaveSlots()) return;
    if (!QProcess::startDetached(ProgramFilePath(), SlotRunArguments(autoTaskNr_)))
        ErrorDialog(SafeFormat(Tr("Error on starting Corvasta: %s"), ProgramFilePath()));
}

void TAutoBackupsPage::CopyList()
{
    const QString title = ProgramWindowTitle(Tr("Automatic backups"));
    QApplication::clipboard()->setText(ScheduleListText(Slots(), title));
}

void TAutoBackupsPage::EditCycle()
{
    // The schedule dialog is given the slot's NextTime, so a time just typed has to be in the slot
    // by then.
    StoreAutoTask();
    TAutoTask& t = Slots()[autoTaskNr_];
    // The cycle is changed in the slot's own record; it is not among the values FieldsEntry
    // collects, so StoreAutoTask takes no part in it.
    const bool changed = editCycle_ ? editCycle_(t.SchedProps) : EditSchedule(t.NextTime, t.SchedProps, this);
    if (!changed) return;
    ui->laSchedInfo->setText(GetScheduleText(t.SchedProps));
    UpdateSchedules();
}

void TAutoBackupsPage::ShowLog()
{
    const TAutoTask& t = Slots()[autoTaskNr_];
    if (t.TaskPath.isEmpty()) return;
    TLogViewContext context;
    // Not modal, so the page can be used while the log is open.
    context.ShowModal = false;
    context.Printer = ProgramSettings.PrinterSettings;
    context.Anchor = this;
    if (!ShowProt(GetBackupTaskLogFile(t.TaskPath), false, context))
        ErrorDialog(SafeFormat(Tr("File not found: %s"), GetBackupTaskLogFile(t.TaskPath)));
}

}  // namespace corvasta
