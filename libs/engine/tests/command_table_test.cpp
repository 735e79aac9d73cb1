#include <gtest/gtest.h>

#include <set>

#include "engine_samples.h"
#include "zorva/engine/cmd/params.h"
#include "zorva/engine/cmd/spec.h"
#include "zorva/engine/session.h"
#include "zorva/json/json.h"

namespace {

namespace cmd = zorva::engine::cmd;
namespace zm = zorva::catalog::model;
namespace zo = zorva::catalog::ops;
using zorva::engine::EngineError;
using zorva::engine::Session;
using zorva::engine::UndoEntry;

std::vector<std::string> ids_of(std::span<const cmd::CommandSpec> table) {
    std::vector<std::string> ids;
    for (const auto& s : table) ids.emplace_back(s.id);
    return ids;
}

TEST(CommandTable, GroupsInTheirFixedOrderWithUniqueIds) {
    const auto table = cmd::command_specs();
    const auto ids = ids_of(table);
    EXPECT_EQ(ids, (std::vector<std::string>{"edit.undo", "edit.redo", "activity.list", "activity.cancel"}));
    EXPECT_EQ(std::set<std::string>(ids.begin(), ids.end()).size(), ids.size());
    EXPECT_EQ(cmd::command_specs().data(), table.data());  // built once
}

TEST(CommandTable, EntriesOfThisLibrary) {
    struct Want {
        const char* id;
        const char* label;
        std::optional<std::string_view> shortcut;
        std::vector<std::string_view> menu;
        bool record;
    };
    const Want wants[] = {
        {"edit.undo", "Undo", "Cmd+Z", {"Edit"}, true},
        {"edit.redo", "Redo", "Cmd+Shift+Z", {"Edit"}, true},
        {"activity.list", "Background Tasks", std::nullopt, {}, false},
        {"activity.cancel", "Cancel Background Task", std::nullopt, {}, true},
    };
    const auto table = cmd::command_specs();
    ASSERT_EQ(table.size(), std::size(wants));
    for (std::size_t i = 0; i < table.size(); ++i) {
        SCOPED_TRACE(wants[i].id);
        EXPECT_EQ(table[i].id, wants[i].id);
        EXPECT_EQ(table[i].label, wants[i].label);
        EXPECT_EQ(table[i].shortcut, wants[i].shortcut);
        EXPECT_EQ(std::vector<std::string_view>(table[i].menu.begin(), table[i].menu.end()), wants[i].menu);
        EXPECT_EQ(table[i].record, wants[i].record);
        EXPECT_FALSE(table[i].by_ids);
    }
    EXPECT_EQ(table[0].params, "{}");
    EXPECT_EQ(table[3].params,
              "{id} | {all: true} \u2192 {cancelled: n} \u2014 ask a task (or every cancellable task) to stop; it stops "
              "at its next file or photo. An unknown id (it may have just finished) or a task that can't be "
              "cancelled is an error");
}

TEST(CommandInfo, DisabledReasonOnlyWhileDisabled) {
    Session s;
    auto infos = s.commands();
    ASSERT_EQ(infos.size(), cmd::command_specs().size());
    EXPECT_EQ(zorva::json::to_text(infos[0]),
              R"({"id":"edit.undo","label":"Undo","menu":["Edit"],"shortcut":"Cmd+Z","params":"{}",)"
              R"("enabled":false,"disabled_reason":"nothing to undo"})");
    s.stacks.undo.push_back(UndoEntry{zo::SetRating{zm::PhotoId{1}, 0}, "Rating"});
    infos = s.commands();
    EXPECT_EQ(zorva::json::to_text(infos[0]),
              R"({"id":"edit.undo","label":"Undo","menu":["Edit"],"shortcut":"Cmd+Z","params":"{}","enabled":true})");
    const auto list = zorva::json::to_text(infos[2]);
    EXPECT_EQ(list.rfind(R"({"id":"activity.list","label":"Background Tasks","menu":[],"shortcut":null,"params":)", 0), 0u);
}

TEST(EnabledTests, ReasonsForEachSessionState) {
    Session s;
    samples::add(s, samples::photo(1));
    auto local = samples::photo(2);
    local.local = true;
    samples::add(s, local);
    auto local3 = samples::photo(3);
    local3.local = true;
    samples::add(s, local3);

    const auto reason = [&](cmd::EnabledTest test) -> std::string {
        auto r = test(s);
        return r ? "ok" : r.error();
    };

    EXPECT_EQ(reason(cmd::always), "ok");
    EXPECT_EQ(reason(cmd::has_active), "no photo selected");
    EXPECT_EQ(reason(cmd::has_selection), "no photos selected");
    EXPECT_EQ(reason(cmd::has_clipboard), "no photos selected");
    EXPECT_EQ(reason(cmd::has_library_selection), "no photos selected");
    EXPECT_EQ(reason(cmd::can_undo), "nothing to undo");
    EXPECT_EQ(reason(cmd::can_redo), "nothing to redo");

    // An active photo the catalog no longer holds: a selection, but no active photo.
    s.view.active = zm::PhotoId{9};
    EXPECT_EQ(reason(cmd::has_selection), "ok");
    EXPECT_EQ(reason(cmd::has_active), "no photo selected");
    EXPECT_EQ(reason(cmd::has_clipboard), "no settings copied");
    EXPECT_EQ(reason(cmd::has_library_selection), "ok");  // a photo it doesn't hold isn't Local
    s.develop_clipboard = nlohmann::json::object();
    EXPECT_EQ(reason(cmd::has_clipboard), "ok");

    s.view.active = zm::PhotoId{1};
    EXPECT_EQ(reason(cmd::has_active), "ok");

    s.view.selection = {zm::PhotoId{2}, zm::PhotoId{3}, zm::PhotoId{2}};
    EXPECT_EQ(reason(cmd::has_library_selection),
              "only Local photos: albums hold library photos (Add to My Photos first)");
    s.view.selection.push_back(zm::PhotoId{1});
    EXPECT_EQ(reason(cmd::has_library_selection), "ok");

    s.stacks.redo.push_back(UndoEntry{zo::SetRating{zm::PhotoId{1}, 0}, "Rating"});
    EXPECT_EQ(reason(cmd::can_redo), "ok");
}

TEST(ParamHelpers, IndexReqAcceptsWholeNumbers) {
    struct Case {
        const char* name;
        nlohmann::json value;
        std::optional<std::uint64_t> want;
        const char* error;
    };
    const Case cases[] = {
        {"unsigned", nlohmann::json::parse("3"), 3, nullptr},
        {"signed_in_code", nlohmann::json(std::int64_t{3}), 3, nullptr},
        {"whole_float", nlohmann::json::parse("3.0"), 3, nullptr},
        {"largest_float", nlohmann::json::parse("4294967295.0"), 4294967295u, nullptr},
        {"large_unsigned", nlohmann::json::parse("4294967296"), 4294967296u, nullptr},
        {"negative", nlohmann::json::parse("-1"), std::nullopt, "`index` must be a whole number from 0, not -1"},
        {"fraction", nlohmann::json::parse("2.5"), std::nullopt, "`index` must be a whole number from 0, not 2.5"},
        {"float_too_large", nlohmann::json::parse("4294967296.0"), std::nullopt,
         "`index` must be a whole number from 0, not 4294967296.0"},
        {"text", "3", std::nullopt, "missing number `index`"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto got = cmd::index_req({{"index", c.value}}, "index", "mask.select");
        if (c.want) {
            ASSERT_TRUE(got);
            EXPECT_EQ(*got, *c.want);
        } else {
            ASSERT_FALSE(got);
            EXPECT_EQ(got.error(), EngineError(EngineError::BadParams{"mask.select", c.error}));
        }
    }
    EXPECT_EQ(cmd::index_req(nlohmann::json::object(), "index", "x").error().message(),
              "invalid parameters for `x`: missing number `index`");
    EXPECT_EQ(cmd::index_req(nlohmann::json::array({1}), "index", "x").error().message(),
              "invalid parameters for `x`: missing number `index`");
}

TEST(ParamHelpers, NumbersAndTexts) {
    const nlohmann::json params = {{"u", 7u}, {"i", -2}, {"f", 0.25}, {"s", "hello"}};
    EXPECT_EQ(cmd::f64_req(params, "u", "c"), 7.0);
    EXPECT_EQ(cmd::f64_req(params, "i", "c"), -2.0);
    EXPECT_EQ(cmd::f64_req(params, "f", "c"), 0.25);
    EXPECT_EQ(cmd::f64_req(params, "s", "develop.set").error().message(),
              "invalid parameters for `develop.set`: missing number `s`");
    EXPECT_EQ(cmd::f64_req(params, "absent", "c").error(), cmd::bad("c", "missing number `absent`"));
    EXPECT_EQ(cmd::str_param(params, "s"), "hello");
    EXPECT_EQ(cmd::str_param(params, "u"), std::nullopt);
    EXPECT_EQ(cmd::str_param(nlohmann::json("s"), "s"), std::nullopt);
}

}  // namespace
