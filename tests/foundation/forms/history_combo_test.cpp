/*
 * Checks the history combo box, the free functions that do the same for a plain QComboBox, and the
 * menu that mirrors a history list. The tests with a settings file write it through one
 * TMemIniFile, let a combo work on it, then read it back through a fresh one, so they compare what
 * reached the disk. Typed entries are tested through focus: the text is taken over when focus
 * leaves the combo for another field.
 */
#include "foundation/forms/history_combo.h"

#include "foundation/forms/control_helpers.h"
#include "foundation/forms/gui_helpers.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

using namespace corvasta;

namespace {

const QString FtpSection = QStringLiteral("FtpServers");

QStringList Items(const QComboBox* combo)
{
    QStringList items;
    for (int i = 0; i < combo->count(); ++i) items << combo->itemText(i);
    return items;
}

struct ComboWindow {
    QWidget window;
    // Both children belong to window, which is declared first and deletes them when it goes; that
    // is the moment the combo saves.
    THistoryCombo* combo = new THistoryCombo(&window);
    QLineEdit* other = new QLineEdit(&window);
    ComboWindow()
    {
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(combo);
        layout->addWidget(other);
    }
    // Focus goes to other first so that giving it to the combo is a real change. Selecting all
    // makes the typed keys replace the old text. The window must be active by then, or no focus
    // events arrive.
    void TypeAndLeave(const QString& text)
    {
        other->setFocus(Qt::TabFocusReason);
        combo->setFocus(Qt::TabFocusReason);
        combo->lineEdit()->selectAll();
        QTest::keyClicks(combo->lineEdit(), text);
        other->setFocus(Qt::TabFocusReason);
    }
};

}  // namespace

TEST(HistoryCombo, LeavingAddsTheTextAndTheIniKeepsIt)
{
    QTemporaryDir dir;
    const QString ini = dir.filePath(QStringLiteral("settings.ini"));
    {
        TMemIniFile file(ini);
        // A damaged section: a gap, an empty value and a key of the older,
        // longer list beyond what is saved later.
        file.WriteString(FtpSection, QStringLiteral("History0"), QStringLiteral("Srv1"));
        file.WriteString(FtpSection, QStringLiteral("History1"), QString());
        file.WriteString(FtpSection, QStringLiteral("History3"), QStringLiteral("old"));
        file.UpdateFile();
    }
    {
        ComboWindow w;
        w.combo->SetIniFileName(ini);
        w.combo->SetIniSection(FtpSection);
        w.combo->SetEraseSection(false);
        w.combo->setEditText(QStringLiteral("Srv1"));
        ASSERT_TRUE(ShowActive(&w.window));
        // Loading passes over the empty History1 and the missing History2, so "old" from History3
        // closes up to index 1.
        EXPECT_EQ(Items(w.combo), (QStringList{"Srv1", "old"}));
        EXPECT_FALSE(ComboSimpleStyle(w.combo));
        w.TypeAndLeave(QStringLiteral("srv1"));
        EXPECT_FALSE(w.combo->Modified());  // only the case changed
        EXPECT_EQ(Items(w.combo), (QStringList{"srv1", "old"}));
        // Deleting ignores case, as adding did: "OLD" removes "old".
        w.combo->DeleteItem(QStringLiteral("OLD"));
        EXPECT_EQ(Items(w.combo), QStringList{QStringLiteral("srv1")});
        w.TypeAndLeave(QStringLiteral("ftp.example.org"));
        EXPECT_TRUE(w.combo->Modified());
        // FindItem looks for a beginning, ignoring case: "FTP." finds "ftp.example.org". An empty
        // text begins every entry, so it gives the first.
        EXPECT_EQ(w.combo->FindItem(QStringLiteral("FTP.")), 0);
        EXPECT_EQ(w.combo->FindItem(QString()), 0);
        EXPECT_EQ(w.combo->FindItem(QStringLiteral("nothing")), -1);
    }  // the combo saves when it goes
    const TMemIniFile back(ini);
    // The comparison covers the whole section, so it also proves that the stale History3 is gone
    // although SetEraseSection is false.
    EXPECT_EQ(back.ReadSectionValues(FtpSection), (QStringList{"History0=ftp.example.org", "History1=srv1"}));
}

TEST(HistoryCombo, NeverLoadedComboDoesNotWipeTheStoredHistory)
{
    QTemporaryDir dir;
    const QString ini = dir.filePath(QStringLiteral("settings.ini"));
    {
        TMemIniFile file(ini);
        file.WriteString(FtpSection, QStringLiteral("History0"), QStringLiteral("keep"));
        file.UpdateFile();
    }
    {
        // This combo is not shown before its destructor runs, and its list is still empty then.
        // Saving that list would lose History0.
        THistoryCombo combo;
        combo.SetIniFileName(ini);
        combo.SetIniSection(FtpSection);
    }
    const TMemIniFile back(ini);
    EXPECT_EQ(back.ReadString(FtpSection, QStringLiteral("History0"), QString()), QStringLiteral("keep"));
}

TEST(HistoryCombo, EmptyOrReadOnlyHasNoDropDown)
{
    THistoryCombo combo;
    EXPECT_TRUE(ComboSimpleStyle(&combo));
    combo.AddItem(QStringLiteral("a"));
    EXPECT_FALSE(ComboSimpleStyle(&combo));
    // The entry "a" is still there; being read-only is enough to lose the drop-down.
    combo.SetReadOnly(true);
    EXPECT_TRUE(ComboSimpleStyle(&combo));
}

TEST(ComboHistory, LoadSaveAndStyleOfAPlainComboBox)
{
    QTemporaryDir dir;
    const QString ini = dir.filePath(QStringLiteral("task.ini"));
    QComboBox combo;
    combo.setEditable(true);
    combo.setMaxVisibleItems(2);
    {
        TMemIniFile file(ini);
        file.WriteString(FtpSection, QStringLiteral("History0"), QStringLiteral("one"));
        file.UpdateFile();
    }
    LoadComboHistory(ini, FtpSection, &combo, -1, false);
    EXPECT_EQ(Items(&combo), QStringList{QStringLiteral("one")});
    EXPECT_EQ(combo.currentText(), QStringLiteral("one"));
    EXPECT_TRUE(ComboSimpleStyle(&combo));
    AddToComboHistory(&combo, QStringLiteral("two"));
    AddToComboHistory(&combo, QStringLiteral("three"));
    // Each new entry goes to the front and the list stays at two: "one" becomes "two, one", then
    // "three, two".
    EXPECT_EQ(Items(&combo), (QStringList{"three", "two"}));
    EXPECT_FALSE(ComboSimpleStyle(&combo));
    // The limit of 1 applies to what is written, so "two" stays out of the file.
    SaveComboHistory(ini, FtpSection, true, &combo, 1, false);
    const TMemIniFile back(ini);
    EXPECT_EQ(back.ReadSectionValues(FtpSection), QStringList{QStringLiteral("History0=three")});
}

TEST(HistoryMenu, NumberedItemsAfterASeparatorReportTheirEntry)
{
    THistoryList list;
    list.SetMaxLen(25);
    QMenu menu;
    menu.addAction(QStringLiteral("Open"));
    menu.addAction(QStringLiteral("Save"));
    menu.addAction(QStringLiteral("Close"));
    QMenu copy;
    THistoryMenu items(list);
    items.SetMenu(&menu);
    items.SetMenu2(&copy);
    items.SetShowHotKeys(false);
    items.SetRadioMenu(true);
    // Entries are added at the front, so counting down leaves task1 to task17 in rising order.
    // "R&D" then takes index 0 and puts task16 at index 16.
    for (int i = 17; i >= 1; --i) list.AddString(QStringLiteral("task%1").arg(i));
    list.AddString(QStringLiteral("R&D"));
    const QList<QAction*> actions = menu.actions();
    ASSERT_EQ(actions.size(), 3 + 1 + 18);
    EXPECT_TRUE(actions[3]->isSeparator());
    // The ampersand is doubled because QAction would otherwise take it as a shortcut mark.
    EXPECT_EQ(actions[4]->text(), QStringLiteral("1 R&&D"));
    // Index 16 is the 17th entry, and 17 written in hexadecimal is 11.
    EXPECT_EQ(actions[4 + 16]->text(), QStringLiteral("11 task16"));
    EXPECT_EQ(copy.actions().size(), 19);

    QSignalSpy index(&items, &THistoryMenu::AutoItemClickIndex);
    QSignalSpy text(&items, &THistoryMenu::AutoItemClick);
    actions[4 + 16]->trigger();
    ASSERT_EQ(index.size(), 1);
    EXPECT_EQ(index[0][0].toInt(), 16);
    EXPECT_EQ(text[0][0].toString(), QStringLiteral("task16"));
    // The checked entry stays checked when the items are made again.
    list.AddString(QStringLiteral("new"));
    // "new" pushes task16 from index 16 to 17, so the check mark follows the entry and not the
    // position. The menu is asked for its actions again because the earlier list holds the old
    // items.
    EXPECT_TRUE(menu.actions()[4 + 17]->isChecked());
    EXPECT_TRUE(items.SelectMenuItem(QStringLiteral("NEW")));
    EXPECT_FALSE(items.SelectMenuItem(QStringLiteral("absent")));
}
