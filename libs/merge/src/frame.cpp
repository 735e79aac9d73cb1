/*
 * Gives a frame its value type, its exposure figure and a white balance shared across frames.
 * RawColor owns its colour data through a pointer, so a copied frame gets its own data. Both
 * consensus_multipliers overloads feed consensus_over, which reduces the usable frames to
 * per-channel ratios and takes their medians.
 */
#include "zorva/merge/frame.h"

#include <algorithm>
#include <cmath>

#include "zorva/merge/order.h"
#include "zorva/raw/color_data.h"

namespace zorva::merge::frame {

RawColor::RawColor(const raw::ColorData& data) : data_(std::make_unique<raw::ColorData>(data)) {}
// A moved-from source holds a null pointer, so copying it yields default colour data instead of
// dereferencing null.
RawColor::RawColor(const RawColor& other)
    : data_(other.data_ ? std::make_unique<raw::ColorData>(*other.data_) : std::make_unique<raw::ColorData>()) {}
RawColor::RawColor(RawColor&& other) noexcept = default;
RawColor& RawColor::operator=(const RawColor& other) {
    // The copy is built first and then moved in, so a failed allocation leaves this object as it
    // was.
    if (this != &other) *this = RawColor(other);
    return *this;
}
RawColor& RawColor::operator=(RawColor&& other) noexcept = default;
RawColor::~RawColor() = default;

void FrameColor::set_as_shot_multipliers(const std::array<float, 3>& m) {
    auto* raw = std::get_if<Raw>(&value);
    if (!raw) return;
    for (const float v : m)
        if (!std::isfinite(v) || !(v > 0)) return;
    auto& data = raw->data();
    // The neutral is the reciprocal of the gains: multipliers {2, 1, 4} become {0.5, 1, 0.25}.
    data.as_shot_neutral = std::array<double, 3>{1.0 / static_cast<double>(m[0]), 1.0 / static_cast<double>(m[1]),
                                                 1.0 / static_cast<double>(m[2])};
    data.as_shot_xy.reset();
}

void Frame::orient() {
    if (orientation == base::Orientation::Normal) return;
    image = std::move(image).into_oriented(orientation);
    orientation = base::Orientation::Normal;
    // The opcodes refer to positions in the unturned picture, so they cannot outlive the turn.
    opcodes.clear();
}

std::optional<double> exposure_value(const meta::Metadata& metadata) {
    const double t = metadata.exposure_time.value_or(0.0);
    if (!std::isfinite(t) || !(t > 0)) return std::nullopt;
    const double iso = metadata.iso && *metadata.iso != 0 ? static_cast<double>(*metadata.iso) : 100.0;
    const double n = metadata.f_number.value_or(0.0);
    const double n2 = std::isfinite(n) && n > 0 ? n * n : 1.0;
    // ISO 400, 0.01 s and f/2 give log2(400 * 0.01 / 4) = 0; each doubling of light adds 1.
    return std::log2(iso * t / n2);
}

std::optional<double> median(std::vector<double> values) {
    if (values.empty()) return std::nullopt;
    std::stable_sort(values.begin(), values.end(), TotalLess{});
    const std::size_t n = values.size();
    // For five values both indices are 2; for four they are 1 and 2, whose mean is taken.
    return (values[(n - 1) / 2] + values[n / 2]) * 0.5;
}

namespace {

template <class Indices>
std::optional<std::array<float, 3>> consensus_over(std::span<const Frame> frames, const Indices& indices) {
    std::vector<double> r, b;
    for (const std::size_t i : indices) {
        if (i >= frames.size() || !frames[i].wb_multipliers) continue;
        const auto& m = *frames[i].wb_multipliers;
        if (!std::ranges::all_of(m, [](float v) { return std::isfinite(v) && v > 0; })) continue;
        // Ratios to green make frames with differently scaled multipliers comparable.
        r.push_back(static_cast<double>(m[0]) / static_cast<double>(m[1]));
        b.push_back(static_cast<double>(m[2]) / static_cast<double>(m[1]));
    }
    const auto mr = median(std::move(r)), mb = median(std::move(b));
    if (!mr || !mb) return std::nullopt;
    return std::array<float, 3>{static_cast<float>(*mr), 1.0f, static_cast<float>(*mb)};
}

}  // namespace

std::optional<std::array<float, 3>> consensus_multipliers(std::span<const Frame> frames) {
    std::vector<std::size_t> all(frames.size());
    for (std::size_t i = 0; i < all.size(); ++i) all[i] = i;
    return consensus_over(frames, all);
}

std::optional<std::array<float, 3>> consensus_multipliers(std::span<const Frame> frames,
                                                          std::span<const std::size_t> indices) {
    return consensus_over(frames, indices);
}

}  // namespace zorva::merge::frame
