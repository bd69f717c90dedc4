#pragma once
// The name of the archive a run writes in the one-archive layouts, and what
// a start from the editor asks about it before the run.
#include <QString>

namespace corvasta {

struct TTaskSettings;

// The archive name of a run from a name pattern (the task's or the command
// line's): the name placeholders expanded with the volume label and the
// backup count, "QX-Zip-" and today's date for an empty pattern; ".zip"
// appended unless the name ends with it.
QString MakeZipName(const QString& Pattern, const QString& Volume, int BackupCount);

// The task's archive name for its next run (its first source's volume label
// and its backup count fill the placeholders).
QString TaskZipName(const TTaskSettings& task);

// What a start from the editor asks before a run into one archive.
enum TZipNameStep {
    znNone,            // nothing: the run takes the task's name
    znConfirmFtp,      // "Write to zip archive: " and the name, on the server
    znConfirmReplace,  // the archive is there already: replace it?
    znAskName,         // the task names no archive: the user gives the name
};
// archiveExists: a local archive of TaskZipName is in the destination
// folder as entered.
TZipNameStep ZipNameStep(const TTaskSettings& task, bool archiveExists);

// The archive the question of znConfirmReplace is about: the destination as
// entered (placeholders not expanded) and the archive name.
QString ExistingArchivePath(const TTaskSettings& task);

}  // namespace corvasta
