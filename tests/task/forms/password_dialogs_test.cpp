// The password dialogs driven as a user does: what is typed and pressed,
// and what the caller gets back.
#include "task/forms/crypt_pwd_dialog.h"
#include "task/forms/new_pwd_dialog.h"
#include "task/forms/password_dialog.h"
#include "task/forms/quality_bar.h"
#include "task/password_quality.h"

#include "foundation/forms/gui_helpers.h"
#include "foundation/forms/message_dialogs.h"

#include <QClipboard>
#include <QGroupBox>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace corvasta {
namespace {

// The search covers all descendants and matches the type as well as the name, so a name that is
// absent or belongs to another kind of widget gives nullptr. The callers dereference the result at
// once, so the name must be that of a line edit.
QLineEdit* Field(QWidget* w, const char* name)
{
    return w->findChild<QLineEdit*>(QString::fromLatin1(name));
}

// Works for push and tool buttons alike through their common base class. A failed ASSERT returns
// from Click alone, and the lambda that called it goes on with its next statement.
void Click(QWidget* w, const char* name)
{
    auto* b = w->findChild<QAbstractButton*>(QString::fromLatin1(name));
    ASSERT_NE(b, nullptr) << name;
    // click() also works on a hidden button, so without this check a test could press something
    // the user cannot see.
    ASSERT_TRUE(b->isVisible()) << name;
    b->click();
}

TEST(PasswordDialog, ResultsPasswordAndKeyLength)
{
    enum Press { Ok, Cancel, Skip, Escape, Enter };
    // Each row gives the mode passed in and the one expected back. With enc set, a mode without a
    // radio button of its own falls back to automatic: 7 goes in and 0 comes out. With enc clear,
    // the mode passes through unchanged, so 5 stays 5. Rows that end in Cancel, Escape or Skip
    // must return the incoming mode even when another radio button was picked first.
    const struct {
        const char* name;
        bool skip, enc;
        int modeIn;
        const char* pick;  // radio button chosen before closing, or none
        Press press;
        int result;
        const char* pwd;
        int modeOut;
    } cases[] = {
        {"ok takes the field", false, false, 3, nullptr, Ok, PwdResultOk, "typed", 3},
        {"enter is ok", false, false, 0, nullptr, Enter, PwdResultOk, "typed", 0},
        {"256 preselected and kept", false, true, 3, nullptr, Ok, PwdResultOk, "typed", 3},
        {"128 preselected and kept", false, true, 1, nullptr, Ok, PwdResultOk, "typed", 1},
        {"any other mode is automatic", false, true, 7, nullptr, Ok, PwdResultOk, "typed", 0},
        {"256 chosen", false, true, 0, "rbEnc256", Ok, PwdResultOk, "typed", 3},
        {"automatic chosen", false, true, 3, "rbEncAuto", Ok, PwdResultOk, "typed", 0},
        {"mode untouched without the choice", false, false, 5, nullptr, Ok, PwdResultOk, "typed", 5},
        {"cancel keeps both", false, true, 1, "rbEnc256", Cancel, PwdResultCancel, "before", 1},
        {"escape is cancel", false, true, 1, nullptr, Escape, PwdResultCancel, "before", 1},
        {"skip keeps both", true, true, 1, "rbEnc256", Skip, PwdResultSkip, "before", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        bool skipShown = false, encShown = false;
        // The question mark differs from the expected empty text, so the last check of the loop
        // fails if the callback has not run.
        QString fieldAtStart = QStringLiteral("?");
        // The callback has to be registered before InputPassword is called, because that call
        // returns only once the dialog has been closed, and it is the callback that closes it.
        WhenShown(QStringLiteral("PasswordDialog"), [&](QWidget* w) {
            skipShown = w->findChild<QPushButton*>(QStringLiteral("btnSkip"))->isVisible();
            encShown = w->findChild<QGroupBox*>(QStringLiteral("gbEncrypt"))->isVisible();
            // Read before any key is sent, since afterwards the field would hold the typed text.
            fieldAtStart = Field(w, "edtPwd")->text();
            QTest::keyClicks(Field(w, "edtPwd"), QStringLiteral("typed"));
            if (c.pick) w->findChild<QRadioButton*>(QString::fromLatin1(c.pick))->setChecked(true);
            switch (c.press) {
            case Ok: Click(w, "OKBtn"); break;
            case Cancel: Click(w, "CancelBtn"); break;
            case Skip: Click(w, "btnSkip"); break;
            case Escape: PressKey(Field(w, "edtPwd"), Qt::Key_Escape); break;
            case Enter: PressKey(Field(w, "edtPwd"), Qt::Key_Return); break;
            }
        });
        // A recognisable old value does two jobs: it shows that a cancelled or skipped dialog
        // leaves pwd alone, and that the dialog does not put the caller's text into the field.
        QString pwd = QStringLiteral("before");
        int mode = c.modeIn;
        EXPECT_EQ(InputPassword(CenterPos, QStringLiteral("Share"), QStringLiteral("Password for\r\nthe share"), c.skip,
                                c.enc, pwd, mode),
                  c.result);
        EXPECT_EQ(pwd, QString::fromLatin1(c.pwd));
        EXPECT_EQ(mode, c.modeOut);
        EXPECT_EQ(skipShown, c.skip);
        EXPECT_EQ(encShown, c.enc);
        EXPECT_EQ(fieldAtStart, QString()) << "the field starts empty";
    }
}

// Text is typed before pasting to tell replacing from inserting: an insertion at the cursor would
// give "typedfrom-clipboard".
TEST(PasswordDialog, PasteReplacesTheFieldWithTheClipboard)
{
    QGuiApplication::clipboard()->setText(QStringLiteral("from-clipboard"));
    WhenShown(QStringLiteral("PasswordDialog"), [](QWidget* w) {
        QTest::keyClicks(Field(w, "edtPwd"), QStringLiteral("typed"));
        Click(w, "bbPaste");
        Click(w, "OKBtn");
    });
    QString pwd;
    EXPECT_TRUE(AskPassword(CenterPos, QStringLiteral("T"), QStringLiteral("P"), pwd));
    EXPECT_EQ(pwd, QStringLiteral("from-clipboard"));
}

// What a dialog asking for a new password does with two typed texts: closes
// and gives the password, or refuses with a message and stays open.
struct TwiceCase {
    const char* name;
    const char* pwd;
    const char* repeated;
    // Applies to a password that is not empty; the row with two empty texts is accepted despite a
    // minimum of 8.
    int minLen;
    // Also the value the dialog function is expected to return.
    bool closes;
    const char* message;  // shown on refusal
};

// Each refused row breaks one rule only. "secret" is repeated correctly but has 6 characters
// against a minimum of 8, while "longenough" and "longenougX" both have 10 and differ in the last
// one. With only the repetition typed, the empty password is not reported as too short but as a
// mismatch.
const TwiceCase TwiceCases[] = {
    {"equal and long enough", "longenough", "longenough", 8, true, ""},
    {"both empty: no password", "", "", 8, true, ""},
    {"below the minimum length", "secret", "secret", 8, false, "Minimum length of password is 8 characters"},
    {"mismatched repetition", "longenough", "longenougX", 8, false, "Passwords do not match!"},
    {"only the repetition typed", "", "typed", 8, false, "Passwords do not match!"},
};

// Types into the dialog named name, presses OK, and when refused presses
// Cancel after noting the message and the field with the focus.
template <class Run>
void CheckTwice(const char* dialogName, Run run)
{
    for (const TwiceCase& c : TwiceCases) {
        SCOPED_TRACE(c.name);
        QString message, focus;
        bool stayedOpen = false;
        WhenShown(QString::fromLatin1(dialogName), [&](QWidget* w) {
            QTest::keyClicks(Field(w, "edtPwd"), QString::fromLatin1(c.pwd));
            QTest::keyClicks(Field(w, "edtRepPwd"), QString::fromLatin1(c.repeated));
            // Only a refusal shows a box; a watch left waiting would catch a
            // later one.
            if (!c.closes) TakeMessage(&message);
            Click(w, "OKBtn");
            // Read after OK and before Cancel, the one moment at which a refusal can be told from
            // an accepted password.
            stayedOpen = w->isVisible();
            if (stayedOpen) {
                // focusWidget() gives the child that last received the focus within this dialog,
                // even if the window is not the active one. It can be null, and the empty name
                // then fails the comparison below.
                focus = w->focusWidget() ? w->focusWidget()->objectName() : QString();
                Click(w, "CancelBtn");
            }
        });
        // The fields must not start with this text: in the row where nothing is typed, the result
        // has to be empty and not "before".
        QString pwd = QStringLiteral("before");
        EXPECT_EQ(run(pwd, c.minLen), c.closes);
        EXPECT_EQ(pwd, c.closes ? QString::fromLatin1(c.pwd) : QStringLiteral("before"));
        EXPECT_EQ(stayedOpen, !c.closes);
        // For an accepted row message is still a null string, which Qt compares as equal to the
        // empty one in the table.
        EXPECT_EQ(message, QString::fromLatin1(c.message));
        if (!c.closes) {
            // The expected focus follows from the message: a password that is too short sends the
            // user back to the first field, a mismatch to the repetition.
            const bool tooShort = QString::fromLatin1(c.message).startsWith(QLatin1String("Minimum"));
            EXPECT_EQ(focus, tooShort ? QStringLiteral("edtPwd") : QStringLiteral("edtRepPwd"));
        }
    }
}

TEST(NewPwdDialog, TypedTwiceIsCheckedOnOk)
{
    CheckTwice("NewPwdDialog", [](QString& pwd, int minLen) {
        return EnterNewPassword(CenterPos, QStringLiteral("New"), pwd, true, false, minLen);
    });
}

// Runs the same table as the test above, so both dialogs have to agree on messages, focus and
// results. The last argument of EnterCryptPassword is left at its default, which asks for the
// repetition.
TEST(CryptPwdDialog, TypedTwiceIsCheckedOnOk)
{
    CheckTwice("CryptPwdDialog", [](QString& pwd, int minLen) {
        return EnterCryptPassword(QStringLiteral("File encryption"), QStringLiteral("Daily\r\nuses file encryption!"),
                                  pwd, minLen);
    });
}

// A password to decrypt with is asked once: no repeat field, whatever its
// length.
TEST(CryptPwdDialog, ToDecryptItIsTypedOnce)
{
    // Starts as true, the opposite of what is expected, so a callback that does not run fails the
    // test.
    bool repeatShown = true;
    WhenShown(QStringLiteral("CryptPwdDialog"), [&](QWidget* w) {
        repeatShown = w->findChild<QWidget*>(QStringLiteral("edtRepPwd"))->isVisible();
        QTest::keyClicks(Field(w, "edtPwd"), QStringLiteral("ab"));
        Click(w, "OKBtn");
    });
    QString pwd;
    // "ab" is accepted although 8 is passed as the minimum length; with false as the last argument
    // the length is not enforced.
    EXPECT_TRUE(EnterCryptPassword(QStringLiteral("Verify"), QStringLiteral("Password of \"x.zip\""), pwd, 8, false));
    EXPECT_EQ(pwd, QStringLiteral("ab"));
    EXPECT_FALSE(repeatShown);
}

TEST(NewPwdDialog, WithoutRepetitionAnyTextIsTakenAndTheBarFollowsTheText)
{
    // -2 is neither of the expected readings, so it exposes a bar that was not read.
    int barAtShort = -2, barAtLong = -2;
    bool confirmShown = true, showShown = true;
    WhenShown(QStringLiteral("NewPwdDialog"), [&](QWidget* w) {
        confirmShown = w->findChild<QWidget*>(QStringLiteral("paConfirm"))->isVisible();
        showShown = w->findChild<QWidget*>(QStringLiteral("btnShow"))->isVisible();
        auto* bar = w->findChild<TQualityBar*>(QStringLiteral("imgBar"));
        // Seven characters, one short of the minimum; the "m" typed next is appended and makes
        // eight. The bar is read directly after the keys, so it has to follow each change of the
        // text and not wait for OK.
        QTest::keyClicks(Field(w, "edtPwd"), QStringLiteral("x9!Kq#2"));
        barAtShort = bar->Value();
        QTest::keyClicks(Field(w, "edtPwd"), QStringLiteral("m"));
        barAtLong = bar->Value();
        Click(w, "OKBtn");
    });
    QString pwd = QStringLiteral("old");
    EXPECT_TRUE(EnterServerPassword(CenterPos, QStringLiteral("FTP server"), pwd));
    EXPECT_EQ(pwd, QStringLiteral("x9!Kq#2m"));
    EXPECT_FALSE(confirmShown);
    EXPECT_FALSE(showShown);
    EXPECT_EQ(barAtShort, 0) << "below the minimum length of 8 the bar reads 0";
    EXPECT_EQ(barAtLong, PasswordQuality(QStringLiteral("x9!Kq#2m")));
}

TEST(NewPwdDialog, ShowStartsWithThePasswordAndRevealsIt)
{
    QString atStart;
    // Both start with the opposite of the mode expected at the end, so neither comparison can pass
    // unless the callback has stored a value.
    QLineEdit::EchoMode before = QLineEdit::Normal, after = QLineEdit::Password;
    WhenShown(QStringLiteral("NewPwdDialog"), [&](QWidget* w) {
        atStart = Field(w, "edtRepPwd")->text();
        before = Field(w, "edtRepPwd")->echoMode();
        Click(w, "btnShow");
        after = Field(w, "edtRepPwd")->echoMode();
        Click(w, "CancelBtn");
    });
    QString pwd = QStringLiteral("current1");
    // Cancel gives false and leaves pwd as it was, even after the text has been revealed.
    EXPECT_FALSE(EnterNewPassword(CenterPos, QStringLiteral("New"), pwd, true, true, 4));
    EXPECT_EQ(pwd, QStringLiteral("current1"));
    EXPECT_EQ(atStart, QStringLiteral("current1"));
    EXPECT_EQ(before, QLineEdit::Password);
    EXPECT_EQ(after, QLineEdit::Normal);
}

// The colour runs from red to yellow over the first half of the width and on to dark green over
// the second, with fractions rounded. At 150 of 200 it is halfway through the second half: red
// falls from 255 to 127.5, giving 128, and green from 255 to 191.5, giving 192.
TEST(QualityBar, GradientUpToTheValueAndBackgroundBeyond)
{
    EXPECT_EQ(QualityBarColor(0, 200), QColor(255, 0, 0));
    EXPECT_EQ(QualityBarColor(50, 200), QColor(255, 128, 0));  // halfway to yellow
    EXPECT_EQ(QualityBarColor(100, 200), QColor(255, 255, 0));
    EXPECT_EQ(QualityBarColor(150, 200), QColor(128, 192, 0));
    EXPECT_EQ(QualityBarColor(200, 200), QColor(0, 128, 0));

    TQualityBar bar;
    bar.resize(200, 20);
    bar.SetValue(50);
    // A new QImage has undefined pixels; render() fills in the widget's background before
    // painting, so the part beyond the value can be compared too. The bar need not be shown for
    // this.
    QImage image(bar.size(), QImage::Format_RGB32);
    bar.render(&image);
    EXPECT_EQ(QColor(image.pixel(0, 10)), QColor(Qt::black)) << "frame";
    // The expected colour is computed from the full width of 200, not from the filled part: a
    // lower value cuts the gradient off and does not squeeze it.
    EXPECT_EQ(QColor(image.pixel(20, 3)), QualityBarColor(20, 200));
    EXPECT_EQ(QColor(image.pixel(150, 3)), bar.palette().color(QPalette::Window));
}

}  // namespace
}  // namespace corvasta
