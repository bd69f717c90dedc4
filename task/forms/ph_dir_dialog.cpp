/*
 * Lets the user edit a folder path as free text, with two helpers that write into the same field:
 * the folder browser replaces the whole text, the placeholder dialog inserts at the selection.
 * Execute loads the field, runs the dialog and copies the text back only on OK. Placeholders are
 * expanded only to find where the browser opens; the text returned keeps them as typed.
 */
#include "task/forms/ph_dir_dialog.h"

#include "foundation/forms/control_helpers.h"

#include "ui_ph_dir_dialog.h"

#include "foundation/forms/shell_dir_dialog.h"
#include "foundation/path_names.h"
#include "foundation/placeholders.h"
#include "foundation/program_vocabulary.h"
#include "platform/translation.h"
#include "task/forms/placeholder_dialog.h"

#include <QEvent>
#include <QIcon>
#include <QStyle>
#include <QStandardPaths>

namespace corvasta {

QString PlaceholderDirBrowseStart(const QString& Text)
{
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return FindExistingDir(ExpandPathPlaceholders(Text), documents);
}

TPhDirDialog::TPhDirDialog(QWidget* parent) : QDialog(parent), ui(std::make_unique<Ui::PhDirDialog>())
{
    ui->setupUi(this);
    ui->bbDirMode->setIcon(
        QIcon::fromTheme(QStringLiteral("folder-open"), style()->standardIcon(QStyle::SP_DirOpenIcon)));
    ui->bbPlaceholder->setIcon(
        QIcon::fromTheme(QStringLiteral("insert-text"), style()->standardIcon(QStyle::SP_FileDialogListView)));
    ui->laHint->hide();
    connect(ui->OKBtn, &QPushButton::clicked, this, &QDialog::accept);
    connect(ui->CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    connect(ui->bbDirMode, &QToolButton::clicked, this, [this] { BrowseClick(); });
    connect(ui->bbPlaceholder, &QToolButton::clicked, this, [this] { PlaceholderClick(); });
}

TPhDirDialog::~TPhDirDialog() = default;

void TPhDirDialog::BrowseClick()
{
    // A local copy: when the browser is cancelled, the field keeps its text with its placeholders.
    QString dir = PlaceholderDirBrowseStart(ui->edFolder->text());
    if (!BrowseDirectory(Tr("Select directory to be backed up"), false, false, dir, dir)) return;
    // "/home/" becomes "/home", while the size test leaves the root "/" whole.
    if (dir.size() > 1 && dir.endsWith(QLatin1Char('/'))) dir.chop(1);
    ui->edFolder->setText(dir);
}

void TPhDirDialog::PlaceholderClick()
{
    // The button's lower left corner in screen coordinates, so that the dialog is asked to open
    // right below it.
    const QPoint below = ui->bbPlaceholder->mapToGlobal(QPoint(0, ui->bbPlaceholder->height()));
    InsertAtSelection(ui->edFolder, [below] { return SelectPlaceHolder(below, ptPath); });
}

// Without hints the buttons keep their names for the screen reader: the
// .ui gives them names of their own.
void TPhDirDialog::ApplyToolTipSetting()
{
    // This only ever clears hints, it does not bring them back; with hints on, the texts of the
    // .ui file stay.
    if (ProgramSettings.ViewSettings.ShowToolTips) return;
    for (QWidget* w : std::initializer_list<QWidget*>{ui->bbDirMode, ui->bbPlaceholder}) w->setToolTip(QString());
}

bool TPhDirDialog::Execute(QPoint Pos, const QString& Hint, QString& Dir)
{
    ui->edFolder->setText(Dir);
    ui->laHint->setText(Hint);
    ui->laHint->setVisible(!Hint.isEmpty());
    ApplyToolTipSetting();
    // Sizes the window as well, so the hint must be set and shown or hidden before.
    PlacePlaceholderWindow(this, Pos);
    ui->edFolder->setFocus();
    if (exec() != QDialog::Accepted) return false;
    Dir = ui->edFolder->text();
    return true;
}

void TPhDirDialog::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) {
        // Saved because retranslateUi can overwrite the caller's hint.
        const QString hint = ui->laHint->text();
        ui->retranslateUi(this);
        ui->laHint->setText(hint);
        // retranslateUi sets the tool tips again, so they have to be cleared once more.
        ApplyToolTipSetting();
    }
    QDialog::changeEvent(event);
}

bool EditPlaceholderDir(QPoint Pos, const QString& Hint, QString& Dir)
{
    TPhDirDialog dialog;
    return dialog.Execute(Pos, Hint, Dir);
}

}  // namespace corvasta
