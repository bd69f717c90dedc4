/*
 * Checks how a task's list of sources is built and kept: making an entry from a path, asking about
 * overlaps, sorting dropped names, moving, sorting and removing entries, and the text shown for
 * them. PrepareNewSource gets the task as const and hands back a proposal with its verdict, the
 * source and perhaps a question, so adding it is left to the caller. Path tests run on real
 * folders in a temporary directory. The list functions work on a vector plus the indices a view
 * holds into it, and those indices must be corrected whenever entries change places.
 */
#include "task/source_list.h"

#include "foundation/qstring_print.h"
#include "platform/volume_fixture.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace corvasta;

namespace {

// GoogleTest builds a new object for each test, so each has its own folder tree, which
// QTemporaryDir removes afterwards.
class SourceListTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(tmp.isValid());
        root = tmp.path();
        for (const char* d : {"data", "data/sub", "other", "files"}) ASSERT_TRUE(QDir().mkpath(root + '/' + d));
    }

    QString P(const char* rel) const { return root + '/' + QString::fromUtf8(rel); }

    // Availability is set by hand and the disk is not asked, so tests may use names such as "a" or
    // "b" for which no folder exists.
    TExtensionList Src(const char* rel, TSubDirMode mode = sdmNormal) const
    {
        TExtensionList s(TTimePeriod(), mode);
        s.VPath = s.SPath = P(rel);
        s.IsAvailable = true;
        return s;
    }

    // leaveOut is the index of an entry to skip in the overlap check; -1 compares with all of
    // them.
    TNewSource Prepare(const TTaskSettings& task, const QString& path, bool files, int leaveOut = -1) const
    {
        return PrepareNewSource(task, path, files, env, drives, VolumeResolver::Live(), leaveOut);
    }

    QTemporaryDir tmp;
    QString root;
    TTaskFileEnv env = TTaskFileEnv::Default();
    TVolumeDriveQuery drives;
};

}  // namespace

TEST_F(SourceListTest, NewFolderIsMadeFromThePathAsEntered)
{
    TTaskSettings task = NewTaskSettings();
    // The variable is set for this process, so that the path can be entered in its unexpanded
    // form. VPath keeps that form and SPath gets the real folder.
    qputenv("CORVASTA_TEST_DATA", root.toUtf8());
    const TNewSource r = Prepare(task, QStringLiteral("%CORVASTA_TEST_DATA%/data"), false);
    ASSERT_EQ(r.Result, TNewSource::Add) << r.Message.toStdString();
    EXPECT_EQ(r.Source.VPath, QStringLiteral("%CORVASTA_TEST_DATA%/data"));
    EXPECT_EQ(r.Source.SPath, P("data"));
    EXPECT_TRUE(r.Source.IsAvailable);
    EXPECT_TRUE(r.Source.Selected);
    EXPECT_EQ(r.Source.SubDirMode, sdmNormal);
    EXPECT_TRUE(r.OverlapQuestion.isEmpty());

    const TNewSource files = Prepare(task, P("files"), true);
    EXPECT_EQ(files.Source.SubDirMode, sdmFiles);

    // A folder that is not there, on a volume that is, is refused.
    const TNewSource gone = Prepare(task, P("gone"), false);
    // The message names the folder, so the user can see which path failed.
    EXPECT_EQ(gone.Result, TNewSource::Refused);
    EXPECT_EQ(gone.Message, QStringLiteral("Directory \"%1\" not found!").arg(P("gone")));
}

// The overlap question names the existing entry (counted from 1); sources
// inside the new folder count only when a folder, not files, comes in.
TEST_F(SourceListTest, OverlapQuestion)
{
    // The direction matters. A new folder takes everything below it, so adding data over data/sub
    // asks; added for its files only, data takes nothing from data/sub and does not. An existing
    // folder source already covers data/sub, so there both kinds of addition ask.
    const struct {
        const char* existing;
        const char* added;
        bool files;
        bool asked;
    } cases[] = {
        {"data", "data/sub", false, true},
        {"data", "data/sub", true, true},
        {"data", "data", false, true},
        {"data/sub", "data", false, true},
        {"data/sub", "data", true, false},
        {"other", "data", false, false},
    };
    for (const auto& c : cases) {
        TTaskSettings task = NewTaskSettings();
        // The unrelated files source comes first, which puts the overlapping entry at index 1; the
        // question must call it entry 2.
        task.Sources = {Src("files", sdmFiles), Src(c.existing)};
        const TNewSource r = Prepare(task, P(c.added), c.files);
        // An overlap does not refuse the source: the result is Add in every row, with the question
        // beside it.
        EXPECT_EQ(r.Result, TNewSource::Add) << c.added;
        EXPECT_EQ(!r.OverlapQuestion.isEmpty(), c.asked) << c.existing << " + " << c.added;
        if (c.asked) {
            EXPECT_TRUE(r.OverlapQuestion.contains(QStringLiteral("overlaps existing entry 2:\r\n") + P(c.existing)))
                << r.OverlapQuestion.toStdString();
        }
    }
    // A replacement is compared without the entry it replaces.
    TTaskSettings task = NewTaskSettings();
    // Without leaving out entry 0 this would ask, as the first row of the table does.
    task.Sources = {Src("data")};
    EXPECT_TRUE(Prepare(task, P("data/sub"), false, 0).OverlapQuestion.isEmpty());
}

// Files dropped together from several folders become one files source per
// folder; each filter takes exactly the names chosen, whatever characters
// they hold.
TEST_F(SourceListTest, DroppedFilesKeepTheirFoldersAndExactNames)
{
    // Apart from a.txt and README, each name holds a character with a meaning in wildcards or
    // regular expressions. The files must exist, since dropped names are told apart by what is on
    // disk.
    const QStringList names{"a.txt", "x*y.txt", "b[1].doc", "p|q", "+plus", "README"};
    for (const QString& n : names) {
        QFile f(P("files") + '/' + n);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << n.toStdString();
    }
    QFile o(P("other") + "/c.txt");
    ASSERT_TRUE(o.open(QIODevice::WriteOnly));

    // Groups stand in the order in which their folder first appears, and names in the order
    // dropped: x*y.txt comes after other/c.txt but still joins the first group. The missing file
    // ends up in neither result.
    const TDroppedNames dropped =
        SortDroppedNames({P("data"), P("files") + "/a.txt", P("other") + "/c.txt", P("files") + "/x*y.txt",
                          P("missing.txt")});
    EXPECT_EQ(dropped.Folders, QStringList{P("data")});
    ASSERT_EQ(dropped.FileGroups.size(), 2u);
    EXPECT_EQ(dropped.FileGroups[0].first, P("files"));
    EXPECT_EQ(dropped.FileGroups[0].second, (QStringList{"a.txt", "x*y.txt"}));
    EXPECT_EQ(dropped.FileGroups[1].first, P("other"));
    EXPECT_EQ(dropped.FileGroups[1].second, QStringList{"c.txt"});

    // Plain names give a simple filter. One special character makes the whole filter a regular
    // expression, including for a.txt in the third row.
    const struct {
        QStringList chosen;
        QStringList matched;
        bool regular;
    } cases[] = {
        {{"a.txt", "README"}, {"a.txt", "README"}, false},
        {{"x*y.txt"}, {"x*y.txt"}, true},
        {{"b[1].doc", "a.txt"}, {"b[1].doc", "a.txt"}, true},
        {{"p|q"}, {"p|q"}, true},
        {{"+plus"}, {"+plus"}, true},
    };
    for (const auto& c : cases) {
        const TTextFilter f = FilesFilter(c.chosen);
        EXPECT_EQ(f.Mode(), fmInclude);
        EXPECT_EQ(f.Regular(), c.regular) << c.chosen.join(',').toStdString();
        // Each filter is tried on all six names, so one that matches too much fails just like one
        // that misses its own file.
        for (const QString& n : names)
            EXPECT_EQ(f.MatchesFilter(n), c.matched.contains(n)) << c.chosen.join(',').toStdString() << " on " << n.toStdString();
    }
}

TEST_F(SourceListTest, MovingKeepsTheShownSource)
{
    // lastBefore and lastAfter are the index of the shown entry before and after the move. When
    // entry 1 goes up while 0 is shown, the shown entry slides to 1 and the index has to follow
    // it. A refused move leaves the index alone.
    const struct {
        int index, delta, lastBefore;
        bool moved;
        int lastAfter;
    } cases[] = {
        {1, -1, 1, true, 0},   // the shown entry moves with itself
        {1, -1, 0, true, 1},   // its neighbour took its place
        {1, +1, 2, true, 1},
        {1, +1, 0, true, 0},   // an entry not involved
        {0, -1, 0, false, 0},  // the first cannot go up
        {2, +1, 2, false, 2},  // the last cannot go down
    };
    for (const auto& c : cases) {
        std::vector<TExtensionList> list{Src("a"), Src("b"), Src("c")};
        int last = c.lastBefore;
        EXPECT_EQ(MoveSource(list, c.index, c.delta, last), c.moved);
        EXPECT_EQ(last, c.lastAfter) << c.index << c.delta;
        if (c.moved) {
            // The rows that move all start at index 1, so the entry found at the new place is b.
            EXPECT_EQ(list[static_cast<size_t>(c.index + c.delta)].SPath, P(c.index == 1 ? "b" : "c"));
        }
    }
    std::vector<TExtensionList> list{Src("c"), Src("A"), Src("b")};
    // The indices go in as pointers so that SortSources can rewrite them: c moves from 0 to 2 and
    // b from 2 to 1, and each index stays with its entry.
    int selected = 0, shown = 2;
    SortSources(list, {&selected, &shown});
    EXPECT_EQ(list[0].SPath, P("A"));
    EXPECT_EQ(list[2].SPath, P("c"));
    EXPECT_EQ(selected, 2);
    EXPECT_EQ(shown, 1);
}

TEST_F(SourceListTest, SelectionAfterEntriesGo)
{
    auto gone = [this](const char* rel) {
        TExtensionList s = Src(rel);
        s.IsAvailable = false;
        return s;
    };
    // Entries b and d go, leaving a and c. Index 3 no longer exists, so the last entry, 1, is
    // selected.
    std::vector<TExtensionList> list{Src("a"), gone("b"), Src("c"), gone("d")};
    int removed = 0;
    EXPECT_EQ(RemoveUnavailableSources(list, 3, removed), 1);  // the old index is past the end: the last
    EXPECT_EQ(removed, 2);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[1].SPath, P("c"));

    // After a removal: the same index, the last, or the first available.
    std::vector<TExtensionList> rest{Src("a"), gone("b"), Src("c")};
    EXPECT_EQ(SelectionAfterRemoval(rest, 0), 0);
    EXPECT_EQ(SelectionAfterRemoval(rest, 5), 2);
    // The entry at index 1 is not available, so the selection goes to the first available one, not
    // to the next in line.
    EXPECT_EQ(SelectionAfterRemoval(rest, 1), 0);
    std::vector<TExtensionList> none{gone("b")};
    // -1 stands for no selection, both when no entry is available and when the list is empty.
    EXPECT_EQ(SelectionAfterRemoval(none, 0), -1);
    EXPECT_EQ(SelectionAfterRemoval({}, 0), -1);
    // A new entry goes right behind the selected one, or to the front when nothing is selected.
    EXPECT_EQ(InsertPosition(-1, 3), 0);
    EXPECT_EQ(InsertPosition(1, 3), 2);

    // What "Update view" counts: the selected entry, there or not, else the
    // first one there.
    EXPECT_EQ(SourceToRecount(rest, 1), 1);
    EXPECT_EQ(SourceToRecount(rest, 2), 2);
    std::vector<TExtensionList> later{gone("b"), Src("a"), Src("c")};
    EXPECT_EQ(SourceToRecount(later, -1), 1);
    EXPECT_EQ(SourceToRecount(none, -1), -1);
    EXPECT_EQ(SourceToRecount({}, -1), -1);
}

TEST_F(SourceListTest, EntryText)
{
    TExtensionList s = Src("data");
    // The tail brings its own leading space, and "not available" replaces the "[all]" of an
    // unrestricted source.
    EXPECT_EQ(SourceItemTail(s), QStringLiteral(" [all]"));
    s.IsAvailable = false;
    EXPECT_EQ(SourceItemTail(s), QStringLiteral(" (not available)"));
    EXPECT_EQ(SourceDisplayPath(s, false), P("data"));
    s.VName = QStringLiteral("STICK");
    // SPath still points to data, so the display must come from VPath, whichever value the second
    // argument has.
    s.VPath = QStringLiteral(":STICK:/photos");
    EXPECT_EQ(SourceDisplayPath(s, false), QStringLiteral(":STICK:/photos"));
    EXPECT_EQ(SourceDisplayPath(s, true), QStringLiteral(":STICK:/photos"));
}

// The label of the volume all sources share, for the destination's
// "%volume%"; none as soon as one source lies elsewhere.
TEST(CommonSourceVolume, OneVolumeForAll)
{
    // The mounted volumes come from the fixture, so the result does not depend on the disks of the
    // machine running the test.
    corvasta::testing::VolumeFixture fx;
    const VolumeResolver volumes = fx.Resolver();
    auto list = [](std::initializer_list<const char*> paths) {
        std::vector<TExtensionList> r;
        for (const char* p : paths) {
            TExtensionList s;
            s.SPath = s.VPath = QString::fromUtf8(p);
            r.push_back(s);
        }
        return r;
    };
    // The folders differ and lie at different depths; only the volume has to be the same.
    EXPECT_EQ(GetCommonSourceVolume(list({"/media/u/Backup disk/a", "/media/u/Backup disk/b/c"}), volumes),
              QStringLiteral("Backup disk"));
    EXPECT_EQ(GetCommonSourceVolume(list({"/media/u/Backup disk/a", "/data/x"}), volumes), QString());
    // No sources means no common volume, so the label is empty here as well.
    EXPECT_EQ(GetCommonSourceVolume({}, volumes), QString());
}
