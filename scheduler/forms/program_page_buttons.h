#pragma once
// What the program page's two buttons do: where their choosers open, what
// the task-file chooser offers, and how a choice lands in the page's
// fields. The page opens the choosers; everything else is here.
#include "scheduler/task_command_line.h"

#include <QString>
#include <QStringList>

namespace corvasta {

// The task-file chooser's filter for the kind ("Backup tasks (*.buj)").
QString TaskChooserFilter(TQxAction kind);
// Where the task-file chooser opens: the folder of the field's first
// entry when that entry is a full path, else the task folder.
QString TaskChooserStart(const QString& field, const QString& taskFolder);
// The task field with the chosen files added after what it holds, each
// relative to the task folder when below it and quoted when it holds a
// blank or a comma, separated by commas.
QString TaskFieldWithFiles(const QString& field, const QString& taskFolder, const QStringList& files);

// Where the folder browser opens: the field's folder, or the program's
// own folder while the field is empty.
QString WorkDirChooserStart(const QString& field, const QString& programDir);
// The start folder chosen as its field shows it: with a closing separator.
QString WorkDirFieldText(const QString& chosen);

}  // namespace corvasta
