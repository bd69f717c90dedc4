/*
 * Edits the task settings on a working copy. task_ holds the values as edited here, received_ the
 * task as last delivered; the difference tells TakeTask which keys of other pages to hand back.
 * The handlers change task_, mostly through rule functions fed by inputs_, then redraw the page
 * from it and emit Changed, which the editor may answer with Follow. ShowSettings carries task_ to
 * the widgets and sets filling_ meanwhile, so that its own updates are not taken for the user's
 * choices.
 */
#include "task/forms/task_settings_page.h"

#include "ui_task_settings_page.h"

#include "foundation/forms/control_helpers.h"
#include "foundation/forms/text_dialog.h"
#include "foundation/forms/message_dialogs.h"
#include "foundation/forms/select_from_list_dialog.h"
#include "foundation/forms/window_utils.h"
#include "foundation/destinations.h"
#include "foundation/safe_format.h"
#include "foundation/string_utils.h"
#include "platform/translation.h"
#include "task/forms/confirm_delete_dialog.h"
#include "task/forms/new_pwd_dialog.h"
#include "task/forms/password_dialog.h"
#include "task/forms/placeholder_dialog.h"
#include "task/forms/time_compare_dialog.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QStyle>

namespace corvasta {

namespace {

void Apply(QWidget* w, const TControlState& state)
{
    w->setEnabled(state.Enabled);
    w->setVisible(state.Visible);
}

// The keys this page edits.
void CopySettingsKeys(const TTaskSettings& from, TTaskSettings& to)
{
    // Serves both directions: TakeTask copies this page's keys out, Follow lays them over the
    // incoming task. A key edited on this page must be listed here or handed back in TakeTask,
    // otherwise the edit does not reach the editor and the next Follow overwrites it.
    to.DestMode = from.DestMode;
    to.ZipName = from.ZipName;
    to.ZipDefault = from.ZipDefault;
    to.ZipSize = from.ZipSize;
    to.ClearDest = from.ClearDest;
    to.ArchBit = from.ArchBit;
    to.UseArch = from.UseArch;
    to.OnlyArch = from.OnlyArch;
    to.DriveId = from.DriveId;
    to.CreationTime = from.CreationTime;
    to.CopySummary = from.CopySummary;
    to.DeleteFile = from.DeleteFile;
    to.DeleteDirs = from.DeleteDirs;
    to.EmptyDirs = from.EmptyDirs;
    to.Verify = from.Verify;
    to.CopyPermissions = from.CopyPermissions;
    to.CopyAltStreams = from.CopyAltStreams;
    to.Encrypt = from.Encrypt;
    to.FixPassword = from.FixPassword;
    to.Password = from.Password;
    to.EncryptFilenames = from.EncryptFilenames;
    to.Compress = from.Compress;
    to.CompressAsZip = from.CompressAsZip;
    to.NoCompTypes = from.NoCompTypes;
    to.UseVss = from.UseVss;
}

// Keys of other pages that a choice here may change.
template <typename T>
void HandBack(const TTaskSettings& edited, const TTaskSettings& received, TTaskSettings& to, T TTaskSettings::*key)
{
    // Writes the key only if it was changed on this page. If SyncMode arrived as 2 and is still 2
    // here, a 1 set meanwhile by another page stays in the target.
    if (!(edited.*key == received.*key)) to.*key = edited.*key;
}

}  // namespace

TTaskSettingsPage::TTaskSettingsPage(QWidget* parent)
    : TTaskPage(parent), ui(std::make_unique<Ui::TaskSettingsPage>()), drives_(std::make_unique<TVolumeDriveQuery>())
{
    ui->setupUi(this);
    // The items stand in mode order because the index itself is passed on as the backup mode.
    for (int i = bmUpdate; i <= bmIncremental; ++i) ui->BuModeCB->addItem(BackupModeName(i));
    ui->cbZipSize->addItems(ZipSizeItems());
    // A typed size is read as text and does not become a new entry of the list.
    ui->cbZipSize->setInsertPolicy(QComboBox::NoInsert);
    ui->PhZipBtn->setIcon(style()->standardIcon(QStyle::SP_FileDialogContentsView));
    ui->TypBtn->setIcon(style()->standardIcon(QStyle::SP_FileDialogListView));
    ui->btnCryptPassword->setIcon(style()->standardIcon(QStyle::SP_DialogResetButton));
    // PageChosen reads the checked layout of the page being switched to, so each page gets one
    // from the start. The handlers are connected further down and do not see these two calls.
    ui->rbDrives->setChecked(true);
    ui->rbOneZip->setChecked(true);
    MarkRuntimeTexts(ui->laDrvId, {QStringLiteral("text")});
    MarkRuntimeTexts(ui->rbDrives, {QStringLiteral("toolTip")});
    MarkRuntimeTexts(ui->rbZipDir, {QStringLiteral("toolTip")});
    MarkRuntimeTexts(ui->NoCompList, {QStringLiteral("text")});

    // The choices act however they are turned on (a click, an arrow key,
    // a screen reader's toggle), never while a task is shown.
    connect(ui->rbSingle, &QRadioButton::toggled, this, [this](bool on) {
        if (on && !filling_) PageChosen(false);
    });
    connect(ui->rbZip, &QRadioButton::toggled, this, [this](bool on) {
        if (on && !filling_) PageChosen(true);
    });
    const std::pair<QRadioButton*, int> layouts[] = {
        {ui->rbDrives, dmDrives}, {ui->rbOrigin, dmOrigin},   {ui->rbOneDir, dmOneDir}, {ui->rbRoot, dmRoot},
        {ui->rbOneZip, dmOneZip}, {ui->rbZipRoot, dmZipRoot}, {ui->rbZipDir, dmZipDir}, {ui->rbZipOrg, dmZipOrg}};
    for (const auto& layout : layouts) {
        const int mode = layout.second;
        // The button going off reports too; testing on keeps one choice from running the layout
        // rules twice.
        connect(layout.first, &QRadioButton::toggled, this, [this, mode](bool on) {
            if (on && !filling_) LayoutChosen(mode);
        });
    }
    // activated is sent for a choice by the user and not for setCurrentIndex, so filling_ needs no
    // test here.
    connect(ui->BuModeCB, &QComboBox::activated, this, [this](int index) {
        ChooseBackupMode(task_, index, inputs_);
        Changed2();
    });
    // The boxes too act however they are turned (a click, the space key, a
    // screen reader's toggle, which is no click), never while a task is
    // shown.
    connect(ui->UseArchivCB, &QCheckBox::toggled, this, [this](bool checked) {
        if (filling_) return;
        SetUseArchiveBit(task_, checked, inputs_);
        Changed2();
    });
    connect(ui->ResArchivCB, &QCheckBox::toggled, this, [this](bool checked) {
        if (filling_) return;
        SetResetArchiveBit(task_, checked, inputs_);
        Changed2();
    });
    connect(ui->cbArchFile, &QCheckBox::toggled, this, [this](bool checked) {
        if (filling_) return;
        SetOnlyArchiveFiles(task_, checked, inputs_);
        Changed2();
    });
    const std::pair<QCheckBox*, bool TTaskSettings::*> boxes[] = {
        {ui->cbCreationTime, &TTaskSettings::CreationTime},  {ui->cbCopySummary, &TTaskSettings::CopySummary},
        {ui->cbDelDir, &TTaskSettings::EmptyDirs},
        {ui->cbVerify, &TTaskSettings::Verify},              {ui->cbCopyPerms, &TTaskSettings::CopyPermissions},
        {ui->cbAltStreams, &TTaskSettings::CopyAltStreams},  {ui->cbEncNames, &TTaskSettings::EncryptFilenames},
        {ui->cbCompress, &TTaskSettings::Compress},          {ui->cbUseVss, &TTaskSettings::UseVss},
    };
    for (const auto& box : boxes) {
        // Copied into a local so that the lambda holds the member pointer by value; the array is
        // gone when the constructor ends.
        bool TTaskSettings::*key = box.second;
        connect(box.first, &QCheckBox::toggled, this, [this, key](bool checked) {
            if (!filling_) BoxClicked(key, checked);
        });
    }
    // Kept out of the table above because ticking this box first asks the user for confirmation.
    connect(ui->cbSourceDelete, &QCheckBox::toggled, this, [this](bool checked) {
        if (!filling_) SourceDeleteClicked(checked);
    });
    connect(ui->cbZipCompress, &QCheckBox::toggled, this, [this](bool checked) {
        if (filling_) return;
        // The box bears on the layout, so the current layout is put through the rules again
        // instead of only being redrawn.
        task_.CompressAsZip = checked;
        LayoutChosen(task_.DestMode);
    });
    // encDepth_ remembers the strength while encryption is off. After choosing rbEnc256 it is 3;
    // unticking the box sets Encrypt to 0, and ticking it again brings back 3.
    connect(ui->cbEncrypt, &QCheckBox::toggled, this, [this](bool checked) {
        if (!filling_) EncryptionChosen(checked ? encDepth_ : 0);
    });
    const std::pair<QRadioButton*, int> depths[] = {{ui->rbEncAuto, 1}, {ui->rbEnc128, 2}, {ui->rbEnc256, 3}};
    for (const auto& [button, depth] : depths)
        connect(button, &QRadioButton::toggled, this, [this, depth = depth](bool on) {
            if (on && !filling_) EncryptionChosen(depth);
        });
    connect(ui->cbFixPwd, &QCheckBox::toggled, this, [this](bool checked) {
        if (!filling_) FixedPasswordClicked(checked);
    });
    connect(ui->btnCryptPassword, &QToolButton::clicked, this, [this] { ChangePassword(); });
    connect(ui->laDrvId, &QPushButton::clicked, this, [this] { EditDriveId(); });
    connect(ui->btnCompare, &QPushButton::clicked, this, [this] { EditCompare(); });
    // textEdited leaves out setText, so the refill in ShowSettings does not return here.
    connect(ui->NoCompList, &QLineEdit::textEdited, this, [this](const QString& text) {
        task_.NoCompTypes = text;
        Changed2();
    });
    connect(ui->TypBtn, &QToolButton::clicked, this, [this] { EditNoCompTypes(); });
    connect(ui->ZipNameEdit, &QLineEdit::textEdited, this, [this](const QString& text) { ZipNameEdited(text); });
    connect(ui->PhZipBtn, &QToolButton::clicked, this, [this] { InsertZipPlaceholder(); });
    connect(ui->cbZipSize, &QComboBox::activated, this,
            [this](int index) { ZipSizeEntered(ui->cbZipSize->itemText(index)); });
    connect(ui->cbZipSize->lineEdit(), &QLineEdit::editingFinished, this, [this] {
        // Only a text the user typed is read: the shown one is the size.
        if (ui->cbZipSize->currentText() != ZipSizeText(task_.ZipSize)) ZipSizeEntered(ui->cbZipSize->currentText());
    });

    // Both copies start equal, so TakeTask has nothing to hand back for other pages until
    // something is changed here.
    task_ = received_ = NewTaskSettings();
    ShowSettings();
}

TTaskSettingsPage::~TTaskSettingsPage() = default;

QString TTaskSettingsPage::Title() const
{
    return Tr("Task settings");
}

void TTaskSettingsPage::ShowTask(const TTaskSettings& task, const TTaskEditContext& context)
{
    (void)context;
    task_ = received_ = task;
    // An unencrypted task has 0, which is no strength to return to, so ticking the box later
    // begins with 1, the rbEncAuto choice. A stored 2 or 3 is kept.
    encDepth_ = task.Encrypt != 0 ? task.Encrypt : 1;
    // Must come before ShowSettings, which derives the state of the controls from these inputs.
    inputs_ = ModeInputsFor(task_, *drives_);
    ShowSettings();
}

void TTaskSettingsPage::TakeTask(TTaskSettings& task) const
{
    CopySettingsKeys(task_, task);
    // The keys from here on belong to other pages. Each is passed on only if it differs from
    // received_, so an untouched value does not undo what another page has set.
    HandBack(task_, received_, task, &TTaskSettings::SyncMode);
    HandBack(task_, received_, task, &TTaskSettings::FollowJunctions);
    HandBack(task_, received_, task, &TTaskSettings::BakFiles);
    HandBack(task_, received_, task, &TTaskSettings::SyncFiles);
    HandBack(task_, received_, task, &TTaskSettings::CompareMode);
    HandBack(task_, received_, task, &TTaskSettings::Timespan);
    HandBack(task_, received_, task, &TTaskSettings::IgnoreDst);
    HandBack(task_, received_, task, &TTaskSettings::UseRecycler);
}

void TTaskSettingsPage::Follow(const TTaskSettings& task)
{
    // The sources are compared by path and in order, so a changed order counts as a change as
    // well.
    const auto paths = [](const TTaskSettings& t) {
        QStringList list;
        for (const TExtensionList& s : t.Sources) list << s.SPath;
        return list;
    };
    // Has to be worked out while received_ still holds the previous task.
    const bool sourcesChanged = paths(task) != paths(received_);
    TTaskSettings followed = task;
    // This page's keys come from the working copy and everything else from the editor's task, so
    // edits made here survive the update.
    CopySettingsKeys(task_, followed);
    task_ = followed;
    // Has to be set before LayoutChosen, which emits Changed. If the editor answers that with
    // another Follow, the paths are found equal and the page is merely redrawn, which ends the
    // round.
    received_ = task;
    inputs_ = ModeInputsFor(task_, *drives_);
    // Sources added or removed may no longer fit the layout (two drives,
    // two folders of one name, several sources in one folder).
    if (sourcesChanged) LayoutChosen(task_.DestMode);
    else ShowSettings();
}

void TTaskSettingsPage::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) {
        ui->retranslateUi(this);
        // The texts are replaced in place, so the number of items and the current index stay as
        // they are.
        for (int i = bmUpdate; i <= bmIncremental; ++i) ui->BuModeCB->setItemText(i, BackupModeName(i));
        ui->cbZipSize->setItemText(0, ZipSizeItems().first());
        // Puts back the texts that depend on the task, such as the drive folder name and the size
        // in the edit field.
        ShowSettings();
    }
    TTaskPage::changeEvent(event);
}

void TTaskSettingsPage::keyPressEvent(QKeyEvent* event)
{
    // Shown on its own, the page closes as a dialog does.
    if (isWindow() && event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    TTaskPage::keyPressEvent(event);
}

void TTaskSettingsPage::ShowSettings()
{
    // The setChecked calls below send toggled to the handlers of the constructor, which would
    // apply rules and emit Changed for a mere display. The flag must stay set until the last
    // control is filled, so the function has no early return.
    filling_ = true;
    const TTaskSettings& t = task_;
    const TModeControls c = DeriveControlState(t, inputs_);

    (c.ZipPage ? ui->rbZip : ui->rbSingle)->setChecked(true);
    ui->DestPageControl->setCurrentWidget(c.ZipPage ? ui->tsZip : ui->tsSingle);
    // Indexed by DestMode, so the order must follow the values of the dm constants and DestMode
    // must lie in 0 to 7. A new layout needs its button here and in the constructor's table.
    QRadioButton* const layouts[] = {ui->rbDrives, ui->rbOrigin, ui->rbOneDir,  ui->rbRoot,
                                     ui->rbOneZip, ui->rbZipRoot, ui->rbZipDir, ui->rbZipOrg};
    layouts[t.DestMode]->setChecked(true);

    // The mode shown is derived by the rules from the task and its inputs, not read from a field
    // of its own.
    ui->BuModeCB->setCurrentIndex(c.BackupMode);
    Apply(ui->BuModeCB, c.BuModeCB);
    ui->UseArchivCB->setChecked(t.UseArch);
    ui->ResArchivCB->setChecked(t.ArchBit);
    ui->cbArchFile->setChecked(t.OnlyArch);
    Apply(ui->UseArchivCB, c.UseArchivCB);
    Apply(ui->ResArchivCB, c.ResArchivCB);
    Apply(ui->cbArchFile, c.cbArchFile);
    Apply(ui->btnCompare, c.btnCompare);

    // These are the stored values; whether a box can be used or seen is decided separately by the
    // Apply calls.
    const std::pair<QCheckBox*, bool> values[] = {
        {ui->cbCreationTime, t.CreationTime}, {ui->cbCopySummary, t.CopySummary}, {ui->cbSourceDelete, t.DeleteFile},
        {ui->cbDelDir, t.EmptyDirs},          {ui->cbVerify, t.Verify},           {ui->cbCopyPerms, t.CopyPermissions},
        {ui->cbAltStreams, t.CopyAltStreams}, {ui->cbEncrypt, t.Encrypt != 0},    {ui->cbFixPwd, t.FixPassword},
        {ui->cbEncNames, t.EncryptFilenames}, {ui->cbCompress, t.Compress},       {ui->cbZipCompress, t.CompressAsZip},
        {ui->cbUseVss, t.UseVss}};
    for (const auto& v : values) v.first->setChecked(v.second);
    ShowDriveId();
    Apply(ui->laDrvId, c.laDrvId);
    Apply(ui->cbCreationTime, c.cbCreationTime);
    Apply(ui->cbCopySummary, c.cbCopySummary);
    Apply(ui->cbSourceDelete, c.cbSourceDelete);
    Apply(ui->cbDelDir, c.cbDelDir);
    Apply(ui->cbVerify, c.cbVerify);
    Apply(ui->cbCopyPerms, c.cbCopyPerms);
    Apply(ui->cbAltStreams, c.cbAltStreams);

    Apply(ui->cbEncrypt, c.cbEncrypt);
    Apply(ui->cbFixPwd, c.cbFixPwd);
    Apply(ui->btnCryptPassword, c.btnCryptPassword);
    Apply(ui->pnZipEnc, c.pnZipEnc);
    Apply(ui->cbEncNames, c.cbEncNames);
    (encDepth_ == 2 ? ui->rbEnc128 : encDepth_ == 3 ? ui->rbEnc256 : ui->rbEncAuto)->setChecked(true);
    Apply(ui->cbCompress, c.cbCompress);
    Apply(ui->cbZipCompress, c.cbZipCompress);
    Apply(ui->paNoComp, c.NoCompList);
    ui->NoCompList->setText(t.NoCompTypes);
    Apply(ui->pnZip, c.pnZip);
    Apply(ui->ZipNameEdit, c.ZipNameEdit);
    Apply(ui->PhZipBtn, c.PhZipBtn);
    // The shown name depends on the layout. ZipNameEdited converts it back with the same DestMode,
    // so the two conversions have to stay a pair.
    ui->ZipNameEdit->setText(ZipNameToEdit(t.DestMode, t.ZipName));
    // The editingFinished handler compares the field with this same text, so leaving the field
    // untouched is not read as an entry.
    ui->cbZipSize->setEditText(ZipSizeText(t.ZipSize));
    Apply(ui->cbUseVss, c.cbUseVss);
    filling_ = false;
}

// The folder name appears on the button and in the hints of the two layouts, so all three are
// renewed together.
void TTaskSettingsPage::ShowDriveId()
{
    const QString hint = DriveIdText(task_.DriveId);
    ui->laDrvId->setText(hint);
    ui->rbDrives->setToolTip(hint);
    ui->rbZipDir->setToolTip(hint);
}

// Every choice ends here: the page shows what the rules made of it and the
// editor learns of the change.
void TTaskSettingsPage::Changed2()
{
    // The redraw comes first, so filling_ is off again and the page is settled when a receiver of
    // Changed calls TakeTask or Follow.
    ShowSettings();
    emit Changed();
}

void TTaskSettingsPage::ReportLayoutError(const QString& error)
{
    if (!error.isEmpty()) ErrorDialog(error);
}

// The rules leave their result in task_ and any reason for an objection in error. The message is
// shown last, so that the page behind it already displays the resulting layout and the editor
// knows it.
void TTaskSettingsPage::LayoutChosen(int destMode)
{
    QString error;
    ChooseDestMode(task_, destMode, inputs_, *drives_, &error);
    Changed2();
    ReportLayoutError(error);
}

// Takes the layout still checked on the page being opened. With rbZipDir checked there, switching
// to zip gives dmZipDir; if none of the three tested buttons is checked, dmOneZip or dmDrives is
// used.
void TTaskSettingsPage::PageChosen(bool zip)
{
    int mode;
    if (zip) mode = ui->rbZipRoot->isChecked() ? dmZipRoot : ui->rbZipDir->isChecked() ? dmZipDir
                                                         : ui->rbZipOrg->isChecked()   ? dmZipOrg
                                                                                       : dmOneZip;
    else mode = ui->rbRoot->isChecked() ? dmRoot : ui->rbOneDir->isChecked() ? dmOneDir
                                                 : ui->rbOrigin->isChecked() ? dmOrigin
                                                                             : dmDrives;
    LayoutChosen(mode);
}

void TTaskSettingsPage::BoxClicked(bool TTaskSettings::*key, bool checked)
{
    task_.*key = checked;
    // Runs before the redraw, so that the page and the editor both get the values as corrected by
    // the rules.
    ApplyForcedValues(task_, inputs_);
    Changed2();
}

void TTaskSettingsPage::SourceDeleteClicked(bool checked)
{
    if (!checked) {
        BoxClicked(&TTaskSettings::DeleteFile, false);
        return;
    }
    // The dialog works on a copy; the answer reaches the task only through SwitchOnSourceDeletion,
    // together with the confirmation.
    int delDirs = task_.DeleteDirs;
    const bool confirmed = ConfirmDeleteAtSource(window()->windowTitle(), delDirs);
    // The order of the conditions matters: the question about synchronisation appears only after
    // the deletion was confirmed and only if the task calls for it.
    const bool syncGivenUp =
        confirmed && SourceDeletionAsksAboutSync(task_) &&
        ConfirmDialogAt(QPoint(-1, -1), Tr("Deleting of files at source and synchronization are incompatible!") +
                                            QLatin1Char('\n') +
                                            Tr("Synchronization will be disabled by the program - continue?"));
    // Called after a refusal too, with confirmed false. The redraw below then sets the box from
    // task_, so the tick agrees with what was decided.
    SwitchOnSourceDeletion(task_, confirmed, delDirs, syncGivenUp);
    ApplyForcedValues(task_, inputs_);
    Changed2();
}

void TTaskSettingsPage::EncryptionChosen(int encrypt)
{
    // Switching encryption off passes 0, which must not replace the remembered strength.
    if (encrypt != 0) encDepth_ = encrypt;
    SetEncryption(task_, encrypt, inputs_);
    Changed2();
}

void TTaskSettingsPage::FixedPasswordClicked(bool checked)
{
    // A stored password goes only for whoever knows it: without it, the
    // backups it opens could be given a new one by anybody at this desk.
    if (!checked && task_.FixPassword && !task_.Password.isEmpty()) {
        QString current;
        const bool asked = AskPassword(TopRightPos(ui->cbFixPwd), Tr("Use fixed password"),
                                       Tr("Do you really want to remove the password?") + QLatin1Char('\n') +
                                           Tr("Type the current password to confirm the change!"),
                                       current);
        if (asked && current != task_.Password) ErrorDialog(Tr("The entered password is invalid!"));
        if (!asked || current != task_.Password) {
            // The box has already changed on screen while task_ has not; the redraw puts it back.
            // No Changed is emitted, since the task is as before.
            ShowSettings();
            return;
        }
    }
    QString password;
    // Only ticking asks for a new password; when unticking, password stays empty and the lines
    // below clear both keys.
    if (checked &&
        !EnterNewPassword(TopRightPos(ui->cbFixPwd), Tr("File encryption"), password, true, false,
                          ProgramSettings.OtherSettings.MinPwdLength)) {
        ShowSettings();
        return;
    }
    // FixPassword and Password are set as a pair: an empty password leaves FixPassword false even
    // if the dialog was confirmed, and the redraw then takes the tick off.
    task_.FixPassword = checked && !password.isEmpty();
    task_.Password = task_.FixPassword ? password : QString();
    Changed2();
}

// Asks for the current password first and changes nothing if it is cancelled or does not match.
// FixPassword is left alone throughout.
void TTaskSettingsPage::ChangePassword()
{
    QString current;
    if (!AskPassword(TopRightPos(ui->btnCryptPassword), Tr("Use fixed password"),
                     Tr("Do you really want to change the password?") + QLatin1Char('\n') +
                         Tr("Type the current password to confirm the change!"),
                     current))
        return;
    if (current != task_.Password) {
        ErrorDialog(Tr("The entered password is invalid!"));
        return;
    }
    QString password;
    // An empty new password is treated like a cancel, so this path does not leave a fixed password
    // that is blank.
    if (!EnterNewPassword(TopRightPos(ui->btnCryptPassword), Tr("File encryption"), password, true, false,
                          ProgramSettings.OtherSettings.MinPwdLength) ||
        password.isEmpty())
        return;
    task_.Password = password;
    Changed2();
}

void TTaskSettingsPage::EditDriveId()
{
    // Edited in a copy, so a cancelled entry leaves the task as it was. The accepted text is
    // normalised before it is stored and shown.
    QString id = task_.DriveId;
    if (!EnterText(BottomLeftPos(ui->laDrvId), Tr("Folder name per volume"), Tr("? stands for the volume: \"Root\" for the local file system"),
                    id))
        return;
    task_.DriveId = NormalizedDriveId(id);
    Changed2();
}

void TTaskSettingsPage::EditCompare()
{
    // Compressed or encrypted copies on an FTP server leave no size to
    // compare with the source's.
    const bool noSizes = task_.FtpBackup && (task_.Compress || task_.Encrypt != 0);
    // The dialog gets task_ itself. What it changes in the comparison keys of other pages reaches
    // the editor through the HandBack calls of TakeTask.
    if (!EditCompareSettings(BottomLeftPos(ui->btnCompare), false, noSizes, task_)) return;
    Changed2();
}

void TTaskSettingsPage::EditNoCompTypes()
{
    // The stored text is taken apart for the list dialog and joined again only after OK.
    QStringList types = CommaTextToList(task_.NoCompTypes);
    QString chosen;
    if (!SelectFromList(TopRightPos(ui->TypBtn), Tr("File types not to be compressed"), Tr("Type"), QString(),
                        soEdit | soOrder | soDelAll, 1, TTextChange::tcNone,
                        ProgramSettings.CopySettings.NoCompress, types, chosen))
        return;
    // An empty type stands for the files without extension.
    for (QString& type : types)
        if (type.isEmpty()) type = QStringLiteral("<ohne>");
    // By now no entry is empty: a list of "zip" and an empty type has become "zip" and "<ohne>",
    // so the entry for files without extension stays visible in the joined text.
    task_.NoCompTypes = ListToCommaText(types);
    Changed2();
}

// Runs for typing only, as textEdited does not report setText. Code that fills the field itself
// has to call this to get the name into the task.
void TTaskSettingsPage::ZipNameEdited(const QString& text)
{
    task_.ZipName = ZipNameFromEdit(task_.DestMode, text, task_.ZipDefault);
    emit Changed();
}

void TTaskSettingsPage::InsertZipPlaceholder()
{
    QLineEdit* edit = ui->ZipNameEdit;
    // For dmZipRoot the chosen placeholder replaces the whole text, with a hyphen put before it
    // and then converted for display. In the other layouts it goes in at the selection and the
    // rest of the name stays.
    if (task_.DestMode == dmZipRoot) {
        const QString placeholder = SelectPlaceHolder(BottomLeftPos(ui->PhZipBtn), ptTime);
        if (placeholder.isEmpty()) return;
        edit->setText(ZipNameToEdit(dmZipRoot, QLatin1Char('-') + placeholder));
    } else {
        InsertAtSelection(edit, [this] { return SelectPlaceHolder(BottomLeftPos(ui->PhZipBtn), ptTime); });
    }
    // Changing the field from code sends no textEdited, so the new name is stored from here.
    ZipNameEdited(edit->text());
}

void TTaskSettingsPage::ZipSizeEntered(const QString& text)
{
    // Kept for the comparison at the end: an entry that yields the same size in another spelling
    // redraws the field but does not mark the task as changed.
    const int64_t before = task_.ZipSize;
    const bool ok = SetZipSizeText(task_, text);
    // Comes before the message for a reason: the error dialog takes the focus, which can send
    // editingFinished again. By then the field shows the size held in the task, so the wrong text
    // is not read a second time.
    ShowSettings();
    if (!ok) ErrorDialogAt(BottomLeftPos(ui->cbZipSize), Tr("Invalid size value!"));
    if (task_.ZipSize != before) emit Changed();
}

}  // namespace corvasta
