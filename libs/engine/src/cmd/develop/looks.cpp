// Treatment, profile, favourite profiles, the point curve and HDR editing of the active photo.

#include <algorithm>
#include <cmath>
#include <compare>

#include <fmt/format.h>

#include "handlers.h"
#include "zorva/engine/cmd/params.h"
#include "zorva/engine/library/presets_file.h"
#include "zorva/engine/develop/edits.h"
#include "zorva/engine/presets/develop_presets.h"

namespace zorva::engine::cmd::develop {
namespace {

using zorva::develop::settings::Treatment;
using zorva::geom::Point;

// The profile id named by "id": a built-in look or an imported LUT profile.
std::expected<std::string, EngineError> known_profile(const Session& session, std::string_view command,
                                                      const nlohmann::json& params) {
    const auto id = str_param(params, "id");
    if (!id) return std::unexpected(bad(command, "missing id"));
    if (!engine::library::is_known_profile(session, *id)) {
        return std::unexpected(bad(command, fmt::format("unknown profile `{}`", *id)));
    }
    return std::string(*id);
}

std::optional<bool> flag(const nlohmann::json& params, std::string_view key) {
    const auto* value = param(params, key);
    if (!value || !value->is_boolean()) return std::nullopt;
    return value->get<bool>();
}

// Every element [x, y, …] with two numbers first, each held to 0..1; others are skipped.
std::vector<Point> curve_points(const nlohmann::json& points) {
    std::vector<Point> out;
    for (const auto& element : points) {
        if (!element.is_array() || element.size() < 2 || !element[0].is_number() || !element[1].is_number()) continue;
        out.push_back({std::clamp(element[0].get<double>(), 0.0, 1.0), std::clamp(element[1].get<double>(), 0.0, 1.0)});
    }
    std::ranges::stable_sort(out, [](const Point& a, const Point& b) { return std::strong_order(a.x, b.x) < 0; });
    return out;
}

std::vector<Point>* curve_list(DevelopSettings& doc, std::string_view channel) {
    if (channel == "master" || channel == "rgb") return &doc.curve.master;
    if (channel == "red") return &doc.curve.red;
    if (channel == "green") return &doc.curve.green;
    if (channel == "blue") return &doc.curve.blue;
    return nullptr;
}

}  // namespace

Outcome treatment(Session& session, const nlohmann::json& params) {
    const auto bw = flag(params, "bw");
    return edit(session, "develop.treatment", "Treatment", [&](DevelopSettings& doc) {
        const bool to_bw = bw ? *bw : doc.treatment != Treatment::Bw;
        doc.treatment = to_bw ? Treatment::Bw : Treatment::Color;
    });
}

Outcome profile(Session& session, const nlohmann::json& params) {
    constexpr std::string_view ID = "develop.profile";
    const auto id = known_profile(session, ID, params);
    if (!id) return std::unexpected(id.error());
    const auto* amount = param(params, "amount");
    auto done = edit(session, ID, "Profile", [&](DevelopSettings& doc) {
        doc.profile.id = *id;
        const double wanted = amount && amount->is_number() ? amount->get<double>() : doc.profile.amount;
        doc.profile.amount = std::clamp(wanted, 0.0, 200.0);
    });
    if (done) DevelopPresets{session}.note_profile_used(*id);
    return done;
}

Outcome profile_favorite(Session& session, const nlohmann::json& params) {
    const auto id = known_profile(session, "profile.favorite", params);
    if (!id) return std::unexpected(id.error());
    auto& list = session.library.profile_favorites;
    const bool listed = std::ranges::find(list, *id) != list.end();
    const bool wanted = flag(params, "favorite").value_or(!listed);
    if (wanted && !listed) list.push_back(*id);
    if (!wanted) std::erase(list, *id);
    return nlohmann::json{{"favorite", wanted}};
}

Outcome curve(Session& session, const nlohmann::json& params) {
    constexpr std::string_view ID = "develop.curve";
    const auto channel = str_param(params, "channel").value_or("master");
    const auto* points = param(params, "points");
    if (!points || !points->is_array()) return std::unexpected(bad(ID, "missing points"));
    auto list = curve_points(*points);
    return edit_checked(session, ID, [&](DevelopSettings& doc, const catalog::model::Photo&) -> Labelled {
        auto* target = curve_list(doc, channel);
        if (!target) return std::unexpected(bad(ID, fmt::format("unknown channel `{}`", channel)));
        *target = std::move(list);
        return "Tone Curve";
    });
}

Outcome hdr(Session& session, const nlohmann::json& params) {
    constexpr std::string_view ID = "develop.hdr";
    const auto photo = active_photo(session, ID);
    if (!photo) return std::unexpected(photo.error());
    auto doc = *session.library.catalog.find_photo(*photo)->develop;
    const bool on = flag(params, "enabled").value_or(!doc.hdr().enabled);
    std::optional<double> max_ev;
    if (const auto* value = param(params, "maxEv")) {
        if (!value->is_number() || !std::isfinite(value->get<double>())) {
            return std::unexpected(bad(ID, "`maxEv` must be a number"));
        }
        max_ev = std::clamp(value->get<double>(), 0.0, zorva::develop::settings::Hdr::MAX_EV_LIMIT);
    }
    doc.hdr().enabled = on;
    if (max_ev) doc.hdr().max_ev = *max_ev;
    if (auto done = DevelopEdits{session}.set_develop(*photo, std::move(doc), on ? "HDR On" : "HDR Off"); !done) {
        return std::unexpected(std::move(done.error()));
    }
    return nlohmann::json{{"enabled", on}, {"maxEv", session.library.catalog.find_photo(*photo)->develop->hdr().max_ev}};
}

}  // namespace zorva::engine::cmd::develop
