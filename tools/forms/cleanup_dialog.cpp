/*
 * Shows a cleanup task in the window, reads it back and runs it. ShowOwnControls and
 * TakeOwnControls are each other's counterpart and have to be changed together; ApplyView shows,
 * hides and enables controls to suit the task. Choices that alter the view pass through Refresh
 * and Changed, while typed texts call Changed alone. Start hands RunTool a function that runs the
 * task; its Confirm service goes to the UI thread and into ConfirmCandidates, which leaves
 * nothingFound_ and declined_ for Start to pick the closing message by.
 */
#include "tools/forms/cleanup_dialog.h"

#include "ui_cleanup_dialog.h"

#include "foundation/date_format.h"
#include "foundation/destinations.h"
#include "foundation/display_texts.h"
#include "foundation/exceptions.h"
#include "foundation/forms/on_ui_thread.h"
#include "foundation/log_names.h"
#include "foundation/number_texts.h"
#include "foundation/safe_format.h"
#include "platform/translation.h"
#include "task/log_settings_rules.h"
#include "run/forms/log_viewer.h"
#include "run/log_service.h"
#include "services/connection_params.h"
#include "tools/cleanup_rules.h"
#include "tools/local_cleanup.h"
#include "tools/mail_report.h"
#include "tools/tool_task_run.h"
#include "tools/tool_window_rules.h"
#include "tools/tool_window_settings.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFileInfo>
#include <QSignalBlocker>

#include <cmath>

namespace corvasta {

// The values go by position. The member pointers let code written for tool tasks in general reach
// the folder, the FTP switch and the window state's folder lists of this kind.
const TToolTaskKind<TCleanupTask, TCleanupWindowState> CleanupWindowKind{
    32, taCleanup, &TCleanupTask::Directory, &TCleanupTask::CuFtp,
    {&TCleanupWindowState::Folders, &TCleanupWindowState::SyncFolders},
    [] { return NewCleanupTask(); }, [](const QString& file) { return CleanupTaskFromBackupTask(file); },
    ReadCleanupTaskFile, WriteCleanupTaskFile, ReadCleanupWindowState, WriteCleanupWindowState,
    [] { return Tr("Delete files"); }};

TCleanUpDialog::TCleanUpDialog(QWidget* parent) : TToolTaskDialog(parent), ui(std::make_unique<Ui::CleanUpDialog>())
{
    ui->setupUi(this);
    BindTaskControls({ui->rbDir,
                      ui->gbBakSec,
                      ui->StartBtn,
                      {ui->rbAll, ui->rbDays, ui->rbWeeks, ui->rbMonths, ui->rbYears, ui->rbOlderFromDate,
                       ui->rbNewerFromDate},
                      {ui->cbDir, ui->cbSyncDir}});
    const auto changedAndView = [this] {
        // With loading_ set the controls are being filled by code, and reading them back halfway
        // would mix two tasks.
        if (loading_) return;
        Refresh(Task());
        Changed();
    };
    // A click on the option already chosen changes nothing.
    const auto chosen = [changedAndView](bool on) {
        // A changed choice emits toggled twice, from the button going off and from the one going
        // on; acting on the second alone handles it once.
        if (on) changedAndView();
    };
    for (QRadioButton* r : {ui->rbFiles, ui->rbDirs, ui->rbBakFiles, ui->rbNoSync, ui->rbSyncOrigin, ui->rbSyncSelect,
                            ui->rbSecWeeks, ui->rbSecMonths, ui->rbSecYears})
        connect(r, &QRadioButton::toggled, this, chosen);
    for (QRadioButton* r : c_.AgeButtons) connect(r, &QRadioButton::toggled, this, chosen);
    for (QCheckBox* c : {ui->UnPackCB, ui->cbEmptyDirs, ui->cbEmptyRoot, ui->RecycleCB, ui->cbDelVol})
        connect(c, &QCheckBox::toggled, this, changedAndView);
    // This box needs a handler of its own: ChooseSecCopyAge adjusts the task after it is read, and
    // that adjusted copy, not a fresh Task(), has to be shown.
    connect(ui->cxSecOptions, &QCheckBox::toggled, this, [this](bool on) {
        if (loading_) return;
        TCleanupTask t = Task();
        ChooseSecCopyAge(t, on);
        Refresh(t);
        Changed();
    });
    connect(ui->IncludeTypesCB, &QCheckBox::toggled, this, [this] { TypesClicked(true); });
    connect(ui->ExcludeTypesCB, &QCheckBox::toggled, this, [this] { TypesClicked(false); });
    connect(ui->cbDir, &QComboBox::editTextChanged, this, [this] { Changed(); });
    connect(ui->cbSyncDir, &QComboBox::editTextChanged, this, [this] { Changed(); });
    // textEdited is emitted for typing but not for setText, so filling these two fields raises no
    // change; editTextChanged and valueChanged do fire when code sets the control to another
    // value.
    connect(ui->TypenEdit, &QLineEdit::textEdited, this, [this] { Changed(); });
    connect(ui->edVolSize, &QLineEdit::textEdited, this, [this] { Changed(); });
    connect(ui->reSecCount, &QSpinBox::valueChanged, this, [this] { Changed(); });
    connect(ui->btBackupDir, &QToolButton::clicked, this,
            [this] { ChooseFolder(&TCleanupTask::Directory, Tr("Select backup directory")); });
    connect(ui->btSyncDir, &QToolButton::clicked, this,
            [this] { ChooseFolder(&TCleanupTask::SyncDir, Tr("Select backup directory")); });
    connect(ui->TypenBtn, &QToolButton::clicked, this, [this] { EditTypes(); });

    ShowWindowState();
}

void TCleanUpDialog::ShowOwnControls(const TCleanupTask& task)
{
    ShowInHistoryBox(ui->cbDir, task.Directory);
    ui->rbFiles->setChecked(task.Subject == csFiles);
    ui->rbDirs->setChecked(task.Subject == csRootDirs);
    ui->rbBakFiles->setChecked(task.Subject == csSecCopies);
    ui->IncludeTypesCB->setChecked(task.Types == 1);
    ui->ExcludeTypesCB->setChecked(task.Types == 2);
    ui->TypenEdit->setText(task.TypeList);
    ui->UnPackCB->setChecked(task.Compressed);
    ui->rbNoSync->setChecked(task.Sync == cySyncOff);
    ui->rbSyncOrigin->setChecked(task.Sync == cySyncOrigin);
    ui->rbSyncSelect->setChecked(task.Sync == cySyncSelect);
    ShowInHistoryBox(ui->cbSyncDir, task.SyncDir);
    ui->cbDelVol->setChecked(task.FreeSpace);
    // A size typed that is no size stays while the rest of the window
    // follows another control: the size shown in its place would be saved
    // as if typed.
    if (!refreshing_ || CleanupSpaceSizeReadable(ui->edVolSize->text(), task.SpaceSize))
        ui->edVolSize->setText(SizeStr(task.SpaceSize));
    ui->cxSecOptions->setChecked(SecAgeOn(task.SecOptions));
    // A stored count of 0 shows as 1. TakeOwnControls applies the same lower limit when it tests
    // whether the user changed anything.
    ui->reSecCount->setValue(std::max(1, SecCount(task.SecOptions)));
    ui->rbSecWeeks->setChecked(SecUnit(task.SecOptions) == suWeeks);
    ui->rbSecMonths->setChecked(SecUnit(task.SecOptions) == suMonths);
    ui->rbSecYears->setChecked(SecUnit(task.SecOptions) == suYears);
    // Both boxes say what is retained, the fields what is deleted, hence the negation. With
    // EmptyDirs off the root box is on whatever EmptyRoot holds, as retaining empty folders
    // includes the root.
    ui->cbEmptyDirs->setChecked(!task.EmptyDirs);
    ui->cbEmptyRoot->setChecked(!task.EmptyRoot || !task.EmptyDirs);
    ui->RecycleCB->setChecked(task.UseRecycler);
}

void TCleanUpDialog::TakeOwnControls(TCleanupTask& t) const
{
    t.Directory = ui->cbDir->currentText().trimmed();
    t.Subject = ui->rbDirs->isChecked() ? csRootDirs : ui->rbBakFiles->isChecked() ? csSecCopies : csFiles;
    t.Types = ui->IncludeTypesCB->isChecked() ? 1 : ui->ExcludeTypesCB->isChecked() ? 2 : 0;
    t.TypeList = ui->TypenEdit->text().trimmed();
    t.Compressed = ui->UnPackCB->isChecked();
    t.Sync = ui->rbSyncSelect->isChecked() ? cySyncSelect : ui->rbSyncOrigin->isChecked() ? cySyncOrigin : cySyncOff;
    t.SyncDir = ui->cbSyncDir->currentText().trimmed();
    t.FreeSpace = ui->cbDelVol->isChecked();
    // Values the user did not touch keep the form they were stored in; a
    // text that is no size leaves the size as it was (saving and starting
    // refuse it).
    int64_t size = 0;
    if (ui->edVolSize->text() != SizeStr(task_.SpaceSize) && TryStrToByteSize(ui->edVolSize->text().trimmed(), size) &&
        size > 0)
        t.SpaceSize = size;
    const int unit = ui->rbSecYears->isChecked() ? suYears : ui->rbSecMonths->isChecked() ? suMonths : suWeeks;
    const int packed = PackSecOptions(ui->reSecCount->value(), unit, ui->cxSecOptions->isChecked());
    // What the controls pack to when left alone. With a stored count of 0 the spin box shows 1, so
    // packed is made with 1; shown is made with 1 as well, the two match and the stored 0
    // survives.
    const int shown =
        PackSecOptions(std::max(1, SecCount(task_.SecOptions)), SecUnit(task_.SecOptions), SecAgeOn(task_.SecOptions));
    if (packed != shown) t.SecOptions = packed;
    t.EmptyDirs = !ui->cbEmptyDirs->isChecked();
    t.EmptyRoot = t.EmptyDirs && !ui->cbEmptyRoot->isChecked();
    t.UseRecycler = ui->RecycleCB->isChecked();
}

// Layout only: CleanupViewOf decides from one copy of the task and this carries the result to the
// widgets, so a new rule belongs there. Captions depend on the task as well and are set anew each
// time.
void TCleanUpDialog::ApplyView()
{
    const TCleanupTask t = Task();
    const TCleanupView v = CleanupViewOf(t);
    ui->pgSource->setCurrentWidget(v.FtpPage ? ui->tsFtp : ui->tsDir);
    ui->gbAge->setTitle(CleanupAgeCaption(t));
    ui->gbFilter->setTitle(CleanupFilterCaption(t));
    ui->StartBtn->setText(CleanupStartCaption(t));
    ui->gbBakSec->setTitle(CleanupSecGroupCaption(t));
    ui->gbTypes->setVisible(v.TypesGroup);
    ui->gbOptions->setVisible(v.OptionsPages);
    ui->pgOptions->setCurrentWidget(v.SecCopiesOnly ? ui->tsSecOptions : ui->tsSync);
    ui->gbOptions->setTitle(v.SecCopiesOnly ? Tr("Option for deleting security copies") : Tr("Synchronize"));
    ui->gbBakSec->setVisible(v.SecGroup);
    ui->gbAge->setVisible(v.AgeGroup);
    ui->cbEmptyDirs->setVisible(v.RetainEmptyDirs);
    ui->cbEmptyRoot->setEnabled(v.RetainEmptyRootEnabled);
    // Hiding a control does not clear it: TakeOwnControls still reads its value into the task.
    ui->RecycleCB->setVisible(v.LocalOnly);
    ui->cbDelVol->setVisible(v.LocalOnly);
    ui->edVolSize->setVisible(v.LocalOnly);
    ui->TypenEdit->setEnabled(v.TypesEditEnabled);
    ui->TypenBtn->setEnabled(v.TypesEditEnabled);
    ui->cbSyncDir->setEnabled(v.SyncFolder);
    ui->btSyncDir->setEnabled(v.SyncFolder);
    ui->bbtDriveId->setEnabled(v.SyncOrigin);
    ui->reCount->setEnabled(v.AgeCount);
    ui->DateTimePicker->setEnabled(v.AgeDate);
}

// Reached from both boxes, include telling which one changed. Example: Exclude is on and Include
// gets checked; Exclude is cleared silently, and Types is then read as 1. Clearing a box leaves
// the other alone, so both can be off.
void TCleanUpDialog::TypesClicked(bool include)
{
    if (loading_) return;
    // The two boxes exclude each other.
    QCheckBox* other = include ? ui->ExcludeTypesCB : ui->IncludeTypesCB;
    QCheckBox* self = include ? ui->IncludeTypesCB : ui->ExcludeTypesCB;
    if (self->isChecked()) {
        // The other box gives way as part of this choice, not as one of its own.
        const QSignalBlocker quiet(other);
        other->setChecked(false);
    }
    // Must follow the clearing above: with both boxes on, TakeOwnControls would read Include even
    // when Exclude was just chosen.
    Refresh(Task());
    Changed();
    // A type filter with no types has nothing to match, so the list is asked for at once.
    if (self->isChecked() && ui->TypenEdit->text().trimmed().isEmpty()) EditTypes();
}

void TCleanUpDialog::EditTypes()
{
    TCleanupTask t = Task();
    QString types = t.TypeList;
    if (!Prompts.Types(this, types)) return;
    t.TypeList = types.trimmed();
    Refresh(t);
    Changed();
}

std::pair<QString, QString> TCleanUpDialog::FilterTitles(const TCleanupTask& t) const
{
    const bool dirs = t.Subject == csRootDirs;
    return {dirs ? Tr("Filter for directories") : Tr("Filter for filenames"),
            dirs ? Tr("Delete root directories") : Tr("Delete files")};
}

// Values go by position, and the leading texts share one type, so two swapped ones would compile
// unnoticed. ext serves both the file filter and the extension itself.
TToolDialogKind TCleanUpDialog::Kind() const
{
    const QString ext = QStringLiteral("cuj");
    return {Tr("Clean up backup directory"), Tr("Cleanup task"), Tr("Load cleanup task"), Tr("Save cleanup task"),
            TaskFileFilter(Tr("Cleanup tasks|*.%s"), ext), ext, lkCleanup, true, paCleanup, RunFramesCleanup};
}

// Returns true if the run may go on. No candidates means no question: nothingFound_ is set and the
// run is turned down with declined_ still false, so Start can tell the two cases apart.
bool TCleanUpDialog::ConfirmCandidates(const TCleanupTask& task, TFileTransferList& list,
                                       const TRestoreConfirmation& found)
{
    const int count = found.Count;
    const bool rootDirs = task.Subject == csRootDirs;
    if (count == 0) {
        nothingFound_ = true;
        return false;
    }
    TConfirmCall call;
    call.Mode = rootDirs ? cmCleanUpDirs : cmCleanupFiles;
    call.Context = rootDirs ? cmNone : cmView;
    call.TaskName = QFileInfo(jobName_).fileName();
    // The folder the person chose, or the server's address: never the
    // local copy a server's folder is read into.
    call.Source = found.Source;
    if (task.Sync == cySyncSelect && !rootDirs) call.Dest = SafeFormat(Tr("will be synchronized with \"%s\""), task.SyncDir);
    else if (task.Sync == cySyncOrigin && !rootDirs) call.Dest = Tr("will be synchronized with source directory");
    const QString types = task.Types == 1   ? SafeFormat(Tr("of type \"%s\""), task.TypeList)
                          : task.Types == 2 ? SafeFormat(Tr("except for types \"%s\""), task.TypeList)
                                            : Tr("All");
    call.Types = SafeFormat(Tr("Mode: %s"), rootDirs ? Tr("Directories only") : types);
    // The whole part of Now() is the day, so the age is worked out from midnight: 45000.75 becomes
    // 45000.
    call.Age = SafeFormat(Tr("Age: %s"), GetCleanAgeSelection(task.AgeMode, task.TimeCount, task.Date,
                                                               std::floor(Now()), rootDirs)
                                             .Text);
    call.Filter = SafeFormat(Tr("Filter: %s"), FilterText(FilterOf(task)));
    call.Anzahl = count;
    declined_ = !Prompts.Confirm(call, list);
    return !declined_;
}

bool TCleanUpDialog::ReadyToSave()
{
    // The file would hold another size than the one typed.
    if (CleanupSpaceSizeReadable(ui->edVolSize->text(), task_.SpaceSize)) return true;
    Prompts.Error(this, Tr("Invalid size value!"));
    ui->edVolSize->setFocus();
    return false;
}

// Checks the task, runs it and then shows at most one message. The chain after the run goes by
// rank: a reason for not starting, silence if the closing display spoke, status 5 for a cancel,
// another nonzero status, nothing found, and last the end line, which is left out for a list the
// user declined.
TBuResult TCleanUpDialog::Start()
{
    const TCleanupTask task = Task();
    const QString problem = CleanupStartProblem(task);
    if (!problem.isEmpty()) {
        Prompts.Error(this, problem);
        return brError;
    }
    // Freeing space deletes the oldest files up to the size: a text that is
    // no size must not stand for another one.
    if (task.FreeSpace && task.Sync == cySyncOff && !CleanupSpaceSizeReadable(ui->edVolSize->text(), task_.SpaceSize)) {
        ExitStatus = 6;
        Prompts.Error(this, Tr("Invalid size value!"));
        ui->edVolSize->setFocus();
        return brError;
    }
    nothingFound_ = false;
    declined_ = false;
    const QString jobName = jobName_;
    // task and jobName are captured by reference; that holds because RunTool returns the outcome
    // before they go out of scope.
    const TToolRunOutcome out = RunTool(
        Tr("Directory:"), task.CuFtp ? GetFtpUrl(task.FtpPar) : task.Directory, false, true,
        [this, &task, &jobName](const TToolRun& run) {
            TCleanupServices services;
            TToolRunOutcome o;
            ServeRun(services, run, o);
            services.Confirm = [this, &task](TFileTransferList& list, const TRestoreConfirmation& call) {
                bool confirmed = false;
                // The result is written through a reference, so the call has to be finished before
                // the next line reads it; a merely queued call would break this.
                RunOnUiThread([&] { confirmed = ConfirmCandidates(task, list, call); });
                return confirmed;
            };
            o.Result = RunCleanupTask(task, jobName, iaPrompt, services, o.NotStarted);
            return o;
        });
    // A run that failed says so first; a list the user declined needs no
    // more words.
    if (!out.NotStarted.isEmpty()) Prompts.Error(this, out.NotStarted);
    // The progress window's closing display has told the outcome.
    else if (out.ClosingCode >= 0) {}
    else if (ExitStatus == 5) Prompts.Error(this, Tr("Canceled by user"));
    else if (ExitStatus != 0) Prompts.Error(this, out.EndLine);
    else if (nothingFound_)
        Prompts.Info(this, task.Subject == csRootDirs ? Tr("No matching directories found!")
                                                      : Tr("No matching files for Cleanup found!"));
    else if (!declined_) Prompts.Info(this, out.EndLine);
    return out.Result;
}

void TCleanUpDialog::Retranslate()
{
    // Puts back the form's own captions, so the Refresh after it has to set those that depend on
    // the task.
    ui->retranslateUi(this);
    Refresh(Task());
}

// Defined here, where Ui::CleanUpDialog is complete, as the unique_ptr needs the full type to
// delete it.
TCleanUpDialog::~TCleanUpDialog() = default;

}  // namespace corvasta
