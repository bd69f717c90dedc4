// The clickable parts of the backup task summary, offscreen: the log line
// opens the task's log settings below itself and writes what is chosen into
// the task file at once; the option icons open the editor on the page of
// their options.
#include "app/forms/backup_page_fixture.h"
#include "app/forms/backup_tasks_page.h"
#include "app/forms/task_summary_panel.h"
#include "foundation/forms/gui_helpers.h"
#include "foundation/unicode_ini_file.h"
#include "run/log_service.h"

#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <gtest/gtest.h>

namespace corvasta::testing {
namespace {

class BackupPageSummaryClicksTest : public BackupPageFixture {
protected:
    QByteArray Bytes(const QString& file) const
    {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    QString Key(const QString& file, const char* key) const
    {
        return TUnicodeIniFile::CreateForRead(file).ReadString(QStringLiteral("Global"), QLatin1String(key), QString());
    }
};

// A click on "Log: Short" opens the log settings of the task; OK writes the mode and the name into the task file
// (its other lines as they were) and the line shows the new mode; Cancel
// writes nothing.
TEST_F(BackupPageSummaryClicksTest, TheLogLineEditsTheTasksLogSettings)
{
    const QString dest = dir_.filePath(QStringLiteral("dest"));
    const QString task = Put(QStringLiteral("tasks/daily.buj"),
                             QStringLiteral("; by hand\n[Global]\nDestination=%1\nLogFile=1\nNote=first\n").arg(dest).toUtf8());
    TMainWindowState state;
    state.TaskLists[tlBackup] = {{QStringLiteral("daily.buj"), false, false}};
    state.CurrentTask = task;
    TBackupTasksPage page(state);
    QStringList errors;
    TBackupPageServices services;
    services.ShowError = [&errors](const QString& text) { errors << text; };
    page.SetServices(services);
    ASSERT_TRUE(ShowActive(&page));
    auto* link = Child<QLabel>(&page, "paTaskLog");
    ASSERT_EQ(link->text(), QStringLiteral("Log: ") + ShowProtMode(1));
    EXPECT_TRUE(link->font().underline());

    WhenShown(QStringLiteral("LogDialog"), [&](QWidget* w) {
        EXPECT_TRUE(Child<QRadioButton>(w, "rbModeShort")->isChecked()) << "the task's mode is shown";
        Child<QRadioButton>(w, "rbModeVerbose")->click();
        Child<QRadioButton>(w, "rbTaskLog")->click();
        auto* name = Child<QLineEdit>(w, "edLogname");
        name->clear();
        QTest::keyClicks(name, QStringLiteral("daily-own"));
        Child<QPushButton>(w, "OK")->click();
    });
    QTest::mouseClick(link, Qt::LeftButton);
    EXPECT_TRUE(errors.isEmpty()) << errors.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(Key(task, "LogFile"), QStringLiteral("3"));
    EXPECT_EQ(Key(task, "LogName"), QStringLiteral("daily-own.log"));
    const QByteArray written = Bytes(task);
    EXPECT_TRUE(written.startsWith("; by hand\n[Global]\nDestination=")) << written.constData();
    EXPECT_TRUE(written.contains("\nNote=first\n")) << written.constData();
    EXPECT_EQ(link->text(), QStringLiteral("Log: ") + ShowProtMode(3));

    WhenShown(QStringLiteral("LogDialog"), [](QWidget* w) {
        Child<QRadioButton>(w, "rbModeOff")->click();
        Child<QPushButton>(w, "Cancel")->click();
    });
    link->setFocus();
    QTest::keyClick(link, Qt::Key_Space);
    EXPECT_EQ(Bytes(task), written) << "cancelled";
    EXPECT_EQ(link->text(), QStringLiteral("Log: ") + ShowProtMode(3));
}

// An FTP task's log settings are those of an FTP backup, opened below the
// line; with no task shown the line opens nothing.
TEST_F(BackupPageSummaryClicksTest, TheLogKindFollowsTheDestinationAndNothingOpensWithoutATask)
{
    const QString ftp = Put(QStringLiteral("tasks/ftp.buj"),
                            "[Global]\nFtpBackup=1\nLogFile=2\nLogName=ftp.log\n[Ftp]\nHost=127.0.0.1\n");
    TMainWindowState state;
    state.TaskLists[tlBackup] = {{QStringLiteral("ftp.buj"), false, false}};
    state.CurrentTask = ftp;
    TBackupTasksPage page(state);
    struct Asked {
        QPoint at;
        TLogKind kind;
        int mode;
        QString name;
    };
    std::vector<Asked> asked;
    QStringList errors;
    TBackupPageServices services;
    services.ShowError = [&errors](const QString& text) { errors << text; };
    services.EditLogSettings = [&asked](QPoint at, TLogKind kind, int& mode, QString& name) {
        asked.push_back({at, kind, mode, name});
        mode = 0x11;
        name = QStringLiteral("ftp-new.log");
        return true;
    };
    page.SetServices(services);
    ASSERT_TRUE(ShowActive(&page));
    auto* link = Child<QLabel>(&page, "paTaskLog");
    QTest::mouseClick(link, Qt::LeftButton);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].at, page.SummaryPanel()->LogLinkBottomLeft());
    EXPECT_EQ(asked[0].kind, lkFtpBackup);
    EXPECT_EQ(asked[0].mode, 2);
    EXPECT_EQ(asked[0].name, QStringLiteral("ftp.log"));
    EXPECT_EQ(Key(ftp, "LogFile"), QStringLiteral("17"));
    EXPECT_EQ(Key(ftp, "LogName"), QStringLiteral("ftp-new.log"));
    EXPECT_EQ(Key(ftp, "FtpBackup"), QStringLiteral("1"));

    EXPECT_TRUE(errors.isEmpty()) << errors.join(QLatin1Char('\n')).toStdString();

    // The summary of no task: an empty line that opens nothing.
    Child<QPushButton>(&page, "bbBuRemAll")->click();
    EXPECT_TRUE(link->text().isEmpty());
    QTest::mouseClick(link, Qt::LeftButton);
    EXPECT_EQ(asked.size(), 1u);
    EXPECT_TRUE(errors.isEmpty());
}

// A click on an option icon opens the task in the editor as "Edit" does,
// on the page of that option: compression and encryption on the task's
// settings, security copies, mail and programs on the other options.
TEST_F(BackupPageSummaryClicksTest, TheOptionIconsOpenTheEditorOnTheirPage)
{
    const QString task = Put(QStringLiteral("tasks/all.buj"),
                             QStringLiteral("[Global]\nDestination=%1\nCompress=1\nSyncFiles=1\nSendMail=1\n"
                                            "PreWait=8192\n")
                                 .arg(dir_.filePath(QStringLiteral("dest")))
                                 .toUtf8());
    TMainWindowState state;
    state.TaskLists[tlBackup] = {{QStringLiteral("all.buj"), false, false}};
    state.CurrentTask = task;
    TBackupTasksPage page(state);
    QStringList opened;
    TBackupPageServices services;
    services.EditTask = [&opened](const QString& file, int editorPage) {
        opened << QStringLiteral("%1 %2").arg(QFileInfo(file).fileName()).arg(editorPage);
        return file;
    };
    page.SetServices(services);
    ASSERT_TRUE(ShowActive(&page));
    for (const char* icon : {"imgMode", "imgSec", "imgMail", "imgExec"}) {
        auto* label = Child<QLabel>(&page, icon);
        ASSERT_TRUE(label->isVisible()) << icon;
        QTest::mouseClick(label, Qt::LeftButton);
    }
    EXPECT_EQ(opened, (QStringList{"all.buj 1", "all.buj 2", "all.buj 2", "all.buj 2"}));
    // The scheduled task's mark is no option of the task.
    QTest::mouseClick(Child<QLabel>(&page, "imgSched"), Qt::LeftButton);
    Child<QPushButton>(&page, "bbBuEdit")->click();
    EXPECT_EQ(opened.mid(4), QStringList{"all.buj 0"});
}

}  // namespace
}  // namespace corvasta::testing
