#pragma once
// Folders of the program.
//
// Temporary files (staging files of the copy engine, downloads in
// progress) live in a folder private to the user: owned by the user, mode
// 0700, never a fixed name in a folder others can write to. Files inside it
// still get unique names, so that two copies, or two program processes, at
// work at the same time never share one.
#include <QString>

namespace corvasta {

// The program's temporary folder: "Qx-<uid>/" below the user's temporary
// folder (GetTempDir: $TMPDIR or /tmp); the program start keeps it in
// ProgramTempDir. Created when missing and checked every time: a folder
// owned by the user with no access for others (a looser mode of the user's
// own folder is tightened). When that name is taken by something else
// (another user's folder, a link, a file), a folder with a unique name of
// its own is made instead and kept for the life of the process; with no
// usable temporary folder at all, the same below the user's cache folder.
// Ends with "/"; empty when no private folder can be had (callers never
// fall back to a shared folder).
QString GetProgramTempDir();

// The same below base (tests, and callers with a folder of their own).
QString PrivateTempDir(const QString& base);

}  // namespace corvasta
