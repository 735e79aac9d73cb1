// Presets, profiles, keyword lists, point-curve presets and effect presets moved between the
// library and files: the path asked for when none is given, one engine command (two for the
// preset import) run directly on the engine, and a toast made from its answer.

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <nlohmann/json.hpp>

#include "menus/arms.h"
#include "menus/exchange_words.h"
#include "zorva/base/ascii.h"
#include "zorva/base/unicode.h"
#include "zorva/engine/cmd/params.h"
#include "zorva/engine/session.h"
#include "zorva/ui/app/app.h"
#include "zorva/ui/app/view_scope.h"
#include "zorva/ui/i18n/i18n.h"
#include "zorva/ui/panels/detail/mask_effects.h"
#include "zorva/ui/panels/notices/toast.h"
#include "zorva/ui/pick/pick.h"
#include "zorva/ui/state/state.h"
#include "zorva/ui/tasks/task_scope.h"

namespace zorva::ui::menus {

namespace {

using nlohmann::json;

// What is needed to get a path for one command: the command's id, the parameter that may already
// hold the path, and the chooser to show when it doesn't.
struct Ask {
    std::string_view id;
    std::string_view key;  // "path" or "paths"
    PickRequest request;
    pick::Fallback fallback;
};

// The result has three cases, and the callers treat them alike: an error is refused, an empty
// result ends the command with a null answer, and a list of paths lets it go on. The request is
// moved out, so an Ask serves one call.
GivenOrAsked given_or_asked(const TaskScope& scope, const json& params, Ask ask) {
    return menus::paths_or_ask(scope, ask.id, params, ask.key, std::move(ask.request), ask.fallback, NoChooser::refuse);
}

// Runs an engine command and flattens its error to text. Sharing its name with the engine
// namespace does no harm: in engine::cmd the name before the colons is looked up as a namespace or
// type, so this function isn't considered.
std::expected<json, std::string> engine(const ViewScope& scope, std::string_view id, json params) {
    auto answer = scope.session.execute(id, std::move(params));
    if (!answer) return std::unexpected(answer.error().message());
    return std::move(*answer);
}

// A whole number of at least 0, else 0.
std::uint64_t count_at(const json& answer, std::string_view key) {
    return engine::cmd::whole_number(member(answer, key)).value_or(0);
}

// Gives a reference into the answer, so the answer has to outlive it and mustn't be moved while it
// is in use. The static empty array gives the reference a lasting target when the key is missing
// or isn't a list, and lets callers loop without a test.
const json& list_at(const json& answer, std::string_view key) {
    static const json NONE = json::array();
    const json& value = member(answer, key);
    return value.is_array() ? value : NONE;
}

const ExchangeWords& words() { return exchange_words(i18n::language()); }

std::string counted(const Counted& forms, std::uint64_t n) { return i18n::counted(i18n::language(), forms, n); }

std::string text_or_empty(const json& value) { return value.is_string() ? value.get<std::string>() : std::string(); }

// Titles and filter names come translated.
PickRequest files_request(std::string_view title, std::string_view filter, std::vector<std::string> extensions) {
    return PickRequest::files(std::string(title), std::string(filter), std::move(extensions));
}
PickRequest file_request(std::string_view title, std::string_view filter, std::vector<std::string> extensions) {
    return PickRequest::file(std::string(title), std::string(filter), std::move(extensions));
}
PickRequest save_request(std::string_view title, std::string name, std::string_view filter,
                         std::vector<std::string> extensions) {
    return PickRequest::save(std::string(title), std::move(name), std::string(filter), std::move(extensions));
}

// ---- develop presets and profiles in ----

bool is_profile_path(const std::string& path) {
    // Compared in lower case, so "LOOK.CUBE" counts too. A folder counts as well, whatever its
    // name.
    const std::string lower = base::ascii_lower(path);
    if (lower.ends_with(".cube") || lower.ends_with(".zip")) return true;
    std::error_code error;
    // The overload with an error code gives false for a path that can't be looked up, where the
    // other one would throw.
    return std::filesystem::is_directory(path, error);
}

// "Import failed: a; b…" or the messages with " · 3 failed: a; b…".
std::string summary(const std::vector<std::string>& messages, const std::vector<std::string>& errors) {
    // Without messages this is an empty string, and the failure sentence below is used in its
    // place.
    const std::string said = fmt::format("{}", fmt::join(messages, " \u00B7 "));
    if (errors.empty()) return said;
    // Up to two errors are given in full. From the third on, the first two stand with an ellipsis,
    // while the count in some_failed still covers all of them.
    std::string part = errors.size() > 2 ? fmt::format("{}; {}\u2026", errors[0], errors[1])
                                         : fmt::format("{}", fmt::join(errors, "; "));
    if (messages.empty()) return fmt::format(fmt::runtime(words().import_failed), part);
    return said + fmt::format(fmt::runtime(words().some_failed), errors.size(), part);
}

// "archive/member: reason" of every member an import's answer lists as skipped.
void skipped_members(const json& answer, std::vector<std::string>& out) {
    for (const auto& entry : list_at(answer, "skippedMembers")) {
        // Gives both references a target when an entry isn't an array or is too short;
        // text_or_empty then turns the null into an empty string.
        const json none;
        const json& member = entry.is_array() && entry.size() > 0 ? entry[0] : none;
        const json& reason = entry.is_array() && entry.size() > 1 ? entry[1] : none;
        // A zip goes to both imports, which skip the same members.
        std::string said = fmt::format("{}: {}", text_or_empty(member), text_or_empty(reason));
        // out is shared by the profile and preset imports, so an entry told by the first isn't
        // added again by the second. The order of first appearance is kept.
        if (std::find(out.begin(), out.end(), said) == out.end()) out.push_back(std::move(said));
    }
}

// " · 3 skipped in archives: a; b…", or nothing.
std::string skipped_part(const std::vector<std::string>& skipped) {
    if (skipped.empty()) return {};
    const std::string first = skipped.size() > 2 ? fmt::format("{}; {}\u2026", skipped[0], skipped[1])
                                                 : fmt::format("{}", fmt::join(skipped, "; "));
    return fmt::format(fmt::runtime(words().some_skipped), skipped.size(), first);
}

// Builds one sentence from the counts and the setting names that weren't carried over. The parts
// after the first are added only when there is something to tell.
std::string preset_message(const json& imported_list, std::uint64_t imported, std::uint64_t failed) {
    std::string text = counted(words().presets_imported, imported);
    if (failed > 0) text += counted(words().files_unreadable, failed);
    // A set, because several presets may list the same name. It also sorts them, so the names
    // shown are the first in byte order, not the first met.
    std::set<std::string> unmapped;
    for (const auto& preset : imported_list)
        for (const auto& name : list_at(preset, "unmapped"))
            if (name.is_string()) unmapped.insert(name.get<std::string>());
    if (!unmapped.empty()) {
        // The smaller of 3 and the size keeps std::next within the set. Five names give three and
        // an ellipsis; two give both and none.
        std::vector<std::string> first(unmapped.begin(),
                                       std::next(unmapped.begin(), std::min<std::size_t>(3, unmapped.size())));
        text += fmt::format(fmt::runtime(words().not_carried_over),
                            fmt::format("{}{}", fmt::join(first, ", "), unmapped.size() > 3 ? "\u2026" : ""));
    }
    return text;
}

// Sorts the chosen files between two engine commands, profiles first and presets second, and
// merges both answers into one toast and one JSON value. The profile answer goes under "profiles"
// in the preset answer.
Outcome import_presets(const TaskScope& scope, const json& params) {
    auto paths = given_or_asked(
        scope, params,
        {"file.importPresets", "paths",
         files_request(i18n::tr("Import Presets"), i18n::tr("Presets & Profiles"),
                       {"bnpreset", "xmp", "lrtemplate", "zip", "dng", "lmp", "mplumpack", "cube", "bneffect"}),
         pick::fallback_of(scope.services.pick_preset_files)});
    if (!paths) return refuse(std::move(paths.error()));
    // An empty list is treated like a cancelled choice: a null answer, with no toast and no engine
    // call.
    if (!*paths || (*paths)->empty()) return answer(nullptr);
    json profile_paths = json::array(), preset_paths = json::array();
    for (const auto& path : **paths) {
        // The two tests are independent, so a file can go to both imports: "a.zip" and a folder
        // do, "a.cube" goes to profiles only, and "a.xmp" to presets only.
        if (is_profile_path(path)) profile_paths.push_back(path);
        if (!base::ascii_lower(path).ends_with(".cube")) preset_paths.push_back(path);
    }
    std::vector<std::string> messages, errors, skipped;
    json profiles;
    if (!profile_paths.empty()) {
        // A failed profile import doesn't end the command. Its error joins the list for the toast
        // and is kept in the answer, and the presets still get their turn.
        if (auto done = engine(scope, "profile.import", json{{"paths", profile_paths}})) {
            // The lists are read here, before the answer is moved into profiles below.
            skipped_members(*done, skipped);
            if (const auto n = list_at(*done, "imported").size(); n > 0)
                messages.push_back(counted(words().profiles_imported, n));
            for (const auto& failure : list_at(*done, "failed")) {
                const json none;
                const json& file = failure.is_array() && failure.size() > 0 ? failure[0] : none;
                const json& reason = failure.is_array() && failure.size() > 1 ? failure[1] : none;
                errors.push_back(fmt::format("{}: {}", text_or_empty(file), text_or_empty(reason)));
            }
            profiles = std::move(*done);
        } else {
            // Copied first, because the next line moves the same text into the JSON.
            errors.push_back(done.error());
            profiles = json{{"error", std::move(done.error())}};
        }
    }
    // Gives the answer the same keys when no file goes to the preset import, as with a single
    // .cube.
    json presets = json{{"imported", json::array()}, {"failed", json::array()}, {"skipped", 0}};
    if (!preset_paths.empty()) {
        auto done = engine(scope, "preset.import", json{{"paths", preset_paths}});
        // Unlike a failed profile import, this one ends the command with its error.
        if (!done) return refuse(std::move(done.error()));
        presets = std::move(*done);
        skipped_members(presets, skipped);
    }
    // Refers into presets, so it may be used only until presets is moved out at the end.
    const json& imported_list = list_at(presets, "imported");
    const std::uint64_t imported = imported_list.size(), failed = list_at(presets, "failed").size();
    if (!list_at(presets, "effects").empty()) messages.push_back(panels::mask_effects::import_toast(presets));
    if (imported > 0 || failed > 0) {
        messages.push_back(preset_message(imported_list, imported, failed));
        // Shows the presets only if some came in; unreadable files alone leave that flag as it
        // was.
        if (imported > 0) scope.state.presets = true;
    } else if (messages.empty() && errors.empty()) {
        // Said only when neither import had anything to report, so a toast about profiles isn't
        // followed by a remark on missing presets.
        messages.emplace_back(words().no_new_presets);
    }
    // Members left out of an archive are told as failures are: what and why, long enough to read.
    const std::string text = summary(messages, errors) + skipped_part(skipped);
    if (!errors.empty() || !skipped.empty()) {
        scope.commands.toast_error(text);
    } else if (!messages.empty()) {
        toast(scope, text);
    }
    // The answer is checked to be an object because setting a key on a JSON array or text throws.
    // "profiles" is present only if a path went to that import.
    if (!profile_paths.empty() && presets.is_object()) presets["profiles"] = std::move(profiles);
    return answer(std::move(presets));
}

// ---- keyword lists ----

bool unprintable(char32_t c) {
    // Covers the control characters, zero-width characters and direction marks, line and paragraph
    // separators, invisible operators, the byte order mark and the replacement character. Shown as
    // they are, they would leave no trace or upset the line.
    return c < 0x20 || (c >= 0x7F && c <= 0x9F) || (c >= 0x200B && c <= 0x200F) || (c >= 0x2028 && c <= 0x202E) ||
           (c >= 0x2060 && c <= 0x206F) || c == 0xFEFF || c == 0xFFFD;
}

// The keyword in quotes, with quotes, backslashes and what can't be seen escaped.
std::string shown_keyword(std::string_view keyword) {
    std::string out = "\"";
    // Goes by code points, not bytes, so a character of several bytes is tested and copied whole.
    for (const char32_t c : base::code_points(keyword)) {
        if (c == '"' || c == '\\') {
            out += '\\';
            // Both characters are ASCII, so one char holds them.
            out += static_cast<char>(c);
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\t') {
            out += "\\t";
        } else if (unprintable(c)) {
            out += fmt::format("\\u{{{:x}}}", static_cast<std::uint32_t>(c));
        } else {
            base::append_utf8(out, c);
        }
    }
    return out + "\"";
}

// Quotes at most five keywords; the rest are left out without a mark. An entry that isn't a text
// shows as an empty pair of quotes.
std::string first_five(const json& keywords) {
    std::vector<std::string> shown;
    for (const auto& keyword : keywords) {
        if (shown.size() == 5) break;
        shown.push_back(shown_keyword(text_or_empty(keyword)));
    }
    return fmt::format("{}", fmt::join(shown, " \u00B7 "));
}

Outcome import_keywords(const TaskScope& scope, const json& params) {
    auto paths = given_or_asked(scope, params,
                                {"file.importKeywords", "path",
                                 file_request(i18n::tr("Import Keywords"), i18n::tr("Keyword List"), {"txt", "utf8"}),
                                 pick::fallback_of(scope.services.pick_keyword_list)});
    if (!paths) return refuse(std::move(paths.error()));
    // Only an absent list ends the command here. A list that is present must hold at least one
    // path, since front() is called on it next.
    if (!*paths) return answer(nullptr);
    auto done = engine(scope, "keyword.import", json{{"path", (*paths)->front()}});
    if (!done) {
        // The toast takes a copy of the error, and the next line moves the original out.
        toast(scope, done.error());
        return refuse(std::move(done.error()));
    }
    const auto added = count_at(*done, "added"), updated = count_at(*done, "updated");
    std::string text = counted(words().keywords_added, added);
    // Keywords that gained synonyms are added to the sentence only if there are some. The count of
    // added ones is told even when it is 0, which is also what a missing count reads as.
    if (updated != 0) text += fmt::format(fmt::runtime(words().gained_synonyms), updated);
    toast(scope, std::move(text));
    return answer(std::move(*done));
}

// The suggested name goes into both the save request and the fallback, so the two have to be
// changed together.
Outcome export_keywords(const TaskScope& scope, const json& params) {
    auto paths =
        given_or_asked(scope, params,
                       {"file.exportKeywords", "path",
                        save_request(i18n::tr("Export Keywords"), "Keywords.txt", i18n::tr("Keyword List"), {"txt"}),
                        pick::fallback_of(scope.services.save_keyword_list, "Keywords.txt")});
    if (!paths) return refuse(std::move(paths.error()));
    if (!*paths) return answer(nullptr);
    auto done = engine(scope, "keyword.export", json{{"path", (*paths)->front()}});
    if (!done) {
        toast(scope, done.error());
        return refuse(std::move(done.error()));
    }
    const auto count = count_at(*done, "keywords");
    std::string text = counted(words().keywords_exported, count);
    // Both warnings quote keywords from lists inside the answer, so the text has to be complete
    // before the answer is moved out. Either, both or none may follow the count, and the export
    // counts as done in each case.
    if (const auto& refused = list_at(*done, "captureOneRefuses"); !refused.empty())
        text += fmt::format(fmt::runtime(words().capture_one_refuses), first_five(refused));
    if (const auto& left = list_at(*done, "unwritable"); !left.empty())
        text += fmt::format(fmt::runtime(words().unwritable), first_five(left));
    toast(scope, std::move(text));
    return answer(std::move(*done));
}

// ---- exports, and imports of point curves ----

// The passed-on parameters of an export, beside "path".
struct Export {
    // The engine command to run, which differs from the UI command id kept in Ask.
    std::string_view engine_id;
    json sent;
    Counted ExchangeWords::*said;  // the toast, with the count
    bool error_toast = false;  // a failure shows as the error toast
};

// The course shared by the preset, curve and effect exports: get a path, run the engine command,
// tell the count. What differs between them comes in through ask and what.
Outcome export_to(const TaskScope& scope, const json& params, Ask ask, Export what) {
    auto paths = given_or_asked(scope, params, std::move(ask));
    if (!paths) return refuse(std::move(paths.error()));
    if (!*paths) return answer(nullptr);
    // Set after the caller's parameters are gathered, so the path given or chosen is the one that
    // counts.
    what.sent["path"] = (*paths)->front();
    auto done = engine(scope, what.engine_id, std::move(what.sent));
    if (!done) {
        // Whether or not the toast is shown, the error is returned to the caller.
        if (what.error_toast) scope.commands.toast_error(done.error());
        return refuse(std::move(done.error()));
    }
    const auto count = count_at(*done, "count");
    // The member pointer picks the wording from the table of the language current at this moment,
    // after the export has run.
    toast(scope, counted(words().*what.said, count));
    return answer(std::move(*done));
}

// `key` copied as given, unless it is missing or null.
void pass_on(json& sent, const json& params, std::string_view key) {
    // An explicit null is treated like a missing key, so the engine doesn't see the key at all.
    if (const json& value = member(params, key); !value.is_null()) sent[std::string(key)] = value;
}

// "{group}{extension}", or `otherwise` when the group is not a text.
std::string group_file(const json& group, std::string_view extension, std::string_view otherwise) {
    // A group "Portraits" with ".bnpreset" gives "Portraits.bnpreset". The group is taken as it
    // is; no characters are replaced.
    return group.is_string() ? group.get<std::string>() + std::string(extension) : std::string(otherwise);
}

Outcome export_presets(const TaskScope& scope, const json& params) {
    const json& group = member(params, "group");
    const std::string name = group_file(group, ".bnpreset", "Kelvara Zorva Presets");
    json sent = json::object();
    // Sent only if it is a text, which matches the test that names the file. "ids" is passed on in
    // any form but null.
    if (group.is_string()) sent["group"] = group;
    pass_on(sent, params, "ids");
    return export_to(scope, params,
                     {"file.exportPresets", "path",
                      save_request(i18n::tr("Export Presets"), name, i18n::tr("Kelvara Zorva Preset"), {"bnpreset"}),
                      pick::fallback_of(scope.services.save_preset_file, name)},
                     {"preset.export", std::move(sent), &ExchangeWords::presets_exported});
}

Outcome import_curve_presets(const TaskScope& scope, const json& params) {
    auto paths = given_or_asked(
        scope, params,
        {"file.importCurvePresets", "paths",
         files_request(i18n::tr("Import Point Curve Presets"), i18n::tr("Point Curve Presets"), {"bncurve", "json"}),
         pick::fallback_of(scope.services.pick_curve_presets)});
    if (!paths) return refuse(std::move(paths.error()));
    // No files means a null answer; the engine isn't called.
    if (!*paths || (*paths)->empty()) return answer(nullptr);
    auto done = engine(scope, "curve.importPresets", json{{"paths", **paths}});
    if (!done) return refuse(std::move(done.error()));
    // Taken as numbers because the answer is moved out at the end.
    const auto imported = list_at(*done, "imported").size(), failed = list_at(*done, "failed").size();
    std::string text = counted(words().curves_imported, imported);
    if (failed != 0) text += counted(words().files_unreadable, failed);
    toast(scope, std::move(text));
    return answer(std::move(*done));
}

Outcome export_curve_presets(const TaskScope& scope, const json& params) {
    json sent = json::object();
    // Without "names" the engine gets only the path.
    pass_on(sent, params, "names");
    return export_to(scope, params,
                     {"file.exportCurvePresets", "path",
                      save_request(i18n::tr("Export Point Curve Presets"), "Point Curves.bncurve",
                                   i18n::tr("Point Curve Presets"), {"bncurve"}),
                      pick::fallback_of(scope.services.save_curve_presets, "Point Curves.bncurve")},
                     {"curve.exportPresets", std::move(sent), &ExchangeWords::curves_exported});
}

// Differs from the other two exports in having an empty fallback for the chooser and in showing a
// failure as an error toast, through the last value of Export.
Outcome export_mask_effects(const TaskScope& scope, const json& params) {
    const std::string name = group_file(member(params, "group"), ".bneffect", "Effect Presets");
    json sent = json::object();
    pass_on(sent, params, "names");
    // Any group but null is passed on, though only a text shapes the suggested file name. A group
    // of another type is exported under "Effect Presets.bneffect".
    pass_on(sent, params, "group");
    return export_to(
        scope, params,
        {"file.exportMaskEffects",
         "path",
         save_request(i18n::tr("Export Effect Presets"), name, i18n::tr("Kelvara Zorva Effect Presets"), {"bneffect"}),
         {}},
        {"mask.exportEffects", std::move(sent), &ExchangeWords::effects_exported, true});
}

}  // namespace

// Stands outside the unnamed namespace because the editor commands use it too. It shows the text
// for the short time; longer messages go through toast_error.
void toast(const ViewScope& scope, std::string text) {
    scope.commands.toast_for(std::move(text), panels::toast::SHORT_SECONDS);
}

// The id isn't used in this handler or in those below: the function called names its own command
// when it asks for a path.
Outcome arm::file_import_presets(const TaskScope& scope, std::string_view, const json& params) {
    return import_presets(scope, params);
}
Outcome arm::file_export_presets(const TaskScope& scope, std::string_view, const json& params) {
    return export_presets(scope, params);
}
Outcome arm::file_import_keywords(const TaskScope& scope, std::string_view, const json& params) {
    return import_keywords(scope, params);
}
Outcome arm::file_export_keywords(const TaskScope& scope, std::string_view, const json& params) {
    return export_keywords(scope, params);
}
Outcome arm::file_import_curve_presets(const TaskScope& scope, std::string_view, const json& params) {
    return import_curve_presets(scope, params);
}
Outcome arm::file_export_curve_presets(const TaskScope& scope, std::string_view, const json& params) {
    return export_curve_presets(scope, params);
}
Outcome arm::file_export_mask_effects(const TaskScope& scope, std::string_view, const json& params) {
    return export_mask_effects(scope, params);
}

}  // namespace zorva::ui::menus
