// The placeholder dialog and the folder dialog with placeholders, driven as
// a user does.
#include "task/forms/ph_dir_dialog.h"
#include "task/forms/placeholder_dialog.h"

#include "foundation/forms/gui_helpers.h"
#include "foundation/forms/message_dialogs.h"
#include "foundation/forms/shell_dir_dialog.h"

#include <QComboBox>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSpinBox>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace corvasta {
namespace {

// Radio buttons are named after their group and a zero-based index, so item 12 of DaPlaceHolderRG
// is "DaPlaceHolderRG_12". An unknown name gives nullptr, which the callers would dereference.
QRadioButton* Item(QWidget* w, const char* group, int index)
{
    return w->findChild<QRadioButton*>(QStringLiteral("%1_%2").arg(QLatin1String(group)).arg(index));
}

// Pages are identified by object name, so the tests do not depend on their order in the stack.
QString CurrentPage(QWidget* w)
{
    return w->findChild<QStackedWidget*>(QStringLiteral("PageControl"))->currentWidget()->objectName();
}

TEST(PlaceHolderDialog, OtherLeadsToTheTimePageWhereTheCycleIsHeldToItsItem)
{
    QString firstPage, timePage;
    bool firstTimeItem = false, cycleHiddenAtFirst = false, cycleShownForWeeks = false, cycleHiddenForHour = false;
    int weeksMax = 0, monthsValue = 0;
    WhenShown(QStringLiteral("PlaceHolderDialog"), [&](QWidget* w) {
        firstPage = CurrentPage(w);
        // Choosing this item switches the page at once, without OK, so the page name can be read
        // on the next line.
        Item(w, "DaPlaceHolderRG", 12)->click();  // "Other"
        timePage = CurrentPage(w);
        firstTimeItem = Item(w, "TmPlaceHolderRG", 0)->isChecked();
        auto* cycle = w->findChild<QSpinBox*>(QStringLiteral("reCycle"));
        cycleHiddenAtFirst = !cycle->isVisible();
        Item(w, "TmPlaceHolderRG", 5)->click();  // months
        // A spin box limits a value to its range, so 40 becomes the maximum for months, 12, and
        // this is what is read back.
        cycle->setValue(40);
        monthsValue = cycle->value();
        // Visited between months and weeks so that the spin box is hidden once more; its being
        // visible for weeks is then a real change and not left over from months.
        Item(w, "TmPlaceHolderRG", 1)->click();  // hour
        cycleHiddenForHour = !cycle->isVisible();
        Item(w, "TmPlaceHolderRG", 4)->click();  // weeks
        cycleShownForWeeks = cycle->isVisible();
        weeksMax = cycle->maximum();
        // The cycle becomes part of the result: weeks with 4 gives "%w#4%".
        cycle->setValue(4);
        w->findChild<QPushButton*>(QStringLiteral("OKBtn"))->click();
    });
    EXPECT_EQ(SelectPlaceHolder(CenterPos, ptTime), QStringLiteral("%w#4%"));
    EXPECT_EQ(firstPage, QStringLiteral("tsDateTime"));
    EXPECT_EQ(timePage, QStringLiteral("tsTime"));
    EXPECT_TRUE(firstTimeItem);
    EXPECT_TRUE(cycleHiddenAtFirst);
    EXPECT_EQ(monthsValue, 12);
    EXPECT_TRUE(cycleHiddenForHour);
    EXPECT_TRUE(cycleShownForWeeks);
    EXPECT_EQ(weeksMax, 53);
}

// The items are counted on the page the dialog opens with, before any click. The clicks then run
// in order, and one may lead to another page: for folders, item 9 of the first group opens the
// system page, whose item 6 supplies the result. A row without clicks presses OK straight away and
// so checks the preselected item.
TEST(PlaceHolderDialog, EachKindOffersItsItems)
{
    const struct {
        const char* name;
        TPhType kind;
        const char* group;  // of the first page
        int visibleItems;
        std::vector<std::pair<const char*, int>> clicks;  // group, item
        const char* result;
    } cases[] = {
        {"other logs", ptOtherLog, "LogPlaceholderRG", 7, {{"LogPlaceholderRG", 6}}, "%computername%"},
        {"backup log", ptBuLog, "BuLogPlaceholderRG", 10, {{"BuLogPlaceholderRG", 8}}, "%drive%"},
        {"program before opens on item 1", ptPreEx, "PreExPlaceHolderRG", 9, {}, "%taskname%"},
        {"program after", ptPostEx, "PostExPlaceholderRG", 11, {{"PostExPlaceholderRG", 10}}, "%status%"},
        {"date and time of a program", ptPostEx, "PostExPlaceholderRG", 11, {{"PostExPlaceholderRG", 0}}, "%date%"},
        {"folders lead to the system page", ptPath, "PaPlaceHolderRG", 10,
         {{"PaPlaceHolderRG", 9}, {"SyPlaceholderRG", 6}}, "%programfiles(x86)%"},
        {"mail", ptMail, "MaPlaceHolderRG", 7, {{"MaPlaceHolderRG", 3}}, "%start%"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        int visible = 0;
        WhenShown(QStringLiteral("PlaceHolderDialog"), [&](QWidget* w) {
            // findChildren also returns hidden buttons, so counting what it finds would not show
            // which items this kind offers; each visible one adds 1.
            for (QRadioButton* b : w->findChild<QGroupBox*>(QString::fromLatin1(c.group))->findChildren<QRadioButton*>())
                visible += b->isVisible();
            for (const auto& [group, item] : c.clicks) Item(w, group, item)->click();
            w->findChild<QPushButton*>(QStringLiteral("OKBtn"))->click();
        });
        EXPECT_EQ(SelectPlaceHolder(QPoint(10, 10), c.kind, QStringLiteral("Backup")), QString::fromLatin1(c.result));
        EXPECT_EQ(visible, c.visibleItems);
    }
}

// An item is chosen before Escape, so the empty result shows that cancelling discards a selection
// and not merely that nothing was picked.
TEST(PlaceHolderDialog, MailCaptionCancelAndCentring)
{
    QString caption;
    QPoint centre, screenCentre;
    WhenShown(QStringLiteral("PlaceHolderDialog"), [&](QWidget* w) {
        caption = w->findChild<QGroupBox*>(QStringLiteral("MaPlaceHolderRG"))->title();
        // The frame geometry includes the title bar and borders, and the available geometry leaves
        // out areas such as a task bar.
        centre = w->frameGeometry().center();
        screenCentre = w->screen()->availableGeometry().center();
        Item(w, "MaPlaceHolderRG", 2)->click();
        PressKey(FocusIn(w), Qt::Key_Escape);
    });
    EXPECT_EQ(SelectPlaceHolder(CenterPos, ptMail, QStringLiteral("backup")), QString());
    EXPECT_EQ(caption, QStringLiteral("Placeholder for backup"));
    // The horizontal and vertical offsets are added together, and up to 4 pixels are allowed
    // because halving odd sizes rounds.
    EXPECT_LE((centre - screenCentre).manhattanLength(), 4);
}

// Every test gets its own fixture object and with it a new temporary directory, which is deleted
// with its contents when the fixture is destroyed.
class PhDirDialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A failed ASSERT in SetUp keeps the test body from running, so no test works with a
        // directory that was not created.
        ASSERT_TRUE(root.isValid());
        // mkpath also creates the parent "data". Nothing named "missing" is created below
        // "data/old"; the browser test relies on that.
        ASSERT_TRUE(QDir(root.path()).mkpath(QStringLiteral("data/old")));
        ASSERT_TRUE(QDir(root.path()).mkpath(QStringLiteral("chosen")));
        // Points the folder dialog's settings at a file in the temporary directory, and has to be
        // repeated for every test because that directory changes.
        SetDirDialogIni(root.filePath(QStringLiteral("settings.ini")), QStringLiteral("Directories"));
    }
    QString Path(const char* relative) const { return root.filePath(QString::fromLatin1(relative)); }
    QTemporaryDir root;
};

// The same text is entered in both rounds, so the button alone decides whether dir changes. The
// placeholder comes back as typed, not replaced by a user name.
TEST_F(PhDirDialogTest, OkTakesTheFieldCancelLeavesIt)
{
    for (const bool ok : {true, false}) {
        SCOPED_TRACE(ok);
        QString shownHint, atStart;
        WhenShown(QStringLiteral("PhDirDialog"), [&](QWidget* w) {
            shownHint = w->findChild<QLabel*>(QStringLiteral("laHint"))->text();
            auto* field = w->findChild<QLineEdit*>(QStringLiteral("edFolder"));
            atStart = field->text();
            field->setText(QStringLiteral("/srv/%username%"));
            w->findChild<QPushButton*>(QString::fromLatin1(ok ? "OKBtn" : "CancelBtn"))->click();
        });
        QString dir = QStringLiteral("/home/data");
        EXPECT_EQ(EditPlaceholderDir(CenterPos, QStringLiteral("Folder of the source"), dir), ok);
        EXPECT_EQ(dir, ok ? QStringLiteral("/srv/%username%") : QStringLiteral("/home/data"));
        EXPECT_EQ(shownHint, QStringLiteral("Folder of the source"));
        EXPECT_EQ(atStart, QStringLiteral("/home/data"));
    }
}

TEST_F(PhDirDialogTest, AnEmptyHintTakesNoRoom)
{
    int withHint = 0, without = 0;
    // The loop runs over the two result variables, and the address tells the rounds apart: the one
    // for withHint passes a text, the other an empty string.
    for (int* height : {&withHint, &without}) {
        WhenShown(QStringLiteral("PhDirDialog"), [height](QWidget* w) {
            *height = w->height();
            PressKey(FocusIn(w), Qt::Key_Escape);
        });
        QString dir;
        EditPlaceholderDir(CenterPos, height == &withHint ? QStringLiteral("A hint") : QString(), dir);
    }
    EXPECT_GT(withHint, without);
}

// The six characters of "/home/" occupy positions 0 to 5, so the selection covers 6 to 9.
// Replacing just those four with "%username%" has to leave "/home/" and "/docs" in place.
TEST_F(PhDirDialogTest, APlaceholderReplacesTheSelection)
{
    WhenShown(QStringLiteral("PhDirDialog"), [](QWidget* w) {
        auto* field = w->findChild<QLineEdit*>(QStringLiteral("edFolder"));
        field->setSelection(6, 4);  // "user" of "/home/user/docs"
        // Registered inside the outer callback and before the button is clicked, since the
        // placeholder dialog opens and closes during that click. Only then does the outer callback
        // go on to OK.
        WhenShown(QStringLiteral("PlaceHolderDialog"), [](QWidget* ph) {
            Item(ph, "PaPlaceHolderRG", 7)->click();  // user name
            ph->findChild<QPushButton*>(QStringLiteral("OKBtn"))->click();
        });
        w->findChild<QToolButton*>(QStringLiteral("bbPlaceholder"))->click();
        w->findChild<QPushButton*>(QStringLiteral("OKBtn"))->click();
    });
    QString dir = QStringLiteral("/home/user/docs");
    EXPECT_TRUE(EditPlaceholderDir(CenterPos, QString(), dir));
    EXPECT_EQ(dir, QStringLiteral("/home/%username%/docs"));
}

TEST_F(PhDirDialogTest, TheBrowserOpensAtTheNearestFolderAndGivesItsChoice)
{
    // Two missing levels are dropped, "deeper" and then "missing", until an existing folder is
    // reached.
    EXPECT_EQ(PlaceholderDirBrowseStart(Path("data/old/missing/deeper")), Path("data/old"));
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // No part of this path leads to an existing folder, so the user's documents folder is the
    // fallback.
    EXPECT_EQ(PlaceholderDirBrowseStart(QStringLiteral("relative/%nothing%")), documents);

    QString opened;
    WhenShown(QStringLiteral("PhDirDialog"), [&](QWidget* w) {
        WhenShown(QStringLiteral("ShellDirDialog"), [&](QWidget* browser) {
            // The cast is unchecked and relies on the object name "ShellDirDialog" belonging to
            // this class. The folder is read before anything is typed, so it is the one the
            // browser opened with.
            opened = static_cast<TShellDirDialog*>(browser)->SelectedFolder();
            auto* combo = browser->findChild<QComboBox*>(QStringLiteral("cbxSelectedDir"));
            combo->setFocus();
            // Without the selection the typed path would be added to the one already in the box.
            combo->lineEdit()->selectAll();
            QTest::keyClicks(combo->lineEdit(), Path("chosen"));
            PressKey(combo->lineEdit(), Qt::Key_Return);
        });
        w->findChild<QToolButton*>(QStringLiteral("bbDirMode"))->click();
        w->findChild<QPushButton*>(QStringLiteral("OKBtn"))->click();
    });
    // The folder does not exist, so the browser has to start one level up, at "data/old", while
    // the field keeps the full text until a choice is made.
    QString dir = Path("data/old/missing");
    EXPECT_TRUE(EditPlaceholderDir(CenterPos, QString(), dir));
    EXPECT_EQ(opened, Path("data/old"));
    EXPECT_EQ(dir, Path("chosen")) << "without a trailing slash";
}

}  // namespace
}  // namespace corvasta
