/*
 * Edits a verify task in the window's controls and runs it behind the progress window. Handlers
 * that change more than a control's own value work on a copy: Task() gives it, ShowTask puts it
 * back into the controls, and Changed marks the edit. Filling the controls raises the same signals
 * as a user does, so handlers check loading_ to tell the two apart. Start works on its own copy of
 * the task and reports an outcome only where the progress window has not already done so.
 */
#include "tools/forms/verify_dialog.h"

#include "ui_verify_dialog.h"

#include "foundation/date_format.h"
#include "foundation/destinations.h"
#include "foundation/display_texts.h"
#include "foundation/exceptions.h"
#include "foundation/forms/on_ui_thread.h"
#include "foundation/log_names.h"
#include "foundation/path_names.h"
#include "foundation/safe_format.h"
#include "platform/translation.h"
#include "task/log_settings_rules.h"
#include "run/forms/log_viewer.h"
#include "run/log_service.h"
#include "services/connection_params.h"
#include "tools/local_verify.h"
#include "tools/mail_report.h"
#include "tools/tool_task_run.h"
#include "tools/tool_window_rules.h"
#include "tools/tool_window_settings.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFileInfo>

#include <vector>

namespace corvasta {

namespace {

// Without the dot: Kind puts it into the file filter, giving "*.vfj", and also passes it on by
// itself.
const char* const VerifyExt = "vfj";

}  // namespace

// What the shared window needs to know of this task type. The member pointers let it reach the
// source, the FTP settings and the two histories without naming the type; the histories stand in
// the same order as the boxes bound in the constructor, source before destination.
const TToolTaskKind<TVerifyTask, TVerifyWindowState> VerifyWindowKind{
    8, taVerify, &TVerifyTask::Source, &TVerifyTask::VfFtp, {&TVerifyWindowState::Sources, &TVerifyWindowState::Dests},
    [] { return NewVerifyTask(); }, [](const QString& file) { return VerifyTaskFromBackupTask(file); },
    ReadVerifyTaskFile, WriteVerifyTaskFile, ReadVerifyWindowState, WriteVerifyWindowState,
    [] { return Tr("Verify files"); }};

TVerifyDialog::TVerifyDialog(QWidget* parent) : TToolTaskDialog(parent), ui(std::make_unique<Ui::VerifyDialog>())
{
    ui->setupUi(this);
    BindTaskControls({ui->rbLocal,
                      ui->gbBakFiles,
                      ui->bbtStart,
                      {ui->rbAll, ui->rbOlder, ui->rbNewer, ui->rbODays, ui->rbNDays, ui->rbOWeeks, ui->rbNWeeks,
                       ui->rbOMonths, ui->rbNMonths, ui->rbOYears, ui->rbNYears},
                      {ui->cbSource, ui->cbDest}});
    // Each lambda captures its mode by value, since r and mode are gone when a button is toggled.
    for (QRadioButton* r : {ui->rbSingle, ui->rbFolderZip, ui->rbZip}) {
        const int mode = r == ui->rbSingle ? vmSeparated : r == ui->rbFolderZip ? vmZipPerDir : vmOneZip;
        // A click on the option already chosen changes nothing.
        connect(r, &QRadioButton::toggled, this, [this, mode](bool on) {
            if (on) LayoutClicked(mode);
        });
    }
    // A copy, so that the two destination buttons get the same handler without joining the shared
    // window's age buttons.
    std::vector<QRadioButton*> options = c_.AgeButtons;
    options.insert(options.begin(), {ui->rbtOrigin, ui->rbtSelect});
    for (QRadioButton* r : options)
        connect(r, &QRadioButton::toggled, this, [this](bool on) {
            // Switching options toggles two buttons, the one left and the one chosen; only the
            // chosen one counts, so a switch is handled once.
            if (!on || loading_) return;
            Changed();
            ApplyView();
        });
    connect(ui->cbSource, &QComboBox::editTextChanged, this, [this] { Changed(); });
    connect(ui->cbDest, &QComboBox::editTextChanged, this, [this] { Changed(); });
    // Toggled, not clicked: a screen reader's toggle is no click.
    for (QCheckBox* box : {ui->UnpackCB, ui->cbDecrypt})
        connect(box, &QCheckBox::toggled, this, [this] {
            if (!loading_) Changed();
        });
    connect(ui->btSource, &QToolButton::clicked, this, [this] { ChooseSource(); });
    connect(ui->btDest, &QToolButton::clicked, this,
            [this] { ChooseFolder(&TVerifyTask::Dest, Tr("Select destination directory")); });
    connect(ui->bbPassword, &QPushButton::clicked, this, [this] { EditPassword(); });

    ShowWindowState();
}

// Defined here because the header only declares Ui::VerifyDialog, and the unique_ptr needs the
// complete type to delete it.
TVerifyDialog::~TVerifyDialog() = default;

void TVerifyDialog::ShowOwnControls(const TVerifyTask& task)
{
    // An exclusive radio button ignores being unchecked while it is the chosen one, so the change
    // comes from the call that passes true. From vmSeparated to vmOneZip, the first line does
    // nothing and rbZip then clears rbSingle.
    ui->rbSingle->setChecked(task.VerifyMode == vmSeparated);
    ui->rbFolderZip->setChecked(task.VerifyMode == vmZipPerDir);
    ui->rbZip->setChecked(task.VerifyMode == vmOneZip);
    ShowInHistoryBox(ui->cbSource, task.Source);
    ShowInHistoryBox(ui->cbDest, task.Dest);
    ui->rbtOrigin->setChecked(task.Origin);
    ui->rbtSelect->setChecked(!task.Origin);
    ui->UnpackCB->setChecked(task.UnCompress);
    // Checked means that nothing is decrypted, the reverse of what the box's name suggests;
    // TakeOwnControls reads it back the same way.
    ui->cbDecrypt->setChecked(task.NoDecrypt);
}

// Overwrites just the fields that have a control here. ZipBase and DefPwd have none and keep the
// values t came with.
void TVerifyDialog::TakeOwnControls(TVerifyTask& t) const
{
    t.VerifyMode = ui->rbZip->isChecked() ? vmOneZip : ui->rbFolderZip->isChecked() ? vmZipPerDir : vmSeparated;
    t.Source = ui->cbSource->currentText().trimmed();
    t.Dest = ui->cbDest->currentText().trimmed();
    t.Origin = ui->rbtOrigin->isChecked();
    t.UnCompress = ui->UnpackCB->isChecked();
    t.NoDecrypt = ui->cbDecrypt->isChecked();
}

void TVerifyDialog::ApplyView()
{
    const TVerifyView v = VerifyViewOf(Task());
    ui->rbFolderZip->setEnabled(v.ZipModesEnabled);
    ui->rbZip->setEnabled(v.ZipModesEnabled);
    ui->rbFtp->setEnabled(v.FtpEnabled);
    ui->pnRef->setVisible(v.ReferenceChoice);
    ui->UnpackCB->setVisible(v.SeparatedOptions);
    ui->cbDecrypt->setVisible(v.SeparatedOptions);
    // Narrower than the two boxes above: with separate files on FTP, those stay visible and this
    // group is hidden.
    ui->gbBakFiles->setVisible(v.SeparatedOptions && !v.FtpPage);
    ui->pgSource->setCurrentWidget(v.FtpPage ? ui->tsFtp : ui->tsDir);
    ui->pgDest->setCurrentWidget(v.SelectionPage ? ui->tsSelection : ui->tsOrigin);
    ui->reCount->setEnabled(v.AgeCount);
    ui->DateTimePicker->setEnabled(v.AgeDate);
}

void TVerifyDialog::ShowSummaries()
{
    TToolTaskDialog::ShowSummaries();
    ui->bbPassword->setIcon(style()->standardIcon(task_.DefPwd.isEmpty() ? QStyle::SP_DialogResetButton
                                                                         : QStyle::SP_DialogApplyButton));
}

void TVerifyDialog::LayoutClicked(int mode)
{
    // ShowOwnControls toggles these buttons too. Without this check, loading an archive task could
    // open the archive question.
    if (loading_) return;
    TVerifyTask t = Task();
    const bool askArchive = SetVerifyLayout(t, mode);
    ShowTask(t);
    Changed();
    // Last, because ChooseSource starts from Task() and must find the new layout already shown.
    if (askArchive) ChooseSource();
}

void TVerifyDialog::ChooseSource()
{
    TVerifyTask t = Task();
    if (t.VerifyMode == vmSeparated) {
        const QString start = QFileInfo(t.Source).isDir() ? t.Source : DocumentsDir;
        const QString dir = Prompts.Folder(this, Tr("Select directory for verification"), start);
        // Cancelling a folder choice leaves the task untouched.
        if (dir.isEmpty()) return;
        t.Source = dir;
    } else {
        QString root = t.ZipBase;
        if (t.VerifyMode == vmZipPerDir) {
            root = Prompts.Folder(this, Tr("Select backup directory"), QFileInfo(root).isDir() ? root : DocumentsDir);
            if (root.isEmpty()) return;
        } else if (!QFileInfo(t.Source).suffix().isEmpty()) {
            // With Source "/bak/jan.zip" the choice starts in "/bak"; a Source without a suffix
            // leaves ZipBase as the start.
            root = ExtractFileDir(t.Source);
        }
        const QString title = t.VerifyMode == vmZipPerDir ? Tr("Select zip archive in root folder for verification")
                                                          : Tr("Select zip archive for verification");
        const QString archive = Prompts.File(this, title, root.isEmpty() ? DocumentsDir : root,
                                             Tr("Zip archives|*.zip|all|*.*"), false);
        // Cancelling the archive choice, unlike a folder choice, empties Source. ZipBase stays, so
        // the next attempt can start from it.
        t.Source = archive;
        // For root "/bak" and archive "/bak/docs/a.zip", vmZipPerDir keeps "/bak" and vmOneZip
        // keeps "/bak/docs".
        if (!archive.isEmpty()) t.ZipBase = t.VerifyMode == vmZipPerDir ? root : ExtractFileDir(archive);
    }
    ShowTask(t);
    Changed();
}

void TVerifyDialog::EditPassword()
{
    TVerifyTask t = Task();
    QString pwd = t.DefPwd;
    if (!Prompts.Password(this, Tr("Use fixed password"), pwd)) return;
    // An empty password that was confirmed is stored as well, and the button's mark then goes back
    // to the reset icon.
    t.DefPwd = pwd;
    ShowTask(t);
    Changed();
}

std::pair<QString, QString> TVerifyDialog::FilterTitles(const TVerifyTask&) const
{
    return {Tr("Filter for filenames"), Tr("Verify files")};
}

TToolDialogKind TVerifyDialog::Kind() const
{
    const QString ext = QLatin1String(VerifyExt);
    return {Tr("Verify backed-up files"), Tr("Verify task"), Tr("Load verify task"), Tr("Save verify task"),
            TaskFileFilter(Tr("Verify tasks|*.%s"), ext), ext, lkVerify, true, paVerify, RunFramesVerify};
}

TBuResult TVerifyDialog::Start()
{
    StartingNewTask();
    // Copies, so the job reads no members of the window while it runs. The lambda may hold them by
    // reference because RunTool hands back the job's outcome before they go out of scope.
    const TVerifyTask task = Task();
    const QString jobName = jobName_;
    const TToolRunOutcome out =
        // The place compared with comes with the comparison's header.
        RunTool(Tr("Compare to:"), QString(), true, false, [&task, &jobName](const TToolRun& run) {
            TVerifyServices services;
            TToolRunOutcome o;
            ServeRun(services, run, o);
            services.Interaction = &run.Ask;
            services.Title = Tr("Verify backed-up files");
            o.Result = RunVerifyTask(task, jobName, iaPrompt, services, o.NotStarted);
            return o;
        });
    // The order matters: a run that never started has only its reason to tell, and a closing
    // display makes a second message needless. Without one, ClosingCode is -1 and EndLine is
    // shown, as information for status 0 and as an error otherwise, except after a cancel.
    if (!out.NotStarted.isEmpty()) {
        // A cancel is no news to the one who cancelled.
        if (ExitStatus != 5) Prompts.Error(this, out.NotStarted);
    } else if (out.ClosingCode >= 0) {
        // The progress window's closing display has told the outcome.
    } else if (ExitStatus == 0) {
        Prompts.Info(this, out.EndLine);
    } else if (ExitStatus != 5) {
        Prompts.Error(this, out.EndLine);
    }
    return out.Result;
}

void TVerifyDialog::NewTaskShown()
{
    // An archive layout whose archive is not known yet asks for it first.
    if (task_.VerifyMode != vmSeparated && !QFileInfo(task_.Source).isFile()) {
        // An empty, missing or folder path all count as unknown. The call ends in Changed unless a
        // folder choice is cancelled, hence the status set afterwards.
        ChooseSource();
        // Still the task as the backup task made it: nothing to save yet.
        SetEditStatus(esNew);
    }
}

void TVerifyDialog::Retranslate()
{
    ui->retranslateUi(this);
    // Comes second, since retranslateUi puts the form's own texts back over those set by code.
    ShowSummaries();
}

}  // namespace corvasta
