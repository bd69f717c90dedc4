#include "engine/unset_bytes.h"

#include <sys/mman.h>

#include <cstdint>

namespace corvasta {

namespace {

size_t MappedBytes(size_t bytes)
{
    return (bytes + LargeBlockBytes - 1) / LargeBlockBytes * LargeBlockBytes;
}

}  // namespace

void* AllocateLargeBlock(size_t bytes) noexcept
{
    const size_t length = MappedBytes(bytes);
    if (length < bytes || length > SIZE_MAX - LargeBlockBytes) return nullptr;
    // One large page more than needed, so that a start on a large-page
    // boundary lies inside; what lies outside is given back at once.
    void* mapped = mmap(nullptr, length + LargeBlockBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) return nullptr;
    const auto start = reinterpret_cast<uintptr_t>(mapped);
    const uintptr_t aligned = (start + LargeBlockBytes - 1) & ~(uintptr_t(LargeBlockBytes) - 1);
    if (aligned > start) munmap(mapped, aligned - start);
    const uintptr_t tail = start + length + LargeBlockBytes - (aligned + length);
    if (tail > 0) munmap(reinterpret_cast<void*>(aligned + length), tail);
    // A hint: without large pages the block is ordinary memory.
    madvise(reinterpret_cast<void*>(aligned), length, MADV_HUGEPAGE);
    return reinterpret_cast<void*>(aligned);
}

void FreeLargeBlock(void* block, size_t bytes) noexcept
{
    if (block) munmap(block, MappedBytes(bytes));
}

}  // namespace corvasta
