// The bytes of a secret (a password, a private key, a request that carries them) in memory
// for secrets (locked_memory.h): out of swap where the system allows, out of core files,
// wiped when they are given back or moved out of the way. Never copied by accident: it
// moves, and a copy is asked for by name.
#pragma once

#include <cstddef>
#include <string_view>

namespace vorn::secure {

class SecretBytes {
public:
    SecretBytes() = default;
    // size zeroed bytes; ok() tells whether the memory could be had.
    explicit SecretBytes(std::size_t size);
    SecretBytes(SecretBytes&& other) noexcept;
    SecretBytes& operator=(SecretBytes&& other) noexcept;
    SecretBytes(const SecretBytes&) = delete;
    SecretBytes& operator=(const SecretBytes&) = delete;
    ~SecretBytes();

    // False when the memory asked for could not be had (the bytes are then none).
    bool ok() const { return m_ok; }
    unsigned char* data() { return m_data; }
    const unsigned char* data() const { return m_data; }
    char* chars() { return reinterpret_cast<char*>(m_data); }
    const char* chars() const { return reinterpret_cast<const char*>(m_data); }
    std::size_t size() const { return m_size; }
    std::size_t capacity() const { return m_capacity; }
    bool empty() const { return m_size == 0; }
    std::string_view view() const { return {chars(), m_size}; }

    // The same bytes in memory of their own; !ok() when none could be had.
    SecretBytes copy() const;
    // Makes it size bytes long, keeping what fits; bytes added are zero, bytes cut are
    // wiped. The old block is wiped when the bytes move. False (and nothing changed) when
    // the memory could not be had.
    bool resize(std::size_t size);
    // Adds size bytes at the end, growing by doubling; false (nothing changed) when the
    // memory could not be had.
    bool append(const void* bytes, std::size_t size);
    // Wipes the bytes and makes it empty, keeping its memory for what comes next.
    void clear();

private:
    bool move_to(std::size_t capacity);
    void release();

    unsigned char* m_data = nullptr;
    std::size_t m_size = 0;
    std::size_t m_capacity = 0;
    bool m_ok = true;
};

} // namespace vorn::secure
