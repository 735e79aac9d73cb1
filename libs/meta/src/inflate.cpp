/*
 * Decompresses zlib and Brotli streams held in memory. Both functions grow the output by at most
 * STEP bytes a round, never past max, and give a result only if the decoder reports the end of the
 * stream. A max of 0 therefore fails in both.
 */
#include "inflate.h"

#include <algorithm>
#include <limits>

#include <brotli/decode.h>
#include <zlib.h>

namespace zorva::meta::detail {

namespace {

constexpr std::size_t STEP = std::size_t{1} << 16;

}  // namespace

std::optional<std::vector<std::uint8_t>> inflate(std::span<const std::uint8_t> in, std::size_t max) {
    z_stream z{};
    if (inflateInit(&z) != Z_OK) return std::nullopt;
    std::vector<std::uint8_t> out;
    z.next_in = const_cast<Bytef*>(in.data());
    // Capped, because a larger size would wrap in zlib's narrower counter.
    z.avail_in = static_cast<uInt>(std::min<std::size_t>(in.size(), std::numeric_limits<uInt>::max()));
    int status = Z_OK;
    while (status == Z_OK) {
        if (out.size() >= max) break;
        const std::size_t had = out.size();
        out.resize(std::min(had + STEP, max));
        // Set anew each round, since the resize may have moved the buffer.
        z.next_out = out.data() + had;
        z.avail_out = static_cast<uInt>(out.size() - had);
        // A truncated stream ends the loop too: with no input left to make progress, zlib returns
        // Z_BUF_ERROR.
        status = ::inflate(&z, Z_NO_FLUSH);
        // Cuts the unused tail, so out.size() is again the count of bytes really produced.
        out.resize(out.size() - z.avail_out);
    }
    inflateEnd(&z);
    if (status != Z_STREAM_END) return std::nullopt;
    return out;
}

std::optional<std::vector<std::uint8_t>> unbrotli(std::span<const std::uint8_t> in, std::size_t max) {
    BrotliDecoderState* s = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr);
    if (!s) return std::nullopt;
    std::vector<std::uint8_t> out;
    const std::uint8_t* next_in = in.data();
    std::size_t avail_in = in.size();
    BrotliDecoderResult r = BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT;
    // All input is given at once, so a request for more input means a cut stream and ends the loop
    // as a failure.
    while (r == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT && out.size() < max) {
        const std::size_t had = out.size();
        out.resize(std::min(had + STEP, max));
        std::uint8_t* next_out = out.data() + had;
        std::size_t avail_out = out.size() - had;
        r = BrotliDecoderDecompressStream(s, &avail_in, &next_in, &avail_out, &next_out, nullptr);
        out.resize(out.size() - avail_out);
    }
    BrotliDecoderDestroyInstance(s);
    if (r != BROTLI_DECODER_RESULT_SUCCESS) return std::nullopt;
    return out;
}

}  // namespace zorva::meta::detail
