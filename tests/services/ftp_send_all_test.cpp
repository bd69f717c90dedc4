// The backup target: a folder's uploads sent together, and what it tells
// of a line lost for good.
#include "engine/engine_codes.h"
#include "services/ftp_backup_target.h"
#include "services/ftp_transfer_pool.h"
#include "ftp_test_support.h"

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <thread>

using namespace corvasta;
using namespace corvasta::testing;

namespace {

// count files of size bytes in local, named after stem.
std::vector<TFtpSendItem> MakeItems(const QTemporaryDir& local, const QString& stem, int count, int size)
{
    std::vector<TFtpSendItem> items;
    for (int i = 0; i < count; ++i) {
        const QString name = stem.arg(i);
        WriteAll(local.filePath(name), Contents(i, size));
        TFtpSendItem item;
        item.SourceFile = local.filePath(name);
        item.DestName = name;
        items.push_back(item);
    }
    return items;
}

// A backup target on the server standing in its folder "up".
std::unique_ptr<IFtpBackupTarget> OpenInUp(const ScriptFtpServer& server, const TFtpOpenOptions& options)
{
    TFtpParams par;
    par.Host = QStringLiteral("127.0.0.1");
    par.Port = server.Port();
    par.Username = QStringLiteral("anna");
    par.Password = QStringLiteral("s3cret");
    par.ConnTimeout = 5000;
    par.ResponseTimeOut = 5000;
    QString error;
    std::unique_ptr<IFtpBackupTarget> target = OpenFtpBackupTarget(par, options, error);
    EXPECT_TRUE(target) << error.toStdString();
    if (target && !target->EnterDir(QStringLiteral("up"), error)) {
        ADD_FAILURE() << error.toStdString();
        return nullptr;
    }
    return target;
}

}  // namespace

// A cancel while files are in flight on several connections cuts them and
// starts no more: every file under its name on the server is whole, no
// part file stays, and the files not done say they were cancelled.
TEST(FtpSendAll, CancelMidWayLeavesOnlyWholeFilesUnderTheirNames)
{
    REQUIRE_SERVERS();
    PyFtpServer server({});
    ASSERT_GT(server.Port(), 0);
    QTemporaryDir local;
    constexpr int size = 6000000;
    const std::vector<TFtpSendItem> items = MakeItems(local, QStringLiteral("big%1.bin"), 12, size);
    TFtpOpenOptions options;
    options.LogName = local.filePath(QStringLiteral("protocol.log"));
    std::unique_ptr<IFtpBackupTarget> target = OpenInUp(server, options);
    ASSERT_TRUE(target);
    const QString up = server.Root() + QStringLiteral("/up");
    // Cancelled as soon as the first file stands under its name.
    std::atomic<bool> cancel{false};
    TFtpTransferWatch watch;
    watch.Canceled = [&] {
        for (const TFtpSendItem& item : items)
            if (QFile::exists(up + QLatin1Char('/') + item.DestName)) cancel.store(true);
        return cancel.load();
    };
    target->SetTransferWatch(watch);
    const std::vector<TFtpSendResult> results = target->SendAll(items);
    ASSERT_EQ(items.size(), results.size());
    QStringList there;
    int cut = 0;
    for (size_t i = 0; i < results.size(); ++i) {
        SCOPED_TRACE(i);
        const QString copy = up + QLatin1Char('/') + items[i].DestName;
        // A cancel that came with the rename's answer leaves the file there
        // but not counted: under-told, never a part taken for whole.
        if (QFile::exists(copy)) {
            EXPECT_EQ(ReadAll(copy), Contents(static_cast<int>(i), size));
            there << items[i].DestName;
        }
        if (results[i].Code == 0) {
            EXPECT_TRUE(QFile::exists(copy));
            EXPECT_EQ(results[i].Sent, size);
        } else {
            ++cut;
            EXPECT_EQ(static_cast<int>(errError) | errUserBreak, results[i].Code);
        }
    }
    EXPECT_GT(cut, 0);
    EXPECT_FALSE(target->Lost());
    // No part file of a cut upload stays.
    there.sort();
    EXPECT_EQ(QDir(up).entryList(QDir::Files | QDir::Hidden, QDir::Name), there);
}

// A line lost for good in a step that keeps no error of its own (the times
// of many files, asked together): the target still knows why, which the
// run's "connection lost" names.
TEST(FtpSendAll, ALineLostForGoodKeepsItsCause)
{
    REQUIRE_SERVERS();
    PyFtpServer server({});
    ASSERT_GT(server.Port(), 0);
    // Past the log-on, every connection breaks and no new one is taken.
    CutRelay relay(server.Port(), {"--cut", "control-bytes", "--after", "1500", "--refuse", "1000"});
    ASSERT_GT(relay.Port(), 0);
    std::unique_ptr<IFtpBackupTarget> target = OpenInUp(relay, TFtpOpenOptions());
    ASSERT_TRUE(target);
    ASSERT_FALSE(target->Lost());
    QStringList names;
    for (int i = 0; i < 200; ++i) names << QStringLiteral("a-file-with-a-long-name-%1.bin").arg(i);
    target->ExactTimes(names);
    EXPECT_TRUE(target->Lost());
    EXPECT_FALSE(target->LostCause().isEmpty());
}

// A pause holds the files not yet begun on every connection; when the run
// goes on, all of them go up whole.
TEST(FtpSendAll, APauseHoldsTheFilesNotBegun)
{
    REQUIRE_SERVERS();
    PyFtpServer server({});
    ASSERT_GT(server.Port(), 0);
    QTemporaryDir local;
    constexpr int size = 20000;
    const std::vector<TFtpSendItem> items = MakeItems(local, QStringLiteral("f%1.bin"), 8, size);
    std::unique_ptr<IFtpBackupTarget> target = OpenInUp(server, TFtpOpenOptions());
    ASSERT_TRUE(target);
    const QString up = server.Root() + QStringLiteral("/up");
    std::atomic<bool> paused{true};
    // How often each connection's thread asked.
    std::mutex askedLock;
    std::map<std::thread::id, int> asked;
    const auto held = [&] {
        std::lock_guard<std::mutex> lock(askedLock);
        return std::count_if(asked.begin(), asked.end(), [](const auto& a) { return a.second >= 2; });
    };
    TFtpTransferWatch watch;
    watch.Paused = [&] {
        {
            std::lock_guard<std::mutex> lock(askedLock);
            ++asked[std::this_thread::get_id()];
        }
        return paused.load();
    };
    target->SetTransferWatch(watch);
    std::vector<TFtpSendResult> results;
    std::thread sending([&] { results = target->SendAll(items); });
    // Held: every connection asked again after being told to wait, so each
    // waits before its first file, and none has sent anything.
    const QDeadlineTimer deadline(30000);
    while (held() < FtpTransferConnections && !deadline.hasExpired())
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(held(), FtpTransferConnections);
    EXPECT_TRUE(QDir(up).entryList(QDir::Files | QDir::Hidden).isEmpty());
    paused.store(false);
    sending.join();
    ASSERT_EQ(items.size(), results.size());
    for (size_t i = 0; i < results.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(0, results[i].Code) << results[i].Error.toStdString();
        EXPECT_EQ(ReadAll(up + QLatin1Char('/') + items[i].DestName), Contents(static_cast<int>(i), size));
    }
}
