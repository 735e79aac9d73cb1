// libFuzzer target over the Camera Raw conversion of parsed packets: any bytes that read as
// XMP go through the report for every white-balance target and a photo aspect taken from the
// input, the radial refit and the quick questions; none may crash, and the result is always
// an object with a list of texts, each naming something.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include <nlohmann/json.hpp>

#include "zorva/develop/presets.h"
#include "zorva/foreign/crs.h"
#include "zorva/foreign/crs_masks.h"
#include "zorva/meta/xmp.h"

namespace {

namespace crs = zorva::foreign::crs;

void check(bool ok) {
    if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const double aspect = 0.25 + data[0] / 64.0;
    const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
    const auto packet = zorva::meta::xmp::parse_xmp(text);
    if (!packet) return 0;
    crs::has_adjustments(packet->props);
    crs::camera_profile_name(packet->props);
    crs::has_saved_upright_transform(packet->props);
    // A name is empty only for a property the lenient XML reader took as "crs:" alone.
    const bool nameless = std::any_of(packet->props.begin(), packet->props.end(), [](const auto& p) {
        return p.first == "crs:" || p.first.starts_with("crs:/");
    });
    for (const auto kind : {crs::Target::Kind::Unbound, crs::Target::Kind::Rendered, crs::Target::Kind::RawKelvin,
                            crs::Target::Kind::RawRelative}) {
        crs::PartialReport report = crs::to_partial_report(packet->props, &packet->values, {kind}, 1.5);
        check(report.partial->is_object());
        for (const auto& t : report.unmapped) check(!t.empty() || nameless);
        zorva::foreign::crs_masks::refit_radials(*report.partial, 1.5, aspect);
        check(report.partial->is_object());
    }
    if (const auto preset = crs::preset_from_xmp(text, "fuzz")) check(preset->id.starts_with("user.xmp."));
    return 0;
}
