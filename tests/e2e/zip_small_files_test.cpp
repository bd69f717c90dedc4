// Zip backups of many small files, which the writer reads, compresses and
// writes several at a time: one file that cannot be read among hundreds is
// reported and counted like any failed file while the others all reach the
// archive, and a run stopped in the middle leaves no archive behind under
// the archive's name.
#include "e2e_support.h"

#include "engine/zip_read.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QThread>

#include <csignal>

#include <unistd.h>

using namespace corvasta;
using namespace corvasta::testing;

namespace {

class ZipSmallFilesE2E : public ::testing::Test, public ProgramFixture {
protected:
    void SetUp() override
    {
        src = Path(QStringLiteral("src"));
        dst = Path(QStringLiteral("dst"));
        QDir().mkpath(dst);
        for (int i = 0; i < Files; ++i) {
            QByteArray data;
            for (int j = 0; j < 40 + (i * 37) % 400; ++j) data += QByteArray::number(i * 1000 + j) + ' ';
            Write(SafeName(i), data);
        }
    }

    static QString SafeName(int i)
    {
        return QStringLiteral("src/d%1/f%2.txt").arg(i % 10).arg(i, 4, 10, QLatin1Char('0'));
    }

    TTaskSettings ZipTask(bool encrypted) const
    {
        TTaskSettings t = Task(dst, {src});
        t.DestMode = dmOneZip;
        t.ZipName = QStringLiteral("Backup");
        t.Compress = true;
        if (encrypted) {
            t.Encrypt = 3;
            t.FixPassword = true;
            t.Password = QStringLiteral("small files");
        }
        return t;
    }

    static constexpr int Files = 300;
    QString src, dst;
};

TEST_F(ZipSmallFilesE2E, OneUnreadableFileAmongManyFailsAlone)
{
    // A link to nothing cannot be opened, whoever runs the test; a file
    // without read permission only when not run by the superuser.
    ASSERT_TRUE(QFile::link(Path(QStringLiteral("nowhere")), Path(QStringLiteral("src/d3/broken.txt"))));
    const bool privateFile = geteuid() != 0;
    if (privateFile) {
        Write(QStringLiteral("src/d7/private.txt"), "secret");
        QFile::setPermissions(Path(QStringLiteral("src/d7/private.txt")), QFileDevice::WriteOwner);
    }
    for (const bool encrypted : {false, true}) {
        SCOPED_TRACE(encrypted ? "AES" : "deflate");
        QDir(dst).removeRecursively();
        QDir().mkpath(dst);
        QFile::remove(Path(QStringLiteral("task.log")));
        const ProgramRun run = RunProgram({QStringLiteral("/force"), Save(ZipTask(encrypted))});
        // As for any file that fails: the run ends with "not every file".
        EXPECT_EQ(run.ExitCode, 4) << run.Output.toStdString() << Log().toStdString();
        const QString log = Log();
        EXPECT_TRUE(log.contains(QStringLiteral("broken.txt"))) << log.toStdString();
        if (privateFile) {
            EXPECT_TRUE(log.contains(QStringLiteral("private.txt"))) << log.toStdString();
        }

        const QString zip = dst + QStringLiteral("/Backup.zip");
        ASSERT_TRUE(QFileInfo::exists(zip)) << log.toStdString();
        TZipRead reader(zip, encrypted ? PasswordBytes(QStringLiteral("small files")) : QByteArray());
        reader.ReadDirectory();
        QStringList files;
        const QString out = Path(QStringLiteral("out.bin"));
        for (int i = 0; i < reader.Count(); ++i) {
            const QString name = reader.Filename(i);
            if (name.endsWith(QLatin1Char('/'))) continue;
            files << name.section(QLatin1Char('/'), -1);
            // Every entry reads back with its check value right.
            EXPECT_NO_THROW(reader.ExtractToFile(i, out, false)) << name.toStdString();
        }
        files.sort();
        QStringList expected;
        for (int i = 0; i < Files; ++i) expected << SafeName(i).section(QLatin1Char('/'), -1);
        expected.sort();
        EXPECT_EQ(files, expected);
        if (!encrypted) {
            QProcess unzip;
            unzip.start(QStringLiteral("unzip"), {QStringLiteral("-tq"), zip});
            if (unzip.waitForStarted(10000)) {
                unzip.waitForFinished(60000);
                EXPECT_EQ(unzip.exitCode(), 0) << unzip.readAll().toStdString();
            }
        }
    }
}

TEST_F(ZipSmallFilesE2E, AStoppedRunLeavesNoArchive)
{
    TTaskSettings t = ZipTask(false);
    t.Speed = 64;  // kB/s: the files take seconds
    const ProgramRun run = RunProgram({QStringLiteral("/force"), Save(t)}, [](QProcess& p) { TerminateWhenHandled(p); });
    EXPECT_EQ(run.ExitCode, 5) << run.Output.toStdString() << Log().toStdString();
    EXPECT_FALSE(QFileInfo::exists(dst + QStringLiteral("/Backup.zip"))) << Log().toStdString();
}

}  // namespace
