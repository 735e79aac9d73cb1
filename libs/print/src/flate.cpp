/*
 * Compresses bytes into one zlib stream. Data of up to FLATE_CHUNK_BYTES goes through a single
 * zlib call; longer data is cut into chunks that are deflated and checksummed in parallel. The
 * pieces are then joined in order between a hand-written zlib header and the combined Adler-32
 * checksum.
 */
#include "zorva/print/flate.h"

#include <zlib.h>

#include <algorithm>
#include <limits>

#include <fmt/format.h>

#include "zorva/base/parallel.h"

namespace zorva::print::print_pdf {

using print::PrintError;
using print::PrintResult;
using print::failure;
using print::invalid;
using print::too_large;

namespace {

std::unexpected<PrintError> flate_failed(int code) {
    return failure(base::ErrorKind::Internal, fmt::format("can't compress the stream (zlib error {})", code));
}

PrintResult<std::vector<std::uint8_t>> flate_whole(std::span<const std::uint8_t> data) {
    // The worst-case size, so the output fits in one call; compress2 then overwrites it with the
    // size used.
    uLongf size = compressBound(static_cast<uLong>(data.size()));
    std::vector<std::uint8_t> out(size);
    const int r = compress2(out.data(), &size, data.data(), static_cast<uLong>(data.size()), FLATE_LEVEL);
    if (r != Z_OK) return flate_failed(r);
    out.resize(size);
    return out;
}

// One chunk as raw deflate: a full flush ends every chunk but the last, which finishes the
// stream, so the pieces join into one valid deflate stream.
int flate_chunk(std::span<const std::uint8_t> in, bool last, std::vector<std::uint8_t>& out) {
    z_stream z{};
    // Negative window bits ask for raw deflate, without the header and checksum that flate()
    // writes once for the whole stream.
    int r = deflateInit2(&z, FLATE_LEVEL, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    if (r != Z_OK) return r;
    // deflateBound is meant for one finishing call; the extra bytes leave room for the flush
    // marker.
    out.resize(deflateBound(&z, static_cast<uLong>(in.size())) + 16);
    z.next_in = const_cast<Bytef*>(in.data());
    z.avail_in = static_cast<uInt>(in.size());
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    r = deflate(&z, last ? Z_FINISH : Z_FULL_FLUSH);
    // A flush that fills the buffer exactly may have more to write, so spare output is required as
    // proof that it ended.
    const bool done = last ? r == Z_STREAM_END : (r == Z_OK && z.avail_in == 0 && z.avail_out > 0);
    out.resize(z.total_out);
    deflateEnd(&z);
    // A run that stopped early without an error code of its own is reported as Z_BUF_ERROR, so the
    // caller can't take it for success.
    return done ? Z_OK : (r == Z_OK || r == Z_STREAM_END ? Z_BUF_ERROR : r);
}

}  // namespace

PrintResult<std::vector<std::uint8_t>> flate(std::span<const std::uint8_t> data) {
    if (data.size() <= FLATE_CHUNK_BYTES) return flate_whole(data);
    // Rounded up: two and a half chunks of data make three, the last one shorter.
    const std::size_t n = (data.size() + FLATE_CHUNK_BYTES - 1) / FLATE_CHUNK_BYTES;
    std::vector<std::vector<std::uint8_t>> parts(n);
    std::vector<uLong> sums(n);
    std::vector<int> codes(n, Z_OK);
    // Each task writes only the slots of its own index, so no locking is needed.
    base::par_for(n, [&](std::size_t i) {
        const auto in = data.subspan(i * FLATE_CHUNK_BYTES, std::min(FLATE_CHUNK_BYTES, data.size() - i * FLATE_CHUNK_BYTES));
        codes[i] = flate_chunk(in, i + 1 == n, parts[i]);
        sums[i] = adler32(adler32(0L, Z_NULL, 0), in.data(), static_cast<uInt>(in.size()));
    });
    for (int code : codes)
        if (code != Z_OK) return flate_failed(code);
    // Two header bytes and four checksum bytes around the parts.
    std::size_t total = 6;
    for (const auto& p : parts) total += p.size();
    std::vector<std::uint8_t> out;
    out.reserve(total);
    // CMF: deflate with a 32 KiB window; FLG: the default level's mark, with the check bits.
    out.push_back(0x78);
    out.push_back(0x9C);
    // Combining depends on order and on the length of the chunk being appended, so the sums are
    // folded in from first to last.
    uLong sum = sums[0];
    for (std::size_t i = 0; i < n; ++i) {
        out.insert(out.end(), parts[i].begin(), parts[i].end());
        if (i > 0) {
            const auto len = std::min(FLATE_CHUNK_BYTES, data.size() - i * FLATE_CHUNK_BYTES);
            sum = adler32_combine(sum, sums[i], static_cast<z_off_t>(len));
        }
    }
    // The zlib format stores the checksum with its highest byte first.
    for (int shift : {24, 16, 8, 0}) out.push_back(static_cast<std::uint8_t>(sum >> shift));
    return out;
}

}  // namespace zorva::print::print_pdf
