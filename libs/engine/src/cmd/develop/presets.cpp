// Develop presets: applying one to photos at an amount, and keeping the user's list (create,
// update from the active photo, delete, favourite, rename, move to a group).

#include <algorithm>

#include <fmt/format.h>

#include "handlers.h"
#include "zorva/base/unicode.h"
#include "zorva/engine/presets/presets.h"

namespace zorva::engine::cmd::develop {
namespace {

namespace model = zorva::develop::presets;
using catalog::model::Photo;
using model::Preset;

// Group given to a new preset when the request has no "group".
constexpr std::string_view USER_GROUP = "User Presets";

// Takes a fresh generation number for the list. preset_create, preset_delete, preset_favorite and
// user_preset call it; preset_apply does not, since it leaves the list as it was.
void renew(Session& session) { session.library.presets.generation = presets::take_preset_generation(); }

// Returns a pointer into the list itself, so adding or erasing a preset can leave it dangling.
// Look the preset up again after such a change. An unknown id gives nullptr.
Preset* find(Session& session, std::string_view id) {
    auto& list = session.library.presets.presets;
    const auto it = std::find_if(list.begin(), list.end(), [&](const Preset& p) { return p.id == id; });
    return it == list.end() ? nullptr : &*it;
}

// The result is a view and not a copy, so params has to outlive it.
std::expected<std::string_view, EngineError> id_param(const nlohmann::json& params, std::string_view command) {
    const auto id = str_param(params, "id");
    if (!id) return std::unexpected(bad(command, "missing id"));
    return *id;
}

// A text parameter trimmed of white space, or "missing {key}" when that leaves nothing.
std::expected<std::string, EngineError> trimmed_param(const nlohmann::json& params, std::string_view key,
                                                      std::string_view command) {
    const auto text = str_param(params, key);
    const auto trimmed = text ? base::trim_white(*text) : std::string_view{};
    if (trimmed.empty()) return std::unexpected(bad(command, fmt::format("missing {}", key)));
    return std::string(trimmed);
}

// "user.{n}.{slug}": n from the list's length up to the first id not taken.
std::string new_id(Session& session, std::string_view name) {
    // Lower case with each space turned into a hyphen; other characters stay. With 7 presets in
    // the list, "My Look" becomes "user.7.my-look".
    std::string slug = base::to_lower(name);
    std::replace(slug.begin(), slug.end(), ' ', '-');
    // After a deletion the list's length can be a number already in use. With 3 presets, "A"
    // becomes "user.3.a"; delete another one and create "A" again, and the length is 3 once more,
    // so the search moves on to "user.4.a". The list is finite, so a free number is always
    // reached.
    for (std::size_t n = session.library.presets.presets.size();; ++n) {
        auto id = fmt::format("user.{}.{}", n, slug);
        if (!find(session, id)) return id;
    }
}

}  // namespace

// The common gate for update, rename and move: it finds the preset named by "id" and refuses a
// built-in one. The pointer leads into the session's list and is for immediate use, before the
// list gains or loses an entry.
std::expected<Preset*, EngineError> user_preset(Session& session, const nlohmann::json& params,
                                                std::string_view command) {
    const auto id = id_param(params, command);
    if (!id) return std::unexpected(id.error());
    // Renewed here on behalf of the callers, which therefore don't call renew themselves. It comes
    // before the lookup, so an unknown or built-in id takes a new generation too.
    renew(session);
    auto* preset = find(session, *id);
    if (!preset) return std::unexpected(bad(command, fmt::format("unknown preset `{}`", *id)));
    if (preset->builtin) return std::unexpected(bad(command, "built-in presets can't be changed"));
    return preset;
}

Outcome preset_apply(Session& session, const nlohmann::json& params) {
    constexpr std::string_view ID = "preset.apply";
    const auto id = id_param(params, ID);
    if (!id) return std::unexpected(id.error());
    const auto* found = find(session, *id);
    if (!found) return std::unexpected(bad(ID, fmt::format("unknown preset `{}`", *id)));
    // A copy, so that nothing below depends on the pointer into the session's list while photos
    // are being committed.
    const Preset preset = *found;
    const auto* amount = param(params, "amount");
    // The amount is a percentage held to 0 to 200: 150 gives a factor of 1.5 and 250 gives 2.0. A
    // missing amount or one that is not a number means full strength, 1.0.
    const double factor = amount && amount->is_number() ? std::clamp(amount->get<double>(), 0.0, 200.0) / 100.0 : 1.0;
    // Only "ids" names photos here: the preset's own "id" is never taken for one.
    const auto* ids = param(params, "ids");
    // Without "ids" the key is passed as null, which leaves the choice of photos to
    // session.targets.
    const auto targets = session.targets(nlohmann::json{{"ids", ids ? *ids : nlohmann::json()}});
    if (!targets) return std::unexpected(targets.error());
    const auto label = fmt::format("Preset: {}", preset.name);
    // A photo the preset can't be applied to gets its present settings back, so one failure does
    // not stop the others. paste_onto differs here: it fails the whole command.
    auto done = commit_each(session, *targets, label, true, [&](const Photo& photo) {
        auto doc = preset.apply(*photo.develop, factor);
        return std::optional(doc ? std::move(*doc) : *photo.develop);
    });
    if (!done) return std::unexpected(std::move(done.error()));
    return nullptr;
}

// Everything that can be refused is checked before the list is touched, so a failed create leaves
// both list and generation alone.
Outcome preset_create(Session& session, const nlohmann::json& params) {
    constexpr std::string_view ID = "preset.create";
    const auto photo = active_photo(session, ID);
    if (!photo) return std::unexpected(photo.error());
    const auto name = str_param(params, "name");
    if (!name) return std::unexpected(bad(ID, "missing name"));
    const auto group = str_param(params, "group").value_or(USER_GROUP);
    // "groups" selects which settings are stored, while "group" above is the heading the preset is
    // filed under. Without "groups" the set from default_copy is taken.
    auto groups = groups_param(params, ID);
    if (!groups) return std::unexpected(std::move(groups.error()));
    auto id = new_id(session, *name);
    renew(session);
    // Appending can move the whole list in memory, so no pointer from find may be kept across this
    // line. The id is passed by copy because the answer below still needs it.
    session.library.presets.presets.push_back(Preset::from_settings(id, std::string(*name), std::string(group),
                                                            *session.library.catalog.find_photo(*photo)->develop,
                                                            groups->value_or(model::default_copy())));
    return nlohmann::json{{"id", std::move(id)}};
}

Outcome preset_update(Session& session, const nlohmann::json& params) {
    constexpr std::string_view ID = "preset.update";
    const auto photo = active_photo(session, ID);
    if (!photo) return std::unexpected(photo.error());
    const auto& settings = *session.library.catalog.find_photo(*photo)->develop;
    // The photo's settings as JSON, so that they can be looked up by the same section keys the
    // preset uses.
    const nlohmann::json document = settings.to_json();
    auto groups = groups_param(params, ID);
    if (!groups) return std::unexpected(std::move(groups.error()));
    // Looked up last because it renews the generation: a missing photo or bad "groups" is refused
    // before that.
    auto preset = user_preset(session, params, ID);
    if (!preset) return std::unexpected(std::move(preset.error()));
    // Built apart from the old settings, which are still being read in the loop below, and then
    // put in their place as a whole.
    nlohmann::json fresh = nlohmann::json::object();
    if (*groups) {
        // The given groups alone decide the content, so settings the preset held outside them are
        // dropped.
        fresh = model::extract_groups(settings, **groups);
    } else if ((*preset)->settings->is_object()) {
        // The sections the preset already sets, as the photo has them now.
        for (const auto& [key, value] : (*preset)->settings->items()) {
            // A section is taken over whole, even if the preset held just a part of it. A key the
            // photo's document does not have is left out of the result.
            if (const auto it = document.find(key); it != document.end()) fresh[key] = *it;
        }
    }
    (*preset)->settings = std::move(fresh);
    return nullptr;
}

Outcome preset_delete(Session& session, const nlohmann::json& params) {
    constexpr std::string_view ID = "preset.delete";
    const auto id = id_param(params, ID);
    if (!id) return std::unexpected(id.error());
    const auto* preset = find(session, *id);
    if (!preset) return std::unexpected(bad(ID, "unknown preset"));
    if (preset->builtin) return std::unexpected(bad(ID, "built-in presets can't be deleted"));
    // Reached only when the preset exists and may be deleted, so a refused delete keeps the
    // generation.
    renew(session);
    auto& list = session.library.presets.presets;
    // The distance from the start of the list turns the pointer into an iterator without a second
    // search: the third preset gives begin() + 2. The list must not change between find and this
    // line.
    list.erase(list.begin() + (preset - list.data()));
    return nullptr;
}

// Built-in presets can be favourites as well, so this uses find directly and not user_preset,
// which would refuse them.
Outcome preset_favorite(Session& session, const nlohmann::json& params) {
    constexpr std::string_view ID = "preset.favorite";
    const auto id = id_param(params, ID);
    if (!id) return std::unexpected(id.error());
    renew(session);
    auto* preset = find(session, *id);
    if (!preset) return std::unexpected(bad(ID, "unknown preset"));
    const auto* flag = param(params, "favorite");
    // An explicit boolean sets the mark; a missing or non-boolean "favorite" flips it.
    preset->favorite = flag && flag->is_boolean() ? flag->get<bool>() : !preset->favorite;
    return nullptr;
}

Outcome preset_rename(Session& session, const nlohmann::json& params) {
    constexpr std::string_view ID = "preset.rename";
    // Checked before user_preset, so a blank name is refused without renewing the generation.
    auto name = trimmed_param(params, "name", ID);
    if (!name) return std::unexpected(std::move(name.error()));
    // Just the name changes. The id keeps the slug of the first name, so whatever refers to the
    // preset by id still finds it.
    auto preset = user_preset(session, params, ID);
    if (!preset) return std::unexpected(std::move(preset.error()));
    (*preset)->name = std::move(*name);
    return nullptr;
}

Outcome preset_move(Session& session, const nlohmann::json& params) {
    constexpr std::string_view ID = "preset.move";
    // The group is plain text stored in the preset, not checked against the groups in use: a new
    // name is accepted as it is.
    auto group = trimmed_param(params, "group", ID);
    if (!group) return std::unexpected(std::move(group.error()));
    auto preset = user_preset(session, params, ID);
    if (!preset) return std::unexpected(std::move(preset.error()));
    (*preset)->group = std::move(*group);
    return nullptr;
}

}  // namespace zorva::engine::cmd::develop
