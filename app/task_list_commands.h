#pragma once
// What the commands of the backup tasks page do to the list of task files,
// apart from the window that offers them: the page only passes its
// selection in and shows the list that comes back.
#include "app/program_settings.h"

#include <QString>
#include <QStringList>

#include <vector>

namespace corvasta {

using TTaskList = std::vector<TTaskListEntry>;

// The task file an entry names: placeholders expanded, a relative name
// below the task folder, Ext added (backup tasks' "buj" unless told);
// empty for a comment line.
QString TaskFileOfEntry(const TTaskListEntry& entry, const QString& ext = QStringLiteral("buj"));

// The entry's form of a task file: relative to the task folder when below it.
QString EntryTextOfFile(const QString& file);

// The index of the entry naming File (as a task file, not as a comment);
// -1 when the list has none.
int IndexOfTaskFile(const TTaskList& list, const QString& file, const QString& ext = QStringLiteral("buj"));

// Why File cannot be opened as a task of the list Kind (a backup, restore,
// verify or cleanup task), naming the file and the cause (missing,
// unreadable, not such a task file); empty when it reads as one.
QString RefusedTaskFileText(const QString& file, TTaskListKind kind = tlBackup);
// Takes the files that are no tasks of the list Kind out of Files; the
// causes, one line per file, or empty when all are tasks.
QString RefuseNonTaskFiles(QStringList& files, TTaskListKind kind);

// Files chosen in the open dialog, in the dialog's order. One file goes
// before the entry at Before (at the top when Before < 0) when the list does
// not hold it yet; an entry already there stays where it is. Several files
// end at the top in the dialog's order (new ones inserted, known ones moved
// up). Returns the index of the first file's entry.
int AddOpenedTasks(TTaskList& list, const QStringList& files, int before, const QString& ext = QStringLiteral("buj"));

// The selected entries (any order) removed; returns the index of the entry
// that becomes current: the one now at the first removed position, or the
// last one; -1 when the list is empty.
int RemoveEntries(TTaskList& list, const std::vector<int>& selected);

// Moves the selected entries one place up (Up) or down; a selected block at
// the edge stays put and the others close up to it. Returns the indices of
// the moved entries, in the order they were handled (the first is the new
// current one).
std::vector<int> MoveEntries(TTaskList& list, const std::vector<int>& selected, bool up);

// Sorts each block of task entries between comment lines, case-insensitively;
// the comment lines stay where they are.
void SortTaskBlocks(TTaskList& list);

// A comment line with Text before the entry at Before (at the end of the
// list when Before is no entry's index); returns the comment's index.
int InsertCommentLine(TTaskList& list, const QString& text, int before);

// Whether each entry's task file is there now (a volume mounted since).
void RefreshMissing(TTaskList& list);

// The entry SelectCurrentTask selects: the one of CurrentTask, else the
// first task entry; -1 when there is none.
int EntryToSelect(const TTaskList& list, const QString& currentTask);

// The task files the notification-area menu offers to start: those of the
// list's task entries whose file is there, in the list's order.
QStringList StartableTaskFiles(const TTaskList& list);

// How a start of the selected entries runs: one selected entry runs here in
// the progress window; none or several are asked about first (in sequence
// or in parallel, each in processes of their own).
enum class TStartKind { skNewTask, skHere, skAsk };
TStartKind StartKindOf(bool hasCurrentTask, int selectedCount, bool runnerBusy);

// The command line of a start in sequence or in parallel without the task
// files: the program and "/force /noaction /prompt:<wait|delay> /ini:<file>
// /hide", one argument each.
QStringList BaseStartArguments(bool closeAutomatically, const QString& settingsFile);

}  // namespace corvasta
