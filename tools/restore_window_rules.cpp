/*
 * Holds the decisions behind the restore window, apart from its controls. From a task it works out
 * which options apply, adjusts the task when the backup kind changes, and words the summaries and
 * the reason a start is refused. RestoreOptionStates only computes flags; DropDisabledOptions
 * applies them to the task, so it needs states computed after the last change of the kind or the
 * source. The last two functions load and store the window's state in the program's settings.
 */
#include "tools/restore_window_rules.h"

#include "foundation/destinations.h"
#include "foundation/ini_history.h"
#include "foundation/safe_format.h"
#include "platform/translation.h"
#include "tools/tool_task_file.h"

#include <QFileInfo>

#include <algorithm>

namespace corvasta {

namespace {

const QString Section = QStringLiteral("Restore");

}  // namespace

// Two conditions carry most flags: the backup is of separated files, and it is not on a server. A
// local separated backup on fsExt4 allows permissions and alternate streams, on fsRemote
// permissions only; the same folder as rmOneZip allows neither.
TRestoreOptionStates RestoreOptionStates(const TRestoreTask& Task, TFileSystem SourceFs)
{
    TRestoreOptionStates s;
    const bool separated = Task.RestMode == rmSeparated;
    const bool localSeparated = separated && !Task.RsFtp;
    // Native Linux file systems keep modes and user attributes; a network
    // mount keeps its server's modes at most.
    const bool native = SourceFs == fsExt4 || SourceFs == fsBTRFS || SourceFs == fsNtfs;
    const bool modes = native || SourceFs == fsRemote || SourceFs == fsLtfs || SourceFs == fsReFS;
    s.Unpack = separated;
    s.Sync = separated && !Task.RsFtp;
    s.FtpAllowed = separated;
    s.ZipKinds = !Task.RsFtp;
    // One zip per folder can still go back to the source directories, a single archive cannot;
    // SetRestMode clears Origin by the same rule.
    s.Origin = Task.RestMode != rmOneZip;
    s.Permissions = localSeparated && modes;
    s.AltStreams = localSeparated && native;
    s.CreationTime = localSeparated;
    s.Junctions = separated;
    s.LocalSeparated = localSeparated;
    return s;
}

// Only switches options off. An option dropped here stays off when the kind changes back, until
// something sets it again.
void DropDisabledOptions(TRestoreTask& Task, const TRestoreOptionStates& States)
{
    if (!States.Permissions) Task.CopyPermissions = false;
    if (!States.AltStreams) Task.CopyAltStreams = false;
    if (!States.CreationTime) Task.CreationTime = false;
    if (!States.Junctions) Task.AllowJunctions = false;
    if (!States.Sync) Task.SyncMode = false;
}

bool SetRestMode(TRestoreTask& Task, int Mode)
{
    // A number outside the enum, such as 3, is treated as separated files.
    if (Mode < rmSeparated || Mode > rmOneZip) Mode = rmSeparated;
    Task.RestMode = Mode;
    if (Mode == rmSeparated) {
        // A backup of separated files is a folder.
        if (!QFileInfo(Task.Source).suffix().isEmpty()) Task.Source = QFileInfo(Task.Source).path() + QLatin1Char('/');
        return false;
    }
    // Keeps an Origin that was already set for one zip per folder, but does not set it.
    Task.Origin = Task.Origin && Mode == rmZipPerDir;
    if (Mode == rmOneZip) Task.Origin = false;
    Task.SyncMode = false;
    return !IsZipName(Task.Source);
}

// Enabled comes first: when it is false the selection does not matter. With both kinds selected
// the text has two lines, directories before files.
QString SecCopySummary(bool Enabled, const TSecSettings& Sec)
{
    if (!Enabled) return Tr("Disabled");
    if (Sec.Selection.IsEmpty()) return Tr("Ignore");
    QStringList lines;
    if (Sec.Selection.Contains(ssDirs)) lines << SafeFormat(Tr("%s with prefix \"%s\""), Tr("Directories"), Sec.DirPrefix);
    if (Sec.Selection.Contains(ssFiles)) lines << SafeFormat(Tr("Files with suffix \"%s\""), Sec.FileSuffix);
    return lines.join(QLatin1Char('\n'));
}

// Together with the modes of AgeUsesDate this covers 1 to 11; mode 0 uses neither a count nor a
// date.
bool AgeUsesCount(int AgeMode) { return AgeMode >= 3 && AgeMode <= 10; }

bool AgeUsesDate(int AgeMode) { return AgeMode == 1 || AgeMode == 2 || AgeMode == 11; }

// A server task passes without a look at its paths. Otherwise the first problem found is given,
// the source before the destination. A path of spaces counts as empty, and Dest is not needed when
// Origin is set.
QString RestoreStartProblem(const TRestoreTask& Task)
{
    if (Task.RsFtp) return QString();
    if (Task.Source.trimmed().isEmpty()) return Tr("Please select the location from which to restore files!");
    if (!Task.Origin && Task.Dest.trimmed().isEmpty()) return Tr("Please specify the directory you want to restore");
    return QString();
}

void ReadRestoreWindowSection(const TMemIniFile& Ini, TRestoreWindowState& State)
{
    TRestoreTask& t = State.Task;
    LoadHistory(Ini, QStringLiteral("RSource"), QString(), State.Sources, false);
    LoadHistory(Ini, QStringLiteral("RDestination"), QString(), State.Dests, false);
    t.Source = Ini.ReadString(Section, QStringLiteral("Source"), QString());
    t.Dest = Ini.ReadString(Section, QStringLiteral("DestDir"), QString());
    t.Overwrite = roOlder;
    t.AgeMode = 0;
    // The clamp also corrects the default: a missing key reads as 0 and becomes 1, and 5000
    // becomes 999.
    t.TimeCount = std::clamp(Ini.ReadInteger(Section, QStringLiteral("TimeCount"), 0), 1, 999);
    t.Date = ReadToolDate(Ini, Section);
    t.RestMode = Ini.ReadInteger(Section, QStringLiteral("RestoreMode"), rmSeparated);
    t.Origin = Ini.ReadBool(Section, QStringLiteral("Origin"), false);
    // A zip layout survives only with a zip name as the source and a number within the enum; a
    // folder stored with RestoreMode 2 opens as separated files.
    if (!IsZipName(t.Source) || t.RestMode < rmSeparated || t.RestMode > rmOneZip) t.RestMode = rmSeparated;
    const int unpack = Ini.ReadInteger(Section, QStringLiteral("UnCompress"), 1);
    t.GzUnpack = (unpack & 1) != 0;
    t.ZipUnpack = (unpack & 2) != 0;
    t.NoDecrypt = Ini.ReadBool(Section, QStringLiteral("NoDecrypt"), false);
    t.SecurityCopies = Ini.ReadBool(Section, QStringLiteral("SecurityCopies"), false);
    // Missing prefixes and suffixes come from the program's settings, through the default
    // argument.
    ReadRestoreSecCopies(Ini, t.BakSec, t.SyncSec);
    ReadToolFilter(Ini, Section, t.FilterRegular, t.FilterMode, t.Filter);
    t.DeltaTime = Ini.ReadInteger(Section, QStringLiteral("Timespan"), 2);
    // Same lower limit as in the task file: anything below 1 becomes 2.
    if (t.DeltaTime < 1) t.DeltaTime = 2;
    t.DstIgnore = Ini.ReadBool(Section, QStringLiteral("IgnoreDst"), false);
    t.DriveIdent = WithDriveMark(DefaultDriveId());
    t.CreationTime = t.CopyPermissions = t.CopySummary = t.CopyAltStreams = t.AllowJunctions = false;
    t.EmptyDirs = t.ArchBit = t.SyncMode = false;
}

void WriteRestoreWindowSection(TMemIniFile& Ini, const TRestoreWindowState& State)
{
    const TRestoreTask& t = State.Task;
    SaveHistory(Ini, QStringLiteral("RSource"), QString(), true, State.Sources, false);
    SaveHistory(Ini, QStringLiteral("RDestination"), QString(), true, State.Dests, false);
    // The section is built anew, so a key that is not written below does not survive. The task's
    // password and its server and mail data are not written here.
    Ini.EraseSection(Section);
    Ini.WriteString(Section, QStringLiteral("Source"), t.Source);
    Ini.WriteString(Section, QStringLiteral("DestDir"), t.Dest);
    Ini.WriteInteger(Section, QStringLiteral("Overwrite"), t.Overwrite);
    Ini.WriteInteger(Section, QStringLiteral("Mode"), t.AgeMode);
    Ini.WriteInteger(Section, QStringLiteral("TimeCount"), t.TimeCount);
    Ini.WriteString(Section, QStringLiteral("Date"), StoredDate(t.Date));
    Ini.WriteInteger(Section, QStringLiteral("RestoreMode"), t.RestMode);
    Ini.WriteBool(Section, QStringLiteral("Origin"), t.Origin);
    Ini.WriteInteger(Section, QStringLiteral("UnCompress"), (t.GzUnpack ? 1 : 0) + (t.ZipUnpack ? 2 : 0));
    Ini.WriteBool(Section, QStringLiteral("NoDecrypt"), t.NoDecrypt);
    Ini.WriteBool(Section, QStringLiteral("SecurityCopies"), t.SecurityCopies);
    WriteRestoreSecCopies(Ini, t.BakSec, t.SyncSec);
    WriteToolFilter(Ini, Section, t.FilterRegular, t.FilterMode, t.Filter);
    Ini.WriteInteger(Section, QStringLiteral("Timespan"), t.DeltaTime);
    Ini.WriteBool(Section, QStringLiteral("IgnoreDst"), t.DstIgnore);
    Ini.WriteString(Section, QStringLiteral("DriveId"), t.DriveIdent);
}

}  // namespace corvasta
