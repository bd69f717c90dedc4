#include "engine/unset_bytes.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <numeric>

namespace corvasta {
namespace {

// Buffers either side of the size from which blocks get memory of their
// own: every byte must be usable, and growing or shrinking across that
// size keeps the contents (the vector moves them between both kinds).
TEST(LargeBlockBytes, EveryByteUsableAndContentsKeptAcrossTheLargeBlockSize)
{
    for (const size_t size : {LargeBlockBytes - 1, LargeBlockBytes, LargeBlockBytes + 1, 3 * LargeBlockBytes + 4097}) {
        SCOPED_TRACE(size);
        TLargeBlockBytes small(4096);
        std::iota(small.begin(), small.end(), uint8_t(0));
        small.resize(size);
        for (size_t i = 0; i < 4096; ++i) ASSERT_EQ(small[i], uint8_t(i));
        // The last byte too: a block mapped short of its size would fault.
        for (size_t i = 4096; i < size; ++i) small[i] = uint8_t(i * 7);
        EXPECT_EQ(small[size - 1], uint8_t((size - 1) * 7));
        if (size >= LargeBlockBytes) {
            EXPECT_EQ(reinterpret_cast<uintptr_t>(small.data()) % LargeBlockBytes, 0u);
        }

        TLargeBlockBytes copy(small);
        small.resize(100);
        small.shrink_to_fit();
        for (size_t i = 0; i < 100; ++i) ASSERT_EQ(small[i], copy[i]);
        copy.resize(size + LargeBlockBytes);
        EXPECT_EQ(copy[size - 1], uint8_t((size - 1) * 7));
        copy.back() = 1;
    }
}

}  // namespace
}  // namespace corvasta
