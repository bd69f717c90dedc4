#pragma once
// Where the build put the program and its catalogues, and where the sources
// are. Only the test programs' main knows them at compile time, so that no
// other object of the tests depends on the folder it was built in (a
// compiler cache then serves a clean clone anywhere).
#include <QString>

namespace corvasta::testing {

QString ProgramFile();
QString SourceDir();
QString LocaleDir();

}  // namespace corvasta::testing
