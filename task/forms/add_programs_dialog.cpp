/*
 * Lets the user edit the programs run before and after a backup in one modal dialog.
 * EditExternalPrograms creates it, has Init load the command histories, then calls Execute, which
 * fills the controls through Load, waits for the user and writes the records back after OK. The
 * histories live in the dialog from Init on, change in Execute and HistoryMenu, and are saved by
 * the destructor. Most methods serve both halves, with pre choosing the widgets, while the rules
 * functions take the opposite flag, post.
 */
#include "task/forms/add_programs_dialog.h"

#include "ui_add_programs_dialog.h"

#include "foundation/forms/control_helpers.h"
#include "foundation/forms/edit_hist_list_dialog.h"
#include "foundation/forms/window_utils.h"
#include "foundation/ini_history.h"
#include "foundation/program_vocabulary.h"
#include "foundation/shell_utils.h"
#include "foundation/string_utils.h"
#include "platform/translation.h"
#include "task/external_prog_rules.h"
#include "task/forms/placeholder_dialog.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QMenu>
#include <QScopedValueRollback>
#include <QStyle>

namespace corvasta {

namespace {

// Used for loading and saving alike; renaming one would leave the history stored so far unread.
const QString PreSection = QStringLiteral("PreCommands");
const QString PostSection = QStringLiteral("PostCommands");

// The lower left corner in screen coordinates, where the lists and pickers belonging to a widget
// open.
QPoint Below(const QWidget* w)
{
    return w->mapToGlobal(QPoint(0, w->height()));
}

}  // namespace

TAddProgramsDialog::TAddProgramsDialog(QWidget* parent)
    : QDialog(parent), ui(std::make_unique<Ui::AddProgramsDialog>())
{
    ui->setupUi(this);
    for (QToolButton* b : {ui->PreCommandBtn, ui->PostCommandBtn})
        b->setIcon(style()->standardIcon(QStyle::SP_DirOpenIcon));
    for (QToolButton* b : {ui->PhPreBtn, ui->PhPostBtn})
        b->setIcon(style()->standardIcon(QStyle::SP_FileDialogContentsView));
    pmHistList_ = new QMenu(this);
    pmHistList_->setObjectName(QStringLiteral("pmHistList"));
    pmiEditList_ = pmHistList_->addAction(Tr("Edit list ..."));
    pmHistList_->addSeparator();
    pmiCancel_ = pmHistList_->addAction(Tr("Cancel"));

    connect(ui->OK, &QPushButton::clicked, this, &QDialog::accept);
    connect(ui->Cancel, &QPushButton::clicked, this, &QDialog::reject);
    // Wires both halves in one pass. The lambdas copy pre and the widget pointers, because the
    // loop's variables are gone by the time a signal arrives.
    for (const bool pre : {true, false}) {
        QLineEdit* command = pre ? ui->edPreCommand : ui->edPostCommand;
        QComboBox* list = pre ? ui->edPreCmdList : ui->edPostCmdList;
        QRadioButton* limited = pre ? ui->rbPreWt : ui->rbPostWt;
        QSpinBox* seconds = pre ? ui->rePreTm : ui->rePostTm;
        // textEdited reports typing but not setText, so Load can fill the field without changing
        // the console box. Code that sets a new command for the user has to call CommandChanged
        // itself.
        connect(command, &QLineEdit::textEdited, this, [this, pre] { CommandChanged(pre); });
        // Toggled, not clicked: a screen reader's toggle is no click. The
        // programs shown keep their own console choice.
        connect(pre ? ui->gbPre : ui->gbPost, &QGroupBox::toggled, this, [this, pre](bool on) {
            if (on && !loading_) CommandChanged(pre);
        });
        connect(limited, &QRadioButton::toggled, seconds, &QSpinBox::setEnabled);
        // activated comes only from a choice by the user, so refilling the list in ShowHistory
        // does not overwrite the command.
        connect(list, &QComboBox::activated, this, [this, pre, list, command](int index) {
            if (index < 0) return;
            const QString entry = list->itemText(index);
            command->setText(pre ? PreCommandFromHistory(entry) : PostCommandFromHistory(entry));
            CommandChanged(pre);
        });
        list->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(list, &QWidget::customContextMenuRequested, this,
                [this, list](QPoint pos) { HistoryMenu(list, list->mapToGlobal(pos)); });
        connect(pre ? ui->PreCommandBtn : ui->PostCommandBtn, &QToolButton::clicked, this,
                [this, pre] { Browse(pre); });
        QToolButton* ph = pre ? ui->PhPreBtn : ui->PhPostBtn;
        connect(ph, &QToolButton::clicked, this, [command, ph, pre] {
            InsertAtSelection(command, [ph, pre] { return SelectPlaceHolder(Below(ph), pre ? ptPreEx : ptPostEx); });
        });
    }
    // Gives the controls a consistent state before Execute: both programs off, the after-program
    // skipped on cancel, and the encryption box hidden by -1.
    Load(TExternalProg(), TExternalProg{QString(), epSkipAlwaysSet | epSkipCanceled, 0}, -1);
}

// Saves after Cancel too, so entries removed through the history menu stay removed. Without a file
// name from Init nothing was loaded and nothing is written.
TAddProgramsDialog::~TAddProgramsDialog()
{
    if (iniName_.isEmpty()) return;
    try {
        SaveHistoryToFile(iniName_, PreSection, QString(), true, preHistory_, true);
        SaveHistoryToFile(iniName_, PostSection, QString(), true, postHistory_, true);
    } catch (const std::exception& e) {
        // A history that cannot be kept is no reason to lose the programs
        // just chosen; it is told, not thrown out of a destructor.
        qWarning("%s", e.what());
    }
}

void TAddProgramsDialog::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) {
        // Covers the texts of the form only; the two menu items are created in code and are
        // translated again by hand.
        ui->retranslateUi(this);
        pmiEditList_->setText(Tr("Edit list ..."));
        pmiCancel_->setText(Tr("Cancel"));
    }
    QDialog::changeEvent(event);
}

void TAddProgramsDialog::Init(const QString& IniName)
{
    // The first name given stays. A later one would replace the lists in memory and send them to
    // another file when the dialog ends.
    if (!iniName_.isEmpty() || IniName.isEmpty()) return;
    iniName_ = IniName;
    LoadHistoryFromFile(iniName_, PreSection, QString(), preHistory_, true);
    LoadHistoryFromFile(iniName_, PostSection, QString(), postHistory_, true);
    ShowHistory();
}

void TAddProgramsDialog::ShowHistory()
{
    ui->edPreCmdList->clear();
    ui->edPreCmdList->addItems(preHistory_);
    // Filling an empty combo box may select its first entry; -1 leaves none selected.
    ui->edPreCmdList->setCurrentIndex(-1);
    ui->edPostCmdList->clear();
    ui->edPostCmdList->addItems(postHistory_);
    ui->edPostCmdList->setCurrentIndex(-1);
}

void TAddProgramsDialog::HistoryMenu(QComboBox* box, QPoint pos)
{
    // exec gives null when the menu is dismissed, so that ends here just as the Cancel item does.
    if (pmHistList_->exec(pos) != pmiEditList_) return;
    // A reference, so the changes below reach the member that the destructor saves.
    QStringList& history = box == ui->edPreCmdList ? preHistory_ : postHistory_;
    TStringEntries entries;
    for (const QString& s : history) entries.append({s, nullptr});
    if (!DeleteFromHistList(Below(box), windowTitle(), Tr("Edit list ..."), entries)) return;
    history.clear();
    for (const TStringEntry& e : entries) history << e.Text;
    ShowHistory();
}

// Sets the console box anew from the program the command names, replacing a choice made by hand.
// An empty command clears it without testing any file.
void TAddProgramsDialog::CommandChanged(bool pre)
{
    const QString program = ProgramOfCommand((pre ? ui->edPreCommand : ui->edPostCommand)->text());
    (pre ? ui->cbPreConsole : ui->cbPostConsole)->setChecked(!program.isEmpty() && IsConsoleProgram(program));
}

void TAddProgramsDialog::Browse(bool pre)
{
    QString start = (pre ? ui->edPreCommand : ui->edPostCommand)->text();
    // The after-program is often beside the before-program.
    if (!pre && start.isEmpty()) start = ui->edPreCommand->text();
    // The folder passed to Execute serves only when there is no command to start from.
    QString folder = path_;
    QString file;
    if (!start.isEmpty()) {
        const QFileInfo info(ProgramOfCommand(start));
        folder = info.absolutePath();
        // When the after-field is empty, the path was borrowed from the before-program and only
        // its folder is used: with /opt/run.sh before, the dialog opens in /opt with no file
        // named.
        if (pre || !ui->edPostCommand->text().isEmpty()) file = info.fileName();
    }
    const QString filters = Tr("Programs (*)") + QStringLiteral(";;") + Tr("Shell scripts (*.sh)") +
                            QStringLiteral(";;") + Tr("Desktop entries (*.desktop)");
    // With DontResolveSymlinks a chosen link is stored under its own path, not that of its target.
    const QString chosen = QFileDialog::getOpenFileName(
        this,
        pre ? Tr("Select program to be executed before backup") : Tr("Select program to be executed after backup"),
        file.isEmpty() ? folder : folder + QLatin1Char('/') + file, filters, nullptr, QFileDialog::DontResolveSymlinks);
    if (chosen.isEmpty()) return;
    (pre ? ui->edPreCommand : ui->edPostCommand)->setText(QuoteIfBlank(chosen));
    // setText above emits no textEdited, so the console box is updated here.
    CommandChanged(pre);
}

void TAddProgramsDialog::Load(const TExternalProg& PreCmd, const TExternalProg& PostCmd, int Encrypt)
{
    // Checking a group box emits toggled while the field still holds the previous command; the
    // flag keeps the handler from testing that one. It is restored on every way out.
    const QScopedValueRollback loading(loading_, true);
    for (const bool pre : {true, false}) {
        const TProgControls c = ProgControlsOf(pre ? PreCmd : PostCmd, !pre);
        (pre ? ui->gbPre : ui->gbPost)->setChecked(c.Enabled);
        (pre ? ui->edPreCommand : ui->edPostCommand)->setText(c.Command);
        (pre ? ui->rbPreWt : ui->rbPostWt)->setChecked(c.WaitLimited);
        (pre ? ui->rbPreWp : ui->rbPostWp)->setChecked(!c.WaitLimited);
        QSpinBox* seconds = pre ? ui->rePreTm : ui->rePostTm;
        seconds->setValue(c.Seconds);
        // Set directly, because toggled is emitted only when the radio button changes and the
        // field could otherwise keep a wrong state.
        seconds->setEnabled(c.WaitLimited);
        (pre ? ui->cbPreIgnore : ui->cbPostIgnore)->setChecked(c.IgnoreTimeout);
        (pre ? ui->cbPreAdmin : ui->cbPostAdmin)->setChecked(c.Admin);
        (pre ? ui->cbPreConsole : ui->cbPostConsole)->setChecked(c.Console);
        if (pre) {
            ui->reErrorLevel->setValue(c.ErrorLevel);
        } else {
            ui->cbCancel->setChecked(c.SkipCanceled);
            ui->cbError->setChecked(c.SkipErrors);
            ui->cbIdle->setChecked(c.SkipIdle);
        }
    }
    // Encrypt has three states: negative hides the box, 0 shows it unticked and 1 ticked.
    ui->cbEncrypt->setVisible(Encrypt >= 0);
    ui->cbEncrypt->setChecked(Encrypt == 1);
}

// The caller's records and Encrypt are written only after OK; on Cancel they stay as passed and
// false is returned.
bool TAddProgramsDialog::Execute(const QString& Path, TExternalProg& PreCmd, TExternalProg& PostCmd, int& Encrypt)
{
    path_ = Path;
    Load(PreCmd, PostCmd, Encrypt);
    SetShowHints(this, ProgramSettings.ViewSettings.ShowToolTips);
    // Comes after Load, which may have shown or hidden the encryption box and so changed the
    // height needed.
    adjustSize();
    if (exec() != QDialog::Accepted) return false;
    for (const bool pre : {true, false}) {
        TProgControls c;
        c.Enabled = (pre ? ui->gbPre : ui->gbPost)->isChecked();
        c.Command = (pre ? ui->edPreCommand : ui->edPostCommand)->text().trimmed();
        c.WaitLimited = (pre ? ui->rbPreWt : ui->rbPostWt)->isChecked();
        c.Seconds = (pre ? ui->rePreTm : ui->rePostTm)->value();
        c.IgnoreTimeout = (pre ? ui->cbPreIgnore : ui->cbPostIgnore)->isChecked();
        c.Admin = (pre ? ui->cbPreAdmin : ui->cbPostAdmin)->isChecked();
        c.Console = (pre ? ui->cbPreConsole : ui->cbPostConsole)->isChecked();
        // This and the skip boxes are read in both passes; ProgFromControls uses those that fit
        // its post flag and ignores the rest.
        c.ErrorLevel = ui->reErrorLevel->value();
        c.SkipCanceled = ui->cbCancel->isChecked();
        c.SkipErrors = ui->cbError->isChecked();
        c.SkipIdle = ui->cbIdle->isChecked();
        (pre ? PreCmd : PostCmd) = ProgFromControls(c, !pre);
        // Entered even when the program is switched off. "/opt/my tool.sh" in quotes is kept
        // without them and gets them back when picked from the list.
        AddToHistory(pre ? preHistory_ : postHistory_, HistoryEntryOf(c.Command));
    }
    // A negative value goes back unchanged, so the caller can still tell that the box was not
    // offered.
    if (Encrypt >= 0) Encrypt = ui->cbEncrypt->isChecked() ? 1 : 0;
    return true;
}

// The dialog lives only for this call; its end on return is what saves the histories, whatever the
// answer was.
bool EditExternalPrograms(const QString& Path, TExternalProg& PreCmd, TExternalProg& PostCmd, int& Encrypt)
{
    TAddProgramsDialog dialog;
    dialog.Init(SettingsFile);
    return dialog.Execute(Path, PreCmd, PostCmd, Encrypt);
}

}  // namespace corvasta
