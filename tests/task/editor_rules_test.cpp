// The task editor's decisions as tables: the edit status after each answer,
// the title, the way a save goes, what a start does with unsaved changes,
// and the window's proportions.
#include "task/editor_rules.h"
#include "task/task_settings.h"
#include "task/zip_name.h"

#include <gtest/gtest.h>

namespace corvasta {
namespace {

// The type picks the wording. The label shows only the file's base name, while the hint keeps the
// full path. Without a file both fall back to the bare wording.
TEST(EditorRules, TitleFollowsTheTaskAndItsSynchronisation)
{
    const struct {
        TACaptionType type;
        const char* file;
        const char* note;
        // Any nonzero value tried here, 1 as well as 3, adds " (S)" to the label; the hint stays
        // free of it.
        int sync;
        const char* label;
        const char* hint;
    } cases[] = {
        {ctNew, "", "", 0, "New backup task", "New backup task"},
        {ctNew, "", "", 1, "New backup task (S)", "New backup task"},
        {ctNewTask, "/t/Daily.buj", "", 0, "New task: Daily", "New task: /t/Daily.buj"},
        {ctBuTask, "/t/Daily.buj", "", 0, "Backup task: Daily", "Backup task: /t/Daily.buj"},
        // The note's comma parts become lines of the hint; empty parts go.
        {ctBuTask, "/t/my.tasks/Week.buj", "photos, letters,,mail", 3, "Backup task: Week (S)",
         "Backup task: /t/my.tasks/Week.buj\nphotos\nletters\nmail"},
    };
    for (const auto& c : cases) {
        const TTaskTitle t = TaskTitle(c.type, QString::fromUtf8(c.file), QString::fromUtf8(c.note), c.sync);
        EXPECT_EQ(t.Label, QString::fromUtf8(c.label)) << c.label;
        EXPECT_EQ(t.Hint, QString::fromUtf8(c.hint)) << c.label;
    }
}

// The results are codes for the caller: 0 lets it go on, 1 says that a task without a file is
// still unsaved, 2 tells it to stop.
TEST(EditorRules, TheSaveQuestionsAnswersDecideStatusAndResult)
{
    EXPECT_EQ(SaveChangesQuestion(QString()), QStringLiteral("Save new backup task?"));
    EXPECT_EQ(SaveChangesQuestion(QStringLiteral("/t/Daily.buj")), QStringLiteral("Save changed task to \"Daily.buj\"?"));

    const struct {
        TSaveAnswer answer;
        bool hasFile;
        bool save;
        bool markSaved;
        int result;
    } cases[] = {
        {sqCancel, true, false, false, 2}, {sqCancel, false, false, false, 2},
        // Declined: a file's content stands as the task; a task without
        // one stays changed and tells the caller so.
        {sqNo, true, false, true, 0},      {sqNo, false, false, false, 1},
        {sqYes, true, true, false, 0},     {sqYes, false, true, false, 0},
    };
    for (const auto& c : cases) {
        const TSaveQueryOutcome o = SaveQueryOutcome(c.answer, c.hasFile);
        EXPECT_EQ(o.Save, c.save) << c.answer << c.hasFile;
        EXPECT_EQ(o.MarkSaved, c.markSaved) << c.answer << c.hasFile;
        EXPECT_EQ(o.Result, c.result) << c.answer << c.hasFile;
    }
    // The 0 that a Yes yields above holds only until the save has run. A failed save turns into 2,
    // the same code as Cancel, so a caller that checks for 2 handles both alike.
    EXPECT_EQ(SaveQueryResultAfterSave(true), 0);
    EXPECT_EQ(SaveQueryResultAfterSave(false), 2);

    // With the first argument false, even a changed task raises no question. Saving is offered
    // more widely than it is asked about: esNew enables the save but does not trigger the
    // question.
    EXPECT_FALSE(MustAskToSave(false, esChanged));
    EXPECT_FALSE(MustAskToSave(true, esNew));
    EXPECT_FALSE(MustAskToSave(true, esSaved));
    EXPECT_TRUE(MustAskToSave(true, esChanged));
    EXPECT_TRUE(SaveEnabled(esNew));
    EXPECT_TRUE(SaveEnabled(esChanged));
    EXPECT_FALSE(SaveEnabled(esSaved));
}

TEST(EditorRules, SaveGoesToTheFileOrAsksForAName)
{
    // The arguments after the name tell whether the file exists and whether it can be written. An
    // empty name decides alone, before either of them counts.
    EXPECT_EQ(SaveRoute(QString(), false, false), srSaveAs);
    EXPECT_EQ(SaveRoute(QStringLiteral("/t/a.buj"), true, true), srSave);
    // A name whose file is not there yet is written there.
    EXPECT_EQ(SaveRoute(QStringLiteral("/t/a.buj"), false, false), srSave);
    // Only a file that exists can be read-only. The case above passes false for writable too, yet
    // still saves, because the file is not there.
    EXPECT_EQ(SaveRoute(QStringLiteral("/t/a.buj"), true, false), srReadOnlySaveAs);

    // The paths are compared after "x/.." is folded away, so two spellings of one file count as
    // the same.
    EXPECT_TRUE(IsSameTaskFile(QStringLiteral("/t/a.buj"), QStringLiteral("/t/x/../a.buj")));
    // Names in other letter case are other files here.
    EXPECT_FALSE(IsSameTaskFile(QStringLiteral("/t/a.buj"), QStringLiteral("/t/A.buj")));
    // Two empty names are not the same file; otherwise two unsaved tasks would be taken for one.
    EXPECT_FALSE(IsSameTaskFile(QString(), QString()));

    // The question needs both the flag and a password that is not empty; either one alone stays
    // silent.
    EXPECT_FALSE(MustAskFixedPassword(false, QStringLiteral("pw")));
    EXPECT_FALSE(MustAskFixedPassword(true, QString()));
    EXPECT_TRUE(MustAskFixedPassword(true, QStringLiteral("pw")));
}

TEST(EditorRules, MovedSlotsAreNamedFromOneAndTasksRelativeToTheTaskFolder)
{
    // Slots are counted from zero in the list but from one in the text, so {0, 3} reads "1,4".
    EXPECT_EQ(SlotRenameQuestion(QStringLiteral("Daily.buj"), {0, 3}, QStringLiteral("sub/Weekly.buj")),
              QStringLiteral("The task \"Daily.buj\" is used for automatic backup 1,4.\r\nDo you want to replace it by "
                             "the new task \"sub/Weekly.buj\"?"));
    EXPECT_EQ(TaskNameInFolder(QStringLiteral("/home/me/tasks/sub/a.buj"), QStringLiteral("/home/me/tasks")),
              QStringLiteral("sub/a.buj"));
    // "/home/me/tasks2" begins with the text "/home/me/tasks" but is another folder. The match
    // must end at a folder boundary, and a task outside the folder keeps its full path.
    EXPECT_EQ(TaskNameInFolder(QStringLiteral("/home/me/tasks2/a.buj"), QStringLiteral("/home/me/tasks")),
              QStringLiteral("/home/me/tasks2/a.buj"));
}

TEST(EditorRules, AStartRunsWhatTheWindowShows)
{
    // The second argument tells whether the task has a file. Without one even esChanged asks as
    // for a new task, since there is no file to save the changes to.
    EXPECT_EQ(StartStep(esSaved, true), ssRun);
    EXPECT_EQ(StartStep(esChanged, true), ssAskChanged);
    EXPECT_EQ(StartStep(esNew, false), ssAskNew);
    EXPECT_EQ(StartStep(esChanged, false), ssAskNew);
    const struct {
        TStartStep asked;
        TSaveAnswer answer;
        TStartStep next;
    } cases[] = {
        {ssAskNew, sqYes, ssSaveAsFirst},
        // Declined: what the window shows runs all the same.
        {ssAskNew, sqNo, ssRunShown},
        {ssAskNew, sqCancel, ssStop},
        {ssAskChanged, sqYes, ssSaveFirst},
        {ssAskChanged, sqNo, ssRunShown},
        {ssAskChanged, sqCancel, ssStop},
    };
    // Yes leads to a different save for each question: a new task must first get a name, a changed
    // one goes to its own file. No and Cancel end alike for both.
    for (const auto& c : cases) EXPECT_EQ(StartStepAfter(c.asked, c.answer), c.next) << c.asked << c.answer;
}

TEST(EditorRules, AStartIntoOneArchiveAsksForItsNameOrBeforeReplacingIt)
{
    // Only dmOneZip ever asks. There a missing name comes first, even with FTP on; with a name,
    // FTP asks although no existing archive is reported, and a local target asks only if the
    // archive exists.
    struct Case {
        TDestMode mode;
        const char* zipName;
        bool ftp;
        bool exists;
        TZipNameStep step;
    } cases[] = {
        {dmOneZip, "", false, false, znAskName},   {dmOneZip, "", true, false, znAskName},
        {dmOneZip, "set", true, false, znConfirmFtp}, {dmOneZip, "set", false, true, znConfirmReplace},
        {dmOneZip, "set", false, false, znNone},   {dmZipRoot, "", false, true, znNone},
        {dmZipDir, "set", true, true, znNone},     {dmOrigin, "", false, false, znNone},
    };
    for (const Case& c : cases) {
        TTaskSettings t;
        t.DestMode = c.mode;
        t.ZipName = QString::fromLatin1(c.zipName);
        t.FtpBackup = c.ftp;
        EXPECT_EQ(ZipNameStep(t, c.exists), c.step) << c.mode << c.zipName << c.ftp << c.exists;
    }
    // The archive asked about: the destination as entered, with the name's
    // placeholders filled.
    TTaskSettings t;
    // %date% in the destination must come out untouched, while %volume% in the name is replaced by
    // the source's VName, here "Stick". The ".zip" is added by the function.
    t.Destination = QStringLiteral("/backups/%date%");
    t.ZipName = QStringLiteral("set-%volume%");
    TExtensionList stick;
    stick.VName = QStringLiteral("Stick");
    t.Sources.push_back(stick);
    EXPECT_EQ(ExistingArchivePath(t), QStringLiteral("/backups/%date%/set-Stick.zip"));
}

TEST(EditorRules, StoredSizesAndProportionsOutsideTheirRangeGiveTheDesign)
{
    // Width: below 90 % of the design width; height: below the design height.
    EXPECT_EQ(StoredEditorWidth(782, 871), 871);
    // 90 % of 871 is 783.9, and the fraction is dropped: 783 is still accepted, 782 is not.
    EXPECT_EQ(StoredEditorWidth(783, 871), 783);
    EXPECT_EQ(StoredEditorWidth(1200, 871), 1200);
    EXPECT_EQ(StoredEditorHeight(590, 591), 591);
    EXPECT_EQ(StoredEditorHeight(700, 591), 700);

    // The stored width is measured against the space left beside it, not against the whole. So 170
    // passes, as it leaves 830 and a fifth of that is 166; 440 passes, as it leaves 560 and four
    // fifths of that are 448.
    const struct {
        int stored;
        int width;
        int design;
        int expected;
    } right[] = {
        {300, 1000, 290, 300},
        // 150 of 1000 leaves 850 beside it: 150 < 850 / 5 = 170.
        {150, 1000, 290, 290},
        {170, 1000, 290, 170},
        // 450 leaves 550: 450 > 550 * 4 / 5 = 440.
        {450, 1000, 290, 290},
        {440, 1000, 290, 440},
        {0, 1000, 290, 290},
    };
    for (const auto& c : right) EXPECT_EQ(RightPanelWidth(c.stored, c.width, c.design), c.expected) << c.stored;

    // Stored and design values are per mille of the height, the result is in its units: 500 of 400
    // gives 200. From 250 to 750, both included, the stored value counts; outside, the design's
    // 400 per mille gives 160.
    const struct {
        int stored;
        int height;
        int design;
        int expected;
    } selections[] = {
        {500, 400, 400, 200}, {249, 400, 400, 160}, {250, 400, 400, 100}, {750, 400, 400, 300}, {760, 400, 400, 160},
    };
    for (const auto& c : selections)
        EXPECT_EQ(SelectionsHeight(c.stored, c.height, c.design), c.expected) << c.stored;

    // A whole of zero gives 0 instead of a division by zero.
    EXPECT_EQ(PerMille(250, 1000), 250);
    EXPECT_EQ(PerMille(10, 0), 0);
}

TEST(EditorRules, PerMilleValuesAreReadAsStoredOrAsZero)
{
    EXPECT_EQ(PerMilleText(287), QStringLiteral("287\u2030"));
    const struct {
        const char* text;
        int value;
    } cases[] = {{"287\u2030", 287}, {" 287 \u2030", 287}, {"287", 287}, {"", 0}, {"wide\u2030", 0}, {"-5\u2030", -5}};
    // The sign and the blanks around the number are optional, and text that is no number gives 0.
    // A negative value comes through as it is, so callers must do the range check themselves.
    for (const auto& c : cases) EXPECT_EQ(ReadPerMille(QString::fromUtf8(c.text)), c.value) << c.text;
}

}  // namespace
}  // namespace corvasta
