#pragma once
// A read-only reader of SQLite database files and the committed frames of their write-ahead
// log. The files are read page by page as the tables need them (through `pread`, or from
// bytes in memory), so a database costs the pages of the tables read, never the size of its
// files. No SQL: ordinary tables are read whole, in B-tree order, under fixed limits; failures
// are `Error` values with kinds. Nothing here links or calls the SQLite library.

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

#include "zorva/sqlitefile/error.h"

namespace zorva::sqlitefile {

using Bytes = std::span<const std::uint8_t>;

enum class TextEncoding : std::uint8_t { Utf8, Utf16Le, Utf16Be };

// Every bound of the reader. The defaults are the reader's own; tests and the fuzzer pass
// smaller ones.
struct Limits {
    std::uint32_t max_pages = 16'777'216;         // visible pages, page numbers, commit sizes
    std::uint32_t max_wal_frames = 4'000'000;
    std::uint32_t max_columns = 16'384;
    std::uint32_t max_depth = 64;                 // below the root, which is depth 0
    std::uint64_t max_cells = 5'000'000;          // records so far plus the cells of a page
    std::uint64_t max_records = 1'000'000;
    std::uint64_t max_cell_payload = 67'108'864;  // 64 MiB
    std::uint64_t max_table_payload = 268'435'456;  // 256 MiB
    std::uint32_t max_overflow_pages = 1'048'576;
};

struct Null {
    friend bool operator==(Null, Null) = default;
};
// One cell: Null, Integer, Real (always finite), Text (always valid UTF-8) or Blob. Texts and
// blobs are views into the bytes of the record they were read from.
using Value = std::variant<Null, std::int64_t, double, std::string_view, Bytes>;

// One row, held compactly: a 16-byte cell per stored value and one buffer for its texts and
// blobs. Only the values the record stored are kept: a column past them (a row older than an
// added column) reads as Null, so a short record never grows to the declared width.
struct Record {
    static constexpr std::uint32_t NO_COLUMN = 0xffff'ffff;
    enum class Kind : std::uint8_t { Null, Integer, Real, Text, Blob };
    struct Cell {
        std::uint64_t bits = 0;    // the integer, the real's bits, or the offset in `bytes`
        std::uint32_t length = 0;  // a text's or blob's bytes
        Kind kind = Kind::Null;
    };

    std::vector<Cell> cells;
    std::string bytes;  // texts (UTF-8) and blobs, one after another
    std::uint32_t column_count = 0;
    // When the rowid alias lies past the stored values, its value is the last cell.
    std::uint32_t rowid_column = NO_COLUMN;

    std::size_t size() const noexcept { return column_count; }
    // The values the record stored (the rowid alias filled in past them not counted).
    std::size_t stored_count() const noexcept { return cells.size() - (rowid_column == NO_COLUMN ? 0 : 1); }
    // Column `i` (< size()); Null past what the record stored.
    Value operator[](std::size_t i) const noexcept;
};

struct LiveTable {
    std::string name;                  // the schema row's name, as stored
    std::vector<std::string> columns;  // declaration order, unquoted, case kept
    std::uint32_t root_page = 0;
};

// Payload bytes several table reads may still take together; `read_table` takes from it
// as it goes.
struct PayloadBudget {
    std::uint64_t remaining = 0;
};

// Bytes read at an offset: a file's through `pread`, or bytes in memory. Copies share what
// they read from; a file's descriptor is closed with the last copy.
class ByteSource {
public:
    ByteSource() = default;
    // The caller keeps the bytes alive as long as any copy.
    static ByteSource borrowed(Bytes bytes);
    static ByteSource owned(std::vector<std::uint8_t> bytes);
    // Takes the descriptor of a regular file `size` bytes long.
    static ByteSource file(int fd, std::uint64_t size);

    std::uint64_t size() const noexcept { return size_; }
    // The bytes at [offset, offset + length) when they lie in memory; none for a file.
    std::optional<Bytes> view(std::uint64_t offset, std::size_t length) const noexcept;
    // Exactly out.size() bytes from `offset`; an Io error with the system's text when they
    // cannot be read, "the file ends early" when it is shorter than it was.
    Result<void> read(std::uint64_t offset, std::span<std::uint8_t> out) const;

private:
    struct Descriptor;
    std::shared_ptr<const std::vector<std::uint8_t>> owned_;
    std::shared_ptr<const Descriptor> fd_;
    Bytes view_;
    std::uint64_t size_ = 0;
};

// One page: borrowed from bytes in memory, or read from the file.
class Page {
public:
    explicit Page(Bytes borrowed) : view_(borrowed) {}
    explicit Page(std::vector<std::uint8_t> read) : read_(std::move(read)), view_(read_) {}
    Page(Page&& o) noexcept : read_(std::move(o.read_)), view_(read_.empty() ? o.view_ : Bytes(read_)) {}
    Page(const Page&) = delete;
    Page& operator=(const Page&) = delete;
    Page& operator=(Page&&) = delete;

    Bytes bytes() const noexcept { return view_; }
    operator Bytes() const noexcept { return view_; }  // NOLINT: a page is its bytes
    std::uint8_t operator[](std::size_t i) const noexcept { return view_[i]; }
    auto begin() const noexcept { return view_.begin(); }
    auto end() const noexcept { return view_.end(); }
    std::size_t size() const noexcept { return view_.size(); }

private:
    std::vector<std::uint8_t> read_;
    Bytes view_;
};

struct WalOverlay {
    bool committed = false;
    std::uint32_t commit_page_count = 0;  // the last commit frame's database size
    // (page number, offset in the log of the page's last image), by page number.
    std::vector<std::pair<std::uint32_t, std::uint64_t>> pages;
    std::size_t page_size = 0;
    std::uint64_t frame_count = 0;

    // Where the log holds page `n`'s last image.
    std::optional<std::uint64_t> offset_of(std::uint32_t n) const noexcept;
};

class Database {
public:
    // `image` is the whole database file; `wal` the committed prefix of its log (empty when
    // there is none). Reads the table definitions as well.
    static Result<Database> open_with_wal(std::vector<std::uint8_t> image, Bytes wal,
                                          const Limits& limits = {});
    // The same over the database file and the first `wal_length` bytes of its log (its
    // committed prefix; 0 when there is none), read as their pages are needed.
    static Result<Database> open(ByteSource image, ByteSource wal, std::uint64_t wal_length,
                                 const Limits& limits = {});

    // Page `n`, from the log when it holds the page, else from the file.
    Result<Page> page(std::uint32_t n) const;

    // Every record of the table at `root_page`, read as `column_count` columns. The table's
    // payload may not pass the bytes the database holds; `budget`, when given, bounds several
    // tables together.
    Result<std::vector<Record>> read_table(std::uint32_t root_page, std::uint32_t column_count,
                                           PayloadBudget* budget = nullptr) const;

    // The table named exactly `name`, if the schema has it.
    const LiveTable* table(std::string_view name) const noexcept;

    const std::vector<LiveTable>& tables() const noexcept { return tables_; }
    const std::map<std::uint32_t, std::uint32_t>& rowid_aliases() const noexcept { return rowid_aliases_; }
    std::size_t page_size() const noexcept { return page_size_; }
    std::size_t reserved_bytes() const noexcept { return reserved_bytes_; }
    std::uint32_t page_count() const noexcept { return page_count_; }
    TextEncoding encoding() const noexcept { return encoding_; }
    const Limits& limits() const noexcept { return limits_; }
    // Visible pages that the file or the log holds, times the page size: no valid table's
    // payload passes it.
    std::uint64_t held_bytes() const noexcept { return held_bytes_; }

private:
    struct WalkState;
    Result<void> visit_table(std::uint32_t page_number, std::uint32_t column_count,
                             std::optional<std::uint32_t> rowid_alias, std::uint32_t depth,
                             WalkState& state) const;
    Result<std::vector<Record>> walk(std::uint32_t root_page, std::uint32_t column_count,
                                     std::optional<std::uint32_t> rowid_alias,
                                     PayloadBudget* budget) const;
    // A cell's whole payload: on the page itself when it is all there, else assembled in
    // `assembled` (reused from cell to cell).
    Result<Bytes> payload(Bytes cell_page, std::size_t offset, std::uint64_t size,
                          std::vector<std::uint8_t>& assembled) const;
    Result<void> parse_schema();

    ByteSource image_, wal_bytes_;
    std::vector<LiveTable> tables_;
    WalOverlay wal_;
    std::map<std::uint32_t, std::uint32_t> rowid_aliases_;
    std::size_t page_size_ = 0;
    std::size_t reserved_bytes_ = 0;
    std::uint32_t page_count_ = 0;
    TextEncoding encoding_ = TextEncoding::Utf8;
    Limits limits_;
    std::uint64_t held_bytes_ = 0;
};

// --- the steps of opening and reading, for tests and the fuzzer ---

Result<std::uint16_t> be_u16(Bytes bytes, std::size_t offset);
Result<std::uint32_t> be_u32(Bytes bytes, std::size_t offset);
// The raw header value 1 means 65,536.
Result<std::size_t> sqlite_page_size(std::uint16_t raw);
// The reserved bytes per page, after the header's version, fraction, usable-size and schema
// format checks.
Result<std::size_t> validate_header_fields(Bytes header, std::size_t page_size);
// The first `length` bytes of a log (which must not be 0).
Result<WalOverlay> parse_wal(const ByteSource& wal, std::uint64_t length, std::size_t page_size,
                             const Limits& limits = {});

// One to nine bytes; `offset` is moved past the varint.
Result<std::uint64_t> read_varint(Bytes bytes, std::size_t& offset);
// The values the record stores (at most `column_count`; none added for missing columns).
Result<Record> decode_record(Bytes payload, std::uint32_t column_count, TextEncoding encoding);
Result<std::string> decode_text(Bytes text, TextEncoding encoding);

struct TableDefinition {
    std::vector<std::string> columns;
    std::optional<std::uint32_t> rowid_alias;
};
// The columns of a CREATE TABLE text, or why it cannot be followed. More than `max_columns`
// columns are refused as soon as they are seen.
Result<TableDefinition> parse_create_table(std::string_view sql,
                                           std::uint32_t max_columns = Limits{}.max_columns);

}  // namespace zorva::sqlitefile
