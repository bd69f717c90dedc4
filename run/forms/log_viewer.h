#pragma once
// The logs in the shared text viewer: buttons that jump from run to run
// (the header line each run begins with) and from error line to error
// line; the last log with a fallback when it is missing, another log picked
// by the user, and deleting the last log.
#include "foundation/forms/show_text_dialog.h"

#include <QString>

#include <functional>

class QWidget;

namespace corvasta {

// The start of the header line of every run in a log, and the mark of an
// error line.
QString LogSectionMarker();
inline constexpr const char* LogErrorMarker = " *** ";

// How the viewer shows a log: the program's title, the run and error jumps,
// the log filter, every tool (without Delete unless AllowEdit).
TShowTextRequest LogViewRequest(const QString& LogName, bool AllowEdit, bool Modal,
                                const TPrinterSettings& Printer);

// What the log commands work on: the log of the operation and the program's
// default log, and where the questions appear.
struct TLogViewContext {
    QString LastLogFile;
    QString DefaultLogName;
    QString LogDir;
    int ActMode = 0;          // the level of the log that is open (0: none)
    bool ShowModal = true;    // modal while no window of the program is shown
    TPrinterSettings Printer;
    QWidget* Anchor = nullptr;  // the window the questions are placed by
    // Picks a log file (Name in and out); null: the open dialog.
    std::function<bool(QString& Name)> SelectLogFile;
};

// Shows a log (empty: the default log); false when the file does not exist.
// An open viewer is closed first.
bool ShowProt(const QString& LogName, bool AllowEdit, const TLogViewContext& Context);

// The last log, or when it is missing the user's choice of another one
// ("Select") or the default log ("Default"). With CheckMode only while a log
// is open. "No log available!" when nothing is shown; false then.
bool ProtView(bool CheckMode, bool AllowEdit, TLogViewContext& Context);

// "Show other ...": a log picked in the log folder.
bool ViewLogFileItemClick(TLogViewContext& Context);

// "Delete ...": the last log, else the default log, after asking; the last
// log becomes the default log when that remains, else empty.
void ProtDelClick(TLogViewContext& Context);

// The open dialog of the log commands, in Folder, titled Title.
bool SelectLogFileDialog(QWidget* Parent, const QString& Folder, const QString& Title, QString& Name);

}  // namespace corvasta
