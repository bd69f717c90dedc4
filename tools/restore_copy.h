#pragma once
// The copy pass of a restore: folders, files and links of a confirmed
// candidate list, each file with the worker that fits its copy. A file is
// written under a temporary name and takes the place of an existing one
// only when complete, so a failed, cancelled or wrong-password restore
// leaves every existing file as it was. Links are made last, so no file of
// the run is written through a link the run created.
#include "foundation/folder_link_guard.h"
#include "run/log_service.h"
#include "run/run_interfaces.h"
#include "tools/file_transfer_list.h"
#include "tools/restore_task.h"

#include <QSet>
#include <QString>

namespace corvasta {

struct TRestoreCounts {
    int Done = 0;      // files and links handled, failed ones included
    int Errors = 0;
    int Warnings = 0;
};

class TRestoreCopier {
public:
    TRestoreCopier(const TRestoreTask& task, TLogService& log, TRunControl* control, TRunObserver* observer);

    // The password that read the archives' names, when the scan needed one.
    void SetArchivePassword(const QString& password, int keyMode);
    void RestoreFiles(TFileTransferList& list, TRestoreCounts& counts);
    // The destinations written by this run (the synchronisation keeps them).
    const QSet<QString>& Restored() const { return restored_; }
    // Removes the folders below root (root itself stays) that hold nothing
    // but folders removed this way. A link counts as an entry and is never
    // followed. True when root's subtree went entirely.
    bool RemoveEmptyDirs(const QString& root, const QString& subDir = QString());
    // Whether dir is reached from the restore folder without a symbolic link
    // planted on the way: nothing is written or deleted through one. Such a
    // link is named in the log (once) and left alone. A restore to the
    // places of origin writes to the user's own tree, links included.
    bool FolderSafe(const QString& dir);

private:
    int RestoreFile(const TFileTransferInfo& e, class TZipRead* zip, QString& dest, QString& errMsg);
    bool CreateLink(const QString& linkFile, const QString& linkPath);
    void Error(const QString& text, const QString& detail);
    bool Stopped() const { return control_ && control_->Stopped(); }

    const TRestoreTask& task_;
    TLogService& log_;
    TRunControl* control_;
    TRunObserver* observer_;
    QString cryptPwd_;
    int keyMode_ = 0;
    QSet<QString> restored_;
    TFolderLinkGuard links_;
};

}  // namespace corvasta
