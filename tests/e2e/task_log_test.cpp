// The log name a task gives may point at any file. Only a file that is a
// log of this program is appended to, emptied ("delete previous log
// entries") or moved aside when it grows too big; any other file stays
// byte for byte as it was, the run says so on the error output and in the
// default log, and ends with exit code 4.
#include "tool_task_support.h"

#include <gtest/gtest.h>

#include <QDirIterator>
#include <QFileInfo>

using namespace corvasta;
using namespace corvasta::testing;

namespace {

class TaskLogE2E : public ::testing::Test, public ToolTaskFixture {
protected:
    // The logs the program keeps in its folder (the default log).
    QByteArray DefaultLogs() const
    {
        QByteArray all;
        QDirIterator it(Path(QStringLiteral("home")), {QStringLiteral("*.log")}, QDir::Files | QDir::Hidden,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString f = it.next();
            if (QFileInfo(f).fileName() != QLatin1String("QxErrors.log")) all += ReadFile(f);
        }
        return all;
    }

    QStringList FilesBeside(const QString& file) const
    {
        return QDir(QFileInfo(file).path()).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    }
};

TEST_F(TaskLogE2E, ABackupNeverWritesTrimsOrMovesAFileThatIsNoLog)
{
    Write(QStringLiteral("src/a.txt"), "a");
    const QByteArray config = "[server]\nport=8080\n# keep this file\n";
    const QByteArray document = QByteArray(1100 * 1024, 'd');  // above the 1000 KiB of a log
    const struct {
        const char* what;
        QString name;
        QByteArray content;
        int logFile;
    } cases[] = {
        {"appended to", QStringLiteral("etc/app.conf"), config, 0x02},
        {"emptied by \"delete previous log entries\"", QStringLiteral("etc/app.conf"), config, 0x102},
        {"moved aside above the size limit", QStringLiteral("docs/thesis.txt"), document, 0x02},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Write(c.name, c.content);
        const QStringList beside = FilesBeside(Path(c.name));
        TTaskSettings t = Task(Path(QStringLiteral("dest")), {Path(QStringLiteral("src"))});
        t.LogName = Path(c.name);
        t.LogFile = c.logFile;
        const ProgramRun run = RunProgram({QStringLiteral("/force"), Save(t)});
        EXPECT_EQ(run.ExitCode, 4) << run.Output.toStdString();
        EXPECT_EQ(Read(c.name), c.content);
        EXPECT_EQ(FilesBeside(Path(c.name)), beside);
        // The backup itself was made, and its log went to the default log.
        EXPECT_EQ(ReadFile(Path(QStringLiteral("dest")) + Path(QStringLiteral("src/a.txt"))), "a");
        EXPECT_TRUE(run.Output.contains(QStringLiteral("is not a log file"))) << run.Output.toStdString();
        EXPECT_TRUE(DefaultLogs().contains("is not a log file")) << DefaultLogs().toStdString();
        EXPECT_TRUE(DefaultLogs().contains(QFile::encodeName(Path(c.name)))) << DefaultLogs().toStdString();
    }
}

TEST_F(TaskLogE2E, AToolTaskNeverWritesAFileThatIsNoLog)
{
    const QByteArray config = "[Cleanup]\nDirectory=/somewhere\n";
    Write(QStringLiteral("other.cuj"), config);
    Write(QStringLiteral("bk/old.txt"), "old");
    Write(QStringLiteral("c.cuj"), (QStringLiteral("[Cleanup]\nLogFile=258\nLogName=%1\nDirectory=%2\nMode=0\n")
                                        .arg(Path(QStringLiteral("other.cuj")), Path(QStringLiteral("bk"))))
                                       .toUtf8());
    const ProgramRun run = RunProgram({QStringLiteral("/clean"), Path(QStringLiteral("c.cuj"))});
    EXPECT_EQ(run.ExitCode, 4) << run.Output.toStdString();
    EXPECT_EQ(Read(QStringLiteral("other.cuj")), config);
    EXPECT_TRUE(run.Output.contains(QStringLiteral("is not a log file"))) << run.Output.toStdString();
    EXPECT_TRUE(DefaultLogs().contains("is not a log file")) << DefaultLogs().toStdString();
}

TEST_F(TaskLogE2E, ALogOfThisProgramIsStillAppendedToAndTrimmed)
{
    Write(QStringLiteral("src/a.txt"), "a");
    TTaskSettings t = Task(Path(QStringLiteral("dest")), {Path(QStringLiteral("src"))});
    const ProgramRun first = RunProgram({QStringLiteral("/force"), Save(t)});
    ASSERT_EQ(first.ExitCode, 0) << first.Output.toStdString();
    const QString once = Log();
    ASSERT_FALSE(once.isEmpty());
    const ProgramRun second = RunProgram({QStringLiteral("/force"), Save(t)});
    ASSERT_EQ(second.ExitCode, 0) << second.Output.toStdString();
    EXPECT_TRUE(Log().startsWith(once));
    EXPECT_GT(Log().size(), once.size());
    EXPECT_FALSE(second.Output.contains(QStringLiteral("is not a log file")));

    t.LogFile |= 0x100;
    const ProgramRun trimmed = RunProgram({QStringLiteral("/force"), Save(t)});
    ASSERT_EQ(trimmed.ExitCode, 0) << trimmed.Output.toStdString();
    EXPECT_EQ(Log().count(QStringLiteral("==> ")+QStringLiteral("Start: ")), 1) << Log().toStdString();
    EXPECT_TRUE(Log().contains(QStringLiteral("[02] - Data backup"))) << Log().toStdString();
}

}  // namespace

namespace {

// The record of a failed run in the program's error log names what failed
// and why: "Errors during backup" alone left the person searching the task's
// log, at every level of it.
TEST_F(TaskLogE2E, TheErrorLogNamesTheFolderThatCouldNotBeMadeAndWhy)
{
    Write(QStringLiteral("src/a.txt"), "a");
    Write(QStringLiteral("src/sub/b.txt"), "b");
    const QString errors = Path(QStringLiteral("home/.local/state/corvasta/QxErrors.log"));
    for (int logFile : {0x00, 0x01, 0x82}) {
        SCOPED_TRACE(logFile);
        QDir(Path(QStringLiteral("dest"))).removeRecursively();
        QFile::remove(errors);
        // A file stands where the backup's folder for "sub" goes.
        const QString blocked = Path(QStringLiteral("dest")) + Path(QStringLiteral("src/sub"));
        ASSERT_TRUE(QDir().mkpath(QFileInfo(blocked).path()));
        QFile file(blocked);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("not a folder");
        file.close();
        TTaskSettings t = Task(Path(QStringLiteral("dest")), {Path(QStringLiteral("src"))});
        t.LogName = Path(QStringLiteral("task.log"));
        t.LogFile = logFile;
        const ProgramRun run = RunProgram({QStringLiteral("/force"), Save(t)});
        EXPECT_EQ(run.ExitCode, 4) << run.Output.toStdString();
        const QString record = QString::fromUtf8(ReadFile(errors));
        EXPECT_TRUE(record.contains(QStringLiteral("*** Errors during backup!"))) << record.toStdString();
        bool named = false;
        for (const QString& line : record.split(QStringLiteral("\r\n")))
            named |= line.startsWith(QStringLiteral("      => ")) && line.contains(blocked) &&
                     line.contains(QStringLiteral("Not a directory"));
        EXPECT_TRUE(named) << record.toStdString();
    }
}

}  // namespace
