#include "task/forms/source_tree_panel.h"

#include "ui_source_tree_panel.h"

#include "foundation/path_names.h"
#include "foundation/safe_format.h"
#include "platform/translation.h"
#include "task/forms/source_list_box.h"
#include "task/forms/sources_page.h"

#include <QDir>
#include <QDropEvent>
#include "foundation/forms/file_system_model.h"

#include <QFileInfo>
#include <QFileSystemModel>
#include <QMenu>

namespace corvasta {

TSourceTreePanel::TSourceTreePanel(QWidget* parent) : QWidget(parent), ui(std::make_unique<Ui::SourceTreePanel>())
{
    ui->setupUi(this);
    NewModel();
    ui->ShellTreeView->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(ui->AddBtn, &QPushButton::clicked, this, [this] { AddClicked(); });
    // Typing leaves the tree as it is: the field holds what is typed, which
    // "Add to task" adds while the tree has no more than one folder chosen.
    connect(ui->edFolder, &QLineEdit::textEdited, this, [this] { AddableChanged(); });
    ui->AddBtn->setEnabled(false);
    ui->itmAdd->setEnabled(false);
    // Opened where the user's own folders are, not on the system's root.
    OpenAt(QDir::homePath());
    connect(ui->itmAdd, &QAction::triggered, this, [this] { AddClicked(); });
    connect(ui->itUpdateTree, &QAction::triggered, this, [this] { UpdateTree(); });
    // The popup's key works while the menu is closed.
    addAction(ui->itUpdateTree);
    // The tree takes a source dragged from the list, to remove it; every
    // other drop is refused here, before the folder model could copy or move
    // files on disk for it.
    ui->ShellTreeView->viewport()->setAcceptDrops(true);
    ui->ShellTreeView->viewport()->installEventFilter(this);
    connect(ui->ShellTreeView, &QTreeView::customContextMenuRequested, this, [this](QPoint pos) {
        QMenu menu(this);
        menu.setObjectName(QStringLiteral("pmDir"));
        menu.addAction(ui->itmAdd);
        menu.addAction(ui->itUpdateTree);
        menu.exec(ui->ShellTreeView->viewport()->mapToGlobal(pos));
    });
}

TSourceTreePanel::~TSourceTreePanel() = default;

void TSourceTreePanel::NewModel()
{
    QFileSystemModel* old = model_;
    QItemSelectionModel* oldSelection = ui->ShellTreeView->selectionModel();
    model_ = new TFileSystemModel(this);
    // Hidden folders are sources like any other.
    model_->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot | QDir::Hidden);
    model_->setRootPath(QStringLiteral("/"));
    ui->ShellTreeView->setModel(model_);
    for (int column = 1; column < model_->columnCount(); ++column) ui->ShellTreeView->hideColumn(column);
    connect(ui->ShellTreeView->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { SelectionChanged(); });
    if (oldSelection) oldSelection->deleteLater();
    if (old) old->deleteLater();
}

QString TSourceTreePanel::Title() const
{
    return Tr("Directories");
}

bool TSourceTreePanel::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != ui->ShellTreeView->viewport()) return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        auto* drag = static_cast<QDragMoveEvent*>(event);
        if (TSourceListBox::DraggedRow(drag->mimeData()) >= 0) {
            drag->setDropAction(Qt::MoveAction);
            drag->accept();
        } else {
            drag->ignore();
        }
        return true;
    }
    case QEvent::DragLeave:
        return true;
    case QEvent::Drop: {
        auto* drop = static_cast<QDropEvent*>(event);
        const int row = TSourceListBox::DraggedRow(drop->mimeData());
        if (row < 0) {
            drop->ignore();
            return true;
        }
        drop->setDropAction(Qt::MoveAction);
        drop->accept();
        emit RemoveDropped(row);
        return true;
    }
    default:
        return QWidget::eventFilter(watched, event);
    }
}

void TSourceTreePanel::Attach(TSourcesPage* page)
{
    connect(this, &TSourceTreePanel::RemoveDropped, page, [page](int row) {
        page->SelectIndex(row);
        if (page->SelectedIndex() == row) page->RemoveSelected();
    });
    connect(this, &TSourceTreePanel::AddFolders, page, &TSourcesPage::AddSourceDirs);
    connect(page, &TSourcesPage::SourceSelected, this, &TSourceTreePanel::SyncTo);
}

QStringList TSourceTreePanel::SelectedFolders() const
{
    QStringList folders;
    for (const QModelIndex& index : ui->ShellTreeView->selectionModel()->selectedRows())
        folders << model_->filePath(index);
    return folders;
}

void TSourceTreePanel::SyncTo(const QString& path)
{
    if (path.isEmpty()) return;
    const QModelIndex wanted = model_->index(path);
    if (QFileInfo(path).isDir() && wanted.isValid()) {
        ui->ShellTreeView->setCurrentIndex(wanted);
        ui->ShellTreeView->scrollTo(wanted);
    } else {
        ui->ShellTreeView->setCurrentIndex(model_->index(QDir::homePath()));
    }
}

void TSourceTreePanel::OpenAt(const QString& folder)
{
    const QString path = !folder.isEmpty() && QFileInfo(folder).isDir() ? folder : QDir::homePath();
    const QModelIndex index = model_->index(path);
    if (!index.isValid()) return;
    for (QModelIndex up = index.parent(); up.isValid(); up = up.parent()) ui->ShellTreeView->expand(up);
    ui->ShellTreeView->selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
    ui->ShellTreeView->scrollTo(index, QAbstractItemView::PositionAtTop);
}

QString TSourceTreePanel::FolderText() const
{
    return ui->edFolder->text().trimmed();
}

void TSourceTreePanel::ShowFolder(const QString& folder)
{
    OpenAt(folder);
    ui->edFolder->setText(folder);
    ui->AddBtn->setEnabled(!folder.trimmed().isEmpty());
    ui->itmAdd->setEnabled(ui->AddBtn->isEnabled());
}

void TSourceTreePanel::AddClicked()
{
    const QStringList folders = SelectedFolders();
    if (folders.size() == 1) {
        emit AddFolders({ui->edFolder->text()});
    } else if (!folders.isEmpty()) {
        emit AddFolders(folders);
        ui->ShellTreeView->clearSelection();
    } else if (!ui->edFolder->text().trimmed().isEmpty()) {
        emit AddFolders({ui->edFolder->text().trimmed()});
    }
    ui->ShellTreeView->setFocus();
}

void TSourceTreePanel::UpdateTree()
{
    // The folder model keeps what it once read of a folder: a volume
    // unmounted below it, or a folder removed where nothing watched, stays
    // in it. The tree is read afresh, opened at the current folder or, when
    // that went, at the nearest folder above it that is still there.
    const QModelIndex current = ui->ShellTreeView->currentIndex();
    QString path = current.isValid() ? model_->filePath(current) : QString();
    while (!path.isEmpty() && path != QLatin1String("/") && !QFileInfo(path).isDir())
        path = QFileInfo(path).path();
    NewModel();
    OpenAt(path);
    const QModelIndex fresh = model_->index(path.isEmpty() ? QDir::homePath() : path);
    if (fresh.isValid()) ui->ShellTreeView->setCurrentIndex(fresh);
    SelectionChanged();
}

void TSourceTreePanel::SelectionChanged()
{
    const QStringList folders = SelectedFolders();
    if (folders.size() > 1) {
        ui->edFolder->setText(SafeFormat(Tr("%u directories selected!"), static_cast<int>(folders.size())));
    } else if (folders.size() == 1) {
        ui->edFolder->setText(folders.front());
    }
    AddableChanged();
}

void TSourceTreePanel::AddableChanged()
{
    // The line says how many are chosen; it is no folder to add then.
    ui->AddBtn->setEnabled(!SelectedFolders().isEmpty() || !ui->edFolder->text().trimmed().isEmpty());
    ui->itmAdd->setEnabled(ui->AddBtn->isEnabled());
}

void TSourceTreePanel::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) ui->retranslateUi(this);
    QWidget::changeEvent(event);
}

}  // namespace corvasta
