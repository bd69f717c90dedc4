/*
 * Asks for one line of text in a modal dialog and hands it back through the caller's string.
 * EnterText builds a fresh dialog for each call, and Execute fills, places and runs it.
 */
#include "foundation/forms/text_dialog.h"

#include "ui_text_dialog.h"

#include "foundation/forms/window_utils.h"

#include <QEvent>

namespace corvasta {

TTextEingabe::TTextEingabe(QWidget* parent) : QDialog(parent), ui(std::make_unique<Ui::TTextEingabe>())
{
    ui->setupUi(this);
    connect(ui->OKBtn, &QPushButton::clicked, this, &QDialog::accept);
    connect(ui->CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
}

TTextEingabe::~TTextEingabe() = default;

bool TTextEingabe::Execute(QPoint APos, const QString& Title, const QString& Desc, QString& AText)
{
    // Kept so that changeEvent can put the caller's texts back after retranslateUi has replaced
    // them with the form's own.
    title_ = Title;
    desc_ = Desc;
    if (!Title.isEmpty()) setWindowTitle(Title);
    if (!Desc.isEmpty()) ui->Descriptor1->setText(Desc);
    ui->TextFeld1->setToolTip(Desc);
    ui->TextFeld1->setText(AText);
    // With the old text selected, typing replaces it at once.
    ui->TextFeld1->selectAll();
    PlaceFormAt(this, APos);
    ui->TextFeld1->setFocus();
    // On cancel AText keeps its old value, so callers may pass the current setting directly.
    if (exec() != QDialog::Accepted) return false;
    AText = ui->TextFeld1->text();
    return true;
}

void TTextEingabe::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) {
        ui->retranslateUi(this);
        RestoreCallerTexts(this, title_, ui->Descriptor1, desc_);
    }
    QDialog::changeEvent(event);
}

bool EnterText(QPoint APos, const QString& Title, const QString& Desc, QString& AText)
{
    TTextEingabe dialog;
    return dialog.Execute(APos, Title, Desc, AText);
}

}  // namespace corvasta
