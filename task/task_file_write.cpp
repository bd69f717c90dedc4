// Writing a task file whole: every setting of the task, its sources in
// sections of their own, under the program's header.
#include "task/task_file.h"

#include "corvasta_version.h"
#include "foundation/date_format.h"
#include "foundation/path_names.h"
#include "foundation/safe_format.h"
#include "platform/translation.h"
#include "task/dir_filters.h"
#include "task/task_file_keep.h"
#include "task/task_file_parts.h"
#include "task/sec_copy_settings.h"

#include <cmath>
#include <functional>

namespace corvasta {

using namespace task_file_parts;

namespace {

// Writes one source to its own section. n is its place among the sources being written, not its
// index in the task. The section is erased first, so leftovers such as the SubDir keys of a
// longer, older selection can't survive beside the new ones. Nothing is saved here: the caller
// does that once ini is full.
void WriteSource(TMemIniFile& ini, int n, const TExtensionList& src, const TTaskFileEnv& env)
{
    const QString s = DirSectionName(n);
    ini.EraseSection(s);
    auto key = [](const char* k) { return QString::fromLatin1(k); };
    ini.WriteBool(s, key("Enabled"), src.Selected);
    ini.WriteString(s, key("Source"), src.VPath);
    ini.WriteString(s, key("Volume"), src.VName);
    ini.WriteInteger(s, key("FileMode"), src.SubDirMode);
    ini.WriteBool(s, key("Regular"), src.FFilter.Regular());
    ini.WriteInteger(s, key("FilterMode"), src.FFilter.Mode());
    ini.WriteString(s, key("Filter"), src.FFilter.Filter());
    ini.WriteBool(s, key("ExtRegular"), src.EFilter.Regular());
    ini.WriteInteger(s, key("ExtFilterMode"), src.EFilter.Mode());
    ini.WriteString(s, key("ExtFilter"), src.EFilter.Filter());
    // A time mode above tmUpdate is stored as tmAll, while the other fields of the period are
    // written as they stand.
    ini.WriteInteger(s, key("TimeMode"), src.TmPeriod.Mode <= tmUpdate ? src.TmPeriod.Mode : tmAll);
    ini.WriteInteger(s, key("UseCreationTime"), src.TmPeriod.TmRef);
    ini.WriteInteger(s, key("Days"), src.TmPeriod.Days);
    ini.WriteTime(s, key("DayTime"), src.TmPeriod.DayTime);
    // A value without a time of day is stored as a plain date, and only one with a fraction gets
    // its time too: 45000.0 becomes a date alone, 45000.5 the same day at 12:00. Using WriteDate
    // for both would lose the hours.
    auto writeDate = [&](const char* k, TDateTime v) {
        if (v == std::trunc(v))
            ini.WriteDate(s, key(k), v);
        else
            ini.WriteDateTime(s, key(k), v);
    };
    writeDate("DateFrom", src.TmPeriod.Dat1);
    writeDate("DateTo", src.TmPeriod.Dat2);
    ini.WriteInteger(s, key("SizeMode"), src.SizeLimits.Mode);
    ini.WriteInt64(s, key("MinSize"), src.SizeLimits.MinSize);
    ini.WriteInt64(s, key("MaxSize"), src.SizeLimits.MaxSize);
    ini.WriteInteger(s, key("Attributes"), src.Attributes.Pack());
    ini.WriteInteger(s, key("FileCount"), src.ICount);
    // The byte total is split into two signed 32-bit halves, the same way UpdateTaskFile does it.
    // 5,368,709,120 bytes give 1 and 1,073,741,824, but 3,000,000,000 bytes give 0 and
    // -1,294,967,296, so the low half must be taken as unsigned when the two are joined again.
    ini.WriteInteger(s, key("ByteCountH"), static_cast<int32_t>(static_cast<uint64_t>(src.IBytes) >> 32));
    ini.WriteInteger(s, key("ByteCountL"), static_cast<int32_t>(static_cast<uint32_t>(src.IBytes & 0xFFFFFFFF)));
    ini.WriteInt64(s, key("SyncCount"), src.SyncCount);
    // Only one of the two name lists is stored: Include for buInclude, Exclude for any other mode.
    // As the section was erased, the other key is absent and its names are not kept in the file.
    ini.WriteInteger(s, key("BackupMode"), src.InclMode == buExclude ? 1 : 0);
    if (src.InclMode == buInclude)
        ini.WriteString(s, key("Include"), ListToCommaText(src.Include.Names()));
    else
        ini.WriteString(s, key("Exclude"), ListToCommaText(src.Exclude.Names()));
    ini.WriteString(s, key("DirFilter"), ListToCommaText(src.DirMask));
    ini.WriteBool(s, key("IncludeDirs"), src.IncludeDirs);
    int count = 0;
    const QString base = IncludeTrailingPathDelimiter(src.SPath);
    // Tags of folders that are gone are dropped, but only while the source
    // itself is there: a source that vanished (a medium taken out, a share
    // away) keeps its whole selection until the user removes it.
    const bool prune = env.DirExists && src.IsAvailable && env.DirExists(base);
    // The subfolders are numbered without gaps, because a skipped entry uses up no number. Of
    // three folders whose middle one is gone from a source that is still there, the file gets
    // SubDir000, SubDir001 and a SubCount of 2.
    for (auto it = src.SubDirList.cbegin(); it != src.SubDirList.cend(); ++it) {
        if (it.value()) continue;  // added by a mask: the masks bring it back
        if (prune && !env.DirExists(it.key())) continue;
        // Stored relative to the source folder. An entry that leaves no name, or is still a full
        // path, can't be stored that way and is left out.
        QString rel = MakeRelativePath(base, it.key());
        if (rel.isEmpty() || IsFullPath(rel)) continue;
        rel = ExcludeTrailingPathDelimiter(rel);
        ini.WriteString(s, NumberedKey("SubDir", count++), QuoteBlank(rel));
    }
    ini.WriteInteger(s, key("SubCount"), count);
}

}  // namespace

// Fills ini with the task but does not save it. Without indexes every source is written; with them
// only those listed, in the order given, and an index out of range is passed over. Sections are
// numbered afresh: indexes {2, 0} puts source 2 into Dir000 and source 0 into Dir001.
void WriteTaskIni(TMemIniFile& ini, const TTaskSettings& t, const std::vector<int>* indexes, bool skipUser,
                  const TTaskFileEnv& env)
{
    std::vector<const TExtensionList*> sources;
    if (indexes) {
        for (int i : *indexes)
            if (i >= 0 && static_cast<size_t>(i) < t.Sources.size()) sources.push_back(&t.Sources[static_cast<size_t>(i)]);
    } else {
        for (const TExtensionList& s : t.Sources) sources.push_back(&s);
    }
    const TSecretMemo& secrets = t.Secrets;
    const QString& g = GlobalSection;
    auto key = [](const char* k) { return QString::fromLatin1(k); };
    // An empty list is stored as "#": an empty value means the default list.
    const QString noComp = t.NoCompTypes.isEmpty() ? QStringLiteral("#") : t.NoCompTypes;
    // A zero time is stored as an empty value rather than as the calendar day that zero stands
    // for. The key is written either way.
    auto writeLastBackup = [&]() {
        if (t.LastBackup == 0)
            ini.WriteString(g, key("LastBackup"), QString());
        else
            ini.WriteDateTime(g, key("LastBackup"), t.LastBackup);
    };
    // Last in [Global], where a run's record lands in a file written before
    // it, so that such a file opened and saved again stays as it was.
    auto writeLastRun = [&]() {
        // Without a time there is no record: ReadTaskRunRecord gives up when LastRun is missing or
        // zero, so the result and the reason are left out too. The code is written only beside a
        // text, the same pairing that RecordTaskRun keeps.
        if (t.LastRun == 0) return;
        ini.WriteDateTime(g, key("LastRun"), t.LastRun);
        ini.WriteInteger(g, key("LastResult"), t.LastResult);
        if (!t.LastRunText.isEmpty()) ini.WriteString(g, key("LastRunText"), t.LastRunText);
        if (!t.LastRunText.isEmpty() && !t.LastRunCode.IsEmpty()) {
            ini.WriteString(g, key("LastRunCode"), t.LastRunCode.Code);
            ini.WriteString(g, key("LastRunValues"), t.LastRunCode.StoredValues());
        }
    };

    // Short form for a task without sources, or when no index was in range. [Global] is emptied
    // and gets only the destination, compression, zip and run entries; the passwords, commands and
    // masks further down are not written. Other sections already in ini stay untouched.
    if (sources.empty()) {
        ini.EraseSection(g);
        ini.WriteString(g, key("Destination"), t.Destination);
        ini.WriteBool(g, key("Compress"), t.Compress);
        ini.WriteBool(g, key("CompressAsZip"), t.CompressAsZip);
        ini.WriteString(g, key("NoCompTypes"), noComp);
        ini.WriteInteger(g, key("DestMode"), t.DestMode);
        ini.WriteString(g, key("ZipDefault"), t.ZipDefault);
        ini.WriteString(g, key("ZipName"), t.ZipName);
        writeLastBackup();
        ini.WriteInteger(g, key("DirCount"), 0);
        writeLastRun();
        return;
    }

    ini.WriteBool(g, key("FtpBackup"), t.FtpBackup);
    ini.WriteString(g, key("Destination"), t.Destination);
    ini.WriteString(g, key("Note"), EncodeQuotes(t.Note));
    // This password, the fixed one and the user account's go through ProtectPassword of the task's
    // own secrets object, and the FTP and mail writers are handed the same object.
    ini.WriteString(g, key("TaskPwd"), secrets.ProtectPassword(t.TaskPwd));
    ini.WriteString(g, key("DriveId"), t.DriveId);
    WriteFtpParams(ini, FtpSection, t.FtpPar, &secrets);
    ini.WriteInteger(g, key("Speed"), t.Speed);
    ini.WriteBool(g, key("MaxLoad"), t.MaxLoad);
    ini.WriteInteger(g, key("Priority"), t.Priority);
    ini.WriteInteger(g, key("SendMail"), t.SendMail);
    WriteMailData(ini, MailSection, t.MailData, &secrets);
    ini.WriteBool(g, key("DeleteFile"), t.DeleteFile);
    ini.WriteInteger(g, key("DeleteDirs"), t.DeleteDirs);
    ini.WriteBool(g, key("Verify"), t.Verify);
    ini.WriteBool(g, key("UseVss"), t.UseVss);
    ini.WriteBool(g, key("Compress"), t.Compress);
    ini.WriteBool(g, key("CompressAsZip"), t.CompressAsZip);
    ini.WriteString(g, key("NoCompTypes"), noComp);
    ini.WriteInteger(g, key("Encrypt"), t.Encrypt);
    ini.WriteBool(g, key("EncryptFilenames"), t.EncryptFilenames);
    // Worked out from the two states, not taken from t.ChangedEnc. Only on or off counts: Encrypt
    // 2 with LastCrypt 1 gives false, Encrypt 0 with LastCrypt 1 gives true. UpdateTaskFile brings
    // LastCrypt into line when it records a backup.
    ini.WriteBool(g, key("ChangedEnc"), (t.Encrypt != 0) != (t.LastCrypt != 0));
    ini.WriteBool(g, key("FixPassword"), t.FixPassword);
    // The key is written in both cases, but without FixPassword its value is empty, so a password
    // still held in memory does not reach the file.
    ini.WriteString(g, key("Password"), t.FixPassword ? secrets.ProtectPassword(t.Password) : QString());
    ini.WriteInteger(g, key("ChangeNames"), static_cast<int>(t.ChangeNames));
    ini.WriteInteger(g, key("BufferSize"), t.BufferSize);
    ini.WriteInteger(g, key("Timeout"), t.Timeout);
    ini.WriteInteger(g, key("TimeoutMax"), t.TimeoutMax);
    ini.WriteInteger(g, key("LogFile"), t.LogFile);
    ini.WriteString(g, key("LogName"), t.LogName);
    ini.WriteInteger(g, key("Timespan"), t.Timespan);
    ini.WriteInteger(g, key("IgnoreDst"), t.IgnoreDst);
    ini.WriteInteger(g, key("CompareMode"), t.CompareMode);
    ini.WriteBool(g, key("IgnoreJunctions"), t.IgnoreJunctions);
    ini.WriteBool(g, key("AllowJunctions"), t.AllowJunctions);
    ini.WriteBool(g, key("FollowJunctions"), t.FollowJunctions);
    ini.WriteBool(g, key("ScanDirectories"), t.ScanDirectories);
    ini.WriteBool(g, key("NoWriteCache"), t.NoWriteCache);
    ini.WriteBool(g, key("TimestampFile"), t.TimestampFile);
    ini.WriteBool(g, key("SkipUnavailDir"), t.SkipUnavailDir);
    ini.WriteBool(g, key("AllowDisplayOff"), t.AllowDisplayOff);
    ini.WriteBool(g, key("NoVolumeCheck"), t.NoVolumeCheck);
    ini.WriteInteger(g, key("ReplMode"), t.ReplMode);
    ini.WriteInteger(g, key("ReplChar"), t.ReplChar);
    if (!skipUser) {
        ini.WriteString(UserSection, key("Username"), t.UserAccount.Username);
        ini.WriteString(UserSection, key("Password"), secrets.ProtectPassword(t.UserAccount.Password));
    }
    ini.WriteInteger(g, key("DestMode"), t.DestMode);
    ini.WriteString(g, key("ZipDefault"), t.ZipDefault);
    ini.WriteString(g, key("ZipName"), t.ZipName);
    ini.WriteInt64(g, key("ZipSize"), t.ZipSize);
    // ClearDest overrides synchronisation: while it is set, syOff is stored whatever t.SyncMode
    // holds. GetSyncModeHint likewise looks at ClearDest first.
    ini.WriteInteger(g, key("SyncMode"), t.ClearDest ? syOff : t.SyncMode);
    ini.WriteBool(g, key("SyncBefore"), t.SyncBefore);
    ini.WriteBool(g, key("UseRecycler"), t.UseRecycler);
    ini.WriteBool(g, key("BakFiles"), t.BakFiles);
    ini.WriteInteger(g, key("BakSecMode"), t.BakSec.DirMode);
    ini.WriteString(g, key("BakPrefix"), t.BakSec.DirPrefix);
    // The file suffix and the history limits share this one value; MaxHist, MinHist and AgeInWeeks
    // have no keys of their own.
    ini.WriteString(g, key("BakSuffix"),
                    JoinHistSuffix(t.BakSec.FileSuffix, t.BakSec.MaxHist, t.BakSec.MinHist, t.BakSec.AgeInWeeks));
    ini.WriteBool(g, key("SyncFiles"), t.SyncFiles);
    ini.WriteInteger(g, key("SyncSecMode"), t.SyncSec.DirMode);
    ini.WriteString(g, key("SyncPrefix"), t.SyncSec.DirPrefix);
    ini.WriteString(g, key("DirSuffix"), t.SyncSec.DirSuffix);
    ini.WriteString(g, key("SyncSuffix"), t.SyncSec.FileSuffix);
    ini.WriteBool(g, key("CopySummary"), t.CopySummary);
    ini.WriteBool(g, key("CopyAltStreams"), t.CopyAltStreams);
    ini.WriteBool(g, key("CopyPermissions"), t.CopyPermissions);
    ini.WriteBool(g, key("CreationTime"), t.CreationTime);
    ini.WriteBool(g, key("CopyNoAttributes"), t.CopyNoAttributes);
    ini.WriteBool(g, key("EmptyDirs"), t.EmptyDirs);
    ini.WriteInteger(g, key("EncryptCommands"), t.EncryptCommands);
    // EncryptCommands picks the stored form of both commands: 1 sends them through ProtectCommand,
    // any other value only swaps the quotes, so that copy "a b" becomes copy #a b#. The mode
    // itself is stored just before, since a reader needs it to know which form to undo.
    auto command = [&](const QString& c) {
        return t.EncryptCommands == 1 ? secrets.ProtectCommand(c) : EncodeQuotes(c);
    };
    ini.WriteString(g, key("PreCommand"), command(t.PreCmd.Command));
    ini.WriteInteger(g, key("PreWait"), t.PreCmd.Wait);
    ini.WriteInteger(g, key("PreErrorLevel"), t.PreCmd.ErrorLevel);
    ini.WriteString(g, key("PostCommand"), command(t.PostCmd.Command));
    ini.WriteInteger(g, key("PostWait"), t.PostCmd.Wait);
    // The post command's ErrorLevel field is stored as PostConditions, so the two commands do not
    // share one pattern of key names.
    ini.WriteInteger(g, key("PostConditions"), t.PostCmd.ErrorLevel);
    ini.WriteBool(g, key("ClearDest"), t.ClearDest);
    ini.WriteBool(g, key("ArchBit"), t.ArchBit);
    ini.WriteBool(g, key("UseArch"), t.UseArch);
    ini.WriteBool(g, key("OnlyArch"), t.OnlyArch);
    ini.WriteInteger(g, key("BackupCount"), t.BackupCount);
    writeLastBackup();
    // Drops the key spelt without the "t", so that ini holds this setting under the one name
    // written above.
    ini.DeleteKey(g, key("EncrypFilenames"));

    // Erased first, or a shorter list would leave old masks behind its last number. Empty masks
    // take no number: *.tmp, an empty text and my dir give Mask000, Mask001 (in quotes) and a
    // Count of 2.
    ini.EraseSection(DirFilterSection);
    int masks = 0;
    for (const QString& m : t.MaskExprs)
        if (!m.isEmpty()) ini.WriteString(DirFilterSection, NumberedKey("Mask", masks++), QuoteBlank(m));
    ini.WriteInteger(DirFilterSection, key("Count"), masks);

    // The number of sections written below, which is less than the size of t.Sources when indexes
    // picks only some of them.
    ini.WriteInteger(g, key("DirCount"), static_cast<int>(sources.size()));
    writeLastRun();
    for (size_t i = 0; i < sources.size(); ++i) WriteSource(ini, static_cast<int>(i), *sources[i], env);
}

namespace {

// Both whole writes of a task file: a new file under the program's header,
// replaced only when complete, and a failure told with the file's name.
TTaskFileResult WriteTaskFileWith(const QString& fileName, const std::function<void(TUnicodeIniFile&)>& fill)
{
    TTaskFileResult result;
    try {
        TUnicodeIniFile ini = TUnicodeIniFile::CreateForWrite(fileName, true);
        ini.WriteProgramInfo(QStringLiteral("Program"), QString::fromLatin1(ProgramName));
        ini.WriteProgramInfo(QStringLiteral("Version"), QString::fromLatin1(VersionText));
        // The header is already in ini when fill runs. Ok is set only after UpdateFile has
        // returned, so an exception thrown by fill skips the save and ends up in the error text.
        fill(ini);
        ini.UpdateFile();
        result.Ok = true;
    } catch (const Exception& e) {
        result.Error = SafeFormat(Tr("Error saving task \"%s\"!"), fileName) + QStringLiteral("\n") + e.Message();
    }
    return result;
}

}  // namespace

// Writes only what WriteTaskIni knows; foreign keys of the old file are not carried over, which is
// what WriteTaskFileKeeping is for.
TTaskFileResult WriteTaskFile(const QString& fileName, const TTaskSettings& task, const std::vector<int>* indexes,
                              bool skipUser, const TTaskFileEnv& env)
{
    return WriteTaskFileWith(fileName,
                             [&](TUnicodeIniFile& ini) { WriteTaskIni(ini, task, indexes, skipUser, env); });
}

TTaskFileResult WriteTaskFileKeeping(const QString& fileName, const TTaskSettings& task, const TForeignKeys& foreign,
                                     bool skipUser, const TTaskFileEnv& env)
{
    return WriteTaskFileWith(fileName, [&](TUnicodeIniFile& ini) {
        WriteTaskIni(ini, task, nullptr, skipUser, env);
        // Has to follow WriteTaskIni, because the check looks at what ini holds by now: the task's
        // own value wins over a foreign one. If foreign names the same key twice, the first entry
        // is kept, as the second then finds it present.
        for (const TForeignKey& f : foreign)
            if (!ini.ValueExists(f.Section, f.Key)) ini.WriteString(f.Section, f.Key, f.Value);
    });
}

}  // namespace corvasta
