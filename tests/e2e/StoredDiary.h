#pragma once

// The practice diary's database as the program left it, read with SQLite alone.

#include <sqlite3.h>

#include <filesystem>
#include <string>
#include <vector>

namespace ov::test {

/// The rows that `sql` selects, each column as a number; nothing when the database can't be opened or read.
inline std::vector<std::vector<double>> storedRows(const std::filesystem::path& db, const std::string& sql) {
    std::vector<std::vector<double>> rows;
    sqlite3* handle = nullptr;
    if (sqlite3_open_v2(db.c_str(), &handle, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sqlite3_close(handle);
        return rows;
    }
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(handle, sql.c_str(), -1, &stmt, nullptr) == SQLITE_OK) {
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            std::vector<double> row;
            for (int c = 0; c < sqlite3_column_count(stmt); ++c)
                row.push_back(sqlite3_column_double(stmt, c));
            rows.push_back(std::move(row));
        }
    }
    sqlite3_finalize(stmt);
    sqlite3_close(handle);
    return rows;
}

/// The first column of the first row that `sql` selects, as text; empty when there is none.
inline std::string storedText(const std::filesystem::path& db, const std::string& sql) {
    std::string text;
    sqlite3* handle = nullptr;
    if (sqlite3_open_v2(db.c_str(), &handle, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(handle, sql.c_str(), -1, &stmt, nullptr) == SQLITE_OK &&
            sqlite3_step(stmt) == SQLITE_ROW)
            if (const unsigned char* t = sqlite3_column_text(stmt, 0)) text = reinterpret_cast<const char*>(t);
        sqlite3_finalize(stmt);
    }
    sqlite3_close(handle);
    return text;
}

/// The number of rows in `table`; -1 when it can't be read.
inline int countRows(const std::filesystem::path& db, const std::string& table) {
    const auto rows = storedRows(db, "SELECT COUNT(*) FROM " + table);
    return rows.size() == 1 ? static_cast<int>(rows.front().front()) : -1;
}

}  // namespace ov::test
