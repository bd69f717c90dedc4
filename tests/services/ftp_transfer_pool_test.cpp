// Several files fetched at once over connections of their own.
#include "engine/engine_codes.h"
#include "services/ftp_transfer_pool.h"
#include "ftp_test_support.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <atomic>

using namespace corvasta;
using namespace corvasta::testing;

namespace {

QStringList LocalFiles(const QString& dir)
{
    return QDir(dir).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

}  // namespace

// Results come in the list's order whoever fetched them; a file missing on
// the server fails alone and leaves the local file of that name as it was;
// a connection that cannot be made leaves the work to the others.
TEST(FtpDownloadPool, ResultsInListOrderAFailureInTheMiddleStaysAlone)
{
    REQUIRE_SERVERS();
    for (const bool tls : {false, true}) {
        SCOPED_TRACE(tls ? "TLS" : "plain");
        PyFtpServer server(tls ? QStringList{"--cert", TestCertificates::Get().serverCert, "--key",
                                             TestCertificates::Get().serverKey}
                               : QStringList{});
        ASSERT_GT(server.Port(), 0);
        QDir().mkpath(server.Root() + "/a/b");
        QTemporaryDir local;
        std::vector<TFtpDownloadItem> items;
        for (int i = 0; i < 40; ++i) {
            const QString dir = i % 2 ? QStringLiteral("/a") : QStringLiteral("/a/b");
            const QString name = QStringLiteral("f%1.bin").arg(i);
            if (i != 17) WriteAll(server.Root() + dir + "/" + name, Contents(i, 1000 + i * 997));
            items.push_back({dir, name, local.filePath(name)});
        }
        WriteAll(local.filePath("f17.bin"), "kept");
        std::atomic<int> made{0};
        TFtpTransferPool pool(
            [&](QString& error) -> std::unique_ptr<TExtFtp> {
                // The second connection is refused.
                if (made.fetch_add(1) == 1) {
                    error = "refused for the test";
                    return nullptr;
                }
                auto ftp = TestFtpClient(server.Port(), tls ? 2 : 0);
                if (!ftp->DoConnect(1)) {
                    error = ftp->IndyError();
                    return nullptr;
                }
                return ftp;
            },
            4);
        const std::vector<TFtpTransferResult> results = pool.Run(items);
        ASSERT_EQ(items.size(), results.size());
        EXPECT_EQ(4, made.load());
        for (size_t i = 0; i < results.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_TRUE(results[i].Done);
            if (i == 17) {
                EXPECT_NE(0, results[i].Code);
                EXPECT_FALSE(results[i].Error.isEmpty());
                EXPECT_EQ(QByteArray("kept"), ReadAll(items[i].LocalPath));
                continue;
            }
            EXPECT_EQ(0, results[i].Code) << results[i].Error.toStdString();
            EXPECT_EQ(1000 + static_cast<int>(i) * 997, results[i].Bytes);
            EXPECT_EQ(Contents(static_cast<int>(i), 1000 + static_cast<int>(i) * 997), ReadAll(items[i].LocalPath));
        }
        // No part names stay behind.
        EXPECT_EQ(40, LocalFiles(local.path()).size()) << LocalFiles(local.path()).join(' ').toStdString();
    }
}

// No connection at all: every file carries the reason, nothing is written.
TEST(FtpDownloadPool, NoConnectionIsToldForEveryFile)
{
    QTemporaryDir local;
    std::vector<TFtpDownloadItem> items{{"/", "x", local.filePath("x")}, {"/", "y", local.filePath("y")}};
    TFtpTransferPool pool(
        [](QString& error) -> std::unique_ptr<TExtFtp> {
            error = "server unreachable";
            return nullptr;
        },
        3);
    const auto results = pool.Run(items);
    ASSERT_EQ(2u, results.size());
    for (const auto& r : results) {
        EXPECT_FALSE(r.Done);
        EXPECT_EQ(static_cast<int>(errError) | errFtpConnect, r.Code);
        EXPECT_EQ("server unreachable", r.Error);
    }
    EXPECT_TRUE(LocalFiles(local.path()).isEmpty());
}

// A cancel mid-way cuts the transfers under way and starts no more: what
// did not come whole is not under its name, no part file stays, and the
// files not reached say so.
TEST(FtpDownloadPool, CancelMidWayLeavesOnlyWholeFiles)
{
    REQUIRE_SERVERS();
    PyFtpServer server({});
    ASSERT_GT(server.Port(), 0);
    QTemporaryDir local;
    std::vector<TFtpDownloadItem> items;
    const int size = 3000000;
    for (int i = 0; i < 12; ++i) {
        const QString name = QStringLiteral("big%1.bin").arg(i);
        WriteAll(server.Root() + "/" + name, Contents(i, size));
        items.push_back({"/", name, local.filePath(name)});
    }
    TFtpTransferPool* self = nullptr;
    TFtpTransferPool pool(
        [&](QString& error) -> std::unique_ptr<TExtFtp> {
            auto ftp = TestFtpClient(server.Port());
            if (!ftp->DoConnect(1)) {
                error = ftp->IndyError();
                return nullptr;
            }
            ftp->SetOnWork([&](int64_t done) {
                if (done > size / 2) self->Cancel();
            });
            return ftp;
        },
        3);
    self = &pool;
    const auto results = pool.Run(items);
    ASSERT_EQ(items.size(), results.size());
    int whole = 0, notReached = 0;
    for (size_t i = 0; i < results.size(); ++i) {
        SCOPED_TRACE(i);
        if (results[i].Done && results[i].Code == 0) {
            ++whole;
            EXPECT_EQ(Contents(static_cast<int>(i), size), ReadAll(items[i].LocalPath));
        } else {
            ++notReached;
            EXPECT_FALSE(results[i].Done);
            EXPECT_EQ(static_cast<int>(errError) | errUserBreak, results[i].Code);
            EXPECT_FALSE(QFile::exists(items[i].LocalPath));
        }
    }
    EXPECT_GT(notReached, 0);
    EXPECT_EQ(whole, LocalFiles(local.path()).size()) << LocalFiles(local.path()).join(' ').toStdString();
}

// Every connection's line breaks after a few files and the server then
// stays away: the file under way on each is told as lost, never as done,
// no later file is taken for done, and nothing half fetched stays.
// The same cut with the server back at once is repaired: all files come.
TEST(FtpDownloadPool, ABrokenLineIsMadeAgainOrToldAsLost)
{
    REQUIRE_SERVERS();
    PyFtpServer server({});
    ASSERT_GT(server.Port(), 0);
    std::vector<QByteArray> data;
    for (int i = 0; i < 30; ++i) {
        data.push_back(Contents(i, 5000 + i * 311));
        WriteAll(server.Root() + QStringLiteral("/f%1.bin").arg(i), data.back());
    }
    for (const int refuse : {1000, 0}) {
        SCOPED_TRACE(refuse);
        CutRelay relay(server.Port(), {"--cut", "control-bytes", "--after", "300", "--sessions", "0", "--refuse",
                                       QString::number(refuse)});
        ASSERT_GT(relay.Port(), 0);
        QTemporaryDir local;
        std::vector<TFtpDownloadItem> items;
        for (int i = 0; i < 30; ++i)
            items.push_back({"/", QStringLiteral("f%1.bin").arg(i), local.filePath(QStringLiteral("f%1.bin").arg(i))});
        TFtpTransferPool pool(
            [&](QString& error) -> std::unique_ptr<TExtFtp> {
                auto ftp = TestFtpClient(relay.Port());
                if (!ftp->DoConnect(1)) {
                    error = ftp->IndyError();
                    return nullptr;
                }
                return ftp;
            },
            2, 2);
        const auto results = pool.Run(items);
        int lost = 0, whole = 0;
        for (size_t i = 0; i < results.size(); ++i) {
            SCOPED_TRACE(i);
            if (results[i].Done && results[i].Code == 0) {
                EXPECT_FALSE(results[i].Lost);
                EXPECT_EQ(data[i], ReadAll(items[i].LocalPath));
                ++whole;
                continue;
            }
            EXPECT_NE(0, results[i].Code);
            EXPECT_FALSE(results[i].Error.isEmpty());
            EXPECT_FALSE(QFile::exists(items[i].LocalPath));
            if (results[i].Lost) ++lost;
        }
        if (refuse) {
            EXPECT_GT(lost, 0);
            EXPECT_LT(whole, 30);
        } else {
            EXPECT_EQ(0, lost);
            EXPECT_EQ(30, whole);
        }
        EXPECT_EQ(whole, LocalFiles(local.path()).size()) << LocalFiles(local.path()).join(' ').toStdString();
    }
}
