#pragma once
// What a tools page shows of the selected restore, verify or clean-up task
// file, read straight from the file: every key has its default, so a file
// that lacks keys (or is not there) never fails.
#include "app/program_settings.h"
#include "foundation/time_types.h"

#include <QString>

namespace corvasta {

struct TToolSummary {
    bool Found = false;  // the file is there: start, shortcut and schedule act
    QString TaskFile;    // the full name; empty when not found
    QString Name;        // the file's name without folder and extension
    QString From;        // the backup (or the folder cleaned up)
    QString To;          // where a restore or verify goes (not for clean-up)
    QString ModeLabel;   // "Restore from single zip archive:" ...
    QString Info;        // the age, filter, overwrite or type lines
    QString LogFile;     // the task's log file
};

// The summary of the page's entry (as the list holds it); Today is the
// day an unreadable date is counted back from.
TToolSummary ToolTaskSummary(TTaskListKind kind, const QString& entry, TDateTime today);

}  // namespace corvasta
