// A server that ends the control connection with "421" (an idle time-out,
// a shutdown) in the middle of a backup: the line is lost, not the command
// refused, so the run connects again, goes on where it was and ends with
// every file on the server, whole.
#include "e2e/net/ftp_e2e_support.h"

#include <gtest/gtest.h>

using namespace corvasta;
using namespace corvasta::testing;

namespace {

class FtpServerClosesE2E : public FtpE2EFixture<> {
protected:
    void SetUp() override
    {
        FtpE2EFixture::SetUp();
        if (IsSkipped()) return;
        for (int i = 0; i < 6; ++i) Write(QStringLiteral("src/a/f%1.bin").arg(i), Pattern(30000 + i * 1000, i));
        Write("src/b/c/deep.txt", "deep\n");
        Write("src/top.txt", "top\n");
    }
};

TEST_F(FtpServerClosesE2E, A421MidRunIsALostLineTheRunReconnectsAndCompletes)
{
    // The command the server answers with 421 and which of them.
    for (const char* fault : {"421:STOR:3", "421:CWD:4", "421:MLSD:2"}) {
        SCOPED_TRACE(fault);
        QFile::remove(Path(QStringLiteral("task.log")));
        PyFtpServer server({"--fault", fault});
        ASSERT_GT(server.Port(), 0);
        const ProgramRun run = Force(FtpTask(server.Port()));
        EXPECT_EQ(run.ExitCode, 0) << Log().toStdString();
        const QMap<QString, QByteArray> copies = FilesBelow(server.Root() + "/backup/src");
        const QMap<QString, QByteArray> sources = FilesBelow(Path(QStringLiteral("src")));
        EXPECT_EQ(copies.keys(), sources.keys());
        for (const auto& [rel, data] : sources.asKeyValueRange()) EXPECT_EQ(copies.value(rel), data) << rel.toStdString();
    }
}

}  // namespace
