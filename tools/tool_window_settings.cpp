#include "tools/tool_window_settings.h"

#include "foundation/destinations.h"
#include "foundation/exceptions.h"
#include "foundation/unicode_ini_file.h"
#include "tools/tool_task_file.h"

#include <QFileInfo>

namespace corvasta {

namespace {

const QString VerifySection = QStringLiteral("Verify");
const QString CleanupSection = QStringLiteral("Cleanup");

QStringList ReadHistory(const TMemIniFile& ini, const QString& section)
{
    QStringList list;
    for (int i = 0; i < WindowHistoryLength; ++i) {
        const QString entry = ini.ReadString(section, QStringLiteral("History%1").arg(i), QString());
        if (!entry.isEmpty() && !list.contains(entry)) list << entry;
    }
    return list;
}

void WriteHistory(TMemIniFile& ini, const QString& section, const QStringList& list)
{
    ini.EraseSection(section);
    for (int i = 0; i < list.size() && i < WindowHistoryLength; ++i)
        ini.WriteString(section, QStringLiteral("History%1").arg(i), list[i]);
}

QString Write(const QString& iniFile, const std::function<void(TUnicodeIniFile&)>& write)
{
    if (iniFile.isEmpty()) return QString();
    try {
        TUnicodeIniFile ini = TUnicodeIniFile::CreateForWrite(iniFile, false);
        write(ini);
        ini.UpdateFile();
        return QString();
    } catch (const Exception& e) {
        return e.Message();
    }
}

}  // namespace

TVerifyWindowState ReadVerifyWindowState(const QString& iniFile)
{
    TVerifyWindowState state;
    TVerifyTask& t = state.Task;
    t = NewVerifyTask();
    if (!iniFile.isEmpty() && QFileInfo::exists(iniFile)) {
        const TUnicodeIniFile ini = TUnicodeIniFile::CreateForRead(iniFile);
        state.Sources = ReadHistory(ini, QStringLiteral("VSource"));
        state.Dests = ReadHistory(ini, QStringLiteral("VDestination"));
        t.Source = ini.ReadString(VerifySection, QStringLiteral("Source"), QString());
        t.Dest = ini.ReadString(VerifySection, QStringLiteral("DestDir"), QString());
        t.TimeCount = ini.ReadInteger(VerifySection, QStringLiteral("TimeCount"), 0);
        t.Date = ReadToolDate(ini, VerifySection);
        t.VerifyMode = ini.ReadInteger(VerifySection, QStringLiteral("VerifyMode"), vmSeparated);
        t.UnCompress = ini.ReadBool(VerifySection, QStringLiteral("UnCompress"), true);
        t.NoDecrypt = ini.ReadBool(VerifySection, QStringLiteral("NoDecrypt"), false);
        ReadSecCopies(ini, t.BakSec, t.SyncSec, ProgramSettings.SecCopySettings);
    }
    // Only an archive is verified in the archive layouts.
    if (t.VerifyMode < vmSeparated || t.VerifyMode > vmOneZip || !IsZipName(t.Source)) t.VerifyMode = vmSeparated;
    t.AgeMode = 0;
    t.ProtMode = 0;
    t.Origin = true;
    t.ZipBase.clear();
    t.DriveIdent = DefaultDriveId();
    return state;
}

QString WriteVerifyWindowState(const QString& iniFile, const TVerifyWindowState& state)
{
    return Write(iniFile, [&state](TUnicodeIniFile& ini) {
        const TVerifyTask& t = state.Task;
        WriteHistory(ini, QStringLiteral("VSource"), state.Sources);
        WriteHistory(ini, QStringLiteral("VDestination"), state.Dests);
        ini.EraseSection(VerifySection);
        ini.WriteString(VerifySection, QStringLiteral("Source"), t.Source);
        ini.WriteString(VerifySection, QStringLiteral("DestDir"), t.Dest);
        ini.WriteInteger(VerifySection, QStringLiteral("Mode"), t.AgeMode);
        ini.WriteInteger(VerifySection, QStringLiteral("TimeCount"), t.TimeCount);
        ini.WriteString(VerifySection, QStringLiteral("Date"), StoredDate(t.Date));
        ini.WriteInteger(VerifySection, QStringLiteral("VerifyMode"), t.VerifyMode);
        ini.WriteBool(VerifySection, QStringLiteral("UnCompress"), t.UnCompress);
        ini.WriteBool(VerifySection, QStringLiteral("NoDecrypt"), t.NoDecrypt);
        WriteSecCopies(ini, t.BakSec, t.SyncSec);
        ini.WriteString(VerifySection, QStringLiteral("DriveId"), t.DriveIdent);
    });
}

TCleanupWindowState ReadCleanupWindowState(const QString& iniFile)
{
    TCleanupWindowState state;
    TCleanupTask& t = state.Task;
    t = NewCleanupTask();
    if (!iniFile.isEmpty() && QFileInfo::exists(iniFile)) {
        const TUnicodeIniFile ini = TUnicodeIniFile::CreateForRead(iniFile);
        const QString& c = CleanupSection;
        state.Folders = ReadHistory(ini, QStringLiteral("CSource"));
        state.SyncFolders = ReadHistory(ini, QStringLiteral("CSyncDir"));
        MapStoredAge(ini.ReadInteger(c, QStringLiteral("Mode"), 2), ini.ReadInteger(c, QStringLiteral("TimeCount"), 0),
                     t.AgeMode, t.TimeCount);
        t.Date = ReadToolDate(ini, c);
        t.TypeList = ini.ReadString(c, QStringLiteral("TypeList"), QString());
        t.Types = t.TypeList.trimmed().isEmpty() ? 0 : ini.ReadInteger(c, QStringLiteral("Types"), 0);
        if (t.Types < 0 || t.Types > 2) t.Types = 0;
        t.Compressed = ini.ReadBool(c, QStringLiteral("Compressed"), true);
        t.Subject = ini.ReadInteger(c, QStringLiteral("Subject"), csFiles);
        if (t.Subject < csFiles || t.Subject > csSecCopies) t.Subject = csFiles;
        t.UseRecycler = ini.ReadBool(c, QStringLiteral("UseRecycler"), false);
        t.EmptyDirs = ini.ReadBool(c, QStringLiteral("EmptyDirs"), true);
        const TQxSecCopySettings& d = ProgramSettings.SecCopySettings;
        ReadSecKeys(ini, t.BakSec, QStringLiteral("Bak"), d.BakPrefix, d.BakSuffix);
        ReadSecKeys(ini, t.SyncSec, QStringLiteral("Sync"), d.SyncPrefix, d.SyncSuffix);
        t.SecOptions = ini.ReadInteger(c, QStringLiteral("SecOptions"), DefaultSecOptions);
        ReadToolFilter(ini, c, t.FilterRegular, t.FilterMode, t.Filter);
    }
    t.FreeSpace = false;
    t.SpaceSize = DefaultSpaceSize;
    t.EmptyRoot = true;
    t.Sync = cySyncOff;
    t.DriveIdent = DefaultDriveId();
    return state;
}

QString WriteCleanupWindowState(const QString& iniFile, const TCleanupWindowState& state)
{
    return Write(iniFile, [&state](TUnicodeIniFile& ini) {
        const TCleanupTask& t = state.Task;
        const QString& c = CleanupSection;
        WriteHistory(ini, QStringLiteral("CSource"), state.Folders);
        WriteHistory(ini, QStringLiteral("CSyncDir"), state.SyncFolders);
        ini.EraseSection(c);
        ini.WriteInteger(c, QStringLiteral("Subject"), t.Subject);
        ini.WriteInteger(c, QStringLiteral("Mode"), t.AgeMode);
        ini.WriteInteger(c, QStringLiteral("TimeCount"), t.TimeCount);
        ini.WriteString(c, QStringLiteral("Date"), StoredDate(t.Date));
        ini.WriteInteger(c, QStringLiteral("Types"), t.Types);
        ini.WriteBool(c, QStringLiteral("UseRecycler"), t.UseRecycler);
        ini.WriteBool(c, QStringLiteral("EmptyDirs"), t.EmptyDirs);
        ini.WriteBool(c, QStringLiteral("Compressed"), t.Compressed);
        ini.WriteString(c, QStringLiteral("TypeList"), t.TypeList);
        WriteSecKeys(ini, t.BakSec, QStringLiteral("Bak"));
        WriteSecKeys(ini, t.SyncSec, QStringLiteral("Sync"));
        ini.WriteInteger(c, QStringLiteral("SecOptions"), t.SecOptions);
        WriteToolFilter(ini, c, t.FilterRegular, t.FilterMode, t.Filter);
        ini.WriteString(c, QStringLiteral("DriveId"), t.DriveIdent);
    });
}

}  // namespace corvasta
