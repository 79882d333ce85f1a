/*
 * Implements CString over locked allocations. Every buffer holds capacity plus one bytes for the
 * terminator, grows only through reserve, and goes to locked_free when released. Copies and
 * assignments go through assign, which reserves space and then memmoves the text. Moves take the
 * buffer and leave the source with a null buffer and zero length. A null m_text stands for the
 * empty text, which the const char* conversion shows as "".
 */
#include "afx/cstring.h"

#include <cstring>
#include <utility>

#include "afx/app.h"
#include "afx/exceptions.h"
#include "secure/locked_memory.h"

namespace {

// Any string may hold a password (a dialog's, or a copy of one), so every one lives in
// locked memory that core files leave out; it is overwritten as it is given back.
void release(char* text, int capacity) {
    // The size given must match the allocation, capacity + 1, so m_capacity must always be the
    // size reserve allocated.
    vorn::secure::locked_free(text, static_cast<std::size_t>(capacity) + 1);
}

} // namespace

CString::CString() = default;

CString::CString(const char* text) {
    assign(text, text ? static_cast<int>(std::strlen(text)) : 0);
}

CString::CString(const CString& other) {
    assign(other.m_text, other.m_length);
}

CString::CString(CString&& other) noexcept
    : m_text(std::exchange(other.m_text, nullptr)), m_length(std::exchange(other.m_length, 0)),
      m_capacity(std::exchange(other.m_capacity, 0)) {}

CString::~CString() {
    release(m_text, m_capacity);
}

CString& CString::operator=(const CString& other) {
    if (this != &other) {
        assign(other.m_text, other.m_length);
    }
    return *this;
}

CString& CString::operator=(CString&& other) noexcept {
    if (this != &other) {
        // The old buffer is released before the other's is taken; the self-check keeps a self-move
        // from freeing its own text.
        release(m_text, m_capacity);
        m_text = std::exchange(other.m_text, nullptr);
        m_length = std::exchange(other.m_length, 0);
        m_capacity = std::exchange(other.m_capacity, 0);
    }
    return *this;
}

CString& CString::operator=(const char* text) {
    // The text may lie inside this string's own buffer.
    const CString copy(text);
    return *this = copy;
}

CString& CString::operator+=(const char* text) {
    if (!text) {
        return *this;
    }
    // Copying the tail first keeps an append of this string's own text valid when reserve moves
    // the buffer.
    const CString tail(text);
    reserve(m_length + tail.m_length);
    // The terminator is copied too. An empty tail has no buffer, so "" supplies that one byte.
    std::memcpy(m_text + m_length, tail.m_text ? tail.m_text : "",
                static_cast<std::size_t>(tail.m_length) + 1);
    m_length += tail.m_length;
    return *this;
}

void CString::Empty() {
    if (m_text) {
        // The whole buffer is wiped but kept, so later text reuses the allocation; the length
        // alone marks the text empty.
        SecureZeroMemory(m_text, static_cast<std::size_t>(m_capacity) + 1);
    }
    m_length = 0;
}

CString CString::Left(int count) const {
    CString left;
    // count is clamped to 0..length: Left(-3) is empty, and Left(99) on "abc" is "abc".
    left.assign(m_text, count < 0 ? 0 : count > m_length ? m_length : count);
    return left;
}

int CString::Compare(const char* text) const {
    return std::strcmp(*this, text ? text : "");
}

BOOL CString::LoadString(UINT id) {
    char buffer[1024];
    // From the module the framework serves, as MFC's: the window model is a library of
    // its own, and its null module is the program's.
    const int length = LoadStringA(AfxGetResourceHandle(), id, buffer, sizeof buffer);
    assign(buffer, length);
    return length > 0 ? TRUE : FALSE;
}

char* CString::GetBuffer(int minLength) {
    reserve(minLength > m_length ? minLength : m_length);
    return m_text;
}

void CString::ReleaseBuffer(int newLength) {
    if (!m_text) {
        return;
    }
    // Without a length the text runs to its terminator. A given length is capped at capacity, so
    // ReleaseBuffer(500) after GetBuffer(100) on an empty string keeps 100.
    m_length = newLength < 0            ? static_cast<int>(std::strlen(m_text))
               : newLength > m_capacity ? m_capacity
                                        : newLength;
    m_text[m_length] = '\0';
}

void CString::assign(const char* text, int length) {
    reserve(length);
    if (length > 0) {
        // memmove allows text to lie inside this buffer, which reserve leaves in place when it is
        // large enough.
        std::memmove(m_text, text, static_cast<std::size_t>(length));
    }
    if (m_text) {
        m_text[length] = '\0';
    }
    m_length = length;
}

void CString::reserve(int capacity) {
    // A buffer that is big enough is reused. The first reserve always allocates, even for 0, so
    // assign always leaves a terminated buffer.
    if (m_text && capacity <= m_capacity) {
        return;
    }
    auto* grown =
        static_cast<char*>(vorn::secure::locked_allocate(static_cast<std::size_t>(capacity) + 1));
    if (!grown) {
        // Throws before any member changes, so on failure the string keeps its old text.
        AfxThrowMemoryException();
    }
    if (m_text) {
        // A buffer reaching this point is smaller than the new capacity, so the old text and its
        // terminator fit.
        std::memcpy(grown, m_text, static_cast<std::size_t>(m_length) + 1);
    } else {
        grown[0] = '\0';
    }
    release(m_text, m_capacity);
    m_text = grown;
    m_capacity = capacity;
}
