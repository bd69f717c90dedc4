// The deletion of the files a clean-up selected acts on each folder as the
// scan saw it: a folder replaced by a link since then is not followed (the
// files it leads to stay, each is an error), while the files of the folders
// that are still in place go, read-only ones included. Several folders are
// worked on at once: what was done is still counted and logged in the
// list's order, and a cancel leaves no deletion untold. Nothing put in
// place of a file or folder after the scan leads the deletion out.
#include "run/log_service.h"
#include "tools/cleanup_delete.h"
#include "tools/file_transfer_list.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <memory>
#include <thread>
#include <vector>
#include <unistd.h>

using namespace corvasta;

namespace {

// A log kept in the test's own folder.
TLogEnvironment LogIn(const QTemporaryDir& dir)
{
    TLogEnvironment env;
    env.LogDir = dir.filePath(QStringLiteral("logs/"));
    env.TempDir = dir.filePath(QStringLiteral("temp/"));
    env.DefaultLogName = env.LogDir + QStringLiteral("clean.log");
    env.ReportEvent = [](uint32_t) {};
    return env;
}

void Touch(const QString& path)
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
    for (const QString& f : selected) Touch(f);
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
    Touch(outside + QStringLiteral("/z.txt"));
    Touch(outside + QStringLiteral("/w.txt"));
    ASSERT_TRUE(QDir(root).rename(QStringLiteral("b"), QStringLiteral("b-moved")));
    const QByteArray link = QFile::encodeName(root + QStringLiteral("/b"));
    ASSERT_EQ(::symlink(QFile::encodeName(outside).constData(), link.constData()), 0);

    TLogService log(LogIn(dir));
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


// Whatever takes the place of a selected file or of a folder on its way
// after the scan, nothing outside the clean-up folder goes: not through a
// folder higher up swapped for a link, nor through a file swapped for a
// link, nor a folder put where a file was; and the emptied folders are
// removed without entering a link to an empty folder outside.
TEST(CleanupDelete, NothingSwappedInAfterTheScanLeadsOut)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString root = dir.filePath(QStringLiteral("root"));
    const QString outside = dir.filePath(QStringLiteral("outside"));
    const auto link = [](const QString& target, const QString& at) {
        return ::symlink(QFile::encodeName(target).constData(), QFile::encodeName(at).constData()) == 0;
    };
    struct Case {
        QString file;     // selected, below root
        bool goneInRoot;  // what is at its name afterwards is gone
    };
    const std::vector<Case> cases = {
        {QStringLiteral("up/mid/x.txt"), false},  // "up" becomes a link to a tree outside
        {QStringLiteral("lnk/y.txt"), true},      // y.txt becomes a link to a file outside
        {QStringLiteral("dir/z.txt"), false},     // z.txt becomes a folder with a file
        {QStringLiteral("plain/w.txt"), true},    // stays as it was
    };
    TFileTransferList list;
    for (const Case& c : cases) {
        Touch(root + QLatin1Char('/') + c.file);
        TFileTransferInfo e;
        e.FType = ftFile;
        e.IsSelected = true;
        e.FSource = root + QLatin1Char('/') + c.file;
        list.AddItem(QFileInfo(c.file).fileName(), e);
    }
    Touch(outside + QStringLiteral("/mid/x.txt"));
    Touch(outside + QStringLiteral("/y.txt"));
    ASSERT_TRUE(QDir().mkpath(outside + QStringLiteral("/empty")));
    ASSERT_TRUE(QDir(root).rename(QStringLiteral("up"), QStringLiteral("up-moved")));
    ASSERT_TRUE(link(outside, root + QStringLiteral("/up")));
    ASSERT_TRUE(QFile::remove(root + QStringLiteral("/lnk/y.txt")));
    ASSERT_TRUE(link(outside + QStringLiteral("/y.txt"), root + QStringLiteral("/lnk/y.txt")));
    ASSERT_TRUE(QFile::remove(root + QStringLiteral("/dir/z.txt")));
    Touch(root + QStringLiteral("/dir/z.txt/inner.txt"));
    ASSERT_TRUE(link(outside + QStringLiteral("/empty"), root + QStringLiteral("/to-empty")));

    TLogService log(LogIn(dir));
    TCleanupDeleter deleter(root, false, true, true, log, nullptr);
    TCleanupCounts counts;
    deleter.DeleteSelectedFiles(list, counts);

    EXPECT_EQ(counts.Files, 2u);
    EXPECT_EQ(counts.Errors, 2u);
    for (const Case& c : cases) {
        QFileInfo at(root + QLatin1Char('/') + c.file);
        at.setCaching(false);
        EXPECT_EQ(!at.exists() && !at.isSymLink(), c.goneInRoot) << c.file.toStdString();
    }
    for (const QString& kept : {QStringLiteral("/mid/x.txt"), QStringLiteral("/y.txt"), QStringLiteral("/empty")})
        EXPECT_TRUE(QFileInfo::exists(outside + kept)) << kept.toStdString();
    EXPECT_TRUE(QFileInfo::exists(root + QStringLiteral("/up-moved/mid/x.txt")));
    EXPECT_TRUE(QFileInfo::exists(root + QStringLiteral("/dir/z.txt/inner.txt")));
    // Emptied by the deletion: removed (the root folders too, as asked),
    // the clean-up folder itself kept.
    EXPECT_FALSE(QFileInfo::exists(root + QStringLiteral("/plain")));
    EXPECT_FALSE(QFileInfo::exists(root + QStringLiteral("/lnk")));
    EXPECT_TRUE(QFileInfo(root).isDir());
    EXPECT_EQ(counts.Dirs, 2u);
}

struct TFixture {
    QTemporaryDir dir;
    QString root = dir.filePath(QStringLiteral("root"));
    QStringList files;  // in list order, folder by folder
    TFileTransferList list;

    TFixture(int folders, int perFolder)
    {
        for (int d = 0; d < folders; ++d)
            for (int f = 0; f < perFolder; ++f)
                files << root + QStringLiteral("/d%1/f%2.bak").arg(d, 2, 10, QLatin1Char('0')).arg(f);
        for (const QString& f : files) {
            Touch(f);
            TFileTransferInfo e;
            e.FType = ftFile;
            e.IsSelected = true;
            e.FSource = f;
            list.AddItem(QFileInfo(f).fileName(), e);
        }
    }
    std::unique_ptr<TLogService> Log()
    {
        const TLogEnvironment env = LogIn(dir);
        auto log = std::make_unique<TLogService>(env);
        EXPECT_TRUE(QDir().mkpath(env.LogDir));
        log->OpenLogFile(2, env.DefaultLogName, false);
        return log;
    }
    // The log's lines that hold one of the words, in their order.
    QStringList LogLines(const QStringList& words) const
    {
        QFile f(dir.filePath(QStringLiteral("logs/clean.log")));
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        QStringList found;
        for (const QString& line : QString::fromUtf8(f.readAll()).split(QLatin1Char('\n')))
            if (std::any_of(words.begin(), words.end(), [&](const QString& w) { return line.contains(w); }))
                found << line.trimmed();
        return found;
    }
};

QString Deleted(const QString& root, const QString& file)
{
    return QStringLiteral("File was deleted: \"%1\"").arg(QDir(root).relativeFilePath(file));
}

TEST(CleanupDelete, ManyFoldersAreCountedAndLoggedInListOrderWithAFailingFolderAmongThem)
{
    TFixture fx(24, 6);
    // After the scan, folder 11 becomes a link to a folder outside.
    const QString outside = fx.dir.filePath(QStringLiteral("outside"));
    for (int f = 0; f < 6; ++f) Touch(outside + QStringLiteral("/f%1.bak").arg(f));
    ASSERT_TRUE(QDir(fx.root).rename(QStringLiteral("d11"), QStringLiteral("d11-moved")));
    ASSERT_EQ(::symlink(QFile::encodeName(outside).constData(),
                        QFile::encodeName(fx.root + QStringLiteral("/d11")).constData()),
              0);
    auto log = fx.Log();
    TCleanupDeleter deleter(fx.root, false, false, false, *log, nullptr);
    TCleanupCounts counts;
    deleter.DeleteSelectedFiles(fx.list, counts);
    log->CloseLogFile(false);

    EXPECT_EQ(counts.Files, 23u * 6u);
    EXPECT_EQ(counts.Errors, 6u);
    QStringList expected;
    for (const QString& f : fx.files) {
        const bool failing = f.contains(QStringLiteral("/d11/"));
        EXPECT_EQ(QFileInfo::exists(f), failing) << f.toStdString();
        expected << (failing ? QStringLiteral("Error deleting file: \"%1\"").arg(QDir(fx.root).relativeFilePath(f))
                             : Deleted(fx.root, f));
    }
    for (int f = 0; f < 6; ++f) EXPECT_TRUE(QFileInfo::exists(outside + QStringLiteral("/f%1.bak").arg(f)));
    QStringList logged = fx.LogLines({QStringLiteral("File was deleted"), QStringLiteral("Error deleting file")});
    for (QString& line : logged) line = line.mid(line.indexOf(QLatin1String("File was deleted")) >= 0
                                                     ? line.indexOf(QLatin1String("File was deleted"))
                                                     : line.indexOf(QLatin1String("Error deleting file")));
    for (QString& line : logged) line = line.left(line.lastIndexOf(QLatin1Char('"')) + 1);
    EXPECT_EQ(logged, expected);
}

TEST(CleanupDelete, ACancelLeavesNoDeletionUntoldAndNoneAfterIt)
{
    {
        // Cancelled before: nothing goes.
        TFixture fx(8, 4);
        auto log = fx.Log();
        TRunControl control;
        control.Cancel();
        TCleanupDeleter deleter(fx.root, false, true, false, *log, &control);
        TCleanupCounts counts;
        deleter.DeleteSelectedFiles(fx.list, counts);
        EXPECT_EQ(counts.Files + counts.Errors, 0u);
        for (const QString& f : fx.files) EXPECT_TRUE(QFileInfo::exists(f)) << f.toStdString();
    }
    // Cancelled while the folders are being worked on: every file gone is
    // counted and logged, in list order, and every file counted is gone.
    TFixture fx(64, 8);
    auto log = fx.Log();
    TRunControl control;
    std::thread canceller([&] {
        while (QFileInfo::exists(fx.files.first())) std::this_thread::yield();
        control.Cancel();
    });
    TCleanupDeleter deleter(fx.root, false, true, false, *log, &control);
    TCleanupCounts counts;
    deleter.DeleteSelectedFiles(fx.list, counts);
    canceller.join();
    log->CloseLogFile(false);

    EXPECT_EQ(counts.Errors, 0u);
    QStringList gone;
    for (const QString& f : fx.files)
        if (!QFileInfo::exists(f)) gone << Deleted(fx.root, f);
    EXPECT_EQ(counts.Files, static_cast<uint32_t>(gone.size()));
    QStringList logged = fx.LogLines({QStringLiteral("File was deleted")});
    for (QString& line : logged) line = line.mid(line.indexOf(QLatin1String("File was deleted")));
    EXPECT_EQ(logged, gone);
    // The emptied folders are not looked for after a cancel.
    EXPECT_TRUE(QFileInfo(fx.root + QStringLiteral("/d00")).isDir());
}

}  // namespace
