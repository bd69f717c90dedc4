// The rules of a run that need no files: the change test, the names and
// marks of copies, the layout folders, the backup cycle, the time-stamp and
// link file contents, exit codes and the interaction modes.
#include "foundation/program_vocabulary.h"
#include "run/backup_cycle.h"
#include "run/backup_run.h"
#include "run/copy_rules.h"
#include "run/link_files.h"
#include "run/run_interfaces.h"
#include "run/time_stamp_file.h"

#include "foundation/file_times.h"

#include <gtest/gtest.h>

namespace corvasta {
namespace {

// File times count in steps of 100 ns, and this one is a whole number of seconds. The fine-time
// cases rely on that: a copy dated kBase has no fraction and is compared in whole seconds.
constexpr FILETIME kBase = 133000000000000000LL;  // some time in 2022

TChangeInput Existing(int64_t secondsSourceNewer, TCompareMode mode = cmNewer, int span = 2)
{
    TChangeInput in;
    in.CompareMode = mode;
    in.Timespan = span;
    in.DestExists = true;
    in.DestTime = kBase;
    in.SourceTime = kBase + secondsSourceNewer * FileTimePerSecond;
    in.SourceSize = 10;
    in.StoredSize = [] { return std::optional<int64_t>(10); };
    return in;
}

TEST(ChangeTest, TimeComparisonWithToleranceAndDaylightSaving)
{
    // diff is source time minus copy time, in seconds. With cmNewer and a span of 2, a difference
    // of 2 still passes as equal and 3 is newer. With the allowance the distance from a full hour
    // counts too: 3602 is 2 away from 3600, more than the span of 1, so the file is copied.
    struct Case {
        const char* what;
        int64_t diff;
        TCompareMode mode;
        int span;
        bool dst;
        bool copy;
    } cases[] = {
        {"newer by the tolerance", 2, cmNewer, 2, false, false},
        {"newer beyond the tolerance", 3, cmNewer, 2, false, true},
        {"copy newer than the source", -100, cmNewer, 2, false, false},
        {"exact: older source counts too", -100, cmExact, 2, false, true},
        {"exact: one hour with the allowance", 3600, cmExact, 1, true, false},
        {"exact: one hour back with the allowance", -3600, cmExact, 1, true, false},
        {"exact: an hour and two seconds", 3602, cmExact, 1, true, true},
        {"exact: one hour without the allowance", 3600, cmExact, 1, false, true},
        {"newer: one hour with the allowance", 3600, cmNewer, 2, true, false},
    };
    for (const Case& c : cases) {
        TChangeInput in = Existing(c.diff, c.mode, c.span);
        in.DstAllowance = c.dst;
        const TChangeDecision d = LocalChangeTest(in);
        EXPECT_EQ(d.Copy, c.copy) << c.what;
        if (d.Copy) {
            EXPECT_EQ(d.Reason, crTime) << c.what;
        }
    }
}

// Where the destination keeps times as fine as the source's, a copy holds
// its source's time exactly: any difference counts, the tolerance does not;
// a copy without a fraction of a second is one kept in whole seconds and
// is compared so.
TEST(ChangeTest, FineTimesAreComparedAtTheirPrecision)
{
    constexpr FILETIME ms = FileTimePerSecond / 1000;
    const FILETIME fine = kBase + 123 * ms;
    // In the last three cases the copy ends on a whole second. A source 900 ms later falls in the
    // same second and is left; one 1000 ms later falls in the next and is copied, although the
    // tolerance passed in is 2 seconds.
    struct Case {
        const char* what;
        FILETIME dest;
        FILETIME source;
        TCompareMode mode;
        bool dst;
        bool copy;
        bool coarseCopy;  // the same where the destination keeps coarse times
    } cases[] = {
        {"same time", fine, fine, cmNewer, false, false, false},
        {"rewritten half a second later", fine, fine + 500 * ms, cmNewer, false, true, false},
        {"rewritten 100 ns later", fine, fine + 1, cmNewer, false, true, false},
        {"copy newer than the source", fine + 500 * ms, fine, cmNewer, false, false, false},
        {"exact: older source", fine + 500 * ms, fine, cmExact, false, true, false},
        {"size and time: later source", fine, fine + 500 * ms, cmTimeSize, false, true, false},
        {"three seconds later", fine, fine + 3000 * ms, cmNewer, false, true, true},
        {"one hour with the allowance", fine, fine + 3600 * FileTimePerSecond, cmNewer, true, false, false},
        {"an hour and a millisecond", fine, fine + 3600 * FileTimePerSecond + ms, cmNewer, true, true, false},
        {"whole-second copy, same second", kBase, kBase + 900 * ms, cmNewer, false, false, false},
        {"whole-second copy, next second", kBase, kBase + 1000 * ms, cmNewer, false, true, false},
        {"whole-second copy, exact, same second", kBase, kBase + 900 * ms, cmExact, false, false, false},
    };
    for (const Case& c : cases) {
        TChangeInput in = Existing(0, c.mode, 2);
        in.FineTimes = true;
        in.DstAllowance = c.dst;
        in.DestTime = c.dest;
        in.SourceTime = c.source;
        const TChangeDecision d = LocalChangeTest(in);
        EXPECT_EQ(d.Copy, c.copy) << c.what;
        if (d.Copy) {
            EXPECT_EQ(d.Reason, crTime) << c.what;
        }
        // A destination of coarse times keeps the tolerance of two seconds.
        in.FineTimes = false;
        // The same input judged by the tolerance: 500 ms is within 2 seconds and is not copied,
        // 3000 ms is beyond it and is. An hour and a millisecond is just 1 ms off the allowed
        // hour, so it passes as equal.
        EXPECT_EQ(LocalChangeTest(in).Copy, c.coarseCopy) << c.what;
    }
}

TEST(ChangeTest, SizeComparison)
{
    struct Case {
        const char* what;
        TCompareMode mode;
        int64_t source;
        std::optional<int64_t> stored;
        bool copy;
    } cases[] = {
        {"equal times, other size", cmTimeSize, 10, 12, true},
        {"equal times, same size", cmTimeSize, 10, 10, false},
        {"a source that became empty replaces its copy", cmTimeSize, 0, 12, true},
        {"an empty copy of a source that is not", cmSizeOnly, 5, 0, true},
        {"both empty", cmSizeOnly, 0, 0, false},
        {"a copy whose size cannot be read is written anew", cmSizeOnly, 10, std::nullopt, true},
    };
    for (const Case& c : cases) {
        TChangeInput in = Existing(0, c.mode);
        in.SourceSize = c.source;
        in.StoredSize = [v = c.stored] { return v; };
        const TChangeDecision d = LocalChangeTest(in);
        EXPECT_EQ(d.Copy, c.copy) << c.what;
        // Unlike in the time cases the reason is checked for both answers: crSize is reported even
        // when the sizes match and nothing is copied.
        EXPECT_EQ(d.Reason, crSize) << c.what;
    }
}

TEST(ChangeTest, ArchiveBitMissingCopyAttributesAndFatLimit)
{
    TChangeInput in;
    in.UseArch = true;
    in.DestExists = true;
    EXPECT_FALSE(LocalChangeTest(in).Copy);
    in.SourceArchive = true;
    EXPECT_TRUE(LocalChangeTest(in).Copy);
    EXPECT_EQ(LocalChangeTest(in).Reason, crArchive);
    // With the bit cleared again, the copy has to come from the missing file alone. OnlyArch then
    // overrules that: without the bit not even a missing copy is made.
    in.SourceArchive = false;
    in.DestExists = false;
    EXPECT_TRUE(LocalChangeTest(in).Copy) << "a missing copy is made";
    in.OnlyArch = true;
    EXPECT_FALSE(LocalChangeTest(in).Copy) << "only files with the archive bit";

    TChangeInput missing;
    EXPECT_TRUE(LocalChangeTest(missing).Copy);
    EXPECT_EQ(LocalChangeTest(missing).Reason, crNotPresent);

    TChangeInput attr = Existing(0);
    attr.SourceAttr = 0x01;
    EXPECT_EQ(LocalChangeTest(attr).FileResult, frAttrDiffer);
    EXPECT_FALSE(LocalChangeTest(attr).Copy);
    attr.CopyNoAttributes = true;
    EXPECT_EQ(LocalChangeTest(attr).FileResult, frNotCopied);

    // 4294967295 is 2^32 - 1, the largest file FAT32 can hold, so one byte more is refused as
    // frTooLarge. The limit is not applied to compressed copies, whose size is not that of the
    // source.
    TChangeInput fat;
    fat.TargetIsFat = true;
    fat.SourceSize = 4294967295LL;
    EXPECT_TRUE(LocalChangeTest(fat).Copy);
    fat.SourceSize = 4294967296LL;
    EXPECT_FALSE(LocalChangeTest(fat).Copy);
    EXPECT_EQ(LocalChangeTest(fat).FileResult, frTooLarge);
    fat.Compressed = true;
    EXPECT_TRUE(LocalChangeTest(fat).Copy);
}

TEST(CopyNames, ExtensionsAndTheFormsLeftBehind)
{
    // The arguments are compression, zip and encryption. Zip takes precedence over encryption: an
    // encrypted zip is still .zip, while encryption turns .gz into .gze.
    EXPECT_EQ(CopyTypeExtension(true, true, true), QStringLiteral(".zip"));
    EXPECT_EQ(CopyTypeExtension(true, false, true), QStringLiteral(".gze"));
    EXPECT_EQ(CopyTypeExtension(true, false, false), QStringLiteral(".gz"));
    EXPECT_EQ(CopyTypeExtension(false, false, true), QStringLiteral(".enc"));
    EXPECT_EQ(CopyTypeExtension(false, false, false), QString());
    // Every other form goes, in every combination (the zip, encrypted row
    // included).
    for (int bits = 0; bits < 8; ++bits) {
        // Each bit is one switch: 5 is compressed and encrypted without zip, whose own form is
        // /d/f.gze. There are five forms counting the plain name, so four must be listed whatever
        // the switches are.
        const bool c = bits & 1, z = bits & 2, e = bits & 4;
        const QStringList forms = OtherCopyForms(QStringLiteral("/d/f"), c, z, e);
        EXPECT_EQ(forms.size(), 4) << bits;
        EXPECT_FALSE(forms.contains(QStringLiteral("/d/f") + CopyTypeExtension(c, z, e))) << bits;
    }
}

TEST(CopyNames, MarksAndOptionLetters)
{
    // The third argument is a rate in tenths of a percent, so 435 reads 43.5%, and -1 leaves it
    // out. With no part left the mark is empty, without brackets.
    EXPECT_EQ(CopiedMark(true, true, 435, false), QStringLiteral("(A,U - 43.5%)"));
    EXPECT_EQ(CopiedMark(true, true, -1, false), QStringLiteral("(A,U)"));
    EXPECT_EQ(CopiedMark(false, true, 435, false), QStringLiteral("(U - 43.5%)"));
    EXPECT_EQ(CopiedMark(false, false, 120, false), QStringLiteral("(12.0%)"));
    EXPECT_EQ(CopiedMark(false, false, -1, false), QString());
    EXPECT_EQ(CopiedMark(false, true, -1, true), QStringLiteral("(U - Source deleted)"));

    TTaskSettings t;
    t.Verify = true;
    t.CreationTime = true;
    t.CopyNoAttributes = true;
    EXPECT_EQ(CopyOptionLetters(true, true, t), QStringLiteral("CEVTX"));
    t = TTaskSettings{};
    t.CreationTime = false;
    EXPECT_EQ(CopyOptionLetters(false, false, t), QStringLiteral("N"));
}

TEST(Layouts, DestinationFolderOfASource)
{
    // dmOneDir ignores drive and folder, dmRoot keeps the last part of the path and dmOrigin all
    // of it. dmDrives puts a folder for the drive in front: "/" becomes DrvRoot by way of the
    // pattern Drv?, while a named drive such as STICK keeps its name.
    struct Case {
        int mode;
        const char* drive;
        const char* rel;
        const char* expected;
    } cases[] = {
        {dmDrives, "/", "home/u/docs", "/b/DrvRoot/home/u/docs"},
        {dmOrigin, "/", "home/u/docs", "/b/home/u/docs"},
        {dmOneDir, "/", "home/u/docs", "/b"},
        {dmRoot, "/", "home/u/docs", "/b/docs"},
        {dmDrives, "STICK", "photos", "/b/STICK/photos"},
        // A drive root in layout 3 gets a folder of its own.
        {dmRoot, "/", "", "/b/DrvRoot"},
        {dmRoot, "STICK", "", "/b/STICK"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SourceDestFolder(c.mode, QStringLiteral("/b/"), QStringLiteral("Drv?"), QLatin1String(c.drive),
                                   QLatin1String(c.rel), TTextChange::tcNone),
                  QLatin1String(c.expected))
            << c.mode << " " << c.rel;
    EXPECT_EQ(SourceDestFolder(dmOrigin, QStringLiteral("/b"), QStringLiteral("Drv?"), QStringLiteral("/"),
                               QStringLiteral("home/Docs"), TTextChange::tcUpper),
              QStringLiteral("/b/HOME/DOCS"))
        << "the case change applies below the destination only";
}

TEST(BackupCycle, ModesFoldersAndTexts)
{
    // Folders of a cycle in weeks start with BW, those of one in days with BD. The position and a
    // letter for the mode follow; position 1 is a full backup even in a differential cycle, hence
    // BW01F.
    TSchedule w;
    w.StepMode = 3;
    w.SchedMode = smDiff;
    w.NumZyk = 12;
    w.AktZyk = 5;
    EXPECT_EQ(CycleBackupMode(w), bmDiff);
    EXPECT_EQ(CycleSubFolder(w), QStringLiteral("BW05D"));
    EXPECT_EQ(CycleText(w), QStringLiteral(" (week 5)"));
    w.AktZyk = 1;
    EXPECT_EQ(CycleSubFolder(w), QStringLiteral("BW01F"));

    TSchedule d;
    d.StepMode = 1;
    d.SchedMode = smIncr;
    d.NumZyk = 14;
    // Fourteen days are two whole weeks, so day 9 is told as day 2 of week 2: 9 - 7 = 2. A cycle
    // of 7 needs no week number, and 10 is no multiple of 7, so its days are just counted.
    d.AktZyk = 9;
    EXPECT_EQ(CycleBackupMode(d), bmIncr);
    EXPECT_EQ(CycleText(d), QStringLiteral(" (2. ") + GetLongDayName(2) + QLatin1Char(')'));
    d.NumZyk = 7;
    d.AktZyk = 1;
    d.FullZyk = 0;
    EXPECT_EQ(CycleBackupMode(d), bmFull);
    EXPECT_EQ(CycleText(d), QStringLiteral(" (") + GetLongDayName(1) + QLatin1Char(')'));
    d.NumZyk = 10;
    d.AktZyk = 3;
    EXPECT_EQ(CycleText(d), QStringLiteral(" (day 3)"));
    // The number is padded to the width of the cycle's length: 120 has three digits and gives 003,
    // where 12 gave 05.
    d.NumZyk = 120;
    EXPECT_EQ(CycleSubFolder(d), QStringLiteral("BD003I"));

    TSchedule twice;
    twice.StepMode = 1;
    twice.SchedMode = smDiff2;
    twice.NumZyk = 10;
    // In a cycle of 10 the second half opens at position 6, which is full again; position 7 is
    // differential once more.
    twice.AktZyk = 6;
    EXPECT_EQ(CycleBackupMode(twice), bmFull) << "the second full backup of a double cycle";
    twice.AktZyk = 7;
    EXPECT_EQ(CycleBackupMode(twice), bmDiff);

    TSchedule none;
    EXPECT_EQ(CycleBackupMode(none), 0);
    EXPECT_EQ(CycleSubFolder(none), QString());

    EXPECT_EQ(ReplaceModePlaceholder(QStringLiteral("/b/%MODE%/x"), bmDiff), QStringLiteral("/b/Diff/x"));
    EXPECT_EQ(ReplaceModePlaceholder(QStringLiteral("/b/%mode%"), bmUpdate), QStringLiteral("/b/Updt"));
}

TEST(TimeStampFile, BytesOfTheStartTime)
{
    const QByteArray b = TimeStampBytes(45413.5);  // 2024-05-01 12:00
    EXPECT_EQ(b, QByteArray::fromHex("00000000B02CE640"));
}

TEST(LinkFiles, ContentAndName)
{
    EXPECT_EQ(LinkFileContent(QStringLiteral("/data/target"), 2),
              QByteArray("\xEF\xBB\xBF# Junction\r\n/data/target\r\n2\r\n"));
    EXPECT_EQ(LinkFileName(QStringLiteral("/b/Docs")), QStringLiteral("/b/Docs.qxlink"));
    // Folders that differ in their last extension keep files of their own.
    EXPECT_NE(LinkFileName(QStringLiteral("/b/My.Data")), LinkFileName(QStringLiteral("/b/My.Docs")));
}

TEST(RunVocabulary, ExitCodesClosingCodesAndPrompts)
{
    // The result is one of the two codes, but not simply the larger: 2 replaces 4, while 4 does
    // not replace 3. These checks fix which code outranks which.
    EXPECT_EQ(MergeExitCode(0, 4), 4);
    EXPECT_EQ(MergeExitCode(3, 4), 3) << "errors never hide a missing source";
    EXPECT_EQ(MergeExitCode(3, 5), 5);
    EXPECT_EQ(MergeExitCode(4, 2), 2);

    EXPECT_EQ(ModalResultToBuResult(ActionToModalResult(1)), brShutdown);
    EXPECT_EQ(ModalResultToBuResult(ActionToModalResult(4) | mrShowLogFlag), brHibernate);
    EXPECT_EQ(ModalResultToBuResult(ActionToModalResult(0)), brOK);
    EXPECT_EQ(ModalResultToBuResult(mrCanceled), brError);
    EXPECT_EQ(ModalResultToBuResult(mrRepeat), brRepeat);

    EXPECT_TRUE(ErrorPromptsAllowed(iaPrompt));
    EXPECT_FALSE(ErrorPromptsAllowed(iaNone));
    EXPECT_FALSE(ErrorPromptsAllowed(iaQuietError));
    EXPECT_TRUE(MediumPromptsAllowed(iaQuietError));
    EXPECT_FALSE(MediumPromptsAllowed(iaDelay));
    // Of these modes only iaDelay hands on the delay of 5 as it is. The two quiet modes give
    // negative values, which cannot be mistaken for a delay, and iaNone gives 0.
    EXPECT_EQ(RunWaitValue(iaQuiet, 5), -1);
    EXPECT_EQ(RunWaitValue(iaErrorPrompt, 5), 4101);
    EXPECT_EQ(RunWaitValue(iaQuietError, 5), -2);
    EXPECT_EQ(RunWaitValue(iaDelay, 5), 5);
    EXPECT_EQ(RunWaitValue(iaNone, 5), 0);
}

TEST(RunControl, CancelWakesAPausedRun)
{
    TRunControl control;
    // The pause is set before the thread starts, so the wait below finds it in force unless the
    // cancel comes first. In either order the wait must end, as Cancel also lifts the pause.
    control.Pause(true);
    EXPECT_TRUE(control.Paused());
    std::thread t([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        control.Cancel(true);
    });
    control.WaitWhilePaused();
    t.join();
    EXPECT_TRUE(control.Stopped());
    EXPECT_FALSE(control.Paused());
    EXPECT_EQ(control.CancelStatus(), bsCancelAll);
    control.Cancel(false);
    EXPECT_EQ(control.CancelStatus(), bsCancelAll) << "cancelling all is never weakened";
}

// Held tells that the pause has taken effect: only while a thread of the
// run waits in WaitWhilePaused, not as soon as the pause is asked for.
TEST(RunControl, HeldOnlyWhileTheRunWaitsForThePause)
{
    TRunControl control;
    control.WaitWhilePaused();
    EXPECT_FALSE(control.Held());
    control.Pause(true);
    EXPECT_FALSE(control.Held()) << "nothing waits yet";
    std::thread run([&] { control.WaitWhilePaused(); });
    // A failure here must not stop the test: the lines below still have to run, because a
    // std::thread destroyed without a join ends the program. The pause is lifted before the join,
    // or both threads would wait for good.
    EXPECT_TRUE(control.WaitFor(std::chrono::steady_clock::now() + std::chrono::seconds(30),
                                [&] { return control.Held(); }));
    control.Pause(false);
    run.join();
    EXPECT_FALSE(control.Held());
}

}  // namespace
}  // namespace corvasta
