/*
 * Edits a restore task in a window and runs it. The controls can be ahead of task_: ShowTask
 * writes a task into both, and Task() lays the controls over task_ again. loading_ tells handlers
 * that the program, not the user, is filling the controls. The first task file loaded or saved
 * puts the window's own settings into saved_, from where RestoreOptions brings them back on
 * closing. Start runs a copy of the task on a worker thread while the window thread serves the
 * progress and confirmation windows. RestoreWindow keeps one window for the whole program, while
 * StartRestoreFile uses a temporary one.
 */
#include "tools/forms/restore_dialog.h"
#include "tools/tool_window_rules.h"

#include "ui_restore_dialog.h"

#include "foundation/date_format.h"
#include "foundation/destinations.h"
#include "foundation/forms/account_dialog.h"
#include "foundation/forms/control_helpers.h"
#include "foundation/forms/hide_once_managed.h"
#include "foundation/log_names.h"
#include "foundation/display_texts.h"
#include "foundation/forms/text_dialog.h"
#include "foundation/keep_awake.h"
#include "foundation/forms/input_string_dialog.h"
#include "foundation/forms/message_dialogs.h"
#include "foundation/forms/on_ui_thread.h"
#include "foundation/forms/shell_dir_dialog.h"
#include "foundation/safe_format.h"
#include "foundation/unicode_ini_file.h"
#include "platform/translation.h"
#include "run/forms/log_viewer.h"
#include "run/forms/progress_window.h"
#include "run/forms/run_tray.h"
#include "run/log_service.h"
#include "services/connection_params.h"
#include "services/forms/ftp_dialog.h"
#include "services/forms/mail_dialog.h"
#include "task/forms/filter_dialog.h"
#include "task/forms/log_dialog.h"
#include "task/forms/time_compare_dialog.h"
#include "tools/forms/confirm_files_dialog.h"
#include "tools/forms/mail_sending_window.h"
#include "tools/forms/sec_copies_dialog.h"
#include "tools/local_restore.h"
#include "tools/mail_report.h"
#include "tools/restore_window_rules.h"
#include "tools/tool_task_file.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCloseEvent>
#include <QDir>
#include <QEventLoop>
#include <QFileDialog>
#include <QFileInfo>
#include <QStandardPaths>
#include <QStyle>
#include <QThread>

#include <algorithm>
#include <utility>

namespace corvasta {

namespace {

QPoint TopLeftOf(const QWidget* w) { return w->mapToGlobal(QPoint(0, 0)); }

// Makes text the first and current entry without listing it twice: an equal entry is taken out
// before the insertion. findText compares case-sensitively by default, so two spellings of one
// path stay two entries. The edit text can change on the way, and callers that must not count this
// as a user's change set loading_ first.
void PutOnTop(QComboBox* box, const QString& text)
{
    if (text.isEmpty()) return;
    const int at = box->findText(text);
    if (at >= 0) box->removeItem(at);
    box->insertItem(0, text);
    box->setCurrentIndex(0);
}

QStringList Items(const QComboBox* box)
{
    QStringList items;
    for (int i = 0; i < box->count(); ++i) items << box->itemText(i);
    return items;
}

QString DocumentsFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
}

// The folder a browser starts in: the path or its nearest existing parent.
QString StartFolder(const QString& path)
{
    QString p = path;
    // Climbs one level per round until a folder exists. With only "/data" present, "/data/a/b"
    // becomes "/data/a" and then "/data". A root that is missing gives itself as its parent, and a
    // relative name such as "a" ends at "."; both would never reach a folder, so they stop at the
    // documents folder.
    while (!p.isEmpty() && !QFileInfo(p).isDir()) {
        const QString up = QFileInfo(QDir::cleanPath(p)).path();
        if (up == p || up == QStringLiteral(".")) return DocumentsFolder();
        p = up;
    }
    return p.isEmpty() ? DocumentsFolder() : p;
}

TConfirmCall ConfirmCallOf(const TRestoreConfirmation& c, const QString& jobName)
{
    TConfirmCall call;
    // Sync is tested before SingleZip, so a confirmation with both set opens as cmCleanupFiles,
    // and with cmView in place of cmAll.
    call.Mode = c.Sync ? cmCleanupFiles : c.SingleZip ? cmRestoreZip : cmRestore;
    call.Context = c.Sync ? cmView : cmAll;
    call.TaskName = QFileInfo(jobName).fileName();
    call.Source = c.Source;
    call.Dest = c.Dest;
    call.Age = c.Mode;
    call.Types = c.Age;
    call.Filter = c.Filter;
    call.ShowEmpty = c.ShowEmpty;
    call.Anzahl = c.Count;
    call.CryptPwd = c.CryptPwd;
    call.KeyMode = c.KeyMode;
    return call;
}

}  // namespace

TRestoreDialog::TRestoreDialog(QWidget* parent)
    : TToolDialog(parent), ui(std::make_unique<Ui::RestoreDialog>()), task_(NewRestoreTask())
{
    ui->setupUi(this);
    // The title names the task file and the user.
    MarkRuntimeTexts(this, {QStringLiteral("title")});
    // Numbers the buttons from 0 in the order given. These ids are used directly as the task's
    // RestMode, Overwrite and AgeMode values, by ShowTask to find the button and by Task() to read
    // the choice, so the order in the lists below must match those constants.
    const auto group = [this](std::initializer_list<QAbstractButton*> buttons) {
        auto* g = new QButtonGroup(this);
        int id = 0;
        for (QAbstractButton* b : buttons) g->addButton(b, id++);
        return g;
    };
    sourceKind_ = group({ui->rbLocal, ui->rbFtp});
    restMode_ = group({ui->rbSingle, ui->rbFolderZip, ui->rbZip});
    destKind_ = group({ui->rbtOrigin, ui->rbtSelect});
    overwrite_ = group({ui->rbOwAll, ui->rbOwOlder, ui->rbOwNone});
    age_ = group({ui->rbAll, ui->rbOlder, ui->rbNewer, ui->rbODays, ui->rbNDays, ui->rbOWeeks, ui->rbNWeeks,
                  ui->rbOMonths, ui->rbNMonths, ui->rbOYears, ui->rbNYears, ui->rbDate});
    const QIcon folder = style()->standardIcon(QStyle::SP_DirOpenIcon);
    for (QToolButton* b : {ui->btSource, ui->btDest}) b->setIcon(folder);
    ui->btFtp->setIcon(style()->standardIcon(QStyle::SP_DriveNetIcon));
    ui->btnAccount->setIcon(style()->standardIcon(QStyle::SP_DirHomeIcon));
    ui->dtpDate->setMaximumDate(QDate::currentDate().addDays(365));

    // Toggled, not clicked: a screen reader's toggle is no click. A click
    // on the option already chosen changes nothing; a task shown is no
    // choice and asks nothing.
    connect(restMode_, &QButtonGroup::idToggled, this, [this](int id, bool on) {
        // A change of option sends the signal twice, once for the button that goes off and once
        // for the one that goes on. Testing on makes the handler run once per choice.
        if (on && !loading_) RestModeClicked(id);
    });
    connect(sourceKind_, &QButtonGroup::idToggled, this, [this](int id, bool on) {
        if (on && !loading_) SourceKindClicked(id == 1);
    });
    connect(destKind_, &QButtonGroup::idToggled, this, [this](int, bool on) {
        if (!on || loading_) return;
        ui->pcDest->setCurrentWidget(ui->rbtOrigin->isChecked() ? ui->tsOrigin : ui->tsSelection);
        Changed();
    });
    connect(overwrite_, &QButtonGroup::idToggled, this, [this](int, bool on) {
        if (!on || loading_) return;
        ui->btnTimeSettings->setEnabled(ui->rbOwOlder->isChecked());
        Changed();
    });
    connect(age_, &QButtonGroup::idToggled, this, [this](int, bool on) {
        if (!on || loading_) return;
        ShowAgeControls();
        Changed();
    });
    for (QCheckBox* box : {ui->GzUnPackCB, ui->ZipUnpackCB, ui->cbDecrypt, ui->cbEmptyDirs, ui->cbResArchive,
                           ui->cbSync, ui->cbCreationTime, ui->cbPerms, ui->cbJunctions,
                           ui->cbAltStreams})
        // Toggled, not clicked, as the options above.
        connect(box, &QCheckBox::toggled, this, [this] {
            if (!loading_) Changed();
        });
    for (QComboBox* box : {ui->cbSource, ui->cbDest})
        connect(box, &QComboBox::editTextChanged, this, [this] {
            if (!loading_) Changed();
        });
    connect(ui->reCount, &QSpinBox::valueChanged, this, [this] {
        if (!loading_) Changed();
    });
    // Written in digits as in the verify and clean-up windows: the
    // toolkit's own format names the month in the system's language, not
    // in the one the window speaks.
    ui->dtpDate->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    connect(ui->dtpDate, &QDateEdit::dateChanged, this, [this] {
        if (!loading_) Changed();
    });
    connect(ui->gbBakFiles, &QGroupBox::toggled, this, [this] {
        ShowSummaries();
        Changed();
    });
    connect(ui->btSource, &QToolButton::clicked, this, [this] { ChooseSource(); });
    connect(ui->btDest, &QToolButton::clicked, this, [this] { ChooseDest(); });
    connect(ui->btnAccount, &QToolButton::clicked, this, [this] { EditAccount(); });
    connect(ui->bbtDriveId, &QPushButton::clicked, this, [this] { EditDriveId(); });
    connect(ui->FilterBtn, &QPushButton::clicked, this, [this] { EditFilter(); });
    connect(ui->btnTimeSettings, &QPushButton::clicked, this, [this] { EditTimeTolerance(); });
    connect(ui->bbPassword, &QPushButton::clicked, this, [this] { EditPassword(); });
    connect(ui->btnBakCopies, &QPushButton::clicked, this, [this] { EditSecCopies(); });
    connect(ui->btnVolume, &QToolButton::clicked, this, [this] {
        // The label form names a removable volume wherever it is mounted.
        const QString volumePath = MakeVolumePath(ui->cbSource->currentText());
        if (!volumePath.isEmpty() && volumePath != ui->cbSource->currentText()) {
            ui->cbSource->setEditText(volumePath);
            Changed();
        }
    });
    // The entries go by position, so both nullptr places have to stay when the list is edited.
    BindControls({ui->LoadBtn, ui->SaveBtn, ui->SaveAsBtn, nullptr, ui->btnSchedTask, ui->cbMail, ui->MailBtn, ui->btnLog,
                  nullptr, ui->btFtp});
    connect(ui->bbtShowLog, &QPushButton::clicked, this, [this] { ShowToolLog(this, task_.TaskLogName); });
    // The start runs after the click was handled: a key press never waits
    // inside the run's modal loop.
    connect(ui->bbtStart, &QPushButton::clicked, this,
            [this] { QMetaObject::invokeMethod(this, [this] { Start(); }, Qt::QueuedConnection); });
    // A close the window makes itself asks about unsaved changes.
    connect(ui->bbtBack, &QPushButton::clicked, this, [this] { reject(); });

    // The window's own starting values, laid over NewRestoreTask. Init may replace them later from
    // the settings file, and LoadFile does not use them: it starts from a new task again.
    task_.Overwrite = roOlder;
    task_.TimeCount = 1;
    task_.SecurityCopies = false;
    task_.CreationTime = false;
    ShowTask(task_);
    SetCaption();
    SetEditStatus(esSaved);
}

TRestoreDialog::~TRestoreDialog() = default;

void TRestoreDialog::Retranslate()
{
    // retranslateUi writes the form's own texts again, so the texts built from the task have to be
    // set after it.
    ui->retranslateUi(this);
    ShowSummaries();
    ShowDriveIdHint();
}

bool TRestoreDialog::CanClose()
{
    return CheckSaved() != csStop;
}

void TRestoreDialog::closeEvent(QCloseEvent* event)
{
    // The user's close (the title bar) asks about unsaved changes as the
    // Close button does; a close the program makes has decided already.
    if (event->spontaneous() && !CanClose()) {
        event->ignore();
        return;
    }
    RestoreOptions();
    QDialog::closeEvent(event);
}

void TRestoreDialog::reject()
{
    // Escape comes here too, since QDialog turns that key into reject(). The question about
    // unsaved changes must come before RestoreOptions, which replaces the edits or marks them as
    // saved; csStop is the one answer that keeps the window open.
    if (!CanClose()) return;
    RestoreOptions();
    QDialog::reject();
}

// --- Showing and taking the task ----------------------------------------------------

void TRestoreDialog::ShowTask(const TRestoreTask& Task)
{
    // Every setter below can send a change signal. While loading_ is set, the option handlers
    // return at once; otherwise filling the source kind could open the FTP dialog, and half the
    // controls would be read back as a task.
    loading_ = true;
    task_ = Task;
    const TRestoreTask& t = task_;
    ui->cbSource->setEditText(t.Source);
    ui->cbDest->setEditText(t.Dest);
    sourceKind_->button(t.RsFtp ? 1 : 0)->setChecked(true);
    ui->pcSource->setCurrentWidget(t.RsFtp ? ui->tsFtp : ui->tsDir);
    ui->edtFtp->setText(t.RsFtp ? GetFtpUrl(t.FtpPar) : QString());
    // A kind outside 0 to 2 has no button, and button() would return null. The value is moved to
    // the nearest one, so a stored 7 shows as 2, and Task() then gives back 2. An unknown AgeMode
    // falls back to rbAll further down instead.
    restMode_->button(std::clamp(t.RestMode, 0, 2))->setChecked(true);
    destKind_->button(t.Origin ? 0 : 1)->setChecked(true);
    ui->pcDest->setCurrentWidget(t.Origin ? ui->tsOrigin : ui->tsSelection);
    ShowDriveIdHint();
    overwrite_->button(std::clamp(t.Overwrite, 0, 2))->setChecked(true);
    ui->btnTimeSettings->setEnabled(t.Overwrite == roOlder);
    QAbstractButton* ageButton = age_->button(t.AgeMode);
    (ageButton ? ageButton : ui->rbAll)->setChecked(true);
    ui->reCount->setValue(std::clamp(t.TimeCount, 1, 999));
    ui->dtpDate->setDate(QDateTimeFromDateTime(t.Date).date());
    ui->GzUnPackCB->setChecked(t.GzUnpack);
    ui->ZipUnpackCB->setChecked(t.ZipUnpack);
    ui->cbDecrypt->setChecked(t.NoDecrypt);
    ui->cbEmptyDirs->setChecked(t.EmptyDirs);
    ui->cbResArchive->setChecked(t.ArchBit);
    ui->cbSync->setChecked(t.SyncMode);
    ui->cbCreationTime->setChecked(t.CreationTime);
    ui->cbPerms->setChecked(t.CopyPermissions);
    ui->cbJunctions->setChecked(t.AllowJunctions);
    ui->cbAltStreams->setChecked(t.CopyAltStreams);
    ui->gbBakFiles->setChecked(t.SecurityCopies);
    ui->cbMail->setChecked(t.MailMode != mmNone);
    // Runs after all controls are filled, because it reads the task back from them through Task().
    // Any earlier, it would judge the new task by the old task's source and options.
    ApplyOptionStates();
    ShowSummaries();
    ShowAgeControls();
    loading_ = false;
}

// Starts from task_ and overwrites what has a control here, so values without one, such as the
// filter, the passwords, the FTP parameters and the log settings, pass through unchanged.
// TimeCount is the special case: a stored 5000 shows as 999, and reading 999 back gives 5000
// again, while a user's 20 is taken as 20.
TRestoreTask TRestoreDialog::Task() const
{
    TRestoreTask t = task_;
    t.RsFtp = ui->rbFtp->isChecked();
    t.Source = ui->cbSource->currentText();
    t.Dest = ui->cbDest->currentText();
    t.RestMode = restMode_->checkedId();
    t.Origin = ui->rbtOrigin->isChecked();
    t.Overwrite = overwrite_->checkedId();
    t.AgeMode = age_->checkedId();
    t.TimeCount = ui->reCount->value();
    // A count the file held out of range is kept while nobody changed it.
    if (task_.TimeCount != t.TimeCount && std::clamp(task_.TimeCount, 1, 999) == t.TimeCount) t.TimeCount = task_.TimeCount;
    // The control holds a day only, so the task gets midnight at its start. A time of day that
    // came with the task is dropped here.
    t.Date = DateTimeFromQDateTime(QDateTime(ui->dtpDate->date(), QTime(0, 0)));
    t.GzUnpack = ui->GzUnPackCB->isChecked();
    t.ZipUnpack = ui->ZipUnpackCB->isChecked();
    t.NoDecrypt = ui->cbDecrypt->isChecked();
    t.EmptyDirs = ui->cbEmptyDirs->isChecked();
    t.ArchBit = ui->cbResArchive->isChecked();
    t.SyncMode = ui->cbSync->isChecked();
    t.CreationTime = ui->cbCreationTime->isChecked();
    t.CopyPermissions = ui->cbPerms->isChecked();
    t.AllowJunctions = ui->cbJunctions->isChecked();
    t.CopyAltStreams = ui->cbAltStreams->isChecked();
    t.SecurityCopies = ui->gbBakFiles->isChecked();
    return t;
}

void TRestoreDialog::ApplyOptionStates()
{
    TRestoreTask t = Task();
    // The file system is looked up for a local source only; an FTP source passes fsNotAvail. The
    // rules answer from the task as the controls show it now, not from task_.
    const TRestoreOptionStates s = RestoreOptionStates(t, t.RsFtp ? fsNotAvail : GetFileSystem(t.Source));
    for (QWidget* w : std::initializer_list<QWidget*>{ui->lbUncompress, ui->GzUnPackCB, ui->ZipUnpackCB})
        w->setVisible(s.Unpack);
    ui->cbSync->setVisible(s.Sync);
    ui->rbFtp->setEnabled(s.FtpAllowed);
    ui->rbFolderZip->setEnabled(s.ZipKinds);
    ui->rbZip->setEnabled(s.ZipKinds);
    ui->rbtOrigin->setVisible(s.Origin);
    ui->rbtSelect->setVisible(s.Origin);
    const std::pair<QCheckBox*, bool> boxes[] = {{ui->cbPerms, s.Permissions},
                                                 {ui->cbAltStreams, s.AltStreams},
                                                 {ui->cbCreationTime, s.CreationTime},
                                                 {ui->cbJunctions, s.Junctions}};
    {
        // A box the rules untick is no choice of the user's: a task shown
        // and left alone stays unchanged.
        const bool wasLoading = std::exchange(loading_, true);
        for (const auto& b : boxes) {
            b.first->setEnabled(b.second);
            if (!b.second) b.first->setChecked(false);
        }
        // Puts the former value back instead of false. Called from ShowTask, loading_ was already
        // true and has to stay so until ShowTask itself is done; called from ChooseSource, it was
        // false and user changes count again.
        loading_ = wasLoading;
    }
    ui->cbDecrypt->setVisible(s.LocalSeparated);
    ui->gbBakFiles->setVisible(s.LocalSeparated);
}

void TRestoreDialog::ShowSummaries()
{
    const bool on = ui->gbBakFiles->isChecked();
    ui->laBakSec->setText(SecCopySummary(on, task_.BakSec));
    ui->lasyncSec->setText(SecCopySummary(on, task_.SyncSec));
    TTextFilter f(true, true);
    f.SetRegular(task_.FilterRegular);
    f.SetMode(task_.FilterMode);
    // A stored filter may be one that SetFilter refuses, for instance a broken regular expression.
    // The summary is still shown then, and task_.Filter keeps its text.
    try {
        f.SetFilter(task_.Filter);
    } catch (const Exception&) {
        // Shown as the filter falls back.
    }
    ui->FilterText->setText(FilterText(f));
    ui->lbProt->setText(ShowProtMode(task_.ProtMode));
    // The icon is the only sign in the window that a fixed password is set; the password itself is
    // not shown. EditPassword therefore calls ShowSummaries after a change.
    ui->bbPassword->setIcon(style()->standardIcon(task_.DefPwd.isEmpty() ? QStyle::SP_DialogOpenButton
                                                                         : QStyle::SP_DialogApplyButton));
}

void TRestoreDialog::ShowAgeControls()
{
    const int mode = age_->checkedId();
    ui->lbCount->setVisible(AgeUsesCount(mode));
    ui->reCount->setVisible(AgeUsesCount(mode));
    ui->lbDate->setVisible(AgeUsesDate(mode));
    ui->dtpDate->setVisible(AgeUsesDate(mode));
}

// --- Handlers ---------------------------------------------------------------------------

void TRestoreDialog::RestModeClicked(int Mode)
{
    // The kind already chosen: nothing to change.
    if (Mode == task_.RestMode) return;
    // The radio button has already moved, so Task() carries the new kind while task_ still has the
    // old one, which is what the test above relies on. SetRestMode adjusts the rest of the task to
    // the kind, and ShowTask brings controls and task_ in line again.
    TRestoreTask t = Task();
    const bool chooseZip = SetRestMode(t, Mode);
    ShowTask(t);
    // The chooser opens only over a visible window. A kind set while the window is hidden changes
    // the task without asking.
    if (chooseZip && isVisible()) ChooseZip();
    Changed();
}

void TRestoreDialog::SourceKindClicked(bool Ftp)
{
    if (Ftp == task_.RsFtp) return;
    TRestoreTask t = Task();
    if (Ftp) {
        TFtpParams par = t.FtpPar;
        // The parameters are edited in a copy, so a cancelled dialog leaves those of the task
        // alone. The FTP button is already checked at that point; RsFtp is set back to false and
        // ShowTask moves the choice back to the local source. A hidden window goes on with the
        // stored parameters and no dialog.
        if (isVisible() && !ShowFtpDialog(par, false, 0, this)) {
            t.RsFtp = false;
            ShowTask(t);
            return;
        }
        t.FtpPar = par;
        // An FTP source goes with separate files only, so a zip kind chosen earlier is given up
        // here.
        t.RestMode = rmSeparated;
    }
    t.RsFtp = Ftp;
    // The archive bit is a Windows trace; its box follows the source kind.
    t.ArchBit = Ftp;
    ShowTask(t);
    Changed();
}

void TRestoreDialog::ChooseSource()
{
    // Both zip kinds take an archive file as their source, so they need the file chooser instead
    // of the folder browser.
    if (restMode_->checkedId() != rmSeparated) {
        ChooseZip();
        return;
    }
    QString dir = StartFolder(ui->cbSource->currentText());
    if (!BrowseDirectory(Tr("Select directory from which to restore files"), true, true, DocumentsFolder(), dir)) return;
    PutOnTop(ui->cbSource, dir);
    // The new folder can lie on another file system, which decides whether permissions, alternate
    // streams, creation time and junctions can be offered.
    ApplyOptionStates();
    Changed();
}

void TRestoreDialog::ChooseZip()
{
    const QString source = ui->cbSource->currentText();
    QFileDialog dialog(this, restMode_->checkedId() == rmZipPerDir ? Tr("Select zip archive in root folder for restore")
                                                                  : Tr("Select zip archive for restore"));
    dialog.setObjectName(QStringLiteral("OpenZip"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilters({Tr("Zip archives") + QStringLiteral(" (*.zip)"), Tr("all") + QStringLiteral(" (*)")});
    // A source with a suffix is taken for a file, and the chooser opens in its folder:
    // "/data/b.zip" leads to "/data". Without a suffix it is taken for a folder, so "/data/b" is
    // used itself. StartFolder then climbs from there if the place does not exist.
    dialog.setDirectory(StartFolder(QFileInfo(source).suffix().isEmpty() ? source : QFileInfo(source).path()));
    if (IsZipName(source)) dialog.selectFile(QFileInfo(source).fileName());
    QString chosen;
    if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty()) chosen = dialog.selectedFiles().constFirst();
    // A cancelled chooser empties the source, including an archive that stood there before. After
    // a switch from separate files this keeps the old folder from staying as the name of an
    // archive.
    if (chosen.isEmpty()) ui->cbSource->setEditText(QString());
    else PutOnTop(ui->cbSource, chosen);
    Changed();
}

void TRestoreDialog::ChooseDest()
{
    QString dir = StartFolder(ui->cbDest->currentText());
    if (!BrowseDirectory(Tr("Select directory to which to restore files"), true, true, DocumentsFolder(), dir)) return;
    PutOnTop(ui->cbDest, dir);
    Changed();
}

void TRestoreDialog::EditFilter()
{
    TTextFilter f(true, true);
    f.SetRegular(task_.FilterRegular);
    f.SetMode(task_.FilterMode);
    try {
        f.SetFilter(task_.Filter);
    } catch (const Exception&) {
        // The dialog starts from the fallback.
    }
    // The filter is edited in f, and nothing reaches task_ before the dialog is accepted. Mode,
    // expression kind and text belong together and are taken over as a set.
    if (!EditTextFilter(TopLeftOf(ui->FilterBtn), Tr("Filter for filenames"), Tr("Restore files"), true, true, f)) return;
    task_ = Task();
    task_.FilterRegular = f.Regular();
    task_.FilterMode = f.Mode();
    task_.Filter = f.Filter();
    ShowSummaries();
    Changed();
}

void TRestoreDialog::EditTimeTolerance()
{
    task_ = Task();
    // The namespace is needed: inside the class the bare name means this member function, which
    // takes no arguments and hides the free function.
    if (!corvasta::EditTimeTolerance(TopLeftOf(ui->btnTimeSettings), task_.DeltaTime, task_.DstIgnore)) return;
    Changed();
}

void TRestoreDialog::EditPassword()
{
    task_ = Task();
    // Works on a copy, so a cancelled prompt keeps the old password. An empty one counts as no
    // fixed password for the icon that ShowSummaries sets. RestoreOptions clears the password when
    // the window closes, so it does not carry over to the next use.
    QString pwd = task_.DefPwd;
    if (!Prompts.Password(this, Tr("Use fixed password"), pwd)) return;
    task_.DefPwd = pwd;
    ShowSummaries();
    Changed();
}

void TRestoreDialog::EditDriveId()
{
    task_ = Task();
    QString id = WithDriveMark(task_.DriveIdent);
    if (!EnterText(TopLeftOf(ui->bbtDriveId), Tr("Folder name per volume"), Tr("? stands for the volume: \"Root\" for the local file system"), id))
        return;
    // The drive identifier is how the backup is read, not part of what is
    // saved as changed.
    task_.DriveIdent = WithDriveMark(id);
    driveIdShown_ = true;
    ShowDriveIdHint();
}

void TRestoreDialog::ShowDriveIdHint()
{
    // Until a task or the settings named one, the button says what it does.
    if (driveIdShown_) ui->bbtDriveId->setToolTip(DriveIdText(task_.DriveIdent));
}

void TRestoreDialog::EditAccount()
{
    // The prompt names task_.Source, which lags behind a path just typed until the controls are
    // taken over.
    task_ = Task();
    TUserAccount account = task_.UserAccount;
    if (!InputAccount(Tr("Restore files"), Tr("User account for connection to") + QLatin1Char('\n') + task_.Source,
                      account.Username, account.Password, true))
        return;
    task_.UserAccount = account;
    Changed();
}

void TRestoreDialog::EditSecCopies()
{
    task_ = Task();
    if (!Prompts.SecCopies(this, taRestore, Tr("Take security copies into account on restore"), task_.BakSec,
                           task_.SyncSec, task_.BuJobName))
        return;
    ShowSummaries();
    Changed();
}

// --- Task files ------------------------------------------------------------------------

TToolDialogKind TRestoreDialog::Kind() const
{
    TToolDialogKind kind{Tr("Restore files from backup"),
                         Tr("Restore task"),
                         Tr("Load restore task"),
                         Tr("Save restore task"),
                         TaskFileFilter(Tr("Restore tasks|*.%s"), QStringLiteral("rsj")),
                         QStringLiteral("rsj"),
                         lkRestore};
    kind.CaptionVersion = false;
    kind.Action = paRestore;
    kind.Frames = RunFramesRestore;
    return kind;
}

TToolFileResult TRestoreDialog::LoadFile(const QString& fileName)
{
    // The file is read into a fresh task, so a value the file does not hold comes from the
    // defaults and not from what the window shows. A failed read returns before the window is
    // touched.
    TRestoreTask t = NewRestoreTask();
    t.ProtMode = GetLogModeFor(16);
    const TRestoreFileResult read = ReadRestoreTaskFile(fileName, t);
    if (!read.Ok) return read;
    // Must come before ShowTask, which overwrites the controls that StoreOptions reads. Only the
    // first file stores them: on a second load the window shows the first file's values, and those
    // must not replace the window's own settings.
    if (!saved_) StoreOptions();
    driveIdShown_ = true;
    ShowTask(t);
    if (!t.Source.isEmpty()) PutOnTop(ui->cbSource, t.Source);
    if (!t.Dest.isEmpty()) PutOnTop(ui->cbDest, t.Dest);
    return read;
}

TToolFileResult TRestoreDialog::SaveFile(const QString& fileName)
{
    const TRestoreTask t = Task();
    const TRestoreFileResult written = WriteRestoreTaskFile(fileName, t);
    // Unsaved work stays marked as such.
    if (!written.Ok) return written;
    if (!saved_) StoreOptions();
    // Only after a successful write does task_ take over what the controls held.
    task_ = t;
    return written;
}

TToolTaskParts TRestoreDialog::TaskParts() const
{
    return PartsOf(Task());
}

void TRestoreDialog::ShowTaskParts(const TToolTaskParts& parts)
{
    // The parts are laid over the task as the controls show it, so edits not yet in task_ are
    // kept.
    ShowTask(WithParts(Task(), parts));
}

void TRestoreDialog::StoreOptions() { saved_ = std::make_unique<TRestoreTask>(Task()); }

// Ends a use of the window. Without a task file saved_ is empty: the controls stay as they are,
// the fixed password goes and the state counts as saved. With one, the settings stored before the
// file are shown again and its name is forgotten. SetEditStatus comes last because filling the
// controls can mark the task as changed.
void TRestoreDialog::RestoreOptions()
{
    endedWith_ = jobName_;
    task_.DefPwd.clear();
    if (!saved_) {
        SetEditStatus(esSaved);
        return;
    }
    TRestoreTask t = *saved_;
    saved_.reset();
    // The next use starts from the window's own settings, without what
    // only a task file brings.
    t.CreationTime = t.CopyPermissions = t.CopySummary = t.CopyAltStreams = t.AllowJunctions = false;
    t.EmptyDirs = t.SyncMode = false;
    t.MailMode = mmNone;
    t.DefPwd.clear();
    ShowTask(t);
    jobName_.clear();
    SetCaption();
    SetEditStatus(esSaved);
}

// --- The window's settings section -------------------------------------------------------

void TRestoreDialog::Init(const QString& IniName)
{
    // The first non-empty name is kept for good and later calls do nothing. A file that does not
    // exist yet leaves the starting values in place, but its name is already noted, so SaveToIni
    // writes there.
    if (!iniName_.isEmpty() || IniName.isEmpty()) return;
    iniName_ = IniName;
    if (!QFileInfo::exists(IniName)) return;
    TRestoreWindowState state;
    // Reading goes into a copy of the task. If it fails halfway, the message is shown and the
    // window keeps its settings.
    state.Task = task_;
    try {
        const TMemIniFile ini(IniName);
        ReadRestoreWindowSection(ini, state);
    } catch (const Exception& e) {
        ErrorDialog(e.Message());
        return;
    }
    // Clearing and filling the lists alters their edit texts, which would otherwise count as user
    // changes. ShowTask then sets the proper texts, so it has to follow the lists.
    loading_ = true;
    ui->cbSource->clear();
    ui->cbSource->addItems(state.Sources);
    ui->cbDest->clear();
    ui->cbDest->addItems(state.Dests);
    loading_ = false;
    driveIdShown_ = true;
    ShowTask(state.Task);
    PutOnTop(ui->cbSource, state.Task.Source);
    PutOnTop(ui->cbDest, state.Task.Dest);
    // Needed at the end: PutOnTop runs with loading_ off and can mark the task as changed.
    SetEditStatus(esSaved);
}

bool TRestoreDialog::SaveToIni()
{
    if (iniName_.isEmpty()) return true;
    TRestoreWindowState state;
    // While a task file is in use, the settings stored before it are written, so a file's values
    // do not become the window's own. The two lists are written as they are now, with the places
    // used in between. Without a settings file there is nothing to write, which counts as success.
    state.Task = saved_ ? *saved_ : Task();
    state.Sources = Items(ui->cbSource);
    state.Dests = Items(ui->cbDest);
    try {
        TMemIniFile ini(iniName_);
        WriteRestoreWindowSection(ini, state);
        ini.UpdateFile();
    } catch (const Exception& e) {
        ErrorDialog(e.Message());
        return false;
    }
    return true;
}

// --- Entry routines and the start ----------------------------------------------------------

QString TRestoreDialog::RestoreDir(const QString& BackupTask)
{
    // The controls give the base for what the backup task does not determine. Clearing jobName_
    // and saved_ afterwards cuts the link to any task file used before, so the result is a new,
    // unnamed restore task.
    TRestoreTask base = Task();
    base.ProtMode = GetLogModeFor(16);
    TRestoreTask t = RestoreTaskFromBackupTask(BackupTask, base);
    t.TaskLogName.clear();
    jobName_.clear();
    saved_.reset();
    driveIdShown_ = true;
    ShowTask(t);
    PutOnTop(ui->cbSource, t.Source);
    if (!t.Origin) PutOnTop(ui->cbDest, t.Dest);
    SetCaption();
    ui->dtpDate->setMaximumDate(QDate::currentDate());
    // A zip layout whose archive is not known yet is chosen before anything else.
    if (!t.RsFtp && t.RestMode != rmSeparated && !IsZipName(t.Source)) ChooseZip();
    // Set after the lists and the chooser, whose changes would otherwise decide the status.
    SetEditStatus(esNew);
    return ExecForTaskFile();
}

QString TRestoreDialog::RestoreTask(const QString& TaskFile)
{
    // A file that cannot be read ends the call with an empty name, and the window does not open.
    if (!ReadTaskFile(TaskFile)) return QString();
    ui->dtpDate->setMaximumDate(QDate::currentDate());
    return ExecForTaskFile();
}

QString TRestoreDialog::ExecForTaskFile()
{
    // Closing puts the window's own settings back and forgets the task
    // file: the file in use is taken as the window closes.
    endedWith_.reset();
    exec();
    return endedWith_ ? *endedWith_ : jobName_;
}

// Runs the task the controls show and returns when the run and its closing messages are over. A
// problem found by RestoreStartProblem ends it with brError before any run window appears. The
// objects the worker uses are locals of this function, so the worker must have ended before it
// returns.
TBuResult TRestoreDialog::Start()
{
    StartingNewTask();
    const TRestoreTask t = Task();
    const QString problem = RestoreStartProblem(t);
    if (!problem.isEmpty()) {
        ErrorDialog(problem);
        return brError;
    }
    {
        // The lists learn the places used; the task itself stays as it was.
        const bool wasLoading = std::exchange(loading_, true);
        PutOnTop(ui->cbSource, t.Source);
        if (!t.Origin) PutOnTop(ui->cbDest, t.Dest);
        loading_ = wasLoading;
    }

    // A long restore is not cut short by the system going to sleep.
    const TKeepAwake awake(Tr("Restore files") + (jobName_.isEmpty() ? QString() : QStringLiteral(": ") +
                                                                                      QFileInfo(jobName_).fileName()),
                           true);
    TZeigFortschritt progress(this);
    if (PrepareProgress) PrepareProgress(progress);
    TRunControl control;
    const TProgressOptions options{poAction, poMinimize, poPause};
    progress.PrepareRun(&control, options, 0, iaPrompt);
    progress.ShowWindow(&control, ToolProgressTitle(Kind().TaskKind, Kind().Caption, jobName_), Tr("Destination:"),
                        t.Origin ? Tr("to source directory") : t.Dest, options, 0, 0, false);
    TLogService log(TLogEnvironment::FromProgramSettings());
    progress.ListFailuresOf(&log);
    // The task's report goes out as from verify and clean-up windows, its
    // sending and a failed delivery shown in windows of this run.
    TMailReport mail(log, TMailReportEnv::FromProgram());
    const TMailSendingScope mailWindows;
    TRestoreServices services;
    services.Log = &log;
    services.Mail = &mail;
    services.Control = &control;
    services.Observer = &progress;
    services.Interaction = &progress;
    services.Title = windowTitle();
    const QString job = jobName_;
    services.Confirm = [&progress, job](TFileTransferList& list, const TRestoreConfirmation& c) {
        bool yes = false;
        // The worker calls this, but windows belong to the window thread. The block writes to yes
        // by reference, so this relies on RunOnUiThread coming back only after the user has
        // answered.
        RunOnUiThread([&] {
            // The list comes before the progress window, which waits behind it
            // (shown a moment ago, when the files were quickly found).
            HideOnceManaged(&progress);
            yes = ConfirmFileList(ConfirmCallOf(c, job), list);
            progress.show();
        });
        return yes;
    };
    QStringList told;  // written by the worker, read after it ended
    services.Console = [&told](const QString& text) { told << text; };
    QString endLine;
    services.RunEnd = [&endLine](const QString& line) { endLine = line; };
    // Stays -1 when the run shows no closing display. The outcome is then told by a plain message
    // box at the end: the end line for brOK, and for a failure the collected console lines, or the
    // end line if there are none.
    int closingCode = -1;
    services.ShowEnd = [&progress, &closingCode](const TToolEnd& e) {
        // The run's count of restored files stood on the second line; the
        // closing display says it once, in its first (a blank second line
        // replaces it, as a backup's closing display does).
        closingCode = progress.ShowFinalStatus(e.Status, e.Heading, e.Line1,
                                               e.Line2.isEmpty() ? QStringLiteral(" ") : e.Line2, 0, 0, e.Color, 0);
    };
    TBuResult result = brError;
    std::unique_ptr<QThread> worker(
        QThread::create([&] { result = RunRestoreTask(t, job, iaPrompt, services); }));
    worker->setObjectName(QStringLiteral("RestoreRun"));
    QEventLoop loop;
    // Connected before the thread starts, and queued: even if the run ends before loop.exec()
    // begins, the quit waits in the event queue and is handled inside the loop.
    QObject::connect(worker.get(), &QThread::finished, &loop, &QEventLoop::quit, Qt::QueuedConnection);
    RunWithRunIcon(RunFramesRestore, job, [&] {
        worker->start();
        // The window thread has to go on handling events here. The confirmation runs on it, and
        // TMailSendingWindow::DeliveryFailed blocks the worker until its box is closed, so a bare
        // wait() would leave both threads waiting for each other. The wait() that follows covers
        // the short time between the finished signal and the real end of the thread.
        loop.exec();
        worker->wait();
    });
    // progress was created before control and log and so outlives them. Both pointers are taken
    // back before those objects go.
    progress.PrepareRun(nullptr, options, 0, iaPrompt);
    progress.ListFailuresOf(nullptr);
    progress.hide();
    // The closing display has told the outcome; what it asked for follows.
    if (closingCode >= 0) FollowClosingCode(closingCode, Prompts, [this] { ShowLog(); });
    else if (result == brOK) InfoDialog(endLine.isEmpty() ? Tr("OK") : endLine);
    else if (ExitStatus != 5) ErrorDialog(told.isEmpty() ? endLine : told.join(QLatin1Char('\n')));
    return result;
}

// Runs a task file without showing the dialog, which only carries the task and lives as long as
// this call. Init is not called, so the window's settings section plays no part. prepareProgress
// is handed over before Start, which calls it ahead of showing the progress window.
TBuResult StartRestoreFile(const QString& taskFile, const std::function<void(TZeigFortschritt&)>& prepareProgress,
                           QWidget* parent)
{
    TRestoreDialog dialog(parent ? parent : QApplication::activeWindow());
    dialog.PrepareProgress = prepareProgress;
    if (!dialog.ReadTaskFile(taskFile)) return brError;
    return dialog.Start();
}

// Creates the window at the first call and gives the same one back afterwards, so its lists and
// settings last between uses; closing must therefore not delete it. On aboutToQuit it is saved and
// deleted while the application object still exists, which a widget needs. Call it on the window
// thread only.
TRestoreDialog& RestoreWindow()
{
    static TRestoreDialog* window = nullptr;
    if (!window) {
        window = new TRestoreDialog;
        window->setAttribute(Qt::WA_DeleteOnClose, false);
        QObject::connect(qApp, &QCoreApplication::aboutToQuit, window, [] {
            window->SaveToIni();
            delete window;
            window = nullptr;
        });
        window->Init(SettingsFile);
        SetConfirmFilesIni(SettingsFile);
    }
    return *window;
}

}  // namespace corvasta
