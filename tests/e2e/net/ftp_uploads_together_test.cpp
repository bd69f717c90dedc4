// A folder's files go up to the server several at a time: the run must
// still end as if they had gone one after the other. The log names them in
// the folder's order, a file that failed stays alone and in its place, a
// server that lets one login in gets them all over that one, and a server
// gone in the middle ends the run as lost with no copy under its name that
// is not whole.
#include "e2e/net/ftp_e2e_support.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

#include <algorithm>

using namespace corvasta;
using namespace corvasta::testing;

namespace {

class FtpUploadsTogetherE2E : public FtpE2EFixture<> {
protected:
    static constexpr int kFiles = 40;

    void SetUp() override
    {
        FtpE2EFixture::SetUp();
        if (IsSkipped()) return;
        // Sizes from a few bytes to a few hundred KiB, so that the uploads
        // end in another order than they started.
        for (int i = 0; i < kFiles; ++i) Write(Name(i), Pattern(((i * 7919) % 13) * 23000 + 5, i));
        Write("src/other/x.bin", Pattern(1000, 99));
        Write("src/other/y.bin", Pattern(2000, 98));
    }

    static QString Name(int i) { return QStringLiteral("src/many/f%1.bin").arg(i, 2, 10, QLatin1Char('0')); }

    // The files of many/ named in the run's lines that report them ("Copied: "
    // or "B: Error"), in the log's order; the error summary is left out.
    QStringList Named(const QStringList& kinds) const
    {
        QStringList names;
        static const QRegularExpression file(QStringLiteral("many/(f\\d\\d\\.bin)"));
        for (const QString& line : Log().split(QLatin1Char('\n'))) {
            if (line.contains(QStringLiteral("Summary of errors"))) break;
            const bool kind = std::any_of(kinds.begin(), kinds.end(), [&](const QString& k) { return line.contains(k); });
            const auto m = file.match(line);
            if (kind && m.hasMatch()) names << m.captured(1);
        }
        return names;
    }

    // Every copy under its name on the server is the whole source file.
    // With parts: a part file under its own name is no copy (the server
    // gone in the middle could not delete it; the next run does).
    void ExpectOnlyWholeCopies(const QString& copies, bool parts = false) const
    {
        for (const auto& [rel, data] : FilesBelow(copies).asKeyValueRange()) {
            SCOPED_TRACE(rel.toStdString());
            if (parts && rel.endsWith(QStringLiteral(".part"))) continue;
            EXPECT_EQ(data, Read(QStringLiteral("src/") + rel));
        }
    }
};

// The seventh upload the server sees is refused, whichever connection
// sends it: that file alone is missing, told in the log between its
// neighbours, and every other file arrives whole.
TEST_F(FtpUploadsTogetherE2E, ResultsInTheFoldersOrderAFailedFileStaysAlone)
{
    const struct {
        const char* what;
        QStringList server;
    } cases[] = {
        {"several logins", {"--fault", "425-stor:7"}},
        // Logins beyond the first are turned away: the main connection
        // takes all the files.
        {"one login", {"--fault", "425-stor:7", "--max-logins", "1"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(Path(QStringLiteral("task.log")));
        PyFtpServer server(c.server);
        ASSERT_GT(server.Port(), 0);
        const ProgramRun run = Force(FtpTask(server.Port()));
        EXPECT_NE(run.ExitCode, 0) << Log().toStdString();
        const QString copies = server.Root() + "/backup/src";
        ExpectOnlyWholeCopies(copies);
        const QStringList failed = Named({QStringLiteral("B: Error")});
        ASSERT_EQ(failed.size(), 1) << Log().toStdString();
        QStringList expected;
        for (int i = 0; i < kFiles; ++i) expected << Name(i).section(QLatin1Char('/'), -1);
        QStringList copied = expected;
        copied.removeAll(failed.front());
        // "Copied" lines in the folder's order, and the failure's line where
        // its file stands among them.
        EXPECT_EQ(Named({QStringLiteral("Copied: ")}), copied) << Log().toStdString();
        EXPECT_EQ(Named({QStringLiteral("Copied: "), QStringLiteral("B: Error")}), expected) << Log().toStdString();
        EXPECT_EQ(FilesIn(copies + "/many"), copied);
        EXPECT_EQ(FilesIn(copies + "/other"), (QStringList{"x.bin", "y.bin"}));
        // The run after it brings the missing file and nothing else.
        QFile::remove(Path(QStringLiteral("task.log")));
        ASSERT_EQ(Force(FtpTask(server.Port())).ExitCode, 0) << Log().toStdString();
        EXPECT_EQ(Named({QStringLiteral("Copied: ")}), failed) << Log().toStdString();
        EXPECT_EQ(FilesIn(copies + "/many"), expected);
        ExpectOnlyWholeCopies(copies);
        QDir(server.Root() + "/backup").removeRecursively();
    }
}

// The server goes away at the tenth upload while others are in flight: the
// run ends as lost, never as done, and what reached its name is whole.
TEST_F(FtpUploadsTogetherE2E, AServerGoneInTheMiddleEndsTheRunAsLost)
{
    PyFtpServer server({"--fault", "die-stor:10"});
    ASSERT_GT(server.Port(), 0);
    const ProgramRun run = Force(FtpTask(server.Port()));
    EXPECT_EQ(run.ExitCode, 5) << Log().toStdString();
    EXPECT_TRUE(Log().contains(QStringLiteral("FTP connection lost!"))) << Log().toStdString();
    EXPECT_FALSE(Log().contains(QStringLiteral("Status: OK"))) << Log().toStdString();
    const QString copies = server.Root() + "/backup/src";
    ExpectOnlyWholeCopies(copies, true);
    QStringList arrived = FilesIn(copies + "/many");
    arrived.removeIf([](const QString& name) { return name.endsWith(QStringLiteral(".part")); });
    EXPECT_LT(arrived.size(), kFiles);
}

}  // namespace
