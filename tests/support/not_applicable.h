#pragma once
// A case that cannot apply on this machine at all (the superuser is not bound
// by permissions; one core runs no workers) is skipped with this mark. Any
// other skip (a missing tool, server, device or file-system feature) fails
// the test under CI: a proof not given is no proof.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

namespace corvasta::testing {
inline constexpr const char* kNotApplicable = "not applicable here: ";

// The line a test program prints for a skip that stands, the only one ctest
// counts as a skip (tests/CMakeLists.txt): gtest's own "[  SKIPPED ]" line
// is printed for every skip, also for one that fails the test under CI.
inline constexpr const char* kSkipStands = "Skip stands: ";

// CI set to anything but "", "0" or "false".
inline bool UnderCi()
{
    const char* ci = std::getenv("CI");
    return ci && *ci && std::strcmp(ci, "0") != 0 && std::strcmp(ci, "false") != 0;
}
}  // namespace corvasta::testing

#define CORVASTA_SKIP_NOT_APPLICABLE(why) GTEST_SKIP() << ::corvasta::testing::kNotApplicable << why

// Something a test cannot do without (a server, a tool): under CI its
// absence fails the test, elsewhere the test is skipped.
#define CORVASTA_REQUIRE(available, what)                                                   \
    do {                                                                                    \
        if (!(available)) {                                                                 \
            if (::corvasta::testing::UnderCi()) FAIL() << what << " is not there";         \
            GTEST_SKIP() << what << " is not there (scripts/deps test installs it)";       \
        }                                                                                   \
    } while (false)
