// The catalog's compressed XMP packets, its files opened for reading, and the deferred-adjustment
// marker removed from develop settings.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "zorva/base/utf8_fault.h"
#include "zorva/foreign/catalog_rows.h"
#include "zorva/foreign/lua_settings.h"

namespace zorva::foreign::catalog_rows {

namespace {

constexpr double DEFERRED_MARK = -999999.0;

// Inflates a zlib stream (of `expected` bytes, its header says) into at most `limit` bytes; none for a malformed stream, one cut
// short, a wrong checksum, or more output than the limit.
std::optional<std::string> inflate_bounded(std::span<const std::uint8_t> in, std::size_t expected, std::size_t limit) {
    z_stream z{};
    if (inflateInit(&z) != Z_OK) return std::nullopt;
    std::string out;
    // Room for the length the header gives and one byte more, so that a stream that ends
    // there is seen to end; but no more than the input could give (deflate shrinks at most
    // about 1032 to 1), so that a header that lies reserves nothing large.
    constexpr std::size_t MAX_RATIO = 1032;
    out.resize(std::min({expected, limit, in.size() * MAX_RATIO + 64}) + 1);
    z.next_in = const_cast<Bytef*>(in.data());
    z.avail_in = static_cast<uInt>(in.size());
    std::size_t produced = 0;
    int rc = Z_OK;
    // One byte of room past the limit tells a stream that would go on from one that ends.
    while (true) {
        if (produced == out.size()) {
            if (out.size() > limit) break;
            out.resize(std::min<std::size_t>(limit + 1, out.size() * 2));
        }
        z.next_out = reinterpret_cast<Bytef*>(out.data() + produced);
        z.avail_out = static_cast<uInt>(out.size() - produced);
        rc = inflate(&z, Z_NO_FLUSH);
        produced = out.size() - z.avail_out;
        if (rc == Z_STREAM_END || (rc != Z_OK && rc != Z_BUF_ERROR)) break;
        if (rc == Z_BUF_ERROR && z.avail_in == 0) break;  // cut short
    }
    inflateEnd(&z);
    if (rc != Z_STREAM_END || produced > limit) return std::nullopt;
    out.resize(produced);
    return out;
}

}  // namespace

std::expected<std::string, base::ErrorCause> decode_xmp_packet(std::span<const std::uint8_t> blob) {
    if (blob.size() < 4) return std::unexpected(base::ErrorCause{base::ErrorKind::Malformed, "truncated XMP header"});
    const std::uint32_t n = (std::uint32_t{blob[0]} << 24) | (std::uint32_t{blob[1]} << 16) |
                            (std::uint32_t{blob[2]} << 8) | std::uint32_t{blob[3]};
    if (n > XMP_LIMIT) return std::unexpected(base::ErrorCause{base::ErrorKind::TooLarge, "XMP packet exceeds 16 MiB"});
    auto text = inflate_bounded(blob.subspan(4), n, XMP_LIMIT);
    if (!text) return std::unexpected(base::ErrorCause{base::ErrorKind::Corrupt, "invalid compressed XMP"});
    if (text->size() != n) return std::unexpected(base::ErrorCause{base::ErrorKind::Corrupt, "XMP packet length mismatch"});
    if (const auto at = base::first_invalid_utf8(*text)) return std::unexpected(base::ErrorCause{base::ErrorKind::Malformed, fmt::format("invalid UTF-8 in XMP at byte {}", *at)});
    return std::move(*text);
}

std::expected<void, base::ErrorCause> check_file_size(std::uint64_t size) {
    if (size > FILE_LIMIT) return std::unexpected(base::ErrorCause{base::ErrorKind::TooLarge, "catalog or WAL exceeds 4 GiB import limit"});
    return {};
}

std::expected<sqlitefile::ByteSource, base::ErrorCause> open_catalog_file(const std::filesystem::path& path) {
    // Never blocks on a FIFO or device: it is refused once it is seen not to be a file.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return std::unexpected(base::ErrorCause::of_errno(errno, fmt::format("{}: {}", path.string(), std::strerror(errno))));
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        const int err = errno;
        ::close(fd);
        return std::unexpected(base::ErrorCause::of_errno(err, fmt::format("{}: {}", path.string(), std::strerror(err))));
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        return std::unexpected(base::ErrorCause{base::ErrorKind::Invalid, fmt::format("{}: not a regular file", path.string())});
    }
    if (auto ok = check_file_size(static_cast<std::uint64_t>(st.st_size)); !ok) {
        ::close(fd);
        return std::unexpected(std::move(ok.error()));
    }
    return sqlitefile::ByteSource::file(fd, static_cast<std::uint64_t>(st.st_size));
}

std::size_t strip_lua_sentinels(foreign::Lua& value) {
    if (const auto* n = std::get_if<double>(&value.value)) {
        if (*n != DEFERRED_MARK) return 0;
        value.value = std::monostate{};
        return 1;
    }
    auto* table = std::get_if<foreign::Lua::Table>(&value.value);
    if (!table) return 0;
    std::size_t count = 0;
    for (auto& item : table->items) count += strip_lua_sentinels(item);
    for (auto& entry : table->entries) count += strip_lua_sentinels(entry.second);
    std::erase_if(table->entries, [](const auto& entry) { return entry.second.kind() == foreign::Lua::Kind::Nil; });
    return count;
}

namespace {

bool is_deferred(const nlohmann::json& v) { return v.is_number() && v.get<double>() == DEFERRED_MARK; }

}  // namespace

void strip_xmp_sentinels(nlohmann::json& value) {
    if (value.is_object()) {
        for (auto it = value.begin(); it != value.end();) {
            if (is_deferred(*it)) {
                it = value.erase(it);
            } else {
                strip_xmp_sentinels(*it);
                ++it;
            }
        }
    } else if (value.is_array()) {
        if (std::any_of(value.begin(), value.end(), is_deferred)) {
            value = nlohmann::json::array();
            return;
        }
        for (auto& e : value) strip_xmp_sentinels(e);
    }
}

}  // namespace zorva::foreign::catalog_rows
