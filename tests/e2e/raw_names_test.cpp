// Names that are not UTF-8 (written by old programs, other locales, other
// systems) are backed up like any other: the copy and the archive entry
// keep the name's bytes, and a restore gives back the very same name.
#include "e2e_support.h"

#include "engine/zip_read.h"
#include "platform/posix_file.h"
#include "support/external_tool.h"
#include "support/raw_files.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace corvasta;
using namespace corvasta::testing;

namespace {

QByteArray Bytes(const QString& path) { return QFile::encodeName(path); }

// The standard output of a shell command line given as bytes (so that it can
// name files whose names are not text).
QByteArray ShellOutput(const QByteArray& command, int& exitCode)
{
    QByteArray out;
    FILE* pipe = ::popen(command.constData(), "r");
    if (!pipe) return out;
    char buffer[4096];
    size_t n = 0;
    while ((n = ::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, static_cast<qsizetype>(n));
    const int status = ::pclose(pipe);
    exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return out;
}

class RawNamesE2E : public ::testing::Test, public ProgramFixture {
protected:
    // Qt's own removal cannot name what is left behind.
    void TearDown() override
    {
        int rc = 0;
        ShellOutput("rm -rf '" + Bytes(Path(QString())) + "'/*", rc);
    }

    void SetUp() override
    {
        src = Path(QStringLiteral("src"));
        dst = Path(QStringLiteral("dst"));
        QDir().mkpath(src);
        // Latin-1 bytes, as an old program would have written them.
        ::mkdir((Bytes(src) + "/caf\xe9-\xff").constData(), 0755);
        WriteRaw(Bytes(src) + "/caf\xe9-\xff/inner.txt", "inside the odd folder");
        WriteRaw(Bytes(src) + "/file-\xff.txt", "odd file");
        WriteRaw(Bytes(src) + "/plain.txt", "plain");
    }

    QString src, dst;
};

TEST_F(RawNamesE2E, PlainCopiesKeepTheNamesBytes)
{
    const ProgramRun run = RunProgram({QStringLiteral("/force"), Save(Task(dst, {src}))});
    ASSERT_EQ(run.ExitCode, 0) << run.Output.toStdString() << Log().toStdString();
    const QByteArray copy = Bytes(dst + src);
    EXPECT_EQ(ReadRaw(copy + "/file-\xff.txt"), QByteArray("odd file"));
    EXPECT_EQ(ReadRaw(copy + "/caf\xe9-\xff/inner.txt"), QByteArray("inside the odd folder"));
    EXPECT_EQ(ReadRaw(copy + "/plain.txt"), QByteArray("plain"));

    // A synchronising run finds the copies in place (nothing is copied
    // again) and removes only the copy of what was deleted at the source.
    ASSERT_EQ(::unlink((Bytes(src) + "/file-\xff.txt").constData()), 0);
    TTaskSettings t = Task(dst, {src});
    t.SyncMode = syAll;
    const ProgramRun again = RunProgram({QStringLiteral("/force"), Save(t)});
    ASSERT_EQ(again.ExitCode, 0) << again.Output.toStdString() << Log().toStdString();
    EXPECT_TRUE(Log().contains(QStringLiteral("0 of "))) << Log().toStdString();
    EXPECT_EQ(ReadRaw(copy + "/file-\xff.txt"), QByteArray("<missing>"));
    EXPECT_EQ(ReadRaw(copy + "/caf\xe9-\xff/inner.txt"), QByteArray("inside the odd folder"));
    EXPECT_EQ(ReadRaw(copy + "/plain.txt"), QByteArray("plain"));
}

TEST_F(RawNamesE2E, ZipEntriesHoldTheRawBytesForUnzipAndForUs)
{
    TTaskSettings t = Task(dst, {src});
    t.DestMode = dmOneZip;
    t.ZipName = QStringLiteral("Backup");
    t.Compress = true;
    t.Verify = true;
    const ProgramRun run = RunProgram({QStringLiteral("/force"), Save(t)});
    ASSERT_EQ(run.ExitCode, 0) << run.Output.toStdString() << Log().toStdString();
    const QString zip = dst + QStringLiteral("/Backup.zip");
    const ToolResult test = RunTool(QStringLiteral("unzip"), {QStringLiteral("-t"), zip});
    EXPECT_EQ(test.ExitCode, 0) << test.Output.toStdString();

    // Info-ZIP lists the names with their bytes and finds the entries by them.
    int rc = -1;
    const QByteArray zipBytes = Bytes(zip);
    const QByteArray entry = Bytes(src).mid(1);
    const QByteArray names = ShellOutput("zipinfo -1 '" + zipBytes + "'", rc);
    EXPECT_EQ(rc, 0);
    EXPECT_TRUE(names.contains(entry + "/file-\xff.txt\n")) << names.toStdString();
    EXPECT_TRUE(names.contains(entry + "/caf\xe9-\xff/\n")) << names.toStdString();
    EXPECT_EQ(ShellOutput("unzip -p '" + zipBytes + "' '" + entry + "/caf\xe9-\xff/inner.txt'", rc),
              QByteArray("inside the odd folder"));
    EXPECT_EQ(rc, 0);

    // Our own reader names the entries so that they are written under the
    // same bytes again.
    TZipRead read(zip);
    read.ReadDirectory();
    const QString own = Path(QStringLiteral("own"));
    int extracted = 0;
    for (int i = 0; i < read.Count(); ++i) {
        const QString to = own + QLatin1Char('/') + read.EntryName(i);
        if (read.Entry(i).IsDir) {
            ASSERT_EQ(PosixMakeDirs(to), ERROR_SUCCESS) << read.EntryName(i).toStdString();
            continue;
        }
        read.ExtractToFile(i, to, false);
        ++extracted;
    }
    EXPECT_EQ(extracted, 3);
    const QByteArray mine = Bytes(own) + Bytes(src);
    EXPECT_EQ(ReadRaw(mine + "/file-\xff.txt"), QByteArray("odd file"));
    EXPECT_EQ(ReadRaw(mine + "/caf\xe9-\xff/inner.txt"), QByteArray("inside the odd folder"));
}

// A line break in a name would let the name write lines of its own into
// the log: it is written as an escape, inside the line that names the file.
TEST_F(RawNamesE2E, LineBreaksInNamesAreLoggedEscaped)
{
    WriteRaw(Bytes(src) + "/evil\n  *** forged line.txt", "data");
    TTaskSettings t = Task(dst, {src});
    t.LogFile = 0x83;  // every file named
    const ProgramRun run = RunProgram({QStringLiteral("/force"), Save(t)});
    ASSERT_EQ(run.ExitCode, 0) << run.Output.toStdString() << Log().toStdString();
    EXPECT_EQ(ReadRaw(Bytes(dst + src) + "/evil\n  *** forged line.txt"), QByteArray("data"));
    const QString log = Log();
    EXPECT_TRUE(log.contains(QStringLiteral("evil\\n  *** forged line.txt"))) << log.toStdString();
    EXPECT_FALSE(log.contains(QLatin1Char('\n') + QStringLiteral("  *** forged")));
}

}  // namespace
