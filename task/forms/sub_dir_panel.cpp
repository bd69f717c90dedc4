/*
 * Shows one source's folders as a tree that is read from disk level by level, and lets the user
 * tag folders by hand or by pattern. The source is borrowed and changed in place; tree items carry
 * just paths and a cached tag image. A change to the selection goes into the source first, then
 * the icons are redrawn or the tree is rebuilt, and the signal to the owner comes last, when panel
 * and source agree again. ShowSource sets the pointers the handlers work on, and they do nothing
 * while those are null. While code fills the widgets, filling_ keeps their signals from being
 * taken for user input.
 */
#include "task/forms/sub_dir_panel.h"

#include "ui_sub_dir_panel.h"

#include "foundation/forms/input_string_dialog.h"
#include "foundation/forms/select_from_list_dialog.h"
#include "foundation/path_names.h"
#include "platform/translation.h"
#include "task/dir_filters.h"
#include "task/dir_tags.h"
#include "task/forms/show_files_dialog.h"

#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>

namespace corvasta {

namespace {

// PathRole holds the folder's path, LinkRole the name handed to TreeSubDirs when its children are
// read, ImageRole the image last drawn. The blank child that makes a node expandable has none of
// them, and an empty PathRole is how the tree walks recognise it.
constexpr int PathRole = Qt::UserRole;
constexpr int LinkRole = Qt::UserRole + 1;
constexpr int ImageRole = Qt::UserRole + 2;

// The five tag states: an empty box, a folder left out (red), one taken
// (green), and half-filled boxes for a folder with tags further down.
QIcon TagIcon(int image)
{
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setPen(QColor(80, 80, 80));
    p.setBrush(Qt::white);
    p.drawRect(1, 1, 13, 13);
    // Image 0 leaves the box empty. The colour rests on the order of the image constants: those up
    // to dtExcludedBelow are red, those above it green. IsTaggedImage then picks the full square
    // or the strip along the bottom.
    if (image > 0) {
        const QColor fill = image <= dtExcludedBelow ? QColor(200, 40, 40) : QColor(40, 160, 40);
        p.setPen(Qt::NoPen);
        p.setBrush(fill);
        if (IsTaggedImage(image)) p.drawRect(3, 3, 10, 10);
        else p.drawRect(3, 9, 10, 4);
    }
    return QIcon(pm);
}

}  // namespace

TSubDirPanelDialogs DefaultSubDirPanelDialogs(QWidget* panel)
{
    TSubDirPanelDialogs d;
    // The button is looked up when a dialog opens, not when the functions are made, so the
    // position follows a moved window. The panel is held by pointer and must outlive these
    // functions.
    auto at = [panel](const char* name) {
        QWidget* w = panel->findChild<QWidget*>(QLatin1String(name));
        return w ? w->mapToGlobal(QPoint(0, 0)) : QPoint(-1, -1);
    };
    d.EditFilters = [at](QStringList& filters, QString& selected) {
        return SelectFromList(at("RemDirFilterBtn"), Tr("Patterns for directory selection"), Tr("Text pattern:"),
                              QString(), soEdit | soOrder | soNoConfirm, 1, TTextChange::tcNone, QString(), filters,
                              selected);
    };
    d.EditFilter = [at](QString& text) { return EditString(at("EditDirFilterBtn"), QString(), Tr("Directory filters"), text); };
    d.ShowFiles = [](const QString& dir) { ShowDirFiles(QString(), dir); };
    return d;
}

TSubDirPanel::TSubDirPanel(QWidget* parent) : QWidget(parent), ui(std::make_unique<Ui::SubDirPanel>())
{
    ui->setupUi(this);
    dialogs_ = DefaultSubDirPanelDialogs(this);
    // Both are watched because Qt sends mouse presses to the viewport, but key presses to the tree
    // itself.
    ui->DirTreeView->viewport()->installEventFilter(this);
    ui->DirTreeView->installEventFilter(this);
    connect(ui->DirTreeView, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem* node) {
        if (!filling_) AddChildren(node);
    });
    // A choice acts however it is turned on, a screen reader's toggle too.
    for (QRadioButton* b : {ui->rbIncludeDirs, ui->rbExcludeDirs})
        connect(b, &QRadioButton::toggled, this, [this](bool on) {
            // Switching the pair fires toggled twice, once for the button going off; acting on the
            // one going on handles the switch once.
            if (on) SenseClicked();
        });
    connect(ui->btnUpdate, &QPushButton::clicked, this, &TSubDirPanel::CountClicked);
    connect(ui->ApplyDirFilterBtn, &QPushButton::clicked, this, [this] { ApplyFilters(); });
    connect(ui->RemDirFilterBtn, &QPushButton::clicked, this, [this] { RemoveFilters(); });
    connect(ui->EditDirFilterBtn, &QPushButton::clicked, this, [this] { EditFilters(); });
    connect(ui->DirFilterList, &QListWidget::itemDoubleClicked, this, [this] { EditOneFilter(); });
    connect(ui->itmShowfiles, &QAction::triggered, this, [this] {
        if (QTreeWidgetItem* n = ui->DirTreeView->currentItem()) dialogs_.ShowFiles(n->data(0, PathRole).toString());
    });
    connect(ui->itmPreview2, &QAction::triggered, this, [this] { emit PreviewRequested(false); });
    connect(ui->itmExcludePreview2, &QAction::triggered, this, [this] { emit PreviewRequested(true); });
    connect(ui->DirTreeView, &QTreeWidget::customContextMenuRequested, this, [this](QPoint pos) {
        QMenu menu(this);
        menu.addAction(ui->itmShowfiles);
        ui->itmShowfiles->setEnabled(ui->DirTreeView->currentItem() != nullptr);
        menu.addSeparator();
        menu.addAction(ui->itmPreview2);
        menu.addAction(ui->itmExcludePreview2);
        menu.exec(ui->DirTreeView->viewport()->mapToGlobal(pos));
    });
    ShowSource(nullptr, nullptr, false);
}

// Defined here because unique_ptr needs the complete Ui::SubDirPanel to delete it, and the header
// only declares that class.
TSubDirPanel::~TSubDirPanel() = default;

void TSubDirPanel::SetDialogs(TSubDirPanelDialogs dialogs)
{
    dialogs_ = std::move(dialogs);
}

// The pointers are stored first, since the filter list and the tree are both filled from them.
// Whoever passes them must keep both alive until another source, or null, is shown.
void TSubDirPanel::ShowSource(TExtensionList* source, QStringList* filters, bool allowJunctions, bool tree)
{
    source_ = source;
    filters_ = filters;
    allowJunctions_ = allowJunctions;
    filling_ = true;
    const bool folder = source_ && source_->SubDirMode == sdmNormal;
    ui->rbIncludeDirs->setVisible(folder);
    ui->rbExcludeDirs->setVisible(folder);
    ui->rbIncludeDirs->setChecked(source_ && source_->IncludeDirs);
    // Both buttons are set because in an exclusive pair setChecked(false) on the checked button
    // has no effect; checking its partner is what switches it off.
    ui->rbExcludeDirs->setChecked(!source_ || !source_->IncludeDirs);
    ui->gbDirFilter->setEnabled(folder);
    // The flag is a plain bool, not a counter: ShowFilters and BuildTree set and clear it
    // themselves, so calling either inside a filling stretch would end that stretch early.
    filling_ = false;
    ShowFilters();
    if (tree) {
        BuildTree();
    } else {
        filling_ = true;
        ui->DirTreeView->clear();
        filling_ = false;
    }
}

void TSubDirPanel::SetTotal(const QString& text, bool countEnabled)
{
    ui->lblDirTotal->setText(text);
    ui->btnUpdate->setEnabled(countEnabled);
}

bool TSubDirPanel::HasTree() const
{
    return ui->DirTreeView->topLevelItemCount() > 0;
}

void TSubDirPanel::BuildTree()
{
    filling_ = true;
    ui->DirTreeView->clear();
    if (source_ && !source_->SPath.isEmpty()) {
        const QString root = IncludeTrailingPathDelimiter(source_->SPath);
        auto* node = new QTreeWidgetItem(ui->DirTreeView, QStringList{source_->SPath});
        // The root's path ends in the delimiter because FindNode compares whole paths and prefixes
        // in that form.
        node->setData(0, PathRole, root);
        node->setData(0, LinkRole, root);
        // A source of single files is its folder alone: nothing to tag.
        if (source_->SubDirMode == sdmNormal) AddChildren(node);
        // With filling_ set, this does not make the itemExpanded handler read the children a
        // second time.
        node->setExpanded(true);
    }
    // Needed for a source of single files, whose root never goes through AddChildren and would
    // otherwise have no icon.
    UpdateImages();
    filling_ = false;
}

// Replaces the node's children, the blank one included, so item pointers below this node are
// invalid afterwards and deeper folders are collapsed again.
void TSubDirPanel::AddChildren(QTreeWidgetItem* node)
{
    // The children are read again each time a node opens: folders come and
    // go while the editor is open.
    qDeleteAll(node->takeChildren());
    const QString path = node->data(0, PathRole).toString();
    const QString link = node->data(0, LinkRole).toString();
    for (const TTreeDir& d : TreeSubDirs(path, link, allowJunctions_, link)) {
        auto* child = new QTreeWidgetItem(node, QStringList{d.Name});
        child->setData(0, PathRole, d.Path);
        child->setData(0, LinkRole, d.LinkName);
        // Something to open; what is there is read when it is opened.
        new QTreeWidgetItem(child);
    }
    UpdateImages();
}

// Walks all loaded nodes rather than the changed one, because a tag also shows on the folders
// above it.
void TSubDirPanel::UpdateImages()
{
    if (!source_) return;
    std::function<void(QTreeWidgetItem*)> walk = [&](QTreeWidgetItem* n) {
        const QString path = n->data(0, PathRole).toString();
        if (path.isEmpty()) return;
        const int image = DirTagImage(*source_, path);
        n->setData(0, ImageRole, image);
        n->setIcon(0, TagIcon(image));
        for (int i = 0; i < n->childCount(); ++i) walk(n->child(i));
    };
    for (int i = 0; i < ui->DirTreeView->topLevelItemCount(); ++i) walk(ui->DirTreeView->topLevelItem(i));
}

// Finds loaded nodes only; a folder below a node that was never opened gives null. The trailing
// delimiter keeps the prefix test honest: looking for /data/ab/ passes /data/ but does not descend
// into /data/a/.
QTreeWidgetItem* TSubDirPanel::FindNode(const QString& dir) const
{
    const QString path = IncludeTrailingPathDelimiter(dir);
    std::function<QTreeWidgetItem*(QTreeWidgetItem*)> find = [&](QTreeWidgetItem* n) -> QTreeWidgetItem* {
        const QString p = n->data(0, PathRole).toString();
        if (p == path) return n;
        if (p.isEmpty() || !path.startsWith(p)) return nullptr;
        for (int i = 0; i < n->childCount(); ++i)
            if (QTreeWidgetItem* f = find(n->child(i))) return f;
        return nullptr;
    };
    for (int i = 0; i < ui->DirTreeView->topLevelItemCount(); ++i)
        if (QTreeWidgetItem* f = find(ui->DirTreeView->topLevelItem(i))) return f;
    return nullptr;
}

// Goes from the top down, because opening a node is what loads the children the next FindNode
// needs. For root /data/ and dir /data/a/b, the loop opens /data/ and /data/a/, and the last line
// opens /data/a/b/. A folder outside the source changes nothing.
void TSubDirPanel::ExpandTo(const QString& dir)
{
    if (!source_) return;
    const QString root = IncludeTrailingPathDelimiter(source_->SPath);
    const QString path = IncludeTrailingPathDelimiter(dir);
    if (!path.startsWith(root)) return;
    QString at = root;
    for (const QString& part : path.mid(root.size()).split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (QTreeWidgetItem* n = FindNode(at)) n->setExpanded(true);
        at += part + QLatin1Char('/');
    }
    if (QTreeWidgetItem* n = FindNode(at)) n->setExpanded(true);
}

int TSubDirPanel::NodeImage(const QString& dir) const
{
    const QTreeWidgetItem* n = FindNode(dir);
    return n ? n->data(0, ImageRole).toInt() : -1;
}

void TSubDirPanel::ToggleTag(const QString& dir)
{
    if (!source_) return;
    // When the toggle reports false, nothing is redrawn and no recount is asked for.
    if (!ToggleDirTag(*source_, dir, DiskSubDirs(allowJunctions_))) return;
    // Filters no longer stand behind the tags once they are edited by hand.
    ShowFilters();
    UpdateImages();
    if (QTreeWidgetItem* n = FindNode(dir)) ui->DirTreeView->setCurrentItem(n);
    Changed(ccTagged);
}

bool TSubDirPanel::eventFilter(QObject* watched, QEvent* event)
{
    QTreeWidget* tree = ui->DirTreeView;
    if (watched == tree->viewport() && event->type() == QEvent::MouseButtonPress) {
        auto* me = static_cast<QMouseEvent*>(event);
        const QPoint pos = me->position().toPoint();
        QTreeWidgetItem* n = tree->itemAt(pos);
        if (n && me->button() == Qt::LeftButton) {
            // Only a click on the tag itself tags: a click on the name just
            // selects the folder.
            const QRect r = tree->visualItemRect(n);
            // Without an icon size set on the tree the width is -1, which puts this edge at left +
            // 7; the minimum of 24 below still covers the 16-pixel icon.
            const int iconRight = r.left() + tree->iconSize().width() + 8;
            if (pos.x() >= r.left() && pos.x() < std::max(iconRight, r.left() + 24)) {
                tree->setCurrentItem(n);
                ToggleTag(n->data(0, PathRole).toString());
                // The press is swallowed, so the tree does not select the folder itself; that is
                // why setCurrentItem is called above.
                return true;
            }
        }
    }
    if (watched == tree && event->type() == QEvent::KeyPress) {
        auto* ke = static_cast<QKeyEvent*>(event);
        if (ke->key() == Qt::Key_Space && ke->modifiers() == Qt::NoModifier && tree->currentItem()) {
            ToggleTag(tree->currentItem()->data(0, PathRole).toString());
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TSubDirPanel::SenseClicked()
{
    if (filling_ || !source_) return;
    const bool include = ui->rbIncludeDirs->isChecked();
    // Choosing the sense already in force stops here, without a signal.
    if (source_->SubDirMode != sdmNormal || source_->IncludeDirs == include) return;
    source_->IncludeDirs = include;
    // The same tags now mean the opposite, so new icons are enough and the opened folders stay
    // open.
    UpdateImages();
    Changed(ccShown);
}

void TSubDirPanel::ShowFilters()
{
    filling_ = true;
    ui->DirFilterList->clear();
    if (filters_) ui->DirFilterList->addItems(*filters_);
    if (source_) {
        // The filters in force on the source are the ones selected.
        for (const QString& m : source_->DirMask) {
            // The list is refilled, so a selection made by hand is lost. A filter in force that is
            // not among the predefined ones stays in DirMask but has no entry to select.
            const auto found = ui->DirFilterList->findItems(m, Qt::MatchExactly);
            if (!found.isEmpty()) found.front()->setSelected(true);
        }
    }
    filling_ = false;
}

void TSubDirPanel::ApplyFilters()
{
    if (!source_ || source_->SubDirMode != sdmNormal) return;
    QStringList chosen;
    for (const QListWidgetItem* i : ui->DirFilterList->selectedItems()) chosen << i->text();
    // With nothing selected, the whole predefined list is applied.
    if (chosen.isEmpty() && filters_) chosen = *filters_;
    // The walks read the whole folder tree: the editor waits behind the
    // status window meanwhile.
    emit ApplyingFilters(true);
    // What the filters in force added goes first, so hand tags of other
    // folders stay.
    ApplyDirFilters(*source_, false);
    // DirMask changes between the two calls: the first must still see the old filters to take
    // their tags away, the second tags by the new ones.
    source_->DirMask = chosen;
    ApplyDirFilters(*source_, true);
    ShowFilters();
    BuildTree();
    emit ApplyingFilters(false);
    Changed(ccFiltersApplied);
}

// Takes the selected filters out of force, or all of them when none is selected; the predefined
// list stays as it is. With a* and b* in force and only b* selected, DirMask ends as a*.
void TSubDirPanel::RemoveFilters()
{
    if (!source_ || source_->SubDirMode != sdmNormal) return;
    QStringList chosen;
    for (const QListWidgetItem* i : ui->DirFilterList->selectedItems()) chosen << i->text();
    emit ApplyingFilters(true);
    ApplyDirFilters(*source_, false);
    if (chosen.isEmpty()) source_->DirMask.clear();
    else
        for (const QString& c : chosen) source_->DirMask.removeAll(c);
    // The first call took away the tags of the remaining filters too, so they are applied again.
    ApplyDirFilters(*source_, true);
    ShowFilters();
    BuildTree();
    emit ApplyingFilters(false);
    Changed(ccFiltersApplied);
}

void TSubDirPanel::EditFilters()
{
    if (!filters_) return;
    // The dialog edits a copy, so cancelling leaves the task's list untouched. The source's
    // DirMask is not changed here, hence no SelectionChanged.
    QStringList list = *filters_;
    const QListWidgetItem* current = ui->DirFilterList->currentItem();
    QString selected = current ? current->text() : QString();
    if (!dialogs_.EditFilters(list, selected)) return;
    list.removeAll(QString());
    *filters_ = list;
    ShowFilters();
    const auto found = ui->DirFilterList->findItems(selected, Qt::MatchExactly);
    if (!found.isEmpty()) ui->DirFilterList->setCurrentItem(found.front());
    emit FiltersChanged();
}

void TSubDirPanel::EditOneFilter()
{
    QListWidgetItem* item = ui->DirFilterList->currentItem();
    if (!item || !filters_) return;
    // ShowFilters adds the entries in list order, so the row is also the index into the predefined
    // list.
    const int row = ui->DirFilterList->row(item);
    QString text = item->text();
    if (!dialogs_.EditFilter(text) || text.isEmpty() || row >= filters_->size()) return;
    const QString old = (*filters_)[row];
    (*filters_)[row] = text;
    // A filter in force on the source is applied again as it reads now:
    // the folders it tags are not stored, so a stale one would lose them.
    const bool inForce = source_ && source_->DirMask.contains(old);
    if (inForce) {
        ApplyDirFilters(*source_, false);
        // Replaced in place, which keeps the order of the filters; inForce guarantees that indexOf
        // finds the old text.
        source_->DirMask[source_->DirMask.indexOf(old)] = text;
        ApplyDirFilters(*source_, true);
    }
    ShowFilters();
    // Refilling the list dropped the current entry, so the row is set again afterwards.
    ui->DirFilterList->setCurrentRow(row);
    emit FiltersChanged();
    if (inForce) {
        BuildTree();
        Changed(ccFiltersApplied);
    }
}

void TSubDirPanel::Changed(TCountCause cause)
{
    emit SelectionChanged(cause);
}

void TSubDirPanel::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) ui->retranslateUi(this);
    QWidget::changeEvent(event);
}

}  // namespace corvasta
