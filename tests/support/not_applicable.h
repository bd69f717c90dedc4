#pragma once
// A case that cannot apply on this machine at all (the superuser is not bound
// by permissions; one core runs no workers) is skipped with this mark. Any
// other skip (a missing tool, server, device or file-system feature) fails
// the test under CI: a proof not given is no proof.
#include <gtest/gtest.h>

namespace corvasta::testing {
inline constexpr const char* kNotApplicable = "not applicable here: ";
}

#define CORVASTA_SKIP_NOT_APPLICABLE(why) GTEST_SKIP() << ::corvasta::testing::kNotApplicable << why
