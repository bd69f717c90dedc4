// What the user last had in the task editor comes back at its next start
// through the program's settings file: the destinations used, the folder
// typed below the folder tree, the log shown and the filters typed.
#include "task/forms/backup_form.h"

#include "foundation/forms/gui_helpers.h"
#include "foundation/forms/history_combo.h"
#include "foundation/log_names.h"
#include "foundation/unicode_ini_file.h"
#include "support/task_file_env.h"
#include "task/forms/filter_dialog.h"
#include "task/forms/source_tree_panel.h"

#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace corvasta::testing {
namespace {

class EditorLastUsedTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        for (const char* d : {"src", "dst", "other", "picked"}) ASSERT_TRUE(QDir().mkpath(Path(d)));
    }
    // The dialogs' places are the program's; the next test starts without.
    void TearDown() override { SetFilterDialogIni(QString(), QString()); }

    QString Path(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }

    QString SaveTask(const char* name)
    {
        TTaskSettings t = NewTaskSettings();
        t.Destination = Path("dst");
        TExtensionList src;
        src.VPath = src.SPath = Path("src");
        t.Sources.push_back(src);
        t.LogFile = 1;
        const QString file = Path(name);
        EXPECT_TRUE(WriteTaskFile(file, t, nullptr, false, PlainTaskFileEnv()).Ok);
        return file;
    }

    static QStringList Items(const QComboBox* box)
    {
        QStringList items;
        for (int i = 0; i < box->count(); ++i) items << box->itemText(i);
        return items;
    }

    QTemporaryDir dir;
    const QString settings = dir.filePath(QStringLiteral("settings.ini"));
};

// Open, use, close; open again: the destinations and the folder are offered
// as the user left them, and the settings file names them. A folder typed
// that is not there is not kept.
TEST_F(EditorLastUsedTest, DestinationsFolderAndLogComeBackAtTheNextStart)
{
    const QString task = SaveTask("task.buj");
    {
        TBackupForm form;
        TEditorServices services;
        services.FileEnv = PlainTaskFileEnv();
        services.ShowLog = [](const QString&) {};
        form.SetServices(services);
        form.LoadFromIni(settings);
        ASSERT_TRUE(form.OpenTask(task));
        auto* dest = Child<THistoryCombo>(&form, "BuZiel");
        dest->AddItem(Path("other"));
        dest->AddItem(Path("dst"));
        // The field follows the source the task shows, then the folder the
        // user picks in the tree.
        auto* folder = Child<QLineEdit>(&form, "edFolder");
        ASSERT_TRUE(QTest::qWaitFor([&] { return folder->text() == Path("src"); }, 10000)) << folder->text().toStdString();
        form.findChild<TSourceTreePanel*>()->SyncTo(Path("picked"));
        ASSERT_EQ(folder->text(), Path("picked"));
        form.ShowTaskLog();
        form.SaveToIni(settings);
        form.SetEditStatus(esSaved);
    }
    {
        const TMemIniFile ini(settings);
        EXPECT_EQ(ini.ReadString(QStringLiteral("Backup"), QStringLiteral("LastDir"), QString()), Path("picked"));
        EXPECT_EQ(ini.ReadString(QStringLiteral("Backup"), QStringLiteral("LastDest"), QString()), Path("dst"));
        EXPECT_EQ(ini.ReadString(QStringLiteral("Backup"), QStringLiteral("LastLog"), QString()),
                  GetBackupTaskLogFile(task));
        EXPECT_EQ(ini.ReadString(QStringLiteral("BDestination"), QStringLiteral("History0"), QString()), Path("dst"));
        EXPECT_EQ(ini.ReadString(QStringLiteral("BDestination"), QStringLiteral("History1"), QString()),
                  Path("other"));
    }

    TBackupForm again;
    again.LoadFromIni(settings);
    EXPECT_EQ(Items(Child<QComboBox>(&again, "BuZiel")), (QStringList{Path("dst"), Path("other")}));
    EXPECT_EQ(Child<QLineEdit>(&again, "edFolder")->text(), Path("picked"));

    // A folder typed that is not there is no place to open at next time:
    // the one before stays.
    auto* folder = Child<QLineEdit>(&again, "edFolder");
    folder->clear();
    QTest::keyClicks(folder, Path("gone"));
    again.SaveToIni(settings);
    EXPECT_EQ(TMemIniFile(settings).ReadString(QStringLiteral("Backup"), QStringLiteral("LastDir"), QString()),
              Path("picked"));
}

// The filters typed in one editor's filter dialog are offered by the next.
TEST_F(EditorLastUsedTest, TheFilterDialogKeepsItsHistoryWithTheSettings)
{
    {
        TBackupForm form;
        form.LoadFromIni(settings);
        WhenShown(QStringLiteral("FilterDialog"), [](QWidget* d) {
            auto* field = Child<QComboBox>(d, "cbFilter");
            field->lineEdit()->selectAll();
            QTest::keyClicks(field->lineEdit(), QStringLiteral("*.log"));
            Child<QPushButton>(d, "OK")->click();
        });
        TTextFilter f(true);
        f.SetFilter(QStringLiteral("*.txt"));
        f.SetMode(fmInclude);
        ASSERT_TRUE(EditTextFilterCentered(QStringLiteral("Files"), QStringLiteral("Names"), true, true, f));
    }
    EXPECT_EQ(TMemIniFile(settings).ReadString(QStringLiteral("FileFilter"), QStringLiteral("History0"), QString()),
              QStringLiteral("*.log"));

    // A new start: nothing of the last one is left but the settings file.
    SetFilterDialogIni(QString(), QString());
    TBackupForm again;
    again.LoadFromIni(settings);
    QStringList offered;
    WhenShown(QStringLiteral("FilterDialog"), [&](QWidget* d) {
        offered = Items(Child<QComboBox>(d, "cbFilter"));
        Child<QPushButton>(d, "Cancel")->click();
    });
    TTextFilter f(true);
    EXPECT_FALSE(EditTextFilterCentered(QStringLiteral("Files"), QStringLiteral("Names"), true, true, f));
    EXPECT_TRUE(offered.contains(QStringLiteral("*.log"))) << offered.join(QLatin1Char(',')).toStdString();
}

}  // namespace
}  // namespace corvasta::testing
