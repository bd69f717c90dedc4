#pragma once
// Libraries of the program's own that are loaded when first needed: they
// lie beside the program's file, wherever the program was started from.
#include <string>

namespace corvasta {

// Loads the library file beside the program's own file (it stays loaded to
// the end of the process) and gives its symbol entry; null when either is
// missing or unusable, error then says why.
void* LoadBesideProgram(const char* file, const char* entry, std::string& error);

}  // namespace corvasta
