#pragma once
// The choice of the external viewer and compare program: the options a
// known compare program needs, and where the file chooser starts.
#include <QString>

namespace corvasta {

// The command-line options that go with a newly chosen compare program:
// the known one gets its set, any other starts without options.
QString CompareOptionsFor(const QString& Program);

// The chooser starts in the folder of the current program, or in the
// system's program folder when none is set.
QString ProgramStartFolder(const QString& Current);

// Only a file the user may run can be a viewer or compare program.
bool IsRunnableProgram(const QString& Path);

}  // namespace corvasta
