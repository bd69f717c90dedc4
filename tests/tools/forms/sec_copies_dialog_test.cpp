// The security-copy dialog of the restore, verify and clean-up windows:
// what is typed and the placeholders put in come back on OK, the names of
// a backup task can be imported, and Cancel changes nothing.
#include "tools/forms/sec_copies_dialog.h"

#include "foundation/forms/gui_helpers.h"

#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QToolButton>

#include <gtest/gtest.h>

namespace corvasta::testing {
namespace {

TEST(SecCopiesDialogTest, PlaceholdersAndAnImportedBackupTaskComeBackOnOk)
{
    QTemporaryDir dir;
    const QString buj = dir.filePath(QStringLiteral("daily.buj"));
    {
        QFile f(buj);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("[Global]\nBakPrefix=$old\nBakSuffix=bak\nSyncPrefix=$gone\nSyncSuffix=del\n");
    }
    TSecSettings bak;
    bak.Selection = {ssFiles};
    bak.FileSuffix = QStringLiteral("x");
    TSecSettings sync;

    TRestBakDialog d;
    WhenShown(QStringLiteral("RestBakDialog"), [&](QWidget* w) {
        // The import fills the names from the backup task ...
        WhenShown(QStringLiteral("ImportTask"), [&](QWidget* f) { AnswerFileChooser(f, buj); });
        Child<QPushButton>(w, "btnImport")->click();
        EXPECT_EQ(Child<QLineEdit>(w, "edtBakSuffix")->text(), QStringLiteral("bak"));
        EXPECT_EQ(Child<QLineEdit>(w, "edtSyncSuffix")->text(), QStringLiteral("del"));
        EXPECT_TRUE(Child<QLineEdit>(w, "edtSyncPrefix")->text().startsWith(QStringLiteral("$gone")));
        // ... and a placeholder goes after what the field holds.
        auto* suffix = Child<QLineEdit>(w, "edtBakSuffix");
        suffix->setText(QStringLiteral("bak-"));
        suffix->setCursorPosition(suffix->text().size());
        Child<QToolButton>(w, "btnBuDate")->click();
        Child<QRadioButton>(w, "rbSyncDirInclude")->click();
        Child<QPushButton>(w, "OK")->click();
    });
    ASSERT_TRUE(d.Execute(taCleanup, QStringLiteral("Preserve security copies"), bak, sync, buj));
    EXPECT_EQ(d.windowTitle(), QStringLiteral("Preserve security copies"));
    EXPECT_EQ(bak.FileSuffix, QStringLiteral("bak-%bdate%"));
    EXPECT_TRUE(bak.Selection.Contains(ssFiles));
    EXPECT_EQ(sync.FileSuffix, QStringLiteral("del"));
    EXPECT_TRUE(sync.Selection.Contains(ssDirs));

    // Cancel: nothing changes.
    const TSecSettings before = bak;
    TRestBakDialog again;
    WhenShown(QStringLiteral("RestBakDialog"), [](QWidget* w) {
        Child<QLineEdit>(w, "edtBakSuffix")->setText(QStringLiteral("lost"));
        Child<QPushButton>(w, "Cancel")->click();
    });
    EXPECT_FALSE(again.Execute(taVerify, QStringLiteral("t"), bak, sync, QString()));
    EXPECT_EQ(bak.FileSuffix, before.FileSuffix);
}

}  // namespace
}  // namespace corvasta::testing
