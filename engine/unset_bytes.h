#pragma once
// Byte buffers that a resize leaves unset, for buffers that are always
// written before they are read: zeroing megabytes that a read or a
// compression overwrites next took a tenth of a per-file gzip backup's time
// and held up the start of a large encrypted copy.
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

}  // namespace corvasta
