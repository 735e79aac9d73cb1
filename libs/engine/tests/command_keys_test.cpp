// The parameters each command takes: a key it does not take is refused before it runs.

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "engine_samples.h"
#include "zorva/engine/cmd/spec.h"
#include "zorva/engine/session.h"
#include "zorva/json/value_dump.h"

namespace {

namespace cmd = zorva::engine::cmd;
namespace zm = zorva::catalog::model;
using nlohmann::json;
using zorva::engine::EngineError;
using zorva::engine::Session;

// Two photos, the first one active and edited.
Session two_photos() {
    Session s;
    samples::add(s, samples::edited_photo(1, 1.0));
    samples::add(s, samples::photo(2));
    s.library.view.active = zm::PhotoId{1};
    return s;
}

// What a refused command must have left alone.
std::string state_of(const Session& s) {
    return s.library.catalog.to_snapshot() + zorva::json::dump_text(zorva::json::to_value(s.library.view.filter)) +
           std::to_string(s.library.stacks.undo.size());
}

TEST(CommandKeys, AKeyTheCommandDoesNotTakeIsRefusedBeforeItRuns) {
    const struct {
        const char* name;
        const char* command;
        json params;
        const char* message;
    } cases[] = {
        // Named photos the command has no `ids` for: the active photo would have been changed.
        {"merge_with_ids", "develop.merge", {{"ids", {2}}, {"settings", {{"light", {{"exposure", 2.0}}}}}},
         "invalid parameters for `develop.merge`: unknown parameter `ids` for develop.merge"},
        {"misspelt_rating", "photo.rate", {{"rating", 3}, {"idz", {2}}},
         "invalid parameters for `photo.rate`: unknown parameter `idz` for photo.rate"},
        // The first unknown key in byte order is named.
        {"first_of_two", "photo.rate", {{"rating", 3}, {"zebra", 1}, {"apple", 1}},
         "invalid parameters for `photo.rate`: unknown parameter `apple` for photo.rate"},
        {"takes_none", "edit.undo", {{"steps", 2}}, "invalid parameters for `edit.undo`: unknown parameter `steps` for edit.undo"},
        // The filter takes the fields of its record, and no others.
        {"filter_field_misspelt", "library.filter", {{"ratng", 3}},
         "invalid parameters for `library.filter`: unknown parameter `ratng` for library.filter"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Session s = two_photos();
        (void)s.execute("photo.rate", json{{"rating", 1}});  // something to undo
        const std::string before = state_of(s);
        const auto r = s.execute(c.command, c.params);
        ASSERT_FALSE(r);
        EXPECT_TRUE(r.error().get_if<EngineError::BadParams>());
        EXPECT_EQ(r.error().message(), c.message);
        EXPECT_EQ(state_of(s), before);
    }
}

TEST(CommandKeys, TheKeysACommandTakesStillRun) {
    const struct {
        const char* name;
        const char* command;
        json params;
    } cases[] = {
        {"photos_by_id", "photo.rate", {{"rating", 3}, {"id", 2}}},
        {"photos_by_ids", "photo.rate", {{"rating", 3}, {"ids", {1, 2}}, {"advance", false}}},
        {"filter_fields", "library.filter", {{"rating", 2}, {"ratingOp", "atLeast"}, {"text", ""}}},
        {"no_object", "library.selectAll", nullptr},
        {"merge_label", "develop.merge", {{"settings", {{"light", {{"exposure", 2.0}}}}}, {"label", "Brighter"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Session s = two_photos();
        const auto r = s.execute(c.command, c.params);
        EXPECT_TRUE(r) << r.error().message();
    }
}

// A command that names its own refusals keeps them: the print settings list the sections they
// take.
TEST(CommandKeys, ACommandThatChecksItsOwnKeysKeepsItsWords) {
    Session s = two_photos();
    const auto r = s.execute("print.set", json{{"layuot", json::object()}});
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message(),
              "invalid parameters for `print.set`: unknown parameter `layuot` (one of layout, image, page, guides, job)");
}

// The keys of a help text's parameter object, and of the alternatives joined to it by `|`
// (`{a, b?: …, c = 1} | {d: true} → …`): what each names at its top level before a `?`,
// `:`, `=` or its end, both names of `a | b` (`{id|null}` is one key and its values). What follows them is the answer or a remark.
std::vector<std::string> documented_keys(std::string_view help) {
    static const std::regex KEY(R"(^\s*([A-Za-z_]\w*)\s*(\?|:|=|\||$))");
    static const std::regex EITHER(R"(^\s*([A-Za-z_]\w*)\s+\|\s+([A-Za-z_]\w*)\s*(\?|:|=|$))");
    std::vector<std::string> keys;
    const auto take = [&](const std::string& part) {
        std::smatch m;
        if (std::regex_search(part, m, EITHER)) {
            keys.push_back(m[1]);
            keys.push_back(m[2]);
        } else if (std::regex_search(part, m, KEY)) {
            keys.push_back(m[1]);
        }
    };
    int depth = 0;
    bool seen = false;  // an object was read: only `|` may lead to another
    std::string part;
    for (const char c : help) {
        if (depth == 0 && c != '{') {
            if (seen && c != ' ' && c != '|') break;
            continue;
        }
        if (c == '{' || c == '[' || c == '(') {
            if (depth++ == 0) part.clear();
        } else if (c == '}' || c == ']' || c == ')') {
            if (--depth == 0) {
                take(part);
                seen = true;
            }
        } else if (depth == 1 && c == ',') {
            take(part);
            part.clear();
        } else if (depth == 1) {
            part += c;
        }
    }
    return keys;
}

TEST(CommandKeys, EveryDocumentedParameterIsTaken) {
    EXPECT_EQ(documented_keys("{ids?, rating: 0..5, toggle = false} | {all: true}"),
              (std::vector<std::string>{"ids", "rating", "toggle", "all"}));
    EXPECT_EQ(documented_keys("{id: albumId, ids?: [photoIds]} (default: selection) \u2192 {added, skipped}"),
              (std::vector<std::string>{"id", "ids"}));
    EXPECT_EQ(documented_keys("{path | paths: [file]} \u2014 .bncurve files; returns {presets: [...]}"),
              (std::vector<std::string>{"path", "paths"}));
    EXPECT_EQ(documented_keys("{pace?: pause | light | normal} \u2192 {active} | {running: false}"),
              (std::vector<std::string>{"pace"}));
    EXPECT_EQ(documented_keys("{index|null}"), (std::vector<std::string>{"index"}));
    EXPECT_TRUE(documented_keys("{}").empty());
    for (const auto& spec : cmd::command_specs()) {
        if (!spec.run) continue;  // refused as not built yet whatever it is given
        for (const auto& key : documented_keys(spec.params))
            EXPECT_TRUE(spec.keys.takes(key)) << spec.id << " documents `" << key << "` and refuses it";
    }
}

// Where the program sends a command with a literal parameter object (`"photo.rate", {{"rating",
// 3}}` or `json{{…}}`): the command's id, and the keys at the object's top level.
struct Sent {
    std::string where;
    std::string command;
    std::vector<std::string> keys;
};

std::vector<Sent> literal_sends(const std::string& where, const std::string& text) {
    static const std::regex SEND(R"re("([a-z][A-Za-z]*\.[A-Za-z.]+)"\s*,\s*(?:[A-Za-z_:]*[Jj]son\s*)?\{)re");
    std::vector<Sent> out;
    for (auto m = std::sregex_iterator(text.begin(), text.end(), SEND); m != std::sregex_iterator(); ++m) {
        const auto line = std::count(text.begin(), text.begin() + m->position(), '\n') + 1;
        Sent sent{where + ":" + std::to_string(line), (*m)[1], {}};
        std::size_t at = m->position() + m->length();  // just inside the object's brace
        int depth = 1;
        bool pair_opens = false;  // a brace at the object's top level opened just now
        while (at < text.size() && depth > 0) {
            const char c = text[at];
            if (c == '"') {
                const auto close = text.find('"', at + 1);
                if (close == std::string::npos) break;
                if (pair_opens) {
                    const auto after = text.find_first_not_of(" \t\n", close + 1);
                    if (after != std::string::npos && text[after] == ',')
                        sent.keys.push_back(text.substr(at + 1, close - at - 1));
                }
                pair_opens = false;
                at = close + 1;
                continue;
            }
            if (c == '{' || c == '[' || c == '(') {
                pair_opens = depth == 1 && c == '{';
                ++depth;
            } else if (c == '}' || c == ']' || c == ')') {
                --depth;
                pair_opens = false;
            } else if (c != ' ' && c != '\n' && c != '\t') {
                pair_opens = false;
            }
            ++at;
        }
        out.push_back(std::move(sent));
    }
    return out;
}

TEST(CommandKeys, WhatTheProgramSendsIsTaken) {
    // The parser itself.
    const auto sends = literal_sends("f", R"(run("photo.rate", json{{"rating", 3}, {"ids", {{"x", 1}}}});
        run("develop.set", {{"values", json{{key, 1}}}, {"note", "a, b"}}); run("edit.undo", json::object());)");
    ASSERT_EQ(sends.size(), 2u);
    EXPECT_EQ(sends[0].command, "photo.rate");
    EXPECT_EQ(sends[0].keys, (std::vector<std::string>{"rating", "ids"}));
    EXPECT_EQ(sends[1].keys, (std::vector<std::string>{"values", "note"}));

    std::map<std::string, const cmd::CommandSpec*, std::less<>> table;
    for (const auto& spec : cmd::command_specs()) table.emplace(spec.id, &spec);
    namespace fs = std::filesystem;
    const fs::path root(ZORVA_SOURCE_DIR);
    std::size_t looked_at = 0;
    for (const char* folder : {"libs/ui/src", "apps/zorva/src", "apps/loupedeck-zorva/src"}) {
        ASSERT_TRUE(fs::is_directory(root / folder)) << folder;
        for (const auto& file : fs::recursive_directory_iterator(root / folder)) {
            const auto ext = file.path().extension();
            if (!file.is_regular_file() || (ext != ".cpp" && ext != ".h")) continue;
            std::ifstream in(file.path());
            std::stringstream text;
            text << in.rdbuf();
            for (const auto& sent : literal_sends(fs::relative(file.path(), root).string(), text.str())) {
                const auto spec = table.find(sent.command);
                if (spec == table.end()) continue;  // a front end's own command
                if (!spec->second->run) continue;   // refused as not built yet whatever it is given
                ++looked_at;
                for (const auto& key : sent.keys)
                    EXPECT_TRUE(spec->second->keys.takes(key))
                        << sent.where << " sends `" << key << "` to " << sent.command << ", which refuses it";
            }
        }
    }
    EXPECT_GT(looked_at, 0u);
}

}  // namespace
