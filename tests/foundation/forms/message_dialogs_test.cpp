/*
 * Checks the message boxes by answering them through keys, buttons and the window frame. Since a
 * call returns only when its box is done, the action for it is registered under the form's name
 * beforehand and notes what it sees in local variables, which are compared after the call. The
 * cases cover the default button, Escape, the wait time, placement, width, and calls from another
 * thread.
 */
#include "foundation/forms/message_dialogs.h"

#include "foundation/forms/gui_helpers.h"
#include "foundation/forms/window_utils.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>

#include <thread>

using namespace corvasta;

namespace {

const QString Form = QStringLiteral("MessageForm");

// Gives null if the form has no button of that name.
QPushButton* Button(QWidget* form, const char* name)
{
    return form->findChild<QPushButton*>(QString::fromLatin1(name));
}

QRect WorkArea()
{
    return QGuiApplication::primaryScreen()->availableGeometry();
}

}  // namespace

TEST(MessageDialogs, DefaultButtonIsOkThenYesThenRetry)
{
    // The order of the buttons in the list does not count: Yes before OK still gives OK. A list
    // with none of the three falls back to Retry, even though such a box has no Retry button.
    const struct {
        TMsgDlgButtons buttons;
        TMsgDlgBtn expected;
    } cases[] = {
        {{mbRetry, mbCancel}, mbRetry},         {{mbOK, mbCancel}, mbOK},   {{mbYes, mbNo, mbCancel}, mbYes},
        {{mbAbort, mbRetry, mbIgnore}, mbRetry}, {{mbYes, mbOK}, mbOK},     {{mbClose}, mbRetry},
    };
    for (const auto& c : cases) EXPECT_EQ(DerivedDefaultButton(c.buttons), c.expected);
}

TEST(MessageDialogs, EnterPressesTheDerivedDefaultButton)
{
    const struct {
        TMsgDlgButtons buttons;
        const char* defaultName;
        int result;
    } cases[] = {
        {{mbRetry, mbCancel}, "Retry", mrRetry},
        {{mbOK, mbCancel}, "OK", mrOk},
        {{mbYes, mbNo, mbCancel}, "Yes", mrYes},
    };
    for (const auto& c : cases) {
        bool wasDefault = false;
        // Capturing by reference works because the action runs during the call below, within the
        // same pass of the loop. The flag is noted before Enter is pressed, since the box is gone
        // afterwards.
        WhenShown(Form, [&](QWidget* w) {
            wasDefault = Button(w, c.defaultName) && Button(w, c.defaultName)->isDefault();
            PressKey(FocusIn(w), Qt::Key_Return);
        });
        EXPECT_EQ(ShowMessageDialog(QStringLiteral("Go on?"), mtWarning, c.buttons), c.result) << c.defaultName;
        EXPECT_TRUE(wasDefault) << c.defaultName;
    }
}

TEST(MessageDialogs, ConfirmationIsTrueOnlyForYes)
{
    // Escape is answered as a refusal, so nothing is deleted by it.
    WhenShown(Form, [](QWidget* w) { PressKey(FocusIn(w), Qt::Key_Escape); });
    EXPECT_FALSE(ConfirmDialog(QStringLiteral("Delete the file?")));

    WhenShown(Form, [](QWidget* w) { Button(w, "Yes")->click(); });
    EXPECT_TRUE(ConfirmDialog(QStringLiteral("Delete the file?")));

    WhenShown(Form, [](QWidget* w) { Button(w, "No")->click(); });
    EXPECT_FALSE(ConfirmDialogCaption(QStringLiteral("Files"), QStringLiteral("Delete the file?")));

    // Closed by its frame.
    WhenShown(Form, [](QWidget* w) { w->close(); });
    EXPECT_FALSE(ConfirmDialogAt(QPoint(100, 100), QStringLiteral("Delete the file?")));

    // Enter takes the caller's default, here No.
    WhenShown(Form, [](QWidget* w) { PressKey(FocusIn(w), Qt::Key_Return); });
    EXPECT_FALSE(ConfirmDialogAt(CenterPos, QStringLiteral("Delete the file?"), mbNo));
}

TEST(MessageDialogs, EscapeCancelsOnlyWhereABoxCanBeCancelled)
{
    WhenShown(Form, [](QWidget* w) { PressKey(FocusIn(w), Qt::Key_Escape); });
    EXPECT_EQ(ShowMessageDialog(QStringLiteral("Copy failed."), mtError, {mbRetry, mbCancel}), mrCancel);

    // Abort, Retry, Ignore: Escape leaves the box standing; a button answers.
    bool stillShown = false;
    // Pending events are handled before the box is looked at, so that a close merely queued by
    // Escape would be noticed. Ignore then ends the call, which would otherwise go on waiting.
    WhenShown(Form, [&](QWidget* w) {
        PressKey(FocusIn(w), Qt::Key_Escape);
        QCoreApplication::processEvents();
        stillShown = w->isVisible();
        Button(w, "Ignore")->click();
    });
    EXPECT_EQ(ShowMessageDialog(QStringLiteral("Copy failed."), mtError, {mbAbort, mbRetry, mbIgnore}), mrIgnore);
    EXPECT_TRUE(stillShown);

    // Closing by the frame is a cancel in any box.
    WhenShown(Form, [](QWidget* w) { w->close(); });
    EXPECT_EQ(ShowMessageDialog(QStringLiteral("Copy failed."), mtError, {mbAbort, mbRetry, mbIgnore}), mrCancel);
}

TEST(MessageDialogs, BoxWithAWaitTimeClosesItselfWithTheTimeOutResult)
{
    // Starts as true so that the check below fails if the action never ran. The action does not
    // answer the box, so only the wait time can close it.
    bool modal = true;
    WhenShown(Form, [&](QWidget* w) { modal = w->isModal(); });
    EXPECT_EQ(TimedErrorDialog(QStringLiteral("The destination is full."), 1), mrOk);
    EXPECT_FALSE(modal);
    EXPECT_EQ(ShownWindow(Form), nullptr);

    // Answered before its time: the answer, at once.
    WhenShown(Form, [](QWidget* w) { Button(w, "No")->click(); });
    // With a wait time of 600, the call returns the button pressed and not the default, mbYes.
    EXPECT_EQ(ShowMessageDialogEx(QString(), QStringLiteral("Go on?"), mtConfirmation, {mbYes, mbNo}, mbYes, CenterPos,
                                  600),
              mrNo);
}

TEST(MessageDialogs, TimedErrorWithoutAWaitTimeWaitsForTheUser)
{
    // Starts as false, the opposite of what is expected. A wait time of 0 sets no limit: the box
    // is modal and needs the click.
    bool modal = false;
    WhenShown(Form, [&](QWidget* w) {
        modal = w->isModal();
        Button(w, "OK")->click();
    });
    EXPECT_EQ(TimedErrorDialog(QStringLiteral("The destination is full."), 0), mrOk);
    EXPECT_TRUE(modal);
}

TEST(MessageDialogs, PlacedAtAPointOnTheWorkAreaOrCentred)
{
    const QRect area = WorkArea();
    // The expected margins are scaled to the screen, as fixed pixel counts would be wrong on a
    // scaled display.
    const int margin20 = ScaleForMonitor(20, QGuiApplication::primaryScreen());
    const int margin30 = ScaleForMonitor(30, QGuiApplication::primaryScreen());
    QRect shown;
    bool onTop = false;
    // The frame's geometry is taken, not the inner one, because the whole window has to fit. It is
    // read before the click, while the box still exists.
    const auto capture = [&](QWidget* w) {
        shown = w->frameGeometry();
        onTop = w->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
        Button(w, "OK")->click();
    };

    WhenShown(Form, capture);
    InfoDialog(QStringLiteral("Backup finished."));
    EXPECT_EQ(shown.topLeft(), CenteredIn(shown.size(), area));
    EXPECT_TRUE(onTop);

    // One negative coordinate is a point like any other, pulled inside.
    WhenShown(Form, capture);
    InfoDialogAt(QPoint(-5, 300), QStringLiteral("Backup finished."));
    // Only x is changed, from -5 to the left margin; y already fits and stays 300.
    EXPECT_EQ(shown.topLeft(), QPoint(area.left() + margin20, 300));

    WhenShown(Form, capture);
    ErrorDialogAt(QPoint(area.right() - 10, area.bottom() - 10), QStringLiteral("Backup failed."));
    // QRect::right() and bottom() give the last pixel inside, one less than the edge, hence the +
    // 1. The point asked for is 10 pixels from the corner, so the box has to move back until 20
    // scaled pixels are free at the right and 30 below.
    EXPECT_EQ(shown.right() + 1, area.right() + 1 - margin20);
    EXPECT_EQ(shown.bottom() + 1, area.bottom() + 1 - margin30);
}

TEST(MessageDialogs, ACaptionWiderThanTheBoxWidensIt)
{
    const QString caption = QStringLiteral("A caption that is a good deal longer than the short message below it");
    int width = 0;
    int needed = 0;
    WhenShown(Form, [&](QWidget* w) {
        width = w->width();
        // Measured in the form's own font while the form exists. The caption needs its text width
        // and 50 pixels more, far beyond what "Done." takes.
        needed = w->fontMetrics().horizontalAdvance(caption) + 50;
        EXPECT_EQ(w->windowTitle(), caption);
        Button(w, "OK")->click();
    });
    InfoDialogCaption(caption, QStringLiteral("Done."));
    EXPECT_GE(width, needed);
}

// An error whose path is wider than a wrapped box shows the path whole and
// the error code after it: a label breaks lines only between words.
TEST(MessageDialogs, ALongPathAndTheCodeAfterItAreShownWhole)
{
    // Wider than half the screen, where the box wraps, and narrower than
    // the screen.
    QString path = QStringLiteral("/home/anna/backups/DrvRoot/home/anna/");
    // The box does not exist yet, so the application's font is used to size the path. It grows by
    // one letter at a time until it is at least 60 pixels wider than half the work area, and it
    // holds no blank where a line could break.
    const QFontMetrics metrics(QApplication::font());
    while (metrics.horizontalAdvance(path) < WorkArea().width() / 2 + 60) path += QLatin1Char('p');
    const QString text = QStringLiteral("Could not create directory: \"") + path +
                         QStringLiteral("\" (System error: Not a directory. (0x0000010B))");
    // -1 against 0 makes the width check fail if the action never ran.
    int labelWidth = -1;
    int pathWidth = 0;
    QString shown;
    WhenShown(Form, [&](QWidget* w) {
        auto* message = w->findChild<QLabel*>(QStringLiteral("Message"));
        labelWidth = message->width();
        // The quotes count as part of the path, since no blank parts them from it. This time the
        // label's own font is used.
        pathWidth = message->fontMetrics().horizontalAdvance(QLatin1Char('"') + path + QStringLiteral("\""));
        shown = message->text();
        Button(w, "OK")->click();
    });
    ErrorDialog(text);
    // The text must reach the label unchanged, neither shortened nor with breaks put in.
    EXPECT_EQ(shown, text);
    EXPECT_GE(labelWidth, pathWidth) << "the path is cut at the box's edge";
    EXPECT_LE(labelWidth, WorkArea().width());
}

TEST(MessageDialogs, NeverShownOutsideTheUserInterfaceThread)
{
    int plain = -1;
    int timed = -1;
    bool confirmed = true;
    // No answer is registered, so each call has to return by itself without a box. The join makes
    // the worker's results complete before they are read.
    std::thread worker([&] {
        plain = ErrorDialog(QStringLiteral("Copy failed."));
        timed = TimedErrorDialog(QStringLiteral("Copy failed."), 5);
        confirmed = ConfirmDialog(QStringLiteral("Overwrite?"));
    });
    worker.join();
    EXPECT_EQ(plain, mrCancel);
    EXPECT_EQ(timed, MessageTimeOutResult);
    // A question that could not be asked counts as not confirmed, so nothing is overwritten on the
    // strength of it.
    EXPECT_FALSE(confirmed);
}
