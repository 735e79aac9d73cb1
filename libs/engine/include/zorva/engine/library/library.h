#pragma once
// The open library as the session keeps it: its folder, the store its settings files go
// through, what opening had to say, which settings files must stay unwritten, and what of
// "presets.json" and "view.json" is known to be on disk.

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "zorva/catalog/store/store.h"

namespace zorva::engine {
class Session;
}

namespace zorva::engine::library {

// "presets.json" as last known on disk.
struct PresetsSaved {
    std::vector<std::string> profile_favorites;
    std::vector<std::string> profile_recents;
    std::uint64_t generation = 0;
    std::uint64_t hash = 0;  // of the bytes last written; 0 when none were written yet

    // The session's presets as they are now, with `hash`.
    static PresetsSaved of(const Session& s, std::uint64_t hash);
    // True when the session's preset generation or profile lists moved on from these.
    bool differs(const Session& s) const;
};

struct Library {
    std::filesystem::path folder;
    std::unique_ptr<catalog::store::Store> settings_store;
    // A library folder on disk; otherwise nothing is kept beside the library.
    bool persistent = false;
    PresetsSaved presets_saved;
    std::string saved_view;  // the bytes of "view.json" last written or restored
    std::vector<std::string> warnings;
    std::size_t warnings_taken = 0;
    std::vector<std::string> keep_unwritten;

    bool protects(std::string_view name) const {
        return std::find(keep_unwritten.begin(), keep_unwritten.end(), name) != keep_unwritten.end();
    }
};

}  // namespace zorva::engine::library
