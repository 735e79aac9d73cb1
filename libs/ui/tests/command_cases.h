#pragma once
// Tables of UI command cases run through the typed command runner on the demo library: the
// state set first, the answer or the error text word for word, and the UI state afterwards,
// where the keys a case names changed and every other key stayed as it was.

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "demo_app.h"
#include "zorva/ui/app.h"
#include "zorva/ui/command_error.h"
#include "zorva/ui/state.h"

namespace zorva::ui::testing_support {

struct CommandCase {
    std::string name;
    std::string id;
    std::string params = "{}";
    std::string before = "{}";  // merged into the UI state first, as "ui.set" merges
    std::string answer;         // the value answered ("?": any); empty when it fails
    std::string error;          // the error text when it fails
    std::string changed = "{}";  // the UI state's keys that changed, as a merge patch
    std::function<void(ZorvaApp&)> prepare = {};  // state the UI state's JSON does not hold
    std::function<void(ZorvaApp&)> check = {};    // and what to see of it afterwards
    std::optional<std::string> toast = {};        // the toast shown, when one is
    double toast_seconds = 1.4;                   // and for how long
};

// A case's name in test output.
inline void PrintTo(const CommandCase& c, std::ostream* out) { *out << c.id << " " << c.params; }

inline void run_case(const CommandCase& c, ZorvaApp& app) {
    // The texts are the English ones, whatever an earlier test chose.
    i18n::set_language(i18n::Locale::English);
    ASSERT_TRUE(app.state.set(nlohmann::json::parse(c.before)));
    if (c.prepare) c.prepare(app);
    const nlohmann::json before = app.state.to_value();
    app.state.runtime.toast.reset();
    auto result = app.run_typed(c.id, nlohmann::json::parse(c.params));
    if (c.answer.empty()) {
        ASSERT_FALSE(result) << result->dump();
        EXPECT_EQ(result.error().message, c.error);
        EXPECT_EQ(result.error().kind, command_error::UI_KIND);
    } else {
        ASSERT_TRUE(result) << result.error().message;
        if (c.answer != "?") EXPECT_EQ(*result, nlohmann::json::parse(c.answer));
    }
    nlohmann::json expected = before;
    expected.merge_patch(nlohmann::json::parse(c.changed));
    EXPECT_EQ(app.state.to_value(), expected) << "changed: " << nlohmann::json::diff(expected, app.state.to_value());
    if (c.toast) {
        ASSERT_TRUE(app.state.runtime.toast);
        EXPECT_EQ(app.state.runtime.toast->text, *c.toast);
        EXPECT_DOUBLE_EQ(app.state.runtime.toast->until, app.input_time() + c.toast_seconds);
    } else {
        EXPECT_FALSE(app.state.runtime.toast) << app.state.runtime.toast->text;
    }
    if (c.check) c.check(app);
}

inline std::string case_name(const testing::TestParamInfo<CommandCase>& info) { return info.param.name; }

}  // namespace zorva::ui::testing_support
