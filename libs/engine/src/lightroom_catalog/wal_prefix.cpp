// The committed prefix of a log: header checks, then frames while their salts and running
// checksums hold; the end of the last commit frame among them.

#include <bit>
#include <tuple>

#include "zorva/engine/lightroom_catalog_wal.h"

namespace zorva::engine::lightroom_catalog {

namespace {

std::uint32_t wal_word(const std::uint8_t* p, bool big_endian) {
    return big_endian ? (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3]
                      : (std::uint32_t{p[3]} << 24) | (std::uint32_t{p[2]} << 16) | (std::uint32_t{p[1]} << 8) | p[0];
}

// Header and frame fields go through here as big-endian whatever the magic says; only the checksum
// words change byte order. It checks no bounds, so callers test the length first.
std::uint32_t wal_be32(std::span<const std::uint8_t> bytes, std::size_t offset) {
    return wal_word(bytes.data() + offset, true);
}

std::unexpected<std::string> wal_fail(const char* message) { return std::unexpected(std::string(message)); }

}  // namespace

// Both sums wrap modulo 2^32, and s1 takes in the s0 just updated, so the two lines in the loop
// can't be swapped. From 0, 0 the words 1 and 2 give s0 = 1 and s1 = 0 + 2 + 1 = 3. Passing the
// last result back in continues the chain.
std::pair<std::uint32_t, std::uint32_t> wal_checksum(std::span<const std::uint8_t> bytes, bool big_endian,
                                                     std::uint32_t s0, std::uint32_t s1) {
    const std::size_t n = bytes.size() & ~std::size_t{7};
    const std::uint8_t* p = bytes.data();
    for (std::size_t i = 0; i < n; i += 8) {
        s0 += wal_word(p + i, big_endian) + s1;
        s1 += wal_word(p + i + 4, big_endian) + s0;
    }
    return {s0, s1};
}

std::expected<std::size_t, std::string> committed_wal_prefix(std::span<const std::uint8_t> image,
                                                             std::span<const std::uint8_t> wal) {
    if (wal.empty()) return 0;
    if (wal.size() < 32) return wal_fail("truncated WAL header");
    const std::uint32_t magic = wal_be32(wal, 0);
    if ((magic != 0x377F0682 && magic != 0x377F0683) || wal_be32(wal, 4) != 3007000)
        return wal_fail("invalid WAL header");
    if (image.size() < 18) return wal_fail("truncated SQLite header");
    const std::uint32_t raw = (std::uint32_t{image[16]} << 8) | image[17];
    const std::uint32_t page_size = raw == 1 ? 65'536 : raw;
    // The log holds its page size as a full 32-bit number, so an image value of 1 must meet 65,536
    // here.
    if (page_size < 512 || !std::has_single_bit(page_size) || wal_be32(wal, 8) != page_size)
        return wal_fail("WAL page size mismatch");
    const bool big_endian = magic == 0x377F0683;
    auto [s0, s1] = wal_checksum(wal.first(24), big_endian, 0, 0);
    if (s0 != wal_be32(wal, 24) || s1 != wal_be32(wal, 28)) return wal_fail("invalid WAL header checksum");

    const std::uint32_t salt1 = wal_be32(wal, 16);
    const std::uint32_t salt2 = wal_be32(wal, 20);
    const std::size_t frame_size = std::size_t{page_size} + 24;
    std::size_t end = 0;
    // The subtraction can't wrap: at starts at 32, within the checked size, and moves on only past
    // a frame that fitted.
    for (std::size_t at = 32; wal.size() - at >= frame_size; at += frame_size) {
        const auto frame = wal.subspan(at, frame_size);
        if (wal_be32(frame, 0) == 0 || wal_be32(frame, 8) != salt1 || wal_be32(frame, 12) != salt2) break;
        std::tie(s0, s1) = wal_checksum(frame.first(8), big_endian, s0, s1);
        std::tie(s0, s1) = wal_checksum(frame.subspan(24), big_endian, s0, s1);
        if (s0 != wal_be32(frame, 16) || s1 != wal_be32(frame, 20)) break;
        // Frames after the last commit don't count. With 4,096-byte pages a frame is 4,120 bytes,
        // so three good frames with a commit on the second give 32 + 2 * 4,120 = 8,272. With no
        // commit the result stays 0.
        if (wal_be32(frame, 4) != 0) end = at + frame_size;
    }
    return end;
}

}  // namespace zorva::engine::lightroom_catalog
