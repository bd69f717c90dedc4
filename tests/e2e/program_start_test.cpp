/*
 * Starts the program once without arguments and checks its exit, the title line on standard output
 * and the settings file it leaves.
 */
#include "e2e_support.h"

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QProcess>
#include "support/build_paths.h"

using namespace corvasta::testing;

TEST(ProgramStart, PrintsItsTitleLineAndExitsCleanly)
{
    // A home of its own: a first start writes its settings file.
    const ProgramFixture fixture;
    QProcess program;
    program.setProcessEnvironment(fixture.Environment());
    program.start(ProgramFile(), {});
    // Also false when the program could not start; the checks below need a finished process.
    ASSERT_TRUE(program.waitForFinished(30000));
    // After a crash exitCode() means nothing, so the exit status is checked too.
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0);
    const QString out = QString::fromUtf8(program.readAllStandardOutput());
    EXPECT_TRUE(out.startsWith(QStringLiteral("Corvasta (Version "))) << out.toStdString();
    EXPECT_TRUE(QFileInfo::exists(fixture.Path(QStringLiteral("home/.config/corvasta/corvasta.ini"))));
}
