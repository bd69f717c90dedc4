/*
 * Shows a text file in a read-only window with searching, jumps between markers, printing, a
 * choice of code page and deleting. ShowTextFile hands a request to the one shared viewer, Execute
 * copies it into the members, and showEvent loads the text, so the members must be set before the
 * window shows. LoadFile reads the file and fills the Memo; LoadText adds the caret's place and
 * the error text. read_ tells how the shown text was read and is needed again when a changed text
 * is written back. Place and font come from an ini file and return to it in the destructor.
 */
#include "foundation/forms/show_text_dialog.h"

#include "ui_show_text_dialog.h"

#include "foundation/file_change_watch.h"
#include "foundation/forms/popup_list.h"
#include "foundation/forms/printer_list.h"
#include "foundation/forms/text_printing.h"
#include "foundation/forms/window_utils.h"
#include "foundation/number_texts.h"
#include "foundation/printer_settings.h"
#include "foundation/safe_format.h"
#include "foundation/unicode_ini_file.h"
#include "platform/translation.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFontDialog>
#include <QKeyEvent>
#include <QPointer>
#include <QPrintDialog>
#include <QPrinter>
#include <QSaveFile>
#include <QScrollBar>
#include <QShortcut>
#include <QShortcutEvent>
#include <QStyle>
#include <QTextBlock>
#include <QTextDocument>

#include <algorithm>

namespace corvasta {

namespace {

const QString ViewSection = QStringLiteral("View");

// The QPointer becomes null by itself when the viewer is deleted, also when its parent window
// deletes it, so a test of Shared() is enough to know whether a viewer exists.
QPointer<TShowTextDialog>& Shared()
{
    static QPointer<TShowTextDialog> viewer;
    return viewer;
}

// The number stored as "FontStyle": bold and underlined gives 1 + 4 = 5. ApplyStyleBits has to use
// the same bits, or stored settings come back as another style.
uint8_t StyleBits(const QFont& f)
{
    return static_cast<uint8_t>((f.bold() ? 1 : 0) | (f.italic() ? 2 : 0) | (f.underline() ? 4 : 0) |
                                (f.strikeOut() ? 8 : 0));
}

// Sets all four styles, so a bit that is missing switches its style off; 0 gives a plain font.
void ApplyStyleBits(QFont& f, int bits)
{
    f.setBold(bits & 1);
    f.setItalic(bits & 2);
    f.setUnderline(bits & 4);
    f.setStrikeOut(bits & 8);
}

// Qt's file dialogs take "description (mask)" filters separated by ";;".
QString QtFilter(const QString& filter)
{
    // The parts come in pairs of description and mask: "Logs|*.log;*.txt" becomes "Logs (*.log
    // *.txt)". A last part without a partner is dropped, and an empty filter gives an empty text.
    const QStringList parts = filter.split(QLatin1Char('|'));
    QStringList out;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2)
        out << parts[i] + QStringLiteral(" (") + QString(parts[i + 1]).replace(QLatin1Char(';'), QLatin1Char(' ')) +
                   QLatin1Char(')');
    return out.join(QStringLiteral(";;"));
}

// A button's mnemonic normally clicks it 100 ms later (the press is shown
// first); a search option must be in effect at once, or Enter typed right
// after Alt+U searches the old way.
class ImmediateMnemonic : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // An ambiguous shortcut belongs to several widgets, so it must not click one of them; Qt's
        // usual handling moves the focus instead.
        if (event->type() != QEvent::Shortcut || static_cast<QShortcutEvent*>(event)->isAmbiguous())
            return QObject::eventFilter(watched, event);
        // The cast holds only because the filter is installed on buttons alone.
        auto* button = static_cast<QAbstractButton*>(watched);
        button->setFocus(Qt::ShortcutFocusReason);
        button->click();
        // The event ends here; passed on, it would make the button click a second time and undo
        // the change of the check box.
        return true;
    }
};

}  // namespace

TShowTextDialog::TShowTextDialog(QWidget* parent)
    : QDialog(parent), ui(std::make_unique<Ui::ShowTextDialog>()),
      watch_(std::make_unique<TFileChangeWatch>([this] { FileChanged(); }))
{
    ui->setupUi(this);
    setWindowFlag(Qt::WindowMaximizeButtonHint, true);
    QFont font(QStringLiteral("Courier New"));
    font.setStyleHint(QFont::TypeWriter);
    font.setFixedPitch(true);
    font.setPointSize(QFontDatabase::systemFont(QFontDatabase::FixedFont).pointSize());
    ui->Memo->setFont(font);
    // The selection (a found marker) stays visible while the search bar
    // has the focus.
    QPalette pal = ui->Memo->palette();
    pal.setColor(QPalette::Inactive, QPalette::Highlight, pal.color(QPalette::Active, QPalette::Highlight));
    pal.setColor(QPalette::Inactive, QPalette::HighlightedText, pal.color(QPalette::Active, QPalette::HighlightedText));
    ui->Memo->setPalette(pal);
    ui->Memo->setTextInteractionFlags(Qt::TextSelectableByKeyboard | Qt::TextSelectableByMouse);
    // Needed for the Delete key, which eventFilter takes from the Memo.
    ui->Memo->installEventFilter(this);

    ui->UpdateBtn->setIcon(style()->standardIcon(QStyle::SP_BrowserReload, nullptr, this));
    ui->FontBtn->setIcon(style()->standardIcon(QStyle::SP_FileDialogDetailedView, nullptr, this));
    ui->EncBtn->setIcon(style()->standardIcon(QStyle::SP_FileDialogContentsView, nullptr, this));
    ui->PrevSectBtn->setIcon(style()->standardIcon(QStyle::SP_ArrowUp, nullptr, this));
    ui->NextSectBtn->setIcon(style()->standardIcon(QStyle::SP_ArrowDown, nullptr, this));
    ui->PrevErrBtn->setIcon(style()->standardIcon(QStyle::SP_MediaSeekBackward, nullptr, this));
    ui->NextErrBtn->setIcon(style()->standardIcon(QStyle::SP_MediaSeekForward, nullptr, this));
    ui->btnFindClose->setIcon(style()->standardIcon(QStyle::SP_DialogCloseButton, nullptr, this));
    ui->pnFind->hide();
    auto* immediate = new ImmediateMnemonic(this);
    for (QAbstractButton* option : QList<QAbstractButton*>{ui->cbMatchCase, ui->cbWholeWord, ui->cbUp})
        option->installEventFilter(immediate);
    // Tab goes through the controls in the order of this array, as each one is linked to the one
    // before it. A new control needs its place here.
    QWidget* const order[] = {ui->Memo,        ui->OpenBtn,     ui->UpdateBtn,   ui->FontBtn,   ui->EncBtn,
                              ui->PrintBtn,    ui->DeleteBtn,   ui->SearchBtn,   ui->PrevSectBtn, ui->NextSectBtn,
                              ui->PrevErrBtn,  ui->NextErrBtn,  ui->EndeBtn,     ui->edFind,    ui->cbMatchCase,
                              ui->cbWholeWord, ui->cbUp,        ui->btnFindNext, ui->btnFindClose};
    for (size_t i = 1; i < std::size(order); ++i) setTabOrder(order[i - 1], order[i]);

    ListSelectDialog_ = new TListSelectDialog(this);
    lWidth_ = width();

    connect(ui->OpenBtn, &QAbstractButton::clicked, this, [this] { OpenClick(); });
    // Goes through LoadText, so the caret returns to the requested line or the end, unlike a
    // reload by FileChanged, which can keep its line.
    connect(ui->UpdateBtn, &QAbstractButton::clicked, this, [this] { LoadText(textName_); });
    connect(ui->FontBtn, &QAbstractButton::clicked, this, [this] { FontClick(); });
    connect(ui->EncBtn, &QAbstractButton::clicked, this, [this] { EncClick(); });
    connect(ui->PrintBtn, &QAbstractButton::clicked, this, [this] { PrintClick(); });
    connect(ui->DeleteBtn, &QAbstractButton::clicked, this, [this] { DeleteClick(); });
    connect(ui->SearchBtn, &QAbstractButton::clicked, this, [this] { ShowFindBar(); });
    connect(ui->PrevSectBtn, &QAbstractButton::clicked, this, [this] { PrevSection(); });
    connect(ui->NextSectBtn, &QAbstractButton::clicked, this, [this] { NextSection(); });
    connect(ui->PrevErrBtn, &QAbstractButton::clicked, this, [this] { PrevError(); });
    connect(ui->NextErrBtn, &QAbstractButton::clicked, this, [this] { NextError(); });
    connect(ui->EndeBtn, &QAbstractButton::clicked, this, [this] { reject(); });
    connect(ui->btnFindNext, &QAbstractButton::clicked, this, [this] { FindNext(false); });
    connect(ui->btnFindClose, &QAbstractButton::clicked, this, [this] { HideFindBar(); });
    connect(ui->Memo, &QPlainTextEdit::cursorPositionChanged, this, [this] { UpdatePosition(); });
    // The number of lines can change without a move of the caret, and the position text shows
    // both.
    connect(ui->Memo, &QPlainTextEdit::textChanged, this, [this] { UpdatePosition(); });

    auto* find = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_F), this);
    connect(find, &QShortcut::activated, this, [this] { ShowFindBar(); });
    auto* next = new QShortcut(QKeySequence(Qt::Key_F3), this);
    connect(next, &QShortcut::activated, this, [this] { FindNext(false); });
    auto* previous = new QShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F3), this);
    connect(previous, &QShortcut::activated, this, [this] { FindNext(true); });
}

TShowTextDialog::~TShowTextDialog()
{
    // The place and font are read off the widgets, which still exist while the destructor's body
    // runs.
    SaveViewSettings();
}

void TShowTextDialog::LoadViewSettings(const QString& AIniName)
{
    // Without a file iniName_ stays as it was: for a new viewer that means Execute places the
    // window by the request and nothing is saved at the end.
    if (AIniName.isEmpty() || !QFileInfo::exists(AIniName)) return;
    iniName_ = AIniName;
    posFromIni_ = true;
    const TUnicodeIniFile ini = TUnicodeIniFile::CreateForRead(AIniName);
    const QRect g = geometry();
    // The window's present values are the defaults, so a missing key changes nothing.
    const int top = ini.ReadInteger(ViewSection, QStringLiteral("Top"), g.top());
    const int left = ini.ReadInteger(ViewSection, QStringLiteral("Left"), g.left());
    const int h = ini.ReadInteger(ViewSection, QStringLiteral("Height"), height());
    const int w = ini.ReadInteger(ViewSection, QStringLiteral("Width"), width());
    move(left, top);
    // A stored size that is too small, zero or negative is raised to the least size the layout can
    // use.
    resize(std::max(w, minimumSizeHint().width()), std::max(h, minimumSizeHint().height()));
    QFont f = ui->Memo->font();
    f.setFamily(ini.ReadString(ViewSection, QStringLiteral("FontName"), f.family()));
    const int size = ini.ReadInteger(ViewSection, QStringLiteral("FontSize"), f.pointSize());
    // A font sized in pixels reports -1 as its point size, and setPointSize takes positive values
    // only.
    if (size > 0) f.setPointSize(size);
    ApplyStyleBits(f, ini.ReadInteger(ViewSection, QStringLiteral("FontStyle"), 0));
    ui->Memo->setFont(f);
    // showEvent resizes to lWidth_; without this line it would put back the width from the
    // constructor.
    lWidth_ = width();
}

void TShowTextDialog::SaveViewSettings() const
{
    // A settings file deleted in the meantime is not made again.
    if (iniName_.isEmpty() || !QFileInfo::exists(iniName_)) return;
    // The destructor calls this method, and an exception leaving a destructor ends the program.
    try {
        TUnicodeIniFile ini = TUnicodeIniFile::CreateForWrite(iniName_, false);
        const QRect g = geometry();
        ini.WriteInteger(ViewSection, QStringLiteral("Top"), g.top());
        ini.WriteInteger(ViewSection, QStringLiteral("Left"), g.left());
        ini.WriteInteger(ViewSection, QStringLiteral("Height"), g.height());
        ini.WriteInteger(ViewSection, QStringLiteral("Width"), g.width());
        const QFont f = ui->Memo->font();
        ini.WriteString(ViewSection, QStringLiteral("FontName"), f.family());
        ini.WriteInteger(ViewSection, QStringLiteral("FontSize"), f.pointSize());
        ini.WriteInteger(ViewSection, QStringLiteral("FontStyle"), StyleBits(f));
        ini.UpdateFile();
    } catch (const Exception& e) {
        // Closing the viewer goes on; the place is simply not kept.
        std::fprintf(stderr, "%s\n", e.Message().toUtf8().constData());
    }
}

// One tool can stand for two buttons, as sbOpen does for opening and reloading. Visibility counts
// beyond the looks: ShowFindBar does nothing while SearchBtn is hidden, and the Delete key works
// only while DeleteBtn is visible.
void TShowTextDialog::LayOutButtons(TShowDlgButtons Buttons)
{
    const struct {
        QAbstractButton* button;
        TShowDlgBtn tool;
    } order[] = {{ui->OpenBtn, sbOpen},       {ui->UpdateBtn, sbOpen},     {ui->FontBtn, sbFont},
                 {ui->EncBtn, sbCodepage},    {ui->PrintBtn, sbPrint},     {ui->DeleteBtn, sbErase},
                 {ui->SearchBtn, sbSearch},   {ui->PrevSectBtn, sbSection}, {ui->NextSectBtn, sbSection},
                 {ui->PrevErrBtn, sbError},   {ui->NextErrBtn, sbError}};
    for (const auto& o : order) o.button->setVisible(Buttons.Contains(o.tool));
}

void TShowTextDialog::RetranslateHints()
{
    QAbstractButton* jumps[] = {ui->PrevSectBtn, ui->NextSectBtn, ui->PrevErrBtn, ui->NextErrBtn};
    for (int i = 0; i < 4; ++i) {
        // An empty hint leaves the form's own text. The four places are previous and next section,
        // then previous and next error, as Execute fills them.
        if (hints_[i].isEmpty()) continue;
        jumps[i]->setToolTip(hints_[i]);
        jumps[i]->setAccessibleName(hints_[i]);
    }
}

void TShowTextDialog::Execute(const TShowTextRequest& r)
{
    if (isVisible()) {
        // A viewer already on screen just changes its file; when the new one is missing, the shown
        // text stays.
        if (QFileInfo::exists(r.TextDatei)) LoadText(r.TextDatei);
        raise();
        activateWindow();
        return;
    }
    if (!posFromIni_) PlaceFormAt(this, r.APos);
    title_ = r.Title;
    setWindowTitle(r.Title + QStringLiteral(" [") + r.TextDatei + QLatin1Char(']'));
    filter_ = r.Filter;
    lPos_ = r.Line;
    dlgType_ = r.DlgType;
    LayOutButtons(r.Buttons);
    if (r.Buttons.Contains(sbSection)) {
        sectText_ = r.SrchText1;
        hints_[0] = r.PrevCap1;
        hints_[1] = r.NextCap1;
    }
    if (r.Buttons.Contains(sbError)) {
        errText_ = r.SrchText2;
        hints_[2] = r.PrevCap2;
        hints_[3] = r.NextCap2;
    }
    RetranslateHints();
    // A code page the user chose stays for the viewer's lifetime.
    if (codePage_ == 0) codePage_ = r.CodePage;
    // Ends the call before anything is shown. For a modal request ShowTextFile then deletes the
    // hidden viewer.
    if (!QFileInfo::exists(r.TextDatei)) {
        ErrorDialog(TrDomain("dialogs", "File: ") + SafeFormat(TrDomain("dialogs", "\"%s\" not found!"), r.TextDatei));
        return;
    }
    // Set before exec or show, since both lead to showEvent, which loads textName_; LoadFile looks
    // at follow_ to decide on the watch.
    textName_ = r.TextDatei;
    follow_ = r.Follow;
    if (dlgType_ == stModal) {
        setModal(true);
        exec();
    } else {
        setModal(false);
        show();
        raise();
        activateWindow();
    }
}

void TShowTextDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // The window system tells of its own mapping later (and again after a
    // restore from the task bar): the text, its place and the search
    // direction the user may have set by then stay as they are.
    if (event->spontaneous()) return;
    ListSelectDialog_->SetSorted(false);
    ListSelectDialog_->SetWidth(ListSelectDialog_->width() / 4);
    // The choice in the list of code pages comes back through this callback, not as a result of
    // ShowList in EncClick.
    ListSelectDialog_->OnSelect = [this](int number) { SetCodePage(number); };
    // The printer as the system has it now: the one named, else its default.
    // Without any, there is nothing to print on.
    PrinterSettings.PrtName = ChosenPrinterName(PrinterSettings.PrtName);
    // Has to follow the choice of the printer, because it tests whether PrtName is empty.
    OfferPrint();
    if (lWidth_ > 0) resize(lWidth_, height());
    FitFormToWorkArea(this);
    // Loaded after the resizing, so that LoadText scrolls in a window of its final size.
    LoadText(textName_);
    ui->Memo->setFocus();
}

void TShowTextDialog::closeEvent(QCloseEvent* event)
{
    lWidth_ = width();
    QDialog::closeEvent(event);
}

void TShowTextDialog::reject()
{
    // Escape in the search bar closes the bar alone. HideFindBar moves the focus to the Memo, so a
    // second Escape closes the window.
    if (ui->pnFind->isVisible() && ui->pnFind->isAncestorOf(focusWidget())) {
        HideFindBar();
        return;
    }
    lWidth_ = width();
    QDialog::reject();
}

void TShowTextDialog::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) {
        ui->retranslateUi(this);
        RetranslateHints();
        // A greyed Print says why in the new language; before the window
        // first showed, it has looked for no printer yet.
        if (!ui->PrintBtn->isEnabled()) OfferPrint();
        // The title and the position text are built by the program, so retranslateUi cannot renew
        // them and they are made again here.
        if (!textName_.isEmpty()) {
            setWindowTitle(title_ + QStringLiteral(" [") + textName_ + QLatin1Char(']'));
            UpdatePosition();
        }
    }
    QDialog::changeEvent(event);
}

bool TShowTextDialog::eventFilter(QObject* watched, QEvent* event)
{
    // Acts on the release of the key, and only with a selection and a visible DeleteBtn; otherwise
    // the event goes on as usual.
    if (watched == ui->Memo && event->type() == QEvent::KeyRelease &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Delete && ui->DeleteBtn->isVisible() &&
        ui->Memo->textCursor().hasSelection()) {
        DeleteSelection();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

// Fills the Memo from the file but leaves the caret's place to the caller. On failure the Memo and
// read_ keep their contents, while textName_ already names the new file; the caller has to show
// the error.
bool TShowTextDialog::LoadFile(const QString& FileName)
{
    textName_ = FileName;
    watch_->Watch(follow_ ? FileName : QString());
    QString error;
    TViewerText read;
    if (!ReadViewerFile(FileName, codePage_, read, error)) return false;
    if (read.InvalidCodePage) {
        ErrorDialogAt(BottomRightPos(ui->EncBtn), TrDomain("dialogs", "Invalid code page - code page 1252 (Western European) is used!"));
        // Kept in the member, so later loads use the fallback directly instead of reporting the
        // same invalid page again. The file is then read anew, as its text depends on the page.
        codePage_ = FallbackCodePage;
        if (!ReadViewerFile(FileName, codePage_, read, error)) return false;
    }
    read_ = read;
    ui->Memo->setPlainText(read.Text);
    // The empty text matters too: it clears the message a jump has left from the former text.
    SetNavigation(read.SkippedBytes > 0
                      ? SafeFormat(TrDomain("dialogs", "Only the end of the file is shown: its first %s are left out."),
                                   ByteSizeText(read.SkippedBytes, false, false))
                      : QString());
    return true;
}

void TShowTextDialog::LoadText(const QString& FileName)
{
    if (!LoadFile(FileName)) {
        read_ = TViewerText{};
        ui->Memo->setPlainText(QStringLiteral("*** ") +
                               SafeFormat(TrDomain("dialogs", "Error loading file: \"%s\""), FileName));
    }
    QTextDocument* doc = ui->Memo->document();
    const int count = doc->blockCount();
    // lPos_ counts from 1, blocks from 0. With 100 lines, 1 gives block 0 and 99 gives block 98;
    // 100, 0, -1 and anything beyond the end give block 99, the last.
    const int target = lPos_ > 0 && lPos_ < count ? lPos_ - 1 : count - 1;
    QTextCursor c(doc->findBlockByNumber(target));
    ui->Memo->setTextCursor(c);
    if (target == count - 1) ui->Memo->verticalScrollBar()->setValue(ui->Memo->verticalScrollBar()->maximum());
    else ui->Memo->verticalScrollBar()->setValue(0);
    ui->Memo->ensureCursorVisible();
    // From the last line, where the caret stands when no line was asked for, the text to search
    // lies above.
    ui->cbUp->setChecked(true);
    UpdatePosition();
}

void TShowTextDialog::ReloadText()
{
    // A hidden viewer needs no reload, as showEvent loads the file at its next showing.
    if (isVisible()) LoadText(textName_);
}

void TShowTextDialog::FileChanged()
{
    if (!isVisible() || textName_.isEmpty()) return;
    const QTextCursor caret = ui->Memo->textCursor();
    const int line = caret.blockNumber();
    // On the last line the caret is placed anew by LoadText. Elsewhere LoadFile runs first, and if
    // it fails, LoadText tries again and shows the error.
    if (line >= ui->Memo->document()->blockCount() - 1 || !LoadFile(textName_)) {
        LoadText(textName_);
        return;
    }
    // Someone reading further up keeps reading there.
    const int scrolled = ui->Memo->verticalScrollBar()->value();
    QTextDocument* doc = ui->Memo->document();
    // The file may have become shorter: a caret in block 20 goes to block 9 when 10 lines are
    // left.
    ui->Memo->setTextCursor(QTextCursor(doc->findBlockByNumber(std::min(line, doc->blockCount() - 1))));
    ui->Memo->verticalScrollBar()->setValue(scrolled);
    UpdatePosition();
}

void TShowTextDialog::UpdatePosition()
{
    ui->lbPosition->setText(
        LinePositionText(ui->Memo->textCursor().blockNumber(), ui->Memo->document()->blockCount()));
}

void TShowTextDialog::SetNavigation(const QString& Text)
{
    ui->lbNavigation->setText(Text);
}

// Searches from the caret without wrapping round; when nothing is found, caret and selection stay.
// A match becomes the selection, and the next search starts beyond it, so repeated calls move from
// match to match.
bool TShowTextDialog::SearchMemo(bool ScrollAhead, const QString& Text, bool Down, bool Reverse)
{
    if (Text.isEmpty() || ui->Memo->document()->isEmpty()) return false;
    QTextDocument::FindFlags flags;
    // Reverse turns the direction round: Down without Reverse goes forward, Down with Reverse goes
    // back, and neither of them also goes back.
    if (Down == Reverse) flags |= QTextDocument::FindBackward;
    if (ui->cbMatchCase->isChecked()) flags |= QTextDocument::FindCaseSensitively;
    if (ui->cbWholeWord->isChecked()) flags |= QTextDocument::FindWholeWords;
    const QTextCursor found = ui->Memo->document()->find(Text, ui->Memo->textCursor(), flags);
    if (found.isNull()) return false;
    ui->Memo->setTextCursor(found);
    ui->Memo->ensureCursorVisible();
    if (ScrollAhead && found.blockNumber() > ui->Memo->cursorForPosition(QPoint(0, 0)).blockNumber()) {
        QScrollBar* bar = ui->Memo->verticalScrollBar();
        // The scroll bar counts lines, so two more lines of what follows come into view; setValue
        // stops at the maximum by itself.
        bar->setValue(bar->value() + 2);
    }
    return true;
}

void TShowTextDialog::FindNext(bool Reverse)
{
    const QString text = ui->edFind->text();
    // F3 without a text to search opens the bar instead of reporting a failure.
    if (text.isEmpty()) {
        ShowFindBar();
        return;
    }
    // Shift+F3 passes Reverse, so with cbUp checked it searches downwards.
    if (!SearchMemo(false, text, !ui->cbUp->isChecked(), Reverse))
        InfoDialog(SafeFormat(TrDomain("dialogs", "\"%s\" not found!"), text));
}

void TShowTextDialog::ShowFindBar()
{
    // Ctrl+F reaches this even when the request did not offer searching; the hidden button then
    // keeps the bar closed.
    if (!ui->SearchBtn->isVisible()) return;
    ui->pnFind->show();
    // Enter anywhere in the window searches on while the bar is open.
    ui->btnFindNext->setDefault(true);
    ui->edFind->setFocus();
    ui->edFind->selectAll();
}

void TShowTextDialog::HideFindBar()
{
    // Otherwise Enter would go on searching after the bar is gone.
    ui->btnFindNext->setDefault(false);
    ui->pnFind->hide();
    ui->Memo->setFocus();
}

void TShowTextDialog::Jump(const QString& Marker, bool Down, bool ScrollAhead, bool NoMatchScrolls,
                           const char* NoMatch)
{
    // Marker and direction also go into the search bar, so that F3 continues the jump just made.
    ui->edFind->setText(Marker);
    ui->cbUp->setChecked(!Down);
    if (SearchMemo(ScrollAhead, Marker, Down, false)) {
        SetNavigation(QString());
    } else {
        // Without a match the caret goes to the end of the text in the direction of the jump, so a
        // jump the other way then runs through the whole text.
        QTextCursor c(ui->Memo->document());
        if (Down) {
            c.movePosition(QTextCursor::End);
            c.movePosition(QTextCursor::StartOfBlock);
        }
        ui->Memo->setTextCursor(c);
        if (NoMatchScrolls || !Down) ui->Memo->ensureCursorVisible();
        // NoMatch arrives untranslated: the callers only mark it with N_, and the translation is
        // looked up here in the language now in use.
        SetNavigation(TrDomain("dialogs", NoMatch));
    }
    UpdatePosition();
}

void TShowTextDialog::PrevSection()
{
    Jump(sectText_, false, false, true, N_("No further sections!"));
}

void TShowTextDialog::NextSection()
{
    Jump(sectText_, true, true, true, N_("No further sections!"));
}

void TShowTextDialog::PrevError()
{
    Jump(errText_, false, false, true, N_("No further errors!"));
}

void TShowTextDialog::NextError()
{
    Jump(errText_, true, true, false, N_("No further errors!"));
}

bool TShowTextDialog::Ask(const QString& Question) const
{
    // A Confirm function, when set, answers in place of the dialog, for deleting as well as for
    // printing.
    if (Confirm) return Confirm(Question);
    return ConfirmDialogAt(mapToGlobal(QPoint(200, 100)), Question, mbYes);
}

void TShowTextDialog::DeleteClick()
{
    // A selection goes first: with one, the button never touches the file as a whole.
    if (ui->Memo->textCursor().hasSelection()) {
        DeleteSelection();
        return;
    }
    if (Ask(SafeFormat(TrDomain("dialogs", "Delete file \"%s\"?"), textName_))) {
        if (QFile::remove(textName_)) {
            ui->Memo->clear();
        } else {
            ErrorDialog(SafeFormat(TrDomain("dialogs", "The file \"%s\" cannot be deleted."), textName_));
            // After a failed removal the viewer stays open with its text.
            return;
        }
    }
    done(2);
}

void TShowTextDialog::DeleteSelection()
{
    if (!Ask(TrDomain("dialogs", "Delete selected text?"))) return;
    // Writing back what is shown would cut off the part of a large file
    // that is not.
    if (read_.SkippedBytes > 0) {
        ErrorDialog(TrDomain("dialogs", "Only the end of the file is shown: nothing can be deleted from it."));
        return;
    }
    QTextCursor c = ui->Memo->textCursor();
    // Kept to put the text back if writing fails, so that the Memo does not show a deletion the
    // file never had.
    const QString before = ui->Memo->toPlainText();
    c.removeSelectedText();
    QString text = ui->Memo->toPlainText();
    // The text box keeps line feeds only; the file keeps its line ends.
    if (read_.Text.contains(QLatin1String("\r\n"))) text.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
    // QSaveFile writes beside the target and replaces it only in commit; a failed open, write or
    // commit leaves the old file as it was.
    QSaveFile file(textName_);
    const QByteArray bytes = EncodeViewerText(text, read_);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        ui->Memo->setPlainText(before);
        ErrorDialog(SafeFormat(TrDomain("dialogs", "The file \"%s\" cannot be written."), textName_) +
                    QStringLiteral("\n") + file.errorString());
    }
}

void TShowTextDialog::FontClick()
{
    bool ok = false;
    const QFont f = QFontDialog::getFont(&ok, ui->Memo->font(), this);
    // Not stored here: SaveViewSettings reads the font off the Memo at the end.
    if (ok) ui->Memo->setFont(f);
}

void TShowTextDialog::EncClick()
{
    QList<TNumberedItem> pages;
    if (!GetCodePageList(pages, TrDomain("dialogs", "Automatic"))) return;
    // Stays -1 when the page in use is not in the list.
    int index = -1;
    for (int i = 0; i < pages.size(); ++i)
        if (pages[i].Number == codePage_) index = i;
    ListSelectDialog_->Assign(pages, index);
    ListSelectDialog_->ShowList(BottomLeftPosOffset(ui->EncBtn, QPoint(0, 2)), ui->Memo->height());
}

void TShowTextDialog::SetCodePage(int CodePage)
{
    codePage_ = CodePage;
    // The bytes have to be decoded again, so the file is read anew rather than the shown text
    // converted.
    LoadText(textName_);
}

void TShowTextDialog::OpenClick()
{
    const QString folder = textName_.isEmpty() ? QString() : QFileInfo(textName_).path();
    const QString name = QFileDialog::getOpenFileName(this, title_, folder, QtFilter(filter_));
    if (name.isEmpty()) return;
    // LoadFile alone leaves the caret at the start, where setPlainText puts it; lPos_ belongs to
    // the file of the request, not to one opened by hand.
    if (!LoadFile(name)) {
        ui->Memo->setPlainText(QStringLiteral("*** ") +
                               SafeFormat(TrDomain("dialogs", "Error loading file: \"%s\""), name));
    }
    setWindowTitle(title_ + QStringLiteral(" [") + textName_ + QLatin1Char(']'));
}

void TShowTextDialog::OfferPrint()
{
    OfferOnlyWithPrinter(ui->PrintBtn, !PrinterSettings.PrtName.isEmpty());
}

void TShowTextDialog::PrintClick()
{
    // Answering no prints the whole text; without a selection nothing is asked.
    const bool selection = ui->Memo->textCursor().hasSelection() && Ask(TrDomain("dialogs", "Print selected lines?"));
    PrintText(false, selection);
    ui->Memo->setFocus();
}

bool TShowTextDialog::PrintText(bool PrintNow, bool SelectionOnly, QPrinter* PrintTo)
{
    QStringList lines = SplitLines(ui->Memo->toPlainText());
    if (SelectionOnly) {
        const QTextCursor c = ui->Memo->textCursor();
        QTextDocument* doc = ui->Memo->document();
        const int first = doc->findBlock(c.selectionStart()).blockNumber();
        const int last = doc->findBlock(c.selectionEnd()).blockNumber();
        // Whole lines are printed even if the selection starts or ends inside one: blocks 4 to 6
        // give mid(4, 3). This relies on SplitLines giving one entry for each block.
        lines = lines.mid(first, last - first + 1);
    }
    QPrinter own(QPrinter::HighResolution);
    QPrinter& printer = PrintTo ? *PrintTo : own;
    // A printer passed in is used as the caller has set it up, without a choice of printer,
    // orientation or dialog.
    if (!PrintTo) {
        // The printer may have gone since the window showed.
        if (SelectPrinter(printer, PrinterSettings.PrtName).isEmpty()) {
            ErrorDialog(Tr("No printer is installed."));
            return false;
        }
        // Set before the dialog opens, so that a choice made there has the last word.
        printer.setPageOrientation(PrinterSettings.Orientation == poLandscape ? QPageLayout::Landscape
                                                                              : QPageLayout::Portrait);
        if (!PrintNow) {
            QPrintDialog dialog(&printer, this);
            dialog.setObjectName(QStringLiteral("PrintDialog"));
            if (dialog.exec() != QDialog::Accepted) return false;
        }
    }
    QApplication::setOverrideCursor(Qt::WaitCursor);
    QString error;
    const bool printed = PrintLines(printer, PrinterSettings, title_, windowTitle(), textName_, lines, error);
    // Restored before the error message, which would otherwise stand under the wait cursor.
    QApplication::restoreOverrideCursor();
    if (!printed) ErrorDialog(error);
    return printed;
}

TShowTextDialog* SharedTextViewer()
{
    return Shared().data();
}

void FreeSharedTextViewer()
{
    // Deleting null does nothing, so no viewer need exist. The destructor saves the view settings,
    // and Shared() is null afterwards.
    delete Shared().data();
}

void ShowTextFile(const TShowTextRequest& Request)
{
    if (!Shared()) {
        // The main form is the parent and deletes the viewer if nothing else has done so before.
        Shared() = new TShowTextDialog(MainForm());
        if (Request.APos != ViewSettingsPos) Shared()->LoadViewSettings(ViewSettingsFile());
    }
    // Execute may run its own event loop, in which the viewer can be deleted; this pointer is then
    // null and the last line leaves it alone.
    QPointer<TShowTextDialog> viewer = Shared();
    // Has to come before Execute, as showEvent picks the printer from these settings.
    viewer->PrinterSettings = Request.PrtSettings;
    viewer->Execute(Request);
    // A viewer still visible was already open when the request came and stays open. One that is
    // not modal is kept when hidden and serves the next request.
    if (Request.DlgType == stModal && viewer && !viewer->isVisible()) delete viewer.data();
}

void ShowPlainTextFile(const QString& Title, const QString& TextDatei, QPoint APos, TShowDlgType DlgType,
                       TShowDlgButtons Buttons, const TPrinterSettings& PrtSettings, bool AtEnd, int CodePage)
{
    TShowTextRequest r;
    r.Title = Title;
    r.TextDatei = TextDatei;
    r.APos = APos;
    // LoadText takes -1 as the last line and 1 as the first.
    r.Line = AtEnd ? -1 : 1;
    r.DlgType = DlgType;
    r.Buttons = Buttons;
    r.PrtSettings = PrtSettings;
    r.CodePage = CodePage;
    ShowTextFile(r);
}

}  // namespace corvasta
