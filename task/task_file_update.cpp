// A task file changed in place rather than written whole: what a run
// records in it, read back for the control panel, and the hint of its
// synchronisation read without reading the whole task.
#include "task/task_file.h"

#include "foundation/file_attributes.h"
#include "foundation/safe_format.h"
#include "foundation/system_errors.h"
#include "platform/translation.h"
#include "task/task_file_parts.h"

#include <QFile>
#include <QFileInfo>

#include <functional>

namespace corvasta {

using namespace task_file_parts;

namespace {

// A read-only task file is made writable for an update and read-only again
// afterwards, whatever happens in between.
class TWritableForUpdate {
public:
    explicit TWritableForUpdate(const QString& fileName)
        : name_(fileName),
          // Only the mode bits: Qt's "user" flags describe the caller and
          // would be set back as owner bits.
          before_(QFile::permissions(fileName) &
                  (QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner | QFileDevice::ReadGroup |
                   QFileDevice::WriteGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther |
                   QFileDevice::WriteOther | QFileDevice::ExeOther)),
          madeWritable_(!(before_ & QFileDevice::WriteOwner))
    {
        if (madeWritable_) QFile::setPermissions(name_, before_ | QFileDevice::WriteOwner);
    }
    TWritableForUpdate(const TWritableForUpdate&) = delete;
    TWritableForUpdate& operator=(const TWritableForUpdate&) = delete;
    ~TWritableForUpdate()
    {
        if (madeWritable_) QFile::setPermissions(name_, before_);
    }

private:
    QString name_;
    QFileDevice::Permissions before_;
    bool madeWritable_;
};

// What both updates of a task file share: the file must be there, is made
// writable for the write and set back after, and a failure is told as the
// file's.
TTaskFileResult UpdateTaskFileWith(const QString& fileName, const std::function<void()>& write)
{
    TTaskFileResult result;
    const QString failed = SafeFormat(Tr("Could not update task file: \"%s\""), fileName);
    if (fileName.isEmpty() || !QFileInfo(fileName).isFile()) {
        result.Error = failed;
        return result;
    }
    const TWritableForUpdate writable(fileName);
    try {
        write();
        result.Ok = true;
    } catch (const EIniWriteError&) {
        result.Error = failed;
    } catch (const Exception& e) {
        result.Error = e.Message();
    }
    return result;
}

}  // namespace

TTaskFileResult UpdateTaskFile(const QString& fileName, TTaskSettings& task, TDateTime startTime)
{
    return UpdateTaskFileWith(fileName, [&] {
        // Written into the file as it stands: a task file kept by hand keeps
        // its encoding, line ends, order and comments.
        const TUnicodeIniFile ini = TUnicodeIniFile::CreateForRead(fileName);
        TMemIniFile changes;
        const QString& g = GlobalSection;
        if (ini.SectionExists(QStringLiteral("Unicode"))) {
            changes.WriteString(QStringLiteral("Unicode"), QStringLiteral("Program"), QString::fromLatin1(ProgramName));
            changes.WriteString(QStringLiteral("Unicode"), QStringLiteral("Version"), QString::fromLatin1(VersionText));
        }
        task.LastCrypt = task.Encrypt != 0 ? 1 : 0;
        task.ChangedEnc = false;
        changes.WriteBool(g, QStringLiteral("ChangedEnc"), false);
        ++task.BackupCount;
        changes.WriteInteger(g, QStringLiteral("BackupCount"), task.BackupCount);
        task.LastBackup = startTime;
        changes.WriteDateTime(g, QStringLiteral("LastBackup"), startTime);
        // Each source's counters go back to the section it was read from:
        // sections that are missing or name no folder hold no source, so
        // the list position is no section number.
        const std::vector<int> sections = SourceSections(ini);
        for (size_t i = 0; i < task.Sources.size() && i < sections.size(); ++i) {
            const TExtensionList& src = task.Sources[i];
            const QString s = DirSectionName(sections[i]);
            changes.WriteInteger(s, QStringLiteral("FileCount"), src.ICount);
            changes.WriteInteger(s, QStringLiteral("ByteCountH"),
                                 static_cast<int32_t>(static_cast<uint64_t>(src.IBytes) >> 32));
            changes.WriteInteger(s, QStringLiteral("ByteCountL"),
                                 static_cast<int32_t>(static_cast<uint32_t>(src.IBytes & 0xFFFFFFFF)));
            changes.WriteInt64(s, QStringLiteral("SyncCount"), src.SyncCount);
        }
        UpdateIniFileInPlace(fileName, changes, {{g, QStringLiteral("Program")}, {g, QStringLiteral("Version")}});
    });
}

TTaskFileResult RecordTaskRun(const QString& fileName, TDateTime startTime, int exitCode, const QString& reason,
                              const TRunReason& code)
{
    return UpdateTaskFileWith(fileName, [&] {
        TMemIniFile changes;
        TIniKeyList removals;
        changes.WriteDateTime(GlobalSection, QStringLiteral("LastRun"), startTime);
        changes.WriteInteger(GlobalSection, QStringLiteral("LastResult"), exitCode);
        // A run that went well leaves no reason of an earlier failure behind.
        const QString text = exitCode == 0 ? QString() : reason.simplified();
        if (!text.isEmpty()) changes.WriteString(GlobalSection, QStringLiteral("LastRunText"), text);
        else removals.push_back({GlobalSection, QStringLiteral("LastRunText")});
        // The code beside the words: older programs read the words, this
        // one says the code again in the language chosen when it is read.
        if (!text.isEmpty() && !code.IsEmpty()) {
            changes.WriteString(GlobalSection, QStringLiteral("LastRunCode"), code.Code);
            changes.WriteString(GlobalSection, QStringLiteral("LastRunValues"), code.StoredValues());
        } else {
            removals.push_back({GlobalSection, QStringLiteral("LastRunCode")});
            removals.push_back({GlobalSection, QStringLiteral("LastRunValues")});
        }
        UpdateIniFileInPlace(fileName, changes, removals);
    });
}

TTaskFileResult UpdateTaskLogSettings(const QString& fileName, int logMode, const QString& logName)
{
    return UpdateTaskFileWith(fileName, [&] {
        TMemIniFile changes;
        changes.WriteInteger(GlobalSection, QStringLiteral("LogFile"), logMode);
        changes.WriteString(GlobalSection, QStringLiteral("LogName"), logName);
        UpdateIniFileInPlace(fileName, changes);
    });
}

TTaskFileResult CarryRunRecord(const QString& copy, const QString& fileName)
{
    if (!QFileInfo(copy).isFile()) {
        TTaskFileResult result;
        result.Error = SafeFormat(Tr("File not found: \"%s\""), copy);
        return result;
    }
    return UpdateTaskFileWith(fileName, [&] {
        const TUnicodeIniFile from = TUnicodeIniFile::CreateForRead(copy);
        TMemIniFile changes;
        TIniKeyList removals;
        for (const char* key : {"BackupCount", "LastBackup", "LastCrypt", "ChangedEnc", "LastRun", "LastResult",
                                "LastRunText", "LastRunCode", "LastRunValues"}) {
            const QString name = QString::fromLatin1(key);
            if (from.ValueExists(GlobalSection, name))
                changes.WriteString(GlobalSection, name, from.ReadString(GlobalSection, name, QString()));
            else
                removals.push_back({GlobalSection, name});
        }
        UpdateIniFileInPlace(fileName, changes, removals);
    });
}

QString StoredRunReasonText(const TMemIniFile& ini)
{
    const TRunReason code{ini.ReadString(GlobalSection, QStringLiteral("LastRunCode"), QString()),
                          TRunReason::ValuesFromStored(
                              ini.ReadString(GlobalSection, QStringLiteral("LastRunValues"), QString()))};
    const QString said = code.IsEmpty() ? QString() : code.Text();
    return !said.isEmpty() ? said : ini.ReadString(GlobalSection, QStringLiteral("LastRunText"), QString());
}

TTaskRunRecord ReadTaskRunRecord(const QString& fileName)
{
    TTaskRunRecord record;
    if (fileName.isEmpty() || !QFileInfo(fileName).isFile()) return record;
    try {
        const TUnicodeIniFile ini = TUnicodeIniFile::CreateForRead(fileName);
        TDateTime when = 0;
        if (!TryReadStoredDateTime(Trim(ini.ReadString(GlobalSection, QStringLiteral("LastRun"), QString())), when) ||
            when <= 0)
            return record;
        record.Time = when;
        record.Result = ini.ReadInteger(GlobalSection, QStringLiteral("LastResult"), 0);
        record.Text = StoredRunReasonText(ini);
    } catch (const Exception&) {
        return TTaskRunRecord{};
    }
    return record;
}

QString GetSyncModeHint(const QString& fileName, bool& isUpdate)
{
    isUpdate = true;
    if (!QFileInfo(fileName).isFile()) return QString();
    try {
        const TUnicodeIniFile ini = TUnicodeIniFile::CreateForRead(fileName);
        const QString& g = GlobalSection;
        if (ini.ReadBool(g, QStringLiteral("ClearDest"), false)) {
            isUpdate = false;
            const int index = BackupModeIndex(true, ini.ReadBool(g, QStringLiteral("ArchBit"), false),
                                              ini.ReadBool(g, QStringLiteral("UseArch"), false));
            return Tr("Backup mode") + QStringLiteral(": ") + BackupModeName(index);
        }
        const int syncMode = ini.ReadInteger(g, QStringLiteral("SyncMode"), 0);
        if (syncMode <= syOff || syncMode > sySelectedDelete) return QString();
        return Tr("Synchronize") + QStringLiteral(" - ") + SyncModeName(syncMode);
    } catch (const Exception&) {
        return QString();
    }
}

}  // namespace corvasta
