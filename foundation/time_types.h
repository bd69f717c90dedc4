#pragma once
// The two time forms the program stores and compares.
#include <cstdint>

namespace corvasta {

// Days since 1899-12-30 with the time of day as fraction; local time unless
// a routine says otherwise.
using TDateTime = double;

// 100 ns intervals since 1601-01-01 UTC; 0 means "no time".
using FILETIME = int64_t;

// TDateTime of 1970-01-01.
inline constexpr double UnixDateDelta = 25569.0;

}  // namespace corvasta
