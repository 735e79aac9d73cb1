#pragma once
// "presets.json": the user's own develop presets, which built-in presets are favourites,
// and the favourite and recently used profiles. Loaded when the library opens (after
// "prefs.json", whose LUT profiles the profile lists may name); written by the persist that
// follows a change, and only when its bytes changed.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "zorva/develop/presets.h"
#include "zorva/json/describe.h"

namespace zorva::engine {
class Session;
}

namespace zorva::engine::library {

inline constexpr std::string_view PRESETS_FILE = "presets.json";
// Recently used profiles kept.
inline constexpr std::size_t PROFILE_RECENT_LIMIT = 5;

// A built-in look or one of the session's imported LUT profiles, compared exactly.
bool is_known_profile(const Session& s, std::string_view id);

struct PresetsFile {
    std::vector<develop::presets::Preset> user;
    std::vector<std::string> favorites;  // ids of built-in presets
    std::vector<std::string> profile_favorites;
    std::vector<std::string> profile_recent;

    friend bool operator==(const PresetsFile&, const PresetsFile&) = default;
};

constexpr auto json_record(std::type_identity<PresetsFile>) {
    using json::field;
    return json::record("PresetsFile", field("user", &PresetsFile::user), field("favorites", &PresetsFile::favorites),
                        field("profileFavorites", &PresetsFile::profile_favorites),
                        field("profileRecent", &PresetsFile::profile_recent));
}

json::Result<PresetsFile> presets_from_text(std::string_view bytes);
// The bytes of "presets.json" for the session's current presets.
std::string presets_json(const Session& s);
// SipHash-1-3 (zero key) of the length as 8 little-endian bytes, then the bytes: tells only
// whether bytes changed.
std::uint64_t bytes_hash(std::string_view bytes);

// The session's presets from a loaded file, or the built-in ones alone without one.
void load_presets(Session& s, std::optional<PresetsFile> file);
// Writes "presets.json" when the presets moved on since the last write and their bytes
// differ; a failed write is logged and tried again next time. Nothing without a library.
void save_presets(Session& s);

}  // namespace zorva::engine::library
