// Evaluating 3D LUTs, and the sets of LUT profiles renders carry.

#include "zorva/pipeline/lut.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <span>

#include "zorva/base/siphash.h"

namespace zorva::pipeline::lut {

// Trilinear lookup: each channel is scaled to a position on the grid, then the eight surrounding
// entries are blended along red, green and blue in turn. Input outside the domain is held at its
// nearest face, and a NaN channel reads as the lower bound because fmax drops it.
std::array<float, 3> Lut3d::apply(const std::array<float, 3>& rgb) const noexcept {
    const std::size_t n = size;
    if (n < MIN_SIZE || data.size() != n * n * n) return rgb;  // not a table parse_cube made
    std::array<std::size_t, 3> i{};
    std::array<float, 3> f{};
    for (std::size_t c = 0; c < 3; ++c) {
        // The floor keeps the division finite when the two bounds are equal or reversed.
        const float span = std::fmax(domain_max[c] - domain_min[c], 1e-6f);
        const float t = std::fmin(std::fmax((rgb[c] - domain_min[c]) / span, 0.0f), 1.0f) * static_cast<float>(n - 1);
        // Stopping at n - 2 leaves a neighbour at i + 1 for the blend. With n = 33 and a 0..1
        // domain, 1.0 gives t = 32, so i = 31 and f = 1, which lands on the last entry.
        i[c] = std::min(static_cast<std::size_t>(t), n - 2);
        f[c] = t - static_cast<float>(i[c]);
    }
    const auto row = [&](std::size_t dr, std::size_t dg, std::size_t db) -> const std::array<float, 3>& {
        // Red varies fastest, then green, then blue.
        return data[(i[0] + dr) + n * ((i[1] + dg) + n * (i[2] + db))];
    };
    std::array<float, 3> out{};
    for (std::size_t c = 0; c < 3; ++c) {
        const auto lerp = [](float a, float b, float t) { return a + (b - a) * t; };
        const float g0 = lerp(lerp(row(0, 0, 0)[c], row(1, 0, 0)[c], f[0]), lerp(row(0, 1, 0)[c], row(1, 1, 0)[c], f[0]), f[1]);
        const float g1 = lerp(lerp(row(0, 0, 1)[c], row(1, 0, 1)[c], f[0]), lerp(row(0, 1, 1)[c], row(1, 1, 1)[c], f[0]), f[1]);
        out[c] = lerp(g0, g1, f[2]);
    }
    return out;
}

std::uint64_t content_hash(const Lut3d& table) {
    base::SipHasher<1, 3, 64> h(base::ZORVA_SIP_KEY);
    h.write_u64(table.size);
    for (const auto& bound : {table.domain_min, table.domain_max})
        for (float v : bound) h.write_u64(std::bit_cast<std::uint32_t>(v));
    h.write_u64(table.data.size());
    h.write(std::span(reinterpret_cast<const std::uint8_t*>(table.data.data()), table.data.size() * sizeof(table.data[0])));
    // The low bit is forced on so that no table hashes to 0, which hash_of returns when there is
    // no table. The title is not hashed.
    return h.finish()[0] | 1;
}

// Returns a changed copy and leaves this set as it was; a name already present gets the new table.
LutSet LutSet::with(std::string name, Lut3d table) const {
    LutSet out = *this;
    // The hash has to be taken before table is moved from.
    const std::uint64_t hash = content_hash(table);
    out.entries_.insert_or_assign(std::move(name), Entry{std::make_shared<const Lut3d>(std::move(table)), hash});
    return out;
}

LutSet LutSet::without(std::string_view name) const {
    LutSet out = *this;
    if (const auto it = out.entries_.find(name); it != out.entries_.end()) out.entries_.erase(it);
    return out;
}

SharedLut LutSet::table(std::string_view name) const {
    if (!is_lut_profile(name)) return nullptr;
    const auto it = entries_.find(name);
    return it == entries_.end() ? nullptr : it->second.table;
}

std::uint64_t LutSet::hash_of(std::string_view name) const {
    if (!is_lut_profile(name)) return 0;
    const auto it = entries_.find(name);
    return it == entries_.end() ? 0 : it->second.hash;
}

bool is_lut_profile(std::string_view name) noexcept { return name.starts_with(PROFILE_PREFIX); }

}  // namespace zorva::pipeline::lut
