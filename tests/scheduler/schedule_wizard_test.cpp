#include "scheduler/schedule_wizard.h"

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
        EXPECT_EQ(NewScheduleName(c.kind, QString::fromUtf8(c.tasks)), QString::fromUtf8(c.name));
        EXPECT_EQ(ScheduleTag(c.kind, QString::fromUtf8(c.tasks)), QString::fromUtf8(c.tag));
    }
}

TEST(ScheduleWizard, InvalidNameCharactersAreNamedOnce)
{
    EXPECT_EQ(InvalidNameCharacters(QStringLiteral("Backup-daily 100%")), QString());
    EXPECT_EQ(InvalidNameCharacters(QStringLiteral("a:b:c/d")), QStringLiteral(":/"));
    EXPECT_EQ(InvalidNameCharacters(QStringLiteral("tab\there")), QStringLiteral("\t"));
    EXPECT_EQ(InvalidNameCharacters(QStringLiteral("\"*?<>|\\")), QStringLiteral("\"*?<>|\\"));
}

// The program path follows the registering program's folder and keeps a
// stored file name; a blank puts it in quotes.
TEST(ScheduleWizard, ProgramPathFollowsTheRunningProgram)
{
    EXPECT_EQ(ScheduledProgramPath(QString(), QStringLiteral("/opt/c/corvasta")), QStringLiteral("/opt/c/corvasta"));
    EXPECT_EQ(ScheduledProgramPath(QStringLiteral("\"/old place/corvasta\""), QStringLiteral("/opt/c/corvasta")),
              QStringLiteral("/opt/c/corvasta"));
    EXPECT_EQ(ScheduledProgramPath(QStringLiteral("/old/corvasta-6"), QStringLiteral("/opt/my c/corvasta")),
              QStringLiteral("\"/opt/my c/corvasta-6\""));
}

}  // namespace
