#pragma once
// Photos and command runners shared by the develop commands' tests.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "engine_samples.h"
#include "zorva/engine/cmd/spec.h"
#include "zorva/engine/session.h"

namespace develop_samples {

namespace zm = zorva::catalog::model;
using nlohmann::json;
using zorva::develop::settings::DevelopSettings;
using zorva::engine::Session;

inline const zm::Photo& photo(const Session& s, std::uint64_t id) {
    return *s.library.catalog.find_photo(zm::PhotoId{id});
}
inline const DevelopSettings& doc(const Session& s, std::uint64_t id) { return *photo(s, id).develop; }

// A raw photo with a recorded as-shot white, read on the kelvin scale (a DNG: its white
// balance is not relative to the camera).
inline zm::Photo raw_photo(std::uint64_t id) {
    auto p = zm::Photo::create(zm::PhotoId{id}, zm::Source::file("/p/" + std::to_string(id) + ".dng"),
                               std::to_string(id) + ".dng", "DNG", 6000, 4000, "2026-09-28T09:30:00");
    p.kind = zm::MediaKind::Raw;
    p.as_shot_wb = zm::finite_pair(5200.0, 7.0, "wb").value();
    p.develop = zm::SharedSettings(p.camera_defaults());
    return p;
}

// Photos 1 to n as `make(id)` gives them, photo 1 active and selected.
template <class Make>
Session session_with(std::uint64_t n, Make make) {
    Session s;
    for (std::uint64_t id = 1; id <= n; ++id) samples::add(s, make(id));
    s.library.view.active = zm::PhotoId{1};
    s.library.view.selection = {zm::PhotoId{1}};
    return s;
}

// Photos 1 to n (1 a raw), photo 1 active and selected.
inline Session session_of(std::uint64_t n) {
    return session_with(n, [](std::uint64_t id) { return id == 1 ? raw_photo(1) : samples::photo(id); });
}

// Photos 1 to n edited at exposure 0, photo 1 active and selected.
inline Session edited_session(std::uint64_t n) {
    return session_with(n, [](std::uint64_t id) { return samples::edited_photo(id, 0); });
}

inline std::string invalid(std::string_view id, std::string_view message) {
    return "invalid parameters for `" + std::string(id) + "`: " + std::string(message);
}

inline json ok(Session& s, std::string_view id, json params) {
    auto r = s.execute(id, std::move(params));
    if (!r) ADD_FAILURE() << id << ": " << r.error().message();
    return r ? *r : json();
}

inline std::string fails(Session& s, std::string_view id, json params) {
    auto r = s.execute(id, std::move(params));
    if (r) ADD_FAILURE() << id << " succeeded";
    return r ? std::string() : r.error().message();
}

// The command's handler run alone, without the enabled test in front of it: the error of the
// handler's own checks, in their order ("" on success).
inline std::string handler_error(Session& s, std::string_view id, const json& params) {
    for (const auto& spec : zorva::engine::cmd::command_specs()) {
        if (spec.id != id) continue;
        const auto r = spec.run(s, params);
        return r ? std::string() : r.error().message();
    }
    ADD_FAILURE() << "no command " << id;
    return {};
}

// The label of the last step on the undo stack.
inline std::string last_label(const zorva::engine::Session& s) { return s.library.stacks.undo.back().label; }

}  // namespace develop_samples
