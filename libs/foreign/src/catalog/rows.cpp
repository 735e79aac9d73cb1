// Records of the SQLite reader turned into rows keyed by column name, and the two accessors
// every later step reads values with.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <expected>
#include <limits>
#include <numeric>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "zorva/base/parallel.h"
#include "zorva/foreign/catalog_rows.h"

namespace zorva::foreign::catalog_rows {

namespace sq = sqlitefile;

// Binary search, so names must be sorted bytewise and hold no duplicates; CatalogRow::of and
// shape_of both build the list that way. The position found also indexes the row's cells, which
// run parallel to the names.
std::optional<std::size_t> RowColumns::find(std::string_view name) const noexcept {
    const auto at = std::lower_bound(names.begin(), names.end(), name,
                                     [](const std::string& a, std::string_view b) { return std::string_view(a) < b; });
    if (at == names.end() || *at != name) return std::nullopt;
    return static_cast<std::size_t>(at - names.begin());
}

// A row without values still gets an empty column list, so get can dereference columns_ without a
// null check.
CatalogRow::CatalogRow() : columns_(std::make_shared<const RowColumns>()) {}

// The three parts belong together: cells[i] is the value of column name i, and a Text cell holds
// an offset and length into texts. Changing the front of texts would shift what those cells point
// at.
CatalogRow::CatalogRow(std::shared_ptr<const RowColumns> columns, std::vector<Cell> cells, std::string texts)
    : columns_(std::move(columns)), cells_(std::move(cells)), texts_(std::move(texts)) {}

// The name list is completed before any cell is filled, because a cell's position depends on the
// final sorted order. For a repeated name the last value wins: b=1, a="xy", b=2 gives the names a,
// b and the cells Text(0, 2), Integer 2.
CatalogRow CatalogRow::of(const std::vector<std::pair<std::string, RowValue>>& values) {
    auto columns = std::make_shared<RowColumns>();
    for (const auto& [name, unused] : values) columns->names.push_back(name);
    std::sort(columns->names.begin(), columns->names.end());
    columns->names.erase(std::unique(columns->names.begin(), columns->names.end()), columns->names.end());
    std::vector<Cell> cells(columns->names.size());
    std::string texts;
    for (const auto& [name, v] : values) {
        // The lookup cannot come back empty, as every name of values went into the list above.
        Cell& cell = cells[*columns->find(name)];
        if (const auto* i = std::get_if<std::int64_t>(&v)) cell = {static_cast<std::uint64_t>(*i), 0, Kind::Integer};
        else if (const auto* r = std::get_if<double>(&v)) cell = {std::bit_cast<std::uint64_t>(*r), 0, Kind::Real};
        else if (const auto* t = std::get_if<std::string_view>(&v)) {
            // The offset is taken before the append, when the buffer's size is exactly where this
            // text will start.
            cell = {texts.size(), static_cast<std::uint32_t>(t->size()), Kind::Text};
            texts += *t;
        } else cell = {0, 0, Kind::Null};
    }
    return CatalogRow(std::move(columns), std::move(cells), std::move(texts));
}

// The caller must pass a position below cells_.size(); at does that check. A text comes back as a
// view into this row's buffer and is valid only while the row lives unchanged. Null and Absent
// look alike here, so get and at sort out Absent first.
RowValue CatalogRow::value(std::size_t i) const noexcept {
    const Cell& c = cells_[i];
    switch (c.kind) {
    case Kind::Integer: return static_cast<std::int64_t>(c.bits);
    case Kind::Real: return std::bit_cast<double>(c.bits);
    case Kind::Text: return std::string_view(texts_).substr(c.bits, c.length);
    case Kind::Null:
    case Kind::Absent: break;
    }
    return nullptr;
}

// An empty optional means the row has no such value, while a stored null is a filled optional
// holding nullptr. Code that cares about the difference must test both levels.
std::optional<RowValue> CatalogRow::get(std::string_view key) const noexcept {
    const auto i = columns_->find(key);
    if (!i) return std::nullopt;
    return at(*i);
}

std::optional<RowValue> CatalogRow::at(std::size_t position) const noexcept {
    if (position >= cells_.size() || cells_[position].kind == Kind::Absent) return std::nullopt;
    return value(position);
}

// Can be smaller than the number of column names, since columns without a value in this row are
// not counted.
std::size_t CatalogRow::size() const noexcept {
    return static_cast<std::size_t>(
        std::count_if(cells_.begin(), cells_.end(), [](const Cell& c) { return c.kind != Kind::Absent; }));
}

nlohmann::json CatalogRow::to_json() const {
    auto out = nlohmann::json::object();
    for_each([&](std::string_view name, const RowValue& v) {
        // Indexing creates the member as JSON null, which is what remains when none of the
        // branches below matches.
        auto& slot = out[std::string(name)];
        if (const auto* i = std::get_if<std::int64_t>(&v)) {
            // Non-negative integers are stored as unsigned, the type nlohmann's parser also gives
            // them: 5 becomes unsigned, -5 signed.
            if (*i >= 0) slot = static_cast<std::uint64_t>(*i);
            else slot = *i;
        } else if (const auto* r = std::get_if<double>(&v)) {
            slot = *r;
        } else if (const auto* t = std::get_if<std::string_view>(&v)) {
            slot = std::string(*t);
        }
    });
    return out;
}

// Rows are compared by name and value, so differently laid out text buffers do not matter. The
// sizes must match first because the walk looks only at a's names and would miss extra ones in b.
// The value's type counts too: integer 1 and real 1.0 differ.
bool operator==(const CatalogRow& a, const CatalogRow& b) {
    if (a.size() != b.size()) return false;
    bool same = true;
    a.for_each([&](std::string_view name, const RowValue& v) {
        if (same) same = b.get(name) == std::optional<RowValue>(v);
    });
    return same;
}

// A missing column, a null and a number all give the empty view, the same as an empty text. The
// result points into the row, so the row must outlive it.
std::string_view text(const CatalogRow& row, std::string_view key) noexcept {
    const auto v = row.get(key);
    if (const auto* t = v ? std::get_if<std::string_view>(&*v) : nullptr) return *t;
    return {};
}

std::int64_t number_for_job(const CatalogRow& row, std::string_view key) noexcept {
    return number_of(row.get(key));
}

// Fractions are cut toward zero: 2.9 gives 2 and -2.9 gives -2. Missing values, nulls and texts
// give 0, even a text made of digits.
std::int64_t number_of(const std::optional<RowValue>& v) noexcept {
    if (!v) return 0;
    double number = 0;
    if (const auto* i = std::get_if<std::int64_t>(&*v)) number = static_cast<double>(*i);
    else if (const auto* r = std::get_if<double>(&*v)) number = *r;
    else return 0;
    // Infinities end here as 0 and do not reach the clamping below.
    if (!std::isfinite(number)) return 0;
    // 2^63 is the first double past the range; everything below it converts exactly.
    constexpr double LIMIT = 9223372036854775808.0;
    // Casting a double outside the integer range is undefined, so both ends are clamped before the
    // cast. The largest 64-bit integer rounds up to 2^63 as a double and comes back as itself
    // through this line.
    if (number >= LIMIT) return std::numeric_limits<std::int64_t>::max();
    if (number <= -LIMIT) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(number);
}

// Returns a copy, so unlike the view from text it may outlive the row.
std::string xmp(const std::optional<RowValue>& value) {
    if (const auto* t = value ? std::get_if<std::string_view>(&*value) : nullptr) return std::string(*t);
    return {};
}

std::string quoted_message(std::string_view message) {
    std::string out = "\"";
    for (const char c : message) {
        const auto u = static_cast<unsigned char>(c);
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (u < 0x20 || u == 0x7f) out += fmt::format("\\u{{{:x}}}", u);
            else out.push_back(c);
        }
    }
    return out + "\"";
}

namespace {

// How a table's records become rows: the sorted names, and for each the record column it
// takes (the later one where two columns share a name).
struct RowShape {
    // One list shared by every row of the table, so a row costs only its cells and its buffer.
    std::shared_ptr<const RowColumns> columns;
    std::vector<std::uint32_t> source;
    // An index into the sorted names, not a record column; source translates it.
    std::optional<std::size_t> xmp;  // the decoded packet's slot, in the XMP table
};

// For the declared columns b, a, b the sorted order is 1, 0, 2; column 0 is dropped, leaving the
// names a, b with the sources 1, 2.
RowShape shape_of(const sq::LiveTable& t, bool xmp_table) {
    std::vector<std::uint32_t> order(t.columns.size());
    std::iota(order.begin(), order.end(), 0u);
    // Stable by name, so that of equal names the last declared comes last.
    std::stable_sort(order.begin(), order.end(),
                     [&](std::uint32_t a, std::uint32_t b) { return t.columns[a] < t.columns[b]; });
    auto columns = std::make_shared<RowColumns>();
    RowShape shape;
    for (std::size_t i = 0; i < order.size(); ++i) {
        if (i + 1 < order.size() && t.columns[order[i + 1]] == t.columns[order[i]]) continue;
        columns->names.push_back(t.columns[order[i]]);
        shape.source.push_back(order[i]);
    }
    // Has to run before columns is moved away on the next line.
    if (xmp_table) shape.xmp = columns->find("xmp");
    shape.columns = std::move(columns);
    return shape;
}

// The record's buffer becomes the row's: its texts are not copied (its blobs stay, unseen).
CatalogRow make_row(const RowShape& shape, sq::Record& record, const std::string* packet) {
    using Kind = CatalogRow::Kind;
    // Texts are kept as offsets from here, not as pointers, because moving a short string or
    // appending to it can change its address.
    const char* base = record.bytes.data();
    std::vector<CatalogRow::Cell> cells(shape.source.size());
    std::optional<std::size_t> packet_slot;
    for (std::size_t i = 0; i < cells.size(); ++i) {
        auto& cell = cells[i];
        const sq::Value v = record[shape.source[i]];
        if (shape.xmp == i && std::holds_alternative<sq::Bytes>(v)) {
            if (packet) packet_slot = i;
        } else if (const auto* n = std::get_if<std::int64_t>(&v)) {
            cell = {static_cast<std::uint64_t>(*n), 0, Kind::Integer};
        } else if (const auto* r = std::get_if<double>(&v)) {
            cell = {std::bit_cast<std::uint64_t>(*r), 0, Kind::Real};
        } else if (const auto* t = std::get_if<std::string_view>(&v)) {
            // An empty view need not point into the buffer, so no pointer difference is formed for
            // it.
            const auto offset = t->empty() ? 0 : static_cast<std::uint64_t>(t->data() - base);
            cell = {offset, static_cast<std::uint32_t>(t->size()), Kind::Text};
        } else if (std::holds_alternative<sq::Null>(v)) {
            cell.kind = Kind::Null;
        }
    }
    // Only after the loop, as the values read there are views into these bytes. The record is used
    // up from here on.
    std::string texts = std::move(record.bytes);
    if (packet_slot) {
        // The packet goes behind the record's own bytes, so the offsets already stored stay right:
        // after a 120-byte record, a packet of 3000 bytes becomes the cell (120, 3000).
        cells[*packet_slot] = {texts.size(), static_cast<std::uint32_t>(packet->size()), Kind::Text};
        texts += *packet;
    }
    return CatalogRow(shape.columns, std::move(cells), std::move(texts));
}

}  // namespace

// The table list and the budget are both computed from database_, so that member must be declared
// before them.
Reader::Reader(sq::Database database)
    : database_(std::move(database)), tables_(database_.tables()), budget_{database_.held_bytes()} {}

const sq::LiveTable* Reader::find(std::string_view name) const noexcept {
    for (const auto& t : tables_)
        if (t.name == name) return &t;
    return nullptr;
}

// The error keeps its kind and gains the table's name, with the reader's message escaped and in
// quotes.
std::expected<std::vector<sq::Record>, base::ErrorCause> Reader::records(const sq::LiveTable& t) const {
    auto read = database_.read_table(t.root_page, static_cast<std::uint32_t>(t.columns.size()), &budget_);
    if (!read) return std::unexpected(base::ErrorCause{read.error().kind(), fmt::format("{}: {}", t.name, quoted_message(read.error().message()))});
    return std::move(*read);
}

// An optional table that is missing gives an empty list, which callers cannot tell from a table
// without records.
std::expected<std::vector<CatalogRow>, base::ErrorCause> Reader::table(std::string_view name, bool required) const {
    const sq::LiveTable* t = find(name);
    if (!t) {
        if (required) return std::unexpected(base::ErrorCause{base::ErrorKind::Unsupported, fmt::format("unsupported Lightroom catalog: missing {}", name)});
        return std::vector<CatalogRow>{};
    }
    auto read = records(*t);
    if (!read) return std::unexpected(std::move(read.error()));
    const RowShape shape = shape_of(*t, false);
    std::vector<CatalogRow> rows;
    rows.reserve(read->size());
    for (auto& record : *read) rows.push_back(make_row(shape, record, nullptr));
    return rows;
}

// A packet that cannot be decoded costs a warning and the row's packet text, never the row itself.
// Only a failure to read the table fails the call.
std::expected<Reader::XmpRows, base::ErrorCause> Reader::xmp_table() const {
    XmpRows out;
    const sq::LiveTable* t = find(XMP_TABLE);
    if (!t) return out;
    auto read = records(*t);
    if (!read) return std::unexpected(std::move(read.error()));
    const RowShape shape = shape_of(*t, true);
    // The image id of warnings: the last column of that name, as the row keeps it.
    std::optional<std::size_t> image_at;
    for (std::size_t c = 0; c < t->columns.size(); ++c)
        if (t->columns[c] == "image") image_at = c;
    const auto xmp_at = shape.xmp ? std::optional<std::uint32_t>(shape.source[*shape.xmp]) : std::nullopt;
    out.rows.reserve(read->size());
    // Inflating the packets is most of this table's time: rounds of packets are inflated side
    // by side, then become rows in record order. A round bounds the packets held at once.
    constexpr std::size_t ROUND = 1024;
    // An empty optional means the record had no blob to decode; a filled one holds the text or the
    // reason it failed.
    std::vector<std::optional<std::expected<std::string, base::ErrorCause>>> decoded;
    for (std::size_t first = 0; first < read->size(); first += ROUND) {
        // 2500 records make rounds of 1024, 1024 and 452.
        const std::size_t count = std::min(ROUND, read->size() - first);
        decoded.assign(count, std::nullopt);
        if (xmp_at) {
            (void)base::par_for(count, [&](std::size_t i) {
                // Each task only reads its own record and writes its own slot of decoded, so no
                // lock is needed. The records must stay whole until the round is decoded, because
                // the blobs are views into them.
                const sq::Value cell = (*read)[first + i][*xmp_at];
                if (const auto* blob = std::get_if<sq::Bytes>(&cell)) decoded[i] = decode_xmp_packet(*blob);
            });
        }
        for (std::size_t i = 0; i < count; ++i) {
            auto& record = (*read)[first + i];
            const std::string* packet = nullptr;
            if (decoded[i] && *decoded[i]) {
                packet = &**decoded[i];
            } else if (decoded[i]) {
                std::int64_t image = 0;
                if (image_at) {
                    // Read before make_row below takes the record's buffer. Without an integer id
                    // the warning names image 0.
                    const sq::Value id = record[*image_at];
                    if (const auto* n = std::get_if<std::int64_t>(&id)) image = *n;
                }
                out.warnings.push_back(fmt::format("image {}: {}", image, decoded[i]->error().message));
            }
            out.rows.push_back(make_row(shape, record, packet));
        }
    }
    return out;
}

}  // namespace zorva::foreign::catalog_rows
