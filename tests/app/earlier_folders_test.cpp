// The folders of an earlier build taken over by the first start: moved with
// their contents, files renamed after the program, the settings file's
// task names following the task folder; nothing already there replaced,
// no link followed, and a second start changes nothing.
#include "app/earlier_folders.h"
#include "foundation/unicode_ini_file.h"
#include "support/task_folder.h"

#include <gtest/gtest.h>

#include <QFile>

namespace corvasta {
namespace {

class EarlierFoldersTest : public ::testing::Test, public testing::TaskFolderFixture {
protected:
    TEarlierFolders Folders() const
    {
        TEarlierFolders f;
        f.ConfigRoot = dir_.filePath(QStringLiteral("config"));
        f.StateRoot = dir_.filePath(QStringLiteral("state"));
        f.DocumentsDir = dir_.filePath(QStringLiteral("Documents"));
        f.TaskDir = dir_.filePath(QStringLiteral("data/corvasta")) + QLatin1Char('/');
        f.BaseName = QStringLiteral("corvasta");
        f.AutostartDir = dir_.filePath(QStringLiteral("autostart"));
        return f;
    }
    QByteArray Read(const QString& name) const
    {
        QFile f(dir_.filePath(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }
};

TEST_F(EarlierFoldersTest, SettingsLogsAndTasksAreMovedOnceWithTheirContents)
{
    const QString oldTasks = dir_.filePath(QStringLiteral("Documents/Vellbrin"));
    Put(QStringLiteral("config/Vellbrin6/Vellbrin.ini"),
        QStringLiteral("[Config]\nStartup=10\n[AutoTask0]\nName=%1/daily.buj\n").arg(oldTasks).toUtf8());
    Put(QStringLiteral("config/Vellbrin6/Vellbrin.cfg"), "[Language]\nLanguage=de\n");
    Put(QStringLiteral("config/Vellbrin6/tasks/sched.xml"), "<task/>");
    Put(QStringLiteral("state/Vellbrin6/Vellbrin.log"), "default log");
    Put(QStringLiteral("state/Vellbrin6/daily.log"), "task log");
    Put(QStringLiteral("Documents/Vellbrin/daily.buj"), "[Global]\n");
    Put(QStringLiteral("Documents/Vellbrin/sub/photos.buj"), "[Global]\nDestMode=1\n");
    // An empty task folder an earlier start of this build made is no hindrance.
    ASSERT_TRUE(QDir().mkpath(dir_.filePath(QStringLiteral("data/corvasta"))));

    const TTakeOverResult result = TakeOverEarlierFolders(Folders());
    EXPECT_TRUE(result.Problems.isEmpty()) << result.Problems.join('\n').toStdString();
    EXPECT_EQ(result.Moved.size(), 6) << result.Moved.join('\n').toStdString();

    EXPECT_FALSE(QFileInfo::exists(dir_.filePath(QStringLiteral("config/Vellbrin6"))));
    EXPECT_EQ(Read(QStringLiteral("config/corvasta/corvasta.cfg")), QByteArray("[Language]\nLanguage=de\n"));
    EXPECT_EQ(Read(QStringLiteral("config/corvasta/tasks/sched.xml")), QByteArray("<task/>"));
    EXPECT_EQ(Read(QStringLiteral("state/corvasta/corvasta.log")), QByteArray("default log"));
    EXPECT_EQ(Read(QStringLiteral("state/corvasta/daily.log")), QByteArray("task log"));
    EXPECT_EQ(Read(QStringLiteral("data/corvasta/daily.buj")), QByteArray("[Global]\n"));
    EXPECT_EQ(Read(QStringLiteral("data/corvasta/sub/photos.buj")), QByteArray("[Global]\nDestMode=1\n"));
    EXPECT_FALSE(QFileInfo::exists(oldTasks));
    // The slot names its task where it now is; the other values stay.
    const TMemIniFile ini(dir_.filePath(QStringLiteral("config/corvasta/corvasta.ini")));
    EXPECT_EQ(ini.ReadString(QStringLiteral("AutoTask0"), QStringLiteral("Name"), QString()),
              dir_.filePath(QStringLiteral("data/corvasta/daily.buj")));
    EXPECT_EQ(ini.ReadString(QStringLiteral("Config"), QStringLiteral("Startup"), QString()), QStringLiteral("10"));

    // Taken over once: the next start finds nothing to do.
    const TTakeOverResult again = TakeOverEarlierFolders(Folders());
    EXPECT_TRUE(again.Moved.isEmpty());
    EXPECT_TRUE(again.Problems.isEmpty());
}

TEST_F(EarlierFoldersTest, OnlyValuesBeginningWithTheEarlierTaskFolderFollowIt)
{
    const QString oldTasks = dir_.filePath(QStringLiteral("Documents/Vellbrin"));
    const QString newTasks = dir_.filePath(QStringLiteral("data/corvasta"));
    struct Case {
        QString value;
        QString expected;
    };
    const Case cases[] = {
        {oldTasks, newTasks},
        {oldTasks + QStringLiteral("/daily.buj"), newTasks + QStringLiteral("/daily.buj")},
        {oldTasks + QStringLiteral("/sub/Vellbrin/x.buj"), newTasks + QStringLiteral("/sub/Vellbrin/x.buj")},
        // A longer name beginning with the folder's is another folder.
        {oldTasks + QStringLiteral("-other/x.buj"), oldTasks + QStringLiteral("-other/x.buj")},
        {oldTasks + QStringLiteral("2"), oldTasks + QStringLiteral("2")},
        // The folder's path inside a value is no reference to the folder.
        {QStringLiteral("/mnt/copy") + oldTasks + QStringLiteral("/daily.buj"),
         QStringLiteral("/mnt/copy") + oldTasks + QStringLiteral("/daily.buj")},
        {QStringLiteral("see ") + oldTasks + QStringLiteral("/daily.buj"),
         QStringLiteral("see ") + oldTasks + QStringLiteral("/daily.buj")},
        {QStringLiteral("Vellbrin/daily.buj"), QStringLiteral("Vellbrin/daily.buj")},
    };
    QByteArray settings("[Paths]\n");
    for (size_t i = 0; i < std::size(cases); ++i)
        settings += QStringLiteral("V%1=%2\n").arg(i).arg(cases[i].value).toUtf8();
    Put(QStringLiteral("config/Vellbrin6/Vellbrin.ini"), settings);
    Put(QStringLiteral("Documents/Vellbrin/daily.buj"), "[Global]\n");

    const TTakeOverResult result = TakeOverEarlierFolders(Folders());
    ASSERT_TRUE(result.Problems.isEmpty()) << result.Problems.join('\n').toStdString();
    const TMemIniFile ini(dir_.filePath(QStringLiteral("config/corvasta/corvasta.ini")));
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(ini.ReadString(QStringLiteral("Paths"), QStringLiteral("V%1").arg(i), QString()), cases[i].expected)
            << "value " << cases[i].value.toStdString();
}

TEST_F(EarlierFoldersTest, WhatIsThereAlreadyStaysAndNoLinkIsFollowed)
{
    // The new settings folder exists: neither folder is touched.
    Put(QStringLiteral("config/Vellbrin6/Vellbrin.ini"), "old");
    Put(QStringLiteral("config/corvasta/corvasta.ini"), "new");
    // The earlier log folder is a link to somewhere else: it is no folder
    // of the program's to move.
    Put(QStringLiteral("elsewhere/other.log"), "x");
    ASSERT_TRUE(QDir().mkpath(dir_.filePath(QStringLiteral("state"))));
    ASSERT_TRUE(QFile::link(dir_.filePath(QStringLiteral("elsewhere")), dir_.filePath(QStringLiteral("state/Vellbrin6"))));
    // The new task folder holds a task already.
    Put(QStringLiteral("Documents/Vellbrin/daily.buj"), "old task");
    Put(QStringLiteral("data/corvasta/mine.buj"), "new task");

    const TTakeOverResult result = TakeOverEarlierFolders(Folders());
    EXPECT_TRUE(result.Moved.isEmpty()) << result.Moved.join('\n').toStdString();
    EXPECT_EQ(Read(QStringLiteral("config/Vellbrin6/Vellbrin.ini")), QByteArray("old"));
    EXPECT_EQ(Read(QStringLiteral("config/corvasta/corvasta.ini")), QByteArray("new"));
    EXPECT_TRUE(QFileInfo(dir_.filePath(QStringLiteral("state/Vellbrin6"))).isSymLink());
    EXPECT_FALSE(QFileInfo::exists(dir_.filePath(QStringLiteral("state/corvasta"))));
    EXPECT_EQ(Read(QStringLiteral("Documents/Vellbrin/daily.buj")), QByteArray("old task"));
    EXPECT_EQ(Read(QStringLiteral("data/corvasta/mine.buj")), QByteArray("new task"));
}

// The earlier autostart entry keeps what the user set in it (its options,
// whether the desktop starts it) under the program's name; one that
// duplicates an entry of the new name goes, so a logon starts the program
// once; a link is left alone.
TEST_F(EarlierFoldersTest, TheEarlierAutostartEntryIsTakenOverOnce)
{
    const QByteArray oldEntry("[Desktop Entry]\nType=Application\nExec=/opt/c/corvasta /auto /stay\n"
                              "X-GNOME-Autostart-enabled=false\n");
    const QByteArray newEntry("[Desktop Entry]\nType=Application\nExec=/opt/c/corvasta /auto\n");
    struct Case {
        const char* what;
        bool newThere;
        bool oldIsLink;
        QByteArray expectedNew;  // "<missing>": none
        bool oldStays;
    };
    const Case cases[] = {
        {"only the earlier entry: renamed with its content", false, false, oldEntry, false},
        {"both: the new one holds, the earlier goes", true, false, newEntry, false},
        {"the earlier one is a link: not ours", false, true, QByteArray("<missing>"), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QDir(dir_.filePath(QStringLiteral("autostart"))).removeRecursively();
        if (c.oldIsLink) {
            Put(QStringLiteral("shared/entry.desktop"), oldEntry);
            ASSERT_TRUE(QDir().mkpath(dir_.filePath(QStringLiteral("autostart"))));
            ASSERT_TRUE(QFile::link(dir_.filePath(QStringLiteral("shared/entry.desktop")),
                                    dir_.filePath(QStringLiteral("autostart/Corvasta.desktop"))));
        } else {
            Put(QStringLiteral("autostart/Corvasta.desktop"), oldEntry);
        }
        if (c.newThere) Put(QStringLiteral("autostart/corvasta.desktop"), newEntry);

        const TTakeOverResult result = TakeOverEarlierFolders(Folders());
        EXPECT_TRUE(result.Problems.isEmpty()) << result.Problems.join('\n').toStdString();
        EXPECT_EQ(Read(QStringLiteral("autostart/corvasta.desktop")), c.expectedNew);
        EXPECT_EQ(QFileInfo(dir_.filePath(QStringLiteral("autostart/Corvasta.desktop"))).isSymLink() ||
                      QFileInfo::exists(dir_.filePath(QStringLiteral("autostart/Corvasta.desktop"))),
                  c.oldStays);
        if (c.oldIsLink) {
            EXPECT_EQ(Read(QStringLiteral("shared/entry.desktop")), oldEntry);
        }

        // Once: the next start finds nothing more to do.
        const TTakeOverResult again = TakeOverEarlierFolders(Folders());
        EXPECT_TRUE(again.Moved.isEmpty()) << again.Moved.join('\n').toStdString();
        EXPECT_EQ(Read(QStringLiteral("autostart/corvasta.desktop")), c.expectedNew);
    }
}

}  // namespace
}  // namespace corvasta
