/*
 * Turns a name filter into a list of chosen files and back again. Prepare() fills in the folder's
 * files and the names taken from the filter; Add() and Remove() then change only the chosen list,
 * whose texts are the sole record of the choice. Result() builds the new filter from them, and
 * SelectFiles() runs this sequence and hands the filter back after OK.
 */
#include "task/forms/select_files_dialog.h"

#include "ui_select_files_dialog.h"

#include "foundation/forms/control_helpers.h"
#include "foundation/forms/window_utils.h"
#include "task/source_list.h"

#include <QDir>

namespace corvasta {

TSelectFilesDialog::TSelectFilesDialog(QWidget* parent) : QDialog(parent), ui(std::make_unique<Ui::SelectFilesDialog>())
{
    ui->setupUi(this);
    // The arrows are signs, not words: their names are in the tooltips.
    MarkRuntimeTexts(ui->btnAdd, {QStringLiteral("text")});
    MarkRuntimeTexts(ui->btnRemove, {QStringLiteral("text")});
    connect(ui->OKBtn, &QPushButton::clicked, this, &QDialog::accept);
    connect(ui->CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    connect(ui->btnAdd, &QPushButton::clicked, this, [this] { Add(); });
    connect(ui->btnRemove, &QPushButton::clicked, this, [this] { Remove(); });
    connect(ui->FileListBox, &QListWidget::itemDoubleClicked, this, [this] { Add(); });
    connect(ui->lbFiles, &QListWidget::itemDoubleClicked, this, [this] { Remove(); });
}

TSelectFilesDialog::~TSelectFilesDialog() = default;

void TSelectFilesDialog::Prepare(const QString& dir, const TTextFilter& filter)
{
    ui->lePath->setText(dir);
    ui->FileListBox->clear();
    // entryList() gives bare names without the folder, and an empty list when dir does not exist.
    ui->FileListBox->addItems(QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::System));
    ui->lbFiles->clear();
    ui->lbFiles->addItems(FilterFileNames(filter));
    ui->cbInvert->setChecked(filter.Mode() == fmExclude);
}

QStringList TSelectFilesDialog::Chosen() const
{
    QStringList names;
    for (int i = 0; i < ui->lbFiles->count(); ++i) names << ui->lbFiles->item(i)->text();
    return names;
}

TTextFilter TSelectFilesDialog::Result(const TTextFilter& filter) const
{
    // Names with mask characters ("a[1].txt") must take that file alone:
    // FilesFilter writes them as an expression of the names themselves.
    TTextFilter made = FilesFilter(Chosen());
    // The copy keeps whatever else the given filter holds. Flag and text are taken together from
    // made, since the flag tells how the text is to be read.
    TTextFilter result = filter;
    result.SetRegular(made.Regular());
    result.SetFilter(made.Filter());
    result.SetMode(ui->cbInvert->isChecked() ? fmExclude : fmInclude);
    return result;
}

void TSelectFilesDialog::Add()
{
    // Read once, so selected names are compared with the list as it stood before this call. Case
    // is ignored: "Read.txt" is not added when "READ.TXT" is already chosen.
    const QStringList chosen = Chosen();
    for (const QListWidgetItem* item : ui->FileListBox->selectedItems()) {
        const bool there = std::any_of(chosen.begin(), chosen.end(),
                                       [&](const QString& c) { return c.compare(item->text(), Qt::CaseInsensitive) == 0; });
        if (!there) ui->lbFiles->addItem(item->text());
    }
}

void TSelectFilesDialog::Remove()
{
    // Deleting an item also takes it out of its list widget; selectedItems() returns a list of its
    // own, which the deletions do not change.
    qDeleteAll(ui->lbFiles->selectedItems());
}

void TSelectFilesDialog::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) ui->retranslateUi(this);
    QDialog::changeEvent(event);
}

bool SelectFiles(QPoint pos, const QString& dir, TTextFilter& filter)
{
    TSelectFilesDialog dialog(MainForm());
    dialog.Prepare(dir, filter);
    PlaceFormAt(&dialog, pos);
    if (dialog.exec() != QDialog::Accepted) return false;
    filter = dialog.Result(filter);
    return true;
}

bool SelectFilesCentered(const QString& dir, TTextFilter& filter)
{
    return SelectFiles(QPoint(-1, -1), dir, filter);
}

}  // namespace corvasta
