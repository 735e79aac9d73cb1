#pragma once
// The other program's catalog as data: its tables as rows keyed by column name, over the
// read-only SQLite reader; its compressed XMP packets; its files opened under the import's
// size limit; and the removal of the deferred-adjustment marker (-999999) from develop
// settings. Reading it into the library is the engine's.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "zorva/base/error.h"
#include "zorva/sqlitefile/database.h"

namespace zorva::foreign {
struct Lua;
}

namespace zorva::foreign::catalog_rows {

inline constexpr std::uint64_t FILE_LIMIT = 4'294'967'296;  // each of the catalog and its log
inline constexpr std::uint32_t XMP_LIMIT = 16'777'216;
inline constexpr std::string_view XMP_TABLE = "Adobe_AdditionalMetadata";

// A row's column names, sorted by byte and each once; shared by every row of a table.
struct RowColumns {
    std::vector<std::string> names;
    // The position of `name`, or none.
    std::optional<std::size_t> find(std::string_view name) const noexcept;
};

// One value of a row: null, integer, finite real or text (a view into the row).
using RowValue = std::variant<std::nullptr_t, std::int64_t, double, std::string_view>;

// One row of a table, ordered by column name. Blob columns are absent (the XMP table's
// decoded packet excepted). Values are held compactly: a 16-byte cell per column and one
// buffer for the row's texts.
class CatalogRow {
public:
    enum class Kind : std::uint8_t { Absent, Null, Integer, Real, Text };
    struct Cell {
        std::uint64_t bits = 0;  // the integer, the real's bits, or the text's offset
        std::uint32_t length = 0;
        Kind kind = Kind::Absent;
    };

    CatalogRow();
    CatalogRow(std::shared_ptr<const RowColumns> columns, std::vector<Cell> cells, std::string texts);
    // A row of these values (for a name given twice, the later).
    static CatalogRow of(const std::vector<std::pair<std::string, RowValue>>& values);

    // The value under `key`; none when the row has no such column.
    std::optional<RowValue> get(std::string_view key) const noexcept;
    // The value at a position of its columns (found once for all rows sharing them).
    std::optional<RowValue> at(std::size_t position) const noexcept;
    const std::shared_ptr<const RowColumns>& columns() const noexcept { return columns_; }
    // Every present column in name order, with its value.
    template <class Fn>
    void for_each(Fn&& fn) const {
        for (std::size_t i = 0; i < cells_.size(); ++i)
            if (cells_[i].kind != Kind::Absent) fn(std::string_view(columns_->names[i]), value(i));
    }
    std::size_t size() const noexcept;  // present columns
    // The row as a JSON object (integers unsigned when not negative).
    nlohmann::json to_json() const;

    friend bool operator==(const CatalogRow& a, const CatalogRow& b);

private:
    RowValue value(std::size_t i) const noexcept;

    std::shared_ptr<const RowColumns> columns_;
    std::vector<Cell> cells_;  // one per column name
    std::string texts_;
};

// The text under `key`; empty for a missing key and any other kind of value.
std::string_view text(const CatalogRow& row, std::string_view key) noexcept;
// The number under `key` truncated toward zero, saturating; 0 for a missing key, a value that
// is not a number, and a non-finite number. Every id and link of a catalog is read so.
std::int64_t number_for_job(const CatalogRow& row, std::string_view key) noexcept;
// The same rule for a value already looked up.
std::int64_t number_of(const std::optional<RowValue>& value) noexcept;
// The text of a value; empty for none and for other kinds.
std::string xmp(const std::optional<RowValue>& value);

// The catalog while it is being read: its database, its tables, and one payload budget for
// all of their reads.
class Reader {
public:
    explicit Reader(sqlitefile::Database database);

    // The rows of the table named exactly `name`, by ascending rowid. A missing table fails
    // when `required`, else has no rows.
    std::expected<std::vector<CatalogRow>, base::ErrorCause> table(std::string_view name, bool required) const;

    struct XmpRows {
        std::vector<CatalogRow> rows;
        std::vector<std::string> warnings;
    };
    // The XMP table's rows with their packets decoded under "xmp"; a packet that does not
    // decode is a warning and leaves "xmp" out.
    std::expected<XmpRows, base::ErrorCause> xmp_table() const;

private:
    const sqlitefile::LiveTable* find(std::string_view name) const noexcept;
    std::expected<std::vector<sqlitefile::Record>, base::ErrorCause> records(const sqlitefile::LiveTable& t) const;

    sqlitefile::Database database_;
    std::vector<sqlitefile::LiveTable> tables_;
    mutable sqlitefile::PayloadBudget budget_;
};

// The message as a quoted string: double quotes around it, a quote or backslash inside
// escaped, control characters as escape sequences.
std::string quoted_message(std::string_view message);

// One XMP blob: a 4-byte big-endian length, then a zlib stream inflating to that length of
// UTF-8 text.
std::expected<std::string, base::ErrorCause> decode_xmp_packet(std::span<const std::uint8_t> blob);

// A file's size against the import's limit (exactly 4 GiB is accepted).
std::expected<void, base::ErrorCause> check_file_size(std::uint64_t size);

// A regular file of at most 4 GiB, opened to be read page by page: "{path}: {system text}",
// "{path}: not a regular file" or the size limit's refusal otherwise.
std::expected<sqlitefile::ByteSource, base::ErrorCause> open_catalog_file(const std::filesystem::path& path);

// Deferred markers in Lua settings become nil (keyed entries left nil are removed); the
// number replaced.
std::size_t strip_lua_sentinels(Lua& value);
// Members equal to the marker removed; an array holding one emptied.
void strip_xmp_sentinels(nlohmann::json& value);

}  // namespace zorva::foreign::catalog_rows
