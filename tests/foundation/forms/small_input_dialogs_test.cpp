/*
 * Runs small modal dialogs through the functions that show them and checks what those return and
 * what they leave in the caller's strings. Each call blocks until its dialog closes, so a callback
 * that plays the user is registered with WhenShown beforehand and runs while the call waits. Keys
 * go mostly to the widget that has the focus, so the tests also depend on where the focus starts
 * and moves. Several cancel a second showing with the same variables to prove that they keep their
 * values.
 */
#include "foundation/forms/account_dialog.h"
#include "foundation/forms/char_table_dialog.h"
#include "foundation/forms/input_text_dialog.h"
#include "foundation/forms/select_dialog.h"
#include "foundation/forms/show_info_dialog.h"
#include "foundation/forms/text_dialog.h"

#include "foundation/forms/gui_helpers.h"
#include "foundation/unicode_ini_file.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTableWidget>
#include <QTest>

using namespace corvasta;

namespace {

// Names no field: the text goes wherever the focus is and replaces what is selected there, just as
// typing does.
void Type(QWidget* w, const QString& text)
{
    QTest::keyClicks(FocusIn(w), text);
}

}  // namespace

TEST(SelectDialog, TwoAnswersAndCancelInOneRow)
{
    const QStringList answers{QStringLiteral("Definitely"), QStringLiteral("To recycle bin")};
    QString focused;
    WhenShown(QStringLiteral("SelectDialog"), [&](QWidget* w) {
        // Read before the click, which would change the focus. The default of -1 names no answer,
        // so the focus starts on Cancel.
        focused = FocusIn(w)->objectName();
        EXPECT_FALSE(Child<QCheckBox>(w, "cbOption")->isVisible());
        const auto* cancel = Child<QPushButton>(w, "CancelBtn");
        EXPECT_EQ(cancel->text(), QStringLiteral("Cancel"));
        // One row: the answers left of the cancel button, on its height.
        EXPECT_EQ(Child<QPushButton>(w, "Answer1")->y(), cancel->y());
        EXPECT_LT(Child<QPushButton>(w, "Answer1")->x(), cancel->x());
        QTest::mouseClick(Child<QPushButton>(w, "Answer1"), Qt::LeftButton);
    });
    // The result is the zero-based index of the answer, so Answer1 gives 1. The empty option text
    // is what hides the tick box.
    EXPECT_EQ(SelectOption(QStringLiteral("Delete directory"), QStringLiteral("Delete \"/tmp/x\""), mtConfirmation,
                           QFont::Bold, answers, QString(), 0, -1),
              1);
    EXPECT_EQ(focused, QStringLiteral("CancelBtn"));

    WhenShown(QStringLiteral("SelectDialog"), [](QWidget* w) { PressKey(FocusIn(w), Qt::Key_Escape); });
    // Escape returns -1, which cannot be mistaken for an index.
    EXPECT_EQ(SelectOption(QStringLiteral("t"), QStringLiteral("c"), mtConfirmation, QFont::Normal, answers,
                           QString(), 0, -1),
              -1);
}

TEST(SelectDialog, OptionTickAddsTheFlagAndFourAnswersNeedTwoRows)
{
    const QStringList answers{QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C"), QStringLiteral("D")};
    WhenShown(QStringLiteral("SelectDialog"), [](QWidget* w) {
        EXPECT_TRUE(Child<QCheckBox>(w, "cbOption")->isChecked());
        EXPECT_EQ(FocusIn(w)->objectName(), QStringLiteral("Answer2"));
        EXPECT_EQ(Child<QPushButton>(w, "Answer3")->y(), Child<QPushButton>(w, "CancelBtn")->y());
        EXPECT_GT(Child<QPushButton>(w, "Answer3")->y(), Child<QPushButton>(w, "Answer0")->y());
        PressKey(FocusIn(w), Qt::Key_Return);  // the focused answer is the default one
    });
    // In the default, 256 ticks the option and 2 gives Answer2 the focus. The result is put
    // together the same way: tick kept and Answer2 chosen make 256 + 2 = 258.
    EXPECT_EQ(SelectOption(QStringLiteral("t"), QStringLiteral("c"), mtWarning, QFont::Normal, answers,
                           QStringLiteral("Remember"), 0, 256 + 2),
              258);
}

TEST(InputTextDialog, TypedTextGoesToTheTopOfTheHistory)
{
    QStringList history{QStringLiteral("srv1"), QStringLiteral("srv2")};
    WhenShown(QStringLiteral("InputTextDialog"), [](QWidget* w) {
        EXPECT_FALSE(Child<QPushButton>(w, "CharTabBtn")->isVisible());
        EXPECT_EQ(w->windowTitle(), QStringLiteral("Edit text"));
        auto* field = Child<QComboBox>(w, "TextFeld");
        EXPECT_EQ(field->count(), 2);
        // The field opens with "old", which must be selected for the typing to replace it.
        field->lineEdit()->selectAll();
        Type(w, QStringLiteral("SRV2"));
        PressKey(FocusIn(w), Qt::Key_Return);
    });
    QString text = QStringLiteral("old");
    ASSERT_TRUE(InputTextHist(CenterPos, QString(), QStringLiteral("Server:"), false, QString(), &history, false,
                              text));
    EXPECT_EQ(text, QStringLiteral("SRV2"));
    // The comparison ignores case: "SRV2" displaces "srv2" instead of joining it, so the list
    // still has two entries, with the new spelling first.
    EXPECT_EQ(history, (QStringList{"SRV2", "srv1"}));

    WhenShown(QStringLiteral("InputTextDialog"), [](QWidget* w) {
        Type(w, QStringLiteral("zzz"));
        PressKey(FocusIn(w), Qt::Key_Escape);
    });
    // Escape drops the typed "zzz", so neither the text nor the history changes.
    EXPECT_FALSE(InputTextHist(CenterPos, QString(), QString(), false, QString(), &history, false, text));
    EXPECT_EQ(text, QStringLiteral("SRV2"));
    EXPECT_EQ(history, (QStringList{"SRV2", "srv1"}));
}

TEST(InputTextDialog, HistoryKeptInTheIniFile)
{
    QTemporaryDir dir;
    const QString ini = dir.filePath(QStringLiteral("settings.ini"));
    {
        TMemIniFile file(ini);
        file.WriteString(QStringLiteral("Hosts"), QStringLiteral("History0"), QStringLiteral("alpha"));
        // History1 is left out on purpose of the check below: reading must pass over the gap and
        // still find "gamma".
        file.WriteString(QStringLiteral("Hosts"), QStringLiteral("History2"), QStringLiteral("gamma"));
        // The values are held in memory until this call writes them to the file that the dialog
        // loads.
        file.UpdateFile();
    }
    {
        TInputTextDialog dialog;
        dialog.LoadFromIni(ini, QStringLiteral("Hosts"));
        EXPECT_EQ(dialog.History(), (QStringList{"alpha", "gamma"}));
        WhenShown(QStringLiteral("InputTextDialog"), [](QWidget* w) {
            Type(w, QStringLiteral("beta"));
            PressKey(FocusIn(w), Qt::Key_Return);
        });
        QString text;
        ASSERT_TRUE(dialog.Execute(CenterPos, QString(), QString(), false, QString(), text));
    }
    // Read only after the dialog is gone. The entries are numbered anew without the gap, so
    // "gamma" stays at 2 because "beta" came in at 0 and "alpha" moved to 1.
    const TMemIniFile back(ini);
    EXPECT_EQ(back.ReadSectionValues(QStringLiteral("Hosts")),
              (QStringList{"History0=beta", "History1=alpha", "History2=gamma"}));
}

TEST(CharTableDialog, HexValueSelectsAndZeroMeansNone)
{
    WhenShown(QStringLiteral("CharTableDialog"), [](QWidget* w) {
        Child<QLineEdit>(w, "leValue")->setFocus();
        Type(w, QStringLiteral("41"));
        QTest::mouseClick(Child<QPushButton>(w, "OKBtn"), Qt::LeftButton);
    });
    // The field takes hexadecimal, so "41" is 65, the letter A.
    EXPECT_EQ(SelectChar(CenterPos, QString()), 0x41);
    WhenShown(QStringLiteral("CharTableDialog"), [](QWidget* w) {
        Child<QLineEdit>(w, "leValue")->setFocus();
        Type(w, QStringLiteral("7e"));
        PressKey(FocusIn(w), Qt::Key_Escape);
    });
    // Escape gives 0 although 7e was typed, so a caller cannot take 0 for a character.
    EXPECT_EQ(SelectChar(CenterPos, QString()), 0);
}

TEST(CharTableDialog, PickedCharacterIsAppendedToTheTextField)
{
    WhenShown(QStringLiteral("InputTextDialog"), [](QWidget* w) {
        // Registered inside the outer callback and before the click, because the click does not
        // return until the table has closed. Enter is then pressed in the text dialog with the
        // character already in place.
        WhenShown(QStringLiteral("CharTableDialog"), [](QWidget* table) {
            Child<QLineEdit>(table, "leValue")->setFocus();
            Type(table, QStringLiteral("e9"));
            PressKey(FocusIn(table), Qt::Key_Return);
        });
        QTest::mouseClick(Child<QPushButton>(w, "CharTabBtn"), Qt::LeftButton);
        PressKey(FocusIn(w), Qt::Key_Return);
    });
    QString text = QStringLiteral("caf");
    ASSERT_TRUE(InputText(CenterPos, QString(), QString(), true, text));
    // The picked e9 is U+00E9 and follows the "caf" that was there, whereas typed text would
    // replace a selection.
    EXPECT_EQ(text, QStringLiteral("caf\u00e9"));
}

TEST(AccountDialog, RepeatedPasswordMustMatch)
{
    QString mismatch;
    WhenShown(QStringLiteral("AccountDialog"), [&](QWidget* w) {
        Type(w, QStringLiteral("anna"));
        QTest::keyClick(FocusIn(w), Qt::Key_Tab);
        Type(w, QStringLiteral("secret"));
        QTest::keyClick(FocusIn(w), Qt::Key_Tab);
        // Differs from the password only in the case of its last letter, so the comparison has to
        // be case-sensitive.
        Type(w, QStringLiteral("secreT"));
        TakeMessage(&mismatch);
        PressKey(FocusIn(w), Qt::Key_Return);
        // The message may be taken after the key press returns, so this waits for it. The dialog
        // must then still be open, with the focus back in the repeat field for another try.
        QTRY_VERIFY(!mismatch.isEmpty());
        EXPECT_TRUE(w->isVisible());
        QTRY_COMPARE(FocusIn(w)->objectName(), QStringLiteral("edtRepPwd"));
        Child<QLineEdit>(w, "edtRepPwd")->clear();
        Type(w, QStringLiteral("secret"));
        PressKey(FocusIn(w), Qt::Key_Return);
    });
    QString user;
    QString pwd;
    ASSERT_TRUE(InputAccount(QStringLiteral("Account"), QStringLiteral("Network share"), user, pwd, true));
    EXPECT_EQ(mismatch, QStringLiteral("Passwords do not match!"));
    EXPECT_EQ(user, QStringLiteral("anna"));
    EXPECT_EQ(pwd, QStringLiteral("secret"));

    // Without the repeat field anything goes; Cancel keeps what was there.
    WhenShown(QStringLiteral("AccountDialog"), [](QWidget* w) {
        EXPECT_FALSE(Child<QLineEdit>(w, "edtRepPwd")->isVisible());
        Type(w, QStringLiteral("x"));
        PressKey(FocusIn(w), Qt::Key_Escape);
    });
    EXPECT_FALSE(InputAccount(QStringLiteral("Account"), QString(), user, pwd, false));
    EXPECT_EQ(user, QStringLiteral("anna"));
}

TEST(TextDialog, EnterAndEscape)
{
    WhenShown(QStringLiteral("TextEingabe"), [](QWidget* w) {
        // A switch of language keeps the caller's texts over the form's own.
        QEvent change(QEvent::LanguageChange);
        // sendEvent delivers at once, so the two checks below already see the texts as they are
        // after the switch.
        QCoreApplication::sendEvent(w, &change);
        EXPECT_EQ(w->windowTitle(), QStringLiteral("Drive"));
        EXPECT_EQ(Child<QLabel>(w, "Descriptor1")->text(), QStringLiteral("Drive identifier:"));
        Type(w, QStringLiteral("Backup?"));  // the old text is selected and replaced
        PressKey(FocusIn(w), Qt::Key_Return);
    });
    QString text = QStringLiteral("Drv?");
    ASSERT_TRUE(EnterText(CenterPos, QStringLiteral("Drive"), QStringLiteral("Drive identifier:"), text));
    EXPECT_EQ(text, QStringLiteral("Backup?"));
    WhenShown(QStringLiteral("TextEingabe"), [](QWidget* w) {
        Type(w, QStringLiteral("other"));
        PressKey(FocusIn(w), Qt::Key_Escape);
    });
    EXPECT_FALSE(EnterText(CenterPos, QString(), QString(), text));
    EXPECT_EQ(text, QStringLiteral("Backup?"));
}

TEST(ShowInfoDialog, ControlPanelAnswersTrueAndStaysOnTheWorkArea)
{
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    bool inside = false;
    QRect where;
    WhenShown(QStringLiteral("ShowInfoDialog"), [&](QWidget* w) {
        // Uses the frame geometry, so the title bar and borders must lie within the work area too.
        inside = area.contains(w->frameGeometry());
        where = w->frameGeometry();
        EXPECT_GE(w->width(), 384);
        QTest::mouseClick(Child<QPushButton>(w, "btOpen"), Qt::LeftButton);
    });
    // Asks for the bottom right corner of the work area, where a dialog at least 384 wide would
    // stick out if it were not moved back.
    EXPECT_TRUE(ShowInfoText(QStringLiteral("Automatic backups"), QStringLiteral("Daily at 12:00\nWeekly"),
                             area.bottomRight(), true, true));
    EXPECT_TRUE(inside) << where.x() << "," << where.y() << " " << where.width() << "x" << where.height() << " in "
                        << area.width() << "x" << area.height();
    WhenShown(QStringLiteral("ShowInfoDialog"), [](QWidget* w) {
        EXPECT_FALSE(Child<QPushButton>(w, "btOpen")->isVisible());
        PressKey(FocusIn(w), Qt::Key_Return);  // Close is the default
    });
    // Closing with Enter answers false, while the click on btOpen above answered true.
    EXPECT_FALSE(ShowInfoText(QStringLiteral("t"), QStringLiteral("x"), CenterPos, false, false));
}
