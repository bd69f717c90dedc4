// The recipient and attachment lists of the mail dialog as the user edits
// them through their prompts, and the result window with its log.
#include "services/forms/mail_dialog.h"
#include "services/forms/mail_test_dialog.h"

#include "foundation/forms/gui_helpers.h"
#include "foundation/string_utils.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace corvasta::testing {
namespace {

// Answers the next text prompt (the history prompt or the plain one) with text.
void AnswerPrompt(const char* window, const QString& text)
{
    // This only arms the answer, which runs once the window opens, so it has to be called before
    // the click that opens the prompt. The text is captured by value because the handler runs
    // after this function has returned.
    WhenShown(QString::fromLatin1(window), [text](QWidget* p) {
        QLineEdit* edit = p->findChild<QLineEdit*>(QStringLiteral("TextFeld"));
        // findChild matches the type as well as the name, so a combo box called TextFeld gives
        // null here and its inner line edit is used instead.
        if (!edit)
            if (auto* combo = p->findChild<QComboBox*>(QStringLiteral("TextFeld"))) edit = combo->lineEdit();
        ASSERT_NE(edit, nullptr);
        // The typed text then replaces an entry the prompt was opened with rather than adding to
        // it.
        edit->selectAll();
        QTest::keyClicks(edit, text);
        Child<QPushButton>(p, "OKBtn")->click();
    });
}

void AnswerYes()
{
    WhenShown(QStringLiteral("MessageForm"), [](QWidget* m) { Child<QPushButton>(m, "Yes")->click(); });
}

TMailData Account()
{
    TMailData d;
    d.SMTP = QStringLiteral("smtp.example.org");
    d.Username = QStringLiteral("me");
    d.Sender = QStringLiteral("me@example.org");
    // A leading # marks a ticked entry, so of rows 0 to 2 just row 1 starts ticked.
    d.Recipients = QStringLiteral("a@example.org,#b@example.org,c@example.org");
    return d;
}

// Follows one list through all three buttons: a, #b, c gains "new" as row 3, row 1 becomes #boss,
// and removing row 0 leaves #boss, c, new, the order expected in the record at the end.
TEST(MailDialogLists, RecipientsAddEditRemove)
{
    WhenShown(QStringLiteral("MailDialog"), [](QWidget* d) {
        auto* list = Child<QListWidget>(d, "lbRecipients");
        // Added unticked and selected; a second time it is not added again.
        AnswerPrompt("InputTextDialog", QStringLiteral("new@example.org"));
        Child<QPushButton>(d, "btnAddRec")->click();
        EXPECT_EQ(list->currentRow(), 3);
        AnswerPrompt("InputTextDialog", QStringLiteral("new@example.org"));
        Child<QPushButton>(d, "btnAddRec")->click();
        EXPECT_EQ(list->count(), 4);
        // The ticked entry keeps its tick under its new text.
        list->setCurrentRow(1);
        AnswerPrompt("InputTextDialog", QStringLiteral("boss@example.org"));
        Child<QPushButton>(d, "btnEditRec")->click();
        // Removing the first selects the one that took its place.
        list->setCurrentRow(0);
        AnswerYes();
        Child<QPushButton>(d, "btnRemRec")->click();
        EXPECT_EQ(list->currentRow(), 0);
        Child<QPushButton>(d, "OK")->click();
    });
    TMailData data = Account();
    TMailMode mode = mmAlways;
    ASSERT_TRUE(ShowMailDialog(nullptr, QString(), data, mode, QString()));
    EXPECT_EQ(data.Recipients, "#boss@example.org,c@example.org,new@example.org");
}

// Without a recipient OK asks for one at once.
TEST(MailDialogLists, NoRecipientAsksForOne)
{
    QString message;
    WhenShown(QStringLiteral("MailDialog"), [&message](QWidget* d) {
        // The first OK leads to the message and then the prompt within the one click, so both
        // answers are armed beforehand. That click leaves the dialog open with the new recipient,
        // and the second OK closes it.
        TakeMessage(&message);
        AnswerPrompt("InputTextDialog", QStringLiteral("first@example.org"));
        Child<QPushButton>(d, "OK")->click();
        Child<QPushButton>(d, "OK")->click();
    });
    TMailData data = Account();
    // An entry starting with * does not count as a recipient: OK still asks for one, and the entry
    // is absent from the confirmed list.
    data.Recipients = QStringLiteral("*off@example.org");
    TMailMode mode = mmAlways;
    ASSERT_TRUE(ShowMailDialog(nullptr, QString(), data, mode, QString()));
    EXPECT_EQ(message, "Please specify at least one recipient!");
    EXPECT_EQ(data.Recipients, "first@example.org");
}

TEST(MailDialogLists, AttachmentsUpToTheLimit)
{
    QString limit;
    WhenShown(QStringLiteral("MailDialog"), [&limit](QWidget* d) {
        auto* list = Child<QListWidget>(d, "lbAttach");
        // Nothing selected: Edit adds.
        list->clearSelection();
        AnswerPrompt("InputStringDialog", QStringLiteral("/data/new file.txt"));
        Child<QPushButton>(d, "btnEditAtt")->click();
        EXPECT_EQ(list->count(), 10);
        // Cleared again so that Edit means adding once more. The list is at its limit of 10, so a
        // message is expected here and no prompt is armed.
        list->clearSelection();
        TakeMessage(&limit);
        Child<QPushButton>(d, "btnEditAtt")->click();
        EXPECT_EQ(list->count(), 10);
        // Two selected ones removed after the question.
        list->item(0)->setSelected(true);
        list->item(2)->setSelected(true);
        AnswerYes();
        Child<QPushButton>(d, "btnRemAtt")->click();
        Child<QPushButton>(d, "OK")->click();
    });
    TMailData data = Account();
    QStringList files;
    // Nine files leave room for exactly one more before the limit.
    for (int i = 0; i < 9; ++i) files << QStringLiteral("/data/f%1.log").arg(i);
    data.Attachments = ListToCommaText(files);
    TMailMode mode = mmAlways;
    ASSERT_TRUE(ShowMailDialog(nullptr, QString(), data, mode, QString()));
    EXPECT_EQ(limit, "The maximum number of attachments is 10!");
    // The higher index goes first: taking out 0 before 2 would shift the entries, and f3 would be
    // removed instead of f2.
    files.removeAt(2);
    files.removeAt(0);
    files << QStringLiteral("/data/new file.txt");
    EXPECT_EQ(CommaTextToList(data.Attachments), files);
    // The blank in the name makes the comma text put this entry in quotes.
    EXPECT_TRUE(data.Attachments.endsWith("\"/data/new file.txt\"")) << data.Attachments.toStdString();
}

TEST(MailDeliveryStatus, ShowsTheResultAndDeletesTheLog)
{
    QTemporaryDir dir;
    const QString log = dir.filePath(QStringLiteral("QxSmtp.log"));
    QFile f(log);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("220 ready\r\n");
    f.close();
    QString caption;
    bool iconShown = true;
    WhenShown(QStringLiteral("MailTestDialog"), [&](QWidget* t) {
        caption = Child<QLabel>(t, "lbCaption")->text();
        iconShown = Child(t, "imgIcon")->isVisible();
        AnswerYes();
        Child<QPushButton>(t, "btbDelLog")->click();
        PressKey(Child(t, "btbOK"), Qt::Key_Escape);
    });
    ShowMailDeliveryStatus(QStringLiteral("Error during mail delivery (SMTP: host:25)\r\n - refused"), log, msiError);
    // The text was passed with CR LF, and the label shows it with a bare LF.
    EXPECT_EQ(caption, "Error during mail delivery (SMTP: host:25)\n - refused");
    EXPECT_TRUE(iconShown);
    EXPECT_FALSE(QFile::exists(log));

    // Without an icon, and a log that is gone asks nothing.
    WhenShown(QStringLiteral("MailTestDialog"), [&](QWidget* t) {
        iconShown = Child(t, "imgIcon")->isVisible();
        Child<QPushButton>(t, "btbDelLog")->click();
        Child<QPushButton>(t, "btbOK")->click();
    });
    // The log was deleted in the first showing, so no Yes is armed for the delete button.
    // iconShown is still true from then, so a false afterwards comes from this second window.
    ShowMailDeliveryStatus(QStringLiteral("Note"), log, msiNone);
    EXPECT_FALSE(iconShown);
}

}  // namespace
}  // namespace corvasta::testing
