/*
 * Checks the rules applied when a schedule is created or written again: the name and tag proposed
 * for it, the characters a name must not hold, the program path to register, and the version level
 * of the task document. The first three tests call plain text functions. The last follows a
 * definition from XML into data, through WriteSchedule, and back to XML, since the level is raised
 * only on writing.
 */
#include "scheduler/schedule_wizard.h"
#include "scheduler/task_xml.h"

#include <gtest/gtest.h>

using namespace corvasta;

namespace {

TEST(ScheduleWizard, NamesAndTagsOfNewTasks)
{
    struct Case {
        TQxAction kind;
        const char* tasks;
        const char* name;
        const char* tag;
    };
    const Case cases[] = {
        {paBackup, "a.buj,\"my x.buj\"", "Backup-a", "Backup"},
        {paBackup, "\"/home/ann/my, tasks.v2.buj\"", "Backup-my, tasks.v2", "Backup"},
        {paRestore, "sub/r.rsj", "Restore-r", "Restore"},
        {paSchedule, "weekdays", "Schedule-weekdays", "Schedule-weekdays"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tasks);
        // Only the first task file counts, reduced to its name without folder and last extension.
        // A comma inside quotes does not end it, so "my, tasks.v2.buj" gives "Backup-my,
        // tasks.v2".
        EXPECT_EQ(NewScheduleName(c.kind, QString::fromUtf8(c.tasks)), QString::fromUtf8(c.name));
        // For backup and restore the tag is the kind alone, whatever the file; for a schedule it
        // carries the name as well.
        EXPECT_EQ(ScheduleTag(c.kind, QString::fromUtf8(c.tasks)), QString::fromUtf8(c.tag));
    }
}

TEST(ScheduleWizard, InvalidNameCharactersAreNamedOnce)
{
    EXPECT_EQ(InvalidNameCharacters(QStringLiteral("Backup-daily 100%")), QString());
    // Characters are listed in the order they first occur, and the second colon is not repeated.
    EXPECT_EQ(InvalidNameCharacters(QStringLiteral("a:b:c/d")), QStringLiteral(":/"));
    EXPECT_EQ(InvalidNameCharacters(QStringLiteral("tab\there")), QStringLiteral("\t"));
    EXPECT_EQ(InvalidNameCharacters(QStringLiteral("\"*?<>|\\")), QStringLiteral("\"*?<>|\\"));
}

// The program path follows the registering program's folder and keeps a
// stored file name; a blank puts it in quotes.
TEST(ScheduleWizard, ProgramPathFollowsTheRunningProgram)
{
    EXPECT_EQ(ScheduledProgramPath(QString(), QStringLiteral("/opt/c/corvasta")), QStringLiteral("/opt/c/corvasta"));
    // The stored quotes are dropped before the path is rebuilt and are not needed again, as the
    // new folder has no blank.
    EXPECT_EQ(ScheduledProgramPath(QStringLiteral("\"/old place/corvasta\""), QStringLiteral("/opt/c/corvasta")),
              QStringLiteral("/opt/c/corvasta"));
    EXPECT_EQ(ScheduledProgramPath(QStringLiteral("/old/corvasta-6"), QStringLiteral("/opt/my c/corvasta")),
              QStringLiteral("\"/opt/my c/corvasta-6\""));
}

// The level a stored definition names (the version of its document) is
// kept as read; writing the schedule raises a level below the oldest the
// service knows to it, and an unknown level counts as the newest.
TEST(ScheduleWizard, StoredLevelIsKeptOrRaised)
{
    const struct {
        const char* stored;
        TTaskCompatibility read;
        const char* written;
    } cases[] = {
        {"1.0", tcAT, "1.2"}, {"1.1", tcXP, "1.2"}, {"1.2", tcVista, "1.2"},
        {"1.3", tcWin7, "1.3"}, {"1.4", tcWin10, "1.4"}, {"1.9", tcWin10, "1.4"},
    };
    const QString document = TaskDefinitionToXml(TTaskDefinitionData());
    // The cases work by replacing this version text. Were it different, the replacement would find
    // nothing and each case would silently read the same document.
    ASSERT_TRUE(document.contains(QStringLiteral("version=\"1.2\""))) << document.toStdString();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        QString xml = document;
        xml.replace(QStringLiteral("version=\"1.2\""), QStringLiteral("version=\"%1\"").arg(QLatin1String(c.stored)));
        TTaskDefinitionData task;
        QString error;
        ASSERT_TRUE(TaskDefinitionFromXml(xml, task, error)) << error.toStdString();
        // Must be checked before WriteSchedule, which changes the level in the same object: "1.0"
        // reads as tcAT here but is written as "1.2".
        EXPECT_EQ(task.Settings.Compatibility, c.read);
        WriteSchedule(TScheduleValues(), task, -1, QStringLiteral("/tasks"), QStringLiteral("/opt/c/corvasta"),
                      QString(), 45000.5);
        EXPECT_TRUE(TaskDefinitionToXml(task).contains(QStringLiteral("version=\"%1\"").arg(QLatin1String(c.written))));
    }
}

}  // namespace
