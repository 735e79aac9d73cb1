#pragma once
// Catalogs for the tests: the other program's schema with rows made by sqlite3, and XMP packets
// stored as the catalog stores them. The engine's catalog tests build on these too.

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "shared_tools.h"

namespace zorva_test::catalog_samples {

inline std::string schema_sql() {
    return read_text(std::filesystem::path(ZORVA_SOURCE_DIR) / "libs" / "foreign" / "tests" / "data" / "catalog_import" /
                     "schema.sql");
}

// Runs sqlite3 on `db` with the script on its standard input; fails the test when it refuses.
inline void sqlite_script(const std::filesystem::path& db, const std::string& sql) {
    require_tool("sqlite3");
    const auto script = db.parent_path() / (db.filename().string() + ".sql");
    // Unsynced, its journal in memory: a catalog made for one case takes milliseconds.
    write_text(script, "PRAGMA synchronous=OFF;\nPRAGMA journal_mode=MEMORY;\n" + sql);
    const auto r = run("sqlite3 -batch -bail " + shell_quote(db) + " < " + shell_quote(script));
    std::filesystem::remove(script);
    ASSERT_EQ(r.status, 0) << r.output;
}

// A catalog of the schema's tables holding the rows `inserts` adds.
inline std::filesystem::path make_catalog(const std::filesystem::path& db, const std::string& inserts) {
    sqlite_script(db, schema_sql() + "\nBEGIN;\n" + inserts + "\nCOMMIT;\n");
    return db;
}

// One root at `root`, one folder below it, one file per name and an image per file, ids 1 up.
inline std::string photos_sql(const std::string& root, const std::vector<std::string>& names) {
    std::string sql = "INSERT INTO AgLibraryRootFolder (id_local, id_global, absolutePath, name) VALUES (1, 'R1', '" +
                      root + "', 'Root');\nINSERT INTO AgLibraryFolder (id_local, id_global, pathFromRoot, rootFolder) "
                      "VALUES (1, 'F1', '', 1);\n";
    for (std::size_t i = 0; i < names.size(); ++i) {
        const std::string id = std::to_string(i + 1);
        sql += "INSERT INTO AgLibraryFile (id_local, id_global, folder, idx_filename) VALUES (" + id + ", 'FILE" + id +
               "', 1, '" + names[i] + "');\n";
        sql += "INSERT INTO Adobe_images (id_local, id_global, rootFile) VALUES (" + id + ", 'IMG" + id + "', " + id +
               ");\n";
    }
    return sql;
}

inline std::string hex_blob(const std::vector<std::uint8_t>& bytes) {
    static constexpr char HEX[] = "0123456789ABCDEF";
    std::string out = "X'";
    for (const std::uint8_t b : bytes) {
        out.push_back(HEX[b >> 4]);
        out.push_back(HEX[b & 15]);
    }
    return out + "'";
}

inline std::vector<std::uint8_t> zlib_stream(const std::string& text) {
    uLongf size = compressBound(static_cast<uLong>(text.size()));
    std::vector<std::uint8_t> out(size);
    EXPECT_EQ(compress(out.data(), &size, reinterpret_cast<const Bytef*>(text.data()), static_cast<uLong>(text.size())),
              Z_OK);
    out.resize(size);
    return out;
}

// The stored form: the declared length (big-endian), then the stream.
inline std::vector<std::uint8_t> packet(const std::vector<std::uint8_t>& stream, std::uint32_t declared) {
    std::vector<std::uint8_t> out = {static_cast<std::uint8_t>(declared >> 24), static_cast<std::uint8_t>(declared >> 16),
                                     static_cast<std::uint8_t>(declared >> 8), static_cast<std::uint8_t>(declared)};
    out.insert(out.end(), stream.begin(), stream.end());
    return out;
}

inline std::vector<std::uint8_t> packet(const std::string& text) {
    return packet(zlib_stream(text), static_cast<std::uint32_t>(text.size()));
}

}  // namespace zorva_test::catalog_samples
