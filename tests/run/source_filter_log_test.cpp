// The run's log names each source's file selection in the words the source
// list shows, and takes exactly the files it names.
#include "run/run_fixture.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

namespace corvasta::testing {
namespace {

using SourceFilterLogTest = RunFixture;

TEST_F(SourceFilterLogTest, FilterLineIsTheSelectionSummary)
{
    MakeFile(QStringLiteral("a.txt"), "a", 1700000000);
    MakeFile(QStringLiteral("b.doc"), "b", 1700000000);
    MakeFile(QStringLiteral(".hidden.txt"), "h", 1700000000);
    TTaskSettings task = NewTask(dmOneDir);
    TExtensionList& s = task.Sources.front();
    s.FFilter.SetFilter(QStringLiteral("*.txt"));
    s.FFilter.SetMode(fmInclude);
    s.Attributes.Hidden = amExclude;

    const TRunOutcome o = Run(task);
    EXPECT_EQ(o.ExitCode, 0) << LogText().toStdString();
    const QStringList lines = LogText().split(QRegularExpression(QStringLiteral("\r?\n")));
    EXPECT_TRUE(lines.contains(QStringLiteral("    Filter:  [only *.txt [-h]]"))) << LogText().toStdString();
    EXPECT_TRUE(Exists(dst + QStringLiteral("/a.txt")));
    EXPECT_FALSE(Exists(dst + QStringLiteral("/b.doc")));
    EXPECT_FALSE(Exists(dst + QStringLiteral("/.hidden.txt")));
}

}  // namespace
}  // namespace corvasta::testing
