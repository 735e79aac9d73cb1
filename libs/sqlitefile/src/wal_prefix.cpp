// The committed prefix of a log: header checks, then frames while their salts and running
// checksums hold; the end of the last commit frame among them.

#include <algorithm>
#include <array>
#include <bit>
#include <tuple>
#include <vector>

#include "zorva/sqlitefile/wal.h"

namespace zorva::sqlitefile {

namespace {

std::uint32_t wal_word(const std::uint8_t* p, bool big_endian) {
    return big_endian ? (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3]
                      : (std::uint32_t{p[3]} << 24) | (std::uint32_t{p[2]} << 16) | (std::uint32_t{p[1]} << 8) | p[0];
}

std::uint32_t wal_be32(std::span<const std::uint8_t> bytes, std::size_t offset) {
    return wal_word(bytes.data() + offset, true);
}

std::unexpected<Error> wal_fail(const char* message) { return std::unexpected(Error::malformed(message)); }

}  // namespace

// Sums pairs of 32-bit words modulo 2^32; up to seven odd bytes at the end are left out. The
// second sum uses the first one's new value, so the order matters: from 0, 0 the words 1 and 2
// give 1 and 3. Passing a result back in as s0 and s1 continues the sum over further bytes.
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

Result<std::size_t> committed_wal_prefix(std::span<const std::uint8_t> image,
                                         std::span<const std::uint8_t> wal) {
    auto end = committed_wal_prefix(ByteSource::borrowed(image), ByteSource::borrowed(wal));
    if (!end) return std::unexpected(std::move(end.error()));
    // The end never exceeds the size of the log, which is in memory, so the cast loses nothing.
    return static_cast<std::size_t>(*end);
}

Result<std::uint64_t> committed_wal_prefix(const ByteSource& image, const ByteSource& wal) {
    // An empty log is no error: it has nothing committed.
    if (wal.size() == 0) return 0;
    if (wal.size() < 32) return wal_fail("truncated WAL header");
    std::array<std::uint8_t, 32> head{};
    if (auto r = wal.read(0, head); !r) return std::unexpected(std::move(r.error()).within("cannot read the WAL: "));
    const std::span<const std::uint8_t> header(head);
    const std::uint32_t magic = wal_be32(header, 0);
    if ((magic != 0x377F0682 && magic != 0x377F0683) || wal_be32(header, 4) != 3007000)
        return wal_fail("invalid WAL header");
    if (image.size() < 18) return wal_fail("truncated SQLite header");
    std::array<std::uint8_t, 2> raw_size{};
    if (auto r = image.read(16, raw_size); !r)
        return std::unexpected(std::move(r.error()).within("cannot read the SQLite header: "));
    const std::uint32_t raw = (std::uint32_t{raw_size[0]} << 8) | raw_size[1];
    // 65536 does not fit the two-byte field, so the format writes it as 1.
    const std::uint32_t page_size = raw == 1 ? 65'536 : raw;
    if (page_size < 512 || !std::has_single_bit(page_size) || wal_be32(header, 8) != page_size)
        return wal_fail("WAL page size mismatch");
    // The magic number chooses the byte order of the checksummed words only; the header fields are
    // big-endian either way.
    const bool big_endian = magic == 0x377F0683;
    // The sums cover the 24 bytes before the stored pair, and then carry on into the first frame.
    auto [s0, s1] = wal_checksum(header.first(24), big_endian, 0, 0);
    if (s0 != wal_be32(header, 24) || s1 != wal_be32(header, 28)) return wal_fail("invalid WAL header checksum");

    const std::uint32_t salt1 = wal_be32(header, 16);
    const std::uint32_t salt2 = wal_be32(header, 20);
    const std::uint64_t frame_size = std::uint64_t{page_size} + 24;
    // The division drops a partly written last frame. The size was checked to be at least 32, so
    // the subtraction cannot wrap.
    const std::uint64_t frames = (wal.size() - 32) / frame_size;
    // Whole frames a run at a time: the log's checksums cover every page, but only a run is held.
    const std::uint64_t per_run = std::max<std::uint64_t>(1, (std::uint64_t{1} << 20) / frame_size);
    // With 4096-byte pages a frame is 4120 bytes and a run holds 254 of them; the last run may be
    // shorter.
    std::vector<std::uint8_t> run;
    std::uint64_t end = 0;
    for (std::uint64_t first = 0; first < frames; first += per_run) {
        const std::uint64_t count = std::min(per_run, frames - first);
        run.resize(static_cast<std::size_t>(count * frame_size));
        if (auto r = wal.read(32 + first * frame_size, run); !r) return std::unexpected(std::move(r.error()).within("cannot read the WAL: "));
        for (std::uint64_t f = 0; f < count; ++f) {
            const auto frame = std::span<const std::uint8_t>(run).subspan(static_cast<std::size_t>(f * frame_size),
                                                                          static_cast<std::size_t>(frame_size));
            // A zero page number or a foreign salt ends the valid part of the log, so the last
            // commit found is returned instead of an error.
            if (wal_be32(frame, 0) == 0 || wal_be32(frame, 8) != salt1 || wal_be32(frame, 12) != salt2) return end;
            // The sum takes the frame header's first 8 bytes and the page, leaving out the salts
            // and the stored checksum. Each frame continues from the one before, so none can be
            // checked alone.
            std::tie(s0, s1) = wal_checksum(frame.first(8), big_endian, s0, s1);
            std::tie(s0, s1) = wal_checksum(frame.subspan(24), big_endian, s0, s1);
            if (s0 != wal_be32(frame, 16) || s1 != wal_be32(frame, 20)) return end;
            // A nonzero word here marks a commit. With 4096-byte pages and a commit only in the
            // second of three frames, the end is 32 + 2 * 4120 = 8272, and the third frame stays
            // outside.
            if (wal_be32(frame, 4) != 0) end = 32 + (first + f + 1) * frame_size;
        }
    }
    return end;
}

}  // namespace zorva::sqlitefile
