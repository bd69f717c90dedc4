/*
 * Lets the user choose a folder from a tree, a list of places, a history or by typing, and create
 * or delete folders on the way. The tree's current item leads: SelectPath sets it, and
 * SelectionChanged then updates the text field, the file list, the OK button and the free space.
 * The text field is what Execute returns. Typing goes the other way, through DirTyped, and
 * settingText_ keeps the two from overwriting each other. One instance serves the whole program;
 * LoadFromIni comes before its first use, and done saves layout and history each time it closes.
 */
#include "foundation/forms/shell_dir_dialog.h"

#include "ui_shell_dir_dialog.h"

#include "foundation/forms/control_helpers.h"
#include "foundation/forms/input_string_dialog.h"
#include "foundation/forms/message_dialogs.h"
#include "foundation/forms/select_dialog.h"
#include "foundation/forms/window_utils.h"
#include "foundation/links_and_folders.h"
#include "foundation/path_names.h"
#include "foundation/program_vocabulary.h"
#include "foundation/safe_format.h"
#include "platform/translation.h"
#include "platform/mount_table.h"
#include "platform/trash.h"

#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include "foundation/forms/file_system_model.h"

#include <QFileSystemModel>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QStandardPaths>
#include <QStyle>
#include <QTimer>

namespace corvasta {

namespace {

// Falls back to the process's current folder when the documents folder does not exist, so that the
// result can still serve as a root or a selection.
QString Documents()
{
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return QFileInfo(documents).isDir() ? documents : QDir::currentPath();
}

QString Desktop()
{
    const QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    return QFileInfo(desktop).isDir() ? desktop : QDir::homePath();
}

bool IsNetworkPath(const QString& path)
{
    // The slash is added before comparing so that only whole folder names match: with network
    // places in "/mnt/net", "/mnt/net/a" belongs to them and "/mnt/network" does not.
    const QString network = NetworkPlacesFolder();
    return path.startsWith(QLatin1String("//")) ||
           (!network.isEmpty() && (path == network || path.startsWith(network + QLatin1Char('/'))));
}

// Guards one programmatic change of the combo box's text against the
// handler of the user's typing.
class TextGuard {
public:
    explicit TextGuard(bool& flag) : flag_(flag) { flag_ = true; }
    // Clears the flag rather than restoring its former value, so two guards must not overlap: the
    // end of the inner one would lift the outer one's protection. SelectionChanged therefore tests
    // the flag before it makes a guard.
    ~TextGuard() { flag_ = false; }
    // A copy would clear the flag at its own end, while the first guard is still meant to hold.
    TextGuard(const TextGuard&) = delete;
    TextGuard& operator=(const TextGuard&) = delete;

private:
    bool& flag_;
};

}  // namespace

TShellDirDialog::TShellDirDialog(QWidget* parent) : QDialog(parent), ui(std::make_unique<Ui::TShellDirDialog>())
{
    ui->setupUi(this);
    folders_ = new TFileSystemModel(this);
    folders_->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot);
    // The model spans the whole file system from here on; SetRoot only changes the folder at which
    // the view starts.
    folders_->setRootPath(QStringLiteral("/"));
    // Connected before the view is: the current item is still in place.
    connect(folders_, &QAbstractItemModel::rowsAboutToBeRemoved, this, &TShellDirDialog::RowsLeaving);
    connect(folders_, &QAbstractItemModel::rowsRemoved, this, &TShellDirDialog::RowsChanged);
    connect(folders_, &QAbstractItemModel::rowsInserted, this, &TShellDirDialog::RowsChanged);
    ui->ShellTreeView->setModel(folders_);
    // Column 0 is the name; a folder tree has no use for the model's further columns.
    for (int column = 1; column < folders_->columnCount(); ++column) ui->ShellTreeView->hideColumn(column);
    files_ = new TFileSystemModel(this);
    files_->setFilter(QDir::Files | QDir::NoDotAndDotDot);
    ui->ShellListView->setModel(files_);
    ui->PanelRight->setVisible(false);
    MarkRuntimeTexts(ui->laVolHint, {QStringLiteral("text")});

    ui->spbHome->setIcon(style()->standardIcon(QStyle::SP_DirHomeIcon));
    ui->spbUp->setIcon(style()->standardIcon(QStyle::SP_FileDialogToParent));
    ui->spbNew->setIcon(style()->standardIcon(QStyle::SP_FileDialogNewFolder));
    for (QToolButton* button : {ui->spbHome, ui->spbUp, ui->spbNew}) button->setToolButtonStyle(Qt::ToolButtonIconOnly);

    popup_ = new QMenu(this);
    popup_->setObjectName(QStringLiteral("PopupMenu"));
    ui->ShellTreeView->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(ui->ShellTreeView, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { popup_->popup(ui->ShellTreeView->viewport()->mapToGlobal(pos)); });

    connect(ui->btbOK, &QPushButton::clicked, this, &TShellDirDialog::accept);
    connect(ui->btbCancel, &QPushButton::clicked, this, &QDialog::reject);
    const std::pair<QToolButton*, TRoot> roots[] = {{ui->spbDesktop, rfDesktop},
                                                    {ui->spbMyFiles, rfPersonal},
                                                    {ui->spbComputer, rfMyComputer},
                                                    {ui->spbNetwork, rfNetwork}};
    for (const auto& [button, root] : roots) {
        // A click sets the root anew, also the one shown.
        connect(button, &QToolButton::clicked, this, [this, root = root] { SetRoot(root); });
        // A screen reader's toggle is no click: the root follows once the
        // toggle is handled, unless a click or the dialog itself set it.
        connect(button, &QToolButton::toggled, this, [this, button = button, root = root](bool on) {
            if (!on) return;
            QTimer::singleShot(0, this, [this, button, root] {
                // After a mouse click SetRoot has already run when this timer fires, root_ equals
                // root and nothing is done twice. The test of isChecked drops a toggle that
                // another button has overtaken in the meantime.
                if (button->isChecked() && root_ != root) SetRoot(root);
            });
        });
    }
    connect(ui->spbUp, &QToolButton::clicked, this, &TShellDirDialog::FolderUp);
    connect(ui->spbHome, &QToolButton::clicked, this, &TShellDirDialog::GotoDefaultFolder);
    connect(ui->spbNew, &QToolButton::clicked, this, &TShellDirDialog::CreateFolder);
    connect(ui->cbxFiles, &QCheckBox::toggled, this, [this](bool on) { ShowFiles(on); });
    connect(ui->ShellTreeView->selectionModel(), &QItemSelectionModel::currentChanged, this,
            &TShellDirDialog::SelectionChanged);
    connect(ui->cbxSelectedDir->lineEdit(), &QLineEdit::textEdited, this, &TShellDirDialog::DirTyped);
    connect(ui->cbxSelectedDir, &QComboBox::activated, this,
            [this](int index) { GotoFolder(ui->cbxSelectedDir->itemText(index)); });
    // Both signals are needed: Enter activates an item without a click, and whether a single click
    // activates one depends on the desktop's style.
    connect(ui->lbPlaces, &QListWidget::itemActivated, this,
            [this](QListWidgetItem* item) { GotoFolder(item->data(Qt::UserRole).toString()); });
    connect(ui->lbPlaces, &QListWidget::itemClicked, this,
            [this](QListWidgetItem* item) { GotoFolder(item->data(Qt::UserRole).toString()); });
    BuildPopup();
    RefreshPlaces();
    RefreshHistory();
    // Without a folder for network places the button would have nothing to show.
    ui->spbNetwork->setVisible(!NetworkPlacesFolder().isEmpty());
}

TShellDirDialog::~TShellDirDialog() = default;

// Keeps the names for Save, then fills settings_ with the present geometry before loading. When
// nothing can be loaded, the window stays as it is. A stored Top of 0 centres the window and
// leaves Left unused.
void TShellDirDialog::LoadFromIni(const QString& IniName, const QString& Section)
{
    iniName_ = IniName;
    iniSection_ = Section;
    settings_.Left = x();
    settings_.Height = height();
    settings_.DirWidth = ui->PanelLeft->width();
    settings_.FileWidth = ui->PanelRight->width();
    if (!LoadDirDialogSettings(IniName, Section, settings_)) return;
    if (settings_.Top == 0)
        PlaceFormAt(this, CenterPos);
    else
        move(settings_.Left, settings_.Top);
    if (settings_.Height > 0) {
        resize(width(), settings_.Height);
        // Tells ShowFiles to bring this height back after adjustSize, which would otherwise
        // replace it by the layout's preferred one.
        keepHeight_ = true;
    }
    if (settings_.DirWidth > 0) ui->Splitter->setSizes({settings_.DirWidth, settings_.FileWidth});
    // A change of the box runs ShowFiles at once, which shows files only if fileView_ allows it.
    // Prepare sets fileView_ for each call and calls ShowFiles again.
    ui->cbxFiles->setChecked(settings_.FileView);
    RefreshHistory();
}

void TShellDirDialog::ResetPosition()
{
    move(50, 50);
}

// Called from done, so the layout is remembered after cancel as well as after OK. From now on the
// height counts as the user's and is kept by ShowFiles.
void TShellDirDialog::Save()
{
    settings_.Top = y();
    settings_.Left = x();
    settings_.Height = height();
    keepHeight_ = true;
    settings_.DirWidth = ui->PanelLeft->width();
    settings_.FileWidth = ui->PanelRight->width();
    settings_.FileView = ui->cbxFiles->isChecked();
    try {
        SaveDirDialogSettings(iniName_, iniSection_, settings_);
    } catch (...) {
        // The choice the user made stands; only the remembered layout and
        // history are lost for the next start.
    }
}

void TShellDirDialog::RefreshHistory()
{
    const TextGuard guard(settingText_);
    // Clearing the combo box also empties its edit field, and filling it would show the first
    // history entry, so the text is saved here and put back at the end.
    const QString text = ui->cbxSelectedDir->currentText();
    ui->cbxSelectedDir->clear();
    ui->cbxSelectedDir->addItems(settings_.History);
    ui->cbxSelectedDir->setEditText(text);
    SetComboSimpleStyle(ui->cbxSelectedDir, settings_.History.isEmpty());
}

void TShellDirDialog::RefreshPlaces()
{
    ui->lbPlaces->clear();
    for (const TUserPlace& place : UserPlaces()) {
        // Constructing the item with the list as parent already adds it. The path is stored as
        // item data because the row shows only the name; the click handlers read it from there.
        auto* item = new QListWidgetItem(place.Name, ui->lbPlaces);
        item->setData(Qt::UserRole, place.Path);
        item->setToolTip(place.Path);
    }
}

// Shows the tree from the folder that belongs to root, or from path if one is given, and falls
// back to "/" when neither yields a folder. It moves only the start of the view and selects
// nothing; callers that want a folder selected call SelectPath afterwards.
void TShellDirDialog::SetRoot(TRoot root, const QString& path)
{
    // The toggled handlers set off by checking the buttons below run later from a timer. They find
    // root_ already equal to their root and leave it alone.
    root_ = root;
    QString rootPath;
    switch (root) {
        case rfDesktop: rootPath = Desktop(); break;
        case rfPersonal: rootPath = Documents(); break;
        case rfMyComputer: rootPath = QStringLiteral("/"); break;
        case rfNetwork: rootPath = NetworkPlacesFolder(); break;
    }
    if (!path.isEmpty()) rootPath = path;
    if (rootPath.isEmpty()) rootPath = QStringLiteral("/");
    ui->spbDesktop->setChecked(root == rfDesktop);
    ui->spbMyFiles->setChecked(root == rfPersonal);
    ui->spbComputer->setChecked(root == rfMyComputer);
    ui->spbNetwork->setChecked(root == rfNetwork);
    ui->ShellTreeView->setRootIndex(folders_->index(rootPath));
}

// Makes path the current item, which runs SelectionChanged and so updates the rest of the window.
// A path the model does not know changes nothing.
void TShellDirDialog::SelectPath(const QString& path)
{
    const QModelIndex index = folders_->index(path);
    if (!index.isValid()) return;
    ui->ShellTreeView->setCurrentIndex(index);
    ui->ShellTreeView->expand(index);
    ui->ShellTreeView->scrollTo(index);
}

QString TShellDirDialog::SelectedFolder() const
{
    const QModelIndex index = ui->ShellTreeView->currentIndex();
    return index.isValid() ? folders_->filePath(index) : QString();
}

// The text may name a folder that does not exist or that the tree does not show, so it can differ
// from SelectedFolder.
QString TShellDirDialog::DirText() const
{
    return ui->cbxSelectedDir->currentText();
}

// An empty S means the default folder; without one either, the desktop is shown and nothing is
// selected. A folder that does not exist is replaced by the documents folder.
void TShellDirDialog::GotoFolder(const QString& S)
{
    QString folder = S.isEmpty() ? defaultDir_ : S;
    if (folder.isEmpty()) {
        SetRoot(rfDesktop);
        return;
    }
    if (!QFileInfo(folder).isDir()) {
        folder = Documents();
        SetRoot(rfMyComputer);
    } else {
        SetRoot(IsNetworkPath(folder) ? rfNetwork : rfMyComputer);
    }
    // cleanPath brings the path into the plain form, for example "/home/a/../b/" to "/home/b".
    SelectPath(QDir::cleanPath(folder));
}

void TShellDirDialog::RowsLeaving(const QModelIndex& parent, int first, int last)
{
    // The model takes a folder out of its rows also when it only sorts it
    // anew (its time changed); the view then moves the current item up. The
    // folder is chosen again once it is back in the rows.
    for (QModelIndex index = ui->ShellTreeView->currentIndex(); index.isValid(); index = index.parent()) {
        // The current folder leaves the rows also when one of its parents does, so the loop climbs
        // from the current item upward. At the level of parent the row number decides: with rows 2
        // to 3 leaving, a current item below row 3 is affected, one below row 4 is not.
        if (index.parent() == parent && index.row() >= first && index.row() <= last) {
            // Remembers the full path of the current folder, not of the parent that leaves,
            // because the indexes become invalid with the rows.
            keepSelected_ = SelectedFolder();
            break;
        }
    }
    // Until RowsChanged clears this, a change of the current item comes from the view and not from
    // the user, and SelectionChanged keeps the remembered path.
    rowsLeaving_ = true;
}

// Runs after rows were removed and after rows were inserted. A remembered folder that is gone from
// the disk is given up; one that exists but is not in the model yet stays remembered for the next
// insertion.
void TShellDirDialog::RowsChanged()
{
    rowsLeaving_ = false;
    if (keepSelected_.isEmpty()) return;
    if (!QFileInfo(keepSelected_).isDir()) {
        keepSelected_.clear();
        return;
    }
    if (!folders_->index(keepSelected_).isValid()) return;
    const QString path = keepSelected_;
    // The wait ends before the folder is selected, so path is a copy that outlives the cleared
    // member.
    keepSelected_.clear();
    if (SelectedFolder() != path) SelectPath(path);
}

void TShellDirDialog::SelectionChanged()
{
    // The user's own choice ends the wait for a folder the model took out.
    if (!rowsLeaving_) keepSelected_.clear();
    const QString path = SelectedFolder();
    // During DirTyped settingText_ is set, and the text then belongs to the user and is not
    // replaced by the folder's path.
    if (!path.isEmpty() && !settingText_) {
        const TextGuard guard(settingText_);
        ui->cbxSelectedDir->setEditText(path);
    }
    // Without a current item OK can still be offered, provided the text names an existing folder.
    ui->btbOK->setEnabled(!path.isEmpty() || QFileInfo(DirText()).isDir());
    // A hidden file list is not kept up to date; ShowFiles sets its folder when it appears.
    if (ui->PanelRight->isVisible()) ui->ShellListView->setRootIndex(files_->setRootPath(path));
    UpdateFreeSpace();
}

// Runs only for the user's typing, since textEdited is not sent for text set by the program. The
// tree follows as soon as the text names an existing folder; until then it stays where it is and
// OK is disabled.
void TShellDirDialog::DirTyped(const QString& text)
{
    const bool exists = QFileInfo(text).isDir();
    if (exists) {
        // Typing "/home/" selects "/home". Without the guard SelectionChanged would write that
        // back into the field and the slash just typed would vanish.
        const TextGuard guard(settingText_);
        SetRoot(IsNetworkPath(text) ? rfNetwork : rfMyComputer);
        SelectPath(QDir::cleanPath(text));
    }
    ui->btbOK->setEnabled(exists);
    UpdateFreeSpace();
}

void TShellDirDialog::UpdateFreeSpace()
{
    ui->laVolHint->setText(FreeSpaceText(DirText()));
}

void TShellDirDialog::ShowFiles(bool show)
{
    // The box alone is not enough: the caller must have asked for the file view too, even if the
    // saved settings have the box ticked.
    show = show && fileView_;
    ui->PanelRight->setVisible(show);
    if (show) ui->ShellListView->setRootIndex(files_->setRootPath(SelectedFolder()));
    ui->btbOK->setEnabled(QFileInfo(DirText()).isDir());
    UpdateFreeSpace();
    const int keptHeight = height();
    // The window takes the size that fits with or without the file panel. A height that was loaded
    // or saved before is then restored, so that only the width changes.
    adjustSize();
    if (keepHeight_) resize(width(), keptHeight);
}

void TShellDirDialog::FolderUp()
{
    FolderUpFrom(SelectedFolder());
}

// Takes the starting folder as an argument because DeleteFolder must go up from the folder it
// asked about. An empty path or "/" has no parent, and the whole tree is shown instead.
void TShellDirDialog::FolderUpFrom(const QString& path)
{
    if (path.isEmpty() || path == QLatin1String("/")) {
        SetRoot(rfMyComputer);
    } else {
        const QString parent = QFileInfo(path).path();
        // Both paths are compared with a slash at the end. With the root "/home/a", the parent
        // "/home/a" still lies inside and the root stays; the parent "/home" does not, and the
        // view switches to the whole tree.
        const QString rootPath = folders_->filePath(ui->ShellTreeView->rootIndex());
        // The parent lies above the shown root: show the whole tree.
        if (root_ != rfMyComputer && !(parent + QLatin1Char('/')).startsWith(rootPath + QLatin1Char('/')))
            SetRoot(rfMyComputer);
        SelectPath(parent);
    }
    ui->ShellTreeView->setFocus();
}

void TShellDirDialog::GotoDefaultFolder()
{
    // Only looked at: making it the process's current folder would move
    // every relative path of the program.
    if (!QFileInfo(defaultDir_).isDir()) {
        ErrorDialog(SafeFormat(TrDomain("dialogs", "Directory not found:\n%s!"), defaultDir_));
        // A default folder that is gone is also taken out of the history, and the field shows the
        // first entry left, if there is one.
        settings_.History.removeAll(defaultDir_);
        RefreshHistory();
        if (!settings_.History.isEmpty()) ui->cbxSelectedDir->setEditText(settings_.History.first());
    } else {
        SetRoot(rfMyComputer);
        SelectPath(QDir::cleanPath(defaultDir_));
    }
    ui->ShellTreeView->setFocus();
}

void TShellDirDialog::CreateFolder()
{
    // Without a current item the new folder goes below the one in the text field.
    const QString parent = SelectedFolder().isEmpty() ? DirText() : SelectedFolder();
    QString name;
    if (!EditString(TopLeftPos(ui->spbNew), parent, TrDomain("dialogs", "New subdirectory:"), name)) return;
    const QString path = QDir::cleanPath(parent + QLatin1Char('/') + name);
    // The name is checked first, so a refused name creates nothing. mkpath also makes missing
    // parents, which matters when the text names a folder that does not exist yet, and it succeeds
    // if the folder is already there.
    if (!ValidNewFolderName(name) || !QDir().mkpath(path)) {
        ErrorDialog(SafeFormat(TrDomain("dialogs", "Could not create directory:\n%s!"), path));
    } else {
        // The new folder is shown in the whole tree, so it can be reached whatever root was chosen
        // before.
        SetRoot(rfMyComputer);
        SelectPath(path);
    }
    ui->ShellTreeView->setFocus();
}

// Asks, checks, moves the tree up and only then removes the folder, so a refusal leaves the
// selection in place and the tree does not stand in a folder that is being deleted.
void TShellDirDialog::DeleteFolder()
{
    const QString path = SelectedFolder();
    if (path.isEmpty()) return;
    // The final -1 puts the focus on cancel, so that Enter does not delete. There is no option
    // box, and the answer is therefore 0 for a deletion for good, 1 for the trash and -1 for
    // cancel.
    const int answer = SelectOption(TrDomain("dialogs", "Delete directory"),
                                    SafeFormat(TrDomain("dialogs", "Delete \"%s\""), path), mtConfirmation,
                                    QFont::Bold, {TrDomain("dialogs", "Definitely"), TrDomain("dialogs", "To trash")},
                                    QString(), 0, -1);
    if (answer != 0 && answer != 1) return;
    // Built once as the common start of the messages for each kind of failure; some add a reason
    // on a further line.
    const QString failed = SafeFormat(TrDomain("dialogs", "Error deleting directory:\n%s!"), path);
    if (!FolderMayBeDeleted(path)) {
        ErrorDialog(failed);
        return;
    }
    // Another file system mounted inside is no part of the folder: in the
    // trash it would live on for the next emptying, and a deletion would
    // take its files. The folder stays whole, and the mount is named.
    if (const QString mount = MountInsideFolder(path); !mount.isEmpty()) {
        ErrorDialog(failed + QLatin1Char('\n') + SafeFormat(Tr("a file system is mounted inside it at \"%s\""), mount));
        return;
    }
    // Up from the folder asked about, not from the current item: the model
    // may have moved that on its own while the question was open (it takes
    // in a folder just made on its own time).
    FolderUpFrom(path);
    if (answer == 1) {
        if (MoveToTrash(path) == 0)
            InfoDialog(SafeFormat(TrDomain("dialogs", "%s moved to the trash!"), path));
        else
            ErrorDialog(failed);
        return;
    }
    // A deletion can fail in part. Any counted failure reports the first one instead of the
    // numbers of removed folders and files.
    const TTreeDeletion done = DeleteDirectory(path, true);
    if (done.Failures == 0)
        InfoDialog(SafeFormat(TrDomain("dialogs", "%u directories with %u files deleted!"), done.Folders, done.Files));
    else
        ErrorDialog(failed + QLatin1Char('\n') + done.FirstFailure);
}

// Sets everything that depends on the call, because the same window is used again with other
// arguments. The filters come before GotoFolder, so that the tree it searches already follows
// Hidden.
void TShellDirDialog::Prepare(const QString& ATitle, bool Hidden, bool FileView, const QString& HomeDir,
                              const QString& Dir)
{
    title_ = ATitle;
    if (!ATitle.isEmpty()) setWindowTitle(ATitle);
    defaultDir_ = HomeDir;
    const QDir::Filters hidden = Hidden ? QDir::Hidden : QDir::Filters();
    folders_->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot | hidden);
    files_->setFilter(QDir::Files | QDir::NoDotAndDotDot | hidden);
    fileView_ = FileView;
    ui->spbHome->setVisible(!HomeDir.isEmpty());
    ui->spbHome->setToolTip(TrDomain("dialogs", "Default: ") + HomeDir);
    MarkRuntimeTexts(ui->spbHome, HomeDir.isEmpty() ? QStringList() : QStringList{QStringLiteral("toolTip")});
    RefreshHistory();
    GotoFolder(Dir);
    {
        // The text is set here as well, because the tree sends no currentChanged when the wanted
        // folder was already current from the last call. If nothing is selected, the caller's Dir
        // is shown unchanged.
        const TextGuard guard(settingText_);
        const QString selected = SelectedFolder();
        ui->cbxSelectedDir->setEditText(selected.isEmpty() ? Dir : selected);
    }
    UpdateFreeSpace();
    ui->cbxFiles->setVisible(FileView);
    ShowFiles(FileView && ui->cbxFiles->isChecked());
    ui->btbOK->setEnabled(QFileInfo(DirText()).isDir());
}

// Dir is written only after OK and comes from the text field, not from the tree, so a typed folder
// that does not exist yet can be returned.
bool TShellDirDialog::Execute(const QString& ATitle, bool Hidden, bool FileView, const QString& HomeDir, QString& Dir)
{
    Prepare(ATitle, Hidden, FileView, HomeDir, Dir);
    ui->ShellTreeView->setFocus();
    if (exec() != QDialog::Accepted) return false;
    Dir = IncludeTrailingPathDelimiter(DirText());
    return true;
}

void TShellDirDialog::accept()
{
    // The history must be complete before QDialog::accept, because that calls done, and done saves
    // it.
    AddDirToHistory(settings_.History, DirText());
    RefreshHistory();
    QDialog::accept();
}

// OK and cancel both end here, and saving comes first, while the window still has its place and
// size on the screen.
void TShellDirDialog::done(int result)
{
    Save();
    QDialog::done(result);
}

void TShellDirDialog::keyPressEvent(QKeyEvent* event)
{
    // F5 does the same as "Update" in the context menu: it reads the places again.
    if (event->modifiers() == Qt::NoModifier && event->key() == Qt::Key_F5) {
        RefreshPlaces();
        return;
    }
    // Enter confirms the typed folder even while it does not exist yet (OK
    // is offered only for an existing one).
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
        (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        if (ui->btbOK->isEnabled())
            ui->btbOK->click();
        else
            accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TShellDirDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    FitFormToWorkArea(this);
}

// Title, context menu and tooltip are set in code and not by the layout, so they are made again
// after retranslateUi.
void TShellDirDialog::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) {
        ui->retranslateUi(this);
        if (!title_.isEmpty()) setWindowTitle(title_);
        BuildPopup();
        if (!defaultDir_.isEmpty()) ui->spbHome->setToolTip(TrDomain("dialogs", "Default: ") + defaultDir_);
        UpdateFreeSpace();
    }
    QDialog::changeEvent(event);
}

// Can be called again at any time, because clear deletes the actions that the menu owns. The
// object names stay the same in every language. "Cancel" has no handler; choosing it just closes
// the menu.
void TShellDirDialog::BuildPopup()
{
    popup_->clear();
    QAction* create = popup_->addAction(TrDomain("dialogs", "&Create folder"), this, &TShellDirDialog::CreateFolder);
    create->setObjectName(QStringLiteral("itmCreate"));
    QAction* remove = popup_->addAction(TrDomain("dialogs", "&Delete folder"), this, &TShellDirDialog::DeleteFolder);
    remove->setObjectName(QStringLiteral("itmDelete"));
    popup_->addSeparator();
    QAction* update = popup_->addAction(TrDomain("dialogs", "&Update"), this, &TShellDirDialog::RefreshPlaces);
    update->setObjectName(QStringLiteral("itmUpdate"));
    popup_->addAction(TrDomain("dialogs", "Cancel"));
}

// --- The program's one instance ---------------------------------------------------

namespace {

QString dirDialogIniName;
QString dirDialogIniSection;
// Until a window names other settings, the browser keeps its folders and
// its size with the program's own, whichever window opens it first.
bool dirDialogIniNamed = false;
// Becomes null by itself when the dialog is deleted, which tells BrowseDirectory to make a new
// one.
QPointer<TShellDirDialog> dirDialog;

// May run more than once, since each new dialog registers it again for the end of the application;
// deleting null does nothing.
void DeleteDirDialog()
{
    delete dirDialog.data();
}

}  // namespace

void SetDirDialogIni(const QString& IniName, const QString& Section)
{
    dirDialogIniName = IniName;
    dirDialogIniSection = Section;
    dirDialogIniNamed = true;
    // A dialog loaded from other settings is made again from these at its
    // next use (not while it is open).
    if (dirDialog && !dirDialog->isVisible()) DeleteDirDialog();
}

// Makes the dialog at first use and keeps it, so that its layout and history carry over from one
// call to the next. Settings are loaded only when it is made; later calls go straight to Execute.
bool BrowseDirectory(const QString& ATitle, bool Hidden, bool FileView, const QString& HomeDir, QString& Dir)
{
    if (!dirDialog) {
        dirDialog = new TShellDirDialog;
        if (dirDialogIniNamed) dirDialog->LoadFromIni(dirDialogIniName, dirDialogIniSection);
        else dirDialog->LoadFromIni(SettingsFile, QStringLiteral("Directories"));
        // Gone with the application, not left to a process exit.
        qAddPostRoutine(DeleteDirDialog);
    }
    return dirDialog->Execute(ATitle, Hidden, FileView, HomeDir, Dir);
}

}  // namespace corvasta
