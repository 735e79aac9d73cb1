// Evaluating 3D LUTs, and the registry of LUT profiles.

#include "zorva/pipeline/lut.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>
#include <shared_mutex>

namespace zorva::pipeline::lut {

namespace {

struct Registry {
    std::shared_mutex mutex;
    std::map<std::string, SharedLut, std::less<>> tables;
};

Registry& registry() {
    static Registry r;
    return r;
}

}  // namespace

std::array<float, 3> Lut3d::apply(const std::array<float, 3>& rgb) const noexcept {
    const std::size_t n = size;
    if (n < MIN_SIZE || data.size() != n * n * n) return rgb;  // not a table parse_cube made
    std::array<std::size_t, 3> i{};
    std::array<float, 3> f{};
    for (std::size_t c = 0; c < 3; ++c) {
        const float span = std::fmax(domain_max[c] - domain_min[c], 1e-6f);
        const float t = std::fmin(std::fmax((rgb[c] - domain_min[c]) / span, 0.0f), 1.0f) * static_cast<float>(n - 1);
        i[c] = std::min(static_cast<std::size_t>(t), n - 2);
        f[c] = t - static_cast<float>(i[c]);
    }
    const auto row = [&](std::size_t dr, std::size_t dg, std::size_t db) -> const std::array<float, 3>& {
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

void register_profile(const std::string& name, Lut3d table) {
    auto shared = std::make_shared<const Lut3d>(std::move(table));
    Registry& r = registry();
    std::unique_lock lock(r.mutex);
    r.tables.insert_or_assign(name, std::move(shared));
}

void unregister_profile(std::string_view name) {
    Registry& r = registry();
    std::unique_lock lock(r.mutex);
    if (auto it = r.tables.find(name); it != r.tables.end()) r.tables.erase(it);
}

SharedLut get(std::string_view name) {
    if (!is_lut_profile(name)) return nullptr;
    Registry& r = registry();
    std::shared_lock lock(r.mutex);
    const auto it = r.tables.find(name);
    return it == r.tables.end() ? nullptr : it->second;
}

bool is_lut_profile(std::string_view name) noexcept { return name.starts_with(PROFILE_PREFIX); }

}  // namespace zorva::pipeline::lut
