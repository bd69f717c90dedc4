/*
 * Lets the user pick backup tasks and start options in a modal dialog and turns them into an
 * option text. Execute puts the caller's texts and task list into the controls, has
 * ParseShortcutOptions set them from the old option text, and after OK gets the new text from
 * BuildCommandLine. What has no control travels in options_ from the parse to the build, so a
 * round trip keeps it. The task list and the lock-screen box must be set up before the parse,
 * which reads both.
 */
#include "scheduler/forms/shortcut_dialog.h"

#include "ui_shortcut_dialog.h"

#include "foundation/program_vocabulary.h"
#include "foundation/string_utils.h"
#include "platform/translation.h"

#include <QEvent>
#include <QFontMetrics>

#include <algorithm>

namespace corvasta {

TShortcutDialog::TShortcutDialog(QWidget* parent) : QDialog(parent), ui(std::make_unique<Ui::ShortcutDialog>())
{
    ui->setupUi(this);
    // A button's position here is the number held in TShortcutOptions::Action, from 0 for
    // rbActNone to 6 for rbActRestart. Parsing, building and UpdateTerminate rely on this order.
    actions_ = {ui->rbActNone,   ui->rbActPrompt,   ui->rbActStandby, ui->rbActHibernate,
                ui->rbActLogoff, ui->rbActShutdown, ui->rbActRestart};
    for (QWidget* w : {static_cast<QWidget*>(ui->laName), static_cast<QWidget*>(ui->OKBtn),
                       static_cast<QWidget*>(ui->lbIniPath)})
        w->setProperty("runtimeTexts", QStringList{QStringLiteral("text")});
    setProperty("runtimeTexts", QStringList{QStringLiteral("title")});
    ui->OKBtn->setText(Tr("OK"));
    ui->rbActNone->setChecked(true);
    connect(ui->OKBtn, &QPushButton::clicked, this, &QDialog::accept);
    connect(ui->CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    // A change of action toggles two buttons and so calls this twice; that does no harm, as the
    // state is worked out afresh from the buttons.
    for (QAbstractButton* b : actions_) connect(b, &QAbstractButton::toggled, this, [this] { UpdateTerminate(); });
    UpdateTerminate();
}

TShortcutDialog::~TShortcutDialog() = default;

void TShortcutDialog::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) {
        // This sets the texts back to the form's own, so the caller's have to be put in again
        // afterwards.
        ui->retranslateUi(this);
        // The caller's texts stay; the window's own follow the language.
        if (!caption_.isEmpty()) setWindowTitle(caption_);
        if (!nameLabel_.isEmpty()) ui->laName->setText(nameLabel_);
        ui->OKBtn->setText(okCaption_.isEmpty() ? Tr("OK") : okCaption_);
    }
    QDialog::changeEvent(event);
}

void TShortcutDialog::UpdateTerminate()
{
    // Terminating programs belongs to ending the session.
    int action = 0;
    // With no button checked the action stays 0. Actions 2 (standby) to 6 (restart) allow the
    // option; 0 and 1 disable it and also clear its tick, so a disabled box cannot hand on an old
    // choice.
    for (int i = 0; i < actions_.size(); ++i)
        if (actions_[i]->isChecked()) action = i;
    ui->cbTerm->setEnabled(action > 1);
    if (action <= 1) ui->cbTerm->setChecked(false);
}

void TShortcutDialog::ShowIniPath()
{
    // Without a settings file of its own the text shows SettingsDir. A long path loses its middle,
    // with at least 200 pixels to fill even while the list is still narrow; the tooltip has it
    // whole.
    const QString path = options_.IniFile.isEmpty() ? SettingsDir : options_.IniFile;
    ui->lbIniPath->setToolTip(path);
    ui->lbIniPath->setText(QFontMetrics(ui->lbIniPath->font()).elidedText(path, Qt::ElideMiddle,
                                                                           std::max(ui->lbConfigs->width(), 200)));
}

void TShortcutDialog::ParseShortcutOptions(const QString& text)
{
    TShortcutOptions o;
    for (int i = 0; i < ui->lbConfigs->count(); ++i) o.Tasks << ui->lbConfigs->item(i)->text();
    // isHidden tells whether the box itself was hidden. isVisible would be false for it as long as
    // the dialog is not on screen, and this runs before exec.
    o.LockScreenVisible = !ui->cbLockScreen->isHidden();
    corvasta::ParseShortcutOptions(text, o);
    options_ = o;
    for (int i = 0; i < ui->lbConfigs->count(); ++i)
        ui->lbConfigs->item(i)->setSelected(o.Selected.contains(ui->lbConfigs->item(i)->text()));
    // A number outside the list leaves the present button checked.
    if (o.Action >= 0 && o.Action < actions_.size()) actions_[o.Action]->setChecked(true);
    ui->cbWritelog->setChecked(o.WriteLog);
    ui->cbTerm->setChecked(o.Terminate);
    ui->cbLockScreen->setChecked(o.LockScreen);
    // Has to follow both the action and the tick: a text with terminating on but action 0 ticks
    // the box above and loses the tick here.
    UpdateTerminate();
    ShowIniPath();
}

QString TShortcutDialog::BuildCommandLine() const
{
    // Starts from the parsed options so that ActErr and IniFile survive; the two task lists are
    // rebuilt in the order of the list box.
    TShortcutOptions o = options_;
    o.Tasks.clear();
    o.Selected.clear();
    for (int i = 0; i < ui->lbConfigs->count(); ++i) {
        o.Tasks << ui->lbConfigs->item(i)->text();
        if (ui->lbConfigs->item(i)->isSelected()) o.Selected << ui->lbConfigs->item(i)->text();
    }
    o.Action = 0;
    for (int i = 0; i < actions_.size(); ++i)
        if (actions_[i]->isChecked()) o.Action = i;
    o.WriteLog = ui->cbWritelog->isChecked();
    o.Terminate = ui->cbTerm->isChecked();
    o.LockScreen = !ui->cbLockScreen->isHidden() && ui->cbLockScreen->isChecked();
    return ShortcutCommandLine(o);
}

bool TShortcutDialog::Execute(const QString& caption, const QString& nameLabel, bool showLockScreen,
                              const QString& tasks, QString& name, QString& options, const QString& okCaption)
{
    caption_ = caption;
    nameLabel_ = nameLabel;
    setWindowTitle(caption);
    okCaption_ = okCaption;
    ui->OKBtn->setText(okCaption.isEmpty() ? Tr("OK") : okCaption);
    ui->laName->setText(nameLabel);
    ui->edName->setText(name);
    ui->lbConfigs->clear();
    const QString lines = CommaTextToLines(tasks);
    for (const QString& t : lines.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts)) ui->lbConfigs->addItem(t);
    // Sets defaults first, since the parse keeps the checked action when the text's number is out
    // of range.
    ui->rbActNone->setChecked(true);
    ui->cbWritelog->setChecked(false);
    ui->cbLockScreen->setVisible(showLockScreen);
    ui->cbLockScreen->setChecked(false);
    ParseShortcutOptions(options);
    // On cancel the caller's name and options have not been touched.
    if (exec() != QDialog::Accepted) return false;
    name = ui->edName->text();
    options = BuildCommandLine();
    return true;
}

bool ExecuteShortcutDialog(QWidget* owner, const QString& caption, const QString& nameLabel, bool showLockScreen,
                           const QString& tasks, QString& name, QString& options, const QString& okCaption)
{
    TShortcutDialog dialog(owner);
    return dialog.Execute(caption, nameLabel, showLockScreen, tasks, name, options, okCaption);
}

}  // namespace corvasta
