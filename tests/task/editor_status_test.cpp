#include "task/editor_status.h"

#include "foundation/program_identity.h"
#include "foundation/qstring_print.h"

#include <gtest/gtest.h>

namespace corvasta {
namespace {

// Counts the person asked for wait behind the window; the editor's own
// counts after a small edit run unseen, unless the source is one of many
// files, whose counts are asked for. A source of many files is counted
// after an edit only where the edit changes which folders count.
TEST(EditorStatus, WhichCountsFollowAnEditAndWhichShowTheWindow)
{
    const struct {
        TCountCause cause;
        bool noAutoUpdate;
        bool counts;
        bool shows;
    } cases[] = {
        {ccShown, false, true, true},           {ccShown, true, true, true},
        {ccTagged, false, true, false},         {ccTagged, true, false, false},
        {ccFilesEdited, false, true, false},    {ccFilesEdited, true, false, false},
        {ccFilesAdded, false, true, false},     {ccFilesAdded, true, false, true},
        {ccFiltersApplied, false, true, false}, {ccFiltersApplied, true, true, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CountFollowsEdit(c.cause, c.noAutoUpdate), c.counts) << c.cause << " " << c.noAutoUpdate;
        EXPECT_EQ(CountShowsStatus(c.cause, c.noAutoUpdate), c.shows) << c.cause << " " << c.noAutoUpdate;
    }
}

TEST(EditorStatus, MinimisedTheEditorWaitsWithoutTheWindowAndAfterwardsTakesTheFocus)
{
    EXPECT_TRUE(StatusShowing(false).ShowWindow);
    EXPECT_FALSE(StatusShowing(true).ShowWindow);
    EXPECT_TRUE(StatusShowing(true).DisableEditor);
    EXPECT_TRUE(StatusShowing(false).DisableEditor);

    const struct {
        bool visible, listCanFocus, focus;
    } ends[] = {{true, true, true}, {true, false, false}, {false, true, false}, {false, false, false}};
    for (const auto& e : ends) {
        const TStatusEnd end = StatusEnd(e.visible, e.listCanFocus);
        EXPECT_TRUE(end.EnableEditor);
        EXPECT_TRUE(end.RaiseEditor);
        EXPECT_EQ(end.FocusSourceList, e.focus) << e.visible << e.listCanFocus;
    }
}

TEST(EditorStatus, TheWindowsTexts)
{
    const QString name = ProgramVersionInfo.InternalName;
    ProgramVersionInfo.InternalName = QStringLiteral("Corvasta");
    EXPECT_EQ(ScanStatusTitle(), QStringLiteral("Corvasta - Scanning directories"));
    EXPECT_EQ(FilterStatusTitle(QStringLiteral("Backup task: home")), QStringLiteral("Corvasta - Backup task: home"));
    ProgramVersionInfo.InternalName = name;
    EXPECT_EQ(FilterStatusText(), QStringLiteral("Applying directory filters"));
    EXPECT_EQ(ScanFoundText(0, 0), QStringLiteral("Found: No files"));
    EXPECT_TRUE(ScanFoundText(12345, 2048).startsWith(QStringLiteral("Found: 12,345 files totaling ")))
        << ScanFoundText(12345, 2048).toStdString();
}

}  // namespace
}  // namespace corvasta
