// The deletion of the files a clean-up selected acts on each folder as the
// scan saw it: a folder replaced by a link since then is not followed (the
// files it leads to stay, each is an error), while the files of the folders
// that are still in place go, read-only ones included.
#include "run/log_service.h"
#include "tools/cleanup_delete.h"
#include "tools/file_transfer_list.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <unistd.h>

using namespace corvasta;

namespace {

void Write(const QString& path)
{
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("data");
}

TEST(CleanupDelete, AFolderReplacedByALinkAfterTheScanIsNotFollowed)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString root = dir.filePath(QStringLiteral("root"));
    const QString outside = dir.filePath(QStringLiteral("outside"));
    const QStringList selected = {root + QStringLiteral("/a/x.txt"), root + QStringLiteral("/a/y.txt"),
                                  root + QStringLiteral("/b/z.txt"), root + QStringLiteral("/b/w.txt"),
                                  root + QStringLiteral("/c/v.txt")};
    for (const QString& f : selected) Write(f);
    ASSERT_TRUE(QFile::setPermissions(selected[1], QFileDevice::ReadOwner));
    TFileTransferList list;
    for (const QString& f : selected) {
        TFileTransferInfo e;
        e.FType = ftFile;
        e.IsSelected = true;
        e.FSource = f;
        list.AddItem(QFileInfo(f).fileName(), e);
    }
    // After the scan: b becomes a link to a folder outside holding the
    // same names.
    Write(outside + QStringLiteral("/z.txt"));
    Write(outside + QStringLiteral("/w.txt"));
    ASSERT_TRUE(QDir(root).rename(QStringLiteral("b"), QStringLiteral("b-moved")));
    const QByteArray link = QFile::encodeName(root + QStringLiteral("/b"));
    ASSERT_EQ(::symlink(QFile::encodeName(outside).constData(), link.constData()), 0);

    TLogEnvironment env;
    env.LogDir = dir.filePath(QStringLiteral("logs/"));
    env.TempDir = dir.filePath(QStringLiteral("temp/"));
    env.DefaultLogName = env.LogDir + QStringLiteral("clean.log");
    env.ReportEvent = [](uint32_t) {};
    TLogService log(env);
    TCleanupDeleter deleter(root, false, false, false, log, nullptr);
    TCleanupCounts counts;
    deleter.DeleteSelectedFiles(list, counts);

    EXPECT_EQ(counts.Files, 3u);
    EXPECT_EQ(counts.Errors, 2u);
    EXPECT_FALSE(QFileInfo::exists(selected[0]));
    EXPECT_FALSE(QFileInfo::exists(selected[1])) << "a read-only file";
    EXPECT_FALSE(QFileInfo::exists(selected[4]));
    EXPECT_TRUE(QFileInfo::exists(outside + QStringLiteral("/z.txt")));
    EXPECT_TRUE(QFileInfo::exists(outside + QStringLiteral("/w.txt")));
    EXPECT_TRUE(QFileInfo::exists(root + QStringLiteral("/b-moved/z.txt")));
}

}  // namespace
