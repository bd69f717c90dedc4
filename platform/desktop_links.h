#pragma once
// Stand-in for shell links: desktop entry files (".desktop", type
// Application). A link made to run as administrator starts its program
// through pkexec and carries the marker key X-Corvasta-RunAsAdmin=true.
#include "platform/sys_errors.h"

#include <QString>
#include <QStringList>

namespace corvasta {

struct DesktopLink {
    QString name;         // the entry's display name
    QString target;       // the program
    QStringList arguments;
    QString workDir;
    QString description;  // Comment
    QString icon;
    int iconIndex = 0;    // kept for a round trip; desktops show the icon file
    bool runAsAdmin = false;
};

// The file's text.
QString DesktopLinkText(const DesktopLink& link);

// Writes the entry (replacing the file as a whole, made executable so that
// desktops run it). 0 or the error.
SysError WriteDesktopLink(const QString& fileName, const DesktopLink& link);

// Reads an entry back. 2 when the file does not exist, 1392 when it is no
// application entry with a command.
SysError ReadDesktopLink(const QString& fileName, DesktopLink& link);

// The Exec value of a command (arguments quoted where the desktop entry rules
// ask for it, "%" doubled), and the command of an Exec value (field codes
// such as %f dropped).
QString DesktopExecLine(const QStringList& command);
QStringList ParseDesktopExecLine(const QString& exec);

}  // namespace corvasta
