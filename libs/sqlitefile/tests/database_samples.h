// Helpers of the SQLite reader's tests: database files made by the sqlite3 program, values
// written the way its quote() writes them, and a reader opened the way the catalog read opens.
#pragma once

#include <gtest/gtest.h>

#include <bit>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "python_ref.h"
#include "python_session.h"
#include "shared_tools.h"
#include "zorva/sqlitefile/wal.h"
#include "zorva/sqlitefile/database.h"

namespace zorva_test::sqlite_samples {

namespace sq = zorva::sqlitefile;

inline std::string fixture_script() { return std::string(ZORVA_TEST_DIR) + "/py/sqlite_fixtures.py"; }
inline std::string patch_script() { return std::string(ZORVA_TEST_DIR) + "/py/sqlite_patch.py"; }

// Runs sqlite3 on `db` with `sql` on its standard input: fields split by 0x1f, rows ended by
// 0x1e. Fails the test when the program is missing or refuses.
inline std::string sqlite_cli(const std::filesystem::path& db, const std::string& sql, const std::filesystem::path& scratch) {
    require_tool("sqlite3");
    const auto script = scratch / "query.sql";
    write_text(script, sql);
    const auto r = run("sqlite3 -batch -noheader -separator \"$(printf '\\037')\" -newline \"$(printf '\\036')\" " +
                           shell_quote(db) + " < " + shell_quote(script),
                       Stderr::dropped);
    EXPECT_EQ(r.status, 0) << "sqlite3 failed on " << db;
    return r.output;
}

inline std::vector<std::string> split(const std::string& text, char separator) {
    std::vector<std::string> out;
    std::string::size_type start = 0;
    for (auto at = text.find(separator); at != std::string::npos; at = text.find(separator, start)) {
        out.push_back(text.substr(start, at - start));
        start = at + 1;
    }
    if (start < text.size()) out.push_back(text.substr(start));
    return out;
}

inline std::string sql_name(const std::string& name) {
    std::string out = "\"";
    for (char c : name) {
        out.push_back(c);
        if (c == '"') out.push_back('"');
    }
    return out + "\"";
}

// The expression that selects a column the way `quoted` writes a value: quote(), except reals,
// whose text would lose bits (and the sign of zero): "R" and their 8 bytes in hexadecimal.
inline std::string oracle_expr(const std::string& column) {
    return "CASE WHEN typeof(" + column + ") = 'real' THEN 'R' || hex(ieee754_to_blob(" + column + ")) ELSE quote(" +
           column + ") END";
}

inline std::string quoted(const sq::Value& v) {
    static constexpr char HEX[] = "0123456789ABCDEF";
    if (std::holds_alternative<sq::Null>(v)) return "NULL";
    if (const auto* real = std::get_if<double>(&v)) {
        std::string out = "R";
        const auto bits = std::bit_cast<std::uint64_t>(*real);
        for (int shift = 60; shift >= 0; shift -= 4) out.push_back(HEX[(bits >> shift) & 15]);
        return out;
    }
    if (const auto* i = std::get_if<std::int64_t>(&v)) return std::to_string(*i);
    if (const auto* t = std::get_if<std::string_view>(&v)) {
        std::string out = "'";
        for (char c : *t) {
            out.push_back(c);
            if (c == '\'') out.push_back('\'');
        }
        return out + "'";
    }
    if (const auto* b = std::get_if<sq::Bytes>(&v)) {
        std::string out = "X'";
        for (std::uint8_t byte : *b) {
            out.push_back(HEX[byte >> 4]);
            out.push_back(HEX[byte & 15]);
        }
        return out + "'";
    }
    return "?";
}

// The database as the catalog read opens it: the committed part of the log only.
inline sq::Result<sq::Database> open_files(const std::filesystem::path& db,
                                           const std::filesystem::path& wal = {},
                                           const sq::Limits& limits = {}) {
    auto image = read_file(db);
    std::vector<std::uint8_t> log;
    if (!wal.empty()) log = read_file(wal);
    auto prefix = sq::committed_wal_prefix(image, log);
    if (!prefix) return std::unexpected(prefix.error());
    return sq::Database::open_with_wal(std::move(image), std::span(log).first(*prefix), limits);
}

}  // namespace zorva_test::sqlite_samples
