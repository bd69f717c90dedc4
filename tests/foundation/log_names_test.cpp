/*
 * Checks how log file paths come from patterns with placeholders such as %taskname%, %date% and
 * %dest%, first with the parts passed in directly and then with the values read from task files.
 * The fixture puts known values into the program-wide settings and the placeholder clock, so
 * expected paths can be written out in full, and puts the old ones back afterwards. A pattern that
 * starts with %dest% but has no usable destination leads to the program's own log. The last case
 * covers the log mode bits and the indents of log lines.
 */
#include "foundation/log_names.h"

#include "foundation/date_format.h"
#include "foundation/placeholders.h"
#include "foundation/program_vocabulary.h"
#include "foundation/qstring_print.h"
#include "foundation/settings_folder.h"
#include "foundation/unicode_ini_file.h"
#include "platform/volume_fixture.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>

using namespace corvasta;
using corvasta::testing::VolumeFixture;

namespace {

QString S(const char* text)
{
    return QString::fromUtf8(text);
}

class LogNames : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(tmp.isValid());
        // The old values are kept before they are overwritten, because these settings are shared
        // by the whole process and later tests would see the changes.
        savedProgramLog = ProgramLogFile;
        savedLogDir = ProgramSettings.Directories.LogDir;
        savedMode = ProgramSettings.LogSettings.LogMode;
        ProgramLogFile = S("/var/log/program.log");
        ProgramSettings.Directories.LogDir = S("/logs");
        // A date on which calendar year and ISO week year differ: 1 January 2027 is a Friday in
        // week 53 of 2026. Mixing up the two years would show in the results.
        previousClock = SetPlaceholderClock([] { return EncodeDateTime(2027, 1, 1, 8, 30, 0, 0); });
    }
    void TearDown() override
    {
        ProgramLogFile = savedProgramLog;
        ProgramSettings.Directories.LogDir = savedLogDir;
        ProgramSettings.LogSettings.LogMode = savedMode;
        SetPlaceholderClock(previousClock);
    }
    // A task file as the task editor writes it: UTF-16LE with [Unicode].
    QString TaskFile(const char* name, const std::map<QString, QString>& values)
    {
        const QString file = tmp.filePath(S(name));
        TUnicodeIniFile ini = TUnicodeIniFile::CreateForWrite(file, true);
        // A key such as "Global/LogName" is split at its first slash into section "Global" and
        // entry "LogName".
        for (const auto& [key, value] : values) ini.WriteString(key.section('/', 0, 0), key.section('/', 1), value);
        // The code under test opens the file by its path, so the values have to be written out
        // before the path is returned.
        ini.UpdateFile();
        return file;
    }

    QTemporaryDir tmp;
    VolumeFixture fx;
    QString savedProgramLog, savedLogDir;
    int savedMode = 0;
    TPlaceholderClock previousClock;
};

}  // namespace

TEST_F(LogNames, PatternsToFileNames)
{
    const VolumeResolver volumes = fx.Resolver();
    const QString task = S("/home/u/tasks/daily.buj");
    // An empty pattern, or %taskname% without a task file, gives an empty name. inLogDir puts a
    // relative name under /logs and leaves an absolute one alone. In a destination the volume's
    // name stands between colons, so ":Backup disk:/bak" becomes "/media/u/Backup disk/bak". The
    // fallback to the program's log belongs to a leading %dest%: in "logs/%dest%.log" the missing
    // destination just expands to nothing and leaves "/logs/logs/.log".
    const struct {
        const char* pattern;
        const char* taskFile;
        const char* dest;
        bool inLogDir;
        const char* name;
    } cases[] = {
        {"", "/t/a.buj", "", true, ""},
        {"%taskname%.log", "", "", true, ""},
        {"%TASKNAME%-%taskname%.log", "/home/u/tasks/daily.buj", "", false, "daily-daily.log"},
        {"%taskname%.log", "/home/u/tasks/daily.buj", "", true, "/logs/daily.log"},
        {"x.log", "", "", true, "/logs/x.log"},
        {"x.log", "", "", false, "x.log"},
        {"/srv/logs/x.log", "", "", true, "/srv/logs/x.log"},
        {"%date%_%yaw%.log", "", "", false, "2027-01-01_2026-53.log"},
        {"%dest%/logs/%taskname%.log", "/t/daily.buj", ":Backup disk:/bak", true, "/media/u/Backup disk/bak/logs/daily.log"},
        {"%dest%/logs/x.log", "", "/home/u/bak", false, "/home/u/bak/logs/x.log"},
        {"%dest%/logs/%volume%.log", "", ":Backup disk:/bak", false, "/media/u/Backup disk/bak/logs/Backup disk.log"},
        // No usable destination: the program's log, never a file at the root.
        {"%dest%/x.log", "", ":Stick:/bak", true, "/var/log/program.log"},
        {"%dest%/x.log", "", "", true, "/var/log/program.log"},
        {"logs/%dest%.log", "", "", true, "/logs/logs/.log"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(BuildLogFileName(S(c.pattern), S(c.taskFile), S(c.dest), c.inLogDir, volumes), S(c.name)) << c.pattern;

    // Without a task file the result is empty, not ".log", so a caller can tell that there is no
    // name.
    EXPECT_EQ(BuildTaskLogName(S("%taskname%.log"), QString()), QString());
    EXPECT_EQ(BuildTaskLogName(S("%taskname%.log"), task), S("daily.log"));
    EXPECT_EQ(BuildTaskLogPath(S("x.log"), task, true), S("/logs/x.log"));
    EXPECT_EQ(BuildTaskLogPath(S("/abs/x.log"), task, true), S("/abs/x.log"));
    // No resolver is passed here, so the volume's name is chosen to match nothing on the machine
    // that runs the test.
    EXPECT_EQ(BuildBackupLogName(S("%dest%/x.log"), task, S(":NoSuchVolumeAnywhere:/x")), S("/var/log/program.log"));
}

TEST_F(LogNames, LogFilesOfBackupTaskFiles)
{
    const VolumeResolver volumes = fx.Resolver();
    // No path, a missing file and a file without LogName end alike in the program's log, without
    // an exception.
    EXPECT_EQ(GetBackupTaskLogFile(QString(), volumes), S("/var/log/program.log"));
    EXPECT_EQ(GetBackupTaskLogFile(tmp.filePath(S("missing.buj")), volumes), S("/var/log/program.log"));
    EXPECT_EQ(GetBackupTaskLogFile(TaskFile("nolog.buj", {{S("Global/Destination"), S("/bak")}}), volumes),
              S("/var/log/program.log"));
    // A relative name from a task file goes into the log folder; the absolute one in the next
    // check does not.
    EXPECT_EQ(GetBackupTaskLogFile(TaskFile("daily.buj", {{S("Global/LogName"), S("%taskname%-%date%.log")}}), volumes),
              S("/logs/daily-2027-01-01.log"));
    EXPECT_EQ(GetBackupTaskLogFile(TaskFile("abs.buj", {{S("Global/LogName"), S("/srv/%taskname%.log")}}), volumes),
              S("/srv/abs.log"));
    // The destination's own placeholders are expanded with the task's volume
    // name and backup count.
    EXPECT_EQ(GetBackupTaskLogFile(TaskFile("cycle.buj", {{S("Global/LogName"), S("%dest%/%taskname%.log")},
                                                          {S("Global/Destination"), S(":Backup disk:/bak/%volume%-%v#3%")},
                                                          {S("Global/BackupCount"), S("5")},
                                                          {S("Dir000/Volume"), S("SRC")}}),
                                   volumes),
              S("/media/u/Backup disk/bak/SRC-2/cycle.log"));
    // With no BackupCount in the file %v#3% gives 1, where the count of 5 above gave 2.
    EXPECT_EQ(GetBackupTaskLogFile(TaskFile("count.buj", {{S("Global/LogName"), S("%dest%/x.log")},
                                                          {S("Global/Destination"), S("/home/u/bak/%v#3%")}}),
                                   volumes),
              S("/home/u/bak/1/x.log"));
    // A destination that is not there, or none at all.
    EXPECT_EQ(GetBackupTaskLogFile(TaskFile("gone.buj", {{S("Global/LogName"), S("%dest%/x.log")},
                                                         {S("Global/Destination"), S(":Stick:/bak")}}),
                                   volumes),
              S("/var/log/program.log"));
    EXPECT_EQ(GetBackupTaskLogFile(TaskFile("nodest.buj", {{S("Global/LogName"), S("%dest%/x.log")}}), volumes),
              S("/var/log/program.log"));
    // Other placeholders take the destination as written.
    EXPECT_EQ(GetBackupTaskLogFile(TaskFile("drive.buj", {{S("Global/LogName"), S("%drive%/logs/%taskname%.log")},
                                                          {S("Global/Destination"), S("/media/u/Backup disk/bak")}}),
                                   volumes),
              S("/media/u/Backup disk/logs/drive.log"));

    // A task file that is no text.
    const QString broken = tmp.filePath(S("broken.buj"));
    QFile f(broken);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // A UTF-16LE byte-order mark and then U+D800 twice. A high surrogate must be followed by a low
    // one, so this is not valid UTF-16.
    f.write(QByteArray("\xFF\xFE\x00\xD8\x00\xD8", 6));
    // Closing writes out the buffered bytes before the file is read back.
    f.close();
    // Unlike a missing file, an unreadable one is reported and does not fall back to the program's
    // log.
    EXPECT_THROW(GetBackupTaskLogFile(broken, volumes), EIniFileError);
}

TEST_F(LogNames, LogFilesOfOtherTaskFiles)
{
    // One file holds three kinds of task; the section passed to GetTaskLogFile decides which
    // LogName counts.
    const QString file = TaskFile("check.vfj", {{S("Verify/LogName"), S("%taskname%-%yam%.log")},
                                                {S("Restore/LogName"), S("/srv/restore.log")},
                                                {S("Cleanup/LogName"), S("%dest%/x.log")}});
    EXPECT_EQ(GetTaskLogFile(S("Verify"), file), S("/logs/check-2027-01.log"));
    EXPECT_EQ(GetTaskLogFile(S("Restore"), file), S("/srv/restore.log"));
    // No destination is passed or stored here, so a leading %dest% cannot be filled and the
    // fallback applies.
    EXPECT_EQ(GetTaskLogFile(S("Cleanup"), file), S("/var/log/program.log"));
    EXPECT_EQ(GetTaskLogFile(S("Other"), file), S("/var/log/program.log"));
    EXPECT_EQ(GetTaskLogFile(S("Verify"), tmp.filePath(S("missing.vfj"))), S("/var/log/program.log"));
}

TEST_F(LogNames, LogModesAndIndents)
{
    // The flag chooses whether to log at all: if its bit is missing from the mode, the result is
    // 0. Otherwise the mode is returned reduced to the bits of 0x47, which drops 8, 16 and 32
    // themselves. For example 0x5B contains 16 and 0x5B & 0x47 is 0x43, while 0x4B lacks 16 and
    // gives 0. With 0x20 and 32 the flag is set but no other bit remains, so the result is 0 too.
    const struct {
        int mode, flag, result;
    } cases[] = {
        {0x4B, 16, 0}, {0x5B, 16, 0x43}, {0x4B, 8, 0x43}, {0x39, 32, 0x01}, {0x39, 8, 0x01},
        {0x07, 8, 0},  {0xFF, 32, 0x47}, {0x20, 32, 0},
    };
    for (const auto& c : cases) {
        ProgramSettings.LogSettings.LogMode = c.mode;
        EXPECT_EQ(GetLogModeFor(c.flag), c.result) << c.mode << " " << c.flag;
    }
    // Five spaces, the arrow and one more space make eight characters; levels 2 and 0 both get six
    // plain spaces.
    EXPECT_EQ(LogIndent(3), S("     -> "));
    EXPECT_EQ(LogIndent(3).size(), 8);
    EXPECT_EQ(LogIndent(2), S("      "));
    EXPECT_EQ(LogIndent(0), S("      "));
}
