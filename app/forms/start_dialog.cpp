/*
 * Asks what to do with one task file and hands back the chosen answer. ExecuteStartDialog builds
 * the dialog, lets Prepare check the file and fill in the name and note, and runs it modally only
 * if that succeeds. The buttons go through Choose, which stores the answer before ending the
 * dialog.
 */
#include "app/forms/start_dialog.h"

#include "ui_start_dialog.h"

#include "foundation/forms/message_dialogs.h"
#include "foundation/safe_format.h"
#include "foundation/string_utils.h"
#include "foundation/unicode_ini_file.h"
#include "platform/translation.h"

#include <QEvent>
#include <QFileInfo>

namespace corvasta {

TStartDialog::TStartDialog(QWidget* parent) : QDialog(parent), ui(std::make_unique<Ui::StartDialog>())
{
    ui->setupUi(this);
    QFont bold = ui->lblTaskName->font();
    bold.setBold(true);
    ui->lblTaskName->setFont(bold);
    ui->memNote->setFont(bold);
    ui->memNote->hide();
    connect(ui->StartBtn, &QPushButton::clicked, this, [this] { Choose(saStart); });
    connect(ui->EditBtn, &QPushButton::clicked, this, [this] { Choose(saEdit); });
    connect(ui->PanelBtn, &QPushButton::clicked, this, [this] { Choose(saPanel); });
    connect(ui->CancelBtn, &QPushButton::clicked, this, [this] { Choose(saCancel); });
}

TStartDialog::~TStartDialog() = default;

void TStartDialog::Choose(int answer)
{
    // Escape and the close box bypass Choose, so answer_ then keeps saCancel instead of QDialog's
    // Rejected, which is 0 and no TStartAnswer.
    answer_ = answer;
    done(answer);
}

bool TStartDialog::Prepare(const QString& title, const QString& taskName)
{
    setWindowTitle(title);
    if (!QFileInfo(taskName).isFile()) {
        ErrorDialog(SafeFormat(Tr("File\r\n\"%s\"\r\nnot found!"), taskName));
        answer_ = saCancel;
        return false;
    }
    QString note;
    try {
        // In the file the note has # in place of double quotes; they must be back before
        // CommaTextToList splits it into lines.
        note = TUnicodeIniFile::CreateForRead(taskName)
                   .ReadString(QStringLiteral("Global"), QStringLiteral("Note"), QString())
                   .replace(QLatin1Char('#'), QLatin1Char('"'));
    } catch (const std::exception&) {
        // A task file that cannot be read still has a name to start.
    }
    ui->memNote->setPlainText(CommaTextToList(note).join(QLatin1Char('\n')));
    ui->memNote->setVisible(!note.isEmpty());
    // A long path loses its middle to fit 480 pixels, measured in the bold font; the tooltip keeps
    // it whole.
    const QFontMetrics metrics(ui->lblTaskName->font());
    ui->lblTaskName->setText(metrics.elidedText(taskName, Qt::ElideMiddle, 480));
    ui->lblTaskName->setToolTip(taskName);
    adjustSize();
    return true;
}

void TStartDialog::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) {
        // retranslateUi puts back the form's own title, so the caller's is saved around it.
        const QString title = windowTitle();
        ui->retranslateUi(this);
        setWindowTitle(title);
    }
    QDialog::changeEvent(event);
}

int ExecuteStartDialog(const QString& title, const QString& taskName, QWidget* parent)
{
    TStartDialog dialog(parent);
    if (!dialog.Prepare(title, taskName)) return saCancel;
    dialog.exec();
    return dialog.Answer();
}

}  // namespace corvasta
