// What a person or script at a terminal learns from the built program
// without a display: every kind of run prints its end line on standard
// output, a run that fails says why on standard error, what a task file
// holds that the program does not read is named, and a task file kept by
// hand keeps its form when a run writes its counters back.
#include "terminal_support.h"

#include "tools/cleanup_task.h"
#include "tools/restore_task.h"
#include "tools/verify_task.h"

#include <gtest/gtest.h>

using namespace corvasta;
using namespace corvasta::testing;

namespace {

using TerminalE2E = TerminalFixture;

// Restore, verify and clean-up print their end line and the log as a backup
// does; the clean-up says how many files and folders went, and where.
TEST_F(TerminalE2E, EveryKindOfRunPrintsItsEndLine)
{
    const SplitRun backup = RunSplit({QStringLiteral("/force"), HandTask(QStringLiteral("daily.buj"), Minimal())});
    ASSERT_EQ(backup.ExitCode, 0) << Show(backup);
    EXPECT_TRUE(backup.Out.contains(QStringLiteral("Status: OK - 2 of 2 files copied"))) << Show(backup);
    const QString copy = dst + src;

    Write(QStringLiteral("r.rsj"), "[Restore]\nSource=" + copy.toUtf8() + "\nDestDir=" +
                                       Path(QStringLiteral("back")).toUtf8() + "\n");
    QDir().mkpath(Path(QStringLiteral("back")));
    Write(QStringLiteral("v.vfj"), "[Verify]\nSource=" + copy.toUtf8() + "\nOrigin=0\nDestDir=" + src.toUtf8() + "\n");
    Write(QStringLiteral("c.cuj"), "[Cleanup]\nDirectory=" + copy.toUtf8() + "\nMode=0\n");
    struct Case {
        QString option, file, endLine;
    } cases[] = {
        {QStringLiteral("/restore"), QStringLiteral("r.rsj"), QStringLiteral("Restore task: r.rsj - Status: OK (2 files restored)")},
        {QStringLiteral("/verify"), QStringLiteral("v.vfj"), QStringLiteral("Verify task: v.vfj - Status: OK (2 files verified)")},
        {QStringLiteral("/clean"), QStringLiteral("c.cuj"),
         QStringLiteral("Cleanup task: c.cuj - Status: OK - files deleted: 2, directories deleted: 1 - deleted for good")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.option.toStdString());
        const SplitRun run = RunSplit({c.option, c.file});
        EXPECT_EQ(run.ExitCode, 0) << Show(run);
        EXPECT_TRUE(run.Out.contains(c.endLine)) << Show(run);
        EXPECT_TRUE(run.Out.contains(QStringLiteral("Log file: "))) << Show(run);
        EXPECT_TRUE(run.Err.isEmpty()) << Show(run);
    }
    EXPECT_EQ(Read(QStringLiteral("back/sub/b.txt")), "beta");
    EXPECT_FALSE(QFileInfo::exists(copy + QStringLiteral("/a.txt")));

    // To the trash: said so, and the file is there, not gone.
    ASSERT_EQ(RunSplit({QStringLiteral("/force"), Path(QStringLiteral("daily.buj"))}).ExitCode, 0);
    Write(QStringLiteral("t.cuj"), "[Cleanup]\nDirectory=" + copy.toUtf8() + "\nMode=0\nUseRecycler=1\nEmptyDirs=0\n");
    const SplitRun trash = RunSplit({QStringLiteral("/clean"), QStringLiteral("t.cuj")});
    EXPECT_EQ(trash.ExitCode, 0) << Show(trash);
    EXPECT_TRUE(trash.Out.contains(QStringLiteral("files deleted: 2, directories deleted: 0 - files moved to the trash")))
        << Show(trash);
    EXPECT_TRUE(QFileInfo::exists(Path(QStringLiteral("home/.local/share/Trash/files/a.txt"))));
}

// A run that is refused or fails names the reason on standard error, and
// its end line a status; the exit code is the one the README gives.
TEST_F(TerminalE2E, AFailedRunSaysWhyOnStandardError)
{
    const QByteArray overlap = "[Global]\nDestination=" + src.toUtf8() + "/inside\nDirCount=1\n[Dir000]\nSource=" +
                               src.toUtf8() + "\nSelected=1\n";
    const QByteArray missing = "[Global]\nDestination=" + dst.toUtf8() + "\nDirCount=1\n[Dir000]\nSource=" +
                               Path(QStringLiteral("gone")).toUtf8() + "\nSelected=1\n";
    const QByteArray noCount = "[Global]\nDestination=" + dst.toUtf8() + "\n[Dir000]\nSource=" + src.toUtf8() +
                               "\nSelected=1\n";
    struct Case {
        const char* what;
        QString option;
        QString file;
        QByteArray text;
        int exitCode;
        QString status;
        QStringList why;
    } cases[] = {
        {"overlapping folders", QStringLiteral("/force"), QStringLiteral("o.buj"), overlap, 6,
         QStringLiteral("Status: Invalid task configuration - 0 of 0 files copied"),
         {QStringLiteral("Overlapping of source and destination directories is not allowed!")}},
        {"missing source", QStringLiteral("/force"), QStringLiteral("m.buj"), missing, 3, QStringLiteral("Status: 1 error"),
         {Path(QStringLiteral("gone"))}},
        {"no DirCount", QStringLiteral("/force"), QStringLiteral("n.buj"), noCount, 6,
         QStringLiteral("Status: Invalid task configuration"),
         {QStringLiteral("\"DirCount\" in section [Global] is missing"), QStringLiteral("No source directory specified")}},
        {"clean-up folder missing", QStringLiteral("/clean"), QStringLiteral("c.cuj"),
         "[Cleanup]\nDirectory=" + Path(QStringLiteral("gone")).toUtf8() + "\n", 3,
         QStringLiteral("Cleanup task: c.cuj - Status: Could not find directory"), {Path(QStringLiteral("gone"))}},
        {"restore task unreadable", QStringLiteral("/restore"), QStringLiteral("r.rsj"), QByteArray("\0\0\0x", 4), 6,
         QStringLiteral("Restore task: r.rsj - Status: "), {QStringLiteral("not a text file")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Write(c.file, c.text);
        const SplitRun run = RunSplit({c.option, c.file});
        EXPECT_EQ(run.ExitCode, c.exitCode) << Show(run);
        EXPECT_TRUE(run.Out.contains(c.status)) << Show(run);
        for (const QString& why : c.why) EXPECT_TRUE(run.Err.contains(why)) << Show(run);
    }
}

// A destination that is a file, or lies below one, cannot be written to:
// the terminal and the log name the path and the system's reason, the exit
// code is the destination's, and nothing is written there or beside it.
TEST_F(TerminalE2E, ADestinationThatIsAFileIsNamedWithItsReason)
{
    Write(QStringLiteral("out/dest"), "not a folder");
    const QString file = Path(QStringLiteral("out/dest"));
    for (const QString& dest : {file, file + QStringLiteral("/sub")}) {
        SCOPED_TRACE(dest.toStdString());
        const QByteArray text = "[Global]\nDestination=" + dest.toUtf8() + "\nDestMode=1\nCompress=0\nLogName=" +
                                Path(QStringLiteral("task.log")).toUtf8() + "\nDirCount=1\n\n[Dir000]\nSource=" +
                                src.toUtf8() + "\nSelected=1\n";
        QFile::remove(Path(QStringLiteral("task.log")));
        const SplitRun run = RunSplit({QStringLiteral("/force"), HandTask(QStringLiteral("f.buj"), text)});
        EXPECT_EQ(run.ExitCode, 2) << Show(run);
        const QString why = QStringLiteral("Could not write to path \"") + dest + QStringLiteral("\"! - Not a directory.");
        EXPECT_TRUE(run.Err.contains(why)) << Show(run);
        EXPECT_TRUE(Log().contains(QStringLiteral("*** ") + why)) << Log().toStdString();
        EXPECT_EQ(Read(QStringLiteral("out/dest")), "not a folder");
        EXPECT_EQ(QDir(Path(QStringLiteral("out"))).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                  QStringList{QStringLiteral("dest")});
    }
}

// A start that runs nothing says so: no automatic backups to run.
TEST_F(TerminalE2E, AStartThatRunsNothingSaysWhy)
{
    const SplitRun run = RunSplit({QStringLiteral("/force")});
    EXPECT_EQ(run.ExitCode, 1) << Show(run);
    EXPECT_TRUE(run.Err.contains(QStringLiteral("No automatic backups configured"))) << Show(run);
}

// Keys the program does not read and values it cannot read are named with
// file and section, on standard error and in the log; the run goes on with
// the defaults as before.
TEST_F(TerminalE2E, UnknownKeysAndUnreadableValuesAreNamed)
{
    QByteArray text = Minimal();
    text.replace("DestMode=1", "DestMode=1\nDestMod=4\nCompress=yes");
    text += "\n[Mail]\nRecipient=me@example.org\nSMTP=127.0.0.1\nPort=twenty-five\n";
    const QString task = HandTask(QStringLiteral("daily.buj"), text);
    const SplitRun run = RunSplit({QStringLiteral("/force"), task});
    EXPECT_EQ(run.ExitCode, 0) << Show(run);
    const QString log = DefaultLog();
    for (const QString& note : {QStringLiteral("Unknown key \"DestMod\" in section [Global]"),
                                QStringLiteral("Invalid value \"yes\" of \"Compress\" in section [Global]"),
                                QStringLiteral("Unknown key \"Recipient\" in section [Mail]"),
                                QStringLiteral("Invalid value \"twenty-five\" of \"Port\" in section [Mail]")}) {
        EXPECT_TRUE(run.Err.contains(task + QStringLiteral(": ") + note)) << note.toStdString() << Show(run);
        EXPECT_TRUE(log.contains(note)) << note.toStdString() << log.toStdString();
    }

    const QString copy = dst + src;
    Write(QStringLiteral("c.cuj"), "[Cleanup]\nDirectory=" + copy.toUtf8() + "\nMode=0\nEmptyDir=0\n");
    const SplitRun clean = RunSplit({QStringLiteral("/clean"), QStringLiteral("c.cuj")});
    EXPECT_TRUE(clean.Err.contains(QStringLiteral("c.cuj: Unknown key \"EmptyDir\" in section [Cleanup]"))) << Show(clean);
}

// Files the program writes itself - a task saved, the same task after a run
// wrote its counters back, the tool task files - give no warning.
TEST_F(TerminalE2E, FilesTheProgramWroteGiveNoWarning)
{
    TTaskSettings t = Task(dst, {src});
    t.SendMail = mmError;
    t.MailData.SMTP = QStringLiteral("127.0.0.1");
    t.MailData.Recipients = QStringLiteral("me@example.org");
    t.Encrypt = 0;
    const QString task = Save(t);
    for (int i = 0; i < 2; ++i) {
        const SplitRun run = RunSplit({QStringLiteral("/force"), task});
        EXPECT_EQ(run.ExitCode, 0) << Show(run);
        EXPECT_TRUE(run.Err.isEmpty()) << Show(run);
    }

    const QString copy = dst + src;
    TRestoreTask restore = NewRestoreTask();
    restore.Source = copy;
    restore.Dest = Path(QStringLiteral("back"));
    QDir().mkpath(restore.Dest);
    ASSERT_TRUE(WriteRestoreTaskFile(Path(QStringLiteral("r.rsj")), restore).Ok);
    TVerifyTask verify = NewVerifyTask();
    verify.Source = copy;
    verify.Origin = false;
    verify.Dest = src;
    ASSERT_TRUE(WriteVerifyTaskFile(Path(QStringLiteral("v.vfj")), verify).Ok);
    TCleanupTask clean = NewCleanupTask();
    clean.Directory = Path(QStringLiteral("empty"));
    QDir().mkpath(clean.Directory);
    ASSERT_TRUE(WriteCleanupTaskFile(Path(QStringLiteral("c.cuj")), clean).Ok);
    for (const auto& [option, file] : {std::pair{QStringLiteral("/restore"), QStringLiteral("r.rsj")},
                                       std::pair{QStringLiteral("/verify"), QStringLiteral("v.vfj")},
                                       std::pair{QStringLiteral("/clean"), QStringLiteral("c.cuj")}}) {
        const SplitRun run = RunSplit({option, file});
        EXPECT_EQ(run.ExitCode, 0) << Show(run);
        EXPECT_TRUE(run.Err.isEmpty()) << Show(run);
    }
}

// A run writes its counters into a hand-written file as it stands: UTF-8
// stays UTF-8, "\n" stays "\n", comments and the order of the keys stay, a
// second run changes the values in place, and the user's sed still works.
TEST_F(TerminalE2E, AHandWrittenTaskFileKeepsItsForm)
{
    const QByteArray text = "; daily backup of the documents\n" + Minimal().replace("[Dir000]", "; the one source\n[Dir000]");
    const QString task = HandTask(QStringLiteral("daily.buj"), text);
    for (int i = 0; i < 2; ++i) ASSERT_EQ(RunSplit({QStringLiteral("/force"), task}).ExitCode, 0);
    const QByteArray after = Read(QStringLiteral("daily.buj"));
    EXPECT_FALSE(after.contains('\0')) << "written as UTF-16";
    EXPECT_FALSE(after.contains('\r'));
    EXPECT_TRUE(after.startsWith("; daily backup of the documents\n[Global]\nDestination=")) << after.toStdString();
    EXPECT_TRUE(after.contains("DirCount=1\nChangedEnc=0\nBackupCount=3\nLastBackup=")) << after.toStdString();
    EXPECT_TRUE(after.contains("\n\n; the one source\n[Dir000]\nSource=")) << after.toStdString();
    EXPECT_EQ(after.count("BackupCount="), 1) << after.toStdString();
    EXPECT_TRUE(after.contains("Selected=1\nFileCount=2\n")) << after.toStdString();
}

// A stored password that cannot be read (written by hand in plain text) or
// that an unattended run needs but is not there is named with its key, and
// not passed off as a cancel (5) or as the server's refusal.
TEST_F(TerminalE2E, AnUnreadableOrMissingPasswordIsNamed)
{
    const QByteArray global = "[Global]\nDestination=" + dst.toUtf8() + "\nDestMode=1\nCompress=0\nDirCount=1\n";
    const QByteArray source = "[Dir000]\nSource=" + src.toUtf8() + "\nSelected=1\n";
    struct Case {
        const char* what;
        QByteArray text;
        int exitCode;
        QString err;
    } cases[] = {
        {"encryption, plain text", global + "Encrypt=1\nFixPassword=1\nPassword=secret\n" + source, 6,
         QStringLiteral("The password stored under \"Password\" in section [Global] cannot be read: set it in the task "
                        "editor or a window")},
        {"encryption, none stored", global + "Encrypt=1\n" + source, 6,
         QStringLiteral("No password is stored under \"Password\" in section [Global]")},
        {"FTP, plain text",
         "[Global]\nFtpBackup=1\nDestMode=1\nCompress=0\nDirCount=1\n[Ftp]\nHost=127.0.0.1\nPort=" +
             QByteArray::number(ClosedPort()) + "\nUsername=me\nPassword=secret\n" + source,
         6, QStringLiteral("\"Password\" in section [Ftp] cannot be read")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const SplitRun run = RunSplit({QStringLiteral("/force"), HandTask(QStringLiteral("p.buj"), c.text)});
        EXPECT_EQ(run.ExitCode, c.exitCode) << Show(run);
        EXPECT_TRUE(run.Err.contains(c.err)) << Show(run);
        EXPECT_FALSE(QFileInfo::exists(dst + src + QStringLiteral("/a.txt"))) << "ran without what it needs";
    }

    // The mail's password: the backup is made, its report is not sent.
    const QByteArray mail = global + "SendMail=1\n" + source + "[Mail]\nSMTP=127.0.0.1\nPort=" +
                            QByteArray::number(ClosedPort()) + "\nUsername=me\nPassword=secret\nRecipients=a@example.org\n";
    const SplitRun run = RunSplit({QStringLiteral("/force"), HandTask(QStringLiteral("m.buj"), mail)});
    EXPECT_EQ(run.ExitCode, 4) << Show(run);
    EXPECT_TRUE(run.Out.contains(QStringLiteral("Status: OK, but the report mail was not sent (The password stored under "
                                                "\"Password\" in section [Mail] cannot be read")))
        << Show(run);
    EXPECT_EQ(Read(QStringLiteral("dst") + src + QStringLiteral("/a.txt")), "alpha");
}

// A report mail that could not be sent: the end line says the backup is
// OK and the mail was not sent, and why; the exit code is 4.
TEST_F(TerminalE2E, AReportMailThatWasNotSentIsNamedInTheEndLine)
{
    const QByteArray text = Minimal().replace("DirCount=1", "DirCount=1\nSendMail=1") + "[Mail]\nSMTP=127.0.0.1\nPort=" +
                            QByteArray::number(ClosedPort()) + "\nRecipients=a@example.org\n";
    const SplitRun run = RunSplit({QStringLiteral("/force"), HandTask(QStringLiteral("daily.buj"), text)});
    EXPECT_EQ(run.ExitCode, 4) << Show(run);
    EXPECT_TRUE(run.Out.contains(QStringLiteral("Status: OK, but the report mail was not sent (Error during mail delivery "
                                                "(SMTP: 127.0.0.1:")))
        << Show(run);
    EXPECT_FALSE(run.Out.contains(QStringLiteral("Status: OK -"))) << Show(run);
    EXPECT_TRUE(run.Err.contains(QStringLiteral("Error during mail delivery"))) << Show(run);
}

// /auto says that it waits its start-up delay before the first check.
TEST_F(TerminalE2E, AutoTellsItsStartUpDelay)
{
    QDir().mkpath(QFileInfo(SettingsFile()).path());
    QFile settings(SettingsFile());
    ASSERT_TRUE(settings.open(QIODevice::WriteOnly));
    settings.write("[Config]\nStartup=1\n");
    settings.close();
    const SplitRun run = RunSplit({QStringLiteral("/auto")});
    EXPECT_EQ(run.ExitCode, 0) << Show(run);
    EXPECT_TRUE(run.Out.contains(QStringLiteral("start-up delay of 1 seconds"))) << Show(run);
}

}  // namespace
