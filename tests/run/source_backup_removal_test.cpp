// Taking a source's backup along when the source leaves the task: which
// folder is offered in each layout, where the offer is refused, and the
// deletion on the real file system.
#include "run/source_backup_removal.h"

#include "foundation/qstring_print.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace corvasta;

namespace {

class SourceBackupRemovalTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(tmp.isValid());
        root = QDir(tmp.path()).canonicalPath();
        dest = root + "/dest";
        ASSERT_TRUE(QDir().mkpath(dest));
    }

    TTaskSettings Task(TDestMode mode, std::initializer_list<const char*> sources) const
    {
        TTaskSettings t = NewTaskSettings();
        t.DestMode = mode;
        t.DriveId = QStringLiteral("Drv?");
        t.Destination = dest;
        for (const char* s : sources) {
            TExtensionList src;
            src.VPath = src.SPath = root + '/' + QString::fromUtf8(s);
            src.IsAvailable = true;
            t.Sources.push_back(src);
        }
        return t;
    }

    void Put(const QString& path, const QByteArray& data = "x") const
    {
        ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(data);
    }

    QTemporaryDir tmp;
    QString root, dest;
    TDestinationEnv env = DefaultDestinationEnv();
};

}  // namespace

// The folder each layout gives a source, and the cases where deleting it
// would take more than this source's backup.
TEST_F(SourceBackupRemovalTest, WhatIsOffered)
{
    const QString rel = root.mid(1);  // the sources' path below "/"
    const struct {
        const char* what;
        TDestMode mode;
        std::initializer_list<const char*> sources;
        int index;
        QString folder;  // empty: no deletion offered
    } cases[] = {
        {"drive folders", dmDrives, {"src/a", "src/b"}, 0, "/DrvRoot/" + rel + "/src/a"},
        {"paths as at the source", dmOrigin, {"src/a", "src/b"}, 1, '/' + rel + "/src/b"},
        {"last folder names", dmRoot, {"src/a", "src/b"}, 0, QStringLiteral("/a")},
        {"one folder for all", dmOneDir, {"src/a"}, 0, QString()},
        {"one archive", dmOneZip, {"src/a"}, 0, QString()},
        {"an archive per source", dmZipDir, {"src/a"}, 0, QString()},
        {"inside another source's backup", dmOrigin, {"src/a", "src/a/sub"}, 1, QString()},
        {"holding another source's backup", dmOrigin, {"src/a", "src/a/sub"}, 0, QString()},
        {"a folder name two sources share", dmRoot, {"x/data", "y/data"}, 0, QString()},
        {"names that differ in case only", dmRoot, {"x/Data", "y/data"}, 1, QString()},
        {"separate in their own drive folder", dmDrives, {"x/data", "y/data"}, 0, "/DrvRoot/" + rel + "/x/data"},
    };
    for (const auto& c : cases) {
        const TSourceBackup b = FindSourceBackup(Task(c.mode, c.sources), c.index, env);
        EXPECT_EQ(b.Offer, !c.folder.isEmpty()) << c.what;
        if (b.Offer) {
            EXPECT_FALSE(b.Ftp);
            EXPECT_EQ(b.Base, dest) << c.what;
            EXPECT_EQ(b.Folder, dest + c.folder) << c.what;
        }
    }

    // A destination cleared before each backup keeps nothing to take along.
    TTaskSettings cleared = Task(dmRoot, {"src/a"});
    cleared.ClearDest = true;
    EXPECT_FALSE(FindSourceBackup(cleared, 0, env).Offer);

    // A destination inside the source is never deleted this way.
    TTaskSettings inside = Task(dmRoot, {"dest/.."});
    inside.Sources[0].SPath = inside.Sources[0].VPath = root;
    EXPECT_FALSE(FindSourceBackup(inside, 0, env).Offer);

    // The root of the local tree as a source: in the layout of paths the
    // folder would be the destination itself.
    TTaskSettings rootSource = Task(dmOrigin, {"src/a"});
    rootSource.Sources[0].SPath = rootSource.Sources[0].VPath = QStringLiteral("/");
    EXPECT_FALSE(FindSourceBackup(rootSource, 0, env).Offer);
}

// Exactly the source's folder goes, with its subfolders; the other
// source's backup and whatever else the destination holds stay.
TEST_F(SourceBackupRemovalTest, DeletesOnlyThatBackup)
{
    const TTaskSettings task = Task(dmRoot, {"src/a", "src/b"});
    Put(dest + "/a/one.txt");
    Put(dest + "/a/deep/two.txt");
    Put(dest + "/a/deep/deeper/three.txt");
    Put(dest + "/b/keep.txt");
    Put(dest + "/notes.txt");
    Put(dest + "/ab/keep.txt");

    const TSourceBackup b = FindSourceBackup(task, 0, env);
    ASSERT_TRUE(b.Offer);
    const TRemovalResult r = DeleteSourceBackup(task, b, env);
    EXPECT_TRUE(r.Deleted) << r.Message.toStdString();
    EXPECT_EQ(r.Files, 3);
    EXPECT_EQ(r.Message, QStringLiteral("Directory was deleted: \"%1\"\r\n3 files deleted").arg(dest + "/a"));
    EXPECT_FALSE(QFileInfo::exists(dest + "/a"));
    EXPECT_TRUE(QFileInfo::exists(dest + "/b/keep.txt"));
    EXPECT_TRUE(QFileInfo::exists(dest + "/notes.txt"));
    EXPECT_TRUE(QFileInfo::exists(dest + "/ab/keep.txt"));
}

// What stands in the backup folder's place is looked at again before
// anything goes: a link planted on the way, or in the folder's place,
// leads out of the destination, and a folder that is not there is told.
TEST_F(SourceBackupRemovalTest, RefusesWhatIsNotTheBackup)
{
    const QString outside = root + "/outside";
    Put(outside + "/precious.txt");

    {
        const TTaskSettings task = Task(dmRoot, {"src/a", "src/b"});
        ASSERT_TRUE(QFile::link(outside, dest + "/a"));
        const TRemovalResult r = DeleteSourceBackup(task, FindSourceBackup(task, 0, env), env);
        EXPECT_FALSE(r.Deleted);
        EXPECT_TRUE(QFileInfo::exists(outside + "/precious.txt"));
        EXPECT_TRUE(QFileInfo(dest + "/a").isSymLink());
        EXPECT_TRUE(r.Message.contains(QStringLiteral("not the backup of this source alone"))) << r.Message.toStdString();
    }
    {
        const TTaskSettings task = Task(dmOrigin, {"src/a", "src/b"});
        // The first level of the source's path below the destination is
        // a link out of it.
        const QString first = root.mid(1).section('/', 0, 0);
        ASSERT_TRUE(QFile::link(outside, dest + '/' + first));
        Put(outside + '/' + root.mid(1).section('/', 1) + "/src/a/copy.txt");
        const TSourceBackup b = FindSourceBackup(task, 0, env);
        ASSERT_TRUE(b.Offer);
        const TRemovalResult r = DeleteSourceBackup(task, b, env);
        EXPECT_FALSE(r.Deleted);
        EXPECT_TRUE(QFileInfo::exists(outside + '/' + root.mid(1).section('/', 1) + "/src/a/copy.txt"));
        EXPECT_TRUE(r.Message.contains(QStringLiteral("not the backup of this source alone"))) << r.Message.toStdString();
    }
    {
        const TTaskSettings task = Task(dmRoot, {"src/c"});
        const TRemovalResult r = DeleteSourceBackup(task, FindSourceBackup(task, 0, env), env);
        EXPECT_FALSE(r.Deleted);
        EXPECT_EQ(r.Message, QStringLiteral("Directory \"%1\" not found!").arg(dest + "/c"));
    }
}
