// The external programs dialog, shown modally and answered as a user would.
#include "task/forms/add_programs_dialog.h"

#include "foundation/forms/gui_helpers.h"
#include "foundation/ini_history.h"
#include "foundation/program_vocabulary.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>

#include <gtest/gtest.h>

namespace corvasta::testing {
namespace {

// Drives the external programs dialog through its real controls and checks what comes back in the
// caller's two TExternalProg records and the encryption value. The dialog is modal, so each test
// first hands WhenShown a function that will act as the user, and only then makes the call that
// opens it. That function has to close the dialog, or the call would not return. The path in
// SettingsFile is shared by the whole program, so the fixture points it into a temporary folder
// for each test and puts it back afterwards.
class AddProgramsDialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir_.isValid());
        // Kept before it is overwritten, since TearDown has nothing else to restore the path from.
        saved_ = SettingsFile;
        SettingsFile = dir_.filePath(QStringLiteral("settings.ini"));
    }
    void TearDown() override { SettingsFile = saved_; }

    // Deletes its folder when the fixture goes. Each test gets a new fixture, so no history passes
    // from one test to the next.
    QTemporaryDir dir_;
    QString saved_;
};

TEST_F(AddProgramsDialogTest, OpensWithTheWaitBitsOfEachProgram)
{
    // The bit 0x2000 switches the group on and the low digits are the seconds to wait: 0x2005 is
    // on with a limit of 5, 0x2000 is on without a limit, 0x0005 keeps its limit while off.
    const struct {
        int wait;
        bool group, limited;
    } cases[] = {{0x2005, true, true}, {0x2000, true, false}, {0x0005, false, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.wait);
        // These start at values that differ from what most rows expect; seconds at 0, for one,
        // fails the check for 5 if the dialog was never read.
        bool group = false, limited = false, fieldEnabled = false;
        int seconds = 0;
        WhenShown(QStringLiteral("AddProgramsDialog"), [&](QWidget* d) {
            group = Child<QGroupBox>(d, "gbPre")->isChecked();
            limited = Child<QRadioButton>(d, "rbPreWt")->isChecked();
            seconds = Child<QSpinBox>(d, "rePreTm")->value();
            fieldEnabled = Child(d, "rePreTm")->isEnabled();
            Child<QPushButton>(d, "Cancel")->click();
        });
        TExternalProg pre{QStringLiteral("/bin/true"), 1, c.wait}, post{QString(), 0x101, 0};
        int encrypt = 0;
        // The dialog gets pre by reference, so a copy is needed to show that Cancel left it alone.
        const TExternalProg before = pre;
        EXPECT_FALSE(EditExternalPrograms(QString(), pre, post, encrypt));
        EXPECT_EQ(pre, before) << "Cancel changes nothing";
        EXPECT_EQ(group, c.group);
        EXPECT_EQ(limited, c.limited);
        // Holds for 0x2000 too, which carries no seconds: the box then offers 5.
        EXPECT_EQ(seconds, 5);
        EXPECT_EQ(fieldEnabled, c.limited && c.group) << "an unchecked group disables its fields";
    }
}

TEST_F(AddProgramsDialogTest, OkStoresTheControlsAndAnEmptyCommandIsNotEnabled)
{
    WhenShown(QStringLiteral("AddProgramsDialog"), [](QWidget* d) {
        // The group itself stays checked, so it is the empty command alone that makes the program
        // come back as not enabled.
        Child<QLineEdit>(d, "edPreCommand")->clear();
        // Comes before the typing, because the fields of an unchecked group are disabled and take
        // no keys.
        Child<QGroupBox>(d, "gbPost")->setChecked(true);
        QTest::keyClicks(Child<QLineEdit>(d, "edPostCommand"), QStringLiteral("/bin/echo done"));
        Child<QRadioButton>(d, "rbPostWt")->click();
        Child<QSpinBox>(d, "rePostTm")->setValue(30);
        Child<QCheckBox>(d, "cbError")->click();
        Child<QCheckBox>(d, "cbEncrypt")->click();
        Child<QPushButton>(d, "OK")->click();
    });
    TExternalProg pre{QStringLiteral("/bin/true"), 2, epEnabled}, post{QString(), 0, 0};
    int encrypt = 0;
    ASSERT_TRUE(EditExternalPrograms(QString(), pre, post, encrypt));
    EXPECT_FALSE(pre.Enabled());
    // Switching the program off does not lose its error level.
    EXPECT_EQ(pre.ErrorLevel, 2);
    EXPECT_EQ(post.Command, QStringLiteral("/bin/echo done"));
    // Nothing in the answers above chose the console bit; the dialog derives it from the typed
    // command.
    EXPECT_EQ(post.Wait, epEnabled | 30 | epConsole) << "echo is a console program";
    EXPECT_EQ(post.ErrorLevel, epSkipAlwaysSet | epSkipErrors);
    EXPECT_EQ(encrypt, 1);
}

TEST_F(AddProgramsDialogTest, WithoutAnEncryptionChoiceTheBoxIsHiddenAndTheValueStays)
{
    // Starts as true so that the check below fails if the dialog never appeared.
    bool shown = true;
    WhenShown(QStringLiteral("AddProgramsDialog"), [&shown](QWidget* d) {
        // Asks about the box relative to the dialog, so the answer does not depend on whether the
        // dialog itself is on screen yet.
        shown = Child(d, "cbEncrypt")->isVisibleTo(d);
        PressKey(FocusIn(d), Qt::Key_Return);
    });
    TExternalProg pre, post;
    // The value -1 stands for no choice to offer: the box is hidden, and OK must hand back -1
    // rather than the state of an unseen box.
    int encrypt = -1;
    TAddProgramsDialog dialog;
    ASSERT_TRUE(dialog.Execute(QString(), pre, post, encrypt));
    EXPECT_FALSE(shown);
    EXPECT_EQ(encrypt, -1);
}

// The command lines go to the top of their history in the settings file; a
// history entry chosen again comes back quoted where it names one program with blanks.
TEST_F(AddProgramsDialogTest, HistoriesAreKeptInTheSettingsFile)
{
    SaveHistoryToFile(SettingsFile, QStringLiteral("PreCommands"), QString(), true,
                      {QStringLiteral("/opt/my tools/run.sh")}, true);
    QString chosen;
    WhenShown(QStringLiteral("AddProgramsDialog"), [&chosen](QWidget* d) {
        auto* list = Child<QComboBox>(d, "edPreCmdList");
        list->setCurrentIndex(0);
        // Setting the index from code does not emit activated, which Qt keeps for a choice by the
        // user, so the test sends it itself.
        emit list->activated(0);
        // Read before the next line replaces the text. Only the replacement is there when OK is
        // pressed, so only that is added to the history.
        chosen = Child<QLineEdit>(d, "edPreCommand")->text();
        Child<QLineEdit>(d, "edPreCommand")->setText(QStringLiteral("\"/opt/a b/x.sh\" --now"));
        Child<QPushButton>(d, "OK")->click();
    });
    TExternalProg pre{QString(), 1, epEnabled}, post;
    int encrypt = 0;
    ASSERT_TRUE(EditExternalPrograms(QString(), pre, post, encrypt));
    EXPECT_EQ(chosen, QStringLiteral("\"/opt/my tools/run.sh\""));
    QStringList history;
    LoadHistoryFromFile(SettingsFile, QStringLiteral("PreCommands"), QString(), history, true);
    // The older entry moves down and stays unquoted as it was saved; the quotes were added only
    // for the command field.
    EXPECT_EQ(history,
              (QStringList{QStringLiteral("\"/opt/a b/x.sh\" --now"), QStringLiteral("/opt/my tools/run.sh")}));
}

// A program's group switched on takes the console choice from its command,
// however it is switched on: a screen reader's toggle is no click.
TEST_F(AddProgramsDialogTest, AGroupSwitchedOnByAScreenReaderActsAsAClickDoes)
{
    for (const bool reader : {false, true}) {
        SCOPED_TRACE(reader ? "reader" : "click");
        WhenShown(QStringLiteral("AddProgramsDialog"), [reader](QWidget* d) {
            auto* group = Child<QGroupBox>(d, "gbPost");
            ASSERT_FALSE(group->isChecked());
            if (reader) {
                QAccessibleInterface* a = QAccessible::queryAccessibleInterface(group);
                ASSERT_TRUE(a && a->actionInterface());
                ASSERT_TRUE(a->actionInterface()->actionNames().contains(QAccessibleActionInterface::toggleAction()));
                // Toggles the group through the accessibility interface, with no mouse or key
                // event that a click handler could react to.
                a->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
            } else {
                group->setFocus();
                QTest::keyClick(group, Qt::Key_Space);
            }
            EXPECT_TRUE(group->isChecked());
            Child<QPushButton>(d, "OK")->click();
        });
        // A command kept while the program was off, its console choice not
        // yet taken.
        TExternalProg pre, post{QStringLiteral("/bin/echo done"), 0, 0};
        int encrypt = 0;
        ASSERT_TRUE(EditExternalPrograms(QString(), pre, post, encrypt));
        // Wait was 0 when the dialog opened, so both the enabled bit and the console bit come from
        // switching the group on.
        EXPECT_TRUE(post.Enabled());
        EXPECT_EQ(post.Wait & epConsole, epConsole) << "echo is a console program";
    }
}

}  // namespace
}  // namespace corvasta::testing
