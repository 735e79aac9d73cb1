// Opening: the database header, the log's pages laid over the file's, the visible page count
// and page access.

#include <fmt/format.h>

#include <bit>
#include <cstring>

#include "zorva/engine/lightroom_sqlite.h"

namespace zorva::engine::lightroom_sqlite {

namespace {

constexpr std::uint8_t HEADER_STRING[16] = {'S', 'Q', 'L', 'i', 't', 'e', ' ', 'f',
                                            'o', 'r', 'm', 'a', 't', ' ', '3', 0};
constexpr std::uint32_t WAL_MAGIC_LE = 0x377F0682;
constexpr std::uint32_t WAL_MAGIC_BE = 0x377F0683;
constexpr std::uint32_t WAL_VERSION = 3007000;
constexpr std::size_t WAL_HEADER = 32;
constexpr std::size_t FRAME_HEADER = 24;

std::unexpected<std::string> db_fail(std::string_view message) { return std::unexpected(std::string(message)); }

bool has_header_string(Bytes bytes) {
    return bytes.size() >= 16 && std::memcmp(bytes.data(), HEADER_STRING, 16) == 0;
}

// The header fields the visible page count and the encoding come from.
struct HeaderCounts {
    // This count is believed only when change_counter is nonzero and equals valid_for; otherwise
    // the size of the image decides.
    std::uint32_t in_header_pages = 0;
    std::uint32_t change_counter = 0;
    std::uint32_t valid_for = 0;
    std::uint32_t encoding = 0;
};

// Takes the first 100 bytes of the file or the whole of page 1 from the log. Both reach past
// offset 96, where the last of these fields ends.
std::expected<HeaderCounts, std::string> header_counts(Bytes header) {
    HeaderCounts c;
    auto n = be_u32(header, 28);
    auto cc = be_u32(header, 24);
    auto v = be_u32(header, 92);
    auto e = be_u32(header, 56);
    if (!n || !cc || !v || !e) return db_fail("truncated SQLite header");
    c.in_header_pages = *n;
    c.change_counter = *cc;
    c.valid_for = *v;
    c.encoding = *e;
    return c;
}

}  // namespace

// Integers and reals sit in the cell's bits themselves, while for text and blobs bits is an offset
// into bytes. An index that is neither the rowid column nor a stored one reads as Null, so a short
// record needs no check by the caller.
Value Record::operator[](std::size_t i) const noexcept {
    const Cell* cell = nullptr;
    // Tested before the stored cells, so the rowid column takes the last cell even when its index
    // is also below stored_count().
    if (i == rowid_column) cell = &cells.back();
    else if (i < stored_count()) cell = &cells[i];
    if (!cell) return Null{};
    switch (cell->kind) {
        case Kind::Null: return Null{};
        case Kind::Integer: return static_cast<std::int64_t>(cell->bits);
        case Kind::Real: return std::bit_cast<double>(cell->bits);
        case Kind::Text:
            return std::string_view(bytes.data() + cell->bits, cell->length);
        case Kind::Blob: return Bytes(reinterpret_cast<const std::uint8_t*>(bytes.data()) + cell->bits, cell->length);
    }
    return Null{};
}

std::expected<std::uint16_t, std::string> be_u16(Bytes bytes, std::size_t offset) {
    // Comparing in two steps keeps offset + 2 from overflowing when the offset is huge.
    if (offset > bytes.size() || bytes.size() - offset < 2) return db_fail("truncated SQLite integer");
    return static_cast<std::uint16_t>((bytes[offset] << 8) | bytes[offset + 1]);
}

std::expected<std::uint32_t, std::string> be_u32(Bytes bytes, std::size_t offset) {
    if (offset > bytes.size() || bytes.size() - offset < 4) return db_fail("truncated SQLite integer");
    return (std::uint32_t{bytes[offset]} << 24) | (std::uint32_t{bytes[offset + 1]} << 16) |
           (std::uint32_t{bytes[offset + 2]} << 8) | std::uint32_t{bytes[offset + 3]};
}

std::expected<std::size_t, std::string> sqlite_page_size(std::uint16_t raw) {
    // Two bytes can't hold 65,536, so 1 stands for it. 4,096 passes, while 1,000 fails as no power
    // of two and 256 as too small.
    const std::size_t size = raw == 1 ? 65'536 : raw;
    if (size < 512 || !std::has_single_bit(size)) return db_fail("invalid SQLite page size");
    return size;
}

// Returns the reserved bytes at the end of each page. Run on the file's header and again on the
// header in force, which may come from the log.
std::expected<std::size_t, std::string> validate_header_fields(Bytes header, std::size_t page_size) {
    // Covers the direct reads up to byte 23; the schema format at 44 has its own check through
    // be_u32.
    if (header.size() < 24) return db_fail("truncated SQLite header");
    const auto version_ok = [](std::uint8_t v) { return v == 1 || v == 2; };
    if (!version_ok(header[18]) || !version_ok(header[19])) return db_fail("unsupported SQLite file format version");
    if (header[21] != 64 || header[22] != 32 || header[23] != 32) return db_fail("invalid SQLite payload fractions");
    const std::size_t reserved = header[20];
    // A 512-byte page with 32 reserved bytes leaves exactly 480 and passes; 33 reserved bytes
    // fail. The first test keeps the subtraction from wrapping.
    if (page_size < reserved || page_size - reserved < 480) return db_fail("SQLite usable page size is below 480 bytes");
    const auto schema_format = be_u32(header, 44);
    if (!schema_format) return db_fail("truncated SQLite header");
    if (*schema_format > 4) return db_fail("unsupported SQLite schema format");
    return reserved;
}

// Stricter than committed_wal_prefix: a partial frame or a foreign salt fails the whole log here
// instead of ending it early. Each frame's page goes into the overlay, and pages and slots
// together give the newest copy of a page by its number.
std::expected<WalOverlay, std::string> parse_wal(Bytes wal, std::size_t page_size, const Limits& limits) {
    if (wal.size() < WAL_HEADER) return db_fail("truncated WAL header");
    // The be_u32 results are used unchecked from here on because the length test above, and the
    // whole-frame test below, put these offsets inside the log.
    const std::uint32_t magic = *be_u32(wal, 0);
    if (magic != WAL_MAGIC_LE && magic != WAL_MAGIC_BE) return db_fail("invalid WAL magic");
    if (*be_u32(wal, 4) != WAL_VERSION || *be_u32(wal, 8) != page_size)
        return db_fail("invalid WAL page size or format version");
    const std::size_t frame_size = page_size + FRAME_HEADER;
    const std::size_t body = wal.size() - WAL_HEADER;
    if (body % frame_size != 0) return db_fail("WAL ends with a partial frame");
    const std::uint64_t frames = body / frame_size;
    if (frames > limits.max_wal_frames) return db_fail("WAL has too many frames");

    const std::uint32_t salt1 = *be_u32(wal, 16);
    const std::uint32_t salt2 = *be_u32(wal, 20);
    WalOverlay overlay;
    overlay.page_size = page_size;
    overlay.frame_count = frames;
    // The last frame of each page wins: find them first, then copy each page once.
    std::unordered_map<std::uint32_t, std::uint64_t> last_frame;
    for (std::uint64_t f = 0; f < frames; ++f) {
        const std::size_t at = WAL_HEADER + f * frame_size;
        const std::uint32_t page_number = *be_u32(wal, at);
        const std::uint32_t commit = *be_u32(wal, at + 4);
        if (page_number == 0 || page_number > limits.max_pages || *be_u32(wal, at + 8) != salt1 ||
            *be_u32(wal, at + 12) != salt2)
            return db_fail("invalid WAL frame page or salt");
        // A nonzero value marks a commit and gives the database size in pages after it. Later
        // commits overwrite earlier ones, so the last one sets the count.
        if (commit != 0) {
            if (commit > limits.max_pages) return db_fail("WAL commit database size is too large");
            overlay.committed = true;
            overlay.commit_page_count = commit;
        }
        // Frames run from old to new, so overwriting leaves the newest. Frames for pages 5, 2, 5
        // leave page 5 at frame 2 and page 2 at frame 1, and only two pages are copied.
        last_frame[page_number] = f;
    }
    overlay.pages.resize(last_frame.size() * page_size);
    overlay.slots.reserve(last_frame.size());
    std::uint32_t slot = 0;
    // The map has no fixed order, so slot numbers don't follow page numbers; a page's bytes can be
    // found only through slots.
    for (const auto& [page_number, frame] : last_frame) {
        const std::size_t at = WAL_HEADER + frame * frame_size + FRAME_HEADER;
        std::memcpy(overlay.pages.data() + std::size_t{slot} * page_size, wal.data() + at, page_size);
        overlay.slots.emplace(page_number, slot++);
    }
    return overlay;
}

// Checks the file's own header, lays the log over it, then settles the header in force, the
// visible page count and the encoding before the schema is parsed. An empty log means the image
// stands alone. The first failure ends the opening with its message, and no half-built database is
// returned.
std::expected<Database, std::string> Database::open_with_wal(std::vector<std::uint8_t> image, Bytes wal,
                                                             const Limits& limits) {
    Database db;
    db.limits_ = limits;
    const Bytes file(image);
    if (file.size() < 100) return db_fail("truncated SQLite header");
    if (!has_header_string(file)) return db_fail("invalid SQLite header signature");
    auto page_size = sqlite_page_size(*be_u16(file, 16));
    if (!page_size) return std::unexpected(page_size.error());
    auto reserved = validate_header_fields(file.first(100), *page_size);
    if (!reserved) return std::unexpected(reserved.error());
    if (file.size() < *page_size || file.size() % *page_size != 0)
        return db_fail("SQLite image is not a whole number of pages");
    const std::uint64_t image_pages = file.size() / *page_size;
    // Page numbers are 32 bits wide, so the count has to fit before it is narrowed further down.
    if (image_pages >= (std::uint64_t{1} << 32)) return db_fail("SQLite image is too large");
    if (image_pages > limits.max_pages) return db_fail("invalid SQLite image page count");

    if (!wal.empty()) {
        auto overlay = parse_wal(wal, *page_size, limits);
        if (!overlay) return std::unexpected(overlay.error());
        db.wal_ = std::move(*overlay);
    }

    // A copy of page 1 in the log replaces the file's header, so the counts, encoding and reserved
    // bytes must be read from that copy.
    Bytes header = file.first(100);
    if (auto it = db.wal_.slots.find(1); it != db.wal_.slots.end()) {
        header = Bytes(db.wal_.pages).subspan(std::size_t{it->second} * *page_size, *page_size);
        if (!has_header_string(header)) return db_fail("invalid SQLite header page in WAL");
        auto logged_size = sqlite_page_size(*be_u16(header, 16));
        if (!logged_size) return std::unexpected(logged_size.error());
        // The overlay was cut into pages of the file's size, and a different size in page 1 would
        // make every slot offset wrong.
        if (*logged_size != *page_size) return db_fail("WAL page 1 changes SQLite page size");
    } else {
        auto again = sqlite_page_size(*be_u16(header, 16));
        if (!again) return std::unexpected(again.error());
    }
    auto header_reserved = validate_header_fields(header, *page_size);
    if (!header_reserved) return std::unexpected(header_reserved.error());
    auto counts = header_counts(header);
    if (!counts) return std::unexpected(counts.error());

    // A committed log's count comes first, then a header count whose counters match, then the
    // image size. With 10 pages in the image and matching counters, a header count of 8 shows 8
    // pages, 0 shows all 10 and 12 is an error.
    std::uint64_t visible = image_pages;
    if (db.wal_.committed) {
        visible = db.wal_.commit_page_count;
    } else if (counts->change_counter != 0 && counts->change_counter == counts->valid_for &&
               counts->in_header_pages > image_pages) {
        return db_fail("SQLite header page count exceeds image");
    } else if (counts->change_counter != 0 && counts->in_header_pages != 0 &&
               counts->change_counter == counts->valid_for) {
        visible = counts->in_header_pages;
    }
    if (visible < 1 || visible > limits.max_pages) return db_fail("invalid visible SQLite page count");
    if (counts->encoding > 3) return db_fail("unsupported SQLite text encoding");

    db.page_size_ = *page_size;
    db.reserved_bytes_ = *header_reserved;
    db.page_count_ = static_cast<std::uint32_t>(visible);
    // Encoding 0 is read as UTF-8, as 1 is; values above 3 were turned away above.
    db.encoding_ = counts->encoding == 2   ? TextEncoding::Utf16Le
                   : counts->encoding == 3 ? TextEncoding::Utf16Be
                                           : TextEncoding::Utf8;
    // Counts visible pages that are really present, each once. With 10 image pages, 12 visible and
    // log pages 3, 11 and 12, the count is 10 + 2, since page 3 is already among the image's
    // pages.
    std::uint64_t held = std::min<std::uint64_t>(visible, image_pages);
    for (const auto& [page_number, slot] : db.wal_.slots)
        if (page_number > image_pages && page_number <= visible) ++held;
    db.held_bytes_ = held * *page_size;
    // Moved only now because file, and header when page 1 isn't in the log, are views of these
    // bytes.
    db.image_ = std::move(image);

    // Comes last, when the page size, page count, encoding, log and image are all in place.
    if (auto schema = db.parse_schema(); !schema) return std::unexpected(schema.error());
    return db;
}

// Pages are numbered from 1. The returned view points into the database's own buffers and copies
// nothing, so it must not outlive them.
std::expected<Bytes, std::string> Database::page(std::uint32_t n) const {
    if (n == 0 || n > page_count_) return std::unexpected(fmt::format("page {} is outside database", n));
    // The log is asked first, since its copy is newer than the image's; it may also hold pages
    // beyond the image's end.
    if (auto it = wal_.slots.find(n); it != wal_.slots.end())
        return Bytes(wal_.pages).subspan(std::size_t{it->second} * page_size_, page_size_);
    // Worked out in 64 bits, so a high page number can't wrap. Page 4 at 4,096 bytes ends at
    // 16,384 and starts at 12,288. A visible page found in neither the log nor the image is
    // reported as truncated.
    const std::uint64_t end = std::uint64_t{n} * page_size_;
    if (image_.size() < end) return std::unexpected(fmt::format("page {} is truncated", n));
    return Bytes(image_).subspan(end - page_size_, page_size_);
}

// Null means no table has this name. The pointer leads into tables_ and lasts only as long as that
// list is unchanged.
const LiveTable* Database::table(std::string_view name) const noexcept {
    for (const auto& t : tables_)
        if (t.name == name) return &t;
    return nullptr;
}

}  // namespace zorva::engine::lightroom_sqlite
