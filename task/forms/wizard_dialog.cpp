/*
 * Leads through five pages (start, destination, sources, method, automatic start) to a finished
 * backup task. choices_ holds the working state: TakeControls copies the controls into it, the
 * Next buttons have it checked and go on only without an error, and ShowStartMode writes the start
 * settings back to the controls. Open resets all of it from a given task, Finish builds result_,
 * and Execute hands that to the caller only after WizardDone. filling_ marks changes made by code,
 * so that handlers which act for the user stay quiet. The functions in services_, where set, take
 * the place of the dialogs, the clock and the drive query.
 */
#include "task/forms/wizard_dialog.h"

#include "ui_wizard_dialog.h"

#include "foundation/date_format.h"
#include "foundation/destinations.h"
#include "foundation/forms/control_helpers.h"
#include "foundation/forms/message_dialogs.h"
#include "foundation/forms/shell_dir_dialog.h"
#include "foundation/path_names.h"
#include "foundation/placeholders.h"
#include "foundation/safe_format.h"
#include "foundation/settings_folder.h"
#include "platform/known_folders.h"
#include "platform/translation.h"
#include "services/forms/ftp_dialog.h"
#include "task/auto_start_modes.h"
#include "task/forms/new_pwd_dialog.h"
#include "task/forms/placeholder_dialog.h"

#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QListWidget>
#include <QShowEvent>
#include <QStyle>

#include <algorithm>
#include <cmath>

namespace corvasta {

namespace {

// The user folders offered on the sources page, in the list's order, and
// whether each is ticked when the wizard opens. The settings folder holds
// other programs' secrets: taken only when the user asks for it.
struct TUserFolderItem {
    // Kept untranslated here; FillLists translates it each time, so the list can follow a change
    // of language.
    const char* Text;
    UserFolder Folder;
    bool Ticked;
};
// Row i of clFolders belongs to entry i here. FillLists and AddUserFolders both count on that
// order.
constexpr TUserFolderItem UserFolders[] = {
    {N_("Documents"), UserFolder::Documents, true}, {N_("Settings (~/.config)"), UserFolder::Config, false},
    {N_("Music"), UserFolder::Music, true},         {N_("Pictures"), UserFolder::Pictures, true},
    {N_("Videos"), UserFolder::Videos, true},       {N_("Desktop"), UserFolder::Desktop, false},
    {N_("Downloads"), UserFolder::Downloads, false},
};

// The folder of the list's entry, empty when it is not there.
QString ExistingUserFolder(const TUserFolderItem& item)
{
    // A path that exists but is not a directory counts as not there.
    const QString path = UserFolderPath(item.Folder);
    return !path.isEmpty() && QFileInfo(path).isDir() ? path : QString();
}

// Where programs keep the settings they share between users.
const QString ProgramDataFolder = QStringLiteral("/etc");

QString WizardTaskFilter()
{
    return Tr("Backup tasks") + QStringLiteral(" (*.buj);;") + Tr("all") + QStringLiteral(" (*)");
}

}  // namespace

TWizardDialog::TWizardDialog(QWidget* parent) : QDialog(parent), ui(std::make_unique<Ui::WizardDialog>())
{
    ui->setupUi(this);
    // Filled from the choices and the FTP settings.
    MarkRuntimeTexts(ui->laAutoTime, {QStringLiteral("text")});
    ui->ccWeekdays->SetHintPrefix(Tr("Selected days: "));
    ui->btnTargetDir->setIcon(style()->standardIcon(QStyle::SP_DirOpenIcon));
    ui->btnTargetPh->setIcon(style()->standardIcon(QStyle::SP_FileDialogContentsView));
    ui->btnVolume->setIcon(style()->standardIcon(QStyle::SP_DriveHDIcon));
    ui->btnPhZip->setIcon(style()->standardIcon(QStyle::SP_FileDialogContentsView));
    // The FTP address stands for a whole settings record (account, password,
    // secure mode), which only the FTP settings window edits.
    ShowAsDisplayField(ui->edFtp);
    SelectSectionOnClick(ui->dtpAutoTime);
    FillLists();

    for (QPushButton* b : {ui->btnCancel1, ui->btnCancel2, ui->btnCancel3, ui->btnCancel4, ui->btnCancel5})
        connect(b, &QPushButton::clicked, this, &QDialog::reject);
    // The first page either leads into the wizard or closes it at once with WizardByHand, without
    // building a task.
    connect(ui->btnWizard, &QPushButton::clicked, this, [this] { ShowStep(1); });
    connect(ui->btnNew, &QPushButton::clicked, this, [this] { done(WizardByHand); });

    // rbWindows is toggled when it is turned on and when it is turned off, so this one connection
    // follows both directions.
    connect(ui->rbWindows, &QRadioButton::toggled, this, [this] { ShowDestinationPage(); });
    // The server is asked for however it is chosen (a click, an arrow key,
    // its letter, a screen reader's toggle), never while a task is shown.
    connect(ui->rbFtp, &QRadioButton::toggled, this, [this](bool on) {
        // An address that is already there is kept without a question; btnFtpSettings still opens
        // the window for changing it.
        if (on && !filling_ && isActiveWindow() && ui->edFtp->text().isEmpty()) EditFtpSettings();
    });
    connect(ui->btnFtpSettings, &QPushButton::clicked, this, [this] { EditFtpSettings(); });
    connect(ui->btnTargetDir, &QPushButton::clicked, this, [this] { BrowseDestination(); });
    connect(ui->btnTargetPh, &QPushButton::clicked, this, [this] { InsertPlaceholder(); });
    connect(ui->btnVolume, &QPushButton::clicked, this, [this] { UseVolumeName(); });
    connect(ui->btnNext2, &QPushButton::clicked, this, [this] { NextFromDestination(); });

    connect(ui->btMyFiles, &QPushButton::clicked, this, [this] { AddUserFolders(); });
    connect(ui->btFolder, &QPushButton::clicked, this, [this] { AddOtherFolder(false); });
    connect(ui->btProgData, &QPushButton::clicked, this, [this] { AddOtherFolder(true); });
    connect(ui->btRemove, &QPushButton::clicked, this, [this] { RemoveSources(); });
    connect(ui->btnBack3, &QPushButton::clicked, this, [this] { ShowStep(PreviousWizardStep(2)); });
    connect(ui->btnNext3, &QPushButton::clicked, this, [this] { NextFromSources(); });

    connect(ui->rbSingleFiles, &QRadioButton::toggled, this, [this] { ShowMethod(); });
    for (QRadioButton* b : {ui->rbZip, ui->rbZipDir, ui->rbZipRoot, ui->rbZipOrg})
        connect(b, &QRadioButton::toggled, this, [this](bool on) {
            // A change toggles two of these buttons; only the newly chosen one is handled.
            if (on) ZipMethodChosen();
        });
    connect(ui->btnPhZip, &QPushButton::clicked, this, [this] { InsertZipPlaceholder(); });
    connect(ui->btnBack4, &QPushButton::clicked, this, [this] { ShowStep(PreviousWizardStep(3)); });
    connect(ui->btnNext4, &QPushButton::clicked, this, [this] { NextFromMethod(); });

    connect(ui->rbNot, &QRadioButton::toggled, this, [this](bool on) {
        // Open turns rbNot on while filling, which must not count as the user's decision.
        if (on && !filling_) AutomaticStartChosen(false);
    });
    connect(ui->rbSched, &QRadioButton::toggled, this, [this](bool on) {
        if (on && !filling_) AutomaticStartChosen(true);
    });
    connect(ui->cbAutoStart, &QComboBox::activated, this, [this](int mode) { StartModeChosen(mode); });
    connect(ui->btnBack5, &QPushButton::clicked, this, [this] { ShowStep(PreviousWizardStep(4)); });
    connect(ui->btnFinish, &QPushButton::clicked, this, [this] { Finish(); });

    // Gives the controls a defined state from an empty task. Execute opens again with the caller's
    // task.
    Open(TBackupTask{});
}

TWizardDialog::~TWizardDialog() = default;

void TWizardDialog::SetServices(TWizardServices services)
{
    services_ = std::move(services);
}

TDateTime TWizardDialog::Now() const
{
    // Without the namespace the name would find this method again and call itself without end.
    return services_.Now ? services_.Now() : corvasta::Now();
}

const TDriveQuery& TWizardDialog::Drives() const
{
    // Made at the first use and kept until the program ends, so a reference to it can be returned.
    static const TVolumeDriveQuery live;
    return services_.Drives ? *services_.Drives : live;
}

void TWizardDialog::Error(const QString& text)
{
    if (services_.ShowError) services_.ShowError(text);
    else ErrorDialog(text);
}

bool TWizardDialog::Confirm(const QString& text)
{
    if (services_.Confirm) return services_.Confirm(text);
    return ConfirmDialog(text);
}

QString TWizardDialog::Browse(const QString& title, const QString& start)
{
    if (services_.BrowseFolder) return services_.BrowseFolder(title, start);
    QString dir;
    // Callers take an empty path as cancelled, whichever chooser was used.
    return BrowseDirectory(title, false, false, start, dir) ? dir : QString();
}

void TWizardDialog::FillLists()
{
    // The old value is put back at the end, not false: Open calls this in the middle of its own
    // fill, and its later changes must still be ignored.
    const bool was = filling_;
    filling_ = true;
    QListWidget* list = ui->clFolders;
    std::vector<bool> ticked;
    // Ticks are remembered by row, since the texts may come back in another language.
    for (int i = 0; i < list->count(); ++i) ticked.push_back(list->item(i)->checkState() == Qt::Checked);
    list->clear();
    for (int i = 0; i < int(std::size(UserFolders)); ++i) {
        auto* item = new QListWidgetItem(Tr(UserFolders[i].Text), list);
        // A folder that is not there is shown, greyed, but cannot be ticked.
        const bool there = !ExistingUserFolder(UserFolders[i]).isEmpty();
        item->setFlags(there ? Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable : Qt::NoItemFlags);
        // A list that was empty before takes the default from the table. A tick on a folder that
        // has since gone is dropped.
        const bool on = i < int(ticked.size()) ? ticked[size_t(i)] : UserFolders[i].Ticked;
        item->setCheckState(on && there ? Qt::Checked : Qt::Unchecked);
    }
    // The first fill selects all seven days (127 is seven set bits); later fills keep the
    // selection.
    const uint32_t days = ui->ccWeekdays->count() > 0 ? ui->ccWeekdays->Selected() : 127;
    ui->ccWeekdays->clear();
    for (int day = 1; day <= 7; ++day)
        ui->ccWeekdays->AddChecked(GetLongDayName(day) + QLatin1Char('|') + GetShortDayName(day), false);
    ui->ccWeekdays->SetSelected(days);
    filling_ = was;
}

void TWizardDialog::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) {
        ui->retranslateUi(this);
        // The prefix, the list entries and the time label are set in code, so each is made again
        // after retranslateUi.
        ui->ccWeekdays->SetHintPrefix(Tr("Selected days: "));
        FillLists();
        ShowStartMode(false);
    }
    QDialog::changeEvent(event);
}

void TWizardDialog::showEvent(QShowEvent* event)
{
    SetShowHints(this, ProgramSettings.ViewSettings.ShowToolTips);
    if (!widthKept_) {
        // As wide as its widest page from the start, so that the window
        // keeps its width from page to page.
        widthKept_ = true;
        // Each page is made current and laid out before it is measured, then the shown page is put
        // back. With a window 500 wide and hints of 480, 620 and 550, the minimum width becomes
        // 620.
        const int shown = ui->pcSteps->currentIndex();
        int widest = width();
        for (int i = 0; i < ui->pcSteps->count(); ++i) {
            ui->pcSteps->setCurrentIndex(i);
            layout()->activate();
            widest = std::max(widest, minimumSizeHint().width());
        }
        ui->pcSteps->setCurrentIndex(shown);
        setMinimumWidth(widest);
        resize(widest, height());
    }
    QDialog::showEvent(event);
}

void TWizardDialog::Open(const TBackupTask& given)
{
    // Until this is cleared, the handlers for the server question, the zip method and the
    // automatic start do nothing. The Show calls after it bring the pages in line even where a
    // button already had its value and sent no signal.
    filling_ = true;
    choices_ = OpeningChoices(given, ProgramSettings.CopySettings.CompMode, Now());
    lastPath_.clear();
    fName_.clear();
    result_ = TBackupTask{};
    ui->edTargetDir->setText(choices_.TargetDir);
    // The address is shown for an FTP task or when a host is known; otherwise the field stays
    // empty, and choosing FTP then asks for the server.
    ui->edFtp->setText(given.FtpTarget || !choices_.FtpPar.Host.isEmpty() ? GetFtpUrl(choices_.FtpPar) : QString());
    (choices_.Ftp ? ui->rbFtp : ui->rbWindows)->setChecked(true);
    ui->lbDirectories->clear();
    // The folders may have come or gone since the window was made.
    ui->clFolders->clear();
    // The list was just emptied, so no old ticks are found and the defaults of the table apply.
    FillLists();
    ui->rbSingleFiles->setChecked(true);
    ui->rbDrives->setChecked(true);
    (choices_.FileProc == wpCopy ? ui->rbNoCompress : choices_.FileProc == wpGz ? ui->rbGzCompress : ui->rbZipCompress)
        ->setChecked(true);
    ui->rbZip->setChecked(true);
    ui->edZipName->clear();
    // ZipMethodChosen returns early during the fill, so the state that belongs to rbZip is set
    // here directly.
    ui->edZipName->setEnabled(true);
    ui->btnPhZip->setEnabled(true);
    ui->cbVerify->setChecked(false);
    ui->cbEncrypt->setChecked(false);
    ui->rbNot->setChecked(true);
    filling_ = false;
    ShowDestinationPage();
    ShowMethod();
    ShowStartMode(false);
    ShowStep(0);
}

int TWizardDialog::Step() const
{
    return ui->pcSteps->currentIndex();
}

void TWizardDialog::ShowStep(int step)
{
    // step must be 0 to 4: it is also used as an index into the five forward buttons, without a
    // check.
    ui->pcSteps->setCurrentIndex(step);
    // Enter goes forward on every page.
    QPushButton* forward[] = {ui->btnWizard, ui->btnNext2, ui->btnNext3, ui->btnNext4, ui->btnFinish};
    for (QPushButton* b : forward) b->setDefault(false);
    forward[step]->setDefault(true);
    if (step == 4) {
        // The choices may have changed on the earlier pages, so the start controls are brought up
        // to date each time this page is entered.
        ui->gbAutoStart->setEnabled(StartGroupEnabled(choices_));
        ShowStartMode(false);
    }
    forward[step]->setFocus();
}

// Reads the controls of all pages, not only the current one, so a check can rely on the whole of
// choices_. Values whose controls do not apply at the moment keep what they had.
void TWizardDialog::TakeControls()
{
    choices_.Ftp = ui->rbFtp->isChecked();
    choices_.TargetDir = ui->edTargetDir->text().trimmed();
    choices_.Dirs.clear();
    for (int i = 0; i < ui->lbDirectories->count(); ++i) choices_.Dirs.append(ui->lbDirectories->item(i)->text());
    choices_.Zip = ui->rbZipFiles->isChecked();
    // The last branch also covers the case that none of the tested buttons is on; the zip method
    // below works alike.
    choices_.SingleMethod = ui->rbOrigin->isChecked()   ? wmOrigin
                            : ui->rbOneDir->isChecked() ? wmOneDir
                            : ui->rbRoot->isChecked()   ? wmRoot
                                                        : wmDrives;
    choices_.FileProc = ui->rbNoCompress->isChecked() ? wpCopy : ui->rbGzCompress->isChecked() ? wpGz : wpZip;
    choices_.ZipMethod = ui->rbZipDir->isChecked()    ? wzDrives
                         : ui->rbZipRoot->isChecked() ? wzRoot
                         : ui->rbZipOrg->isChecked()  ? wzOrigin
                                                      : wzOneZip;
    // The name is left out for single files and for wzRoot, though the text stays in its field.
    choices_.ZipName = choices_.Zip && choices_.ZipMethod != wzRoot ? ui->edZipName->text() : QString();
    choices_.Verify = ui->cbVerify->isChecked();
    choices_.Encrypt = ui->cbEncrypt->isChecked();
    const QTime t = ui->dtpAutoTime->time();
    // Only these two modes take the time from the control. 14:30 becomes 14 * 60 + 30 = 870; in
    // other modes the stored minute is kept.
    if (choices_.AutoMode == asDailyAt || choices_.AutoMode == asLogoff) choices_.MinuteOfDay = t.hour() * 60 + t.minute();
    if (ModeShowsWeekdays(choices_.AutoMode)) choices_.Days = ui->ccWeekdays->Selected();
    // isVisibleTo asks about the box within the dialog, whether or not the dialog itself is on
    // screen. While the box is hidden, its tick is not read and Resume stays.
    if (ui->cbRunIfMissed->isVisibleTo(this)) choices_.Resume = ui->cbRunIfMissed->isChecked();
}

// --- Destination ----------------------------------------------------------------

void TWizardDialog::ShowDestinationPage()
{
    const bool ftp = ui->rbFtp->isChecked();
    ui->pcTarget->setCurrentWidget(ftp ? ui->tsFtp : ui->tsDir);
    ui->laDir->setVisible(!ftp);
    ui->laFtp->setVisible(ftp);
}

void TWizardDialog::EditFtpSettings()
{
    // The window edits a copy, so cancelling leaves the stored server settings as they were.
    TFtpParams params = choices_.FtpPar;
    const bool ok = services_.EditFtp ? services_.EditFtp(params) : ShowFtpDialog(params, true, 0, this);
    if (ok) {
        choices_.FtpPar = params;
        ui->edFtp->setText(GetFtpUrl(params));
    } else {
        // Cancelling goes back to a folder as destination; the toggled signal of rbWindows
        // switches the page as well.
        ui->rbWindows->setChecked(true);
    }
}

void TWizardDialog::BrowseDestination()
{
    // Placeholder folders are taken off first, because the chooser needs a folder that exists to
    // start in.
    const QString text = StripPlaceholderDirs(ui->edTargetDir->text().trimmed());
    QString path = text, label;
    const int volume = CheckVolumePath(path, label, false);
    // With result 2 the chooser gets no start folder; otherwise an existing one is looked for from
    // path. Result 1 is used again below to keep the label form.
    const QString start = volume == 2 ? QString() : FindExistingDir(path, QString());
    QString chosen = Browse(Tr("Select destination directory"), start);
    if (chosen.isEmpty()) return;
    chosen = DestinationAfterBrowse(chosen, Drives());
    // A destination given by its volume's label keeps that form on the
    // same volume.
    if (volume == 1 && Drives().DriveRoot(chosen) == Drives().DriveRoot(path))
        chosen = SetPathVolume(chosen, label);
    ui->edTargetDir->setText(chosen);
}

bool TWizardDialog::HaveDestination()
{
    if (ui->edTargetDir->text().trimmed().isEmpty()) {
        Error(Tr("Please select a destination directory for your backup!"));
        BrowseDestination();
    }
    // The field is read again, because the chooser opened after the message may have filled it.
    // The caller then simply goes on.
    return !ui->edTargetDir->text().trimmed().isEmpty();
}

void TWizardDialog::InsertPlaceholder()
{
    if (!HaveDestination()) return;
    const QString ph = services_.SelectPlaceholder
                           ? services_.SelectPlaceholder()
                           : SelectPlaceHolder(ui->btnTargetPh->mapToGlobal(QPoint(0, ui->btnTargetPh->height())), ptTime);
    if (ph.isEmpty()) return;
    QLineEdit* e = ui->edTargetDir;
    // With the cursor at the very start the placeholder is added at the end. Anywhere else it goes
    // in at the cursor, and selected text is replaced.
    if (e->cursorPosition() > 0) e->insert(ph);
    else e->setText(e->text() + ph);
}

void TWizardDialog::UseVolumeName()
{
    if (!HaveDestination()) return;
    const QString volume = MakeVolumePath(ui->edTargetDir->text().trimmed());
    // An empty answer leaves the destination as it was typed.
    if (!volume.isEmpty()) ui->edTargetDir->setText(volume);
}

void TWizardDialog::NextFromDestination()
{
    TakeControls();
    const TWizardCheck check = CheckDestinationStep(choices_, Drives());
    if (!check.Error.isEmpty()) {
        Error(check.Error);
        return;
    }
    // An error ends the step at once; a question ends it only when the user says no.
    if (!check.Question.isEmpty() && !Confirm(check.Question)) return;
    ShowStep(2);
}

// --- Sources --------------------------------------------------------------------

void TWizardDialog::AddSource(const QString& path)
{
    // Dirs is first read from the list on screen, then AddWizardSource decides about the new path.
    // The row is added only when it agrees, so both lists stay the same.
    TakeControls();
    if (AddWizardSource(choices_.Dirs, path)) ui->lbDirectories->addItem(path);
}

bool TWizardDialog::AddUserFolders()
{
    QStringList missing;
    // Both limits are tested, so a row without an entry in the table is never looked up.
    for (int i = 0; i < ui->clFolders->count() && i < int(std::size(UserFolders)); ++i) {
        if (ui->clFolders->item(i)->checkState() != Qt::Checked) continue;
        const QString path = ExistingUserFolder(UserFolders[i]);
        if (path.isEmpty()) missing << ui->clFolders->item(i)->text();
        else AddSource(path);
    }
    // One message for all of them, not one box after another.
    if (missing.isEmpty()) return true;
    Error(SafeFormat(Tr("Directory for \"%s\" not found!"), missing.join(QStringLiteral("\", \""))));
    // The folders that were found have been added by now. The result false only keeps
    // NextFromSources from leaving the page.
    return false;
}

void TWizardDialog::AddOtherFolder(bool programData)
{
    QString start = ProgramDataFolder;
    if (!programData) start = FindExistingDir(lastPath_, UserFolderPath(UserFolder::Documents));
    const QString chosen = Browse(Tr("Select directory to be backed up"), start);
    if (chosen.isEmpty()) return;
    // Only a folder picked as an ordinary source is remembered, so a visit to the program settings
    // does not move the next start.
    if (!programData) lastPath_ = chosen;
    AddSource(chosen);
}

void TWizardDialog::RemoveSources()
{
    if (ui->lbDirectories->selectedItems().isEmpty()) return;
    if (!Confirm(Tr("Remove selected directories from list?"))) return;
    // Goes from the last row to the first, because taking a row out moves the later ones up.
    // takeItem hands the row over, so it must be deleted here.
    for (int i = ui->lbDirectories->count() - 1; i >= 0; --i)
        if (ui->lbDirectories->item(i)->isSelected()) delete ui->lbDirectories->takeItem(i);
    // Brings choices_.Dirs in line with the shortened list.
    TakeControls();
}

void TWizardDialog::NextFromSources()
{
    // Ticked user folders are meant to be backed up, whether or not
    // "Add selected" was pressed.
    if (!AddUserFolders()) return;
    TakeControls();
    const TWizardCheck check = CheckSourcesStep(choices_, Drives());
    if (!check.Error.isEmpty()) {
        Error(check.Error);
        return;
    }
    ShowStep(3);
}

// --- Method ---------------------------------------------------------------------

void TWizardDialog::ShowMethod()
{
    ui->pcTargetMode->setCurrentWidget(ui->rbZipFiles->isChecked() ? ui->tsZip : ui->tsSingle);
}

void TWizardDialog::ZipMethodChosen()
{
    if (filling_) return;
    TakeControls();
    // The current text goes in and the returned text replaces it, so a change of method can also
    // change the name.
    const TZipNameField field = ZipNameFieldFor(choices_.ZipMethod, ui->edZipName->text());
    ui->edZipName->setEnabled(field.Enabled);
    ui->btnPhZip->setEnabled(field.Enabled);
    ui->edZipName->setText(field.Text);
}

void TWizardDialog::InsertZipPlaceholder()
{
    const QString ph = services_.SelectPlaceholder
                           ? services_.SelectPlaceholder()
                           : SelectPlaceHolder(ui->btnPhZip->mapToGlobal(QPoint(0, ui->btnPhZip->height())), ptTime);
    if (!ph.isEmpty()) ui->edZipName->insert(ph);
}

void TWizardDialog::NextFromMethod()
{
    TakeControls();
    const TWizardCheck check = CheckMethodStep(choices_, Drives());
    if (!check.Error.isEmpty()) {
        Error(check.Error);
        // Switches to the drives method of the same kind, zip or single files, and stays on the
        // page. The user sees the new choice before pressing Next again.
        if (check.SwitchMethod) (choices_.Zip ? ui->rbZipDir : ui->rbDrives)->setChecked(true);
        return;
    }
    // The last page is shown first, so the password is asked for on top of it.
    ShowStep(4);
    // Dropped before Encrypt is tested: someone who goes back and turns encryption off keeps no
    // earlier password in the choices.
    choices_.Pwd.clear();
    if (!choices_.Encrypt) return;
    QString pwd;
    const int minLength = ProgramSettings.OtherSettings.MinPwdLength;
    const bool ok = services_.EnterPassword ? services_.EnterPassword(pwd, minLength)
                                            : EnterNewPassword(QPoint(-1, -1), Tr("File encryption"), pwd, true, false,
                                                               minLength);
    if (ok) choices_.Pwd = pwd;
}

// --- Automatic start ------------------------------------------------------------

void TWizardDialog::AutomaticStartChosen(bool scheduled)
{
    // A slot is asked for only when a schedule is wanted; without one, or without the FreeSlot
    // service, -1 is passed on.
    const int free = scheduled ? (services_.FreeSlot ? services_.FreeSlot() : -1) : -1;
    const TWizardCheck check = ChooseAutomaticStart(choices_, scheduled, free, Now());
    if (!check.Error.isEmpty()) {
        Error(check.Error);
        // This toggles rbNot, so the method runs again inside this call with scheduled false. The
        // lines below then show the state which that inner call left.
        ui->rbNot->setChecked(true);
    }
    ui->gbAutoStart->setEnabled(StartGroupEnabled(choices_));
    ShowStartMode(StartGroupEnabled(choices_));
}

void TWizardDialog::StartModeChosen(int mode)
{
    if (filling_) return;
    // The row number is used as the TAutoStart value, so the rows of cbAutoStart must be in that
    // order. A value outside is moved to the nearest end: -1 becomes 0.
    SetWizardStartMode(choices_, static_cast<TAutoStart>(std::clamp(mode, 0, int(asByRequest))), Now());
    ShowStartMode(true);
}

void TWizardDialog::ShowStartMode(bool focusTime)
{
    // Cleared at the end whatever it was before, so this must not be called in the middle of
    // another fill; Open calls it after its own.
    filling_ = true;
    const TAutoStart mode = choices_.AutoMode;
    ui->cbAutoStart->setCurrentIndex(mode);
    const bool time = ModeShowsTime(mode);
    ui->laAutoTime->setText(mode == asLogoff ? Tr("Start backup &not before") : Tr("Start backup &at"));
    ui->laAutoTime->setVisible(time);
    ui->dtpAutoTime->setVisible(time);
    // The reverse of the sum in TakeControls: 870 gives hour 14 and minute 30.
    ui->dtpAutoTime->setTime(QTime(choices_.MinuteOfDay / 60, choices_.MinuteOfDay % 60));
    const bool days = ModeShowsWeekdays(mode);
    ui->laWeekdays->setVisible(days);
    ui->ccWeekdays->setVisible(days);
    ui->ccWeekdays->SetSelected(choices_.Days);
    ui->cbRunIfMissed->setVisible(days && mode != asByRequest);
    ui->cbRunIfMissed->setChecked(choices_.Resume);
    filling_ = false;
    // isVisible keeps the focus alone while the window is not yet on screen, as during
    // construction.
    if (focusTime && time && isVisible()) ui->dtpAutoTime->setFocus();
}

// --- Done -----------------------------------------------------------------------

void TWizardDialog::Finish()
{
    TakeControls();
    // The first time the task folder is offered, later the name chosen last.
    const QString proposed = fName_.isEmpty() ? TaskFolder : fName_;
    QString name;
    if (services_.SelectSaveName) {
        name = services_.SelectSaveName(proposed);
    } else {
        QFileDialog dialog(this, Tr("Save current task"),
                           QFileInfo(proposed).isDir() ? proposed : QFileInfo(proposed).path(), WizardTaskFilter());
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        // Added by the dialog when the typed name has no suffix.
        dialog.setDefaultSuffix(QStringLiteral("buj"));
        // Asked below, the same way whichever chooser gave the name.
        dialog.setOption(QFileDialog::DontConfirmOverwrite);
        if (!QFileInfo(proposed).isDir()) dialog.selectFile(QFileInfo(proposed).fileName());
        if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
            name = dialog.selectedFiles().front();
    }
    if (name.isEmpty()) return;
    // Kept before the question about replacing, so after a "no" the next try starts from this
    // name.
    fName_ = name;
    // The wizard's task replaces a file only when the user says so: it may
    // be another task, used by other slots.
    if (QFileInfo::exists(name) &&
        !Confirm(SafeFormat(Tr("The file \"%s\" already exists.\r\nDo you want to replace it?"), name)))
        return;
    // The absolute path keeps the task's name independent of the current folder.
    result_ = BuildBackupTask(choices_, QFileInfo(name).absoluteFilePath());
    done(WizardDone);
}

int TWizardDialog::Execute(TBackupTask& task)
{
    // Cleared in the caller's task itself, so it is empty after a cancelled wizard too.
    task.NewTaskName.clear();
    Open(task);
    const int result = exec();
    if (result == WizardDone) task = result_;
    // Every other way of closing the window, such as Escape or a Cancel button, is reported as
    // WizardCancelled.
    return result == WizardDone || result == WizardByHand ? result : WizardCancelled;
}

int RunBackupWizard(TBackupTask& task, const TWizardServices& services, QWidget* parent)
{
    TWizardDialog dialog(parent);
    // The constructor has already opened an empty task with the default clock. Execute opens
    // again, now with these services, so they must be set before it.
    dialog.SetServices(services);
    return dialog.Execute(task);
}

}  // namespace corvasta
