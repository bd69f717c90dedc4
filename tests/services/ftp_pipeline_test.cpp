// Commands the client sends without waiting for each reply: the time stamp
// that goes with an upload's size check, the rename's two steps, and the
// exact times of a folder's files.
#include "foundation/date_format.h"
#include "foundation/file_times.h"
#include "foundation/stream.h"
#include "services/ext_ftp.h"
#include "ftp_test_support.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QThread>

#include <iostream>

using namespace corvasta;
using namespace corvasta::testing;

namespace {

std::unique_ptr<ScriptFtpServer> Start(bool vsftpd, const QString& fault = {})
{
    if (!vsftpd) return std::make_unique<PyFtpServer>(fault.isEmpty() ? QStringList{} : QStringList{"--fault", fault});
    const auto& certs = TestCertificates::Get();
    return std::make_unique<VsFtpServer>(QStringList{"--cert", certs.serverCert, "--key", certs.serverKey});
}

int Count(const QByteArray& log, const QByteArray& command)
{
    int n = 0;
    for (const QByteArray& line : log.split('\n'))
        if (line.contains(command)) ++n;
    return n;
}

// A server of the kind and a client connected to it that logs the commands
// it sends, for the tests that count them.
struct LoggedSession {
    std::unique_ptr<ScriptFtpServer> server;
    QTemporaryDir tmp;
    QString logName;
    std::unique_ptr<TExtFtp> ftp;
};

void Open(LoggedSession& s, bool vsftpd, const QString& fault = {})
{
    s.server = Start(vsftpd, fault);
    if (!s.server->SkipReason().isEmpty()) GTEST_SKIP() << s.server->SkipReason().toStdString();
    ASSERT_GT(s.server->Port(), 0);
    s.logName = s.tmp.filePath("ftp.log");
    s.ftp = TestFtpClient(s.server->Port(), vsftpd ? 2 : 0, s.server->User());
    s.ftp->SetLogname(s.logName);
    s.ftp->SetWriteLogFile(true);
    ASSERT_TRUE(s.ftp->DoConnect(1)) << s.ftp->IndyError().toStdString();
}

}  // namespace

// An upload stamped with its size check has the time after its rename,
// also where the server's rename gives a file a new time; the time is
// checked once per connection, not once per file.
TEST(FtpPipelining, StampedUploadsHoldTheirTimeWhateverTheRenameDoes)
{
    REQUIRE_SERVERS();
    struct Case {
        const char* name;
        bool vsftpd;
        const char* fault;
        int timeSets;  // commands that set a time, for three uploads
    };
    const Case cases[] = {
        {"pyftpdlib", false, "", 3},
        {"vsftpd", true, "", 3},
        // The first upload finds the time gone after the rename and sets it
        // again; the later ones are stamped after their rename only.
        {"restamping rename", false, "rename-restamps", 2 + 1 + 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LoggedSession s;
        ASSERT_NO_FATAL_FAILURE(Open(s, c.vsftpd, QString::fromLatin1(c.fault)));
        if (IsSkipped()) return;
        const auto& server = s.server;
        const auto& ftp = s.ftp;
        const QString& logName = s.logName;
        // One file there already: the stamp reaches the new one only.
        WriteAll(server->Root() + "/f1.bin", "old");
        server->Adopt(server->Root() + "/f1.bin");
        for (int i = 0; i < 3; ++i) {
            const QString name = QStringLiteral("f%1.bin").arg(i);
            const TDateTime stamp = EncodeDateTime(2020, 3, 4 + i, 5, 6, 7, 0);
            TMemoryStream src(QByteArray("contents ") + QByteArray::number(i));
            bool stamped = false;
            ASSERT_EQ(0, ftp->Flush(src, name, stamp, stamped)) << ftp->IndyError().toStdString();
            EXPECT_TRUE(stamped) << name.toStdString();
            EXPECT_NEAR(stamp, ftp->GetModTime(name), 1.5 / 86400) << name.toStdString();
            EXPECT_EQ(QByteArray("contents ") + QByteArray::number(i), ReadAll(server->Root() + "/" + name));
        }
        EXPECT_EQ((QStringList{"f0.bin", "f1.bin", "f2.bin"}), QDir(server->Root()).entryList(QDir::Files | QDir::Hidden));
        ftp->Disconnect();
        const QByteArray log = ReadAll(logName);
        const QByteArray setter = c.vsftpd ? "MDTM 20" : "MFMT 20";
        EXPECT_EQ(c.timeSets, Count(log, setter)) << log.toStdString();
        // Sizes and renames: one size check per upload, one rename each.
        EXPECT_EQ(3, Count(log, "SIZE "));
        EXPECT_EQ(3, Count(log, "RNTO "));
    }
}

// A refused time fails no upload and is told; the client stays in step
// with the server's replies for what follows.
TEST(FtpPipelining, RefusedStampIsToldAndLaterRepliesStayPaired)
{
    REQUIRE_SERVERS();
    PyFtpServer server({"--fault", "no-mfmt"});
    auto ftp = TestFtpClient(server.Port());
    ASSERT_TRUE(ftp->DoConnect(1));
    TMemoryStream src(QByteArray("data"));
    bool stamped = true;
    ASSERT_EQ(0, ftp->Flush(src, "a.bin", EncodeDateTime(2020, 1, 1, 0, 0, 0, 0), stamped))
        << ftp->IndyError().toStdString();
    EXPECT_FALSE(stamped);
    EXPECT_EQ(QByteArray("data"), ReadAll(server.Root() + "/a.bin"));
    ASSERT_TRUE(ftp->GetFileList());
    EXPECT_EQ(4, ftp->GetSize("a.bin"));
    TMemoryStream back;
    ASSERT_EQ(0, ftp->Fill("a.bin", back));
    EXPECT_EQ(QByteArray("data"), back.Data());
}

// The exact times of many files are asked together; a file that is not
// there has none, and the answers stay with their names across batches.
TEST(FtpPipelining, ModTimesOfManyFilesKeepTheirOrder)
{
    REQUIRE_SERVERS();
    for (const bool vsftpd : {false, true}) {
        SCOPED_TRACE(vsftpd ? "vsftpd" : "pyftpdlib");
        const auto server = Start(vsftpd);
        if (!server->SkipReason().isEmpty()) GTEST_SKIP() << server->SkipReason().toStdString();
        ASSERT_GT(server->Port(), 0);
        QStringList names;
        std::vector<TDateTime> wanted;
        for (int i = 0; i < 150; ++i) {
            const QString name = QStringLiteral("n%1.txt").arg(i, 3, 10, QLatin1Char('0'));
            names.append(name);
            if (i == 70) {
                wanted.push_back(0);  // never made
                continue;
            }
            WriteAll(server->Root() + "/" + name, "x");
            // Each its own second, some hours apart.
            const QDateTime t = QDateTime(QDate(2019, 1, 1), QTime(0, 0), Qt::UTC).addSecs(i * 3601);
            QFile f(server->Root() + "/" + name);
            ASSERT_TRUE(f.open(QIODevice::ReadWrite));
            ASSERT_TRUE(f.setFileTime(t, QFileDevice::FileModificationTime));
            wanted.push_back(UtcToLocalDateTime(t.toSecsSinceEpoch() / 86400.0 + 25569.0));
        }
        server->Adopt(server->Root());
        auto ftp = TestFtpClient(server->Port(), vsftpd ? 2 : 0, server->User());
        ASSERT_TRUE(ftp->DoConnect(1)) << ftp->IndyError().toStdString();
        std::vector<TDateTime> times;
        ftp->GetModTimes(names, times);
        ASSERT_EQ(wanted.size(), times.size());
        for (size_t i = 0; i < times.size(); ++i) {
            if (wanted[i] == 0)
                EXPECT_EQ(0, times[i]) << names[static_cast<qsizetype>(i)].toStdString();
            else
                EXPECT_NEAR(wanted[i], times[i], 0.5 / 86400) << names[static_cast<qsizetype>(i)].toStdString();
        }
        // The next command gets its own reply.
        EXPECT_NEAR(wanted[3], ftp->GetModTime("n003.txt"), 0.5 / 86400);
    }
}

// The passive port asked for with an upload's rename serves the next data
// connection; one the server no longer listens on, or one asked for too
// long ago, gives way to a port asked for then.
TEST(FtpPipelining, PortAskedForAheadServesTheNextTransferOrGivesWay)
{
    REQUIRE_SERVERS();
    for (const bool vsftpd : {false, true}) {
        SCOPED_TRACE(vsftpd ? "vsftpd" : "pyftpdlib");
        LoggedSession s;
        ASSERT_NO_FATAL_FAILURE(Open(s, vsftpd));
        if (IsSkipped()) return;
        const auto& server = s.server;
        const auto& ftp = s.ftp;
        const QString& logName = s.logName;
        const auto upload = [&](const QString& name) {
            TMemoryStream src(name.toUtf8());
            EXPECT_EQ(0, ftp->Flush(src, name, false)) << name.toStdString() << " " << ftp->IndyError().toStdString();
        };
        upload("a.txt");
        // Taken by the next upload and by a listing.
        upload("b.txt");
        ASSERT_TRUE(ftp->GetFileList());
        EXPECT_EQ(5, ftp->GetSize("b.txt"));
        upload("c.txt");
        // The server drops the listener when another port is asked for.
        TServerReply reply;
        ASSERT_TRUE(ftp->Quote("PASV", reply));
        upload("d.txt");
        upload("e.txt");
        QThread::msleep(2500);
        upload("f.txt");
        for (const char* name : {"a.txt", "b.txt", "c.txt", "d.txt", "e.txt", "f.txt"})
            EXPECT_EQ(QByteArray(name), ReadAll(server->Root() + "/" + name)) << name;
        ftp->Disconnect();
        // Asked for ahead with each of the six renames, by the test once,
        // and anew by the first upload, by the one after the listing took
        // the port, by the one whose port was given up on (unless the server
        // happened to listen on the same port again) and by the one too late.
        const QByteArray log = ReadAll(logName);
        const int asked = Count(log, "> PASV");
        EXPECT_GE(asked, 6 + 1 + 3) << log.toStdString();
        EXPECT_LE(asked, 6 + 1 + 4) << log.toStdString();
    }
}
