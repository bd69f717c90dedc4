// The filter dialog, shown modally and answered as a user would, with its
// history in an ini file.
#include "task/forms/filter_dialog.h"

#include "foundation/forms/gui_helpers.h"
#include "foundation/forms/message_dialogs.h"
#include "foundation/unicode_ini_file.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>

#include <gtest/gtest.h>

namespace corvasta::testing {
namespace {

// Opens the real filter dialog modally and works its controls from inside. A test first arms
// WhenShown with the dialog's object name, then makes the call that opens it; the call blocks
// until the callback has closed the dialog, so arming must come first. What the callback reads
// goes into locals of the test, checked after the call together with the filter, which is passed
// by reference and carries the result. The history file set through SetFilterDialogIni outlives a
// test, so the fixture resets it on both sides.
QComboBox* MaskField(QWidget* d)
{
    return Child<QComboBox>(d, "cbFilter");
}

// Selects what is there first, so that the keys replace it instead of adding to it. Real key
// events make the line edit report an edit by the user, which setText would not.
void Type(QWidget* d, const QString& text)
{
    MaskField(d)->lineEdit()->selectAll();
    QTest::keyClicks(MaskField(d)->lineEdit(), text);
}

TTextFilter Filter(TFilterMode mode, bool regular, const QString& text)
{
    TTextFilter f(true);
    f.SetRegular(regular);
    f.SetFilter(text);
    f.SetMode(mode);
    return f;
}

class FilterDialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir_.isValid());
        SetFilterDialogIni(QString(), QString());
    }
    // Runs before dir_ is destroyed and its folder removed, so the dialog does not keep a path
    // into it for the next test.
    void TearDown() override { SetFilterDialogIni(QString(), QString()); }

    QTemporaryDir dir_;
};

// Each kind of filter opens with its controls set and comes back unchanged.
TEST_F(FilterDialogTest, EachFilterOpensAsItIsAndComesBackUnchanged)
{
    // The members and_ to evalShown are the expected states of the controls; the underscore is
    // there because "and" is an operator in C++. With fmOff the field shows "*" and is off, while
    // the filter still holds "*.doc". The leading "+" goes with the AND button. A regular
    // expression turns the list button off and hides rgEval.
    const struct {
        TFilterMode mode;
        bool regular;
        const char* text;
        const char* button;
        const char* field;
        bool and_, fieldOn, regularOn, listOn, evalShown;
    } cases[] = {
        {fmOff, false, "*.doc", "NoMaskBtn", "*", false, false, false, true, true},
        {fmInclude, false, "*.doc|*.txt", "IncMaskBtn", "*.doc|*.txt", false, true, true, true, true},
        {fmExclude, false, "+a*.x|*b.*", "ExcMaskBtn", "+a*.x|*b.*", true, true, true, true, true},
        {fmInclude, true, "^\\d+$", "IncMaskBtn", "^\\d+$", false, true, true, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        bool chosen = false, and_ = false, fieldOn = false, regularOn = false, listOn = false, evalShown = false,
             regularChecked = false;
        QString field, title, group;
        WhenShown(QStringLiteral("FilterDialog"), [&](QWidget* d) {
            chosen = Child<QRadioButton>(d, c.button)->isChecked();
            and_ = Child<QRadioButton>(d, "rbAnd")->isChecked();
            fieldOn = MaskField(d)->isEnabled();
            regularOn = Child(d, "RegExpCB")->isEnabled();
            regularChecked = Child<QCheckBox>(d, "RegExpCB")->isChecked();
            listOn = Child(d, "btnEditMask")->isEnabled();
            evalShown = Child(d, "rgEval")->isVisibleTo(d);
            field = MaskField(d)->currentText();
            title = d->windowTitle();
            group = Child<QGroupBox>(d, "gbFilter")->title();
            PressKey(FocusIn(d), Qt::Key_Return);
        });
        TTextFilter f = Filter(c.mode, c.regular, QString::fromUtf8(c.text));
        // Read back from the filter instead of taken from c.text, so the last check compares
        // before with after in the form the filter stores.
        const QString text = f.Filter();
        EXPECT_TRUE(EditTextFilterCentered(QStringLiteral("Files"), QStringLiteral("Names"), true, true, f));
        EXPECT_TRUE(chosen);
        EXPECT_EQ(and_, c.and_);
        EXPECT_EQ(fieldOn, c.fieldOn);
        EXPECT_EQ(regularOn, c.regularOn);
        EXPECT_EQ(regularChecked, c.regular);
        EXPECT_EQ(listOn, c.listOn);
        EXPECT_EQ(evalShown, c.evalShown);
        EXPECT_EQ(field, QString::fromUtf8(c.field));
        EXPECT_EQ(title, QStringLiteral("Files"));
        EXPECT_EQ(group, QStringLiteral("Names"));
        EXPECT_EQ(f.Mode(), c.mode);
        EXPECT_EQ(f.Regular(), c.regular);
        EXPECT_EQ(f.Filter(), text);
    }
}

// One action on the controls, then OK: the filter that results.
TEST_F(FilterDialogTest, EachControlChangesItsPart)
{
    // Each action starts from including "*.doc|*.txt", and mode, regular and text are what OK must
    // leave in the filter. Switching to fmOff keeps the text, and an emptied field comes back as
    // "*.*", still including.
    const struct {
        const char* what;
        std::function<void(QWidget*)> act;
        TFilterMode mode;
        bool regular;
        const char* text;
    } cases[] = {
        {"typed masks", [](QWidget* d) { Type(d, QStringLiteral("*.pdf|*.odt")); }, fmInclude, false, "*.pdf|*.odt"},
        {"not matching", [](QWidget* d) { Child<QRadioButton>(d, "ExcMaskBtn")->click(); }, fmExclude, false,
         "*.doc|*.txt"},
        {"and, twice",
         [](QWidget* d) {
             // The second click on the checked button must not add another "+": the text ends as
             // "+*.doc|*.txt".
             Child<QRadioButton>(d, "rbAnd")->click();
             Child<QRadioButton>(d, "rbAnd")->click();
         },
         fmInclude, false, "+*.doc|*.txt"},
        {"all", [](QWidget* d) { Child<QRadioButton>(d, "NoMaskBtn")->click(); }, fmOff, false, "*.doc|*.txt"},
        {"emptied", [](QWidget* d) { MaskField(d)->lineEdit()->clear(); }, fmInclude, false, "*.*"},
        {"regular",
         [](QWidget* d) {
             // The box comes first because switching it can rewrite the field, as the next test
             // sees when "*" becomes "."; what is typed afterwards stands.
             Child<QCheckBox>(d, "RegExpCB")->click();
             Type(d, QStringLiteral("^(a|b)\\.txt$"));
         },
         fmInclude, true, "^(a|b)\\.txt$"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WhenShown(QStringLiteral("FilterDialog"), [&](QWidget* d) {
            c.act(d);
            Child<QPushButton>(d, "OK")->click();
        });
        TTextFilter f = Filter(fmInclude, false, QStringLiteral("*.doc|*.txt"));
        ASSERT_TRUE(EditTextFilter(QPoint(10, 10), QStringLiteral("Files"), QStringLiteral("Names"), true, true, f));
        EXPECT_EQ(f.Mode(), c.mode);
        EXPECT_EQ(f.Regular(), c.regular);
        EXPECT_EQ(f.Filter(), QString::fromUtf8(c.text));
    }
}

TEST_F(FilterDialogTest, ModesAndRegularExpressionsSetTheirControls)
{
    QStringList seen;
    WhenShown(QStringLiteral("FilterDialog"), [&](QWidget* d) {
        auto* regular = Child<QCheckBox>(d, "RegExpCB");
        const auto note = [&] {
            // Chained arg calls fill the lowest marker left, so the digits after the text are, in
            // order: field enabled, expression box checked, list button enabled, rgEval shown. "*
            // 0011" is a disabled field, no expression, and the last two on.
            seen << QStringLiteral("%1 %2%3%4%5")
                        .arg(MaskField(d)->currentText())
                        .arg(int(MaskField(d)->isEnabled()))
                        .arg(int(regular->isChecked()))
                        .arg(int(Child(d, "btnEditMask")->isEnabled()))
                        .arg(int(Child(d, "rgEval")->isVisibleTo(d)));
        };
        Child<QRadioButton>(d, "NoMaskBtn")->click();
        note();  // "*", field off
        Child<QRadioButton>(d, "IncMaskBtn")->click();
        regular->click();
        note();  // "." as an expression
        regular->click();
        note();  // "*" again
        regular->click();
        // The box is checked at this point, so the note "* 0011" proves that the mode button
        // cleared it.
        Child<QRadioButton>(d, "NoMaskBtn")->click();
        note();  // "All" takes the expressions off
        PressKey(FocusIn(d), Qt::Key_Escape);
    });
    TTextFilter f = Filter(fmInclude, false, QStringLiteral("*.doc"));
    EXPECT_FALSE(EditTextFilterCentered(QStringLiteral("Files"), QStringLiteral("Names"), true, true, f));
    EXPECT_EQ(seen, QStringList({"* 0011", ". 1100", "* 1011", "* 0011"}));
    EXPECT_EQ(f.Mode(), fmInclude) << "Escape writes nothing";
    EXPECT_EQ(f.Filter(), QStringLiteral("*.doc"));
}

TEST_F(FilterDialogTest, ABrokenExpressionIsRefusedWithItsPlaceAndCancelKeepsTheFilter)
{
    QString message;
    bool stillOpen = false;
    WhenShown(QStringLiteral("FilterDialog"), [&](QWidget* d) {
        Child<QCheckBox>(d, "RegExpCB")->click();
        Type(d, QStringLiteral("ab(c"));
        // Armed before the click, because the message opens inside it and has to be answered
        // before click() returns.
        TakeMessage(&message);
        Child<QPushButton>(d, "OK")->click();
        stillOpen = d->isVisible();
        // The refused OK left the dialog open; without this the modal call would not return.
        Child<QPushButton>(d, "Cancel")->click();
    });
    TTextFilter f = Filter(fmExclude, false, QStringLiteral("*.tmp"));
    EXPECT_FALSE(EditTextFilterCentered(QStringLiteral("Files"), QStringLiteral("Names"), true, true, f));
    EXPECT_TRUE(stillOpen);
    EXPECT_TRUE(message.startsWith(QStringLiteral("Invalid filter mask!"))) << message.toStdString();
    // "ab(c" has four characters and its group is still open at the end, so the place named is the
    // fifth, just past the text.
    EXPECT_TRUE(message.contains(QStringLiteral("character 5"))) << message.toStdString();
    EXPECT_EQ(f.Mode(), fmExclude);
    EXPECT_FALSE(f.Regular());
    EXPECT_EQ(f.Filter(), QStringLiteral("*.tmp"));
}

TEST_F(FilterDialogTest, TheHistoryIsSharedThroughTheSettingsFile)
{
    const QString ini = dir_.path() + QStringLiteral("/settings.ini");
    {
        TMemIniFile file(ini);
        // Differs from the filter opened below in case alone; the list shows one entry for both,
        // spelled "*.TXT".
        file.WriteString(QStringLiteral("FileFilter"), QStringLiteral("History0"), QStringLiteral("*.txt"));
        file.WriteString(QStringLiteral("FileFilter"), QStringLiteral("History1"), QStringLiteral("+*.doc|*.txt"));
        file.WriteString(QStringLiteral("Other"), QStringLiteral("Key"), QStringLiteral("stays"));
        file.UpdateFile();
    }
    SetFilterDialogIni(ini, QStringLiteral("FileFilter"));
    QStringList offered;
    bool and_ = false;
    WhenShown(QStringLiteral("FilterDialog"), [&](QWidget* d) {
        for (int i = 0; i < MaskField(d)->count(); ++i) offered << MaskField(d)->itemText(i);
        // Choosing the AND entry from the list chooses "AND operation".
        MaskField(d)->setCurrentIndex(1);
        // setCurrentIndex does not emit activated, which stands for a choice by the user, so the
        // test emits it itself.
        emit MaskField(d)->activated(1);
        and_ = Child<QRadioButton>(d, "rbAnd")->isChecked();
        Type(d, QStringLiteral("*.PDF"));
        Child<QPushButton>(d, "OK")->click();
    });
    TTextFilter f = Filter(fmInclude, false, QStringLiteral("*.TXT"));
    ASSERT_TRUE(EditTextFilterCentered(QStringLiteral("Files"), QStringLiteral("Names"), true, true, f));
    EXPECT_EQ(offered, QStringList({"*.TXT", "+*.doc|*.txt"})) << "the filter's own text on top, in its spelling";
    EXPECT_TRUE(and_);
    // AND was chosen a moment before, yet a single typed mask comes back without "+".
    EXPECT_EQ(f.Filter(), QStringLiteral("*.PDF"));
    {
        // Opened anew to see what the dialog wrote. Two entries became three: the typed "*.PDF"
        // came on top, and "*.TXT" took the place of "*.txt" instead of joining it.
        const TMemIniFile file(ini);
        EXPECT_EQ(file.ReadSection(QStringLiteral("FileFilter")),
                  QStringList({"History0", "History1", "History2"}));
        EXPECT_EQ(file.ReadString(QStringLiteral("FileFilter"), QStringLiteral("History0"), QString()),
                  QStringLiteral("*.PDF"));
        EXPECT_EQ(file.ReadString(QStringLiteral("FileFilter"), QStringLiteral("History1"), QString()),
                  QStringLiteral("*.TXT"));
        EXPECT_EQ(file.ReadString(QStringLiteral("Other"), QStringLiteral("Key"), QString()), QStringLiteral("stays"));
    }

    // Cancel keeps the filter; the history keeps the text it was opened with,
    // and never more than 15 entries.
    {
        TMemIniFile file(ini);
        for (int i = 0; i < 20; ++i)
            file.WriteString(QStringLiteral("FileFilter"), QStringLiteral("History%1").arg(i),
                             QStringLiteral("*.e%1").arg(i));
        file.UpdateFile();
    }
    WhenShown(QStringLiteral("FilterDialog"), [&](QWidget* d) { Child<QPushButton>(d, "Cancel")->click(); });
    TTextFilter g = Filter(fmExclude, false, QStringLiteral("*.new"));
    EXPECT_FALSE(EditTextFilterCentered(QStringLiteral("Files"), QStringLiteral("Names"), true, true, g));
    EXPECT_EQ(g.Filter(), QStringLiteral("*.new"));
    const TMemIniFile file(ini);
    EXPECT_EQ(file.ReadSection(QStringLiteral("FileFilter")).size(), 15);
    EXPECT_EQ(file.ReadString(QStringLiteral("FileFilter"), QStringLiteral("History0"), QString()),
              QStringLiteral("*.new"));
    // "*.new" takes History0 and moves the rest down by one, so "*.e0" is History1 and "*.e13" is
    // History14; "*.e14" and later are gone.
    EXPECT_EQ(file.ReadString(QStringLiteral("FileFilter"), QStringLiteral("History14"), QString()),
              QStringLiteral("*.e13"));
}

TEST_F(FilterDialogTest, TheExpressionsAreEditedOnePerLine)
{
    WhenShown(QStringLiteral("FilterDialog"), [&](QWidget* d) {
        // Armed inside the outer callback and before the button is clicked, since the click opens
        // the second dialog modally and returns when that one is closed.
        WhenShown(QStringLiteral("SelectFromListDialog"), [](QWidget* l) {
            auto* list = Child<QListWidget>(l, "lbxStringList");
            // Two masks from "+*.doc|*.txt": the "+" is no entry of the list, and it is put back
            // in the result.
            EXPECT_EQ(list->count(), 2);
            // takeItem hands the item over to the caller, who has to delete it.
            delete list->takeItem(0);
            list->addItem(QStringLiteral("*.md"));
            Child<QPushButton>(l, "OKBtn")->click();
        });
        Child<QPushButton>(d, "btnEditMask")->click();
        Child<QPushButton>(d, "OK")->click();
    });
    TTextFilter f = Filter(fmInclude, false, QStringLiteral("+*.doc|*.txt"));
    ASSERT_TRUE(EditTextFilterCentered(QStringLiteral("Files"), QStringLiteral("Names"), true, true, f));
    EXPECT_EQ(f.Filter(), QStringLiteral("+*.txt|*.md"));
}

}  // namespace
}  // namespace corvasta::testing
