/*
 * allocate uses the allocator set_allocator last installed, or malloc while none is set;
 * set_allocator swaps atomically and returns the old one. SecureZeroMemory clears through
 * explicit_bzero and skips a null pointer.
 */
#include "kernel/memory.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

#include "win32/memory.h"

namespace vorn::kernel {
namespace {

std::atomic<Allocator> s_allocator{nullptr};

} // namespace

void* allocate(std::size_t size) {
    Allocator allocator = s_allocator.load();
    return allocator != nullptr ? allocator(size) : std::malloc(size);
}

Allocator set_allocator(Allocator allocator) {
    return s_allocator.exchange(allocator);
}

} // namespace vorn::kernel

LPVOID SecureZeroMemory(LPVOID ptr, SIZE_T count) {
    if (ptr != nullptr) {
        explicit_bzero(ptr, count);
    }
    return ptr;
}
