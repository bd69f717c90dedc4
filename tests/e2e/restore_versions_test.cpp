// Which version of a file a restore brings back when the backup also holds
// security copies: the age window picks among the current copy and the
// older ones in security-copy folders, with times on both sides of 1970.
#include "restore_support.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QTimeZone>

using namespace corvasta;
using namespace corvasta::testing;

namespace {

// Two backups of one file build the versions: the first stores the 1960 text as the current copy,
// the second moves it into the security-copy folder and stores the recent one. Each case then
// restores with another age window into a folder of its own.
TEST_F(RestoreE2E, TheAgeWindowPicksTheVersionAmongTheSecurityCopies)
{
    // As seconds since 1970 this is negative, -299937600. Noon UTC keeps the local date at June 30
    // in most time zones, which the "only the day" cases depend on.
    const QDateTime oldTime(QDate(1960, 6, 30), QTime(12, 0), Qt::UTC);
    const int64_t recent = QDateTime::currentSecsSinceEpoch() - 2 * 86400;
    TTaskSettings backup = Task(bk, {src});
    backup.BakFiles = true;
    // Prefix and suffix together name the folder "~bak", and the empty file suffix leaves b.txt
    // its name inside it.
    backup.BakSec.DirMode = sdSubDir;
    backup.BakSec.DirPrefix = QStringLiteral("~");
    backup.BakSec.DirSuffix = QStringLiteral("bak");
    backup.BakSec.FileSuffix.clear();
    const QString backupTask = Save(backup);
    // The order matters: the 1960 version must be backed up first to become the older copy.
    for (const auto& [text, time] : {std::pair<const char*, int64_t>{"from 1960", oldTime.toSecsSinceEpoch()}, std::pair<const char*, int64_t>{"recent", recent}}) {
        Write(QStringLiteral("src/sub/b.txt"), text);
        SetMTime(Path(QStringLiteral("src/sub/b.txt")), time);
        const ProgramRun run = RunProgram({QStringLiteral("/force"), backupTask});
        ASSERT_EQ(run.ExitCode, 0) << run.Output.toStdString() << Log().toStdString();
    }
    // The older version went into a security-copy folder.
    ASSERT_EQ(ReadFile(bk + src + QStringLiteral("/sub/~bak/b.txt")), QByteArray("from 1960"));

    // Where both versions fit the window, the newer one wins, as with "since a date before 1960".
    // The cases counted in years hold while the 1960 version is between 60 and 70 years old.
    const struct {
        const char* what;
        QString options;
        const char* expected;  // nullptr: nothing restored
    } cases[] = {
        {"all files: the newest", QStringLiteral("Mode=0\n"), "recent"},
        {"older than a date after 1960", QStringLiteral("Mode=1\nDate=1965-01-01\n"), "from 1960"},
        {"older than a date before 1960", QStringLiteral("Mode=1\nDate=1950-01-01\n"), nullptr},
        {"since a date after 1960", QStringLiteral("Mode=2\nDate=1965-01-01\n"), "recent"},
        {"since a date before 1960", QStringLiteral("Mode=2\nDate=1950-01-01\n"), "recent"},
        {"older than 30 days", QStringLiteral("Mode=3\nTimeCount=30\n"), "from 1960"},
        {"not older than 30 days", QStringLiteral("Mode=4\nTimeCount=30\n"), "recent"},
        {"older than 60 years", QStringLiteral("Mode=9\nTimeCount=60\n"), "from 1960"},
        {"older than 70 years", QStringLiteral("Mode=9\nTimeCount=70\n"), nullptr},
        {"only the day in 1960", QStringLiteral("Mode=11\nDate=1960-06-30\n"), "from 1960"},
        {"only another day", QStringLiteral("Mode=11\nDate=1960-07-01\n"), nullptr},
        {"security copies ignored", QStringLiteral("Mode=3\nTimeCount=30\nBakDirs=1\n"), nullptr},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString out = Path(QStringLiteral("out-%1").arg(++n));
        // BakDirs=0 is added only when the case brings no BakDirs line, so the key never appears
        // twice with different values.
        const ProgramRun run = Restore(RestoreTask(QStringLiteral("Source=%1%2\nDestDir=%3\nSecurityCopies=1\n"
                                                                  "Filter=b.txt\nFilterMode=1\n")
                                                       .arg(bk, src, out) +
                                                   c.options +
                                                   (c.options.contains(QStringLiteral("BakDirs")) ? QString()
                                                                                                  : QStringLiteral("BakDirs=0\n"))));
        EXPECT_EQ(run.ExitCode, 0) << run.Output.toStdString() << RestoreLog().toStdString();
        const auto restored = Tree(out);
        if (c.expected) {
            ASSERT_EQ(restored.size(), 1u) << RestoreLog().toStdString();
            // The security copy comes back as sub/b.txt, at the place of the original and not in a
            // "~bak" folder.
            EXPECT_EQ(restored.begin()->first, QStringLiteral("sub/b.txt"));
            EXPECT_EQ(restored.begin()->second.data, QByteArray(c.expected)) << RestoreLog().toStdString();
        } else {
            EXPECT_TRUE(restored.empty()) << RestoreLog().toStdString();
            EXPECT_TRUE(RestoreLog().contains(QStringLiteral("No matching files for Restore found!")));
        }
    }
}

}  // namespace
