/*
 * Runs the program preferences: a copy of the settings is edited in a stack of pages and saved
 * after OK. EditProgramSettings is the outer path: it takes snapshots, runs the dialog through
 * Execute, then saves the settings file, the update settings, the folder menu entry and finally a
 * change of the settings folder. Within the dialog, the folder groups share remembered_, which
 * keeps the last selected folder of each, and showingFolder_, which silences their radio button
 * handlers while code sets the buttons.
 */
#include "app/forms/settings_dialog.h"

#include "ui_settings_dialog.h"

#include "app/folder_menu_entries.h"
#include "app/forms/comment_colors.h"
#include "app/forms/main_window_start.h"
#include "app/forms/settings_dialog_parts.h"
#include "app/forms/settings_printer_page.h"

#include "app/program_settings.h"
#include "app/settings_rules.h"
#include "app/update_service.h"
#include "foundation/exceptions.h"
#include "services/forms/ftp_dir_dialog.h"
#include "foundation/forms/control_helpers.h"
#include "foundation/forms/input_string_dialog.h"
#include "foundation/forms/message_dialogs.h"
#include "foundation/safe_format.h"
#include "foundation/system_services.h"
#include "foundation/path_names.h"
#include "foundation/settings_folder.h"
#include "foundation/settings_folder_choice.h"
#include "foundation/own_folders.h"
#include "foundation/forms/printer_list.h"
#include "platform/translation.h"

#include <QButtonGroup>
#include <QFileDialog>
#include <QFileInfo>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFontDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QScopedValueRollback>
#include <QSpinBox>
#include <QTimer>

#include <algorithm>

namespace corvasta {

using namespace settings_dialog_parts;

TPrefsDialog::TPrefsDialog(QWidget* parent) : QDialog(parent), ui(std::make_unique<Ui::SettingsDialog>())
{
    ui->setupUi(this);
    c_ = std::make_unique<TPageControls>(this);
    connect(ui->OK, &QPushButton::clicked, this, [this] {
        // OK closes the dialog only when the settings folder is accepted; otherwise it stays open
        // with all entries kept.
        if (!IniFolderRefused()) accept();
    });
    connect(ui->Cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(ui->lbSettings, &QListWidget::currentRowChanged, this, [this](int row) { ShowPage(row); });
    connect(c_->cbLogMode, &QComboBox::currentIndexChanged, this, [this] { LogModeChanged(); });
    connect(c_->rbDecimal, &QRadioButton::toggled, this, [this] { SizeUnitChanged(); });
    connect(c_->cbLock, &QCheckBox::toggled, this, [this](bool locked) {
        // Locking the session and hybrid sleep do not go together.
        if (locked && c_->rbHybrid->isChecked()) c_->rbPowerOff->setChecked(true);
    });
    connect(c_->bbInsert, &QPushButton::clicked, this, [this] { InsertType(); });
    connect(c_->bbEdit, &QPushButton::clicked, this, [this] { EditType(); });
    connect(c_->bbDelete, &QPushButton::clicked, this, [this] { DeleteTypes(); });
    connect(c_->bbDefault, &QPushButton::clicked, this, [this] { DefaultTypes(); });
    connect(c_->bbDefaultTask, &QPushButton::clicked, this, [this] { SelectDefaultTask(); });
    connect(c_->cbContextMenu, &QCheckBox::toggled, this, [this](bool on) {
        // The entry backs up with the default task: one is asked for first.
        // Toggled, not clicked: a screen reader's toggle is no click, and its
        // call is answered only once the handler is done, so the question
        // comes after it.
        if (!on || !isVisible()) return;
        // Box and task field are read when the timer fires, not when the box was toggled, so a box
        // cleared in the meantime asks nothing. A toggle made by code before the dialog is visible
        // has already returned above.
        QTimer::singleShot(0, this, [this] {
            if (c_->cbContextMenu->isChecked() && !QFileInfo::exists(c_->edDefaultTask->text().trimmed()))
                SelectDefaultTask();
        });
    });
    ShowAsDisplayField(c_->edProxyPwd);
    connect(c_->bbBgCol, &QPushButton::clicked, this, [this] { PickCommentColor(true); });
    connect(c_->bbFgCol, &QPushButton::clicked, this, [this] { PickCommentColor(false); });
    connect(c_->bbPassword, &QPushButton::clicked, this, [this] { AskProxyPassword(); });
    connect(c_->bbFont, &QPushButton::clicked, this, [this] { PickPrintFont(); });
    connect(c_->edUpdateUrl, &QLineEdit::textChanged, this, [this] { ShowUpdateCheck(); });
    // Clicked is not emitted by setChecked, so checkUpdates_ keeps the last choice made by hand
    // even when ShowUpdateCheck sets the box differently.
    connect(c_->cbUpdate, &QCheckBox::clicked, this, [this](bool on) { checkUpdates_ = on; });
    // Shown only where runs of the program reach the system log.
    if (auto* eventLog = findChild<QLabel*>(QStringLiteral("laEventLog")))
        eventLog->setVisible(IsEventSourceRegistered(QLatin1String(EventSource)));
    // The list has to be filled before the next call, which takes an empty one to mean that there
    // is no printer.
    c_->cxPrinter->addItems(SystemPrinterNames());
    ShowPrinterAvailability();
    for (const QString& key :
         {QStringLiteral("Task"), QStringLiteral("Log"), QStringLiteral("Temp"), QStringLiteral("Ini")}) {
        // The widgets are found by names built from the key: "Log" gives rbSelLogDir, rbDefLogDir
        // and bbLogDir. A new key therefore needs widgets named in this pattern, as the results
        // are used without a check.
        auto* sel = findChild<QRadioButton*>(QStringLiteral("rbSel") + key + QStringLiteral("Dir"));
        auto* def = findChild<QRadioButton*>(QStringLiteral("rbDef") + key + QStringLiteral("Dir"));
        auto* browse = findChild<QPushButton*>(QStringLiteral("bb") + key + QStringLiteral("Dir"));
        // Toggled, not clicked: a screen reader's toggle is no click.
        connect(def, &QRadioButton::toggled, this, [this, key](bool on) {
            // Switching from one button to the other makes both emit toggled; only the one that
            // goes on acts. With showingFolder_ set, the change came from code and the fields are
            // filled there.
            if (on && !showingFolder_) DefaultFolderChosen(key);
        });
        connect(sel, &QRadioButton::toggled, this, [this, key](bool on) {
            if (on && !showingFolder_) SelectedFolderChosen(key);
        });
        connect(browse, &QPushButton::clicked, this, [this, key] { BrowseFolder(key); });
    }
    // The handlers are connected by now, so filling the fields also runs those whose values
    // change. Execute loads the caller's settings over these later.
    Load(ProgramSettings);
    ShowPage(0);
}

TPrefsDialog::~TPrefsDialog() = default;

void TPrefsDialog::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) {
        const int page = ui->pcSettings->currentIndex();
        ui->retranslateUi(this);
        // The page title is a copy of the list row's text, so showing the page again brings the
        // title into the new language as well.
        ShowPage(page);
        // The pages take their own texts anew; the texts that depend on the
        // fields follow once they have.
        QTimer::singleShot(0, this, [this] {
            LogModeChanged();
            SizeUnitChanged();
            ShowCommentColors();
            ShowIniNote();
            ShowPrinterAvailability();
            ShowFolderMenuTip();
            ShowPage(ui->pcSettings->currentIndex());
        });
    }
    QDialog::changeEvent(event);
}

void TPrefsDialog::ShowPage(int index)
{
    // The list reports row -1 when it has no current row; that and any other index outside the
    // pages leaves the shown page as it is.
    if (index < 0 || index >= ui->pcSettings->count()) return;
    // Changing the row emits currentRowChanged, which calls ShowPage again with the same index.
    // The comparison ends that round, since the rows are equal by then.
    if (ui->lbSettings->currentRow() != index) ui->lbSettings->setCurrentRow(index);
    ui->pcSettings->setCurrentIndex(index);
    ui->paTitle->setText(ui->lbSettings->item(index)->text());
    // The page opens where its user most often begins.
    if (index == 0) {
        c_->reWait->setFocus();
    } else if (index == 3) {
        // A current entry gives EditType something to work on at once; without one it returns
        // silently.
        if (c_->lbNoCompList->count() > 0) c_->lbNoCompList->setCurrentRow(0);
        c_->bbInsert->setFocus();
    }
}

// The level's index alone decides the view. PrintEnabled serves twice: it offers the print box,
// which also depends on a printer, and shows the log file panel, which does not.
void TPrefsDialog::LogModeChanged()
{
    const TLogLevelView view = LogLevelView(c_->cbLogMode->currentIndex());
    c_->cbWarning->setVisible(view.WarningVisible);
    c_->cbWarning->setText(view.WarningCaption);
    // Printing after a backup needs a log to print and a printer to print
    // it on; without a printer the stored choice stays as it was.
    OfferOnlyWithPrinter(c_->cbPrint, view.PrintEnabled);
    c_->paLogFile->setVisible(view.PrintEnabled);
}

void TPrefsDialog::SizeUnitChanged()
{
    c_->laSizeUnit->setText(c_->rbDecimal->isChecked() ? Tr("kB") : Tr("KiB"));
}

// The context is gathered anew on each call, so the places follow the program's folders as they
// are now, for instance after the task folder has changed.
TFolderPlaces TPrefsDialog::FolderPlaces(const QString& key) const
{
    TFolderPlaceContext context;
    context.DefTaskDir = DefaultTaskFolder();
    context.CurrentTaskDir = TaskFolder;
    context.DocumentsDir = DocumentsDir;
    context.SettingsDir = SettingsDir;
    // Both are here only because GetProgramFolders fills three folders at once; just the settings
    // folder is used.
    QString documents, programFiles;
    GetProgramFolders(context.DefaultSettingsDir, documents, programFiles);
    context.DefaultTempDir = ProgramTempDir;
    context.DefaultLogDir = DefaultLogDir;
    // Whatever is not "Task", "Log" or "Temp" counts as the settings folder, so a misspelt key
    // would quietly give the places of that group.
    const TFolderGroup group = key == QLatin1String("Task")  ? TFolderGroup::fgTask
                               : key == QLatin1String("Log") ? TFolderGroup::fgLog
                               : key == QLatin1String("Temp") ? TFolderGroup::fgTemp
                                                              : TFolderGroup::fgIni;
    return FolderPlacesOf(group, context);
}

// Shows one folder group. An empty folder stands for the default; any other text selects
// "Selected" and opens the field for editing.
void TPrefsDialog::FolderGroup(const QString& key, bool fromCommandLine, const QString& folder)
{
    auto* sel = findChild<QRadioButton*>(QStringLiteral("rbSel") + key + QStringLiteral("Dir"));
    auto* def = findChild<QRadioButton*>(QStringLiteral("rbDef") + key + QStringLiteral("Dir"));
    auto* edit = findChild<QLineEdit*>(QStringLiteral("ed") + key + QStringLiteral("Dir"));
    auto* browse = findChild<QPushButton*>(QStringLiteral("bb") + key + QStringLiteral("Dir"));
    auto* hint = findChild<QLabel*>(QStringLiteral("la") + key + QStringLiteral("Hint"));
    // "Default" shows the group's own folder, which the field holds back
    // while it is empty.
    edit->setPlaceholderText(FolderPlaces(key).DefaultFolder);
    // Without this, checking "Selected" for a command line folder would run SelectedFolderChosen,
    // which finds nothing remembered and would open the folder chooser. The rollback resets the
    // flag on the early return too.
    const QScopedValueRollback showing(showingFolder_, true);
    if (fromCommandLine) {
        // A folder of the command line holds for this start only.
        sel->setChecked(true);
        edit->setText(folder);
        edit->setReadOnly(true);
        hint->setText(Tr("The path was specified in the command line and cannot be changed"));
        for (QWidget* w : std::initializer_list<QWidget*>{sel, def, browse}) w->hide();
        return;
    }
    // An empty folder is stored as well, so that nothing remembered from an earlier load comes
    // back later.
    remembered_[key] = folder;
    (folder.isEmpty() ? def : sel)->setChecked(true);
    edit->setText(folder);
    edit->setEnabled(!folder.isEmpty());
}

void TPrefsDialog::DefaultFolderChosen(const QString& key)
{
    auto* edit = findChild<QLineEdit*>(QStringLiteral("ed") + key + QStringLiteral("Dir"));
    // What was selected comes back when "Selected" is chosen again.
    if (!edit->text().trimmed().isEmpty()) remembered_[key] = edit->text().trimmed();
    // The emptied field lets its placeholder, the default folder, show through.
    edit->clear();
    edit->setEnabled(false);
}

void TPrefsDialog::SelectedFolderChosen(const QString& key)
{
    auto* def = findChild<QRadioButton*>(QStringLiteral("rbDef") + key + QStringLiteral("Dir"));
    auto* edit = findChild<QLineEdit*>(QStringLiteral("ed") + key + QStringLiteral("Dir"));
    // With D:/Logs selected, "Default" stores that path and clears the field, and "Selected" fills
    // it in again from here. The chooser opens only when nothing is remembered for the key.
    const QString remembered = remembered_.value(key);
    if (!remembered.isEmpty()) {
        edit->setEnabled(true);
        if (edit->text().isEmpty()) edit->setText(remembered);
        return;
    }
    // Nothing selected before: the folder is chosen now; a chooser left
    // without one leaves the default as it was.
    const QString folder = ChooseFolder(key, FolderPlaces(key).StartFolder);
    if (folder.isEmpty()) {
        // The way back to "Default" is silenced, so DefaultFolderChosen does not run for a change
        // the user did not make; the field is disabled here instead.
        const QScopedValueRollback showing(showingFolder_, true);
        def->setChecked(true);
        edit->setEnabled(false);
        return;
    }
    remembered_[key] = folder;
    edit->setEnabled(true);
    edit->setText(folder);
}

// An empty result means that no folder was chosen, and both callers then keep the group's previous
// choice.
QString TPrefsDialog::ChooseFolder(const QString& key, const QString& start)
{
    QFileDialog dialog(this, FolderPlaces(key).Title, start);
    dialog.setObjectName(QStringLiteral("FolderDialog"));
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly, true);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return QString();
    return dialog.selectedFiles().constFirst();
}

void TPrefsDialog::BrowseFolder(const QString& key)
{
    auto* sel = findChild<QRadioButton*>(QStringLiteral("rbSel") + key + QStringLiteral("Dir"));
    auto* def = findChild<QRadioButton*>(QStringLiteral("rbDef") + key + QStringLiteral("Dir"));
    auto* edit = findChild<QLineEdit*>(QStringLiteral("ed") + key + QStringLiteral("Dir"));
    const QString start =
        BrowseStartFolder(def->isChecked(), remembered_.value(key), edit->text(), FolderPlaces(key));
    const QString folder = ChooseFolder(key, start);
    if (folder.isEmpty()) return;
    // The folder is chosen already: this choice must not ask for one again.
    {
        const QScopedValueRollback showing(showingFolder_, true);
        sel->setChecked(true);
    }
    // Remembered as well as shown, so that a later change to "Default" and back finds this folder
    // again.
    remembered_[key] = folder;
    edit->setEnabled(true);
    edit->setText(folder);
}

// The sample line is composed in code, so it is rebuilt after a language change as well as after
// each picked colour.
void TPrefsDialog::ShowCommentColors()
{
    QPalette palette = c_->paCommentColor->palette();
    palette.setColor(QPalette::Window, ColorOfValue(comBgCol_));
    palette.setColor(QPalette::WindowText, ColorOfValue(comFgCol_));
    c_->paCommentColor->setPalette(palette);
    QFont bold = c_->paCommentColor->font();
    bold.setBold(true);
    c_->paCommentColor->setFont(bold);
    c_->paCommentColor->setText(QStringLiteral("==> ") + Tr("Comment line"));
    MarkRuntimeTexts(c_->paCommentColor, {QStringLiteral("text")});
}

void TPrefsDialog::PickCommentColor(bool background)
{
    QColorDialog dialog(this);
    dialog.setObjectName(QStringLiteral("ColorDialog"));
    dialog.setOption(QColorDialog::DontUseNativeDialog);
    dialog.setCurrentColor(ColorOfValue(background ? comBgCol_ : comFgCol_));
    // Cancel leaves here, before the colour or colorsPicked_ changes.
    if (dialog.exec() != QDialog::Accepted) return;
    (background ? comBgCol_ : comFgCol_) = ValueOfColor(dialog.selectedColor());
    colorsPicked_ = true;
    ShowCommentColors();
}

// Shows where the settings file lives. With ilCommand the folder of the file in use is shown
// read-only, with ilRegistry the recorded path, and any other value stands for the default folder.
void TPrefsDialog::IniFolderGroup(TIniLoc loc)
{
    const QScopedValueRollback showing(showingFolder_, true);
    iniFromCommand_ = loc == ilCommand;
    if (iniFromCommand_) {
        // The settings file of this start was named on the command line.
        c_->rbSelIniDir->setChecked(true);
        c_->edIniDir->setText(QFileInfo(ProgramSettingsStore().FileName()).absolutePath());
        c_->edIniDir->setReadOnly(true);
        for (QWidget* w : std::initializer_list<QWidget*>{c_->rbDefIniDir, c_->rbSelIniDir, c_->bbIniDir}) w->hide();
        ShowIniNote();
        return;
    }
    QString chosen = loc == ilRegistry ? GetIniPath(QString()) : QString();
    // A recorded folder that no longer exists is shown as the default. As iniDirAtOpen_ is then
    // empty too, pressing OK without touching the group reports no change.
    if (!chosen.isEmpty() && !QFileInfo(chosen).isDir()) chosen.clear();
    iniDirAtOpen_ = chosen;
    remembered_[QStringLiteral("Ini")] = chosen;
    c_->edIniDir->setPlaceholderText(FolderPlaces(QStringLiteral("Ini")).DefaultFolder);
    (chosen.isEmpty() ? c_->rbDefIniDir : c_->rbSelIniDir)->setChecked(true);
    c_->edIniDir->setText(chosen);
    c_->edIniDir->setEnabled(!chosen.isEmpty());
    ShowIniNote();
}

void TPrefsDialog::ShowIniNote()
{
    c_->laIniDir->setText(iniFromCommand_ ? Tr("The path was specified in the command line and cannot be changed")
                                          : Tr("Note: the settings are kept in the chosen folder from now on; other "
                                               "running starts of the program find them there once started again."));
}

// Compares the choice with iniDirAtOpen_. An empty folder means the default, whether "Default" is
// on or the field was emptied. A folder named on the command line never counts as changed, and the
// caller's variable is then left alone.
bool TPrefsDialog::IniFolderChanged(QString& folder) const
{
    if (iniFromCommand_) return false;
    folder = c_->rbSelIniDir->isChecked() ? c_->edIniDir->text().trimmed() : QString();
    // Cleaning makes different spellings equal: D:/Conf/ and D:/Conf are the same folder and cause
    // no move.
    const auto clean = [](const QString& f) { return f.isEmpty() ? f : QDir::cleanPath(f); };
    return clean(folder) != clean(iniDirAtOpen_);
}

bool TPrefsDialog::IniFolderRefused()
{
    QString folder;
    // Only a newly chosen folder is examined. A problem with the folder already in use does not
    // block OK, and the default is not checked here.
    if (!IniFolderChanged(folder) || folder.isEmpty()) return false;
    const QString problem = SettingsFolderProblem(folder);
    if (problem.isEmpty()) return false;
    // The page with the folder field comes up first, so that the message and the focus refer to
    // something visible.
    ShowPage(7);
    ErrorDialog(problem);
    c_->edIniDir->setFocus();
    return true;
}

void TPrefsDialog::SetUpdateSource(const QString& url)
{
    c_->edUpdateUrl->setText(url);
}

QString TPrefsDialog::UpdateSource() const
{
    return c_->edUpdateUrl->text().trimmed();
}

void TPrefsDialog::ShowProxyPassword()
{
    // The field gets one mark for each character, 8 for a password of 8. The password itself is
    // kept in proxyPwd_, so it must not be read back from the field.
    c_->edProxyPwd->setText(QString(proxyPwd_.size(), QChar(0x25CF)));
}

void TPrefsDialog::AskProxyPassword()
{
    QString password;
    // The question names the user and server as the fields show them now, saved or not. Cancel
    // leaves proxyPwd_ as it was.
    if (!AskServerPassword(this, windowTitle(),
                           SafeFormat(Tr("Password of user \"%s\" for the proxy server %s"), c_->edUser->text(),
                                      c_->edProxy->text()),
                           password))
        return;
    proxyPwd_ = password;
    ShowProxyPassword();
}

void TPrefsDialog::SelectDefaultTask()
{
    const QString file = DefaultTaskFileDialog(this, c_->edDefaultTask->text().trimmed());
    if (!file.isEmpty()) c_->edDefaultTask->setText(file);
}

void TPrefsDialog::InsertType()
{
    QString text;
    const QPoint at = c_->bbInsert->mapToGlobal(QPoint(0, c_->bbInsert->height()));
    if (!EditString(at, c_->laNoCompList->text(), Tr("Add file type"), text)) return;
    const QString entry = NoCompressEntry(text);
    c_->lbNoCompList->addItem(entry);
    // The entry is looked up by its text instead of being taken as the last row, which also works
    // in a sorted list. With a duplicate, the first match becomes current.
    const QList<QListWidgetItem*> found = c_->lbNoCompList->findItems(entry, Qt::MatchExactly);
    c_->lbNoCompList->clearSelection();
    if (!found.isEmpty()) c_->lbNoCompList->setCurrentItem(found.front());
}

void TPrefsDialog::EditType()
{
    QListWidgetItem* item = c_->lbNoCompList->currentItem();
    if (!item) return;
    QString text = item->text();
    const QPoint at = c_->bbEdit->mapToGlobal(QPoint(0, c_->bbEdit->height()));
    // An emptied text is ignored and the entry keeps its old one; removing entries is left to
    // DeleteTypes.
    if (EditString(at, c_->laNoCompList->text(), Tr("Edit file type"), text) && !text.isEmpty()) item->setText(text);
}

void TPrefsDialog::DeleteTypes()
{
    const QList<QListWidgetItem*> selected = c_->lbNoCompList->selectedItems();
    if (selected.isEmpty()) return;
    const QPoint at = c_->bbDelete->mapToGlobal(QPoint(0, c_->bbDelete->height()));
    const QString question = selected.size() == 1
                                 ? SafeFormat(Tr("Remove file type \"%s\" from list?"), selected.front()->text())
                                 : Tr("Remove all selected file types from list?");
    if (!ConfirmDialogAt(at, question)) return;
    // The row has to be read before the items are deleted, since deleting an item also takes it
    // out of the list. Afterwards the pointers in selected are dangling, and only its size is
    // used. Removing row 4 of five entries leaves four, so min(4, 3) makes row 3 current; after
    // removing several, the first row is.
    const int row = c_->lbNoCompList->row(selected.front());
    qDeleteAll(selected);
    const int count = c_->lbNoCompList->count();
    if (count > 0) c_->lbNoCompList->setCurrentRow(selected.size() == 1 ? std::min(row, count - 1) : 0);
}

void TPrefsDialog::DefaultTypes()
{
    const QPoint at = c_->bbDefault->mapToGlobal(QPoint(0, c_->bbDefault->height()));
    if (!ConfirmDialogAt(at, Tr("Reset to default values?"))) return;
    c_->lbNoCompList->clear();
    c_->lbNoCompList->addItems(CommaItems(QString::fromLatin1(BuiltInNoCompress)));
    c_->lbNoCompList->setCurrentRow(0);
}

void TPrefsDialog::ShowPrinterAvailability()
{
    // The page says why it offers nothing, where the person looks.
    auto* why = findChild<QLabel*>(QStringLiteral("laNoPrinter"));
    why->setVisible(c_->cxPrinter->count() == 0);
    if (c_->cxPrinter->count() > 0) return;
    // Nothing on the page can act without a printer to print on.
    for (QWidget* w : c_->cxPrinter->parentWidget()->findChildren<QWidget*>()) {
        // The explaining label stays enabled so that it does not look greyed out with the rest.
        if (w == why) continue;
        w->setEnabled(false);
        w->setToolTip(Tr("No printers available on this system!"));
    }
}

void TPrefsDialog::ShowUpdateCheck()
{
    // The wanted state comes from checkUpdates_, not from the box, so the choice is not lost while
    // the address is being edited.
    const TUpdateCheckView view = UpdateCheckView(checkUpdates_, UpdateSource());
    c_->cbUpdate->setEnabled(view.Enabled);
    c_->cbUpdate->setChecked(view.Checked);
}

void TPrefsDialog::ShowPrintFont()
{
    c_->edFont->setText(PrintFontText(printFont_.family(), printFont_.pointSize()));
    c_->edFont->setFont(printFont_);
}

void TPrefsDialog::PickPrintFont()
{
    bool ok = false;
    const QFont font = QFontDialog::getFont(&ok, printFont_, this, QString(), QFontDialog::ScalableFonts);
    if (!ok) return;
    printFont_ = font;
    // Sizes are held between 6 and 24 points: 72 becomes 24. A font sized in pixels reports -1 and
    // becomes 6.
    printFont_.setPointSize(std::clamp(font.pointSize(), 6, 24));
    fontPicked_ = true;
    ShowPrintFont();
}


void TPrefsDialog::ShowFolderMenuTip()
{
    c_->cbContextMenu->setToolTip(FolderMenuBoxState(UserFolderMenuPlaces(), c_->edDefaultTask->text().trimmed()).Tip);
}

bool TPrefsDialog::FolderMenuChanged(bool& add) const
{
    add = c_->cbContextMenu->isChecked();
    // A disabled box never counts as a change, though add still receives its state. The comparison
    // is with folderMenuShown_, so ticking and unticking the box again changes nothing.
    return c_->cbContextMenu->isEnabled() && add != folderMenuShown_;
}

bool TPrefsDialog::Execute(int pageIndex, TQxSettings& settings)
{
    Load(settings);
    ShowPage(pageIndex);
    if (exec() != QDialog::Accepted) return false;
    // Reached only after OK; with Cancel the fields are not written to the caller's settings.
    Store(settings);
    return true;
}

// False stands for Cancel and also for a failed save. In the second case ProgramSettings already
// holds the edited values, and steps completed before the failure stay done.
bool EditProgramSettings(QWidget* parent, int pageIndex)
{
    // Both snapshots are taken before the dialog opens, because SaveChangesToIni is given the
    // state before the edit to compare with.
    const TQxSettings before = ProgramSettings;
    const TMainWindowState stateBefore = MainWindowState();
    TQxSettings edited = ProgramSettings;
    // The update and proxy choices live in the configuration file: shown as
    // it holds them now.
    const QString cfg = ConfigFileName;
    const QString sourceBefore = cfg.isEmpty() ? QString() : ReadUpdateSettings(cfg, edited.StartSettings);
    // Copied after ReadUpdateSettings, so that the later comparison starts from what the
    // configuration file held and not from older values in memory.
    const TQxStartSettings startBefore = edited.StartSettings;
    QString source;
    QString iniFolder;
    bool iniMoved = false;
    bool folderMenuAdded = false;
    bool folderMenuChanged = false;
    {
        // The dialog lives only in this block. Its answers are taken out before it is destroyed,
        // and the saving and its error messages come after it is gone.
        TPrefsDialog dialog(parent);
        dialog.SetUpdateSource(sourceBefore);
        if (!dialog.Execute(pageIndex, edited)) return false;
        source = dialog.UpdateSource();
        iniMoved = dialog.IniFolderChanged(iniFolder);
        folderMenuChanged = dialog.FolderMenuChanged(folderMenuAdded);
    }
    ProgramSettings = edited;
    // The open windows follow the tool-tip setting at once.
    SetShowHintsEverywhere(ProgramSettings.ViewSettings.ShowToolTips);
    TProgramSettingsFile& store = ProgramSettingsStore();
    if (!store.SaveChangesToIni(before, stateBefore)) {
        ErrorDialog(store.TakeProblems().join(QLatin1Char('\n')));
        return false;
    }
    // Without a configuration file name there is nowhere to write, and an unchanged choice leaves
    // the file untouched.
    if (!cfg.isEmpty() && (UpdateSettingsChanged(startBefore, edited.StartSettings) || source != sourceBefore)) {
        try {
            SaveUpdateSettings(cfg, startBefore, edited.StartSettings, sourceBefore, source);
        } catch (const Exception& e) {
            ErrorDialog(e.Message());
            return false;
        }
    }
    if (folderMenuChanged) {
        // The first argument is the reverse of the box: a ticked box passes false. A failure here
        // is only reported, and the folder change below still takes place.
        const QString error = SetFolderContextMenu(!folderMenuAdded, UserFolderMenuPlaces(),
                                                   QCoreApplication::applicationFilePath(),
                                                   Tr("Backup this folder using Corvasta .."));
        if (!error.isEmpty()) ErrorDialog(error);
    }
    if (iniMoved) {
        // The settings and configuration files go with the folder, so that
        // nothing written from now on is lost at the next start. The lock
        // folder of the runs stays this start's, which other programs
        // running now share.
        QString error;
        QString appData, documents, programFiles;
        GetProgramFolders(appData, documents, programFiles);
        // An empty choice means the program's own folder. It is joined to the file name as it
        // comes, so it must already end in a delimiter, while the chosen folder gets one added
        // here.
        const QString folder = iniFolder.isEmpty() ? appData : AddPathDelimiter(iniFolder);
        const QString file = folder + QFileInfo(store.FileName()).fileName();
        // The order matters: the new path is recorded only if MoveTo succeeded, so a failed move
        // does not send the next start to a folder without the file.
        if (!store.MoveTo(file, error) || !SetIniPath(iniFolder, error)) {
            ErrorDialog(error);
            return false;
        }
        FollowSettingsFile(file);
        // Keeps the kind of location in step with the choice: ilRegistry is the one for which
        // IniFolderGroup reads the recorded path.
        ProgramSettings.Directories.IniLoc = iniFolder.isEmpty() ? ilNormal : ilRegistry;
    }
    return true;
}

}  // namespace corvasta
