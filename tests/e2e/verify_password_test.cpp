// The password loop of a verification someone can be asked in: encrypted
// copies made by the built program, verified in this process with a
// scripted answerer in place of the progress window's prompt.
#include "tool_task_support.h"

#include "run/log_service.h"
#include "tools/local_verify.h"
#include "tools/tool_task_run.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

using namespace corvasta;
using namespace corvasta::testing;

namespace {

// Gives the answers in turn (nullopt: the prompt is cancelled) and keeps
// the prompts shown.
class ScriptedAnswers : public TNonInteractive {
public:
    // The prompt is recorded before the script is consulted, so a question beyond the last
    // scripted answer still shows up in the count the tests check.
    std::optional<QString> EncryptionPassword(const QString&, const QString& prompt, int) override
    {
        prompts << prompt;
        // An exhausted script answers nullopt, the same as a cancel. A run that asks more often
        // than expected therefore ends instead of being asked forever.
        return next < answers.size() ? answers[next++] : std::nullopt;
    }
    std::vector<std::optional<QString>> answers;
    size_t next = 0;
    QStringList prompts;
};

// Holds three small files so that one accepted password can be seen to serve several copies. The
// backup comes from the built program, while the verification runs in this process, where its
// prompts, exit status and end line can be inspected.
class VerifyPasswordLoop : public ::testing::Test, public ToolTaskFixture {
protected:
    void SetUp() override
    {
        Write(QStringLiteral("src/a.txt"), "alpha");
        Write(QStringLiteral("src/sub/b.txt"), "bravo");
        Write(QStringLiteral("src/sub/c.txt"), "charlie");
        src = Path(QStringLiteral("src"));
        bk = Path(QStringLiteral("bk"));
        // The password is given to the backup task only. SeparateCopies() sets none, so the
        // verification has to ask for it.
        BackupInto(bk, {src}, [](TTaskSettings& t) {
            t.Encrypt = 2;
            t.FixPassword = true;
            t.Password = QStringLiteral("correct horse");
        });
    }

    // Verifies with the answers given in turn (nullopt: the prompt is
    // cancelled); the prompts shown are kept.
    TBuResult Run(std::vector<std::optional<QString>> answers) { return Run(SeparateCopies(), std::move(answers)); }

    TVerifyTask SeparateCopies() const
    {
        // The copies lie below the full source path inside the backup folder, hence bk + src. With
        // Origin off, Dest names the reference tree directly.
        TVerifyTask task = NewVerifyTask();
        task.Source = bk + src;
        task.Dest = src;
        task.Origin = false;
        return task;
    }

    TBuResult Run(const TVerifyTask& task, std::vector<std::optional<QString>> answers)
    {
        // Prompts and ExitStatus outlive a call, and a test may call Run several times, so both
        // are reset before each verification.
        prompts.clear();
        TLogService log(TLogEnvironment::FromProgramSettings());
        OpenToolLog(log, 2, Path(QStringLiteral("verify.log")), false, QStringLiteral("Verify"));
        TVerifyServices services;
        // The services hold plain pointers to log, control and ask, so these locals must stay
        // alive until RunVerifyTask has returned.
        services.Log = &log;
        TRunControl control;
        services.Control = &control;
        services.RunEnd = [this](const QString& line) { endLine = line; };
        ScriptedAnswers ask;
        ask.answers = std::move(answers);
        services.Interaction = &ask;
        ExitStatus = 0;
        QString msg;
        const TBuResult result = RunVerifyTask(task, QString(), iaPrompt, services, msg);
        // The log is closed before returning because a test reads verify.log straight afterwards.
        // The prompts are copied out since ask dies with this call.
        log.CloseLogFile(false);
        prompts = ask.prompts;
        return result;
    }

    QString src, bk, endLine;
    QStringList prompts;
};

TEST_F(VerifyPasswordLoop, AskedOnceReusedAndAskedAgainAfterAWrongOne)
{
    // Three copies but only two prompts: "wrong" is refused, "correct horse" opens the first copy,
    // and the other two are opened without another question.
    EXPECT_EQ(Run({QStringLiteral("wrong"), QStringLiteral("correct horse")}), brOK) << endLine.toStdString();
    EXPECT_EQ(ExitStatus, 0) << endLine.toStdString();
    // This has to be an ASSERT, since prompts[0] and prompts[1] are indexed below.
    ASSERT_EQ(prompts.size(), 2) << prompts.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(prompts[0].contains(QStringLiteral("requires a password"))) << prompts[0].toStdString();
    EXPECT_TRUE(prompts[1].contains(QStringLiteral("is invalid! Please try again!"))) << prompts[1].toStdString();
    EXPECT_TRUE(endLine.contains(QStringLiteral("3 files"))) << endLine.toStdString();
}

TEST_F(VerifyPasswordLoop, AnEmptyAnswerSkipsTheFileAndCancelEndsTheRun)
{
    // Each skipped copy is asked for again and counted as not verified.
    EXPECT_EQ(Run({QString(), QString(), QString()}), brError);
    // QString() is an answer that happens to be empty, unlike nullopt. It is not kept for the next
    // copy, so three copies give three prompts.
    EXPECT_EQ(prompts.size(), 3);
    EXPECT_EQ(ExitStatus, 4) << endLine.toStdString();
    // Read before the next Run, which opens the same verify.log.
    const QString log = QString::fromUtf8(ReadFile(Path(QStringLiteral("verify.log"))));
    EXPECT_TRUE(log.contains(QStringLiteral("3 files not found"))) << log.toStdString();

    // One prompt for three copies shows that the cancel stops the whole run. Exit status 5 keeps
    // it apart from the 4 of copies that failed.
    EXPECT_EQ(Run({std::nullopt}), brError);
    EXPECT_EQ(prompts.size(), 1);
    EXPECT_EQ(ExitStatus, 5) << endLine.toStdString();
}

TEST_F(VerifyPasswordLoop, AnArchiveWithEncryptedNamesAsksBeforeItsDirectoryIsRead)
{
    const QString zipped = Path(QStringLiteral("zipped"));
    BackupInto(zipped, {src}, [](TTaskSettings& t) {
        t.DestMode = dmOneZip;
        t.ZipName = QStringLiteral("all.zip");
        t.Encrypt = 3;
        t.EncryptFilenames = true;
        t.FixPassword = true;
        t.Password = QStringLiteral("correct horse");
    });
    TVerifyTask task = NewVerifyTask();
    task.VerifyMode = vmOneZip;
    // Here Source is the archive itself and Dest is the root, because the single archive holds its
    // entries below their full source paths.
    task.Source = zipped + QStringLiteral("/all.zip");
    task.Dest = QStringLiteral("/");
    task.Origin = false;

    EXPECT_EQ(Run(task, {QStringLiteral("wrong"), QStringLiteral("correct horse")}), brOK) << endLine.toStdString();
    ASSERT_EQ(prompts.size(), 2) << prompts.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(prompts[0].contains(QStringLiteral("encrypted filenames"))) << prompts[0].toStdString();
    EXPECT_TRUE(prompts[1].contains(QStringLiteral("is invalid! Please try again!"))) << prompts[1].toStdString();
    EXPECT_TRUE(endLine.contains(QStringLiteral("3 files verified"))) << endLine.toStdString();

    // No password: the archive is an error, never "OK"; a cancel ends the run.
    EXPECT_EQ(Run(task, {QString()}), brError);
    // Only a nonzero status is required here, whereas the cancel below must give exactly 5.
    EXPECT_NE(ExitStatus, 0) << endLine.toStdString();
    EXPECT_FALSE(endLine.contains(QStringLiteral("Status: OK"))) << endLine.toStdString();
    EXPECT_EQ(Run(task, {std::nullopt}), brError);
    EXPECT_EQ(ExitStatus, 5) << endLine.toStdString();
}

}  // namespace
