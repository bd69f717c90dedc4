// The two security-copy dialogs, shown modally and answered as a user
// would.
#include "task/forms/suffix_dialog.h"
#include "task/forms/sync_suffix_dialog.h"

#include "foundation/forms/gui_helpers.h"
#include "task/sec_copy_settings.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>

#include <gtest/gtest.h>

namespace corvasta::testing {
namespace {

// The tests rely on the DirMode this gives being sdNone: CancelChangesNothing compares the record
// with that value after an edit was thrown away.
TSecSettings DefaultBak()
{
    TSecSettings s;
    SetDefaultBakSec(s);
    return s;
}

TEST(SuffixDialog, AnFtpDestinationOffersOnlyTheSubfolder)
{
    bool subDir = false, rootShown = true, ageShown = true;
    // The answer is arranged before the dialog opens, because EditBakSecSettings returns only once
    // the dialog is closed. The callback therefore has to close it, and it leaves what it saw in
    // locals that are checked afterwards.
    WhenShown(QStringLiteral("SuffixDialog"), [&](QWidget* d) {
        subDir = Child<QRadioButton>(d, "rbSubDir")->isChecked();
        // isVisibleTo looks at the hidden state between the control and the dialog, so the answer
        // does not depend on whether the window itself is already on screen.
        rootShown = Child(d, "rbRootDir")->isVisibleTo(d);
        ageShown = Child(d, "gbAge")->isVisibleTo(d);
        Child<QPushButton>(d, "OK")->click();
    });
    TSecSettings sec = DefaultBak();
    // The record starts with a choice that an FTP destination hides. OK is pressed without
    // choosing anything, so the sdSubDir found at the end comes from the dialog's own fallback.
    sec.DirMode = sdRootDir;
    ASSERT_TRUE(EditBakSecSettings(true, true, sec));
    EXPECT_TRUE(subDir);
    EXPECT_FALSE(rootShown);
    EXPECT_FALSE(ageShown);
    EXPECT_EQ(sec.DirMode, sdSubDir);
}

TEST(SuffixDialog, ControlsGiveTheRecord)
{
    // Each row edits a fresh default record and names the three fields expected after OK. A
    // history above 1 shows in the suffix too: with 3 copies, ".old" loses its dot and gains "-#",
    // giving "old-#".
    const struct {
        const char* what;
        std::function<void(QWidget*)> act;
        TSecDirMode mode;
        const char* suffix;
        int maxHist;
    } cases[] = {
        {"history fills an empty suffix",
         [](QWidget* d) {
             Child<QLineEdit>(d, "edtSuffix")->clear();
             Child<QRadioButton>(d, "rbSubDir")->click();
             // The suffix is cleared again after the layout click, so that the field is empty when
             // the history is set, whatever the click put into it.
             Child<QLineEdit>(d, "edtSuffix")->clear();
             Child<QSpinBox>(d, "reMaxHist")->setValue(3);
         },
         sdSubDir, "bak-#", 3},
        {"typed with a dot",
         [](QWidget* d) {
             Child<QLineEdit>(d, "edtSuffix")->setText(QStringLiteral(".old"));
             Child<QSpinBox>(d, "reMaxHist")->setValue(3);
         },
         sdNone, "old-#", 3},
        {"dated folders",
         [](QWidget* d) {
             Child<QRadioButton>(d, "rbRootDir")->click();
             // With dated folders the suffix has no part in the name: its group disappears,
             // separation by drive is locked, and the record comes back with an empty suffix.
             Child<QCheckBox>(d, "cbUseBuDate")->click();
             EXPECT_FALSE(Child(d, "gbSuffix")->isVisibleTo(d));
             EXPECT_FALSE(Child(d, "cbSepDrives")->isEnabled());
         },
         sdRootDate, "", 1},
        {"separated by drive",
         [](QWidget* d) {
             Child<QRadioButton>(d, "rbRootDir")->click();
             // The same layout choice gives sdRootDrive instead of sdRootDir once this box is
             // ticked, and the suffix "bak" stays in use.
             Child<QCheckBox>(d, "cbSepDrives")->click();
         },
         sdRootDrive, "bak", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Capturing the row by reference is enough, as the dialog opens and closes within the same
        // pass of the loop.
        WhenShown(QStringLiteral("SuffixDialog"), [&c](QWidget* d) {
            c.act(d);
            Child<QPushButton>(d, "OK")->click();
        });
        TSecSettings sec = DefaultBak();
        ASSERT_TRUE(EditBakSecSettings(false, true, sec));
        EXPECT_EQ(sec.DirMode, c.mode);
        EXPECT_EQ(sec.FileSuffix, QString::fromLatin1(c.suffix));
        EXPECT_EQ(sec.MaxHist, c.maxHist);
    }
}

// Numbered copies exclude placeholders, and a minimum only matters where
// copies age.
TEST(SuffixDialog, HistoryFieldsFollowTheSuffixAndTheAge)
{
    const struct {
        const char* suffix;
        int maxHist, age;
        bool maxEnabled, minEnabled, placeholders;
    } cases[] = {
        {"bak", 1, 0, true, false, true},
        {"bak-%bdate%", 1, 0, false, false, true},
        {"bak", 3, 0, true, false, false},
        {"bak", 3, 4, true, true, false},
        {"bak", 1, 4, true, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.suffix + std::to_string(c.maxHist) + "/" + std::to_string(c.age));
        bool maxEnabled = false, minEnabled = false, placeholders = false;
        WhenShown(QStringLiteral("SuffixDialog"), [&](QWidget* d) {
            // The suffix is entered last, so the field holds the row's text when the states are
            // read, even if a change of the history rewrites it.
            Child<QSpinBox>(d, "reAge")->setValue(c.age);
            Child<QSpinBox>(d, "reMaxHist")->setValue(c.maxHist);
            Child<QLineEdit>(d, "edtSuffix")->setText(QString::fromLatin1(c.suffix));
            maxEnabled = Child(d, "reMaxHist")->isEnabled();
            minEnabled = Child(d, "reMinHist")->isEnabled();
            placeholders = Child(d, "btBDate")->isEnabled();
            Child<QPushButton>(d, "Cancel")->click();
        });
        TSecSettings sec = DefaultBak();
        EXPECT_FALSE(EditBakSecSettings(false, true, sec));
        EXPECT_EQ(maxEnabled, c.maxEnabled);
        EXPECT_EQ(minEnabled, c.minEnabled);
        EXPECT_EQ(placeholders, c.placeholders);
    }
}

TEST(SuffixDialog, AnInvalidSuffixKeepsTheDialogOpen)
{
    QString message;
    bool stillOpen = false;
    WhenShown(QStringLiteral("SuffixDialog"), [&](QWidget* d) {
        Child<QLineEdit>(d, "edtSuffix")->setText(QStringLiteral("a/b"));
        // The message is expected before OK is clicked, since it appears while that click is still
        // being handled.
        TakeMessage(&message);
        Child<QPushButton>(d, "OK")->click();
        // Whether the dialog survived the refusal can be seen only here, between the two clicks.
        // The valid suffix that follows lets it close, without which EditBakSecSettings would not
        // return.
        stillOpen = d->isVisible();
        Child<QLineEdit>(d, "edtSuffix")->setText(QStringLiteral("ok"));
        Child<QPushButton>(d, "OK")->click();
    });
    TSecSettings sec = DefaultBak();
    ASSERT_TRUE(EditBakSecSettings(false, true, sec));
    EXPECT_EQ(message, QStringLiteral("Invalid suffix for backup copies!"));
    EXPECT_TRUE(stillOpen);
    EXPECT_EQ(sec.FileSuffix, QStringLiteral("ok"));
}

TEST(SuffixDialog, CancelChangesNothing)
{
    WhenShown(QStringLiteral("SuffixDialog"), [](QWidget* d) {
        // A choice is changed first, so that an unchanged DirMode proves the edit was discarded
        // and not that nothing was edited.
        Child<QRadioButton>(d, "rbSepDir")->click();
        PressKey(FocusIn(d), Qt::Key_Escape);
    });
    TSecSettings sec = DefaultBak();
    EXPECT_FALSE(EditBakSecSettings(false, true, sec));
    EXPECT_EQ(sec.DirMode, sdNone);
}

TEST(SyncSuffixDialog, TheTwoPrefixFieldsAreOneValueAndTheChoicesGiveTheRecord)
{
    WhenShown(QStringLiteral("SyncSuffixDialog"), [](QWidget* d) {
        EXPECT_TRUE(Child(d, "edPrefix1")->isVisibleTo(d));
        EXPECT_FALSE(Child(d, "pnPrefix")->isVisibleTo(d));
        Child<QRadioButton>(d, "rbRootDir")->click();
        EXPECT_FALSE(Child(d, "edPrefix1")->isVisibleTo(d));
        auto* prefix = Child<QLineEdit>(d, "edPrefix");
        prefix->selectAll();
        // The text goes into the field shown for the root layout and must turn up in the hidden
        // one as well, so that switching the layout loses nothing.
        QTest::keyClicks(prefix, QStringLiteral("gone"));
        EXPECT_EQ(Child<QLineEdit>(d, "edPrefix1")->text(), QStringLiteral("gone"));
        Child<QCheckBox>(d, "cbSepDrives")->click();
        // The button adds its placeholder to the suffix already there: "sync" becomes
        // "sync%fdate%".
        Child<QAbstractButton>(d, "btFDate")->click();
        Child<QPushButton>(d, "OK")->click();
    });
    TSecSettings sec;
    SetDefaultSyncSec(sec);
    ASSERT_TRUE(EditSyncSecSettings(false, true, sec));
    EXPECT_EQ(sec.DirMode, sdRootDrive);
    EXPECT_EQ(sec.DirPrefix, QStringLiteral("gone"));
    EXPECT_EQ(sec.FileSuffix, QStringLiteral("sync%fdate%"));
}

TEST(SyncSuffixDialog, AnFtpDestinationHidesTheFarChoicesAndTheFileTimes)
{
    WhenShown(QStringLiteral("SyncSuffixDialog"), [](QWidget* d) {
        EXPECT_FALSE(Child(d, "rbSepDir")->isVisibleTo(d));
        EXPECT_FALSE(Child(d, "btFDate")->isEnabled());
        EXPECT_FALSE(Child(d, "btDirFDate")->isEnabled());
        EXPECT_TRUE(Child<QRadioButton>(d, "rbSubDir")->isChecked());
        Child<QPushButton>(d, "OK")->click();
    });
    TSecSettings sec;
    SetDefaultSyncSec(sec);
    // The stored choice is one that FTP hides, so the dialog must show the subfolder as checked
    // and write sdSubDir on a plain OK.
    sec.DirMode = sdSepDir;
    ASSERT_TRUE(EditSyncSecSettings(true, true, sec));
    EXPECT_EQ(sec.DirMode, sdSubDir);
}

}  // namespace
}  // namespace corvasta::testing
