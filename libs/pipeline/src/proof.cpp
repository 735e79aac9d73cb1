// Proof tables, their registry and the per-render proof parameters.

#include "zorva/pipeline/proof.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <utility>

namespace zorva::pipeline::output {

namespace {

// The mutex guards every access to entries. Their order is the order of registration, and lookups
// do not change it.
struct Registry {
    std::mutex mutex;
    std::vector<std::pair<std::uint64_t, SharedProofLut>> entries;  // newest last
};

Registry& registry() {
    static Registry r;
    return r;
}

// Hands out a shared pointer, so a render keeps its table even if the registry drops it meanwhile.
SharedProofLut find(std::uint64_t key) {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    for (const auto& [k, lut] : r.entries)
        if (k == key) return lut;
    return nullptr;
}

float srgb_encode(float v) {
    // fmax returns the other operand for NaN, so an undefined value becomes 0 and the index cast
    // in sample() stays valid.
    v = std::fmin(std::fmax(v, 0.0f), 1.0f);
    return v <= 0.0031308f ? 12.92f * v : 1.055f * std::pow(v, 1.0f / 2.4f) - 0.055f;
}

}  // namespace

std::optional<ProofLut> ProofLut::make(std::size_t size, std::vector<Entry> entries) {
    if (size < MIN_SIZE || size > MAX_SIZE || entries.size() != size * size * size) return std::nullopt;
    // One non-finite entry would spread to every colour interpolated from it, so the whole table
    // is refused.
    for (const Entry& e : entries)
        for (float v : e)
            if (!std::isfinite(v)) return std::nullopt;
    return ProofLut{std::move(entries), size};
}

ProofLut::Entry ProofLut::sample(const std::array<float, 3>& rgb) const noexcept {
    std::array<std::size_t, 3> i{};
    std::array<float, 3> f{};
    for (std::size_t c = 0; c < 3; ++c) {
        const float p = srgb_encode(rgb[c]) * static_cast<float>(size - 1);
        // Leaves room for the upper neighbour: with size 17 a value of 1 gives p = 16, index 15
        // and fraction 1.
        i[c] = std::min(static_cast<std::size_t>(p), size - 2);
        f[c] = p - static_cast<float>(i[c]);
    }
    Entry out{};
    for (std::size_t corner = 0; corner < 8; ++corner) {
        const std::size_t dr = corner >> 2, dg = (corner >> 1) & 1u, db = corner & 1u;
        // Blue varies fastest and red slowest. With size 17 one step in red moves the index by
        // 289.
        const std::size_t index = (i[2] + db) + size * ((i[1] + dg) + size * (i[0] + dr));
        if (index >= data.size()) continue;
        const float w = (dr ? f[0] : 1.0f - f[0]) * (dg ? f[1] : 1.0f - f[1]) * (db ? f[2] : 1.0f - f[2]);
        for (std::size_t k = 0; k < 4; ++k) out[k] += w * data[index][k];
    }
    return out;
}

std::uint64_t register_proof_profile(std::uint64_t key, ProofLut lut) {
    // Key 0 means no profile in Proof::params, so it is stored as 1. Callers must use the returned
    // key.
    const std::uint64_t k = std::max<std::uint64_t>(key, 1);
    auto shared = std::make_shared<const ProofLut>(std::move(lut));
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    // Registering a key again replaces its table and makes it the newest, so it is dropped last.
    std::erase_if(r.entries, [&](const auto& e) { return e.first == k; });
    r.entries.emplace_back(k, std::move(shared));
    if (r.entries.size() > MAX_PROOF_PROFILES)
        r.entries.erase(r.entries.begin(), r.entries.end() - MAX_PROOF_PROFILES);
    return k;
}

ProofParams Proof::params(OutputSpace target) const {
    ProofParams p;
    // A key that is unknown or already dropped leaves lut null.
    if (profile && *profile != 0) p.lut = find(*profile);
    const color::RgbSpace& s = rgb_space(space);
    p.to_proof = color::REC2020.to_space(s).to_f32();
    p.proof_luma = luma(space);
    p.from_proof = s.to_space(rgb_space(target)).to_f32();
    p.dest_warning = dest_warning;
    p.display_warning = display_warning;
    return p;
}

ProofParams Proof::params_display(const DisplaySpace& display) const {
    ProofParams p = params(OutputSpace::Srgb);
    color::Mat3 from_working;
    for (std::size_t i = 0; i < 9; ++i) from_working.m[i] = display.from_working.m[i];
    // Goes from the proof space to REC2020 and from there to the display, replacing the sRGB
    // matrix that params() had set.
    p.from_proof = from_working.mul(rgb_space(space).to_space(color::REC2020)).to_f32();
    return p;
}

}  // namespace zorva::pipeline::output
