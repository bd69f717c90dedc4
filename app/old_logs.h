#pragma once
// Deleting the program's old logs: by the age the log settings give, at
// program start when they ask for it, and on demand from the main window's
// menu (with a selection the user may have changed for that one time).
#include "foundation/program_vocabulary.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

namespace corvasta {

struct TOldLogsResult {
    QString Folder;
    QStringList Deleted;  // full names
    QStringList Failed;   // full name, ": ", why
    // Why nothing in the folder was looked at; empty when it was (a folder
    // that does not exist has nothing to delete and is no failure).
    QString FolderError;

    bool Ok() const { return Failed.isEmpty() && FolderError.isEmpty(); }
};

// The moment before which a log counts as old: now minus Count days,
// weeks, months or twelve months (Mode 1 to 4), or the selection's Date
// for Mode 0. Invalid (nothing is old) for any other mode, and for a count
// below one: a damaged setting never makes every log old.
QDateTime OldLogLimit(const TDateSelection& selection, const QDateTime& now);

// Deletes the logs in Folder (not in its subfolders) last written before
// the limit of Selection. Only the program's own logs go: regular files
// named "*.log" that begin with the header line of a run of this program.
// A folder that is a symlink is refused; links, subfolders and any other
// file stay.
TOldLogsResult DeleteOldLogs(const QString& folder, const TDateSelection& selection, const QDateTime& now);

// The selection the on-demand command offers the user: a copy of the
// stored one (which the command never changes) with its date preset to now
// less one unit's usual span: 168 hours, 28 days, 6 months or 12 months
// (6 months for any other mode).
TDateSelection OnDemandLogSelection(const TDateSelection& stored, const QDateTime& now);

// At program start: with the automatic deletion set, the old logs of the
// log folder go; otherwise nothing is done (Folder stays empty). Automatic
// deletion needs an age (Mode 1 to 4): the fixed date of Mode 0 is only a
// choice of the on-demand command.
TOldLogsResult DeleteOldLogsAtStart(const TQxSettings& settings, const QString& logFolder, const QDateTime& now);

// What a deletion did, one line each: every deleted log, every failure.
QStringList OldLogsReport(const TOldLogsResult& result);

// The main window shown for the first time since the program started:
// DeleteOldLogsAtStart with the program's settings in its log folder, each
// line of the report on the error output; a failure also marks the exit
// code (foundation/side_failures.h). Every later call does nothing (a
// window brought back from the notification area is no new start). Batch
// runs and the other starts never delete logs by themselves.
TOldLogsResult DeleteOldLogsOnFirstShow(const QDateTime& now);
// The summary of the on-demand command: the folder, a line break, and
// "No files deleted" / "1 file deleted" / "%u files deleted".
QString OldLogsSummary(const TOldLogsResult& result);

}  // namespace corvasta
