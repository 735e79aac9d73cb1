// What a photo's raw file may take, from the process's decode allowance: the samples a
// decode may unpack, and so how long a raw file worth reading can be.
#pragma once

#include <cstdint>

namespace zorva::raw {

// The decoded samples one raw decode may allocate: the decoders' own cap, and at most a
// seventh of the decode allowance, since developing a mosaic turns its 2 bytes a sample into
// 12 more of float RGB (a three-plane image's 6 bytes into 12).
std::uint64_t allowed_sample_bytes();

// The longest raw file whose samples fit allowed_sample_bytes(): chunk data of at most 4
// bytes a sample (32-bit floats; the chunk lengths a decode accepts allow no more), plus
// room for previews and metadata. A longer file holds something else.
std::uint64_t largest_file();

}  // namespace zorva::raw
