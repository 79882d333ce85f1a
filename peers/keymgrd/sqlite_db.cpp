/*
 * Wraps one SQLite connection and its prepared statements. Database owns the handles and finalizes
 * them in close(). prepare caches each statement under its SQL text's address and hands it out in
 * a Statement, which only borrows it and resets it when done. execute, prepare and open record
 * failures in m_failureCode and m_failure for the caller to read.
 */
#include "sqlite_db.h"

#include <sqlite3.h>

namespace vorn::keymgr {

Statement::~Statement() {
    // Only reset, never finalized: the handle stays in Database's cache.
    if (m_statement != nullptr) {
        reset();
    }
}

void Statement::reset() {
    // Clearing the bindings too means the next user of this cached handle starts with every
    // parameter NULL.
    sqlite3_reset(m_statement);
    sqlite3_clear_bindings(m_statement);
}

Statement& Statement::bind(int index, std::int64_t value) {
    sqlite3_bind_int64(m_statement, index, value);
    return *this;
}

Statement& Statement::bind(int index, std::string_view bytes) {
    // An empty blob is still a blob, never NULL.
    sqlite3_bind_blob64(m_statement, index, bytes.empty() ? "" : bytes.data(), bytes.size(),
                        SQLITE_TRANSIENT);
    return *this;
}

Statement& Statement::bind_text(int index, std::string_view text) {
    sqlite3_bind_text64(m_statement, index, text.data(), text.size(), SQLITE_TRANSIENT,
                        SQLITE_UTF8);
    return *this;
}

int Statement::step() {
    return sqlite3_step(m_statement);
}

std::int64_t Statement::integer(int column) const {
    return sqlite3_column_int64(m_statement, column);
}

std::string Statement::bytes(int column) const {
    return std::string(view(column));
}

std::string_view Statement::view(int column) const {
    const void* data = sqlite3_column_blob(m_statement, column);
    const int size = sqlite3_column_bytes(m_statement, column);
    // A NULL column and a zero-length blob both give an empty view.
    return data == nullptr
               ? std::string_view()
               : std::string_view(static_cast<const char*>(data), static_cast<std::size_t>(size));
}

bool Statement::is_blob(int column) const {
    return sqlite3_column_type(m_statement, column) == SQLITE_BLOB;
}

bool Statement::is_text(int column) const {
    return sqlite3_column_type(m_statement, column) == SQLITE_TEXT;
}

Database::~Database() {
    close();
}

Database::Database(Database&& other) noexcept
    : m_db(other.m_db), m_statements(std::move(other.m_statements)),
      m_failureCode(other.m_failureCode), m_failure(std::move(other.m_failure)) {
    // The moved-from object keeps no handles, so its destructor finalizes and closes nothing.
    other.m_db = nullptr;
    other.m_statements.clear();
}

Database& Database::operator=(Database&& other) noexcept {
    if (this != &other) {
        close();
        m_db = other.m_db;
        m_statements = std::move(other.m_statements);
        m_failureCode = other.m_failureCode;
        m_failure = std::move(other.m_failure);
        other.m_db = nullptr;
        other.m_statements.clear();
    }
    return *this;
}

void Database::close() {
    for (auto& [sql, statement] : m_statements) {
        // Statements are finalized before sqlite3_close, which returns SQLITE_BUSY while any
        // remain.
        sqlite3_finalize(statement);
    }
    m_statements.clear();
    if (m_db != nullptr) {
        sqlite3_close(m_db);
        m_db = nullptr;
    }
}

bool Database::open(const std::string& path, bool create) {
    close();
    int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOFOLLOW | SQLITE_OPEN_FULLMUTEX |
                (create ? SQLITE_OPEN_CREATE : 0);
    int code = sqlite3_open_v2(path.c_str(), &m_db, flags, nullptr);
    if (code != SQLITE_OK) {
        m_failureCode = code;
        // A failed open may still have given a handle that holds the message; close() then frees
        // it.
        m_failure = m_db != nullptr ? sqlite3_errmsg(m_db) : sqlite3_errstr(code);
        close();
        return false;
    }
    // Turned off so failure_code() holds the primary result codes.
    sqlite3_extended_result_codes(m_db, 0);
    // Another connection of this service may hold the write lock a moment.
    sqlite3_busy_timeout(m_db, 30000);
    return true;
}

bool Database::fail() {
    // Always returns false, so "ok || fail()" gives false while recording why.
    m_failureCode = m_db != nullptr ? sqlite3_errcode(m_db) : SQLITE_MISUSE;
    m_failure = m_db != nullptr ? sqlite3_errmsg(m_db) : "no database open";
    return false;
}

bool Database::execute(const char* sql) {
    return sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr) == SQLITE_OK || fail();
}

Statement Database::prepare(const char* sql) {
    auto found = m_statements.find(sql);
    if (found != m_statements.end()) {
        // Two live Statements made from the same text share one handle, so the first must end
        // before the second is used.
        return Statement(found->second);
    }
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v3(m_db, sql, -1, SQLITE_PREPARE_PERSISTENT, &statement, nullptr) !=
        SQLITE_OK) {
        fail();
        // Nothing is cached on failure, so the next prepare of this text tries again.
        return Statement(nullptr);
    }
    m_statements.emplace(sql, statement);
    return Statement(statement);
}

int Database::changes() const {
    return sqlite3_changes(m_db);
}

} // namespace vorn::keymgr
