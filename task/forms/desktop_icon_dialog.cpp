/*
 * Edits the options of a desktop shortcut that starts backup tasks, and writes the shortcut. Start
 * loads the option string into buttons and boxes, the handlers keep dependent controls in step,
 * and ResultOptions builds the string again after OK. CreateShortcut and CreateMultiShortcut fill
 * a request, pass it through this dialog and hand it to SaveShortcut. The error-action window is
 * reached through a replaceable function that all dialogs share.
 */
#include "task/forms/desktop_icon_dialog.h"

#include "ui_desktop_icon_dialog.h"

#include "foundation/forms/message_dialogs.h"
#include "foundation/safe_format.h"
#include "platform/known_folders.h"
#include "platform/translation.h"
#include "scheduler/forms/error_action_dialog.h"
#include "task/desktop_shortcut.h"
#include "task/shortcut_options.h"

#include <QEvent>
#include <QFileInfo>
#include <QIcon>
#include <QStyle>

namespace corvasta {

namespace {

// The error-action window at the button's lower right corner.
bool EditErrorActionsBelow(QWidget* owner, const QString& action, uint32_t& mask)
{
    const auto* button = owner->findChild<QWidget*>(QStringLiteral("bbErrorAction"));
    const QPoint at = button ? button->mapToGlobal(button->rect().bottomRight()) : QPoint(-1, -1);
    // Works on a copy, so mask changes only when the error-action window is confirmed.
    int edited = static_cast<int>(mask);
    if (!EditErrorActions(owner, at, action, edited)) return false;
    mask = static_cast<uint32_t>(edited);
    return true;
}

// Holds the shared editor in a function-local static, set up at first use, and returns a reference
// so that SetShortcutErrorActionEditor can replace it.
TErrorActionEditor& ErrorActionEditor()
{
    static TErrorActionEditor editor = EditErrorActionsBelow;
    return editor;
}

int CheckedIndex(const QList<QAbstractButton*>& buttons, int fallback)
{
    for (int i = 0; i < buttons.size(); ++i)
        if (buttons[i]->isChecked()) return i;
    return fallback;
}

}  // namespace

// An empty function brings the built-in editor back, so the stored one is callable after this.
void SetShortcutErrorActionEditor(TErrorActionEditor editor)
{
    ErrorActionEditor() = editor ? std::move(editor) : TErrorActionEditor(EditErrorActionsBelow);
}

TDesktopIconDialog::TDesktopIconDialog(QWidget* parent)
    : QDialog(parent), ui(std::make_unique<Ui::DesktopIconDialog>())
{
    ui->setupUi(this);
    ui->btAutoTask->setIcon(QIcon::fromTheme(QStringLiteral("go-down"), style()->standardIcon(QStyle::SP_ArrowDown)));
    // The position in each list is the option's numeric value: Start selects by index and
    // ResultOptions reads the index back. Changing the order changes what a stored option string
    // means.
    statusButtons_ = {ui->rbNotVisible, ui->rbCloseAuto, ui->rbAlwaysWait, ui->rbWaitOnErrors, ui->rbShowOnErrors};
    actionButtons_ = {ui->rbNone,    ui->rbSleep,   ui->rbHibernate, ui->rbLogoff,
                      ui->rbRestart, ui->rbShutdown, ui->rbLockdown, ui->rbHybrid};
    connect(ui->OKBtn, &QPushButton::clicked, this, &QDialog::accept);
    connect(ui->CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    connect(ui->btAutoTask, &QToolButton::clicked, this, [this] {
        ui->cbAutoTask->setCurrentIndex(-1);
        ui->cbAutoTask->showPopup();
    });
    connect(ui->cbAutoTask, &QComboBox::activated, this, [this](int index) { AutoTaskChosen(index); });
    // Switching between two radio buttons toggles both, so ActionChosen can run twice; it works
    // everything out from the buttons each time.
    for (QAbstractButton* b : actionButtons_) connect(b, &QAbstractButton::toggled, this, [this] { ActionChosen(); });
    connect(ui->bbErrorAction, &QPushButton::clicked, this, [this] { ErrorActionClick(); });
    connect(ui->cbParallel, &QCheckBox::toggled, this, [this] { ShowActionChangeable(); });
    Start(QString(), QString(), QString(), QString(), QString(), QString(), -1);
}

TDesktopIconDialog::~TDesktopIconDialog() = default;

// A negative RunAsStat hides the administrator box; any other value shows it, always unticked at
// first.
void TDesktopIconDialog::Start(const QString& Caption, const QString& Tasks, const QString& AutoTasks,
                               const QString& Shortcut, const QString& Description, const QString& Options,
                               int RunAsStat)
{
    caption_ = Caption;
    setWindowTitle(Caption);
    ui->edShortcut->setText(Shortcut);
    ui->edDescription->setText(Description);
    tasks_ = Tasks;
    desc_ = Description;
    autoTasks_ = AutoTasks;
    autoTaskNr_ = -1;
    ShowTasks();

    const TShortcutOptions o = ReadShortcutOptions(Options);
    // Status must lie in 0 to 4 and EndAction in 0 to 7, since both index the button lists
    // directly.
    statusButtons_[o.Status]->setChecked(true);
    actionButtons_[o.EndAction]->setChecked(true);
    ui->cbSplash->setChecked(o.NoSplash);
    ui->cbAction->setChecked(o.ActionChangeable);
    ui->cbParallel->setChecked(o.Parallel);
    actErr_ = o.ErrActions;
    // Not shown anywhere in the dialog, only kept so that ResultOptions can write it back.
    others_ = o.Others;
    ui->cbRunAs->setVisible(RunAsStat >= 0);
    ui->cbRunAs->setChecked(false);
    ui->bbErrorAction->setVisible(bool(ErrorActionEditor()));
    // Called directly because toggled is not emitted when the wanted button was already checked.
    ActionChosen();
    ShowActionChangeable();
    ui->edShortcut->setFocus();
}

void TDesktopIconDialog::ShowTasks()
{
    ui->edTasks->setText(ShortcutTasksText(tasks_));
    ui->edTasks->setToolTip(ShortcutTasksHint(tasks_));
    const bool choice = AutoTaskChoiceVisible(tasks_, autoTasks_);
    ui->btAutoTask->setVisible(choice);
    ui->cbAutoTask->setVisible(choice);
    ui->cbAutoTask->clear();
    if (choice) ui->cbAutoTask->addItems(AutoTaskEntries(autoTasks_));
    // Filling an empty combo box selects its first entry, so the selection is cleared afterwards.
    ui->cbAutoTask->setCurrentIndex(-1);
    ui->cbParallel->setVisible(ParallelChoiceVisible(tasks_));
}

void TDesktopIconDialog::AutoTaskChosen(int index)
{
    const int last = ui->cbAutoTask->count() - 1;
    const QString entry = ui->cbAutoTask->itemText(index);
    // The first and last entries stand for no automatic task. With five entries, indexes 1 to 3
    // give a number, while 0 and 4 give -1 and bring back the original tasks and description,
    // dropping what was typed there.
    autoTaskNr_ = index > 0 && index < last ? AutoTaskEntryNumber(entry) : -1;
    if (autoTaskNr_ >= 0) {
        const QString title = AutoTaskTitle(entry);
        ui->edTasks->setText(title);
        ui->edDescription->setText(title);
    } else {
        ui->edTasks->setText(ShortcutTasksText(tasks_));
        ui->edDescription->setText(desc_);
    }
    ShowActionChangeable();
}

void TDesktopIconDialog::ActionChosen()
{
    const int action = CheckedIndex(actionButtons_, saNone);
    const bool enabled = ErrorActionEnabled(action);
    ui->bbErrorAction->setEnabled(enabled);
    // The button's text carries an & for its keyboard shortcut, which must not appear in the
    // tooltip.
    ui->bbErrorAction->setToolTip(
        enabled ? SafeFormat(Tr("Disable %s on errors"), actionButtons_[action]->text().remove(QLatin1Char('&')))
                : QString());
}

void TDesktopIconDialog::ErrorActionClick()
{
    const int action = CheckedIndex(actionButtons_, saNone);
    if (!ErrorActionEnabled(action) || !ErrorActionEditor()) return;
    uint32_t mask = actErr_;
    if (ErrorActionEditor()(this, actionButtons_[action]->text().remove(QLatin1Char('&')), mask)) actErr_ = mask;
}

void TDesktopIconDialog::ShowActionChangeable()
{
    // isHidden tells whether the box itself was hidden. isVisible would be false for every control
    // before the dialog is shown, and Start runs this before then.
    const bool parallel = !ui->cbParallel->isHidden() && ui->cbParallel->isChecked();
    ui->cbAction->setVisible(ActionChangeableVisible(autoTaskNr_, parallel));
}

// The boxes are read even while hidden, so a flag loaded by Start survives when its box is not
// offered.
QString TDesktopIconDialog::ResultOptions() const
{
    TShortcutOptions o;
    o.Status = CheckedIndex(statusButtons_, ssCloseAuto);
    o.EndAction = CheckedIndex(actionButtons_, saNone);
    o.NoSplash = ui->cbSplash->isChecked();
    o.ActionChangeable = ui->cbAction->isChecked();
    o.Parallel = ui->cbParallel->isChecked();
    o.ErrActions = actErr_;
    o.Others = others_;
    return ShortcutOptionString(o);
}

bool TDesktopIconDialog::Execute(const QString& Caption, const QString& Tasks, const QString& AutoTasks,
                                 QString& Shortcut, QString& Description, QString& Options, int& RunAsStat,
                                 int& AutoTask)
{
    Start(Caption, Tasks, AutoTasks, Shortcut, Description, Options, RunAsStat);
    adjustSize();
    // On Cancel none of the reference parameters has been changed.
    if (exec() != QDialog::Accepted) return false;
    Shortcut = ui->edShortcut->text();
    Description = ui->edDescription->text();
    AutoTask = autoTaskNr_;
    Options = ResultOptions();
    // A negative value, meaning the choice was not offered, is returned as it came.
    if (RunAsStat >= 0) RunAsStat = ui->cbRunAs->isChecked() ? 1 : 0;
    return true;
}

void TDesktopIconDialog::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) {
        ui->retranslateUi(this);
        setWindowTitle(caption_);
        // The texts made in code, in the new language; the choice stays.
        ShowTasks();
        if (autoTaskNr_ >= 0)
            for (int i = 1; i + 1 < ui->cbAutoTask->count(); ++i)
                if (AutoTaskEntryNumber(ui->cbAutoTask->itemText(i)) == autoTaskNr_)
                    ui->edTasks->setText(AutoTaskTitle(ui->cbAutoTask->itemText(i)));
        ActionChosen();
    }
    QDialog::changeEvent(event);
}

bool EditShortcutOptions(const QString& Caption, const QString& Tasks, const QString& AutoTasks, QString& Shortcut,
                         QString& Description, QString& Options, int& RunAsStat, int& AutoTask)
{
    TDesktopIconDialog dialog;
    return dialog.Execute(Caption, Tasks, AutoTasks, Shortcut, Description, Options, RunAsStat, AutoTask);
}

bool EditDesktopShortcut(const QString& Caption, const QString& Tasks, const QString& AutoTasks, QString& Shortcut,
                         QString& Description, QString& Options, bool& RunAs, int& AutoTask)
{
    // Starts at 0 where running as administrator is available and at -1 where it is not, so only a
    // ticked box gives 1 and sets RunAs.
    int runAs = RunAsAvailable() ? 0 : -1;
    if (!EditShortcutOptions(Caption, Tasks, AutoTasks, Shortcut, Description, Options, runAs, AutoTask)) return false;
    RunAs = runAs == 1;
    return true;
}

namespace {

bool SaveShortcut(const TShortcutRequest& request)
{
    const TShortcutResult result = SaveDesktopShortcut(DesktopFolder(), request, [](const QString& question) {
        return ConfirmDialog(question);
    });
    if (result.Outcome == TShortcutOutcome::soWritten) {
        if (!result.Warning.isEmpty()) InfoDialogAt(QPoint(-1, -1), result.Warning);
        return true;
    }
    // An outcome of soExists returns false without a message; any other failure shows its own.
    if (result.Outcome != TShortcutOutcome::soExists) ErrorDialogAt(QPoint(-1, -1), result.Message());
    return false;
}

}  // namespace

bool CreateShortcut(const QString& TaskFile, const QString& AutoTasks)
{
    if (TaskFile.isEmpty()) return false;
    TShortcutRequest r;
    r.LinkName = TaskShortcutName(TaskFile);
    r.Description = TaskShortcutDescription(TaskFile);
    int autoTask = -1;
    // The path is quoted because the dialog takes a list of tasks in one string. The link name and
    // description are only suggestions that the user can edit.
    if (!EditDesktopShortcut(Tr("Create Desktop shortcut to start backups"), QLatin1Char('"') + TaskFile + QLatin1Char('"'),
                             AutoTasks, r.LinkName, r.Description, r.Options, r.RunAsAdmin, autoTask))
        return false;
    r.Program = ProgramFilePath();
    // With an automatic task chosen, autoTask holds its number, otherwise -1; the targets are made
    // from it and the task file.
    r.Targets = TaskShortcutTargets(TaskFile, autoTask);
    r.WorkDir = QFileInfo(TaskFile).absolutePath();
    return SaveShortcut(r);
}

bool CreateMultiShortcut(const QString& LinkName, const QString& Description, const QString& Tasks)
{
    TShortcutRequest r;
    r.LinkName = LinkName;
    r.Description = Description;
    int autoTask = -1;
    // Passes no automatic tasks, as the shortcut starts the given list.
    if (!EditDesktopShortcut(Tr("Create Desktop shortcut to start backups"), Tasks, QString(), r.LinkName,
                             r.Description, r.Options, r.RunAsAdmin, autoTask))
        return false;
    r.Program = ProgramFilePath();
    r.Targets = MultiShortcutTargets(Tasks);
    // The first task's folder becomes the working folder; an empty target list leaves WorkDir
    // unset here.
    if (!r.Targets.isEmpty()) r.WorkDir = QFileInfo(r.Targets.front()).absolutePath();
    return SaveShortcut(r);
}

}  // namespace corvasta
