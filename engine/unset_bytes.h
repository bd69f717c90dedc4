#pragma once
// Byte buffers that a resize leaves unset, for buffers that are always
// written before they are read: zeroing megabytes that a read or a
// compression overwrites next took a tenth of a per-file gzip backup's time
// and held up the start of a large encrypted copy.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

namespace corvasta {

template <class T>
struct TUnsetAllocator : std::allocator<T> {
    template <class U>
    struct rebind {
        using other = TUnsetAllocator<U>;
    };
    TUnsetAllocator() = default;
    template <class U>
    TUnsetAllocator(const TUnsetAllocator<U>&) noexcept
    {
    }
    template <class U>
    void construct(U* p) noexcept(std::is_nothrow_default_constructible_v<U>)
    {
        ::new (static_cast<void*>(p)) U;
    }
    template <class U, class... Args>
    void construct(U* p, Args&&... args)
    {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
};

using TUnsetBytes = std::vector<uint8_t, TUnsetAllocator<uint8_t>>;

// Memory of its own for a block of this size and more, in pages of that size
// where the system has them: on some virtual machines the first touch of a
// fresh small page costs about 15 us, so a reader's first pass over a few
// blocks of 4 MiB held up the start of a large copy by a tenth of a second.
// Only for blocks that are filled whole: a large page counts whole in the
// memory a program holds once any byte of it is touched. Null when there is
// no memory.
constexpr size_t LargeBlockBytes = size_t(2) << 20;
void* AllocateLargeBlock(size_t bytes) noexcept;
void FreeLargeBlock(void* block, size_t bytes) noexcept;

template <class T>
struct TLargeBlockAllocator : TUnsetAllocator<T> {
    template <class U>
    struct rebind {
        using other = TLargeBlockAllocator<U>;
    };
    TLargeBlockAllocator() = default;
    template <class U>
    TLargeBlockAllocator(const TLargeBlockAllocator<U>&) noexcept
    {
    }
    T* allocate(size_t n)
    {
        if (n < LargeBlockBytes / sizeof(T)) return std::allocator<T>::allocate(n);
        if (n > SIZE_MAX / sizeof(T)) throw std::bad_array_new_length();
        void* block = AllocateLargeBlock(n * sizeof(T));
        if (!block) throw std::bad_alloc();
        return static_cast<T*>(block);
    }
    void deallocate(T* p, size_t n) noexcept
    {
        if (n < LargeBlockBytes / sizeof(T)) std::allocator<T>::deallocate(p, n);
        else FreeLargeBlock(p, n * sizeof(T));
    }
};

// Unset bytes for blocks that are always filled whole.
using TLargeBlockBytes = std::vector<uint8_t, TLargeBlockAllocator<uint8_t>>;

}  // namespace corvasta
