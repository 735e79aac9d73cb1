// The zip entry is found through the central directory (base/zip_records.h) and inflated by
// zlib. The output grows in place (realloc, which the C library does by remapping pages for
// large blocks) so that what a bomb makes us hold is never much more than the limit.

#include "zorva/geocode/unzip.h"

#include <algorithm>
#include <cstdlib>
#include <memory>

#include <fmt/format.h>
#include <zlib.h>

#include "zorva/base/unicode.h"
#include "zorva/base/zip_records.h"

namespace zorva::geocode::unzip {
namespace {

namespace zr = base::zip;
constexpr std::uint16_t STORED = 0;
constexpr std::uint16_t DEFLATED = 8;

GeocodeError unreadable(std::string_view reason) {
    return GeocodeError::invalid(fmt::format("not a readable ZIP archive ({})", reason));
}

GeocodeError too_large(std::string_view name, std::uint64_t limit) {
    return GeocodeError::invalid(fmt::format("{} is larger than {} bytes", name, limit));
}

// Deflate gives at most about 1,032 bytes for one byte of input: a declared size beyond that
// is not believed when the first buffer is made.
constexpr std::uint64_t MAX_DEFLATE_RATIO = 1032;
constexpr std::uint64_t STEP = 1u << 30;  // zlib counts in 32 bits

// The buffer comes from malloc and realloc, so it has to go back through free; the default deleter
// of unique_ptr would call delete on it.
struct FreeBytes {
    void operator()(char* p) const { std::free(p); }
};

// A raw deflate stream, at most `limit` bytes of output: one byte more is room to see that
// the stream goes on.
std::expected<std::string, GeocodeError> inflate_capped(std::string_view in, std::uint64_t declared,
                                                        std::uint64_t limit) {
    z_stream z{};
    // Negative window bits select raw deflate, the form a zip entry holds, with no zlib header or
    // trailing checksum. The zeroed z_stream makes zlib use its default allocator.
    if (inflateInit2(&z, -MAX_WBITS) != Z_OK) return std::unexpected(unreadable("deflate: cannot start the decoder"));
    const std::uint64_t ceiling = limit + 1;
    // The declared size is only a hint for the first buffer. With limit 1000, 100 bytes declared
    // and 20 bytes of input, min(100, 20640) + 1 = 101 is raised to 4096 and then held to the
    // ceiling, 1001.
    std::uint64_t size = std::min(ceiling, std::max<std::uint64_t>(
                                               std::min(declared, in.size() * MAX_DEFLATE_RATIO) + 1, 4096));
    std::unique_ptr<char, FreeBytes> out(static_cast<char*>(std::malloc(size)));
    std::uint64_t filled = 0;
    std::size_t fed = 0;
    std::string why;
    int status = Z_OK;
    while (out) {
        if (filled == size) {
            // A full buffer at the ceiling already holds limit + 1 bytes, which the size check
            // after the loop turns into the error.
            if (size == ceiling) break;
            const std::uint64_t grown = std::min(ceiling, size * 2);
            char* moved = static_cast<char*>(std::realloc(out.get(), grown));
            if (!moved) {
                why = "not enough memory";
                break;
            }
            // After a successful realloc the old pointer is no longer valid, so it is released
            // without being freed before the new one is taken over. When realloc fails, `out`
            // still owns the old block and frees it.
            out.release();
            out.reset(moved);
            size = grown;
        }
        if (z.avail_in == 0 && fed < in.size()) {
            const std::size_t step = std::min<std::size_t>(in.size() - fed, STEP);
            z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data() + fed));
            z.avail_in = static_cast<uInt>(step);
            fed += step;
        }
        const std::uint64_t room = std::min(size - filled, STEP);
        z.next_out = reinterpret_cast<Bytef*>(out.get() + filled);
        z.avail_out = static_cast<uInt>(room);
        status = inflate(&z, Z_NO_FLUSH);
        filled += room - z.avail_out;
        if (status == Z_STREAM_END) break;
        // Z_BUF_ERROR alone only means that no progress was possible. It is the end of the data
        // when the input is used up and there is still room for output; with no room left, the
        // loop goes round and grows the buffer.
        if (status == Z_BUF_ERROR && z.avail_in == 0 && fed == in.size() && z.avail_out != 0) {
            why = "unexpected end of data";
            break;
        }
        if (status != Z_OK && status != Z_BUF_ERROR) {
            why = z.msg ? z.msg : "damaged data";
            break;
        }
    }
    inflateEnd(&z);
    if (!out) return std::unexpected(unreadable("deflate: not enough memory"));
    // This comes before the status check because leaving at the ceiling keeps status at Z_OK,
    // which would be reported as damaged data. It also refuses a stream that ends exactly on byte
    // limit + 1.
    if (filled > limit) return std::unexpected(unreadable(fmt::format("deflate: more than {} bytes of output", limit)));
    if (status != Z_STREAM_END) return std::unexpected(unreadable("deflate: " + (why.empty() ? "damaged data" : why)));
    return std::string(out.get(), filled);
}

}  // namespace

std::expected<std::string, GeocodeError> extract(std::string_view a, std::string_view name, std::uint64_t limit) {
    const auto end = zr::find_end(a);
    if (!end) return std::unexpected(unreadable("no directory"));
    const auto absent = [&] { return std::unexpected(GeocodeError::invalid(fmt::format("{} is not in the archive", name))); };
    if (end->entries == 0) return absent();
    std::optional<zr::Entry> match;
    std::uint64_t at = end->directory_offset;
    for (std::size_t i = 0; i < end->entries; ++i) {
        const auto entry = zr::read_entry(a, at);
        if (!entry) {
            switch (entry.error()) {
                case zr::EntryFault::Signature: return std::unexpected(unreadable("directory entry"));
                case zr::EntryFault::CutShort: return std::unexpected(unreadable("entry"));
                case zr::EntryFault::NameCut: return std::unexpected(unreadable("entry name"));
            }
        }
        // The name is matched by its ending, so an entry inside a folder is found too. The first
        // match is kept, but the walk goes on, and a broken directory entry after it still fails
        // the whole call.
        if (!match && base::to_valid_utf8(entry->name).ends_with(name)) match = *entry;
        at = entry->next;
    }
    if (!match) return absent();
    if (match->size > limit) return std::unexpected(too_large(name, limit));
    const std::uint64_t local = match->local_offset;
    // substr throws when the start is past the end, hence the test on `local` first. Fewer than
    // LOCAL_SIZE bytes may still come back, as substr clips the length.
    const auto offset = local <= a.size() ? zr::local_data_offset(a.substr(local, zr::LOCAL_SIZE)) : std::nullopt;
    if (!offset) return std::unexpected(unreadable("local header"));
    const std::uint64_t data_at = local + *offset;
    if (data_at > a.size() || a.size() - data_at < match->compressed) return std::unexpected(unreadable("truncated"));
    const auto data = a.substr(data_at, match->compressed);
    switch (match->method) {
        case STORED:
            // The bytes returned here are the compressed ones, whose count need not agree with the
            // declared size checked above: 7 stored bytes that declare 2 pass that check at limit
            // 4 and are refused here.
            if (match->compressed > limit) return std::unexpected(too_large(name, limit));
            return std::string(data);
        case DEFLATED: return inflate_capped(data, match->size, limit);
        default: return std::unexpected(unreadable(fmt::format("compression method {}", match->method)));
    }
}

}  // namespace zorva::geocode::unzip
