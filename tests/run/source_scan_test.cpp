// The preview's scan of a source lists exactly the files a run of the same
// task copies: a table of selections over one tree, each scanned and then
// backed up, the scan's list compared with the destination. What cannot be
// read is shown in the list, and the scan can be stopped.
#include "run/run_fixture.h"

#include "foundation/date_format.h"
#include "run/source_scan.h"
#include "support/file_fixtures.h"
#include "support/ordinary_user.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QDirIterator>

#include <algorithm>
#include <set>

namespace corvasta::testing {
namespace {

using Names = std::set<QString>;

// The files the lines list, as paths below the source folder.
Names Listed(const TSourceListing& listing)
{
    Names names;
    QString folder;
    // The first character tells the kind of line: a blank for a file, "*" for a folder whose files
    // are taken, "#" for one left out, "!" for one that could not be read. This relies on file
    // lines following the line of their folder.
    for (const TScanLine& line : listing.Lines) {
        // Cuts "*./" off, so "*./sub/deep" gives "sub/deep" and the source folder itself gives an
        // empty string, whose files get no prefix. It fits relative listings, not those with full
        // paths.
        if (line.Text.startsWith(QLatin1Char('*'))) folder = line.Text.mid(3);
        if (!line.Text.startsWith(QLatin1Char(' '))) continue;
        // The name ends at the first "|"; the columns after it are of no interest here.
        const QString name = line.Text.mid(1).section(QLatin1Char('|'), 0, 0);
        names.insert(folder.isEmpty() ? name : folder + QLatin1Char('/') + name);
    }
    return names;
}

Names FilesBelow(const QString& dir)
{
    Names names;
    // The System filter makes Qt report FIFOs as well, so a pipe that a run had copied would show
    // up as a difference.
    QDirIterator it(dir, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) names.insert(QDir(dir).relativeFilePath(it.next()));
    return names;
}

class SourceScanTest : public RunFixture {
protected:
    // A tree with something for every rule: sizes, times, a hidden and a
    // read-only file, extensions, subfolders, the run's lock file and a FIFO.
    void MakeTree()
    {
        // Files made without a time must count as older than a day, since the row for the last day
        // expects just the two files stamped relative to now.
        const int64_t now = static_cast<int64_t>(QDateTime::currentSecsSinceEpoch());
        MakeFile(QStringLiteral("a.txt"), "alpha");
        // This size and the 2000 bytes of "sub/c.log" lie exactly on the limits used in the table,
        // to show which ends belong to a range.
        MakeFile(QStringLiteral("big.bin"), QByteArray(5000, 'b'));
        MakeFile(QStringLiteral(".hidden.txt"), "hidden");
        const QString ro = MakeFile(QStringLiteral("ro.txt"), "read only");
        ::chmod(QFile::encodeName(ro).constData(), 0444);
        MakeFile(QStringLiteral("fresh.txt"), "new", now - 60);
        MakeFile(QStringLiteral("sub/b.txt"), "beta");
        MakeFile(QStringLiteral("sub/c.log"), QByteArray(2000, 'c'), now - 3600);
        MakeFile(QStringLiteral("sub/deep/e.txt"), "epsilon");
        MakeFile(QStringLiteral("skip/d.txt"), "delta");
        // Lock files are expected neither in the list nor in the destination. The second one lies
        // in a subfolder and has its extension in capitals, so place and case must not matter.
        MakeFile(QStringLiteral("corvasta.lock"), "lock");
        MakeFile(QStringLiteral("sub/Vellbrin.LOCK"), "an earlier build's lock");
        // Opening a FIFO for reading blocks until a writer comes, so a scan or run that took it
        // for a plain file could hang.
        ASSERT_EQ(::mkfifo(QFile::encodeName(src + QStringLiteral("/pipe")).constData(), 0644), 0);
    }

    // Scans the first source of the task, the same one that Run backs up, so both can be held
    // against one expected set.
    TSourceListing Scan(const TTaskSettings& task, TListOptions options = {}, TScanProgress* progress = nullptr)
    {
        TSourceListing listing;
        ListSourceFiles(task, task.Sources[0], PreviewContext(task), options, listing, progress);
        return listing;
    }
};

TEST_F(SourceScanTest, TheScanListsExactlyWhatTheRunCopies)
{
    struct Row {
        const char* name;
        // Changes the fresh task or its first source before scan and run, so both see the same
        // selection.
        std::function<void(TTaskSettings&, TExtensionList&)> set;
        Names expected;
    };
    const QString s = src + QLatin1Char('/');
    // The size rows pin the limits: "smaller" leaves out "sub/c.log" with its 2000 bytes, while
    // "between" takes both ends, 2000 and 5000.
    const std::vector<Row> rows = {
        {"everything", [](TTaskSettings&, TExtensionList&) {},
         {"a.txt", "big.bin", ".hidden.txt", "ro.txt", "fresh.txt", "sub/b.txt", "sub/c.log", "sub/deep/e.txt",
          "skip/d.txt"}},
        {"smaller than 2000 bytes",
         [](TTaskSettings&, TExtensionList& l) { l.SizeLimits = {szSmaller, 0, 2000}; },
         {"a.txt", ".hidden.txt", "ro.txt", "fresh.txt", "sub/b.txt", "sub/deep/e.txt", "skip/d.txt"}},
        {"between 2000 and 5000 bytes",
         [](TTaskSettings&, TExtensionList& l) { l.SizeLimits = {szBetween, 2000, 5000}; },
         {"big.bin", "sub/c.log"}},
        {"not hidden, only read-only",
         [](TTaskSettings&, TExtensionList& l) {
             l.Attributes.Hidden = amExclude;
             l.Attributes.ReadOnly = amInclude;
         },
         {"ro.txt"}},
        {"not older than one day",
         [](TTaskSettings&, TExtensionList& l) {
             // One minute and one hour lie inside the last day, so "fresh.txt" and "sub/c.log"
             // pass.
             l.TmPeriod.Mode = tmLastDays;
             l.TmPeriod.Days = 1;
         },
         {"fresh.txt", "sub/c.log"}},
        {"name filter *.txt without e*",
         [](TTaskSettings&, TExtensionList& l) {
             l.FFilter.SetMode(fmInclude);
             // The "!" pattern takes away from what the others let in: "sub/deep/e.txt" fits *.txt
             // but is dropped for its "e".
             l.FFilter.SetFilter(QStringLiteral("+*.txt|!e*"));
         },
         {"a.txt", ".hidden.txt", "ro.txt", "fresh.txt", "sub/b.txt", "skip/d.txt"}},
        {"all except the folder skip",
         [s](TTaskSettings&, TExtensionList& l) { l.SubDirList.insert(s + QStringLiteral("skip/"), false); },
         {"a.txt", "big.bin", ".hidden.txt", "ro.txt", "fresh.txt", "sub/b.txt", "sub/c.log", "sub/deep/e.txt"}},
        {"tagged only: sub",
         [s](TTaskSettings&, TExtensionList& l) {
             // Turns the meaning of SubDirList round: the folders in it are now the ones taken
             // instead of the ones left out. Files directly in the source folder drop out, and
             // "sub/" brings "sub/deep" along.
             l.IncludeDirs = true;
             l.SubDirList.insert(s + QStringLiteral("sub/"), false);
         },
         {"sub/b.txt", "sub/c.log", "sub/deep/e.txt"}},
        {"only the extension LOG",
         [](TTaskSettings&, TExtensionList& l) {
             l.InclMode = buInclude;
             // Given in capitals, yet "c.log" is expected, so extensions are compared without
             // regard to case.
             l.Include.Add(QStringLiteral("LOG"));
         },
         {"sub/c.log"}},
    };
    MakeTree();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Files from the row before would otherwise be counted as copied by this one.
        QDir(dst).removeRecursively();
        TTaskSettings task = NewTask(dmOneDir);
        row.set(task, task.Sources[0]);
        const TSourceListing listing = Scan(task, {false, false, true});
        EXPECT_EQ(Listed(listing), row.expected);
        EXPECT_EQ(listing.Count, static_cast<int>(row.expected.size()));
        EXPECT_EQ(listing.Unreadable, 0);
        const TRunOutcome run = Run(task);
        ASSERT_EQ(run.ExitCode, 0) << LogText().toStdString();
        // The run is held against the same set as the scan, which is what ties the preview to the
        // backup.
        EXPECT_EQ(FilesBelow(dst), row.expected);
    }
}

TEST_F(SourceScanTest, FolderLinesCountTheirFilesAndNameFoldersLeftOut)
{
    MakeTree();
    TTaskSettings task = NewTask(dmOneDir);
    task.Sources[0].IncludeDirs = true;
    task.Sources[0].SubDirList.insert(src + QStringLiteral("/sub/deep/"), false);
    const TSourceListing listing = Scan(task);
    std::vector<std::pair<QString, int>> folders;
    for (const TScanLine& line : listing.Lines)
        if (!line.Text.startsWith(QLatin1Char(' '))) folders.emplace_back(line.Text, line.Count);
    // A folder left out has the count -1 rather than 0. "sub" is marked as left out, yet the walk
    // goes on below it, since the tagged "sub/deep" lies inside.
    const std::vector<std::pair<QString, int>> expected = {
        {"#./", -1}, {"#./skip", -1}, {"#./sub", -1}, {"*./sub/deep", 1}};
    EXPECT_EQ(folders, expected);
    // The one file taken is "sub/deep/e.txt", and "epsilon" has seven bytes.
    EXPECT_EQ(listing.Bytes, 7);

    // Full paths, and the files a backup leaves: all those of the source
    // folder itself (the FIFO among them, the lock file never), none of the
    // tagged folder, and the untagged folders as a whole.
    const TSourceListing left = Scan(task, {true, true, false});
    EXPECT_EQ(left.Lines.front().Text, QLatin1Char('*') + src + QLatin1Char('/'));
    // The files are a.txt, big.bin, .hidden.txt, ro.txt, fresh.txt and the pipe. The total below
    // is six as well, so files in folders left as a whole are not added to it.
    EXPECT_EQ(left.Lines.front().Count, 6);
    EXPECT_EQ(left.Count, 6);
    Names whole;
    for (const TScanLine& line : left.Lines)
        if (line.Text.startsWith(QLatin1Char('#'))) whole.insert(line.Text.mid(1));
    EXPECT_EQ(whole, (Names{src + QStringLiteral("/skip/"), src + QStringLiteral("/sub/")}));
}

TEST_F(SourceScanTest, AnUnreadableFolderIsShownAndTheRunReportsIt)
{
    MakeTree();
    const QString locked = src + QStringLiteral("/sub/deep");
    ASSERT_EQ(::chmod(QFile::encodeName(locked).constData(), 0), 0);
    TTaskSettings task = NewTask(dmOneDir);
    TSourceListing listing;
    TRunOutcome run;
    // Permission bits do not stop root, so as root the folder would be read and the test would
    // prove nothing. Scan and run both go through here to meet the same obstacle.
    AsOrdinaryUser([&] {
        listing = Scan(task);
        run = Run(task);
    });
    ::chmod(QFile::encodeName(locked).constData(), 0755);
    EXPECT_EQ(listing.Unreadable, 1);
    const auto it = std::find_if(listing.Lines.begin(), listing.Lines.end(),
                                 [](const TScanLine& l) { return l.Text.startsWith(QLatin1Char('!')); });
    ASSERT_NE(it, listing.Lines.end());
    EXPECT_TRUE(it->Text.startsWith(QStringLiteral("!./sub/deep|"))) << it->Text.toStdString();
    // "!./sub/deep|" alone is 12 characters long, so this asks for some text giving the reason
    // after the bar.
    EXPECT_GT(it->Text.size(), 13);
    EXPECT_FALSE(Listed(listing).count(QStringLiteral("sub/deep/e.txt")));
    EXPECT_NE(run.ExitCode, 0);
    // The locked folder does not stop the run: whatever else the scan listed is still copied.
    EXPECT_EQ(FilesBelow(dst), Listed(listing));
}

TEST_F(SourceScanTest, ACancelledScanStopsAndSaysSo)
{
    for (int i = 0; i < 50; ++i) MakeFile(QStringLiteral("f%1.txt").arg(i), "x");
    TScanProgress progress;
    // Set before the scan starts, so the result does not depend on how fast the files are walked.
    progress.Cancel = true;
    const TSourceListing listing = Scan(NewTask(dmOneDir), {}, &progress);
    EXPECT_TRUE(listing.Cancelled);
    EXPECT_EQ(listing.Count, 0);
}

TEST_F(SourceScanTest, ALinkBackToTheSourceIsNotWalked)
{
    MakeFile(QStringLiteral("a.txt"), "alpha");
    ASSERT_TRUE(QFile::link(src, src + QStringLiteral("/loop")));
    TTaskSettings task = NewTask(dmOneDir);
    // The link leads back to the folder being scanned, so following it would find "a.txt" again as
    // "loop/a.txt" and so on. It must be left out even when links are allowed.
    for (const bool allow : {false, true}) {
        SCOPED_TRACE(allow);
        task.AllowJunctions = allow;
        const TSourceListing listing = Scan(task);
        EXPECT_EQ(Listed(listing), Names{QStringLiteral("a.txt")});
        // The link is not passed over in silence but shown as a folder left out.
        EXPECT_EQ(listing.Lines.back().Text, QStringLiteral("#./loop"));
    }
}

// The previews of what the next backup takes or leaves are offered only
// where they can differ from the selection: the archive mark decides, or
// the backup writes zip archives.
TEST(BackupPreviews, OfferedWhereTheArchiveMarkOrAZipDecides)
{
    // UseArch alone is not enough: it needs OnlyArch or ClearDest beside it, and those two without
    // UseArch offer nothing. The last two rows have all three flags off, so the mode alone decides
    // there.
    const struct {
        bool useArch, onlyArch, clearDest;
        int destMode;
        bool offered;
    } rows[] = {
        {false, false, false, dmRoot, false}, {true, false, false, dmRoot, false},
        {false, true, true, dmRoot, false},   {true, true, false, dmRoot, true},
        {true, false, true, dmRoot, true},    {false, false, false, dmOneZip, true},
        {false, false, false, 7, true},
    };
    for (const auto& r : rows) {
        TTaskSettings task = NewTaskSettings();
        task.UseArch = r.useArch;
        task.OnlyArch = r.onlyArch;
        task.ClearDest = r.clearDest;
        task.DestMode = static_cast<TDestMode>(r.destMode);
        EXPECT_EQ(BackupPreviewsOffered(task), r.offered)
            << r.useArch << r.onlyArch << r.clearDest << " mode " << r.destMode;
    }
}

}  // namespace
}  // namespace corvasta::testing
