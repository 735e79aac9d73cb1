// Queries of a develop document and switching and resetting its sections.

#include <algorithm>
#include <limits>

#include "zorva/develop/control_keys.h"
#include "zorva/develop/document.h"

namespace zorva::develop::settings {

namespace {
constexpr std::string_view DETAIL_SECTION = "detail";
}  // namespace

bool DevelopSettings::is_unedited() const {
    DevelopSettings copy = *this;
    const DevelopSettings neutral;
    copy.wb = neutral.wb;
    copy.process = neutral.process;
    return copy == neutral;
}

std::expected<std::uint32_t, Error> DevelopSettings::next_mask_id() const {
    std::uint32_t largest = 0;
    for (const auto& m : masks) largest = std::max(largest, m.id);
    if (masks.empty()) return 1;
    // One more would wrap round to 0, and from there to ids that may be in use.
    if (largest == std::numeric_limits<std::uint32_t>::max())
        return std::unexpected(Error{"No new mask can be added: this photo's mask ids have reached the largest "
                                     "possible id (4294967295)."});
    return largest + 1;
}

float DevelopSettings::denoise_amount() const {
    return enhance().denoise_strength(!section_enabled(DETAIL_SECTION)).value_or(0.0f);
}

bool DevelopSettings::section_enabled(std::string_view name) const {
    return std::find(disabled_sections().begin(), disabled_sections().end(), name) == disabled_sections().end();
}

void DevelopSettings::set_section_enabled(std::string_view name, bool enabled) {
    std::erase(disabled_sections(), name);
    if (!enabled) disabled_sections().emplace_back(name);
}

void DevelopSettings::reset_section(controls::Section section) {
    using controls::Section;
    for (const auto& spec : controls::CONTROLS)
        if (spec.section == section) controls::set(*this, spec.id, spec.default_value);
    switch (section) {
        case Section::Curve:
            // The numbers went back with the controls; the point lists are no controls.
            curve.master.clear();
            curve.red.clear();
            curve.green.clear();
            curve.blue.clear();
            break;
        case Section::Color: wb.mode = WbMode::AsShot; break;
        case Section::Detail: enhance().denoise_on.reset(); break;
        default: break;
    }
}

}  // namespace zorva::develop::settings
