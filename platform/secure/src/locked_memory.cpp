#include "secure/locked_memory.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>

namespace vorn::secure {

namespace {

// Blocks of 16, 32, ... 2048 bytes; a page is cut into blocks of one size when needed.
constexpr std::size_t kSmallest = 16;
constexpr int kClasses = 8;
constexpr std::size_t kLargest = kSmallest << (kClasses - 1);
// Pages are taken from the system this many at a time.
constexpr std::size_t kChunkPages = 4;

std::atomic<bool> s_refused{false};
std::atomic<bool> s_unlocked{false};

std::size_t page_size() {
    static const auto size = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    return size;
}

std::size_t page_rounded(std::size_t size) {
    return (size + page_size() - 1) / page_size() * page_size();
}

void note_unlocked(int error) {
    if (!s_unlocked.exchange(true)) {
        std::fprintf(stderr,
                     "vorn: memory for passwords cannot be locked (%s); it is kept out of core "
                     "files and wiped, but may be swapped\n",
                     std::strerror(error));
    }
}

// Fresh zeroed pages, locked where the system allows and never written to a core file.
void* map_secret(std::size_t length) {
    void* data =
        ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (data == MAP_FAILED) {
        return nullptr;
    }
    (void)::madvise(data, length, MADV_DONTDUMP);
    if (s_refused.load()) {
        note_unlocked(EPERM);
    } else if (::mlock(data, length) != 0) {
        note_unlocked(errno);
    }
    return data;
}

void unmap_secret(void* data, std::size_t length) {
    ::explicit_bzero(data, length);
    (void)::munlock(data, length);
    ::munmap(data, length);
}

int class_of(std::size_t size) {
    int index = 0;
    while ((kSmallest << index) < size) {
        ++index;
    }
    return index;
}

struct FreeBlock {
    FreeBlock* next;
};

class Pool {
public:
    void* allocate(std::size_t size);
    void free(void* data, std::size_t size);
    LockedMemoryState state();

private:
    bool cut_page(int index);

    std::mutex m_mutex;
    FreeBlock* m_free[kClasses] = {};
    char* m_chunk = nullptr;
    std::size_t m_chunkLeft = 0;
    LockedMemoryState m_state;
};

void* Pool::allocate(std::size_t size) {
    if (size > kLargest) {
        void* data = map_secret(page_rounded(size));
        const std::lock_guard<std::mutex> hold(m_mutex);
        m_state.largeBytes += data ? page_rounded(size) : 0;
        return data;
    }
    const int index = class_of(size == 0 ? 1 : size);
    const std::lock_guard<std::mutex> hold(m_mutex);
    if (!m_free[index] && !cut_page(index)) {
        return nullptr;
    }
    FreeBlock* block = m_free[index];
    m_free[index] = block->next;
    block->next = nullptr; // the rest of a free block was wiped when it was freed
    return block;
}

void Pool::free(void* data, std::size_t size) {
    if (!data) {
        return;
    }
    if (size > kLargest) {
        unmap_secret(data, page_rounded(size));
        const std::lock_guard<std::mutex> hold(m_mutex);
        m_state.largeBytes -= page_rounded(size);
        return;
    }
    const int index = class_of(size == 0 ? 1 : size);
    ::explicit_bzero(data, kSmallest << index);
    auto* block = static_cast<FreeBlock*>(data);
    const std::lock_guard<std::mutex> hold(m_mutex);
    block->next = m_free[index];
    m_free[index] = block;
}

// A page of blocks of one size onto that size's free list; false when no memory is left.
bool Pool::cut_page(int index) {
    if (m_chunkLeft == 0) {
        const std::size_t length = kChunkPages * page_size();
        m_chunk = static_cast<char*>(map_secret(length));
        if (!m_chunk) {
            return false;
        }
        m_chunkLeft = length;
        m_state.poolBytes += length;
    }
    char* page = m_chunk;
    m_chunk += page_size();
    m_chunkLeft -= page_size();
    const std::size_t blockSize = kSmallest << index;
    for (std::size_t at = page_size(); at >= blockSize; at -= blockSize) {
        auto* block = reinterpret_cast<FreeBlock*>(page + at - blockSize);
        block->next = m_free[index];
        m_free[index] = block;
    }
    return true;
}

LockedMemoryState Pool::state() {
    const std::lock_guard<std::mutex> hold(m_mutex);
    LockedMemoryState state = m_state;
    state.locked = !s_unlocked.load();
    return state;
}

// Never destroyed: texts that are freed while the process ends still have their pages. It
// lives in this object's own static storage, not on the heap, so that unloading a library
// that carries a pool leaves no allocation behind.
Pool& pool() {
    alignas(Pool) static unsigned char storage[sizeof(Pool)];
    static Pool* const instance = new (storage) Pool;
    return *instance;
}

} // namespace

void* locked_allocate(std::size_t size) {
    return pool().allocate(size);
}

void locked_free(void* data, std::size_t size) {
    pool().free(data, size);
}

LockedMemoryState locked_memory_state() {
    return pool().state();
}

void refuse_memory_locks(bool refused) {
    s_refused = refused;
}

} // namespace vorn::secure
