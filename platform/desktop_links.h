#pragma once
// Stand-in for shell links: desktop entry files (".desktop", type
// Application). A link made to run as administrator starts its program
// through pkexec and carries the marker key X-Corvasta-RunAsAdmin=true.
#include "platform/sys_errors.h"

#include <QString>
#include <QStringList>

#include <functional>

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

// Writes the link's keys into the entry at fileName and keeps every other
// line as it stands, byte for byte: keys a desktop or the user added
// (X-GNOME-Autostart-enabled, translations such as Comment[de]), comments
// and other groups. The keys written are the ones DesktopLinkText writes,
// and Hidden, which says the entry counts as deleted. A missing entry is
// written new. The file is replaced in one step in the folder it is in (the
// folder found through links, its own name never: a link standing at the
// name is replaced, not written through). 0 or the error.
SysError UpdateDesktopLink(const QString& fileName, const DesktopLink& link);

// The text UpdateDesktopLink writes over an entry's old text.
QByteArray MergedDesktopLinkText(const QByteArray& old, const DesktopLink& link);

// The entry's text with each word of its Exec value (the program and its
// arguments) and its Path value replaced by what rename makes of them
// (unchanged where it gives an empty text); every other line stays as it
// is. The text as it is when nothing changes.
QByteArray DesktopEntryWithPathsRenamed(const QByteArray& text, const std::function<QString(const QString&)>& rename);
// Rewrites the entry at fileName so, in one step as UpdateDesktopLink
// does; nothing is written when nothing changes. changed says whether it
// was. 0 or the error.
SysError RenameDesktopEntryPaths(const QString& fileName, const std::function<QString(const QString&)>& rename,
                                 bool& changed);

// Reads an entry back. 2 when the file does not exist, 1392 when it is no
// application entry with a command.
SysError ReadDesktopLink(const QString& fileName, DesktopLink& link);

// The Exec value of a command (arguments quoted where the desktop entry rules
// ask for it, "%" doubled), and the command of an Exec value (field codes
// such as %f dropped).
QString DesktopExecLine(const QStringList& command);
QStringList ParseDesktopExecLine(const QString& exec);

}  // namespace corvasta
