#include "tools/tool_window_settings.h"

#include "foundation/destinations.h"
#include "foundation/exceptions.h"
#include "foundation/unicode_ini_file.h"
#include "tools/tool_sections.h"
#include "tools/tool_task_file.h"

#include <QFileInfo>

namespace corvasta {

namespace {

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

namespace {

// The verify window keeps these of a task, in this order; a layout's
// archive base, a fixed password, a log or a mail report are a task file's.
constexpr TVerifyKey VerifyWindowKeys[] = {
    TVerifyKey::Source,     TVerifyKey::DestDir,   TVerifyKey::Age,       TVerifyKey::Date, TVerifyKey::VerifyMode,
    TVerifyKey::UnCompress, TVerifyKey::NoDecrypt, TVerifyKey::SecCopies, TVerifyKey::DriveId};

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
        ReadVerifyKeys(ini, t, VerifyWindowKeys);
    }
    CheckVerifyMode(t);
    t.AgeMode = 0;
    t.ProtMode = 0;
    t.Origin = true;
    t.ZipBase.clear();
    // The drive identifier is the program's default, not the section's.
    t.DriveIdent = DefaultDriveId();
    return state;
}

QString WriteVerifyWindowState(const QString& iniFile, const TVerifyWindowState& state)
{
    return Write(iniFile, [&state](TUnicodeIniFile& ini) {
        WriteHistory(ini, QStringLiteral("VSource"), state.Sources);
        WriteHistory(ini, QStringLiteral("VDestination"), state.Dests);
        ini.EraseSection(kVerifySection);
        WriteVerifyKeys(ini, state.Task, VerifyWindowKeys);
    });
}

namespace {

// The clean-up window keeps these of a task, in this order; a folder, a
// synchronisation, a space goal, a log or a mail report are a task file's.
constexpr TCleanupKey CleanupWindowKeys[] = {
    TCleanupKey::Subject,   TCleanupKey::Age,        TCleanupKey::Date,      TCleanupKey::Types,
    TCleanupKey::UseRecycler, TCleanupKey::EmptyDirs, TCleanupKey::Compressed, TCleanupKey::TypeList,
    TCleanupKey::BakCopies, TCleanupKey::SyncCopies, TCleanupKey::SecOptions, TCleanupKey::Filter,
    TCleanupKey::DriveId};

}  // namespace

TCleanupWindowState ReadCleanupWindowState(const QString& iniFile)
{
    TCleanupWindowState state;
    TCleanupTask& t = state.Task;
    t = NewCleanupTask();
    if (!iniFile.isEmpty() && QFileInfo::exists(iniFile)) {
        const TUnicodeIniFile ini = TUnicodeIniFile::CreateForRead(iniFile);
        state.Folders = ReadHistory(ini, QStringLiteral("CSource"));
        state.SyncFolders = ReadHistory(ini, QStringLiteral("CSyncDir"));
        QStringList unused;  // a value that cannot be used takes its default
        ReadCleanupKeys(ini, t, CleanupWindowKeys, unused);
        if (t.TypeList.trimmed().isEmpty()) t.Types = 0;
    }
    t.FreeSpace = false;
    t.SpaceSize = DefaultSpaceSize;
    t.EmptyRoot = true;
    t.Sync = cySyncOff;
    // The drive identifier is the program settings', not the section's.
    t.DriveIdent = DefaultDriveId();
    return state;
}

QString WriteCleanupWindowState(const QString& iniFile, const TCleanupWindowState& state)
{
    return Write(iniFile, [&state](TUnicodeIniFile& ini) {
        WriteHistory(ini, QStringLiteral("CSource"), state.Folders);
        WriteHistory(ini, QStringLiteral("CSyncDir"), state.SyncFolders);
        ini.EraseSection(kCleanupSection);
        WriteCleanupKeys(ini, state.Task, CleanupWindowKeys);
    });
}

}  // namespace corvasta
