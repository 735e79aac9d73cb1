// Every command id the UI can send has a handler, the UI's or the engine's: the ids of the
// command rows, the menus, the default shortcuts and every id the UI's code names (context
// menus, bars, panels, dialogs, the frame loop). Ids whose handler another issue brings wait
// on one list below, each with that issue.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <span>
#include <sstream>
#include <string>

#include <nlohmann/json.hpp>

#include "fixtures/ui_records.h"
#include "fixtures/demo_app.h"
#include "zorva/develop/control_keys.h"
#include "zorva/engine/cmd/spec.h"
#include "zorva/ui/app/app.h"
#include "zorva/ui/app/ui_commands.h"
#include "zorva/ui/menus/menus.h"

namespace zorva::ui {
namespace {

namespace fs = std::filesystem;

// The ids the UI sends whose handler is still to come: id -> what it is. An id leaves the
// list when its handler lands.
const std::map<std::string, std::string, std::less<>> WAITING = {
};

const engine::cmd::CommandSpec* engine_spec(std::string_view id) {
    for (const auto& spec : engine::cmd::command_specs())
        if (spec.id == id) return &spec;
    return nullptr;
}

// The UI's own command, or the engine's: the UI's part in an engine command may hand it on.
bool handled(std::string_view id) {
    const auto* spec = engine_spec(id);
    if (spec) return spec->run != nullptr;
    if (const auto* row = testing_support::ui_record(id); row && row->run) return true;
    const auto* family = commands::family(id);
    return family && family->run;
}

// The first part of every command id: only literals in such a group are taken for ids.
std::set<std::string, std::less<>> groups() {
    std::set<std::string, std::less<>> out;
    const auto add = [&](std::string_view id) { out.emplace(id.substr(0, id.find('.'))); };
    for (const auto& spec : engine::cmd::command_specs()) add(spec.id);
    for (const auto& row : commands::LANGUAGE_COMMANDS) add(row.id);
    for (const auto& row : commands::UI_COMMANDS) add(row.id);
    for (const auto& row : commands::ENGINE_PARTS) add(row.id);
    return out;
}

// The control channel's own methods live under "ui." and "engine." beside the two dock rows.
bool control_method(std::string_view id) {
    return (id.starts_with("ui.") || id.starts_with("engine.")) && !testing_support::ui_record(id);
}

bool family_prefix(std::string_view text) {
    return std::ranges::any_of(commands::FAMILIES, [&](const auto& f) { return f.prefix == text; });
}

// The literal at `at` opens a slider's control description (`ControlSpec NAME{"export.ppi", …`):
// a control key, which is sent nowhere.
bool control_key_at(std::string_view body, std::size_t at) {
    const std::string_view before = body.substr(0, at);
    if (!before.ends_with('{')) return false;
    const auto line = before.rfind('\n');
    return before.substr(line == std::string_view::npos ? 0 : line).find("ControlSpec ") != std::string_view::npos;
}

// The literal at `at` is a widget's registry id (`register_widget(ctx, "merge.preview", …`), which
// the UI inspection reports and clicks, and which is sent nowhere.
bool widget_id_at(std::string_view body, std::size_t at) {
    const std::string_view before = body.substr(0, at);
    const auto line = before.rfind('\n');
    return before.substr(line == std::string_view::npos ? 0 : line).find("register_widget(") != std::string_view::npos;
}

// Every text literal of the UI's code that reads as a command id, with where it is.
std::map<std::string, std::string> named_in_code() {
    static const std::regex LITERAL(R"re("([a-z][a-zA-Z0-9]*(?:\.[a-zA-Z0-9]+)+)")re");
    const auto known = groups();
    std::map<std::string, std::string> out;
    for (const auto* folder : {"libs/ui/src", "apps/zorva/src"}) {
        const fs::path root = fs::path(ZORVA_SOURCE_DIR) / folder;
        EXPECT_TRUE(fs::is_directory(root)) << root;
        for (const auto& entry : fs::recursive_directory_iterator(root)) {
            const auto ext = entry.path().extension();
            if (!entry.is_regular_file() || (ext != ".cpp" && ext != ".h")) continue;
            std::ifstream in(entry.path());
            std::stringstream text;
            text << in.rdbuf();
            const std::string body = text.str();
            for (std::sregex_iterator it(body.begin(), body.end(), LITERAL), end; it != end; ++it) {
                const std::string id = (*it)[1];
                if (!known.contains(id.substr(0, id.find('.'))) || control_method(id) || family_prefix(id) ||
                    develop::controls::find(id) || control_key_at(body, static_cast<std::size_t>(it->position(0))) ||
                    widget_id_at(body, static_cast<std::size_t>(it->position(0))))
                    continue;
                out.emplace(id, fs::relative(entry.path(), ZORVA_SOURCE_DIR).string());
            }
        }
    }
    return out;
}

// Every id the UI can send, with where it comes from.
std::map<std::string, std::string> sendable() {
    auto app = testing_support::demo_app();
    std::map<std::string, std::string> out = named_in_code();
    for (const auto& row : commands::LANGUAGE_COMMANDS) out.emplace(row.id, "language commands");
    for (const auto& row : commands::UI_COMMANDS) out.emplace(row.id, "UI command registry");
    for (const auto& row : commands::ENGINE_PARTS) out.emplace(row.id, "engine commands the UI takes part in");
    for (const auto& entry : menus::menu_entries(app)) out.emplace(entry.id, "menu bar");
    for (const auto& info : app.session().commands())
        if (info.shortcut) out.emplace(info.id, "default shortcut");
    return out;
}

TEST(CommandHandlers, EveryIdTheUiSendsHasOneOrWaitsForItsIssue) {
    const auto ids = sendable();
    // The gathering reaches the code's own places.
    for (const auto* id : {"photo.rate", "library.select", "app.memoryBudget", "view.photoGrid", "stack.group"})
        EXPECT_TRUE(ids.contains(id)) << id;
    for (const auto& [id, where] : ids) {
        const bool waiting = WAITING.contains(id);
        if (handled(id))
            EXPECT_FALSE(waiting) << id << " has its handler now: take it off the waiting list";
        else
            EXPECT_TRUE(waiting) << id << " (" << where << ") has no handler, the UI's or the engine's";
    }
    for (const auto& [id, what] : WAITING) EXPECT_TRUE(ids.contains(id)) << id << " (" << what << ") is sent by nothing any more";
}

TEST(CommandHandlers, EachIdIsOneRowAndFamiliesTakeOnlyWhatNoRowNames) {
    std::set<std::string_view> seen, registry;
    for (const auto& table : {std::span<const commands::UiCommand>(commands::LANGUAGE_COMMANDS),
                              std::span<const commands::UiCommand>(commands::UI_COMMANDS),
                              std::span<const commands::UiCommand>(commands::ENGINE_PARTS)})
        for (const auto& row : table) {
            EXPECT_TRUE(seen.insert(row.id).second) << row.id;
            EXPECT_EQ(testing_support::ui_record(row.id), &row);
            if (table.data() != commands::ENGINE_PARTS.data()) registry.insert(row.id);
        }
    // Registered into a session's table, no record is turned away, and again changes nothing.
    engine::cmd::Table table(engine::cmd::command_specs());
    EXPECT_TRUE(commands::register_into(table).empty());
    EXPECT_TRUE(commands::register_into(table).empty());
    // The engine's part-commands are the engine's, and answer nothing in the UI's menus; the
    // UI's own commands are none of the engine's.
    for (const auto& row : commands::ENGINE_PARTS) {
        EXPECT_TRUE(engine_spec(row.id)) << row.id;
        EXPECT_TRUE(row.label.empty() && row.menu.empty() && !row.shortcut) << row.id;
        EXPECT_FALSE(registry.contains(row.id)) << row.id;
        EXPECT_EQ(table.find(row.id)->engine, engine_spec(row.id)) << row.id;
    }
    for (const auto id : registry) EXPECT_FALSE(table.find(id)->engine) << id;
    EXPECT_FALSE(testing_support::ui_record("view.nothing"));
    EXPECT_EQ(commands::family("section.anything")->prefix, "section.");
    EXPECT_EQ(commands::family("tool.")->prefix, "tool.");
    EXPECT_EQ(commands::family("merge.hdrLast")->suffix, "Last");
    EXPECT_FALSE(commands::family("merge.hdrBatch"));
}

}  // namespace
}  // namespace zorva::ui
