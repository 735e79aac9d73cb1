// Print templates: the current settings saved under a name in the library's prefs.json,
// listed, applied and deleted. Names match with ASCII letters folded to lower case.

#include <algorithm>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "handlers.h"
#include "zorva/base/ascii.h"
#include "zorva/engine/cmd/params.h"
#include "zorva/engine/session.h"
#include "zorva/engine/library/opening.h"

namespace zorva::engine::cmd::print {

namespace {

namespace tp = zorva::print::template_;

// Turns the `name` parameter into the cleaned form that save, apply and delete use to look up a
// template. The command id is used solely for the error text, so a refusal names the command that
// was called.
std::expected<std::string, EngineError> template_name(const nlohmann::json& params, std::string_view command) {
    const auto given = str_param(params, "name");
    if (!given) return std::unexpected(bad(command, "missing `name`"));
    auto cleaned = tp::clean_name(*given);
    if (!cleaned) return std::unexpected(bad(command, std::move(cleaned.error())));
    return std::move(*cleaned);
}

// The style a template's settings name, whatever the value holds.
nlohmann::json stored_style(const nlohmann::json& settings) {
    // Each level is checked before it is read, so odd settings give a null style instead of an
    // exception. {"layout": {"style": "x"}} gives "x"; settings of 5, or a layout that is a list,
    // give null.
    if (!settings.is_object()) return nullptr;
    const auto layout = settings.find("layout");
    if (layout == settings.end() || !layout->is_object()) return nullptr;
    const auto style = layout->find("style");
    return style == layout->end() ? nlohmann::json() : *style;
}

}  // namespace

nlohmann::json template_list(const Session& session) {
    // Started as an array so that a library without templates answers [] and not null.
    nlohmann::json templates = nlohmann::json::array();
    for (const PrintTemplate& t : session.library.prefs.print_templates)
        templates.push_back({{"name", t.name}, {"style", stored_style(t.settings.get())}, {"settings", t.settings.get()}});
    return nlohmann::json{{"templates", std::move(templates)}};
}

Outcome template_save(Session& session, const nlohmann::json& params) {
    auto name = template_name(params, TEMPLATE_SAVE);
    if (!name) return std::unexpected(std::move(name.error()));
    // Built from the current print settings before the list is touched, so a refusal here leaves
    // the templates as they were.
    auto made = PrintTemplate::create(*name, session.print_settings);
    if (!made) return std::unexpected(bad(TEMPLATE_SAVE, std::move(made.error())));
    auto& list = session.library.prefs.print_templates;
    const auto same = std::find_if(list.begin(), list.end(),
                                   [&](const PrintTemplate& t) { return base::ascii_iequals(t.name, *name); });
    // A match is overwritten where it stands: saving "PROOF" over "proof" keeps its place and adds
    // no entry.
    if (same != list.end()) {
        *same = std::move(*made);
    } else {
        // The limit is tested for new names only, so a full list still lets an existing template
        // be saved again.
        if (list.size() >= tp::MAX_TEMPLATES)
            return std::unexpected(
                bad(TEMPLATE_SAVE, fmt::format("at most {} templates; delete one first", tp::MAX_TEMPLATES)));
        list.push_back(std::move(*made));
    }
    // A failed write keeps the changed list; the next write that succeeds stores it.
    if (auto saved = LibraryFiles{session}.save_prefs(); !saved) return std::unexpected(std::move(saved.error()));
    return template_list(session);
}

Outcome template_apply(Session& session, const nlohmann::json& params) {
    auto name = template_name(params, TEMPLATE_APPLY);
    if (!name) return std::unexpected(std::move(name.error()));
    // Applying reads the list and writes no prefs; what changes is the session's print settings.
    const auto& list = session.library.prefs.print_templates;
    const auto found = std::find_if(list.begin(), list.end(),
                                    [&](const PrintTemplate& t) { return base::ascii_iequals(t.name, *name); });
    if (found == list.end())
        return std::unexpected(
            bad(TEMPLATE_APPLY, fmt::format("no print template `{}` (see print.template.list)", *name)));
    // The guides come from the settings in use now and go into the rebuilt ones. The current
    // settings are replaced after this has succeeded, so an error leaves them untouched.
    auto settings = found->settings_with(session.print_settings.guides);
    if (!settings) return std::unexpected(bad(TEMPLATE_APPLY, std::move(settings.error())));
    session.print_settings = std::move(*settings);
    return state_of_selection(session);
}

Outcome template_delete(Session& session, const nlohmann::json& params) {
    auto name = template_name(params, TEMPLATE_DELETE);
    if (!name) return std::unexpected(std::move(name.error()));
    auto& list = session.library.prefs.print_templates;
    // The count of removed entries doubles as the test for an unknown name: with 0 the list is
    // unchanged, and the call ends before anything is written.
    const auto removed =
        std::erase_if(list, [&](const PrintTemplate& t) { return base::ascii_iequals(t.name, *name); });
    if (removed == 0) return std::unexpected(bad(TEMPLATE_DELETE, fmt::format("no print template `{}`", *name)));
    // The entry has already left the list in memory when this write is tried, so an error here
    // does not bring it back.
    if (auto saved = LibraryFiles{session}.save_prefs(); !saved) return std::unexpected(std::move(saved.error()));
    return template_list(session);
}

}  // namespace zorva::engine::cmd::print
