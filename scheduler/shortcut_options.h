#pragma once
// The start options of a desktop shortcut or a starter task: what the
// shortcut window holds, read from and turned into an option text.
#include <QString>
#include <QStringList>

namespace corvasta {

struct TShortcutOptions {
    QStringList Tasks;          // the backup tasks offered
    QStringList Selected;       // those chosen, in list order
    int Action = 0;             // 0 none, 1 prompt, 2 standby, 3 hibernate, 4 logoff, 5 shutdown, 6 restart
    bool WriteLog = false;
    bool Terminate = false;     // only for the end actions 4-6
    bool LockScreen = false;
    bool LockScreenVisible = true;
    int ActErr = 0;
    QString IniFile;
};

// Applies an option text to the choices (unknown options and tasks not
// offered are dropped).
void ParseShortcutOptions(const QString& text, TShortcutOptions& o);
// The options alone, beginning with "/force".
QString BuildShortcutOptions(const TShortcutOptions& o);
// The chosen tasks (quoted when they hold a blank), each followed by a
// blank, then the options.
QString ShortcutCommandLine(const TShortcutOptions& o);

}  // namespace corvasta
