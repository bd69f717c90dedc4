/*
 * Lets the user name two external programs and the options of the second in a modal dialog.
 * SelectExternalPrograms builds the dialog over the active window and hands the caller's three
 * strings to Execute, which fills the fields, runs the dialog and writes the strings back only
 * after OK. Both browse buttons go through ChooseProgram, whose empty result leaves the fields as
 * they are.
 */
#include "tools/forms/external_viewer_dialog.h"

#include "ui_external_viewer_dialog.h"

#include "foundation/forms/message_dialogs.h"
#include "foundation/safe_format.h"
#include "platform/translation.h"
#include "tools/external_programs_rules.h"

#include <QApplication>
#include <QFileDialog>
#include <QStyle>

namespace corvasta {

TExternalViewerDialog::TExternalViewerDialog(QWidget* parent)
    : QDialog(parent), ui(std::make_unique<Ui::ExternalViewerDialog>())
{
    ui->setupUi(this);
    const QIcon browse = style()->standardIcon(QStyle::SP_DirOpenIcon);
    ui->btViewer->setIcon(browse);
    ui->btCompare->setIcon(browse);
    connect(ui->btViewer, &QToolButton::clicked, this, [this] {
        const QString chosen = ChooseProgram(Tr("Select external file viewer"), ui->edViewer->text());
        if (!chosen.isEmpty()) ui->edViewer->setText(chosen);
    });
    connect(ui->btCompare, &QToolButton::clicked, this, [this] {
        const QString chosen = ChooseProgram(Tr("Select external file-comparison program"), ui->edCompare->text());
        if (chosen.isEmpty()) return;
        ui->edCompare->setText(chosen);
        // The options go with the program just picked, so whatever stood in the field is replaced.
        // A path typed by hand does not come through here and keeps the options as they are.
        ui->edOptions->setText(CompareOptionsFor(chosen));
    });
    connect(ui->OK, &QPushButton::clicked, this, &QDialog::accept);
    connect(ui->Cancel, &QPushButton::clicked, this, &QDialog::reject);
}

TExternalViewerDialog::~TExternalViewerDialog() = default;

void TExternalViewerDialog::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) ui->retranslateUi(this);
    QDialog::changeEvent(event);
}

QString TExternalViewerDialog::ChooseProgram(const QString& Title, const QString& Current)
{
    QFileDialog chooser(this, Title, ProgramStartFolder(Current));
    chooser.setObjectName(QStringLiteral("OpenProgram"));
    chooser.setOption(QFileDialog::DontUseNativeDialog);
    chooser.setFileMode(QFileDialog::ExistingFile);
    chooser.setAcceptMode(QFileDialog::AcceptOpen);
    if (chooser.exec() != QDialog::Accepted || chooser.selectedFiles().isEmpty()) return QString();
    const QString chosen = chooser.selectedFiles().constFirst();
    // A file that cannot be run is reported and then treated like a cancelled chooser: the caller
    // gets an empty string, and the user has to press the browse button again for another try.
    if (!IsRunnableProgram(chosen)) {
        ErrorDialog(SafeFormat(Tr("\"%s\" is not a program that can be run!"), chosen));
        return QString();
    }
    return chosen;
}

bool TExternalViewerDialog::Execute(QString& ViewProg, QString& CompProg, QString& CompOpt)
{
    ui->edViewer->setText(ViewProg);
    ui->edCompare->setText(CompProg);
    ui->edOptions->setText(CompOpt);
    if (exec() != QDialog::Accepted) return false;
    ViewProg = ui->edViewer->text();
    CompProg = ui->edCompare->text();
    CompOpt = ui->edOptions->text();
    return true;
}

bool SelectExternalPrograms(QString& ViewProg, QString& CompProg, QString& CompOpt)
{
    TExternalViewerDialog dialog(QApplication::activeWindow());
    return dialog.Execute(ViewProg, CompProg, CompOpt);
}

}  // namespace corvasta
