// The program settings file: every key with its default and stored form,
// the encodings of the slot sections, and what happens when instances write
// it together or it cannot be read or written.
#include "app/program_init.h"
#include "app/program_settings.h"
#include "app/slot_runs.h"
#include "corvasta_version.h"
#include "foundation/date_format.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QStringEncoder>
#include <QTemporaryDir>

#include <cmath>
#include <functional>

using namespace corvasta;

namespace {

// Reads the text as UTF-8, so the tables below can hold plain C strings and still be compared with
// what the program returns as QString.
QString S(const char* text)
{
    return QString::fromUtf8(text);
}

// Gives every test a temporary folder of its own with one settings file path in it. WriteIni,
// Load, Bytes and Ini all go through the member file, so a test that changes file redirects all
// four. Load also sets program-wide values such as TaskFolder, which are not members here and
// outlast the test.
class ProgramSettingsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // An ASSERT, because without a temporary folder the paths below would point somewhere
        // else.
        ASSERT_TRUE(dir.isValid());
        file = dir.filePath(S("corvasta.ini"));
        // The folders are only named here, not created; a test that needs one calls mkpath first.
        // The closing slash matters, since tests append file names directly, as in DefTaskDir +
        // "here.buj".
        ctx.DefTaskDir = dir.filePath(S("tasks/"));
        ctx.ProgramFolder = dir.filePath(S("prog/"));
        ctx.CurrentDir = dir.path();
    }

    // Writes the ini text (sections and keys as given) as the program does.
    void WriteIni(const QString& text) const
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // UTF-16LE with a byte order mark, the form a save produces. The file is opened without
        // the Text flag, so the line ends in the given text must already be \r\n.
        QStringEncoder utf16(QStringEncoder::Utf16LE, QStringEncoder::Flag::WriteBom);
        f.write(utf16.encode(text));
    }
    // Gives an empty array for a file that cannot be opened, so a missing file and an empty one
    // look alike here.
    QByteArray Bytes() const
    {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    // One program instance: its two records and the store that works on them. The store is built
    // on these very records, which is why tests change settings or state and then call a method of
    // store. It is declared after them, so it is destroyed before they are.
    struct Loaded {
        TQxSettings settings = SetDefaultSettings();
        TMainWindowState state;
        std::unique_ptr<TProgramSettingsFile> store;
        bool existed = false;
    };
    // Each call makes new records and a new store, so two calls stand for two program instances
    // that share one file. The result lives on the heap because the store is tied to the addresses
    // of settings and state, which must not move.
    std::unique_ptr<Loaded> Load() const
    {
        auto l = std::make_unique<Loaded>();
        l->store = std::make_unique<TProgramSettingsFile>(l->settings, l->state);
        l->existed = l->store->LoadFromIni(file, ctx);
        return l;
    }
    // Reads the file from disk past any store, as a snapshot of that moment. After another save or
    // write a test has to call it again.
    TMemIniFile Ini() const { return TMemIniFile(file); }

    // Today as the day number used in the file. Now() counts days with the time of day as
    // fraction, so floor drops the time before the offset between the two day counts is added.
    static int Today() { return static_cast<int>(std::floor(Now())) + DayNumberOfDateZero; }

    QTemporaryDir dir;
    QString file;
    TSettingsLoadContext ctx;
};

using Getter = std::function<QString(const TQxSettings&, const TMainWindowState&)>;
QString N(int v)
{
    return QString::number(v);
}
// The same 1 and 0 the file stores, so for most switches one text serves as both stored and
// expected value.
QString B(bool v)
{
    return v ? S("1") : S("0");
}

// Each [Config] key: what an absent key gives, what a stored value gives,
// and that a save and a new load keep it.
TEST_F(ProgramSettingsTest, ConfigKeysReadWithTheirDefaultsAndSurviveASave)
{
    using St = TQxSettings;
    using W = TMainWindowState;
    // Each row's whenStored differs from its whenAbsent, so a key that is not read at all fails
    // its row. Where stored and whenStored differ, the load has converted the value: InstantShow=7
    // becomes plain true, and Protocol=$0011 is hexadecimal for 17.
    const struct {
        const char* key;
        const char* stored;
        const char* whenStored;
        const char* whenAbsent;
        // Gets both records because the keys are spread over them: window position and last error
        // are in the state, most others in the settings.
        Getter get;
    } cases[] = {
        {"PixelsPerInch", "144", "144", "96", [](const St&, const W& w) { return N(w.FormPos.dpi); }},
        {"Left", "17", "17", "0", [](const St&, const W& w) { return N(w.FormPos.xprim); }},
        {"MultLeft", "2000", "2000", "0", [](const St&, const W& w) { return N(w.FormPos.xmult); }},
        {"Top", "33", "33", "0", [](const St&, const W& w) { return N(w.FormPos.yprim); }},
        {"MultTop", "44", "44", "0", [](const St&, const W& w) { return N(w.FormPos.ymult); }},
        {"Width", "1000", "1000", "800", [](const St&, const W& w) { return N(w.FormPos.w); }},
        {"Height", "700", "700", "600", [](const St&, const W& w) { return N(w.FormPos.h); }},
        {"LastError", "304", "304", "0", [](const St&, const W& w) { return N(w.LastError); }},
        {"BufferSize", "65536", "65536", "4194304", [](const St& s, const W&) { return N(s.CopySettings.BufferSize); }},
        {"FtpBufferSize", "8192", "8192", "262144", [](const St& s, const W&) { return N(s.CopySettings.FTPBufferSize); }},
        {"CompPref", "2", "2", "0", [](const St& s, const W&) { return N(s.CopySettings.CompMode); }},
        {"BakPrefix", "#", "#", "~", [](const St& s, const W&) { return s.SecCopySettings.BakPrefix; }},
        {"SyncPrefix", "=", "=", "_", [](const St& s, const W&) { return s.SecCopySettings.SyncPrefix; }},
        {"BakSuffix", "old", "old", "bak", [](const St& s, const W&) { return s.SecCopySettings.BakSuffix; }},
        {"SyncSuffix", "syn", "syn", "sync", [](const St& s, const W&) { return s.SecCopySettings.SyncSuffix; }},
        {"SizeProgress", "1", "1", "0", [](const St& s, const W&) { return B(s.ViewSettings.SizeProgress); }},
        {"InstantShow", "7", "1", "0", [](const St& s, const W&) { return B(s.ViewSettings.InstantShowTask); }},
        {"StatusOnTop", "1", "1", "0", [](const St& s, const W&) { return B(s.ViewSettings.StatusOnTop); }},
        {"PlaySound", "0", "0", "1", [](const St& s, const W&) { return B(s.ViewSettings.PlaySound); }},
        {"ShowHints", "0", "0", "1", [](const St& s, const W&) { return B(s.ViewSettings.ShowToolTips); }},
        {"ShowNotifications", "0", "0", "1", [](const St& s, const W&) { return B(s.ViewSettings.ShowNotifications); }},
        {"WaitTime", "9", "9", "5", [](const St& s, const W&) { return N(s.ViewSettings.AutoWaitTime); }},
        {"CommentBgColor", "123", "123", "10551295", [](const St& s, const W&) { return N(s.ViewSettings.ComBgCol); }},
        {"CommentFgColor", "456", "456", "255", [](const St& s, const W&) { return N(s.ViewSettings.ComFgCol); }},
        {"CustomColors", "ColorA=00FF00,ColorB=FFFFFFFF", "ColorA=00FF00,ColorB=FFFFFFFF", "",
         [](const St& s, const W&) { return s.ViewSettings.CustomCols; }},
        {"Startup", "60", "60", "10", [](const St& s, const W&) { return N(s.StartSettings.StartupDelay); }},
        {"NoSplash", "1", "1", "0", [](const St& s, const W&) { return B(s.StartSettings.NoSplashScreen); }},
        {"NotifyFailure", "0", "0", "1", [](const St& s, const W&) { return B(s.StartSettings.FailNotification); }},
        {"ScanDir", "0", "0", "1", [](const St& s, const W&) { return B(s.StartSettings.ScanOnStart); }},
        {"Shutdown", "3", "3", "2", [](const St& s, const W&) { return N(s.ShutdownSettings.DownMode); }},
        {"ShutdownDelay", "30", "30", "0", [](const St& s, const W&) { return N(s.ShutdownSettings.ShutdownDelay); }},
        {"LockComputer", "1", "1", "0", [](const St& s, const W&) { return B(s.ShutdownSettings.LockComputer); }},
        {"Protocol", "$0011", "17", "57", [](const St& s, const W&) { return N(s.LogSettings.LogMode); }},
        {"ProtocolSize", "250", "250", "1000", [](const St& s, const W&) { return N(s.LogSettings.LogSize); }},
        {"DecimalSizes", "1", "1", "0", [](const St& s, const W&) { return B(s.LogSettings.DecimalSizes); }},
        {"MailLogPrefix", "LOG", "LOG", "QX", [](const St& s, const W&) { return s.LogSettings.MailLogPrefix; }},
        {"ProtocolDelete", "$1002", "1/2/1", "3/6/1",
         [](const St& s, const W&) {
             // The key packs three values into one hexadecimal number: the count in the low
             // digits, the unit in the $1000 digit, and $10000 added when Auto is 2. So $1002
             // reads as 1/2/1, while $12003 in the next test reads as unit 2, count 3, Auto 2.
             const TDateSelection& d = s.LogSettings.LogDelSettings;
             return N(d.Mode) + S("/") + N(d.Count) + S("/") + N(d.Auto);
         }},
        {"DefaultTask", "one.buj", "one.buj", "", [](const St& s, const W&) { return s.OtherSettings.DefaultTask; }},
        {"DriveId", "Disk?", "Disk?", "Drv?", [](const St& s, const W&) { return s.OtherSettings.DefDriveId; }},
        {"MinPwdLength", "12", "12", "6", [](const St& s, const W&) { return N(s.OtherSettings.MinPwdLength); }},
        {"MaxWaitTime", "7", "7", "2", [](const St& s, const W&) { return N(s.OtherSettings.MaxWaitTime); }},
        {"UseWizard", "0", "0", "1", [](const St& s, const W&) { return B(s.OtherSettings.UseWizard); }},
        {"LogFiles", "2", "0/1", "0/0",
         [](const St& s, const W&) { return B(s.OtherSettings.VssLog) + S("/") + B(s.OtherSettings.SMTPLog); }},
        {"SysTray", "1", "1", "0", [](const St&, const W& w) { return B(w.SysTray); }},
        {"OldIcon", "2", "2", "0", [](const St&, const W& w) { return N(w.OldIcon); }},
    };
    for (const auto& c : cases) {
        // The save of the previous row wrote a full file. Left in place, it would supply the very
        // key that this row needs absent. On the first row there is nothing to remove, and the
        // failed remove does no harm.
        QFile::remove(file);
        {
            // Absent means here that the whole file is missing, not just the one key.
            const auto absent = Load();
            EXPECT_EQ(c.get(absent->settings, absent->state), S(c.whenAbsent)) << c.key << " absent";
        }
        WriteIni(S("[Config]\r\n") + S(c.key) + S("=") + S(c.stored) + S("\r\n"));
        const auto stored = Load();
        EXPECT_EQ(c.get(stored->settings, stored->state), S(c.whenStored)) << c.key;
        ASSERT_TRUE(stored->store->SaveToIni()) << stored->store->Problems().join(S("\n")).toStdString();
        // A new load into new records, so the value can only come from the file. This catches a
        // key that is read correctly but written in a form that reads back differently, such as a
        // packed number put together wrongly.
        const auto again = Load();
        EXPECT_EQ(c.get(again->settings, again->state), S(c.whenStored)) << c.key << " after a save";
    }

    // The folders: kept as given, created, and in force for the start.
    const QString jobDir = dir.filePath(S("mytasks/"));
    // The closing slash is needed: the log file's name is expected as this text with
    // "corvasta.log" put straight behind it.
    const QString protDir = dir.filePath(S("mylogs/"));
    WriteIni(S("[Config]\r\nJobDir=") + jobDir + S("\r\nProtDir=") + protDir + S("\r\n"));
    const auto folders = Load();
    EXPECT_EQ(folders->settings.Directories.TaskDir, jobDir);
    // The load itself puts the folder in force and creates it; no save or further call comes
    // between.
    EXPECT_EQ(TaskFolder, jobDir);
    EXPECT_TRUE(QDir(jobDir).exists());
    EXPECT_EQ(folders->settings.Directories.LogDir, protDir);
    EXPECT_EQ(ProgramLogFile, protDir + S("corvasta.log"));
}

// The stored forms the file has been written in over the years.
TEST_F(ProgramSettingsTest, StoredFormsReadAsTheyAreMeant)
{
    // Slot 0 has the older forms, slot 1 unreadable or impossible values, slot 2 a sound last run.
    // In values such as "3600000 ; 01:00:00" only the number before the semicolon counts; the rest
    // is for human readers. TaskCount=20 and [AutoTask17] go beyond the sixteen slots the program
    // has.
    WriteIni(S("[Config]\r\nDualMonPos=1920\r\nWidth=100\r\nProtocol=57\r\nProtocolDelete=$12003\r\n"
               "NoCompress=abc,ZIP\r\nTaskCount=20\r\n"
               "[AutoTask0]\r\nName=a.buj\r\nMode=3\r\nWeekDay=5\r\nCycles=3002\r\nActCycle=1000\r\n"
               "LastDate=0\r\nBackupTime=3600000 ; 01:00:00\r\n"
               "[AutoTask1]\r\nName=/x/b.buj\r\nMode=3\r\nWeekDay=517\r\nLastDate=999999 ; far ahead\r\n"
               "LastTime=x\r\nBackupDate=739010 ; 2024-05-04\r\nBackupTime=oops\r\n"
               "[AutoTask2]\r\nName=c.buj\r\nCaption=Daily\r\nLastDate=739000 ; 2024-04-24\r\nLastTime=43200000\r\n"
               "[AutoTask17]\r\nName=late.buj\r\nMode=1\r\n"));
    const auto l = Load();
    const TMainWindowState& w = l->state;
    // The old key DualMonPos fills the field that MultLeft fills today.
    EXPECT_EQ(w.FormPos.xmult, 1920);
    // A stored width of 100 is not taken over; the window gets the default width of the load
    // context instead.
    EXPECT_EQ(w.FormPos.w, ctx.DefWidth);
    // Without a $ the number is decimal. The save below writes the same value as $0039, since 3 *
    // 16 + 9 = 57.
    EXPECT_EQ(l->settings.LogSettings.LogMode, 57);
    const TDateSelection& del = l->settings.LogSettings.LogDelSettings;
    EXPECT_EQ(del.Mode, 2);
    EXPECT_EQ(del.Count, 3);
    EXPECT_EQ(del.Auto, 2);
    const QString noCompress = l->settings.CopySettings.NoCompress;
    // The user's entries are merged into the built-in list in sorted order, so abc lands between
    // 7z and ace. ZIP is in the built-in list already and must not appear twice. The comma in the
    // search text keeps zipx from being counted as another zip.
    EXPECT_TRUE(noCompress.startsWith(S("7z,abc,ace,"))) << noCompress.toStdString();
    EXPECT_EQ(noCompress.count(S("zip,"), Qt::CaseInsensitive), 1) << noCompress.toStdString();

    // An ASSERT, because the lines below index into the list. The count stays 16 although the file
    // says TaskCount=20.
    ASSERT_EQ(w.AutoTasks.size(), 16u);
    const TAutoTask& a = w.AutoTasks[0];
    // Without a Caption the slot takes its task file's name, less folder and extension: /x/b.buj
    // gives b in slot 1. Slot 2 has a Caption, which wins.
    EXPECT_EQ(a.TaskName, S("a"));
    // The day bits start with 1 for Monday, and a newer file adds 512 to them. Slot 0 stores 5
    // without the 512, so its days are not trusted and all seven are set, 127. Slot 1 stores 517 =
    // 512 + 5, which gives Monday (1) and Wednesday (4).
    EXPECT_EQ(a.WeekDay, 127u) << "a daily-at slot of an old file runs every day";
    EXPECT_FALSE(a.RunIfMissed);
    // Cycles=3002 is split at the thousands: 3 goes to FullZyk and the remaining 2 to NumZyk.
    EXPECT_EQ(a.SchedProps.FullZyk, 3);
    EXPECT_EQ(a.SchedProps.NumZyk, 2);
    EXPECT_EQ(a.SchedProps.WeekZyk, 0);
    EXPECT_EQ(a.SchedProps.AktZyk, 1000);
    EXPECT_EQ(a.LastTime, 0);
    EXPECT_EQ(DayNumberOf(a.NextTime), Today()) << "no BackupDate: today";
    EXPECT_EQ(MillisecondsOfDay(a.NextTime), 3600000);

    const TAutoTask& b = w.AutoTasks[1];
    EXPECT_EQ(b.TaskName, S("b"));
    EXPECT_EQ(b.WeekDay, 5u) << "Monday and Wednesday";
    // Day 999999 lies far in the future. Were it kept, the slot would look as if it had already
    // run.
    EXPECT_EQ(b.LastTime, 0) << "a last run after tomorrow is none";
    EXPECT_EQ(DayNumberOf(b.NextTime), 739010);
    EXPECT_EQ(MillisecondsOfDay(b.NextTime), 28800000) << "a time that is no number is 08:00";

    const TAutoTask& c = w.AutoTasks[2];
    EXPECT_EQ(c.TaskName, S("Daily"));
    EXPECT_EQ(DayNumberOf(c.LastTime), 739000);
    EXPECT_EQ(MillisecondsOfDay(c.LastTime), 43200000);
    // Slots 0 and 1 wait for a time of day (Mode=3). The file has no SysTray key, whose default is
    // off, so the value on the next line comes from the waiting slots alone.
    EXPECT_TRUE(w.WaitActive);
    EXPECT_TRUE(w.SysTray) << "a waiting slot keeps the program in the notification area";
    for (size_t i = 3; i < w.AutoTasks.size(); ++i) EXPECT_TRUE(w.AutoTasks[i].TaskPath.isEmpty()) << i;

    // Whatever form a value was read in, the save writes the current one: Protocol in hexadecimal,
    // DualMonPos replaced by MultLeft, and the readable time added behind LastTime.
    ASSERT_TRUE(l->store->SaveToIni());
    const TMemIniFile ini = Ini();
    EXPECT_EQ(ini.ReadString(S("Config"), S("ProtocolDelete"), S("")), S("$12003"));
    EXPECT_EQ(ini.ReadString(S("Config"), S("Protocol"), S("")), S("$0039"));
    EXPECT_EQ(ini.ReadString(S("Config"), S("MultLeft"), S("")), S("1920"));
    EXPECT_FALSE(ini.ValueExists(S("Config"), S("DualMonPos")));
    EXPECT_EQ(ini.ReadString(S("AutoTask2"), S("LastDate"), S("")), S("739000 ; 2024-04-24"));
    EXPECT_EQ(ini.ReadString(S("AutoTask2"), S("LastTime"), S("")), S("43200000 ; 12:00:00"));
    EXPECT_EQ(ini.ReadString(S("AutoTask1"), S("WeekDay"), S("")), S("517"));
}

// A first start: the defaults of a load (which differ from the record's in
// two values), sixteen free slots, no lists.
TEST_F(ProgramSettingsTest, AFirstStartHasTheLoadDefaults)
{
    const auto l = Load();
    EXPECT_FALSE(l->existed);
    // The load's own default for an absent key replaces the record's, so 1 from SetDefaultSettings
    // becomes 0 here, and the password length goes from 8 to 6.
    EXPECT_EQ(l->settings.CopySettings.CompMode, 0);
    EXPECT_EQ(l->settings.OtherSettings.MinPwdLength, 6);
    EXPECT_EQ(SetDefaultSettings().CopySettings.CompMode, 1);
    EXPECT_EQ(SetDefaultSettings().OtherSettings.MinPwdLength, 8);
    EXPECT_EQ(l->state.AutoTasks.size(), 16u);
    for (const auto& list : l->state.TaskLists) EXPECT_TRUE(list.empty());
    EXPECT_TRUE(l->store->Problems().isEmpty());

    // A settings file beside the program stands in for a missing one; the
    // save still goes to the settings folder.
    QDir().mkpath(ctx.ProgramFolder);
    const QString beside = ctx.ProgramFolder + S("corvasta.ini");
    QFile::copy(file, beside);  // nothing there yet: stays missing
    {
        // Built in memory without a file name and written out by hand, so that no store and no
        // settings folder is involved in making it.
        TMemIniFile ini;
        ini.WriteString(S("Config"), S("DefaultTask"), S("beside.buj"));
        QFile f(beside);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(ini.ToBytes());
    }
    const auto fromProgram = Load();
    // True although the settings folder still has no file: the one beside the program counts as
    // existing.
    EXPECT_TRUE(fromProgram->existed);
    EXPECT_EQ(fromProgram->settings.OtherSettings.DefaultTask, S("beside.buj"));
    ASSERT_TRUE(fromProgram->store->SaveToIni());
    EXPECT_EQ(Ini().ReadString(S("Config"), S("DefaultTask"), S("")), S("beside.buj"));
}

// A file as the program writes it, with sections of other windows, is
// written back unchanged.
TEST_F(ProgramSettingsTest, AHandWrittenFileIsWrittenBackByteForByte)
{
    const QString tasks = dir.filePath(S("tasks/"));
    QDir().mkpath(tasks);
    // An empty file is enough: the load needs the task file to exist, not to have any content.
    QFile(tasks + S("daily.buj")).open(QIODevice::WriteOnly);
    // The version is taken from the build, so the expected text moves along with the program's
    // version.
    QString text = S("[Unicode]\r\nEncoding=UTF-16LE\r\nProgram=Corvasta\r\nVersion=") + S(VersionText) + S("\r\n\r\n");
    // Each value is already in the form a save writes, or the comparison would fail: hexadecimal
    // Protocol, the complete sorted NoCompress list, and TaskCount=16. Of the folders, the empty
    // ones must stay empty and not be filled with the defaults in use.
    text += S("[Config]\r\nPixelsPerInch=120\r\nLeft=10\r\nMultLeft=1930\r\nTop=20\r\nMultTop=30\r\nWidth=900\r\n"
              "Height=650\r\nLastError=104\r\nNoCompress=7z,abc,ace,arc,arj,bz2,cab,docx,epub,gif,gz,gze,jpeg,jpg,lha,"
              "lzh,mp3,mp4,mpg,odg,odp,ods,odt,otp,ots,ott,pdf,png,pptx,rar,webm,webp,xlsm,xlsx,xpi,zip,zipx\r\n"
              "BufferSize=1048576\r\nFtpBufferSize=131072\r\nCompPref=2\r\nBakPrefix=~\r\nSyncPrefix=_\r\n"
              "BakSuffix=bak\r\nSyncSuffix=sync\r\nSizeProgress=1\r\nInstantShow=0\r\nStatusOnTop=0\r\nPlaySound=1\r\n"
              "ShowHints=1\r\nShowNotifications=0\r\nWaitTime=5\r\nCommentBgColor=10551295\r\nCommentFgColor=255\r\n"
              "CustomColors=ColorA=A0FFFF,ColorB=FFFFFFFF\r\nStartup=20\r\nNoSplash=0\r\nNotifyFailure=1\r\n"
              "ScanDir=1\r\nShutdown=2\r\nShutdownDelay=0\r\nLockComputer=0\r\nProtocol=$0039\r\nProtocolSize=1000\r\n"
              "DecimalSizes=0\r\nMailLogPrefix=QX\r\nProtocolDelete=$13006\r\nJobDir=\r\nProtDir=\r\nTempDir=\r\n"
              "DefaultTask=daily.buj\r\nDriveId=Drv?\r\nMinPwdLength=8\r\nMaxWaitTime=2\r\nUseWizard=1\r\n"
              "LogFiles=3\r\nSysTray=1\r\nOldIcon=1\r\nTaskCount=16\r\n\r\n");
    // A slot waiting for a time of day, which fits SysTray=1 above. WeekDay=799 is 512 + 256 + 31:
    // the 512 marks the newer form, so the load keeps the days, and 31 stands for Monday to
    // Friday.
    text += S("[AutoTask0]\r\nName=daily.buj\r\nCaption=Daily backup\r\nMode=3\r\nAutoEnd=2\r\nPriority=2\r\n"
              "ErrorStatus=4\r\nStepMode=1\r\nCycles=7\r\nActCycle=1003\r\nSchedMode=2\r\nLastCycle=3\r\n"
              "WeekDay=799\r\nLastDate=739000 ; 2024-04-24\r\nLastTime=64800000 ; 18:00:00\r\n"
              "BackupDate=739010 ; 2024-05-04\r\nBackupTime=66600000 ; 18:30:00\r\n\r\n");
    // Free slots are written out in full with their defaults, so all of the remaining fifteen must
    // be in the text. A day of 0 gets no readable date behind it, while a time of 0 still gets
    // 00:00:00.
    for (int i = 1; i < 16; ++i)
        text += S("[AutoTask") + N(i) +
                S("]\r\nName=\r\nCaption=\r\nMode=0\r\nAutoEnd=1\r\nPriority=3\r\nErrorStatus=0\r\nStepMode=0\r\n"
                  "Cycles=1\r\nActCycle=1\r\nSchedMode=0\r\nLastCycle=1000\r\nWeekDay=895\r\nLastDate=0\r\n"
                  "LastTime=0 ; 00:00:00\r\nBackupDate=693594\r\nBackupTime=28800000 ; 08:00:00\r\n\r\n");
    // Lists of tasks, where & marks a comment line, mixed with sections and keys this store does
    // not use itself, such as [Printer] and EditorKey. Those must come back in the same place and
    // order too.
    text += S("[Backup]\r\nLastFile=daily.buj\r\nEditorKey=kept\r\n\r\n"
              "[MyBackup]\r\nCount=3\r\nTask0=daily.buj\r\nTask1=&Weekly ones\r\nTask2=/media/stick/gone.buj\r\n\r\n"
              "[MyRestore]\r\nCount=0\r\nLastFile=\r\n\r\n[MyVerify]\r\nCount=1\r\nTask0=check.vfj\r\nLastFile=check.vfj\r\n\r\n"
              "[MyCleanup]\r\nCount=0\r\nLastFile=\r\n\r\n"
              "[Printer]\r\nPrinter=Office\r\nTopMargin=150\r\nBottomMargin=150\r\nLeftMargin=200\r\nRightMargin=100\r\n"
              "FontName=Courier New\r\nFontSize=10\r\nFontStyle=0\r\nOrientation=1\r\n\r\n"
              "[Utilities]\r\nCount=1\r\nApp00=Editor|/usr/bin/ed\r\n\r\n");
    WriteIni(text);
    const QByteArray before = Bytes();
    const auto l = Load();
    ASSERT_TRUE(l->existed);
    EXPECT_TRUE(l->store->Problems().isEmpty()) << l->store->Problems().join(S("\n")).toStdString();
    ASSERT_TRUE(l->store->SaveToIni()) << l->store->Problems().join(S("\n")).toStdString();
    // Compared as text first, so that a failure shows readable lines. The 2 skips the byte order
    // mark, and halving the remaining bytes gives the number of UTF-16 units. The comparison of
    // bytes after it covers the mark as well.
    EXPECT_EQ(QString::fromUtf16(reinterpret_cast<const char16_t*>(Bytes().constData() + 2), (Bytes().size() - 2) / 2)
                  .toStdString(),
              text.toStdString());
    EXPECT_EQ(Bytes(), before);
}

// Entries of task files that are not there at load time (an unmounted
// volume) stay in the list, marked, and are saved again.
TEST_F(ProgramSettingsTest, TaskListEntriesOfMissingFilesStay)
{
    QDir().mkpath(ctx.DefTaskDir);
    QFile(ctx.DefTaskDir + S("here.buj")).open(QIODevice::WriteOnly);
    // Count=4 includes an empty Task1, which is dropped on loading. Task0=here has no extension
    // and still has to be found as here.buj.
    WriteIni(S("[MyBackup]\r\nCount=4\r\nTask0=here\r\nTask1=\r\nTask2=&Comment line\r\nTask3=/media/usb/away.buj\r\n"
               "[CleanupList]\r\nHistory0=old.cuj\r\n"));
    const auto l = Load();
    // The two flags of an entry say whether it is a comment line and whether its file is missing.
    // The & of a comment is removed on loading and put back by the save.
    const std::vector<TTaskListEntry> expected = {
        {S("here"), false, false}, {S("Comment line"), true, false}, {S("/media/usb/away.buj"), false, true}};
    EXPECT_EQ(l->state.TaskLists[tlBackup], expected);
    ASSERT_EQ(l->state.TaskLists[tlCleanup].size(), 1u) << "an old history list fills an empty list";
    EXPECT_EQ(l->state.TaskLists[tlCleanup][0].Text, S("old.cuj"));
    ASSERT_TRUE(l->store->SaveToIni());
    const TMemIniFile ini = Ini();
    // The entries are numbered anew without the empty one: the former Task2 becomes Task1 and
    // Task3 becomes Task2.
    EXPECT_EQ(ini.ReadString(S("MyBackup"), S("Count"), S("")), S("3"));
    EXPECT_EQ(ini.ReadString(S("MyBackup"), S("Task1"), S("")), S("&Comment line"));
    EXPECT_EQ(ini.ReadString(S("MyBackup"), S("Task2"), S("")), S("/media/usb/away.buj"));
}

// An instance that read the file before another ran a slot saves later:
// the slot's new state stays, and so does what the first instance changed
// and what other windows keep in the file.
TEST_F(ProgramSettingsTest, ASaveKeepsTheSlotStateAnotherInstanceWrote)
{
    WriteIni(S("[Config]\r\nTaskCount=16\r\n[AutoTask0]\r\nName=a.buj\r\nMode=1\r\n"
               "[AutoTask1]\r\nName=b.buj\r\nMode=1\r\n[TaskEditor]\r\nKey=kept\r\n"));
    // Both load before either writes, so from the write of batch onwards the slot 1 held by tray
    // is out of date.
    const auto tray = Load();
    const auto batch = Load();
    // Yesterday at noon: floor gives today's midnight, less one day, plus half a day. It has to
    // lie in the past, because a last run after tomorrow is read as none.
    const TDateTime when = std::floor(Now()) - 1 + 0.5;
    TAutoTask& ranByBatch = batch->state.AutoTasks[1];
    ranByBatch.LastTime = when;
    ranByBatch.SchedProps.AktZyk = 2;
    ranByBatch.SchedProps.LastZyk = 2;
    // Writes the state of this one slot to the file at once, without a full save.
    ASSERT_TRUE(batch->store->WriteAutoTaskState(1, 0, bsOK));

    tray->state.LastError = 204;
    // The save has to bring two sources together: LastError from the memory of tray, the state of
    // slot 1 from the file.
    ASSERT_TRUE(tray->store->SaveToIni());
    const TMemIniFile ini = Ini();
    // Cuts off the readable date behind the semicolon, which would make toInt fail.
    EXPECT_EQ(ini.ReadString(S("AutoTask1"), S("LastDate"), S("")).section(';', 0, 0).trimmed().toInt(),
              DayNumberOf(when));
    EXPECT_EQ(ini.ReadInteger(S("AutoTask1"), S("ActCycle"), 0), 2);
    EXPECT_EQ(ini.ReadInteger(S("AutoTask1"), S("LastCycle"), 0), 2);
    EXPECT_EQ(ini.ReadInteger(S("Config"), S("LastError"), 0), 204);
    EXPECT_EQ(ini.ReadString(S("TaskEditor"), S("Key"), S("")), S("kept"));
    EXPECT_EQ(tray->state.AutoTasks[1].LastTime, when) << "the saving instance learned the new state";

    // A slot the saving instance ran later itself keeps its own run.
    TAutoTask& ranByTray = tray->state.AutoTasks[0];
    // A quarter of a day later, so 18:00 against the 12:00 that batch writes next. The file then
    // holds the older run although it was written more recently, so the save must go by the time
    // of the run and not by the order of writing.
    ranByTray.LastTime = when + 0.25;
    batch->state.AutoTasks[0].LastTime = when;
    ASSERT_TRUE(batch->store->WriteAutoTaskState(0, 0, bsOK));
    ASSERT_TRUE(tray->store->SaveToIni());
    EXPECT_EQ(MillisecondsOfDay(Load()->state.AutoTasks[0].LastTime), MillisecondsOfDay(when + 0.25));
}

// A run that did not end well records its status, not its schedule.
TEST_F(ProgramSettingsTest, ARunThatDidNotEndWellLeavesTheSchedule)
{
    WriteIni(S("[Config]\r\nTaskCount=16\r\n[AutoTask0]\r\nName=a.buj\r\nMode=1\r\nLastDate=739000\r\nActCycle=3\r\n"));
    const auto l = Load();
    // The new run is in memory only. The write below must leave both of these values out, because
    // the run was cancelled.
    l->state.AutoTasks[0].LastTime = std::floor(Now());
    l->state.AutoTasks[0].SchedProps.AktZyk = 4;
    ASSERT_TRUE(l->store->WriteAutoTaskState(0, 5, bsCanceled));
    const TMemIniFile ini = Ini();
    EXPECT_EQ(ini.ReadInteger(S("AutoTask0"), S("ErrorStatus"), 0), 5);
    // The bare number shows that the key was not touched: had it been rewritten, the readable date
    // would stand behind it.
    EXPECT_EQ(ini.ReadString(S("AutoTask0"), S("LastDate"), S("")), S("739000"));
    EXPECT_EQ(ini.ReadInteger(S("AutoTask0"), S("ActCycle"), 0), 3);

    // The single-key writers touch their key only.
    l->state.LastError = 105;
    l->settings.OtherSettings.DefaultTask = S("one.buj");
    ASSERT_TRUE(l->store->WriteLastError());
    ASSERT_TRUE(l->store->WriteDefaultTask());
    const TMemIniFile after = Ini();
    EXPECT_EQ(after.ReadInteger(S("Config"), S("LastError"), 0), 105);
    EXPECT_EQ(after.ReadString(S("Config"), S("DefaultTask"), S("")), S("one.buj"));
    // TaskCount from the start, plus LastError and DefaultTask. A full save would have added all
    // the other keys.
    EXPECT_EQ(after.ReadSection(S("Config")).size(), 3);
}

// A file that is not text is reported and read as empty; before anything
// writes over it, it is kept beside itself.
TEST_F(ProgramSettingsTest, ADamagedFileIsKeptBeforeTheFirstSave)
{
    // The zero bytes are appended with an explicit length, since inside a literal they would end
    // the string. The first lines are readable on purpose, to show that even they are not used.
    const QByteArray damaged = QByteArray("[Config]\r\nLastError=1\r\n") + QByteArray(40, '\0') + "end";
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(damaged);
    }
    const auto l = Load();
    EXPECT_TRUE(l->existed);
    EXPECT_TRUE(l->store->Damaged());
    ASSERT_EQ(l->store->Problems().size(), 1);
    EXPECT_TRUE(l->store->Problems()[0].contains(file));
    // The file says LastError=1 before the damage begins. A damaged file is dropped as a whole, so
    // the default 0 stands.
    EXPECT_EQ(l->state.LastError, 0);
    EXPECT_EQ(Bytes(), damaged) << "reading changed the file";

    l->store->TakeProblems();
    ASSERT_TRUE(l->store->SaveToIni());
    const QString kept = l->store->KeptDamagedFile();
    ASSERT_FALSE(kept.isEmpty());
    // Only the start of the name is fixed; what follows the hyphen is left open here.
    EXPECT_TRUE(kept.startsWith(file + S(".damaged-")));
    QFile k(kept);
    ASSERT_TRUE(k.open(QIODevice::ReadOnly));
    EXPECT_EQ(k.readAll(), damaged);
    // The save has put a complete new file in the place of the damaged one, with its sixteen
    // slots.
    EXPECT_EQ(Ini().ReadInteger(S("Config"), S("TaskCount"), 0), 16);
    EXPECT_TRUE(l->store->Problems().join(S(" ")).contains(kept));
}

// A save that cannot write says why; the program goes on.
TEST_F(ProgramSettingsTest, ASaveThatCannotWriteSaysWhy)
{
    // A plain file stands where the path needs a folder, so nothing can be created below it.
    // Unlike a folder without write permission, this also fails for a user whom permissions do not
    // stop.
    QFile(dir.filePath(S("plain"))).open(QIODevice::WriteOnly);
    file = dir.filePath(S("plain/corvasta.ini"));
    const auto l = Load();
    EXPECT_FALSE(l->store->SaveToIni());
    ASSERT_FALSE(l->store->Problems().isEmpty());
    EXPECT_TRUE(l->store->Problems().last().contains(file)) << l->store->Problems().last().toStdString();
    // Writing a single slot runs into the same obstacle and must report it by its result too.
    EXPECT_FALSE(l->store->WriteAutoTaskState(0, 0, bsOK));
}

// A list is a # with an optional number. The number counts slots from 1, while the expected
// results are indexes from 0. #0 stands for the slots started by request that have today among
// their days.
TEST(SlotRuns, HashListsSelectTheirSlots)
{
    std::vector<TAutoTask> list(16);
    // Slots that are not set keep an empty task path, so they count as free.
    const auto set = [&](int i, TAutoStart mode, uint32_t weekDays = 127) {
        list[i].TaskPath = S("t") + N(i);
        list[i].BuProcess = mode;
        list[i].WeekDay = weekDays;
    };
    set(0, asLogon);
    set(1, asNone);
    set(2, asByRequest, 1);  // Mondays
    set(3, asByRequest, 4);  // Wednesdays
    set(11, asDailyAt);
    // A bare # takes each slot with a start mode, so slot 1 (asNone) is left out, yet #2 names it
    // and gets it. #0 on day 3 tests bit 4 and finds index 3. #1234 uses two digits, 12, for index
    // 11. #17 is beyond the last slot, #5 is free, and of #1,#3 only the first counts.
    const struct {
        const char* list;
        int today;
        std::vector<int> expected;
    } cases[] = {
        {"#", 1, {0, 2, 3, 11}},  {"#x", 1, {0, 2, 3, 11}}, {"#0", 1, {2}},  {"#0", 3, {3}}, {"#0", 2, {}},
        {"#2", 1, {1}},           {"#1234", 1, {11}},       {"#17", 1, {}},  {"#5", 1, {}},  {"#1,#3", 1, {0}},
    };
    for (const auto& c : cases) EXPECT_EQ(SelectedSlots(S(c.list), list, c.today), c.expected) << c.list << " " << c.today;
}

TEST(ProgramStartChoices, TheStartTimerAndTheEndAction)
{
    // Makes default options and lets the given function change them, so each line below shows just
    // the options it depends on.
    const auto options = [](auto change) {
        TCommandLineOptions o;
        change(o);
        return o;
    };
    TQxSettings s;
    EXPECT_EQ(StartTimerInterval(options([](TCommandLineOptions& o) { o.StartTask = true; }), s), 3000);
    EXPECT_EQ(StartTimerInterval(options([](TCommandLineOptions& o) { o.ForceTask = true; }), s), 500);
    EXPECT_EQ(StartTimerInterval(options([](TCommandLineOptions& o) { o.CmdTasks = S("a.buj"); o.DoEdit = true; }), s),
              1500);
    EXPECT_EQ(StartTimerInterval(options([](TCommandLineOptions&) {}), s), 1500);
    // This changes s for the rest of the test: with no start screen to show, the wait drops from
    // 1500 to 500.
    s.StartSettings.NoSplashScreen = true;
    EXPECT_EQ(StartTimerInterval(options([](TCommandLineOptions&) {}), s), 500);
    // ForceTask decides the text even with DoEdit set. A task file that is only opened for editing
    // gets the ordinary text below.
    EXPECT_EQ(StartScreenHint(options([](TCommandLineOptions& o) { o.ForceTask = true; o.DoEdit = true; })),
              S("Starting batch processing"));
    EXPECT_EQ(StartScreenHint(options([](TCommandLineOptions& o) { o.CmdTasks = S("a.buj"); o.DoEdit = true; })),
              S("Starting Corvasta"));

    // The first argument false means no action, whatever the others say. The second chooses which
    // of the two modes counts: true takes the shutdown mode, so dmLogOff gives 2 and smStandby
    // beside it is ignored; false takes the standby mode, giving 3, 4 or 0.
    EXPECT_EQ(ActionCode(false, true, dmShutdown, smNone), 0);
    EXPECT_EQ(ActionCode(true, true, dmLogOff, smStandby), 2);
    EXPECT_EQ(ActionCode(true, true, dmRestart, smNone), 1);
    EXPECT_EQ(ActionCode(true, false, dmNone, smStandby), 3);
    EXPECT_EQ(ActionCode(true, false, dmNone, smHibernate), 4);
    EXPECT_EQ(ActionCode(true, false, dmNone, smNone), 0);
}

}  // namespace

namespace {

// A slot section with values that cannot be read: each takes its default
// (a start mode no number: never; a cycle out of range: none), and the
// user is told which slot and which values; a sound slot beside it loads as
// stored and is not named.
TEST_F(ProgramSettingsTest, ADamagedSlotSectionGivesDefaultsWithAWarning)
{
    // Slot 0 lacks most keys, which is no damage: absent keys take their defaults without a
    // warning. In slot 1, Mode is no number and SchedMode is a number out of range, while AutoEnd
    // is sound.
    WriteIni(S("[Config]\r\nTaskCount=16\r\n"
               "[AutoTask0]\r\nName=a.buj\r\nMode=1\r\n"
               "[AutoTask1]\r\nName=b.buj\r\nMode=three\r\nSchedMode=9\r\nAutoEnd=2\r\n"));
    const auto l = Load();
    const TAutoTask& sound = l->state.AutoTasks[0];
    const TAutoTask& damaged = l->state.AutoTasks[1];
    EXPECT_EQ(sound.BuProcess, asLogon);
    EXPECT_EQ(damaged.TaskPath, S("b.buj"));
    EXPECT_EQ(damaged.BuProcess, asNone);
    EXPECT_EQ(damaged.SchedProps.SchedMode, smNormal);
    EXPECT_EQ(damaged.AutoEnd, iaQuiet) << "a sound value of the damaged slot was lost";
    // One message per damaged slot, not one per value; both bad values are looked for in this
    // single text.
    ASSERT_EQ(l->store->Problems().size(), 1) << l->store->Problems().join(S("\n")).toStdString();
    const QString warning = l->store->Problems()[0];
    // The user sees slots counted from 1, so the section [AutoTask1] is called 2 in the warning.
    EXPECT_TRUE(warning.contains(S("Automatic backup 2"))) << warning.toStdString();
    EXPECT_TRUE(warning.contains(S("Mode=three")) && warning.contains(S("SchedMode=9"))) << warning.toStdString();
}

}  // namespace
