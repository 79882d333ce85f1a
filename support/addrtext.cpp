// Address text and the address-to-name cache.
//
// The cache is a list in the order the names were learnt; each entry is one allocation
// (link, address, how much of the name a caller receives, then the name) that lives until
// the process ends.
// The first allocation failure switches caching off for good and is told to syslog once;
// answers already cached are still given.
//
// Beside the list, an index by address (open addressing, at most half full) finds the
// entry a walk from the oldest entry would find, without the walk. The index is an aid
// only: its memory is the C library's, not the cache's, and if it cannot grow it is
// dropped and lookups walk the list as before.
#include "vorn/addrtext.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <winsock.h>

#include "kernel/memory.h"
#include "vorn/tables.h"
#include "vorn/vornlog.h"

namespace {

struct CacheEntry {
    CacheEntry* next;
    uint32_t address;
    uint32_t shown; // bytes of the name a caller's buffer receives, without the terminator
    // The name, NUL-terminated, follows the record in the same allocation.
};

constexpr uint32_t kAllOnes = 0xffffffffU;

CacheEntry* s_head = nullptr;
CacheEntry* s_tail = nullptr;
bool s_cacheEnabled = true;
bool s_socketsStarted = false;

// A slot of the index holds the address beside its entry, so that probing reads only the
// index; an empty slot has no entry.
struct IndexSlot {
    uint32_t address;
    CacheEntry* entry;
};

IndexSlot* s_index = nullptr; // s_indexCapacity slots
size_t s_indexCapacity = 0;   // a power of two
size_t s_indexCount = 0;
bool s_indexed = true; // false once the index could not grow: walk the list

char* entry_name(CacheEntry* entry) {
    return reinterpret_cast<char*>(entry) + sizeof(CacheEntry);
}

// How much of a name of this length fits a caller's buffer.
size_t shown_length(size_t length) {
    return length < VORN_HOST_NAME_SIZE - 1 ? length : VORN_HOST_NAME_SIZE - 1;
}

// Never more than VORN_HOST_NAME_SIZE bytes into the caller's buffer. The length is cut
// beforehand: a copy whose bound the compiler can see becomes a slow string instruction.
void copy_name(char* destination, const char* name, size_t shown) {
    std::memcpy(destination, name, shown);
    destination[shown] = '\0';
}

size_t slot_of(uint32_t address, size_t capacity) {
    // Fibonacci hashing: the top bits of the product spread any pattern of addresses.
    unsigned bits = static_cast<unsigned>(__builtin_ctzll(capacity));
    return static_cast<size_t>((static_cast<uint64_t>(address) * 0x9E3779B97F4A7C15ULL) >>
                               (64 - bits));
}

CacheEntry* index_find(uint32_t address) {
    if (s_indexCapacity == 0) {
        return nullptr;
    }
    for (size_t slot = slot_of(address, s_indexCapacity);;
         slot = (slot + 1) & (s_indexCapacity - 1)) {
        const IndexSlot& at = s_index[slot];
        if (at.entry == nullptr || at.address == address) {
            return at.entry;
        }
    }
}

void index_place(IndexSlot* slots, size_t capacity, CacheEntry* entry) {
    size_t slot = slot_of(entry->address, capacity);
    while (slots[slot].entry != nullptr) {
        slot = (slot + 1) & (capacity - 1);
    }
    slots[slot] = IndexSlot{entry->address, entry};
}

// Adds a new entry (whose address the index does not hold yet); drops the index when it
// cannot grow.
void index_add(CacheEntry* entry) {
    if (!s_indexed) {
        return;
    }
    if ((s_indexCount + 1) * 2 > s_indexCapacity) {
        size_t capacity = s_indexCapacity == 0 ? 64 : s_indexCapacity * 2;
        auto* slots = static_cast<IndexSlot*>(std::calloc(capacity, sizeof(IndexSlot)));
        if (slots == nullptr) {
            std::free(s_index);
            s_index = nullptr;
            s_indexCapacity = 0;
            s_indexed = false;
            return;
        }
        for (size_t i = 0; i < s_indexCapacity; ++i) {
            if (s_index[i].entry != nullptr) {
                index_place(slots, capacity, s_index[i].entry);
            }
        }
        std::free(s_index);
        s_index = slots;
        s_indexCapacity = capacity;
    }
    index_place(s_index, s_indexCapacity, entry);
    ++s_indexCount;
}

CacheEntry* cached(uint32_t address) {
    if (s_indexed) {
        return index_find(address);
    }
    for (CacheEntry* entry = s_head; entry != nullptr; entry = entry->next) {
        if (entry->address == address) {
            return entry;
        }
    }
    return nullptr;
}

// The resolver needs the socket layer; it is started once and kept, like the cache.
bool start_sockets() {
    if (!s_socketsStarted) {
        WSADATA data;
        s_socketsStarted = WSAStartup(MAKEWORD(1, 1), &data) == 0;
    }
    return s_socketsStarted;
}

void remember(uint32_t address, const char* name) {
    size_t length = std::strlen(name);
    auto* entry = static_cast<CacheEntry*>(vorn::kernel::allocate(sizeof(CacheEntry) + length + 1));
    if (entry == nullptr) {
        s_cacheEnabled = false;
        vorn_syslog(VORN_LOG_ERR, "IP ADDR TO NAME CACHE DISABLED DUE TO MEMORY ALLOC FAILURE\n");
        return;
    }
    entry->next = nullptr;
    entry->address = address;
    entry->shown = static_cast<uint32_t>(shown_length(length));
    std::memcpy(entry_name(entry), name, length + 1);
    if (s_tail == nullptr) {
        s_head = entry;
    } else {
        s_tail->next = entry;
    }
    s_tail = entry;
    index_add(entry);
}

} // namespace

extern "C" {

int32_t vorn_addr_to_name(uint32_t address, char* name) {
    if (name == nullptr) {
        return -1;
    }
    if (CacheEntry* entry = cached(address)) {
        copy_name(name, entry_name(entry), entry->shown);
        return 0;
    }
    if (!start_sockets()) {
        return -1;
    }
    hostent* host = gethostbyaddr(reinterpret_cast<const char*>(&address), 4, AF_INET);
    if (host == nullptr || host->h_name == nullptr) {
        return -1;
    }
    copy_name(name, host->h_name, shown_length(std::strlen(host->h_name)));
    if (s_cacheEnabled) {
        remember(address, host->h_name);
    }
    return 0;
}

int32_t vorn_net_entry_to_text(const vorn_net_entry* entry, char* text) {
    vorn_load_alg_tables();
    if (entry == nullptr || text == nullptr || (entry->flags & VORN_NET_ENTRY_NO_ADDRESS) != 0) {
        return -1;
    }
    unsigned char octet[4];
    std::memcpy(octet, &entry->address, sizeof octet);
    unsigned char mask[4];
    std::memcpy(mask, &entry->mask, sizeof mask);

    if (entry->mask == kAllOnes) {
        if (entry->address == 0) {
            std::strcpy(text, "default");
            return 0;
        }
        if (entry->address == kAllOnes) {
            return -1;
        }
        // Broadcast addresses name no host.
        if (octet[0] < 192 && octet[2] == 255 && octet[3] == 255) {
            return -1;
        }
        if (octet[0] >= 192 && octet[3] == 255) {
            return -1;
        }
        return vorn_addr_to_name(entry->address, text);
    }

    constexpr size_t kDotted = 16;
    auto is_mask = [&mask](int a, int b, int c, int d) {
        return mask[0] == a && mask[1] == b && mask[2] == c && mask[3] == d;
    };
    if (is_mask(255, 0, 0, 0)) {
        std::snprintf(text, kDotted, "%u.0.0.0", octet[0]);
    } else if (is_mask(255, 255, 0, 0)) {
        std::snprintf(text, kDotted, "%u.%u.0.0", octet[0], octet[1]);
    } else if (is_mask(255, 255, 255, 0)) {
        std::snprintf(text, kDotted, "%u.%u.%u.0", octet[0], octet[1], octet[2]);
    } else {
        std::snprintf(text, kDotted, "%u.%u.%u.%u", octet[0], octet[1], octet[2], octet[3]);
    }
    return 0;
}

} // extern "C"
