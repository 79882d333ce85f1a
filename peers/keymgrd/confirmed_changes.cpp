// The file holds two copies, each in a sector of its own and each with its checksum;
// writes go to them in turn, so a write torn by a power cut spoils only that copy, and the
// other still holds the count before it.
#include "confirmed_changes.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sodium.h>
#include <unistd.h>

#include "secure/durable_rename.h"
#include "secure/trusted_file.h"

namespace vorn::keymgr {

namespace {

// Each 512-byte copy begins with these eight bytes, then the count as eight little-endian bytes at
// offset 8, then a 16-byte checksum at offset 16; the rest stays zero. Copy 0 sits at file offset
// 0, copy 1 at 512.
constexpr char kMagic[8] = {'v', 'o', 'r', 'n', 'c', 'o', 'n', 'f'};
constexpr std::size_t kCopyBytes = 512;
constexpr std::size_t kCountAt = sizeof kMagic;
constexpr std::size_t kCheckAt = kCountAt + 8;
constexpr std::size_t kCheckBytes = 16;

using Copy = unsigned char[kCopyBytes];

// The checksum covers bytes 0 to 15, the magic and the count, so a torn copy fails it.
void checksum(const unsigned char* copy, unsigned char* check) {
    crypto_generichash(check, kCheckBytes, copy, kCheckAt, nullptr, 0);
}

void encode(std::int64_t count, unsigned char* copy) {
    std::memset(copy, 0, kCopyBytes);
    std::memcpy(copy, kMagic, sizeof kMagic);
    auto value = static_cast<std::uint64_t>(count);
    for (std::size_t i = 0; i < 8; ++i) {
        // Least significant byte first: a count of 300 puts 0x2c at byte 8 and 0x01 at byte 9.
        copy[kCountAt + i] = static_cast<unsigned char>(value >> (8 * i));
    }
    checksum(copy, copy + kCheckAt);
}

bool decode(const unsigned char* copy, std::int64_t& count) {
    unsigned char check[kCheckBytes];
    checksum(copy, check);
    if (std::memcmp(copy, kMagic, sizeof kMagic) != 0 ||
        sodium_memcmp(check, copy + kCheckAt, kCheckBytes) != 0) {
        return false;
    }
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < 8; ++i) {
        value |= static_cast<std::uint64_t>(copy[kCountAt + i]) << (8 * i);
    }
    count = static_cast<std::int64_t>(value);
    // A count with its top bit set reads as negative, and the copy is rejected as if its check had
    // failed.
    return count >= 0;
}

bool write_all(int fd, const unsigned char* bytes, std::size_t size, off_t at) {
    while (size > 0) {
        const ssize_t written = ::pwrite(fd, bytes, size, at);
        // An interrupted pwrite is retried and a short one resumes where it stopped; zero bytes
        // written counts as failure, so the loop cannot spin.
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            return false;
        }
        bytes += written;
        size -= static_cast<std::size_t>(written);
        at += written;
    }
    return true;
}

} // namespace

ConfirmedChanges::ConfirmedChanges(std::string directory)
    : m_file(std::move(directory) + "/keymgr.confirmed") {}

ConfirmedChanges::Found ConfirmedChanges::read(std::int64_t& count, std::string& why) const {
    vorn::secure::TrustedFile opened(m_file, O_RDONLY);
    if (!opened.is_open()) {
        why = opened.why();
        return opened.missing() ? Found::missing : Found::damaged;
    }
    Copy copies[2];
    const ssize_t size = ::pread(opened.descriptor(), copies, sizeof copies, 0);
    bool found = false;
    // A copy counts only when the file holds it whole: a 600-byte file offers copy 0 alone. Of two
    // valid copies the larger count wins, so 41 and 42 give 42.
    for (std::size_t i = 0; size > 0 && i < 2; ++i) {
        std::int64_t value = 0;
        if (static_cast<std::size_t>(size) >= (i + 1) * kCopyBytes && decode(copies[i], value) &&
            (!found || value > count)) {
            count = value;
            found = true;
        }
    }
    if (!found) {
        why = m_file + ": neither copy of the count passes its check";
        return Found::damaged;
    }
    return Found::count;
}

bool ConfirmedChanges::open(std::int64_t count, std::string& why) {
    std::int64_t kept = 0;
    if (read(kept, why) == Found::count) {
        vorn::secure::TrustedFile opened(m_file, O_RDWR | O_CLOEXEC);
        if (opened.is_open()) {
            m_descriptor.emplace(opened.release());
            // The existing file is kept open for writing, and count is written only when it
            // differs from the one kept.
            return kept == count || write(count);
        }
    }
    // Made whole under another name and renamed into place, so a start killed meanwhile
    // leaves the old file or the new one.
    const std::string fresh = m_file + ".new";
    ::unlink(fresh.c_str());
    // O_EXCL after the unlink means the file written is one made here; both copies hold count
    // before the rename.
    vorn::secure::TrustedFile made(fresh, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    Copy copies[2];
    encode(count, copies[0]);
    encode(count, copies[1]);
    if (!made.is_open() || !write_all(made.descriptor(), copies[0], sizeof copies, 0) ||
        ::fsync(made.descriptor()) != 0 || !vorn::secure::durable_rename(fresh, m_file)) {
        why = made.is_open() ? m_file + ": " + std::strerror(errno) : made.why();
        ::unlink(fresh.c_str());
        return false;
    }
    m_descriptor.emplace(made.release());
    return true;
}

bool ConfirmedChanges::write(std::int64_t count) {
    Copy copy;
    encode(count, copy);
    // The slot flips before the write is known to succeed, so the next write goes to the other
    // copy either way; true only after fdatasync.
    const auto at = static_cast<off_t>(m_nextCopy * kCopyBytes);
    m_nextCopy = 1 - m_nextCopy;
    return m_descriptor.has_value() && write_all(m_descriptor->get(), copy, sizeof copy, at) &&
           ::fdatasync(m_descriptor->get()) == 0;
}

} // namespace vorn::keymgr
