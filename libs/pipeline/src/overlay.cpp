// Overlay names, keys and the settings a point-colour overlay renders with.

#include <algorithm>
#include <memory>

#include "zorva/base/overloaded.h"
#include "zorva/pipeline/visualize.h"

namespace zorva::pipeline::visualize {

namespace ds = develop::settings;

namespace {

using base::Overloaded;

// In the order of MaskView's values: parse_mask_view turns an index straight into a view, and
// next() takes the number of views from here.
constexpr std::array<std::string_view, 5> VIEW_NAMES{"color", "colorOnBw", "imageOnBlack", "imageOnWhite",
                                                     "whiteOnBlack"};

// Kind in bits 60..63, amount (at most 100) in 44..51, 0xRRGGBB in 20..43, view from bit 16.
std::uint64_t mask_key(std::uint64_t kind, Rgb8 rgb, std::uint8_t amount, MaskView view) {
    const std::uint64_t colour = (std::uint64_t{rgb.r} << 16) | (std::uint64_t{rgb.g} << 8) | rgb.b;
    // For kind 3, amount 50, pure red and view 0 the key is 0x30032FF000000000. The bits below 16
    // stay free for a mask's id.
    return (kind << 60) | (std::uint64_t{std::min<std::uint8_t>(amount, 100)} << 44) | (colour << 20) |
           (std::uint64_t{static_cast<std::uint8_t>(view)} << 16);
}

}  // namespace

std::optional<MaskView> parse_mask_view(std::string_view text) {
    for (std::size_t i = 0; i < VIEW_NAMES.size(); ++i)
        if (VIEW_NAMES[i] == text) return static_cast<MaskView>(i);
    return std::nullopt;
}

// Wraps around, from the last view back to the first.
MaskView next(MaskView v) { return static_cast<MaskView>((static_cast<unsigned>(v) + 1) % VIEW_NAMES.size()); }

// Kinds without a colour use small numbers with nothing in the top bits, so they cannot meet the
// mask keys, whose kind is 3 or 5. Each offset leaves 4096 values before the next.
std::uint64_t Overlay::key() const noexcept {
    return std::visit(Overloaded{[](const NoOverlay&) -> std::uint64_t { return 0; },
                                 [](const PointColorRange& o) -> std::uint64_t { return 4096 + o.index; },
                                 [](const Spots& o) -> std::uint64_t { return 8192 + o.amount; },
                                 [](const SingleMask& o) { return mask_key(3, o.rgb, o.amount, o.view) | o.id; },
                                 [](const AllMasks& o) { return mask_key(5, o.rgb, o.amount, o.view); },
                                 [](const HdrRange&) -> std::uint64_t { return 16384; }},
                      kind);
}

const ds::Mask* Overlay::mask(const ds::DevelopSettings& settings) const {
    const auto* single = std::get_if<SingleMask>(&kind);
    if (!single) return nullptr;
    for (const ds::Mask& m : settings.masks)
        if (m.id == single->id && !m.components.empty()) return &m;
    return nullptr;
}

ds::SettingsHandle adjust_settings(const Overlay& overlay, const ds::SettingsHandle& settings) {
    const auto* range = std::get_if<PointColorRange>(&overlay.kind);
    // Other overlays, and an index past the end of the list, leave the settings alone and return
    // the caller's handle.
    if (!range || range->index >= settings->point_colors().size()) return settings;
    if (settings->point_colors()[range->index].is_neutral()) return settings;
    // The document behind the handle is shared, so the change goes into a copy.
    auto copy = std::make_shared<ds::DevelopSettings>(*settings);
    ds::PointColor& p = copy->point_colors()[range->index];
    // Only the adjustments are cleared; the range itself stays, so the overlay shows what it
    // selects without its own colour change.
    p.hue_shift = p.sat_shift = p.lum_shift = p.variance = 0.0;
    return copy;
}

}  // namespace zorva::pipeline::visualize
