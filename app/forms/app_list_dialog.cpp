/*
 * Edits a list of captioned programs on a private copy. Prepare takes the caller's list into
 * list_, the buttons change that copy, and each change ends in ShowList, which rebuilds the rows
 * so that a row number is also an index into list_. The handlers take their index from Selected
 * and do nothing when it is -1; a cancelled file choice or caption query leaves list_ as it was.
 * Execute hands the copy back on OK alone, so Cancel leaves the caller's list untouched.
 */
#include "app/forms/app_list_dialog.h"

#include "ui_app_list_dialog.h"

#include "foundation/forms/input_text_dialog.h"
#include "foundation/forms/message_dialogs.h"
#include "foundation/forms/window_utils.h"
#include "foundation/safe_format.h"
#include "platform/translation.h"

#include <QFileDialog>
#include <QFileInfo>

namespace corvasta {

TAppListDialog::TAppListDialog(QWidget* parent) : QDialog(parent), ui(std::make_unique<Ui::AppListDialog>())
{
    ui->setupUi(this);
    // The row is checked against list_ because the rows lag behind it: after a removal list_ is
    // already shorter while the old rows still stand, until ShowList has rebuilt them.
    connect(ui->lbxStringList, &QListWidget::currentRowChanged, this, [this](int row) {
        ui->edAppPath->setText(row >= 0 && row < list_.Count() ? list_.GetApp(row) : QString());
    });
    connect(ui->btnAdd, &QPushButton::clicked, this, [this] { Add(); });
    connect(ui->btnDelete, &QPushButton::clicked, this, [this] { Remove(); });
    connect(ui->btnEdit, &QPushButton::clicked, this, [this] { Change(); });
    connect(ui->btnRename, &QPushButton::clicked, this, [this] { Rename(); });
    connect(ui->UpBtn, &QToolButton::clicked, this, [this] { Move(-1); });
    connect(ui->DownBtn, &QToolButton::clicked, this, [this] { Move(1); });
    connect(ui->OKBtn, &QPushButton::clicked, this, &QDialog::accept);
    connect(ui->CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
}

TAppListDialog::~TAppListDialog() = default;

void TAppListDialog::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) {
        const QString title = windowTitle();
        ui->retranslateUi(this);
        // retranslateUi sets the form's own title again, so the title read before it is put back
        // once Prepare has given a program path.
        if (!progPath_.isEmpty()) setWindowTitle(title);
    }
    QDialog::changeEvent(event);
}

void TAppListDialog::Prepare(QPoint APos, const QString& ATitle, const QString& AppPath, const TAppList& AList)
{
    if (!ATitle.isEmpty()) setWindowTitle(ATitle);
    progPath_ = AppPath;
    list_ = AList;
    ShowList(0);
    adjustSize();
    PlaceFormAt(this, APos);
}

bool TAppListDialog::Execute(QPoint APos, const QString& ATitle, const QString& AppPath, TAppList& AList)
{
    Prepare(APos, ATitle, AppPath, AList);
    if (exec() != QDialog::Accepted) return false;
    AList = list_;
    return true;
}

void TAppListDialog::ShowList(int Index)
{
    ui->lbxStringList->clear();
    for (int i = 0; i < list_.Count(); ++i) ui->lbxStringList->addItem(list_.GetCaption(i));
    const bool valid = Index >= 0 && Index < list_.Count();
    ui->lbxStringList->setCurrentRow(valid ? Index : -1);
    // Set here as well as by the row signal, because setCurrentRow emits nothing when the row
    // stays the same, for example -1 in an empty list.
    ui->edAppPath->setText(valid ? list_.GetApp(Index) : QString());
}

int TAppListDialog::Selected() const
{
    const int row = ui->lbxStringList->currentRow();
    return row >= 0 && row < list_.Count() ? row : -1;
}

QPoint TAppListDialog::QueryPos() const
{
    // The point is in the button's own coordinates: for a button 30 pixels high it is (-100, 40),
    // so 100 left of its left edge and 10 below its lower one.
    return ui->btnAdd->mapToGlobal(QPoint(-100, ui->btnAdd->height() + 10));
}

QString TAppListDialog::ChooseApp(const QString& Folder, const QString& File)
{
    QFileDialog dialog(this, TrDomain("dialogs", "Select application"), Folder,
                       TrDomain("dialogs", "Programs (*)"));
    dialog.setObjectName(QStringLiteral("dlgSelectApp"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    // A chosen link is returned under its own path and not under that of its target.
    dialog.setOption(QFileDialog::DontResolveSymlinks);
    dialog.setFileMode(QFileDialog::ExistingFile);
    // Programs are what can be run.
    dialog.setFilter(QDir::AllDirs | QDir::Files | QDir::Executable | QDir::NoDotAndDotDot);
    if (!File.isEmpty()) dialog.selectFile(File);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return QString();
    return dialog.selectedFiles().constFirst();
}

bool TAppListDialog::AskCaption(const QString& AppPath, QString& Caption)
{
    return InputText(QueryPos(), SafeFormat(TrDomain("dialogs", "Application (%s)"), QFileInfo(AppPath).fileName()),
                     TrDomain("dialogs", "Description:"), false, Caption);
}

void TAppListDialog::Add()
{
    const QString app = ChooseApp(AppChoiceFolder(list_, Selected(), progPath_), QString());
    if (app.isEmpty()) return;
    QString caption = ProposedAppCaption(app);
    if (!AskCaption(app, caption)) return;
    // The value AddApp returns is taken as the row to select.
    ShowList(list_.AddApp(caption, app));
}

void TAppListDialog::Remove()
{
    const int i = Selected();
    if (i < 0) return;
    if (!ConfirmDialogAt(QueryPos(), SafeFormat(TrDomain("dialogs", "Remove application: \"%s\"?"), list_.GetCaption(i))))
        return;
    list_.Delete(i);
    // The count is read after Delete, so the new selection is worked out for the shortened list.
    ShowList(SelectionAfterRemove(i, list_.Count()));
}

void TAppListDialog::Change()
{
    const int i = Selected();
    if (i < 0) return;
    const QString app = ChooseApp(AppChoiceFolder(list_, i, progPath_), QFileInfo(list_.GetApp(i)).fileName());
    if (app.isEmpty()) return;
    QString caption = ProposedAppCaption(app);
    if (!AskCaption(app, caption)) return;
    // Both answers are in before the entry is touched, so a cancel at the caption query cannot
    // leave the new program under the old caption.
    list_.PutCaption(i, caption);
    list_.PutApp(i, app);
    ShowList(i);
}

void TAppListDialog::Rename()
{
    const int i = Selected();
    if (i < 0) return;
    QString caption = list_.GetCaption(i);
    if (!AskCaption(list_.GetApp(i), caption)) return;
    list_.PutCaption(i, caption);
    ShowList(i);
}

void TAppListDialog::Move(int Delta)
{
    const int i = Selected();
    if (i < 0) return;
    // The moved entry may have a new index, so the row to select is the one MoveApp returns, not
    // i.
    ShowList(MoveApp(list_, i, Delta));
}

bool EditAppList(QPoint APos, const QString& ATitle, const QString& AppPath, TAppList& AList)
{
    TAppListDialog dialog;
    return dialog.Execute(APos, ATitle, AppPath, AList);
}

}  // namespace corvasta
