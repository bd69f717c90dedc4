// The task the wizard makes, as the editor shows it right after the wizard
// and when the file is opened again: every choice on its page.
#include "task/forms/backup_form.h"

#include "foundation/forms/gui_helpers.h"
#include "foundation/string_utils.h"

#include <QComboBox>
#include <QFile>
#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace corvasta::testing {
namespace {

// One prepared task goes through the form by two routes: a hook in place of the wizard hands it
// over directly, then a second form reads it from disk. Both results go through the same check, so
// a choice lost in writing or reading the file fails the second pass alone.
TEST(WizardTaskInEditor, EveryChoiceIsShownAfterTheWizardAndWhenOpenedAgain)
{
    QTemporaryDir dir;
    const auto path = [&dir](const char* name) { return dir.filePath(QString::fromLatin1(name)); };
    for (const char* d : {"docs", "photos", "backups"}) QDir().mkpath(path(d));
    const bool useWizard = ProgramSettings.OtherSettings.UseWizard;
    ProgramSettings.OtherSettings.UseWizard = true;

    TWizardChoices c;
    c.TargetDir = path("backups");
    c.Dirs = QStringList{path("docs"), path("photos")};
    c.Zip = true;
    c.ZipMethod = wzOneZip;
    c.ZipName = QStringLiteral("first");
    c.Verify = true;
    const TBackupTask made = BuildBackupTask(c, path("first.buj"));

    // A failed ASSERT_EQ leaves just this lambda, which is why it must return void. The count is
    // asserted before the items are used, because item(0) or item(1) of a shorter list is a null
    // pointer.
    const auto check = [&](TBackupForm& form, const char* when) {
        SCOPED_TRACE(when);
        EXPECT_EQ(Child<QComboBox>(&form, "BuZiel")->currentText(), path("backups"));
        auto* sources = Child<QListWidget>(&form, "SelectedDirBox");
        ASSERT_EQ(sources->count(), 2);
        EXPECT_TRUE(sources->item(0)->text().contains(path("docs")));
        EXPECT_TRUE(sources->item(1)->text().contains(path("photos")));
        EXPECT_TRUE(Child<QRadioButton>(&form, "rbZip")->isChecked());
        EXPECT_TRUE(Child<QRadioButton>(&form, "rbOneZip")->isChecked());
        EXPECT_EQ(Child<QLineEdit>(&form, "ZipNameEdit")->text(), QStringLiteral("first"));
        EXPECT_TRUE(Child<QCheckBox>(&form, "cbVerify")->isChecked());
    };

    TBackupForm form;
    TEditorServices services;
    // The hook fills in the form's task through the reference and reports WizardDone, so no dialog
    // has to be operated. It captures made by reference; made is declared before the form and so
    // outlives it.
    services.RunWizard = [&made](TBackupTask& t) {
        t = made;
        return WizardDone;
    };
    form.SetServices(services);
    EXPECT_EQ(form.InitNewTask(QString(), false, TFtpParams()), WizardDone);
    EXPECT_EQ(form.ActTaskName(), path("first.buj"));
    check(form, "after the wizard");
    // The file the wizard made is its owner's alone, as every task file.
    EXPECT_EQ(QFile::permissions(path("first.buj")), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);

    // This form gets no services and no task in memory, so what it shows has to come from
    // first.buj.
    TBackupForm again;
    ASSERT_TRUE(again.OpenTask(path("first.buj")));
    check(again, "opened again");
    ProgramSettings.OtherSettings.UseWizard = useWizard;
}

}  // namespace
}  // namespace corvasta::testing
