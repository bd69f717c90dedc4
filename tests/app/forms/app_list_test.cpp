// The utility program list: its ini section, its items in a menu, and its
// editor, on real files and a real menu.
#include "app/app_list.h"
#include "app/forms/app_list_dialog.h"
#include "app/forms/app_menu.h"
#include "foundation/forms/gui_helpers.h"
#include "foundation/unicode_ini_file.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QTemporaryDir>
#include <QToolButton>

using namespace corvasta;

namespace {

// Each test gets its own temporary directory, which goes with the fixture, so the programs and the
// ini file written here can't leak from one test into another.
class AppListTest : public ::testing::Test {
protected:
    QString Program(const char* name)
    {
        const QString path = dir.filePath(QString::fromLatin1(name));
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("#!/bin/sh\n");
        f.close();
        // The execute bit is added to the permissions the file already has, so it stays readable
        // and writable for its owner.
        f.setPermissions(f.permissions() | QFile::ExeOwner);
        return path;
    }
    QString Ini(const QString& text)
    {
        const QString path = dir.filePath(QStringLiteral("settings.ini"));
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        // There is no explicit close: the QFile destructor flushes and closes on return, so the
        // text is on disk before a caller reads the path.
        f.write(text.toUtf8());
        return path;
    }
    QTemporaryDir dir;
};

TEST_F(AppListTest, LoadingKeepsOnlyEntriesWithADescriptionAndAnExistingProgram)
{
    const QString a = Program("a.sh");
    const QString c = Program("c.sh");
    // A value is cut at its first bar: the rest is the path, bars and all.
    const QString bar = Program("with|bar.sh");
    // Count=6 covers App00 to App05, so App06 is ignored although it is well formed. Within the
    // range App01 names a file that doesn't exist, App03 has an empty description and App04 has no
    // bar, which leaves First, Third and Desc.
    const QString ini = Ini(QStringLiteral("[Utilities]\nCount=6\nApp00=First|%1\nApp01=Gone|%2\nApp02=Third|%3\n"
                                           "App03=|%1\nApp04=no bar\nApp05=Desc|%4\nApp06=Beyond|%1\n")
                                .arg(a, dir.filePath(QStringLiteral("deleted.sh")), c, bar));
    TAppList list;
    list.AddApp(QStringLiteral("Kept"), a);  // loading appends
    ASSERT_TRUE(list.LoadFromIni(ini, QStringLiteral("Utilities")));
    // One entry added by hand plus three loaded. The dropped ones leave no gaps, so Third follows
    // First directly.
    ASSERT_EQ(list.Count(), 4);
    EXPECT_EQ(list[1], (TAppDesc{QStringLiteral("First"), a}));
    EXPECT_EQ(list[2], (TAppDesc{QStringLiteral("Third"), c}));
    EXPECT_EQ(list[3], (TAppDesc{QStringLiteral("Desc"), bar}));
    // A missing ini file is reported as false and must not clear what the list already holds.
    EXPECT_FALSE(list.LoadFromIni(dir.filePath(QStringLiteral("none.ini")), QStringLiteral("Utilities")));
    EXPECT_EQ(list.Count(), 4);
}

TEST_F(AppListTest, SavingWritesTheCountAndLeavesStaleKeysBeyondIt)
{
    const QString a = Program("a.sh");
    // The old section is longer than the list to be saved: App00 and App01 get overwritten, App02
    // has no new counterpart.
    const QString ini = Ini(QStringLiteral("[Utilities]\nCount=3\nApp00=x|y\nApp01=x|y\nApp02=Old|z\n"));
    TAppList list;
    list.AddApp(QStringLiteral("One"), a);
    list.AddApp(QStringLiteral("Two"), a);
    list.SaveToIni(ini, QStringLiteral("Utilities"));
    const TMemIniFile saved(ini);
    EXPECT_EQ(saved.ReadInteger(QStringLiteral("Utilities"), QStringLiteral("Count"), 0), 2);
    EXPECT_EQ(saved.ReadString(QStringLiteral("Utilities"), QStringLiteral("App01"), {}), QStringLiteral("Two|") + a);
    EXPECT_EQ(saved.ReadString(QStringLiteral("Utilities"), QStringLiteral("App02"), {}), QStringLiteral("Old|z"));
    // Reading back gives an equal list because Count=2 hides the stale App02, and because the
    // program exists; an entry with a missing program would be dropped on loading.
    TAppList again;
    again.LoadFromIni(ini, QStringLiteral("Utilities"));
    EXPECT_EQ(again, list);
}

TEST(AppListRules, SelectionMovesAndNames)
{
    // The count is the number of entries left after the removal. Removing index 2 with 2 left
    // selects the new last entry, 1; removing index 1 with 3 left keeps 1, now the entry that
    // followed; with none left the result is -1.
    const struct {
        int removed, count, selected;
    } cases[] = {{0, 2, 0}, {2, 2, 1}, {0, 0, -1}, {1, 3, 1}};
    for (const auto& c : cases) EXPECT_EQ(SelectionAfterRemove(c.removed, c.count), c.selected);
    TAppList list;
    list.AddApp(QStringLiteral("a"), QStringLiteral("/bin/a"));
    list.AddApp(QStringLiteral("b"), QStringLiteral("/usr/bin/b"));
    EXPECT_EQ(MoveApp(list, 0, -1), 0);  // no neighbour above
    // The result is the entry's index after the move, and it stays unchanged at either end of the
    // list. From here on the order is b, a, which the folder checks below rely on.
    EXPECT_EQ(MoveApp(list, 0, 1), 1);
    EXPECT_EQ(list.GetCaption(1), QStringLiteral("a"));
    EXPECT_EQ(MoveApp(list, 1, 1), 1);
    EXPECT_EQ(AppChoiceFolder(list, 0, QStringLiteral("/prog")), QStringLiteral("/usr/bin"));
    // Without a selected entry the folder passed in is the fallback.
    EXPECT_EQ(AppChoiceFolder(list, -1, QStringLiteral("/prog")), QStringLiteral("/prog"));
    // Only the last suffix is cut, so inner dots stay in the caption.
    EXPECT_EQ(ProposedAppCaption(QStringLiteral("/x/tool.run.sh")), QStringLiteral("tool.run"));
    EXPECT_EQ(AppMenuName(7), QStringLiteral("miApp07"));
    EXPECT_EQ(AppIndexOfMenuName(QStringLiteral("miApp12")), 12);
    EXPECT_EQ(AppIndexOfMenuName(QStringLiteral("miAppx")), -1);
    EXPECT_EQ(AppIndexOfMenuName(QStringLiteral("miOther")), -1);
}

TEST_F(AppListTest, TheMenuGetsASeparatorAndOneItemPerEntry)
{
    TAppList list;
    list.AddApp(QStringLiteral("One"), Program("one.sh"));
    list.AddApp(QStringLiteral("Two"), Program("two.sh"));
    QStringList started;
    // The binding works on this list itself, not on a snapshot: the deletion further down shows in
    // the menu after UpdateMenu.
    TAppMenu binding(list, [&started](const QString& path) { started << path; });
    QMenu menu;
    for (int i = 0; i < 7; ++i) menu.addAction(QStringLiteral("Fixed %1").arg(i));
    binding.SetMenu(&menu);
    // Seven fixed actions, the separator and two entries make 10, with the separator at index 7.
    ASSERT_EQ(menu.actions().size(), 10);
    EXPECT_TRUE(menu.actions().at(7)->isSeparator());
    EXPECT_EQ(menu.actions().at(8)->objectName(), QStringLiteral("miApp00"));
    EXPECT_EQ(menu.actions().at(9)->objectName(), QStringLiteral("miApp01"));
    EXPECT_EQ(menu.actions().at(9)->text(), QStringLiteral("Two"));
    menu.actions().at(9)->trigger();
    EXPECT_EQ(started, QStringList{list.GetApp(1)});

    list.Delete(0);
    binding.UpdateMenu();
    // The old items are replaced, not added to: 7 fixed, one separator and one entry make 9.
    ASSERT_EQ(menu.actions().size(), 9);
    EXPECT_EQ(menu.actions().at(8)->text(), QStringLiteral("Two"));
    EXPECT_EQ(menu.actions().at(6)->text(), QStringLiteral("Fixed 6"));

    // Bound to another menu, the items leave the first.
    QMenu other;
    binding.SetMenu(&other);
    EXPECT_EQ(menu.actions().size(), 7);
    // A menu with no actions of its own gets no separator, just the entry.
    ASSERT_EQ(other.actions().size(), 1);
    EXPECT_EQ(other.actions().at(0)->objectName(), QStringLiteral("miApp00"));
}

void Click(QWidget* w, const char* name)
{
    // Searching for the base class finds push buttons and tool buttons alike. A failed assertion
    // leaves only this helper, so the caller carries on.
    auto* b = w->findChild<QAbstractButton*>(QString::fromLatin1(name));
    ASSERT_NE(b, nullptr) << name;
    b->click();
}

// The program choice answered with file, then the description query with text.
void ChooseAndDescribe(const QString& file, const QString& text, QString* proposal)
{
    // Both answers are registered before the click that opens the dialogs, since that click
    // doesn't return until they are closed.
    WhenShown(QStringLiteral("dlgSelectApp"), [file](QWidget* w) { AnswerFileChooser(w, file); });
    WhenShown(QStringLiteral("InputTextDialog"), [text, proposal](QWidget* w) {
        // The text is read before it is overwritten, which captures the description the program
        // proposed.
        auto* field = w->findChild<QComboBox*>(QStringLiteral("TextFeld"));
        *proposal = field->currentText();
        field->setCurrentText(text);
        Click(w, "OKBtn");
    });
}

TEST_F(AppListTest, TheEditorAddsRenamesMovesAndRemovesOnACopyThatOkHandsBack)
{
    const QString one = Program("one.sh");
    const QString tool = Program("tool.sh");
    TAppList list;
    list.AddApp(QStringLiteral("One"), one);
    QString proposal, renameProposal, path;
    // EditAppList returns only once the dialog is closed, so every step in the editor runs inside
    // this handler, registered beforehand.
    WhenShown(QStringLiteral("AppListDialog"), [&](QWidget* w) {
        EXPECT_EQ(w->windowTitle(), QStringLiteral("Edit list of utility programs"));
        EXPECT_EQ(w->findChild<QLineEdit*>(QStringLiteral("edAppPath"))->text(), one);
        ChooseAndDescribe(tool, QStringLiteral("My tool"), &proposal);
        Click(w, "btnAdd");
        path = w->findChild<QLineEdit*>(QStringLiteral("edAppPath"))->text();
        // The added entry is selected and stays so as it moves to the top, so the rename below
        // applies to it and not to One.
        Click(w, "UpBtn");
        WhenShown(QStringLiteral("InputTextDialog"), [&renameProposal](QWidget* q) {
            auto* field = q->findChild<QComboBox*>(QStringLiteral("TextFeld"));
            renameProposal = field->currentText();
            field->setCurrentText(QStringLiteral("Tool"));
            Click(q, "OKBtn");
        });
        Click(w, "btnRename");
        // Removing the second entry leaves the first selected.
        w->findChild<QListWidget*>(QStringLiteral("lbxStringList"))->setCurrentRow(1);
        WhenShown(QStringLiteral("MessageForm"), [](QWidget* m) { Click(m, "Yes"); });
        Click(w, "btnDelete");
        EXPECT_EQ(w->findChild<QListWidget*>(QStringLiteral("lbxStringList"))->currentRow(), 0);
        Click(w, "OKBtn");
    });
    ASSERT_TRUE(EditAppList(QPoint(-1, -1), QStringLiteral("Edit list of utility programs"), dir.path(), list));
    EXPECT_EQ(proposal, QStringLiteral("tool"));
    EXPECT_EQ(path, tool);
    EXPECT_EQ(renameProposal, QStringLiteral("My tool"));
    ASSERT_EQ(list.Count(), 1);
    // The copy went from One to One, My tool, then My tool, One, then Tool, One, and finally Tool
    // alone.
    EXPECT_EQ(list[0], (TAppDesc{QStringLiteral("Tool"), tool}));
}

TEST_F(AppListTest, CancelLeavesTheListAndRemovingTheLastEntryLeavesNothingSelected)
{
    TAppList list;
    list.AddApp(QStringLiteral("One"), Program("one.sh"));
    const TAppList before = list;
    // The starting values differ from the expected ones, so the checks fail if the handler never
    // runs.
    int row = 0;
    QString path = QStringLiteral("unset");
    WhenShown(QStringLiteral("AppListDialog"), [&](QWidget* w) {
        WhenShown(QStringLiteral("MessageForm"), [](QWidget* m) { Click(m, "Yes"); });
        Click(w, "btnDelete");
        row = w->findChild<QListWidget*>(QStringLiteral("lbxStringList"))->currentRow();
        path = w->findChild<QLineEdit*>(QStringLiteral("edAppPath"))->text();
        Click(w, "CancelBtn");
    });
    EXPECT_FALSE(EditAppList(QPoint(-1, -1), QString(), dir.path(), list));
    EXPECT_EQ(row, -1);
    EXPECT_TRUE(path.isEmpty());
    // The entry was removed in the dialog, but only from its copy, which Cancel discards.
    EXPECT_EQ(list, before);
}

}  // namespace
