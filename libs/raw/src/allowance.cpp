#include "zorva/raw/allowance.h"

#include <algorithm>

#include "zorva/base/memory_allowance.h"
#include "zorva/codecs/file_bound.h"
#include "zorva/raw/tiffraw.h"

namespace zorva::raw {

namespace {

// The bytes of developed picture and sample a decoded sample brings at most, over its own 2.
constexpr std::uint64_t DEVELOP_FACTOR = 7;
// Chunk data a 16-bit decoded sample can come from.
constexpr std::uint64_t STORED_PER_DECODED_BYTE = 2;

}  // namespace

std::uint64_t allowed_sample_bytes() {
    return std::min(tiffraw::DEFAULT_MAX_BYTES, base::decode_allowance() / DEVELOP_FACTOR);
}

std::uint64_t largest_file() {
    return allowed_sample_bytes() * STORED_PER_DECODED_BYTE + codecs::FILE_EXTRAS_BYTES;
}

}  // namespace zorva::raw
