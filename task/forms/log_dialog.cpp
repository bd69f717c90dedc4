/*
 * Edits how much is logged, with which options and under which name, held by the caller as the
 * bits of LogMode and the text LogName. Execute lets Load spread these over the controls, runs the
 * dialog, and on OK passes Choice() to StoreLogChoice; Cancel leaves the caller's values alone.
 * ApplyLevel fits the options to the level, while DefaultLogChosen and TaskLogChosen switch the
 * name controls. loading_ is raised during Load so that the level and warning handlers do not
 * react to half-loaded values.
 */
#include "task/forms/log_dialog.h"

#include "ui_log_dialog.h"

#include "foundation/forms/control_helpers.h"
#include "foundation/forms/printer_list.h"
#include "foundation/forms/window_utils.h"
#include "foundation/log_names.h"
#include "foundation/program_vocabulary.h"
#include "foundation/settings_folder.h"
#include "platform/translation.h"

#include <QButtonGroup>
#include <QMenu>
#include <QScopedValueRollback>
#include <QStyle>

namespace corvasta {

namespace {

// The placeholders of the kind as a menu below Button; empty when none was
// chosen.
QString SelectLogPlaceholder(QWidget* Button, TLogKind Kind)
{
    // The placeholder is kept as the action's data because an action's text is a label in which &
    // marks a shortcut. The menu owns its actions, so the string is copied out before the menu
    // goes; exec gives null when it is closed without a choice.
    QMenu menu(Button);
    menu.setObjectName(QStringLiteral("LogPlaceholderMenu"));
    for (const QString& placeholder : LogPlaceholdersFor(Kind)) menu.addAction(placeholder)->setData(placeholder);
    const QAction* chosen = menu.exec(Button->mapToGlobal(QPoint(0, Button->height())));
    return chosen ? chosen->data().toString() : QString();
}

}  // namespace

TLogDialog::TLogDialog(QWidget* parent) : QDialog(parent), ui(std::make_unique<Ui::LogDialog>())
{
    ui->setupUi(this);
    // The ids 0 to 3 are the levels themselves, as Load finds them in the level bits of LogMode.
    levels_ = new QButtonGroup(this);
    levels_->addButton(ui->rbModeOff, 0);
    levels_->addButton(ui->rbModeShort, 1);
    levels_->addButton(ui->rbModeLong, 2);
    levels_->addButton(ui->rbModeVerbose, 3);
    // One level is on before anything asks for it, so checkedId() gives a real level to the
    // ApplyLevel call below.
    ui->rbModeOff->setChecked(true);
    ui->btLogPh->setIcon(style()->standardIcon(QStyle::SP_FileDialogContentsView));
    ui->btLogReset->setIcon(style()->standardIcon(QStyle::SP_DialogResetButton));

    connect(ui->OK, &QPushButton::clicked, this, &QDialog::accept);
    connect(ui->Cancel, &QPushButton::clicked, this, &QDialog::reject);
    // Toggled, not clicked: a screen reader's toggle is no click.
    connect(levels_, &QButtonGroup::idToggled, this, [this](int, bool checked) {
        if (checked && !loading_) ApplyLevel();
    });
    connect(ui->cbWarning, &QCheckBox::toggled, this, [this](bool checked) {
        // Ticking the box at level 0 moves the level up to 1. During Load this must not happen, or
        // a stored level 0 with the warnings bit set would change just by being shown.
        if (checked && !loading_ && levels_->checkedId() == 0) {
            ui->rbModeShort->setChecked(true);
            ApplyLevel();
        }
    });
    // A choice acts however it is turned on, a screen reader's toggle too.
    connect(ui->rbDefLog, &QRadioButton::toggled, this, [this](bool on) {
        if (on) DefaultLogChosen();
    });
    connect(ui->rbTaskLog, &QRadioButton::toggled, this, [this](bool on) {
        if (on) TaskLogChosen();
    });
    connect(ui->btLogReset, &QToolButton::clicked, this, [this] { ResetName(); });
    connect(ui->btLogPh, &QToolButton::clicked, this, [this] { InsertPlaceholder(); });

    DefaultLogChosen();
    ApplyLevel();
    ShowLogFolder(QString());
}

TLogDialog::~TLogDialog() = default;

void TLogDialog::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) {
        // Puts the form's own texts back, so the title and the warning caption are chosen again
        // afterwards.
        ui->retranslateUi(this);
        ShowKindTexts();
    }
    QDialog::changeEvent(event);
}

// The texts that depend on the kind and the level.
void TLogDialog::ShowKindTexts()
{
    // cbWarning is one box with two meanings, picked by level and kind, so its caption has to be
    // set anew whenever the level changes.
    setWindowTitle(LogKindCaption(kind_));
    ui->cbWarning->setText(WarningBoxFor(levels_->checkedId(), kind_).ShortLog ? Tr("Show &warnings in short log")
                                                                             : Tr("Show s&kipped files in long log"));
    // Without a printer the task's choice is shown and kept, not offered.
    OfferOnlyWithPrinter(ui->cbPrint, true);
}

void TLogDialog::ApplyLevel()
{
    const int level = levels_->checkedId();
    ui->gbOptions->setVisible(LogOptionsShown(level));
    const TWarningBox warning = WarningBoxFor(level, kind_);
    ui->cbWarning->setVisible(warning.Visible);
    if (warning.Cleared) ui->cbWarning->setChecked(false);
    // Choice() reads the box even while it is hidden, so a level without the summary also unticks
    // it; otherwise an option the user cannot see would be stored.
    const bool summary = ErrorSummaryShown(level);
    ui->cbErrSummary->setVisible(summary);
    if (!summary) ui->cbErrSummary->setChecked(false);
    ShowKindTexts();
}

void TLogDialog::ShowLogFolder(const QString& Folder)
{
    ui->laDirLabel->setVisible(!Folder.isEmpty());
    ui->laLogDir->setVisible(!Folder.isEmpty());
    // Before the dialog has been laid out the group's width may be too small, so its size hint
    // serves as the lower bound; 10 pixels are kept free.
    const int width = std::max(ui->gbLogFile->width(), ui->gbLogFile->sizeHint().width()) - 10;
    const QString shown = ui->laLogDir->fontMetrics().elidedText(Folder, Qt::ElideMiddle, width);
    ui->laLogDir->setText(shown);
    // A path that fits comes back unchanged and needs no hint; a shortened one can be read in full
    // there.
    ui->laLogDir->setToolTip(shown == Folder ? QString() : Folder);
}

// Also called directly by the constructor and Load, so it turns the button on itself. When the
// button is already on, setChecked sends no signal and the call does not repeat. Clearing the name
// means that a later switch to the task log starts from the default name.
void TLogDialog::DefaultLogChosen()
{
    ui->rbDefLog->setChecked(true);
    ui->edLogname->clear();
    ui->edLogname->setEnabled(false);
    ui->btLogPh->setEnabled(false);
    ui->cbDelLog->setChecked(false);
    ui->cbDelLog->setEnabled(false);
}

void TLogDialog::TaskLogChosen()
{
    ui->rbTaskLog->setChecked(true);
    ui->edLogname->setEnabled(true);
    ui->btLogPh->setEnabled(true);
    ui->cbDelLog->setEnabled(true);
    // A name already there is kept; only an empty field gets the default.
    if (ui->edLogname->text().isEmpty()) ui->edLogname->setText(DefaultTaskLogName(kind_));
}

// Also switches to the task's own log if the default one was chosen. The focus comes last because
// a disabled field cannot take it.
void TLogDialog::ResetName()
{
    ui->edLogname->setText(DefaultTaskLogName(kind_));
    TaskLogChosen();
    ui->edLogname->setFocus();
}

void TLogDialog::InsertPlaceholder()
{
    InsertAtSelection(ui->edLogname, [this] { return SelectLogPlaceholder(ui->btLogPh, kind_); });
}

void TLogDialog::Load(TLogKind Kind, bool FileSelect, int LogMode, const QString& LogName)
{
    kind_ = Kind;
    // Kept for Execute, so the choice is stored against the same folder that was shown.
    logDir_ = GetLogDir();
    ui->gbLogFile->setVisible(FileSelect);
    const QScopedValueRollback loading(loading_, true);
    // The level must be one of the ids 0 to 3, as button() returns null for others.
    levels_->button(LogMode & lmLevelMask)->setChecked(true);
    ui->cbPrint->setChecked(LogMode & lmPrint);
    ui->cbWarning->setChecked(LogMode & lmWarnings);
    ui->cbErrSummary->setChecked(LogMode & lmErrorSummary);
    // Has to follow the ticks above: the level button did not run it while loading_ is up, and it
    // clears the options that do not go with the level.
    ApplyLevel();
    if (!LogName.isEmpty()) {
        ui->rbTaskLog->setChecked(true);
        // Turning the button on has already run TaskLogChosen, which may have filled in the
        // default name; the caller's name replaces it here.
        ui->edLogname->setText(LogName);
        TaskLogChosen();
        ui->cbDelLog->setChecked(LogMode & lmOverwrite);
    } else {
        DefaultLogChosen();
    }
    ShowLogFolder(LogFolderShown(LogName, logDir_));
    SetShowHints(this, ProgramSettings.ViewSettings.ShowToolTips);
}

// Takes the controls as they stand, hidden ones too, and relies on the handlers having cleared
// what does not apply: with the default log the name is empty and DeleteOld is false.
TLogChoice TLogDialog::Choice() const
{
    TLogChoice c;
    c.Level = levels_->checkedId();
    c.Warnings = ui->cbWarning->isChecked();
    c.Print = ui->cbPrint->isChecked();
    c.ErrorSummary = ui->cbErrSummary->isChecked();
    c.TaskLog = ui->rbTaskLog->isChecked();
    c.Name = ui->edLogname->text();
    c.DeleteOld = ui->cbDelLog->isChecked();
    return c;
}

bool TLogDialog::Execute(QPoint Pos, TLogKind Kind, bool FileSelect, int& LogMode, QString& LogName)
{
    // Without FileSelect the name group is hidden and an empty name is loaded, which selects the
    // default log.
    Load(Kind, FileSelect, LogMode, FileSelect ? LogName : QString());
    adjustSize();
    PlaceFormAt(this, Pos);
    if (exec() != QDialog::Accepted) return false;
    // StoreLogChoice works on a copy of the name, which goes back to the caller only if the name
    // was offered for editing.
    QString name = FileSelect ? LogName : QString();
    StoreLogChoice(Choice(), logDir_, LogMode, name);
    if (FileSelect) LogName = name;
    return true;
}

bool EditLogSettings(QPoint Pos, TLogKind Kind, int& LogMode, QString& LogName)
{
    TLogDialog dialog;
    return dialog.Execute(Pos, Kind, true, LogMode, LogName);
}

bool EditLogMode(QPoint Pos, TLogKind Kind, int& LogMode)
{
    // Only fills the parameter: with FileSelect false, Execute neither reads nor writes it.
    QString none;
    TLogDialog dialog;
    return dialog.Execute(Pos, Kind, false, LogMode, none);
}

}  // namespace corvasta
