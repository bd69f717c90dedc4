// The elevate option through the built program, started as an ordinary
// user: the program starts its elevated copy through pkexec (here a stand-in
// on PATH that writes down what it was given) and ends.
#include "e2e_support.h"

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QThread>

#include <unistd.h>
#include "support/build_paths.h"

using namespace corvasta;
using namespace corvasta::testing;

namespace {

constexpr QFileDevice::Permissions Open = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                                          QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                          QFileDevice::ExeOther;
constexpr QFileDevice::Permissions Everyone = Open | QFileDevice::WriteGroup | QFileDevice::WriteOther;

class ElevateStartE2E : public ::testing::Test, public ProgramFixture {};

// The parameters reach the elevated copy as they were, each whole (a task
// file with a blank stays one), the option file's entries among them, and
// without the elevate option.
TEST_F(ElevateStartE2E, TheElevatedCopyGetsEveryOtherParameterWhole)
{
    if (getuid() != 0) GTEST_SKIP() << "needs root to start the program as another user";
    QFile::setPermissions(Path(QString()), Open);
    QDir().mkpath(Path(QStringLiteral("out")));
    QFile::setPermissions(Path(QStringLiteral("out")), Everyone);
    QFile::setPermissions(Path(QStringLiteral("home")), Everyone);
    Write(QStringLiteral("bin/pkexec"), "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$ARGS_FILE.part\" && "
                "mv \"$ARGS_FILE.part\" \"$ARGS_FILE\"\n");
    QFile::setPermissions(Path(QStringLiteral("bin/pkexec")), Open);
    QFile::setPermissions(Path(QStringLiteral("bin")), Open);
    Write(QStringLiteral("options.txt"), "/elevate\n/prompt:quiet\n");
    const QString task = Path(QStringLiteral("two words.buj"));

    QProcessEnvironment env = Environment();
    env.insert(QStringLiteral("PATH"), Path(QStringLiteral("bin")) + QLatin1Char(':') + env.value(QStringLiteral("PATH")));
    const QString argsFile = Path(QStringLiteral("out/args"));
    env.insert(QStringLiteral("ARGS_FILE"), argsFile);
    const ProgramRun run = RunProgramAs(QStringLiteral("/usr/bin/setpriv"), env,
                                        {QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
                                         QStringLiteral("--clear-groups"), ProgramFile(),
                                         QStringLiteral("@") + Path(QStringLiteral("options.txt")), task});
    EXPECT_EQ(run.ExitCode, 0) << run.Output.toStdString();
    EXPECT_FALSE(run.Output.contains(QStringLiteral("Corvasta (Version"))) << "the start went on by itself";

    // The stand-in runs detached from the program.
    const QDeadlineTimer deadline(10000);
    // The stand-in renames its record into place: once there, it is whole.
    while (!QFileInfo::exists(argsFile) && !deadline.hasExpired()) QThread::msleep(50);
    EXPECT_EQ(QString::fromUtf8(ReadFile(argsFile)),
              QStringLiteral("--keep-cwd\n") + ProgramFile() + QStringLiteral("\n/prompt:quiet\n") +
                  task + QLatin1Char('\n'));
}

}  // namespace
