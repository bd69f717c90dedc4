// A task file with values that cannot be read, run as the command line runs
// it: nobody may be watching, so the system log must hear of them.
#include "run/run_fixture.h"

#include "foundation/system_services.h"

#include <QStringDecoder>

namespace corvasta::testing {
namespace {

class TaskFileWarningsTest : public RunFixture {
protected:
    QString taskFile() const { return root + QLatin1String("/daily.buj"); }

    // A task excluding "*.tmp" by a regular expression, stored with the
    // expression broken.
    void SaveWithBrokenFilter()
    {
        TTaskSettings task = NewTask(dmOneDir);
        task.Sources.front().FFilter.SetRegular(true);
        task.Sources.front().FFilter.SetFilter(QStringLiteral("\\.tmp$"));
        task.Sources.front().FFilter.SetMode(fmExclude);
        ASSERT_TRUE(WriteTaskFile(taskFile(), task).Ok);
        QString text = QStringDecoder(QStringDecoder::Utf16LE).decode(ReadBytes(taskFile()));
        ASSERT_GT(text.replace(QStringLiteral("Filter=\\.tmp$"), QStringLiteral("Filter=(unclosed")).size(), 0);
        ASSERT_TRUE(WriteBytes(taskFile(), QByteArray("\xFF\xFE") +
                                               QByteArray(reinterpret_cast<const char*>(text.utf16()), text.size() * 2)));
    }

    TBackupJobResult Job(TInteraction mode)
    {
        TBackupJobEnv env;
        env.Ctx = Request(TTaskSettings{}).Ctx;
        env.Services = Services();
        return DoBackupJob(0, mode, tpNormal, taskFile(), env);
    }
};

TEST_F(TaskFileWarningsTest, AnUnattendedRunReportsThemAsAWarningEntry)
{
    MakeFile(QStringLiteral("a.txt"), "a");
    MakeFile(QStringLiteral("b.tmp"), "b");
    SaveWithBrokenFilter();

    const TBackupJobResult r = Job(iaNone);
    EXPECT_EQ(r.ExitCode, 0);
    // The filter that cannot be read excludes nothing.
    EXPECT_TRUE(Exists(dst + QLatin1String("/a.txt")));
    EXPECT_TRUE(Exists(dst + QLatin1String("/b.tmp")));
    ASSERT_EQ(events.size(), 1) << events.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(events.front().startsWith(QStringLiteral("0x80000015 ") + taskFile() + QLatin1Char('|')));
    EXPECT_TRUE(events.front().contains(QStringLiteral("(unclosed"))) << events.front().toStdString();

    // Someone who can be asked sees the log; the system log stays quiet.
    events.clear();
    Job(iaPrompt);
    EXPECT_TRUE(events.isEmpty()) << events.join(QLatin1Char('\n')).toStdString();
}

}  // namespace
}  // namespace corvasta::testing
