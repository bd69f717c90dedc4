/*
 * Runs TLogService against real files in a temporary directory, with the clock, exit status,
 * pauses, events, messages and printing supplied by hooks of the fixture. The usual path is to
 * open a log with a mode word, write lines, close it and compare the bytes or lines on disk with
 * the expected ones. Closing adds a blank line to the log, which is why so many expectations end
 * with an empty string. In the mode word the two lowest bits are the level (0 off, 1 short, 2
 * long, 3 verbose), and higher bits add warnings, printing, error numbering and overwriting. Two
 * helper classes hold file locks, one inside this process and one in a child, to act as another
 * user of a log.
 */
#include "run/log_service.h"

#include "engine/copy_error_msg.h"
#include "foundation/date_format.h"
#include "foundation/format_settings.h"
#include "foundation/program_identity.h"
#include "foundation/program_vocabulary.h"
#include "foundation/system_errors.h"
#include "foundation/system_info.h"
#include "foundation/system_services.h"
#include "support/file_fixtures.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <vector>
#include "support/build_paths.h"

namespace corvasta {
namespace {

using testing::Exists;
using testing::ReadBytes;
using testing::WriteBytes;

// A log that the service creates starts with these three bytes, so expected contents are put
// together as Bom + text.
const QByteArray Bom("\xEF\xBB\xBF");
// The first line of a run in a log of this program (written by InitLog).
const QByteArray Header("Corvasta - 64-bit (Version 6.0.0.1) [01] - Data backup\r\n");

// Every line gets its CRLF, the last one too. A final "" therefore stands for the blank line that
// closing adds: {"first", ""} gives "first\r\n\r\n".
QByteArray LogLines(std::initializer_list<const char*> lines)
{
    QByteArray out;
    for (const char* line : lines) out += QByteArray(line) + "\r\n";
    return out;
}

// The markers in the fixture stand for texts that depend on the machine, the system's version and
// its wording of an error. They are filled in here from the same functions the program offers, so
// that the rest can be compared byte for byte.
QByteArray Golden(const QString& name)
{
    QByteArray bytes = ReadBytes((corvasta::testing::SourceDir() + QStringLiteral("/tests/run/fixtures/")) + name);
    bytes.replace("@OS@", OsVersionText().toUtf8());
    bytes.replace("@ERR5@", FormatSysError(ERROR_ACCESS_DENIED).toUtf8());
    return bytes;
}

// The lines of a log file without the byte-order mark.
QStringList FileLines(const QString& path)
{
    QByteArray bytes = ReadBytes(path);
    if (bytes.startsWith(Bom)) bytes.remove(0, Bom.size());
    QStringList lines = QString::fromUtf8(bytes).split(QStringLiteral("\r\n"));
    // Splitting leaves an empty piece after the final CRLF, and just that one is dropped. A blank
    // line at the end of the file survives as one empty string: "a\r\n\r\n" gives {"a", ""}. An
    // empty file gives no lines.
    if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
    return lines;
}

// A write lock over the whole file, held through a descriptor of its own.
class HeldLock {
public:
    // Taking the lock never waits: if someone else holds the file, the object exists all the same
    // and Locked() is false. A file that is missing is created by the attempt.
    explicit HeldLock(const QString& path)
    {
        fd_ = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        // Zeroed fields matter here: start 0 with length 0 covers the file to its end however far
        // it grows, and the open-file-description commands require l_pid to be 0.
        struct flock fl {};
        fl.l_type = F_WRLCK;
        fl.l_whence = SEEK_SET;
        // F_OFD_SETLK ties the lock to this open file description and not to the process. Ordinary
        // record locks of one process never conflict with each other, so with them a probe from
        // within the test would always succeed.
        locked_ = fd_ >= 0 && fcntl(fd_, F_OFD_SETLK, &fl) == 0;
    }
    ~HeldLock() { Release(); }
    bool Locked() const { return locked_; }
    void Release()
    {
        // Closing the one descriptor gives up the lock. Setting fd_ to -1 lets the destructor call
        // this again after an explicit release.
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
        locked_ = false;
    }

private:
    int fd_ = -1;
    bool locked_ = false;
};

// A write lock held by another process until the object goes.
class ForeignLock {
public:
    // Two pipes link parent and child: the child answers on "ready" whether it has the lock, and
    // the parent ends the child by closing its end of "done". If a pipe or the fork fails,
    // Locked() stays false.
    explicit ForeignLock(const QString& path)
    {
        int ready[2], done[2];
        if (pipe(ready) != 0 || pipe(done) != 0) return;
        // Encoded before the fork, so that the child has only system calls left to make and needs
        // no Qt code or memory allocation.
        const QByteArray name = QFile::encodeName(path);
        pid_ = fork();
        if (pid_ == 0) {
            ::close(ready[0]);
            ::close(done[1]);
            const int fd = ::open(name.constData(), O_RDWR | O_CREAT, 0644);
            struct flock fl {};
            fl.l_type = F_WRLCK;
            fl.l_whence = SEEK_SET;
            const char ok = (fd >= 0 && fcntl(fd, F_OFD_SETLK, &fl) == 0) ? '1' : '0';
            [[maybe_unused]] auto w = ::write(ready[1], &ok, 1);
            char c;
            // The child waits here, holding the lock. Nothing is ever written to this pipe: the
            // read returns when the last write end is closed, which works only because the child
            // closed its own copy of done[1] above.
            [[maybe_unused]] auto r = ::read(done[0], &c, 1);
            // _exit skips the exit handlers and the flushing of stdio buffers, which the child
            // inherited and which belong to the test process.
            _exit(0);
        }
        ::close(ready[1]);
        ::close(done[0]);
        done_ = done[1];
        char ok = '0';
        // The constructor returns only after the child's answer, so the lock is already in place
        // when a test goes on. The parent's own write end had to be closed first: if the child
        // dies early, the read then sees end of file instead of blocking.
        if (::read(ready[0], &ok, 1) == 1) locked_ = ok == '1';
        ::close(ready[0]);
    }
    ~ForeignLock()
    {
        // The order counts. Closing the pipe wakes the child, and only then can waitpid return;
        // the other way round both would wait for each other. After the wait the child is gone and
        // its lock with it.
        if (done_ >= 0) ::close(done_);
        if (pid_ > 0) waitpid(pid_, nullptr, 0);
    }
    bool Locked() const { return locked_; }

private:
    pid_t pid_ = -1;
    int done_ = -1;
    bool locked_ = false;
};

// Gives each test a directory of its own, a clock that stands still until the test moves it, and
// fixed program-wide settings, so that file names, headers and times can be written out literally.
// What the service reports through its hooks collects in the members.
class LogServiceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(tmp.isValid());
        root = tmp.path() + QLatin1Char('/');
        // The format settings, version information and bitness are shared by the whole process, so
        // each is saved before it is changed and put back in TearDown. Tests run later in the same
        // process would otherwise see these values.
        savedSettings = FormatSettings();
        TFormatSettings& fs = FormatSettings();
        // The "/" in the date pattern stands for this separator and "nn" for minutes, so the start
        // line of a run reads "2024-12-15 10:30:00".
        fs.DateSeparator = QLatin1Char('-');
        fs.TimeSeparator = QLatin1Char(':');
        fs.ShortDateFormat = QStringLiteral("yyyy/mm/dd");
        fs.LongTimeFormat = QStringLiteral("hh:nn:ss");
        savedInfo = ProgramVersionInfo;
        ProgramVersionInfo.InternalName = QStringLiteral("Corvasta");
        // The headers expected below show this as "Version 6.2.37": the final zero part is not
        // written.
        ProgramVersionInfo.Version = QStringLiteral("6.2.37.0");
        savedBitness = ProcessIs64Bit;
        ProcessIs64Bit = true;
        // The 125 milliseconds appear only in time stamps of verbose lines; start lines and file
        // names stop at the second.
        clock = EncodeDateTime(2024, 12, 15, 10, 30, 0, 125);
    }

    void TearDown() override
    {
        FormatSettings() = savedSettings;
        ProgramVersionInfo = savedInfo;
        ProcessIs64Bit = savedBitness;
    }

    // The hooks capture the fixture, so a service built from this environment must not outlive the
    // test. They read its members at each call: a test can change clock or exitStatus while a
    // service exists and the service sees the new value. The directories named here do not exist
    // yet.
    TLogEnvironment Env()
    {
        TLogEnvironment env;
        env.LogDir = root + QStringLiteral("logs/");
        env.TempDir = root + QStringLiteral("temp/");
        env.DefaultLogName = root + QStringLiteral("logs/corvasta.log");
        // In units of 1024 bytes, or of 1000 with DecimalSizes. This is far above what the tests
        // write, so a log is rotated only where a test lowers the value.
        env.LogSize = 1000;
        env.MailLogPrefix = QStringLiteral("Mail");
        env.ExitStatus = [this] { return exitStatus; };
        env.ReportEvent = [this](uint32_t id) { events.push_back(id); };
        env.ShowError = [this](const QString& text) { shown.append(text); };
        // The contents are read during the call because the temporary log is deleted soon after it
        // has been printed.
        env.PrintFile = [this](const QString& file) { printed.push_back({file, ReadBytes(file)}); };
        env.Now = [this] { return clock; };
        // Returns at once and only notes the length asked for, so no test really waits. onPause
        // lets a test change something at exactly this moment, between two attempts of the
        // service.
        env.Sleep = [this](int ms) {
            pauses.push_back(ms);
            if (onPause) onPause();
        };
        return env;
    }

    QString LogPath(const QString& name) const { return root + QStringLiteral("logs/") + name; }

    QTemporaryDir tmp;
    QString root;
    TDateTime clock = 0;
    int exitStatus = 0;
    // Event numbers and shown texts are kept apart, so a test can tell which of the two ways a
    // problem was reported.
    std::vector<uint32_t> events;
    QStringList shown;
    std::vector<std::pair<QString, QByteArray>> printed;
    std::vector<int> pauses;
    // Run within each pause; while it is empty a pause is only recorded.
    std::function<void()> onPause;

private:
    TFormatSettings savedSettings;
    TFileVersionInfo savedInfo;
    bool savedBitness = true;
};

// One backup's log as the run writes it.
void FirstRun(TLogService& log, TDateTime start)
{
    // 0x82 is level 2 with error numbering and summary, so the verbose line written below does not
    // reach the file. The ASSERT leaves only this helper when it fails; the calling test goes on.
    ASSERT_EQ(log.OpenLogFile(0x82, QStringLiteral("Backup.log"), false), ERROR_SUCCESS);
    log.InitLog(QStringLiteral("Data backup"));
    log.BeginLog(start, QStringLiteral("Daily backup"));
    log.WriteToLog(QStringLiteral("  Copying \"a.txt\""));
    log.WriteToLog(lmLong, QStringLiteral("    long detail"));
    log.WriteToLog(lmVerbose, QStringLiteral("    verbose detail"));
    log.WriteErrorToLog(QStringLiteral("B"), QStringLiteral("Cannot copy \"b.txt\""), ERROR_ACCESS_DENIED);
    log.WriteErrorToLog(lmWarning, QStringLiteral("B"), QStringLiteral("Skipped \"c.tmp\""),
                        QStringLiteral("in use"));
    log.WriteErrorSummary();
    log.CloseLogFile(false);
}

TEST_F(LogServiceTest, FirstRunCreatesTheFileAndASecondRunAppendsItsBlock)
{
    // One service object does both runs, which also checks that nothing of the first run is
    // carried into the second.
    TLogService log(Env());
    FirstRun(log, clock);
    EXPECT_EQ(log.LastLogFile, LogPath(QStringLiteral("Backup.log")));
    EXPECT_EQ(ReadBytes(LogPath(QStringLiteral("Backup.log"))), Golden(QStringLiteral("first_run.log")));

    ASSERT_EQ(log.OpenLogFile(0x82, QStringLiteral("Backup.log"), false), ERROR_SUCCESS);
    log.InitLog(QStringLiteral("Data backup"));
    log.BeginLog(EncodeDateTime(2024, 12, 16, 8, 0, 0, 0), QStringLiteral("Daily backup"));
    log.WriteErrorToLog(QString(), QStringLiteral("Source folder missing"), ERROR_SUCCESS);
    log.WriteErrorToLog(QStringLiteral("S"), QStringLiteral("Cannot delete \"old.txt\""),
                        QStringLiteral("first detail"), QStringLiteral("second detail"));
    log.WriteToLog(QStringLiteral("  Done"));
    // The two errors of this run alone: the one that FirstRun wrote through the same object is no
    // longer counted.
    EXPECT_EQ(log.ErrorCount(), 2);
    log.WriteErrorSummary();
    log.CloseLogFile(false);
    // The whole file is compared, so the first run's block must still stand unchanged before the
    // second.
    EXPECT_EQ(ReadBytes(LogPath(QStringLiteral("Backup.log"))), Golden(QStringLiteral("second_run.log")));
}

TEST_F(LogServiceTest, LogNames)
{
    TLogService log(Env());
    const QString absolute = root + QStringLiteral("elsewhere/deep/Task.log");
    // An empty name selects the default log, a relative one is placed under LogDir, and an
    // absolute one is used as it is. The folders "sub" and "elsewhere/deep" do not exist before
    // and are made by the opening.
    struct Case {
        QString given;
        QString expected;
    } cases[] = {
        {QString(), LogPath(QStringLiteral("corvasta.log"))},
        {QStringLiteral("sub/Task.log"), LogPath(QStringLiteral("sub/Task.log"))},
        {absolute, absolute},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(log.OpenLogFile(1, c.given, false), ERROR_SUCCESS) << c.given.toStdString();
        log.CloseLogFile(false);
        EXPECT_EQ(log.LastLogFile, c.expected);
        // Nothing was written between open and close, so the file holds just the byte-order mark
        // and the closing blank line.
        EXPECT_EQ(ReadBytes(c.expected), Bom + "\r\n") << c.given.toStdString();
    }
}

// Which message levels reach a log of a given mode.
TEST_F(LogServiceTest, LevelAndWarningMatrix)
{
    // The bit 0x04 matters only at level 1, where it lets warnings (level 6) through: 0x01 writes
    // "1" and 0x05 writes "1,6". Levels 2 and 3 take warnings with or without it, and the bits
    // 0x40 and 0x80 do not change which lines are written.
    struct Case {
        int mode;
        const char* written;  // of the messages at levels 1, 2, 3, 6
    } cases[] = {
        {0x01, "1"},    {0x05, "1,6"},   {0x02, "1,2,6"}, {0x06, "1,2,6"},
        {0x03, "1,2,3,6"}, {0x07, "1,2,3,6"}, {0x81, "1"},   {0xC5, "1,6"},
    };
    for (const Case& c : cases) {
        TLogService log(Env());
        const QString name = QStringLiteral("m%1.log").arg(c.mode);
        ASSERT_EQ(log.OpenLogFile(c.mode, name, false), ERROR_SUCCESS);
        // Each message is its own level as text, so the joined lines of the file show directly
        // which levels passed.
        for (int level : {1, 2, 3, 6}) log.WriteToLog(level, QString::number(level));
        log.CloseLogFile(false);
        QStringList lines = FileLines(LogPath(name));
        ASSERT_FALSE(lines.isEmpty());
        // The closing blank line is checked and removed first, otherwise it would add a trailing
        // comma to the joined text.
        EXPECT_EQ(lines.takeLast(), QString());
        EXPECT_EQ(lines.join(QLatin1Char(',')), QString::fromLatin1(c.written)) << "mode " << c.mode;
    }
}

// Numbering, details and the summary by the mode of the log.
TEST_F(LogServiceTest, ErrorNumberingByMode)
{
    struct Case {
        int mode;
        std::vector<const char*> lines;
    } cases[] = {
        // Short logs never number, never summarise, and carry the details
        // on the error line itself; with W the warning shows, unnumbered.
        {0x81, {"   *** Failed (why)"}},
        {0x85, {"   *** Failed (why)", "   *** Warned (why)"}},
        // Long without E: details but no numbers.
        {0x02, {"   *** Failed", "      => why", "   *** Warned", "      => why"}},
        // Long with E: numbered, warnings never.
        {0x82,
         {"   *** (1) B: Failed", "      => why", "   *** Warned", "      => why", "  *** Summary of errors:",
          "      => (1) B: Failed (why)"}},
    };
    for (const Case& c : cases) {
        TLogService log(Env());
        const QString name = QStringLiteral("e%1.log").arg(c.mode);
        ASSERT_EQ(log.OpenLogFile(c.mode, name, false), ERROR_SUCCESS);
        // The letter of the operation appears only together with a number, as in "(1) B: Failed".
        // Logs without numbering leave it out.
        log.WriteErrorToLog(QStringLiteral("B"), QStringLiteral("Failed"), QStringLiteral("why"));
        log.WriteErrorToLog(lmWarning, QStringLiteral("B"), QStringLiteral("Warned"), QStringLiteral("why"));
        log.WriteErrorSummary();
        log.CloseLogFile(false);
        QStringList expected;
        for (const char* line : c.lines) expected << QString::fromLatin1(line);
        expected << QString();
        EXPECT_EQ(FileLines(LogPath(name)), expected) << "mode " << c.mode;
    }
}

TEST_F(LogServiceTest, HundredFiftyErrorsGiveHundredSummaryLinesAndTheRestCounted)
{
    TLogService log(Env());
    ASSERT_EQ(log.OpenLogFile(0x82, QStringLiteral("Many.log"), false), ERROR_SUCCESS);
    // No details are passed, so each error takes exactly one line and the line index can be worked
    // out from the error's number.
    for (int i = 1; i <= 150; ++i) log.WriteErrorToLog(QStringLiteral("B"), QStringLiteral("E%1").arg(i));
    EXPECT_EQ(log.ErrorCount(), 150);
    log.WriteErrorSummary();
    log.CloseLogFile(false);
    const QStringList lines = FileLines(LogPath(QStringLiteral("Many.log")));
    // 150 errors, the heading, 100 summary rows, the row with the rest, and the closing blank line
    // make 253 lines. Counted from 0, the errors take 0 to 149, the heading 150, the rows 151 to
    // 250 and the rest 251.
    ASSERT_EQ(lines.size(), 150 + 1 + 100 + 1 + 1);
    EXPECT_EQ(lines.at(149), QStringLiteral("   *** (150) B: E150"));
    EXPECT_EQ(lines.at(150), QStringLiteral("  *** Summary of errors:"));
    EXPECT_EQ(lines.at(151), QStringLiteral("      => (1) B: E1"));
    EXPECT_EQ(lines.at(250), QStringLiteral("      => (100) B: E100"));
    EXPECT_EQ(lines.at(251), QStringLiteral("      => 50 more errors"));
}

// Past the limit the rows left out are counted as the run's status line
// counts them: a verified file without its reference is no error.
TEST(FailureRecordRows, PastTheLimitFilesNotFoundAreCountedApartFromErrors)
{
    // The two kinds of row are built to look as they do in a log: an error carries a number and
    // the letter of its operation, a file not found carries neither.
    const auto error = [](int n) { return QStringLiteral("   *** (%1) V: Verification failed: e%1.txt (D)").arg(n); };
    const auto missing = [](int n) { return QStringLiteral("   *** File not found: n%1.txt (N)").arg(n); };
    const QString cause = QStringLiteral("      => Reference file not found: /src/n1.txt");
    // In the first case the seven lines hold six failures, because the "=>" line belongs to the
    // row above it. With max 2 the rows e1 and n1 are kept; e2 and e3 are left out as "2 more
    // errors", n2 and n3 as "2 more files not found". In the second case n1, n2 and n1 again are
    // left out, and the repeated n1 counts once, which gives 2. A single one left out is worded in
    // the singular.
    struct Case {
        const char* what;
        QStringList log;
        int max;
        QStringList tail;  // the rows after the first max
    } cases[] = {
        {"both kinds left out",
         {error(1), missing(1), cause, error(2), missing(2), missing(3), error(3)},
         2,
         {QStringLiteral("2 more errors"), QStringLiteral("2 more files not found")}},
        {"only files not found left out, one of them told twice",
         {error(1), missing(1), missing(2), missing(1)},
         1,
         {QStringLiteral("2 more files not found")}},
        {"one file not found left out", {missing(1), missing(2)}, 1, {QStringLiteral("1 more file not found")}},
        {"only errors left out", {missing(1), error(1), error(2)}, 1, {QStringLiteral("2 more errors")}},
        {"one error left out", {error(1), error(2)}, 1, {QStringLiteral("1 more error")}},
        {"nothing left out", {error(1), missing(1)}, 2, {}},
    };
    for (const Case& c : cases) {
        const QStringList rows = FailureRecordRows(c.log, c.max);
        // Guards the next comparison: with fewer than max rows, mid() would return an empty list
        // and a case that expects no tail would pass wrongly.
        ASSERT_GE(rows.size(), c.max) << c.what;
        EXPECT_EQ(rows.mid(c.max), c.tail) << c.what;
    }
}

TEST_F(LogServiceTest, VerboseLinesCarryTheTimeWhenAsked)
{
    TLogService log(Env());
    ASSERT_EQ(log.OpenLogFile(0x03, QStringLiteral("Verbose.log"), false), ERROR_SUCCESS);
    log.InitLog(QStringLiteral("Data backup"));  // clears LogTime
    log.WriteToLog(QStringLiteral("  before"));
    // Has to follow InitLog, which would reset it. From here on the lines get the time at which
    // each is written, not that of the opening.
    log.LogTime = true;
    clock = EncodeDateTime(2024, 12, 15, 14, 3, 7, 125);
    log.WriteToLog(QStringLiteral("  two"));
    // The time replaces most of a line's own indentation. Six blanks leave two extra ones after
    // the separating blank, while two, three or none leave no extra, which keeps details indented
    // below their error.
    log.WriteToLog(lmVerbose, QStringLiteral("      six blanks"));
    log.WriteToLog(QStringLiteral("none"));
    // An empty line stays empty and gets no time.
    log.WriteToLog();
    log.WriteErrorToLog(QStringLiteral("B"), QStringLiteral("Failed"), QStringLiteral("why"));
    // The mode has no 0x80, so no summary is written, yet the call still switches LogTime off.
    log.WriteErrorSummary();  // clears LogTime
    log.WriteToLog(QStringLiteral("  after"));
    log.CloseLogFile(false);
    // Drops the two lines that InitLog writes at this level.
    const QStringList lines = FileLines(LogPath(QStringLiteral("Verbose.log"))).mid(2);
    const QStringList expected = {
        QStringLiteral("  before"),
        QStringLiteral("  14:03:07.125: two"),
        QStringLiteral("  14:03:07.125:   six blanks"),
        QStringLiteral("  14:03:07.125: none"),
        QString(),
        QStringLiteral("  14:03:07.125: *** Failed"),
        QStringLiteral("  14:03:07.125:   => why"),
        QStringLiteral("  after"),
        QString(),
    };
    EXPECT_EQ(lines, expected);

    // A long log never carries the time.
    TLogService longLog(Env());
    ASSERT_EQ(longLog.OpenLogFile(0x02, QStringLiteral("Long.log"), false), ERROR_SUCCESS);
    longLog.LogTime = true;
    longLog.WriteToLog(QStringLiteral("  plain"));
    longLog.CloseLogFile(false);
    EXPECT_EQ(FileLines(LogPath(QStringLiteral("Long.log"))), QStringList({QStringLiteral("  plain"), QString()}));
}

TEST_F(LogServiceTest, HeldLogsContinueInNumberedNames)
{
    // The service would make this folder itself, but the test puts a file into it first.
    QDir().mkpath(root + QStringLiteral("logs"));
    const QString base = LogPath(QStringLiteral("Task.txt"));
    // A file with nothing but the byte-order mark counts as a log of this program, so the service
    // is willing to append to it.
    WriteBytes(base, Bom);

    // A file that is merely open elsewhere is not held.
    {
        // Opened for writing but without a lock. Only a lock makes the service go on to another
        // name.
        QFile open(base);
        ASSERT_TRUE(open.open(QIODevice::ReadWrite));
        TLogService log(Env());
        ASSERT_EQ(log.OpenLogFile(1, QStringLiteral("Task.txt"), false), ERROR_SUCCESS);
        EXPECT_EQ(log.LastLogFile, base);
        log.CloseLogFile(false);
    }

    // Held by another process: the next name, with the extension log.
    ForeignLock foreign(base);
    ASSERT_TRUE(foreign.Locked());
    TLogService first(Env());
    ASSERT_EQ(first.OpenLogFile(1, QStringLiteral("Task.txt"), false), ERROR_SUCCESS);
    EXPECT_EQ(first.LastLogFile, LogPath(QStringLiteral("Task-1.log")));

    // The service holds its own log while it is open: another descriptor,
    // even in this process, goes on to -2.
    TLogService second(Env());
    ASSERT_EQ(second.OpenLogFile(1, QStringLiteral("Task.txt"), false), ERROR_SUCCESS);
    EXPECT_EQ(second.LastLogFile, LogPath(QStringLiteral("Task-2.log")));
    second.WriteToLog(QStringLiteral("second"));
    second.CloseLogFile(false);

    first.WriteToLog(QStringLiteral("first"));
    first.CloseLogFile(false);
    // The two services wrote at the same time, and each line must be found only in the file of its
    // own service.
    EXPECT_EQ(ReadBytes(LogPath(QStringLiteral("Task-1.log"))), Bom + LogLines({"first", ""}));
    EXPECT_EQ(ReadBytes(LogPath(QStringLiteral("Task-2.log"))), Bom + LogLines({"second", ""}));
    // The blank line comes from the first opening in this test, before the lock was taken; the
    // services that met the lock left the file alone. It can be read while the child still holds
    // it because these locks are advisory.
    EXPECT_EQ(ReadBytes(base), Bom + LogLines({""}));

    // Once closed, -1 is free again (a log of this program: with its header).
    WriteBytes(LogPath(QStringLiteral("Task-1.log")), Bom + Header);
    // The child still holds Task.txt, so the third service must number again, and it takes the
    // lowest free number instead of going on to -3.
    TLogService third(Env());
    ASSERT_EQ(third.OpenLogFile(1, QStringLiteral("Task.txt"), false), ERROR_SUCCESS);
    EXPECT_EQ(third.LastLogFile, LogPath(QStringLiteral("Task-1.log")));
    third.CloseLogFile(false);
}

TEST_F(LogServiceTest, ReleasedLogCanBeTakenByAnotherProgramAndIsAppendedToAgain)
{
    TLogService log(Env());
    ASSERT_EQ(log.OpenLogFile(0x02, QStringLiteral("Ext.log"), false), ERROR_SUCCESS);
    const QString name = LogPath(QStringLiteral("Ext.log"));
    log.WriteToLog(QStringLiteral("before"));
    // The probing lock is a temporary object that ends with this statement, so even if it did get
    // the lock it would not keep it. The same probe is used below to see whether the service holds
    // the file.
    EXPECT_FALSE(HeldLock(name).Locked());

    log.ReleaseLogFile(3);  // a level above the log's: nothing happens
    EXPECT_FALSE(HeldLock(name).Locked());
    // The level given equals that of the log, so the file is let go. ReleaseLogFile acts when its
    // level is not above the log's, and so ReleaseLogFile(1) further down works on this level 2
    // log too.
    log.ReleaseLogFile(2);
    {
        HeldLock program(name);
        EXPECT_TRUE(program.Locked());
    }
    // Lines written between release and reopening are dropped, not kept for later: the final
    // comparison finds "before" and "after" only.
    log.WriteToLog(QStringLiteral("lost while released"));
    // Takes the lock again and continues at the end of the file, so "before" is kept.
    log.ReopenLogFile(2);
    log.FlushLogFile(2);
    log.WriteToLog(QStringLiteral("after"));
    EXPECT_FALSE(HeldLock(name).Locked());
    log.CloseLogFile(false);
    EXPECT_EQ(ReadBytes(name), Bom + LogLines({"before", "after", ""}));

    // Removed by the program in between: begun again, not lost.
    QFile::remove(name);
    ASSERT_EQ(log.OpenLogFile(0x02, QStringLiteral("Ext.log"), false), ERROR_SUCCESS);
    log.ReleaseLogFile(1);
    // Stands for an external program that deletes the log while it is released. Reopening then has
    // to create the file, with the byte-order mark at its start.
    QFile::remove(name);
    log.ReopenLogFile(1);
    log.WriteToLog(QStringLiteral("again"));
    log.CloseLogFile(false);
    EXPECT_EQ(ReadBytes(name), Bom + LogLines({"again", ""}));
}

TEST_F(LogServiceTest, RotationByMaximumSize)
{
    QDir().mkpath(root + QStringLiteral("logs"));
    const QString name = LogPath(QStringLiteral("Backup.log"));
    const QString dated = LogPath(QStringLiteral("Backup 2024-12-15.log"));
    // More than 1100 bytes, so above a limit of one unit by either way of counting. The header is
    // needed because a file of other content would be refused and not rotated.
    const QByteArray big = Bom + Header + QByteArray(1100, 'x') + "\r\n";
    WriteBytes(name, big);

    TLogEnvironment env = Env();
    env.LogSize = 1;
    TLogService log(env);
    ASSERT_EQ(log.OpenLogFile(1, QStringLiteral("Backup.log"), false), ERROR_SUCCESS);
    log.WriteToLog(QStringLiteral("new"));
    log.CloseLogFile(false);
    // The old log is moved whole to a name with the date of the clock, and the new one begins with
    // a line that names it, so a reader can follow the log backwards.
    EXPECT_EQ(ReadBytes(dated), big);
    EXPECT_EQ(ReadBytes(name),
              Bom + QStringLiteral("Continuation of \"%1\"\r\n\r\nnew\r\n\r\n").arg(dated).toUtf8());

    // The same day again: the dated name is taken, the log keeps growing.
    WriteBytes(name, big);
    ASSERT_EQ(log.OpenLogFile(1, QStringLiteral("Backup.log"), false), ERROR_SUCCESS);
    log.WriteToLog(QStringLiteral("grows"));
    log.CloseLogFile(false);
    EXPECT_EQ(ReadBytes(dated), big);
    // No second dated name is made up and the existing one is not overwritten. The log stays above
    // its limit and the new lines follow the old.
    EXPECT_EQ(ReadBytes(name), big + LogLines({"grows", ""}));

    // The limit in units of 1000 or 1024 bytes.
    struct Case {
        bool decimal;
        bool rotates;
    } cases[] = {{false, false}, {true, true}};
    for (const Case& c : cases) {
        const QString n = LogPath(QStringLiteral("Unit.log"));
        // Both files of the previous round must go: a dated name that is already taken would
        // prevent the rotation this round may expect.
        QFile::remove(n);
        QFile::remove(LogPath(QStringLiteral("Unit 2024-12-15.log")));
        // Exactly 1010 bytes with the header included. That is above 1000 and below 1024, so only
        // the decimal unit makes the log too large.
        WriteBytes(n, Header + QByteArray(1010 - Header.size(), 'y'));
        env.DecimalSizes = c.decimal;
        TLogService unit(env);
        ASSERT_EQ(unit.OpenLogFile(1, QStringLiteral("Unit.log"), false), ERROR_SUCCESS);
        unit.CloseLogFile(false);
        EXPECT_EQ(Exists(LogPath(QStringLiteral("Unit 2024-12-15.log"))), c.rotates) << c.decimal;
    }
}

TEST_F(LogServiceTest, MaximumSizeZeroRotatesEveryNonEmptyLog)
{
    TLogEnvironment env = Env();
    env.LogSize = 0;
    TLogService log(env);
    // There is no file yet, so even a limit of zero has nothing to move; the check for the dated
    // name below confirms it.
    ASSERT_EQ(log.OpenLogFile(1, QStringLiteral("Zero.log"), false), ERROR_SUCCESS);
    log.InitLog(QStringLiteral("Data backup"));
    log.WriteToLog(QStringLiteral("day one"));
    log.CloseLogFile(false);
    EXPECT_FALSE(Exists(LogPath(QStringLiteral("Zero 2024-12-15.log"))));
    const QByteArray dayOne = ReadBytes(LogPath(QStringLiteral("Zero.log")));
    EXPECT_TRUE(dayOne.endsWith(LogLines({"day one", ""})));

    clock = EncodeDateTime(2024, 12, 16, 9, 0, 0, 0);
    ASSERT_EQ(log.OpenLogFile(1, QStringLiteral("Zero.log"), false), ERROR_SUCCESS);
    log.CloseLogFile(false);
    // The dated name takes the day on which the log is moved aside, 2024-12-16, although the lines
    // in it were written on the 15th.
    EXPECT_EQ(ReadBytes(LogPath(QStringLiteral("Zero 2024-12-16.log"))), dayOne);
    EXPECT_EQ(ReadBytes(LogPath(QStringLiteral("Zero.log"))),
              Bom + QStringLiteral("Continuation of \"%1\"\r\n\r\n\r\n")
                        .arg(LogPath(QStringLiteral("Zero 2024-12-16.log")))
                        .toUtf8());
}

TEST_F(LogServiceTest, OverwriteAndTheCommandLineMode)
{
    QDir().mkpath(root + QStringLiteral("logs"));
    const QString name = LogPath(QStringLiteral("Over.log"));
    // Includes the header, since a file that does not look like a log of this program would be
    // refused and the default log used.
    const QByteArray old = Bom + Header + LogLines({"old run"});
    // Bit 0x100 in the task's word means that the old log is overwritten. A value from the command
    // line replaces the whole word: its last digit is the new mode and a leading 1 asks for
    // overwriting. So 12 gives mode 02 with the old run gone, 10 switches the log off and leaves
    // the file alone, and 5 keeps the old run although 0x183 has the overwrite bit.
    struct Case {
        int cmd;   // -1: none
        int mode;  // the task's word
        const char* level;  // "[0n]" of the header; empty: no log
        bool keepsOld;
    } cases[] = {
        {-1, 0x101, "01", false}, {-1, 0x102, "02", false}, {-1, 0x002, "02", true},
        {12, 0x001, "02", false}, {10, 0x003, "", true},    {15, 0x102, "05", false},
        {5, 0x183, "05", true},
    };
    for (const Case& c : cases) {
        WriteBytes(name, old);
        TLogService log(Env());
        // Set before the opening, because OpenLogFile decides there which of the two modes
        // applies.
        log.CmdProtMode = c.cmd;
        ASSERT_EQ(log.OpenLogFile(c.mode, QStringLiteral("Over.log"), false), ERROR_SUCCESS);
        // CurrentLogMode gives the level alone, without the warning bit: for "05" it is 5 & 3 = 1,
        // while the header still shows 05.
        EXPECT_EQ(log.CurrentLogMode(), QByteArray(c.level).isEmpty() ? 0 : (QByteArray(c.level).toInt() & 3));
        log.InitLog(QStringLiteral("Data backup"));
        log.CloseLogFile(false);
        const QByteArray bytes = ReadBytes(name);
        const std::string label = std::to_string(c.cmd) + "/" + std::to_string(c.mode);
        EXPECT_EQ(bytes.startsWith(old), c.keepsOld) << label;
        if (QByteArray(c.level).isEmpty()) {
            EXPECT_EQ(bytes, old) << label;
        } else {
            EXPECT_TRUE(bytes.contains("[" + QByteArray(c.level) + "] - Data backup\r\n")) << label;
        }
    }
}

TEST_F(LogServiceTest, FailedRunsAreRecordedInTheErrorLog)
{
    const QString errors = LogPath(QStringLiteral("QxErrors.log"));
    // One record is the header, the start line, the text for the exit status and a blank line.
    // Records are appended, and the byte-order mark is written only once.
    const QByteArray record = LogLines({"Corvasta - 64-bit (Version 6.2.37) [01] - Data backup",
                                     "  ==> Start: 2024-12-15 10:30:00 - Task", "   *** Errors during backup!", ""});
    // A complete run with the default log. The exit status is read through the hook, and passing
    // true to CloseLogFile asks for the record, which is written only when the status is not 0.
    auto run = [&](TLogService& log, int status) {
        exitStatus = status;
        ASSERT_EQ(log.OpenLogFile(1, QString(), false), ERROR_SUCCESS);
        log.InitLog(QStringLiteral("Data backup"));
        log.BeginLog(clock, QStringLiteral("Task"));
        log.CloseLogFile(true);
    };

    TLogService log(Env());
    run(log, 0);
    EXPECT_FALSE(Exists(errors));
    run(log, 4);
    EXPECT_EQ(ReadBytes(errors), Bom + record);
    // The error log was free, so the first attempt succeeded and no pause was asked for.
    EXPECT_TRUE(pauses.empty());
    run(log, 4);
    EXPECT_EQ(ReadBytes(errors), Bom + record + record);

    // Other statuses by their text.
    QFile::remove(errors);
    run(log, 5);
    run(log, 99);
    // Keeps only the status lines of both records, since the headers and start lines are the same
    // as before.
    EXPECT_EQ(FileLines(errors).filter(QStringLiteral("***")),
              QStringList({QStringLiteral("   *** Canceled by user!"), QStringLiteral("   *** Unexpected error!")}));

    // Not asked for, or portable: nothing.
    QFile::remove(errors);
    exitStatus = 4;
    ASSERT_EQ(log.OpenLogFile(1, QString(), false), ERROR_SUCCESS);
    log.CloseLogFile(false);
    TLogEnvironment portableEnv = Env();
    portableEnv.IsPortable = true;
    TLogService portable(portableEnv);
    run(portable, 4);
    EXPECT_FALSE(Exists(errors));
}

// The record of a failed run names each file that failed and why, at any
// level of the task's log, even with none: "Errors during backup" alone sent
// the person searching.
TEST_F(LogServiceTest, TheErrorLogRecordNamesEachFailureAndItsCause)
{
    const QString errors = LogPath(QStringLiteral("QxErrors.log"));
    exitStatus = 4;
    // The failures are collected apart from what the log takes: mode 0x00 writes no log at all and
    // 0x01 no detail lines, yet the record must name both errors with their causes.
    for (int mode : {0x00, 0x01, 0x02, 0x83}) {
        SCOPED_TRACE(mode);
        QFile::remove(errors);
        TLogService log(Env());
        ASSERT_EQ(log.OpenLogFile(mode, QStringLiteral("Task.log"), false), ERROR_SUCCESS);
        log.InitLog(QStringLiteral("Data backup"));
        log.BeginLog(clock, QStringLiteral("Task"));
        log.WriteErrorToLog(QStringLiteral("B"), QStringLiteral("Could not open file: sub/locked.txt"),
                            QStringLiteral("Permission denied"));
        // Two details belong to one failure and are joined in the record as "(Not a directory;
        // second cause)".
        log.WriteErrorToLog(QStringLiteral("B"), QStringLiteral("Could not create directory: \"/dst/sub\""),
                            QStringLiteral("Not a directory"), QStringLiteral("second cause"));
        // A source's status line after an error is none of its causes.
        log.WriteToLog(QStringLiteral("      => Status: 3 files copied (2 errors)"));
        // With 0x83 this repeats both errors in the task's log. The record must still list each of
        // them once.
        log.WriteErrorSummary();
        log.CloseLogFile(true);
        // Drops the header and the start line and leaves the status line, the failures and the
        // closing blank line.
        QStringList body = FileLines(errors).mid(2);
        // Of the four modes only 0x83 gives numbers: it has the summary bit and its level, 3, is
        // above 1. The record uses the same wording as the task's log, so the others show neither
        // number nor letter.
        const bool numbers = (mode & lmErrorSummary) && (mode & lmLevelMask) > 1;
        const auto numbered = [numbers](int n) { return numbers ? QStringLiteral("(%1) B: ").arg(n) : QString(); };
        EXPECT_EQ(body, QStringList({QStringLiteral("   *** Errors during backup!"),
                                     QStringLiteral("      => ") + numbered(1) +
                                         QStringLiteral("Could not open file: sub/locked.txt (Permission denied)"),
                                     QStringLiteral("      => ") + numbered(2) +
                                         QStringLiteral("Could not create directory: \"/dst/sub\" (Not a directory; "
                                                        "second cause)"),
                                     QString()}));
    }
    // A status that is itself the one failure is not told twice.
    QFile::remove(errors);
    exitStatus = 5;
    TLogService log(Env());
    ASSERT_EQ(log.OpenLogFile(1, QString(), false), ERROR_SUCCESS);
    log.InitLog(QStringLiteral("Data backup"));
    log.BeginLog(clock, QStringLiteral("Task"));
    // A plain line with "***" counts as a failure too, without going through WriteErrorToLog. Its
    // text equals the end status below except for the indentation and the exclamation mark, so the
    // record gives the status alone and leaves out the "=>" line that belongs to it.
    log.WriteToLog(QStringLiteral("  *** Canceled because of full destination volume"));
    log.WriteToLog(lmLong, QStringLiteral("      => 0 B remaining"));
    // Takes the place of the text for status 5, which would read "Canceled by user!".
    log.SetEndStatusText(QStringLiteral("Canceled because of full destination volume!"));
    log.CloseLogFile(true);
    EXPECT_EQ(FileLines(errors).mid(2), QStringList({QStringLiteral("   *** Canceled because of full destination volume!"),
                                                     QString()}));
}

// A line made only when a log takes it: written exactly where a plain line
// of its level would be, and, where left out, ending the causes of an error
// above it just as the written line does.
TEST_F(LogServiceTest, RoutineLinesAreMadeOnlyForALogThatTakesThem)
{
    for (int mode : {0x01, 0x02, 0x03}) {
        SCOPED_TRACE(mode);
        TLogService log(Env());
        const QString name = QStringLiteral("r%1.log").arg(mode);
        ASSERT_EQ(log.OpenLogFile(mode, name, false), ERROR_SUCCESS);
        int made = 0;
        // The counter shows whether the text was made at all. At level 1 the function must not be
        // called, which is what spares the work of building lines nobody reads.
        log.WriteRoutineLine(lmLong, [&] {
            ++made;
            return QStringLiteral("routine");
        });
        log.CloseLogFile(false);
        const bool taken = mode >= 0x02;
        EXPECT_EQ(made, taken ? 1 : 0);
        EXPECT_EQ(FileLines(LogPath(name)).contains(QStringLiteral("routine")), taken);
    }

    const QString errors = LogPath(QStringLiteral("QxErrors.log"));
    exitStatus = 4;
    // Two runs that differ only in how the "Copied" line is written, once as a plain line and once
    // as a routine line; their records must be equal.
    QList<QStringList> records;
    for (bool routine : {false, true}) {
        QFile::remove(errors);
        TLogService log(Env());
        ASSERT_EQ(log.OpenLogFile(0x01, QStringLiteral("Task.log"), false), ERROR_SUCCESS);
        log.InitLog(QStringLiteral("Data backup"));
        log.BeginLog(clock, QStringLiteral("Task"));
        log.WriteToLog(QStringLiteral("  *** Could not read the medium"));
        if (routine)
            log.WriteRoutineLine(lmLong, [] { return QStringLiteral("   Copied: \"a\""); });
        else
            log.WriteToLog(lmLong, QStringLiteral("   Copied: \"a\""));
        // It looks like a cause of the error, but the "Copied" line stands between them. That line
        // ends the causes even though a level 1 log does not take it, so this note must not reach
        // the record.
        log.WriteToLog(QStringLiteral("   => a later note"));
        log.CloseLogFile(true);
        records << FileLines(errors).mid(2);
    }
    EXPECT_EQ(records[1], records[0]);
    EXPECT_FALSE(records[1].join(QLatin1Char('\n')).contains(QStringLiteral("later note")));
}

TEST_F(LogServiceTest, ErrorLogIsTriedTwiceTwoSecondsApart)
{
    QDir().mkpath(root + QStringLiteral("logs"));
    const QString errors = LogPath(QStringLiteral("QxErrors.log"));
    WriteBytes(errors, Bom);
    exitStatus = 2;

    // Held throughout: two attempts, one pause, no record.
    {
        // Lives until the end of the block and so blocks both attempts. The run itself still
        // closes normally and only the record is missing.
        HeldLock other(errors);
        ASSERT_TRUE(other.Locked());
        TLogService log(Env());
        ASSERT_EQ(log.OpenLogFile(1, QString(), false), ERROR_SUCCESS);
        log.CloseLogFile(true);
        EXPECT_EQ(pauses, std::vector<int>({2000}));
        EXPECT_EQ(ReadBytes(errors), Bom);
    }

    // Released during the pause: the second attempt writes it.
    pauses.clear();
    auto other = std::make_unique<HeldLock>(errors);
    ASSERT_TRUE(other->Locked());
    // Frees the file after the first attempt has failed and before the second begins. A
    // std::unique_ptr is used so that the lock can end in the middle of the test.
    onPause = [&] { other.reset(); };
    TLogService log(Env());
    ASSERT_EQ(log.OpenLogFile(1, QString(), false), ERROR_SUCCESS);
    log.InitLog(QStringLiteral("Data backup"));
    log.CloseLogFile(true);
    EXPECT_EQ(pauses, std::vector<int>({2000}));
    EXPECT_TRUE(FileLines(errors).contains(QStringLiteral("   *** Destination path not found!")));
}

TEST_F(LogServiceTest, TemporaryLogIsFilteredByItsModeAndDeletedAtClose)
{
    // The temporary log follows the level, warning and numbering rules of the task's log, and it
    // has no closing blank line. It is kept when a mail is wanted or when the mode has the print
    // bit 0x40.
    struct Case {
        int mode;
        bool mailLog;
        const char* lines;  // of the temporary log, "|"-joined
    } cases[] = {
        {0x01, true, "short|   *** Failed (why)"},
        {0x05, true, "short|warning|   *** Failed (why)"},
        {0x82, true, "short|long|warning|   *** (1) B: Failed|      => why"},
        {0x41, false, "short|   *** Failed (why)"},  // printing keeps one too
    };
    for (const Case& c : cases) {
        QFile::remove(LogPath(QStringLiteral("Mailed.log")));  // written without a header
        TLogService log(Env());
        ASSERT_EQ(log.OpenLogFile(c.mode, QStringLiteral("Mailed.log"), c.mailLog), ERROR_SUCCESS);
        // Made of the mail prefix and the clock's time down to the second, with "-" in place of
        // ":".
        EXPECT_EQ(log.TempLogName, root + QStringLiteral("temp/Mail 24-12-15 10-30-00.log"));
        log.WriteToLog(QStringLiteral("short"));
        log.WriteToLog(lmLong, QStringLiteral("long"));
        log.WriteToLog(lmVerbose, QStringLiteral("verbose"));
        log.WriteToLog(lmWarning, QStringLiteral("warning"));
        log.WriteErrorToLog(QStringLiteral("B"), QStringLiteral("Failed"), QStringLiteral("why"));
        // Remembered here because CloseLogFile empties TempLogName.
        const QString temp = log.TempLogName;
        // Ends the temporary log but leaves the file in place, so that it can still be read or
        // sent. Only CloseLogFile deletes it.
        log.CloseTempLog();
        EXPECT_TRUE(ReadBytes(temp).startsWith(Bom));
        EXPECT_EQ(FileLines(temp).join(QLatin1Char('|')), QString::fromLatin1(c.lines)) << "mode " << c.mode;
        // Readable and writable by the owner alone.
        EXPECT_EQ(testing::StatOf(temp).st_mode & 0777, 0600u);
        log.CloseLogFile(false);
        EXPECT_FALSE(Exists(temp));
        EXPECT_TRUE(log.TempLogName.isEmpty());
    }

    // No temporary log unless asked for.
    TLogService log(Env());
    ASSERT_EQ(log.OpenLogFile(0x83, QStringLiteral("Plain.log"), false), ERROR_SUCCESS);
    EXPECT_TRUE(log.TempLogName.isEmpty());
    log.CloseLogFile(false);
}

TEST_F(LogServiceTest, TemporaryLogOfTheSameSecondGetsANameOfItsOwn)
{
    QDir().mkpath(root + QStringLiteral("temp"));
    const QString taken = root + QStringLiteral("temp/Mail 24-12-15 10-30-00.log");
    WriteBytes(taken, "another run's log");
    TLogService log(Env());
    ASSERT_EQ(log.OpenLogFile(1, QStringLiteral("Same.log"), true), ERROR_SUCCESS);
    EXPECT_EQ(log.TempLogName, root + QStringLiteral("temp/Mail 24-12-15 10-30-00-1.log"));
    log.CloseLogFile(false);
    // The other run's file is neither written to nor deleted when this run removes its own.
    EXPECT_EQ(ReadBytes(taken), QByteArray("another run's log"));
}

TEST_F(LogServiceTest, PrintBitPrintsTheTemporaryLogBeforeItIsDeleted)
{
    TLogService log(Env());
    log.TaskProtMode = 0x41;
    ASSERT_EQ(log.OpenLogFile(0x41, QStringLiteral("Print.log"), false), ERROR_SUCCESS);
    log.WriteToLog(QStringLiteral("to paper"));
    const QString temp = log.TempLogName;
    log.CloseLogFile(false);
    ASSERT_EQ(printed.size(), 1);
    EXPECT_EQ(printed.at(0).first, temp);
    // The hook read these bytes during the call, which proves that the file was still there and
    // already complete when it was printed.
    EXPECT_EQ(printed.at(0).second, Bom + LogLines({"to paper"}));
    EXPECT_FALSE(Exists(temp));
}

// Without a hook of its own the log goes to the program's log printer; with
// none (no display) the refusal is told on stderr, and a printer's failure
// too. The temporary log is deleted either way.
TEST_F(LogServiceTest, PrintBitUsesTheProgramsPrinterOrRefusesAloud)
{
    struct TCase {
        const char* name;
        bool installed;
        bool prints;
        const char* told;
    } cases[] = {
        {"no printer", false, false, "is not printed: printing needs the program's windows"},
        {"printer fails", true, false, "is not printed: paper jam"},
        {"printer prints", true, true, nullptr},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        QStringList given;
        if (c.installed) {
            // Sets an error text even when it reports success. In the last case nothing may appear
            // on stderr, so the text counts only when the return value is false.
            SetLogPrinter([&given, &c](const QString& file, QString& error) {
                given << QString::fromUtf8(ReadBytes(file));
                error = QStringLiteral("paper jam");
                return c.prints;
            });
        }
        TLogEnvironment env = Env();
        // With no hook in the environment the service falls back on the printer set for the whole
        // program.
        env.PrintFile = nullptr;
        TLogService log(env);
        log.TaskProtMode = 0x41;
        ASSERT_EQ(log.OpenLogFile(0x41, QString::fromLatin1(c.name) + QStringLiteral(".log"), false), ERROR_SUCCESS);
        log.WriteToLog(QStringLiteral("to paper"));
        const QString temp = log.TempLogName;
        ::testing::internal::CaptureStderr();
        log.CloseLogFile(false);
        const std::string err = ::testing::internal::GetCapturedStderr();
        // The printer is program-wide and refers to variables of this round, so it has to be
        // removed before they go out of scope.
        SetLogPrinter(nullptr);
        if (c.told) {
            EXPECT_NE(err.find(c.told), std::string::npos) << err;
        } else {
            EXPECT_EQ(err, std::string());
        }
        EXPECT_EQ(given.size(), c.installed ? 1 : 0);
        if (c.installed) {
            EXPECT_TRUE(given.value(0).contains(QStringLiteral("to paper")));
        }
        EXPECT_FALSE(Exists(temp));
    }
}

TEST_F(LogServiceTest, WithTheLogOffAMailLogGetsOnlyTheShortLines)
{
    TLogService log(Env());
    // Level 0 with just the summary bit: there is no log file, but a mail still wants one. The
    // temporary log is then written like a short one, with the cause on the error line, no number
    // and no summary, and the header shows [00].
    ASSERT_EQ(log.OpenLogFile(0x80, QStringLiteral("Off.log"), true), ERROR_SUCCESS);
    EXPECT_EQ(log.CurrentLogMode(), 0);
    log.InitLog(QStringLiteral("Data backup"));
    log.BeginLog(clock, QStringLiteral("Task"));
    log.WriteToLog(lmLong, QStringLiteral("long"));
    log.WriteErrorToLog(QStringLiteral("B"), QStringLiteral("Failed"), QStringLiteral("why"));
    log.WriteErrorSummary();
    const QString temp = log.TempLogName;
    log.CloseTempLog();
    EXPECT_EQ(FileLines(temp), QStringList({QStringLiteral("Corvasta - 64-bit (Version 6.2.37) [00] - Data backup"),
                                            QStringLiteral("  ==> Start: 2024-12-15 10:30:00 - Task"),
                                            QStringLiteral("   *** Failed (why)")}));
    log.CloseLogFile(false);
    EXPECT_FALSE(Exists(LogPath(QStringLiteral("Off.log"))));
    // Not even the folder for the logs is made when the log is off.
    EXPECT_FALSE(QDir(root + QStringLiteral("logs")).exists());
}

TEST_F(LogServiceTest, ALogThatCannotBeOpenedIsOffAndReported)
{
    // A plain file stands where the path needs a folder, so "afile/sub" cannot be created whatever
    // the rights of the user.
    WriteBytes(root + QStringLiteral("afile"), "x");
    TLogService log(Env());
    const QString bad = root + QStringLiteral("afile/sub/Task.log");
    const SysError err = log.OpenLogFile(0x82, bad, true);
    EXPECT_NE(err, ERROR_SUCCESS);
    EXPECT_EQ(log.CurrentLogMode(), 0);
    // The name is kept although nothing was opened, because the message shown by CheckLogError has
    // to give it.
    EXPECT_EQ(log.LastLogFile, bad);
    EXPECT_TRUE(log.TempLogName.isEmpty());  // no temporary log after a failure
    log.InitLog(QStringLiteral("Data backup"));
    log.WriteErrorToLog(QStringLiteral("B"), QStringLiteral("Failed"));
    // With neither a log nor a temporary log open, errors are not counted.
    EXPECT_EQ(log.ErrorCount(), 0);

    log.CheckLogError(ERROR_SUCCESS, true);
    log.CheckLogError(ERROR_SUCCESS, false);
    EXPECT_TRUE(events.empty());
    EXPECT_TRUE(shown.isEmpty());

    log.CheckLogError(err, false);
    // The second argument chooses the way: false reports an event, true shows a text. The later
    // call with true must leave the number of events at one.
    EXPECT_EQ(events, std::vector<uint32_t>({0xC000000D}));
    log.CheckLogError(err, true);
    EXPECT_EQ(shown, QStringList({QStringLiteral("Error opening log file!\r\n") + SystemErrorMessage(err) +
                                  QStringLiteral("\r\n") + bad}));
    EXPECT_EQ(events.size(), 1u);
    log.CloseLogFile(false);
    EXPECT_FALSE(Exists(root + QStringLiteral("afile/sub")));
}

// A log name that points at a file this program did not write: the file
// is never appended to, emptied or moved aside; the default log takes the
// run and says why.
TEST_F(LogServiceTest, AFileThatIsNoLogIsRefusedAndTheDefaultLogUsed)
{
    QDir().mkpath(root + QStringLiteral("logs"));
    const QString conf = root + QStringLiteral("app.conf");
    // About 2000 bytes against a limit of one unit, so a log of this size would be rotated.
    // Together with the overwrite bit of 0x101 this covers each way in which the service could
    // change the file.
    const QByteArray content = "[server]\nport=8080\n" + QByteArray(2000, 'c');
    TLogEnvironment env = Env();
    env.LogSize = 1;  // a log of this size would be moved aside
    for (const int mode : {0x01, 0x101}) {
        WriteBytes(conf, content);
        TLogService log(env);
        ASSERT_EQ(log.OpenLogFile(mode, conf, false), ERROR_SUCCESS);
        EXPECT_EQ(log.RefusedLogName, conf);
        EXPECT_EQ(log.LastLogFile, LogPath(QStringLiteral("corvasta.log")));
        log.InitLog(QStringLiteral("Data backup"));
        // Shows a text although the error is ERROR_SUCCESS: the opening did succeed, with the
        // default log, but the refused name has to be told.
        log.CheckLogError(ERROR_SUCCESS, true);
        log.CloseLogFile(false);
        EXPECT_EQ(ReadBytes(conf), content) << mode;
        // The settings file is still the only file beside the folders, so nothing was moved to a
        // dated or numbered name next to it.
        EXPECT_EQ(QDir(root).entryList(QDir::Files), QStringList{QStringLiteral("app.conf")}) << mode;
        ASSERT_FALSE(shown.isEmpty());
        EXPECT_TRUE(shown.last().contains(conf));
        EXPECT_TRUE(ReadBytes(LogPath(QStringLiteral("corvasta.log"))).contains(QFile::encodeName(conf)));
    }
    EXPECT_TRUE(IsProgramLogFile(LogPath(QStringLiteral("corvasta.log"))));

    // What counts as a log of this program.
    const struct {
        QByteArray bytes;
        bool log;
    } cases[] = {
        {"", true},
        {Bom, true},
        {Bom + "\r\n\r\n", true},
        {Bom + Header + "  ==> Start", true},
        {Bom + "Continuation of \"x\"\r\n\r\n" + Header, true},
        {Bom + "   *** a warning of the task file\r\n" + Header, true},
        {"key=value\n", false},
        {Bom + "Notes (1.2) - mine\r\n", false},
        {QByteArray(5000, 'x'), false},
        // The header line's parts, each missed in turn.
        {Bom + "Notes (1.2) - mine (Version 6.0.0.1) [01] - Data backup\r\n", true},
        {Bom + "X (beta.1.2) [0F] - D", true},
        {Bom + "X (Version 6) [01] - Data backup\r\n", false},
        {Bom + "X (Version 6.) [01] - Data backup\r\n", false},
        {Bom + "X(Version 6.0) [01] - Data backup\r\n", false},
        {Bom + "X (a (Version 6.0)) [01] - Data backup\r\n", false},
        {Bom + "X (Version 6.0) [0f] - Data backup\r\n", false},
        {Bom + "X (Version 6.0) [1] - Data backup\r\n", false},
        {Bom + "X (Version 6.0) [01] -  Data backup\r\n", false},
        {Bom + "X (Version 6.0) [01] - \r\n", false},
        {Bom + "X (Version 6.0) [01] - ", false},
    };
    for (const auto& c : cases) {
        WriteBytes(conf, c.bytes);
        EXPECT_EQ(IsProgramLogFile(conf), c.log) << c.bytes.left(60).toStdString();
    }
    // A missing file counts as a log, since it can be created under that name. A folder or a
    // device never does.
    EXPECT_TRUE(IsProgramLogFile(root + QStringLiteral("missing.log")));
    EXPECT_FALSE(IsProgramLogFile(root));
    EXPECT_FALSE(IsProgramLogFile(QStringLiteral("/dev/null")));
}

TEST(LogEnvironment, FromProgramSettings)
{
    // These are globals of the program, saved here and restored at the end. The checks between are
    // EXPECTs, which go on after a failure, so the restoring is always reached.
    const TQxSettings savedSettings = ProgramSettings;
    const QString savedLogFile = ProgramLogFile, savedWorkTemp = WorkTempDir;
    ProgramSettings.Directories.LogDir = QStringLiteral("/data/logs");
    ProgramSettings.LogSettings.LogSize = 250;
    ProgramSettings.LogSettings.DecimalSizes = true;
    ProgramSettings.LogSettings.MailLogPrefix = QStringLiteral("Report");
    ProgramLogFile = QStringLiteral("/data/logs/corvasta.log");
    WorkTempDir = QStringLiteral("/run/user/1000/corvasta");

    TLogEnvironment env = TLogEnvironment::FromProgramSettings();
    // The settings hold the folders without a final slash and the environment adds it.
    EXPECT_EQ(env.LogDir, QStringLiteral("/data/logs/"));
    EXPECT_EQ(env.TempDir, QStringLiteral("/run/user/1000/corvasta/"));
    EXPECT_EQ(env.DefaultLogName, QStringLiteral("/data/logs/corvasta.log"));
    EXPECT_EQ(env.LogSize, 250);
    EXPECT_TRUE(env.DecimalSizes);
    EXPECT_EQ(env.MailLogPrefix, QStringLiteral("Report"));

    // Taken again after a change, keeping what the owner set.
    env.IsPortable = true;
    env.Sleep = [](int) {};
    ProgramSettings.LogSettings.LogSize = 10;
    // Copies the settings once more into an environment already in use. IsPortable and the hooks
    // do not come from the settings and must keep their values.
    env.TakeProgramSettings();
    EXPECT_EQ(env.LogSize, 10);
    EXPECT_TRUE(env.IsPortable);
    EXPECT_TRUE(static_cast<bool>(env.Sleep));

    ProgramSettings = savedSettings;
    ProgramLogFile = savedLogFile;
    WorkTempDir = savedWorkTemp;
}

TEST(ShowProtMode, Texts)
{
    // Level 0 is "Off" whatever other bits are set. The letters come in the order W (0x04), E
    // (0x80), P (0x40), so 0xC5 is "Short (WEP)". W is shown only at level 1, since longer logs
    // take warnings anyway: 0x06 is plain "Long". The overwrite bit of 0x1C3 has no letter.
    struct Case {
        int mode;
        const char* text;
    } cases[] = {
        {0x00, "Off"},         {0xC4, "Off"},        {0x01, "Short"},         {0x05, "Short (W)"},
        {0xC5, "Short (WEP)"}, {0x86, "Long (E)"},   {0x06, "Long"},          {0x43, "Verbose (P)"},
        {0x1C3, "Verbose (EP)"},
    };
    for (const Case& c : cases) EXPECT_EQ(ShowProtMode(c.mode), QString::fromLatin1(c.text)) << c.mode;
}

}  // namespace
}  // namespace corvasta
