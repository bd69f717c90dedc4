/*
 * Edits the folder prefixes, file suffixes and include or ignore choices of two security copy
 * records in a modal window. Execute fills the controls from the caller's records, runs the window
 * and writes the controls back only after OK, so the widgets are the sole working copy meanwhile.
 * Import overwrites the four name fields from a backup task file, and those values too reach the
 * caller only through OK. The hint text follows the action kept by Execute and is set again on a
 * language change.
 */
#include "tools/forms/sec_copies_dialog.h"

#include "ui_sec_copies_dialog.h"

#include "foundation/forms/control_helpers.h"
#include "foundation/safe_format.h"
#include "platform/translation.h"
#include "tools/restore_rules.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>

namespace corvasta {

TRestBakDialog::TRestBakDialog(QWidget* parent) : QDialog(parent), ui(std::make_unique<Ui::RestBakDialog>())
{
    ui->setupUi(this);
    // Pairs each placeholder button with the field it writes to; a further button needs only a row
    // here to be connected.
    const std::pair<QToolButton*, QLineEdit*> placeholders[] = {
        {ui->btnFileDate, ui->edtBakSuffix},     {ui->btnBuDate, ui->edtBakSuffix},
        {ui->btnBuTime, ui->edtBakSuffix},       {ui->btnBuHist, ui->edtBakSuffix},
        {ui->btnSyncFileDate, ui->edtSyncSuffix}, {ui->btnSyncDate, ui->edtSyncSuffix},
        {ui->btnSyncTime, ui->edtSyncSuffix}};
    for (const auto& p : placeholders) {
        QToolButton* button = p.first;
        QLineEdit* edit = p.second;
        // A placeholder is the same in every language.
        MarkRuntimeTexts(button, {QStringLiteral("text")});
        // Pointers are captured by value because the loop's locals are gone by the time of a
        // click. The inserted text is the button's caption, so changing a caption changes what
        // lands in the suffix.
        connect(button, &QToolButton::clicked, this, [button, edit] { AppendToEdit(edit, button->text()); });
    }
    connect(ui->btnImport, &QPushButton::clicked, this, [this] { Import(); });
    connect(ui->OK, &QPushButton::clicked, this, &QDialog::accept);
    connect(ui->Cancel, &QPushButton::clicked, this, &QDialog::reject);
    ShowHint();
}

// Defined here, where the generated form class is complete; the unique_ptr cannot delete it from
// the header's forward declaration.
TRestBakDialog::~TRestBakDialog() = default;

void TRestBakDialog::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) {
        ui->retranslateUi(this);
        // The hint depends on action_, which the form's own texts know nothing of, so it is set
        // after them.
        ShowHint();
    }
    QDialog::changeEvent(event);
}

void TRestBakDialog::ShowHint()
{
    ui->laHint->setText(action_ == taRestore  ? Tr("Specify the same settings used for the backup to be restored.")
                        : action_ == taVerify ? Tr("Specify the same settings used for the backup to be verified.")
                                              : Tr("Specify the same settings used for the backup to be cleaned up."));
}

// Starts in the folder of the known backup task with that file selected, otherwise in TaskFolder.
// Cancelling leaves the fields untouched.
void TRestBakDialog::Import()
{
    QFileDialog dialog(this, Tr("Import settings from backup task"),
                       buJobName_.isEmpty() ? TaskFolder : QFileInfo(buJobName_).path());
    dialog.setObjectName(QStringLiteral("ImportTask"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setDefaultSuffix(QStringLiteral("buj"));
    dialog.setNameFilters({SafeFormat(Tr("Backup tasks") + QStringLiteral(" (*.%s)"), QStringLiteral("buj")),
                           Tr("all") + QStringLiteral(" (*)")});
    if (!buJobName_.isEmpty()) dialog.selectFile(buJobName_);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
    TSecSettings bak;
    TSecSettings sync;
    ReadTaskSecSettings(dialog.selectedFiles().constFirst(), bak, sync);
    // Only the names are taken over; the include and ignore buttons keep their state.
    ui->edtBakPrefix->setText(bak.DirPrefix);
    ui->edtBakSuffix->setText(bak.FileSuffix);
    ui->edtSyncPrefix->setText(sync.DirPrefix);
    ui->edtSyncSuffix->setText(sync.FileSuffix);
}

bool TRestBakDialog::Execute(TAction Action, const QString& Title, TSecSettings& BakSec, TSecSettings& SyncSec,
                             const QString& BuJobName)
{
    // Must precede ShowHint, which reads action_.
    action_ = Action;
    buJobName_ = BuJobName;
    setWindowTitle(Title);
    ShowHint();
    for (QWidget* g : {static_cast<QWidget*>(ui->rgBakDir), static_cast<QWidget*>(ui->rgBakFile),
                       static_cast<QWidget*>(ui->rgSyncDir), static_cast<QWidget*>(ui->rgSyncFile)})
        g->setVisible(Action != taVerify);
    // Checks one button of each pair and leaves it to their exclusivity to clear the other. A
    // selection of just ssFiles checks dirOut and fileIn.
    const auto show = [](const TSecSettings& s, QRadioButton* dirIn, QRadioButton* dirOut, QRadioButton* fileIn,
                         QRadioButton* fileOut) {
        (s.Selection.Contains(ssDirs) ? dirIn : dirOut)->setChecked(true);
        (s.Selection.Contains(ssFiles) ? fileIn : fileOut)->setChecked(true);
    };
    // Also done for verify: the hidden buttons carry the selections through to the read-back after
    // OK.
    show(BakSec, ui->rbBakDirInclude, ui->rbBakDirIgnore, ui->rbBakFileInclude, ui->rbBakFileIgnore);
    show(SyncSec, ui->rbSyncDirInclude, ui->rbSyncDirIgnore, ui->rbSyncFileInclude, ui->rbSyncFileIgnore);
    ui->edtBakPrefix->setText(BakSec.DirPrefix);
    ui->edtBakSuffix->setText(BakSec.FileSuffix);
    ui->edtSyncPrefix->setText(SyncSec.DirPrefix);
    ui->edtSyncSuffix->setText(SyncSec.FileSuffix);
    if (exec() != QDialog::Accepted) return false;
    const auto take = [](TSecSettings& s, const QRadioButton* dirIn, const QRadioButton* fileIn) {
        // Emptied first so that a choice switched to ignore drops out.
        s.Selection = {};
        if (dirIn->isChecked()) s.Selection.Include(ssDirs);
        if (fileIn->isChecked()) s.Selection.Include(ssFiles);
    };
    take(BakSec, ui->rbBakDirInclude, ui->rbBakFileInclude);
    take(SyncSec, ui->rbSyncDirInclude, ui->rbSyncFileInclude);
    BakSec.DirPrefix = ui->edtBakPrefix->text();
    BakSec.FileSuffix = ui->edtBakSuffix->text();
    SyncSec.DirPrefix = ui->edtSyncPrefix->text();
    SyncSec.FileSuffix = ui->edtSyncSuffix->text();
    return true;
}

bool EditRestSecSettings(TAction Action, const QString& Title, TSecSettings& BakSec, TSecSettings& SyncSec,
                         const QString& BuJobName)
{
    TRestBakDialog dialog(QApplication::activeWindow());
    return dialog.Execute(Action, Title, BakSec, SyncSec, BuJobName);
}

}  // namespace corvasta
