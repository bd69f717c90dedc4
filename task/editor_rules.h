#pragma once
// The decisions of the task editor that need no window: the state of the
// task being edited, the title it shows, what the file commands do with an
// answer, and the proportions of the window's panels. The editor asks these
// and only shows the result.
#include "foundation/program_vocabulary.h"

#include <QString>
#include <QStringList>

#include <vector>

namespace corvasta {

// TEditStatus: the task in the editor was never saved, changed since it
// was read or saved, or stands as in its file. TACaptionType: the title of
// a new task without a name, of a name whose file is not there, of a task
// read from its file.

// Save is offered while there is something to write.
inline bool SaveEnabled(TEditStatus status)
{
    return status != esSaved;
}

struct TTaskTitle {
    QString Label;
    QString Hint;
};

// The title over the editor's pages and its tool tip. A task with
// synchronisation says so with " (S)"; a task's note adds its lines (split
// at its commas) to the tool tip.
TTaskTitle TaskTitle(TACaptionType type, const QString& taskFile, const QString& note, int syncMode);

// The caption of the editor window, with the user's name as the program's
// windows give it.
QString EditorCaption();

// --- The question before changes are lost ---------------------------------------

// The question asked when a changed task is left: for a task never saved
// or for the named file.
QString SaveChangesQuestion(const QString& taskFile);
// Only a changed task in a shown editor is asked about.
inline bool MustAskToSave(bool visible, TEditStatus status)
{
    return visible && status == esChanged;
}

enum TSaveAnswer { sqYes, sqNo, sqCancel };
// What the answer means: whether to save, the status after it (for No) and
// the result callers test (below 2: go on). Yes yields 0 only when the save
// succeeded; the caller passes saved.
struct TSaveQueryOutcome {
    bool Save = false;
    bool MarkSaved = false;
    int Result = 0;
};
TSaveQueryOutcome SaveQueryOutcome(TSaveAnswer answer, bool hasFile);
// The result of Yes once the save was tried.
inline int SaveQueryResultAfterSave(bool saved)
{
    return saved ? 0 : 2;
}

// --- Save --------------------------------------------------------------------

enum TSaveRoute {
    srSave,            // write to the task's file
    srSaveAs,          // the task has no file: ask for a name
    srReadOnlySaveAs,  // the file cannot be written: say so, then ask for a name
};
TSaveRoute SaveRoute(const QString& taskFile, bool fileExists, bool fileWritable);

// Save as to the task's own file is a plain save (which asks for the task
// password). File names are compared as the file system does: exactly.
bool IsSameTaskFile(const QString& a, const QString& b);

// How a fixed encryption password goes into a newly named file.
enum TFixedPasswordAnswer { fpCancel = -1, fpRetain = 0, fpEdit = 1, fpClear = 2 };
inline bool MustAskFixedPassword(bool fixPassword, const QString& cryptPwd)
{
    return fixPassword && !cryptPwd.isEmpty();
}

// The question when the automatic backups (slot indexes from 0) use the
// task saved under a new name; the names as the task lists show them.
QString SlotRenameQuestion(const QString& oldName, const std::vector<int>& slotList, const QString& newName);

// The task's name as lists show it: relative to the task folder below it.
QString TaskNameInFolder(const QString& file, const QString& taskFolder);

// --- Start -------------------------------------------------------------------

// A start runs what the window shows: a task with changes not in its file
// is saved first, or, when the user declines, runs from a copy of what the
// window shows while its file stays as it is.
enum TStartStep {
    ssRun,           // run the file as it is
    ssRunShown,      // run what the window shows, leaving the file alone
    ssSaveAsFirst,   // a new task: save it under a name, then run
    ssSaveFirst,     // save the changes, then run
    ssAskNew,        // ask "Save new backup task?"
    ssAskChanged,    // ask to save the changes
    ssStop,          // nothing runs
};
TStartStep StartStep(TEditStatus status, bool hasFile);
// The step after the answer to the question StartStep asked.
TStartStep StartStepAfter(TStartStep asked, TSaveAnswer answer);

// --- Time schedule -------------------------------------------------------------

// The time schedule of a task that has a slot already: a new one beside it
// (asked without the question of a first schedule), the existing one, or
// nothing; a task without a slot gets a new one after that question.
enum TScheduleChoice { scCancel, scAdd, scEdit, scNew };

// --- The edit menu of the destination box --------------------------------------

// Which of its items act: paste with text on the clipboard; cut, copy and
// delete with a selection; clearing the list when it holds more than the
// text shown.
struct TEditMenuState {
    bool Paste = false;
    bool CutCopyDelete = false;
    bool ClearList = false;
};
inline TEditMenuState EditMenuState(bool clipboardHasText, bool hasSelection, int historyCount)
{
    return {clipboardHasText, hasSelection, historyCount > 1};
}

// --- Window geometry ---------------------------------------------------------

// A stored client size too small for the window's design gives the design
// size: a width below 90 % of it, a height below it.
int StoredEditorWidth(int stored, int defWidth);
int StoredEditorHeight(int stored, int defHeight);

// A panel's size from its stored share of the room (per mille), or from the
// design's share when the stored one lies outside lowNum/den .. highNum/den
// of the room (roomForLimits; the free width for the right panel).
int PanelSize(int storedPerMille, int room, int roomForLimits, int designPerMille, int lowNum, int highNum, int den);
// The right panel: a fifth to four fifths of the width left beside it.
int RightPanelWidth(int storedPerMille, int clientWidth, int designPerMille);
// The selections panel: a quarter to three quarters of the page height.
int SelectionsHeight(int storedPerMille, int pageHeight, int designPerMille);
// Size × 1000 / room; 0 for no room.
int PerMille(int size, int room);

// "350‰" as stored, and back: the number before "‰", 0 when there is none.
QString PerMilleText(int value);
int ReadPerMille(const QString& text);

}  // namespace corvasta
