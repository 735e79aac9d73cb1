// Camera Raw's local corrections as the develop document's masks.

#include <algorithm>
#include <array>
#include <cmath>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "zorva/foreign/crs_masks.h"

namespace zorva::foreign::crs_masks {

namespace {

using meta::xmp::XmpValue;

// The order here fixes the order of the masks and so their ids. Each name is also passed to
// component, where radial treats the mask group source differently.
constexpr std::array<std::string_view, 4> CORRECTION_SOURCES = {
    "crs:MaskGroupBasedCorrections", "crs:GradientBasedCorrections", "crs:CircularGradientBasedCorrections",
    "crs:PaintBasedCorrections"};

// The items of a list, or the value itself as the one item.
std::vector<const XmpValue*> items_of(const XmpValue& value) {
    // The pointers refer into value, so it must outlive the result and stay unchanged. An empty
    // list gives no items.
    std::vector<const XmpValue*> out;
    if (const auto* items = value.as_array())
        for (const auto& item : *items) out.push_back(&item);
    else
        out.push_back(&value);
    return out;
}

bool correction_active(const XmpValue& correction) {
    const auto t = text(correction, "crs:CorrectionActive");
    // Absent means active, the opposite of what flag returns for a missing field.
    if (!t) return true;
    if (t->size() == 1) return *t == "1";
    return flag(correction, "crs:CorrectionActive");
}

// Brush components of one operation become one brush holding all their strokes.
std::vector<nlohmann::json> merge_brushes(std::vector<nlohmann::json> components) {
    // A later brush hands its strokes to the first brush with the same op and disappears; the
    // merged brush keeps the first one's place, so add, subtract and add brushes leave two
    // components.
    std::vector<nlohmann::json> out;
    for (nlohmann::json& c : components) {
        if (c["shape"].value("kind", "") == "brush") {
            const auto same = std::find_if(out.begin(), out.end(), [&](const nlohmann::json& o) {
                return o["shape"].value("kind", "") == "brush" && o["op"] == c["op"];
            });
            if (same != out.end() && (*same)["shape"]["strokes"].is_array() && c["shape"]["strokes"].is_array()) {
                for (const auto& stroke : c["shape"]["strokes"]) (*same)["shape"]["strokes"].push_back(stroke);
                continue;
            }
        }
        out.push_back(std::move(c));
    }
    return out;
}

void sort_unique(std::vector<std::string>& texts) {
    std::sort(texts.begin(), texts.end());
    // std::unique removes only neighbouring duplicates, so it depends on the sort above.
    texts.erase(std::unique(texts.begin(), texts.end()), texts.end());
}

}  // namespace

// Each active correction becomes one mask if at least one of its components converts. A component
// that fails leaves its message in skipped, even when the whole correction is dropped.
Converted masks(const meta::xmp::ValueMap& props, double aspect) {
    Converted out;
    for (const std::string_view source : CORRECTION_SOURCES) {
        const auto found = props.find(source);
        if (found == props.end()) continue;
        for (const XmpValue* correction : items_of(found->second)) {
            if (!correction_active(*correction)) continue;
            const XmpValue* list = correction->field("crs:CorrectionMasks");
            if (!list || (list->as_array() && list->as_array()->empty())) continue;
            std::vector<nlohmann::json> components;
            for (const XmpValue* item : items_of(*list)) {
                auto c = component(*item, source, aspect);
                if (c)
                    components.push_back(std::move(*c));
                else
                    out.skipped.push_back(std::move(c.error().message));
            }
            // Leaving before unmapped_local keeps the settings of a dropped correction out of
            // skipped; only its component errors are reported.
            if (components.empty()) continue;
            if (correction->as_struct())
                for (std::string& name : unmapped_local(*correction)) out.skipped.push_back(std::move(name));

            nlohmann::json adjust = local_values(*correction);
            const std::optional<double> amount = number(*correction, "crs:CorrectionAmount");
            // crs:CorrectionAmount is a fraction: 0.5 becomes 50, 2.5 is held at 200 and a missing
            // one means 100.
            adjust["amount"] = std::clamp(amount ? *amount * 100 : 100.0, 0.0, 200.0);
            // Counting the masks already stored keeps ids running from 1 without gaps when
            // corrections are dropped.
            const std::size_t id = out.items.size() + 1;
            const auto name = text(*correction, "crs:CorrectionName");
            out.items.push_back({{"id", id},
                                 {"name", name ? std::string(*name) : fmt::format("Mask {}", id)},
                                 {"visible", true},
                                 {"invert", false},
                                 {"components", merge_brushes(std::move(components))},
                                 {"adjust", std::move(adjust)}});
        }
    }
    sort_unique(out.skipped);
    return out;
}

std::vector<std::string> unmapped_local(const XmpValue& correction) {
    std::vector<std::string> out;
    const auto* fields = correction.as_struct();
    if (!fields) return out;
    for (const auto& [name, value] : *fields) {
        if (!name.starts_with("crs:Local")) continue;
        // A field at its neutral value is not reported; for this one field neutral is 100 instead
        // of 0.
        const double neutral = name == "crs:LocalCurveRefineSaturation" ? 100 : 0;
        const auto v = number(correction, name);
        if (!v || *v == neutral) continue;
        // Cuts "crs:" but keeps "Local", the form is_local_field compares with.
        const std::string_view local = std::string_view(name).substr(4);
        if (!is_local_field(local)) out.emplace_back(local);
    }
    return out;
}

// Radii are stored relative to the longer side, so each is divided by the old aspect's factor and
// multiplied by the new one's. From 1.5 to 0.75, rx 0.3 becomes 0.225 and ry 0.2 becomes 0.3. The
// document is changed in place, so running this twice with the same aspects scales twice.
void refit_radials(nlohmann::json& document, double from_aspect, double to_aspect) {
    // A photo without a known shape has nothing to refit to.
    if (!(from_aspect > 0) || !(to_aspect > 0) || !std::isfinite(from_aspect) || !std::isfinite(to_aspect)) return;
    // These two must stay equal to horizontal_factor and vertical_factor, which radial used to set
    // rx and ry.
    const auto h = [](double a) { return a < 1 ? a : 1; };
    const auto v = [](double a) { return a < 1 ? 1 : 1 / a; };
    if (!document.is_object()) return;
    const auto masks_at = document.find("masks");
    if (masks_at == document.end() || !masks_at->is_array()) return;
    for (nlohmann::json& mask : *masks_at) {
        if (!mask.is_object() || !mask.contains("components") || !mask["components"].is_array()) continue;
        for (nlohmann::json& c : mask["components"]) {
            if (!c.is_object() || !c.contains("shape")) continue;
            nlohmann::json& shape = c["shape"];
            if (!shape.is_object() || shape.value("kind", "") != "radial") continue;
            // get<double> throws on a value that is not a number, hence the check first.
            if (shape.contains("rx") && shape["rx"].is_number())
                shape["rx"] = h(to_aspect) * shape["rx"].get<double>() / h(from_aspect);
            if (shape.contains("ry") && shape["ry"].is_number())
                shape["ry"] = v(to_aspect) * shape["ry"].get<double>() / v(from_aspect);
        }
    }
}

}  // namespace zorva::foreign::crs_masks
