// Metadata presets: saving them from given fields or from the active photo, deleting them,
// and applying one through "photo.setMeta" or, for the import, straight into a Meta.

#include <algorithm>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "zorva/base/ascii.h"
#include "zorva/base/unicode.h"
#include "zorva/catalog/model/labels.h"
#include "zorva/catalog/model/meta.h"
#include "zorva/engine/cmd/library/metadata.h"
#include "zorva/engine/cmd/params.h"
#include "zorva/engine/session.h"
#include "zorva/engine/library/opening.h"
#include "zorva/json/value_dump.h"

namespace zorva::engine::cmd::metadata {
namespace {

using Json = nlohmann::json;
using catalog::model::CompactText;
using catalog::model::Meta;

// Keeps named sets of metadata fields as JSON in the library preferences and copies them onto
// photos. Saving takes the fields from the caller or the active photo; saving and deleting both
// end in saved_list, which writes the preferences and answers with the new list. Applying by
// command turns the fields into parameters for another command, while apply_to writes them into a
// Meta that the caller holds, with no commit of its own. Names match with ASCII case ignored
// throughout, so "Studio" and "studio" are one preset.
constexpr std::string_view SAVE = "metadata.savePreset";
constexpr std::string_view DELETE = "metadata.deletePreset";
constexpr std::string_view APPLY = "metadata.applyPreset";

struct TextKey {
    std::string_view key;
    CompactText Meta::* field;
};
constexpr TextKey TEXT_KEYS[] = {
    {"title", &Meta::title},       {"caption", &Meta::caption},           {"copyright", &Meta::copyright},
    {"usageTerms", &Meta::usage_terms}, {"copyrightUrl", &Meta::copyright_url}, {"creator", &Meta::creator},
    {"location", &Meta::location}, {"city", &Meta::city},                 {"state", &Meta::state},
    {"country", &Meta::country},
};
// Every key a preset may hold, in the order the unknown-field message lists them.
constexpr std::string_view FIELD_KEYS[] = {"title",    "caption",  "copyright", "copyrightStatus",
                                           "usageTerms", "copyrightUrl", "creator", "location",
                                           "city",     "state",    "country",   "keywords"};
// What a preset saved from a photo takes when "only" doesn't say.
constexpr std::string_view PHOTO_KEYS[] = {"copyright", "copyrightStatus", "usageTerms", "copyrightUrl", "creator",
                                           "location",  "city",            "state",      "country"};

// A null member pointer means that the key is not a plain text field; callers test for it before
// use.
CompactText Meta::* text_field(std::string_view key) {
    for (const auto& [name, field] : TEXT_KEYS)
        if (name == key) return field;
    return nullptr;
}

bool known_key(std::string_view key) { return std::ranges::find(FIELD_KEYS, key) != std::end(FIELD_KEYS); }

std::string all_keys() {
    std::string out;
    for (const auto key : FIELD_KEYS) {
        if (!out.empty()) out += ", ";
        out += key;
    }
    return out;
}

// Presets come in their stored order: a new one is appended by save, and a replaced one keeps its
// place.
Json list_json(const Session& s) {
    Json out = Json::array();
    for (const auto& preset : s.library.prefs.metadata_presets)
        out.push_back(Json{{"fields", preset.fields.get()}, {"name", preset.name}});
    return out;
}

// Called after the presets in memory have been changed, so both the written preferences and the
// answer show the new state.
Outcome saved_list(Session& s) {
    if (auto saved = LibraryFiles{s}.save_prefs(); !saved) return std::unexpected(std::move(saved.error()));
    return list_json(s);
}

std::expected<Json, EngineError> given_fields(const Json& fields) {
    if (!fields.is_object()) return std::unexpected(bad(SAVE, "`fields` must be an object"));
    // The first unknown key in ascending order is the one reported: with "zoom" and "album" both
    // given, the message names "album".
    for (const auto& [key, value] : fields.items())  // an object's keys come in ascending order
        if (!known_key(key)) return std::unexpected(bad(SAVE, fmt::format("unknown field `{}` ({})", key, all_keys())));
    if (const auto status = fields.find("copyrightStatus"); status != fields.end()) {
        if (!status->is_string() || !catalog::model::parse_copyright_status(status->get<std::string>()))
            return std::unexpected(
                bad(SAVE, fmt::format("copyrightStatus {}: unknown, copyrighted or publicDomain", zorva::json::dump_text(*status))));
    }
    return fields;
}

std::expected<Json, EngineError> photo_fields(const Session& s, const Json& params) {
    const auto active = s.active();
    const auto* photo = active ? s.library.catalog.find_photo(*active) : nullptr;
    if (!photo) return std::unexpected(bad(SAVE, "no `fields` and no active photo"));
    std::vector<std::string> keys;
    // An "only" array replaces the default keys entirely, so an empty one gives a preset without
    // fields. Anything but an array falls back to the defaults.
    if (const Json* only = param(params, "only"); only && only->is_array()) {
        for (const Json& key : *only)
            if (key.is_string()) keys.push_back(key.get<std::string>());
    } else {
        keys.assign(std::begin(PHOTO_KEYS), std::end(PHOTO_KEYS));
    }
    const Meta& meta = photo->meta;
    Json out = Json::object();
    for (const auto& key : keys) {
        // A key that matches no branch is skipped without an error, unlike an unknown key in
        // `fields`.
        if (const auto field = text_field(key)) {
            if (!base::trim_white(meta.*field).empty()) out[key] = meta.*field;
        } else if (key == "keywords") {
            if (!meta.keywords.empty()) out[key] = meta.keywords;
        } else if (key == "copyrightStatus") {
            // Two separate tests with no third: any other status writes no key.
            if (meta.copyright_status == catalog::model::CopyrightStatus::Copyrighted) out[key] = "copyrighted";
            if (meta.copyright_status == catalog::model::CopyrightStatus::PublicDomain) out[key] = "publicDomain";
        }
    }
    return out;
}

Outcome list(Session& s, const Json&) { return list_json(s); }

Outcome save(Session& s, const Json& params) {
    const auto typed = str_param(params, "name");
    // Trimmed before the check, so a name of spaces alone counts as missing, and surrounding
    // spaces are not stored.
    const std::string name(base::trim_white(typed.value_or(std::string_view())));
    if (name.empty()) return std::unexpected(bad(SAVE, "missing `name`"));
    const Json* given = param(params, "fields");
    // Given `fields` win over the active photo, and "only" is then not read.
    auto fields = given ? given_fields(*given) : photo_fields(s, params);
    if (!fields) return std::unexpected(std::move(fields.error()));

    MetadataPreset preset{name, std::move(*fields)};
    auto& presets = s.library.prefs.metadata_presets;
    // A preset of the same name is replaced whole, with no merging of fields, and takes the newly
    // typed spelling of the name.
    const auto same =
        std::ranges::find_if(presets, [&](const MetadataPreset& p) { return base::ascii_iequals(p.name, name); });
    if (same != presets.end())
        *same = std::move(preset);
    else
        presets.push_back(std::move(preset));
    return saved_list(s);
}

Outcome remove(Session& s, const Json& params) {
    const auto name = str_param(params, "name");
    if (!name) return std::unexpected(bad(DELETE, "missing `name`"));
    // The count of erased presets tells a wrong name from a successful deletion; with 0 the
    // preferences are not saved.
    const auto removed = std::erase_if(s.library.prefs.metadata_presets,
                                       [&](const MetadataPreset& p) { return base::ascii_iequals(p.name, *name); });
    if (removed == 0) return std::unexpected(bad(DELETE, fmt::format("no metadata preset `{}`", *name)));
    // The import stops stamping a preset that is gone.
    auto& named = s.library.prefs.import_defaults.metadata_preset;
    if (named && base::ascii_iequals(*named, *name)) named.reset();
    return saved_list(s);
}

// Builds a parameter object from the preset and runs it through the session, so the checks and the
// undo step are those of "photo.setMeta".
Outcome apply(Session& s, const Json& params) {
    const auto name = str_param(params, "name");
    if (!name) return std::unexpected(bad(APPLY, "missing `name`"));
    const auto* preset = find_preset(s.library.prefs.metadata_presets, *name);
    if (!preset) return std::unexpected(bad(APPLY, fmt::format("no metadata preset `{}`", *name)));
    Json meta = Json::object();
    // Keywords are renamed because "keywords" would replace each photo's list, while "addKeywords"
    // keeps what is there. The other keys pass through as they are.
    if (preset->fields->is_object())
        for (const auto& [key, value] : preset->fields->items()) meta[key == "keywords" ? "addKeywords" : key] = value;
    // Without "ids" the key is left out, and the called command picks its own targets.
    if (const Json* ids = param(params, "ids")) meta["ids"] = *ids;
    return s.execute("photo.setMeta", std::move(meta));
}

}  // namespace

// The pointer leads into the caller's storage, so it is good only until that list is changed. Null
// means that no name matched.
const MetadataPreset* find_preset(std::span<const MetadataPreset> presets, std::string_view name) {
    const auto found =
        std::ranges::find_if(presets, [&](const MetadataPreset& p) { return base::ascii_iequals(p.name, name); });
    return found == presets.end() ? nullptr : &*found;
}

// Lenient where given_fields is strict: a value of the wrong type or an unknown key is skipped and
// the rest still applies. Text overwrites the present value, while keywords are only added.
void apply_to(Meta& meta, const Json& fields) {
    if (!fields.is_object()) return;
    for (const auto& [key, value] : fields.items()) {
        if (key == "keywords") {
            if (!value.is_array()) continue;
            for (const Json& keyword : value) {
                if (!keyword.is_string()) continue;
                const auto& text = keyword.get_ref<const std::string&>();
                // Tested against the list as it grows, with ASCII case ignored: "Sea" is not added
                // to a list holding "sea", nor twice from one preset.
                const bool present = std::ranges::any_of(
                    meta.keywords, [&](const std::string& k) { return base::ascii_iequals(k, text); });
                if (!present) meta.keywords.push_back(text);
            }
        } else if (key == "copyrightStatus") {
            if (!value.is_string()) continue;
            // Text that does not parse leaves the present status as it was.
            if (const auto status = catalog::model::parse_copyright_status(value.get<std::string>()))
                meta.copyright_status = *status;
        } else if (const auto field = text_field(key)) {
            if (value.is_string()) meta.*field = value.get<std::string>();
        }
    }
}

// The handlers above have internal linkage, so this table is how they are reached from outside.
// The usage texts spell out the accepted keys by hand and have to be kept in step with FIELD_KEYS
// and PHOTO_KEYS.
std::vector<CommandSpec> specs() {
    return {
        {std::nullopt, "metadata.presets", "Metadata Presets", {}, "{} \u2192 [{name, fields}]", always, list, false,
         false},
        {std::nullopt, "metadata.savePreset", "Save Metadata Preset", {},
         "{name, fields?: {copyright?, copyrightStatus?: unknown|copyrighted|publicDomain, usageTerms?, "
         "copyrightUrl?, creator?, title?, caption?, location?, city?, state?, country?, keywords?: [..]}, only?: "
         "[field] (from the active photo when `fields` is absent; default the copyright fields, creator, place)} "
         "\u2014 adds or replaces",
         always, save, true, false, "copyrightStatus fields name only"},
        {std::nullopt, "metadata.deletePreset", "Delete Metadata Preset", {}, "{name}", always, remove, true, false, "name"},
        {std::nullopt, "metadata.applyPreset", "Apply Metadata Preset", {},
         "{name, ids?} \u2014 text fields replace, keywords are added; one undo step", always, apply, true, false, "ids name"},
    };
}

}  // namespace zorva::engine::cmd::metadata
