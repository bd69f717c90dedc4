#include "corvasta_version.h"

#include <cstdio>

int main(int, char**)
{
    std::printf("%s (Version %s)\n", corvasta::ProgramName, corvasta::VersionText);
    return 0;
}
