// The security copies of a clean-up or a verify changed in its window: the
// summary shows the names the dialog was given, and the next run of the
// program on the saved task file follows them: the clean-up keeps exactly
// the copies those names make, the verify leaves them out.
#include "tools/forms/cleanup_dialog.h"
#include "tools/forms/verify_dialog.h"

#include "e2e/e2e_support.h"
#include "foundation/forms/gui_helpers.h"
#include "support/env_override.h"
#include "tools/forms/tool_window_fixtures.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include <optional>

namespace corvasta::testing {
namespace {

// Adds to the program fixture a data folder of the test's own and a check of which backup files
// are left after a run.
class SecCopiesWindowRunTest : public ::testing::Test, public ProgramFixture {
protected:
    void SetUp() override
    {
        // XDG_DATA_HOME is where programs keep a user's data. Pointing it into the fixture's
        // folder keeps the windows opened here away from the data of the person running the tests.
        dataHome_.emplace("XDG_DATA_HOME", QFile::encodeName(Path(QStringLiteral("home/.local/share"))));
    }
    // Returns those of the given names that still exist under bk, in the order given, so the
    // result compares directly with a literal list. Files that are not named go unnoticed.
    QStringList Left(const QStringList& names) const
    {
        QStringList left;
        for (const QString& n : names)
            if (QFile::exists(Path(QStringLiteral("bk/") + n))) left << n;
        return left;
    }
    // Optional because the override is made in SetUp. It then lasts until the fixture is
    // destroyed.
    std::optional<EnvOverride> dataHome_;
};

TEST_F(SecCopiesWindowRunTest, TheNamesChangedInTheCleanUpWindowDecideWhatTheNextRunKeeps)
{
    // One ordinary file and two pairs of copies. The names first in the task, "bak" and "~old",
    // fit doc.txt.bak and ~old-1/a.txt; those typed later, "keep" and "~save", fit the other two.
    const QStringList all = {QStringLiteral("doc.txt"), QStringLiteral("doc.txt.bak"), QStringLiteral("doc.txt.keep"),
                             QStringLiteral("~old-1/a.txt"), QStringLiteral("~save-1/a.txt")};
    // An age of 40 is past the limit of 10 set below for all five files, so only the security-copy
    // names can save one from the clean-up.
    for (const QString& n : all) WriteAged(Path(QStringLiteral("bk/") + n), n.toUtf8(), 40);
    TCleanupTask t = NewCleanupTask();
    t.Directory = Path(QStringLiteral("bk"));
    t.AgeMode = 1;  // older than 10 days
    t.TimeCount = 10;
    t.EmptyDirs = true;
    t.BakSec.Selection = {ssFiles, ssDirs};
    t.BakSec.FileSuffix = QStringLiteral("bak");
    t.BakSec.DirPrefix = QStringLiteral("~old");
    t.ProtMode = 2;
    t.TaskLogName = Path(QStringLiteral("clean.log"));
    const QString file = Path(QStringLiteral("copies.cuj"));
    ASSERT_TRUE(WriteCleanupTaskFile(file, t).Ok);

    TRecordedPrompts prompts;
    TCleanUpDialog dialog;
    // The recorded prompts go in first and the real dialog replaces one entry afterwards. The
    // other way round, this assignment would overwrite it.
    dialog.Prompts = prompts.Make();
    // The real dialog behind the button.
    dialog.Prompts.SecCopies = DefaultToolPrompts().SecCopies;
    ASSERT_TRUE(dialog.ReadTaskFile(file));
    EXPECT_TRUE(Child<QLabel>(&dialog, "laBakSec")->text().contains(QStringLiteral("\"bak\"")));

    // Cancel changes nothing.
    WhenShown(QStringLiteral("RestBakDialog"), [](QWidget* w) {
        Child<QLineEdit>(w, "edtBakSuffix")->setText(QStringLiteral("lost"));
        Child<QPushButton>(w, "Cancel")->click();
    });
    Child<QPushButton>(&dialog, "btnBakCopies")->click();
    EXPECT_EQ(dialog.EditStatus(), esSaved);
    EXPECT_TRUE(Child<QLabel>(&dialog, "laBakSec")->text().contains(QStringLiteral("\"bak\"")));

    // The expectations inside the handler prove nothing if it never runs, so its run is recorded
    // and asserted.
    bool shown = false;
    WhenShown(QStringLiteral("RestBakDialog"), [&shown](QWidget* w) {
        shown = true;
        // The window's names come in; others go out.
        EXPECT_EQ(Child<QLineEdit>(w, "edtBakSuffix")->text(), QStringLiteral("bak"));
        EXPECT_EQ(Child<QLineEdit>(w, "edtBakPrefix")->text(), QStringLiteral("~old"));
        Child<QLineEdit>(w, "edtBakSuffix")->setText(QStringLiteral("keep"));
        Child<QLineEdit>(w, "edtBakPrefix")->setText(QStringLiteral("~save"));
        Child<QPushButton>(w, "OK")->click();
    });
    Child<QPushButton>(&dialog, "btnBakCopies")->click();
    ASSERT_TRUE(shown);
    const QString summary = Child<QLabel>(&dialog, "laBakSec")->text();
    EXPECT_TRUE(summary.contains(QStringLiteral("\"keep\"")) && summary.contains(QStringLiteral("\"~save\"")))
        << summary.toStdString();
    EXPECT_EQ(dialog.EditStatus(), esChanged);
    // The program started below reads the task from disk, so the new names count only once they
    // are saved.
    Child<QPushButton>(&dialog, "SaveBtn")->click();
    ASSERT_EQ(dialog.EditStatus(), esSaved) << prompts.Errors.join(QLatin1Char('\n')).toStdString();

    // The program itself runs the saved task.
    const ProgramRun run = RunProgram({QStringLiteral("/clean"), file});
    ASSERT_EQ(run.ExitCode, 0) << run.Output.toStdString() << ReadFile(t.TaskLogName).toStdString();
    // doc.txt goes because of its age, and doc.txt.bak and ~old-1/a.txt go too because their names
    // no longer protect them.
    EXPECT_EQ(Left(all), (QStringList{QStringLiteral("doc.txt.keep"), QStringLiteral("~save-1/a.txt")}))
        << ReadFile(t.TaskLogName).toStdString();
}

TEST_F(SecCopiesWindowRunTest, TheNamesChangedInTheVerifyWindowLeaveTheCopiesOutOfTheNextRun)
{
    WriteAged(Path(QStringLiteral("bk/a.txt")), "alpha");
    // This file has no counterpart in src, while a.txt matches its own. It alone makes the
    // difference between the two runs.
    WriteAged(Path(QStringLiteral("bk/a.txt.keep")), "older alpha");
    WriteAged(Path(QStringLiteral("src/a.txt")), "alpha");
    TVerifyTask t = NewVerifyTask();
    t.Source = Path(QStringLiteral("bk"));
    t.Dest = Path(QStringLiteral("src"));
    t.Origin = false;
    // Both selections start empty, so the first run treats a.txt.keep as an ordinary backup file.
    t.BakSec.Selection = {};
    t.SyncSec.Selection = {};
    t.ProtMode = 2;
    t.TaskLogName = Path(QStringLiteral("verify.log"));
    const QString file = Path(QStringLiteral("copies.vfj"));
    ASSERT_TRUE(WriteVerifyTaskFile(file, t).Ok);
    // The copy has no reference: it counts against the backup.
    const ProgramRun before = RunProgram({QStringLiteral("/verify"), file});
    // The baseline: without it, the exit code of 0 at the end would not show that the dialog made
    // the difference.
    EXPECT_EQ(before.ExitCode, 4) << before.Output.toStdString();

    TRecordedPrompts prompts;
    TVerifyDialog dialog;
    dialog.Prompts = prompts.Make();
    dialog.Prompts.SecCopies = DefaultToolPrompts().SecCopies;
    ASSERT_TRUE(dialog.ReadTaskFile(file));
    WhenShown(QStringLiteral("RestBakDialog"), [](QWidget* w) {
        Child<QLineEdit>(w, "edtBakSuffix")->setText(QStringLiteral("keep"));
        // The task came with an empty selection, so besides typing the suffix the test also picks
        // the option for copies kept as files.
        Child<QRadioButton>(w, "rbBakFileInclude")->click();
        Child<QPushButton>(w, "OK")->click();
    });
    Child<QPushButton>(&dialog, "btnBakCopies")->click();
    EXPECT_TRUE(Child<QLabel>(&dialog, "laBakSec")->text().contains(QStringLiteral("\"keep\"")))
        << Child<QLabel>(&dialog, "laBakSec")->text().toStdString();
    Child<QPushButton>(&dialog, "SaveBtn")->click();
    ASSERT_EQ(dialog.EditStatus(), esSaved) << prompts.Errors.join(QLatin1Char('\n')).toStdString();

    const ProgramRun after = RunProgram({QStringLiteral("/verify"), file});
    // Nothing but the saved task has changed since the first run, so going from 4 to 0 means that
    // a.txt.keep is now left out.
    EXPECT_EQ(after.ExitCode, 0) << after.Output.toStdString() << ReadFile(t.TaskLogName).toStdString();
}

}  // namespace
}  // namespace corvasta::testing
