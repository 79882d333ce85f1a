#include "pem_bundle.h"

#include <algorithm>
#include <cstring>
#include <string_view>

namespace vornconfig {

namespace {

constexpr std::string_view kBegin = "-----BEGIN CERTIFICATE-----";
constexpr std::string_view kEnd = "-----END CERTIFICATE-----";
// Read this much at a time.
constexpr std::size_t kChunk = 64 * 1024;

std::size_t blocks_in(std::string_view text) {
    std::size_t count = 0;
    for (std::size_t at = text.find(kBegin); at != std::string_view::npos;
         at = text.find(kBegin, at + kBegin.size())) {
        ++count;
    }
    return count;
}

} // namespace

ImportFile::ImportFile(const std::string& hostPath)
    : m_file(hostPath), m_buffer(kFileLimit + kChunk + 1) {
    m_buffer.resize(0); // the room stays: the bytes never move as they come
    if (!m_file.is_open()) {
        m_why = m_file.why();
        return;
    }
    // Enough to tell one piece from a bundle: a file within the limit is read whole.
    if (!m_buffer.ok() || !m_file.read(m_buffer, kFileLimit + 1)) {
        m_why = m_buffer.ok() ? m_file.why() : "cannot be read (no memory for it)";
        return;
    }
    m_end = m_buffer.size() <= kFileLimit;
    if (m_buffer.empty()) {
        m_why = "is empty";
        return;
    }
    const std::size_t blocks = blocks_in(m_buffer.view());
    m_bundle = blocks > 1 || (!m_end && blocks == 1);
    if (!m_end && blocks == 0) {
        m_why = too_large(m_file.size());
        return;
    }
    if (!m_bundle) {
        m_ahead.assign(m_buffer.view());
        m_buffer.clear();
        m_haveAhead = true;
        m_found = 1;
        return;
    }
    m_haveAhead = take_block(m_ahead);
}

bool ImportFile::next(vorn::secure::LockedString& piece) {
    if (!m_haveAhead) {
        return false;
    }
    piece.swap(m_ahead);
    m_haveAhead = m_bundle && take_block(m_ahead);
    return true;
}

bool ImportFile::fill() {
    const std::size_t had = m_buffer.size();
    if (!m_file.read(m_buffer, kChunk)) {
        m_why = m_file.why();
        return false;
    }
    m_end = m_buffer.size() < had + kChunk;
    return true;
}

void ImportFile::drop(std::size_t count) {
    const std::size_t left = m_buffer.size() - count;
    std::memmove(m_buffer.data(), m_buffer.data() + count, left);
    m_buffer.resize(left); // the bytes cut are wiped
}

// The next certificate block, from its BEGIN line to its END line (or to the next BEGIN,
// or the file's end, when it is cut short: the key manager says what is wrong with it).
bool ImportFile::take_block(vorn::secure::LockedString& block) {
    std::size_t between = 0; // text since the last block, that holds none
    for (;;) {
        std::string_view text = m_buffer.view();
        const std::size_t at = text.find(kBegin);
        if (at == std::string_view::npos) {
            // Kept: what may be the start of a BEGIN line cut by the read.
            const std::size_t kept = std::min(text.size(), kBegin.size() - 1);
            between += text.size() - kept;
            drop(text.size() - kept);
            if (m_end) {
                return false;
            }
            if (between > kFileLimit) {
                m_why = "after certificate #" + std::to_string(m_found) + ", more than " +
                        std::to_string(kFileLimit / 1024) +
                        " KiB hold no certificate; the rest of the file was not read";
                return false;
            }
            if (!fill()) {
                return false;
            }
            continue;
        }
        drop(at);
        text = m_buffer.view();
        const std::size_t end = text.find(kEnd, kBegin.size());
        std::size_t stop = end == std::string_view::npos ? end : end + kEnd.size();
        stop = std::min(stop, text.find(kBegin, kBegin.size()));
        if (stop == std::string_view::npos && m_end) {
            stop = text.size();
        }
        // With the line end it is given, within what the key manager takes (an end not yet
        // found, npos, is past any limit).
        if (stop < kFileLimit) {
            ++m_found;
            block.assign(text.substr(0, stop));
            block += '\n';
            drop(stop);
            return true;
        }
        if (stop != std::string_view::npos || text.size() > kFileLimit) {
            m_refusedPiece = ++m_found;
            m_why = "larger than " + std::to_string(kFileLimit / 1024) +
                    " KiB, so not a certificate; the rest of the file was not read";
            return false;
        }
        if (!fill()) {
            return false;
        }
    }
}

} // namespace vornconfig
