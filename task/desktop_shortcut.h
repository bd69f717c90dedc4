#pragma once
// Desktop shortcuts that start backups: a desktop entry file in the user's
// desktop folder that runs the program with a task file, several task
// files or an automatic-backup slot, "/force" and the chosen options.
#include "platform/desktop_links.h"
#include "platform/sys_errors.h"

#include <QString>
#include <QStringList>

#include <functional>

namespace corvasta {

struct TShortcutRequest {
    QString Program;      // the program file the shortcut starts
    QString LinkName;     // the shortcut's name, without folder
    QString Description;
    QStringList Targets;  // task files, or "#n" for a slot
    QString Options;      // an option string (blank-separated, quotes group)
    QString WorkDir;
    bool RunAsAdmin = false;
    // The option after the targets: a backup runs, a tool task names its own.
    QString Operation = QStringLiteral("/force");
};

// The proposed name and description of a task's shortcut.
QString TaskShortcutName(const QString& taskFile);
QString TaskShortcutDescription(const QString& taskFile);

// What a shortcut of several task files proposes: the name and description
// from the first file, the description naming every further one, and the
// tasks' text, each file in double quotes (inner ones doubled).
struct TMultiShortcutProposal {
    QString LinkName;
    QString Description;
    QString Tasks;
};
TMultiShortcutProposal MultiShortcutProposal(const QStringList& taskFiles);

// What a task's shortcut starts: the task, or for an automatic task of 0 or
// more "#" and its number (0: all tasks run by request).
QStringList TaskShortcutTargets(const QString& taskFile, int autoTask);
// What a shortcut of several tasks starts: the tasks' text split into its
// files.
QStringList MultiShortcutTargets(const QString& tasks);

// The entry the request describes: the program with the targets, the
// operation and the options.
DesktopLink ShortcutLink(const TShortcutRequest& request);
// The command line the entry runs, and the text of its file.
QStringList ShortcutCommand(const TShortcutRequest& request);
QString ShortcutFileText(const TShortcutRequest& request);

// The file of a shortcut name in the desktop folder (".desktop" added, a
// ".lnk" or ".desktop" given replaced); empty for a name that would name
// another folder or none: empty, ".", "..", or holding "/" or a control
// character.
QString ShortcutFileName(const QString& desktopDir, const QString& linkName);

// The user's desktop folder as the XDG user-dirs name it, which need not
// exist yet (empty when no home is known), and whether a
// shortcut can run as administrator here (pkexec is installed).
QString DesktopFolder();
bool RunAsAvailable();

enum class TShortcutOutcome {
    soWritten,    // the file holds the shortcut (also when it held it before)
    soExists,     // another file of that name is there: ask, then replace
    soBadName,    // the name leaves the desktop folder
    soNoDesktop,  // the desktop folder (FileName) is not there and could not be made: Error
    soFailed,     // writing failed: Error
};

struct TShortcutResult {
    TShortcutOutcome Outcome = TShortcutOutcome::soFailed;
    QString FileName;
    SysError Error = ERROR_SUCCESS;
    // The text to show the user for the outcome; empty for soWritten and
    // soExists (the question is ReplaceShortcutQuestion).
    QString Message() const;
    // A written shortcut that a GNOME desktop would not start before the
    // user allows it, since marking it as trusted failed: what to tell.
    QString Warning;
};

// Writes the shortcut into desktopDir, made first when missing, all or
// nothing. A different file of
// the name is replaced only with replace. On a GNOME desktop the file is
// then marked as trusted (gio), which GNOME asks for before it starts a
// desktop entry from the desktop folder.
TShortcutResult WriteDesktopShortcut(const QString& desktopDir, const TShortcutRequest& request, bool replace);

QString ReplaceShortcutQuestion(const QString& linkName);

// Writes the shortcut; when another file of the name is there, askReplace
// is asked ReplaceShortcutQuestion and the file replaced only on true (a
// declined question ends with soExists and nothing written).
TShortcutResult SaveDesktopShortcut(const QString& desktopDir, const TShortcutRequest& request,
                                    const std::function<bool(const QString& question)>& askReplace);

}  // namespace corvasta
