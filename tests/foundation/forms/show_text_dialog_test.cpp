// The text viewer on the offscreen platform, driven by keys and clicks:
// position panel, search, jumps between sections and errors, deleting,
// the code-page list, printing, modal and modeless showing.
#include "foundation/forms/show_text_dialog.h"
#include "foundation/forms/popup_list.h"
#include "foundation/forms/printer_list.h"
#include "foundation/printer_settings.h"
#include "foundation/unicode_ini_file.h"
#include "gui_helpers.h"
#include "support/external_tool.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QPrinterInfo>
#include <QTemporaryDir>
#include <QTest>

using namespace corvasta;
using namespace corvasta::testing;

namespace {

// Eight lines that each end in CR LF, so the editor holds nine blocks with an empty last one.
// Counted from zero, the section lines are blocks 0 and 4 and the error lines are blocks 2 and 6.
// The caret checks below rest on these numbers, so a line added here shifts them all.
constexpr char Log[] =
    "\xEF\xBB\xBF"
    "Corvasta (6.0.0.0) [82] - Backup\r\n"
    "  ==> Start: run one\r\n"
    "   *** Fehler eins: Größe\r\n"
    "  ==> End\r\n"
    "Corvasta (6.0.0.0) [82] - Backup\r\n"
    "  ==> Start: run two\r\n"
    "   *** second error\r\n"
    "  ==> End\r\n";

class ShowTextDialogTest : public ::testing::Test {
protected:
    // A failed ASSERT_ in SetUp, also one inside WriteLog, keeps the test body from running, so
    // the tests can rely on the file being there.
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        file = dir.filePath(QStringLiteral("daily.log"));
        WriteLog(Log);
    }
    // The viewer outlives the call that showed it, so it is freed here lest the next test get this
    // one's window, caret and search text. This runs before the fixture's members are destroyed,
    // so the temporary directory still exists while the viewer goes.
    void TearDown() override { FreeSharedTextViewer(); }

    // Opens without the Text flag, so the CR LF pairs and the mark reach the disk byte for byte.
    // The bytes are flushed when f goes out of scope, before a viewer reads them.
    void WriteLog(const QByteArray& bytes) const
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }
    // Gives an empty array when the file cannot be opened, so a missing file and an empty one look
    // the same here. A test that cares about the difference asks QFile::exists.
    QByteArray ReadLog() const
    {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    // The pair of captions and text ending in 1 serves the section buttons, the pair ending in 2
    // the error buttons. Line counts from one, while 0 puts the caret at the end of the text. 255
    // has all eight bits of the button byte set.
    TShowTextRequest Request(TShowDlgType type = stShow, int line = 0) const
    {
        TShowTextRequest r;
        r.Title = QStringLiteral("Corvasta");
        r.TextDatei = file;
        r.PrevCap1 = QStringLiteral("Previous section");
        r.NextCap1 = QStringLiteral("Next section");
        r.SrchText1 = QStringLiteral("Corvasta (");
        r.PrevCap2 = QStringLiteral("Previous error");
        r.NextCap2 = QStringLiteral("Next error");
        r.SrchText2 = QStringLiteral(" *** ");
        r.Line = line;
        r.DlgType = type;
        r.Buttons = TShowDlgButtons::FromByte(255);
        return r;
    }

    // The modeless viewer on the file.
    TShowTextDialog* Open(int line = 0)
    {
        // A modeless showing returns at once and hands nothing back, so the window is fetched
        // through SharedTextViewer. The pointer is valid until FreeSharedTextViewer.
        ShowTextFile(Request(stShow, line));
        TShowTextDialog* v = SharedTextViewer();
        EXPECT_TRUE(v && v->isVisible());
        // Its keys act in the active window.
        QApplication::setActiveWindow(v);
        // Activation arrives through the event loop, so keys sent before it could miss the
        // window's shortcuts.
        EXPECT_TRUE(QTest::qWaitForWindowActive(v));
        return v;
    }

    // Searches the whole tree below w by object name, and T may be a base class: QAbstractButton
    // finds any kind of button. A missing child is reported by name, but the null pointer is still
    // returned.
    template <class T>
    static T* Child(QWidget* w, const char* name)
    {
        T* c = w->findChild<T*>(QString::fromLatin1(name));
        EXPECT_TRUE(c) << name;
        return c;
    }
    static int CaretLine(QWidget* v) { return Child<QPlainTextEdit>(v, "Memo")->textCursor().blockNumber(); }
    // Qt puts U+2029 in place of line breaks in this text, so comparing it with a plain literal
    // works for a selection within one line.
    static QString Selected(QWidget* v)
    {
        return Child<QPlainTextEdit>(v, "Memo")->textCursor().selectedText();
    }
    static QString Panel(QWidget* v, const char* name) { return Child<QLabel>(v, name)->text(); }

    // Answers the next message box with the button named button and
    // returns its text through message.
    static void Answer(const char* button, QString* message = nullptr)
    {
        WhenShown(QStringLiteral("MessageForm"), [button, message](QWidget* box) {
            if (message) *message = box->findChild<QLabel*>(QStringLiteral("Message"))->text();
            box->findChild<QAbstractButton*>(QString::fromLatin1(button))->click();
        });
    }

    QTemporaryDir dir;
    QString file;
};

}  // namespace

TEST_F(ShowTextDialogTest, TheCaretStartsAtTheLineAskedForOrAtTheEnd)
{
    // The line break after "three" opens a fourth, empty block, hence "of 4" below.
    WriteLog("one\r\ntwo\r\nthree\r\n");
    TShowTextDialog* v = Open(0);
    EXPECT_EQ(Panel(v, "lbPosition"), QStringLiteral(" Line: 4 of 4"));
    // The next Open then builds a new viewer instead of reusing the visible one. The old pointer
    // is dead from here on, so v is assigned again.
    FreeSharedTextViewer();
    v = Open(1);
    EXPECT_EQ(Panel(v, "lbPosition"), QStringLiteral(" Line: 1 of 4"));
    // The accents of a UTF-8 file with mark.
    WriteLog(Log);
    // Reads the same file name again, so the bytes just written appear without another
    // ShowTextFile.
    v->ReloadText();
    EXPECT_TRUE(Child<QPlainTextEdit>(v, "Memo")->toPlainText().contains(QStringLiteral("Größe")));
}

TEST_F(ShowTextDialogTest, TypedSearchFindsUpwardsFromTheEndAndF3GoesOn)
{
    // Without a line the caret stands in block 8, below both errors, so an upward search meets
    // block 6 first and block 2 next.
    TShowTextDialog* v = Open();
    QPlainTextEdit* memo = Child<QPlainTextEdit>(v, "Memo");
    QTest::keyClick(memo, Qt::Key_F, Qt::ControlModifier);
    QLineEdit* find = Child<QLineEdit>(v, "edFind");
    ASSERT_TRUE(find->isVisible());
    QTest::keyClicks(find, QStringLiteral("***"));
    QTest::keyClick(find, Qt::Key_Return);
    // Loading turned the search upwards: the last error first.
    EXPECT_EQ(Selected(v), QStringLiteral("***"));
    EXPECT_EQ(CaretLine(v), 6);
    QTest::keyClick(memo, Qt::Key_F3);
    EXPECT_EQ(CaretLine(v), 2);
    // Shift reverses the direction for this one key press: from block 2 down to block 6.
    QTest::keyClick(memo, Qt::Key_F3, Qt::ShiftModifier);
    EXPECT_EQ(CaretLine(v), 6);

    // No further match: a box says so.
    QString said;
    Answer("OK", &said);
    // Shift+F3 goes downwards again, where nothing follows block 6. Had the first Shift+F3 changed
    // the direction for good, this one would have gone up and found block 2.
    QTest::keyClick(memo, Qt::Key_F3, Qt::ShiftModifier);
    EXPECT_EQ(said, QStringLiteral("\"***\" not found!"));

    // Escape closes the search bar first, then the modeless window, which
    // stays for the next call.
    QTest::keyClick(memo, Qt::Key_F, Qt::ControlModifier);
    QTest::keyClick(find, Qt::Key_Escape);
    EXPECT_FALSE(find->isVisible());
    EXPECT_TRUE(v->isVisible());
    QTest::keyClick(memo, Qt::Key_Escape);
    EXPECT_FALSE(v->isVisible());
    // Closing only hides a modeless viewer, so the shared pointer stays the same.
    EXPECT_EQ(SharedTextViewer(), v);
}

// Enter typed right after Alt+U searches the way the box was just turned
// (a mnemonic's click is otherwise shown first and comes 100 ms later).
TEST_F(ShowTextDialogTest, AnOptionTurnedByItsKeyActsOnTheNextSearch)
{
    TShowTextDialog* v = Open();
    QPlainTextEdit* memo = Child<QPlainTextEdit>(v, "Memo");
    // From the top only a downward search can find a match, so a hit in block 2 proves that the
    // option had changed by then.
    QTest::keyClick(memo, Qt::Key_Home, Qt::ControlModifier);
    QTest::keyClick(memo, Qt::Key_F, Qt::ControlModifier);
    QLineEdit* find = Child<QLineEdit>(v, "edFind");
    QTest::keyClicks(find, QStringLiteral("***"));
    // The key goes to the widget that has the focus, as real typing would. It is asked for again
    // before Enter, since the mnemonic may move the focus.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_U, Qt::AltModifier);
    EXPECT_FALSE(Child<QCheckBox>(v, "cbUp")->isChecked());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_EQ(Selected(v), QStringLiteral("***"));
    EXPECT_EQ(CaretLine(v), 2);
}

TEST_F(ShowTextDialogTest, JumpsStepThroughRunsAndErrors)
{
    TShowTextDialog* v = Open(1);
    QAbstractButton* nextSection = Child<QAbstractButton>(v, "NextSectBtn");
    QAbstractButton* nextError = Child<QAbstractButton>(v, "NextErrBtn");
    QAbstractButton* prevSection = Child<QAbstractButton>(v, "PrevSectBtn");
    EXPECT_EQ(nextSection->toolTip(), QStringLiteral("Next section"));
    QTest::mouseClick(nextError, Qt::LeftButton);
    EXPECT_EQ(CaretLine(v), 2);
    QTest::mouseClick(nextSection, Qt::LeftButton);
    EXPECT_EQ(CaretLine(v), 4);
    EXPECT_EQ(Panel(v, "lbPosition"), QStringLiteral(" Line: 5 of 9"));
    QTest::mouseClick(nextError, Qt::LeftButton);
    EXPECT_EQ(CaretLine(v), 6);
    QTest::mouseClick(nextError, Qt::LeftButton);
    EXPECT_EQ(Panel(v, "lbNavigation"), QStringLiteral("No further errors!"));
    // A jump forwards that finds nothing still moves the caret, from block 6 to the empty last
    // block.
    EXPECT_EQ(CaretLine(v), 8);
    QTest::mouseClick(prevSection, Qt::LeftButton);
    EXPECT_EQ(CaretLine(v), 4);
    EXPECT_TRUE(Panel(v, "lbNavigation").isEmpty());
    QTest::mouseClick(prevSection, Qt::LeftButton);
    // The first of these two clicks goes from block 4 to block 0. The second finds no section
    // above it, leaves the caret there and sets the message.
    QTest::mouseClick(prevSection, Qt::LeftButton);
    EXPECT_EQ(Panel(v, "lbNavigation"), QStringLiteral("No further sections!"));
    EXPECT_EQ(CaretLine(v), 0);
    // The jump left its marker and direction for F3: downwards to the
    // second run.
    EXPECT_EQ(Child<QLineEdit>(v, "edFind")->text(), QStringLiteral("Corvasta ("));
    EXPECT_TRUE(Child<QCheckBox>(v, "cbUp")->isChecked());
    // This jump replaces both text and direction. F3 then goes from the error in block 2 to the
    // one in block 6. With the section text still in place it would have stopped at block 0 or 4.
    QTest::mouseClick(nextError, Qt::LeftButton);
    QTest::keyClick(Child<QPlainTextEdit>(v, "Memo"), Qt::Key_F3);
    EXPECT_EQ(CaretLine(v), 6);
}

// A selection deleted with the Delete key goes back in the encoding the
// log was read in: UTF-8 with its mark, accents intact.
TEST_F(ShowTextDialogTest, DeletingTheSelectedLinesKeepsTheLogsEncoding)
{
    TShowTextDialog* v = Open(1);
    QPlainTextEdit* memo = Child<QPlainTextEdit>(v, "Memo");
    // From the start of block 0, two steps select blocks 0 and 1 with their line breaks and end at
    // the start of block 2, so whole lines are removed.
    QTest::keyClick(memo, Qt::Key_Down, Qt::ShiftModifier);
    QTest::keyClick(memo, Qt::Key_Down, Qt::ShiftModifier);
    QString asked;
    Answer("Yes", &asked);
    QTest::keyClick(memo, Qt::Key_Delete);
    EXPECT_EQ(asked, QStringLiteral("Delete selected text?"));
    // Only the first run matches, since the second says "run two". The three mark bytes stand
    // before the match and stay in the expected file.
    const QByteArray expected = QByteArray(Log).replace("Corvasta (6.0.0.0) [82] - Backup\r\n  ==> Start: run one\r\n", "");
    EXPECT_EQ(ReadLog(), expected);

    // No: nothing changes.
    QTest::keyClick(memo, Qt::Key_Down, Qt::ShiftModifier);
    // Armed anew, as each call answers one box. The button is used this time in place of the key,
    // and the file on disk must stay as the first deletion left it.
    Answer("No");
    QTest::mouseClick(Child<QAbstractButton>(v, "DeleteBtn"), Qt::LeftButton);
    EXPECT_EQ(ReadLog(), expected);
}

TEST_F(ShowTextDialogTest, DeleteWithoutSelectionDeletesTheFileAndEndsAModalShowing)
{
    // Registered first because the modal ShowTextFile below blocks until the viewer closes. The
    // lambda runs inside that call, and the box it raises is nested one level deeper.
    WhenShown(QStringLiteral("ShowTextDialog"), [this](QWidget* v) {
        QString asked;
        Answer("Yes", &asked);
        QTest::mouseClick(Child<QAbstractButton>(v, "DeleteBtn"), Qt::LeftButton);
        EXPECT_EQ(asked, QStringLiteral("Delete file \"%1\"?").arg(file));
    });
    ShowTextFile(Request(stModal));
    EXPECT_FALSE(QFile::exists(file));
    EXPECT_EQ(SharedTextViewer(), nullptr) << "a modal viewer is freed";
}

TEST_F(ShowTextDialogTest, EscapeEndsAModalShowingAndAMissingFileShowsNoWindow)
{
    WhenShown(QStringLiteral("ShowTextDialog"),
              [](QWidget* v) { QTest::keyClick(v->findChild<QWidget*>(QStringLiteral("Memo")), Qt::Key_Escape); });
    ShowTextFile(Request(stModal));
    EXPECT_EQ(SharedTextViewer(), nullptr);

    QString said;
    WhenShown(QStringLiteral("MessageForm"), [&said](QWidget* box) {
        said = box->findChild<QLabel*>(QStringLiteral("Message"))->text();
        box->findChild<QAbstractButton*>(QStringLiteral("OK"))->click();
    });
    TShowTextRequest missing = Request();
    missing.TextDatei = dir.filePath(QStringLiteral("none.log"));
    ShowTextFile(missing);
    EXPECT_EQ(said, QStringLiteral("File: \"%1\" not found!").arg(missing.TextDatei));
    // A missing file leaves a viewer behind that was created but not shown, so it is not null.
    // TearDown frees it.
    ASSERT_NE(SharedTextViewer(), nullptr);
    EXPECT_FALSE(SharedTextViewer()->isVisible());
}

TEST_F(ShowTextDialogTest, ASecondCallWhileVisibleOnlyLoadsTheNewFile)
{
    TShowTextDialog* v = Open();
    const QString title = v->windowTitle();
    const QString other = dir.filePath(QStringLiteral("other.log"));
    QFile f(other);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("other text\n");
    // f lives to the end of the test, so it is closed by hand to get its bytes to disk before the
    // viewer reads them.
    f.close();
    TShowTextRequest r = Request();
    r.Title = QStringLiteral("Another title");
    r.TextDatei = other;
    r.Buttons = TShowDlgButtons{sbOpen};
    ShowTextFile(r);
    // Of the second request only the file takes effect. The title stays, and the error button
    // remains visible although the request names just sbOpen.
    EXPECT_EQ(v->windowTitle(), title);
    EXPECT_EQ(v->TextName(), other);
    EXPECT_TRUE(Child<QAbstractButton>(v, "NextErrBtn")->isVisible());
    EXPECT_EQ(Child<QPlainTextEdit>(v, "Memo")->toPlainText(), QStringLiteral("other text\n"));
}

TEST_F(ShowTextDialogTest, TheCodePageListReloadsTheFileInTheChosenCodePage)
{
    // The literal is split because b and e are hex digits and would otherwise be taken into the
    // escape. Byte 0x81 is ü in code page 850 and cannot start a character in UTF-8, so the word
    // only reads right after the switch.
    WriteLog("\x81" "ber\n");
    TShowTextDialog* v = Open();
    QTest::mouseClick(Child<QAbstractButton>(v, "EncBtn"), Qt::LeftButton);
    auto* popup = v->findChild<TListSelectDialog*>(QStringLiteral("ListSelectDialog"));
    ASSERT_TRUE(popup && popup->isVisible());
    QListWidget* list = popup->List();
    int row = -1;
    for (int i = 0; i < list->count(); ++i)
        if (list->item(i)->text().contains(QStringLiteral("(850)"))) row = i;
    ASSERT_GE(row, 0) << "code page 850 is not offered";
    // visualItemRect gives viewport coordinates, so the row has to be scrolled into view for the
    // click to land on it. The click goes to the viewport, which is the widget that takes the
    // list's mouse events.
    list->scrollToItem(list->item(row));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(row)).center());
    EXPECT_EQ(v->CodePage(), 850);
    EXPECT_FALSE(popup->isVisible());
    EXPECT_EQ(Child<QPlainTextEdit>(v, "Memo")->toPlainText(), QStringLiteral("über\n"));
}

// The selected lines are printed whole, each with the page's header.
TEST_F(ShowTextDialogTest, PrintingTheSelectedLinesGivesThoseLinesWhole)
{
    CORVASTA_REQUIRE_TOOL("pdftotext");
    TShowTextDialog* v = Open(3);
    QPlainTextEdit* memo = Child<QPlainTextEdit>(v, "Memo");
    // Moves off the line start, so the selection runs from column 1 of block 2 to column 1 of
    // block 3. Both lines are only partly selected, yet both must be printed in full.
    QTest::keyClick(memo, Qt::Key_Right);
    QTest::keyClick(memo, Qt::Key_Down, Qt::ShiftModifier);
    const QString pdf = dir.filePath(QStringLiteral("selection.pdf"));
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(pdf);
    ASSERT_TRUE(v->PrintText(true, true, &printer));
    QByteArray text;
    // The last argument makes pdftotext write to standard output, from where the text is
    // collected.
    ASSERT_EQ(RunToolForData(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")}, &text), 0);
    const QString printed = QString::fromUtf8(text);
    EXPECT_TRUE(printed.contains(QStringLiteral("*** Fehler eins: Größe"))) << text.toStdString();
    EXPECT_TRUE(printed.contains(QStringLiteral("==> End")));
    EXPECT_FALSE(printed.contains(QStringLiteral("run two")));
    EXPECT_TRUE(printed.contains(QStringLiteral("Page: 1")));
    EXPECT_TRUE(printed.contains(QStringLiteral("daily.log")));
}

// As the window shows, its printer becomes the one the system prints on:
// the one named when it is there, else the default; without any printer
// the Print button is greyed with its reason and the name is cleared.
TEST_F(ShowTextDialogTest, ShowingTakesTheSystemsPrinterOrGreysPrint)
{
    // Frees the viewer first so that each call is a first showing, which is when the printer is
    // chosen. Pointers from an earlier call are dead afterwards.
    const auto shown = [this](const QString& named) {
        FreeSharedTextViewer();
        TShowTextRequest r = Request();
        r.PrtSettings.PrtName = named;
        ShowTextFile(r);
        return SharedTextViewer();
    };
    // This machine as it is: no print server is set up for the tests.
    const QStringList installed = QPrinterInfo::availablePrinterNames();
    TShowTextDialog* v = shown(QStringLiteral("Gone printer"));
    ASSERT_NE(v, nullptr);
    auto* print = Child<QAbstractButton>(v, "PrintBtn");
    // The outcome depends on the machine, so either branch may run. The lists set further down
    // cover the choice of a name on every machine.
    if (installed.isEmpty()) {
        EXPECT_FALSE(print->isEnabled());
        EXPECT_EQ(print->toolTip(), QStringLiteral("No printers available on this system!"));
        EXPECT_EQ(v->PrinterSettings.PrtName, QString());
    } else {
        EXPECT_TRUE(print->isEnabled());
        EXPECT_TRUE(installed.contains(v->PrinterSettings.PrtName)) << v->PrinterSettings.PrtName.toStdString();
    }

    // A system with printers, "Lab" its default.
    SetSystemPrinterNames([] { return QStringList{QStringLiteral("Office"), QStringLiteral("Lab")}; },
                          QStringLiteral("Lab"));
    // "Lab" is the default but stands second in the list, so falling back to the first printer
    // would give "Office" and fail the last two cases.
    const struct {
        const char* named;
        const char* chosen;
    } cases[] = {{"Office", "Office"}, {"Gone printer", "Lab"}, {"", "Lab"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.named);
        v = shown(QString::fromLatin1(c.named));
        EXPECT_EQ(v->PrinterSettings.PrtName, QString::fromLatin1(c.chosen));
        EXPECT_TRUE(Child<QAbstractButton>(v, "PrintBtn")->isEnabled());
    }
    // The replaced list is not tied to a viewer, so it is taken out here before other tests run.
    SetSystemPrinterNames({});
}

// The viewer's size and font come from [View] of the settings file the
// printer settings were read from, and go back there when it is freed.
TEST_F(ShowTextDialogTest, SizeAndFontLiveInTheViewSection)
{
    const QString ini = dir.filePath(QStringLiteral("settings.ini"));
    {
        QFile f(ini);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("[View]\r\nWidth=640\r\nHeight=420\r\nFontSize=13\r\nFontStyle=1\r\n");
    }
    // Has to come before Open, as this call tells the viewer which file holds its [View] section.
    LoadPrinterSettings(ini, QStringLiteral("Printer"));
    TShowTextDialog* v = Open();
    EXPECT_EQ(v->width(), 640);
    EXPECT_EQ(v->height(), 420);
    const QFont font = Child<QPlainTextEdit>(v, "Memo")->font();
    EXPECT_EQ(font.pointSize(), 13);
    EXPECT_TRUE(font.bold());
    // Both values differ from those in the file, so finding 700 and 450 there later proves they
    // were written and not left over.
    v->resize(700, 450);
    // Freeing writes the section, so it must come before ForgetViewSettingsFile, which drops the
    // file's name.
    FreeSharedTextViewer();
    ForgetViewSettingsFile();
    EXPECT_EQ(ReadIniInteger(ini, QStringLiteral("View"), QStringLiteral("Width"), 0), 700);
    EXPECT_EQ(ReadIniInteger(ini, QStringLiteral("View"), QStringLiteral("Height"), 0), 450);
    EXPECT_EQ(ReadIniInteger(ini, QStringLiteral("View"), QStringLiteral("FontSize"), 0), 13);
    EXPECT_EQ(ReadIniInteger(ini, QStringLiteral("View"), QStringLiteral("FontStyle"), 0), 1);
}
