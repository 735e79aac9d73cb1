// "mask.importEffects": files, folders and archives of mask-effect presets brought into the
// library, grouped by their folders and by Lightroom's divider presets.

#include <algorithm>
#include <nlohmann/json.hpp>

#include "zorva/base/ascii.h"
#include "zorva/base/unicode.h"
#include "zorva/engine/cmd/develop/mask_effect_files.h"
#include "zorva/engine/cmd/params.h"
#include "zorva/engine/session.h"
#include "zorva/engine/library/opening.h"

namespace zorva::engine::cmd::mask_effect_files {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;
using mask_effects::MaskEffect;

// Runs the import command: paths become entries, each entry's bytes go through found_in, and
// add_found gives the results their groups and stores them. Empty presets with ruled names such as
// "10 --- DETAIL ---" are not imported but lend their title to the numbered presets that follow
// them in the same folder. A file that fails is listed in the answer and does not stop the others.
// Both result lists are built before the library is touched, so a dry run returns the same lists
// as a real one.
constexpr std::string_view IMPORT = "mask.importEffects";
// Eighteen digits stay below 10^18, which fits 64 bits; twenty nines would overflow the sum in
// leading_number.
constexpr std::size_t MAX_LEADING_DIGITS = 18;

bool divider_char(char32_t c) {
    switch (c) {
    case U'-': case U'=': case U'_': case U'*': case U'#': case U'~':
    case U'\u2014': case U'\u2013': case U'\u2022': case U'.': return true;
    default: return false;
    }
}

bool ascii_digit(char32_t c) { return c >= U'0' && c <= U'9'; }

// A lower-case letter: one that upper-casing changes and lower-casing keeps.
bool lower_case(char32_t c) {
    std::string one;
    base::append_utf8(one, c);
    return base::to_upper(one) != one && base::to_lower(one) == one;
}

// "DETAIL" -> "Detail", word by word.
std::string title_case(const std::u32string& text) {
    std::string out;
    bool word_start = true;
    for (const char32_t c : text) {
        std::string one;
        base::append_utf8(one, c);
        out += c == U' ' ? one : word_start ? base::to_upper(one) : base::to_lower(one);
        word_start = c == U' ';
    }
    return out;
}

struct Assigned {
    std::vector<std::pair<Found, std::string>> imported;  // with the group each is given
    std::vector<std::pair<Found, std::string>> dividers;  // with their titles
};

// Whether a preset without a group of its own takes one from a divider before it in number.
std::optional<std::string> divider_group(const Found& f, const std::vector<std::pair<Found, std::string>>& dividers) {
    // The divider with the highest number not above the preset's own wins. With dividers 10 and
    // 20, preset 15 takes the title of 10, preset 20 that of 20, and preset 5 none. Of two
    // dividers with equal numbers the later in the list wins, as only a strictly smaller one is
    // passed over. A preset without a number gets nothing.
    const auto n = leading_number(f.effect.name);
    if (!n) return std::nullopt;
    std::optional<std::uint64_t> best;
    std::optional<std::string> title;
    for (const auto& [d, t] : dividers) {
        if (d.dir != f.dir) continue;
        const auto m = leading_number(d.effect.name);
        if (!m || *m > *n || (best && *m < *best)) continue;
        best = m;
        title = t;
    }
    return title;
}

// All dividers are set aside before the first preset is given a group, so a divider works even
// when its file was read after the presets it heads.
Assigned assign_groups(std::vector<Found> found, const std::optional<std::string>& group) {
    Assigned out;
    std::vector<Found> presets;
    for (auto& f : found) {
        if (!f.keep) {
            if (auto title = divider_title(f.effect)) {
                out.dividers.emplace_back(std::move(f), std::move(*title));
                continue;
            }
        }
        presets.push_back(std::move(f));
    }
    for (auto& f : presets) {
        std::string given;
        // Order of precedence: the caller's group overrides everything, then a kept preset's own
        // group, then a divider's title, then the group from its folder, and at last no group.
        if (group)
            given = *group;
        else if (f.keep)
            given = f.effect.group;
        else
            given = divider_group(f, out.dividers).or_else([&] { return f.group; }).value_or("");
        out.imported.emplace_back(std::move(f), std::move(given));
    }
    return out;
}

}  // namespace

// Three conditions make a divider: no adjustments, a run of three equal rule characters, and a
// letter or digit left after trimming. "10 --- DETAIL ---" has its dashes blanked, loses the outer
// spaces and the 10, and ends as "Detail". "--=" has no run of three, and "10 -----" leaves no
// text, so neither is a divider.
std::optional<std::string> divider_title(const MaskEffect& effect) {
    if (!effect.is_empty()) return std::nullopt;
    const std::u32string name = base::code_points(effect.name);
    bool ruled = false;
    // Adding 2 to i, rather than subtracting it from the size, keeps names shorter than three
    // characters from wrapping the unsigned bound.
    for (std::size_t i = 0; i + 2 < name.size() && !ruled; ++i)
        ruled = divider_char(name[i]) && name[i + 1] == name[i] && name[i + 2] == name[i];
    if (!ruled) return std::nullopt;
    std::u32string text;
    // Single rule characters are blanked as well, not just the run: "--- Eye-Light ---" reads "Eye
    // Light".
    for (const char32_t c : name) text += divider_char(c) ? U' ' : c;
    const auto trimmed = [](char32_t c) { return base::is_white_space(c) || ascii_digit(c); };
    std::size_t begin = 0, end = text.size();
    while (begin < end && trimmed(text[begin])) ++begin;
    while (end > begin && trimmed(text[end - 1])) --end;
    std::u32string collapsed;
    for (std::size_t i = begin; i < end; ++i) {
        if (!base::is_white_space(text[i]))
            collapsed += text[i];
        else if (collapsed.empty() || collapsed.back() != U' ')
            collapsed += U' ';
    }
    if (std::none_of(collapsed.begin(), collapsed.end(), [](char32_t c) { return base::is_alphanumeric(c); }))
        return std::nullopt;
    // Letters without a lower-case one are shouted: "DETAIL" reads "Detail". Text without
    // letters is the same either way.
    if (std::none_of(collapsed.begin(), collapsed.end(), lower_case)) return title_case(collapsed);
    std::string out;
    for (const char32_t c : collapsed) base::append_utf8(out, c);
    return out;
}

// Gives the number that orders presets and dividers: "007 Soft" gives 7, "Soft 7" gives nothing.
// Of a longer run of digits only the first 18 count.
std::optional<std::uint64_t> leading_number(std::string_view name) {
    const std::string_view text = base::trim_white(name);
    std::size_t n = 0;
    while (n < text.size() && n < MAX_LEADING_DIGITS && text[n] >= '0' && text[n] <= '9') ++n;
    if (n == 0) return std::nullopt;
    std::uint64_t v = 0;
    for (std::size_t i = 0; i < n; ++i) v = v * 10 + static_cast<std::uint64_t>(text[i] - '0');
    return v;
}

std::expected<std::pair<Json, Json>, EngineError> add_found(Session& s, std::vector<Found> found,
                                                            std::optional<std::string> group, bool dry_run) {
    // A group of nothing but white space counts as none given; otherwise it would override each
    // preset's own group with an empty one.
    if (group) {
        group = std::string(base::trim_white(*group));
        if (group->empty()) group.reset();
    }
    Assigned assigned = assign_groups(std::move(found), group);
    Json imported = Json::array(), dividers = Json::array();
    // These lists copy what they need now, because the storing loop below moves the groups and
    // effects away.
    for (const auto& [f, given] : assigned.imported)
        imported.push_back({{"file", f.file}, {"group", given}, {"name", f.effect.name}, {"unmapped", f.unmapped}});
    for (const auto& [d, title] : assigned.dividers)
        dividers.push_back({{"file", d.file}, {"group", title}, {"name", d.effect.name}});
    if (dry_run || (assigned.imported.empty() && assigned.dividers.empty()))
        return std::pair{std::move(imported), std::move(dividers)};

    // Empty presets an earlier import of the same dividers left behind go.
    auto& effects = s.library.prefs.mask_effects.edit();
    // This comes before the upserts, so it can only remove what was there already. A preset with
    // real adjustments stays even if it shares a divider's name.
    std::erase_if(effects, [&](const MaskEffect& e) {
        return e.is_empty() && std::any_of(assigned.dividers.begin(), assigned.dividers.end(), [&](const auto& d) {
                   return base::ascii_iequals(e.name, d.first.effect.name);
               });
    });
    for (auto& [f, given] : assigned.imported) {
        // The group is set before normalized() runs, so the stored preset is normalised with its
        // final group.
        f.effect.group = std::move(given);
        mask_effects::upsert(s, std::move(f.effect).normalized());
    }
    if (auto saved = LibraryFiles{s}.save_prefs(); !saved) return std::unexpected(std::move(saved.error()));
    return std::pair{std::move(imported), std::move(dividers)};
}

Outcome import_effects(Session& s, const Json& params) {
    std::vector<std::string> paths;
    if (const auto* list = param(params, "paths"); list && list->is_array())
        for (const auto& v : *list)
            if (v.is_string()) paths.push_back(v.get<std::string>());
    if (const auto one = str_param(params, "path")) paths.emplace_back(*one);
    if (paths.empty()) return std::unexpected(bad(IMPORT, "missing `path` / `paths`"));
    std::optional<std::string> group;
    if (const auto g = str_param(params, "group")) group = std::string(*g);
    // Only a JSON true makes a dry run; the string "true" or the number 1 leads to a real import.
    const Json* dry = param(params, "dryRun");
    const bool dry_run = dry && dry->is_boolean() && dry->get<bool>();

    std::vector<effect_files::Entry> entries;
    for (const std::string& p : paths) {
        const fs::path path(p);
        std::error_code ec;
        if (!fs::is_directory(path, ec)) {
            entries.push_back({path, base::to_valid_utf8(p), std::nullopt, true});
            continue;
        }
        // Without this, the parent of "/fx/Soft/" would be "/fx/Soft" itself rather than "/fx".
        // The size test leaves the root "/" intact.
        std::string_view trimmed = p;
        while (trimmed.size() > 1 && trimmed.ends_with('/')) trimmed.remove_suffix(1);
        effect_files::walk(path, fs::path(std::string(trimmed)).parent_path(), entries);
    }

    std::vector<Found> found;
    std::vector<Failure> failed;
    for (auto& entry : entries) {
        auto bytes = read_capped(entry.file);
        if (!bytes) {
            failed.emplace_back(entry.path, std::move(bytes.error().message));
            continue;
        }
        // An unrecognised file is reported only if its entry is marked as named, as paths given
        // directly are; other entries pass in silence.
        if (!found_in(entry.path, *bytes, std::move(entry.group), found, failed) && entry.named)
            failed.emplace_back(entry.path, "not a local adjustment preset");
    }
    auto lists = add_found(s, std::move(found), std::move(group), dry_run);
    if (!lists) return std::unexpected(std::move(lists.error()));
    Json failures = Json::array();
    for (auto& [file, message] : failed) failures.push_back(Json::array({std::move(file), std::move(message)}));
    return Json{{"dividers", std::move(lists->second)}, {"failed", std::move(failures)}, {"imported", std::move(lists->first)}};
}

}  // namespace zorva::engine::cmd::mask_effect_files
