/*
 * Builds a 16 by 16 grid in which a character's code is its row times 16 plus its column, and lets
 * the user pick one cell. Mouse, keyboard and the hex field all act on the grid's current cell,
 * which is the only record of the choice. SelectCode and SelectedCode convert between code and
 * cell. SelectChar runs the dialog modally and reads the cell after it is accepted.
 */
#include "foundation/forms/char_table_dialog.h"

#include "ui_char_table_dialog.h"

#include "foundation/forms/window_utils.h"

#include <QEvent>
#include <QHeaderView>
#include <QTableWidgetItem>

namespace corvasta {

namespace {

QString Hex2(int n)
{
    return QStringLiteral("%1").arg(n, 2, 16, QLatin1Char('0')).toUpper();
}

}  // namespace

TCharTableDialog::TCharTableDialog(QWidget* parent) : QDialog(parent), ui(std::make_unique<Ui::TCharTableDialog>())
{
    ui->setupUi(this);
    ui->CharGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ui->CharGrid->setSelectionMode(QAbstractItemView::SingleSelection);
    ui->CharGrid->horizontalHeader()->setDefaultSectionSize(24);
    ui->CharGrid->verticalHeader()->setDefaultSectionSize(24);
    Fill();
    connect(ui->OKBtn, &QPushButton::clicked, this, &QDialog::accept);
    connect(ui->CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    connect(ui->CharGrid, &QTableWidget::cellDoubleClicked, this, &QDialog::accept);
    connect(ui->leValue, &QLineEdit::textEdited, this, &TCharTableDialog::ValueTyped);
    // Gives the grid a current cell from the start, so OK pressed at once returns code 0.
    SelectCode(0);
}

TCharTableDialog::~TCharTableDialog() = default;

void TCharTableDialog::Fill()
{
    QStringList headers;
    for (int i = 0; i < 16; ++i) headers << Hex2(i);
    ui->CharGrid->setHorizontalHeaderLabels(headers);
    // Rows and columns share the labels 00 to 0F: row 04 with column 01 is code 41 hex, 65
    // decimal.
    ui->CharGrid->setVerticalHeaderLabels(headers);
    for (int code = 0; code < 256; ++code) {
        // Control characters have no picture; their cells stay empty but
        // can still be picked.
        const QChar c(code);
        auto* item = new QTableWidgetItem(c.isPrint() ? QString(c) : QString());
        item->setTextAlignment(Qt::AlignCenter);
        ui->CharGrid->setItem(code / 16, code % 16, item);
    }
}

void TCharTableDialog::SetGridFontName(const QString& Name)
{
    QFont font = ui->CharGrid->font();
    // An empty name keeps the grid's own family. The font is set on the existing items, so Fill
    // must have run before.
    if (!Name.isEmpty()) font.setFamily(Name);
    for (int code = 0; code < 256; ++code)
        if (QTableWidgetItem* item = ui->CharGrid->item(code / 16, code % 16)) item->setFont(font);
}

int TCharTableDialog::SelectedCode() const
{
    const int row = ui->CharGrid->currentRow();
    const int column = ui->CharGrid->currentColumn();
    return row < 0 || column < 0 ? 0 : row * 16 + column;
}

void TCharTableDialog::SelectCode(int Code)
{
    if (Code < 0 || Code > 255) return;
    ui->CharGrid->setCurrentCell(Code / 16, Code % 16);
}

void TCharTableDialog::ValueTyped(const QString& Text)
{
    bool ok = false;
    // Hex input: "41" gives 65, row 4, column 1. Text that does not parse, or a value above FF,
    // leaves the selection as it was.
    const int code = Text.trimmed().toInt(&ok, 16);
    if (ok) SelectCode(code);
}

void TCharTableDialog::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) ui->retranslateUi(this);
    QDialog::changeEvent(event);
}

int SelectChar(QPoint APos, const QString& FontName)
{
    TCharTableDialog dialog;
    dialog.SetGridFontName(FontName);
    PlaceFormAt(&dialog, APos);
    // Cancelling and picking cell 0 both return 0, so a caller cannot tell them apart.
    return dialog.exec() == QDialog::Accepted ? dialog.SelectedCode() : 0;
}

}  // namespace corvasta
