#pragma once
// What the editor is told of the backup folder of one of a task's sources:
// whether deleting it with the source may be offered, and how a deletion
// went. The run finds and deletes the folder (run/source_backup_removal.h).
#include <QString>

namespace corvasta {

struct TSourceBackup {
    bool Offer = false;  // the deletion may be offered
    bool Ftp = false;
    QString Base;        // local: the destination folder; FTP: the server's folder
    QString Folder;      // local: the full path; FTP: the path below Base
    QString Shown;       // the folder as the question names it
};

struct TRemovalResult {
    bool Deleted = false;
    int Files = 0;
    // The information or error to show.
    QString Message;
};

}  // namespace corvasta
