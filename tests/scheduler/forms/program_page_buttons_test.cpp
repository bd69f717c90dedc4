// What the program page's task-file and start-folder buttons make of a
// choice, without the page.
#include "scheduler/forms/program_page_buttons.h"

#include <gtest/gtest.h>

namespace corvasta::testing {
namespace {

// Hands field texts and chosen paths to the page's helper functions and compares the strings they
// return. The first test works from a table and goes both ways: the field built by
// TaskFieldWithFiles is split again with TaskEntries and has to lead back to the files chosen. The
// second looks at the place a chooser opens in, the text a chosen folder leaves and the file
// pattern for a kind of task. Folder carries no trailing slash, so the slash is added wherever a
// path is joined to it.
const QString Folder = QStringLiteral("/home/ann/tasks");

TEST(ProgramPageButtons, ChosenTaskFilesJoinTheFieldRelativeAndQuotedWhereNeeded)
{
    const struct {
        const char* what;
        QString field;
        QStringList files;
        QString expected;
    } cases[] = {
        {"first file", QString(), {Folder + QStringLiteral("/daily.buj")}, QStringLiteral("daily.buj")},
        {"after what is there", QStringLiteral("daily.buj"), {Folder + QStringLiteral("/sub/weekly.buj")},
         QStringLiteral("daily.buj,sub/weekly.buj")},
        {"outside the folder: full path", QStringLiteral("daily.buj"), {QStringLiteral("/srv/other/x.buj")},
         QStringLiteral("daily.buj,/srv/other/x.buj")},
        {"a folder sharing the folder's name start is outside", QString(),
         {QStringLiteral("/home/ann/tasks2/x.buj")}, QStringLiteral("/home/ann/tasks2/x.buj")},
        {"blank and comma quoted", QString(),
         {Folder + QStringLiteral("/my run.buj"), Folder + QStringLiteral("/a,b.buj")},
         QStringLiteral("\"my run.buj\",\"a,b.buj\"")},
        {"no empty entry after a trailing comma", QStringLiteral(" daily.buj, "), {Folder + QStringLiteral("/w.buj")},
         QStringLiteral("daily.buj,w.buj")},
        {"nothing chosen keeps the field", QStringLiteral("daily.buj"), {}, QStringLiteral("daily.buj")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString field = TaskFieldWithFiles(c.field, Folder, c.files);
        EXPECT_EQ(field, c.expected);
        // What the page writes names the chosen files again.
        QStringList back;
        // Undoes the shortening: "sub/weekly.buj" becomes "/home/ann/tasks/sub/weekly.buj", while
        // an entry starting with a slash was kept in full and is taken as it is.
        for (const QString& e : TaskEntries(field)) back << (e.startsWith(QLatin1Char('/')) ? e : Folder + QLatin1Char('/') + e);
        // Containment rather than equality, because back also holds the entries that stood in the
        // field before.
        for (const QString& f : c.files) EXPECT_TRUE(back.contains(f)) << f.toStdString();
    }
}

TEST(ProgramPageButtons, ChoosersOpenWhereTheFieldsPoint)
{
    EXPECT_EQ(TaskChooserStart(QString(), Folder), Folder);
    // The first entry decides: "daily.buj" is relative and leads to Folder, although an absolute
    // path follows it. In the next check the absolute path comes first, so its own directory is
    // returned, without the quotes.
    EXPECT_EQ(TaskChooserStart(QStringLiteral("daily.buj,/srv/x.buj"), Folder), Folder);
    EXPECT_EQ(TaskChooserStart(QStringLiteral("\"/srv/my tasks/x.buj\",daily.buj"), Folder),
              QStringLiteral("/srv/my tasks"));

    EXPECT_EQ(WorkDirChooserStart(QString(), QStringLiteral("/opt/corvasta")), QStringLiteral("/opt/corvasta"));
    EXPECT_EQ(WorkDirChooserStart(QStringLiteral("/srv/run/"), QStringLiteral("/opt/corvasta")),
              QStringLiteral("/srv/run/"));
    EXPECT_EQ(WorkDirFieldText(QStringLiteral("/srv/run")), QStringLiteral("/srv/run/"));
    EXPECT_EQ(WorkDirFieldText(QStringLiteral("/srv/run/")), QStringLiteral("/srv/run/"));

    const struct {
        TQxAction kind;
        const char* ext;
    } kinds[] = {{paBackup, "*.buj"}, {paRestore, "*.rsj"}, {paCleanup, "*.cuj"}, {paVerify, "*.vfj"}};
    for (const auto& k : kinds)
        EXPECT_TRUE(TaskChooserFilter(k.kind).contains(QLatin1String(k.ext))) << TaskChooserFilter(k.kind).toStdString();
}

}  // namespace
}  // namespace corvasta::testing
