#pragma once
// Changes to the open library's develop presets and recent profiles. Use it for one call,
// `DevelopPresets{session}.add_presets(...)`; the lists live in the session's library.

#include <string>
#include <string_view>
#include <vector>

#include "zorva/develop/presets.h"

namespace zorva::engine {

class Session;

class DevelopPresets {
public:
    explicit DevelopPresets(Session& session) : session_(session) {}

    // Appends the presets that are not already there (same name, group and settings, numbers
    // compared by kind too), each with an id of its own: its own unless blank, built-in or
    // taken, else "user." + slug of group and name, numbered from 2 when taken. Returns the
    // ids of those added, in order; nothing is written to disk here.
    std::vector<std::string> add_presets(std::vector<develop::presets::Preset> incoming);
    // The profile moves to the front of the recent profiles, which keep the newest five.
    void note_profile_used(std::string_view id);

private:
    Session& session_;
};

}  // namespace zorva::engine
