#pragma once
// Soft-proof profiles: an output ICC profile file turned into the render pipeline's proof
// table and registered in its process-wide registry under a key of the profile's bytes and
// the chosen intent and paper simulation. Render jobs carry the key to find the table.

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>

#include "zorva/codecs/proof.h"
#include "zorva/print/error.h"

namespace zorva::engine::proof {

struct Loaded {
    std::string name;       // the profile's description, else the fallback name
    std::uint64_t key = 0;  // the registry's key of the table (never 0)
    friend bool operator==(const Loaded&, const Loaded&) = default;
};

// The file at `path` (white space around it removed), at most MAX_PROOF_PROFILE_BYTES;
// errors are "{path}: …".
print::PrintResult<Loaded> load(std::string_view path, codecs::proof::ProofIntent intent, bool paper_ink);

// The profile's bytes; `fallback_name` names a profile without a description.
print::PrintResult<Loaded> from_bytes(std::span<const std::uint8_t> profile, codecs::proof::ProofIntent intent,
                                              bool paper_ink, std::string fallback_name);

// SipHash-1-3 (64-bit, key zero) of the length (u64 LE), the bytes, the intent (u64 LE) and
// the flag (one byte).
std::uint64_t proof_key(std::span<const std::uint8_t> profile, codecs::proof::ProofIntent intent, bool paper_ink);

}  // namespace zorva::engine::proof
