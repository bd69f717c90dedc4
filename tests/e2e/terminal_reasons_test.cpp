// What a person at a terminal learns of the settings file and of the
// reasons a restore, verify or clean-up failed: keys of the settings file
// the program does not read are named, a server login the task cannot make
// is refused before any connection and names its key, and every reason of
// a failed run stands once on standard error, not once from the run and
// again from its log.
#include "terminal_support.h"

#include <gtest/gtest.h>

using namespace corvasta;
using namespace corvasta::testing;

namespace {

class TerminalReasonsE2E : public TerminalFixture {
protected:
    // A run of the program on a task file written as text.
    struct FailedRun {
        const char* what;
        QString option, file;
        QByteArray text;
        int exitCode;
        QStringList reasons;  // each stands on standard error exactly once
    };
    std::vector<SplitRun> RunEach(const std::vector<FailedRun>& cases)
    {
        std::vector<SplitRun> runs;
        for (const FailedRun& c : cases) {
            SCOPED_TRACE(c.what);
            Write(c.file, c.text);
            runs.push_back(RunSplit({c.option, c.file}));
            const SplitRun& run = runs.back();
            EXPECT_EQ(run.ExitCode, c.exitCode) << Show(run);
            for (const QString& why : c.reasons) EXPECT_EQ(run.Err.count(why), 1) << why.toStdString() << Show(run);
        }
        return runs;
    }
};

// The port where nothing listens, as a task file writes it.
QByteArray ClosedPortText()
{
    return QByteArray::number(ClosedPort());
}

// The settings file the program wrote itself gives no note, also when the
// command line gives the folders it keeps there; keys added by hand and
// values that cannot be read are named with file, section and key, on
// standard error and in the default log. A slot's value is told once, with
// its slot; sections of other windows are theirs.
TEST_F(TerminalReasonsE2E, KeysOfTheSettingsFileTheProgramDoesNotReadAreNamed)
{
    const QString task = HandTask(QStringLiteral("daily.buj"), Minimal());
    ASSERT_EQ(RunSplit({QStringLiteral("/force"), task}).ExitCode, 0);
    ASSERT_TRUE(QFileInfo::exists(SettingsFile()));
    for (const QStringList& args :
         {QStringList{QStringLiteral("/force"), task},
          QStringList{QStringLiteral("/taskdir:") + Path(QStringLiteral("tasks")),
                      QStringLiteral("/tempdir:") + Path(QStringLiteral("tmp")), QStringLiteral("/force"), task}}) {
        const SplitRun run = RunSplit(args);
        EXPECT_EQ(run.ExitCode, 0) << Show(run);
        EXPECT_TRUE(run.Err.isEmpty()) << Show(run);
    }

    {
        TUnicodeIniFile ini = TUnicodeIniFile::CreateForWrite(SettingsFile(), false);
        ini.WriteString(QStringLiteral("Config"), QStringLiteral("Stratup"), QStringLiteral("5"));
        ini.WriteString(QStringLiteral("Config"), QStringLiteral("Width"), QStringLiteral("wide"));
        ini.WriteString(QStringLiteral("MyRestore"), QStringLiteral("LastFiles"), QStringLiteral("r.rsj"));
        ini.WriteString(QStringLiteral("AutoTask0"), QStringLiteral("Mode"), QStringLiteral("often"));
        ini.WriteString(QStringLiteral("SomeWindow"), QStringLiteral("Anything"), QStringLiteral("1"));
        ini.UpdateFile();
    }
    const SplitRun run = RunSplit({QStringLiteral("/force"), task});
    EXPECT_EQ(run.ExitCode, 0) << Show(run);
    for (const QString& note : {QStringLiteral("Unknown key \"Stratup\" in section [Config]: it is ignored"),
                                QStringLiteral("Invalid value \"wide\" of \"Width\" in section [Config]: the default is used"),
                                QStringLiteral("Unknown key \"LastFiles\" in section [MyRestore]")}) {
        EXPECT_EQ(run.Err.count(SettingsFile() + QStringLiteral(": ") + note), 1) << note.toStdString() << Show(run);
        EXPECT_TRUE(DefaultLog().contains(note)) << note.toStdString() << DefaultLog().toStdString();
    }
    EXPECT_EQ(run.Err.count(QStringLiteral("often")), 1) << Show(run);
    EXPECT_TRUE(run.Err.contains(QStringLiteral("Automatic backup 1:"))) << Show(run);
    EXPECT_FALSE(run.Err.contains(QStringLiteral("SomeWindow"))) << Show(run);
    EXPECT_EQ(Read(QStringLiteral("dst") + src + QStringLiteral("/a.txt")), "alpha");
}

// A task on a server whose login needs a password that is not stored, or
// stored in a form the program cannot read (written by hand), is refused
// before any connection, naming the key and who can set it; a backup run
// without a window names the key too.
TEST_F(TerminalReasonsE2E, AServerLoginWithoutItsPasswordIsRefusedNamingTheKey)
{
    const QByteArray ftp = "[Ftp]\nHost=127.0.0.1\nPort=" + ClosedPortText() + "\nUsername=me\n";
    const QByteArray plain = "Password=secret\n";
    const QString unreadable =
        QStringLiteral("The password stored under \"Password\" in section [Ftp] cannot be read: set it in the task "
                       "editor or a window");
    const QString missing =
        QStringLiteral("No password is stored under \"Password\" in section [Ftp]: set it in the task editor or a window");
    const QByteArray restore = "[Restore]\nFtpBackup=1\nDestDir=" + Path(QStringLiteral("back")).toUtf8() + "\n";
    const QByteArray verify = "[Verify]\nFtpBackup=1\nOrigin=0\nDestDir=" + src.toUtf8() + "\n";
    const QByteArray clean = "[Cleanup]\nFtpBackup=1\nMode=1\nTimeCount=30\n";
    const QByteArray backup = "[Global]\nFtpBackup=1\nDestMode=1\nCompress=0\nDirCount=1\n[Dir000]\nSource=" +
                              src.toUtf8() + "\nSelected=1\n";
    const std::vector<FailedRun> cases = {
        {"restore, plain text", QStringLiteral("/restore"), QStringLiteral("r.rsj"), restore + ftp + plain, 6, {unreadable}},
        {"restore, none stored", QStringLiteral("/restore"), QStringLiteral("r.rsj"), restore + ftp, 6, {missing}},
        {"verify, plain text", QStringLiteral("/verify"), QStringLiteral("v.vfj"), verify + ftp + plain, 6, {unreadable}},
        {"verify, none stored", QStringLiteral("/verify"), QStringLiteral("v.vfj"), verify + ftp, 6, {missing}},
        {"clean-up, plain text", QStringLiteral("/clean"), QStringLiteral("c.cuj"), clean + ftp + plain, 6, {unreadable}},
        {"clean-up, none stored", QStringLiteral("/clean"), QStringLiteral("c.cuj"), clean + ftp, 6, {missing}},
        // Unattended, nobody is asked: the destination is not available.
        {"backup, none stored", QStringLiteral("/force"), QStringLiteral("b.buj"), backup + ftp, 2, {missing}},
    };
    const std::vector<SplitRun> runs = RunEach(cases);
    for (size_t i = 0; i < runs.size(); ++i) {
        SCOPED_TRACE(cases[i].what);
        // The end line's status names it; no connection was tried.
        if (cases[i].exitCode == 6) {
            EXPECT_TRUE(runs[i].Out.contains(cases[i].reasons.front())) << Show(runs[i]);
        }
        EXPECT_FALSE(runs[i].Err.contains(QStringLiteral("refused"), Qt::CaseInsensitive)) << Show(runs[i]);
    }
}

// Each reason of a failed restore, verify or clean-up stands on standard
// error exactly once, whether the run said it or its log did.
TEST_F(TerminalReasonsE2E, EveryReasonOfAFailedToolRunIsToldOnce)
{
    ASSERT_EQ(RunSplit({QStringLiteral("/force"), HandTask(QStringLiteral("daily.buj"), Minimal())}).ExitCode, 0);
    const QString copy = dst + src;
    const QString gone = Path(QStringLiteral("gone"));
    QDir().mkpath(Path(QStringLiteral("back")));
    // The reference differs from the copy: one file fails the comparison.
    Write(QStringLiteral("changed/a.txt"), "ALPHA");
    Write(QStringLiteral("changed/sub/b.txt"), "beta");
    RunEach({
        {"restore, backup missing", QStringLiteral("/restore"), QStringLiteral("r.rsj"),
         "[Restore]\nSource=" + gone.toUtf8() + "\nDestDir=" + Path(QStringLiteral("back")).toUtf8() + "\n", 3, {gone}},
        {"restore, task unreadable", QStringLiteral("/restore"), QStringLiteral("r.rsj"), QByteArray("\0\0\0x", 4), 6,
         {QStringLiteral("not a text file")}},
        {"verify, backup missing", QStringLiteral("/verify"), QStringLiteral("v.vfj"),
         "[Verify]\nSource=" + gone.toUtf8() + "\nOrigin=0\nDestDir=" + src.toUtf8() + "\n", 3, {gone}},
        {"verify, a file differs", QStringLiteral("/verify"), QStringLiteral("v.vfj"),
         "[Verify]\nSource=" + copy.toUtf8() + "\nOrigin=0\nDestDir=" + Path(QStringLiteral("changed")).toUtf8() + "\n",
         4, {QStringLiteral("Verification failed: a.txt")}},
        {"clean-up, folder missing", QStringLiteral("/clean"), QStringLiteral("c.cuj"),
         "[Cleanup]\nDirectory=" + gone.toUtf8() + "\n", 3, {gone}},
        {"clean-up, refused on a server", QStringLiteral("/clean"), QStringLiteral("c.cuj"),
         "[Cleanup]\nFtpBackup=1\nUseRecycler=1\n[Ftp]\nHost=127.0.0.1\nPort=" + ClosedPortText() + "\n", 6,
         {QStringLiteral("nothing goes to a trash")}},
    });
}

}  // namespace
