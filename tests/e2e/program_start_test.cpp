#include <gtest/gtest.h>

#include <QProcess>

TEST(ProgramStart, PrintsItsTitleLineAndExitsCleanly)
{
    QProcess program;
    program.start(QStringLiteral(CORVASTA_BINARY), {});
    ASSERT_TRUE(program.waitForFinished(30000));
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0);
    const QString out = QString::fromUtf8(program.readAllStandardOutput());
    EXPECT_TRUE(out.startsWith(QStringLiteral("Corvasta (Version "))) << out.toStdString();
}
