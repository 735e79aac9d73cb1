#pragma once
// Running print commands in the tests: the answer, or the error's message word for word.

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "zorva/engine/demo/demo.h"
#include "zorva/engine/session.h"
#include "zorva/json/value_dump.h"

namespace print_command_samples {

// The demo library with a small, quick print: 72 ppi, 8-bit.
inline void demo_print(zorva::engine::Session& s) {
    zorva::engine::demo::load(s);
    s.print_settings.job.ppi = 72;
    s.print_settings.job.color.sixteen_bit = false;
}

// The message of the command's invalid-parameters error.
inline std::string refusal(std::string_view command, std::string_view message) {
    return "invalid parameters for `" + std::string(command) + "`: " + std::string(message);
}

// The answer's compact JSON, or the error's message.
inline std::string outcome(zorva::engine::Session& s, std::string_view command, const nlohmann::json& params) {
    const auto r = s.execute(command, params);
    return r ? zorva::json::dump_text(*r) : r.error().message();
}

// The answer of a command that must succeed (null, with the failure reported, when it fails).
inline nlohmann::json answer(zorva::engine::Session& s, std::string_view command,
                             const nlohmann::json& params = nlohmann::json::object()) {
    const auto r = s.execute(command, params);
    EXPECT_TRUE(r) << command << " " << zorva::json::dump_text(params) << ": " << r.error().message();
    return r ? *r : nlohmann::json();
}

}  // namespace print_command_samples
