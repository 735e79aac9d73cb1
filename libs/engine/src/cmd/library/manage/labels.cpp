// The colour-label commands: the label names, renaming labels (an undoable catalog change),
// applying a set, and saving and deleting the user's sets (kept with the library's settings,
// outside undo).

#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include "handlers.h"
#include "zorva/base/ascii.h"
#include "zorva/base/unicode.h"
#include "zorva/engine/cmd/params.h"
#include "zorva/engine/session.h"
#include "zorva/engine/library/opening.h"

namespace zorva::engine::cmd::manage {
namespace {

using Json = nlohmann::json;
using catalog::model::ColorLabel;
namespace ops = catalog::ops;

// Answers the colour-label commands. Renaming and applying a set both turn their input into pairs
// of colour and proposed name; set_names_ops drops the pairs that change nothing, and commit_names
// sends the rest to the catalog as one batch. Saving goes the other way and copies the catalog's
// current names into the preferences. Set names are compared with ASCII case ignored throughout,
// and both saving and deleting write the preferences before they answer.
constexpr std::string_view SET_NAMES = "label.setNames";
constexpr std::string_view APPLY_SET = "label.applySet";
constexpr std::string_view SAVE_SET = "label.saveSet";
constexpr std::string_view DELETE_SET = "label.deleteSet";

// The custom name a proposal leaves: none for an empty text or the colour's own name.
std::optional<std::string> named_by(ColorLabel label, std::optional<std::string_view> proposed) {
    if (!proposed) return std::nullopt;
    const std::string_view trimmed = base::trim_white(*proposed);
    // For a colour displayed as `Red`, the text ` RED ` gives no custom name, while ` Reject `
    // gives `Reject`.
    if (trimmed.empty() || base::ascii_iequals(trimmed, catalog::model::display_name(label))) return std::nullopt;
    // The view points into the caller's text, so the operation gets a copy of its own.
    return std::string(trimmed);
}

Outcome commit_names(Session& s, std::vector<catalog::Op> changes, std::string_view label) {
    // Counted before the vector is moved from. With no changes the commit is skipped, which avoids
    // an empty undo step, and the answer is `changed` 0.
    const std::size_t changed = changes.size();
    if (changed > 0) {
        if (auto done = s.commit(label, catalog::Op(ops::Batch{std::move(changes)})); !done)
            return std::unexpected(std::move(done.error()));
    }
    return Json{{"changed", changed}};
}

}  // namespace

std::vector<catalog::Op> set_names_ops(const catalog::Catalog& catalog, const std::vector<ProposedName>& proposals) {
    std::vector<catalog::Op> out;
    for (const auto& [label, proposed] : proposals) {
        auto next = named_by(label, proposed);
        // Both sides are optional, so clearing a label that has no custom name compares equal and
        // adds nothing. The comparison is with the catalog as it stands, not with earlier
        // proposals in the list.
        if (next == catalog.custom_label_name(label)) continue;
        out.push_back(ops::SetLabelName{label, std::move(next)});
    }
    return out;
}

Outcome label_names(Session& s, const Json&) { return label_names_json(s.library.catalog); }

Outcome set_label_names(Session& s, const Json& params) {
    const Json* names = param(params, "names");
    if (!names || !names->is_object()) return std::unexpected(bad(SET_NAMES, "missing `names`"));
    std::vector<ProposedName> proposals;
    // The object's members come in byte order of their keys.
    for (const auto& [key, value] : names->items()) {
        const auto label = catalog::model::parse_color_label(key);
        // One unknown key refuses the whole request; nothing has been committed yet, so the valid
        // keys have no effect either.
        if (!label) return std::unexpected(bad(SET_NAMES, fmt::format("unknown label `{}`", key)));
        std::optional<std::string_view> proposed;
        // Null or any other value that isn't a string leaves the proposal empty, which clears the
        // custom name. The view refers to the text inside `params`.
        if (value.is_string()) proposed = value.get_ref<const std::string&>();
        proposals.emplace_back(*label, proposed);
    }
    return commit_names(s, set_names_ops(s.library.catalog, proposals), "Edit Label Names");
}

Outcome label_sets(Session& s, const Json&) { return label_sets_json(s); }

Outcome apply_label_set(Session& s, const Json& params) {
    const auto name = str_param(params, "name");
    if (!name) return std::unexpected(bad(APPLY_SET, "missing `name`"));
    auto all = builtin_label_sets();
    // Built-in sets come first, so they win the search below when a user set has the same name.
    all.insert(all.end(), s.library.prefs.label_sets.begin(), s.library.prefs.label_sets.end());
    const auto found =
        std::find_if(all.begin(), all.end(), [&](const LabelSet& set) { return base::ascii_iequals(set.name, *name); });
    if (found == all.end()) return std::unexpected(bad(APPLY_SET, fmt::format("no label set `{}`", *name)));
    std::vector<ProposedName> proposals;
    // The proposals are views into `all`, which must stay alive and unchanged until set_names_ops
    // has copied the names.
    for (std::size_t i = 0; i < std::size(LABEL_ORDER); ++i)
        proposals.emplace_back(LABEL_ORDER[i], std::string_view(found->names[i]));
    return commit_names(s, set_names_ops(s.library.catalog, proposals), "Label Set: " + found->name);
}

Outcome save_label_set(Session& s, const Json& params) {
    const auto given = str_param(params, "name");
    // A missing name and one of white space alone both end up empty, so one test refuses both.
    const std::string_view name = given ? base::trim_white(*given) : std::string_view();
    if (name.empty()) return std::unexpected(bad(SAVE_SET, "missing `name`"));
    // apply_label_set finds built-in sets first, so a user set saved as `review` could never be
    // applied while `Review` is built in.
    for (const LabelSet& builtin : builtin_label_sets())
        if (base::ascii_iequals(builtin.name, name))
            return std::unexpected(bad(SAVE_SET, fmt::format("`{}` is a built-in set", name)));
    LabelSet set{std::string(name), current_label_names(s.library.catalog)};
    auto& saved = s.library.prefs.label_sets;
    const auto same =
        std::find_if(saved.begin(), saved.end(), [&](const LabelSet& old) { return base::ascii_iequals(old.name, name); });
    // An existing set is replaced where it stands and takes the new spelling: saving `TRIP` over
    // `Trip` leaves one set, called `TRIP`, at the old position.
    if (same != saved.end()) {
        *same = std::move(set);
    } else {
        saved.push_back(std::move(set));
    }
    if (auto written = LibraryFiles{s}.save_prefs(); !written) return std::unexpected(std::move(written.error()));
    return Json{{"name", name}};
}

Outcome delete_label_set(Session& s, const Json& params) {
    const auto name = str_param(params, "name");
    if (!name) return std::unexpected(bad(DELETE_SET, "missing `name`"));
    // Only the user's sets are searched, so the name of a built-in set ends in the error below
    // unless a user set shares it. With nothing removed, the preferences aren't written.
    const auto removed = std::erase_if(s.library.prefs.label_sets,
                                       [&](const LabelSet& set) { return base::ascii_iequals(set.name, *name); });
    if (removed == 0) return std::unexpected(bad(DELETE_SET, fmt::format("no user label set `{}`", *name)));
    if (auto written = LibraryFiles{s}.save_prefs(); !written) return std::unexpected(std::move(written.error()));
    return Json{{"deleted", *name}};
}

}  // namespace zorva::engine::cmd::manage
