// Restore and verify of compressed copies on an FTP server, by the built
// program: before the list only the copies' headers are read, the data of
// a file only when the run comes to it, and let go of once it is handled.
// The server's log of whole downloads tells what was read; a temporary
// folder smaller than the backup shows that no run needs room for all of
// it.
#include "../restore_support.h"
#include "../../services/ftp_test_support.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QRandomGenerator>

#include <sys/stat.h>

using namespace corvasta;
using namespace corvasta::testing;

namespace {

class FtpReadsOnDemandE2E : public RestoreE2E {
protected:
    // Files of size bytes that do not shrink when compressed, well past the
    // header's bytes: big0.bin ... big<n-1>.bin and one with a backslash in
    // its name. Even ones are years old, odd ones from the last hour (the
    // backslash one is old for an even n); every other one only its owner
    // may read.
    void AddBigFiles(int n, int size)
    {
        for (int i = 0; i <= n; ++i) {
            QByteArray data(size, '\0');
            QRandomGenerator rng(static_cast<quint32>(i + 1));
            rng.fillRange(reinterpret_cast<quint32*>(data.data()), size / 4);
            // And a name the copy's header gives back as it was.
            const QString name = i < n ? QStringLiteral("src/big%1.bin").arg(i) : QStringLiteral("src/back\\slash.bin");
            Write(name, data);
            ::chmod(QFile::encodeName(Path(name)).constData(), i % 2 ? 0644 : 0600);
            SetMTime(Path(name), i % 2 ? QDateTime::currentSecsSinceEpoch() - 600 : 1'000'000'000 + i);
        }
    }

    QString FtpSection(int port, const QString& user, const QString& dir) const
    {
        return QStringLiteral("[Ftp]\nHost=127.0.0.1\nPort=%1\nUsername=%2\nPassword=%3\nSubDir=%4\nChangeNames=0\n")
            .arg(port)
            .arg(user, Stored(QStringLiteral("s3cret")), dir);
    }

    QString VerifyTask(const QString& body)
    {
        return ToolTask(QStringLiteral("Verify"), 2, QStringLiteral("verify.log"), body, QStringLiteral("v.vfj"));
    }
    QString VerifyLog() const { return QString::fromUtf8(ReadFile(Path(QStringLiteral("verify.log")))); }

    // The big copies the server sent whole, by their name in the backup.
    static QStringList BigOnes(const QString& log)
    {
        QStringList names;
        for (const QString& line : QString::fromUtf8(ReadFile(log)).split(QLatin1Char('\n'), Qt::SkipEmptyParts))
            if (line.contains(QStringLiteral("big")) || line.contains(QStringLiteral("slash")))
                names << line.section(QLatin1Char('/'), -1);
        names.sort();
        return names;
    }

    // The restored tree holds exactly these files of the source, with their
    // bytes and times, readable and writable by its owner alone (a server
    // keeps no modes of its own: the restore gives no others access).
    void ExpectRestored(const QString& restored, const QStringList& names)
    {
        const auto got = Tree(restored);
        const auto want = Tree(src);
        QStringList gotNames;
        for (const auto& entry : got) gotNames << entry.first;
        gotNames.sort();
        EXPECT_EQ(gotNames.join(QLatin1Char(' ')).toStdString(), names.join(QLatin1Char(' ')).toStdString());
        for (const QString& name : names) {
            ASSERT_TRUE(got.count(name) && want.count(name)) << name.toStdString();
            EXPECT_TRUE(got.at(name).data == want.at(name).data) << name.toStdString();
            EXPECT_EQ(got.at(name).mode & 0677, 0600) << name.toStdString();
            EXPECT_EQ(got.at(name).mtime, want.at(name).mtime) << name.toStdString();
        }
    }
};

// A filter and an age leave the data of the copies they do not take on the
// server; what they take comes back whole. A compressed copy is judged by
// its header and trailer, a zip copy by its directory at its end.
TEST_F(FtpReadsOnDemandE2E, AFilterAndAnAgeLeaveTheCopiesTheyDoNotTakeUnread)
{
    CORVASTA_REQUIRE(PyFtpdlibAvailable(), "python3-pyftpdlib");
    AddBigFiles(4, 512 << 10);
    const QString wholeLog = Path(QStringLiteral("whole.log"));
    // Sent slowly enough that a download cut after its header is cut
    // while the server still sends.
    PyFtpServer server({"--whole-log", wholeLog, "--retr-rate", QString::number(256 << 10)});
    ASSERT_GT(server.Port(), 0);
    const struct {
        const char* what;
        bool asZip;
        QString ext;
    } kinds[] = {{"gzip", false, QStringLiteral(".gz")}, {"single-file zip", true, QStringLiteral(".zip")}};
    for (const auto& kind : kinds) {
        SCOPED_TRACE(kind.what);
        Backup([&](TTaskSettings& t) {
            t.Compress = true;
            t.CompressAsZip = kind.asZip;
        });
        const QString folder = QStringLiteral("/bk-") + kind.ext.mid(1);
        ASSERT_EQ(QProcess::execute(QStringLiteral("cp"), {"-a", bk, server.Root() + folder}), 0);
        const QString onServer = FtpSection(server.Port(), QStringLiteral("anna"), folder + src);
        const auto copies = [&](const QStringList& names) {
            QStringList sent;
            for (const QString& name : names) sent << name + kind.ext;
            return sent.join(QLatin1Char(' ')).toStdString();
        };

        const struct {
            const char* what;
            const char* keys;
            QStringList restored;
        } cases[] = {
            {"one name", "FilterMode=1\nFilter=big2.bin\n", {"big2.bin"}},
            {"a name with a backslash", "FilterMode=1\nFilter=back*\n", {"back\\slash.bin"}},
            {"newer than a day", "Mode=4\nTimeCount=1\n", {"big1.bin", "big3.bin"}},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.what);
            const QString restored = Path(QStringLiteral("restored-%1-%2").arg(kind.ext.mid(1), QString::fromLatin1(c.what)));
            QFile::remove(wholeLog);
            const ProgramRun run =
                Restore(RestoreTask(QStringLiteral("DestDir=%1\nFtpBackup=1\nUnCompress=3\n").arg(restored) +
                                    QString::fromLatin1(c.keys) + onServer));
            ASSERT_EQ(run.ExitCode, 0) << run.Output.toStdString() << RestoreLog().toStdString();
            EXPECT_EQ(BigOnes(wholeLog).join(QLatin1Char(' ')).toStdString(), copies(c.restored));
            ExpectRestored(restored, c.restored);
        }

        // A verify by name reads that copy only, and still finds it compared.
        QFile::remove(wholeLog);
        const ProgramRun run = RunTool(QStringLiteral("/verify"),
                                       VerifyTask(QStringLiteral("FtpBackup=1\nOrigin=0\nDestDir=%1\nFilterMode=1\n"
                                                                 "Filter=big3.bin\n")
                                                      .arg(src) +
                                                  onServer),
                                       QStringLiteral("verify.log"));
        EXPECT_EQ(run.ExitCode, 0) << run.Output.toStdString() << VerifyLog().toStdString();
        EXPECT_TRUE(VerifyLog().contains(QStringLiteral("1 file verified"))) << VerifyLog().toStdString();
        EXPECT_EQ(BigOnes(wholeLog).join(QLatin1Char(' ')).toStdString(), copies({QStringLiteral("big3.bin")}));
    }
}

// A backup larger than the free room of the temporary folder is restored
// and verified whole, from either server: each copy comes when the run
// reaches it and goes once it is handled.
TEST_F(FtpReadsOnDemandE2E, ABackupLargerThanTheTemporaryFolderIsRestoredAndVerified)
{
    CORVASTA_REQUIRE(PyFtpdlibAvailable(), "python3-pyftpdlib");
    CORVASTA_REQUIRE(OwnMountsPossible(), "root and unshare (a private mount namespace)");
    AddBigFiles(16, 1 << 20);
    Backup([](TTaskSettings& t) { t.Compress = true; });
    QStringList all;
    for (const auto& entry : Tree(src)) all << entry.first;
    all.sort();
    const QString temp = Path(QStringLiteral("temp"));
    QDir().mkpath(temp);
    // Room for a few copies, not for the 17 MiB of the backup.
    const QString small = QStringLiteral("mount -t tmpfs -o size=8m tmpfs '%1'\nexport TMPDIR='%1'").arg(temp);

    VsFtpServer vsftpd({});
    ASSERT_TRUE(vsftpd.SkipReason().isEmpty()) << vsftpd.SkipReason().toStdString();
    ASSERT_GT(vsftpd.Port(), 0);
    ASSERT_EQ(QProcess::execute(QStringLiteral("cp"), {"-a", bk, vsftpd.Root() + "/bk"}), 0);
    vsftpd.Adopt(vsftpd.Root() + "/bk");
    PyFtpServer pyftpd({});
    ASSERT_GT(pyftpd.Port(), 0);
    ASSERT_EQ(QProcess::execute(QStringLiteral("cp"), {"-a", bk, pyftpd.Root() + "/bk"}), 0);

    const struct {
        const char* what;
        QString section;
    } servers[] = {
        {"vsftpd", FtpSection(vsftpd.Port(), vsftpd.User(), QStringLiteral("/bk") + src)},
        {"pyftpdlib", FtpSection(pyftpd.Port(), QStringLiteral("anna"), QStringLiteral("/bk") + src)},
    };
    int n = 0;
    for (const auto& s : servers) {
        SCOPED_TRACE(s.what);
        const QString restored = Path(QStringLiteral("restored%1").arg(n++));
        QFile::remove(Path(QStringLiteral("restore.log")));
        ProgramRun run = RunInOwnMounts(
            small, {QStringLiteral("/restore"),
                    RestoreTask(QStringLiteral("DestDir=%1\nFtpBackup=1\n").arg(restored) + s.section)});
        ASSERT_EQ(run.ExitCode, 0) << run.Output.toStdString() << RestoreLog().toStdString();
        ExpectRestored(restored, all);

        QFile::remove(Path(QStringLiteral("verify.log")));
        run = RunInOwnMounts(small, {QStringLiteral("/verify"),
                                     VerifyTask(QStringLiteral("FtpBackup=1\nOrigin=0\nDestDir=%1\n").arg(src) +
                                                s.section)});
        EXPECT_EQ(run.ExitCode, 0) << run.Output.toStdString() << VerifyLog().toStdString();
        EXPECT_TRUE(VerifyLog().contains(QStringLiteral("%1 files verified").arg(all.size())))
            << VerifyLog().toStdString();
    }
}

}  // namespace
