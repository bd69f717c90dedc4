// The rules that turn the preferences' controls into the settings record.
#include "app/settings_rules.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include <functional>

using namespace corvasta;

namespace {

// Log modes are one integer: a level from 0 to 3 plus flag values added on top. ComposeLogMode
// drops a flag that has no meaning at the chosen level, so a ticked control alone does not put its
// bit into the record.
TEST(SettingsRules, LogModeKeepsOnlyWhatTheLevelShows)
{
    struct Case {
        const char* what;
        // Filled by position: the level, the warnings flag, the three flags worth 8, 16 and 32,
        // print (64) and the task log (512). Six of the seven members are bools, so reordering
        // them in TLogModeChoice would still compile and quietly change what each row means.
        TLogModeChoice choice;
        int mode;
    } cases[] = {
        {"short with warnings", {1, true, false, false, false, false, false}, 1 + 4},
        {"warnings dropped for verbose", {3, true, false, false, false, false, false}, 3},
        {"warnings dropped for off", {0, true, false, false, false, false, false}, 0},
        {"long, verify, restore, clean-up", {2, false, true, true, true, false, false}, 2 + 8 + 16 + 32},
        {"task log with logging off: none", {0, false, false, false, false, false, true}, 0},
        {"task log with short", {1, false, false, false, false, false, true}, 1 + 512},
        {"print only while logging is on", {0, false, false, false, false, true, false}, 0},
        {"print with verbose", {3, false, false, false, false, true, false}, 3 + 64},
    };
    for (const Case& c : cases) EXPECT_EQ(ComposeLogMode(c.choice), c.mode) << c.what;
    // Reading a record and writing it back must not change it. 57 is 1 + 8 + 16 + 32, the second
    // value adds 4, 64 and 512 to that for 637, and the third is 6. Each is a mode that can be
    // kept: 3 + 4 could not come back, since verbose drops the warnings flag.
    for (int m : {57, 0x39 | 4 | 64 | 512, 2 | 4}) EXPECT_EQ(ComposeLogMode(SplitLogMode(m)), m) << m;
    // The flag worth 4 has one control but two meanings, so its caption follows the level.
    EXPECT_EQ(LogLevelView(2).WarningCaption, QStringLiteral("Show skipped files in long log"));
    EXPECT_EQ(LogLevelView(1).WarningCaption, QStringLiteral("Show warnings in short log"));
}

TEST(SettingsRules, ValuesAsTheRecordKeepsThem)
{
    // Values outside the known modes fall back to 1 instead of leaving the control without a
    // selection; 0 and 2 pass through as they are.
    EXPECT_EQ(CompModeChoice(5), 1) << "an unknown mode shows zip";
    EXPECT_EQ(CompModeChoice(0), 0);
    EXPECT_EQ(CompModeChoice(2), 2);
    // The control works in KiB and the record in bytes: 4096 * 1024 = 4194304.
    EXPECT_EQ(BufferBytes(4096), 4194304);
    // Division drops the remainder: 300000 / 1024 is 292.97 and shows as 292. Going back gives 292
    // * 1024 = 299008, so a size that is not a multiple of 1024 shrinks once by passing through
    // the control and is stable from then on.
    EXPECT_EQ(BufferKiB(300000), 292);
    EXPECT_EQ(BufferBytes(BufferKiB(300000)), 299008);
    // The second argument stands in only for an empty text; anything else is kept.
    EXPECT_EQ(SecCopyText(QString(), QStringLiteral("~")), QStringLiteral("~"));
    EXPECT_EQ(SecCopyText(QStringLiteral("x"), QStringLiteral("~")), QStringLiteral("x"));
    // The placeholder is a question mark, appended only when the name has none, wherever in the
    // name it stands.
    EXPECT_EQ(DriveIdWithPlaceholder(QStringLiteral("Backup")), QStringLiteral("Backup?"));
    EXPECT_EQ(DriveIdWithPlaceholder(QStringLiteral("Dr?ve")), QStringLiteral("Dr?ve"));
    // The leading dot is taken off. If nothing is left, as with "." or an empty text, the entry
    // becomes the literal "<ohne>", so the list does not get an empty item.
    EXPECT_EQ(NoCompressEntry(QStringLiteral(".zip")), QStringLiteral("zip"));
    EXPECT_EQ(NoCompressEntry(QStringLiteral(".")), QStringLiteral("<ohne>"));
    EXPECT_EQ(NoCompressEntry(QString()), QStringLiteral("<ohne>"));
}

TEST(SettingsRules, CustomColoursTakeAColourOnce)
{
    // Builds a list with all sixteen entries taken, "ColorA=000000" to "ColorP=000015". The
    // numbers are padded decimals, which also read as six hex digits, and none equals the colour
    // added later, so that row can't end as "held already".
    QString full;
    for (int i = 0; i < 16; ++i)
        full += (i ? QStringLiteral(",") : QString()) + QStringLiteral("Color") + QChar(static_cast<char16_t>(u'A' + i)) +
                QStringLiteral("=%1").arg(i, 6, 10, QLatin1Char('0'));
    const struct {
        const char* what;
        QString cols;
        // The index counts only when the list is full. In the third row it is 0, yet the colour
        // goes into ColorB, because FFFFFFFF marks that entry as free; in the last row index 1
        // picks ColorB for replacement. Value digits are written in the order of the integer, so
        // 0xFF becomes 0000FF.
        int value, index;
        QString result;
    } cases[] = {
        {"first into an empty list", "", 0xA0FFFF, 0, "ColorA=A0FFFF"},
        {"held already (any case)", "ColorA=a0ffff", 0xA0FFFF, 1, "ColorA=a0ffff"},
        {"a free entry takes it", "ColorA=000001,ColorB=FFFFFFFF", 0xFF, 0, "ColorA=000001,ColorB=0000FF"},
        {"added after the last", "ColorA=000001", 0xFF, 1, "ColorA=000001,ColorB=0000FF"},
        {"sixteen: the index's entry replaced", full, 0x123456, 1,
         QString(full).replace(QStringLiteral("ColorB=000001"), QStringLiteral("ColorB=123456"))},
    };
    for (const auto& c : cases) EXPECT_EQ(AddCustomColor(c.cols, c.value, c.index), c.result) << c.what;

    // Stored colour values keep red in the low byte.
    EXPECT_EQ(RgbOfColorValue(10551295), 0xFFFFA0u);  // the default light yellow
    EXPECT_EQ(RgbOfColorValue(255), 0xFF0000u);
    // The way back swaps the outer bytes as well and leaves green in the middle, so applying both
    // functions returns the first value.
    EXPECT_EQ(ColorValueOfRgb(0x112233), 0x332211);
}

TEST(SettingsRules, OneTimeWindowActionsAndUpdateChanges)
{
    // Each flag adds one member to the set, in the order position, size, tooltips; with no flag
    // set there is nothing to do.
    EXPECT_TRUE(WindowActionsOf(false, false, false).IsEmpty());
    EXPECT_EQ(WindowActionsOf(true, false, true), (TWindowActions{waDefPos, waToolTips}));
    EXPECT_EQ(WindowActionsOf(false, true, false), TWindowActions{waChangeSize});

    const TQxStartSettings base;
    EXPECT_FALSE(UpdateSettingsChanged(base, base));
    // One lambda per field that the comparison has to notice on its own. A field added to the
    // update settings needs a row here, or a comparison that forgets it would still pass. The
    // assigned values must differ from the defaults of TQxStartSettings; the toggled one does so
    // by itself.
    const std::function<void(TQxStartSettings&)> changes[] = {
        [](TQxStartSettings& s) { s.CheckUpdates = !s.CheckUpdates; },
        [](TQxStartSettings& s) { s.ProxySettings.UseProxy = true; },
        [](TQxStartSettings& s) { s.ProxySettings.Server = QStringLiteral("p"); },
        [](TQxStartSettings& s) { s.ProxySettings.Port = 3128; },
        [](TQxStartSettings& s) { s.ProxySettings.Username = QStringLiteral("u"); },
        [](TQxStartSettings& s) { s.ProxySettings.Password = QStringLiteral("pw"); },
    };
    for (const auto& change : changes) {
        // A fresh copy each time, so a field that is ignored can't hide behind a change made in an
        // earlier round.
        TQxStartSettings s = base;
        change(s);
        EXPECT_TRUE(UpdateSettingsChanged(base, s));
    }
}

}  // namespace

TEST(SettingsRules, PrinterPageValues)
{
    // cm with two decimals to tenths of a millimetre, rounded to the nearest.
    const struct {
        // The margin is the length times 100: 0.004 cm gives 0.4 and becomes 0, while 0.005 cm
        // gives 0.5 and goes up to 1.
        double cm;
        int margin;
    } margins[] = {{1.5, 150}, {2.25, 225}, {1.05, 105}, {0.004, 0}, {0.005, 1}, {10, 1000}};
    for (const auto& m : margins) EXPECT_EQ(MarginOfCm(m.cm), m.margin) << m.cm;
    // Showing a stored margin and reading it back must not move it. Many two-decimal lengths have
    // no exact double, so cutting off instead of rounding could lose a tenth with each pass
    // through the page.
    for (int stored : {0, 1, 105, 150, 999}) EXPECT_EQ(MarginOfCm(MarginCm(stored)), stored);

    EXPECT_EQ(PrintFontText(QStringLiteral("Courier New"), 10), QStringLiteral("Courier New - 10pt"));
    // The styles add up as 1, 2, 4 and 8 in argument order: first and third make 5, second and
    // fourth make 10.
    EXPECT_EQ(FontStyleBits(false, false, false, false), 0);
    EXPECT_EQ(FontStyleBits(true, false, true, false), 5);
    EXPECT_EQ(FontStyleBits(false, true, false, true), 10);

    const QStringList installed{QStringLiteral("Office"), QStringLiteral("Lab")};
    // The arguments are the installed printers, the selected one and the stored one. A selection
    // wins only if it is in the installed list.
    EXPECT_EQ(PrinterNameOnOk(installed, QStringLiteral("Lab"), QStringLiteral("Office")), QStringLiteral("Lab"));
    // A stored printer that is away right now is not forgotten.
    EXPECT_EQ(PrinterNameOnOk(installed, QString(), QStringLiteral("Away")), QStringLiteral("Away"));
    // A selection that is no longer installed gives way to the stored name, although that one is
    // not installed either.
    EXPECT_EQ(PrinterNameOnOk(installed, QStringLiteral("Gone"), QStringLiteral("Away")), QStringLiteral("Away"));
    EXPECT_EQ(PrinterNameOnOk({}, QString(), QString()), QString());
}

TEST(SettingsRules, ThePrinterAtTheFirstShow)
{
    const QStringList two{QStringLiteral("Office"), QStringLiteral("Lab")};
    const struct {
        const char* what;
        QStringList installed;
        // A stored name wins without being looked up in the installed list. Only when it is empty
        // does the default count, and only if it is listed; after that comes the first installed
        // printer.
        QString defaultPrinter, stored;
        QString name;
        // True only when the name was picked merely for being first in the list, so the user has
        // to confirm it. With no printers there is nothing to ask about.
        bool choose;
    } cases[] = {
        {"stored and there", two, QStringLiteral("Office"), QStringLiteral("Lab"), QStringLiteral("Lab"), false},
        {"stored, away right now", two, QStringLiteral("Office"), QStringLiteral("Away"), QStringLiteral("Away"), false},
        {"no printer at all: the stored one waits", {}, {}, QStringLiteral("Away"), QStringLiteral("Away"), false},
        {"none stored, none installed", {}, {}, {}, {}, false},
        {"none stored: the default", two, QStringLiteral("Lab"), {}, QStringLiteral("Lab"), false},
        {"none stored, no default: the first, and asked", two, {}, {}, QStringLiteral("Office"), true},
        {"a default that is not listed counts as none", two, QStringLiteral("Gone"), {}, QStringLiteral("Office"), true},
    };
    for (const auto& c : cases) {
        const TStartPrinter start = StartPrinterOf(c.installed, c.defaultPrinter, c.stored);
        EXPECT_EQ(start.PrtName, c.name) << c.what;
        EXPECT_EQ(start.ChooseNow, c.choose) << c.what;
    }
    // The command needs at least one installed printer and a name to work on, but the name does
    // not have to be among the installed ones.
    EXPECT_TRUE(PrinterCommandEnabled(two, QStringLiteral("Away")));
    EXPECT_FALSE(PrinterCommandEnabled({}, QStringLiteral("Away"))) << "nothing to set up";
    EXPECT_FALSE(PrinterCommandEnabled(two, QString()));
}

TEST(SettingsRules, WhereTheFolderChooserStarts)
{
    QTemporaryDir dir;
    const QString tasks = dir.filePath(QStringLiteral("tasks"));
    const QString home = dir.filePath(QStringLiteral("home"));
    // Only these two folders exist on disk. The other paths in the context are mere names, which
    // shows that the default folders are handed out without a check that they exist.
    ASSERT_TRUE(QDir().mkpath(tasks) && QDir().mkpath(home));
    TFolderPlaceContext context;
    context.DefTaskDir = dir.filePath(QStringLiteral("default-tasks/"));
    context.CurrentTaskDir = tasks;
    context.DocumentsDir = home;
    context.SettingsDir = dir.filePath(QStringLiteral("settings"));
    context.DefaultSettingsDir = dir.filePath(QStringLiteral("config"));
    context.DefaultTempDir = dir.filePath(QStringLiteral("tmp"));
    // Taken while DefaultLogDir is still empty and used again for the browse cases below. Its
    // start folder is the current task folder, its default the configured one.
    const TFolderPlaces task = FolderPlacesOf(TFolderGroup::fgTask, context);
    EXPECT_EQ(task.DefaultFolder, context.DefTaskDir) << "not the task folder in use";
    EXPECT_EQ(FolderPlacesOf(TFolderGroup::fgTemp, context).DefaultFolder, context.DefaultTempDir);
    EXPECT_EQ(FolderPlacesOf(TFolderGroup::fgLog, context).DefaultFolder, context.SettingsDir)
        << "a portable program keeps its logs with its settings";
    context.DefaultLogDir = dir.filePath(QStringLiteral("state/"));
    EXPECT_EQ(FolderPlacesOf(TFolderGroup::fgLog, context).DefaultFolder, context.DefaultLogDir)
        << "logs kept apart are shown where they are, not in the settings folder";
    EXPECT_EQ(FolderPlacesOf(TFolderGroup::fgIni, context).DefaultFolder, context.DefaultSettingsDir);
    EXPECT_EQ(FolderPlacesOf(TFolderGroup::fgIni, context).StartFolder, home);
    // Each chooser says which folder it chooses.
    EXPECT_EQ(task.Title, QStringLiteral("Select folder for backup tasks"));
    EXPECT_EQ(FolderPlacesOf(TFolderGroup::fgLog, context).Title, QStringLiteral("Select log directory"));
    EXPECT_EQ(FolderPlacesOf(TFolderGroup::fgTemp, context).Title, QStringLiteral("Select folder for temporary files"));
    EXPECT_EQ(FolderPlacesOf(TFolderGroup::fgIni, context).Title, QStringLiteral("Select folder for settings files"));

    // Three levels below an existing folder: the search climbs past "yet", "made" and "not" and
    // stops at the task folder.
    const QString typed = tasks + QStringLiteral("/not/made/yet");
    const struct {
        const char* what;
        // Decides which of the two paths is looked at: the remembered folder when the default is
        // chosen, the field's text otherwise. The third row fills both and must follow the field.
        bool defaultChosen;
        QString remembered, shown, start;
    } cases[] = {
        {"default, nothing selected before: the group's start", true, {}, {}, tasks},
        {"default, selected before: that folder", true, home, {}, home},
        {"selected: the field's folder", false, home, tasks, tasks},
        {"a folder not made yet: its nearest existing parent", false, {}, typed, tasks},
        {"nothing of it exists: home", false, {}, QStringLiteral("relative/name"), home},
    };
    for (const auto& c : cases)
        EXPECT_EQ(BrowseStartFolder(c.defaultChosen, c.remembered, c.shown, task), c.start) << c.what;
}
