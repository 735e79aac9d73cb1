// Opening: the database header, the log's pages laid over the file's, the visible page count
// and page access; the bytes read at an offset, from memory or a file.

#include <fmt/format.h>

#include <unistd.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#include "zorva/base/read_at.h"
#include "zorva/sqlitefile/database.h"

namespace zorva::sqlitefile {

namespace {

// The closing zero byte belongs to the signature, so all 16 bytes are compared as memory, not as a
// C string.
constexpr std::uint8_t HEADER_STRING[16] = {'S', 'Q', 'L', 'i', 't', 'e', ' ', 'f',
                                            'o', 'r', 'm', 'a', 't', ' ', '3', 0};
// The two magics differ in the byte order of the log's checksums. `parse_wal` takes either,
// because the header and frame fields it reads are big-endian in both.
constexpr std::uint32_t WAL_MAGIC_LE = 0x377F0682;
constexpr std::uint32_t WAL_MAGIC_BE = 0x377F0683;
constexpr std::uint32_t WAL_VERSION = 3007000;
constexpr std::size_t WAL_HEADER = 32;
constexpr std::size_t FRAME_HEADER = 24;
// The log is read this many bytes of whole frames at a time.
constexpr std::uint64_t WAL_RUN = std::uint64_t{1} << 20;

std::unexpected<Error> db_fail(std::string_view message) {
    return std::unexpected(Error::malformed(std::string(message)));
}
std::unexpected<Error> db_unsupported(std::string_view message) {
    return std::unexpected(Error::unsupported(std::string(message)));
}
std::unexpected<Error> db_limit(std::string_view message) {
    return std::unexpected(Error::limit(std::string(message)));
}

bool has_header_string(Bytes bytes) {
    return bytes.size() >= 16 && std::memcmp(bytes.data(), HEADER_STRING, 16) == 0;
}

// The header fields the visible page count and the encoding come from.
struct HeaderCounts {
    // Counts only when `change_counter` equals `valid_for`; a writer that did not maintain the
    // page count leaves the two different.
    std::uint32_t in_header_pages = 0;
    std::uint32_t change_counter = 0;
    std::uint32_t valid_for = 0;
    std::uint32_t encoding = 0;
};

// The farthest field ends at byte 96, so the file's 100-byte header and a whole page 1 from the
// log both suffice.
Result<HeaderCounts> header_counts(Bytes header) {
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

Value Record::operator[](std::size_t i) const noexcept {
    const Cell* cell = nullptr;
    // The alias is tested first because its cell is the last one, not the one at index `i`. With
    // three stored values and the alias at 4, index 2 reads `cells[2]`, index 3 is Null and index
    // 4 reads the fourth cell.
    if (i == rowid_column) cell = &cells.back();
    else if (i < stored_count()) cell = &cells[i];
    if (!cell) return Null{};
    switch (cell->kind) {
        case Kind::Null: return Null{};
        // The bits were kept unsigned; the conversion brings negative integers and rowids back.
        case Kind::Integer: return static_cast<std::int64_t>(cell->bits);
        case Kind::Real: return std::bit_cast<double>(cell->bits);
        case Kind::Text:
            // Views into this record's `bytes`: they must not outlive it, and after the record is
            // copied or moved they have to be asked for again.
            return std::string_view(bytes.data() + cell->bits, cell->length);
        case Kind::Blob: return Bytes(reinterpret_cast<const std::uint8_t*>(bytes.data()) + cell->bits, cell->length);
    }
    return Null{};
}

Result<std::uint16_t> be_u16(Bytes bytes, std::size_t offset) {
    // Written as a subtraction after the first test, so that a huge offset cannot wrap around and
    // pass.
    if (offset > bytes.size() || bytes.size() - offset < 2) return db_fail("truncated SQLite integer");
    return static_cast<std::uint16_t>((bytes[offset] << 8) | bytes[offset + 1]);
}

Result<std::uint32_t> be_u32(Bytes bytes, std::size_t offset) {
    if (offset > bytes.size() || bytes.size() - offset < 4) return db_fail("truncated SQLite integer");
    // Each byte is widened before it is shifted, as a byte of 0x80 or more shifted by 24 would not
    // fit a signed int. Bytes 0, 0, 16, 0 give 4096.
    return (std::uint32_t{bytes[offset]} << 24) | (std::uint32_t{bytes[offset + 1]} << 16) |
           (std::uint32_t{bytes[offset + 2]} << 8) | std::uint32_t{bytes[offset + 3]};
}

Result<std::size_t> sqlite_page_size(std::uint16_t raw) {
    const std::size_t size = raw == 1 ? 65'536 : raw;
    // Only powers of two from 512 pass; 1000, for example, is refused.
    if (size < 512 || !std::has_single_bit(size)) return db_fail("invalid SQLite page size");
    return size;
}

Result<std::size_t> validate_header_fields(Bytes header, std::size_t page_size) {
    if (header.size() < 24) return db_fail("truncated SQLite header");
    const auto version_ok = [](std::uint8_t v) { return v == 1 || v == 2; };
    // Byte 18 is the version for writing and byte 19 the one for reading; 1 stands for a rollback
    // journal and 2 for a write-ahead log.
    if (!version_ok(header[18]) || !version_ok(header[19])) return db_unsupported("unsupported SQLite file format version");
    // The format fixes these fractions, and `Database::payload` has the 32 built into its
    // arithmetic.
    if (header[21] != 64 || header[22] != 32 || header[23] != 32) return db_fail("invalid SQLite payload fractions");
    const std::size_t reserved = header[20];
    // A 512-byte page may reserve 32 bytes but not 33. `Database::payload` subtracts 35 from the
    // usable size and relies on this lower bound.
    if (page_size < reserved || page_size - reserved < 480) return db_fail("SQLite usable page size is below 480 bytes");
    const auto schema_format = be_u32(header, 44);
    if (!schema_format) return db_fail("truncated SQLite header");
    // Format 0 passes too; it is what a database without any schema yet carries.
    if (*schema_format > 4) return db_unsupported("unsupported SQLite schema format");
    return reserved;
}

// Held only through a `shared_ptr`, so the destructor closes the descriptor once however many
// sources share it. Copying a Descriptor itself would close it twice.
struct ByteSource::Descriptor {
    int fd = -1;
    ~Descriptor() {
        if (fd >= 0) ::close(fd);
    }
};

ByteSource ByteSource::borrowed(Bytes bytes) {
    ByteSource b;
    b.view_ = bytes;
    b.size_ = bytes.size();
    return b;
}

ByteSource ByteSource::owned(std::vector<std::uint8_t> bytes) {
    ByteSource b;
    b.owned_ = std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes));
    // Taken from the shared vector, which stays where it is when the ByteSource is copied or
    // moved, so the view stays good in each copy.
    b.view_ = *b.owned_;
    b.size_ = b.view_.size();
    return b;
}

ByteSource ByteSource::file(int fd, std::uint64_t size) {
    ByteSource b;
    auto d = std::make_shared<Descriptor>();
    d->fd = fd;
    b.fd_ = std::move(d);
    b.size_ = size;
    return b;
}

std::optional<Bytes> ByteSource::view(std::uint64_t offset, std::size_t length) const noexcept {
    // A descriptor marks a file source, whose bytes are not in memory; `Database::page` then falls
    // back to `read`.
    if (fd_ || offset > size_ || size_ - offset < length) return std::nullopt;
    return view_.subspan(static_cast<std::size_t>(offset), length);
}

Result<void> ByteSource::read(std::uint64_t offset, std::span<std::uint8_t> out) const {
    // Checked against the size given at creation, for memory and files alike, before anything is
    // copied.
    if (offset > size_ || size_ - offset < out.size()) return std::unexpected(Error::io("the file ends early"));
    if (!fd_) {
        std::memcpy(out.data(), view_.data() + offset, out.size());
        return {};
    }
    const auto got = base::read_at(fd_->fd, out.data(), out.size(), offset);
    if (!got) return std::unexpected(Error::io(std::strerror(got.error())));
    // The range was within the recorded size, so a short count means that the file has shrunk
    // since.
    if (*got < out.size()) return std::unexpected(Error::io("the file ends early"));
    return {};
}

std::optional<std::uint64_t> WalOverlay::offset_of(std::uint32_t n) const noexcept {
    // The binary search needs `pages` sorted by number with one entry for each, as `parse_wal`
    // leaves it.
    const auto it = std::lower_bound(pages.begin(), pages.end(), n, [](const auto& p, std::uint32_t v) { return p.first < v; });
    if (it == pages.end() || it->first != n) return std::nullopt;
    return it->second;
}

// Every frame within `length` joins the overlay and no checksum is computed here, so `length` has
// to be a prefix that ends at a commit frame, as `committed_wal_prefix` returns it.
Result<WalOverlay> parse_wal(const ByteSource& wal, std::uint64_t length, std::size_t page_size,
                             const Limits& limits) {
    if (length < WAL_HEADER) return db_fail("truncated WAL header");
    std::array<std::uint8_t, WAL_HEADER> head{};
    if (auto r = wal.read(0, head); !r) return std::unexpected(std::move(r.error()).within("cannot read the WAL: "));
    const Bytes header(head);
    const std::uint32_t magic = *be_u32(header, 0);
    if (magic != WAL_MAGIC_LE && magic != WAL_MAGIC_BE) return db_fail("invalid WAL magic");
    if (*be_u32(header, 4) != WAL_VERSION || *be_u32(header, 8) != page_size)
        return db_fail("invalid WAL page size or format version");
    const std::uint64_t frame_size = page_size + FRAME_HEADER;
    const std::uint64_t body = length - WAL_HEADER;
    // With 4096-byte pages a frame takes 4120 bytes, so a log of 8272 bytes is the header and
    // exactly two frames.
    if (body % frame_size != 0) return db_fail("WAL ends with a partial frame");
    const std::uint64_t frames = body / frame_size;
    // Has to come before the `reserve` below, which takes its size from the frame count.
    if (frames > limits.max_wal_frames) return db_limit("WAL has too many frames");

    // SQLite changes the salts when it restarts a log, so a frame whose salts differ from the
    // header's was left by an earlier round.
    const std::uint32_t salt1 = *be_u32(header, 16);
    const std::uint32_t salt2 = *be_u32(header, 20);
    WalOverlay overlay;
    overlay.page_size = page_size;
    overlay.frame_count = frames;
    // The frames' headers only, a run of frames at a time; the pages stay in the log.
    std::vector<std::pair<std::uint32_t, std::uint64_t>> seen;
    seen.reserve(static_cast<std::size_t>(frames));
    // For 4096-byte pages this is 1,048,576 / 4120 = 254 frames. The lower bound of 1 keeps the
    // loop advancing even if a frame were larger than a run.
    const std::uint64_t per_run = std::max<std::uint64_t>(1, WAL_RUN / frame_size);
    std::vector<std::uint8_t> run;
    for (std::uint64_t first = 0; first < frames; first += per_run) {
        const std::uint64_t count = std::min(per_run, frames - first);
        run.resize(static_cast<std::size_t>(count * frame_size));
        if (auto r = wal.read(WAL_HEADER + first * frame_size, run); !r)
            return std::unexpected(std::move(r.error()).within("cannot read the WAL: "));
        for (std::uint64_t f = 0; f < count; ++f) {
            const Bytes frame = Bytes(run).subspan(static_cast<std::size_t>(f * frame_size), FRAME_HEADER);
            const std::uint32_t page_number = *be_u32(frame, 0);
            const std::uint32_t commit = *be_u32(frame, 4);
            if (page_number == 0 || page_number > limits.max_pages || *be_u32(frame, 8) != salt1 ||
                *be_u32(frame, 12) != salt2)
                return db_fail("invalid WAL frame page or salt");
            // A nonzero size marks the last frame of a transaction. Frames are met in log order,
            // so the latest commit's size is the one that remains.
            if (commit != 0) {
                if (commit > limits.max_pages) return db_limit("WAL commit database size is too large");
                overlay.committed = true;
                overlay.commit_page_count = commit;
            }
            // Points past the frame's header to the page image itself: 56 for the first frame and,
            // with 4096-byte pages, 4176 for the second.
            seen.emplace_back(page_number, WAL_HEADER + (first + f) * frame_size + FRAME_HEADER);
        }
    }
    // The last frame of each page wins.
    std::stable_sort(seen.begin(), seen.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    // The stable sort kept log order among frames of one page, so the last of each group is the
    // newest. Frames for pages 2, 3, 2 at 56, 4176 and 8296 leave (2, 8296) and (3, 4176).
    for (std::size_t i = 0; i < seen.size(); ++i)
        if (i + 1 == seen.size() || seen[i + 1].first != seen[i].first) overlay.pages.push_back(seen[i]);
    return overlay;
}

Result<Database> Database::open_with_wal(std::vector<std::uint8_t> image, Bytes wal,
                                         const Limits& limits) {
    const std::uint64_t length = wal.size();
    // The log is copied, so the caller's `wal` bytes need not outlive this call.
    return open(ByteSource::owned(std::move(image)), ByteSource::owned({wal.begin(), wal.end()}), length, limits);
}

// The file's own header gives the page size, which is needed to find the log's frames; only then
// can a newer page 1 from the log take over as the header for everything else.
Result<Database> Database::open(ByteSource image, ByteSource wal, std::uint64_t wal_length,
                                const Limits& limits) {
    Database db;
    db.limits_ = limits;
    if (image.size() < 100) return db_fail("truncated SQLite header");
    std::array<std::uint8_t, 100> first{};
    if (auto r = image.read(0, first); !r)
        return std::unexpected(std::move(r.error()).within("cannot read the SQLite header: "));
    const Bytes file_header(first);
    if (!has_header_string(file_header)) return db_fail("invalid SQLite header signature");
    auto page_size = sqlite_page_size(*be_u16(file_header, 16));
    if (!page_size) return std::unexpected(page_size.error());
    auto reserved = validate_header_fields(file_header, *page_size);
    if (!reserved) return std::unexpected(reserved.error());
    // Page offsets are computed as multiples of the page size, so a file with a partial last page
    // is refused as a whole.
    if (image.size() < *page_size || image.size() % *page_size != 0)
        return db_fail("SQLite image is not a whole number of pages");
    const std::uint64_t image_pages = image.size() / *page_size;
    if (image_pages >= (std::uint64_t{1} << 32)) return db_limit("SQLite image is too large");
    if (image_pages > limits.max_pages) return db_limit("invalid SQLite image page count");

    // Without a log the overlay stays empty: nothing is committed, `offset_of` finds no page and
    // all pages come from the file.
    if (wal_length > 0) {
        auto overlay = parse_wal(wal, wal_length, *page_size, limits);
        if (!overlay) return std::unexpected(overlay.error());
        db.wal_ = std::move(*overlay);
    }
    // Moved only now, since `parse_wal` and the size checks above still use the parameters.
    db.image_ = std::move(image);
    db.wal_bytes_ = std::move(wal);
    db.page_size_ = *page_size;

    // Declared outside the branch because `header` may view it until the counts have been read.
    std::vector<std::uint8_t> logged_header;
    Bytes header = file_header;
    if (const auto at = db.wal_.offset_of(1)) {
        logged_header.resize(*page_size);
        if (auto r = db.wal_bytes_.read(*at, logged_header); !r)
            return std::unexpected(std::move(r.error()).within("cannot read the WAL: "));
        header = logged_header;
        if (!has_header_string(header)) return db_fail("invalid SQLite header page in WAL");
        auto logged_size = sqlite_page_size(*be_u16(header, 16));
        if (!logged_size) return std::unexpected(logged_size.error());
        // The log's offsets were computed with the file's page size and would all be wrong under
        // another one.
        if (*logged_size != *page_size) return db_fail("WAL page 1 changes SQLite page size");
    } else {
        auto again = sqlite_page_size(*be_u16(header, 16));
        if (!again) return std::unexpected(again.error());
    }
    auto header_reserved = validate_header_fields(header, *page_size);
    if (!header_reserved) return std::unexpected(header_reserved.error());
    auto counts = header_counts(header);
    if (!counts) return std::unexpected(counts.error());

    // The last commit's size wins, then a header count whose counters agree, else the file's
    // length. For a file of 10 pages without a log and a header count of 8, equal nonzero counters
    // give 8 and differing ones 10; a count of 12 with equal counters is refused.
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
    // The upper bound also makes the narrowing to 32 bits below lossless.
    if (visible < 1 || visible > limits.max_pages) return db_fail("invalid visible SQLite page count");
    if (counts->encoding > 3) return db_unsupported("unsupported SQLite text encoding");

    db.reserved_bytes_ = *header_reserved;
    db.page_count_ = static_cast<std::uint32_t>(visible);
    // 0, as in a database with no encoding set yet, is read as UTF-8 just like 1.
    db.encoding_ = counts->encoding == 2   ? TextEncoding::Utf16Le
                   : counts->encoding == 3 ? TextEncoding::Utf16Be
                                           : TextEncoding::Utf8;
    // Log pages within the file's length replace pages already counted, so only those past its end
    // add to the sum. A file of 10 pages with a commit size of 12 and pages 3, 11 and 12 in the
    // log holds 12 pages.
    std::uint64_t held = std::min<std::uint64_t>(visible, image_pages);
    for (const auto& [page_number, offset] : db.wal_.pages)
        if (page_number > image_pages && page_number <= visible) ++held;
    db.held_bytes_ = held * *page_size;

    // Comes last because `page` and `read_table` depend on the sources, page size, page count,
    // encoding and held bytes set above.
    if (auto schema = db.parse_schema(); !schema) return std::unexpected(schema.error());
    return db;
}

Result<Page> Database::page(std::uint32_t n) const {
    if (n == 0 || n > page_count_) return db_fail(fmt::format("page {} is outside database", n));
    const ByteSource* from = &image_;
    std::uint64_t at = 0;
    // The log is asked first, as its image of a page is newer than the file's.
    if (const auto logged = wal_.offset_of(n)) {
        from = &wal_bytes_;
        at = *logged;
    } else {
        // Pages are numbered from 1: with 4096-byte pages, page 3 covers bytes 8192 up to 12288.
        // The product is taken in 64 bits, as large files pass 4 GiB.
        const std::uint64_t end = std::uint64_t{n} * page_size_;
        // Reached when a commit made the database longer than the file but the log does not hold
        // this page.
        if (image_.size() < end) return db_fail(fmt::format("page {} is truncated", n));
        at = end - page_size_;
    }
    // From memory the page is a view without a copy, so it must not outlive the bytes behind the
    // source; from a file it owns what was read.
    if (const auto bytes = from->view(at, page_size_)) return Page(*bytes);
    std::vector<std::uint8_t> read(page_size_);
    if (auto r = from->read(at, read); !r)
        return std::unexpected(std::move(r.error()).within(fmt::format("page {} can't be read: ", n)));
    return Page(std::move(read));
}

const LiveTable* Database::table(std::string_view name) const noexcept {
    // Compares case and all, and returns a pointer into `tables_`, good only as long as that list
    // lives.
    for (const auto& t : tables_)
        if (t.name == name) return &t;
    return nullptr;
}

}  // namespace zorva::sqlitefile
