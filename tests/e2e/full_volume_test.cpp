// A backup whose destination fills up, on a small file system of its own
// that only a child process sees: what the log says of the run must agree
// with itself.
#include "e2e_support.h"

#include "support/file_fixtures.h"
#include "support/tiny_fs.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

#include <spawn.h>
#include <sys/wait.h>

#include <string>
#include <vector>
#include "support/build_paths.h"

using namespace corvasta;
using namespace corvasta::testing;

namespace {

// The number of "N files copied" ("No files copied": 0) or "N of M files
// copied" after `label`.
int CopiedCount(const QString& log, const QString& label)
{
    const QRegularExpression re(QRegularExpression::escape(label) + QStringLiteral("(No|\\d+) (?:files? copied|of )"));
    const QRegularExpressionMatch m = re.match(log);
    if (!m.hasMatch()) return -1;
    return m.captured(1) == QLatin1String("No") ? 0 : m.captured(1).toInt();
}

// The M of "N of M files copied" after `label`; -1 without one.
int TotalCount(const QString& text, const QString& label)
{
    const QRegularExpression re(QRegularExpression::escape(label) + QStringLiteral("\\d+ of (\\d+) files copied"));
    const QRegularExpressionMatch m = re.match(text);
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

class FullVolumeE2E : public ::testing::Test, public ProgramFixture {};

TEST_F(FullVolumeE2E, TheRunSaysOnceWhyItStoppedAndItsCountsAgree)
{
    // More than the volume takes, in files large enough that several copies
    // are under way when it fills up.
    // Many more than it takes: the run stops long before it reaches them all.
    constexpr int files = 40;
    for (int i = 0; i < files; ++i)
        Write(QStringLiteral("src/f%1.bin").arg(i), RandomBytes(100 << 10, static_cast<quint32>(i + 2)));
    const QString dst = Path(QStringLiteral("dst"));
    const struct {
        TDestMode mode;
        const char* what;
        bool copies;  // separate copies, whose verbose log says what room is left where
    } cases[] = {
        {dmOneDir, "separate copies", true},
        {dmDrives, "folders per volume", true},
        {dmOneZip, "one archive for the run", false},
        {dmZipRoot, "one archive per source", false},
        {dmZipOrg, "one archive per folder", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QDir(dst).removeRecursively();
        QDir().mkpath(dst);
        QFile::remove(Path(QStringLiteral("task.log")));
        TTaskSettings t = Task(dst, {Path(QStringLiteral("src"))});
        t.DestMode = c.mode;
        t.ZipName = QStringLiteral("Backup");
        t.Compress = true;
        t.LogFile = 3;  // verbose
        const std::string taskFile = Save(t).toStdString();
        const QProcessEnvironment env = Environment();
        const int rc =
            InTinyFileSystem(dst, 300, [&] { return SpawnProgram({ProgramFile().toStdString(), "/force", taskFile}, env); });
        if (rc == -1) GTEST_SKIP() << "no small file system can be mounted here";
        const QString log = Log();
        EXPECT_EQ(rc, 5) << log.toStdString();
        EXPECT_EQ(log.count(QStringLiteral("*** Canceled because of full destination volume")), 1) << log.toStdString();
        EXPECT_FALSE(log.contains(QStringLiteral("Terminated by user"))) << "nobody cancelled\n" << log.toStdString();
        // What the source's line says was copied is what the run's total says.
        const int sourceLine = CopiedCount(log, QStringLiteral("=> Status: "));
        EXPECT_GE(sourceLine, 0) << log.toStdString();
        EXPECT_EQ(sourceLine, CopiedCount(log, QStringLiteral("Backup: "))) << log.toStdString();
        // The total is the task's, not the files the run reached before the
        // volume filled up.
        EXPECT_EQ(TotalCount(log, QStringLiteral("Backup: ")), files) << log.toStdString();
        // The volume that is full is named: the small one, not the root of
        // the system's file system the copies' folders name.
        if (c.copies) {
            EXPECT_TRUE(log.contains(QStringLiteral(" remaining on drive ") + dst)) << log.toStdString();
            EXPECT_FALSE(log.contains(QStringLiteral(" remaining on drive /\r\n"))) << log.toStdString();
        }
    }
}

}  // namespace
