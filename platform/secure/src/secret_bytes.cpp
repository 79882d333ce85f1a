/*
 * Keeps a secret in one block from locked_allocate, tracked by size and capacity. Each way bytes
 * leave (shrinking, clearing, moving to a larger block, destruction) goes through explicit_bzero
 * or locked_free. resize and append grow through move_to, which copies into the fresh block before
 * the old is released, so a failed allocation leaves the bytes unchanged.
 */
#include "secure/secret_bytes.h"

#include <cstring>
#include <string.h>
#include <utility>

#include "secure/locked_memory.h"

namespace vorn::secure {

SecretBytes::SecretBytes(std::size_t size) {
    // m_ok reflects only this resize; later resize and append calls report failure by their return
    // value.
    m_ok = resize(size);
}

// The source is left empty with m_ok true, like a default-constructed object, so its destructor
// frees nothing.
SecretBytes::SecretBytes(SecretBytes&& other) noexcept
    : m_data(std::exchange(other.m_data, nullptr)), m_size(std::exchange(other.m_size, 0)),
      m_capacity(std::exchange(other.m_capacity, 0)), m_ok(std::exchange(other.m_ok, true)) {}

SecretBytes& SecretBytes::operator=(SecretBytes&& other) noexcept {
    if (this != &other) {
        // The self check keeps a self-move from freeing the very block it would then adopt.
        release();
        m_data = std::exchange(other.m_data, nullptr);
        m_size = std::exchange(other.m_size, 0);
        m_capacity = std::exchange(other.m_capacity, 0);
        m_ok = std::exchange(other.m_ok, true);
    }
    return *this;
}

SecretBytes::~SecretBytes() {
    release();
}

SecretBytes SecretBytes::copy() const {
    SecretBytes copied;
    copied.m_ok = copied.append(m_data, m_size);
    return copied;
}

bool SecretBytes::resize(std::size_t size) {
    if (size > m_capacity && !move_to(size)) {
        return false;
    }
    if (size < m_size) {
        ::explicit_bzero(m_data + size, m_size - size);
    }
    // Bytes past the size are always zero: they were zeroed when handed out or wiped.
    m_size = size;
    return true;
}

bool SecretBytes::append(const void* bytes, std::size_t size) {
    if (size == 0) {
        return true;
    }
    if (m_size + size > m_capacity) {
        // Example: 10 bytes held in 16, appending 30 needs 40, so capacity goes 16, 32, 64.
        std::size_t capacity = m_capacity < 16 ? 16 : m_capacity;
        while (capacity < m_size + size) {
            capacity *= 2;
        }
        if (!move_to(capacity)) {
            return false;
        }
    }
    std::memcpy(m_data + m_size, bytes, size);
    m_size += size;
    return true;
}

void SecretBytes::clear() {
    if (m_data) {
        ::explicit_bzero(m_data, m_size);
    }
    m_size = 0;
}

// Into a fresh block of capacity bytes; the old one is wiped as it is given back.
bool SecretBytes::move_to(std::size_t capacity) {
    auto* fresh = static_cast<unsigned char*>(locked_allocate(capacity));
    if (!fresh) {
        return false;
    }
    // A block holding no bytes may have null m_data, so nothing is copied from it.
    if (m_size > 0) {
        std::memcpy(fresh, m_data, m_size);
    }
    const std::size_t size = m_size;
    release();
    m_data = fresh;
    m_size = size;
    m_capacity = capacity;
    return true;
}

void SecretBytes::release() {
    if (m_data) {
        // The capacity is the size the block was allocated with, so the whole block is wiped.
        locked_free(m_data, m_capacity);
    }
    m_data = nullptr;
    m_size = 0;
    m_capacity = 0;
}

} // namespace vorn::secure
