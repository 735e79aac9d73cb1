// The front of a file: magic, version, header and strip table.

#include "front.h"

#include <cstring>
#include <string_view>
#include <type_traits>

#include "file_reader.h"
#include "zorva/json/read.h"
#include "zorva/json/record_codec.h"
#include "zorva/json/write.h"

namespace zorva::denoise_core::product {

// All four members are required, so a header lacking one is refused instead of getting a default.
constexpr auto json_record(std::type_identity<Header>) {
    return json::record("Header", json::field("width", &Header::width).required(),
                        json::field("height", &Header::height).required(),
                        json::field("strip", &Header::strip).required(), json::field("key", &Header::key).required());
}

}  // namespace zorva::denoise_core::product

// Stands at global scope because an explicit instantiation must be in a namespace that encloses
// its template, and after json_record(), which describes the record.
template struct zorva::json::Codec<zorva::denoise_core::product::Header>;

namespace zorva::denoise_core::product {

namespace detail {

std::string header_text(const Header& header) { return json::to_text(header); }

bool usable_size(std::uint64_t width, std::uint64_t height) {
    // The sides are tested before the product: at most 131,072 each, they multiply to 2^34, far
    // from overflowing 64 bits.
    return width >= 1 && width <= MAX_SIDE && height >= 1 && height <= MAX_SIDE && width * height <= MAX_PIXELS;
}

}  // namespace detail

namespace {

constexpr std::string_view MAGIC = "BNDN";

std::unexpected<ProductError> malformed(std::string text) {
    return detail::invalid(std::move(text), base::ErrorKind::Malformed);
}

// Exactly one JSON object: the record reader would also take its fields as an array.
Result<Header> parse_header(std::string_view text) {
    const std::size_t first = text.find_first_not_of(" \t\r\n");
    // Blank text passes this test and is left for the JSON reader to judge.
    if (first != std::string_view::npos && text[first] != '{')
        return malformed("invalid type: the header is not a JSON object");
    auto header = json::from_text<Header>(text, MAX_HEADER);
    if (!header) return malformed(header.error().message());
    return std::move(*header);
}

}  // namespace

// Leaves the reader at the first byte of strip 0, which read_window() relies on when it skips to
// the strips it needs.
Result<Start> read_start(ByteReader& reader) {
    std::uint8_t fixed[12];
    if (auto r = reader.read_exact(fixed); !r) return std::unexpected(r.error());
    if (std::memcmp(fixed, MAGIC.data(), 4) != 0 || fixed[4] != 1) return malformed("not a denoised picture of this version");
    const std::uint32_t length = detail::get_u32(fixed + 8);
    // The length comes from the file, so it is limited before memory is set aside for it.
    if (length > MAX_HEADER) return malformed("the header is too large");
    auto text = allocate<std::string>(length, '\0');
    if (!text) return std::unexpected(text.error());
    if (auto r = reader.read_exact(std::span(reinterpret_cast<std::uint8_t*>(text->data()), text->size())); !r)
        return std::unexpected(r.error());
    auto header = parse_header(*text);
    if (!header) return std::unexpected(header.error());
    // Must come before the strip table is sized: a usable height keeps the reserve below small,
    // and the row count per strip has to match the one strip_count() divides by.
    if (header->strip != STRIP_ROWS || !detail::usable_size(header->width, header->height))
        return malformed("the size is not usable");
    Start start;
    start.header = std::move(*header);
    const std::uint64_t n = detail::strip_count(start.header.height);
    start.strips.reserve(n);
    // The length the whole file should have: with a 90-byte header and 3 strips of 500 bytes, 12 +
    // 90 + 24 + 1,500 = 1,626.
    start.total_len = 12 + std::uint64_t{length} + 8 * n;
    for (std::uint64_t s = 0; s < n; ++s) {
        std::uint8_t entry[8];
        if (auto r = reader.read_exact(entry); !r) return std::unexpected(r.error());
        const StripEntry e{detail::get_u32(entry), detail::get_u32(entry + 4)};
        // Readers size their buffers from this length, so a false one is stopped here.
        if (e.length > strip_bound(start.header.width)) return malformed("a strip is larger than it can be");
        start.strips.push_back(e);
        start.total_len += e.length;
    }
    return start;
}

Result<Header> read_header_at(const std::filesystem::path& path) {
    auto reader = detail::FileReader::open(path);
    if (!reader) return std::unexpected(reader.error());
    auto start = read_start(*reader);
    if (!start) return std::unexpected(start.error());
    return std::move(start->header);
}

// Any failure to open or parse counts as not current. The strips are neither read nor checked
// against their CRCs, so damage that keeps the length is found only when the pixels are read.
bool is_current(const std::filesystem::path& path, std::string_view key) {
    auto reader = detail::FileReader::open(path);
    if (!reader) return false;
    const auto start = read_start(*reader);
    if (!start || start->header.key != key) return false;
    const auto length = reader->length();
    // A file cut short or with bytes added has an intact front, and only its length gives it away.
    return length && *length == start->total_len;
}

}  // namespace zorva::denoise_core::product
