/*
 * Lets the user edit the sources of a backup task on a working copy, task_: ShowTask loads it,
 * TakeTask hands the sources and masks back, and Follow takes over the other settings while
 * keeping this page's list. Row i of the list box stands for task_.Sources[i], so an edit that
 * adds, moves or removes a source changes the vector first, then calls Refresh to rebuild the
 * rows, and then SetChanged. ShowDetails points shown_ into that vector and feeds the tabs from
 * it. CountSelected counts the selected source in a thread, with the tabs disabled until CountDone
 * copies the result in or CancelCount drops it.
 */
#include "task/forms/sources_page.h"

#include "ui_sources_page.h"

#include "foundation/forms/cramped_scroll.h"

#include "foundation/forms/message_dialogs.h"
#include "foundation/forms/shell_dir_dialog.h"
#include "foundation/path_names.h"
#include "foundation/placeholders.h"
#include "foundation/safe_format.h"
#include "foundation/string_utils.h"
#include "platform/mount_watch.h"
#include "platform/translation.h"
#include "task/forms/confirm_del_dir_dialog.h"
#include "task/forms/file_selection_page.h"
#include "task/forms/ph_dir_dialog.h"
#include "task/forms/editor_status_session.h"
#include "task/forms/selection_preview.h"
#include "task/forms/sub_dir_panel.h"
#include "task/forms/types_panel.h"
#include "task/build_ext_list_thread.h"
#include "foundation/date_format.h"
#include "task/source_list.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHelpEvent>
#include <QFileDialog>
#include <QListWidget>
#include <QMenu>
#include <QMimeData>
#include <QStandardPaths>
#include <QStyle>
#include <QTimer>
#include <QToolTip>
#include <QToolButton>
#include <QUrl>

#include <cmath>

namespace corvasta {

namespace {

// The folder a chooser starts in: the given folder with its placeholders
// expanded, or its nearest parent that exists, or the user's documents.
QString StartFolder(const QString& folder, const TTaskFileEnv& env)
{
    // With "/data/a/b" where only "/data" exists, the loop goes to "/data/a" and then to "/data",
    // and stops. A root ends the loop even when it is no folder here, such as an absent drive; the
    // check after the loop then falls back to the documents folder.
    QString dir = env.ExpandPath ? env.ExpandPath(folder) : folder;
    while (!dir.isEmpty() && !IsRootDir(dir) && !QFileInfo(dir).isDir()) dir = ExtractFileDir(ExcludeTrailingPathDelimiter(dir));
    if (dir.isEmpty() || !QFileInfo(dir).isDir())
        dir = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return dir;
}

}  // namespace

// The closures keep the bare page pointer, so they must not be called after the page is gone. The
// button is looked up again at each call, so a dialog opens where the button is at that moment;
// when no widget has the name, the position is (-1, -1).
TSourcesPageDialogs DefaultSourcesPageDialogs(QWidget* page)
{
    TSourcesPageDialogs d;
    auto corner = [page](const char* name) {
        QWidget* w = page->findChild<QWidget*>(QLatin1String(name));
        return w ? w->mapToGlobal(QPoint(0, 0)) : QPoint(-1, -1);
    };
    d.Question = [corner](const QString& text) { return ConfirmDialogAt(corner("RemBtn"), text); };
    d.Error = [](const QString& text) { ErrorDialog(text); };
    d.Info = [](const QString& text) { InfoDialog(text); };
    d.ConfirmRemove = [corner](const QString& source, const QString& backup) {
        return ConfirmRemoveDir(corner("RemBtn"), source, backup);
    };
    // On a cancelled dialog folder keeps its old value, because the choice is made in a local copy
    // and handed over only after the dialog was accepted. An empty result counts as no choice.
    d.ChooseFolder = [](const QString& start, QString& folder) {
        QString dir = start;
        if (!BrowseDirectory(Tr("Select directory to be backed up"), true, false,
                             QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation), dir))
            return false;
        folder = ExcludeTrailingPathDelimiter(dir);
        return !folder.isEmpty();
    };
    d.ChooseFiles = [page](const QString& start) {
        return QFileDialog::getOpenFileNames(page, Tr("Select files to be backed up"), start, QStringLiteral("*"));
    };
    d.ReplaceFolder = [](const QString& hint, QString& folder) {
        return EditPlaceholderDir(QCursor::pos(), hint, folder);
    };
    d.SelectItems = [corner](const QString& title, const QString& text, QList<TDataEntry>& items) {
        return SelectItems(corner("SelectedDirBox"), title, text, Tr("Directories:"), items);
    };
    return d;
}

TSourcesPage::TSourcesPage(QWidget* parent)
    : TTaskPage(parent), ui(std::make_unique<Ui::SourcesPage>()), files_(TTaskFileEnv::Default()),
      destinations_(DefaultDestinationEnv())
{
    // Creates the widgets that ui points to, so it has to precede every connect and every other
    // use of ui below.
    ui->setupUi(this);
    // The selection pages are the tallest part of the editor.
    ScrollWhenCramped(ui->BUPageControl);
    dialogs_ = DefaultSourcesPageDialogs(this);
    setAcceptDrops(true);
    task_ = NewTaskSettings();

    connect(ui->btFolder, &QPushButton::clicked, this, [this] {
        const int n = SelectedIndex();
        const QString start =
            StartFolder(n >= 0 ? task_.Sources[static_cast<size_t>(n)].VPath : QString(), files_);
        QString folder;
        if (dialogs_.ChooseFolder(start, folder)) AddSourceDir(folder, false);
    });
    connect(ui->btAddFile, &QPushButton::clicked, this, [this] {
        const int n = SelectedIndex();
        const QString start =
            StartFolder(n >= 0 ? task_.Sources[static_cast<size_t>(n)].VPath : QString(), files_);
        const QStringList chosen = dialogs_.ChooseFiles(start);
        if (!chosen.isEmpty()) AddPaths(chosen);
    });
    connect(ui->UpBtn, &QPushButton::clicked, this, [this] { MoveSelected(-1); });
    connect(ui->DownBtn, &QPushButton::clicked, this, [this] { MoveSelected(+1); });
    // Toggled, not clicked: a screen reader's toggle is no click. The page
    // showing the order it keeps changes nothing.
    connect(ui->SortBtn, &QPushButton::toggled, this, [this](bool on) {
        // MoveSelected clears sortDirs_ before Refresh unchecks the button, so the toggle that
        // follows finds both equal and ends here instead of starting a second refresh.
        if (on != sortDirs_) SetSortDirs(on);
    });
    connect(ui->RemBtn, &QPushButton::clicked, this, [this] { RemoveSelected(); });
    connect(ui->pmiRescan, &QAction::triggered, this, [this] { RescanSelected(); });
    connect(ui->pmiReplace, &QAction::triggered, this, [this] { ReplaceSelected(); });
    connect(ui->pmiReplDir, &QAction::triggered, this, [this] { ReplaceUnavailable(); });
    connect(ui->pmiRemove, &QAction::triggered, this, [this] { RemoveUnavailable(); });
    connect(ui->UpdateItem, &QAction::triggered, this, [this] { UpdateView(); });
    connect(ui->SelectedDirBox, &QListWidget::customContextMenuRequested, this,
            [this](QPoint pos) { ShowPopup(ui->SelectedDirBox->viewport()->mapToGlobal(pos)); });
    // The selection tabs share the list's menu where a control has none of
    // its own.
    connect(ui->BUPageControl, &QTabWidget::customContextMenuRequested, this,
            [this](QPoint pos) { ShowPopup(ui->BUPageControl->mapToGlobal(pos)); });
    connect(ui->SelectedDirBox, &QListWidget::currentRowChanged, this, [this](int row) {
        // Refresh empties and refills the list, which changes the current row several times. Those
        // changes are ignored, because Refresh updates commands and details and emits
        // SourceSelected itself once the list is complete.
        if (filling_) return;
        // With no current row lastIndex_ keeps the last source that had the selection.
        if (row >= 0) lastIndex_ = row;
        ApplyCommands();
        ShowDetails(true);
        // A source picked in the list is counted afresh: its folder may
        // have changed since the task was saved.
        if (row >= 0 && task_.Sources[static_cast<size_t>(row)].IsAvailable) CountSelected();
        emit SourceSelected(row >= 0 ? task_.Sources[static_cast<size_t>(row)].SPath : QString());
    });
    // A task opened without scanning shows its first source without tree:
    // a click on it reads and counts it as a click on any other does.
    connect(ui->SelectedDirBox, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
        const int row = ui->SelectedDirBox->row(item);
        // A click on another row changes the current row first, and that handler already reads the
        // tree and counts. Testing HasTree keeps such a click from starting the same work a second
        // time.
        if (filling_ || row != SelectedIndex() || !shown_ || ui->SubDirPanel->HasTree()) return;
        ShowDetails(true);
        CountSelected();
    });
    connect(ui->SubDirPanel, &TSubDirPanel::SelectionChanged, this,
            [this](TCountCause cause) { SelectionEdited(true, cause); });
    connect(ui->SubDirPanel, &TSubDirPanel::ApplyingFilters, this, [this](bool on) { ShowFilterStatus(on); });
    connect(ui->SubDirPanel, &TSubDirPanel::FiltersChanged, this, [this] { SetChanged(); });
    connect(ui->SubDirPanel, &TSubDirPanel::CountClicked, this, [this] { CountSelected(); });
    connect(ui->SubDirPanel, &TSubDirPanel::PreviewRequested, this,
            [this](bool excluded) { PreviewSelected(excluded ? pkExcluded : pkSelection); });
    connect(ui->TypesPanel, &TTypesPanel::TypesChanged, this, [this] { SelectionEdited(false); });
    // SelectionEdited is told not to recount, since the count is started right below in any case;
    // otherwise one change of the filter could start two.
    connect(ui->TypesPanel, &TTypesPanel::FilterChanged, this, [this] {
        SelectionEdited(false);
        // The type filter decides the lists: only a count makes them.
        CountSelected();
    });
    connect(ui->TypesPanel, &TTypesPanel::CountClicked, this, [this] { CountSelected(); });
    // Edits on the Files tab come in runs (a size typed, a mode clicked):
    // the source is counted once, a moment after the last of them or when
    // the user turns to another tab.
    filesRecount_ = new QTimer(this);
    // Starting a running timer again begins its interval anew, so a run of edits ends in one
    // timeout after the last of them.
    filesRecount_->setSingleShot(true);
    filesRecount_->setInterval(FilesRecountDelayMs);
    connect(filesRecount_, &QTimer::timeout, this, [this] { CountSelected(ccFilesEdited); });
    connect(ui->tsFiles, &TFileSelectionPage::Changed, this, [this] {
        SelectionEdited(false);
        if (!shown_) return;
        // Until the count, the run knows the counts are old.
        shown_->DoUpdate = true;
        // A source with more than AutoCountLimit entries in TCount is not counted by itself;
        // DoUpdate stays set and the user starts the count. One exactly at the limit is still
        // counted.
        if (shown_->TCount <= AutoCountLimit) filesRecount_->start();
    });
    connect(ui->BUPageControl, &QTabWidget::currentChanged, this, [this] {
        // CountSelected begins with CancelCount, which stops the timer, so the pending timeout
        // does not count the same edits again.
        if (filesRecount_->isActive()) CountSelected(ccFilesEdited);
    });
    connect(ui->tsFiles, &TFileSelectionPage::CountRequested, this, [this] { CountSelected(); });
    connect(ui->pmiPreview, &QAction::triggered, this, [this] { PreviewSelected(pkSelection); });
    connect(ui->pmiExludePreview, &QAction::triggered, this, [this] { PreviewSelected(pkExcluded); });
    connect(ui->pmiBackupPreview, &QAction::triggered, this, [this] { PreviewSelected(pkToBackUp); });
    connect(ui->pmiNoBackupPreview, &QAction::triggered, this, [this] { PreviewSelected(pkNotToBackUp); });
    status_ = std::make_unique<TEditorStatus>(this, ui->SelectedDirBox);
    NameTabScrollers();
    // Fires for changes of an entry's text or colour as well as its check mark; ItemChanged sorts
    // out which of them matter.
    connect(ui->SelectedDirBox, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) {
        ItemChanged(ui->SelectedDirBox->row(item));
    });

    // Tooltip events go to the viewport, not to the list widget itself, so the filter has to sit
    // there.
    ui->SelectedDirBox->viewport()->installEventFilter(this);
    // The sum stands from the start: a page without sources has no files.
    ui->lblSum->setText(TickedSourcesPhrase(task_.Sources));

    // A medium plugged in or taken out changes which sources are there.
    mounts_ = std::make_unique<TMountWatch>();
    mounts_->Notify([this] { UpdateDirAvailability(true); });
    ApplyCommands();
}

TSourcesPage::~TSourcesPage()
{
    // A QThread must not be destroyed while it runs, and cancelling still uses ui, the timer and
    // the status window. It therefore happens here, before the members are destroyed.
    CancelCount();
}

void TSourcesPage::SetTaskCaption(std::function<QString()> caption)
{
    taskCaption_ = std::move(caption);
}

QString TSourcesPage::Title() const
{
    return Tr("Directories to be backed up");
}

void TSourcesPage::ShowTask(const TTaskSettings& task, const TTaskEditContext& context)
{
    // The running count belongs to the old task and knows its source by row number only; left
    // alone, its result would land in whatever source of the new task has that row.
    CancelCount();
    // The assignment below replaces the vector shown_ points into, so the pointer is dropped
    // first; Refresh sets it again through ShowDetails.
    shown_ = nullptr;
    task_ = task;
    context_ = context;
    lastIndex_ = task_.Sources.empty() ? -1 : 0;
    // Reading a large folder tree and counting it are slow: a task just
    // opened waits for them unless the settings ask for them at once.
    treeDeferred_ = context.Opened && !context.Scan;
    // The row is selected while filling_ is set, so no count starts from here. The flag
    // treeDeferred_ holds for this one call: the next source picked gets its tree read at once.
    Refresh(lastIndex_);
    treeDeferred_ = false;
    if (context.Opened && context.Scan) CountSelected();
}

// Writes just the two values this page edits, so that the caller can collect the other pages'
// settings in the same task.
void TSourcesPage::TakeTask(TTaskSettings& task) const
{
    task.Sources = task_.Sources;
    task.MaskExprs = task_.MaskExprs;
}

// Moving the vector out and back keeps its elements at their addresses, so shown_ still points at
// the same source. ShowDetails then sees no change and leaves the tabs and their state alone. With
// copies the addresses would differ and the tabs would be filled anew at each call.
void TSourcesPage::Follow(const TTaskSettings& task)
{
    // The other pages' values decide the layout checks and where a
    // removed source's backup lies; the list is this page's own.
    std::vector<TExtensionList> sources = std::move(task_.Sources);
    QStringList masks = std::move(task_.MaskExprs);
    task_ = task;
    task_.Sources = std::move(sources);
    task_.MaskExprs = std::move(masks);
    // Passing false also lets a running count go on, which is sound because no source has changed
    // its row.
    Refresh(SelectedIndex(), false);
}

void TSourcesPage::SetDialogs(TSourcesPageDialogs dialogs)
{
    dialogs_ = std::move(dialogs);
}

void TSourcesPage::SetEnvironment(TTaskFileEnv files, TDestinationEnv destinations)
{
    files_ = std::move(files);
    destinations_ = std::move(destinations);
}

int TSourcesPage::SelectedIndex() const
{
    return ui->SelectedDirBox->currentRow();
}

// A new row goes through the currentRowChanged handler and so also shows and counts the source.
// Selecting the row that is already current emits nothing.
void TSourcesPage::SelectIndex(int index)
{
    ui->SelectedDirBox->setCurrentRow(index);
}

// Returns false when the path was refused, with the reason shown, or when the user declined an
// overlap. A folder that is not available can still be added; it then neither takes the selection
// nor is counted.
bool TSourcesPage::AddSourceDir(const QString& path, bool files)
{
    const TVolumeDriveQuery drives(destinations_.Volumes());
    TNewSource n = PrepareNewSource(task_, path, files, files_, drives, destinations_.Volumes());
    if (n.Result != TNewSource::Add) {
        dialogs_.Error(n.Message);
        return false;
    }
    if (!n.OverlapQuestion.isEmpty() && !dialogs_.Question(n.OverlapQuestion)) return false;
    const int selected = SelectedIndex();
    const int at = InsertPosition(selected, static_cast<int>(task_.Sources.size()));
    // Read before the insert, because n.Source is moved from there and must not be looked at
    // afterwards.
    const bool available = n.Source.IsAvailable;
    // An insert may move the whole vector to other memory. Until Refresh has run, shown_ and any
    // reference taken earlier must not be used.
    task_.Sources.insert(task_.Sources.begin() + at, std::move(n.Source));
    // When the new source is not available the selection stays on the entry it was on. With row 2
    // selected, an insert at 2 pushes that entry to row 3, while an insert at 3 leaves it at 2.
    int select = selected;
    if (available) {
        select = at;
        lastIndex_ = at;
    } else if (selected >= at) {
        select = selected + 1;
    }
    // Both indexes are passed by address so that sorting can make them follow their entries;
    // Refresh then selects by the updated value.
    if (sortDirs_) SortSources(task_.Sources, {&select, &lastIndex_});
    Refresh(select);
    SetChanged();
    if (available) CountSelected();
    return true;
}

bool TSourcesPage::AddFiles(const QString& folder, const QStringList& names)
{
    // AddSourceDir has already started a count of the whole folder when it returns. The Refresh
    // below cancels that one, and the count at the end runs with the file filter in place.
    if (names.isEmpty() || !AddSourceDir(folder, true)) return false;
    const int n = SelectedIndex();
    if (n < 0) return true;
    TExtensionList& src = task_.Sources[static_cast<size_t>(n)];
    src.DirMask = QStringList{QStringLiteral("*")};
    src.FFilter = FilesFilter(names);
    Refresh(n);
    SetChanged();
    CountSelected(ccFilesAdded);
    return true;
}

void TSourcesPage::AddPaths(const QStringList& paths)
{
    const TDroppedNames dropped = SortDroppedNames(paths);
    // Each folder becomes its own source, and each group of files one source at the group's folder
    // with the names as its filter. A refused or declined path does not stop the others.
    for (const QString& folder : dropped.Folders) AddSourceDir(folder, false);
    for (const auto& group : dropped.FileGroups) AddFiles(group.first, group.second);
}

void TSourcesPage::AddSourceDirs(const QStringList& folders)
{
    if (folders.size() == 1) {
        AddSourceDir(folders.front(), false);
        return;
    }
    if (folders.isEmpty()) return;
    QList<TDataEntry> items;
    // The 1 ticks the entry in advance; after the dialog the same bit tells which folders are
    // still wanted. A single folder was added above without this question.
    for (const QString& f : folders) items.append({f, 1});
    if (!dialogs_.SelectItems(Tr("Add selected directories to task"),
                              Tr("All selected items will be added to the list of the directories to be backed-up"),
                              items))
        return;
    for (const TDataEntry& e : items)
        if (e.Data & 1) AddSourceDir(e.Text, false);
}

void TSourcesPage::MoveSelected(int delta)
{
    const int n = SelectedIndex();
    // A move that is not possible returns here, before anything is marked as changed. lastIndex_
    // goes along so that it can be kept in step with the swapped entries.
    if (!MoveSource(task_.Sources, n, delta, lastIndex_)) return;
    // An order made by hand ends the sorting. Cleared before Refresh, which shows this flag on the
    // button.
    sortDirs_ = false;
    Refresh(n + delta);
    SetChanged();
}

// Switching sorting off leaves the sources in their present order. With no sources there is
// nothing to reorder and Changed is not emitted.
void TSourcesPage::SetSortDirs(bool sort)
{
    sortDirs_ = sort;
    if (task_.Sources.empty()) {
        ApplyCommands();
        return;
    }
    int select = SelectedIndex();
    if (sort) SortSources(task_.Sources, {&select, &lastIndex_});
    Refresh(select);
    SetChanged();
}

void TSourcesPage::RemoveSelected()
{
    const int n = SelectedIndex();
    if (n < 0) return;
    const TExtensionList& src = task_.Sources[static_cast<size_t>(n)];
    const TEditorRunServices& run = EditorRunServices();
    // Looked up while the source is still in task_, since the search takes its index. Without such
    // a service the plain question below is asked.
    const TSourceBackup backup = run.FindSourceBackup ? run.FindSourceBackup(task_, n, destinations_) : TSourceBackup{};
    if (!backup.Offer) {
        if (!dialogs_.Question(Tr("Remove selected directory from task") + QLatin1Char('?'))) return;
    } else {
        const int answer = dialogs_.ConfirmRemove(src.SPath, backup.Shown);
        if (answer == crdNo) return;
        // The backup is deleted before the source leaves the task. If that fails the message is
        // shown, but the source is still taken out of the list, as the user asked for that too.
        if (answer == crdDeleteBackup) {
            const TRemovalResult r = run.DeleteSourceBackup(task_, backup, destinations_);
            if (r.Deleted) dialogs_.Info(r.Message);
            else if (!r.Message.isEmpty()) dialogs_.Error(r.Message);
        }
    }
    task_.Sources.erase(task_.Sources.begin() + n);
    // Entries behind the removed one move up by one: with row 1 removed, a lastIndex_ of 3 becomes
    // 2. If another source gets the selection, lastIndex_ is set to that one below.
    if (lastIndex_ == n) lastIndex_ = -1;
    else if (lastIndex_ > n) --lastIndex_;
    const int select = SelectionAfterRemoval(task_.Sources, n);
    if (select >= 0) lastIndex_ = select;
    Refresh(select);
    SetChanged();
}

// Changes the entry in place and does not refresh the list; the callers do that, so several
// replacements need one refresh. Returns false with the source untouched when the user cancels or
// the new folder is refused or not found.
bool TSourcesPage::ReplaceSourceDir(int index, const QString& hint)
{
    // No selection (-1) means the first source. With an empty list index 0 then fails the range
    // check.
    if (index < 0) index = 0;
    if (index >= static_cast<int>(task_.Sources.size())) return false;
    TExtensionList& src = task_.Sources[static_cast<size_t>(index)];
    QString folder = src.VPath;
    if (!dialogs_.ReplaceFolder(hint.isEmpty() ? SafeFormat(Tr("Replacement for %s"), src.VPath) : hint, folder))
        return false;
    const TVolumeDriveQuery drives(destinations_.Volumes());
    const TNewSource n =
        PrepareNewSource(task_, folder, src.SubDirMode == sdmFiles, files_, drives, destinations_.Volumes(), index);
    if (!n.OverlapQuestion.isEmpty() && n.Result == TNewSource::Add && !dialogs_.Question(n.OverlapQuestion))
        return false;
    // Unlike AddSourceDir, this accepts no folder that is unavailable: swapping one absent folder
    // for another would gain nothing.
    if (n.Result != TNewSource::Add || !n.Source.IsAvailable) {
        dialogs_.Error(n.Result == TNewSource::Add ? SafeFormat(Tr("Directory \"%s\" not found!"), n.Source.SPath)
                                                   : n.Message);
        return false;
    }
    // Clear has to come before the new paths are set. What was chosen and counted for the old
    // folder does not apply to the new one, so just its names are taken from n.Source, and
    // DoUpdate marks the counts as old.
    src.Clear();
    src.VPath = n.Source.VPath;
    src.SPath = n.Source.SPath;
    src.VName = n.Source.VName;
    src.IsAvailable = true;
    src.Selected = true;
    src.DoUpdate = true;
    SetChanged();
    return true;
}

void TSourcesPage::RescanSelected()
{
    const int row = SelectedIndex();
    if (row < 0) return;
    // The reference stays valid through Refresh, which rebuilds the rows but not the vector.
    // CheckSource returns 0 for a source that is there, and without such a check every source
    // counts as there. Availability is no edit, so Changed is not emitted.
    TExtensionList& src = task_.Sources[static_cast<size_t>(row)];
    // The folder may have come back or gone since it was last looked at;
    // its subfolders are read anew and its files counted again.
    src.IsAvailable = !files_.CheckSource || files_.CheckSource(src) == 0;
    Refresh(row);
    if (src.IsAvailable) CountSelected();
}

void TSourcesPage::ReplaceSelected()
{
    if (task_.Sources.empty()) {
        // With nothing to replace, the command acts as the button that adds a folder.
        ui->btFolder->click();
        return;
    }
    const int n = SelectedIndex();
    // The maximum matches ReplaceSourceDir, which takes the first source when none is selected;
    // that row is then selected.
    if (ReplaceSourceDir(n, QString())) Refresh(std::max(n, 0));
}

void TSourcesPage::ReplaceUnavailable()
{
    const int selected = SelectedIndex();
    std::vector<int> gone;
    for (size_t i = 0; i < task_.Sources.size(); ++i)
        if (!task_.Sources[i].IsAvailable) gone.push_back(static_cast<int>(i));
    if (gone.empty()) return;
    if (gone.size() > 1) {
        QList<TDataEntry> items;
        for (int i : gone) items.append({task_.Sources[static_cast<size_t>(i)].SPath, 1});
        if (!dialogs_.SelectItems(Tr("Replace selected directories"),
                                  Tr("Select which directories no longer available you want to replace"), items))
            return;
        std::vector<int> marked;
        // Entry k of items belongs to gone[k], so the dialog must return the entries in the order
        // and number it got them. With gone = {1, 4, 6} and the middle one unticked, marked
        // becomes {1, 6}.
        for (qsizetype k = 0; k < items.size(); ++k)
            if (items[k].Data & 1) marked.push_back(gone[static_cast<size_t>(k)]);
        gone = marked;
    }
    // The collected indexes hold through the loop because ReplaceSourceDir neither inserts nor
    // erases. Cancelling one replacement goes on with the next.
    for (int i : gone)
        ReplaceSourceDir(i, SafeFormat(Tr("Replacement for %s"), task_.Sources[static_cast<size_t>(i)].SPath));
    Refresh(selected);
}

void TSourcesPage::RemoveUnavailable()
{
    int removed = 0;
    // When nothing was removed the function ends without a refresh, so a running count goes on and
    // the task is not marked as changed.
    const int select = RemoveUnavailableSources(task_.Sources, SelectedIndex(), removed);
    if (removed == 0) return;
    lastIndex_ = select;
    Refresh(select);
    SetChanged();
}

// Checks each source again and rebuilds the list. With onlyIfChanged the rebuild is skipped when
// no source came or went; the mount watch uses this, while the user's own update always rebuilds.
void TSourcesPage::UpdateDirAvailability(bool onlyIfChanged)
{
    bool changed = false;
    const int row = SelectedIndex();
    bool selectedCameBack = false;
    for (size_t i = 0; i < task_.Sources.size(); ++i) {
        TExtensionList& src = task_.Sources[i];
        const bool there = !files_.CheckSource || files_.CheckSource(src) == 0;
        changed = changed || there != src.IsAvailable;
        // Compares with the old state, so it has to stand before the assignment below.
        if (there && !src.IsAvailable && static_cast<int>(i) == row) selectedCameBack = true;
        src.IsAvailable = there;
    }
    // Any mount on the machine wakes the watch: one that leaves every
    // source as it was must not cut short the count the user waits for.
    if (onlyIfChanged && !changed) return;
    // Asked before Refresh, which cancels the count and its timer and would make the answer false
    // every time.
    const bool counting = Counting();
    Refresh(row);
    // The list is made anew and its count with it: a source still there is
    // counted again rather than left with the totals of the old settings,
    // and one that came back (its volume mounted again) is counted as one
    // just added, rather than shown with the totals of an empty folder.
    if ((counting || selectedCameBack) && row >= 0 && row < static_cast<int>(task_.Sources.size()) &&
        task_.Sources[static_cast<size_t>(row)].IsAvailable)
        CountSelected();
}

void TSourcesPage::UpdateView()
{
    // Brings the availability up to date first, because the choice of the source to recount works
    // on these flags.
    UpdateDirAvailability();
    const int row = SourceToRecount(task_.Sources, SelectedIndex());
    // A source selected now is counted as any the user picks.
    if (row != SelectedIndex()) SelectIndex(row);
    else CountSelected();
}

// Pass rebuild as false only when every source has kept its row: a running count then continues
// and later writes its result by row number, and the tabs are refilled only if another source is
// shown.
void TSourcesPage::Refresh(int select, bool rebuild)
{
    // The list is made anew: a count under way may be for an entry that
    // moved or went.
    if (rebuild) CancelCount();
    // Set while rows are cleared, made and selected, so that the list's signals do not reach the
    // handlers with half a list. It must be false again before anyone can click.
    filling_ = true;
    QListWidget* list = ui->SelectedDirBox;
    list->clear();
    const QColor missing = palette().color(QPalette::Disabled, QPalette::Text);
    for (const TExtensionList& src : task_.Sources) {
        auto* item = new QListWidgetItem(SourceDisplayPath(src, task_.NoVolumeCheck, destinations_.Volumes()) +
                                         SourceItemTail(src));
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        item->setCheckState(src.Selected ? Qt::Checked : Qt::Unchecked);
        // A folder that is not there stays in the list, greyed, until the
        // user removes or replaces it.
        if (!src.IsAvailable) item->setForeground(missing);
        list->addItem(item);
    }
    // A select outside the list, such as -1 or the old row after the last source went, leaves no
    // row selected.
    if (select >= 0 && select < list->count()) list->setCurrentRow(select);
    else list->setCurrentRow(-1);
    filling_ = false;
    ui->SortBtn->setChecked(sortDirs_);
    ApplyCommands();
    ShowDetails(rebuild);
    const int row = list->currentRow();
    // The list's own handler was silent during the refill, so the followers are told here, with an
    // empty path when nothing is selected.
    emit SourceSelected(row >= 0 ? task_.Sources[static_cast<size_t>(row)].SPath : QString());
}

void TSourcesPage::RefreshItemText(int row)
{
    if (row < 0 || row >= ui->SelectedDirBox->count()) return;
    const TExtensionList& src = task_.Sources[static_cast<size_t>(row)];
    // A new text makes the list emit itemChanged as for a check mark; the flag keeps ItemChanged
    // out of it.
    filling_ = true;
    ui->SelectedDirBox->item(row)->setText(SourceDisplayPath(src, task_.NoVolumeCheck, destinations_.Volumes()) +
                                           SourceItemTail(src));
    filling_ = false;
}

void TSourcesPage::ShowDetails(bool rebuild)
{
    const int row = SelectedIndex();
    TExtensionList* src = row >= 0 ? &task_.Sources[static_cast<size_t>(row)] : nullptr;
    // A folder that is not there has nothing to show or tag; its tags stay
    // in the task until the user removes the source.
    if (src && !src->IsAvailable) src = nullptr;
    // Comparing pointers is not enough after an edit. When source 0 is removed, the next one moves
    // to the same address, so shown_ looks unchanged although it is another source; callers that
    // changed the list or its contents therefore pass rebuild.
    if (rebuild || src != shown_) {
        shown_ = src;
        ui->SubDirPanel->ShowSource(src, &task_.MaskExprs, task_.AllowJunctions, !treeDeferred_);
        ui->TypesPanel->ShowSource(src);
        ui->tsFiles->ShowFileSelection(src ? &task_ : nullptr, row);
        // Types are a choice of folder sources only.
        ui->BUPageControl->setTabVisible(ui->BUPageControl->indexOf(ui->tsTypes), !src || src->SubDirMode == sdmNormal);
    }
    // While a count runs the tabs stay closed, since CountDone overwrites the folder and type
    // lists edited there.
    ui->BUPageControl->setEnabled(src != nullptr && !count_);
    UpdateTotals();
}

void TSourcesPage::UpdateTotals()
{
    const TExtensionList* src = shown_;
    const bool manual = src && src->TCount > AutoCountLimit;
    // A negative ICount gives an empty text instead of a figure, so a source without a count is
    // not shown as having 0 files. Bytes below zero are shown as 0.
    const QString text = src && src->ICount >= 0 ? CountPhrase(src->ICount, std::max<int64_t>(src->IBytes, 0)) : QString();
    ui->lblSum->setText(TickedSourcesPhrase(task_.Sources));
    ui->SubDirPanel->SetTotal(text, manual);
    ui->TypesPanel->SetCountEnabled(manual);
    ui->tsFiles->SetFilesTotal(text);
}

// Common end of the edits made on the tabs. With recount false the caller looks after the count
// itself; otherwise the cause and the size of the source decide whether one starts.
void TSourcesPage::SelectionEdited(bool recount, TCountCause cause)
{
    const int row = SelectedIndex();
    if (row < 0) return;
    RefreshItemText(row);
    UpdateTotals();
    SetChanged();
    if (recount && shown_ && CountFollowsEdit(cause, shown_->TCount > AutoCountLimit)) CountSelected(cause);
}

// Called with true before the filters walk the folders and with false afterwards. User input is
// held back while the window is drawn, so no click can change the source between drawing and walk.
void TSourcesPage::ShowFilterStatus(bool on)
{
    if (!on) {
        status_->Hide();
        return;
    }
    // An edit's count due now would start behind the filters' window; the
    // filters' own change counts afterwards.
    filesRecount_->stop();
    status_->Show(FilterStatusTitle(taskCaption_ ? taskCaption_() : QString()), FilterStatusText());
    // The walk holds the window's thread: the window is drawn before it.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

// Gives the selected source for editing, or null when there is none, it is unavailable or a count
// is running, whose result would overwrite the edit. The pointer goes into task_.Sources and is
// void once sources are added, removed or moved.
TExtensionList* TSourcesPage::SelectedSource()
{
    const int row = SelectedIndex();
    if (row < 0 || count_) return nullptr;
    TExtensionList& src = task_.Sources[static_cast<size_t>(row)];
    return src.IsAvailable ? &src : nullptr;
}

// To be called after the selected source's types were changed from outside. The text and tabs are
// refilled first, which also sets shown_ for the DoUpdate test at the end.
void TSourcesPage::SourceTypesReplaced()
{
    const int row = SelectedIndex();
    if (row >= 0) {
        RefreshItemText(row);
        ShowDetails(true);
    }
    SetChanged();
    if (shown_ && shown_->DoUpdate) CountSelected();
}

bool TSourcesPage::Counting() const
{
    // A count still waiting for its timer is included, so callers see totals as unsettled from the
    // edit on.
    return count_ != nullptr || filesRecount_->isActive();
}

// Replaces any count running or due, so at most one thread exists. Without a selected, available
// source it merely cancels.
void TSourcesPage::CountSelected(TCountCause cause)
{
    CancelCount();
    const int row = SelectedIndex();
    if (row < 0) return;
    const TExtensionList& src = task_.Sources[static_cast<size_t>(row)];
    if (!src.IsAvailable) return;
    const bool status = CountShowsStatus(cause, src.TCount > AutoCountLimit);
    TCountEnv env;
    // floor cuts off the fraction, so 45000.25 and 45000.75 both give 45000.
    env.Context.Heute = std::floor(Now());
    env.Context.LastBackupTime = task_.LastBackup;
    env.AllowJunctions = task_.AllowJunctions;
    // The row goes with the thread, since the user may select another source before the result
    // arrives.
    count_ = std::make_unique<TBuildExtListThread>(row, src, env);
    connect(count_.get(), &TBuildExtListThread::Counted, this, [this](bool ok) { CountDone(ok); });
    ui->BUPageControl->setEnabled(false);
    if (status) {
        connect(count_.get(), &TBuildExtListThread::Counting, this,
                [this](const QString& folder, int files, qint64 bytes) {
                    status_->SetStatus(folder);
                    status_->SetInfo(ScanFoundText(files, bytes));
                });
        // Cancel ends the count at once; the source keeps what it had.
        status_->Show(ScanStatusTitle(), QString(), [this] { CancelCount(); });
    }
    // Started last, when the signals are connected and the status window is up, so that no early
    // report is lost.
    count_->start(QThread::HighPriority);
}

// Ends a count without taking its result, and the source keeps its earlier figures. It blocks
// until the thread has stopped. With no thread running it only stops the timer and leaves tabs and
// status as they are.
void TSourcesPage::CancelCount()
{
    filesRecount_->stop();
    if (!count_) return;
    // Disconnected before the stop is asked for, so that what the thread emits while ending is not
    // taken as a result of this page.
    count_->disconnect(this);
    count_->Cancel();
    count_->wait();
    count_.reset();
    ui->BUPageControl->setEnabled(shown_ != nullptr);
    status_->Hide();
}

void TSourcesPage::CountDone(bool ok)
{
    // The thread is the sender of this call: it goes once the call is over.
    TBuildExtListThread* done = count_.release();
    // deleteLater acts only when control is back in the event loop, so done can still be read
    // below. Releasing count_ first also matters for ShowDetails, which opens the tabs only when
    // count_ is null.
    done->deleteLater();
    done->wait();
    const int row = done->Index();
    // A failed count changes nothing in the source, and DoUpdate stays as it was, so old figures
    // are still known to be old.
    if (ok && row >= 0 && row < static_cast<int>(task_.Sources.size())) {
        TExtensionList& src = task_.Sources[static_cast<size_t>(row)];
        const TExtensionList& counted = done->Source();
        // Only what the count makes: the check mark may have changed
        // meanwhile, and the rest was not editable while it ran.
        src.Include = counted.Include;
        src.Exclude = counted.Exclude;
        src.InclMode = counted.InclMode;
        src.TCount = counted.TCount;
        src.ICount = counted.ICount;
        src.IBytes = counted.IBytes;
        src.ECount = counted.ECount;
        src.EBytes = counted.EBytes;
        src.DoUpdate = false;
        RefreshItemText(row);
    }
    ShowDetails(true);
    // The editor takes input again with the new counts in place.
    status_->Hide();
}

void TSourcesPage::ApplyCommands()
{
    const TSourceListCommands c = SourceListCommands(task_.Sources, SelectedIndex());
    const int row = SelectedIndex();
    const bool preview = row >= 0 && task_.Sources[static_cast<size_t>(row)].IsAvailable;
    for (QAction* a : {ui->pmiPreview, ui->pmiExludePreview, ui->pmiBackupPreview, ui->pmiNoBackupPreview})
        a->setEnabled(preview);
    const bool backup = BackupPreviewsOffered(task_);
    ui->pmiBackupPreview->setVisible(backup);
    ui->pmiNoBackupPreview->setVisible(backup);
    ui->UpBtn->setEnabled(c.Up);
    ui->DownBtn->setEnabled(c.Down);
    ui->RemBtn->setEnabled(c.Remove);
    ui->pmiRescan->setEnabled(row >= 0);
    // Enabled for an empty list as well, where ReplaceSelected opens the folder chooser instead.
    ui->pmiReplace->setEnabled(c.ReplaceSelected || task_.Sources.empty());
    ui->pmiReplDir->setEnabled(c.ReplaceUnavailable);
    ui->pmiRemove->setEnabled(c.RemoveUnavailable);
}

void TSourcesPage::ItemChanged(int row)
{
    if (filling_ || row < 0 || row >= static_cast<int>(task_.Sources.size())) return;
    const bool checked = ui->SelectedDirBox->item(row)->checkState() == Qt::Checked;
    TExtensionList& src = task_.Sources[static_cast<size_t>(row)];
    // Passes over changes that are not of the check mark. A tick alters the sum over the ticked
    // sources but not the files within one, so no count follows.
    if (src.Selected == checked) return;
    src.Selected = checked;
    UpdateTotals();
    SetChanged();
}

// Returns false without opening anything when no available source is selected.
bool TSourcesPage::PreviewSelected(TPreviewKind kind)
{
    const int row = SelectedIndex();
    if (row < 0 || !task_.Sources[static_cast<size_t>(row)].IsAvailable) return false;
    return PreviewSources(this, kind, task_, row, previewShow_);
}

void TSourcesPage::ShowPopup(QPoint global)
{
    // The menu borrows the actions from ui and does not own them, so they outlive it. Backup
    // previews hidden by ApplyCommands do not appear in it.
    QMenu menu(this);
    menu.addAction(ui->pmiPreview);
    menu.addAction(ui->pmiExludePreview);
    menu.addAction(ui->pmiBackupPreview);
    menu.addAction(ui->pmiNoBackupPreview);
    menu.addSeparator();
    menu.addAction(ui->pmiRescan);
    menu.addAction(ui->pmiReplace);
    menu.addAction(ui->pmiReplDir);
    menu.addAction(ui->pmiRemove);
    menu.addSeparator();
    menu.addAction(ui->UpdateItem);
    menu.exec(global);
}

// The tab bar names its scroll buttons once, when it is made; a language
// chosen later reaches them only from here.
void TSourcesPage::NameTabScrollers()
{
    for (QToolButton* b : ui->BUPageControl->findChildren<QToolButton*>()) {
        if (b->objectName() == QLatin1String("ScrollLeftButton")) b->setAccessibleName(Tr("Scroll Left"));
        if (b->objectName() == QLatin1String("ScrollRightButton")) b->setAccessibleName(Tr("Scroll Right"));
    }
}

// The one place that emits Changed, after the edit has reached task_, so a listener can call
// TakeTask at once.
void TSourcesPage::SetChanged()
{
    emit Changed();
}

void TSourcesPage::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) {
        ui->retranslateUi(this);
        NameTabScrollers();
        // Entry texts and totals are composed in code and not covered by retranslateUi, so they
        // are made again here; false keeps a running count alive.
        Refresh(SelectedIndex(), false);
    }
    TTaskPage::changeEvent(event);
}

bool TSourcesPage::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == ui->SelectedDirBox->viewport() && event->type() == QEvent::ToolTip) {
        ShowSourceHint(static_cast<QHelpEvent*>(event));
        // True ends the event here, so the list does not go on to show a tooltip of its own.
        return true;
    }
    return TTaskPage::eventFilter(watched, event);
}

// The hint is made when asked for: the entry's width, its counts and the
// placeholders' values are those of the moment.
void TSourcesPage::ShowSourceHint(QHelpEvent* event)
{
    QListWidget* list = ui->SelectedDirBox;
    // The event was sent to the viewport, so its position is already in the coordinates itemAt
    // expects. Over empty space there is no item, and a hint still showing is hidden.
    QListWidgetItem* item = list->itemAt(event->pos());
    const int row = item ? list->row(item) : -1;
    if (row < 0 || row >= static_cast<int>(task_.Sources.size())) {
        QToolTip::hideText();
        return;
    }
    const TExtensionList& src = task_.Sources[static_cast<size_t>(row)];
    const QString path = SourceDisplayPath(src, task_.NoVolumeCheck, destinations_.Volumes());
    const QString expanded = files_.ExpandPath ? files_.ExpandPath(path) : path;
    const QRect rect = list->visualItemRect(item);
    // The check box takes the front of the entry.
    const int box = list->style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, list) +
                    2 * list->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, list) + 4;
    // With an indicator of 16 and a margin of 2 the box takes 16 + 4 + 4 = 24 pixels; in a
    // viewport of 200, a text wider than 176 counts as shortened. The rect passed below makes the
    // hint vanish when the mouse leaves the entry.
    const bool shortened = list->fontMetrics().horizontalAdvance(item->text()) > list->viewport()->width() - box;
    QToolTip::showText(event->globalPos(), SourceHint(src, expanded, item->text(), shortened), list->viewport(), rect);
}

void TSourcesPage::dragEnterEvent(QDragEnterEvent* event)
{
    const QList<QUrl> urls = event->mimeData()->urls();
    // One local file is enough to accept the drag; dropEvent leaves out the other addresses.
    if (std::any_of(urls.begin(), urls.end(), [](const QUrl& u) { return u.isLocalFile(); }))
        event->acceptProposedAction();
}

void TSourcesPage::dropEvent(QDropEvent* event)
{
    QStringList paths;
    for (const QUrl& u : event->mimeData()->urls())
        if (u.isLocalFile()) paths << u.toLocalFile();
    // Accepted before AddPaths, which can stop at questions and error boxes. The window is raised
    // first so that these appear in front of the one the files were dragged from.
    event->acceptProposedAction();
    if (QWidget* w = window()) {
        w->raise();
        w->activateWindow();
    }
    AddPaths(paths);
}

}  // namespace corvasta
