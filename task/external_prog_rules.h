#pragma once
// What the external programs dialog shows of a program run before or after
// the backup, and what its controls store.
#include "task/external_prog.h"

#include <QString>

namespace corvasta {

inline constexpr int DefaultProgWait = 5;  // seconds offered when there is no limit yet
inline constexpr int MaxProgWait = 3600;
inline constexpr int MaxPreErrorLevel = 255;

struct TProgControls {
    bool Enabled = false;
    QString Command;
    bool WaitLimited = false;  // "Do not wait more than"
    int Seconds = DefaultProgWait;
    bool IgnoreTimeout = false;
    bool Admin = false;
    bool Console = false;
    int ErrorLevel = 1;  // before the backup only
    bool SkipCanceled = false, SkipErrors = false, SkipIdle = false;  // after it only
};

TProgControls ProgControlsOf(const TExternalProg& p, bool post);
// An empty command is never enabled.
TExternalProg ProgFromControls(const TProgControls& c, bool post);

// The command as the history keeps it: without the quotes around a command
// that is one quoted text.
QString HistoryEntryOf(const QString& command);
// A history entry chosen for the command field. Before the backup: a path
// with blanks and no arguments (no quote, one full stop, no blank before a
// "-" or "/" that would begin an option or a path argument) is quoted.
// After it: an entry without quotes whose extension holds no blank is
// quoted when it holds a blank.
QString PreCommandFromHistory(const QString& entry);
QString PostCommandFromHistory(const QString& entry);

// The program a command line names: its first blank-separated token, a
// token in double quotes may hold blanks.
QString ProgramOfCommand(const QString& command);

}  // namespace corvasta
