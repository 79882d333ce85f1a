// The key manager's database as a test looks at it or damages it, with SQLite itself.
#pragma once

#include <string>

#include <sqlite3.h>

namespace vorn::test {

// The first column of each row of sql on the database file (made when missing), joined by newlines;
// the error text (starting "error: ") when it fails.
inline std::string query_database(const std::string& file, const std::string& sql) {
    sqlite3* db = nullptr;
    std::string result;
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
        SQLITE_OK) {
        result = "error: " + std::string(db != nullptr ? sqlite3_errmsg(db) : "no memory");
        sqlite3_close(db);
        return result;
    }
    sqlite3_busy_timeout(db, 10000);
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
        result = "error: " + std::string(sqlite3_errmsg(db));
        sqlite3_close(db);
        return result;
    }
    int code = 0;
    while ((code = sqlite3_step(statement)) == SQLITE_ROW) {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
        result += (result.empty() ? "" : "\n") + std::string(text != nullptr ? text : "");
    }
    if (code != SQLITE_DONE) {
        result = "error: " + std::string(sqlite3_errmsg(db));
    }
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return result;
}

inline std::string integrity_of(const std::string& stateDir) {
    return query_database(stateDir + "/keymgr.db", "PRAGMA integrity_check");
}

} // namespace vorn::test
