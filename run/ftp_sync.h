#pragma once
// Synchronisation of a folder on an FTP server with its source folder. The
// decisions are those of the local synchronisation; only the walk differs:
// the server is read by listings and changed through the backup target,
// every change by a path below the task's base folder. No trash on a
// server, and a lost connection ends the walk at once.
#include "run/destination_sync.h"
#include "services/ftp_backup_target.h"

#include <functional>

namespace corvasta {

class TFtpDestinationSync : public TDestinationSync {
public:
    // lost: the connection broke for good (the run is to stop).
    TFtpDestinationSync(TSyncEnv env, IFtpBackupTarget& target, std::function<void(const QString& error)> lost);

    // One step for a source whose copies lie in destRel below the base
    // folder.
    bool SyncFtpSource(const TTaskSettings& task, int sourceIndex, const QString& sourceDir, const QString& destRel,
                       int& deleted);

protected:
    bool SyncTop(const TLevel& top, int& deleted, int& examined) override;
    // Counting would cost a listing of the whole server tree first.
    int CountForStep(const TTaskSettings&, const TExtensionList& source, const QString&) override
    {
        return static_cast<int>(source.SyncCount);
    }
    // As the server lists them: a copy whose name the server keeps in
    // another case is still its source's.
    QString DestFileName(const QString& sourceName) const override
    {
        return target_.ListedName(TDestinationSync::DestFileName(sourceName));
    }
    QString DestDirName(const QString& sourceName) const override
    {
        return target_.ListedName(TDestinationSync::DestDirName(sourceName));
    }

private:
    // removed: set when the folder itself went as emptied.
    bool FtpSyncDir(const TLevel& level, int& deleted, int& examined, bool* removed = nullptr);
    bool ExamineFtpFile(const TLevel& level, const TSourceFolder& src, const QString& name,
                        const TFtpTargetEntry& entry, const QHash<QString, TFtpTargetEntry>& files, int& deleted,
                        int& examined, bool& gone);
    bool RemoveFtpFile(const TLevel& level, const TSourceFolder& src, const QString& name,
                       const TFtpTargetEntry& entry, const TDerivedName& derived,
                       const QHash<QString, TFtpTargetEntry>& files, int& deleted, bool& gone);
    bool RemoveFtpDir(const TLevel& level, const TSourceFolder& src, const QString& name, const QStringList& dirs,
                      int& deleted, int& examined, bool& gone);
    bool CountServerFiles(const QString& rel, int& count);
    QString ServerRel(const TLevel& level) const;
    // Reports a failed server operation; false.
    bool ServerFailed(const QString& text, const QString& error);
    bool Broken() const { return lost_ || Stopped(); }

    IFtpBackupTarget& target_;
    std::function<void(const QString&)> onLost_;
    QString destRel_;
    bool lost_ = false;
};

}  // namespace corvasta
