/*
 * Browses the folders below one starting folder through a file system model. Prepare() has to
 * succeed first: it sets root_, the upper limit. Open() and DirUp() then move by way of ShowDir(),
 * which changes current_, the view, the path text and the up button together. Both stored paths
 * end in a delimiter, so they can be compared as plain text.
 */
#include "task/forms/show_files_dialog.h"

#include "ui_show_files_dialog.h"

#include "foundation/forms/control_helpers.h"
#include "foundation/forms/message_dialogs.h"
#include "foundation/forms/window_utils.h"
#include "foundation/path_names.h"
#include "foundation/safe_format.h"
#include "platform/translation.h"

#include <QFileInfo>
#include "foundation/forms/file_system_model.h"

#include <QFileSystemModel>

namespace corvasta {

TShowFilesDialog::TShowFilesDialog(QWidget* parent) : QDialog(parent), ui(std::make_unique<Ui::ShowFilesDialog>())
{
    ui->setupUi(this);
    MarkRuntimeTexts(ui->pnTop, {QStringLiteral("text")});
    MarkRuntimeTexts(ui->lvFiles, {QStringLiteral("toolTip")});
    model_ = new TFileSystemModel(this);
    // NoDotAndDotDot keeps ".." out of the list, which leaves DirUp() with its limit as the way
    // up.
    model_->setFilter(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    ui->lvFiles->setModel(model_);
    connect(ui->btnClose, &QPushButton::clicked, this, &QDialog::accept);
    connect(ui->btnDirUp, &QPushButton::clicked, this, [this] { DirUp(); });
    connect(ui->lvFiles, &QTreeView::activated, this, [this](const QModelIndex& index) {
        if (model_->isDir(index)) Open(model_->fileName(index));
    });
    ui->btnDirUp->setEnabled(false);
}

TShowFilesDialog::~TShowFilesDialog() = default;

bool TShowFilesDialog::Prepare(const QString& title, const QString& dir)
{
    title_ = title;
    setWindowTitle(title.isEmpty() ? Tr("Show files") : title);
    if (!QFileInfo(dir).isDir()) return false;
    root_ = IncludeTrailingPathDelimiter(dir);
    ShowDir(root_);
    return true;
}

void TShowFilesDialog::ShowDir(const QString& dir)
{
    current_ = IncludeTrailingPathDelimiter(dir);
    model_->setRootPath(current_);
    ui->lvFiles->setRootIndex(model_->index(current_));
    ui->pnTop->setText(ExcludeTrailingPathDelimiter(current_));
    ui->lvFiles->setToolTip(Tr("Directory:") + QLatin1Char(' ') + ui->pnTop->text());
    // The folder given is as far up as the browser goes.
    ui->btnDirUp->setEnabled(current_ != root_);
}

void TShowFilesDialog::Open(const QString& name)
{
    const QString dir = current_ + name;
    // Only a folder below the one shown, never a link out of it.
    if (name.contains(QLatin1Char('/')) || name == QLatin1String("..") || !QFileInfo(dir).isDir()) return;
    ShowDir(dir);
}

void TShowFilesDialog::DirUp()
{
    // The delimiter at the end of root_ makes the prefix test exact: with "/data/a/" as root_,
    // "/data/ab/" does not pass.
    if (current_ == root_ || !current_.startsWith(root_)) return;
    // The delimiter goes first so that the last name can be cut off: "/data/a/b/" becomes
    // "/data/a/b", then "/data/a", and ShowDir() puts the delimiter back.
    ShowDir(ExtractFileDir(ExcludeTrailingPathDelimiter(current_)));
}

void TShowFilesDialog::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) {
        ui->retranslateUi(this);
        setWindowTitle(title_.isEmpty() ? Tr("Show files") : title_);
        // current_ is empty until Prepare() has succeeded, and there is no folder to show then.
        // Otherwise ShowDir() makes the tooltip again in the new language and restores the path
        // text.
        if (!current_.isEmpty()) ShowDir(current_);
    }
    QDialog::changeEvent(event);
}

void ShowDirFiles(const QString& title, const QString& dir)
{
    TShowFilesDialog dialog(MainForm());
    if (!dialog.Prepare(title, dir)) {
        ErrorDialog(SafeFormat(Tr("Directory not found:\r\n%s!"), dir));
        return;
    }
    PlaceFormAt(&dialog, QPoint(-1, -1));
    dialog.exec();
}

}  // namespace corvasta
