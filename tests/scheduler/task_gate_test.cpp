#include "scheduler/task_gate.h"

#include "foundation/date_format.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

using namespace corvasta;

TEST(TaskGateTest, LogonAndCalendarStartsOncePerOccasion)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const TTaskStore store(dir.path());
    TTaskDefinitionData task;
    TActionData a;
    a.Path = QStringLiteral("/opt/corvasta/corvasta");
    task.Actions << a;
    TTriggerData logon;
    logon.Type = ttLogon;
    logon.LogonUserId = QStringLiteral("ann");
    TTriggerData daily;
    daily.Type = ttDaily;
    daily.DaysInterval = 1;
    daily.StartTime = EncodeDateTime(2024, 5, 1, 8, 0, 0, 0);
    task.Triggers << logon << daily;
    ASSERT_EQ(store.Write(QStringLiteral("t"), task), 0u);

    const TDateTime login = EncodeDateTime(2024, 5, 10, 7, 0, 0, 0);
    QString message;
    // The user manager started with the logon: one run for it.
    EXPECT_EQ(CheckTaskGate(store, QStringLiteral("t"), login + 1.0 / 1440, login, message), grRun);
    EXPECT_EQ(CheckTaskGate(store, QStringLiteral("t"), login + 2.0 / 1440, login, message), grNotDue);
    // The timer firing a few seconds before 08:00 is that start.
    const TDateTime eight = EncodeDateTime(2024, 5, 10, 8, 0, 0, 0);
    EXPECT_EQ(CheckTaskGate(store, QStringLiteral("t"), eight - 3.0 / 86400, login, message), grRun);
    EXPECT_EQ(CheckTaskGate(store, QStringLiteral("t"), eight + 1.0 / 86400, login, message), grNotDue);
    EXPECT_EQ(store.ReadState(QStringLiteral("t")).LastRunTime, eight);

    EXPECT_EQ(CheckTaskGate(store, QStringLiteral("gone"), eight, login, message), grNoTask);
    EXPECT_FALSE(message.isEmpty());
}
