// The tone-curve preset commands and the develop panel's two queries.

#include <algorithm>
#include <filesystem>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "zorva/base/unicode.h"
#include "zorva/develop/document.h"
#include "zorva/engine/cmd/develop/curves.h"
#include "zorva/engine/cmd/params.h"
#include "zorva/engine/export/place.h"
#include "zorva/engine/session.h"
#include "zorva/engine/files/write_checks.h"
#include "zorva/engine/library/opening.h"
#include "zorva/engine/develop/edits.h"
#include "zorva/fsx/read.h"
#include "zorva/json/write.h"
#include "zorva/engine/error.h"

namespace zorva::engine::cmd::curves {
namespace {

using zorva::develop::settings::DevelopSettings;

// A preset file is a few kilobytes; anything far larger is not one.
constexpr std::uint64_t FILE_CAP = std::uint64_t{16} << 20;
// Added by export_presets only when the given path has no extension of its own; import_presets
// reads a file whatever its name ends in.
constexpr std::string_view EXTENSION = ".bncurve";

// Returns the `name` parameter trimmed and copied into a string of its own, so "  Soft " becomes
// "Soft". A missing name and one of nothing but white space give the same error, which lets the
// callers rely on a name that isn't empty.
std::expected<std::string, EngineError> name_param(const nlohmann::json& params, std::string_view command) {
    const auto text = str_param(params, "name");
    const auto name = text ? base::trim_white(*text) : std::string_view{};
    if (name.empty()) return std::unexpected(bad(command, "missing `name`"));
    return std::string(name);
}

// Hands out the active photo's id with a copy of its settings. Changes to the copy reach the
// catalog only when the caller passes it to set_develop, so a command that fails midway leaves the
// photo as it was. The lookup is dereferenced unchecked: an active id must be in the catalog and
// have develop settings.
std::expected<std::pair<PhotoId, DevelopSettings>, EngineError> active_settings(const Session& session,
                                                                               std::string_view command) {
    const auto id = session.active();
    if (!id) return std::unexpected(bad(command, "no active photo"));
    return std::pair{*id, *session.library.catalog.find_photo(*id)->develop};
}

// Ends a command that stores something: the error if storing failed, else the answer. The answer
// is already built by the time this runs, so a failure simply discards it.
Outcome stored_then(std::expected<void, EngineError> done, nlohmann::json answer) {
    if (!done) return std::unexpected(std::move(done.error()));
    return answer;
}

// Replaces the first user preset of the same name in its place, else appends.
void put(Session& session, CurvePreset preset) {
    auto& list = session.library.prefs.curve_presets;
    // same_name ignores ASCII case, so saving "soft" over "Soft" replaces that entry, takes the
    // new spelling and keeps its position in the list.
    const auto it = std::find_if(list.begin(), list.end(), [&](const CurvePreset& p) { return same_name(p.name, preset.name); });
    if (it != list.end()) {
        *it = std::move(preset);
    } else {
        list.push_back(std::move(preset));
    }
}

// The channel words shown in reset's error text. The branches in reset also take "rgb" and "luma",
// which aren't listed here.
constexpr std::string_view CHANNELS = "all, point, parametric, master, red, green, blue";

// The straight parametric curve.
void straighten(ToneCurve& curve) {
    // The values come from a default ToneCurve, so what counts as straight is defined in one
    // place. Assigning the fields one by one leaves the point curves alone; a new parametric field
    // would have to be added here too.
    const ToneCurve straight;
    curve.highlights = straight.highlights;
    curve.lights = straight.lights;
    curve.darks = straight.darks;
    curve.shadows = straight.shadows;
    curve.split_shadows = straight.split_shadows;
    curve.split_mid = straight.split_mid;
    curve.split_highlights = straight.split_highlights;
}

// Works on a copy of the active photo's settings and stores it as one edit. The channel word picks
// how much is cleared: everything, the four point curves, the parametric part, or a single point
// curve.
Outcome reset(Session& session, const nlohmann::json& params) {
    constexpr std::string_view ID = "curve.reset";
    auto active = active_settings(session, ID);
    if (!active) return std::unexpected(std::move(active.error()));
    auto& [id, doc] = *active;
    // Copied into a string because the word is used again below for the label and the answer.
    // Without the parameter the whole curve is reset.
    const std::string word(str_param(params, "channel").value_or("all"));
    auto& curve = doc.curve;
    if (word == "all") {
        // Replaces point curves and parametric values together, unlike the two branches that
        // follow, which each leave the other half standing.
        curve = ToneCurve{};
    } else if (word == "point") {
        // An empty point list is the linear curve: normalize reduces a straight diagonal to the
        // same empty list.
        curve.master.clear();
        curve.red.clear();
        curve.green.clear();
        curve.blue.clear();
    } else if (word == "parametric") {
        straighten(curve);
    } else if (word == "master" || word == "rgb" || word == "luma") {
        // Three words for one curve. The label and the answer repeat the word the caller used, so
        // "luma" gives "Reset Tone Curve (luma)".
        curve.master.clear();
    } else if (word == "red") {
        curve.red.clear();
    } else if (word == "green") {
        curve.green.clear();
    } else if (word == "blue") {
        curve.blue.clear();
    } else {
        // Returns before set_develop, so an unknown word stores nothing.
        return std::unexpected(bad(ID, fmt::format("unknown channel `{}` (one of {})", word, CHANNELS)));
    }
    const auto label = word == "all" ? std::string("Reset Tone Curve") : fmt::format("Reset Tone Curve ({})", word);
    return stored_then(DevelopEdits{session}.set_develop(id, std::move(doc), label), {{"channel", word}});
}

Outcome presets(Session& session, const nlohmann::json&) { return list(session); }

// Finds the preset by name, writes its four point curves into a copy of the active photo's
// settings and stores that copy. The name is resolved before the photo is looked at, so an unknown
// preset is reported even when no photo is active.
Outcome apply_preset(Session& session, const nlohmann::json& params) {
    constexpr std::string_view ID = "curve.applyPreset";
    const auto name = name_param(params, ID);
    if (!name) return std::unexpected(name.error());
    // Kept in a local because `it` points into this list and is used until the last statement.
    const auto all = all_presets(session);
    const auto it = std::find_if(all.begin(), all.end(), [&](const CurvePreset& p) { return same_name(p.name, *name); });
    if (it == all.end()) return std::unexpected(bad(ID, fmt::format("no curve preset `{}`", *name)));
    auto active = active_settings(session, ID);
    if (!active) return std::unexpected(std::move(active.error()));
    auto& [id, doc] = *active;
    it->apply(doc.curve);
    // Label and answer use the preset's own spelling: a request for "linear" answers "Linear".
    return stored_then(DevelopEdits{session}.set_develop(id, std::move(doc), fmt::format("Point Curve: {}", it->name)),
                       {{"name", it->name}});
}

// Takes the active photo's point curves as a user preset, puts it in the preferences, saves them
// and answers with the new list. All checks come before put, so a refused request leaves the list
// untouched.
Outcome save_preset(Session& session, const nlohmann::json& params) {
    constexpr std::string_view ID = "curve.savePreset";
    auto name = name_param(params, ID);
    if (!name) return std::unexpected(name.error());
    // all_presets puts the built-in ones first, so a user preset under such a name could never be
    // reached by apply_preset.
    if (is_builtin_name(*name))
        return std::unexpected(bad(ID, fmt::format("`{}` is a built-in preset: choose another name", *name)));
    const auto active = active_settings(session, ID);
    if (!active) return std::unexpected(active.error());
    auto preset = CurvePreset::from_curve(std::move(*name), active->second.curve);
    // from_curve normalises each channel, so four empty lists mean that the point curves are
    // straight, even if they held points such as (0, 0) and (1, 1). Parametric changes don't
    // count, since a preset doesn't hold them.
    if (preset.master.empty() && preset.red.empty() && preset.green.empty() && preset.blue.empty())
        return std::unexpected(bad(ID, "the point curve is linear: shape it first"));
    put(session, std::move(preset));
    // Saved in a statement of its own, so that the list in the answer is built afterwards.
    auto saved = LibraryFiles{session}.save_prefs();
    return stored_then(std::move(saved), list(session));
}

// Removes a user preset by name, ignoring ASCII case, then saves the preferences and answers with
// the list that remains.
Outcome delete_preset(Session& session, const nlohmann::json& params) {
    constexpr std::string_view ID = "curve.deletePreset";
    const auto name = name_param(params, ID);
    if (!name) return std::unexpected(name.error());
    if (is_builtin_name(*name)) return std::unexpected(bad(ID, "built-in presets can't be deleted"));
    // Erases every match rather than the first, since the stored list may hold the same name more
    // than once. The count tells an unknown name from a deletion, and with none removed nothing is
    // saved.
    const auto removed = std::erase_if(session.library.prefs.curve_presets,
                                       [&](const CurvePreset& p) { return same_name(p.name, *name); });
    if (removed == 0) return std::unexpected(bad(ID, fmt::format("no curve preset `{}`", *name)));
    auto saved = LibraryFiles{session}.save_prefs();
    return stored_then(std::move(saved), list(session));
}

// Reads each file on its own and gathers the outcome in two lists, so one unreadable file doesn't
// stop the others. The command itself fails only when no file is given or the preferences can't be
// saved.
Outcome import_presets(Session& session, const nlohmann::json& params) {
    constexpr std::string_view ID = "curve.importPresets";
    std::vector<std::string> files;
    if (const auto* paths = param(params, "paths"); paths && paths->is_array()) {
        // Entries that aren't strings are passed over. If none is left and there is no `path`
        // either, the check below reports the parameters as missing.
        for (const auto& path : *paths) {
            if (path.is_string()) files.push_back(path.get<std::string>());
        }
    }
    // Both parameters may be given together; the single path is then read last, and its presets
    // win over same-named ones from `paths`.
    if (const auto path = str_param(params, "path")) files.emplace_back(*path);
    if (files.empty()) return std::unexpected(bad(ID, "missing `path` / `paths`"));

    auto imported = nlohmann::json::array();
    auto failed = nlohmann::json::array();
    for (const auto& file : files) {
        const auto bytes = fsx::read_regular(file, FILE_CAP);
        if (!bytes) {
            failed.push_back({file, bytes.error().message()});
            continue;
        }
        auto presets = parse_file(*bytes);
        if (!presets) {
            failed.push_back({file, presets.error().message});
            continue;
        }
        for (auto& preset : *presets) {
            // parse_file has already dropped blank names, so the trimmed name isn't empty.
            // Trimming must come before the comparison with the built-in names, or " Linear" would
            // slip past it.
            preset.name = std::string(base::trim_white(preset.name));
            // A built-in name is changed rather than refused: "Linear" arrives as "Linear
            // (imported)". Importing it again gives the same name, and put then replaces the
            // earlier copy.
            if (is_builtin_name(preset.name)) preset.name = fmt::format("{} (imported)", preset.name);
            preset.builtin = false;
            // The name is noted before the preset is moved away in the next statement.
            imported.push_back(preset.name);
            put(session, std::move(preset));
        }
    }
    // One save covers all the files, and none is made when nothing came in.
    if (!imported.empty()) {
        if (auto saved = LibraryFiles{session}.save_prefs(); !saved) return std::unexpected(std::move(saved.error()));
    }
    return nlohmann::json{{"imported", std::move(imported)}, {"failed", std::move(failed)}};
}

// Writes the chosen presets to one file. With a `names` array it picks from built-in and user
// presets in the order of all_presets, not that of the array; without one it takes the user
// presets alone.
Outcome export_presets(Session& session, const nlohmann::json& params) {
    constexpr std::string_view ID = "curve.exportPresets";
    const auto given = str_param(params, "path");
    if (!given || base::trim_white(*given).empty()) return std::unexpected(bad(ID, "missing `path`"));
    std::string path(*given);
    // "looks" becomes "looks.bncurve", while "looks.json" stays as given. This has to precede the
    // check of the target, so that the path checked is the path written.
    if (!std::filesystem::path(path).has_extension()) path += EXTENSION;

    std::vector<CurvePreset> chosen;
    if (const auto* names = param(params, "names"); names && names->is_array()) {
        for (const auto& preset : all_presets(session)) {
            // Names that match no preset are passed over without an error; only an empty selection
            // fails, at the check below.
            const bool named = std::any_of(names->begin(), names->end(), [&](const nlohmann::json& n) {
                return n.is_string() && same_name(preset.name, n.get_ref<const std::string&>());
            });
            if (named) chosen.push_back(preset);
        }
    } else {
        chosen = session.library.prefs.curve_presets;
    }
    if (chosen.empty()) return std::unexpected(bad(ID, "no curve presets to export (save one first, or pass names)"));
    if (auto refused = WriteChecks{session}.check_write_target(path)) return std::unexpected(bad(ID, std::move(*refused)));
    if (auto written = export_::write_with(path, to_file(chosen), true); !written)
        return std::unexpected(as_message(std::move(written.error())));
    // Answers with the final path, including an extension added above.
    return nlohmann::json{{"path", path}, {"count", chosen.size()}};
}

}  // namespace

// Returns a fresh copy with the built-in presets first and the user's after them in stored order.
// Searches that stop at the first hit therefore prefer a built-in preset.
std::vector<CurvePreset> all_presets(const Session& session) {
    auto all = builtin_presets();
    all.insert(all.end(), session.library.prefs.curve_presets.begin(), session.library.prefs.curve_presets.end());
    return all;
}

// Gives the name of the first preset whose point curves equal the curve's, or nothing. A curve
// without points matches "Linear", even when its parametric part is changed.
std::optional<std::string> matching_preset(const Session& session, const ToneCurve& curve) {
    for (const auto& preset : all_presets(session)) {
        if (preset.matches(curve)) return preset.name;
    }
    return std::nullopt;
}

nlohmann::json list(const Session& session) {
    // Starts as JSON null and stays so when no photo is active or no preset matches.
    nlohmann::json current;
    if (const auto id = session.active()) {
        if (auto name = matching_preset(session, session.library.catalog.find_photo(*id)->develop->curve))
            current = *name;
    }
    return {{"presets", json::to_value(all_presets(session))}, {"current", std::move(current)}};
}

// Ties each command id to its handler, its usage text and the condition for offering it. The
// handlers that call active_settings carry has_active, the others always. The usage texts describe
// parameters and answers by hand, so they must change along with the handlers.
std::vector<CommandSpec> specs() {
    return {
        {std::nullopt, "curve.reset", "Reset Tone Curve", {},
         "{channel?: all|point|parametric|master|red|green|blue (default all)} \u2014 the active photo's tone curve "
         "(or one channel) back to linear",
         has_active, reset, true, false, "channel"},
        {std::nullopt, "curve.presets", "Point Curve Presets", {},
         "{} \u2192 {presets: [{name, master, red, green, blue: [[x,y],...], builtin?}], current: name of the preset "
         "the active photo's point curves match, or null}",
         always, presets, false, false},
        {std::nullopt, "curve.applyPreset", "Apply Point Curve Preset", {},
         "{name} \u2014 sets the active photo's point curves (all four channels; the parametric curve stays)",
         has_active, apply_preset, true, false, "name"},
        {std::nullopt, "curve.savePreset", "Save Point Curve Preset", {},
         "{name} \u2014 the active photo's point curves under a name (replaces a user preset of that name; built-in "
         "names are reserved), saved with the library",
         has_active, save_preset, true, false, "name"},
        {std::nullopt, "curve.deletePreset", "Delete Point Curve Preset", {},
         "{name} \u2014 a user preset (built-ins can't be deleted)",
         always, delete_preset, true, false, "name"},
        {std::nullopt, "curve.importPresets", "Import Point Curve Presets", {},
         "{path | paths: [file]} \u2014 .bncurve JSON files ({format, version, presets: [...]}, an array of presets, "
         "or one preset); same-named user presets are replaced \u2192 {imported: [name], failed: [[file, error]]}",
         always, import_presets, true, false, "path paths"},
        {std::nullopt, "curve.exportPresets", "Export Point Curve Presets", {},
         "{path, names?: [name] (default: every user preset)} \u2014 writes a .bncurve JSON file \u2192 {path, count}",
         always, export_presets, true, false, "names path"},
    };
}

}  // namespace zorva::engine::cmd::curves
