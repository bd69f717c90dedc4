/*
 * Prompts for how to start one backup task and returns the choice as a dialog result. Prepare
 * stores the task name, sets the caption and places the window by the given point; Execute then
 * runs it modally, and AskTrayStart wraps this in a temporary dialog.
 */
#include "app/forms/start_imm_dialog.h"

#include "ui_start_imm_dialog.h"

#include "app/main_dialogs.h"
#include "foundation/safe_format.h"
#include "platform/translation.h"

#include <QGuiApplication>
#include <QScreen>

namespace corvasta {

TStartImmDialog::TStartImmDialog(QWidget* parent) : QDialog(parent), ui(std::make_unique<Ui::StartImmDialog>())
{
    ui->setupUi(this);
    connect(ui->bbBackup, &QPushButton::clicked, this, [this] { done(tsBackup); });
    connect(ui->bbStandby, &QPushButton::clicked, this, [this] { done(tsBackupStandby); });
    connect(ui->bbHibernate, &QPushButton::clicked, this, [this] { done(tsBackupHibernate); });
    connect(ui->bbCancel, &QPushButton::clicked, this, [this] { done(tsCancel); });
}

TStartImmDialog::~TStartImmDialog() = default;

void TStartImmDialog::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) {
        ui->retranslateUi(this);
        // retranslateUi has just reset the title, so the task's caption is written again.
        ShowCaption();
    }
    QDialog::changeEvent(event);
}

void TStartImmDialog::ShowCaption()
{
    if (!taskName_.isEmpty()) setWindowTitle(Tr("Backup task: ") + taskName_);
}

void TStartImmDialog::Prepare(QPoint Pos, const QString& TaskName)
{
    taskName_ = TaskName;
    ShowCaption();
    // Sized before the move, because the placement uses the frame size.
    adjustSize();
    QScreen* screen = QGuiApplication::screenAt(Pos);
    // A point on no screen falls back to the primary one; with no screen at all, the work area is
    // an empty rectangle.
    if (!screen) screen = QGuiApplication::primaryScreen();
    const QRect work = screen ? screen->availableGeometry() : QRect();
    move(TrayPromptPlace(Pos, frameGeometry().size(), work));
    ui->bbBackup->setFocus();
}

int TStartImmDialog::Execute(QPoint Pos, const QString& TaskName)
{
    Prepare(Pos, TaskName);
    // Escape and the window's close box count as Cancel.
    const int result = exec();
    return result == QDialog::Rejected ? tsCancel : result;
}

int AskTrayStart(QPoint Pos, const QString& TaskName)
{
    TStartImmDialog dialog;
    return dialog.Execute(Pos, TaskName);
}

}  // namespace corvasta
