// Our own reader of zip archives: the central directory, stored members and raw deflate
// streams, with every offset and size checked against the archive and the total unpacked
// size bounded whatever the headers claim.

#include <cstring>

#include <fmt/format.h>
#include <zlib.h>

#include "zorva/engine/preset_import.h"

namespace zorva::engine::preset_import {
namespace {

constexpr std::uint32_t END_SIGNATURE = 0x06054b50;
constexpr std::uint32_t ENTRY_SIGNATURE = 0x02014b50;
constexpr std::uint32_t LOCAL_SIGNATURE = 0x04034b50;
constexpr std::size_t END_SIZE = 22;
constexpr std::size_t ENTRY_SIZE = 46;
constexpr std::size_t LOCAL_SIZE = 30;
// The comment length is a 16-bit field, so the end record starts at most 22 + 65535 = 65557 bytes
// before the end of the archive.
constexpr std::size_t MAX_COMMENT = 0xffff;
constexpr std::uint16_t STORED = 0;
constexpr std::uint16_t DEFLATED = 8;

// Little-endian: the bytes 34 12 (hex) read as 0x1234. The casts to uint8_t keep a negative char
// from spreading its sign bits. There is no bounds check here, so callers must first make sure the
// bytes exist.
std::uint16_t u16(std::string_view b, std::size_t at) {
    return std::uint16_t(std::uint8_t(b[at]) | std::uint8_t(b[at + 1]) << 8);
}
std::uint32_t u32(std::string_view b, std::size_t at) { return std::uint32_t(u16(b, at)) | std::uint32_t(u16(b, at + 2)) << 16; }

std::string too_much(std::string_view name) {
    return fmt::format("{}: unpacks to more than {} MB, too much for a preset", name, ZIP_TOTAL_CAP >> 20);
}

// A raw deflate stream inflated into at most `limit` bytes; none when it is damaged, and
// `over` set when it holds more.
std::optional<std::string> inflate_raw(std::string_view in, std::uint64_t limit, bool& over) {
    z_stream z{};
    // Negative window bits tell zlib to expect bare deflate data, without a zlib header or
    // checksum.
    if (inflateInit2(&z, -MAX_WBITS) != Z_OK) return std::nullopt;
    std::string out;
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
    z.avail_in = static_cast<uInt>(std::min<std::size_t>(in.size(), UINT32_MAX));
    char chunk[65536];
    int status = Z_OK;
    while (status == Z_OK) {
        z.next_out = reinterpret_cast<Bytef*>(chunk);
        z.avail_out = sizeof chunk;
        status = inflate(&z, Z_NO_FLUSH);
        if (status != Z_OK && status != Z_STREAM_END) break;
        const std::size_t got = sizeof chunk - z.avail_out;
        // Tested before the append, so the output never grows past the limit, and at most one
        // chunk is inflated beyond it.
        if (out.size() + got > limit) {
            over = true;
            break;
        }
        out.append(chunk, got);
        if (status == Z_OK && got == 0 && z.avail_in == 0) break;  // truncated stream
    }
    inflateEnd(&z);
    // Only Z_STREAM_END proves the stream complete; a stream that stops early gives nothing rather
    // than a partial result.
    if (over || status != Z_STREAM_END) return std::nullopt;
    return out;
}

}  // namespace

// Finds the end record, then walks the central directory and unpacks its members in that order. It
// is all or nothing: one bad member fails the whole archive. Names are passed on as the archive
// spells them, repeated ones included.
std::expected<std::vector<ZipMember>, std::string> read_zip(std::string_view a) {
    if (a.size() < END_SIZE) return std::unexpected(std::string("not a zip file"));
    std::size_t end = std::string_view::npos;
    const std::size_t lowest = a.size() > END_SIZE + MAX_COMMENT ? a.size() - END_SIZE - MAX_COMMENT : 0;
    // Searches backwards, as the record sits at the end, behind nothing but its comment. The
    // decrement inside the condition makes the first position size - 22 and the last one lowest
    // itself: an archive of 100 bytes is tried from 78 down to 0.
    for (std::size_t at = a.size() - END_SIZE + 1; at-- > lowest;) {
        if (u32(a, at) == END_SIGNATURE) {
            end = at;
            break;
        }
    }
    if (end == std::string_view::npos) return std::unexpected(std::string("not a zip file"));
    const std::size_t count = u16(a, end + 10);
    const std::uint64_t dir_size = u32(a, end + 12);
    const std::uint64_t dir_at = u32(a, end + 16);
    // Both values are 32-bit numbers held in 64 bits, so the sum cannot wrap around.
    if (dir_at + dir_size > end) return std::unexpected(std::string("bad zip central directory"));

    std::vector<ZipMember> members;
    std::uint64_t total = 0;
    std::size_t at = dir_at;
    for (std::size_t i = 0; i < count; ++i) {
        if (at + ENTRY_SIZE > end || u32(a, at) != ENTRY_SIGNATURE)
            return std::unexpected(std::string("bad zip central directory"));
        const std::uint16_t method = u16(a, at + 10);
        const std::uint64_t packed = u32(a, at + 20);
        const std::uint64_t size = u32(a, at + 24);
        const std::size_t name_len = u16(a, at + 28);
        const std::size_t skip = name_len + u16(a, at + 30) + u16(a, at + 32);
        const std::uint64_t local = u32(a, at + 42);
        // The fixed part was checked above; this covers the variable name, extra field and comment
        // before the name is read.
        if (at + ENTRY_SIZE + skip > end) return std::unexpected(std::string("bad zip central directory"));
        std::string name(a.substr(at + ENTRY_SIZE, name_len));
        at += ENTRY_SIZE + skip;

        if (local + LOCAL_SIZE > a.size() || u32(a, local) != LOCAL_SIGNATURE)
            return std::unexpected(fmt::format("{}: bad local header", name));
        // The name and extra lengths are read again from the local header, since its extra field
        // may differ in length from the one in the directory.
        const std::uint64_t data_at = local + LOCAL_SIZE + u16(a, local + 26) + u16(a, local + 28);
        if (data_at + packed > a.size()) return std::unexpected(fmt::format("{}: bad local header", name));
        const auto data = a.substr(data_at, packed);
        if (method != STORED && method != DEFLATED)
            return std::unexpected(fmt::format("{}: unsupported compression method {}", name, method));
        // An early refusal based on the declared size, before anything is unpacked. The real sizes
        // are counted separately below.
        if (total + size > ZIP_TOTAL_CAP) return std::unexpected(too_much(name));

        ZipMember member{std::move(name), {}};
        if (method == STORED) {
            member.bytes.assign(data);
        } else {
            // inflate_raw only ever sets this to true, so it must start as false. It is tested
            // before the missing result, because going over the limit also returns nothing.
            bool over = false;
            auto bytes = inflate_raw(data, ZIP_TOTAL_CAP - total, over);
            if (over) return std::unexpected(too_much(member.name));
            if (!bytes) return std::unexpected(fmt::format("{}: damaged compressed data", member.name));
            member.bytes = std::move(*bytes);
        }
        total += member.bytes.size();
        // Catches stored members, whose real length may exceed the declared one. It also keeps
        // total within the cap, so the subtraction that gives the next member's limit cannot wrap.
        if (total > ZIP_TOTAL_CAP) return std::unexpected(too_much(member.name));
        members.push_back(std::move(member));
    }
    return members;
}

}  // namespace zorva::engine::preset_import
