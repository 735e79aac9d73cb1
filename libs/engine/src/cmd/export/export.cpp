/*
 * Commands for export presets, output-path checks and the contact sheet PDF, each a function from
 * a session and JSON params to a JSON answer or an error that carries the command's name. `specs`
 * ties these functions to their command names and help texts. User presets live in the library's
 * prefs: `save` and `remove` change that list, write the prefs out and answer with `list`, which
 * shows built-in and user presets together. The contact sheet runs through `contact_sheet_with`:
 * the target path is checked, the sheet is prepared and run, the path is checked again, and only
 * then is the file written.
 */
#include "zorva/engine/cmd/export/export.h"

#include <string>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "zorva/base/unicode.h"
#include "zorva/engine/cmd/params.h"
#include "zorva/engine/export/export.h"
#include "zorva/engine/export/options.h"
#include "zorva/engine/export/place.h"
#include "zorva/engine/session.h"
#include "zorva/engine/files/write_checks.h"
#include "zorva/engine/library/opening.h"
#include "zorva/engine/export/presets.h"

namespace zorva::engine::cmd::export_ {

namespace {

namespace ex = engine::export_;

// Each of these serves twice: as the command's name in `specs` and as the prefix handed to `bad`
// for its errors. "export.presets" has no constant because listing has no error of its own to
// report.
constexpr std::string_view CONTACT_SHEET = "export.contactSheet";
constexpr std::string_view SAVE = "export.savePreset";
constexpr std::string_view DELETE = "export.deletePreset";
constexpr std::string_view CHECK_TARGET = "export.checkTarget";

Outcome presets(Session& session, const nlohmann::json&) { return list(session); }

// Nothing in the user's list changes until the name, the given params and their validation have
// all passed.
Outcome save(Session& session, const nlohmann::json& params) {
    const auto name_text = str_param(params, "name");
    // A missing name and one of only white space both end up empty here and share one error. The
    // trimmed text is what gets stored, so " Web " is saved as "Web".
    const std::string name(name_text ? base::trim_white(*name_text) : std::string_view{});
    if (name.empty()) return std::unexpected(bad(SAVE, "missing `name`"));
    // Built-in names are matched by the same function as user presets below, so both lists agree
    // on which names count as equal.
    for (const auto& builtin : ex::builtin_presets())
        if (ex::preset_name_matches(builtin.name, name))
            return std::unexpected(bad(SAVE, fmt::format("`{}` is a built-in preset; choose another name", name)));
    nlohmann::json stored;
    // Three cases: an object is used as given, a `params` key that is present but null is refused,
    // and only a wholly absent key falls back to the last export.
    if (const auto* given = param(params, "params"); given && !given->is_null()) {
        if (!given->is_object()) return std::unexpected(bad(SAVE, "`params` must be an object of app.export params"));
        stored = *given;
    } else if (params.is_object() && params.contains("params")) {
        // An explicit null lands here. It is an error and not a request for the last export, so a
        // caller that failed to fill in its params does not save something else unawares.
        return std::unexpected(bad(SAVE, "`params` must be an object of app.export params"));
    } else {
        if (!session.library.prefs.last_export)
            return std::unexpected(bad(SAVE, "no `params` and no previous export to save"));
        // The first dereference opens the optional, the second reaches the JSON it holds. The
        // value is copied, so the erasing below leaves the remembered export as it was.
        stored = **session.library.prefs.last_export;
    }
    // These keys say which photos went where in one run, so a preset must not carry them: {"dir":
    // "out", "ids": [4, 7]} is stored as {}. Erasing an absent key does nothing, but erasing by
    // key from a non-object throws, hence the test, as the last export has not been checked for
    // its type here.
    if (stored.is_object())
        for (const char* key : {"path", "ids", "dir", "preset"}) stored.erase(key);
    // Validated after the erasing, so the check sees exactly what will be stored.
    if (auto valid = ex::ExportOptions::validate(SAVE, stored); !valid) return std::unexpected(valid.error());
    auto& user = session.library.prefs.export_presets;
    // A match is overwritten where it stands, keeping its place in the list and taking the new
    // spelling of the name. Otherwise the preset goes to the end.
    const auto found = std::find_if(user.begin(), user.end(),
                                    [&](const ex::ExportPreset& p) { return ex::preset_name_matches(p.name, name); });
    if (found != user.end())
        *found = ex::ExportPreset{name, std::move(stored)};
    else
        user.push_back(ex::ExportPreset{name, std::move(stored)});
    if (auto saved = LibraryFiles{session}.save_prefs(); !saved) return std::unexpected(saved.error());
    return list(session);
}

// Only the user's list is searched, so the name of a built-in preset ends in the "no user export
// preset" error.
Outcome remove(Session& session, const nlohmann::json& params) {
    const auto name = str_param(params, "name");
    if (!name) return std::unexpected(bad(DELETE, "missing `name`"));
    auto& user = session.library.prefs.export_presets;
    // The size before and after tells whether anything matched. Without a match the prefs are not
    // written.
    const auto before = user.size();
    std::erase_if(user, [&](const ex::ExportPreset& p) { return ex::preset_name_matches(p.name, *name); });
    if (user.size() == before) return std::unexpected(bad(DELETE, fmt::format("no user export preset `{}`", *name)));
    if (auto saved = LibraryFiles{session}.save_prefs(); !saved) return std::unexpected(saved.error());
    return list(session);
}

Outcome check_target(Session& session, const nlohmann::json& params) {
    const auto path = str_param(params, "path");
    if (!path) return std::unexpected(bad(CHECK_TARGET, "missing `path`"));
    // The check returns a reason when it refuses and nothing when the path may be written, so a
    // true value here means failure, unlike the `expected` results elsewhere.
    if (auto refused = WriteChecks{session}.check_write_target(*path)) return std::unexpected(bad(CHECK_TARGET, *refused));
    return nlohmann::json{{"path", *path}};
}

// Binds the real preparer. `contact_sheet_with` takes it as an argument so that a caller can put
// another in its place.
Outcome contact_sheet(Session& session, const nlohmann::json& params) {
    return contact_sheet_with(session, params, contact_sheet::prepare);
}

}  // namespace

nlohmann::json list(const Session& session) {
    // Starting from an explicit array makes an empty list come out as [] and not as null.
    nlohmann::json out = nlohmann::json::array();
    for (const auto& listed : ExportPresets{session}.all())
        out.push_back(nlohmann::json{{"builtin", listed.builtin}, {"name", listed.preset.name}, {"params", *listed.preset.params}});
    return out;
}

Outcome contact_sheet_with(Session& session, const nlohmann::json& params, const contact_sheet::Preparer& prepare) {
    const auto path = str_param(params, "path");
    // The trim only tests for a blank path. The target below keeps the path as given, spaces
    // included.
    if (!path || base::trim_white(*path).empty()) return std::unexpected(bad(CONTACT_SHEET, "missing path"));
    const std::string target(*path);
    // Checked before the preparation so that a forbidden target fails without any rendering work.
    if (auto refused = WriteChecks{session}.check_write_target(target)) return std::unexpected(bad(CONTACT_SHEET, *refused));
    auto prepared = prepare(session, params);
    if (!prepared) return std::unexpected(bad(CONTACT_SHEET, std::move(prepared.error())));
    // `run` is called on an rvalue: the prepared sheet is used up here and must not be touched
    // afterwards. The callback ignores its arguments and answers true each time.
    auto sheet = std::move(*prepared).run([](std::uint64_t, std::string_view) { return true; });
    if (!sheet) return std::unexpected(bad(CONTACT_SHEET, std::move(sheet.error())));
    // Asked again just before the write, because the first answer may be out of date once the
    // sheet has been prepared and run.
    if (auto refused = WriteChecks{session}.check_write_target(target)) return std::unexpected(bad(CONTACT_SHEET, *refused));
    if (auto written = ex::write_file(target, sheet->pdf); !written)
        return std::unexpected(bad(CONTACT_SHEET, std::move(written.error())));
    return nlohmann::json{{"path", target}, {"pages", sheet->pages}, {"photos", sheet->photos}, {"bytes", sheet->pdf.size()}};
}

// The last field names the keys a command reads, such as "name params" for saving. The contact
// sheet leaves it open with `Keys::any()`, since its params are passed on whole to the preparer.
std::vector<CommandSpec> specs() {
    return {
        {std::nullopt, CONTACT_SHEET, "Export Contact Sheet PDF", {},
         "{path, ids?: photo ids (default selection), paper?: a4|letter, landscape?: bool, columns?: 1..8, rows?: "
         "1..10, captions?: bool} \u2192 {path, pages, photos, bytes}; replaces an existing output, never an original",
         always, contact_sheet, false, false, Keys::any()},
        {std::nullopt, "export.presets", "List Export Presets", {},
         "{} \u2192 [{name, builtin, params}] (use with app.export {preset: name, \u2026overrides})", always, presets,
         true, false},
        {std::nullopt, SAVE, "Save Export Preset", {},
         "{name, params?: app.export params (default: the last export's)} \u2014 adds or replaces a user preset, saved "
         "with the library \u2192 presets",
         always, save, true, false, "name params"},
        {std::nullopt, DELETE, "Delete Export Preset", {}, "{name} \u2014 removes a user preset \u2192 presets", always,
         remove, true, false, "name"},
        {std::nullopt, CHECK_TARGET, "Check Output Path", {},
         "{path} \u2014 fails when writing `path` would replace a photo's original (or its XMP sidecar) in the "
         "library; front ends call it before saving a render or screenshot to a user-given path \u2192 {path}",
         always, check_target, false, false, "path"},
    };
}

}  // namespace zorva::engine::cmd::export_
