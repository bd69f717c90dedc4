/*
 * Shows a modal editor for a few lines of text and hands them back as comma text or plain text.
 * Execute runs the whole sequence: Prepare fills, sizes and places the window, exec waits for the
 * user, and Text reads the memo back only after OK. EditMemo does this with a dialog of its own,
 * in comma text.
 */
#include "app/forms/memo_dialog.h"

#include "ui_memo_dialog.h"

#include "app/main_dialogs.h"
#include "foundation/forms/window_utils.h"
#include "foundation/string_utils.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTextCursor>

namespace corvasta {

TMemoDialog::TMemoDialog(QWidget* parent) : QDialog(parent), ui(std::make_unique<Ui::MemoDialog>())
{
    ui->setupUi(this);
    connect(ui->OKBtn, &QPushButton::clicked, this, &QDialog::accept);
    connect(ui->CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    // Until a text is given the window's Enter is OK's; the text takes the
    // focus when it comes.
    ui->OKBtn->setFocus();
}

TMemoDialog::~TMemoDialog() = default;

void TMemoDialog::changeEvent(QEvent* event)
{
    // retranslateUi puts the form's own title and descriptor back, so the caller's texts are saved
    // first and restored when a descriptor was given.
    if (event->type() == QEvent::LanguageChange) {
        const QString title = windowTitle();
        const QString desc = ui->Descriptor->text();
        ui->retranslateUi(this);
        if (!desc.isEmpty()) {
            setWindowTitle(title);
            ui->Descriptor->setText(desc);
        }
    }
    QDialog::changeEvent(event);
}

void TMemoDialog::Prepare(QPoint APos, const QString& Titel, const QString& Desc, const QString& AText,
                          bool UseCommaText)
{
    setWindowTitle(Titel);
    ui->Descriptor->setText(Desc);
    ui->Memo->setToolTip(Desc);
    // Wrapping is off while the text is loaded and measured, and on again afterwards.
    ui->Memo->setLineWrapMode(QPlainTextEdit::NoWrap);
    const QStringList lines = UseCommaText ? CommaTextToList(AText) : AText.split(QLatin1Char('\n'));
    ui->Memo->setPlainText(lines.join(QLatin1Char('\n')));
    const int widest = MaxListWidth(lines, ui->Memo->font());
    ui->Memo->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    QTextCursor cursor = ui->Memo->textCursor();
    cursor.movePosition(QTextCursor::End);
    ui->Memo->setTextCursor(cursor);

    adjustSize();
    PlaceFormAt(this, APos);
    QScreen* screen = QGuiApplication::screenAt(pos());
    if (!screen) screen = QGuiApplication::primaryScreen();
    const int work = screen ? screen->availableGeometry().width() : 0;
    // The memo's frame and scroll bar come on top of its text.
    const int extra = width() - ui->Memo->viewport()->width();
    // The window only ever grows here: a wanted width below the one adjustSize gave is ignored.
    const int wanted = MemoClientWidth(ui->Memo->viewport()->width(), widest, work) + extra;
    if (wanted > width()) resize(wanted, height());
    ui->Memo->setFocus();
}

QString TMemoDialog::Text(bool UseCommaText) const
{
    const QString text = ui->Memo->toPlainText();
    // Splitting an empty text would give a list with one empty line, so an empty memo returns
    // before that.
    if (text.isEmpty()) return QString();
    return UseCommaText ? ListToCommaText(text.split(QLatin1Char('\n'))) : text;
}

bool TMemoDialog::Execute(QPoint APos, const QString& Titel, const QString& Desc, QString& AText, bool UseCommaText)
{
    Prepare(APos, Titel, Desc, AText, UseCommaText);
    if (exec() != QDialog::Accepted) return false;
    AText = Text(UseCommaText);
    return true;
}

bool EditMemo(QPoint APos, const QString& Titel, const QString& Desc, QString& AText)
{
    TMemoDialog dialog;
    return dialog.Execute(APos, Titel, Desc, AText, true);
}

}  // namespace corvasta
