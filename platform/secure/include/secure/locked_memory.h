// Memory for secrets (typed passwords and the texts they pass through): locked out of swap,
// left out of core files, and overwritten before it is reused or given back. Where the
// system refuses to lock it (RLIMIT_MEMLOCK), it is still left out of core files and wiped,
// and that is said once on standard error.
//
// Blocks come from a pool of pages that is never unmapped, so a block may be freed by any
// copy of this code in the process (a view module carries its own), and a text freed late
// in the process's end never touches memory that is gone.
#pragma once

#include <cstddef>
#include <new>
#include <string>

namespace vorn::secure {

// Room for size bytes (at least one), zeroed; null when no memory is left.
void* locked_allocate(std::size_t size);
// Overwrites the size bytes at data (as allocated) and takes the block back.
void locked_free(void* data, std::size_t size);

struct LockedMemoryState {
    bool locked = true;         // false once the system refused to lock a page
    std::size_t poolBytes = 0;  // pages the pool has taken from the system
    std::size_t largeBytes = 0; // blocks too large for the pool, mapped on their own
};
LockedMemoryState locked_memory_state();

template <typename T> struct LockedAllocator {
    using value_type = T;
    LockedAllocator() = default;
    template <typename U> LockedAllocator(const LockedAllocator<U>& /*other*/) {}
    T* allocate(std::size_t count) {
        void* data = locked_allocate(count * sizeof(T));
        if (!data) {
            throw std::bad_alloc();
        }
        return static_cast<T*>(data);
    }
    void deallocate(T* data, std::size_t count) { locked_free(data, count * sizeof(T)); }
    template <typename U> bool operator==(const LockedAllocator<U>& /*other*/) const {
        return true;
    }
};

// Text in this memory (a key file's bytes on their way to the key manager, a window's text).
// A text shorter than a string's own buffer (15 bytes) sits in the object itself: a holder
// of passwords reserves more first (user::Text does).
using LockedString = std::basic_string<char, std::char_traits<char>, LockedAllocator<char>>;

} // namespace vorn::secure

namespace vorn::secure {

// Seam for tests: while set, the system is taken to refuse every lock, as an exhausted
// RLIMIT_MEMLOCK would.
void refuse_memory_locks(bool refused);

} // namespace vorn::secure
