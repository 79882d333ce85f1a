// A thin RAII layer over one SQLite connection: prepared statements kept per SQL text,
// binds and columns by index, and the last failure said in words.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

struct sqlite3;
struct sqlite3_stmt;

namespace vorn::keymgr {

// One prepared statement in use: reset and unbound when this ends, so the connection's
// cache can hand it out again.
class Statement {
public:
    explicit Statement(sqlite3_stmt* statement) : m_statement(statement) {}
    ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    bool ok() const { return m_statement != nullptr; }
    // Ready to run again with new bindings.
    void reset();
    Statement& bind(int index, std::int64_t value);
    Statement& bind(int index, std::string_view bytes); // as a blob
    Statement& bind_text(int index, std::string_view text);
    // SQLITE_ROW, SQLITE_DONE or an error code.
    int step();
    std::int64_t integer(int column) const;
    std::string bytes(int column) const;
    // The same without a copy, valid until the next step or reset.
    std::string_view view(int column) const;
    // The column holds a blob (or nothing for a text).
    bool is_blob(int column) const;
    bool is_text(int column) const;

private:
    sqlite3_stmt* m_statement;
};

class Database {
public:
    Database() = default;
    ~Database();
    Database(Database&& other) noexcept;
    Database& operator=(Database&& other) noexcept;
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    // Opens (and with create, makes) the file; never through a symbolic link.
    bool open(const std::string& path, bool create);
    bool is_open() const { return m_db != nullptr; }
    // Statements without results; false with the failure kept.
    bool execute(const char* sql);
    // sql must be a string literal: the prepared statement is kept under its address.
    Statement prepare(const char* sql);
    // The last failure: its SQLite code and text.
    int failure_code() const { return m_failureCode; }
    const std::string& failure() const { return m_failure; }
    // Records the connection's current error as the failure; returns false for chaining.
    bool fail();
    int changes() const;
    struct Failure {
        int code = 0;
        std::string text;
    };
    // The failure kept, to restore after a clean-up that may fail on its own.
    Failure kept_failure() const { return {m_failureCode, m_failure}; }
    void restore_failure(Failure failure) {
        m_failureCode = failure.code;
        m_failure = std::move(failure.text);
    }

private:
    void close();

    sqlite3* m_db = nullptr;
    std::unordered_map<const char*, sqlite3_stmt*> m_statements;
    int m_failureCode = 0;
    std::string m_failure;
};

} // namespace vorn::keymgr
