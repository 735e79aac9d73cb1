// Table B-trees walked whole from their root, cells' payloads assembled across overflow pages
// and decoded into records, every loop under the limits.

#include <algorithm>
#include <unordered_set>

#include "zorva/sqlitefile/database.h"

namespace zorva::sqlitefile {

namespace {

// Damage to the tree's structure is reported as Malformed and a passed bound as Limit through
// `tree_limit`, so callers can tell the two apart without reading texts.
std::unexpected<Error> tree_fail(std::string_view message) {
    return std::unexpected(Error::malformed(std::string(message)));
}
std::unexpected<Error> tree_limit(std::string_view message) {
    return std::unexpected(Error::limit(std::string(message)));
}

// Shared by the table's own limit and the caller's budget, which therefore fail with the same
// text.
constexpr const char* TABLE_PAYLOAD_TOO_LARGE = "SQLite table payload exceeds bounded import size";

// The pages of one overflow chain: a short list, a set once the chain is long.
class ChainPages {
public:
    // False when the page was already in the chain.
    bool insert(std::uint32_t page) {
        // While `set_` is empty, `few_` holds the whole chain and is searched linearly. The 33rd
        // distinct page copies the 32 listed ones into `set_`, which alone decides from then on.
        if (set_.empty()) {
            if (std::find(few_.begin(), few_.end(), page) != few_.end()) return false;
            if (few_.size() < 32) {
                few_.push_back(page);
                return true;
            }
            set_.insert(few_.begin(), few_.end());
        }
        return set_.insert(page).second;
    }

private:
    std::vector<std::uint32_t> few_;
    std::unordered_set<std::uint32_t> set_;
};

}  // namespace

// One state serves a whole walk and is passed by reference down the recursion, so the counts and
// marks cover the table rather than a single page.
struct Database::WalkState {
    std::vector<Record> records;
    // Indexed by page number, hence one element more than there are pages; element 0 stays unused.
    std::vector<bool> visited;
    // Sum of the sizes the cells declare, raised before their payloads are fetched.
    std::uint64_t payload_total = 0;
    std::uint64_t payload_limit = 0;
    PayloadBudget* budget = nullptr;
    std::vector<std::uint8_t> assembled;  // the payload of a cell that overflows
};

Result<std::vector<Record>> Database::read_table(std::uint32_t root_page,
                                                 std::uint32_t column_count,
                                                 PayloadBudget* budget) const {
    std::optional<std::uint32_t> alias;
    if (auto it = rowid_aliases_.find(root_page); it != rowid_aliases_.end()) alias = it->second;
    return walk(root_page, column_count, alias, budget);
}

Result<std::vector<Record>> Database::walk(std::uint32_t root_page, std::uint32_t column_count,
                                           std::optional<std::uint32_t> rowid_alias,
                                           PayloadBudget* budget) const {
    if (root_page == 0 || root_page > page_count_ || root_page > limits_.max_pages)
        return tree_fail("table root page is outside database");
    if (column_count > limits_.max_columns) return tree_limit("table has too many columns");
    WalkState state;
    state.visited.resize(std::size_t{page_count_} + 1);
    // Cells may share overflow pages, so the declared sizes alone could add up to far more
    // than the file holds; no valid table's payload passes what the database holds.
    state.payload_limit = std::min(limits_.max_table_payload, held_bytes_);
    state.budget = budget;
    // A failure anywhere drops the records gathered so far, so a caller gets the whole table or an
    // error.
    if (auto done = visit_table(root_page, column_count, rowid_alias, 0, state); !done)
        return std::unexpected(done.error());
    return std::move(state.records);
}

Result<void> Database::visit_table(std::uint32_t page_number, std::uint32_t column_count,
                                   std::optional<std::uint32_t> rowid_alias, std::uint32_t depth,
                                   WalkState& state) const {
    if (depth > limits_.max_depth) return tree_limit("SQLite B-tree is too deep");
    // A page number past the end has no mark to set; `page` below refuses it.
    if (page_number < state.visited.size()) {
        // Marks are not cleared on the way back up, so a page with two parents is refused as well
        // as a true loop, and no page's records are read twice.
        if (state.visited[page_number]) return tree_fail("SQLite B-tree contains a cycle or shared page");
        state.visited[page_number] = true;
    }
    // `bytes` is a view into `fetched`, which must stay alive until this call returns, through the
    // recursion into children too.
    auto fetched = page(page_number);
    if (!fetched) return std::unexpected(fetched.error());
    const std::size_t usable = page_size_ - reserved_bytes_;
    const Bytes bytes = fetched->bytes().first(usable);
    // Page 1 begins with the 100-byte database header, so its B-tree header starts after that.
    // Cell pointers still count from the start of the page.
    const std::size_t header = page_number == 1 ? 100 : 0;
    // The eight bytes checked here are what allow the cell count to be read below without testing
    // the result.
    if (bytes.size() < header + 8) return tree_fail("truncated SQLite integer");
    const std::uint8_t type = bytes[header];
    const std::uint16_t cells = *be_u16(bytes, header + 3);
    if (state.records.size() + cells > limits_.max_cells) return tree_limit("SQLite B-tree contains too many cells");

    // A table leaf: each cell is a payload size, a rowid and the payload, and `read_varint` moves
    // `offset` from one to the next.
    if (type == 13) {
        const std::size_t array = header + 8;
        if (array + 2 * std::size_t{cells} > usable) return tree_fail("truncated B-tree pointer array");
        const std::size_t array_end = array + 2 * std::size_t{cells};
        for (std::size_t c = 0; c < cells; ++c) {
            const std::size_t at = *be_u16(bytes, array + 2 * c);
            // A cell may not start inside the header or the pointer array, nor in the reserved
            // bytes at the page's end.
            if (at < array_end || at >= usable) return tree_fail("invalid B-tree cell pointer");
            std::size_t offset = at;
            auto size = read_varint(bytes, offset);
            if (!size) return std::unexpected(size.error());
            if (*size > limits_.max_cell_payload) return tree_limit("SQLite record payload is too large");
            auto rowid = read_varint(bytes, offset);
            if (!rowid) return std::unexpected(rowid.error());
            // The declared size is charged before the payload is read, so a table past its limit
            // is refused without following that cell's overflow chain.
            state.payload_total += *size;
            if (state.payload_total > state.payload_limit) return tree_limit(TABLE_PAYLOAD_TOO_LARGE);
            if (state.budget) {
                // Compared before subtracting, because the unsigned remainder would wrap. With
                // 1000 bytes left, cells of 600 and 500 leave 400 and then fail; the 600 already
                // taken are not given back.
                if (*size > state.budget->remaining) return tree_limit(TABLE_PAYLOAD_TOO_LARGE);
                state.budget->remaining -= *size;
            }
            // `body` views either this page or `state.assembled`, which the next overflowing cell
            // overwrites, so it has to be decoded before the loop goes on.
            auto body = payload(bytes, offset, *size, state.assembled);
            if (!body) return std::unexpected(body.error());
            auto decoded = decode_record(*body, column_count, encoding_);
            if (!decoded) return std::unexpected(decoded.error());
            Record& record = *decoded;
            // SQLite stores NULL in an INTEGER PRIMARY KEY column and keeps the value as the
            // rowid, so it is put back here. A stored value other than NULL is left as it is.
            if (rowid_alias) {
                const std::uint32_t column = *rowid_alias;
                if (column >= column_count) return tree_fail("INTEGER PRIMARY KEY column is missing from record");
                const Record::Cell key{*rowid, 0, Record::Kind::Integer};
                if (column < record.cells.size()) {
                    if (record.cells[column].kind == Record::Kind::Null) record.cells[column] = key;
                } else {
                    // With five columns, the alias at 4 and three stored values, the rowid becomes
                    // the fourth cell and `rowid_column` is 4; column 3 still reads as Null.
                    record.cells.push_back(key);
                    record.rowid_column = column;
                }
            }
            if (state.records.size() >= limits_.max_records)
                return tree_limit("SQLite table contains more than one million records");
            state.records.push_back(std::move(record));
        }
        return {};
    }
    // An interior page has a 12-byte header, its last four bytes being the right child. Each cell
    // is a four-byte child page number followed by a key.
    if (type == 5) {
        const std::size_t array = header + 12;
        if (array + 2 * std::size_t{cells} > usable) return tree_fail("truncated interior B-tree pointer array");
        const std::size_t array_end = array + 2 * std::size_t{cells};
        for (std::size_t c = 0; c < cells; ++c) {
            const std::size_t at = *be_u16(bytes, array + 2 * c);
            if (at < array_end || at >= usable) return tree_fail("invalid interior B-tree cell pointer");
            auto child = be_u32(bytes, at);
            if (!child) return std::unexpected(child.error());
            if (*child == 0) return tree_fail("interior B-tree cell has null child");
            std::size_t offset = at + 4;
            // The key is parsed but not used for steering, since a full walk visits every child.
            if (auto key = read_varint(bytes, offset); !key) return std::unexpected(key.error());
            if (auto done = visit_table(*child, column_count, rowid_alias, depth + 1, state); !done) return done;
        }
        // The array check above already proved that `header + 12` lies within the page, so this
        // read cannot fail.
        const std::uint32_t right = *be_u32(bytes, header + 8);
        if (right == 0) return tree_fail("interior B-tree has null right child");
        // The right child holds the keys above those of all the cells, so it comes last to keep
        // rowid order.
        return visit_table(right, column_count, rowid_alias, depth + 1, state);
    }
    // Tables declared WITHOUT ROWID are stored as index B-trees too, so they end up here.
    if (type == 2 || type == 10) return std::unexpected(Error::unsupported("SQLite index B-trees are unsupported"));
    static constexpr char HEX[] = "0123456789abcdef";
    return std::unexpected(
        Error::unsupported(std::string("unsupported SQLite B-tree page type 0x") + HEX[type >> 4] + HEX[type & 15]));
}

Result<Bytes> Database::payload(Bytes cell_page, std::size_t offset, std::uint64_t size,
                                std::vector<std::uint8_t>& assembled) const {
    const std::size_t usable = page_size_ - reserved_bytes_;
    const std::uint64_t max_local = usable - 35;
    const std::int64_t min_signed = static_cast<std::int64_t>((usable - 12) * 32 / 255) - 23;
    const std::uint64_t min_local = min_signed < 0 ? 0 : static_cast<std::uint64_t>(min_signed);
    std::uint64_t local = size;
    // With 4096 usable bytes, `max_local` is 4061 and `min_local` 489. A size of 5000 gives k =
    // 489 + 4511 % 4092 = 908, kept here, and the other 4092 fill one overflow page. A size of
    // 4100 gives k = 4100, which is too much, so 489 stay.
    if (size > max_local) {
        const std::uint64_t k = min_local + (size - min_local) % (usable - 4);
        local = k <= max_local ? k : min_local;
    }
    if (offset > usable || usable - offset < local) return tree_fail("truncated SQLite cell payload");
    if (local == size) return cell_page.subspan(offset, static_cast<std::size_t>(size));
    // A lying size cannot reserve more than the database could hold.
    const std::uint64_t chain_pages = std::min<std::uint64_t>(page_count_ - 1, limits_.max_overflow_pages);
    std::vector<std::uint8_t>& out = assembled;
    out.clear();
    out.reserve(static_cast<std::size_t>(std::min(size, local + chain_pages * (usable - 4))));
    out.insert(out.end(), cell_page.begin() + static_cast<std::ptrdiff_t>(offset),
               cell_page.begin() + static_cast<std::ptrdiff_t>(offset + local));
    if (usable - offset - local < 4) return tree_fail("SQLite overflow pointer is in reserved page bytes");
    std::uint32_t next = *be_u32(cell_page, offset + local);
    ChainPages seen;
    std::uint64_t chain_length = 0;
    std::uint64_t remaining = size - local;
    while (remaining > 0) {
        // A zero page number here means that the chain ended before the declared size was reached.
        if (next == 0 || !seen.insert(next) || ++chain_length > limits_.max_overflow_pages)
            return tree_fail("invalid or cyclic SQLite overflow chain");
        auto overflow = page(next);
        if (!overflow) return std::unexpected(overflow.error());
        const std::uint64_t take = std::min<std::uint64_t>(usable - 4, remaining);
        // An overflow page starts with the next page's number, so its content begins at byte 4.
        out.insert(out.end(), overflow->begin() + 4, overflow->begin() + 4 + static_cast<std::ptrdiff_t>(take));
        remaining -= take;
        // The declared size ends the chain, and the last page's own pointer is not looked at.
        if (remaining == 0) break;
        next = *be_u32(overflow->bytes(), 0);
    }
    return Bytes(out);
}

}  // namespace zorva::sqlitefile
