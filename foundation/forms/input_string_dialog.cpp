/*
 * Asks for one line of text in a modal box: EditString makes a temporary dialog, and Execute
 * fills, sizes and places it, then writes the field back to the caller's string only after OK.
 */
#include "foundation/forms/input_string_dialog.h"

#include "ui_input_string_dialog.h"

#include "foundation/forms/window_utils.h"

#include <QEvent>

namespace corvasta {

TInputStringDialog::TInputStringDialog(QWidget* parent)
    : QDialog(parent), ui(std::make_unique<Ui::TInputStringDialog>())
{
    ui->setupUi(this);
    defWidth_ = sizeHint().width();
    connect(ui->OKBtn, &QPushButton::clicked, this, &QDialog::accept);
    connect(ui->CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
}

TInputStringDialog::~TInputStringDialog() = default;

bool TInputStringDialog::Execute(QPoint APos, const QString& Titel, const QString& Desc, QString& AText)
{
    title_ = Titel;
    desc_ = Desc;
    if (!Titel.isEmpty()) setWindowTitle(Titel);
    ui->Descriptor->setText(Desc);
    ui->TextFeld->setToolTip(Desc);
    ui->TextFeld->setText(AText);
    // Wide enough for the text, never narrower than designed.
    const int wanted = ui->TextFeld->fontMetrics().horizontalAdvance(AText) + 20;
    // The difference of the two size hints is the room the dialog needs around the field. With
    // hints of 300 and 130, a text 400 wide wants 420, and the dialog becomes 420 + 170 = 590
    // wide.
    resize(std::max(defWidth_, wanted + (sizeHint().width() - ui->TextFeld->sizeHint().width())), sizeHint().height());
    PlaceFormAt(this, APos);
    ui->TextFeld->setFocus();
    if (exec() != QDialog::Accepted) return false;
    AText = ui->TextFeld->text();
    return true;
}

void TInputStringDialog::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) {
        ui->retranslateUi(this);
        // retranslateUi has just written the layout's own texts over the caller's title and
        // description, so they are put back after it.
        RestoreCallerTexts(this, title_, ui->Descriptor, desc_);
    }
    QDialog::changeEvent(event);
}

bool EditString(QPoint APos, const QString& Titel, const QString& Desc, QString& AText)
{
    TInputStringDialog dialog;
    return dialog.Execute(APos, Titel, Desc, AText);
}

}  // namespace corvasta
