/*
 * Asks the user to confirm the candidates of a restore or clean-up and leaves the choice in the
 * caller's list. Execute stores the call, saves the list's flags, fills the two models and enters
 * the modal loop. Ticks come back from the models through OnToggle to TreeToggled and RowToggled,
 * which change flags and recount; moving to another folder reaches ShowRowsOf through
 * currentChanged. The tree exists only while Execute runs, and not in folder mode, so the slots
 * test for it. The viewer programs are shared by all windows of the process.
 */
#include "tools/forms/confirm_files_dialog.h"

#include "ui_confirm_files_dialog.h"

#include "foundation/display_texts.h"
#include "foundation/forms/entry_delegate.h"
#include "foundation/forms/message_dialogs.h"
#include "foundation/path_names.h"
#include "foundation/safe_format.h"
#include "platform/translation.h"
#include "foundation/unicode_ini_file.h"
#include "task/forms/crypt_pwd_dialog.h"
#include "tools/forms/confirm_files_models.h"
#include "tools/forms/external_viewer_dialog.h"

#include <QApplication>
#include <QHeaderView>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMenu>

#include <algorithm>

namespace corvasta {

namespace {

// Building the tree of a large list takes a moment; the cursor says so.
class TWaitCursor {
public:
    // Qt keeps override cursors on a stack, so this push needs exactly one pop; the destructor
    // does it even when building the tree throws.
    TWaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~TWaitCursor() { QApplication::restoreOverrideCursor(); }
    // A copy would pop the cursor stack a second time.
    TWaitCursor(const TWaitCursor&) = delete;
    TWaitCursor& operator=(const TWaitCursor&) = delete;
};

// The viewer and compare program of every confirmation.
struct TViewerSettings {
    QString IniName;
    QString ViewProg;
    QString CompProg;
    QString CompOpt;
};

// Returned by reference, so a program chosen with the settings button is already known to the next
// context menu.
TViewerSettings& Viewers()
{
    static TViewerSettings settings;
    return settings;
}

const QString UtilitiesSection = QStringLiteral("Utilities");

// Stops at one character so that the root stays visible: "/data/a//" becomes "/data/a", but "///"
// becomes "/". An empty path stays empty.
QString WithoutTrailingSlash(QString path)
{
    while (path.size() > 1 && path.endsWith(QLatin1Char('/'))) path.chop(1);
    return path;
}

}  // namespace

// Both models are QObject children of the dialog, which deletes them; treeModel_ and rowsModel_
// are plain pointers that own nothing.
TConfirmFilesDialog::TConfirmFilesDialog(QWidget* parent)
    : QDialog(parent),
      ui(std::make_unique<Ui::ConfirmFiles>()),
      treeModel_(new TFolderTreeModel(this)),
      rowsModel_(new TFileRowsModel(this))
{
    ui->setupUi(this);
    ui->tvFiles->setModel(treeModel_);
    ui->lvFiles->setModel(rowsModel_);
    // Sorting runs through SortClicked and the row model's own Sort, not through the view, so
    // header clicks and the sort arrow are switched on by hand.
    ui->lvFiles->setSortingEnabled(false);
    ui->lvFiles->header()->setSectionsClickable(true);
    ui->lvFiles->header()->setSortIndicatorShown(true);
    ui->lvFiles->header()->setSortIndicator(0, Qt::AscendingOrder);
    // A stretched last column would override the widths that ApplyColumnWidths sets.
    ui->lvFiles->header()->setStretchLastSection(false);
    ui->edSearch->installEventFilter(this);

    treeModel_->OnToggle = [this](int node) { TreeToggled(node); };
    rowsModel_->OnToggle = [this](int entry) { RowToggled(entry); };
    // Must follow setModel, which gives the view a new selection model; a connection made earlier
    // would hang on the old one.
    connect(ui->tvFiles->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current) { ShowRowsOf(treeModel_->NodeOf(current)); });
    connect(ui->lvFiles->header(), &QHeaderView::sectionClicked, this, [this](int k) { SortClicked(k); });
    connect(ui->VSplitter, &QSplitter::splitterMoved, this, [this] { ApplyColumnWidths(); });
    connect(ui->bbExpand, &QPushButton::clicked, ui->tvFiles, &QTreeView::expandAll);
    // The first top-level folder is opened again, so that its subfolders stay in sight.
    connect(ui->bbCollaps, &QPushButton::clicked, this, [this] {
        ui->tvFiles->collapseAll();
        if (treeModel_->rowCount() > 0) ui->tvFiles->expand(treeModel_->index(0, 0));
    });
    connect(ui->btSelAll, &QPushButton::clicked, this, [this] { SelectAll(true); });
    connect(ui->btSelNone, &QPushButton::clicked, this, [this] { SelectAll(false); });
    connect(ui->btSearch, &QPushButton::clicked, this, [this] { Search(true); });
    connect(ui->btSearchNext, &QPushButton::clicked, this, [this] { Search(false); });
    // Toggled, not clicked: a screen reader's toggle is no click.
    for (QRadioButton* r : {ui->rbDir, ui->rbFile})
        connect(r, &QRadioButton::toggled, this, [this](bool on) {
            // A switch fires toggled on both buttons; only the one going on counts. The search
            // position restarts because it means a list index for files but a place in the tree
            // order for folders.
            if (!on) return;
            findIndex_ = 0;
            ui->edSearch->setFocus();
        });
    connect(ui->btYes, &QPushButton::clicked, this, [this] { TryAccept(); });
    connect(ui->btNo, &QPushButton::clicked, this, &QDialog::reject);
    connect(ui->btSettings, &QPushButton::clicked, this, [] {
        TViewerSettings& v = Viewers();
        // The selection window has to run before the name is tested: without a settings file the
        // programs can still be chosen, they are just not written.
        if (!SelectExternalPrograms(v.ViewProg, v.CompProg, v.CompOpt) || v.IniName.isEmpty()) return;
        try {
            TMemIniFile ini(v.IniName);
            ini.WriteString(UtilitiesSection, QStringLiteral("Viewer"), v.ViewProg);
            ini.WriteString(UtilitiesSection, QStringLiteral("CompareProg"), v.CompProg);
            ini.WriteString(UtilitiesSection, QStringLiteral("CompareOptions"), v.CompOpt);
            ini.UpdateFile();
        } catch (const Exception& e) {
            // Caught here because exceptions must not pass through Qt's signal delivery. The
            // programs already taken over stay in use for this run.
            ErrorDialog(e.Message());
        }
    });
    // The rows in the program's colours, not the desktop's: white, the
    // selected row light blue.
    UseEntryColours(ui->lvFiles);
    ui->lvFiles->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(ui->lvFiles, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) { ShowFilesMenu(pos); });
    // Fills the labels from the default call_, so they are never blank; Execute does it again with
    // the real call.
    ApplyTexts();
}

// Members such as tree_ are destroyed before QObject deletes the child models. Execute detaches
// them on its normal way out; this also covers a call left by an exception.
TConfirmFilesDialog::~TConfirmFilesDialog()
{
    // The models point into the tree; they must let go first.
    treeModel_->SetTree(nullptr);
    rowsModel_->SetList(nullptr, call_.Mode);
}

void TConfirmFilesDialog::changeEvent(QEvent* event)
{
    // retranslateUi puts the designer's texts back, so the texts that depend on the call and the
    // counts must be set after it.
    if (event->type() == QEvent::LanguageChange) {
        ui->retranslateUi(this);
        ApplyTexts();
        CountSelection();
        rowsModel_->RetranslateHeader();
    }
    QDialog::changeEvent(event);
}

void TConfirmFilesDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // "No" takes the focus: a stray Enter must not start a deletion.
    ui->btNo->setFocus();
    // The list's viewport gets its real width only with the layout, so the widths are worked out
    // again when the window appears.
    ApplyColumnWidths();
}

void TConfirmFilesDialog::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    ApplyColumnWidths();
}

// Enter in the search field starts a search and is swallowed. Passed on, it would reach QDialog,
// which may press the default button and end the question.
bool TConfirmFilesDialog::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == ui->edSearch && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            Search(true);
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// Builds the texts from call_ alone, so it can be repeated after a language change. Mode must be
// set before it is called.
void TConfirmFilesDialog::ApplyTexts()
{
    const QString files = Tr("files"), dirs = Tr("directories");
    QString caption, dir, dest, confirm;
    switch (call_.Mode) {
    case cmRestore:
    case cmRestoreZip:
        caption = Tr("Restore files");
        dir = call_.Mode == cmRestore ? Tr("From directory:") : Tr("From zip archive:");
        dest = call_.Dest;
        confirm = Tr("Should all selected files be restored?");
        break;
    case cmCleanupFiles:
        caption = SafeFormat(Tr("Delete %s"), files);
        dir = Tr("Root directory:");
        dest = call_.Dest.isEmpty() ? Tr("Select files:") : call_.Dest;
        confirm = SafeFormat(Tr("Should all selected %s be deleted?"), files);
        break;
    case cmCleanUpDirs:
        caption = SafeFormat(Tr("Delete %s"), dirs);
        dir = Tr("Root directory:");
        dest = Tr("Select directories:");
        confirm = SafeFormat(Tr("Should all selected %s be deleted?"), dirs);
        break;
    }
    if (!call_.TaskName.isEmpty()) caption += QStringLiteral(" [") + call_.TaskName + QStringLiteral(" ]");
    setWindowTitle(caption);
    ui->lblDir->setText(dir);
    ui->lblDest->setText(dest);
    ui->lblConfirm->setText(confirm);
    QString notes;
    if (!call_.Age.isEmpty()) notes += call_.Age + QLatin1Char('\n');
    if (!call_.Types.isEmpty()) notes += call_.Types + QLatin1Char('\n');
    notes += call_.Filter;
    ui->lblHinweis->setText(notes);
    // An empty note label is hidden so that it takes no room.
    ui->lblHinweis->setVisible(!notes.isEmpty());
    ui->lblBase->setText(WithoutTrailingSlash(call_.Source));
}

// The name column gets what the other two leave: a viewport of 600 gives 600 - 215 + 25 = 410, and
// 410 + 120 + 70 is 600 again. Below 340 the name stays at 150 and the columns are wider than the
// view.
void TConfirmFilesDialog::ApplyColumnWidths()
{
    QHeaderView* h = ui->lvFiles->header();
    h->resizeSection(1, 120);
    h->resizeSection(2, 70);
    h->resizeSection(0, std::max(150, ui->lvFiles->viewport()->width() - 215 + 25));
}

// Without a tree the list is emptied. The highlight belongs to an earlier search hit and goes
// first; the arrow returns to the name column because SetRows drops the sorting.
void TConfirmFilesDialog::ShowRowsOf(int Node)
{
    shownNode_ = Node;
    rowsModel_->SetHighlight(-1);
    rowsModel_->SetRows(tree_ ? tree_->RowsOf(Node) : std::vector<int>());
    ui->lvFiles->header()->setSortIndicator(0, Qt::AscendingOrder);
    CountSelection();
}

void TConfirmFilesDialog::CountSelection()
{
    if (!list_) {
        ui->lbCount->clear();
        ui->lbSize->clear();
        return;
    }
    // The qualifier is needed: inside the class the plain name finds this method, not the free
    // function. TryAccept relies on the stored count, so a change of flags has to be followed by
    // this call.
    const TSelectionCount c = corvasta::CountSelection(*list_, call_.Mode, call_.ShowEmpty);
    selectCount_ = c.Count;
    ui->lbCount->setText(SelectionCountText(c.Count, FolderMode()));
    ui->lbSize->setText(FolderMode() ? QString() : Tr("Total: ") + SizeStr(c.Total));
}

void TConfirmFilesDialog::TreeToggled(int Node)
{
    if (!tree_) return;
    // A partly ticked folder becomes fully ticked: with 3 of 5 files chosen, the first click asks
    // for all 5 and the next one for none.
    const bool value = tree_->Node(Node).State != csChecked;
    if (!tree_->SetBranch(Node, value)) {
        InfoDialog(Tr("Since there are too many subdirectories") + QLatin1Char('\n') +
                   Tr("only selection of the lowest branch is possible!"));
        return;
    }
    // The tree model sends no dataChanged when check states change, so the view is repainted by
    // hand.
    ui->tvFiles->viewport()->update();
    // currentChanged fires only if the node was not current yet; the explicit ShowRowsOf below
    // covers a click on the folder already shown.
    ui->tvFiles->setCurrentIndex(treeModel_->IndexOfNode(Node));
    ShowRowsOf(Node);
}

void TConfirmFilesDialog::RowToggled(int ListIndex)
{
    // Folder mode has no tree, so the flag is flipped in the list itself, except for error
    // entries. list_ needs no test: the row model reports toggles only while it holds a list, and
    // Execute sets and drops both together.
    if (FolderMode()) {
        if (list_->GetFileType(ListIndex) != ftError) list_->SetSelected(ListIndex, !list_->GetSelected(ListIndex));
    } else if (tree_) {
        tree_->ToggleRow(ListIndex, shownNode_);
        ui->tvFiles->viewport()->update();
    }
    // A repaint instead of ShowRowsOf keeps the user's sorting.
    rowsModel_->Refresh();
    CountSelection();
}

void TConfirmFilesDialog::SelectAll(bool Value)
{
    if (!tree_) return;
    tree_->SelectAll(Value);
    ui->tvFiles->viewport()->update();
    // Shows the same folder with its new ticks and recounts; this also returns the rows to name
    // order.
    ShowRowsOf(shownNode_);
}

// The row model owns the sort state. Click works on a copy, which Sort then stores, and the arrow
// is drawn from the same copy.
void TConfirmFilesDialog::SortClicked(int Column)
{
    TSortState s = rowsModel_->SortState();
    s.Click(Column);
    rowsModel_->Sort(s);
    ui->lvFiles->header()->setSortIndicator(Column, s.Reverse ? Qt::DescendingOrder : Qt::AscendingOrder);
}

// findIndex_ is where the next scan begins. A hit at list entry 7 sets it to 8, so "next" goes on
// behind the hit; a miss sets it to 0, so the following search starts at the top.
void TConfirmFilesDialog::Search(bool FromStart)
{
    if (!tree_ || !list_) return;
    if (FromStart) findIndex_ = 0;
    const QString mask = SearchMask(ui->edSearch->text());
    try {
        if (ui->rbFile->isChecked()) {
            const int hit = FindFileEntry(*list_, findIndex_, mask, call_.ShowEmpty);
            if (hit < 0) {
                findIndex_ = 0;
                ErrorDialogAt(QPoint(-1, -1), Tr("No matching files found!"));
                return;
            }
            findIndex_ = hit + 1;
            // The hit is a list index; it is taken to its folder entry and from there to the tree
            // node that shows it.
            ShowHit(tree_->NodeOfEntry(FolderEntryOf(*list_, hit, call_.ShowEmpty)), hit);
        } else {
            const std::vector<int> order = tree_->PreOrder();
            // The result is a place in order, not a node number: with order {0, 3, 1} and p = 1
            // the hit is node 3, and the next scan starts at place 2.
            const int p = FindFolderNode(*tree_, order, findIndex_, mask);
            if (p < 0) {
                findIndex_ = 0;
                ErrorDialogAt(QPoint(-1, -1), Tr("No matching directories found!"));
                return;
            }
            findIndex_ = p + 1;
            ShowHit(order[static_cast<size_t>(p)], -1);
        }
    } catch (const EMaskException& e) {
        // A mask that cannot be used ends the search with its message; the next one begins at the
        // top.
        findIndex_ = 0;
        ErrorDialogAt(QPoint(-1, -1), e.Message());
    }
}

// Entry is -1 for a folder hit. The highlight must be set after ShowRowsOf, which clears it.
void TConfirmFilesDialog::ShowHit(int Node, int Entry)
{
    const QModelIndex index = treeModel_->IndexOfNode(Node);
    ui->tvFiles->setCurrentIndex(index);
    ui->tvFiles->scrollTo(index);
    ShowRowsOf(Node);
    if (Entry < 0) return;
    rowsModel_->SetHighlight(Entry);
    // If the entry is not among the folder's rows this is -1, and only the folder is shown.
    const int row = rowsModel_->RowOfEntry(Entry);
    if (row >= 0) {
        const QModelIndex r = rowsModel_->index(row, 0);
        ui->lvFiles->setCurrentIndex(r);
        ui->lvFiles->scrollTo(r);
    }
}

// With nothing ticked the window stays open, so a "Yes" always stands for at least one entry.
void TConfirmFilesDialog::TryAccept()
{
    if (selectCount_ == 0) {
        ErrorDialogCaptionAt(QPoint(-1, -1), windowTitle(),
                             SafeFormat(Tr("No %s selected!"), FolderMode() ? Tr("directories") : Tr("files")));
        return;
    }
    accept();
}

void TConfirmFilesDialog::ShowFilesMenu(const QPoint& Pos)
{
    if (call_.Context == cmNone || !list_) return;
    const QModelIndex at = ui->lvFiles->indexAt(Pos);
    if (!at.isValid()) return;
    // ViewCurrent works on the current row, so the row under the mouse is made current before the
    // menu opens.
    ui->lvFiles->setCurrentIndex(at);
    const TViewerSettings& v = Viewers();
    QMenu menu(this);
    menu.setObjectName(QStringLiteral("FilesMenu"));
    QAction* view = menu.addAction(Tr("View file"));
    view->setObjectName(QStringLiteral("pmiView"));
    view->setEnabled(ViewEnabled(v.ViewProg));
    QAction* compare = menu.addAction(Tr("Compare file"));
    compare->setObjectName(QStringLiteral("pmiCompare"));
    compare->setEnabled(CompareEnabled(v.CompProg, call_.Context == cmAll));
    QAction* chosen = menu.exec(ui->lvFiles->viewport()->mapToGlobal(Pos));
    // A dismissed menu returns null, which matches neither action.
    if (chosen == view) ViewCurrent(false);
    else if (chosen == compare) ViewCurrent(true);
}

void TConfirmFilesDialog::ViewCurrent(bool Compare)
{
    if (!list_) return;
    const int entry = rowsModel_->EntryAt(ui->lvFiles->currentIndex());
    if (entry < 0) return;
    // Returning no value keeps a cancelled prompt apart from an empty password that was entered.
    const TViewFile f = views_.Make(*list_, entry, [this](const QString& prompt) -> std::optional<QString> {
        QString pwd;
        // The file is decrypted: its password is asked once.
        if (!EnterCryptPassword(windowTitle(), prompt, pwd, 0, false)) return std::nullopt;
        return pwd;
    });
    // A failure without a text ends quietly.
    if (!f.Ok) {
        if (!f.Error.isEmpty()) ErrorDialog(f.Error);
        return;
    }
    const TViewerSettings& v = Viewers();
    const QString problem = Compare ? StartCompare(v.CompProg, v.CompOpt, f.OrigName, f.ViewName)
                                    : StartViewer(v.ViewProg, f.ViewName);
    if (!problem.isEmpty()) ErrorDialog(problem);
}

bool TConfirmFilesDialog::Execute(const TConfirmCall& Call, TFileTransferList& List)
{
    // Comes first, because FolderMode, ApplyTexts and CountSelection read it.
    call_ = Call;
    views_.Clear();
    views_.SetPassword(Call.CryptPwd, Call.KeyMode);
    findIndex_ = 0;
    selectCount_ = 0;
    ApplyTexts();
    if (Call.Anzahl <= 0) {
        InfoDialog(FolderMode() ? Tr("No matching directories found!") : Tr("No matching files found!"));
        return false;
    }
    // A cancelled confirmation must leave the caller's choice untouched.
    std::vector<bool> before(static_cast<size_t>(List.Count()));
    for (int i = 0; i < List.Count(); ++i) before[static_cast<size_t>(i)] = List.GetSelected(i);

    list_ = &List;
    // Must precede SetRows, since SetList clears the rows.
    rowsModel_->SetList(&List, Call.Mode);
    {
        // The inner block ends before exec, so the wait cursor is gone when the user can act.
        TWaitCursor wait;
        ui->pnLeft->setVisible(!FolderMode());
        ui->tvFiles->setVisible(!FolderMode());
        if (FolderMode()) {
            resize(381, height());
            tree_.reset();
            treeModel_->SetTree(nullptr);
            shownNode_ = -1;
            rowsModel_->SetRows(FolderRows(List, Call.ShowEmpty));
        } else {
            resize(741, height());
            tree_ = std::make_unique<TConfirmTree>(List, Call.ShowEmpty);
            treeModel_->SetTree(tree_.get());
            for (int r = 0; r < treeModel_->rowCount(); ++r) ui->tvFiles->expand(treeModel_->index(r, 0));
            // Making the first row current fills the file list through currentChanged. An empty
            // tree sends no such signal, so the rows are then cleared directly.
            if (treeModel_->rowCount() > 0)
                ui->tvFiles->setCurrentIndex(treeModel_->index(0, 0));
            else
                ShowRowsOf(-1);
        }
    }
    // Folder mode does not pass through ShowRowsOf, so its first count is made here.
    CountSelection();
    const bool confirmed = exec() == QDialog::Accepted;
    if (!confirmed)
        for (int i = 0; i < List.Count(); ++i) List.SetSelected(i, before[static_cast<size_t>(i)]);
    // The model lets go before the tree is destroyed. The list belongs to the caller, so no
    // pointer to it is kept after the return.
    treeModel_->SetTree(nullptr);
    rowsModel_->SetList(nullptr, call_.Mode);
    tree_.reset();
    list_ = nullptr;
    shownNode_ = -1;
    // Readable copies of backed-up files (decrypted ones among them) never
    // outlive the window that made them.
    views_.Clear();
    return confirmed;
}

void SetConfirmFilesIni(const QString& IniName)
{
    TViewerSettings& v = Viewers();
    // Stored even when the file does not exist yet, so the settings button has a name to write to.
    v.IniName = IniName;
    if (IniName.isEmpty() || !QFileInfo::exists(IniName)) return;
    try {
        const TMemIniFile ini(IniName);
        v.ViewProg = ini.ReadString(UtilitiesSection, QStringLiteral("Viewer"), QString());
        v.CompProg = ini.ReadString(UtilitiesSection, QStringLiteral("CompareProg"), QString());
        v.CompOpt = ini.ReadString(UtilitiesSection, QStringLiteral("CompareOptions"), QString());
    } catch (const Exception&) {
        // An unreadable settings file leaves the defaults: open with the
        // desktop's opener, compare nothing.
    }
}

// The active window becomes the parent, which keeps the question in front of it. As a dialog on
// the stack it must run on the GUI thread.
bool ConfirmFileList(const TConfirmCall& Call, TFileTransferList& List)
{
    TConfirmFilesDialog dialog(QApplication::activeWindow());
    return dialog.Execute(Call, List);
}

}  // namespace corvasta
