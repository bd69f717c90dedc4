/*
 * Asks for one line of text in an editable combo box whose items are the history. The dialog keeps
 * no second copy of them: LoadFromIni or SetHistory fills the box, an accepted Execute adds the
 * new text, and History or the destructor reads the items out. The filling has to come before
 * Execute, which decides from the item count whether a drop-down is offered. InputTextHist goes
 * through these steps with a temporary dialog.
 */
#include "foundation/forms/input_text_dialog.h"

#include "ui_input_text_dialog.h"

#include "foundation/forms/char_table_dialog.h"
#include "foundation/forms/control_helpers.h"
#include "foundation/forms/window_utils.h"

#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>

namespace corvasta {

TInputTextDialog::TInputTextDialog(QWidget* parent) : QDialog(parent), ui(std::make_unique<Ui::TInputTextDialog>())
{
    ui->setupUi(this);
    defWidth_ = sizeHint().width();
    connect(ui->OKBtn, &QPushButton::clicked, this, &QDialog::accept);
    connect(ui->CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    connect(ui->CharTabBtn, &QPushButton::clicked, this, &TInputTextDialog::CharTable);
    // Plain until Execute knows whether there are entries.
    SetComboSimpleStyle(ui->TextFeld, true);
    KeepTypedCase(ui->TextFeld);
}

TInputTextDialog::~TInputTextDialog()
{
    if (iniName_.isEmpty() || iniSection_.isEmpty()) return;
    try {
        // Runs after a cancelled dialog too; the list then simply lacks the rejected text.
        SaveComboHistory(iniName_, iniSection_, true, ui->TextFeld, -1, false);
    } catch (...) {
        // Nothing to report to from here; the stored history stays as it was.
    }
}

void TInputTextDialog::LoadFromIni(const QString& AIniName, const QString& AIniSection)
{
    iniName_ = AIniName;
    iniSection_ = AIniSection;
    // Both names are stored before this check, so an empty one also turns off the saving in the
    // destructor.
    if (iniName_.isEmpty() || iniSection_.isEmpty()) return;
    LoadComboHistory(iniName_, iniSection_, ui->TextFeld, -1, false);
}

QStringList TInputTextDialog::History() const
{
    QStringList entries;
    for (int i = 0; i < ui->TextFeld->count(); ++i) entries << ui->TextFeld->itemText(i);
    return entries;
}

void TInputTextDialog::SetHistory(const QStringList& Entries, bool Sorted)
{
    // Sorts a copy; the caller's list keeps its order.
    QStringList items = Entries;
    if (Sorted) items.sort(Qt::CaseInsensitive);
    ui->TextFeld->clear();
    ui->TextFeld->addItems(items);
}

bool TInputTextDialog::Execute(QPoint APos, const QString& Titel, const QString& Desc, bool ShowTable,
                               const QString& AFontName, QString& AText)
{
    title_ = Titel;
    desc_ = Desc;
    if (!Titel.isEmpty()) setWindowTitle(Titel);
    ui->Descriptor->setText(Desc);
    ui->TextFeld->setToolTip(Desc);
    ui->CharTabBtn->setVisible(ShowTable);
    // Set before the width is measured below, since the measure depends on the font. CharTable
    // opens with this family too.
    if (!AFontName.isEmpty()) {
        QFont font = ui->TextFeld->font();
        font.setFamily(AFontName);
        ui->TextFeld->setFont(font);
    }
    SetComboSimpleStyle(ui->TextFeld, ui->TextFeld->count() == 0);
    ui->TextFeld->setEditText(AText);
    const int wanted = ui->TextFeld->fontMetrics().horizontalAdvance(AText) + 20;
    // Here the real widths give the room around the field: a dialog of 400 with a field of 380
    // leaves 20, so a text 500 wide makes it 520 + 20 = 540. The height stays as it is.
    resize(std::max(defWidth_, wanted + (width() - ui->TextFeld->width())), height());
    PlaceFormAt(this, APos);
    ui->TextFeld->setFocus();
    if (exec() != QDialog::Accepted) return false;
    AText = ui->TextFeld->currentText();
    AddToComboHistory(ui->TextFeld, AText);
    // Set again after the list has changed, so that the field ends up with the accepted text.
    ui->TextFeld->setEditText(AText);
    return true;
}

void TInputTextDialog::CharTable()
{
    const int code = SelectChar(TopRightPos(ui->CharTabBtn), ui->TextFeld->font().family());
    // Code 0 adds nothing; the focus goes back to the field either way.
    if (code != 0) AppendToEdit(ui->TextFeld->lineEdit(), QString(QChar(code)));
    ui->TextFeld->setFocus();
}

void TInputTextDialog::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) {
        ui->retranslateUi(this);
        RestoreCallerTexts(this, title_, ui->Descriptor, desc_);
    }
    QDialog::changeEvent(event);
}

bool InputTextHist(QPoint APos, const QString& Titel, const QString& Desc, bool ShowTable, const QString& AFontName,
                   QStringList* History, bool Sorted, QString& AText)
{
    TInputTextDialog dialog;
    if (History) dialog.SetHistory(*History, Sorted);
    if (!dialog.Execute(APos, Titel, Desc, ShowTable, AFontName, AText)) return false;
    // Reached only after OK, so a cancelled dialog leaves the caller's list untouched.
    if (History) *History = dialog.History();
    return true;
}

bool InputText(QPoint APos, const QString& Titel, const QString& Desc, bool ShowTable, QString& AText)
{
    return InputTextHist(APos, Titel, Desc, ShowTable, QString(), nullptr, false, AText);
}

}  // namespace corvasta
