// A new task takes the program settings' default log and compression, and
// a run of it by the built program acts on them: its own log file, zip
// archives or gzip copies.
#include "tests/e2e/e2e_support.h"

#include <gtest/gtest.h>

#include <QDirIterator>

namespace corvasta::testing {
namespace {

class NewTaskDefaultsE2E : public ::testing::Test, public ProgramFixture {
protected:
    // The files below folder whose names end with suffix.
    QStringList FilesEndingIn(const QString& folder, const QString& suffix) const
    {
        QStringList found;
        QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString file = it.next();
            if (file.endsWith(suffix)) found << file;
        }
        return found;
    }
};

TEST_F(NewTaskDefaultsE2E, ANewTaskWritesTheLogAndCompressionTheSettingsAskFor)
{
    const struct {
        int logMode;   // "Task specific log file" is 0x200
        int compMode;  // 0 none, 1 zip, 2 gzip per file
        bool ownLog;
        const char* written;  // what the destination gets
    } cases[] = {
        {0x201, 1, true, ".zip"},
        {0x001, 2, false, ".gz"},
    };
    Write(QStringLiteral("src/a.txt"), QByteArray(4000, 'a'));
    Write(QStringLiteral("src/sub/b.txt"), QByteArray(4000, 'b'));
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.logMode);
        TQxSettings settings;
        settings.LogSettings.LogMode = c.logMode;
        settings.CopySettings.CompMode = c.compMode;
        TTaskSettings t = NewTaskForEditor(settings);
        EXPECT_EQ(t.LogName, c.ownLog ? QStringLiteral("%taskname%.log") : QString());
        EXPECT_EQ(t.LogFile, c.logMode & 0x47);
        EXPECT_TRUE(t.Compress);
        EXPECT_EQ(t.CompressAsZip, c.compMode == 1);

        const QString name = QStringLiteral("task%1").arg(++n);
        const QString bk = Path(name + QStringLiteral("-bk"));
        t.Destination = bk;
        TExtensionList source;
        source.VPath = source.SPath = Path(QStringLiteral("src"));
        source.Selected = true;
        t.Sources.push_back(source);
        const ProgramRun run = RunProgram({QStringLiteral("/force"), Save(t, name + QStringLiteral(".buj"))});
        ASSERT_EQ(run.ExitCode, 0) << run.Output.toStdString();

        EXPECT_FALSE(FilesEndingIn(bk, QString::fromLatin1(c.written)).isEmpty())
            << FilesEndingIn(bk, QString()).join(QLatin1Char(' ')).toStdString();
        const QString other = c.compMode == 1 ? QStringLiteral(".gz") : QStringLiteral(".zip");
        EXPECT_TRUE(FilesEndingIn(bk, other).isEmpty()) << FilesEndingIn(bk, other).join(' ').toStdString();

        // The task's own log holds its run; without one the run is in the
        // default log.
        const QStringList own = FilesEndingIn(Path(QStringLiteral("home")), QLatin1Char('/') + name + ".log");
        if (c.ownLog) {
            ASSERT_EQ(own.size(), 1) << FilesEndingIn(Path(QStringLiteral("home")), ".log").join(' ').toStdString();
            EXPECT_TRUE(ReadFile(own[0]).contains(QFile::encodeName(name + QStringLiteral(".buj")))) << own[0].toStdString();
        } else {
            EXPECT_TRUE(own.isEmpty()) << own.join(' ').toStdString();
        }
    }
}

}  // namespace
}  // namespace corvasta::testing
