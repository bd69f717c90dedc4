/*
 * Leads through up to three pages (program, trigger, user) to create a scheduled task or change
 * one of its schedules. Execute settles which task is meant, Prepare reads its definition into a
 * TScheduleValues, and LoadValues shows that in the controls. Finish goes the other way:
 * StoreValues collects the controls, WriteSchedule puts them into a copy of the definition, and
 * the task folder registers it. values_ also holds settings without a control here, so StoreValues
 * is given values_ or a copy of it. While loading_ is set, handlers that would react to
 * half-loaded controls hold back. InitTaskScheduler has to supply the service before a task can be
 * prepared.
 */
#include "scheduler/forms/task_schedule_dialog.h"

#include "ui_task_schedule_dialog.h"

#include "foundation/date_format.h"
#include "foundation/forms/control_helpers.h"
#include "foundation/forms/message_dialogs.h"
#include "foundation/forms/shell_dir_dialog.h"
#include "foundation/safe_format.h"
#include "foundation/system_services.h"
#include "platform/translation.h"
#include "scheduler/forms/advanced_schedule_dialog.h"
#include "scheduler/forms/error_action_dialog.h"
#include "scheduler/forms/program_page_buttons.h"
#include "scheduler/forms/select_sched_task_dialog.h"
#include "scheduler/scheduled_tasks.h"

#include <QButtonGroup>
#include <QCoreApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>

#include <algorithm>

namespace corvasta {

namespace {

// The values are page indexes of pcWizard and must follow the order of its pages.
enum TWizardPage : int { wpProgram, wpTrigger, wpUser };

// Cycle pages of pcCycle, in the order of rgCycle's buttons up to the event
// page, which the logon and the wake-up cycle share.
int CyclePage(int cycle)
{
    // Button ids up to cyLogon are page numbers as they stand; the wake-up cycle after it is cut
    // back to the same page, whose texts ShowCyclePage then adapts.
    return std::min(cycle, int(cyLogon));
}

QDate ScheduleDateOf(TDateTime value)
{
    // A value that gives no valid calendar date is shown as today, so the date field is never set
    // to an invalid date.
    int y = 0, m = 0, d = 0;
    DecodeDate(value, y, m, d);
    const QDate date(y, m, d);
    return date.isValid() ? date : QDate::currentDate();
}

QTime ScheduleTimeOf(TDateTime value)
{
    // Milliseconds are dropped; the time goes back into the values with 0 for them.
    int h = 0, m = 0, s = 0, ms = 0;
    DecodeTime(value, h, m, s, ms);
    return QTime(h, m, s);
}

uint32_t CheckedMask(const QListWidget* list)
{
    // Row i becomes bit i. The longest list, lwDays, has 32 rows and just fills the mask: the 1st
    // is bit 0, the 31st bit 30 and "Last" bit 31. A list with more rows would shift beyond the
    // type's width.
    uint32_t mask = 0;
    for (int i = 0; i < list->count(); ++i)
        if (list->item(i)->checkState() == Qt::Checked) mask |= 1u << i;
    return mask;
}

void ShowMask(QListWidget* list, uint32_t mask)
{
    // The reverse of CheckedMask: each row takes its tick from the bit of its number, so earlier
    // ticks do not linger.
    for (int i = 0; i < list->count(); ++i) list->item(i)->setCheckState((mask >> i) & 1u ? Qt::Checked : Qt::Unchecked);
}

void FillCheckList(QListWidget* list, const QStringList& items)
{
    list->clear();
    for (const QString& text : items) {
        // Passing the list as parent both appends the item and makes the list its owner.
        auto* item = new QListWidgetItem(text, list);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        // An item shows a check box once it has a check state, so this is needed even for an
        // unticked one.
        item->setCheckState(Qt::Unchecked);
    }
}

// The items' texts in another language; their ticks stay.
void RenameCheckList(QListWidget* list, const QStringList& items)
{
    for (int i = 0; i < list->count() && i < items.size(); ++i) list->item(i)->setText(items[i]);
}

QStringList WeekTexts()
{
    return {Tr("First"), Tr("Second"), Tr("Third"), Tr("Fourth"), Tr("Last")};
}

TUnitValue UnitValueOf(const QSpinBox* number, const QComboBox* unit)
{
    // The combo box starts at tuHours, so index 0 is that unit. Only unit and value are read back;
    // the limits in Max and Step are left as TUnitValue sets them.
    TUnitValue v;
    v.Unit = static_cast<TTimeUnit>(unit->currentIndex() + tuHours);
    v.Value = number->value();
    return v;
}

void ShowUnitValue(const TUnitValue& v, QSpinBox* number, QComboBox* unit)
{
    // A unit outside the three entries is shown as the nearest one.
    unit->setCurrentIndex(std::clamp(int(v.Unit) - int(tuHours), 0, 2));
    // The maximum has to come before the value, because a spin box cuts a value to its present
    // range: with an old maximum of 23, a 45 would arrive as 23. Max and Step count as at least 1.
    number->setMaximum(std::max(v.Max, 1));
    number->setSingleStep(std::max(v.Step, 1));
    number->setValue(v.Value);
}

QString KindTitle(TQxAction kind)
{
    // Kinds without a case of their own, paStarter and paQuillsave among them, are titled as a
    // backup.
    switch (kind) {
    case paRestore: return Tr("Restore");
    case paCleanup: return Tr("Cleanup");
    case paVerify: return Tr("Verify");
    case paSchedule: return Tr("Alternating schedule");
    default: return Tr("Backup");
    }
}

}  // namespace

TTaskScheduleDialog::TTaskScheduleDialog(QWidget* parent)
    : QDialog(parent), ui(std::make_unique<Ui::TaskScheduleDialog>()),
      program_(QCoreApplication::applicationFilePath()), clock_([] { return Now(); })
{
    ui->setupUi(this);
    for (QDateTimeEdit* field : {static_cast<QDateTimeEdit*>(ui->dpDate), static_cast<QDateTimeEdit*>(ui->tpTime)})
        SelectSectionOnClick(field);
    cycles_ = new QButtonGroup(this);
    QAbstractButton* cycleButtons[] = {ui->rbDaily, ui->rbWeekly, ui->rbMonthly, ui->rbOneTime, ui->rbLogon, ui->rbWakeUp};
    // The ids given to the buttons of these three groups are the numbers kept in Cycle, LogMode
    // and EndAction. Moving a button in its array changes what a loaded or stored number means.
    for (int i = 0; i < 6; ++i) cycles_->addButton(cycleButtons[i], i);
    logModes_ = new QButtonGroup(this);
    QAbstractButton* logButtons[] = {ui->rbLogTask, ui->rbLogShort, ui->rbLogLong, ui->rbLogVerbose};
    for (int i = 0; i < 4; ++i) logModes_->addButton(logButtons[i], i);
    endActions_ = new QButtonGroup(this);
    QAbstractButton* endButtons[] = {ui->rbEndNone,     ui->rbEndStandby, ui->rbEndHibernate,
                                     ui->rbEndLogoff,   ui->rbEndShutdown, ui->rbEndRestart};
    for (int i = 0; i < 6; ++i) endActions_->addButton(endButtons[i], i);
    // Each pair of radio buttons gets a group of its own, so that choosing in one does not clear
    // the choice in another.
    auto* dayOfMonth = new QButtonGroup(this);
    dayOfMonth->addButton(ui->rbDayOfMonth);
    dayOfMonth->addButton(ui->rbDow);
    auto* everyDay = new QButtonGroup(this);
    everyDay->addButton(ui->rbEveryDay);
    everyDay->addButton(ui->rbEveryNDays);
    // Positions are bit numbers here too: Monday is bit 0 and Sunday bit 6, January bit 0 and
    // December bit 11.
    weekdays_ = {ui->cbMonday, ui->cbTuesday, ui->cbWednesday, ui->cbThursday, ui->cbFriday, ui->cbSaturday, ui->cbSunday};
    months_ = {ui->cbJan, ui->cbFeb, ui->cbMar, ui->cbApr, ui->cbMay, ui->cbJun,
               ui->cbJul, ui->cbAug, ui->cbSep, ui->cbOct, ui->cbNov, ui->cbDec};
    QStringList days;
    for (int d = 1; d <= 31; ++d) days << QString::number(d);
    // "Last" follows the 31 days as row 31; the language change relies on it being the final row.
    FillCheckList(ui->lwDays, days << Tr("Last"));
    FillCheckList(ui->lwWeeks, WeekTexts());
    QStringList names;
    for (QCheckBox* c : weekdays_) names << c->text();
    FillCheckList(ui->lwWeekdays, names);
    ui->laNotAvailable->setProperty("runtimeTexts", QStringList{QStringLiteral("text")});
    ui->laLogonUser->setProperty("runtimeTexts", QStringList{QStringLiteral("text")});
    // The caption and the task field's label name the kind of task.
    setProperty("runtimeTexts", QStringList{QStringLiteral("title")});
    ui->laTasks->setProperty("runtimeTexts", QStringList{QStringLiteral("text")});
    ui->laNotAvailable->hide();
    ui->btBack->setEnabled(false);

    connect(ui->btNext, &QPushButton::clicked, this, [this] { Next(); });
    connect(ui->btBack, &QPushButton::clicked, this, [this] { Back(); });
    connect(ui->btCancel, &QPushButton::clicked, this, &QDialog::reject);
    // The options act however they are chosen (a screen reader's toggle is
    // no click); the values loaded are shown at the end of the load.
    connect(cycles_, &QButtonGroup::idToggled, this, [this](int, bool checked) {
        if (checked && !loading_) ShowCyclePage();
    });
    // These decide which fields can be used. The preview is left out, as it is made from the
    // program page and the kind of task alone.
    for (QAbstractButton* b : {static_cast<QAbstractButton*>(ui->rbEveryDay), static_cast<QAbstractButton*>(ui->rbEveryNDays),
                               static_cast<QAbstractButton*>(ui->rbDayOfMonth), static_cast<QAbstractButton*>(ui->rbDow),
                               static_cast<QAbstractButton*>(ui->cbRandom), static_cast<QAbstractButton*>(ui->cbActivate),
                               static_cast<QAbstractButton*>(ui->cbDelay)})
        connect(b, &QAbstractButton::toggled, this, [this] { UpdateControls(); });
    connect(logModes_, &QButtonGroup::idToggled, this, [this](int, bool checked) {
        if (checked && !loading_) UpdatePreview();
    });
    connect(endActions_, &QButtonGroup::idToggled, this, [this](int, bool checked) {
        if (!checked || loading_) return;
        UpdateControls();
        UpdatePreview();
    });
    connect(ui->cbHide, &QCheckBox::toggled, this, [this] { UpdatePreview(); });
    connect(ui->btAdvanced, &QPushButton::clicked, this, [this] {
        // The advanced settings are edited in values_ itself, having no control in the wizard;
        // StoreValues does not touch them, so they last until Finish.
        if (EditAdvancedSchedule(this, values_.Trigger.AdvSet, CurrentTime())) UpdatePreview();
    });
    connect(ui->bbErrorAction, &QPushButton::clicked, this, [this] {
        QAbstractButton* action = endActions_->checkedButton();
        // Without an end action there is nothing to make exceptions from.
        if (!action || endActions_->checkedId() == eiNone) return;
        const QPoint at = ui->bbErrorAction->mapToGlobal(ui->bbErrorAction->rect().bottomRight());
        // The button's text names the action in the other dialog, so the ampersand that marks its
        // shortcut key is taken out first.
        if (EditErrorActions(this, at, action->text().remove(QLatin1Char('&')), values_.Program.ActErr)) UpdatePreview();
    });
    connect(ui->reWait, &QSpinBox::valueChanged, this, [this] { UpdatePreview(); });
    connect(ui->btnTask, &QAbstractButton::clicked, this, [this] { AddTaskFiles(); });
    connect(ui->btWorkDir, &QAbstractButton::clicked, this, [this] { ChooseWorkDir(); });
    connect(ui->cbxPriority, &QComboBox::currentIndexChanged, this, [this] { UpdatePreview(); });
    connect(ui->cbxPrompt, &QComboBox::currentIndexChanged, this, [this] {
        UpdateControls();
        UpdatePreview();
    });
    // Choosing a unit starts its number afresh: a value meant in seconds is
    // no sensible number of hours.
    connect(ui->cbxRndUnit, &QComboBox::activated, this, [this](int i) {
        ShowUnitValue(DelayUnitReset(static_cast<TTimeUnit>(i + tuHours)), ui->reRandom, ui->cbxRndUnit);
    });
    connect(ui->cbxDelUnit, &QComboBox::activated, this, [this](int i) {
        ShowUnitValue(DelayUnitReset(static_cast<TTimeUnit>(i + tuHours)), ui->reDelay, ui->cbxDelUnit);
    });
    // The last ticked weekday or month cannot be unticked: a trigger needs one.
    for (QList<QCheckBox*>* set : {&weekdays_, &months_})
        for (QCheckBox* c : *set)
            connect(c, &QCheckBox::toggled, this, [this, set, c](bool on) {
                // Loading may pass through a state with nothing ticked: going from Monday to
                // Friday unticks Monday first. Without the test for loading_ Monday would be
                // ticked again and stay beside Friday.
                if (on || loading_) return;
                for (QCheckBox* other : *set)
                    if (other->isChecked()) return;
                // This raises toggled once more, but with on set, so the handler returns at once.
                c->setChecked(true);
            });

    // Gives the controls a complete default schedule. It comes after the groups and lists are
    // filled, since loading looks buttons up by id and ticks rows by number.
    ResetSchedule(values_.Trigger, CurrentTime());
    LoadValues(values_);
    ui->pcWizard->setCurrentIndex(wpProgram);
}

TTaskScheduleDialog::~TTaskScheduleDialog() = default;

void TTaskScheduleDialog::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) {
        // Puts the form's own texts back, so it comes first: the title, the task label and the
        // event heading are then set again by code, and the weekday names are read from the check
        // boxes in the new language.
        ui->retranslateUi(this);
        SetActionTexts();
        ShowCyclePage();
        RenameCheckList(ui->lwWeeks, WeekTexts());
        if (ui->lwDays->count() > 0) ui->lwDays->item(ui->lwDays->count() - 1)->setText(Tr("Last"));
        QStringList names;
        for (QCheckBox* c : weekdays_) names << c->text();
        RenameCheckList(ui->lwWeekdays, names);
    }
    QDialog::changeEvent(event);
}

TDateTime TTaskScheduleDialog::CurrentTime() const
{
    // Prepare, Finish and the advanced schedule take the time from here, so that a single clock
    // governs them.
    return clock_();
}

void TTaskScheduleDialog::InitTaskScheduler(TTaskService* scheduler)
{
    // The service is borrowed: the dialog keeps the plain pointer and does not delete it, so it
    // must outlive the dialog's use of it.
    scheduler_ = scheduler;
    notAvailable_.clear();
    ShowMessage(QString());
}

void TTaskScheduleDialog::SetNotAvailable(const QString& reason)
{
    // The text is kept as well as shown, because Prepare, Next, Finish and Execute give it as
    // their reason for refusing.
    scheduler_ = nullptr;
    notAvailable_ = Tr("Scheduled tasks are not available on this computer!");
    if (!reason.isEmpty()) notAvailable_ += QStringLiteral("\n") + reason;
    ShowMessage(notAvailable_);
}

void TTaskScheduleDialog::SetActionTexts()
{
    // Reads the kind from values_, so LoadValues assigns that before calling here.
    const QString title = KindTitle(values_.Kind);
    setWindowTitle(Tr("Scheduled Task Wizard") + QStringLiteral(" (") + title + QLatin1Char(')'));
    ui->laTasks->setText(values_.Kind == paSchedule ? Tr("Name of alternating schedule:")
                                                    : SafeFormat(Tr("Tasks (%s):"), title));
}

void TTaskScheduleDialog::ShowCyclePage()
{
    // checkedId is -1 while no button is checked; that counts as the first cycle, daily.
    const int cycle = std::max(cycles_->checkedId(), 0);
    ui->pcCycle->setCurrentIndex(CyclePage(cycle));
    ui->laEventHead->setText(cycle == cyWakeUp ? Tr("On waking up the computer:") : Tr("On logon of:"));
    ui->laLogonUser->setVisible(cycle == cyLogon);
    ui->laWakeNote->setVisible(cycle == cyWakeUp);
}

void TTaskScheduleDialog::UpdateControls()
{
    // Derives the state of the dependent fields afresh from the buttons, so it may be called at
    // any time and as often as needed.
    ui->reDays->setEnabled(ui->rbEveryNDays->isChecked());
    ui->laDays->setEnabled(ui->rbEveryNDays->isChecked());
    ui->lwDays->setEnabled(ui->rbDayOfMonth->isChecked());
    ui->lwWeeks->setEnabled(ui->rbDow->isChecked());
    ui->lwWeekdays->setEnabled(ui->rbDow->isChecked());
    ui->reRandom->setEnabled(ui->cbRandom->isChecked());
    ui->cbxRndUnit->setEnabled(ui->cbRandom->isChecked());
    ui->reDelay->setEnabled(ui->cbDelay->isChecked());
    ui->cbxDelUnit->setEnabled(ui->cbDelay->isChecked());
    // The error classes matter only where there is an action to leave out.
    ui->bbErrorAction->setEnabled(endActions_->checkedId() > eiNone);
    const int prompt = ui->cbxPrompt->currentIndex();
    // The number of seconds has a use with these two prompts only.
    const bool wait = prompt == piCloseAutomatically || prompt == piWaitOnErrors;
    for (QWidget* w : {static_cast<QWidget*>(ui->reWait), static_cast<QWidget*>(ui->laWait),
                       static_cast<QWidget*>(ui->laSecond)})
        w->setEnabled(wait);
}

void TTaskScheduleDialog::UpdatePreview()
{
    // Collects into a copy. Some handlers, such as those of cbHide and reWait, call this in the
    // middle of a load, when storing into values_ would overwrite it with controls not yet set.
    TScheduleValues v = values_;
    StoreValues(v);
    ui->edOptions->setText(OptionsPreview(v.Program, v.Kind));
}

void TTaskScheduleDialog::AddTaskFiles()
{
    QFileDialog chooser(this, Tr("Select tasks to be executed"), TaskChooserStart(ui->edTasks->text(), path_),
                        TaskChooserFilter(values_.Kind));
    chooser.setObjectName(QStringLiteral("SelectTaskFiles"));
    chooser.setOption(QFileDialog::DontUseNativeDialog);
    chooser.setFileMode(QFileDialog::ExistingFiles);
    // Cancelling leaves the field as it was; otherwise its present text is passed on together with
    // the chosen files.
    if (chooser.exec() != QDialog::Accepted) return;
    ui->edTasks->setText(TaskFieldWithFiles(ui->edTasks->text(), path_, chooser.selectedFiles()));
}

void TTaskScheduleDialog::ChooseWorkDir()
{
    const QString home = QCoreApplication::applicationDirPath();
    QString dir = WorkDirChooserStart(ui->edWorkDir->text(), home);
    // dir carries the starting folder in and the chosen one out. An empty result is treated like a
    // cancel and keeps the field.
    if (!BrowseDirectory(Tr("Select backup directory"), true, false, home, dir) || dir.isEmpty()) return;
    dir = WorkDirFieldText(dir);
    ui->edWorkDir->setText(dir);
    ui->edWorkDir->setToolTip(dir);
}

void TTaskScheduleDialog::LoadValues(const TScheduleValues& v)
{
    // values_ takes over the whole set first, including what has no control, such as the kind and
    // the error actions.
    values_ = v;
    loading_ = true;
    const TProgramPage& p = v.Program;
    ui->edTasks->setText(p.Tasks);
    ui->edIniFile->setText(p.IniFile);
    ui->edWorkDir->setText(v.WorkDir);
    // button returns null for an id the group does not have; a number out of range then leaves the
    // present choice alone.
    if (QAbstractButton* b = logModes_->button(p.LogMode)) b->setChecked(true);
    if (QAbstractButton* b = endActions_->button(p.EndAction)) b->setChecked(true);
    ui->cbHide->setChecked(p.Hide);
    ui->cbxPrompt->setCurrentIndex(p.Prompt);
    ui->reWait->setValue(p.Wait);
    ui->cbxPriority->setCurrentIndex(p.Priority);
    ui->edUserOptions->setText(p.UserOptions);
    // For an alternating schedule the field holds its name instead of files, so it is read-only
    // and has no file button.
    const bool files = v.Kind != paSchedule;
    ui->btnTask->setVisible(files);
    ui->bbErrorAction->setVisible(v.Kind == paBackup);
    ui->edTasks->setReadOnly(!files);

    const TTriggerPages& t = v.Trigger;
    ui->cbEnabled->setChecked(t.Enabled);
    if (QAbstractButton* b = cycles_->button(t.Cycle)) b->setChecked(true);
    ui->dpDate->setDate(ScheduleDateOf(t.Date));
    ui->tpTime->setTime(ScheduleTimeOf(t.Time));
    ui->rbEveryDay->setChecked(t.EveryDay);
    ui->rbEveryNDays->setChecked(!t.EveryDay);
    ui->reDays->setValue(t.DayCount);
    ui->reWeeks->setValue(t.WeekCount);
    // Turns the stored weekday mask into the order of the check boxes. A selection of 17 has bits
    // 0 and 4 set and ticks Monday and Friday.
    const uint32_t weekdays = WeekdaysToSelection(t.DaysOfWeek);
    for (int i = 0; i < weekdays_.size(); ++i) weekdays_[i]->setChecked((weekdays >> i) & 1u);
    ui->rbDayOfMonth->setChecked(t.ByDays);
    ui->rbDow->setChecked(!t.ByDays);
    ShowMask(ui->lwDays, t.DaysSelection);
    ShowMask(ui->lwWeeks, t.WeeksSelection);
    ShowMask(ui->lwWeekdays, t.WeekdaySelection);
    for (int i = 0; i < months_.size(); ++i) months_[i]->setChecked((t.Months >> i) & 1u);
    ui->cbRandom->setChecked(t.RandomOn);
    ShowUnitValue(t.RandomDelay, ui->reRandom, ui->cbxRndUnit);
    ui->cbActivate->setChecked(t.Activate);
    ui->cbDelay->setChecked(t.DelayOn);
    ShowUnitValue(t.Delay, ui->reDelay, ui->cbxDelUnit);
    ui->laLogonUser->setText(t.LogonUser);
    // From here on the handlers act again. What they held back is made up for by the calls at the
    // end, once all the values are in place.
    loading_ = false;

    ui->edName->setText(name_);
    ui->edDescription->setText(v.Description);
    ui->rbLoggedOn->setChecked(v.LoggedOnUser);
    ui->rbAnyUser->setChecked(!v.LoggedOnUser);
    ui->edUser->setText(v.UserName);
    SetActionTexts();
    ShowCyclePage();
    UpdateControls();
    UpdatePreview();
}

void TTaskScheduleDialog::StoreValues(TScheduleValues& v) const
{
    // Overwrites just what the controls show. Kind, ActErr and AdvSet keep what v brought along,
    // so an empty v would lose them.
    TProgramPage& p = v.Program;
    p.Tasks = ui->edTasks->text();
    p.IniFile = ui->edIniFile->text();
    v.WorkDir = ui->edWorkDir->text();
    // With no button checked the id is -1, which is stored as 0, the first choice.
    p.LogMode = std::max(logModes_->checkedId(), 0);
    p.EndAction = std::max(endActions_->checkedId(), 0);
    p.Hide = ui->cbHide->isChecked();
    p.Prompt = ui->cbxPrompt->currentIndex();
    p.Wait = ui->reWait->value();
    p.Priority = ui->cbxPriority->currentIndex();
    p.UserOptions = ui->edUserOptions->text();

    TTriggerPages& t = v.Trigger;
    t.Enabled = ui->cbEnabled->isChecked();
    t.Cycle = std::max(cycles_->checkedId(), 0);
    const QDate d = ui->dpDate->date();
    const QTime tm = ui->tpTime->time();
    t.Date = EncodeDate(d.year(), d.month(), d.day());
    t.Time = EncodeTime(tm.hour(), tm.minute(), tm.second(), 0);
    t.EveryDay = ui->rbEveryDay->isChecked();
    t.DayCount = ui->reDays->value();
    t.WeekCount = ui->reWeeks->value();
    uint32_t weekdays = 0;
    for (int i = 0; i < weekdays_.size(); ++i)
        if (weekdays_[i]->isChecked()) weekdays |= 1u << i;
    // The boxes count from Monday as bit 0; the definition side has its own mask, so this reverses
    // the conversion made on loading.
    t.DaysOfWeek = SelectionToWeekdays(weekdays);
    t.ByDays = ui->rbDayOfMonth->isChecked();
    t.DaysSelection = CheckedMask(ui->lwDays);
    t.WeeksSelection = CheckedMask(ui->lwWeeks);
    t.WeekdaySelection = CheckedMask(ui->lwWeekdays);
    t.Months = 0;
    for (int i = 0; i < months_.size(); ++i)
        if (months_[i]->isChecked()) t.Months |= 1u << i;
    t.RandomOn = ui->cbRandom->isChecked();
    t.RandomDelay = UnitValueOf(ui->reRandom, ui->cbxRndUnit);
    t.Activate = ui->cbActivate->isChecked();
    t.DelayOn = ui->cbDelay->isChecked();
    t.Delay = UnitValueOf(ui->reDelay, ui->cbxDelUnit);
    // The trigger page only displays the logon user; the name comes from the user page's field.
    t.LogonUser = ui->edUser->text();

    v.Description = ui->edDescription->text();
    v.LoggedOnUser = ui->rbLoggedOn->isChecked();
    v.UserName = ui->edUser->text();
}

bool TTaskScheduleDialog::Prepare(int index, int trgIndex, TQxAction kind, const QString& path, const QString& task,
                                  const QString& options, const QString& newName)
{
    // index is negative for a new task, otherwise the folder position plus 1; 0 is refused here.
    // On false, error_ holds the reason and the controls have not been loaded.
    error_.clear();
    taskNr_ = 0;
    if (!IsAvailable()) {
        error_ = notAvailable_.isEmpty() ? Tr("Scheduled tasks are not available on this computer!") : notAvailable_;
        return false;
    }
    path_ = path;
    tagTask_ = task;
    const TDateTime now = CurrentTime();
    TTaskFolder* folder = scheduler_->TaskFolder();
    if (!folder) {
        error_ = Tr("Scheduled tasks are not available on this computer!");
        return false;
    }
    TScheduleValues v;
    v.Kind = kind;
    if (index < 0) {
        isNew_ = true;
        name_ = newName;
        task_ = NewScheduleDefinition(kind, path, task, options, program_, GetCurrentUserName(), now);
        // -1 stands for a schedule that is yet to be added, and also makes the label read "New
        // schedule".
        trgIndex_ = -1;
        taskNr_ = -1;
    } else {
        // Re-reads the folder before the range check, so that index is measured against the
        // present number of tasks.
        folder->Refresh();
        if (index < 1 || index > folder->TaskCount()) {
            error_ = Tr("Scheduled tasks are not available on this computer!");
            return false;
        }
        // The folder counts from 0: index 3 reads Tasks(2) and gives taskNr_ 2.
        TRegisteredTask& registered = folder->Tasks(index - 1);
        isNew_ = false;
        name_ = registered.TaskName();
        task_ = registered.Definition().Data();
        // A task without triggers has none to edit, so whatever the caller asked for becomes a new
        // schedule.
        trgIndex_ = task_.Triggers.isEmpty() ? -1 : trgIndex;
        taskNr_ = index - 1;
    }
    trgNr_ = trgIndex;
    // Has to succeed before LoadValues; a schedule that cannot be read leaves the pages showing
    // what they did.
    if (!ReadSchedule(task_, trgIndex_, path_, now, v, error_)) return false;
    if (v.UserName.isEmpty()) v.UserName = GetCurrentUserName();
    ui->laTrigger->setText(trgIndex_ < 0 ? Tr("New schedule")
                                         : QString::number(trgIndex_ + 1) + QStringLiteral(". ") + Tr("Schedule"));
    LoadValues(v);
    // Tasks of kind paStarter and paQuillsave skip the program page. Either way the wizard opens
    // on its first usable page, so Back is disabled.
    ui->pcWizard->setCurrentIndex(kind == paStarter || kind == paQuillsave ? wpTrigger : wpProgram);
    ui->btBack->setEnabled(false);
    ui->btNext->setText(Tr("Next >"));
    ShowMessage(QString());
    return true;
}

void TTaskScheduleDialog::Next()
{
    // A step that cannot be taken says why above the pages and stays: a box
    // of its own would stand between the user and the field to correct.
    ShowMessage(QString());
    if (!IsAvailable()) {
        ShowMessage(notAvailable_.isEmpty() ? Tr("Scheduled tasks are not available on this computer!") : notAvailable_);
        return;
    }
    const int page = ui->pcWizard->currentIndex();
    if (page == wpProgram) {
        // An empty answer means the list is accepted; otherwise the text is the message to show
        // and the page stays.
        const QString check = CheckTaskList(ui->edTasks->text(), values_.Kind, path_);
        if (!check.isEmpty()) {
            ShowMessage(check);
            ui->edTasks->setFocus();
            return;
        }
        ui->pcWizard->setCurrentIndex(wpTrigger);
        ui->btBack->setEnabled(true);
        // The control that had the focus is hidden now: Return goes on.
        ui->btNext->setFocus();
    } else if (page == wpTrigger) {
        ui->pcWizard->setCurrentIndex(wpUser);
        ui->btBack->setEnabled(true);
        ui->btNext->setText(Tr("Done"));
        ui->btNext->setFocus();
    } else if (Finish()) {
        accept();
    } else {
        ShowMessage(error_);
    }
}

void TTaskScheduleDialog::ShowMessage(const QString& text)
{
    ui->laNotAvailable->setText(text);
    // An empty text hides the label altogether, which is how a message is cleared.
    ui->laNotAvailable->setVisible(!text.isEmpty());
}

void TTaskScheduleDialog::Back()
{
    const int page = ui->pcWizard->currentIndex();
    // The same two kinds that Prepare starts on the trigger page must not get back to the program
    // page.
    const bool hasProgram = values_.Kind != paStarter && values_.Kind != paQuillsave;
    if (page == wpUser) ui->pcWizard->setCurrentIndex(wpTrigger);
    else if (page == wpTrigger && hasProgram) ui->pcWizard->setCurrentIndex(wpProgram);
    // Judged by the page just reached: a backup going back from the user page lands on the trigger
    // page and can go back once more, while a paStarter task cannot.
    ui->btBack->setEnabled(ui->pcWizard->currentIndex() != wpProgram && hasProgram);
    ui->btNext->setText(Tr("Next >"));
}

bool TTaskScheduleDialog::Finish()
{
    error_.clear();
    if (!IsAvailable() || !scheduler_->TaskFolder()) {
        error_ = notAvailable_.isEmpty() ? Tr("Scheduled tasks are not available on this computer!") : notAvailable_;
        return false;
    }
    StoreValues(values_);
    // The changes go into a copy, so a failed registration leaves task_ as it was and another
    // press of "Done" does not add to a half-saved definition.
    TTaskDefinitionData written = task_;
    trgNr_ = WriteSchedule(values_, written, trgIndex_, path_, program_, tagTask_, CurrentTime());
    TTaskFolder& folder = *scheduler_->TaskFolder();
    const int index = folder.RegisterTask(name_, TTaskDefinition(written), values_.UserName, QString());
    // A negative index means failure. The folder's error text is fetched before Refresh, so that
    // re-reading cannot replace it.
    if (index < 0) {
        error_ = Tr("Could not create or modify scheduled task!") + QStringLiteral("\n") + folder.ErrorMessage();
        folder.Refresh();
        return false;
    }
    task_ = written;
    taskNr_ = index;
    return true;
}

int TTaskScheduleDialog::Execute(int index, int trgIndex, TQxAction kind, const QString& path, const QString& task,
                                 const QString& options)
{
    // Returns 1 when the task was saved, 2 on a cancel or an error, and 6 when the list dialog
    // reports that. An index of 0 lets the user pick a task, a negative one makes a new task, and
    // a positive one is the folder position plus 1.
    if (!IsAvailable()) {
        ErrorDialog(notAvailable_.isEmpty() ? Tr("Scheduled tasks are not available on this computer!") : notAvailable_);
        return 2;
    }
    QString name;
    if (index == 0) {
        int picked = -1;
        int pickedTrigger = 0;
        // The program's file name is the filter, so the list offers the tasks that start this
        // program.
        const int chosen = SelectScheduledTask(KindTitle(kind), scheduler_, QFileInfo(program_).fileName(), picked,
                                               pickedTrigger);
        if (chosen == 6) return 6;
        if (chosen == 7) {
            if (!ConfirmDialog(SafeFormat(Tr("No scheduled tasks using %s found!\r\nCreate new task?"),
                                          QStringLiteral("Corvasta"))))
                return 2;
            // Goes on below as if the caller had asked for a new task.
            index = -1;
        } else if (chosen != 1 || picked < 0) {
            taskNr_ = picked;
            return 2;
        } else {
            // The list counts from 0 and Prepare from 1: a pick at position 2 becomes index 3.
            index = picked + 1;
            trgIndex = pickedTrigger;
        }
    }
    if (index < 0) {
        name = NewScheduleName(kind, task);
        // Refreshes first, so that a task added since the last reading is found by name.
        scheduler_->Refresh();
        TTaskFolder* folder = scheduler_->TaskFolder();
        const int existing = folder ? folder->IndexOfTask(name) : -1;
        if (existing >= 0) {
            if (!ConfirmDialog(SafeFormat(Tr("Task \"%s\" already exists - edit?"), name))) return 2;
            // The existing task is opened at its first schedule instead of being made anew.
            index = existing + 1;
            trgIndex = 0;
        } else {
            for (;;) {
                bool ok = false;
                // Asks until the name is usable or the user cancels. A refused name is offered
                // again for correction, and one made of blanks alone is refused too.
                name = QInputDialog::getText(this, KindTitle(kind), Tr("Name of new scheduled task:"),
                                             QLineEdit::Normal, name, &ok);
                if (!ok) return 2;
                const QString bad = InvalidNameCharacters(name);
                if (bad.isEmpty() && !name.trimmed().isEmpty()) break;
                ErrorDialogCaption(Tr("Task Scheduler"),
                                   SafeFormat(Tr("\"%s\" contains invalid characters (%s)!"), name,
                                              QStringLiteral("* ? < > : \" / \\ |")));
            }
        }
    }
    // name matters for a new task only; for an existing one Prepare takes the registered name.
    if (!Prepare(index, trgIndex, kind, path, task, options, name)) {
        ErrorDialog(error_);
        return 2;
    }
    return exec() == QDialog::Accepted ? 1 : 2;
}

}  // namespace corvasta
