#pragma once
// When the task editor shows the status window, and what it shows: a count
// of a source started by the person waits behind it ("Scanning
// directories", the folder, what was found, Cancel); one the editor starts
// by itself after a small edit runs unseen; applying directory filters
// shows it without Cancel. The editor asks these and only shows the result.
#include <QString>

#include <cstdint>

namespace corvasta {

// Why the editor counts the selected source.
enum TCountCause {
    ccShown,         // picked, added, replaced, a "Count files" button, a type filter, the sense of the tags
    ccTagged,        // a subfolder tagged or untagged in the tree
    ccFilesEdited,   // an edit on the Files tab, counted a moment later
    ccFilesAdded,    // single files added as a source
    ccFiltersApplied // directory filters applied or removed
};

// Whether an edit of that cause counts the source again. noAutoUpdate: the
// source holds too many files to be counted by itself after an edit; the
// sense of the tags and the directory filters change which folders count,
// and are counted whatever the source's size.
bool CountFollowsEdit(TCountCause cause, bool noAutoUpdate);
// Whether that count shows the status window. noAutoUpdate: the source
// holds too many files to be counted by itself after an edit.
bool CountShowsStatus(TCountCause cause, bool noAutoUpdate);

// The caption of the count's window: "Corvasta - Scanning directories".
QString ScanStatusTitle();
// The count's information line: "Found: " and the count phrase of the
// included files so far.
QString ScanFoundText(int32_t files, int64_t bytes);
// The caption while directory filters are applied: "Corvasta - " and the
// task's title as the editor shows it (name of the task).
QString FilterStatusTitle(const QString& taskCaption);
// Its status line.
QString FilterStatusText();

// The program minimised shows no status window; the editor waits all the
// same.
struct TStatusShowing {
    bool ShowWindow;
    bool DisableEditor;
};
TStatusShowing StatusShowing(bool programMinimised);

// After the status window: the editor takes input again and stands in
// front; the source list gets the focus when the editor is on screen and
// the list can take it.
struct TStatusEnd {
    bool EnableEditor;
    bool RaiseEditor;
    bool FocusSourceList;
};
TStatusEnd StatusEnd(bool editorVisible, bool sourceListCanFocus);

}  // namespace corvasta
