#include "task/task_file.h"

#include "corvasta_version.h"
#include "foundation/date_format.h"
#include "foundation/destinations.h"
#include "foundation/drive_info.h"
#include "foundation/file_attributes.h"
#include "foundation/ini_section.h"
#include "foundation/path_names.h"
#include "foundation/placeholders.h"
#include "foundation/safe_format.h"
#include "foundation/system_errors.h"
#include "platform/translation.h"
#include "task/dir_filters.h"
#include "task/task_file_keep.h"
#include "task/task_file_parts.h"
#include "task/sec_copy_settings.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>

namespace corvasta {

using namespace task_file_parts;

namespace {

// Reads keys of one section, taking the default and recording a warning
// for values that are no number, lie outside their range or name an
// unknown enumeration value.
class KeyReader : public TIniSectionReader {
public:
    KeyReader(const TMemIniFile& ini, QString section, QStringList& warnings)
        : TIniSectionReader(ini, std::move(section)), warnings_(warnings)
    {
    }

    int64_t Int64(const char* key, int64_t def, int64_t min, int64_t max) const
    {
        if (!Has(key)) return def;
        const QString text = Trim(Str(key));
        int64_t v = 0;
        if (text.isEmpty()) return def;
        if (!TryStrToInt64(text, v) || v < min || v > max) {
            Warn(key, text);
            return def;
        }
        return v;
    }
    int32_t Int(const char* key, int32_t def, int32_t min = std::numeric_limits<int32_t>::min(),
                int32_t max = std::numeric_limits<int32_t>::max()) const
    {
        return static_cast<int32_t>(Int64(key, def, min, max));
    }
    bool Bool(const char* key, bool def) const
    {
        if (!Has(key)) return def;
        const QString text = Trim(Str(key));
        int64_t v = 0;
        if (text.isEmpty()) return def;
        if (!TryStrToInt64(text, v)) {
            Warn(key, text);
            return def;
        }
        return v != 0;
    }

    // A key whose value decides what the backup does, where a default in
    // place of a value out of range would back up in another way than the
    // user set: the task is refused instead (TTaskFileResult::Invalid).
    int64_t Strict(const char* key, int64_t def, int64_t min, int64_t max, QStringList& invalid) const
    {
        const QString text = Trim(Str(key));
        int64_t v = 0;
        if (!Has(key) || text.isEmpty()) return def;
        if (!TryStrToInt64(text, v) || v < min || v > max) {
            Refuse(key, text, invalid);
            return def;
        }
        return v;
    }
    void Refuse(const char* key, const QString& value, QStringList& invalid) const
    {
        invalid << SafeFormat(Tr("Invalid value \"%s\" of \"%s\" in section [%s]"), value, QString::fromLatin1(key),
                              section_);
    }

    void Warn(const char* key, const QString& value) const
    {
        warnings_ << SafeFormat(Tr("Invalid value \"%s\" of \"%s\" in section [%s]: the default is used"), value,
                                QString::fromLatin1(key), section_);
    }
    void Note(const QString& text) const { warnings_ << text; }

private:
    QStringList& warnings_;
};

TFormatSettings DateForm(QChar dateSep, const char* shortDate)
{
    TFormatSettings f;
    f.DateSeparator = dateSep;
    f.ShortDateFormat = QString::fromLatin1(shortDate);
    f.TimeSeparator = QLatin1Char(':');
    f.DecimalSeparator = QLatin1Char('.');
    return f;
}

// The forms a stored date may have: the fixed form, the user's locale, and
// the short forms of the common locales, day-first before month-first
// after a dot.
std::vector<TFormatSettings> StoredDateForms()
{
    std::vector<TFormatSettings> forms;
    forms.push_back(DateForm(QLatin1Char('-'), "yyyy/mm/dd"));
    forms.push_back(FormatSettings());
    forms.push_back(DateForm(QLatin1Char('.'), "d/m/yyyy"));
    forms.push_back(DateForm(QLatin1Char('/'), "m/d/yyyy"));
    forms.push_back(DateForm(QLatin1Char('/'), "d/m/yyyy"));
    forms.push_back(DateForm(QLatin1Char('/'), "yyyy/m/d"));
    forms.push_back(DateForm(QLatin1Char('-'), "d/m/yyyy"));
    return forms;
}

template <class Try>
bool TryForms(const QString& text, TDateTime& value, Try tryOne)
{
    const QString t = Trim(text);
    if (t.isEmpty()) return false;
    for (const TFormatSettings& f : StoredDateForms())
        if (tryOne(t, value, f)) return true;
    return false;
}

// The highest number of a DirNNN section, -1 without any.
int LastDirSection(const TMemIniFile& ini)
{
    int last = -1;
    for (const QString& name : ini.ReadSections()) {
        if (name.size() < 4 || !name.startsWith(QLatin1String("Dir"), Qt::CaseInsensitive)) continue;
        int n = 0;
        const QString digits = name.mid(3);
        if (digits.size() >= 3 && TryStrToInt(digits, n) && n >= 0) last = std::max(last, n);
    }
    return last;
}

// Reading asks nobody: a medium missing now is asked for by the run.
int SourceCheckDefault(TExtensionList& source)
{
    QString folder = source.SPath;
    if (!source.VName.isEmpty()) {
        const VolumeResolver volumes = VolumeResolver::Live();
        const QString root = FindDriveByLabel(source.VName, volumes);
        if (root.isEmpty()) return 15;
        folder = JoinPath(root, PathBelowLabelledVolume(source.SPath, source.VName, volumes));
    }
    return DirectoryExists(folder) ? 0 : static_cast<int>(ERROR_PATH_NOT_FOUND);
}

TTimeMode ToTimeMode(int v)
{
    return static_cast<TTimeMode>(v);
}

// Reads one source section; false when it was skipped.
bool ReadSource(const TMemIniFile& ini, int n, const TTaskReadOptions& options, const TTaskFileEnv& env,
                TTaskFileResult& result, TExtensionList& src, int& checkCode)
{
    const KeyReader k(ini, DirSectionName(n), result.Warnings);
    QString source = k.Str("Source");
    if (source.isEmpty()) return false;
    const int fileMode = k.Int("FileMode", sdmNormal, sdmNormal, sdmPortable);
    src = TExtensionList(env.NewPeriod, static_cast<TSubDirMode>(fileMode));
    src.VPath = source;
    src.VName = k.Str("Volume");
    if (!options.ReplSourceDir.isEmpty()) {
        src.VPath = options.ReplSourceDir;
        src.VName.clear();
    }
    src.SPath = env.ExpandPath ? env.ExpandPath(src.VPath) : src.VPath;
    // The label stays even when the recorded folder is not on a removable
    // volume now: a medium's mount point comes and goes with it, and the
    // run finds the medium by its label (or asks for it) rather than
    // backing up the empty folder left where it was mounted.
    checkCode = env.CheckSource ? env.CheckSource(src) : 0;
    if (checkCode == SourceCheckSkipped || checkCode == SourceCheckCancelled) return false;
    src.IsAvailable = checkCode == 0;

    src.Selected = k.Bool("Enabled", true);

    // Name filter: an invalid text is dropped and the filter switched off,
    // so that it passes everything (an exclude filter left matching all
    // would back up nothing).
    const bool regular = k.Bool("Regular", false);
    int filterMode = fmInclude;
    if (k.Has("FilterMode")) {
        const int v = k.Int("FilterMode", fmInclude);
        if (v > fmExclude) k.Warn("FilterMode", QString::number(v));
        filterMode = v < 0 || v > fmExclude ? static_cast<int>(fmInclude) : v;
    }
    src.FFilter.SetRegular(regular);
    QString filter = k.Str("Filter", src.FFilter.MatchAll());
    if (filter == QLatin1String("*.*")) filter = src.FFilter.MatchAll();
    // The list "*" stays as every new source has it: set anew it would
    // become "*.*", and a task saved and read again would differ from itself.
    if (regular || filter != src.FFilter.MatchAll()) {
        try {
            src.FFilter.SetFilter(filter);
        } catch (const EFilterError&) {
            k.Warn("Filter", filter);
            filter = src.FFilter.MatchAll();
            filterMode = fmOff;
        }
    }
    src.FFilter.SetMode(static_cast<TFilterMode>(filterMode));
    if (!regular && filter == QLatin1String("*")) src.FFilter.SetMode(fmOff);

    src.EFilter.SetRegular(k.Bool("ExtRegular", false));
    src.EFilter.SetMode(static_cast<TFilterMode>(k.Int("ExtFilterMode", fmOff, fmOff, fmExclude)));
    const QString extFilter = k.Str("ExtFilter", src.EFilter.MatchAll());
    try {
        src.EFilter.SetFilter(extFilter);
    } catch (const EFilterError&) {
        k.Warn("ExtFilter", extFilter);
    }

    src.TmPeriod.Mode = ToTimeMode(k.Int("TimeMode", tmAll, tmAll, tmUpdate));
    src.TmPeriod.TmRef = static_cast<TTimeRef>(k.Int("UseCreationTime", trModify, trModify, trBoth));
    src.TmPeriod.Days = k.Int("Days", 1, 0, 1000000);
    // A date or time that cannot be read would select the wrong files: the
    // period selects all files instead, and says so.
    auto readTime = [&](const char* key, TDateTime& field, bool (*tryRead)(const QString&, TDateTime&)) {
        if (!k.Has(key) || Trim(k.Str(key)).isEmpty()) return;
        TDateTime v = 0;
        if (tryRead(k.Str(key), v)) {
            field = v;
        } else {
            k.Warn(key, k.Str(key));
            src.TmPeriod.Mode = tmAll;
        }
    };
    readTime("DayTime", src.TmPeriod.DayTime, TryReadStoredTime);
    readTime("DateFrom", src.TmPeriod.Dat1, TryReadStoredDateTime);
    readTime("DateTo", src.TmPeriod.Dat2, TryReadStoredDateTime);

    src.SizeLimits.Mode = static_cast<TSizeMode>(k.Int("SizeMode", szAll, szAll, szBetween));
    auto readSize = [&](const char* key, int64_t def) {
        const QString text = Trim(GetFirstToken(k.Str(key), QLatin1Char('|')));
        if (text.isEmpty()) return def;
        int64_t v = 0;
        if (!TryStrToInt64(text, v) || v < 0) {
            k.Warn(key, k.Str(key));
            return def;
        }
        return v;
    };
    src.SizeLimits.MinSize = readSize("MinSize", 0);
    src.SizeLimits.MaxSize = readSize("MaxSize", TSizeLimits().MaxSize);

    const int attributes = k.Int("Attributes", 0);
    if (!src.Attributes.Unpack(attributes)) k.Warn("Attributes", QString::number(attributes));

    src.ICount = k.Int("FileCount", -1);
    const int32_t high = k.Int("ByteCountH", -1);
    const int32_t low = k.Int("ByteCountL", -1);
    src.IBytes = static_cast<int64_t>((static_cast<uint64_t>(static_cast<uint32_t>(high)) << 32) |
                                      static_cast<uint32_t>(low));
    // The runs keep it as a count of files they examined, which never leaves
    // the range of int: a larger value would read as a negative count.
    src.SyncCount = static_cast<uint32_t>(k.Int64("SyncCount", 0, 0, std::numeric_limits<int32_t>::max()));

    // A section without the key is taken to back up every extension: with
    // an include list nothing at all would be saved.
    src.InclMode = k.Has("BackupMode") ? ((k.Int("BackupMode", 1) & 1) ? buExclude : buInclude) : buExclude;
    src.Include.SetNames(CommaTextToList(k.Str("Include")));
    src.Exclude.SetNames(CommaTextToList(k.Str("Exclude")));
    src.DirMask = CommaTextToList(k.Str("DirFilter"));
    src.DirMask.removeAll(QString());
    src.IncludeDirs = k.Bool("IncludeDirs", false);

    const int keys = static_cast<int>(ini.ReadSection(k.Section()).size());
    const int subCount = std::min(k.Int("SubCount", 0, 0), keys);
    const QString base = IncludeTrailingPathDelimiter(src.SPath);
    for (int i = 0; i < subCount; ++i) {
        const QString rel = UnquoteValue(ini.ReadString(k.Section(), NumberedKey("SubDir", i), QString()));
        if (rel.isEmpty() || IsFullPath(rel)) continue;
        src.SubDirList.insert(IncludeTrailingPathDelimiter(base + rel), false);
    }
    return true;
}

// The security copies of replaced and of synchronised files.
void ReadSecurityCopies(const KeyReader& k, const TQxSecCopySettings& ps, TTaskSettings& t)
{
    t.BakFiles = k.Bool("BakFiles", false);
    SetDefaultBakSec(t.BakSec, ps);
    t.BakSec.DirMode = static_cast<TSecDirMode>(k.Int("BakSecMode", sdNone, sdNone, sdRootDrive));
    t.BakSec.DirPrefix = k.Str("BakPrefix", ps.BakPrefix);
    QString bakSuffix = k.Str("BakSuffix", ps.BakSuffix);
    SplitHistSuffix(bakSuffix, t.BakSec.MaxHist, t.BakSec.MinHist, t.BakSec.AgeInWeeks);
    t.BakSec.FileSuffix = bakSuffix;
    if (t.BakSec.AgeInWeeks > 999) {
        k.Warn("BakSuffix", k.Str("BakSuffix"));
        t.BakSec.AgeInWeeks = 0;
    }
    if (t.BakSec.MinHist < 1 || t.BakSec.MinHist > t.BakSec.MaxHist) {
        if (t.BakSec.MinHist > 99) k.Warn("BakSuffix", k.Str("BakSuffix"));
        t.BakSec.MinHist = std::clamp(t.BakSec.MinHist, 1, t.BakSec.MaxHist);
    }

    t.SyncFiles = k.Bool("SyncFiles", false);
    SetDefaultSyncSec(t.SyncSec, ps);
    t.SyncSec.DirMode = static_cast<TSecDirMode>(k.Int("SyncSecMode", sdNone, sdNone, sdRootDrive));
    t.SyncSec.DirPrefix = k.Str("SyncPrefix", ps.SyncPrefix);
    t.SyncSec.DirSuffix = k.Str("DirSuffix");
    t.SyncSec.FileSuffix = k.Str("SyncSuffix", ps.SyncSuffix);
    if (t.SyncSec.DirMode == sdNone && t.SyncSec.FileSuffix.isEmpty())
        t.SyncSec.FileSuffix = ps.SyncSuffix;
}

// The programs run before and after the backup.
void ReadCommands(const KeyReader& k, TSecretMemo& secrets, TTaskSettings& t)
{
    t.EncryptCommands = k.Int("EncryptCommands", 0, 0, 1);
    auto readCommand = [&](const char* key) {
        const QString v = k.Str(key);
        return t.EncryptCommands == 1 ? secrets.RevealCommand(v) : DecodeQuotes(v);
    };
    t.PreCmd.Command = readCommand("PreCommand");
    t.PreCmd.Wait = k.Int("PreWait", 0);
    t.PreCmd.ErrorLevel = k.Int("PreErrorLevel", 1);
    t.PostCmd.Command = readCommand("PostCommand");
    t.PostCmd.Wait = k.Int("PostWait", 0);
    t.PostCmd.ErrorLevel = k.Int("PostConditions", epSkipAlwaysSet | epSkipCanceled);
}

// The backup count and what the last run left.
void ReadLastRun(const KeyReader& k, TTaskSettings& t)
{
    t.BackupCount = k.Int("BackupCount", 1, 0);
    t.LastBackup = 0;
    const QString last = Trim(k.Str("LastBackup"));
    if (!last.isEmpty() && !TryReadStoredDateTime(last, t.LastBackup)) {
        k.Warn("LastBackup", last);
        t.LastBackup = 0;
    }
    t.LastRun = 0;
    const QString lastRun = Trim(k.Str("LastRun"));
    if (!lastRun.isEmpty() && !TryReadStoredDateTime(lastRun, t.LastRun)) {
        k.Warn("LastRun", lastRun);
        t.LastRun = 0;
    }
    t.LastResult = k.Int("LastResult", 0);
    t.LastRunText = k.Str("LastRunText");
    t.LastRunCode = {k.Str("LastRunCode"), TRunReason::ValuesFromStored(k.Str("LastRunValues"))};
}

// The masks of the folders left out ([DirFilter]).
void ReadDirFilter(const TMemIniFile& ini, TTaskSettings& t, QStringList& warnings)
{
    const KeyReader d(ini, DirFilterSection, warnings);
    const int keys = static_cast<int>(ini.ReadSection(DirFilterSection).size());
    const int count = std::min(d.Int("Count", 0, 0), keys);
    t.MaskExprs.clear();
    for (int i = 0; i < count; ++i) {
        QString v = ini.ReadString(DirFilterSection, NumberedKey("Mask", i), QString());
        if (v.contains(QLatin1Char('|'))) v = v.mid(v.indexOf(QLatin1Char('|')) + 1);
        v = UnquoteValue(v);
        if (!v.isEmpty()) t.MaskExprs << v;
    }
}

void ReadGlobal(const TMemIniFile& ini, TTaskSettings& t, const TTaskReadOptions& options, const TTaskFileEnv& env,
                TTaskFileResult& result)
{
    const KeyReader k(ini, GlobalSection, result.Warnings);
    const TQxSettings& ps = env.Settings;
    TSecretMemo& secrets = t.Secrets;

    t.FtpBackup = k.Bool("FtpBackup", false);
    t.Destination = k.Str("Destination");
    t.Note = DecodeQuotes(k.Str("Note"));
    t.TaskPwd = secrets.RevealPassword(k.Str("TaskPwd"));
    t.DriveId = k.Str("DriveId", ps.OtherSettings.DefDriveId);
    ReadFtpParams(ini, FtpSection, t.FtpPar, &secrets);
    t.Speed = k.Int("Speed", 0, 0);
    if (t.Speed == 0) {
        // Older files kept the speed limit with the FTP settings.
        const KeyReader f(ini, FtpSection, result.Warnings);
        const int ftpSpeed = f.Int("Speed", 0);
        if (ftpSpeed > 0) t.Speed = ftpSpeed;
    }
    t.MaxLoad = k.Bool("MaxLoad", true);
    t.Priority = k.Int("Priority", tpNormal, tpIdle, tpTimeCritical);
    t.SendMail = static_cast<TMailMode>(k.Int("SendMail", mmNone, mmNone, mmError));
    ReadMailData(ini, MailSection, t.MailData, &secrets);
    t.DeleteFile = k.Bool("DeleteFile", false);
    t.DeleteDirs = k.Int("DeleteDirs", 0, 0, 3);
    t.Verify = k.Bool("Verify", false);
    t.UseVss = k.Bool("UseVss", false);
    t.Compress = k.Bool("Compress", ps.CopySettings.CompMode != 0);
    t.CompressAsZip = k.Bool("CompressAsZip", false) && t.Compress;
    const QString noComp = k.Str("NoCompTypes");
    t.NoCompTypes = noComp == QLatin1String("#") ? QString() : noComp.isEmpty() ? ps.CopySettings.NoCompress : noComp;
    t.Encrypt = k.Int("Encrypt", 0, 0, 3);
    t.ChangedEnc = k.Bool("ChangedEnc", false);
    // LastCrypt is the state of the last run: when the file says the
    // encryption changed since, it was the other state.
    t.LastCrypt = t.ChangedEnc ? (t.Encrypt != 0 ? 0 : 1) : t.Encrypt;
    t.FixPassword = k.Bool("FixPassword", false);
    t.Password = secrets.RevealPassword(k.Str("Password"));
    // A password that is there but cannot be read (one written by hand in
    // plain text) is no missing one: the run would ask for another or go on
    // without encryption.
    if (t.Encrypt != 0 && t.FixPassword && t.Password.isEmpty() && !k.Str("Password").isEmpty())
        result.Invalid << UnreadablePasswordText(GlobalSection);
    // A missing one is asked for by a run with a window; the run tells it.
    if (t.FtpBackup) {
        const QString login = FtpPasswordProblem(t.FtpPar, FtpSection, true);
        if (!login.isEmpty()) result.Invalid << login;
    }
    if (t.Encrypt == 0 || t.Password.isEmpty()) t.FixPassword = false;
    t.ChangeNames = static_cast<TTextChange>(k.Int("ChangeNames", 0, 0, 2));
    t.BufferSize = k.Int("BufferSize", t.FtpBackup ? ps.CopySettings.FTPBufferSize : ps.CopySettings.BufferSize, 1);
    t.Timeout = k.Int("Timeout", 60, 0);
    t.TimeoutMax = k.Int("TimeoutMax", 5, 0);
    t.LogFile = k.Int("LogFile", ps.LogSettings.LogMode & 0x47);
    t.LogName = k.Str("LogName");
    t.Timespan = k.Int("Timespan", 2, 0);
    t.IgnoreDst = k.Int("IgnoreDst", 2, 0, 2);
    if (k.Has("CompareMode")) {
        t.CompareMode = static_cast<TCompareMode>(k.Int("CompareMode", cmNewer, cmNewer, cmSizeOnly));
    } else {
        const bool exact = k.Bool("CompareExact", false);
        const bool size = k.Bool("CompareSize", false);
        t.CompareMode = exact && size ? cmTimeSize : exact ? cmExact : cmNewer;
    }
    t.IgnoreJunctions = k.Bool("IgnoreJunctions", true);
    t.AllowJunctions = !t.IgnoreJunctions && k.Bool("AllowJunctions", false);
    t.FollowJunctions = !t.IgnoreJunctions && k.Bool("FollowJunctions", false);
    t.ScanDirectories = k.Bool("ScanDirectories", false);
    t.NoWriteCache = k.Bool("NoWriteCache", false);
    t.TimestampFile = k.Bool("TimestampFile", false);
    t.SkipUnavailDir = k.Bool("SkipUnavailDir", false);
    t.AllowDisplayOff = k.Bool("AllowDisplayOff", false);
    t.NoVolumeCheck = k.Bool("NoVolumeCheck", false);
    t.ReplMode = static_cast<TCharRepl>(k.Int("ReplMode", cpNot, cpNot, cpSimple));
    t.ReplChar = k.Int("ReplChar", 126, 32, 0xFFFF);
    if (!IsValidFileName(QString(QChar(static_cast<char16_t>(t.ReplChar)))) ||
        QChar(static_cast<char16_t>(t.ReplChar)).isSurrogate()) {
        k.Warn("ReplChar", QString::number(t.ReplChar));
        t.ReplChar = 126;
    }
    if (!options.SkipUser) {
        const KeyReader u(ini, UserSection, result.Warnings);
        t.UserAccount.Username = u.Str("Username");
        t.UserAccount.Password = secrets.RevealPassword(u.Str("Password"));
    }
    t.DestMode = static_cast<TDestMode>(k.Strict("DestMode", dmDrives, dmDrives, dmZipOrg, result.Invalid));
    const bool encNames = k.Has("EncrypFilenames") ? k.Bool("EncrypFilenames", false) : k.Bool("EncryptFilenames", false);
    t.EncryptFilenames = encNames && t.Encrypt != 0 && IsZipDestMode(t.DestMode);
    t.ZipDefault = k.Str("ZipDefault", DefaultZipName());
    t.ZipName = k.Str("ZipName", t.ZipDefault);
    t.ZipSize = k.Strict("ZipSize", 0, 0, std::numeric_limits<int64_t>::max(), result.Invalid);
    if (t.ZipSize > 0 && t.ZipSize < MinZipSegmentSize) {
        k.Refuse("ZipSize", QString::number(t.ZipSize), result.Invalid);
        t.ZipSize = 0;
    }
    t.SyncMode = static_cast<TSyncMode>(k.Strict("SyncMode", syOff, syOff, sySelectedDelete, result.Invalid));
    t.SyncBefore = k.Bool("SyncBefore", false);
    t.UseRecycler = k.Bool("UseRecycler", false);

    ReadSecurityCopies(k, ps.SecCopySettings, t);

    t.CopySummary = k.Bool("CopySummary", false);
    t.CopyAltStreams = k.Bool("CopyAltStreams", false);
    t.CopyPermissions = k.Bool("CopyPermissions", false);
    t.CreationTime = k.Bool("CreationTime", true);
    t.CopyNoAttributes = k.Bool("CopyNoAttributes", false);
    t.EmptyDirs = k.Bool("EmptyDirs", false);
    ReadCommands(k, secrets, t);
    t.ClearDest = k.Bool("ClearDest", false);
    t.ArchBit = k.Bool("ArchBit", false);
    t.UseArch = k.Bool("UseArch", false);
    t.OnlyArch = k.Bool("OnlyArch", false);
    ReadLastRun(k, t);

    if (t.MailData.SMTP.isEmpty() || t.MailData.Recipients.isEmpty()) t.SendMail = mmNone;

    ReadDirFilter(ini, t, result.Warnings);
}

// The rules that tie settings together, applied after reading.
void ApplyReadRules(TTaskSettings& t, int dirCount)
{
    if (t.DestMode > dmRoot || (t.DestMode == dmOneDir && dirCount > 1)) t.ClearDest = false;
    if (!t.ClearDest && !t.UseArch) {
        if (t.DestMode < dmOneZip) t.ArchBit = false;
        t.OnlyArch = false;
    }
}

// The numbers of the sections that hold a source, in the order reading
// takes them.
std::vector<int> SourceSections(const TMemIniFile& ini)
{
    QStringList ignored;
    const KeyReader k(ini, GlobalSection, ignored);
    const int dirCount = std::min(k.Int("DirCount", 0, 0), LastDirSection(ini) + 1);
    std::vector<int> sections;
    for (int n = 0; n < dirCount; ++n)
        if (!ini.ReadString(DirSectionName(n), QStringLiteral("Source"), QString()).isEmpty()) sections.push_back(n);
    return sections;
}

QString FileErrorText(const Exception& e)
{
    return e.Message();
}

}  // namespace

TTaskFileEnv TTaskFileEnv::Default()
{
    TTaskFileEnv env;
    env.NewPeriod = DefaultNewPeriod(std::trunc(Now()));
    // The program's own placeholders first; "%NAME%" of the environment
    // stays for the files that used it.
    env.ExpandPath = [](const QString& p) { return ExpandEnvVars(ExpandPathPlaceholders(p)); };
    env.DirExists = [](const QString& p) { return DirectoryExists(p); };
    env.CheckSource = SourceCheckDefault;
    env.ApplyFilters = [](TExtensionList& s) { ApplyDirFilters(s, true); };
    return env;
}

bool TryReadStoredDateTime(const QString& text, TDateTime& value)
{
    return TryForms(text, value, [](const QString& t, TDateTime& v, const TFormatSettings& f) {
        return TryStrToDateTime(t, v, f);
    });
}

bool TryReadStoredDate(const QString& text, TDateTime& value)
{
    return TryForms(text, value, [](const QString& t, TDateTime& v, const TFormatSettings& f) {
        return TryStrToDate(t, v, f);
    });
}

bool TryReadStoredTime(const QString& text, TDateTime& value)
{
    return TryForms(text, value, [](const QString& t, TDateTime& v, const TFormatSettings& f) {
        return TryStrToTime(t, v, f);
    });
}

namespace {

bool IsDirSection(const QString& name)
{
    int n = 0;
    return name.size() >= 6 && name.startsWith(QLatin1String("Dir"), Qt::CaseInsensitive) && TryStrToInt(name.mid(3), n);
}

// The keys the program writes for this task (into written), however the
// reader skipped them (the sections of options not in use), and the stamps
// older versions kept in [Global].
TIniKeyList KnownTaskKeys(const TMemIniFile& ini, const TTaskSettings& task, const TTaskReadOptions& options,
                          const TTaskFileEnv& env, TMemIniFile& written)
{
    WriteTaskIni(written, task, nullptr, options.SkipUser, env);
    TIniKeyList known{{GlobalSection, QStringLiteral("Program")}, {GlobalSection, QStringLiteral("Version")}};
    QStringList dirKeys;
    for (const QString& section : written.ReadSections())
        for (const QString& key : written.ReadSection(section)) {
            if (IsDirSection(section)) dirKeys << key;
            else known.emplace_back(section, key);
        }
    // The file numbers its sources as it likes; the program from Dir000.
    for (const QString& section : ini.ReadSections())
        if (IsDirSection(section))
            for (const QString& key : dirKeys) known.emplace_back(section, key);
    return known;
}

// Keys of a task file that no reader took and values none could read.
QStringList UnusedKeyNotes(const TMemIniFile& ini, const TTaskSettings& task, const TTaskReadOptions& options,
                           const TTaskFileEnv& env)
{
    TMemIniFile written;
    return IniReadNotes(ini, KnownTaskKeys(ini, task, options, env, written));
}

bool SameKeyName(const QString& a, const QString& b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

bool IsKnownKey(const TIniKeyList& known, const QString& section, const QString& key)
{
    return std::any_of(known.begin(), known.end(), [&](const auto& k) {
        return SameKeyName(k.first, section) && SameKeyName(k.second, key);
    });
}

// What a newer version wrote: keys no reader took in the sections this
// version reads, and sections it neither reads nor writes. Keys in a
// source's section are left: the editor may reorder or remove sources, and
// a key would land on another. [Unicode] holds the stamps of whatever
// program wrote the file last.
TForeignKeys ForeignKeys(const TMemIniFile& ini, const TTaskSettings& task, const TTaskFileEnv& env)
{
    TMemIniFile written;
    const TIniKeyList known = KnownTaskKeys(ini, task, TTaskReadOptions{}, env, written);
    const auto foreignSection = [](const QString& section) {
        return !IsDirSection(section) && !SameKeyName(section, QStringLiteral("Unicode"));
    };
    TIniKeyList keys;
    for (const auto& k : ini.UnreadKeys())
        if (foreignSection(k.first)) keys.push_back(k);
    for (const QString& section : ini.ReadSections())
        if (foreignSection(section) && !written.SectionExists(section))
            for (const QString& key : ini.ReadSection(section)) keys.emplace_back(section, key);
    TForeignKeys foreign;
    for (const auto& k : keys)
        if (!IsKnownKey(known, k.first, k.second))
            foreign.push_back({k.first, k.second, ini.ReadString(k.first, k.second, QString())});
    return foreign;
}

}  // namespace

TTaskFileResult ReadTaskIni(const TMemIniFile& ini, const QString& taskName, TTaskSettings& task,
                            const TTaskReadOptions& options, const TTaskFileEnv& env)
{
    TTaskFileResult result;
    // Every task file has [Global]; without it this is some other file, or
    // one too damaged to be taken for a task.
    if (!ini.SectionExists(GlobalSection)) {
        result.Error = SafeFormat(Tr("\"%s\" is not a backup task file"), taskName);
        return result;
    }
    if (options.Full) {
        task = NewTaskSettings(env.Settings);
        ReadGlobal(ini, task, options, env, result);
    }
    const KeyReader k(ini, GlobalSection, result.Warnings);
    int dirCount = k.Int("DirCount", 0, 0);
    // Only sections that exist can hold sources: an absurd count costs
    // nothing.
    const int last = LastDirSection(ini);
    if (dirCount == 0 && last >= 0)
        result.Warnings << SafeFormat(Tr("\"DirCount\" in section [%s] is missing or 0: the sections [%s] and after are "
                                         "not read"),
                                      GlobalSection, DirSectionName(0));
    if (options.Full) ApplyReadRules(task, dirCount);
    dirCount = std::min(dirCount, last + 1);

    bool invalidCounters = false;
    const size_t firstNew = task.Sources.size();
    for (int n = 0; n < dirCount; ++n) {
        if (!ini.SectionExists(DirSectionName(n))) {
            result.Warnings << SafeFormat(Tr("Section [%s] is missing"), DirSectionName(n));
            continue;
        }
        TExtensionList src;
        int code = 0;
        if (!ReadSource(ini, n, options, env, result, src, code)) {
            if (code == SourceCheckSkipped || code == SourceCheckCancelled) {
                result.Stopped = true;
                return result;
            }
            continue;
        }
        invalidCounters = invalidCounters || src.ICount < 0 || src.IBytes < 0;
        src.DoUpdate = !options.ReplSourceDir.isEmpty() || invalidCounters;
        task.Sources.push_back(std::move(src));
        if (!options.ReplSourceDir.isEmpty()) break;
    }
    // The folders the masks pick are found anew at every reading: the file
    // keeps only the masks, so new folders matching them are taken too.
    bool filtered = false;
    for (size_t i = firstNew; i < task.Sources.size(); ++i) {
        TExtensionList& src = task.Sources[i];
        if (!src.Selected || src.DirMask.isEmpty() || !env.ApplyFilters) continue;
        if (env.FiltersFolder) env.FiltersFolder(src.SPath);
        filtered = true;
        env.ApplyFilters(src);
    }
    if (filtered && env.FiltersDone) env.FiltersDone();
    if (options.Full && options.ReplSourceDir.isEmpty()) result.Warnings << UnusedKeyNotes(ini, task, options, env);
    result.Ok = true;
    return result;
}

TTaskFileResult ReadTaskFileKeeping(const QString& fileName, TTaskSettings& task, TForeignKeys& foreign,
                                    const TTaskFileEnv& env)
{
    foreign.clear();
    TTaskFileResult result;
    if (fileName.isEmpty() || !QFileInfo::exists(fileName)) {
        result.Error = SafeFormat(Tr("Task file not found: \"%s\""), fileName);
        return result;
    }
    try {
        const TUnicodeIniFile ini = TUnicodeIniFile::CreateForRead(fileName);
        result = ReadTaskIni(ini, fileName, task, TTaskReadOptions{}, env);
        // After the reading and its notes: taking a value reads it.
        if (result.Ok) foreign = ForeignKeys(ini, task, env);
        return result;
    } catch (const Exception& e) {
        result.Error = FileErrorText(e);
        return result;
    }
}

TTaskFileResult ReadTaskFile(const QString& fileName, TTaskSettings& task, const TTaskReadOptions& options,
                             const TTaskFileEnv& env)
{
    TTaskFileResult result;
    if (fileName.isEmpty() || !QFileInfo::exists(fileName)) {
        result.Error = SafeFormat(Tr("Task file not found: \"%s\""), fileName);
        return result;
    }
    try {
        const TUnicodeIniFile ini = TUnicodeIniFile::CreateForRead(fileName);
        return ReadTaskIni(ini, fileName, task, options, env);
    } catch (const Exception& e) {
        result.Error = FileErrorText(e);
        return result;
    }
}

}  // namespace corvasta
