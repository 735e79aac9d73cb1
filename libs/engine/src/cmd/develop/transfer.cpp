// Settings carried between photos: copy, paste, paste from the previous photo, sync, Quick
// Develop, matching total exposures and the automatic sync switch.

#include <algorithm>
#include <charconv>
#include <cmath>

#include <fmt/format.h>

#include "handlers.h"
#include "zorva/base/unicode.h"
#include "zorva/develop/control_keys.h"
#include "zorva/json/read.h"
#include "zorva/json/write.h"

namespace zorva::engine::cmd::develop {
namespace {

namespace controls = zorva::develop::controls;
namespace presets = zorva::develop::presets;
using catalog::model::Photo;
using presets::SettingsGroup;

// The whole text as one floating-point number (a leading "+" allowed).
std::optional<double> parse_f64(std::string_view text) {
    // std::from_chars does not accept a leading plus, so "+5" is read as "5". The plus stays in
    // front of a second sign, which makes "+-5" fail instead of being read as -5.
    if (text.size() > 1 && text.front() == '+' && text[1] != '-' && text[1] != '+') text.remove_prefix(1);
    double value = 0;
    const auto* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    // The number must use up the whole text, so "1.5x" is refused, and so is empty text. A value
    // too large for a double, such as "1e999", comes back as an error code and is refused as well.
    if (ec != std::errc{} || ptr != end) return std::nullopt;
    return value;
}

// Reads a shutter time as a fraction or as plain seconds: "1/250" gives 0.004, "2.5" and "2.5 s"
// give 2.5.
std::optional<double> shutter_seconds(std::string_view text) {
    if (const auto slash = text.find('/'); slash != std::string_view::npos) {
        const auto num = parse_f64(base::trim_white(text.substr(0, slash)));
        const auto den = parse_f64(base::trim_white(text.substr(slash + 1)));
        if (!num || !den) return std::nullopt;
        // A zero divisor is not caught here. The division then gives infinity or NaN, and
        // total_exposure turns both away.
        return *num / *den;
    }
    // Trimmed before the unit is cut off and again after it, so that neither "2 s " nor "2s"
    // leaves a space for the number parser to refuse.
    auto rest = base::trim_white(text);
    while (!rest.empty() && rest.back() == 's') rest.remove_suffix(1);
    return parse_f64(base::trim_white(rest));
}

// A list that was given wins even when it is empty; the fallback is for a request that named no
// groups at all.
std::vector<SettingsGroup> groups_or(std::optional<std::vector<SettingsGroup>> given,
                                     std::vector<SettingsGroup> otherwise) {
    return given ? std::move(*given) : std::move(otherwise);
}

// Every held target gets the patch at amount 1, committed as one step (also when empty). A
// patch that does not apply, or targets none of which the catalog holds, fail the command: a
// paste that changed nothing must not read as done.
Outcome paste_onto(Session& session, std::string_view command, const std::vector<PhotoId>& targets,
                   const nlohmann::json& patch, std::string_view label, nlohmann::json answer) {
    // All new settings are worked out before the first commit, so a patch that fails on the third
    // photo leaves the first two unchanged.
    std::vector<DevelopSettings> docs;
    for (const PhotoId id : targets) {
        const auto* photo = session.library.catalog.find_photo(id);
        // An id the catalog does not hold adds no entry, so docs can be shorter than targets.
        if (!photo) continue;
        auto doc = presets::apply_partial(*photo->develop, patch, 1.0);
        if (!doc) return std::unexpected(bad(command, doc.error().message()));
        docs.push_back(std::move(*doc));
    }
    // Fails only if there were targets and none was found. An empty target list goes on to the
    // commit and reports what that returns.
    if (docs.empty() && !targets.empty())
        return std::unexpected(bad(command, fmt::format("no such photo {}", targets.front().value)));
    // Pairs documents with photos by position: for targets 4, 9 and 12 with 9 not in the catalog,
    // docs[0] is for 4 and docs[1] for 12. This needs commit_each to visit the held targets once
    // each and in the given order.
    std::size_t next = 0;
    auto done = commit_each(session, targets, label, true,
                            [&](const Photo&) { return std::optional(std::move(docs[next++])); });
    if (!done) return std::unexpected(std::move(done.error()));
    // Added to whatever the caller put in the answer, such as "from" in paste_previous.
    answer["changed"] = *done;
    return answer;
}

nlohmann::json group_names(const std::vector<SettingsGroup>& groups) { return json::to_value(groups); }

}  // namespace

// Three results are possible: an error for a list that can't be read, an empty optional when
// "groups" is missing or null, and otherwise the list. The caller picks its own default for the
// middle case, and the defaults differ from command to command.
std::expected<std::optional<std::vector<SettingsGroup>>, EngineError> groups_param(const nlohmann::json& params,
                                                                                   std::string_view command) {
    const auto* value = param(params, "groups");
    if (!value || value->is_null()) return std::nullopt;
    auto read = json::from_value<std::vector<SettingsGroup>>(*value);
    if (!read) return std::unexpected(bad(command, fmt::format("invalid `groups`: {}", read.error().message())));
    return std::move(*read);
}

// Exposure in stops from the capture data: log2(seconds * ISO / aperture²). At 1/100 s, f/2 and
// ISO 400 that is log2(0.01 * 400 / 4) = 0; at 1/200 s it is -1. Higher means more exposure.
std::optional<double> total_exposure(const catalog::model::Meta& meta) {
    const auto seconds = shutter_seconds(meta.shutter);
    // Written as !(x > 0) and not x <= 0 so that NaN, which a shutter of "0/0" produces, is
    // refused too.
    if (!seconds || !(*seconds > 0) || !meta.aperture || !(*meta.aperture > 0) || !meta.iso || *meta.iso == 0)
        return std::nullopt;
    const double n = *meta.aperture;
    const double t = std::log2(*seconds * *meta.iso / (n * n));
    // "1/0" or "1e999" would give an infinite exposure, and no slider value can match it.
    if (!std::isfinite(t)) return std::nullopt;
    return t;
}

Outcome copy(Session& session, const nlohmann::json& params) {
    constexpr std::string_view ID = "develop.copy";
    const auto id = active_photo(session, ID);
    if (!id) return std::unexpected(id.error());
    auto groups = groups_param(params, ID);
    if (!groups) return std::unexpected(std::move(groups.error()));
    // Groups named here are remembered for the session. Later copies without "groups" use them,
    // paste_previous falls back on them, and paste allows no others. They are stored after the
    // checks, so a refused copy changes neither them nor the clipboard.
    if (*groups) session.copy_groups = std::move(**groups);
    // The clipboard gets the extracted values as they are now and not a link to the photo, so
    // later edits to it are not pasted.
    session.develop_clipboard =
        presets::extract_groups(*session.library.catalog.find_photo(*id)->develop, session.copy_groups);
    return nlohmann::json{{"groups", group_names(session.copy_groups)}};
}

Outcome paste_previous(Session& session, const nlohmann::json& params) {
    constexpr std::string_view ID = "develop.pastePrevious";
    const auto previous = session.library.last_photo_left;
    const auto* from = previous ? session.library.catalog.find_photo(*previous) : nullptr;
    // The remembered photo may have left the catalog or been deleted since, and both count as
    // having none.
    if (!from || from->deleted) return std::unexpected(bad(ID, "no previous photo"));
    auto groups = groups_param(params, ID);
    if (!groups) return std::unexpected(std::move(groups.error()));
    // Taken straight from the previous photo; the clipboard is neither read nor replaced. Groups
    // given here serve this one paste and are not remembered.
    const auto patch = presets::extract_groups(*from->develop, groups_or(std::move(*groups), session.copy_groups));
    auto targets = session.targets(params);
    if (!targets) return std::unexpected(std::move(targets.error()));
    // The source is not pasted onto itself. If it was the sole target, paste_onto receives an
    // empty list, which is not an error.
    std::erase(*targets, *previous);
    return paste_onto(session, ID, *targets, patch, "Paste from Previous", {{"from", previous->value}});
}

Outcome paste(Session& session, const nlohmann::json& params) {
    constexpr std::string_view ID = "develop.paste";
    // With nothing copied yet the patch is an empty object, and the command carries on with it.
    nlohmann::json patch = session.develop_clipboard ? session.develop_clipboard->get() : nlohmann::json::object();
    auto groups = groups_param(params, ID);
    if (!groups) return std::unexpected(std::move(groups.error()));
    if (!patch.is_object()) return std::unexpected(bad(ID, "the copied settings are not a settings document"));
    // Groups given to a paste can narrow what was copied but not widen it.
    if (*groups) {
        std::vector<SettingsGroup> kept;
        for (const auto group : **groups) {
            // A group that was not copied has only default values in the expanded document below,
            // and extracting it would paste those over the photo's own. If A was copied and A and
            // B are asked for, just A is kept.
            if (std::find(session.copy_groups.begin(), session.copy_groups.end(), group) != session.copy_groups.end())
                kept.push_back(group);
        }
        // extract_groups works on full settings, so the partial patch is first laid over the
        // defaults and the kept groups are then cut out of the result.
        const auto expanded = presets::apply_partial(DevelopSettings{}, patch, 1.0);
        if (!expanded) return std::unexpected(bad(ID, expanded.error().message()));
        patch = presets::extract_groups(*expanded, kept);
    }
    auto targets = session.targets(params);
    if (!targets) return std::unexpected(std::move(targets.error()));
    return paste_onto(session, ID, *targets, patch, "Paste Settings", nlohmann::json::object());
}

Outcome sync(Session& session, const nlohmann::json& params) {
    constexpr std::string_view ID = "develop.sync";
    const auto id = active_photo(session, ID);
    if (!id) return std::unexpected(id.error());
    auto groups = groups_param(params, ID);
    if (!groups) return std::unexpected(std::move(groups.error()));
    // The fallback here is default_copy and not the groups remembered by the last copy.
    const auto patch = presets::extract_groups(*session.library.catalog.find_photo(*id)->develop,
                                               groups_or(std::move(*groups), presets::default_copy()));
    // A copy of the selection, so that removing the active photo, which is the source, does not
    // deselect it in the view.
    auto targets = session.library.view.selection;
    std::erase(targets, *id);
    return paste_onto(session, ID, targets, patch, "Sync Settings", nlohmann::json::object());
}

Outcome quick_adjust(Session& session, const nlohmann::json& params) {
    constexpr std::string_view ID = "develop.quickAdjust";
    const auto key = str_param(params, "control");
    if (!key) return std::unexpected(bad(ID, "missing control"));
    // Gives the label for the history step and the default value nudge starts from when a photo
    // has none.
    const auto* spec = controls::find(*key);
    if (!spec) return std::unexpected(bad(ID, fmt::format("unknown control `{}`", *key)));
    const auto delta = f64_req(params, "delta", ID);
    if (!delta) return std::unexpected(delta.error());
    const auto label = fmt::format("Quick Develop: {}", spec->label);
    const auto targets = session.targets(params);
    if (!targets) return std::unexpected(targets.error());
    // The delta is added to each photo's own value, so differences between photos remain: a delta
    // of 5 sends 10 and 20 to 15 and 25. nudge also sees to white balance and crop.
    auto done = commit_each(session, *targets, label, false, [&](const Photo& photo) {
        auto doc = *photo.develop;
        nudge(doc, *key, *spec, *delta, session, photo);
        return std::optional(std::move(doc));
    });
    if (!done) return std::unexpected(std::move(done.error()));
    return nlohmann::json{{"changed", *done}};
}

Outcome match_exposure(Session& session, const nlohmann::json& params) {
    constexpr std::string_view ID = "develop.matchExposure";
    const auto id = active_photo(session, ID);
    if (!id) return std::unexpected(id.error());
    const auto& active = *session.library.catalog.find_photo(*id);
    const auto total = total_exposure(active.meta);
    if (!total) return std::unexpected(bad(ID, "the active photo has no shutter / aperture / ISO"));
    // The level to reach is the capture exposure plus the slider. It is fixed as a number before
    // any photo is changed.
    const double goal = *total + active.develop->light.exposure;
    auto targets = session.targets(params);
    if (!targets) return std::unexpected(std::move(targets.error()));
    // The active photo is the reference and keeps its slider.
    std::erase(*targets, *id);
    nlohmann::json skipped = nlohmann::json::array();
    for (const PhotoId target : *targets) {
        const auto* photo = session.library.catalog.find_photo(target);
        // Uses the same test as the callback below, so the photos reported as skipped are those
        // that can't be matched: not in the catalog or lacking usable capture data.
        if (!photo || !total_exposure(photo->meta)) skipped.push_back(target.value);
    }
    auto done = commit_each(session, *targets, "Match Total Exposures", false,
                            [&](const Photo& photo) -> std::optional<DevelopSettings> {
                                const auto own = total_exposure(photo.meta);
                                if (!own) return std::nullopt;
                                auto doc = *photo.develop;
                                // The slider makes up the difference. With a goal of 3.5, a photo
                                // at 5.0 gets -1.5. One at 10.0 would need -6.5 and stops at -5,
                                // so it comes closer without matching, and it is not listed as
                                // skipped.
                                doc.light.exposure = std::clamp(goal - *own, -5.0, 5.0);
                                return doc;
                            });
    if (!done) return std::unexpected(std::move(done.error()));
    return nlohmann::json{{"changed", *done}, {"skipped", std::move(skipped)}};
}

Outcome auto_sync(Session& session, const nlohmann::json& params) {
    const auto* on = param(params, "on");
    // A boolean "on" sets the switch and anything else flips it. Turning it on copies no settings
    // by itself.
    session.auto_sync = on && on->is_boolean() ? on->get<bool>() : !session.auto_sync;
    return nlohmann::json{{"on", session.auto_sync}};
}

}  // namespace zorva::engine::cmd::develop
