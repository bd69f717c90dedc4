/*
 * Covers the life of a task file: INI text is read into TTaskSettings, values that cannot be used
 * are replaced and reported, and the settings are written out again. Some calls make a file from a
 * whole task, while UpdateTaskFile, RecordTaskRun and CarryRunRecord change a few entries of one
 * that exists. The tests share a fixture class with a temporary directory and an environment whose
 * hooks a test may replace before it reads or writes. Many of them save, read again and compare
 * values, and some compare bytes, since opening and saving a task must not change its file.
 */
#include "task/task_file.h"
#include "task/task_file_keep.h"

#include "foundation/date_format.h"
#include "foundation/qstring_print.h"
#include "task/sec_copy_settings.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include "support/build_paths.h"
#include "support/task_file_env.h"

using namespace corvasta;

namespace {

// Fixtures are read where they lie in the source tree. The tests write into their temporary
// directory only, so a fixture stays the same from run to run.
QString Fixture(const char* name)
{
    return (corvasta::testing::SourceDir() + QStringLiteral("/tests/task/fixtures/")) + QString::fromLatin1(name);
}

// A file that cannot be opened gives an empty array, just as an empty file does. Two missing files
// would compare equal, so the tests first assert that the files were written.
QByteArray ReadBytes(const QString& name)
{
    QFile f(name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The ASSERT is possible because the function returns nothing, but it leaves only this function;
// the calling test goes on. The file is flushed and closed when f goes out of scope, so it is
// complete before anyone reads it.
void WriteText(const QString& name, const QString& text)
{
    QFile f(name);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(text.toUtf8());
}

class TaskFileTest : public ::testing::Test {
protected:
    QString Path(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }

    // Reads into new settings, so nothing is left from an earlier task. A failed read is reported,
    // but the test goes on with what was filled in. Tests that expect a failure therefore call
    // ReadTaskFile themselves.
    TTaskSettings Read(const QString& file, TTaskFileResult* out = nullptr, const TTaskReadOptions& options = {})
    {
        TTaskSettings t;
        const TTaskFileResult r = ReadTaskFile(file, t, options, env);
        EXPECT_TRUE(r.Ok) << r.Error.toStdString();
        if (out) *out = r;
        return t;
    }
    // Uses the same file name each time, so a second call replaces the text of the first. What a
    // test wants to compare it must keep as settings.
    TTaskSettings ReadText(const QString& text, TTaskFileResult* out = nullptr)
    {
        const QString file = Path("text.buj");
        WriteText(file, text);
        return Read(file, out);
    }

    // Deleted with its contents at the end of the test. GoogleTest makes a new fixture object for
    // each test, so names such as a.buj can be used again without meeting an old file.
    QTemporaryDir dir;
    // A hook replaced in one test does not reach the next. Some hooks hold references to local
    // variables of a test and env outlives those, so it must not be used once the test body has
    // ended.
    TTaskFileEnv env = corvasta::testing::PlainTaskFileEnv();
};

TEST_F(TaskFileTest, FixtureWithEveryKeyRoundTripsToTheSameValuesAndBytes)
{
    TTaskFileResult r;
    const TTaskSettings first = Read(Fixture("full.buj"), &r);
    EXPECT_TRUE(r.Warnings.isEmpty()) << r.Warnings.join(QLatin1Char('\n')).toStdString();

    // A sample of values, one of each kind, decoded as the keys say.
    EXPECT_TRUE(first.FtpBackup);
    EXPECT_EQ(first.Note, QStringLiteral("Weekly \"1 of \"docs\""));
    EXPECT_EQ(first.TaskPwd, QStringLiteral("task-secret"));
    EXPECT_EQ(first.Password, QStringLiteral("crypt-pass"));
    EXPECT_TRUE(first.FixPassword);
    EXPECT_EQ(first.Encrypt, 3);
    EXPECT_TRUE(first.ChangedEnc);
    EXPECT_EQ(first.SendMail, mmError);
    EXPECT_EQ(first.CompareMode, cmTimeSize);
    EXPECT_TRUE(first.AllowJunctions);
    EXPECT_EQ(first.DestMode, dmZipDir);
    // This is 2 to the power of 32, the first size that no longer fits into 32 bits.
    EXPECT_EQ(first.ZipSize, 4294967296LL);
    EXPECT_EQ(first.BakSec.FileSuffix, QStringLiteral("bak-#"));
    EXPECT_EQ(first.BakSec.MaxHist, 5);
    EXPECT_EQ(first.BakSec.AgeInWeeks, 8);
    EXPECT_EQ(first.BakSec.MinHist, 2);
    EXPECT_EQ(first.SyncSec.FileSuffix, QStringLiteral("+sync-%btime%"));
    EXPECT_EQ(first.PreCmd.Command, QStringLiteral("\"/usr/local/bin/pre backup.sh\" --mount"));
    EXPECT_EQ(first.PostCmd.ErrorLevel, 0x106);
    EXPECT_EQ(first.LastBackup, EncodeDateTime(2024, 5, 31, 21, 15, 30, 0));
    EXPECT_EQ(first.FtpPar.Password, QStringLiteral("ftp-pass"));
    EXPECT_EQ(first.FtpPar.TimeOffset, 60);
    EXPECT_TRUE(first.FtpPar.UseTimeOffset);
    EXPECT_EQ(first.FtpPar.InvalidChars, QStringLiteral("# :"));
    EXPECT_EQ(first.FtpPar.Proxy.Password, QStringLiteral("proxy-pass"));
    EXPECT_EQ(first.MailData.Password, QStringLiteral("mail-pass"));
    EXPECT_EQ(first.MailData.Attachments, QStringLiteral("/var/log/syslog,\"/home/me/my notes.txt\""));
    EXPECT_EQ(first.UserAccount.Password, QStringLiteral("share-pass"));
    EXPECT_EQ(first.MaskExprs, (QStringList{"cache*", "Temp files", "build"}));
    ASSERT_EQ(first.Sources.size(), 2u);
    const TExtensionList& a = first.Sources[0];
    // The fourth value is a time of day as a fraction of a day: 0.375 of 24 hours is 9:00.
    EXPECT_EQ(a.TmPeriod, (TTimePeriod{tmSpan, trBoth, 14, 0.375, EncodeDate(2024, 1, 1), EncodeDate(2024, 6, 30)}));
    // The count is stored in two halves of 32 bits, here 1 and 0x80000001. The top bit of the low
    // half is set, so the value comes out right only if that half is joined as bits and not added
    // as a negative number.
    EXPECT_EQ(a.IBytes, 0x180000001LL);
    EXPECT_EQ(a.Attributes, (TAttributes{amInclude, amIgnore, amExclude, amExclude}));
    EXPECT_EQ(a.InclMode, buInclude);
    EXPECT_EQ(a.Include.Names(), (QStringList{"DOC", "ODT", "<ohne>"}));
    EXPECT_TRUE(a.SubDirList.contains(QStringLiteral("/home/me/Documents/Old projects/")));
    EXPECT_EQ(a.EFilter.Filter(), QStringLiteral("^(TXT|MD)$"));
    EXPECT_TRUE(a.EFilter.Regular());
    const TExtensionList& b = first.Sources[1];
    EXPECT_EQ(b.SubDirMode, sdmFiles);
    EXPECT_FALSE(b.Selected);
    EXPECT_EQ(b.VName, QStringLiteral("USBSTICK"));
    EXPECT_EQ(b.Exclude.Names(), (QStringList{"TMP", "BAK"}));

    // What the writer makes of it is the fixture itself, line for line.
    TMemIniFile written;
    // The null pointer means that all sources are written. The export test passes a list of
    // indexes in its place.
    WriteTaskIni(written, first, nullptr, false, env);
    QStringList fixtureLines = QString::fromUtf8(ReadBytes(Fixture("full.buj"))).split(QLatin1Char('\n'));
    // Empty lines are dropped on both sides, so only the entries and their order count. A key that
    // moves within its section fails the comparison even if its value is right.
    fixtureLines.removeAll(QString());
    QStringList writtenLines = written.GetStrings();
    writtenLines.removeAll(QString());
    // The fixture's [Unicode] head is the file layer's; the writer adds it
    // when it saves.
    fixtureLines = fixtureLines.mid(fixtureLines.indexOf(QStringLiteral("[Global]")));
    EXPECT_EQ(writtenLines, fixtureLines);

    // Saved, read and saved again: the same values and the same bytes.
    ASSERT_TRUE(WriteTaskFile(Path("a.buj"), first, nullptr, false, env).Ok);
    const TTaskSettings second = Read(Path("a.buj"));
    EXPECT_TRUE(SameTaskSettings(first, second));
    ASSERT_TRUE(WriteTaskFile(Path("b.buj"), second, nullptr, false, env).Ok);
    // Equal values alone would not show a key that changes its place or its spelling with each
    // save; equal bytes do.
    EXPECT_EQ(ReadBytes(Path("a.buj")), ReadBytes(Path("b.buj")));
    // FF FE is the byte order mark of UTF-16 with the low byte first, so a saved file is UTF-16.
    // The fixtures are decoded as UTF-8 above, and the reader takes both.
    EXPECT_TRUE(ReadBytes(Path("a.buj")).startsWith("\xFF\xFE[\0U\0n\0i\0c\0o\0d\0e\0]"));
}

// A file a newer version wrote keeps what this version does not know when
// it is saved again: keys of the known sections and sections of their own.
// Keys in a source's section go with the sources, which the editor may
// reorder, and keys this version writes are never brought back once the
// task no longer writes them.
TEST_F(TaskFileTest, KeysOfANewerVersionAreCarriedIntoTheSavedFile)
{
    QString text = QString::fromUtf8(ReadBytes(Fixture("full.buj")));
    text.replace(QStringLiteral("[Global]\n"), QStringLiteral("[Global]\nCloudTier=archive\n"));
    text.replace(QStringLiteral("[Dir000]\n"), QStringLiteral("[Dir000]\nWatchMode=2\n"));
    text += QStringLiteral("\n[Cloud]\nBucket=photos\nRegion=eu-1\n");
    WriteText(Path("newer.buj"), text);
    TTaskSettings task;
    TForeignKeys foreign;
    const TTaskFileResult r = ReadTaskFileKeeping(Path("newer.buj"), task, foreign, env);
    ASSERT_TRUE(r.Ok);
    // Three, not four: CloudTier, Bucket and Region are carried along, while WatchMode stands in
    // the section of a source. An ASSERT, since the list is indexed next.
    ASSERT_EQ(foreign.size(), 3u);
    EXPECT_EQ(foreign[0].Section, QStringLiteral("Global"));
    EXPECT_EQ(foreign[0].Key, QStringLiteral("CloudTier"));
    EXPECT_EQ(foreign[0].Value, QStringLiteral("archive"));
    EXPECT_EQ(foreign[2].Value, QStringLiteral("eu-1"));
    // Still told, as before.
    EXPECT_TRUE(r.Warnings.join(QLatin1Char('\n')).contains(QStringLiteral("CloudTier")));

    // Both are changed after the read to show whose value wins for keys this version knows. The
    // saved file must hold the values of the task, "changed" and "0", and not those found in the
    // file before.
    task.Note = QStringLiteral("changed");
    task.FtpBackup = false;
    ASSERT_TRUE(WriteTaskFileKeeping(Path("kept.buj"), task, foreign, false, env).Ok);
    TUnicodeIniFile saved = TUnicodeIniFile::CreateForRead(Path("kept.buj"));
    EXPECT_EQ(saved.ReadString(QStringLiteral("Global"), QStringLiteral("CloudTier"), QString()), QStringLiteral("archive"));
    EXPECT_EQ(saved.ReadString(QStringLiteral("Cloud"), QStringLiteral("Bucket"), QString()), QStringLiteral("photos"));
    EXPECT_EQ(saved.ReadString(QStringLiteral("Cloud"), QStringLiteral("Region"), QString()), QStringLiteral("eu-1"));
    EXPECT_FALSE(saved.ValueExists(QStringLiteral("Dir000"), QStringLiteral("WatchMode")));
    EXPECT_EQ(saved.ReadString(QStringLiteral("Global"), QStringLiteral("Note"), QString()), QStringLiteral("changed"));
    EXPECT_EQ(saved.ReadString(QStringLiteral("Global"), QStringLiteral("FtpBackup"), QString()), QStringLiteral("0"));

    // Read again by this version: the same foreign keys, nothing more.
    TTaskSettings again;
    // The list still holds the keys of the first read and is passed in again uncleared. It stays
    // at three here and is empty after the next read, so reading has to replace its contents and
    // not add to them.
    ASSERT_TRUE(ReadTaskFileKeeping(Path("kept.buj"), again, foreign, env).Ok);
    EXPECT_EQ(foreign.size(), 3u);

    // A file this version wrote has none.
    ASSERT_TRUE(ReadTaskFileKeeping(Fixture("full.buj"), again, foreign, env).Ok);
    EXPECT_TRUE(foreign.empty());
}

TEST_F(TaskFileTest, ChangedSecretsAreStoredAnewAndReadBack)
{
    TTaskSettings t = Read(Fixture("full.buj"));
    // Two stored values are changed and the rest left alone. The new ones must come back as typed,
    // and TaskPwd must still be readable, so storing one secret anew may not disturb another.
    t.Password = QStringLiteral("new password");
    t.PreCmd.Command = QStringLiteral("/bin/true");
    ASSERT_TRUE(WriteTaskFile(Path("a.buj"), t, nullptr, false, env).Ok);
    const QByteArray bytes = ReadBytes(Path("a.buj"));
    EXPECT_FALSE(bytes.contains(QStringLiteral("new password").toUtf8()));
    const TTaskSettings back = Read(Path("a.buj"));
    EXPECT_EQ(back.Password, QStringLiteral("new password"));
    EXPECT_EQ(back.PreCmd.Command, QStringLiteral("/bin/true"));
    EXPECT_EQ(back.TaskPwd, QStringLiteral("task-secret"));
}

TEST_F(TaskFileTest, LegacyKeysAndForeignDatesAreRead)
{
    TTaskFileResult r;
    const TTaskSettings t = Read(Fixture("legacy.buj"), &r);
    EXPECT_EQ(t.Note, QStringLiteral("say \"hello\" and \""));
    EXPECT_TRUE(t.EncryptFilenames);  // the old spelling wins
    EXPECT_EQ(t.CompareMode, cmTimeSize);
    EXPECT_FALSE(t.AllowJunctions);  // not read while junctions are ignored
    EXPECT_EQ(t.Speed, 512);         // the speed limit the FTP section held
    EXPECT_EQ(t.MailData.LogMode, mmAlways);
    EXPECT_TRUE(t.MailData.AsZip);
    EXPECT_EQ(t.LastBackup, EncodeDateTime(2024, 5, 31, 14, 30, 0, 0));
    EXPECT_EQ(t.PreCmd.Command, QStringLiteral("\"C:\\Tools\\run me.exe\" /x"));

    // The gap closes up: the section after the missing one lands at index 1. A position in Sources
    // is therefore not the number of a section.
    ASSERT_EQ(t.Sources.size(), 2u);  // Dir001 is missing
    const TExtensionList& one = t.Sources[0];
    EXPECT_EQ(one.FFilter.Mode(), fmOff);  // "*.*" selects everything
    EXPECT_EQ(one.InclMode, buExclude);    // without BackupMode nothing is left out
    EXPECT_TRUE(one.Exclude.Contains(QStringLiteral("tmp")));
    EXPECT_EQ(one.TmPeriod.Mode, tmSpan);
    EXPECT_EQ(one.TmPeriod.DayTime, EncodeTime(7, 45, 0, 0));
    EXPECT_EQ(one.TmPeriod.Dat1, EncodeDate(2024, 5, 31));
    EXPECT_EQ(one.TmPeriod.Dat2, EncodeDate(2024, 12, 31));
    EXPECT_EQ(one.SizeLimits.MinSize, 100);
    EXPECT_EQ(one.SizeLimits.MaxSize, 2000);
    EXPECT_TRUE(one.DoUpdate);  // no counters in the file

    const TExtensionList& three = t.Sources[1];
    // What cannot be used in this source falls back to the value that restricts nothing: all
    // times, normal subfolders, no attribute rule, every name. The source itself stays in the
    // task.
    EXPECT_EQ(three.TmPeriod.Mode, tmAll);
    EXPECT_EQ(three.SubDirMode, sdmNormal);
    EXPECT_EQ(three.Attributes, TAttributes());
    EXPECT_EQ(three.FFilter.Filter(), QStringLiteral("*"));
    EXPECT_EQ(three.FFilter.Mode(), fmOff);
    EXPECT_EQ(three.SubDirList.keys(), QStringList{QStringLiteral("/data/three/Keep/")});

    // Every repair is reported.
    const QString all = r.Warnings.join(QLatin1Char('\n'));
    for (const char* key : {"TimeMode", "FileMode", "Attributes", "Filter", "Dir001"})
        EXPECT_TRUE(all.contains(QString::fromLatin1(key))) << key << "\n" << all.toStdString();

    // Written again in the fixed forms, with the old keys gone.
    ASSERT_TRUE(WriteTaskFile(Path("a.buj"), t, nullptr, false, env).Ok);
    TUnicodeIniFile ini = TUnicodeIniFile::CreateForRead(Path("a.buj"));
    EXPECT_EQ(ini.ReadString("Global", "LastBackup", ""), QStringLiteral("2024-05-31 14:30:00"));
    EXPECT_EQ(ini.ReadString("Dir000", "DateFrom", ""), QStringLiteral("2024-05-31"));
    // Old keys are understood when read but not written again. The setting SendLog used to carry
    // is now found under AttachLog.
    EXPECT_FALSE(ini.ValueExists("Global", "EncrypFilenames"));
    EXPECT_FALSE(ini.ValueExists("Global", "Program"));
    EXPECT_FALSE(ini.ValueExists("Mail", "SendLog"));
    EXPECT_EQ(ini.ReadString("Mail", "AttachLog", ""), QStringLiteral("1"));
}

TEST_F(TaskFileTest, DatesReadInEveryFormTheyMayHaveBeenWrittenIn)
{
    // No row is ambiguous. In 5/31 the month must come first and in 31/05 the day, since there is
    // no month 31, and a leading number of four digits can only be the year.
    const struct {
        const char* text;
        TDateTime expected;
    } cases[] = {
        {"2024-05-31 14:30:00", EncodeDateTime(2024, 5, 31, 14, 30, 0, 0)},
        {"2024-05-31", EncodeDate(2024, 5, 31)},
        {"31.05.2024 14:30:05", EncodeDateTime(2024, 5, 31, 14, 30, 5, 0)},
        {"5/31/2024 2:30:00 PM", EncodeDateTime(2024, 5, 31, 14, 30, 0, 0)},
        {"31/05/2024 14:30", EncodeDateTime(2024, 5, 31, 14, 30, 0, 0)},
        {"2024/05/31", EncodeDate(2024, 5, 31)},
    };
    for (const auto& c : cases) {
        TDateTime v = 0;
        EXPECT_TRUE(TryReadStoredDateTime(QString::fromLatin1(c.text), v)) << c.text;
        // The values are floating-point days, and the two ways of computing them may differ in the
        // last digits. The tolerance of 1e-9 days is about 0.09 milliseconds.
        EXPECT_NEAR(v, c.expected, 1e-9) << c.text;
    }
    TDateTime v = 0;
    EXPECT_FALSE(TryReadStoredDateTime(QStringLiteral("yesterday"), v));
    // Neither 31 nor 13 can be a month, so no order of the parts makes this a date.
    EXPECT_FALSE(TryReadStoredDateTime(QStringLiteral("31.13.2024"), v));
}

TEST_F(TaskFileTest, UnreadableDatesSelectAllFilesAndSayWhy)
{
    TTaskFileResult r;
    const TTaskSettings t = ReadText(
        "[Global]\nLastBackup=soon\nDirCount=1\n[Dir000]\nSource=/x\nTimeMode=1\nDateFrom=32/32/32\n", &r);
    // A last backup that cannot be read becomes 0, and the read still succeeds.
    EXPECT_EQ(t.LastBackup, 0);
    ASSERT_EQ(t.Sources.size(), 1u);
    // The time rule is switched off as a whole and not kept with a guessed date, so no file is
    // left out because of a value nobody can read. Each of the two bad dates gives one warning.
    EXPECT_EQ(t.Sources[0].TmPeriod.Mode, tmAll);
    EXPECT_EQ(r.Warnings.size(), 2);
}

TEST_F(TaskFileTest, ReducedTaskWithoutSources)
{
    TTaskSettings t = NewTaskSettings(env.Settings);
    t.Destination = QStringLiteral("/mnt/b");
    t.NoCompTypes.clear();
    t.DestMode = dmOneZip;
    t.Verify = true;  // not part of the reduced form
    ASSERT_TRUE(WriteTaskFile(Path("r.buj"), t, nullptr, false, env).Ok);
    TUnicodeIniFile ini = TUnicodeIniFile::CreateForRead(Path("r.buj"));
    // A task without sources is written with just these keys, in this order. Any other setting is
    // lost on the way, as Verify shows below. A test that needs another key in the file must
    // therefore add a source first.
    EXPECT_EQ(ini.ReadSection("Global"),
              (QStringList{"Destination", "Compress", "CompressAsZip", "NoCompTypes", "DestMode", "ZipDefault",
                           "ZipName", "LastBackup", "DirCount"}));
    EXPECT_EQ(ini.ReadString("Global", "DirCount", ""), QStringLiteral("0"));
    const TTaskSettings back = Read(Path("r.buj"));
    EXPECT_EQ(back.Destination, QStringLiteral("/mnt/b"));
    EXPECT_EQ(back.DestMode, dmOneZip);
    EXPECT_FALSE(back.Verify);
    // An emptied no-compress list stays empty instead of turning into the
    // default list.
    EXPECT_TRUE(back.NoCompTypes.isEmpty());
}

TEST_F(TaskFileTest, SourcesMatchingAllNamesComeBackAsTheyWereSaved)
{
    // A new source's name filter, one from a file with "*" or "*.*", and
    // one whose mask was invalid all match every name: saved and read again
    // each is the filter it was, so a task read and saved compares equal.
    TTaskSettings t = NewTaskSettings(env.Settings);
    TExtensionList s(env.NewPeriod);
    s.VPath = s.SPath = QStringLiteral("/data");
    t.Sources.push_back(s);
    ASSERT_TRUE(WriteTaskFile(Path("n.buj"), t, nullptr, false, env).Ok);
    EXPECT_TRUE(SameTaskSettings(t, Read(Path("n.buj"))));

    for (const char* filter : {"*", "*.*", "[abc"}) {
        SCOPED_TRACE(filter);
        const TTaskSettings first = ReadText(QStringLiteral("[Global]\nDirCount=1\n[Dir000]\nSource=/data\nFilter=") +
                                             QLatin1String(filter) + QStringLiteral("\n"));
        ASSERT_EQ(first.Sources.size(), 1u);
        // A mask that cannot be used costs the filter and not the source: the source is still read
        // and then selects every name.
        EXPECT_EQ(first.Sources[0].FFilter.Mode(), fmOff);
        ASSERT_TRUE(WriteTaskFile(Path("f.buj"), first, nullptr, false, env).Ok);
        EXPECT_TRUE(SameTaskSettings(first, Read(Path("f.buj"))));
    }
}

TEST_F(TaskFileTest, NoCompressListForms)
{
    // The mark # reads as a list that was emptied on purpose. A key that is missing or has no
    // value says nothing about the list, so the default of the settings applies in both cases.
    EXPECT_TRUE(ReadText("[Global]\nNoCompTypes=#\n").NoCompTypes.isEmpty());
    EXPECT_EQ(ReadText("[Global]\n").NoCompTypes, env.Settings.CopySettings.NoCompress);
    EXPECT_EQ(ReadText("[Global]\nNoCompTypes=\n").NoCompTypes, env.Settings.CopySettings.NoCompress);
    EXPECT_EQ(ReadText("[Global]\nNoCompTypes=mp3,ogg\n").NoCompTypes, QStringLiteral("mp3,ogg"));
}

TEST_F(TaskFileTest, CountersKeepTheirBitsAndOnlyTheDecidingListIsWritten)
{
    TTaskSettings t = NewTaskSettings(env.Settings);
    TExtensionList s(env.NewPeriod);
    s.VPath = s.SPath = QStringLiteral("/data");
    // Splits into 0x7FFFFFFF and 0x80000000. Read as a signed number the low half is INT32_MIN,
    // which is what the file shows below, and joining the two must still give the count that was
    // saved.
    s.IBytes = 0x7FFFFFFF80000000LL;
    // With this mode the Exclude list decides. The Include list is filled as well, to show that
    // the writer leaves it out of the file.
    s.InclMode = buExclude;
    s.Include.SetNames({"DOC"});
    s.Exclude.SetNames({"TMP"});
    t.Sources.push_back(s);
    ASSERT_TRUE(WriteTaskFile(Path("c.buj"), t, nullptr, false, env).Ok);
    TUnicodeIniFile ini = TUnicodeIniFile::CreateForRead(Path("c.buj"));
    EXPECT_EQ(ini.ReadInteger("Dir000", "ByteCountL", 0), INT32_MIN);
    EXPECT_FALSE(ini.ValueExists("Dir000", "Include"));
    EXPECT_EQ(ini.ReadString("Dir000", "Exclude", ""), QStringLiteral("TMP"));
    EXPECT_EQ(Read(Path("c.buj")).Sources.at(0).IBytes, 0x7FFFFFFF80000000LL);
}

TEST_F(TaskFileTest, ExportWritesTheChosenSourcesRenumbered)
{
    TTaskSettings t = NewTaskSettings(env.Settings);
    for (int i = 0; i < 6; ++i) {
        TExtensionList s(env.NewPeriod);
        s.VPath = s.SPath = QStringLiteral("/data/%1").arg(i);
        t.Sources.push_back(s);
    }
    // These are positions in Sources. /data/2 becomes Dir000 and /data/5 becomes Dir001, so the
    // exported file is numbered without gaps and its DirCount is 2.
    const std::vector<int> chosen{2, 5};
    ASSERT_TRUE(WriteTaskFile(Path("e.buj"), t, &chosen, false, env).Ok);
    TUnicodeIniFile ini = TUnicodeIniFile::CreateForRead(Path("e.buj"));
    EXPECT_EQ(ini.ReadInteger("Global", "DirCount", 0), 2);
    EXPECT_EQ(ini.ReadString("Dir000", "Source", ""), QStringLiteral("/data/2"));
    EXPECT_EQ(ini.ReadString("Dir001", "Source", ""), QStringLiteral("/data/5"));
    EXPECT_FALSE(ini.SectionExists("Dir002"));
}

TEST_F(TaskFileTest, TaggedSubfoldersWrittenOnlyWhenTheyExistAndWereNotAddedByMasks)
{
    // Replaces the look at the disk by a test of the name, so that no folder has to be created:
    // whatever contains "gone" counts as missing.
    env.DirExists = [](const QString& p) { return !p.contains(QLatin1String("gone")); };
    TTaskSettings t = NewTaskSettings(env.Settings);
    TExtensionList s(env.NewPeriod);
    s.VPath = s.SPath = QStringLiteral("/data");
    // Set by hand because the source was not read from a file. An available source is one whose
    // missing subfolders can be believed to be missing.
    s.IsAvailable = true;
    s.SubDirList.insert(QStringLiteral("/data/My letters/"), false);
    // The value true marks a folder that a mask added. It is left out of the file, as cache shows,
    // while a folder tagged by hand has false and is written if it exists. So one of the three
    // entries remains.
    s.SubDirList.insert(QStringLiteral("/data/cache/"), true);
    s.SubDirList.insert(QStringLiteral("/data/gone/"), false);
    t.Sources.push_back(s);
    ASSERT_TRUE(WriteTaskFile(Path("s.buj"), t, nullptr, false, env).Ok);
    TUnicodeIniFile ini = TUnicodeIniFile::CreateForRead(Path("s.buj"));
    EXPECT_EQ(ini.ReadInteger("Dir000", "SubCount", -1), 1);
    // Stored relative to the source and without the closing slash, in quotes because of the space.
    // Reading puts the full path with its slash together again.
    EXPECT_EQ(ini.ReadString("Dir000", "SubDir000", ""), QStringLiteral("\"My letters\""));
    EXPECT_EQ(Read(Path("s.buj")).Sources.at(0).SubDirList.keys(), QStringList{QStringLiteral("/data/My letters/")});

    // A source that is away as a whole keeps every tag: its folders are not
    // gone, only out of reach.
    t.Sources[0].VPath = t.Sources[0].SPath = QStringLiteral("/gone-medium");
    // This flag decides. The hook would call both folders missing, since their paths contain
    // "gone", and yet both are written while the source is away.
    t.Sources[0].IsAvailable = false;
    t.Sources[0].SubDirList.clear();
    t.Sources[0].SubDirList.insert(QStringLiteral("/gone-medium/a/"), false);
    t.Sources[0].SubDirList.insert(QStringLiteral("/gone-medium/b/"), false);
    ASSERT_TRUE(WriteTaskFile(Path("s.buj"), t, nullptr, false, env).Ok);
    EXPECT_EQ(TUnicodeIniFile::CreateForRead(Path("s.buj")).ReadInteger("Dir000", "SubCount", -1), 2);
}

TEST_F(TaskFileTest, RulesAppliedAfterReading)
{
    // Clearing is for separate files, and for one folder only with one source.
    EXPECT_FALSE(ReadText("[Global]\nClearDest=1\nDestMode=5\n").ClearDest);
    // The same settings with one source keep ClearDest, so it is the count of two that switches it
    // off.
    EXPECT_FALSE(ReadText("[Global]\nClearDest=1\nDestMode=2\nDirCount=2\n").ClearDest);
    EXPECT_TRUE(ReadText("[Global]\nClearDest=1\nDestMode=2\nDirCount=1\n").ClearDest);
    // Resetting the archive bit belongs to the modes that use it.
    const TTaskSettings update = ReadText("[Global]\nArchBit=1\nOnlyArch=1\n");
    EXPECT_FALSE(update.ArchBit);
    EXPECT_FALSE(update.OnlyArch);
    // A mail report needs a server and recipients.
    EXPECT_EQ(ReadText("[Global]\nSendMail=1\n[Mail]\nSMTP=x\n").SendMail, mmNone);
    EXPECT_EQ(ReadText("[Global]\nSendMail=1\n[Mail]\nSMTP=x\nRecipients=a@b\n").SendMail, mmAlways);
    // A fixed password needs encryption and a password.
    EXPECT_FALSE(ReadText("[Global]\nEncrypt=0\nFixPassword=1\n").FixPassword);
    // File names are encrypted in archives only.
    EXPECT_FALSE(ReadText("[Global]\nEncrypt=1\nEncryptFilenames=1\nDestMode=1\n").EncryptFilenames);
    // The synchronisation is written off while the destination is cleared.
    TTaskSettings t = ReadText("[Global]\nClearDest=1\nDestMode=1\nSyncMode=2\n");
    // The source is needed: without one the writer uses its reduced form, which has no SyncMode
    // key. The default of -1 in the check below would then show up in place of the 0 that has to
    // be written.
    TExtensionList s(env.NewPeriod);
    s.VPath = s.SPath = QStringLiteral("/d");
    t.Sources.push_back(s);
    TMemIniFile ini;
    WriteTaskIni(ini, t, nullptr, false, env);
    EXPECT_EQ(ini.ReadInteger("Global", "SyncMode", -1), 0);
}

TEST_F(TaskFileTest, SwitchedEncryptionStaysMarkedAcrossSaves)
{
    TTaskSettings t = ReadText("[Global]\nEncrypt=3\nChangedEnc=1\n");
    EXPECT_TRUE(t.ChangedEnc);
    // Again a source is added so that the full form is written; the reduced one has no place for
    // this mark.
    TExtensionList s(env.NewPeriod);
    s.VPath = s.SPath = QStringLiteral("/d");
    t.Sources.push_back(s);
    ASSERT_TRUE(WriteTaskFile(Path("x.buj"), t, nullptr, false, env).Ok);
    EXPECT_TRUE(Read(Path("x.buj")).ChangedEnc);
    // A run clears the mark.
    TTaskSettings run = Read(Path("x.buj"));
    // The update writes into the existing file, so the mark must be gone from the file itself and
    // not only from the settings in memory.
    ASSERT_TRUE(UpdateTaskFile(Path("x.buj"), run, EncodeDate(2024, 7, 1)).Ok);
    EXPECT_FALSE(Read(Path("x.buj")).ChangedEnc);
}

TEST_F(TaskFileTest, DamagedValuesLoadWithDefaultsAndWarnings)
{
    TTaskFileResult r;
    // Both counts promise far more than the file holds: over two billion sources and two billion
    // subfolders. The reader has to go by the sections and keys that exist, and finds two sources
    // and one subfolder; working through the counts one by one would not end in useful time.
    const TTaskSettings t = ReadText(
        "[Global]\nDestMode=42\nEncrypt=-1\nTimeout=abc\nPriority=99\nReplChar=0\nSyncMode=7\nBakSecMode=9\n"
        "ZipSize=-5\nBufferSize=0\nCompareMode=12\nChangeNames=3\nDirCount=2147483647\n"
        "[Dir000]\nSource=/a\nSizeMode=9\nMinSize=lots\nUseCreationTime=5\nFilterMode=8\nExtFilterMode=4\n"
        "[Dir005]\nSource=/b\nSubCount=2000000000\nSubDir000=x\n",
        &r);
    EXPECT_EQ(t.DestMode, dmDrives);
    EXPECT_EQ(t.Encrypt, 0);
    EXPECT_EQ(t.Timeout, 60);
    EXPECT_EQ(t.Priority, tpNormal);
    EXPECT_EQ(t.ReplChar, 126);
    EXPECT_EQ(t.SyncMode, syOff);
    EXPECT_EQ(t.BakSec.DirMode, sdNone);
    EXPECT_EQ(t.ZipSize, 0);
    // The fallback for this key is the user's own setting and not a fixed number, so the test
    // compares it with the settings in env.
    EXPECT_EQ(t.BufferSize, env.Settings.CopySettings.BufferSize);
    EXPECT_EQ(t.CompareMode, cmNewer);
    EXPECT_EQ(t.ChangeNames, TTextChange::tcNone);
    ASSERT_EQ(t.Sources.size(), 2u);
    EXPECT_EQ(t.Sources[0].SizeLimits.Mode, szAll);
    EXPECT_EQ(t.Sources[0].SizeLimits.MinSize, 0);
    EXPECT_EQ(t.Sources[0].TmPeriod.TmRef, trModify);
    EXPECT_EQ(t.Sources[0].FFilter.Mode(), fmOff);
    EXPECT_EQ(t.Sources[0].EFilter.Mode(), fmOff);
    EXPECT_EQ(t.Sources[1].SubDirList.size(), 1);
    // One warning per repaired value, and the missing sections between;
    // the keys that decide how the backup is made make the task invalid.
    EXPECT_GE(r.Warnings.size() + r.Invalid.size(), 18);
    const QString invalid = r.Invalid.join(QLatin1Char('\n'));
    // An exact count, so that a damaged key of lesser weight, such as Priority or Timeout, cannot
    // slip into this list. Those are repaired with a warning and leave the task valid.
    EXPECT_EQ(r.Invalid.size(), 3) << invalid.toStdString();
    for (const char* key : {"\"DestMode\"", "\"SyncMode\"", "\"ZipSize\""})
        EXPECT_TRUE(invalid.contains(QLatin1String(key))) << key;
}

// The files a synchronisation examined last time, its progress's measure:
// a value no run can have written (negative, no number, beyond what a count
// holds) is named and counted anew, never taken as a count.
TEST_F(TaskFileTest, AStoredSyncCountNoRunCouldWriteIsCountedAnew)
{
    // The limit is the largest signed 32-bit number. 2147483647 is accepted and 2147483648 is not,
    // although the unsigned field could hold it, and 3000000000 fails for the same reason.
    const struct {
        const char* stored;
        uint32_t read;
        bool warned;
    } cases[] = {
        {"1234", 1234, false},       {"2147483647", 2147483647u, false}, {"-3", 0, true},
        {"lots", 0, true},           {"2147483648", 0, true},           {"3000000000", 0, true},
        {"99999999999", 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        TTaskFileResult r;
        const TTaskSettings t =
            ReadText(QStringLiteral("[Global]\nDirCount=1\n[Dir000]\nSource=/a\nSyncCount=") + QLatin1String(c.stored) +
                         QLatin1Char('\n'),
                     &r);
        ASSERT_EQ(t.Sources.size(), 1u);
        EXPECT_EQ(t.Sources[0].SyncCount, c.read);
        // Compared with the flag in both directions: a bad count must be named, and a good one
        // must not cause a warning.
        EXPECT_EQ(r.Warnings.join(QLatin1Char('\n')).contains(QLatin1String("SyncCount")), c.warned)
            << r.Warnings.join(QLatin1Char('\n')).toStdString();
    }
}

TEST_F(TaskFileTest, FilesThatCannotBeReadFailWithAnError)
{
    TTaskSettings t;
    TTaskFileResult r = ReadTaskFile(Path("missing.buj"), t, {}, env);
    EXPECT_FALSE(r.Ok);
    EXPECT_TRUE(r.Error.contains(QLatin1String("missing.buj")));

    QFile f(Path("binary.buj"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The length is given because the data starts with a zero byte; taken as a C string it would
    // be empty, and so would the file.
    f.write(QByteArray("\x00\x01\x02\x03\x00\xFF", 6).repeated(100));
    f.close();
    r = ReadTaskFile(Path("binary.buj"), t, {}, env);
    EXPECT_FALSE(r.Ok);
    EXPECT_FALSE(r.Error.isEmpty());

    // A folder cannot be read as a file even by root, whereas missing read permission would not
    // stop root. The case therefore gives the same result for any user.
    ASSERT_TRUE(QDir(dir.path()).mkdir("folder.buj"));
    r = ReadTaskFile(Path("folder.buj"), t, {}, env);
    EXPECT_FALSE(r.Ok);
}

TEST_F(TaskFileTest, AFailedSaveKeepsTheOldFile)
{
    const TTaskSettings t = Read(Fixture("full.buj"));
    const QString file = Path("task.buj");
    ASSERT_TRUE(WriteTaskFile(file, t, nullptr, false, env).Ok);
    const QByteArray before = ReadBytes(file);
    // The new file will be about as long as the old one. Only if that is more than 4096 bytes does
    // the limit below strike in the middle of the save.
    ASSERT_GT(before.size(), 4096);
    TTaskSettings changed = t;
    changed.Destination = QStringLiteral("/elsewhere");

    // No file may grow past 4 KiB: as a full disk would, the save fails
    // part-way.
    struct rlimit saved {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // Writing past the limit raises SIGXFSZ, which ends the process by default. With the signal
    // ignored the write returns an error instead, and that is what the save has to handle.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit limited = saved;
    // Only the soft limit is lowered. The hard one stays as it was, so the process may raise the
    // soft limit again without special rights.
    limited.rlim_cur = 4096;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
    const TTaskFileResult r = WriteTaskFile(file, changed, nullptr, false, env);
    // Restored before the first check: the limit holds for the whole process and would hit the
    // output of the tests and any later test that writes a file.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_FALSE(r.Ok);
    EXPECT_TRUE(r.Error.contains(QLatin1String("Error saving task"))) << r.Error.toStdString();
    EXPECT_EQ(ReadBytes(file), before);
    // The old file must be the only one in the folder, so the failed save has to remove whatever
    // it had begun to write.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("task.buj")});
}

TEST_F(TaskFileTest, ReadingStopsWhenTheUserSkipsAVolume)
{
    int calls = 0;
    // The hook answers by path: 0 for a source that is there, the cancel code for /b, and 3, some
    // other failure, for the rest. /c is never asked about, because the reading ends at /b; hence
    // two calls.
    env.CheckSource = [&calls](TExtensionList& s) {
        ++calls;
        return s.SPath == QLatin1String("/b") ? SourceCheckCancelled : s.SPath == QLatin1String("/a") ? 0 : 3;
    };
    TTaskFileResult r;
    const QString file = Path("v.buj");
    WriteText(file, "[Global]\nDirCount=3\n[Dir000]\nSource=/a\n[Dir001]\nSource=/b\n[Dir002]\nSource=/c\n");
    TTaskSettings t;
    r = ReadTaskFile(file, t, {}, env);
    EXPECT_FALSE(r.Ok);
    EXPECT_TRUE(r.Stopped);
    EXPECT_EQ(calls, 2);
    // What was read before the stop stays in the task, and the source at which the user gave up is
    // not added. A caller has to look at Ok and Stopped before it uses such a task.
    ASSERT_EQ(t.Sources.size(), 1u);
    EXPECT_TRUE(t.Sources[0].IsAvailable);

    // Another failure only marks the source unavailable.
    env.CheckSource = [](TExtensionList&) { return 3; };
    t = Read(file);
    ASSERT_EQ(t.Sources.size(), 3u);
    EXPECT_FALSE(t.Sources[2].IsAvailable);
}

TEST_F(TaskFileTest, SourcePathsExpandTheProgramsPlaceholdersAndTheEnvironment)
{
    // The program's own expansion, not the tests' identity.
    env.ExpandPath = TTaskFileEnv::Default().ExpandPath;
    // This changes the environment of the whole process. It is taken back right after the read and
    // before the ASSERT, so a failing check cannot leave the variable to the tests that follow.
    qputenv("CORVASTA_TASK_TEST_DIR", "/from/env");
    const TTaskSettings t = ReadText(QStringLiteral("[Global]\nDirCount=3\n[Dir000]\nSource=%profile%/data\n"
                                                    "[Dir001]\nSource=%CORVASTA_TASK_TEST_DIR%/x\n"
                                                    "[Dir002]\nSource=/plain/%nothing%\n"));
    qunsetenv("CORVASTA_TASK_TEST_DIR");
    ASSERT_EQ(t.Sources.size(), 3u);
    // VPath keeps the text of the file and SPath holds the path it leads to. The placeholder
    // survives in the settings while the expanded path may differ from one user to the next.
    EXPECT_EQ(t.Sources[0].VPath, QStringLiteral("%profile%/data"));
    EXPECT_EQ(t.Sources[0].SPath, QDir::homePath() + QStringLiteral("/data"));
    EXPECT_EQ(t.Sources[1].SPath, QStringLiteral("/from/env/x"));
    // A name that is neither a placeholder nor set in the environment stays in the path as it is,
    // percent signs included.
    EXPECT_EQ(t.Sources[2].SPath, QStringLiteral("/plain/%nothing%"));
}

TEST_F(TaskFileTest, DirectoryFiltersTagTheirFoldersWhenSelectedSourcesAreRead)
{
    // The folders are really created, because a filter is applied by walking the source. One cache
    // lies a level deeper, so a search of the top level alone would miss it.
    for (const char* d : {"s1/cache", "s1/sub/cache", "s1/sub/keep", "s2/cache"})
        ASSERT_TRUE(QDir().mkpath(Path(d)));
    const TTaskSettings t = ReadText(
        QStringLiteral("[Global]\nDirCount=2\n[Dir000]\nSource=%1\nDirFilter=cache\nSubCount=1\nSubDir000=sub/keep\n"
                       "[Dir001]\nSource=%2\nEnabled=0\nDirFilter=cache\n")
            .arg(Path("s1"), Path("s2")));
    ASSERT_EQ(t.Sources.size(), 2u);
    // Found by the filter gives true, listed in the file gives false, and both kinds share one
    // list. The keys are full paths that end in a slash.
    const TSubDirList expected = {
        {Path("s1/cache/"), true}, {Path("s1/sub/cache/"), true}, {Path("s1/sub/keep/"), false}};
    EXPECT_EQ(t.Sources[0].SubDirList, expected);
    // Not selected: nothing of it is backed up, nothing to look for.
    EXPECT_TRUE(t.Sources[1].SubDirList.isEmpty());
}

TEST_F(TaskFileTest, UpdateWritesCountersIntoTheSectionEachSourceCameFrom)
{
    const QString file = Path("gap.buj");
    // Dir001 has no source path and Dir002 does not exist, so only two sources are read, from
    // Dir000 and Dir003. Their positions and their section numbers no longer agree.
    WriteText(file, "[Global]\nDirCount=4\n[Dir000]\nSource=/a\nFileCount=1\n[Dir001]\nSource=\nFileCount=7\n"
                    "[Dir003]\nSource=/c\nFileCount=3\n");
    TTaskSettings t = Read(file);
    ASSERT_EQ(t.Sources.size(), 2u);
    t.Sources[0].ICount = 10;
    // This source came from Dir003. Writing by position would put the 30 into Dir001, which has to
    // keep its 7.
    t.Sources[1].ICount = 30;
    t.Sources[1].IBytes = 300;
    t.Sources[1].SyncCount = 5;
    ASSERT_TRUE(UpdateTaskFile(file, t, EncodeDateTime(2024, 7, 1, 8, 0, 0, 0)).Ok);

    const TUnicodeIniFile ini = TUnicodeIniFile::CreateForRead(file);
    EXPECT_EQ(ini.ReadInteger(QStringLiteral("Dir000"), QStringLiteral("FileCount"), 0), 10);
    EXPECT_EQ(ini.ReadInteger(QStringLiteral("Dir001"), QStringLiteral("FileCount"), 0), 7);
    EXPECT_FALSE(ini.SectionExists(QStringLiteral("Dir002")));
    EXPECT_EQ(ini.ReadInteger(QStringLiteral("Dir003"), QStringLiteral("FileCount"), 0), 30);
    EXPECT_EQ(ini.ReadInteger(QStringLiteral("Dir003"), QStringLiteral("ByteCountL"), 0), 300);
    EXPECT_EQ(ini.ReadInteger(QStringLiteral("Dir003"), QStringLiteral("SyncCount"), 0), 5);
    const TTaskSettings back = Read(file);
    EXPECT_EQ(back.Sources[1].ICount, 30);
}

TEST_F(TaskFileTest, UpdateKeepsTheFilesOwnerGroupAndMode)
{
    if (geteuid() != 0) GTEST_SKIP() << "giving a file to another user needs root";
    TTaskSettings t = Read(Fixture("full.buj"));
    const QString file = Path("owned.buj");
    ASSERT_TRUE(WriteTaskFile(file, t, nullptr, false, env).Ok);
    const QByteArray name = QFile::encodeName(file);
    ASSERT_EQ(::chown(name.constData(), 65534, 65534), 0);
    ASSERT_EQ(::chmod(name.constData(), 0640), 0);
    // Both states are taken to compare the inode as well as the owner. A new inode shows that
    // another file took the place of the old one, and such a file belongs to root here unless
    // owner and group are carried over.
    struct stat before{};
    ASSERT_EQ(::stat(name.constData(), &before), 0);

    ASSERT_TRUE(UpdateTaskFile(file, t, EncodeDateTime(2024, 7, 1, 8, 0, 0, 0)).Ok);
    struct stat after{};
    ASSERT_EQ(::stat(name.constData(), &after), 0);
    EXPECT_NE(after.st_ino, before.st_ino);  // replaced, not written in place
    EXPECT_EQ(after.st_uid, 65534u);
    EXPECT_EQ(after.st_gid, 65534u);
    // The task holds a stored password: group and others lose their rights.
    EXPECT_EQ(after.st_mode & 07777, 0600u);
}

TEST_F(TaskFileTest, ImportReplacementSourceAndCommandLineAccount)
{
    const QString file = Path("i.buj");
    WriteText(file,
              "[Global]\nDestination=/d\nDirCount=2\n[User]\nUsername=u\n"
              "[Dir000]\nSource=/a\nVolume=V\nFileCount=3\nByteCountH=0\nByteCountL=9\n[Dir001]\nSource=/b\n");
    // Import appends the sources and leaves the rest of the task.
    TTaskSettings t = NewTaskSettings(env.Settings);
    t.Destination = QStringLiteral("/keep");
    TExtensionList first(env.NewPeriod);
    first.VPath = first.SPath = QStringLiteral("/z");
    t.Sources.push_back(first);
    // Without Full only the sources are taken from the file, and they go behind those already
    // there: one plus two gives three, while the destination stays as it was.
    TTaskReadOptions import;
    import.Full = false;
    ASSERT_TRUE(ReadTaskFile(file, t, import, env).Ok);
    EXPECT_EQ(t.Destination, QStringLiteral("/keep"));
    EXPECT_EQ(t.Sources.size(), 3u);

    TTaskReadOptions repl;
    // The replacement stands for all the sources of the file, so two become one. The recorded
    // label and counters belong to the old folders; the label is therefore empty, and DoUpdate
    // asks for a new count.
    repl.ReplSourceDir = QStringLiteral("/other");
    // Leaves the stored account out. The plain read further down finds the user name, so it is
    // this option that keeps it away and not the file.
    repl.SkipUser = true;
    t = Read(file, nullptr, repl);
    ASSERT_EQ(t.Sources.size(), 1u);
    EXPECT_EQ(t.Sources[0].VPath, QStringLiteral("/other"));
    EXPECT_TRUE(t.Sources[0].VName.isEmpty());
    EXPECT_TRUE(t.Sources[0].DoUpdate);
    EXPECT_TRUE(t.UserAccount.Username.isEmpty());
    EXPECT_EQ(Read(file).UserAccount.Username, QStringLiteral("u"));
    // The volume label stays, whatever holds the recorded folder now: the
    // run looks for the medium by it.
    EXPECT_EQ(Read(file).Sources[0].VName, QStringLiteral("V"));
}

TEST_F(TaskFileTest, UpdateAfterARunKeepsAReadOnlyFileReadOnly)
{
    TTaskSettings t = Read(Fixture("full.buj"));
    const QString file = Path("u.buj");
    ASSERT_TRUE(WriteTaskFile(file, t, nullptr, false, env).Ok);
    // Replacing a file needs write permission on its folder and not on the file, so the update can
    // succeed here even for an ordinary user.
    QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::ReadGroup);
    t.Sources[0].ICount = 99;
    t.Sources[0].IBytes = 0x100000000LL;
    const TDateTime start = EncodeDateTime(2024, 7, 1, 8, 0, 0, 0);
    const TTaskFileResult r = UpdateTaskFile(file, t, start);
    EXPECT_TRUE(r.Ok) << r.Error.toStdString();
    // Root may write to any file whatever its mode, so this check counts for other users only. The
    // next one looks at the permission bit itself and holds for root too.
    EXPECT_FALSE(QFileInfo(file).isWritable() && geteuid() != 0);
    EXPECT_FALSE(QFile::permissions(file) & QFileDevice::WriteOwner);
    const TTaskSettings back = Read(file);
    // One more than the fixture holds: the update raises the number by itself, while the counters
    // of the sources come from the task it is given.
    EXPECT_EQ(back.BackupCount, 43);
    EXPECT_EQ(back.LastBackup, start);
    EXPECT_EQ(back.Sources[0].ICount, 99);
    EXPECT_EQ(back.Sources[0].IBytes, 0x100000000LL);
    EXPECT_EQ(back.PreCmd.Command, t.PreCmd.Command);

    // An update changes an existing file and does not create one; a missing file is an error with
    // a message of its own.
    const TTaskFileResult missing = UpdateTaskFile(Path("nothing.buj"), t, start);
    EXPECT_FALSE(missing.Ok);
    EXPECT_TRUE(missing.Error.startsWith(QLatin1String("Could not update task file")));
}

// A run's record, written into a read-only file after a failed run, is
// read back without a warning, moves no last backup on, and survives the
// editor's open and save byte for byte.
TEST_F(TaskFileTest, TheRecordOfARunIsKeptThroughAnOpenAndSave)
{
    TTaskSettings t = Read(Fixture("full.buj"));
    const QString file = Path("r.buj");
    ASSERT_TRUE(WriteTaskFile(file, t, nullptr, false, env).Ok);
    QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::ReadGroup);
    // The 250 milliseconds are there because the time is compared exactly after reading, so the
    // record may not round it to whole seconds.
    const TDateTime start = EncodeDateTime(2024, 7, 2, 9, 30, 15, 250);
    const TTaskFileResult r = RecordTaskRun(file, start, 3);
    ASSERT_TRUE(r.Ok) << r.Error.toStdString();
    EXPECT_FALSE(QFile::permissions(file) & QFileDevice::WriteOwner);
    EXPECT_EQ(ReadTaskRunRecord(file).Time, start);
    EXPECT_EQ(ReadTaskRunRecord(file).Result, 3);

    TTaskFileResult read;
    TTaskSettings back = Read(file, &read);
    EXPECT_TRUE(read.Warnings.isEmpty()) << read.Warnings.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(back.LastRun, start);
    EXPECT_EQ(back.LastResult, 3);
    EXPECT_EQ(back.LastBackup, t.LastBackup);
    TForeignKeys foreign;
    ASSERT_TRUE(ReadTaskFileKeeping(file, back, foreign, env).Ok);
    // The entries of a run record are known keys. If they were taken for foreign ones the reader
    // would warn about them, and saving would carry them along a second way.
    EXPECT_TRUE(foreign.empty());
    ASSERT_TRUE(WriteTaskFileKeeping(Path("saved.buj"), back, foreign, false, env).Ok);
    EXPECT_EQ(ReadBytes(Path("saved.buj")), ReadBytes(file));

    EXPECT_FALSE(RecordTaskRun(Path("nothing.buj"), start, 3).Ok);
    // Asking for the record of a missing file is no error; it gives a time of 0, just as if there
    // had been no run.
    EXPECT_EQ(ReadTaskRunRecord(Path("nothing.buj")).Time, 0);
}

// The reason a failed run gave is kept with its record on one line, read
// back, kept through the editor's open and save byte for byte, and gone
// with the next run that went well or gave none. A reason with a code is
// said from its code, made anew; the words stay beside it for older
// programs, and stand where the code is one this program does not know.
TEST_F(TaskFileTest, TheReasonOfAFailedRunIsKeptUntilTheNextRun)
{
    TTaskSettings t = Read(Fixture("full.buj"));
    const QString file = Path("why.buj");
    ASSERT_TRUE(WriteTaskFile(file, t, nullptr, false, env).Ok);
    const TDateTime start = EncodeDateTime(2024, 7, 2, 9, 30, 15, 250);
    // The field reason holds the words passed in and kept what the record says afterwards. They
    // differ where a line break is folded into a space, where the result is 0 and no reason is
    // stored, and where a known code makes the sentence anew: CountsReason(3, 0, 0) gives "3
    // errors during backup". In the last row the code is unknown, so the words stand.
    const struct {
        int code;
        const char* reason;
        const char* kept;
        TRunReason coded;
    } runs[] = {
        {2, "Connection to FTP server failed: Connection refused", "Connection to FTP server failed: Connection refused",
         {}},
        {4, "2 errors during backup\r\n(3 MB)", "2 errors during backup (3 MB)", {}},
        {0, "OK", "", {}},
        {3, "Canceled by user", "Canceled by user", {}},
        {3, "", "", {}},
        {4, "words of another language", "3 errors during backup", CountsReason(3, 0, 0)},
        {2, "words of another language", "Directory \"/mnt/a, \"b\"\" not available for backup!",
         MessageReason("Directory \"%s\" not available for backup!", {QStringLiteral("/mnt/a, \"b\"")})},
        {5, "Canceled by user", "Canceled by user", {QStringLiteral("a-later-code"), {QStringLiteral("1")}}},
    };
    // All rows go into the same file in this order, so each also shows that the reason before it
    // is gone: "OK" follows a failure, and the row without a reason follows "Canceled by user".
    for (const auto& run : runs) {
        SCOPED_TRACE(run.reason);
        ASSERT_TRUE(RecordTaskRun(file, start, run.code, QString::fromUtf8(run.reason), run.coded).Ok);
        EXPECT_EQ(ReadTaskRunRecord(file).Text, QString::fromUtf8(run.kept));
        EXPECT_EQ(ReadTaskRunRecord(file).Result, run.code);
        TTaskSettings back;
        TForeignKeys foreign;
        ASSERT_TRUE(ReadTaskFileKeeping(file, back, foreign, env).Ok);
        // The settings hold the stored words and not the sentence made from the code, so saving
        // them does not lose the words. simplified() folds the line break the same way as the
        // record does.
        EXPECT_EQ(back.LastRunText, run.code == 0 ? QString() : QString::fromUtf8(run.reason).simplified());
        EXPECT_TRUE(foreign.empty());
        ASSERT_TRUE(WriteTaskFileKeeping(Path("saved.buj"), back, foreign, false, env).Ok);
        EXPECT_EQ(ReadBytes(Path("saved.buj")), ReadBytes(file));
    }
}

// A run of the editor's copy of a task (its unsaved state) is the task's
// run: the file gets the copy's backup number, last backup and run record,
// an earlier failure's reason goes, and the rest of the file (its sources'
// counters among it: the copy's sources need not be the file's) stays.
TEST_F(TaskFileTest, TheRunOfACopyIsRecordedInTheTasksFile)
{
    TTaskSettings t = Read(Fixture("full.buj"));
    const QString file = Path("task.buj");
    ASSERT_TRUE(WriteTaskFile(file, t, nullptr, false, env).Ok);
    const TDateTime before = EncodeDateTime(2024, 7, 1, 8, 0, 0, 0);
    ASSERT_TRUE(RecordTaskRun(file, before, 2, QStringLiteral("Destination not available")).Ok);

    TTaskSettings shown = t;
    // Only the copy gets this count. The last checks look for the old one in the task's own file,
    // so a carry that took the sources along would be noticed.
    shown.Sources[0].ICount = 12345;
    const QString copy = Path("copy/task.buj");
    ASSERT_TRUE(QDir().mkpath(Path("copy")));
    ASSERT_TRUE(WriteTaskFile(copy, shown, nullptr, false, env).Ok);
    const TDateTime start = EncodeDateTime(2024, 7, 2, 9, 30, 15, 250);
    // The update sets the backup number and the time of the last backup, the record after it the
    // time and result of the run. The copy needs both, since both are carried into the task's
    // file.
    ASSERT_TRUE(UpdateTaskFile(copy, shown, start).Ok);
    ASSERT_TRUE(RecordTaskRun(copy, start, 0).Ok);

    // The target is read-only, as a user may have made it. It has to take the record all the same
    // and still be read-only afterwards.
    QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::ReadGroup);
    const TTaskFileResult r = CarryRunRecord(copy, file);
    ASSERT_TRUE(r.Ok) << r.Error.toStdString();
    EXPECT_FALSE(QFile::permissions(file) & QFileDevice::WriteOwner);
    const TTaskSettings back = Read(file);
    EXPECT_EQ(back.BackupCount, t.BackupCount + 1);
    EXPECT_EQ(back.LastBackup, start);
    EXPECT_EQ(ReadTaskRunRecord(file).Time, start);
    EXPECT_EQ(ReadTaskRunRecord(file).Result, 0);
    EXPECT_EQ(ReadTaskRunRecord(file).Text, QString());
    EXPECT_EQ(back.Sources[0].ICount, t.Sources[0].ICount);
    EXPECT_EQ(back.Note, t.Note);

    const TTaskFileResult gone = CarryRunRecord(Path("copy/none.buj"), file);
    EXPECT_FALSE(gone.Ok);
    // Two files take part, so the message has to name the one that is missing, the copy.
    EXPECT_TRUE(gone.Error.contains(Path("copy/none.buj"))) << gone.Error.toStdString();
    EXPECT_EQ(ReadTaskRunRecord(file).Time, start) << "a missing copy clears nothing";
}

TEST_F(TaskFileTest, SyncModeHint)
{
    // With ClearDest the two archive flags name the mode: both give incremental, ArchBit alone
    // full, UseArch alone differential. Without ClearDest the task is an update and the text comes
    // from SyncMode, which gives an empty text for 0.
    const struct {
        const char* global;
        const char* text;
        bool isUpdate;
    } cases[] = {
        {"ClearDest=1\nArchBit=1\nUseArch=1\n", "Backup mode: Incremental", false},
        {"ClearDest=1\nArchBit=1\n", "Backup mode: Full (new)", false},
        {"ClearDest=1\nUseArch=1\n", "Backup mode: Differential", false},
        {"SyncMode=2\n", "Synchronize - Selected files, retain other", true},
        {"SyncMode=0\n", "", true},
    };
    for (const auto& c : cases) {
        const QString file = Path("h.buj");
        WriteText(file, QStringLiteral("[Global]\n") + QString::fromLatin1(c.global));
        // Starts as the opposite of the expected value, so a call that leaves the variable
        // untouched fails the check.
        bool isUpdate = !c.isUpdate;
        EXPECT_EQ(GetSyncModeHint(file, isUpdate), QString::fromLatin1(c.text)) << c.global;
        EXPECT_EQ(isUpdate, c.isUpdate) << c.global;
    }
}

// The walks of the directory filters are announced source by source, so
// that the reader's window can show them: only ticked sources with filters
// walk, and the end is told once; a task without filters tells nothing.
TEST_F(TaskFileTest, TheFilterWalksAreAnnouncedSourceBySource)
{
    // Creates the folder on disk with a subfolder x1, so a mask x* has something to find. The mask
    // y* finds nothing, and its source is announced all the same: what counts is the walk and not
    // its result.
    const auto source = [this](const char* name, bool selected, QStringList masks) {
        QDir().mkpath(Path(name) + QStringLiteral("/x1"));
        TExtensionList s;
        s.VPath = s.SPath = Path(name);
        s.Selected = selected;
        s.DirMask = std::move(masks);
        return s;
    };
    TTaskSettings t = NewTaskSettings();
    t.Sources = {source("a", true, {QStringLiteral("x*")}), source("b", false, {QStringLiteral("x*")}),
                 source("c", true, {}), source("d", true, {QStringLiteral("y*")})};
    // Both files are written before the hooks are set, so the list holds only what the reading
    // announces.
    ASSERT_TRUE(WriteTaskFile(Path("f.buj"), t, nullptr, false, env).Ok);
    t.Sources = {source("c", true, {})};
    ASSERT_TRUE(WriteTaskFile(Path("none.buj"), t, nullptr, false, env).Ok);

    QStringList told;
    env.FiltersFolder = [&told](const QString& folder) { told << folder; };
    env.FiltersDone = [&told] { told << QStringLiteral("done"); };
    const TTaskSettings read = Read(Path("f.buj"));
    EXPECT_EQ(told, (QStringList{Path("a"), Path("d"), QStringLiteral("done")}));
    EXPECT_EQ(read.Sources[0].SubDirList.keys(), QStringList{Path("a") + QStringLiteral("/x1/")});

    // The hooks stay in place and still add to this list, so it has to be emptied before the
    // second read is judged.
    told.clear();
    Read(Path("none.buj"));
    EXPECT_TRUE(told.isEmpty()) << told.join(QLatin1Char(',')).toStdString();
}

}  // namespace
