#include "app/start_dispatcher.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace corvasta;

TEST(StartDispatcher, TheErrorMaskDecidesWhetherTheEndActionFollows)
{
    const struct {
        int status;
        uint32_t mask;
        bool allowed;
    } cases[] = {
        {0, 31, true},  {1, 1, false}, {1, 2, true},  {2, 2, false}, {3, 4, false}, {6, 8, false},
        {4, 16, false}, {4, 15, true}, {5, 31, true}, {8, 31, true}, {4, 0, true},
        // The task was already running elsewhere: the end action is that run's.
        {7, 0, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(EndActionAllowed(c.status, c.mask), c.allowed) << c.status << " " << c.mask;
}

TEST(StartDispatcher, TaskNamesComeFromTheCurrentFolderFirst)
{
    QTemporaryDir dir;
    const QString saved = QDir::currentPath();
    QDir::setCurrent(dir.path());
    QFile(dir.filePath(QStringLiteral("daily.buj"))).open(QIODevice::WriteOnly);
    const QStringList files = TaskListFiles(QStringLiteral("daily,\"/srv/tasks/two words\""));
    QDir::setCurrent(saved);
    ASSERT_EQ(files.size(), 2);
    EXPECT_EQ(files[0], dir.filePath(QStringLiteral("daily.buj")));
    EXPECT_EQ(files[1], QStringLiteral("/srv/tasks/two words.buj"));
}

TEST(StartDispatcher, PrioritiesOfTheCommandLineMapOntoCopyThreads)
{
    EXPECT_EQ(ThreadPriorityOf(QThread::NormalPriority), tpNormal);
    EXPECT_EQ(ThreadPriorityOf(QThread::LowestPriority), tpLowest);
    EXPECT_EQ(ThreadPriorityOf(QThread::HighestPriority), tpHighest);
}
