/*
 * Applies a patch of settings to a develop document at a chosen strength, and builds presets and
 * their slugs. A patch is scaled against the document's current values, stripped of an empty mask
 * list and then handed to the document's merge. A preset that carries masks takes another path:
 * the rest of its settings goes through that merge first, and its masks are then appended one by
 * one with fresh ids. The source document is left unchanged, so a failure at any step loses
 * nothing.
 */
#include "zorva/develop/presets.h"

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

#include "zorva/develop/json_patch.h"
#include "zorva/json/read.h"
#include "zorva/json/write.h"

namespace zorva::develop::presets {

namespace {

constexpr std::string_view MASKS_KEY = "masks";
constexpr double MAX_MASK_AMOUNT = 200.0;
// An amount this close to 1 takes the patch unscaled.
constexpr double FULL_AMOUNT_TOLERANCE = 1e-9;

// Below half the amount the photo keeps its modes, the white balance scale among them:
// a patch's temperature without a scale would otherwise turn an absolute white
// balance into a relative one.
void keep_wb_scale(nlohmann::json& scaled, const DevelopSettings& doc) {
    // A patch that brings its own scale keeps it. One with neither temp nor tint gets none, as it
    // has no value that a scale would qualify.
    if (!scaled.is_object()) return;
    auto wb = scaled.find("wb");
    if (wb == scaled.end() || !wb->is_object() || wb->contains("scale")) return;
    if (wb->contains("temp") || wb->contains("tint")) (*wb)["scale"] = json::to_value(doc.wb.scale);
}

// Ids and adjustments are left out of the comparison, so a mask already on the photo counts as the
// same even after its sliders were moved.
bool same_mask(const settings::Mask& a, const settings::Mask& b) {
    return a.name == b.name && a.components == b.components;
}

}  // namespace

std::expected<DevelopSettings, settings::Error> apply_partial(const DevelopSettings& doc,
                                                              const nlohmann::json& patch, double t) {
    const bool unscaled = std::abs(t - 1.0) < FULL_AMOUNT_TOLERANCE;
    nlohmann::json scaled = unscaled ? patch : scale_patch(doc.to_json(), patch, t);
    // Written as a negated >= so that a NaN amount also keeps the photo's scale.
    if (!unscaled && !(t >= TAKE_PATCH_FROM)) keep_wb_scale(scaled, doc);
    // An empty list of masks carries no masks to add; it must not wipe the photo's.
    if (scaled.is_object()) {
        auto masks = scaled.find(MASKS_KEY);
        if (masks != scaled.end() && masks->is_array() && masks->empty()) scaled.erase(masks);
    }
    auto merged = doc.merged(scaled);
    if (!merged) return std::unexpected(settings::Error{"The settings could not be applied: " + merged.error().message()});
    return std::move(*merged);
}

Preset Preset::from_settings(std::string id, std::string name, std::string group, const DevelopSettings& doc,
                             std::span<const SettingsGroup> groups) {
    return {std::move(id), std::move(name), std::move(group), extract_groups(doc, groups), false, false};
}

std::expected<DevelopSettings, settings::Error> Preset::apply(const DevelopSettings& doc, double t) const {
    const nlohmann::json& settings = this->settings;
    const nlohmann::json* masks = nullptr;
    if (settings.is_object()) {
        auto at = settings.find(MASKS_KEY);
        if (at != settings.end() && at->is_array() && !at->empty()) masks = &*at;
    }
    if (!masks) return apply_partial(doc, settings, t);

    // Erased from a copy, since `masks` points into the preset's own settings and is read below.
    nlohmann::json rest = settings;
    rest.erase(MASKS_KEY);
    auto result = apply_partial(doc, rest, t);
    if (!result) return result;
    for (const auto& element : *masks) {
        auto mask = json::from_value<settings::Mask>(element);
        if (!mask) continue;
        // The list searched includes masks added by earlier rounds, so a mask that occurs twice in
        // the preset is added once.
        if (std::any_of(result->masks.begin(), result->masks.end(),
                        [&](const settings::Mask& m) { return same_mask(m, *mask); }))
            continue;
        // Asked for anew in each round, after the previous mask was pushed: a photo with ids 3 and
        // 7 gets 8, then 9.
        auto id = result->next_mask_id();
        if (!id) return std::unexpected(id.error());
        mask->id = *id;
        mask->adjust.amount = std::clamp(mask->adjust.amount * t, 0.0, MAX_MASK_AMOUNT);
        result->masks.push_back(std::move(*mask));
    }
    return result;
}

// A run of other characters becomes one hyphen, written only when a further letter or digit
// follows, so none leads or trails: " Soft -- Glow 2!" gives "soft-glow-2". Bytes outside ASCII
// count as gaps, and a text without usable characters gives "preset".
std::string slug(std::string_view text) {
    std::string out;
    bool gap = false;
    for (const char c : text) {
        const bool letter = c >= 'A' && c <= 'Z';
        if (letter || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
            if (gap && !out.empty()) out.push_back('-');
            gap = false;
            out.push_back(letter ? char(c - 'A' + 'a') : c);
        } else {
            gap = true;
        }
    }
    return out.empty() ? std::string("preset") : out;
}

}  // namespace zorva::develop::presets
