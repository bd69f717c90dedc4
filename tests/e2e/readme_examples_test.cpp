// The task files the README shows work as the README says: each is taken
// from README.md itself (a fenced block beginning "; file: <name>"), its
// example folders put in a temporary folder, and run by the built program,
// so that the README cannot drift from the program.
#include "e2e_support.h"
#include "slot_support.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QFileInfo>
#include <QMap>
#include <QRegularExpression>

#include <utime.h>
#include "support/build_paths.h"

using namespace corvasta;
using namespace corvasta::testing;

namespace {

// Pulls the ini blocks out of the README and plays them through the program as one long scenario.
// The fixture turns the README into a map from file name to content; the test writes the task
// files and runs backup, verify, restore, clean-up and automatic backup in that order. All runs
// share one temporary folder and build on what earlier ones left: verify and restore read the
// copies the backup made, and the clean-up deletes one of them, so the order matters.
class ReadmeE2E : public ::testing::Test, public SlotFixture {
protected:
    // The example files of the README by name, with their folders moved
    // into this test's folder.
    QMap<QString, QByteArray> Examples() const
    {
        QFile readme((SourceDir() + QStringLiteral("/README.md")));
        if (!readme.open(QIODevice::ReadOnly)) return {};
        const QString text = QString::fromUtf8(readme.readAll());
        // The body is matched lazily and ends at the first closing fence; a greedy match would run
        // on to the last one and swallow the blocks between.
        static const QRegularExpression block(QStringLiteral("```ini\\n; file: ([^\\n]+)\\n(.*?)```"),
                                              QRegularExpression::DotMatchesEverythingOption);
        QMap<QString, QByteArray> files;
        for (auto it = block.globalMatch(text); it.hasNext();) {
            const auto m = it.next();
            QString body = m.captured(2);
            // With a temporary folder /tmp/t, /home/me/documents becomes /tmp/t/me/documents.
            body.replace(QStringLiteral("/home/me"), Path(QStringLiteral("me")));
            body.replace(QStringLiteral("/media/backup"), Path(QStringLiteral("backup")));
            files.insert(m.captured(1).trimmed(), body.toUtf8());
        }
        return files;
    }

    static void MakeOld(const QString& file)
    {
        const time_t old = QDateTime::currentDateTime().addYears(-1).toSecsSinceEpoch();
        utimbuf times{old, old};
        ::utime(QFile::encodeName(file).constData(), &times);
    }
};

TEST_F(ReadmeE2E, EveryExampleTaskFileRuns)
{
    const QMap<QString, QByteArray> files = Examples();
    // QMap gives its keys sorted, so the expected names stand in alphabetical order, not the
    // README's. An unreadable README gives an empty map and also stops the test here.
    ASSERT_EQ(files.keys(), QStringList({QStringLiteral("corvasta.ini"), QStringLiteral("daily.buj"),
                                         QStringLiteral("daily.rsj"), QStringLiteral("daily.vfj"),
                                         QStringLiteral("old.cuj")}));
    Write(QStringLiteral("me/documents/letter.txt"), "dear");
    Write(QStringLiteral("me/documents/notes/todo.txt"), "todo");
    QDir().mkpath(Path(QStringLiteral("backup")));
    QDir().mkpath(Path(QStringLiteral("me/restored")));
    for (auto it = files.cbegin(); it != files.cend(); ++it)
        if (it.key() != QStringLiteral("corvasta.ini")) Write(it.key(), it.value());
    Write(QStringLiteral("me/daily.buj"), files.value(QStringLiteral("daily.buj")));

    // Copies lie under the backup folder by their full source path: with /tmp/t this is
    // /tmp/t/backup/tmp/t/me/documents.
    const QString copy = Path(QStringLiteral("backup")) + Path(QStringLiteral("me/documents"));
    struct Step {
        QString option, file, endLine;
    } steps[] = {
        {QStringLiteral("/force"), QStringLiteral("daily.buj"), QStringLiteral("Status: OK - 2 of 2 files copied")},
        {QStringLiteral("/verify"), QStringLiteral("daily.vfj"), QStringLiteral("Status: OK (2 files verified)")},
        {QStringLiteral("/restore"), QStringLiteral("daily.rsj"), QStringLiteral("Status: OK (2 files restored)")},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.file.toStdString());
        const SplitRun run = RunSplit({s.option, s.file});
        EXPECT_EQ(run.ExitCode, 0) << Show(run);
        EXPECT_TRUE(run.Out.contains(s.endLine)) << Show(run);
        EXPECT_TRUE(run.Err.isEmpty()) << Show(run);
    }
    EXPECT_EQ(Read(QStringLiteral("me/restored/notes/todo.txt")), "todo");

    // Only what is older than the clean-up's six months goes.
    MakeOld(copy + QStringLiteral("/notes/todo.txt"));
    const SplitRun clean = RunSplit({QStringLiteral("/clean"), QStringLiteral("old.cuj")});
    EXPECT_EQ(clean.ExitCode, 0) << Show(clean);
    EXPECT_TRUE(clean.Out.contains(QStringLiteral("files deleted: 1, directories deleted: 1"))) << Show(clean);
    EXPECT_TRUE(clean.Err.isEmpty()) << Show(clean);
    EXPECT_FALSE(QFileInfo::exists(copy + QStringLiteral("/notes")));
    EXPECT_TRUE(QFileInfo::exists(copy + QStringLiteral("/letter.txt")));

    // The automatic daily backup: due at the first logon of the day.
    QDir().mkpath(QFileInfo(SettingsFile()).path());
    QFile settings(SettingsFile());
    ASSERT_TRUE(settings.open(QIODevice::WriteOnly));
    settings.write(files.value(QStringLiteral("corvasta.ini")));
    // Closing flushes the buffered settings to disk before the program, a separate process, reads
    // them.
    settings.close();
    // This copy is left from the first backup; if it stayed, the last check would pass even when
    // the automatic run copied nothing.
    QFile::remove(copy + QStringLiteral("/letter.txt"));
    const SplitRun automatic = RunSplit({QStringLiteral("/auto")});
    EXPECT_EQ(automatic.ExitCode, 0) << Show(automatic);
    EXPECT_TRUE(automatic.Out.contains(QStringLiteral("start-up delay of 10 seconds"))) << Show(automatic);
    EXPECT_TRUE(QFileInfo::exists(copy + QStringLiteral("/letter.txt"))) << Show(automatic);
}

}  // namespace
