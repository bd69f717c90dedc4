// Reading the folders of a walk, directly and ahead of the walk on helper
// threads: what the reader hands over must be what the walk would have read
// itself, whatever order a depth-first walk asks in, and a reader given up
// half way must end cleanly.
#include "run/folder_reader.h"

#include "engine/copy_thread.h"

#include "foundation/file_attributes.h"
#include "support/file_fixtures.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QHash>
#include <QTemporaryDir>

#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace corvasta::testing {
namespace {

// Counts the opens of watched folders. A helper thread opens a folder only
// once its read has begun, and Take leaves a folder not begun to the caller:
// waiting for the open makes Take's answer certain instead of a race.
class FolderOpens {
public:
    FolderOpens() : fd_(inotify_init1(IN_CLOEXEC | IN_NONBLOCK)) {}
    ~FolderOpens()
    {
        if (fd_ >= 0) close(fd_);
    }
    FolderOpens(const FolderOpens&) = delete;
    FolderOpens& operator=(const FolderOpens&) = delete;

    bool Watch(const QString& dir)
    {
        const int wd = inotify_add_watch(fd_, QFile::encodeName(dir).constData(), IN_OPEN | IN_ONLYDIR);
        if (wd < 0) return false;
        dirs_.insert(wd, dir);
        return true;
    }
    // False when the folder is not opened within a minute: a reader that
    // never begins it would otherwise hang the test. After that, false at
    // once: the reader has stalled.
    bool WaitOpened(const QString& dir)
    {
        Drain();
        while (!opens_.contains(dir)) {
            pollfd p{fd_, POLLIN, 0};
            if (stalled_ || poll(&p, 1, 60000) <= 0) {
                stalled_ = true;
                return false;
            }
            Drain();
        }
        return true;
    }
    int Opens(const QString& dir)
    {
        Drain();
        return opens_.value(dir);
    }

private:
    void Drain()
    {
        alignas(inotify_event) char buffer[16384];
        for (;;) {
            const ssize_t n = read(fd_, buffer, sizeof buffer);
            if (n <= 0) return;
            for (ssize_t at = 0; at < n;) {
                const auto* ev = reinterpret_cast<const inotify_event*>(buffer + at);
                // Entries opened inside a watched folder come with their
                // name; only the folder's own opens count.
                if ((ev->mask & IN_OPEN) && ev->len == 0) ++opens_[dirs_.value(ev->wd)];
                at += static_cast<ssize_t>(sizeof(inotify_event) + ev->len);
            }
        }
    }

    int fd_;
    QHash<int, QString> dirs_;
    QHash<QString, int> opens_;
    bool stalled_ = false;
};

// An entry with every field the walk may use, on one line, so that lists of
// them compare with readable differences (a listing read ahead is held in
// another form until it is taken). The access times of subfolders and
// links are left out: reading a folder or a link moves its own.
std::string Line(const TScanEntry& e)
{
    const TFindData& fd = e.Rec.FindData;
    const TPosixStat& st = e.Status;
    const bool moves = (e.Rec.Attr & faDirectory) || st.IsSymlink();
    return QStringLiteral("%1 attr=%2 size=%3 pending=%4 nameError=%5 time=%6 exclude=%7 handle=%8 | "
                          "%9 attr=%10 tag=%11 size=%12 write=%13 access=%14 created=%15 | ")
               .arg(e.Rec.Name)
               .arg(e.Rec.Attr, 0, 16)
               .arg(e.Rec.Size)
               .arg(int(e.MarkPending))
               .arg(e.Rec.NameError)
               .arg(e.Rec.TimeStamp, 0, 'g', 17)
               .arg(e.Rec.ExcludeAttr)
               .arg(e.Rec.Handle != nullptr)
               .arg(fd.FileName)
               .arg(fd.FileAttributes, 0, 16)
               .arg(fd.Reserved0, 0, 16)
               .arg(fd.FileSize)
               .arg(fd.LastWriteTime)
               .arg(moves ? QStringLiteral("-") : QString::number(fd.LastAccessTime))
               .arg(fd.CreationTime)
               .toStdString() +
           QStringLiteral("mode=%1 device=%2 inode=%3 links=%4 owner=%5:%6 size=%7 times=%8,%9,%10 birth=%11 root=%12")
               .arg(st.Mode, 0, 8)
               .arg(st.Device)
               .arg(st.Inode)
               .arg(st.LinkCount)
               .arg(st.Uid)
               .arg(st.Gid)
               .arg(st.Size)
               .arg(moves ? QStringLiteral("-") : QString::number(st.AccessTimeNs))
               .arg(st.WriteTimeNs)
               .arg(st.ChangeTimeNs)
               .arg(st.BirthTimeNs ? QString::number(*st.BirthTimeNs) : QStringLiteral("none"))
               .arg(int(st.MountRoot))
               .toStdString();
}

std::vector<std::string> Lines(const std::vector<TScanEntry>& entries)
{
    std::vector<std::string> lines;
    for (const TScanEntry& e : entries) lines.push_back(Line(e));
    return lines;
}

QStringList NamesOf(const std::vector<TScanEntry>& entries)
{
    QStringList names;
    for (const TScanEntry& e : entries) names << e.Rec.Name;
    return names;
}

QStringList Sorted(const QSet<QString>& set)
{
    QStringList list(set.begin(), set.end());
    list.sort();
    return list;
}

// The status the destination listing holds, by name, on one line each.
QStringList StatusLines(const TDestListing& dest)
{
    QStringList lines;
    for (auto it = dest.Status.constBegin(); it != dest.Status.constEnd(); ++it)
        lines << QStringLiteral("%1 mode=%2 size=%3 inode=%4")
                     .arg(it.key())
                     .arg(it.value().Mode, 0, 8)
                     .arg(it.value().Size)
                     .arg(it.value().Inode);
    lines.sort();
    return lines;
}

void ExpectAsReadDirectly(const TFolderListing& got, const QString& dir, TScanOptions options)
{
    SCOPED_TRACE(dir.toStdString());
    std::vector<TScanEntry> dirs, files;
    const SysError err = ReadFolder(dir, options, dirs, files);
    EXPECT_EQ(got.Error, err);
    EXPECT_TRUE(got.Options == options);
    EXPECT_EQ(Lines(got.Dirs), Lines(dirs));
    EXPECT_EQ(Lines(got.Files), Lines(files));
}

void ExpectDestAsReadDirectly(const TFolderListing& got, const QString& destDir)
{
    SCOPED_TRACE(destDir.toStdString());
    ASSERT_TRUE(got.Dest.has_value());
    const std::optional<TDestListing> direct = ReadDestFolder(destDir);
    ASSERT_TRUE(direct.has_value());
    EXPECT_EQ(got.Dest->Dir, direct->Dir);
    EXPECT_EQ(got.Dest->Device, direct->Device);
    EXPECT_EQ(got.Dest->Inode, direct->Inode);
    EXPECT_EQ(Sorted(got.Dest->Names), Sorted(direct->Names));
    EXPECT_EQ(StatusLines(*got.Dest), StatusLines(*direct));
}

constexpr TScanOptions AllOptions[] = {{false, false}, {true, false}, {false, true}, {true, true}};

class FolderReaderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(tmp.isValid());
        root = tmp.path() + QLatin1Char('/');
    }

    // A folder (with those above it), named as the walk names it.
    QString Dir(const QString& rel) const
    {
        const QString path = root + rel + QLatin1Char('/');
        QDir().mkpath(path);
        return path;
    }
    QString File(const QString& rel, qsizetype size) const
    {
        const QString path = root + rel;
        QDir().mkpath(QFileInfo(path).path());
        EXPECT_TRUE(WriteBytes(path, QByteArray(size, 'x')));
        return path;
    }
    void Link(const QString& rel, const QString& target) const
    {
        ASSERT_EQ(symlink(QFile::encodeName(target).constData(), QFile::encodeName(root + rel).constData()), 0);
    }

    // A folder with every kind of entry: subfolders and files out of name
    // order, a hidden and a read-only file, a pipe, and links to a folder, to
    // a file and to nothing.
    QString MixedFolder() const
    {
        const QString dir = Dir(QStringLiteral("mixed"));
        Dir(QStringLiteral("mixed/a2"));
        Dir(QStringLiteral("mixed/B"));
        for (const char* name : {"b3", "b1", "b2"}) Dir(QLatin1String("mixed/") + QLatin1String(name));
        File(QStringLiteral("mixed/a2/inside"), 7);
        File(QStringLiteral("mixed/a10"), 10);
        File(QStringLiteral("mixed/b"), 0);
        File(QStringLiteral("mixed/.hidden"), 1);
        chmod(QFile::encodeName(File(QStringLiteral("mixed/ro.txt"), 3)).constData(), 0444);
        EXPECT_EQ(mkfifo(QFile::encodeName(dir + QLatin1String("pipe")).constData(), 0644), 0);
        Link(QStringLiteral("mixed/linkdir"), QStringLiteral("a2"));
        Link(QStringLiteral("mixed/linkfile"), QStringLiteral("a10"));
        Link(QStringLiteral("mixed/dangling"), QStringLiteral("nothing"));
        return dir;
    }

    // Reads the folders ahead on one helper thread and takes them in the
    // order asked once all are read: the one thread opens a folder asked for
    // after them only when it is done with those before.
    std::vector<TFolderListing> ReadAhead(std::vector<TFolderRequest> requests, TScanOptions options)
    {
        const QString marker = Dir(QStringLiteral("marker"));
        FolderOpens opens;
        EXPECT_TRUE(opens.Watch(marker));
        TFolderReader reader(1, requests.size() + 1);
        std::vector<TFolderRequest> all = requests;
        all.push_back({marker, QString(), options});
        reader.Request(all);
        EXPECT_TRUE(opens.WaitOpened(marker));
        std::vector<TFolderListing> listings(requests.size());
        for (size_t i = 0; i < requests.size(); ++i)
            EXPECT_TRUE(reader.Take(requests[i].SrcDir, requests[i].Options, listings[i])) << requests[i].SrcDir.toStdString();
        return listings;
    }

    // Folders many/000/ ... each with two files whose sizes tell them apart.
    std::vector<QString> ManyFolders(int count) const
    {
        std::vector<QString> dirs;
        for (int i = 0; i < count; ++i) {
            const QString rel = QStringLiteral("many/%1").arg(i, 3, 10, QLatin1Char('0'));
            File(rel + QLatin1String("/x"), i);
            File(rel + QLatin1String("/y"), 2 * i + 1);
            dirs.push_back(root + rel + QLatin1Char('/'));
        }
        return dirs;
    }

    static void ExpectManyFolder(const TFolderListing& got, const QString& dir, int i)
    {
        SCOPED_TRACE(dir.toStdString());
        EXPECT_EQ(got.Error, ERROR_SUCCESS);
        EXPECT_TRUE(got.Dirs.empty());
        ASSERT_EQ(NamesOf(got.Files), QStringList({QStringLiteral("x"), QStringLiteral("y")}));
        EXPECT_EQ(got.Files[0].Rec.Size, i);
        EXPECT_EQ(got.Files[1].Rec.Size, 2 * i + 1);
        ExpectAsReadDirectly(got, dir, TScanOptions{});
    }

    QTemporaryDir tmp;
    QString root;
};

// --- reading directly ---------------------------------------------------------------

TEST_F(FolderReaderTest, ReadFolderSplitsSortsAndMarksEveryKindOfEntry)
{
    const QString dir = MixedFolder();
    struct Expected {
        const char* name;
        uint32_t set;
        uint32_t clear;
        int64_t size;
    };
    const Expected expectedDirs[] = {
        {"B", faDirectory, faReparsePoint | faHidden, 0},
        {"a2", faDirectory, faReparsePoint, 0},
        {"b1", faDirectory, faReparsePoint, 0},
        {"b2", faDirectory, faReparsePoint, 0},
        {"b3", faDirectory, faReparsePoint, 0},
        {"linkdir", faDirectory | faReparsePoint | faArchive, 0, 0},
    };
    const Expected expectedFiles[] = {
        {".hidden", faHidden, faDirectory, 1},
        {"a10", 0, faDirectory | faReparsePoint | faHidden | faReadOnly, 10},
        {"b", 0, faDirectory | faReparsePoint, 0},
        {"dangling", faReparsePoint | faArchive, faDirectory, 0},
        {"linkfile", faReparsePoint | faArchive, faDirectory, 0},
        {"pipe", faArchive, faDirectory | faReparsePoint, 0},
        {"ro.txt", faReadOnly, faDirectory, 3},
    };
    for (const TScanOptions options : AllOptions) {
        SCOPED_TRACE(::testing::Message() << "file marks " << options.FileMarks << ", local times " << options.LocalTimes);
        std::vector<TScanEntry> dirs, files;
        ASSERT_EQ(ReadFolder(dir, options, dirs, files), ERROR_SUCCESS);
        // Sorted by the names' code units: case and digits as they come.
        ASSERT_EQ(NamesOf(dirs), QStringList({"B", "a2", "b1", "b2", "b3", "linkdir"}));
        ASSERT_EQ(NamesOf(files), QStringList({".hidden", "a10", "b", "dangling", "linkfile", "pipe", "ro.txt"}));

        auto check = [](const TScanEntry& e, const Expected& x) {
            SCOPED_TRACE(x.name);
            EXPECT_EQ(uint32_t(e.Rec.Attr) & x.set, x.set);
            EXPECT_EQ(uint32_t(e.Rec.Attr) & x.clear, 0u);
            EXPECT_EQ(e.Rec.Attr, int(e.Rec.FindData.FileAttributes));
            EXPECT_EQ(e.Rec.Size, x.size);
            EXPECT_EQ(e.Rec.FindData.FileName, QString::fromLatin1(x.name));
            EXPECT_EQ(e.Rec.NameError, ERROR_SUCCESS);
        };
        for (size_t i = 0; i < dirs.size(); ++i) {
            check(dirs[i], expectedDirs[i]);
            // Folders carry their mark and their local time whatever the
            // options: there are few of them.
            EXPECT_FALSE(dirs[i].MarkPending);
            EXPECT_NE(dirs[i].Rec.TimeStamp, 0);
        }
        EXPECT_EQ(dirs[5].Rec.FindData.Reserved0, IO_REPARSE_TAG_MOUNT_POINT);
        EXPECT_TRUE(dirs[5].Status.IsSymlink()) << "a link's own status";
        for (size_t i = 0; i < files.size(); ++i) {
            const TScanEntry& e = files[i];
            check(e, expectedFiles[i]);
            // Only regular files wait for their mark, and only when the
            // options leave it unread.
            EXPECT_EQ(e.MarkPending, e.Status.IsRegular() && !options.FileMarks) << expectedFiles[i].name;
            EXPECT_EQ(e.Rec.TimeStamp != 0, options.LocalTimes) << expectedFiles[i].name;
        }
        EXPECT_EQ(files[4].Rec.FindData.Reserved0, IO_REPARSE_TAG_SYMLINK);
        EXPECT_EQ(files[3].Rec.FindData.Reserved0, IO_REPARSE_TAG_SYMLINK);
        EXPECT_EQ(files[1].Status.Size, 10);
    }
}

TEST_F(FolderReaderTest, ReadFolderOfNoFolderIsPathNotFound)
{
    const QString file = File(QStringLiteral("file"), 4);
    Link(QStringLiteral("broken"), QStringLiteral("nothing"));
    struct Case {
        const char* name;
        QString dir;
    };
    const Case cases[] = {
        {"missing", root + QLatin1String("missing/")},
        {"below a missing folder", root + QLatin1String("missing/deeper/")},
        {"a file", file + QLatin1Char('/')},
        {"a broken link", root + QLatin1String("broken/")},
        {"no name", QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<TScanEntry> dirs, files;
        EXPECT_EQ(ReadFolder(c.dir, TScanOptions{}, dirs, files), ERROR_PATH_NOT_FOUND);
        EXPECT_TRUE(dirs.empty());
        EXPECT_TRUE(files.empty());
    }
}

TEST_F(FolderReaderTest, ReadDestFolderHoldsEveryNameWithItsOwnStatus)
{
    const QString dest = Dir(QStringLiteral("dest"));
    File(QStringLiteral("dest/copy"), 5);
    Dir(QStringLiteral("dest/sub"));
    Link(QStringLiteral("dest/link"), QStringLiteral("copy"));
    Link(QStringLiteral("dest/dangling"), QStringLiteral("nothing"));

    const std::optional<TDestListing> read = ReadDestFolder(dest);
    ASSERT_TRUE(read.has_value());
    const TDestListing& listing = *read;
    // Which folder was read, so that a later look can tell it was replaced.
    EXPECT_EQ(listing.Dir, dest);
    TPosixStat self;
    ASSERT_EQ(PosixStat(dest, false, self), ERROR_SUCCESS);
    EXPECT_EQ(listing.Device, self.Device);
    EXPECT_EQ(listing.Inode, self.Inode);
    EXPECT_EQ(Sorted(listing.Names), QStringList({"copy", "dangling", "link", "sub"}));
    ASSERT_EQ(Sorted(QSet<QString>(listing.Status.keyBegin(), listing.Status.keyEnd())), Sorted(listing.Names));
    EXPECT_TRUE(listing.Status[QStringLiteral("copy")].IsRegular());
    EXPECT_EQ(listing.Status[QStringLiteral("copy")].Size, 5);
    EXPECT_TRUE(listing.Status[QStringLiteral("sub")].IsDirectory());
    EXPECT_TRUE(listing.Status[QStringLiteral("link")].IsSymlink()) << "links are not followed";
    EXPECT_TRUE(listing.Status[QStringLiteral("dangling")].IsSymlink());

    // A folder not read is no empty folder: its names are looked at again
    // when its files are compared.
    for (const QString& none : {root + QLatin1String("missing/"), root + QLatin1String("dest/copy/"), QString()}) {
        SCOPED_TRACE(none.toStdString());
        EXPECT_FALSE(ReadDestFolder(none).has_value());
    }
    const QString empty = Dir(QStringLiteral("empty"));
    const std::optional<TDestListing> nothing = ReadDestFolder(empty);
    ASSERT_TRUE(nothing.has_value());
    EXPECT_TRUE(nothing->Names.isEmpty());
}

TEST_F(FolderReaderTest, NamesThatAreNotUtf8AreListedAndAddressed)
{
    const QString dir = Dir(QStringLiteral("odd"));
    File(QStringLiteral("odd/plain"), 2);
    const QByteArray raw = QFile::encodeName(dir) + QByteArray("bad\xff\xfe");
    const int fd = ::open(raw.constData(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
    if (fd < 0) GTEST_SKIP() << "the file system takes no such names";
    ::close(fd);

    std::vector<TScanEntry> dirs, files;
    ASSERT_EQ(ReadFolder(dir, TScanOptions{}, dirs, files), ERROR_SUCCESS);
    ASSERT_EQ(files.size(), 2u);
    const QString name = QString::fromStdU16String(u"bad\xdcff\xdcfe");
    const TScanEntry& odd = files[0].Rec.Name == name ? files[0] : files[1];
    EXPECT_EQ(odd.Rec.Name, name);
    EXPECT_EQ(odd.Rec.NameError, ERROR_SUCCESS);
    EXPECT_TRUE(odd.Status.IsRegular());

    const std::optional<TDestListing> dest = ReadDestFolder(dir);
    ASSERT_TRUE(dest.has_value());
    EXPECT_EQ(dest->Names.size(), 2);
    EXPECT_TRUE(dest->Status.contains(name)) << "the copy under that name is seen";
}

// --- reading ahead ------------------------------------------------------------------

TEST_F(FolderReaderTest, TakeHandsOverWhatReadingDirectlyGives)
{
    const QString mixed = MixedFolder();
    const QString empty = Dir(QStringLiteral("empty"));
    const QString missing = root + QLatin1String("missing/");
    for (const TScanOptions options : AllOptions) {
        SCOPED_TRACE(::testing::Message() << "file marks " << options.FileMarks << ", local times " << options.LocalTimes);
        const std::vector<TFolderListing> got =
            ReadAhead({{mixed, QString(), options}, {empty, QString(), options}, {missing, QString(), options}}, options);
        ASSERT_EQ(got.size(), 3u);
        ExpectAsReadDirectly(got[0], mixed, options);
        EXPECT_EQ(NamesOf(got[0].Dirs), QStringList({"B", "a2", "b1", "b2", "b3", "linkdir"}));
        EXPECT_EQ(got[0].Files.size(), 7u);
        ExpectAsReadDirectly(got[1], empty, options);
        EXPECT_EQ(got[1].Error, ERROR_SUCCESS);
        EXPECT_TRUE(got[1].Dirs.empty() && got[1].Files.empty());
        EXPECT_EQ(got[2].Error, ERROR_PATH_NOT_FOUND);
        EXPECT_TRUE(got[2].Dirs.empty() && got[2].Files.empty());
        for (const TFolderListing& l : got) EXPECT_FALSE(l.Dest.has_value()) << "no destination folder given";
    }
}

TEST_F(FolderReaderTest, DestinationIsReadOnlyForASourceFolderWithoutSubfolders)
{
    const QString dest = Dir(QStringLiteral("dest"));
    File(QStringLiteral("dest/x"), 5);
    File(QStringLiteral("dest/stale"), 1);
    Dir(QStringLiteral("dest/d"));
    Link(QStringLiteral("dest/l"), QStringLiteral("x"));
    File(QStringLiteral("leaf/x"), 6);
    const QString leaf = root + QLatin1String("leaf/");
    File(QStringLiteral("parent/x"), 6);
    Dir(QStringLiteral("parent/child"));
    const QString parent = root + QLatin1String("parent/");
    const QString empty = Dir(QStringLiteral("empty"));
    const QString missingDest = root + QLatin1String("nodest/");

    struct Case {
        const char* name;
        QString src;
        QString dest;
        bool hasDest;
        QStringList destNames;
    };
    const std::vector<Case> cases = {
        {"a folder of files", leaf, dest, true, {"d", "l", "stale", "x"}},
        {"an empty folder", empty, dest, true, {"d", "l", "stale", "x"}},
        {"a destination folder not there", leaf, missingDest, false, {}},
        {"a folder with a subfolder", parent, dest, false, {}},
        {"no destination asked for", leaf, QString(), false, {}},
        {"a source folder not there", root + QLatin1String("missing/"), dest, false, {}},
    };
    // A reader for each case: the same source folder comes in several.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<TFolderListing> got = ReadAhead({{c.src, c.dest, TScanOptions{}}}, TScanOptions{});
        ASSERT_EQ(got.size(), 1u);
        ExpectAsReadDirectly(got[0], c.src, TScanOptions{});
        ASSERT_EQ(got[0].Dest.has_value(), c.hasDest);
        if (!c.hasDest) continue;
        EXPECT_EQ(Sorted(got[0].Dest->Names), c.destNames);
        ExpectDestAsReadDirectly(got[0], c.dest);
    }
}

TEST_F(FolderReaderTest, TakeRefusesWhatWasNotReadAheadAsAsked)
{
    const QString a = Dir(QStringLiteral("a")), b = Dir(QStringLiteral("b")), c = Dir(QStringLiteral("c")),
                  d = Dir(QStringLiteral("d")), e = Dir(QStringLiteral("e")), marker = Dir(QStringLiteral("marker"));
    File(QStringLiteral("a/f"), 1);
    File(QStringLiteral("c/f"), 3);
    File(QStringLiteral("e/f"), 5);
    const TScanOptions plain{}, marks{true, false};
    TFolderListing l;

    {
        SCOPED_TRACE("all read");
        FolderOpens opens;
        ASSERT_TRUE(opens.Watch(marker));
        TFolderReader reader(1, 8);
        reader.Request({{a, QString(), plain}, {b, QString(), plain}, {c, QString(), plain}, {d, QString(), plain},
                        {e, QString(), plain}, {marker, QString(), plain}});
        ASSERT_TRUE(opens.WaitOpened(marker));

        EXPECT_FALSE(reader.Take(root + QLatin1String("never/"), plain, l)) << "never asked for";
        EXPECT_FALSE(reader.Take(root + QLatin1String("a"), plain, l)) << "named otherwise than asked";
        ASSERT_TRUE(reader.Take(a, plain, l)) << "a refused folder drops nothing";
        ExpectAsReadDirectly(l, a, plain);
        EXPECT_FALSE(reader.Take(b, marks, l)) << "read with other options";
        ASSERT_TRUE(reader.Take(c, plain, l));
        ExpectAsReadDirectly(l, c, plain);
        EXPECT_FALSE(reader.Take(c, plain, l)) << "taken already";
        ASSERT_TRUE(reader.Take(e, plain, l)) << "taking a folder drops nothing after it";
        ExpectAsReadDirectly(l, e, plain);
        EXPECT_FALSE(reader.Take(d, plain, l)) << "the walk went past it";
        EXPECT_TRUE(reader.Take(marker, plain, l));
    }
    {
        SCOPED_TRACE("not begun");
        FolderOpens opens;
        ASSERT_TRUE(opens.Watch(a));
        TFolderReader reader(1, 1);
        reader.Request({{a, QString(), plain}, {b, QString(), plain}});
        // Only the first folder lies within reach; the second stays queued
        // until the first is taken.
        ASSERT_TRUE(opens.WaitOpened(a));
        EXPECT_FALSE(reader.Take(b, plain, l)) << "not begun";
        EXPECT_FALSE(reader.Take(a, plain, l)) << "dropped by taking the folder after it";
    }
    {
        SCOPED_TRACE("no helper thread");
        TFolderReader reader(0, 8);
        reader.Request({{a, QString(), plain}, {b, QString(), plain}});
        EXPECT_FALSE(reader.Take(a, plain, l));
        EXPECT_FALSE(reader.Take(b, plain, l));
    }
}

TEST_F(FolderReaderTest, FolderAskedForAgainIsReadOnceWhereAskedLast)
{
    const QString a = Dir(QStringLiteral("a")), b = Dir(QStringLiteral("b")), marker = Dir(QStringLiteral("marker"));
    File(QStringLiteral("a/f"), 1);
    File(QStringLiteral("b/f"), 2);
    FolderOpens opens;
    for (const QString& dir : {a, b, marker}) ASSERT_TRUE(opens.Watch(dir));
    TFolderReader reader(1, 1);
    reader.Request({{a, QString(), {}}, {b, QString(), {}}, {marker, QString(), {}}});
    ASSERT_TRUE(opens.WaitOpened(a));
    // b now comes first; a, read already, after it.
    reader.Request({{b, QString(), {}}});
    ASSERT_TRUE(opens.WaitOpened(b));
    TFolderListing gotB, gotA, l;
    ASSERT_TRUE(reader.Take(b, {}, gotB));
    ASSERT_TRUE(reader.Take(a, {}, gotA)) << "asked for before b, but now after it";
    EXPECT_FALSE(reader.Take(b, {}, l)) << "one listing only";
    // The next folder read is the last one asked for: nothing of b's first
    // request is left to read before it.
    ASSERT_TRUE(opens.WaitOpened(marker));
    EXPECT_TRUE(reader.Take(marker, {}, l));
    EXPECT_EQ(opens.Opens(b), 1);
    // Compared only now: reading them here opens them too.
    ExpectAsReadDirectly(gotB, b, {});
    ExpectAsReadDirectly(gotA, a, {});
}

// A depth-first walk asks for the subfolders of each folder it takes, and
// they go before the folders asked for earlier: every folder must then be
// read ahead, in time, with whatever number of threads and reach.
TEST_F(FolderReaderTest, DepthFirstWalkGetsEveryFolderReadAhead)
{
    File(QStringLiteral("src/f1"), 1);
    File(QStringLiteral("src/f2"), 2);
    File(QStringLiteral("src/a/y"), 3);
    File(QStringLiteral("src/a/a1/x"), 4);
    Dir(QStringLiteral("src/a/a2"));
    File(QStringLiteral("src/b/b1/b11/z"), 5);
    File(QStringLiteral("src/c/w"), 6);
    File(QStringLiteral("dst/a/a1/x"), 4);
    File(QStringLiteral("dst/a/a1/old"), 7);
    File(QStringLiteral("dst/c/w"), 6);
    const QString src = root + QLatin1String("src/");
    const QString dst = root + QLatin1String("dst/");
    const QStringList folders = {"", "a/", "a/a1/", "a/a2/", "b/", "b/b1/", "b/b1/b11/", "c/"};

    struct Config {
        int threads;
        size_t ahead;
    };
    for (const Config config : {Config{1, 0}, Config{1, 1}, Config{2, 2}, Config{3, 16}}) {
        SCOPED_TRACE(::testing::Message() << config.threads << " threads, " << config.ahead << " ahead");
        FolderOpens opens;
        for (const QString& rel : folders) ASSERT_TRUE(opens.Watch(src + rel));
        TFolderReader reader(config.threads, config.ahead);
        QStringList walked;
        const TScanOptions options{true, false};

        std::function<void(const QString&)> walk = [&](const QString& rel) {
            SCOPED_TRACE(rel.toStdString());
            const QString dir = src + rel;
            ASSERT_TRUE(opens.WaitOpened(dir)) << "never read";
            TFolderListing l;
            ASSERT_TRUE(reader.Take(dir, options, l));
            walked << rel;
            ExpectAsReadDirectly(l, dir, options);
            EXPECT_EQ(l.Dest.has_value(), l.Dirs.empty() && Exists(dst + rel));
            if (l.Dest) ExpectDestAsReadDirectly(l, dst + rel);
            std::vector<TFolderRequest> children;
            for (const TScanEntry& e : l.Dirs)
                children.push_back({dir + e.Rec.Name + QLatin1Char('/'), dst + rel + e.Rec.Name + QLatin1Char('/'), options});
            reader.Request(children);
            for (const TScanEntry& e : l.Dirs) walk(rel + e.Rec.Name + QLatin1Char('/'));
        };
        reader.Request({{src, dst, options}});
        walk(QString());
        EXPECT_EQ(walked, folders);
        if (HasFailure()) break;
    }
}

TEST_F(FolderReaderTest, ManyFoldersTakenInOrderAreEachRight)
{
    const std::vector<QString> dirs = ManyFolders(200);
    FolderOpens opens;
    for (const QString& dir : dirs) ASSERT_TRUE(opens.Watch(dir));
    TFolderReader reader(3, 8);
    std::vector<TFolderRequest> requests;
    for (const QString& dir : dirs) requests.push_back({dir, QString(), {}});
    reader.Request(requests);
    for (size_t i = 0; i < dirs.size(); ++i) {
        ASSERT_TRUE(opens.WaitOpened(dirs[i])) << dirs[i].toStdString();
        TFolderListing l;
        ASSERT_TRUE(reader.Take(dirs[i], {}, l)) << dirs[i].toStdString();
        ExpectManyFolder(l, dirs[i], int(i));
    }
}

// Taken as soon as asked for, folders are caught queued, being read or read:
// what the reader hands over must be right in every case, and what it
// refuses the caller reads itself. Every other part waits until the reader
// began its first folder, which it must then hand over: a reader that
// hands over nothing fails.
TEST_F(FolderReaderTest, ManyFoldersTakenAtOnceAreRightOrLeftToTheCaller)
{
    const std::vector<QString> dirs = ManyFolders(200);
    FolderOpens opens;
    for (const QString& dir : dirs) ASSERT_TRUE(opens.Watch(dir));
    TFolderReader reader(3, 4);
    int taken = 0;
    for (size_t at = 0; at < dirs.size(); at += 20) {
        // Asked for in parts, as a walk asks for the subfolders of a folder.
        std::vector<TFolderRequest> part;
        for (size_t i = at; i < at + 20; ++i) part.push_back({dirs[i], dirs[i], {}});
        reader.Request(part);
        const bool begun = at % 40 == 20;
        if (begun) {
            ASSERT_TRUE(opens.WaitOpened(dirs[at])) << dirs[at].toStdString();
        }
        for (size_t i = at; i < at + 20; ++i) {
            TFolderListing l;
            const bool handed = reader.Take(dirs[i], {}, l);
            if (begun && i == at) {
                EXPECT_TRUE(handed) << "a folder being read was refused: " << dirs[i].toStdString();
            }
            if (!handed) continue;
            ++taken;
            ExpectManyFolder(l, dirs[i], int(i));
            ExpectDestAsReadDirectly(l, dirs[i]);
        }
    }
    EXPECT_GE(taken, 5);
}

TEST_F(FolderReaderTest, ReaderGivenUpHalfWayEndsCleanly)
{
    const int abandonedBefore = TCopyThread::AbandonedCount();
    // A thread let go in a read counts as work given up until it returns,
    // so that the program's end does not pull the ground from under it.
    const auto givenUpThreadsReturned = [abandonedBefore] {
        for (int i = 0; i < 30000 && TCopyThread::AbandonedCount() != abandonedBefore; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return TCopyThread::AbandonedCount() == abandonedBefore;
    };
    const std::vector<QString> dirs = ManyFolders(200);
    std::vector<TFolderRequest> requests;
    for (const QString& dir : dirs) requests.push_back({dir, dir, {}});
    {
        SCOPED_TRACE("nothing asked for");
        TFolderReader reader(3, 8);
    }
    {
        SCOPED_TRACE("all still queued");
        TFolderReader reader(3, 8);
        reader.Request(requests);
    }
    {
        SCOPED_TRACE("the first being read");
        FolderOpens opens;
        ASSERT_TRUE(opens.Watch(dirs[0]));
        TFolderReader reader(3, 8);
        reader.Request(requests);
        ASSERT_TRUE(opens.WaitOpened(dirs[0]));
    }
    // A thread let go above may still open the first folders; its opens
    // would be taken for the next reader's.
    ASSERT_TRUE(givenUpThreadsReturned());

    {
        SCOPED_TRACE("some taken, more read and not taken");
        FolderOpens opens;
        for (const QString& dir : dirs) ASSERT_TRUE(opens.Watch(dir));
        TFolderReader reader(3, 8);
        reader.Request(requests);
        for (size_t i = 0; i < 5; ++i) {
            ASSERT_TRUE(opens.WaitOpened(dirs[i]));
            TFolderListing l;
            EXPECT_TRUE(reader.Take(dirs[i], {}, l));
        }
        ASSERT_TRUE(opens.WaitOpened(dirs[10]));
    }
    EXPECT_TRUE(givenUpThreadsReturned());
}

}  // namespace
}  // namespace corvasta::testing
