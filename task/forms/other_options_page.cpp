/*
 * Edits a private copy of a task's settings, task_, and reports edits through Changed. ShowTask
 * loads the copy, Follow merges in what other pages changed, and TakeTask writes this page's share
 * back to the caller. The controls for synchronisation, mail and programs change task_ at once,
 * while those on the option pages wait until ApplyOptionPage stores the page on show. The flag
 * filling_ is up while code sets the controls, so that their signals are not taken for choices of
 * the user. ApplyEnabling derives from task_ which synchronisation controls can be used, and has
 * to run after a change to the settings it reads.
 */
#include "task/forms/other_options_page.h"

#include "ui_other_options_page.h"

#include "foundation/forms/printer_list.h"
#include "foundation/forms/control_helpers.h"
#include "foundation/forms/message_dialogs.h"
#include "foundation/log_names.h"
#include "foundation/settings_folder.h"
#include "platform/translation.h"
#include "services/forms/mail_dialog.h"
#include "task/forms/add_programs_dialog.h"
#include "task/forms/password_dialog.h"
#include "task/forms/placeholder_dialog.h"
#include "task/forms/suffix_dialog.h"
#include "task/forms/sync_suffix_dialog.h"
#include "task/log_settings_rules.h"

#include <QButtonGroup>
#include <QFileInfo>
#include <QKeyEvent>
#include <QScopedValueRollback>
#include <QStyle>

namespace corvasta {

namespace {

// Gives the point at the lower left corner of the control in screen coordinates, so a dialog
// opened there leaves the control in view. For a control 24 pixels high this is its local point
// (0, 24).
QPoint BelowControl(const QWidget* w)
{
    return w->mapToGlobal(QPoint(0, w->height()));
}

QPoint Centred()
{
    return QPoint(-1, -1);
}

}  // namespace

TOtherOptionsPage::TOtherOptionsPage(QWidget* parent) : TTaskPage(parent), ui(std::make_unique<Ui::OtherOptionsPage>())
{
    ui->setupUi(this);
    // The ids are the log levels themselves: FillOptionPage looks a button up by the level bits of
    // LogFile, and ApplyOptionPage passes the checked id on as the level. Renumbering them would
    // change what is stored.
    levels_ = new QButtonGroup(this);
    levels_->addButton(ui->rbModeOff, 0);
    levels_->addButton(ui->rbModeShort, 1);
    levels_->addButton(ui->rbModeLong, 2);
    levels_->addButton(ui->rbModeVerbose, 3);
    // These ids do not run from low to high. They have to agree with PriorityIndex and
    // PriorityOfIndex, which translate between them and the stored priority.
    priorities_ = new QButtonGroup(this);
    priorities_->addButton(ui->rbPrNormal, 0);
    priorities_->addButton(ui->rbPrVeryLow, 1);
    priorities_->addButton(ui->rbPrLow, 2);
    priorities_->addButton(ui->rbPrHigh, 3);
    priorities_->addButton(ui->rbPrVeryHigh, 4);
    ui->btLogPh->setIcon(style()->standardIcon(QStyle::SP_FileDialogContentsView));
    ui->btLogReset->setIcon(style()->standardIcon(QStyle::SP_DialogResetButton));
    MarkRuntimeTexts(ui->laLogDir, {QStringLiteral("text"), QStringLiteral("toolTip")});

    // activated comes only from the user, not from setCurrentIndex, so this connection needs no
    // test of filling_.
    connect(ui->cbSync, &QComboBox::activated, this, [this](int index) { SyncChosen(index); });
    // A choice acts however it is turned on, a screen reader's toggle too.
    for (QRadioButton* b : {ui->rbSyncBefore, ui->rbSyncAfter})
        connect(b, &QRadioButton::toggled, this, [this](bool on) {
            if (on && !filling_) SyncWhenChosen();
        });
    // So do the boxes (a screen reader's toggle is no click); the page's own
    // settings of them are no choice.
    connect(ui->cbSyncRecycle, &QCheckBox::toggled, this, [this](bool checked) {
        if (filling_) return;
        task_.UseRecycler = checked;
        SetChanged();
    });
    connect(ui->KeepBakCB, &QCheckBox::toggled, this, [this] {
        if (!filling_) KeepBakClicked();
    });
    connect(ui->KeepSyncCB, &QCheckBox::toggled, this, [this] {
        if (!filling_) KeepSyncClicked();
    });
    connect(ui->BakNameBtn, &QPushButton::clicked, this, [this] { EditBakSettings(); });
    connect(ui->SyncNameBtn, &QPushButton::clicked, this, [this] { EditSyncSettings(); });
    connect(ui->cbMail, &QCheckBox::toggled, this, [this](bool checked) {
        if (!filling_) MailClicked(checked);
    });
    connect(ui->MailBtn, &QPushButton::clicked, this, [this] { EditMail(); });
    connect(ui->cbPreC, &QCheckBox::toggled, this, [this](bool checked) {
        if (!filling_) ProgramClicked(true, checked);
    });
    connect(ui->cbPostC, &QCheckBox::toggled, this, [this](bool checked) {
        if (!filling_) ProgramClicked(false, checked);
    });
    connect(ui->ExtBtn, &QPushButton::clicked, this, [this] { EditPrograms(); });
    connect(ui->cbNoAttributes, &QCheckBox::toggled, this, [this](bool checked) {
        if (filling_) return;
        task_.CopyNoAttributes = checked;
        SetChanged();
    });

    // The row is -1 when the list has no current entry. Filling reads the new page from task_, so
    // edits left unapplied on a page are gone when the user comes back to it.
    connect(ui->lbOptions, &QListWidget::currentRowChanged, this, [this](int row) {
        if (row >= 0) FillOptionPage(row);
    });
    connect(ui->btnApply, &QPushButton::clicked, this, [this] { ApplyOptionPage(); });

    // Any edit on an option page waits for "Apply changes".
    for (QWidget* w : ui->pcOptions->findChildren<QWidget*>()) {
        // This box has its own handler, which stores the choice at once, so it must not wake the
        // Apply button as well.
        if (w == ui->cbNoAttributes) continue;
        // Covers check boxes and radio buttons alike; a button that is not checkable never emits
        // toggled.
        if (auto* b = qobject_cast<QAbstractButton*>(w))
            connect(b, &QAbstractButton::toggled, this, [this] { OptionChanged(); });
        if (auto* e = qobject_cast<QLineEdit*>(w))
            connect(e, &QLineEdit::textChanged, this, [this] { OptionChanged(); });
        if (auto* s = qobject_cast<QSpinBox*>(w))
            connect(s, &QSpinBox::valueChanged, this, [this] { OptionChanged(); });
    }
    // A QPlainTextEdit is none of the three classes tested in the loop, so the description needs a
    // connection of its own.
    connect(ui->meDesc, &QPlainTextEdit::textChanged, this, [this] { OptionChanged(); });
    // A timeout of 0 leaves the maximum without use, so its field is disabled. There is no test of
    // filling_ here, as the field has to follow while a page is filled too.
    connect(ui->reTimeout, &QSpinBox::valueChanged, this,
            [this](int value) { ui->reTimeoutMax->setEnabled(value != 0); });
    // A change of level emits this twice, for the button going off and for the one going on; only
    // the second is acted on.
    connect(levels_, &QButtonGroup::idToggled, this, [this](int, bool checked) {
        if (checked && !filling_) ShowLogLevel();
    });
    connect(ui->rbNoRepl, &QRadioButton::toggled, this,
            [this] { ui->edReplChar->setEnabled(ui->rbRepl->isChecked()); });
    for (QCheckBox* box : {ui->cbIgnoreJunctions, ui->cbJunctions})
        connect(box, &QCheckBox::toggled, this, [this] {
            if (!filling_) JunctionBoxesFollow();
        });
    connect(ui->rbDefLog, &QRadioButton::toggled, this, [this](bool on) {
        if (!on || filling_) return;
        // The typed name is dropped here, so going to the default log and back to a task log
        // brings DefaultTaskLogName and not the earlier name.
        ui->edLogname->clear();
        ui->edLogname->setEnabled(false);
        ui->btLogPh->setEnabled(false);
        ui->cbDelLog->setChecked(false);
        ui->cbDelLog->setEnabled(false);
        ShowLogFolder();
    });
    connect(ui->rbTaskLog, &QRadioButton::toggled, this, [this](bool on) {
        if (!on || filling_) return;
        ui->edLogname->setEnabled(true);
        ui->btLogPh->setEnabled(true);
        ui->cbDelLog->setEnabled(true);
        if (ui->edLogname->text().isEmpty()) ui->edLogname->setText(DefaultTaskLogName(lkBackup));
        ShowLogFolder();
    });
    // textEdited is silent when code calls setText, which is why the handlers that set the name
    // themselves call ShowLogFolder afterwards.
    connect(ui->edLogname, &QLineEdit::textEdited, this, [this] { ShowLogFolder(); });
    connect(ui->btLogReset, &QToolButton::clicked, this, [this] {
        // The click comes first because it enables the name field through the rbTaskLog handler.
        // When that button is already checked the click changes nothing, and the name is still
        // reset below.
        ui->rbTaskLog->click();
        ui->edLogname->setText(DefaultTaskLogName(lkBackup));
        ui->edLogname->setFocus();
        ShowLogFolder();
    });
    connect(ui->btLogPh, &QToolButton::clicked, this, [this] {
        const TPhType kind = task_.FtpBackup ? ptOtherLog : ptBuLog;
        InsertAtSelection(ui->edLogname, [this, kind] { return SelectPlaceHolder(BelowControl(ui->btLogPh), kind); });
        ShowLogFolder();
    });
    connect(ui->btnRestBuf, &QPushButton::clicked, this,
            [this] { ui->reBuffer->setValue(DefaultBufferKiB(task_.FtpBackup)); });

    // Gives task_ a complete content before a caller supplies a task. It comes after the
    // connections, since choosing the first row below fills its page through currentRowChanged.
    ShowTask(NewTaskSettings(), TTaskEditContext());
    ui->lbOptions->setCurrentRow(opDescription);
}

TOtherOptionsPage::~TOtherOptionsPage() = default;

QString TOtherOptionsPage::Title() const
{
    return windowTitle();
}

void TOtherOptionsPage::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) {
        ui->retranslateUi(this);
        ShowDynamicTexts();
    }
    TTaskPage::changeEvent(event);
}

// The texts that depend on the task and the level shown.
void TOtherOptionsPage::ShowDynamicTexts()
{
    // Both texts depend on task_ and would be lost to the fixed ones of the form after
    // retranslateUi, so changeEvent calls this right after it.
    ShowLogLevel();
    ui->laBuffer->setText(task_.FtpBackup ? Tr("Size of FTP buffer:") : Tr("Size of copy buffer:"));
}

void TOtherOptionsPage::keyPressEvent(QKeyEvent* event)
{
    // Shown on its own (outside the editor), the page closes on Escape.
    if (isWindow() && event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    TTaskPage::keyPressEvent(event);
}

// True only while the page is shown as a child of another window. The mail and program handlers
// open their dialogs on a tick only then; otherwise the tick just changes the setting.
bool TOtherOptionsPage::InEditor() const
{
    return !isWindow() && isVisible();
}

void TOtherOptionsPage::SetChanged()
{
    if (!filling_) emit Changed();
}

void TOtherOptionsPage::ShowTask(const TTaskSettings& task, const TTaskEditContext& context)
{
    task_ = task;
    context_ = context;
    clearSourceDeletion_ = false;
    filling_ = true;
    // The index of the box is the numeric value of the mode. A mode above sySelectedDelete is
    // shown as off, while task_ keeps the value it was given.
    ui->cbSync->setCurrentIndex(task_.SyncMode <= sySelectedDelete ? task_.SyncMode : syOff);
    (task_.SyncBefore ? ui->rbSyncBefore : ui->rbSyncAfter)->setChecked(true);
    ui->cbSyncRecycle->setChecked(task_.UseRecycler);
    ui->KeepBakCB->setChecked(task_.BakFiles);
    ui->KeepSyncCB->setChecked(task_.SyncFiles);
    ui->cbMail->setChecked(task_.SendMail != mmNone);
    ui->cbNoAttributes->setChecked(task_.CopyNoAttributes);
    ShowProgramBoxes();
    // ApplyEnabling clears a box when it goes from enabled to disabled. The state left over from
    // the previous task is dropped first, so that it cannot clear settings of the one just loaded.
    enabling_ = TSyncGroupState();
    ApplyEnabling();
    ShowDynamicTexts();
    filling_ = false;
    // FillOptionPage ends with filling_ down whatever it was before, so it is called last. The row
    // can still be -1 at the first call from the constructor, which then fills page 0.
    FillOptionPage(std::max(0, ui->lbOptions->currentRow()));
}

void TOtherOptionsPage::TakeTask(TTaskSettings& task) const
{
    TakeOtherOptions(task_, task);
    // The consent given in SyncChosen takes effect only here, and only while synchronisation is
    // on. If the user agrees and then switches it off again, the caller's DeleteFile stays as it
    // was.
    if (clearSourceDeletion_ && task_.SyncMode != syOff) task.DeleteFile = false;
}

// Takes the whole task from outside and then puts this page's own options back over it. The task
// passed in should already hold this page's synchronisation mode: an older copy that still says
// syOff would win over a mode chosen here since. Changed is not emitted.
void TOtherOptionsPage::Follow(const TTaskSettings& task)
{
    const TTaskSettings mine = task_;
    task_ = task;
    TakeOtherOptions(mine, task_);
    // Another page may switch synchronisation off (deleting at the source,
    // a backup mode that clears the destination); that page decides then.
    if (task.SyncMode != mine.SyncMode && task.SyncMode == syOff) {
        task_.SyncMode = syOff;
        filling_ = true;
        ui->cbSync->setCurrentIndex(syOff);
        filling_ = false;
    }
    // With source deletion already off there is nothing left to clear. Dropping the consent makes
    // SyncChosen ask again if deletion is switched on later.
    if (!task.DeleteFile) clearSourceDeletion_ = false;
    ApplyEnabling();
}

// Brings the synchronisation controls into line with task_ and remembers the state in enabling_
// for the next comparison. The rollback object restores filling_ to its former value, so a caller
// such as ShowTask that has it up keeps it up.
void TOtherOptionsPage::ApplyEnabling()
{
    const QScopedValueRollback showing(filling_, true);
    const TSyncGroupState s = SyncGroupFor(task_);
    // A box that a change disables does not stay ticked; one shown as the
    // task file has it (a file written by hand) stays until then.
    if (enabling_.KeepBakEnabled && !s.KeepBakEnabled) task_.BakFiles = false;
    if (enabling_.KeepSyncEnabled && !s.KeepSyncEnabled) task_.SyncFiles = false;
    if (enabling_.RecycleEnabled && !s.RecycleEnabled) task_.UseRecycler = false;
    // The state s was worked out before the settings above were cleared, so it is computed again
    // from what is left. The controls and the next call then start from the same state.
    enabling_ = SyncGroupFor(task_);
    ui->cbSync->setEnabled(enabling_.Syncable);
    ui->rbSyncBefore->setEnabled(enabling_.WhenEnabled);
    ui->rbSyncAfter->setEnabled(enabling_.WhenEnabled);
    ui->KeepBakCB->setEnabled(enabling_.KeepBakEnabled);
    ui->KeepBakCB->setChecked(task_.BakFiles);
    ui->KeepSyncCB->setEnabled(enabling_.KeepSyncEnabled);
    ui->KeepSyncCB->setChecked(task_.SyncFiles);
    ui->cbSyncRecycle->setEnabled(enabling_.RecycleEnabled);
    ui->cbSyncRecycle->setChecked(task_.UseRecycler);
    ui->BakNameBtn->setEnabled(enabling_.BakSettingsEnabled);
    ui->SyncNameBtn->setEnabled(enabling_.SyncSettingsEnabled);
    ui->gbReplMode->setVisible(!task_.FtpBackup);
    ui->cbNoAttributes->setVisible(LocalDestination(task_));
    ui->cbUseCache->setVisible(LocalDestination(task_));
}

void TOtherOptionsPage::ShowProgramBoxes()
{
    const QScopedValueRollback showing(filling_, true);
    const auto show = [](QCheckBox* box, const TExternalProg& p) {
        box->setChecked(p.Enabled());
        box->setToolTip(p.Enabled() ? p.Command : QString());
    };
    show(ui->cbPreC, task_.PreCmd);
    show(ui->cbPostC, task_.PostCmd);
}

// Settles a mode picked by the user in up to two questions, then shows and stores the result.
// Refusing either one switches synchronisation off; it does not go back to the mode used before.
void TOtherOptionsPage::SyncChosen(int index)
{
    // An index outside the list, such as -1, counts as off.
    int mode = index >= syAll && index <= sySelectedDelete ? index : syOff;
    // A consent already given counts as deletion being off, so the user is not asked again when
    // going from one mode to another. The answer is kept in the flag, and task_.DeleteFile itself
    // is left alone.
    if (SyncAsksAboutSourceDeletion(task_.DeleteFile && !clearSourceDeletion_, mode)) {
        if (ConfirmDialogAt(
                Centred(), Tr("Deleting of files at source and synchronization are incompatible!") + QLatin1Char('\n') +
                               Tr("Deleting of files at source will be disabled by the program - continue?")))
            clearSourceDeletion_ = true;
        else
            mode = syOff;
    }
    if (mode != syOff && SyncAsksWarning(task_.SyncMode, mode) && isVisible() &&
        !ConfirmDialogAt(BelowControl(ui->cbSync),
                         Tr("Enabling synchronization will delete files at your backup directory.\n"
                            "To retain a copy of these files you can check either the option\n"
                            "\"During synchronization\" of the security backup to rename these files\n"
                            "to \"<name>.sync.<ext>\" instead of deleting them or,\n"
                            "if the destination is on a local drive, the option \"Use Trash\".\n"
                            "Enable synchronization?")))
        mode = syOff;
    // The box already shows the user's pick and has to be corrected before the early return. When
    // synchronisation was off and a question is refused, mode equals task_.SyncMode and the box is
    // all that needs to change.
    filling_ = true;
    ui->cbSync->setCurrentIndex(mode);
    filling_ = false;
    if (mode == task_.SyncMode) return;
    task_.SyncMode = static_cast<TSyncMode>(mode);
    ApplyEnabling();
    SetChanged();
}

void TOtherOptionsPage::SyncWhenChosen()
{
    task_.SyncBefore = ui->rbSyncBefore->isChecked();
    SetChanged();
}

void TOtherOptionsPage::KeepBakClicked()
{
    task_.BakFiles = ui->KeepBakCB->isChecked();
    ApplyEnabling();
    SetChanged();
}

void TOtherOptionsPage::KeepSyncClicked()
{
    task_.SyncFiles = ui->KeepSyncCB->isChecked();
    // Keeping renamed files and moving them to the trash are two ways to treat the same files, so
    // choosing the first drops the second. ApplyEnabling then unticks the trash box.
    if (task_.SyncFiles) task_.UseRecycler = false;
    ApplyEnabling();
    SetChanged();
}

void TOtherOptionsPage::EditBakSettings()
{
    if (EditBakSecSettings(task_.FtpBackup, task_.DestMode == dmDrives, task_.BakSec)) SetChanged();
}

void TOtherOptionsPage::EditSyncSettings()
{
    if (EditSyncSecSettings(task_.FtpBackup, task_.DestMode == dmDrives, task_.SyncSec)) SetChanged();
}

void TOtherOptionsPage::MailClicked(bool checked)
{
    if (!checked) {
        task_.SendMail = mmNone;
        SetChanged();
        return;
    }
    if (task_.SendMail != mmNone) return;
    // Outside the editor no dialog opens, and the tick alone switches mail on with mmAlways.
    if (!InEditor()) {
        task_.SendMail = mmAlways;
        SetChanged();
        return;
    }
    // The dialog works on copies, so cancelling leaves task_ untouched. SendMail is then still
    // mmNone, and ShowMailBox takes the user's tick away again.
    TMailData data = task_.MailData;
    TMailMode mode = mmAlways;
    if (ShowMailDialog(nullptr, QFileInfo(context_.FileName).completeBaseName(), data, mode, SettingsFile)) {
        task_.MailData = data;
        task_.SendMail = mode;
        ShowMailBox();
        SetChanged();
    } else {
        ShowMailBox();
    }
}

void TOtherOptionsPage::ShowMailBox()
{
    const QScopedValueRollback showing(filling_, true);
    ui->cbMail->setChecked(task_.SendMail != mmNone);
}

void TOtherOptionsPage::EditMail()
{
    // The click runs MailClicked through the toggled signal, and that opens the dialog itself.
    // Going on from here would open it a second time.
    if (!ui->cbMail->isChecked()) {
        ui->cbMail->click();
        return;
    }
    TMailData data = task_.MailData;
    TMailMode mode = task_.SendMail;
    if (!ShowMailDialog(nullptr, QFileInfo(context_.FileName).completeBaseName(), data, mode, SettingsFile)) return;
    task_.MailData = data;
    task_.SendMail = mode;
    // The mode can come back different from the one passed in, so the box is set from SendMail
    // again.
    ShowMailBox();
    SetChanged();
}

void TOtherOptionsPage::ProgramClicked(bool pre, bool checked)
{
    // A reference into task_, so commands stored by EditPrograms are seen through p at once. When
    // that dialog is cancelled nothing is stored, and Wait is turned back to its switched-off
    // form.
    TExternalProg& p = pre ? task_.PreCmd : task_.PostCmd;
    p.Wait = ExternalProgWait(p.Wait, checked);
    // A program switched on without a command asks for one; one left
    // without a command is not switched on, so the run never starts nothing.
    if (checked && p.Command.isEmpty() && InEditor() && !EditPrograms()) p.Wait = ExternalProgWait(p.Wait, false);
    ShowProgramBoxes();
    SetChanged();
}

// Edits both programs together on copies and stores them only on OK. ProgramClicked relies on the
// result to learn whether the user cancelled. A task without a file name yet uses TaskFolder as
// its path.
bool TOtherOptionsPage::EditPrograms()
{
    const QString path = context_.FileName.isEmpty() ? TaskFolder : QFileInfo(context_.FileName).absolutePath();
    TExternalProg pre = task_.PreCmd;
    TExternalProg post = task_.PostCmd;
    int encrypt = task_.EncryptCommands;
    if (!EditExternalPrograms(path, pre, post, encrypt)) return false;
    task_.PreCmd = pre;
    task_.PostCmd = post;
    task_.EncryptCommands = encrypt;
    ShowProgramBoxes();
    SetChanged();
    return true;
}

void TOtherOptionsPage::ShowOptionPage(TOptionPage page)
{
    // setCurrentRow emits nothing for the row that is already current, so in that case the page is
    // filled directly.
    if (ui->lbOptions->currentRow() == page) FillOptionPage(page);
    else ui->lbOptions->setCurrentRow(page);
}

void TOtherOptionsPage::OptionChanged()
{
    if (!filling_) ui->btnApply->setEnabled(true);
}

// Fits the option boxes to the checked level, which may not have been applied yet. checkedId is -1
// while no level is checked, and that is treated as level 0.
void TOtherOptionsPage::ShowLogLevel()
{
    const int level = std::max(0, levels_->checkedId());
    const TLogKind kind = task_.FtpBackup ? lkFtpBackup : lkBackup;
    ui->gbLogOptions->setVisible(LogOptionsShown(level));
    const TWarningBox warning = WarningBoxFor(level, kind);
    ui->cbWarning->setVisible(warning.Visible);
    // ApplyOptionPage reads the boxes whether they are visible or not, so one that the level does
    // not offer must not stay ticked. The same goes for the error summary below.
    if (warning.Cleared) ui->cbWarning->setChecked(false);
    ui->cbWarning->setText(warning.ShortLog ? Tr("Show warnings in short log") : Tr("Show skipped files in long log"));
    const bool summary = ErrorSummaryShown(level);
    ui->cbErrSummary->setVisible(summary);
    if (!summary) ui->cbErrSummary->setChecked(false);
    // Without a printer the task's choice is shown and kept, not offered.
    OfferOnlyWithPrinter(ui->cbPrint, true);
}

void TOtherOptionsPage::ShowLogFolder()
{
    const QString folder = LogFolderShown(ui->rbTaskLog->isChecked() ? ui->edLogname->text() : QString(), GetLogDir());
    ui->pnLogDir->setVisible(!folder.isEmpty());
    // The width is kept from getting too small for a path, as the page may not be laid out yet:
    // 150 gives 200 - 20 = 180, while 420 gives 400.
    const int width = std::max(ui->tsLogFile->width(), 200) - 20;
    const QString shown = ui->laLogDir->fontMetrics().elidedText(folder, Qt::ElideMiddle, width);
    ui->laLogDir->setText(shown);
    // The full path goes into the tooltip only when the label had to shorten it.
    ui->laLogDir->setToolTip(shown == folder ? QString() : folder);
}

void TOtherOptionsPage::JunctionBoxesFollow()
{
    const bool ignore = ui->cbIgnoreJunctions->isChecked();
    ui->cbJunctions->setEnabled(!ignore);
    // The order matters: the box is unticked before FollowJunctionsOffered reads it. Outside a
    // fill this calls the method again through toggled; the nested call finds the box already off.
    if (ignore) ui->cbJunctions->setChecked(false);
    const bool follow = FollowJunctionsOffered(task_, ui->cbJunctions->isChecked());
    ui->cbFollowJunction->setEnabled(follow);
    if (!follow) ui->cbFollowJunction->setChecked(false);
}

// Loads one page from task_ and switches Apply off. The row in the list, the index of the stacked
// page and the TOptionPage value are the same number, so a new option has to take the same place
// in all three.
void TOtherOptionsPage::FillOptionPage(int index)
{
    filling_ = true;
    ui->pcOptions->setCurrentIndex(index);
    switch (index) {
    case opDescription: ui->meDesc->setPlainText(NoteToText(task_.Note)); break;
    case opSecurity:
        ui->edTaskPwd->setText(task_.TaskPwd);
        // Both fields start with the stored password, so they agree until the user edits one of
        // them.
        ui->edConfPwd->setText(task_.TaskPwd);
        break;
    case opLogFile: {
        // An empty name stands for the default log. The lmOverwrite bit is shown only together
        // with a name of the task's own.
        const bool own = !task_.LogName.isEmpty();
        (own ? ui->rbTaskLog : ui->rbDefLog)->setChecked(true);
        ui->edLogname->setText(task_.LogName);
        ui->edLogname->setEnabled(own);
        ui->btLogPh->setEnabled(own);
        ui->cbDelLog->setEnabled(own);
        ui->cbDelLog->setChecked(own && (task_.LogFile & lmOverwrite));
        ShowLogFolder();
        break;
    }
    case opLogSettings:
        // button returns null for an unknown id, so a level that can occur under lmLevelMask needs
        // a button in levels_. Level 2, for example, checks rbModeLong.
        levels_->button(task_.LogFile & lmLevelMask)->setChecked(true);
        ui->cbPrint->setChecked(task_.LogFile & lmPrint);
        ui->cbWarning->setChecked(task_.LogFile & lmWarnings);
        ui->cbErrSummary->setChecked(task_.LogFile & lmErrorSummary);
        // Called after the boxes are set, because it unticks those that the level does not offer.
        ShowLogLevel();
        break;
    case opFilenames: {
        const TTextChange names = NameCaseOf(task_);
        (names == TTextChange::tcLower   ? ui->rbChgLower
         : names == TTextChange::tcUpper ? ui->rbChgUpper
                                         : ui->rbChgNot)
            ->setChecked(true);
        (task_.ReplMode != cpNot ? ui->rbRepl : ui->rbNoRepl)->setChecked(true);
        // A code of 0 or less shows an empty field; 95 shows an underscore.
        ui->edReplChar->setText(task_.ReplChar > 0 ? QString(QChar(task_.ReplChar)) : QString());
        ui->edReplChar->setEnabled(ui->rbRepl->isChecked());
        break;
    }
    case opJunctions:
        ui->cbIgnoreJunctions->setChecked(task_.IgnoreJunctions);
        ui->cbJunctions->setChecked(!task_.IgnoreJunctions && task_.AllowJunctions);
        ui->cbFollowJunction->setChecked(task_.FollowJunctions);
        // Runs last, so a stored combination that the boxes do not offer is shown corrected. task_
        // keeps the old values until Apply.
        JunctionBoxesFollow();
        break;
    case opBuffer:
        // The maximum has to come before the value, since a spin box cuts a value down to the
        // limit in force at that moment.
        ui->reBuffer->setMaximum(MaxBufferKiB(task_.FtpBackup));
        ui->reBuffer->setValue(BufferKiBShown(task_.BufferSize, task_.FtpBackup));
        ui->cbUseCache->setChecked(!task_.NoWriteCache);
        break;
    case opTimeout:
        ui->reTimeout->setValue(task_.Timeout);
        ui->reTimeoutMax->setValue(task_.TimeoutMax);
        // Set directly as well, because reTimeout emits no valueChanged when the new value equals
        // the one it had.
        ui->reTimeoutMax->setEnabled(ui->reTimeout->value() != 0);
        break;
    case opPriority:
        priorities_->button(PriorityIndex(task_.Priority))->setChecked(true);
        ui->cbReduceLoad->setChecked(!task_.MaxLoad);
        break;
    case opSpeed: ui->reSpeed->setValue(task_.Speed); break;
    case opTimestamp: ui->cbTimestamp->setChecked(task_.TimestampFile); break;
    case opSkipDirs: ui->cbSkipDir->setChecked(task_.SkipUnavailDir); break;
    case opScanDirs: ui->cbScanDirs->setChecked(task_.ScanDirectories); break;
    case opPower: ui->cbNoDisplay->setChecked(task_.AllowDisplayOff); break;
    case opMedia: ui->cbNoVolume->setChecked(task_.NoVolumeCheck); break;
    default: break;
    }
    filling_ = false;
    ui->btnApply->setEnabled(false);
}

// Stores the password typed, after asking for the current one where TaskPwdChange demands it. A
// mismatch or a failed check returns early, so the stored password stays and Apply remains enabled
// for another try.
void TOtherOptionsPage::ApplyTaskPassword()
{
    const QString entered = ui->edTaskPwd->text();
    switch (TaskPwdChange(entered, ui->edConfPwd->text(), task_.TaskPwd)) {
    case tpcMismatch:
        ErrorDialogAt(BelowControl(ui->btnApply), Tr("Passwords do not match!"));
        ui->edTaskPwd->setFocus();
        return;
    case tpcAskCurrent: {
        QString current;
        // Cancelling the question and typing a wrong password end in the same refusal. The
        // comparison is exact, upper and lower case included.
        if (!AskPassword(Centred(), Tr("Password protection of task file"),
                         Tr("Type the current password to confirm the change!"), current) ||
            current != task_.TaskPwd) {
            ErrorDialogAt(BelowControl(ui->btnApply), Tr("Unauthorized attempt to change the password!"));
            return;
        }
        break;
    }
    case tpcStore: break;
    }
    task_.TaskPwd = entered;
    ui->btnApply->setEnabled(false);
    SetChanged();
}

// Stores the page on show and no other. A page that fails its check returns before the common end,
// so Apply stays enabled and Changed is not emitted.
void TOtherOptionsPage::ApplyOptionPage()
{
    switch (ui->pcOptions->currentIndex()) {
    case opDescription: task_.Note = NoteFromText(ui->meDesc->toPlainText()); break;
    // Returns at once because ApplyTaskPassword switches Apply off and reports the change itself,
    // and only on success.
    case opSecurity: ApplyTaskPassword(); return;
    case opLogFile: {
        // LogFile holds the level and its options beside lmOverwrite, so the present value goes in
        // as the starting point and not 0.
        int mode = task_.LogFile;
        QString name;
        ApplyLogFile(ui->rbTaskLog->isChecked(), ui->edLogname->text(), ui->cbDelLog->isChecked(), GetLogDir(), mode,
                     name);
        task_.LogFile = mode;
        task_.LogName = name;
        break;
    }
    case opLogSettings:
        task_.LogFile = ApplyLogSettings(task_.LogFile, levels_->checkedId(), ui->cbWarning->isChecked(),
                                         ui->cbPrint->isChecked(), ui->cbErrSummary->isChecked());
        break;
    case opFilenames: {
        const QString repl = ui->edReplChar->text();
        // Checked before anything is stored, so a refused character leaves the name case unchanged
        // too.
        if (ui->rbRepl->isChecked() && !repl.isEmpty() && !ValidReplChar(repl.at(0))) {
            ErrorDialogAt(BelowControl(ui->btnApply), Tr("A file name cannot hold this character!"));
            ui->edReplChar->setFocus();
            return;
        }
        SetNameCase(task_, ui->rbChgLower->isChecked()   ? TTextChange::tcLower
                           : ui->rbChgUpper->isChecked() ? TTextChange::tcUpper
                                                         : TTextChange::tcNone);
        task_.ReplMode = ui->rbNoRepl->isChecked() ? cpNot : cpSimple;
        // An empty field keeps the character there was.
        if (ui->rbRepl->isChecked() && !repl.isEmpty()) task_.ReplChar = repl.at(0).unicode();
        break;
    }
    case opJunctions:
        task_.IgnoreJunctions = ui->cbIgnoreJunctions->isChecked();
        task_.AllowJunctions = !task_.IgnoreJunctions && ui->cbJunctions->isChecked();
        // The box counts only while it is enabled, that is, while JunctionBoxesFollow offers it.
        task_.FollowJunctions = ui->cbFollowJunction->isEnabled() && ui->cbFollowJunction->isChecked();
        break;
    case opBuffer:
        // The field is in KiB and the setting in bytes: 512 becomes 524288. The product is an int,
        // so the maximum set for the field must stay below 2097152.
        task_.BufferSize = ui->reBuffer->value() * 1024;
        task_.NoWriteCache = !ui->cbUseCache->isChecked();
        break;
    case opTimeout:
        task_.Timeout = ui->reTimeout->value();
        task_.TimeoutMax = ui->reTimeoutMax->value();
        break;
    case opPriority:
        task_.Priority = PriorityOfIndex(priorities_->checkedId());
        task_.MaxLoad = !ui->cbReduceLoad->isChecked();
        break;
    case opSpeed: task_.Speed = ui->reSpeed->value(); break;
    case opTimestamp: task_.TimestampFile = ui->cbTimestamp->isChecked(); break;
    case opSkipDirs: task_.SkipUnavailDir = ui->cbSkipDir->isChecked(); break;
    case opScanDirs: task_.ScanDirectories = ui->cbScanDirs->isChecked(); break;
    case opPower: task_.AllowDisplayOff = ui->cbNoDisplay->isChecked(); break;
    case opMedia: task_.NoVolumeCheck = ui->cbNoVolume->isChecked(); break;
    default: break;
    }
    ui->btnApply->setEnabled(false);
    SetChanged();
}

}  // namespace corvasta
