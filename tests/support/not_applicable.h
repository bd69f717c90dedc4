#pragma once
// A case that cannot apply on this machine at all (one core runs no
// workers) is skipped with this mark. Any other skip (a missing tool,
// server, device, file-system feature or the superuser's rights) fails the
// test, naming what it lacks: a proof not given is no proof. A person who
// runs the tests where something is missing lets chosen tests skip by name
// (CORVASTA_ALLOW_SKIP, see SkipAllowed).
#include <gtest/gtest.h>

#include <fnmatch.h>

#include <cstdlib>
#include <string>

namespace corvasta::testing {
inline constexpr const char* kNotApplicable = "not applicable here: ";

// The line a test program prints for a skip that stands, the only one ctest
// counts as a skip (tests/CMakeLists.txt): gtest's own "[  SKIPPED ]" line
// is printed for every skip, also for one that fails the test.
inline constexpr const char* kSkipStands = "Skip stands: ";

inline constexpr const char* kAllowSkip = "CORVASTA_ALLOW_SKIP";

// Whether the test of that full name (Suite.Name) may skip: CORVASTA_ALLOW_SKIP
// holds "all" or test names, separated by commas, colons or spaces, each
// with the shell's wildcards (FtpNamesE2E.*, *Btrfs*).
inline bool SkipAllowed(const std::string& test, const char* allowed = std::getenv(kAllowSkip))
{
    if (!allowed) return false;
    const std::string list(allowed);
    std::string::size_type begin = 0;
    while (begin <= list.size()) {
        std::string::size_type end = list.find_first_of(",: ", begin);
        if (end == std::string::npos) end = list.size();
        const std::string name = list.substr(begin, end - begin);
        if (name == "all" || (!name.empty() && fnmatch(name.c_str(), test.c_str(), 0) == 0)) return true;
        begin = end + 1;
    }
    return false;
}
}  // namespace corvasta::testing

#define CORVASTA_SKIP_NOT_APPLICABLE(why) GTEST_SKIP() << ::corvasta::testing::kNotApplicable << why

// Something a test cannot do without (a server, a tool): its absence fails
// the test unless the test is let skip by name (test_main.cpp).
#define CORVASTA_REQUIRE(available, what)                                                   \
    do {                                                                                    \
        if (!(available)) GTEST_SKIP() << what << " is not there (scripts/deps test installs it)"; \
    } while (false)
