/*
 * Runs the built program as a child process and tells from the edition text it prints which
 * language it chose: "-Bit-Edition)" is the German form, "-bit Edition)" the English one.
 * RunProgram() clears the inherited language variables and sets only those a test passes, so the
 * machine's own locale does not decide the outcome. Runs given the same temporary home also share
 * its configuration file, which the second test uses by writing that file between its runs.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include "support/build_paths.h"

namespace {

// Starts the program in a home folder of its own, with the given language
// variables and arguments, and returns what it printed.
QString RunProgram(const QTemporaryDir& home, const QStringList& arguments,
                   const std::vector<std::pair<const char*, const char*>>& variables)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Must come before the test's own variables are added: an inherited LC_ALL, for example, would
    // outrank a LANG set by a test.
    for (const char* name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"}) env.remove(QString::fromLatin1(name));
    env.insert(QStringLiteral("HOME"), home.path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
    for (const auto& [name, value] : variables) env.insert(QString::fromLatin1(name), QString::fromLatin1(value));
    QProcess program;
    program.setProcessEnvironment(env);
    program.start(corvasta::testing::ProgramFile(), arguments);
    // Also taken when the program cannot be started. The returned text holds none of the phrases
    // looked for, so the caller's expectation fails and prints it.
    if (!program.waitForFinished(30000)) return QStringLiteral("<no end>");
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0);
    return QString::fromUtf8(program.readAllStandardOutput());
}

}  // namespace

TEST(ProgramLanguage, TheEnvironmentsLanguageIsSpoken)
{
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const QString german = RunProgram(home, {}, {{"LANGUAGE", "de"}});
    EXPECT_TRUE(german.startsWith(QStringLiteral("Corvasta (Version "))) << german.toStdString();
    EXPECT_TRUE(german.contains(QStringLiteral("-Bit-Edition)\n"))) << german.toStdString();

    // The C locale means English, even in a German shell's LANG.
    const QString english = RunProgram(home, {}, {{"LC_ALL", "C"}, {"LANG", "de_DE.UTF-8"}});
    EXPECT_TRUE(english.contains(QStringLiteral("-bit Edition)\n"))) << english.toStdString();
}

TEST(ProgramLanguage, CommandLineAndConfigurationFileChooseIt)
{
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    // /lang: wins over the environment.
    const QString fromOption = RunProgram(home, {QStringLiteral("/lang:de")}, {{"LANGUAGE", "en"}});
    EXPECT_TRUE(fromOption.contains(QStringLiteral("-Bit-Edition)\n"))) << fromOption.toStdString();

    // [Language] LangID of the configuration file wins over the environment.
    ASSERT_TRUE(QDir().mkpath(home.filePath(QStringLiteral("config/corvasta"))));
    // Written only after the first run, so that run's German can come from the option alone.
    QFile config(home.filePath(QStringLiteral("config/corvasta/corvasta.cfg")));
    ASSERT_TRUE(config.open(QIODevice::WriteOnly));
    config.write("[Language]\nLangID=de\n");
    config.close();
    const QString fromConfig = RunProgram(home, {}, {{"LANG", "en_US.UTF-8"}});
    EXPECT_TRUE(fromConfig.contains(QStringLiteral("-Bit-Edition)\n"))) << fromConfig.toStdString();

    // ... and /lang: over the configuration file.
    const QString english = RunProgram(home, {QStringLiteral("-l:en")}, {});
    // The file still says de and no language variable is set, so English can only come from the
    // option, here in its short form.
    EXPECT_TRUE(english.contains(QStringLiteral("-bit Edition)\n"))) << english.toStdString();
}
