#pragma once
// The small gauge beside a file type's byte count in the type lists: the
// eye finds the big types without reading the numbers. Up to 1 MiB the
// gauge is green with a yellow bar growing from the bottom; above it the
// gauge is red, and the red part at the bottom grows as the yellow above
// it shrinks.
#include <cstdint>

namespace corvasta {

struct TSizeGauge {
    bool Large = false;  // above 1 MiB: red
    int Level = 0;       // 0 to 10: the yellow bar (small) or the red part (large)
    bool operator==(const TSizeGauge&) const = default;
};

TSizeGauge SizeGaugeOf(int64_t bytes);

}  // namespace corvasta
